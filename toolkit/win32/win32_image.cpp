#include "toolkit/win32/win32_image.h"

#include <windowsx.h>

#include <algorithm>
#include <stdexcept>

#include "toolkit/popup_menu.h"

namespace tk::win32 {

Win32Image::Win32Image(const wchar_t* className, HWND parent, int x, int y, int width, int height)
    : width_(width), height_(height) {
    memoryDc_.reset(CreateCompatibleDC(nullptr));
    if (!memoryDc_) throw std::runtime_error("CreateCompatibleDC failed");
    originalBitmap_ = GetCurrentObject(memoryDc_.get(), OBJ_BITMAP);
    canvas_ = std::make_unique<Win32Canvas>(memoryDc_.get());
    createWindow(0, className, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, x, y, width, height, parent);
}

Win32Image::~Win32Image() {
    destroyWindow();
    canvas_.reset();
    SelectObject(memoryDc_.get(), originalBitmap_);
}

void Win32Image::assignPicture(const Bitmap& picture) {
    if (picture.width() != picture_.width || picture.height() != picture_.height) {
        // Only a picture of another size needs a new section; every frame of the dial reuses it.
        Dib replacement = createDib(picture.width(), picture.height());
        SelectObject(memoryDc_.get(), replacement.bitmap.get());
        picture_ = std::move(replacement);
    }
    // Drawing still queued for the section must land before its memory is overwritten.
    GdiFlush();
    std::copy(picture.data(), picture.data() + static_cast<std::size_t>(picture.width()) * picture.height(),
              picture_.bits);
}

bool Win32Image::copyPicture(Bitmap& out) const {
    if (!picture_.bitmap) return false;
    // GDI may still hold drawing for the section in its batch.
    GdiFlush();
    if (out.width() != picture_.width || out.height() != picture_.height) out = Bitmap(picture_.width, picture_.height);
    std::copy(picture_.bits, picture_.bits + static_cast<std::size_t>(picture_.width) * picture_.height, out.data());
    return true;
}

void Win32Image::repaint(PictureVersion /*version*/) {
    // The paint copies the section as it stands: no frame before it matters here.
    if (!hwnd()) return;
    InvalidateRect(hwnd(), nullptr, FALSE);
    UpdateWindow(hwnd());
}

void Win32Image::paint(HDC target) {
    RECT client{};
    GetClientRect(hwnd(), &client);
    if (picture_.bitmap) {
        // 1:1 from the top-left corner; the alpha channel plays no part in a plain copy.
        BitBlt(target, 0, 0, picture_.width, picture_.height, memoryDc_.get(), 0, 0, SRCCOPY);
        ExcludeClipRect(target, 0, 0, picture_.width, picture_.height);
    }
    FillRect(target, &client, GetSysColorBrush(COLOR_BTNFACE));
}

void Win32Image::mouseDown(MouseButton button, WPARAM wParam, LPARAM lParam) {
    // The press keeps the pointer's moves coming while the left button is held, also off the dial.
    if (button == MouseButton::Left) SetCapture(hwnd());
    if (onMouseDown) onMouseDown(button, shiftStateFromMouseKeys(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

LRESULT Win32Image::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT covers every pixel
        case WM_PAINT: {
            PAINTSTRUCT ps;
            if (HDC dc = BeginPaint(hwnd(), &ps)) {
                paint(dc);
                EndPaint(hwnd(), &ps);
            }
            return 0;
        }
        case WM_PRINTCLIENT:
            paint(reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_LBUTTONDOWN: mouseDown(MouseButton::Left, wParam, lParam); return 0;
        case WM_RBUTTONDOWN: mouseDown(MouseButton::Right, wParam, lParam); return 0;
        case WM_MBUTTONDOWN: mouseDown(MouseButton::Middle, wParam, lParam); return 0;
        case WM_LBUTTONUP:
            if (GetCapture() == hwnd()) ReleaseCapture();
            return 0;
        case WM_MOUSEMOVE:
            if (onMouseMove) onMouseMove(shiftStateFromMouseKeys(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_CONTEXTMENU:
            // Sent by DefWindowProc for the right release. (-1, -1) means the menu key, which
            // opens nothing on the dial.
            if (popupMenu_ && !(GET_X_LPARAM(lParam) == -1 && GET_Y_LPARAM(lParam) == -1))
                popupMenu_->popup(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        default:
            return defaultHandling(message, wParam, lParam);
    }
}

}  // namespace tk::win32
