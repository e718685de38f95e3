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

// Where a window of this size opens beside `owner` without covering it: right of it, else left,
// else below, else above, each lined up with the owner and moved into the work area along the
// other axis. Where no side has the room, the place that covers the least of the owner. The size
// is fitted to the work area first.
Rect placeBeside(const Rect& owner, int width, int height, const Rect& workArea);

}  // namespace tk
