#include "app/windows/windows_program.h"

#include "shell/program.h"
#include "toolkit/win32/win32_handles.h"
#include "toolkit/win32/win32_toolkit.h"

namespace app {

int runWindowsProgram(const audio::coreaudio::CreateInstanceFunction& createInstance,
                      const tk::win32::NotifyIconFunction& notifyIcon) {
    // Declared first, destroyed last: the core releases the meter before runProgram returns and
    // the toolkit's window classes go before COM does.
    tk::win32::ComApartment com;
    tk::win32::Win32Toolkit toolkit(notifyIcon);
    return shell::runProgram(toolkit, audio::coreaudio::endpointPeakMeterAcquirer(createInstance));
}

}  // namespace app
