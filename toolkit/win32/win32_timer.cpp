#include "toolkit/win32/win32_timer.h"

namespace tk::win32 {

Win32Timer::Win32Timer(const wchar_t* className) {
    createWindow(0, className, L"", 0, 0, 0, 0, 0, HWND_MESSAGE);
}

Win32Timer::~Win32Timer() {
    if (hwnd()) KillTimer(hwnd(), kTimerId);
    destroyWindow();
}

void Win32Timer::arm() {
    // Switching on (again) counts the period from now.
    KillTimer(hwnd(), kTimerId);
    if (enabled_ && interval_ > 0) SetTimer(hwnd(), kTimerId, interval_, nullptr);
}

void Win32Timer::setInterval(unsigned milliseconds) {
    interval_ = milliseconds;
    if (enabled_) arm();
}

void Win32Timer::setEnabled(bool enabled) {
    enabled_ = enabled;
    arm();
}

void Win32Timer::wakeFromAnyThread() {
    // Posting is the one thing another thread may do with our window; the UI thread does the rest.
    if (hwnd()) PostMessageW(hwnd(), kWakeMessage, 0, 0);
}

LRESULT Win32Timer::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kWakeMessage) {
        if (!enabled_) {
            enabled_ = true;
            arm();
            if (onTimer) onTimer();
        }
        return 0;
    }
    if (message == WM_TIMER && wParam == kTimerId) {
        if (enabled_ && onTimer) onTimer();
        return 0;
    }
    return defaultHandling(message, wParam, lParam);
}

}  // namespace tk::win32
