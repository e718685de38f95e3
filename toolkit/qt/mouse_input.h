// Qt mouse events in the toolkit's terms.
#pragma once

#include <QMouseEvent>

#include "toolkit/types.h"

namespace tk::qt {

// Any button other than right or middle, such as a side button or Qt::NoButton, comes out as Left.
inline MouseButton mouseButtonOf(Qt::MouseButton button) {
    switch (button) {
        case Qt::RightButton: return MouseButton::Right;
        case Qt::MiddleButton: return MouseButton::Middle;
        default: return MouseButton::Left;
    }
}

// Each held button or modifier adds its own flag, so left plus Shift gives kLeftButton |
// kShiftKey, and nothing held gives 0.
inline ShiftState shiftStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    ShiftState s = 0;
    if (buttons & Qt::LeftButton) s |= kLeftButton;
    if (buttons & Qt::RightButton) s |= kRightButton;
    if (buttons & Qt::MiddleButton) s |= kMiddleButton;
    if (modifiers & Qt::ShiftModifier) s |= kShiftKey;
    if (modifiers & Qt::AltModifier) s |= kAltKey;
    if (modifiers & Qt::ControlModifier) s |= kCtrlKey;
    return s;
}

// buttons() already includes the button whose press is being reported.
inline ShiftState shiftStateOf(const QMouseEvent& event) { return shiftStateOf(event.buttons(), event.modifiers()); }

}  // namespace tk::qt
