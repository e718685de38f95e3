// Where the meter's needles end, from the core's own table, for the end-to-end tests that read
// them off the screen: `needle_ends L R` prints the end points of a dial showing levels L and R
// (left first), then those of each frame of silence after it until both needles are at rest, one
// frame a line: "left-x left-y right-x right-y".
#include <cstdio>
#include <cstdlib>

#include "meter/needle_end_table.h"
#include "meter/needle_geometry.h"

namespace {

struct Frame {
    meter::NeedleEnd left, right;
    bool operator==(const Frame& other) const {
        return left.x == other.left.x && left.y == other.left.y && right.x == other.right.x &&
               right.y == other.right.y;
    }
};

Frame frameShowing(float left, float right) {
    return Frame{meter::leftNeedleEnds().at(left, 50, 50), meter::rightNeedleEnds().at(right, 50, 50)};
}

void print(const Frame& frame) {
    std::printf("%d %d %d %d\n", frame.left.x, frame.left.y, frame.right.x, frame.right.y);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: needle_ends LEFT RIGHT\n");
        return 2;
    }
    // From rest, a level shows at once; silence then brings each needle down as the dial does.
    float left = static_cast<float>(meter::fallSmoothing(meter::clampLevel(std::atof(argv[1])), 0.0f));
    float right = static_cast<float>(meter::fallSmoothing(meter::clampLevel(std::atof(argv[2])), 0.0f));
    const Frame rest = frameShowing(0.0f, 0.0f);
    Frame frame = frameShowing(left, right);
    print(frame);
    while (!(frame == rest)) {
        left = static_cast<float>(meter::fallSmoothing(0.0L, left));
        right = static_cast<float>(meter::fallSmoothing(0.0L, right));
        frame = frameShowing(left, right);
        print(frame);
    }
    return 0;
}
