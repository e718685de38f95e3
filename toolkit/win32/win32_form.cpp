#include "toolkit/win32/win32_form.h"

#include <windowsx.h>

#include "toolkit/win32/text_conversion.h"
#include "toolkit/win32/win32_toolkit.h"

namespace tk::win32 {
namespace {

// GetWindowPlacement answers in workspace coordinates for windows without WS_EX_TOOLWINDOW; they
// are offset from screen coordinates by the work area of the window's monitor (a taskbar on the
// left or at the top).
POINT workspaceOffset(HWND window, const RECT& rect) {
    if (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) return {0, 0};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTOPRIMARY), &info)) return {0, 0};
    return {info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
}

struct OwnedSearch {
    HWND owner;
    std::vector<HWND>* found;
};

BOOL CALLBACK collectVisibleOwned(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<OwnedSearch*>(data);
    if (GetWindow(window, GW_OWNER) == search->owner && IsWindowVisible(window)) search->found->push_back(window);
    return TRUE;
}

}  // namespace

Win32Form::Win32Form(Win32Toolkit& toolkit, const wchar_t* className, const FormOptions& options) : toolkit_(toolkit) {
    // No border: the window rectangle is the client rectangle. The primary monitor's top-left
    // corner is the virtual desktop's origin.
    createWindow(0, className, toWide(options.caption).c_str(), WS_POPUP | WS_CLIPCHILDREN, 0, 0, options.clientWidth,
                 options.clientHeight, nullptr);
    toolkit_.registerForm(this);
}

Win32Form::~Win32Form() {
    toolkit_.unregisterForm(this);
    destroyWindow();
}

RECT Win32Form::normalRect() const {
    RECT rect{};
    if (IsIconic(hwnd())) {
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        GetWindowPlacement(hwnd(), &placement);
        rect = placement.rcNormalPosition;
        const POINT offset = workspaceOffset(hwnd(), rect);
        OffsetRect(&rect, offset.x, offset.y);
    } else {
        GetWindowRect(hwnd(), &rect);
    }
    return rect;
}

int Win32Form::top() const { return normalRect().top; }
int Win32Form::left() const { return normalRect().left; }
void Win32Form::setTop(int top) { moveTo(left(), top); }
void Win32Form::setLeft(int left) { moveTo(left, top()); }

void Win32Form::moveTo(int left, int top) {
    if (IsIconic(hwnd())) {
        // A minimised window keeps its restored position in its placement.
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        GetWindowPlacement(hwnd(), &placement);
        RECT& rect = placement.rcNormalPosition;
        const POINT offset = workspaceOffset(hwnd(), rect);
        OffsetRect(&rect, left - offset.x - rect.left, top - offset.y - rect.top);
        placement.showCmd = IsWindowVisible(hwnd()) ? SW_SHOWMINNOACTIVE : SW_HIDE;
        SetWindowPlacement(hwnd(), &placement);
    } else {
        SetWindowPos(hwnd(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

WindowState Win32Form::windowState() const {
    if (IsIconic(hwnd())) return WindowState::Minimized;
    if (IsZoomed(hwnd())) return WindowState::Maximized;
    return WindowState::Normal;
}

void Win32Form::setWindowState(WindowState state) {
    // Like a form that is not showing, a hidden window only changes state once it is shown.
    if (state == windowState() || !IsWindowVisible(hwnd())) return;
    switch (state) {
        case WindowState::Minimized: ShowWindow(hwnd(), SW_MINIMIZE); break;
        case WindowState::Maximized: ShowWindow(hwnd(), SW_MAXIMIZE); break;
        case WindowState::Normal: ShowWindow(hwnd(), SW_RESTORE); break;
    }
}

void Win32Form::setEllipticRegion(int left, int top, int right, int bottom) {
    // Nothing outside the region is ever drawn or hit, so the window need not be larger. A larger
    // one would still count where it reaches: a window manager that keeps windows on the screen
    // would move the disc away from a right or bottom edge the rest of the rectangle passes.
    SetWindowPos(hwnd(), nullptr, 0, 0, right, bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    UniqueRegion region(CreateEllipticRgn(left, top, right, bottom));
    // On success the region belongs to the window, which deletes it when it no longer needs it.
    if (region && SetWindowRgn(hwnd(), region.get(), TRUE)) region.release();
}

void Win32Form::showWindow(bool show) { ShowWindow(hwnd(), show ? SW_SHOW : SW_HIDE); }

unsigned Win32Form::exStyle() const { return static_cast<unsigned>(GetWindowLongW(hwnd(), GWL_EXSTYLE)); }

void Win32Form::setExStyle(unsigned style) { SetWindowLongW(hwnd(), GWL_EXSTYLE, static_cast<LONG>(style)); }

void Win32Form::setTopMost(bool topMost) {
    SetWindowPos(hwnd(), topMost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, kTopMostFlags);
}

void Win32Form::releaseCapture() { ReleaseCapture(); }

void Win32Form::systemMove(int x, int y) {
    // Wine's move loop dispatches the pointer's moves to the window while it runs, and the dial
    // would ask for a move again from inside it; a second loop would start once the first ended
    // and follow the pointer with no button held.
    if (inSystemMove_) return;
    inSystemMove_ = true;
    SendMessageW(hwnd(), WM_SYSCOMMAND, kMoveByCaption, MAKELPARAM(x, y));
    inSystemMove_ = false;
}

void Win32Form::show() {
    ShowWindow(hwnd(), SW_SHOWNORMAL);
    if (onShow) onShow();
}

bool Win32Form::visible() const { return IsWindowVisible(hwnd()) != FALSE; }

// Windows hides a minimised window's owned windows and shows them again on restore; doing it here
// as well makes it hold for every owned window and under Wine, which leaves them on screen.
void Win32Form::hideOwnedWindows() {
    std::vector<HWND> owned;
    OwnedSearch search{hwnd(), &owned};
    EnumThreadWindows(GetCurrentThreadId(), &collectVisibleOwned, reinterpret_cast<LPARAM>(&search));
    for (HWND window : owned) {
        ShowWindow(window, SW_HIDE);
        hiddenOwned_.push_back(window);
    }
}

void Win32Form::showOwnedWindows() {
    std::vector<HWND> windows;
    windows.swap(hiddenOwned_);
    for (HWND window : windows)
        if (IsWindow(window) && GetWindow(window, GW_OWNER) == hwnd()) ShowWindow(window, SW_SHOWNA);
}

LRESULT Win32Form::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SIZE:
            if (wParam == SIZE_MINIMIZED) hideOwnedWindows();
            else if (!hiddenOwned_.empty()) showOwnedWindows();
            return defaultHandling(message, wParam, lParam);
        case WM_CLOSE:
            // The core decides whether and how the window goes; never destroy it here.
            if (onCloseRequest) onCloseRequest();
            return 0;
        case WM_QUERYENDSESSION:
            return onQueryEndSession ? (onQueryEndSession() ? TRUE : FALSE) : TRUE;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            const MouseButton button = message == WM_LBUTTONDOWN   ? MouseButton::Left
                                       : message == WM_RBUTTONDOWN ? MouseButton::Right
                                                                   : MouseButton::Middle;
            if (onMouseDown) onMouseDown(button, shiftStateFromMouseKeys(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        }
        case WM_MOUSEMOVE:
            if (onMouseMove) onMouseMove(shiftStateFromMouseKeys(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        default:
            return defaultHandling(message, wParam, lParam);
    }
}

}  // namespace tk::win32
