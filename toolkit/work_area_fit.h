// Where a window with a frame may go on a monitor: inside the part of it that other windows may
// use (its work area, the screen less the taskbar or panels).
#pragma once

namespace tk {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rect& other) const {
        return left == other.left && top == other.top && width == other.width && height == other.height;
    }
};

// The window's outer rectangle made to fit the work area: no wider and no taller than it, then
// moved the least distance that brings it inside. A window already inside stays as it is.
Rect fitIntoWorkArea(const Rect& window, const Rect& workArea);

}  // namespace tk
