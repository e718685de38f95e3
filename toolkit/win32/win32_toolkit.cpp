/*
 * Builds the application's native windows, menus, tray icon and settings file behind the toolkit's
 * abstract interfaces, and runs the thread's message loop. The constructor registers one window
 * class per kind of window, and the create functions pass those class names on, so the toolkit
 * must outlive what it creates. Forms enter themselves in a shared list whose first entry owns the
 * error boxes.
 */
#include "toolkit/win32/win32_toolkit.h"

#include <algorithm>

#include "settings/ini_file.h"
#include "toolkit/win32/text_conversion.h"
#include "toolkit/win32/win32_form.h"
#include "toolkit/win32/win32_image.h"
#include "toolkit/win32/win32_popup_menu.h"
#include "toolkit/win32/win32_settings_file.h"
#include "toolkit/win32/win32_text_window.h"
#include "toolkit/win32/win32_timer.h"

namespace tk::win32 {
namespace {

// A class background may be a system colour index plus one, cast to a brush; the one keeps index 0
// from looking like no brush.
HBRUSH buttonFace() { return reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)); }

HICON applicationIcon() { return LoadIconW(GetModuleHandleW(nullptr), L"MAINICON"); }

// Runs once per monitor; `data` carries the address of the result vector in monitors(). A
// rectangle from 1920 to 3840 is stored as left 1920, width 1920.
BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        const RECT& r = info.rcMonitor;
        reinterpret_cast<std::vector<MonitorInfo>*>(data)->push_back(
            {r.left, r.top, r.right - r.left, r.bottom - r.top});
    }
    // TRUE continues the enumeration, so a monitor whose query failed is merely left out.
    return TRUE;
}

}  // namespace

// A failed registration throws, and the classes registered before it are unregistered as their
// members unwind.
Win32Toolkit::Win32Toolkit(NotifyIconFunction notifyIcon)
    : notifyIcon_(std::move(notifyIcon)),
      formClass_(L"OndraveltForm", 0, buttonFace(), applicationIcon()),
      imageClass_(L"OndraveltImage", 0, nullptr, nullptr),
      timerClass_(L"OndraveltTimer", 0, nullptr, nullptr),
      trayClass_(L"OndraveltTray", 0, nullptr, nullptr),
      textClass_(L"OndraveltText", 0, buttonFace(), applicationIcon()) {}

Win32Toolkit::~Win32Toolkit() = default;

std::unique_ptr<Form> Win32Toolkit::createForm(const FormOptions& options) {
    return std::make_unique<Win32Form>(*this, formClass_.name(), options);
}

// The reference cast throws std::bad_cast if the parent is not a Win32Form.
std::unique_ptr<Image> Win32Toolkit::createImage(Form& parent, int x, int y, int width, int height) {
    return std::make_unique<Win32Image>(imageClass_.name(), dynamic_cast<Win32Form&>(parent).hwnd(), x, y, width,
                                        height);
}

// The form is not needed: the timer receives its messages at its own window.
std::unique_ptr<Timer> Win32Toolkit::createTimer(Form&) { return std::make_unique<Win32Timer>(timerClass_.name()); }

std::unique_ptr<PopupMenu> Win32Toolkit::createPopupMenu(Form& owner) {
    return std::make_unique<Win32PopupMenu>(dynamic_cast<Win32Form&>(owner));
}

std::unique_ptr<TrayIcon> Win32Toolkit::createTrayIcon(Form& owner) {
    return std::make_unique<Win32TrayIcon>(trayClass_.name(), dynamic_cast<Win32Form&>(owner), notifyIcon_);
}

std::unique_ptr<TextWindow> Win32Toolkit::createTextWindow(Form& owner, const TextWindowOptions& options) {
    return std::make_unique<Win32TextWindow>(textClass_.name(), dynamic_cast<Win32Form&>(owner).hwnd(), options);
}

std::unique_ptr<SettingsFile> Win32Toolkit::openSettingsFile(const std::string& fileName) {
    return std::make_unique<Win32SettingsFile>(fileName);
}

std::string Win32Toolkit::settingsFilePath() const { return settings::changeFileExt(exePath(), ".ini"); }

std::string Win32Toolkit::exePath() const {
    // Paths may be longer than MAX_PATH; a result that fills the buffer may have been cut.
    std::wstring buffer(MAX_PATH, L'\0');
    // A 300-character path fills the first 260 characters, so the buffer doubles to 520 and the
    // second call returns 300.
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) return toUtf8(buffer.data(), static_cast<int>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::vector<MonitorInfo> Win32Toolkit::monitors() const {
    std::vector<MonitorInfo> result;
    // The enumeration finishes before this call returns, so the pointer to the local vector stays
    // valid throughout.
    EnumDisplayMonitors(nullptr, nullptr, &collectMonitor, reinterpret_cast<LPARAM>(&result));
    return result;
}

void Win32Toolkit::showErrorBox(const std::string& message, const std::string& title) {
    HWND owner = forms_.empty() ? nullptr : forms_.front()->hwnd();
    MessageBoxW(owner, toWide(message).c_str(), toWide(title).c_str(), MB_ICONERROR | MB_OK);
}

void Win32Toolkit::runMessageLoop() {
    MSG message;
    // Ends on WM_QUIT (0) and also on an error (-1), which a plain truth test would take for a
    // message.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void Win32Toolkit::quitMessageLoop() { PostQuitMessage(0); }

void Win32Toolkit::registerForm(Win32Form* form) { forms_.push_back(form); }

// Keeps the order of the rest, so when the first form leaves, the next one becomes the message box
// owner.
void Win32Toolkit::unregisterForm(Win32Form* form) { forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end()); }

}  // namespace tk::win32
