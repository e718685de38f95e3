// Small value types shared by the toolkit layer and the core: colours, mouse input, window state.
#pragma once

#include <cstdint>

namespace tk {

// 24-bit colour written as 0xRRGGBB, the way the dial's colours are usually noted (#D5212E).
using Color = std::uint32_t;

constexpr Color kBlack = 0x000000;
constexpr Color kBlue = 0x0000FF;
constexpr Color kWhite = 0xFFFFFF;

enum class MouseButton { Left, Right, Middle };

// Buttons and modifier keys held during a mouse event, as a bit set.
enum ShiftFlag : unsigned {
    ssShift = 1u << 0,
    ssAlt = 1u << 1,
    ssCtrl = 1u << 2,
    ssLeft = 1u << 3,
    ssRight = 1u << 4,
    ssMiddle = 1u << 5,
};
using ShiftState = unsigned;

enum class WindowState { Normal, Minimized, Maximized };

// One monitor's full rectangle in device pixels of the virtual desktop, taskbar area included.
struct MonitorInfo {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

}  // namespace tk
