// The looked-up needle ends against hariX and hariY worked out directly, where it matters most:
// on both sides of every step, and at random shown values.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "meter/needle_end_table.h"
#include "meter/needle_geometry.h"

using namespace meter;

namespace {

// Checks that looking up a needle end gives exactly the pixels that hariX and hariY give for the
// same shown value. Each needle pairs a table with the angle function of its side, so the same
// loops cover both. The pivot stays at 50, 50 except in the last test, which moves it.
struct Needle {
    const char* name;
    const NeedleEndTable& table;
    NeedleEndTable::Angle angle;
};

// ASSERT_EQ returns only from this helper, so the callers' loops go on to the next value after a
// mismatch.
void expectDirect(const Needle& needle, float shown) {
    const long double angle = needle.angle(shown);
    const NeedleEnd end = needle.table.at(shown, 50, 50);
    ASSERT_EQ(end.x, hariX(kNeedleLength, 50, angle)) << needle.name << " needle, shown " << shown;
    ASSERT_EQ(end.y, hariY(kNeedleLength, 50, angle)) << needle.name << " needle, shown " << shown;
}

const Needle kNeedles[] = {
    {"right", rightNeedleEnds(), rightNeedleAngle},
    {"left", leftNeedleEnds(), leftNeedleAngle},
};

}  // namespace

TEST(NeedleEndTable, AgreesOnBothSidesOfEveryStep) {
    for (const Needle& needle : kNeedles) {
        const std::vector<float> steps = needle.table.breakpoints();
        // A nearly empty list would let the loop below pass with hardly a comparison.
        ASSERT_GT(steps.size(), 100u) << needle.name;
        for (float step : steps) {
            float below = step;
            float above = step;
            // The first pass checks the step itself, the next three move one float further each
            // way: up to seven values. nextafter stops at 0 and 100, so a step near either end
            // does not lead off the dial.
            for (int i = 0; i < 4; ++i) {
                expectDirect(needle, below);
                expectDirect(needle, above);
                below = std::nextafter(below, 0.0f);
                above = std::nextafter(above, 100.0f);
            }
        }
    }
}

TEST(NeedleEndTable, AgreesAtRandomShownValuesAndWholeLevels) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(0.0f, 100.0f);
    for (const Needle& needle : kNeedles) {
        for (int level = 0; level <= 100; ++level) expectDirect(needle, static_cast<float>(level));
        for (int i = 0; i < 100000; ++i) expectDirect(needle, uniform(random));
    }
}

TEST(NeedleEndTable, ValuesOutsideTheDialAreWorkedOutDirectly) {
    for (const Needle& needle : kNeedles) {
        for (float odd : {-0.0f, std::nextafter(100.0f, 200.0f), 150.0f, -5.0f,
                          std::numeric_limits<float>::quiet_NaN()}) {
            const long double angle = needle.angle(odd);
            const NeedleEnd end = needle.table.at(odd, 50, 50);
            EXPECT_EQ(end.x, hariX(kNeedleLength, 50, angle)) << needle.name << " " << odd;
            EXPECT_EQ(end.y, hariY(kNeedleLength, 50, angle)) << needle.name << " " << odd;
        }
    }
}

TEST(NeedleEndTable, FollowsThePivot) {
    // From 50, 50 this needle ends at 95, 50 for level 50, an offset of 45, 0; from 60, 40 that
    // gives 105, 40.
    const NeedleEnd end = rightNeedleEnds().at(50.0f, 60, 40);
    EXPECT_EQ(end.x, 105);
    EXPECT_EQ(end.y, 40);
}
