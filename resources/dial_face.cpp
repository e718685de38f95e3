// The 100-pixel dial face of the meter window.
#include "resources/dial_face.h"

#include "resources/dial_painting.h"
#include "resources/painter.h"

namespace resources {

namespace {

tk::Bitmap paintDialFace() {
    constexpr int kSize = 100;
    Painter painter(kSize, kSize);
    // Pixel (50, 50), the pivot, has its centre at 50.5. The window shows the ellipse inscribed in
    // (1, 1)-(100, 100), radius 49.5 around that point; the face reaches half a pixel further so
    // the visible edge is solid colour rather than anti-aliasing.
    DialGeometry geometry;
    geometry.centreX = 50.5;
    geometry.centreY = 50.5;
    geometry.radius = 50;
    geometry.ringInner = 40;
    geometry.separatorWidth = 1.1;
    paintDial(painter, geometry);
    // The window's image ignores alpha, so the rim is blended against white like the corners.
    return painter.bitmapOverWhite();
}

}  // namespace

// Painting takes a while and always gives the same picture: do it once.
tk::Bitmap dialFace() {
    static const tk::Bitmap picture = paintDialFace();
    return picture;
}

}  // namespace resources
