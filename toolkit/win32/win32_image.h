// The dial image: a child window showing a 32-bpp DIB section 1:1, drawn on through a memory DC.
#pragma once

#include <windows.h>

#include <memory>

#include "toolkit/image.h"
#include "toolkit/win32/dib.h"
#include "toolkit/win32/win32_canvas.h"
#include "toolkit/win32/window_base.h"

namespace tk::win32 {

class Win32Image : public Image, public WindowBase {
public:
    Win32Image(const wchar_t* className, HWND parent, int x, int y, int width, int height);
    ~Win32Image() override;

    int width() const override { return width_; }
    int height() const override { return height_; }

    void assignPicture(const Bitmap& picture) override;
    Canvas& canvas() override { return *canvas_; }
    void repaint(PictureVersion version) override;
    bool copyPicture(Bitmap& out) const override;
    void setPopupMenu(PopupMenu* menu) override { popupMenu_ = menu; }

    // The picture as drawn so far; null before the first assignment.
    HBITMAP pictureBitmap() const { return picture_.bitmap.get(); }
    // The DC the canvas draws on, with the picture selected.
    HDC memoryDc() const { return memoryDc_.get(); }

protected:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void paint(HDC target);
    void mouseDown(MouseButton button, WPARAM wParam, LPARAM lParam);

    int width_;
    int height_;
    PopupMenu* popupMenu_ = nullptr;

    // The destructor hands the DC back its original objects before these are freed; the DC is
    // declared first so it goes last.
    UniqueMemoryDc memoryDc_;
    HGDIOBJ originalBitmap_ = nullptr;
    Dib picture_;
    std::unique_ptr<Win32Canvas> canvas_;
};

}  // namespace tk::win32
