#include "app/windows/windows_program.h"

#include "shell/program.h"
#include "toolkit/win32/win32_handles.h"
#include "toolkit/win32/win32_toolkit.h"

namespace tk::win32 {

int runWindowsProgram(const audio::coreaudio::CreateInstanceFunction& createInstance,
                      const NotifyIconFunction& notifyIcon) {
    // Declared first, destroyed last: the core releases the meter before runProgram returns and
    // the toolkit's window classes go before COM does.
    ComApartment com;
    Win32Toolkit toolkit(notifyIcon);
    return shell::runProgram(toolkit, audio::coreaudio::endpointPeakMeterAcquirer(createInstance));
}

}  // namespace tk::win32
