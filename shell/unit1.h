// The meter window (Form1): its components, its handlers and the state of its unit. Creating it
// builds the window hidden and runs the creation sequence; closing it writes the position.
#pragma once

#include <functional>
#include <memory>

#include "audio/peak_meter.h"
#include "meter/dial_renderer.h"
#include "meter/meter_tick.h"
#include "shell/application.h"
#include "toolkit/bitmap.h"
#include "toolkit/image_list.h"
#include "toolkit/toolkit.h"

namespace help {
class TForm2;
}

namespace shell {

class TForm1;

// State of the meter window's unit: it outlives the window object's handlers and is released in
// the order the program ends in (face copy in the close query, meter after the windows are gone).
namespace Unit1 {
extern std::unique_ptr<tk::Bitmap> bgBitmap;
extern meter::NeedleState needles;  // shownR, shownL
extern std::unique_ptr<audio::PeakMeter> peakMeter;
extern bool topFlg;
extern bool dragFlg;

// Puts the unit back as it is before the program starts.
void initialization();
// The unit's teardown at exit: releases the peak meter.
void finalization();
}  // namespace Unit1

// The global form references, set by the program entry.
extern TForm1* Form1;
extern help::TForm2* Form2;

// Menu captions that change with the state they name.
extern const char* const kStayOnTopOnCaption;   // "常に前面表示ON(&N)"
extern const char* const kStayOnTopOffCaption;  // "常に前面表示OFF(&F)"
extern const char* const kHideCaption;          // "非表示(&H)"
extern const char* const kShowCaption;          // "表示(&S)"

enum MenuImage { kImageHand = 0, kImageArrowDown = 1, kImageHelpBook = 2, kImageDoor = 3 };

class TForm1 {
public:
    // Loads the window and its components (tray icon added, timer armed, window hidden), then
    // runs FormCreate. Form1 points at the new form while FormCreate runs.
    TForm1(TApplication& application, audio::PeakMeterAcquirer acquirePeakMeter);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The close the framework performs for Close() and for the window's close button: the close
    // query, then the end of the application since this is the main window.
    void Close();

    // Event handlers, as the window's description wires them.
    void FormCreate(void* Sender);
    void Timer1Timer(void* Sender);
    void FormCloseQuery(void* Sender, bool& CanClose);
    void FormMouseDown(void* Sender, tk::MouseButton Button, tk::ShiftState Shift, int X, int Y);
    void FormMouseMove(void* Sender, tk::ShiftState Shift, int X, int Y);
    void EXIT1Click(void* Sender);
    void Z1Click(void* Sender);
    void PopupMenu1Popup(void* Sender);
    void Image2MouseDown(void* Sender, tk::MouseButton Button, tk::ShiftState Shift, int X, int Y);
    void Image2MouseMove(void* Sender, tk::ShiftState Shift, int X, int Y);
    void pophyoujiClick(void* Sender);
    void FormShow(void* Sender);
    void pmHelpClick(void* Sender);
    void TrayIcon1MouseDown(void* Sender, tk::MouseButton Button, tk::ShiftState Shift, int X, int Y);
    // The desktop's tray host came or went.
    void TrayIcon1HostChange(void* Sender, bool Available);

    // Draws one frame and says what it did.
    meter::FrameOutcome drawHari(void* Sender, long double kakudoL, long double kakudoR);
    // The system ends the program now (a signal): the position is written if it can be, without
    // a box, and the program ends whatever happens.
    void endNow();
    void formstayon(void* Sender);

    tk::Form& window() { return *window_; }

    // Told the values the needles show after each frame the tick drew; for diagnostics, unset in
    // normal runs.
    std::function<void(float shownL, float shownR)> onFrameDrawn;

    // Components, in the order the window declares them.
    std::unique_ptr<tk::Timer> Timer1;
    std::unique_ptr<tk::Image> Image2;
    tk::Bitmap Image3;  // the hidden image's picture: the dial face
    std::unique_ptr<tk::PopupMenu> PopupMenu1;
    int Z1 = -1;
    int pophyouji = -1;
    int pmHelp = -1;
    int N1 = -1;
    int EXIT1 = -1;
    tk::ImageList ImageList1;
    std::unique_ptr<tk::TrayIcon> TrayIcon1;

    // Where the last press on the dial was, in dial coordinates.
    int XX = 0;
    int YY = 0;

private:
    void loadComponents();
    void toggleMinimized();
    void sleepUntilLevelsChange();

    TApplication& application_;
    tk::Toolkit& toolkit_;
    audio::PeakMeterAcquirer acquirePeakMeter_;
    std::unique_ptr<tk::Form> window_;
    meter::PeakBuffer peakBuf_;  // what the meter fills each tick
    meter::FrameCache frameCache_;  // what Image2 shows
    meter::StillTicks stillTicks_;
};

}  // namespace shell
