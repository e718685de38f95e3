// The help window on a screen smaller than it: it shrinks onto the work area of its monitor, and
// its text box's scroll bars reach the rest of the text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "toolkit/win32/win32_form.h"
#include "toolkit/win32/win32_text_window.h"
#include "toolkit/win32/win32_toolkit.h"
#include "win32_test_support.h"

namespace {

using namespace wintest;

TEST(ToolkitTextWindow, LargerThanTheScreenItFitsTheWorkAreaAndScrollsToTheEnd) {
    tk::win32::Win32Toolkit toolkit;
    std::unique_ptr<tk::Form> owner = toolkit.createForm(tk::FormOptions{"Form1", 100, 100});
    tk::TextWindowOptions options;
    options.caption = "Ondravelt";
    options.clientWidth = 4000;
    options.clientHeight = 4000;
    options.fontName = "Tahoma";
    options.fontHeight = -13;
    for (int i = 1; i <= 200; ++i) options.lines.push_back("line " + std::to_string(i) + std::string(300, 'x'));
    std::unique_ptr<tk::TextWindow> made = toolkit.createTextWindow(*owner, options);
    auto& window = dynamic_cast<tk::win32::Win32TextWindow&>(*made);

    RECT frame{};
    GetWindowRect(window.hwnd(), &frame);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(window.hwnd(), MONITOR_DEFAULTTONEAREST), &monitor));
    EXPECT_EQ(frame.left, monitor.rcWork.left);
    EXPECT_EQ(frame.top, monitor.rcWork.top);
    EXPECT_EQ(frame.right, monitor.rcWork.right);
    EXPECT_EQ(frame.bottom, monitor.rcWork.bottom);

    // The text box fills the smaller client area, so its scroll bars end where the text does.
    HWND edit = window.editControl();
    RECT client{}, box{};
    GetClientRect(window.hwnd(), &client);
    GetWindowRect(edit, &box);
    EXPECT_EQ(box.right - box.left, client.right);
    EXPECT_EQ(box.bottom - box.top, client.bottom);

    SendMessageW(edit, WM_VSCROLL, SB_BOTTOM, 0);
    RECT inside{};
    GetClientRect(edit, &inside);
    const LRESULT lastLine = SendMessageW(edit, EM_LINEINDEX, options.lines.size() - 1, 0);
    const LRESULT at = SendMessageW(edit, EM_POSFROMCHAR, static_cast<WPARAM>(lastLine), 0);
    const int y = static_cast<short>(HIWORD(at));
    EXPECT_GE(y, 0) << "the last line lies above the text box";
    EXPECT_LT(y, inside.bottom) << "the last line lies below the text box";
    EXPECT_GT(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

}  // namespace
