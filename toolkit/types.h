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
    kShiftKey = 1u << 0,
    kAltKey = 1u << 1,
    kCtrlKey = 1u << 2,
    kLeftButton = 1u << 3,
    kRightButton = 1u << 4,
    kMiddleButton = 1u << 5,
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
