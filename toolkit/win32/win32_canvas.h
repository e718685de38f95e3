// GDI drawing on the dial image's memory DC. Fonts and pens are made once and kept, so a frame
// creates and deletes no GDI objects.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "toolkit/canvas.h"
#include "toolkit/win32/win32_handles.h"

namespace tk::win32 {

class Win32Canvas : public Canvas {
public:
    // The DC stays owned by the caller and must outlive the canvas.
    explicit Win32Canvas(HDC dc);
    ~Win32Canvas() override;
    Win32Canvas(const Win32Canvas&) = delete;
    Win32Canvas& operator=(const Win32Canvas&) = delete;

    void setFont(const Font& font) override;
    void setBrushStyle(BrushStyle style) override;
    void textOut(int x, int y, const std::string& text) override;
    void setPen(const Pen& pen) override;
    void moveTo(int x, int y) override;
    void lineTo(int x, int y) override;

private:
    struct CachedFont {
        std::string name;
        int height;
        UniqueFont font;
    };
    struct CachedPen {
        int width;
        Color color;
        UniquePen pen;
    };

    HFONT fontFor(const Font& font);
    HPEN penFor(const Pen& pen);

    HDC dc_;
    HGDIOBJ originalFont_;
    HGDIOBJ originalPen_;
    std::vector<CachedFont> fonts_;
    std::vector<CachedPen> pens_;
    std::wstring textBuffer_;
};

// 0xRRGGBB as a COLORREF (0x00BBGGRR).
constexpr COLORREF toColorRef(Color color) {
    return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

}  // namespace tk::win32
