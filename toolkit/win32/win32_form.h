// The meter's top-level window: a borderless pop-up whose position, state, shape, style bits and
// Z-order band the core drives.
#pragma once

#include <windows.h>

#include <vector>

#include "toolkit/form.h"
#include "toolkit/win32/window_base.h"

namespace tk::win32 {

class Win32Toolkit;

// SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOSENDCHANGING: only the
// Z-order band changes.
constexpr UINT kTopMostFlags = 0x0453;
static_assert(kTopMostFlags == (SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOSENDCHANGING));

// SC_MOVE with the caption hit-test code: the system moves the window as if its caption were dragged.
constexpr WPARAM kMoveByCaption = 0xF012;
static_assert(kMoveByCaption == (SC_MOVE | HTCAPTION));

class Win32Form : public Form, public WindowBase {
public:
    Win32Form(Win32Toolkit& toolkit, const wchar_t* className, const FormOptions& options);
    ~Win32Form() override;

    int top() const override;
    int left() const override;
    void setTop(int top) override;
    void setLeft(int left) override;

    WindowState windowState() const override;
    void setWindowState(WindowState state) override;

    void setEllipticRegion(int left, int top, int right, int bottom) override;

    void showWindow(bool show) override;
    unsigned exStyle() const override;
    void setExStyle(unsigned style) override;
    void setTopMost(bool topMost) override;

    void releaseCapture() override;
    void systemMove(int x, int y) override;

    void show() override;
    bool visible() const override;

protected:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // The restored position in screen coordinates, also while minimised.
    RECT normalRect() const;
    void moveTo(int left, int top);
    void hideOwnedWindows();
    void showOwnedWindows();

    Win32Toolkit& toolkit_;
    // Owned windows (the help window) hidden while this window is minimised.
    std::vector<HWND> hiddenOwned_;
    bool inSystemMove_ = false;
};

}  // namespace tk::win32
