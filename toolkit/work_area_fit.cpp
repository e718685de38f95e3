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

long long overlap(const Rect& a, const Rect& b) {
    const long long w = std::min(a.left + a.width, b.left + b.width) - std::max(a.left, b.left);
    const long long h = std::min(a.top + a.height, b.top + b.height) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

Rect fitIntoWorkArea(const Rect& window, const Rect& workArea) {
    Rect fitted = window;
    fitSpan(fitted.left, fitted.width, workArea.left, workArea.width);
    fitSpan(fitted.top, fitted.height, workArea.top, workArea.height);
    return fitted;
}

Rect placeBeside(const Rect& owner, int width, int height, const Rect& workArea) {
    const Rect size = fitIntoWorkArea(Rect{workArea.left, workArea.top, width, height}, workArea);
    const int ownerRight = owner.left + owner.width;
    const int ownerBottom = owner.top + owner.height;
    const Rect sides[] = {
        {ownerRight, owner.top, size.width, size.height},
        {owner.left - size.width, owner.top, size.width, size.height},
        {owner.left, ownerBottom, size.width, size.height},
        {owner.left, owner.top - size.height, size.width, size.height},
    };
    Rect best{};
    long long bestCover = -1;
    for (const Rect& side : sides) {
        // Moved into the work area, a side that lacks the room slides back over the owner.
        const Rect placed = fitIntoWorkArea(side, workArea);
        const long long cover = overlap(placed, owner);
        if (bestCover < 0 || cover < bestCover) {
            best = placed;
            bestCover = cover;
        }
        if (cover == 0) break;
    }
    return best;
}

}  // namespace tk
