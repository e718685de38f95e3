// Entry point of Ondravelt.exe. Per-monitor DPI awareness comes from the manifest, so the system
// never scales the dial.
#include <windows.h>
#include <objbase.h>

#include <exception>

#include "app/windows/windows_program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        return app::runWindowsProgram(&CoCreateInstance);
    } catch (const std::exception& error) {
        // Only start-up can get here (no window class, no window): the program cannot run at all.
        MessageBoxA(nullptr, error.what(), "Ondravelt", MB_ICONERROR | MB_OK);
        return 1;
    }
}
