// The menu images, drawn at 16 pixels with edges on the pixel grid where they can be, so they stay
// crisp; only curves and slants are anti-aliased.
#include "resources/menu_images.h"

#include <vector>

#include "resources/painter.h"

namespace resources {

namespace {

constexpr int kSize = 16;

// Top-to-bottom gradient between two colours over the picture's height.
Paint vertical(Rgba top, Rgba bottom) {
    return [=](double, double y) { return mix(top, bottom, y / kSize); };
}

// Paints `area` in `fill` over a one-pixel `outline` around it.
void outlined(Painter& painter, const Shape& area, Rgba outline, const Paint& fill) {
    painter.fill(shape::grow(area, 1), outline);
    painter.fill(area, fill);
}

void outlined(Painter& painter, const Shape& area, Rgba outline, Rgba fill) {
    outlined(painter, area, outline, [fill](double, double) { return fill; });
}

tk::Bitmap hand() {
    Painter painter(kSize, kSize);
    const Rgba outline = rgb(0x6B4500);
    // Fingers two pixels wide with a one-pixel line between them, down to the palm.
    auto finger = [](double centreX, double top) {
        return shape::capsule({centreX, top + 1}, {centreX, 9}, 1);
    };
    const Shape fingers = shape::unite(shape::unite(finger(5, 2), finger(8, 1)),
                                       shape::unite(finger(11, 2), finger(14, 4)));
    const Shape palm = shape::box(4, 8, 15, 14, 1);
    const Shape thumb = shape::capsule({5.2, 12.2}, {1.8, 7.6}, 1.15);
    painter.fill(shape::grow(shape::unite(fingers, palm), 1), outline);
    painter.fill(shape::unite(palm, fingers), vertical(rgb(0xFFE866), rgb(0xF2B200)));
    // The palm is painted over the lower ends of the lines between the fingers; redraw them so
    // the fingers read as separate down to the knuckles.
    for (double x : {6.0, 9.0, 12.0}) painter.fill(shape::box(x, 4, x + 1, 8.5), outline);
    // The thumb lies over the palm with its own outline, which draws the crease between them.
    outlined(painter, thumb, outline, vertical(rgb(0xFFE866), rgb(0xF2B200)));
    // A white cuff at the wrist.
    outlined(painter, shape::box(5, 14, 14, 16), rgb(0x707070), rgb(0xFFFFFF));
    return painter.bitmap();
}

tk::Bitmap arrowDown() {
    Painter painter(kSize, kSize);
    const Shape shaft = shape::box(6, 1, 10, 8);
    const Shape head = shape::polygon({{1.5, 7}, {14.5, 7}, {8, 13.5}});
    const Shape arrow = shape::unite(shaft, head);
    painter.fill(shape::grow(arrow, 1), rgb(0x7A0000));
    painter.fill(arrow, vertical(rgb(0xFF6A5A), rgb(0xD00000)));
    return painter.bitmap();
}

tk::Bitmap helpBook() {
    Painter painter(kSize, kSize);
    // An open book seen from the front: blue cover, two white pages rising to the outside.
    painter.fill(shape::polygon({{0, 8.5}, {8, 10.5}, {16, 8.5}, {16, 14.5}, {8, 16}, {0, 14.5}}), rgb(0x2850A8));
    const Rgba pageEdge = rgb(0x5A5A5A);
    outlined(painter, shape::polygon({{1.5, 7.5}, {7.5, 9}, {7.5, 14}, {1.5, 12.5}}), pageEdge, rgb(0xFFFFFF));
    outlined(painter, shape::polygon({{14.5, 7.5}, {8.5, 9}, {8.5, 14}, {14.5, 12.5}}), pageEdge, rgb(0xF2F2F2));

    // The question mark stands in front of the book, its dot on the pages.
    std::vector<Point> hook;
    for (int degrees = -95; degrees <= 150; degrees += 5) {
        const Point d = direction(degrees);
        hook.push_back({8 + 2.5 * d.x, 3.6 + 2.5 * d.y});
    }
    hook.push_back({8, 7.8});
    const Shape mark = shape::unite(shape::polyline(hook, 1.1), shape::circle(8, 11.3, 1.2));
    painter.fill(shape::grow(mark, 0.7), rgb(0x700000));
    painter.fill(mark, rgb(0xE81010));
    return painter.bitmap();
}

tk::Bitmap door() {
    Painter painter(kSize, kSize);
    painter.fill(shape::box(2, 0, 14, 16), rgb(0x3A0606));
    painter.fill(shape::box(3, 1, 13, 16), vertical(rgb(0xA52A2A), rgb(0x7A1414)));
    outlined(painter, shape::box(5, 3, 11, 7), rgb(0x3A0606), rgb(0xA8DCFF));
    outlined(painter, shape::circle(10.5, 10.5, 1.2), rgb(0x5A3A00), rgb(0xFFD700));
    return painter.bitmap();
}

tk::ImageList paintMenuImages() {
    tk::ImageList list;
    list.width = kSize;
    list.height = kSize;
    list.images = {hand(), arrowDown(), helpBook(), door()};
    return list;
}

}  // namespace

// Painting takes a while and always gives the same picture: do it once.
tk::ImageList menuImages() {
    static const tk::ImageList picture = paintMenuImages();
    return picture;
}

}  // namespace resources
