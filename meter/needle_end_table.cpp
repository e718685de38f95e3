/*
 * Turns a needle's angle function into two sorted lists of steps, one for x and one for y, so that
 * a frame needs only a search. The constructor bisects the bit patterns of the shown values to
 * find where each rounded offset changes. at() looks up both offsets and adds the centre. The
 * tables do not change after construction, and each needle's is built on the first call of its
 * accessor and shared from then on.
 */
#include "meter/needle_end_table.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "meter/needle_geometry.h"

namespace meter {

namespace {

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Non-negative floats order like their bit patterns, so a range of shown values is a range of
// integers. Where the coordinate is monotone, equal values at both ends mean no step between.
void findSteps(const std::function<int(std::uint32_t)>& coordinate, std::uint32_t lo, int atLo, std::uint32_t hi,
               int atHi, std::vector<std::pair<std::uint32_t, int>>& steps) {
    if (atLo == atHi) return;
    // Neighbouring bit patterns with different offsets: the step begins exactly at `hi`.
    if (hi - lo == 1) {
        steps.emplace_back(hi, atHi);
        return;
    }
    const std::uint32_t mid = lo + (hi - lo) / 2;
    const int atMid = coordinate(mid);
    // Lower half first, so steps come out in ascending order, which the binary search in lookup
    // needs. Halving keeps the recursion to about 31 levels even from 0 to 50.
    findSteps(coordinate, lo, atLo, mid, atMid, steps);
    findSteps(coordinate, mid, atMid, hi, atHi, steps);
}

}  // namespace

NeedleEndTable::NeedleEndTable(Angle angle) : angle_(angle) {
    const std::uint32_t kZero = bitsOf(0.0f);
    const std::uint32_t kTurn = bitsOf(50.0f);
    const std::uint32_t kFull = bitsOf(100.0f);
    const auto build = [&](const std::function<int(std::uint32_t)>& coordinate, std::vector<Step>& table) {
        std::vector<std::pair<std::uint32_t, int>> steps;
        const int atZero = coordinate(kZero);
        // Split at 50 because x turns back there: the right needle goes from 150 degrees through
        // 90 to 30, and its sine is 0.5 at both ends. Bisecting 0 to 100 in one go could take
        // equal ends for no steps.
        const int atTurn = coordinate(kTurn);
        findSteps(coordinate, kZero, atZero, kTurn, atTurn, steps);
        findSteps(coordinate, kTurn, atTurn, kFull, coordinate(kFull), steps);
        // An entry at 0 means upper_bound never returns begin() for a pattern in range, so
        // std::prev in lookup has an element to return.
        table.push_back(Step{kZero, atZero});
        for (const auto& [from, offset] : steps) table.push_back(Step{from, offset});
    };
    // A centre of 0 stores offsets from the pivot, so one table serves images of different sizes.
    build([this](std::uint32_t bits) { return hariX(kNeedleLength, 0, angle_(floatOf(bits))); }, x_);
    build([this](std::uint32_t bits) { return hariY(kNeedleLength, 0, angle_(floatOf(bits))); }, y_);
}

int NeedleEndTable::lookup(const std::vector<Step>& steps, std::uint32_t bits) {
    const auto next = std::upper_bound(steps.begin(), steps.end(), bits,
                                       [](std::uint32_t b, const Step& step) { return b < step.from; });
    return std::prev(next)->offset;
}

NeedleEnd NeedleEndTable::at(float shown, int cx, int cy) const {
    // As unsigned integers, negative floats also exceed 100's pattern, because their sign bit is
    // set: -0.0 is 0x80000000 against 0x42C80000.
    const std::uint32_t bits = bitsOf(shown);
    // Negative zero, NaN or anything past 100 never comes from the smoothing; work it out then.
    if (bits > bitsOf(100.0f)) {
        const long double angle = angle_(shown);
        return {hariX(kNeedleLength, cx, angle), hariY(kNeedleLength, cy, angle)};
    }
    return {cx + lookup(x_, bits), cy + lookup(y_, bits)};
}

// The x steps, then the y steps, neither merged nor deduplicated: 0 appears twice.
std::vector<float> NeedleEndTable::breakpoints() const {
    std::vector<float> values;
    for (const std::vector<Step>* table : {&x_, &y_})
        for (const Step& step : *table) values.push_back(floatOf(step.from));
    return values;
}

const NeedleEndTable& rightNeedleEnds() {
    static const NeedleEndTable table(rightNeedleAngle);
    return table;
}

const NeedleEndTable& leftNeedleEnds() {
    static const NeedleEndTable table(leftNeedleAngle);
    return table;
}

}  // namespace meter
