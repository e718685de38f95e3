// The 64-pixel icon: the dial drawn at this size, pixel-font captions and two needles at rest
// positions that read as "a meter showing sound".
#include "resources/app_icon.h"

#include <array>
#include <string>

#include "resources/dial_painting.h"
#include "resources/painter.h"

namespace resources {

namespace {

constexpr int kSize = 64;
constexpr double kCentre = 32;
// The window's dial is 100 pixels with a needle of 45; the icon keeps the proportions.
constexpr double kScale = kSize / 100.0;

// 5 x 7 capitals, one string per row, '#' for ink. A font face would be blurry at this size.
struct Glyph {
    char letter;
    std::array<const char*, 7> rows;
};

constexpr std::array<Glyph, 4> kGlyphs = {{
    {'V', {"#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
}};
constexpr int kGlyphWidth = 5;
constexpr int kGlyphGap = 2;

void paintText(Painter& painter, const std::string& text, int left, int top) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int x0 = left + static_cast<int>(i) * (kGlyphWidth + kGlyphGap);
        for (const Glyph& glyph : kGlyphs) {
            if (glyph.letter != text[i]) continue;
            for (int row = 0; row < 7; ++row) {
                for (int col = 0; col < kGlyphWidth; ++col) {
                    if (glyph.rows[row][col] != '#') continue;
                    painter.fill(shape::box(x0 + col, top + row, x0 + col + 1, top + row + 1), rgb(0x000000));
                }
            }
        }
    }
}

// Centred on the pivot: two glyphs and the gap between them.
int captionLeft() { return static_cast<int>(kCentre) - (2 * kGlyphWidth + kGlyphGap) / 2; }

void paintNeedle(Painter& painter, double degrees, Rgba colour) {
    const Point d = direction(degrees);
    const double length = 45 * kScale;
    painter.fill(shape::capsule({kCentre, kCentre}, {kCentre + d.x * length, kCentre + d.y * length}, 1.1),
                 colour);
}

tk::Bitmap paintAppIcon() {
    Painter painter(kSize, kSize);
    DialGeometry geometry;
    geometry.centreX = kCentre;
    geometry.centreY = kCentre;
    geometry.radius = 32;
    geometry.ringInner = 25.5;
    geometry.separatorWidth = 0.9;
    paintDial(painter, geometry);

    paintText(painter, "VU", captionLeft(), 10);
    paintText(painter, "LR", captionLeft(), 46);

    // Right needle (blue) at 55 %, left (black) at 75 %: both raised, so they read as two needles
    // rather than one line across the dial. The left one is drawn last, on top, as in the window.
    paintNeedle(painter, 150 - 1.2 * 55, rgb(0x0000FF));
    paintNeedle(painter, 210 + 1.2 * 75, rgb(0x000000));
    return painter.bitmap();
}

}  // namespace

// Painting takes a while and always gives the same picture: do it once.
tk::Bitmap appIcon() {
    static const tk::Bitmap picture = paintAppIcon();
    return picture;
}

}  // namespace resources
