// The window's disc must be the very pixels the Windows build gets from CreateEllipticRgn. The
// expected rows were read back with GetRegionData from GDI (Wine 8) for the same rectangles.
#include "toolkit/qt/elliptic_region.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {

using tk::qt::ellipticRegionRows;
using tk::qt::RegionRow;

std::vector<std::tuple<int, int, int>> asTuples(const std::vector<RegionRow>& rows) {
    std::vector<std::tuple<int, int, int>> out;
    for (const RegionRow& r : rows) out.emplace_back(r.y, r.left, r.right);
    return out;
}

TEST(EllipticRegion, MeterDiscMatchesGdiRowForRow) {
    // First pixel of each row y = 1..98 of CreateEllipticRgn(1, 1, 100, 100); the disc is
    // symmetric, so each row ends before 100 - first.
    const int first[] = {43, 38, 35, 32, 30, 28, 26, 24, 23, 21, 20, 19, 18, 16, 15, 14, 14, 13, 12, 11,
                         10, 10, 9,  8,  8,  7,  7,  6,  6,  5,  5,  4,  4,  4,  3,  3,  3,  2,  2,  2,
                         2,  2,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  2,  2,  2,  2,
                         2,  3,  3,  3,  4,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  10, 10, 11, 12,
                         13, 14, 14, 15, 16, 18, 19, 20, 21, 23, 24, 26, 28, 30, 32, 35, 38, 43};
    std::vector<std::tuple<int, int, int>> expected;
    for (int i = 0; i < 98; ++i) expected.emplace_back(i + 1, first[i], 100 - first[i]);
    EXPECT_EQ(asTuples(ellipticRegionRows(1, 1, 100, 100)), expected);
}

TEST(EllipticRegion, OtherRectanglesMatchGdi) {
    struct Case {
        int left, top, right, bottom;
        std::vector<std::tuple<int, int, int>> rows;
    };
    const Case cases[] = {
        {0, 0, 10, 10, {{0, 3, 6}, {1, 1, 8}, {2, 1, 8}, {3, 0, 9}, {4, 0, 9}, {5, 0, 9}, {6, 1, 8}, {7, 1, 8}, {8, 3, 6}}},
        {0, 0, 7, 5, {{0, 1, 5}, {1, 0, 6}, {2, 0, 6}, {3, 1, 5}}},
        {2, 3, 50, 20, {{3, 17, 34}, {4, 12, 39}, {5, 8, 43}, {6, 6, 45}, {7, 4, 47}, {8, 3, 48}, {9, 2, 49},
                        {10, 2, 49}, {11, 2, 49}, {12, 2, 49}, {13, 3, 48}, {14, 4, 47}, {15, 6, 45},
                        {16, 8, 43}, {17, 12, 39}, {18, 17, 34}}},
        // Too small for an ellipse: the rectangle itself, less the right and bottom pixel.
        {0, 0, 3, 3, {{0, 0, 2}, {1, 0, 2}}},
        // Corners given the other way round describe the same rectangle.
        {7, 5, 0, 0, {{0, 1, 5}, {1, 0, 6}, {2, 0, 6}, {3, 1, 5}}},
        {5, 5, 5, 9, {{5, 4, 5}, {6, 4, 5}, {7, 4, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << "," << c.bottom);
        EXPECT_EQ(asTuples(ellipticRegionRows(c.left, c.top, c.right, c.bottom)), c.rows);
    }
}

}  // namespace
