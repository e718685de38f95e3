// The span rasteriser against the plain definition: every pixel centre within width/2 of the segment.
#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "toolkit/drawing/line_raster.h"

namespace {

// The slow reference picture: for each pixel it finds the nearest point of the segment and sets
// the pixel if that point lies within the radius. Widths up to 1 use a radius of 0.5. The tests
// compare the rasteriser with this picture, then the remembering rasteriser with the direct one.
tk::Bitmap byDefinition(int x0, int y0, int x1, int y1, int width) {
    tk::Bitmap out(100, 100);
    const double r = width <= 1 ? 0.5 : width / 2.0;
    const double dx = x1 - x0, dy = y1 - y0, l2 = dx * dx + dy * dy;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            // t is the pixel's projection on the line, clamped to 0..1 so that the ends come out
            // round. A segment of zero length has l2 = 0 and takes t = 0, which avoids the
            // division.
            const double t = l2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / l2, 0.0, 1.0) : 0.0;
            const double ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
            // The small slack keeps centres lying exactly on the edge inside despite rounding.
            if (ex * ex + ey * ey <= r * r + 1e-9) out.setPixel(x, y, 1);
        }
    }
    return out;
}

}  // namespace

// The ends range from -10 to 110 on a 100 by 100 picture, so clipping is covered. Every fifth line
// is vertical, every seventh horizontal, and every 35th a single point. The fixed seed makes a
// failure repeatable.
TEST(LineRaster, SetsExactlyThePixelsWithinHalfThePenWidth) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(-10, 110);
    for (int i = 0; i < 400; ++i) {
        const int x0 = coordinate(random), y0 = coordinate(random);
        const int x1 = i % 5 == 0 ? x0 : coordinate(random), y1 = i % 7 == 0 ? y0 : coordinate(random);
        for (int width : {1, 3, 4}) {
            SCOPED_TRACE(std::to_string(x0) + "," + std::to_string(y0) + " to " + std::to_string(x1) + "," +
                         std::to_string(y1) + " width " + std::to_string(width));
            tk::Bitmap drawn(100, 100);
            tk::fillRoundLine(drawn, x0, y0, x1, y1, width, 1);
            ASSERT_EQ(drawn, byDefinition(x0, y0, x1, y1, width));
        }
    }
}

// Width 3 gives a radius of 1.5: pixel 96 is 1 past the point at 95 and is set, pixel 97 is 2 past
// it and is not.
TEST(LineRaster, ANeedleIsThreePixelsWideAndEndsOnePixelPastItsPoint) {
    tk::Bitmap drawn(100, 100);
    tk::fillRoundLine(drawn, 50, 50, 95, 50, 3, 1);
    EXPECT_EQ(drawn.pixel(96, 50), 1u);
    EXPECT_EQ(drawn.pixel(97, 50), 0u);
    EXPECT_EQ(drawn.pixel(70, 49), 1u);
    EXPECT_EQ(drawn.pixel(70, 51), 1u);
    EXPECT_EQ(drawn.pixel(70, 52), 0u);
    EXPECT_EQ(drawn.pixel(48, 50), 0u);
}

TEST(LineRaster, RememberedShapesDrawTheSamePixelsAsTheRasteriser) {
    // Every needle position, twice over (the second pass comes from memory), then more shapes than
    // the memory holds, which are drawn directly.
    tk::RoundLineRaster raster;
    {
        // The same line on a narrower picture is another shape: it is clipped elsewhere.
        tk::Bitmap wide(100, 100, 7), narrow(60, 100, 7), narrowDirect(60, 100, 7);
        // The wide picture comes first so that its shape, which reaches x = 96, is already
        // remembered when the picture of width 60 asks for the same line.
        raster.fill(wide, 50, 50, 95, 50, 3, 1);
        raster.fill(narrow, 50, 50, 95, 50, 3, 1);
        tk::fillRoundLine(narrowDirect, 50, 50, 95, 50, 3, 1);
        EXPECT_EQ(narrow, narrowDirect);
    }
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coordinate(-10, 110);
    for (int pass = 0; pass < 3; ++pass) {
        for (int i = 0; i < (pass < 2 ? 360 : 1200); ++i) {
            // Degrees run clockwise from the top: 0 ends at (50, 5) and 90 at (95, 50).
            const double angle = i * 3.14159265358979 / 180;
            const int x1 = pass < 2 ? 50 + static_cast<int>(std::lround(45 * std::sin(angle))) : coordinate(random);
            const int y1 = pass < 2 ? 50 - static_cast<int>(std::lround(45 * std::cos(angle))) : coordinate(random);
            SCOPED_TRACE("pass " + std::to_string(pass) + " to " + std::to_string(x1) + "," + std::to_string(y1));
            // Both pictures are made with 7 and drawn with 1, so a pixel wrongly touched or missed
            // makes them differ.
            tk::Bitmap remembered(100, 100, 7), direct(100, 100, 7);
            raster.fill(remembered, 50, 50, x1, y1, 3, 1);
            tk::fillRoundLine(direct, 50, 50, x1, y1, 3, 1);
            ASSERT_EQ(remembered, direct);
        }
    }
    // The count stops exactly at the limit, although the last pass asked for more shapes.
    EXPECT_EQ(raster.shapes(), tk::RoundLineRaster::kMaxShapes);
}
