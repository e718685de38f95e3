#include "toolkit/win32/win32_text_window.h"

#include <stdexcept>
#include <string>

#include "toolkit/win32/text_conversion.h"
#include "toolkit/work_area_fit.h"

namespace tk::win32 {
namespace {

constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_AUTOHSCROLL | ES_AUTOVSCROLL |
                             ES_MULTILINE | ES_READONLY;

// The help window follows the system's scale (unlike the dial): sizes given for 96 dpi.
int scaled(int value) {
    WindowDc screen(nullptr);
    return MulDiv(value, GetDeviceCaps(screen.get(), LOGPIXELSY), 96);
}

// At a large scale the scaled window can be larger than the screen (at 150 % on 1024 lines its
// caption lies above the top). It stays scaled, so its text stays readable, but shrinks to the work
// area of its monitor and moves onto it; the text box's scroll bars then reach the rest.
void fitOntoItsMonitor(HWND window) {
    RECT frame{};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetWindowRect(window, &frame) ||
        !GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
        return;
    const auto toRect = [](const RECT& r) { return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}; };
    const Rect fitted = fitIntoWorkArea(toRect(frame), toRect(monitor.rcWork));
    if (fitted == toRect(frame)) return;
    SetWindowPos(window, nullptr, fitted.left, fitted.top, fitted.width, fitted.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

Win32TextWindow::Win32TextWindow(const wchar_t* className, HWND owner, const TextWindowOptions& options) : owner_(owner) {
    RECT frame{0, 0, scaled(options.clientWidth), scaled(options.clientHeight)};
    AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    createWindow(0, className, toWide(options.caption).c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                 frame.right - frame.left, frame.bottom - frame.top, owner);
    fitOntoItsMonitor(hwnd());

    RECT client{};
    GetClientRect(hwnd(), &client);
    edit_ = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", kEditStyle, 0, 0, client.right, client.bottom, hwnd(),
                            nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!edit_) throw std::runtime_error("creating the edit control failed");

    font_.reset(CreateFontW(scaled(options.fontHeight), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                            toWide(options.fontName).c_str()));
    if (font_) SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);

    std::string text;
    for (std::size_t i = 0; i < options.lines.size(); ++i) {
        if (i) text += "\r\n";
        text += options.lines[i];
    }
    SetWindowTextW(edit_, toWide(text).c_str());
    SendMessageW(edit_, EM_SETSEL, 0, 0);
    SendMessageW(edit_, EM_SCROLLCARET, 0, 0);
}

Win32TextWindow::~Win32TextWindow() {
    if (modal_ && owner_) EnableWindow(owner_, TRUE);
    destroyWindow();
}

bool Win32TextWindow::visible() const { return hwnd() && IsWindowVisible(hwnd()); }

void Win32TextWindow::setFocus() {
    SetForegroundWindow(hwnd());
    SetFocus(edit_);
}

void Win32TextWindow::showModal() {
    if (modal_ || !hwnd()) return;
    modal_ = true;
    EnableWindow(owner_, FALSE);
    ShowWindow(hwnd(), SW_SHOW);
    setFocus();

    // Timers, the tray icon and menus keep working: every message of the thread is dispatched.
    MSG message;
    while (modal_) {
        const BOOL result = GetMessageW(&message, nullptr, 0, 0);
        if (result == 0) {
            // The application is quitting: end the modal display and hand the quit on to the
            // outer loop.
            endModal();
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (result == -1) {
            endModal();
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void Win32TextWindow::endModal() {
    if (!modal_) return;
    modal_ = false;
    // The owner must be enabled before the window hides, or the system activates another
    // application's window instead of the meter.
    EnableWindow(owner_, TRUE);
    ShowWindow(hwnd(), SW_HIDE);
}

LRESULT Win32TextWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // Closing only hides: the window lives until the program ends.
            if (modal_) endModal();
            else ShowWindow(hwnd(), SW_HIDE);
            return 0;
        case WM_SIZE:
            if (edit_) MoveWindow(edit_, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
            return 0;
        case WM_CTLCOLORSTATIC:
            // A read-only edit asks for the static colours; the text reads on a window background.
            if (reinterpret_cast<HWND>(lParam) == edit_) {
                HDC dc = reinterpret_cast<HDC>(wParam);
                SetBkColor(dc, GetSysColor(COLOR_WINDOW));
                SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
                return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
            }
            return defaultHandling(message, wParam, lParam);
        case WM_SETFOCUS:
            if (edit_) SetFocus(edit_);
            return 0;
        default:
            return defaultHandling(message, wParam, lParam);
    }
}

}  // namespace tk::win32
