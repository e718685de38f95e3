// Needle end points, fall smoothing and clamping, computed in the x87 extended format.
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "meter/needle_geometry.h"

using namespace meter;

namespace {

struct EndPoints {
    int level;
    int rightX, rightY, leftX, leftY;
};

// Levels 0, 25, 75 and 100 sit on multiples of 30 degrees, where double precision lands a pixel off.
const EndPoints kEndPoints[] = {
    {0, 72, 89, 28, 89},   {10, 80, 83, 20, 83},  {20, 86, 76, 14, 76},
    {25, 89, 73, 11, 72},  {50, 95, 50, 5, 50},   {75, 89, 28, 11, 28},
    {80, 86, 24, 14, 24},  {90, 80, 17, 20, 17},  {100, 72, 11, 27, 11},
};

}  // namespace

TEST(NeedleGeometry, RunsInExtendedPrecision) {
    static_assert(LDBL_MANT_DIG == 64, "needle arithmetic needs the x87 80-bit long double");
    // Fails when the x87 precision control is cut to 53 bits: the sum then rounds back to 1.
    volatile long double one = 1.0L;
    volatile long double tiny = LDBL_EPSILON;
    EXPECT_NE(one + tiny, one);
}

TEST(NeedleGeometry, EndPointsForLevels) {
    for (const EndPoints& e : kEndPoints) {
        SCOPED_TRACE("level " + std::to_string(e.level));
        const float shown = static_cast<float>(e.level);
        const long double right = rightNeedleAngle(shown);
        const long double left = leftNeedleAngle(shown);
        EXPECT_EQ(hariX(kNeedleLength, 50, right), e.rightX);
        EXPECT_EQ(hariY(kNeedleLength, 50, right), e.rightY);
        EXPECT_EQ(hariX(kNeedleLength, 50, left), e.leftX);
        EXPECT_EQ(hariY(kNeedleLength, 50, left), e.leftY);
    }
}

TEST(NeedleGeometry, ClampsLevelsIntoRange) {
    EXPECT_EQ(clampLevel(150.0L), 100.0L);
    EXPECT_EQ(clampLevel(-5.0L), 0.0L);
    EXPECT_EQ(clampLevel(std::numeric_limits<long double>::quiet_NaN()), 0.0L);
    EXPECT_EQ(clampLevel(-std::numeric_limits<long double>::infinity()), 0.0L);
    EXPECT_EQ(clampLevel(std::numeric_limits<long double>::infinity()), 100.0L);
    EXPECT_EQ(clampLevel(42.0L), 42.0L);
}

TEST(NeedleGeometry, FallKeepsNineTenthsOfTheDistanceEachFrame) {
    // From a shown 80 towards a steady 20: each step in extended precision, each result stored as
    // a float. Exact values: smoothing in single precision drifts off them from the sixth frame.
    const float expected[] = {74.0f,       68.5999985f, 63.7399979f, 59.3659973f, 55.4293976f,
                              51.8864594f, 48.6978149f, 45.8280334f, 43.2452316f, 40.9207077f,
                              38.8286362f, 36.9457741f, 35.2511978f, 33.726078f,  32.3534698f,
                              31.1181221f, 30.0063095f, 29.0056782f, 28.1051102f, 27.2945995f};
    float shown = 80.0f;
    int frame = 0;
    for (float want : expected) {
        SCOPED_TRACE("frame " + std::to_string(++frame));
        shown = static_cast<float>(fallSmoothing(20.0L, shown));
        EXPECT_EQ(shown, want);
    }
}

TEST(NeedleGeometry, RiseJumpsAtOnceAndEqualLevelStays) {
    EXPECT_EQ(fallSmoothing(90.0L, 20.0f), 90.0L);
    EXPECT_EQ(fallSmoothing(30.0L, 30.0f), 30.0L);
    EXPECT_EQ(fallSmoothing(30.0L, 0.0f), 30.0L);
}
