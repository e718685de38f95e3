#include "toolkit/work_area_fit.h"

#include <algorithm>

namespace tk {
namespace {

// One axis: no longer than the room there is, then moved the least that brings it inside.
void fitSpan(int& start, int& length, int roomStart, int roomLength) {
    const int room = std::max(roomLength, 0);
    length = std::clamp(length, 0, room);
    start = std::clamp(start, roomStart, roomStart + room - length);
}

}  // namespace

Rect fitIntoWorkArea(const Rect& window, const Rect& workArea) {
    Rect fitted = window;
    fitSpan(fitted.left, fitted.width, workArea.left, workArea.width);
    fitSpan(fitted.top, fitted.height, workArea.top, workArea.height);
    return fitted;
}

}  // namespace tk
