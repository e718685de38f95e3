// The help window's rectangle against the work area of the monitor it opens on.
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "toolkit/work_area_fit.h"

namespace tk {
void PrintTo(const Rect& r, std::ostream* out) {
    *out << r.width << "x" << r.height << "+" << r.left << "+" << r.top;
}
}  // namespace tk

namespace {

using tk::Rect;

struct FitCase {
    const char* name;
    Rect window;
    Rect workArea;
    Rect fitted;
};

// A 1280 x 1024 screen with a 40-pixel taskbar at the bottom unless said otherwise; the help window
// with its frame about as large as at 96 dpi (566 x 738) and at 144 dpi (841 x 1043).
const FitCase kCases[] = {
    {"InsideStays", {26, 26, 566, 738}, {0, 0, 1280, 984}, {26, 26, 566, 738}},
    {"ExactlyTheWorkAreaStays", {0, 0, 1280, 984}, {0, 0, 1280, 984}, {0, 0, 1280, 984}},
    {"TallerThanTheWorkAreaAt144Dpi", {26, -20, 841, 1043}, {0, 0, 1280, 984}, {26, 0, 841, 984}},
    {"BottomUnderTheTaskbarMovesUp", {26, 300, 566, 738}, {0, 0, 1280, 984}, {26, 246, 566, 738}},
    {"PastTheRightEdgeMovesLeft", {900, 26, 566, 738}, {0, 0, 1280, 984}, {714, 26, 566, 738}},
    {"AboveAndLeftMovesIn", {-50, -30, 566, 738}, {0, 0, 1280, 984}, {0, 0, 566, 738}},
    {"WiderAndTallerThanTheWorkArea", {-10, -10, 2000, 1200}, {0, 0, 1280, 984}, {0, 0, 1280, 984}},
    {"TaskbarAtTheTop", {26, 10, 566, 738}, {0, 48, 1280, 976}, {26, 48, 566, 738}},
    {"TaskbarOnTheLeft", {10, 26, 566, 738}, {62, 0, 1218, 1024}, {62, 26, 566, 738}},
    // 1920 x 1080 at 150 %, work area above a 72-pixel taskbar: the window must not reach under it.
    {"FullHdAt150Percent", {39, 39, 841, 1043}, {0, 0, 1920, 1008}, {39, 0, 841, 1008}},
    // A second monitor left of the primary one, with negative coordinates.
    {"MonitorLeftOfThePrimary", {-1300, 900, 841, 1043}, {-1280, 0, 1280, 1024},
     {-1280, 0, 841, 1024}},
    {"MonitorBelowThePrimary", {100, 1900, 566, 738}, {0, 1024, 1280, 984}, {100, 1270, 566, 738}},
    {"EmptyWorkArea", {26, 26, 566, 738}, {0, 0, 0, 0}, {0, 0, 0, 0}},
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

class FitIntoWorkArea : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitIntoWorkArea, IsNoLargerThanTheWorkAreaAndLiesInsideIt) {
    const FitCase& c = GetParam();
    const Rect fitted = tk::fitIntoWorkArea(c.window, c.workArea);
    EXPECT_EQ(fitted, c.fitted);
    EXPECT_GE(fitted.left, c.workArea.left);
    EXPECT_GE(fitted.top, c.workArea.top);
    EXPECT_LE(fitted.left + fitted.width, c.workArea.left + c.workArea.width);
    EXPECT_LE(fitted.top + fitted.height, c.workArea.top + c.workArea.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, FitIntoWorkArea, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FitCase>& param) { return param.param.name; });

struct BesideCase {
    const char* name;
    Rect owner;
    Rect workArea;
    Rect placed;
};

// The help window (552 x 720 with its frame) beside the 100 x 100 meter.
const BesideCase kBesideCases[] = {
    {"RightOfTheOwner", {100, 100, 100, 100}, {0, 0, 1600, 1200}, {200, 100, 552, 720}},
    {"RightAndUpIntoTheWorkArea", {100, 400, 100, 100}, {0, 24, 1024, 744}, {200, 48, 552, 720}},
    {"LeftWhereTheRightHasNoRoom", {800, 100, 100, 100}, {0, 24, 1024, 744}, {248, 48, 552, 720}},
    // A monitor too narrow for either side: the help shrinks to the monitor's height and covers
    // as little of the meter as it can.
    {"OnTheSecondMonitor", {1000, 200, 100, 100}, {800, 0, 800, 600}, {1048, 0, 552, 600}},
    {"OnTheSecondMonitorRightOfTheOwner", {850, 200, 100, 100}, {800, 0, 800, 600}, {950, 0, 552, 600}},
    {"BelowWhenNeitherSideHasRoom", {300, 0, 100, 100}, {0, 0, 800, 900}, {248, 100, 552, 720}},
    {"AboveWhenNothingElseHasRoom", {300, 800, 100, 100}, {0, 0, 800, 900}, {248, 80, 552, 720}},
    // No side has the room: the least of the owner is covered, the first such side taken.
    {"NoRoomAnywhere", {300, 300, 100, 100}, {0, 0, 600, 720}, {48, 0, 552, 720}},
};

void PrintTo(const BesideCase& c, std::ostream* out) { *out << c.name; }

class PlaceBeside : public ::testing::TestWithParam<BesideCase> {};

TEST_P(PlaceBeside, OpensBesideTheOwnerInsideTheWorkArea) {
    const BesideCase& c = GetParam();
    EXPECT_EQ(tk::placeBeside(c.owner, 552, 720, c.workArea), c.placed);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlaceBeside, ::testing::ValuesIn(kBesideCases),
                         [](const ::testing::TestParamInfo<BesideCase>& param) { return param.param.name; });

}  // namespace
