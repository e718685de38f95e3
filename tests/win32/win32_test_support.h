// What the Windows tests share: message pumping, actions run from inside modal loops (menus,
// message boxes, the help window), a temporary folder, and a toolkit that records what it made and
// runs a test's steps inside the program's message loop.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/win32/win32_form.h"
#include "toolkit/win32/win32_image.h"
#include "toolkit/win32/win32_popup_menu.h"
#include "toolkit/win32/win32_text_window.h"
#include "toolkit/win32/win32_toolkit.h"
#include "toolkit/win32/win32_tray_icon.h"

namespace wintest {

// Dispatches the thread's messages for about `milliseconds`.
void pumpMessages(DWORD milliseconds);
// Dispatches messages until `done` holds; false when it did not within `timeoutMs`.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 3000);

// Runs `action` once, `delayMs` from now, from whichever message loop is running then: the way a
// test acts inside a menu's or a message box's own loop.
void runSoon(std::function<void()> action, UINT delayMs = 50);

// The open popup menu's window, or null.
HWND openMenuWindow();
std::wstring menuItemText(HMENU menu, UINT index);
HBITMAP menuItemBitmap(HMENU menu, UINT index);

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string utf8(const std::wstring& wide);
std::wstring wide(const std::string& utf8);

struct NotifyCall {
    DWORD message;
    UINT flags;
    HWND window;
    UINT id;
    bool hasIcon;
    std::wstring tip;
};

// The Win32 toolkit with a test's steps run inside its message loop (after the program has started
// and shown its window), its settings file where the test wants it, and a record of the objects it
// made and of the notification-area calls.
class TestToolkit : public tk::win32::Win32Toolkit {
public:
    TestToolkit();

    std::unique_ptr<tk::Form> createForm(const tk::FormOptions& options) override;
    std::unique_ptr<tk::Image> createImage(tk::Form& parent, int x, int y, int width, int height) override;
    std::unique_ptr<tk::PopupMenu> createPopupMenu(tk::Form& owner) override;
    std::unique_ptr<tk::TrayIcon> createTrayIcon(tk::Form& owner) override;
    std::unique_ptr<tk::TextWindow> createTextWindow(tk::Form& owner, const tk::TextWindowOptions& options) override;
    std::string settingsFilePath() const override;

    // Runs `steps`, then closes the meter window unless the steps ended the program, then the loop.
    void runMessageLoop() override;
    void quitMessageLoop() override;

    std::function<void()> steps;
    std::string settingsPath;
    std::vector<NotifyCall> notifyCalls;

    tk::win32::Win32Form* form = nullptr;
    tk::win32::Win32Image* image = nullptr;
    tk::win32::Win32PopupMenu* menu = nullptr;
    tk::win32::Win32TrayIcon* tray = nullptr;
    tk::win32::Win32TextWindow* textWindow = nullptr;
    bool quitRequested = false;
};

// Opens the context menu the way the user does, lets `inMenu` look at it and choose (or close
// it), and returns once the menu is closed and the choice has run. `open` is what opens it.
void withMenu(const std::function<void()>& open, const std::function<void(HMENU)>& inMenu);
// Inside a menu: chooses the item whose accelerator is `key`, as the keyboard does.
void chooseByKey(wchar_t key);

}  // namespace wintest
