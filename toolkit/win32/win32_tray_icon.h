// The notification-area icon. Its callback messages and the shell's "TaskbarCreated" broadcast
// arrive at a hidden top-level window of its own (message-only windows get no broadcasts).
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <functional>
#include <string>

#include "toolkit/tray_icon.h"
#include "toolkit/win32/win32_handles.h"
#include "toolkit/win32/window_base.h"

namespace tk::win32 {

class Win32Form;

// Shell_NotifyIconW, or a stand-in that records the calls.
using NotifyIconFunction = std::function<BOOL(DWORD message, NOTIFYICONDATAW* data)>;

class Win32TrayIcon : public TrayIcon, public WindowBase {
public:
    static constexpr UINT kCallbackMessage = WM_APP + 1;
    static constexpr UINT kIconId = 1;

    Win32TrayIcon(const wchar_t* className, Win32Form& owner, NotifyIconFunction notifyIcon);
    ~Win32TrayIcon() override;

    void setIcon(const Bitmap& icon) override;
    void setHint(const std::string& hint) override;
    void setPopupMenu(PopupMenu* menu) override { popupMenu_ = menu; }
    void setVisible(bool visible) override;
    // The notification area belongs to the shell and is always there; when the shell restarts,
    // "TaskbarCreated" brings the icon back.
    bool hostAvailable() const override { return true; }

    HICON icon() const { return icon_.get(); }

protected:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    NOTIFYICONDATAW notifyData(UINT flags) const;
    void add();
    void modify(UINT flags);
    void mouseDown(MouseButton button);

    Win32Form& owner_;
    NotifyIconFunction notifyIcon_;
    UINT taskbarCreated_;
    UniqueIcon icon_;
    std::wstring hint_;
    PopupMenu* popupMenu_ = nullptr;
    bool visible_ = false;
    bool added_ = false;
};

}  // namespace tk::win32
