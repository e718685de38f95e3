// A top-level window (a form): position, state, shape, style bits, Z-order band and the system's move.
#pragma once

#include <functional>
#include <string>

#include "toolkit/types.h"

namespace tk {

// Extended window style bits, with the values Windows gives them. Other backends map the two the
// program touches onto their own window manager: a tool window has no taskbar or pager entry.
enum ExStyle : unsigned {
    kExTopmost = 0x00000008u,
    kExToolWindow = 0x00000080u,
    kExAppWindow = 0x00040000u,
};

struct FormOptions {
    std::string caption;
    int clientWidth = 0;
    int clientHeight = 0;
};

class Form {
public:
    virtual ~Form() = default;

    // Top and Left in device pixels of the virtual desktop. While the window is minimised they are
    // its normal (restored) position, and setting them moves that position.
    virtual int top() const = 0;
    virtual int left() const = 0;
    virtual void setTop(int top) = 0;
    virtual void setLeft(int left) = 0;

    virtual WindowState windowState() const = 0;
    // Asks the system to minimise, restore or maximise the window.
    virtual void setWindowState(WindowState state) = 0;

    // Clips the window to the ellipse inscribed in (left, top)-(right, bottom), right and bottom
    // edges excluded, in window coordinates; outside it the window is neither drawn nor hit.
    virtual void setEllipticRegion(int left, int top, int right, int bottom) = 0;

    // Raw show and hide of the native window, without the framework's show handling.
    virtual void showWindow(bool show) = 0;
    virtual unsigned exStyle() const = 0;
    virtual void setExStyle(unsigned style) = 0;

    // Puts the window into the top-most band or takes it out; it is shown, not activated, not moved.
    virtual void setTopMost(bool topMost) = 0;

    virtual void releaseCapture() = 0;
    // Hands the window to the system's move loop as if its caption had been pressed at (x, y) of
    // the window; the window follows the pointer until the left button is released.
    virtual void systemMove(int x, int y) = 0;

    // The framework's show: shows the window and raises onShow.
    virtual void show() = 0;
    virtual bool visible() const = 0;

    std::function<void()> onShow;
    // The user or the system asked the window to close (close button, Alt+F4, window manager).
    std::function<void()> onCloseRequest;
    // The session is ending; the answer says whether the program may end.
    std::function<bool()> onQueryEndSession;
    // The system ends the program now (SIGTERM, SIGINT, SIGHUP): nothing may be asked of the user
    // and the program may not refuse; the program ends once this returns.
    std::function<void()> onEndNow;
    std::function<void(MouseButton, ShiftState, int x, int y)> onMouseDown;
    std::function<void(ShiftState, int x, int y)> onMouseMove;
};

}  // namespace tk
