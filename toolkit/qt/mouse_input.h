// Qt mouse events in the toolkit's terms.
#pragma once

#include <QMouseEvent>

#include "toolkit/types.h"

namespace tk::qt {

inline MouseButton mouseButtonOf(Qt::MouseButton button) {
    switch (button) {
        case Qt::RightButton: return MouseButton::Right;
        case Qt::MiddleButton: return MouseButton::Middle;
        default: return MouseButton::Left;
    }
}

inline ShiftState shiftStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    ShiftState s = 0;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    if (modifiers & Qt::ShiftModifier) s |= ssShift;
    if (modifiers & Qt::AltModifier) s |= ssAlt;
    if (modifiers & Qt::ControlModifier) s |= ssCtrl;
    return s;
}

inline ShiftState shiftStateOf(const QMouseEvent& event) { return shiftStateOf(event.buttons(), event.modifiers()); }

}  // namespace tk::qt
