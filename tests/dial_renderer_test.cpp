// One frame of the dial on the headless image: what is drawn, in which order, and with which pixels.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "meter/dial_renderer.h"
#include "toolkit/headless/headless_toolkit.h"

using tk::headless::HeadlessImage;
using tk::headless::HeadlessToolkit;

namespace {

class DialRenderer : public ::testing::Test {
protected:
    HeadlessToolkit toolkit;
    HeadlessImage image{toolkit, 100, 100};
    tk::Bitmap face{100, 100, tk::opaque(0xF0F0F0)};
    meter::NeedleState needles;
};

}  // namespace

TEST_F(DialRenderer, DrawsFaceCaptionsThenRightAndLeftNeedle) {
    meter::drawHari(image, &face, needles, 50, 50);
    const std::vector<std::string> expected = {
        "Font(000000,ＭＳ ゴシック,15)", "Brush(Clear)",    "TextOut(42,15,VU)", "TextOut(42,72,LR)",
        "Pen(Copy,3,0000FF)",          "MoveTo(50,50)",   "LineTo(95,50)",     "Pen(Copy,3,000000)",
        "MoveTo(50,50)",               "LineTo(5,50)",
    };
    EXPECT_EQ(image.frameOps(), expected);
    EXPECT_EQ(image.repaints(), 1);
}

TEST_F(DialRenderer, EachFrameStartsFromTheFaceAndLeavesItUntouched) {
    meter::drawHari(image, &face, needles, 100, 0);
    const tk::Bitmap untouched(100, 100, tk::opaque(0xF0F0F0));
    EXPECT_EQ(face, untouched);
    // Needle ends and the pivot carry their colours; the previous frame's needles are gone.
    EXPECT_EQ(image.picture().pixel(72, 89), tk::opaque(tk::kBlue));
    EXPECT_EQ(image.picture().pixel(27, 11), tk::opaque(tk::kBlack));
    meter::drawHari(image, &face, needles, 0, 100);
    EXPECT_EQ(image.picture().pixel(27, 11), tk::opaque(0xF0F0F0));
    EXPECT_EQ(image.picture().pixel(72, 11), tk::opaque(tk::kBlue));
}

TEST_F(DialRenderer, LeftNeedleLiesOnTopWhereTheyMeet) {
    meter::drawHari(image, &face, needles, 0, 0);
    EXPECT_EQ(image.picture().pixel(50, 50), tk::opaque(tk::kBlack));
}

TEST_F(DialRenderer, NeedlesSinkSmoothlyAndClampOutOfRangeLevels) {
    meter::drawHari(image, &face, needles, 150, 80);
    EXPECT_EQ(needles.shownL, 100.0f);
    EXPECT_EQ(needles.shownR, 80.0f);
    meter::drawHari(image, &face, needles, -5, 20);
    EXPECT_FLOAT_EQ(needles.shownL, 90.0f);
    EXPECT_FLOAT_EQ(needles.shownR, 74.0f);
    meter::drawHari(image, &face, needles, std::numeric_limits<long double>::quiet_NaN(), 20);
    EXPECT_FLOAT_EQ(needles.shownL, 81.0f);
    EXPECT_FLOAT_EQ(needles.shownR, 68.6f);
}

TEST_F(DialRenderer, FirstFrameShowsTheLevelAtOnce) {
    meter::drawHari(image, &face, needles, 30, 30);
    EXPECT_EQ(needles.shownL, 30.0f);
    EXPECT_EQ(needles.shownR, 30.0f);
}

TEST_F(DialRenderer, WithoutAFaceCopyNothingIsDrawn) {
    meter::drawHari(image, &face, needles, 40, 40);
    const tk::Bitmap before = image.picture();
    meter::drawHari(image, nullptr, needles, 90, 90);
    EXPECT_EQ(image.picture(), before);
    EXPECT_EQ(image.repaints(), 1);
    EXPECT_EQ(needles.shownL, 40.0f);
}
