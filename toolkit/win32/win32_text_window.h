// The help window: a fixed-size captioned window owned by the meter, holding a read-only
// multi-line edit control with both scroll bars.
#pragma once

#include <windows.h>

#include "toolkit/text_window.h"
#include "toolkit/win32/win32_handles.h"
#include "toolkit/win32/window_base.h"

namespace tk::win32 {

class Win32TextWindow : public TextWindow, public WindowBase {
public:
    Win32TextWindow(const wchar_t* className, HWND owner, const TextWindowOptions& options);
    ~Win32TextWindow() override;

    bool visible() const override;
    void setFocus() override;
    void showModal() override;

    HWND editControl() const { return edit_; }
    bool modal() const { return modal_; }

protected:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void endModal();

    // Outlives the window, which uses it until it is destroyed.
    UniqueFont font_;
    HWND edit_ = nullptr;  // a child: destroyed with the window
    HWND owner_;
    bool modal_ = false;
};

}  // namespace tk::win32
