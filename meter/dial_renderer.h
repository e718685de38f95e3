// Draws one frame of the dial: the face, the two captions, then the right and the left needle.
#pragma once

#include "toolkit/bitmap.h"
#include "toolkit/image.h"

namespace meter {

// The values the needles currently show, in percent, carried from frame to frame.
struct NeedleState {
    float shownR = 0.0f;
    float shownL = 0.0f;
};

// What is on the image, so that a frame identical to it is not painted again, and the face with
// its captions, so that the captions are laid out once rather than every frame.
struct FrameCache {
    const tk::Bitmap* face = nullptr;  // the face the captioned copy was made from
    tk::Bitmap captionedFace;
    bool onScreen = false;  // the image shows the frame described below
    int ends[4] = {0, 0, 0, 0};  // right x, y, left x, y
    // The version of the frame on the image. Each frame painted gets the next, so that the image's
    // backend knows a new picture from one it shows already without comparing pixels.
    tk::PictureVersion version = 0;
};

// What one call of drawHari did.
struct FrameOutcome {
    bool drawn = false;  // a new frame went to the image
    // Nothing changed, neither the needles' values nor the picture: with the same levels, every
    // later frame would do the same nothing until the levels change.
    bool still = false;
};

constexpr tk::Color kRightNeedleColor = tk::kBlue;
constexpr tk::Color kLeftNeedleColor = tk::kBlack;
constexpr int kNeedlePenWidth = 3;
extern const char* const kCaptionFontName;
constexpr int kCaptionFontHeight = 15;

// Levels in percent, any value (clamped here). `face` is the off-screen copy of the dial face;
// without one nothing is drawn, so a frame never comes from a released copy. A frame whose face
// and needle end points equal those on screen paints nothing.
FrameOutcome drawHari(tk::Image& image, const tk::Bitmap* face, NeedleState& needles, FrameCache& cache,
                      long double kakudoL, long double kakudoR);

}  // namespace meter
