#include "shell/program.h"

#include <memory>

#include "help/unit2.h"
#include "shell/application.h"
#include "shell/unit1.h"

namespace shell {

int runProgram(tk::Toolkit& toolkit, const audio::PeakMeterAcquirer& acquirePeakMeter,
               const FrameObserver& observeFrames) {
    Unit1::initialization();
    TApplication application(toolkit);
    {
        auto form1 = std::make_unique<TForm1>(application, acquirePeakMeter);
        auto form2 = std::make_unique<help::TForm2>(toolkit, form1->window());
        Form2 = form2.get();
        form1->onFrameDrawn = observeFrames;

        // The framework shows the main window once, which raises FormShow, then runs the loop.
        form1->window().show();
        if (!application.Terminated()) toolkit.runMessageLoop();

        // The help window goes first, then the meter window (its timer stops, its tray icon leaves).
        Form2 = nullptr;
        form2.reset();
        form1.reset();
    }
    Unit1::finalization();
    return application.ExitCode();
}

}  // namespace shell
