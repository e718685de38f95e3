#include "toolkit/win32/win32_canvas.h"

#include <stdexcept>

#include "toolkit/win32/text_conversion.h"

namespace tk::win32 {
namespace {

// The dial uses one font and two pens; a few more entries leave room without letting a caller
// that keeps changing them grow the cache without bound.
constexpr std::size_t kCacheLimit = 8;

}  // namespace

Win32Canvas::Win32Canvas(HDC dc)
    : dc_(dc), originalFont_(GetCurrentObject(dc, OBJ_FONT)), originalPen_(GetCurrentObject(dc, OBJ_PEN)) {
    SetROP2(dc_, R2_COPYPEN);
}

Win32Canvas::~Win32Canvas() {
    // Our objects can only be deleted once the DC no longer has them selected.
    SelectObject(dc_, originalFont_);
    SelectObject(dc_, originalPen_);
}

HFONT Win32Canvas::fontFor(const Font& font) {
    for (auto& cached : fonts_)
        if (cached.height == font.height && cached.name == font.name) return cached.font.get();
    if (fonts_.size() >= kCacheLimit) {
        const HGDIOBJ selected = GetCurrentObject(dc_, OBJ_FONT);
        for (auto it = fonts_.begin(); it != fonts_.end(); ++it)
            if (it->font.get() != selected) {
                fonts_.erase(it);
                break;
            }
    }
    // A positive height is the cell height in pixels, exactly as asked: the dial is never scaled.
    UniqueFont handle(CreateFontW(font.height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                                  toWide(font.name).c_str()));
    if (!handle) throw std::runtime_error("CreateFontW failed");
    fonts_.push_back({font.name, font.height, std::move(handle)});
    return fonts_.back().font.get();
}

HPEN Win32Canvas::penFor(const Pen& pen) {
    for (auto& cached : pens_)
        if (cached.width == pen.width && cached.color == pen.color) return cached.pen.get();
    if (pens_.size() >= kCacheLimit) {
        const HGDIOBJ selected = GetCurrentObject(dc_, OBJ_PEN);
        for (auto it = pens_.begin(); it != pens_.end(); ++it)
            if (it->pen.get() != selected) {
                pens_.erase(it);
                break;
            }
    }
    // A solid pen wider than one pixel is a geometric pen with round ends and joins.
    UniquePen handle(CreatePen(PS_SOLID, pen.width, toColorRef(pen.color)));
    if (!handle) throw std::runtime_error("CreatePen failed");
    pens_.push_back({pen.width, pen.color, std::move(handle)});
    return pens_.back().pen.get();
}

void Win32Canvas::setFont(const Font& font) {
    SelectObject(dc_, fontFor(font));
    SetTextColor(dc_, toColorRef(font.color));
}

void Win32Canvas::setBrushStyle(BrushStyle style) {
    SetBkMode(dc_, style == BrushStyle::Clear ? TRANSPARENT : OPAQUE);
    if (style == BrushStyle::Solid) SetBkColor(dc_, toColorRef(kWhite));
}

void Win32Canvas::textOut(int x, int y, const std::string& text) {
    textBuffer_ = toWide(text);
    TextOutW(dc_, x, y, textBuffer_.c_str(), static_cast<int>(textBuffer_.size()));
}

void Win32Canvas::setPen(const Pen& pen) {
    SelectObject(dc_, penFor(pen));
    // Only the copy mode exists: the pen overwrites what is below it.
    SetROP2(dc_, R2_COPYPEN);
}

void Win32Canvas::moveTo(int x, int y) { MoveToEx(dc_, x, y, nullptr); }

void Win32Canvas::lineTo(int x, int y) { LineTo(dc_, x, y); }

}  // namespace tk::win32
