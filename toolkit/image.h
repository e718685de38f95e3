// An image control on a form: shows its own picture 1:1 from its top-left corner and takes mouse input.
#pragma once

#include <cstdint>
#include <functional>

#include "toolkit/bitmap.h"
#include "toolkit/canvas.h"
#include "toolkit/types.h"

namespace tk {

class PopupMenu;

// Names a picture an image shows. Whoever draws on an image gives every picture it shows a
// version above the one before, so that a backend tells a new picture from the one it shows
// already by the number alone. 0 names none: such a picture is always taken as new.
using PictureVersion = std::uint64_t;

class Image {
public:
    virtual ~Image() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;

    // Replaces the image's own picture with a copy of `picture`; drawing afterwards changes only
    // the image's copy, never `picture`.
    virtual void assignPicture(const Bitmap& picture) = 0;
    virtual Canvas& canvas() = 0;
    // Drawing on the canvas is finished for now: show the picture, as `version` (see PictureVersion).
    virtual void repaint(PictureVersion version) = 0;
    // Copies the image's picture as drawn so far into `out`; false where the backend cannot, and
    // then the caller simply draws everything every time.
    virtual bool copyPicture(Bitmap& /*out*/) const { return false; }
    // As assignPicture, for `copy` made by this image's copyPicture and not changed since: its
    // pixels are in the form the backend keeps them in already, and need no conversion.
    virtual void restorePicture(const Bitmap& copy) { assignPicture(copy); }

    // A right release on the image opens this menu at the pointer (the system's context-menu request).
    virtual void setPopupMenu(PopupMenu* menu) = 0;

    // Coordinates are relative to the image's top-left corner.
    std::function<void(MouseButton, ShiftState, int x, int y)> onMouseDown;
    std::function<void(ShiftState, int x, int y)> onMouseMove;
};

}  // namespace tk
