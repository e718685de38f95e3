#include "toolkit/win32/window_base.h"

#include <stdexcept>

#include "toolkit/types.h"

namespace tk::win32 {

WindowBase::~WindowBase() { destroyWindow(); }

void WindowBase::destroyWindow() {
    // Messages sent while the window goes away must not reach a half-destroyed object.
    if (HWND window = window_.get()) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    window_.reset();
}

void WindowBase::createWindow(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, int x,
                              int y, int width, int height, HWND parent) {
    HWND window = CreateWindowExW(exStyle, className, title, style, x, y, width, height, parent, nullptr,
                                  GetModuleHandleW(nullptr), this);
    // WM_NCCREATE stored the handle already.
    if (!window) throw std::runtime_error("CreateWindowExW failed");
}

LRESULT WindowBase::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return defaultHandling(message, wParam, lParam);
}

LRESULT WindowBase::defaultHandling(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window_.get(), message, wParam, lParam);
}

LRESULT CALLBACK WindowBase::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<WindowBase*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window_.reset(window);
    }
    auto* self = reinterpret_cast<WindowBase*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return DefWindowProcW(window, message, wParam, lParam);

    if (message == WM_NCDESTROY) {
        // Destroyed by the system (with its parent or owner) or by our own DestroyWindow: either
        // way the handle is gone and must not be freed again.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        self->window_.release();
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // An exception must not unwind through the system's frames. The core's handlers catch their
    // own; this only keeps a backend fault from taking the process down mid-dispatch.
    try {
        return self->handleMessage(message, wParam, lParam);
    } catch (...) {
        OutputDebugStringW(L"Ondravelt: exception escaped a window message handler\n");
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

WindowClass::WindowClass(const wchar_t* name, UINT style, HBRUSH background, HICON icon)
    : name_(name), instance_(GetModuleHandleW(nullptr)) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = style;
    windowClass.lpfnWndProc = &WindowBase::windowProc;
    windowClass.hInstance = instance_;
    windowClass.hIcon = icon;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = name;
    if (!RegisterClassExW(&windowClass)) throw std::runtime_error("RegisterClassExW failed");
}

WindowClass::~WindowClass() { UnregisterClassW(name_, instance_); }

unsigned shiftStateFromMouseKeys(WPARAM keys) {
    unsigned shift = 0;
    if (keys & MK_SHIFT) shift |= kShiftKey;
    if (keys & MK_CONTROL) shift |= kCtrlKey;
    if (keys & MK_LBUTTON) shift |= kLeftButton;
    if (keys & MK_RBUTTON) shift |= kRightButton;
    if (keys & MK_MBUTTON) shift |= kMiddleButton;
    if (GetKeyState(VK_MENU) < 0) shift |= kAltKey;
    return shift;
}

unsigned currentShiftState() {
    unsigned shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) shift |= kShiftKey;
    if (GetKeyState(VK_CONTROL) < 0) shift |= kCtrlKey;
    if (GetKeyState(VK_MENU) < 0) shift |= kAltKey;
    if (GetKeyState(VK_LBUTTON) < 0) shift |= kLeftButton;
    if (GetKeyState(VK_RBUTTON) < 0) shift |= kRightButton;
    if (GetKeyState(VK_MBUTTON) < 0) shift |= kMiddleButton;
    return shift;
}

}  // namespace tk::win32
