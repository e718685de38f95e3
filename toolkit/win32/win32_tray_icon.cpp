#include "toolkit/win32/win32_tray_icon.h"

#include <windowsx.h>

#include <cwchar>

#include "toolkit/popup_menu.h"
#include "toolkit/win32/dib.h"
#include "toolkit/win32/text_conversion.h"
#include "toolkit/win32/win32_form.h"

namespace tk::win32 {

Win32TrayIcon::Win32TrayIcon(const wchar_t* className, Win32Form& owner, NotifyIconFunction notifyIcon)
    : owner_(owner), notifyIcon_(std::move(notifyIcon)), taskbarCreated_(RegisterWindowMessageW(L"TaskbarCreated")) {
    createWindow(0, className, L"", WS_POPUP, 0, 0, 0, 0, nullptr);
}

Win32TrayIcon::~Win32TrayIcon() {
    if (added_) {
        NOTIFYICONDATAW data = notifyData(0);
        notifyIcon_(NIM_DELETE, &data);
    }
    destroyWindow();
}

NOTIFYICONDATAW Win32TrayIcon::notifyData(UINT flags) const {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = hwnd();
    data.uID = kIconId;
    data.uFlags = flags;
    data.uCallbackMessage = kCallbackMessage;
    data.hIcon = icon_.get();
    // The tip holds at most 127 characters and its terminator.
    wcsncpy(data.szTip, hint_.c_str(), ARRAYSIZE(data.szTip) - 1);
    return data;
}

void Win32TrayIcon::add() {
    NOTIFYICONDATAW data = notifyData(NIF_MESSAGE | NIF_ICON | NIF_TIP);
    // The icon counts as added even when the shell is not there yet: "TaskbarCreated" adds it
    // again once it is, and destruction removes it either way.
    notifyIcon_(NIM_ADD, &data);
    added_ = true;
}

void Win32TrayIcon::modify(UINT flags) {
    if (!added_) return;
    NOTIFYICONDATAW data = notifyData(flags);
    notifyIcon_(NIM_MODIFY, &data);
}

void Win32TrayIcon::setIcon(const Bitmap& icon) {
    UniqueIcon replacement = createIcon(icon);
    std::swap(icon_, replacement);
    // The shell keeps its own copy, so the old icon may go once the new one is handed over.
    modify(NIF_ICON);
}

void Win32TrayIcon::setHint(const std::string& hint) {
    hint_ = toWide(hint);
    modify(NIF_TIP);
}

void Win32TrayIcon::setVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    if (visible) {
        add();
    } else if (added_) {
        NOTIFYICONDATAW data = notifyData(0);
        notifyIcon_(NIM_DELETE, &data);
        added_ = false;
    }
}

void Win32TrayIcon::mouseDown(MouseButton button) {
    if (!onMouseDown) return;
    POINT cursor{};
    GetCursorPos(&cursor);
    onMouseDown(button, currentShiftState(), cursor.x, cursor.y);
}

LRESULT Win32TrayIcon::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == taskbarCreated_) {
        // The shell (re)started and knows no icons: ours comes back.
        if (visible_) add();
        return 0;
    }
    if (message != kCallbackMessage) return defaultHandling(message, wParam, lParam);

    switch (LOWORD(lParam)) {
        case WM_LBUTTONDOWN: mouseDown(MouseButton::Left); break;
        case WM_RBUTTONDOWN: mouseDown(MouseButton::Right); break;
        case WM_MBUTTONDOWN: mouseDown(MouseButton::Middle); break;
        case WM_RBUTTONUP:
            if (popupMenu_) {
                POINT cursor{};
                GetCursorPos(&cursor);
                SetForegroundWindow(owner_.hwnd());
                popupMenu_->popup(cursor.x, cursor.y);
            }
            break;
        default:
            // WM_LBUTTONDBLCLK among them: the first press of a double click already toggled.
            break;
    }
    return 0;
}

}  // namespace tk::win32
