// One frame of the dial on the headless image: what is drawn, in which order, and with which pixels.
#include <algorithm>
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
    meter::FrameCache cache;

    meter::FrameOutcome draw(const tk::Bitmap* picture, long double left, long double right) {
        return meter::drawHari(image, picture, needles, cache, left, right);
    }
};

}  // namespace

TEST_F(DialRenderer, DrawsFaceCaptionsThenRightAndLeftNeedle) {
    draw(&face, 50, 50);
    const std::vector<std::string> expected = {
        "Font(000000,ＭＳ ゴシック,15)", "Brush(Clear)",    "TextOut(42,15,VU)", "TextOut(42,72,LR)",
        "Pen(Copy,3,0000FF)",          "MoveTo(50,50)",   "LineTo(95,50)",     "Pen(Copy,3,000000)",
        "MoveTo(50,50)",               "LineTo(5,50)",
    };
    EXPECT_EQ(image.frameOps(), expected);
    EXPECT_EQ(image.repaints(), 1);
}

TEST_F(DialRenderer, EachFrameStartsFromTheFaceAndLeavesItUntouched) {
    draw(&face, 100, 0);
    const tk::Bitmap untouched(100, 100, tk::opaque(0xF0F0F0));
    EXPECT_EQ(face, untouched);
    // Needle ends and the pivot carry their colours; the previous frame's needles are gone.
    EXPECT_EQ(image.picture().pixel(72, 89), tk::opaque(tk::kBlue));
    EXPECT_EQ(image.picture().pixel(27, 11), tk::opaque(tk::kBlack));
    draw(&face, 0, 100);
    EXPECT_EQ(image.picture().pixel(27, 11), tk::opaque(0xF0F0F0));
    EXPECT_EQ(image.picture().pixel(72, 11), tk::opaque(tk::kBlue));
}

TEST_F(DialRenderer, LeftNeedleLiesOnTopWhereTheyMeet) {
    draw(&face, 0, 0);
    EXPECT_EQ(image.picture().pixel(50, 50), tk::opaque(tk::kBlack));
}

TEST_F(DialRenderer, NeedlesSinkSmoothlyAndClampOutOfRangeLevels) {
    draw(&face, 150, 80);
    EXPECT_EQ(needles.shownL, 100.0f);
    EXPECT_EQ(needles.shownR, 80.0f);
    draw(&face, -5, 20);
    EXPECT_FLOAT_EQ(needles.shownL, 90.0f);
    EXPECT_FLOAT_EQ(needles.shownR, 74.0f);
    draw(&face, std::numeric_limits<long double>::quiet_NaN(), 20);
    EXPECT_FLOAT_EQ(needles.shownL, 81.0f);
    EXPECT_FLOAT_EQ(needles.shownR, 68.6f);
}

TEST_F(DialRenderer, FirstFrameShowsTheLevelAtOnce) {
    draw(&face, 30, 30);
    EXPECT_EQ(needles.shownL, 30.0f);
    EXPECT_EQ(needles.shownR, 30.0f);
}

TEST_F(DialRenderer, AFrameIdenticalToTheOneOnScreenPaintsNothing) {
    // Each painted frame is a new version for the image's backend; an unpainted one leaves the
    // version on screen as it was, or the backend would skip a frame it never got.
    EXPECT_TRUE(draw(&face, 50, 50).drawn);
    const tk::PictureVersion first = image.shownVersion();
    EXPECT_NE(first, 0u);
    EXPECT_FALSE(draw(&face, 50.4L, 49.6L).drawn);  // other levels, same needle pixels
    EXPECT_EQ(image.repaints(), 1);
    EXPECT_TRUE(draw(&face, 50, 60).drawn);
    EXPECT_EQ(image.repaints(), 2);
    EXPECT_GT(image.shownVersion(), first);
    // A new face copy is painted even when the needles stand still.
    const tk::PictureVersion second = image.shownVersion();
    const tk::Bitmap otherFace = face;
    EXPECT_TRUE(draw(&otherFace, 50, 60).drawn);
    EXPECT_EQ(image.repaints(), 3);
    EXPECT_GT(image.shownVersion(), second);
}

TEST_F(DialRenderer, IsStillOnlyOnceNeitherPixelsNorNeedleValuesChange) {
    EXPECT_FALSE(draw(&face, 50, 50).still);  // painted
    EXPECT_TRUE(draw(&face, 50, 50).still);

    // A needle sinking by less than a pixel paints nothing, but is not still until its value
    // settles: stopping earlier would freeze it short of where later frames would take it.
    meter::FrameOutcome outcome = draw(&face, 50, 49.9L);
    bool sawUnpaintedButSinking = false;
    float previous = needles.shownR;
    for (int frame = 0; frame < 10000 && !outcome.still; ++frame) {
        previous = needles.shownR;
        outcome = draw(&face, 50, 49.9L);
        sawUnpaintedButSinking = sawUnpaintedButSinking || (!outcome.drawn && !outcome.still);
    }
    EXPECT_TRUE(outcome.still);
    EXPECT_FALSE(outcome.drawn);
    EXPECT_TRUE(sawUnpaintedButSinking);
    EXPECT_EQ(needles.shownR, previous);

    outcome = draw(nullptr, 50, 49.6L);
    EXPECT_FALSE(outcome.still);  // nothing was drawn, so nothing is known
    EXPECT_FALSE(outcome.drawn);
}

TEST_F(DialRenderer, CaptionsAreLaidOutOnceAndKeptWithTheFace) {
    draw(&face, 10, 10);
    const tk::Bitmap firstFrameFace = face;
    draw(&face, 90, 90);
    const auto& ops = image.frameOps();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), "TextOut(42,15,VU)"), 0);
    // The frame equals one drawn from scratch.
    HeadlessImage fresh(toolkit, 100, 100);
    meter::NeedleState freshNeedles = needles;
    freshNeedles.shownL = freshNeedles.shownR = 0;
    meter::FrameCache freshCache;
    meter::drawHari(fresh, &face, freshNeedles, freshCache, 90, 90);
    EXPECT_EQ(image.picture(), fresh.picture());
}

TEST_F(DialRenderer, WithoutAFaceCopyNothingIsDrawn) {
    draw(&face, 40, 40);
    const tk::Bitmap before = image.picture();
    draw(nullptr, 90, 90);
    EXPECT_EQ(image.picture(), before);
    EXPECT_EQ(image.repaints(), 1);
    EXPECT_EQ(needles.shownL, 40.0f);
}
