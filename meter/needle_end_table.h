// Where a needle ends for a shown value, looked up instead of worked out: the end point is a step
// function of the shown value, so the steps are found once, with hariX and hariY themselves, and
// each frame finds its step by a binary search. Trigonometry in 80-bit precision costs about as
// much as copying the whole face; the search costs a few comparisons.
#pragma once

#include <cstdint>
#include <vector>

namespace meter {

struct NeedleEnd {
    int x = 0;
    int y = 0;
};

class NeedleEndTable {
public:
    using Angle = long double (*)(float shown);

    // `angle` must make both end coordinates monotone on 0-50 and on 50-100, as both needles do.
    explicit NeedleEndTable(Angle angle);

    // Equal to (hariX, hariY) of kNeedleLength, the centre and angle(shown), for every float.
    NeedleEnd at(float shown, int cx, int cy) const;

    // The shown values at which a coordinate changes (for tests).
    std::vector<float> breakpoints() const;

private:
    struct Step {
        std::uint32_t from;  // bit pattern of the first shown value with this offset
        int offset;
    };
    static int lookup(const std::vector<Step>& steps, std::uint32_t bits);

    Angle angle_;
    std::vector<Step> x_;
    std::vector<Step> y_;
};

const NeedleEndTable& rightNeedleEnds();
const NeedleEndTable& leftNeedleEnds();

}  // namespace meter
