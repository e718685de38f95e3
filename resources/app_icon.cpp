// The icon: the dial drawn at the icon's size, pixel-font captions and two needles at rest
// positions that read as "a meter showing sound". Laid out on a 64-pixel grid and scaled from it,
// so the 64-pixel picture is the one the Windows icon file carries.
#include "resources/app_icon.h"

#include <algorithm>
#include <array>
#include <string>

#include "resources/dial_painting.h"
#include "resources/painter.h"

namespace resources {

namespace {

constexpr int kGrid = 64;
// The window's dial is 100 pixels with a needle of 45; the icon keeps the proportions.
constexpr double kNeedleLength = 45 * (kGrid / 100.0);
constexpr int kSmallestWithCaptions = 48;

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

// Grid positions times `scale` give pixels.
void paintText(Painter& painter, double scale, const std::string& text, int left, int top) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int x0 = left + static_cast<int>(i) * (kGlyphWidth + kGlyphGap);
        for (const Glyph& glyph : kGlyphs) {
            if (glyph.letter != text[i]) continue;
            for (int row = 0; row < 7; ++row) {
                for (int col = 0; col < kGlyphWidth; ++col) {
                    if (glyph.rows[row][col] != '#') continue;
                    painter.fill(shape::box((x0 + col) * scale, (top + row) * scale, (x0 + col + 1) * scale,
                                            (top + row + 1) * scale),
                                 rgb(0x000000));
                }
            }
        }
    }
}

// Centred on the pivot: two glyphs and the gap between them.
int captionLeft() { return kGrid / 2 - (2 * kGlyphWidth + kGlyphGap) / 2; }

void paintNeedle(Painter& painter, double scale, double degrees, Rgba colour) {
    const Point d = direction(degrees);
    const double centre = kGrid / 2 * scale;
    const double length = kNeedleLength * scale;
    // Never thinner than about a pixel and a half, or a 16-pixel icon loses its needles.
    const double halfWidth = std::max(1.1 * scale, 0.75);
    painter.fill(shape::capsule({centre, centre}, {centre + d.x * length, centre + d.y * length}, halfWidth),
                 colour);
}

tk::Bitmap paintAppIcon(int size) {
    const double scale = static_cast<double>(size) / kGrid;
    Painter painter(size, size);
    DialGeometry geometry;
    geometry.centreX = kGrid / 2 * scale;
    geometry.centreY = kGrid / 2 * scale;
    geometry.radius = kGrid / 2 * scale;
    geometry.ringInner = 25.5 * scale;
    geometry.separatorWidth = 0.9 * scale;
    paintDial(painter, geometry);

    if (size >= kSmallestWithCaptions) {
        paintText(painter, scale, "VU", captionLeft(), 10);
        paintText(painter, scale, "LR", captionLeft(), 46);
    }

    // Right needle (blue) at 55 %, left (black) at 75 %: both raised, so they read as two needles
    // rather than one line across the dial. The left one is drawn last, on top, as in the window.
    paintNeedle(painter, scale, 150 - 1.2 * 55, rgb(0x0000FF));
    paintNeedle(painter, scale, 210 + 1.2 * 75, rgb(0x000000));
    return painter.bitmap();
}

}  // namespace

// Painting takes a while and always gives the same picture: do it once.
tk::Bitmap appIcon() {
    static const tk::Bitmap picture = paintAppIcon(kGrid);
    return picture;
}

tk::Bitmap appIcon(int size) { return size == kGrid ? appIcon() : paintAppIcon(size); }

}  // namespace resources
