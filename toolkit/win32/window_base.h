// A C++ object behind one native window: the window procedure finds the object and hands it the
// message. The object owns its window; when the system destroys the window first (a child with its
// parent, an owned window with its owner) the object lets go of the handle instead of freeing it
// a second time.
#pragma once

#include <windows.h>

#include "toolkit/win32/win32_handles.h"

namespace tk::win32 {

class WindowBase {
public:
    WindowBase() = default;
    // Derived classes call destroyWindow() first in their destructors, so no message reaches
    // members that are already gone.
    virtual ~WindowBase();
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    // Null once the window has been destroyed.
    HWND hwnd() const { return window_.get(); }

protected:
    // Throws std::runtime_error when the system refuses to create the window.
    void createWindow(DWORD exStyle, const wchar_t* className, const wchar_t* title, DWORD style, int x, int y,
                      int width, int height, HWND parent);

    void destroyWindow();

    // Messages the object does not handle go to DefWindowProcW.
    virtual LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT defaultHandling(UINT message, WPARAM wParam, LPARAM lParam);

public:
    // The window procedure of every class this backend registers.
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    UniqueWindow window_;
};

// Registers a window class for the lifetime of the object.
class WindowClass {
public:
    // Throws std::runtime_error when registration fails.
    WindowClass(const wchar_t* name, UINT style, HBRUSH background, HICON icon);
    ~WindowClass();
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;

    const wchar_t* name() const { return name_; }

private:
    const wchar_t* name_;
    HINSTANCE instance_;
};

// Mouse buttons and modifier keys of a mouse message's wParam, as the core's shift bits.
unsigned shiftStateFromMouseKeys(WPARAM keys);
// The same from the current keyboard and mouse button state, for messages that carry no key bits.
unsigned currentShiftState();

}  // namespace tk::win32
