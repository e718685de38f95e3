/*
 * Lets a test act inside the program's own message loops, modal ones included, from a single
 * thread. An action is parked under a timer id, and whichever loop next dispatches that timer runs
 * it; withMenu builds on this to inspect a menu while the call that opened it is still blocked.
 * The toolkit subclass delegates to the real toolkit and keeps plain pointers to what it made, so
 * tests can reach the native windows. Timers, the parked actions and the menu search all belong to
 * the calling thread, so these helpers must be used on the UI thread.
 */
#include "win32_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "toolkit/win32/text_conversion.h"

namespace wintest {
namespace {

// A timer callback receives no user pointer, so the closures wait here, keyed by the id that
// SetTimer returned.
std::map<UINT_PTR, std::function<void()>>& pendingActions() {
    static std::map<UINT_PTR, std::function<void()>> actions;
    return actions;
}

void CALLBACK runPendingAction(HWND, UINT, UINT_PTR id, DWORD) {
    // A Win32 timer repeats until killed. Killing it first keeps it from firing again while the
    // action runs a message loop of its own.
    KillTimer(nullptr, id);
    auto it = pendingActions().find(id);
    if (it == pendingActions().end()) return;
    // Moved out and erased before the call, because the action may itself call runSoon and change
    // the map.
    std::function<void()> action = std::move(it->second);
    pendingActions().erase(it);
    action();
}

}  // namespace

void pumpMessages(DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (GetTickCount64() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Sleeps until new input arrives or 5 ms pass, so the deadline is checked regularly
        // without spinning.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

// The condition is tested before the deadline, so one that already holds gives true without
// dispatching anything, even with a timeout of 0.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!done()) {
        if (GetTickCount64() >= end) return false;
        pumpMessages(5);
    }
    return true;
}

void runSoon(std::function<void()> action, UINT delayMs) {
    // Without a window SetTimer ignores the id passed in and returns a fresh one. The callback
    // runs only when this thread dispatches messages, so storing the action afterwards is early
    // enough.
    const UINT_PTR id = SetTimer(nullptr, 0, delayMs, &runPendingAction);
    ASSERT_NE(id, 0u);
    pendingActions()[id] = std::move(action);
}

namespace {

BOOL CALLBACK findVisibleMenu(HWND window, LPARAM found) {
    wchar_t className[16] = {};
    GetClassNameW(window, className, ARRAYSIZE(className));
    if (std::wstring(className) == L"#32768" && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(found) = window;
        // Stops the enumeration, so the first visible menu window is the one reported.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND openMenuWindow() {
    // Only this thread's: other programs on the same desktop have menu windows too.
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &findVisibleMenu, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::wstring menuItemText(HMENU menu, UINT index) {
    wchar_t buffer[256] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    // The index is a position, not a command id. Text beyond 255 characters is cut to fit the
    // buffer with its terminator.
    info.fMask = MIIM_STRING;
    info.dwTypeData = buffer;
    info.cch = ARRAYSIZE(buffer);
    if (!GetMenuItemInfoW(menu, index, TRUE, &info)) return L"<no item>";
    return buffer;
}

HBITMAP menuItemBitmap(HMENU menu, UINT index) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_BITMAP;
    // Null means either no such item or an item without a bitmap.
    if (!GetMenuItemInfoW(menu, index, TRUE, &info)) return nullptr;
    return info.hbmpItem;
}

TempDir::TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() / ("ondravelt-test-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which a destructor must not do; a
    // file still held open merely stays behind.
    std::filesystem::remove_all(path_, ignored);
}

std::string utf8(const std::wstring& text) { return tk::win32::toUtf8(text); }
std::wstring wide(const std::string& text) { return tk::win32::toWide(text); }

TestToolkit::TestToolkit()
    : Win32Toolkit([this](DWORD message, NOTIFYICONDATAW* data) {
          notifyCalls.push_back({message, data->uFlags, data->hWnd, data->uID, data->hIcon != nullptr, data->szTip});
          // The real call too: the shell side must accept what we hand it.
          return Shell_NotifyIconW(message, data);
      }) {}

std::unique_ptr<tk::Form> TestToolkit::createForm(const tk::FormOptions& options) {
    auto made = Win32Toolkit::createForm(options);
    // The caller owns the form; this pointer follows the latest one made and is valid only as long
    // as the caller keeps it.
    form = dynamic_cast<tk::win32::Win32Form*>(made.get());
    return made;
}

std::unique_ptr<tk::Image> TestToolkit::createImage(tk::Form& parent, int x, int y, int width, int height) {
    auto made = Win32Toolkit::createImage(parent, x, y, width, height);
    image = dynamic_cast<tk::win32::Win32Image*>(made.get());
    return made;
}

std::unique_ptr<tk::PopupMenu> TestToolkit::createPopupMenu(tk::Form& owner) {
    auto made = Win32Toolkit::createPopupMenu(owner);
    menu = dynamic_cast<tk::win32::Win32PopupMenu*>(made.get());
    return made;
}

std::unique_ptr<tk::TrayIcon> TestToolkit::createTrayIcon(tk::Form& owner) {
    auto made = Win32Toolkit::createTrayIcon(owner);
    tray = dynamic_cast<tk::win32::Win32TrayIcon*>(made.get());
    return made;
}

std::unique_ptr<tk::TextWindow> TestToolkit::createTextWindow(tk::Form& owner, const tk::TextWindowOptions& options) {
    auto made = Win32Toolkit::createTextWindow(owner, options);
    textWindow = dynamic_cast<tk::win32::Win32TextWindow*>(made.get());
    return made;
}

std::string TestToolkit::settingsFilePath() const {
    return settingsPath.empty() ? Win32Toolkit::settingsFilePath() : settingsPath;
}

void TestToolkit::runMessageLoop() {
    if (steps) steps();
    // Posted rather than sent, so the close is handled by the loop started below.
    if (!quitRequested && form && form->hwnd()) PostMessageW(form->hwnd(), WM_CLOSE, 0, 0);
    Win32Toolkit::runMessageLoop();
}

void TestToolkit::quitMessageLoop() {
    quitRequested = true;
    Win32Toolkit::quitMessageLoop();
}

void withMenu(const std::function<void()>& open, const std::function<void(HMENU)>& inMenu) {
    bool looked = false;
    runSoon([&] {
        HWND menuWindow = openMenuWindow();
        // Set before the menu check, so a missing menu also counts as looked at and the wait below
        // ends.
        looked = true;
        if (!menuWindow) {
            ADD_FAILURE() << "no menu opened";
            return;
        }
        inMenu(reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0)));
    });
    // Blocks in the menu's modal loop, which is why the look had to be scheduled beforehand.
    open();
    if (!looked) {
        // No menu loop ran: let the pending look happen now (it reports the missing menu) rather
        // than later, when this frame is gone.
        pumpUntil([&] { return looked; });
        ADD_FAILURE() << "opening returned before the menu was looked at: no menu loop ran";
    }
}

void chooseByKey(wchar_t key) {
    // The menu's loop reads the thread's queue, so a posted character reaches it like a typed one.
    HWND menuWindow = openMenuWindow();
    ASSERT_NE(menuWindow, nullptr);
    PostMessageW(menuWindow, WM_CHAR, key, 0);
}

}  // namespace wintest
