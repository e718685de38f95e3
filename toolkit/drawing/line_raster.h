// Thick lines with round ends drawn straight into a 32-bit picture, without antialiasing: the
// needles' look, for canvases that compose the frame in memory.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "toolkit/bitmap.h"

namespace tk {

// Sets every pixel whose centre lies within width/2 of the segment (x0, y0)-(x1, y1), pixel
// centres on integer coordinates; a width of 1 or less draws a 1-pixel-wide line. Clipped to the
// picture. Works row by row on the exact span, so its cost follows the pixels it sets.
void fillRoundLine(Bitmap& target, int x0, int y0, int x1, int y1, int width, std::uint32_t argb);

// fillRoundLine with a memory of the shapes it has drawn: the needles only ever take a few hundred
// positions, and working out a shape's spans costs several times more than storing its pixels.
// Holds up to kMaxShapes shapes (a few hundred bytes each); lines beyond that are drawn directly.
class RoundLineRaster {
public:
    static constexpr std::size_t kMaxShapes = 1024;

    void fill(Bitmap& target, int x0, int y0, int x1, int y1, int width, std::uint32_t argb);
    std::size_t shapes() const { return shapes_.size(); }

private:
    struct Key {
        std::int16_t values[7];  // x0, y0, x1, y1, width, picture width, picture height
        bool operator==(const Key& other) const;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    // The pixels of one line as runs: where each row's run starts in the picture, and its length.
    struct Run {
        std::uint32_t offset;
        std::uint32_t count;
    };
    using Shape = std::vector<Run>;

    std::unordered_map<Key, Shape, KeyHash> shapes_;
};

}  // namespace tk
