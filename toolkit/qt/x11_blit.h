// Shows a finished frame of the dial by writing it straight into the X window: one PutImage of the
// rectangle where it differs from the frame before, no trip through Qt's backing store (which waits
// for the X server on every paint). Qt's own paint still serves exposes, from the same picture.
// Whether a frame is new is the picture's version's to say; the pixels of the frame before serve
// only to find where it differs.
#pragma once

#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/image.h"

struct xcb_connection_t;

namespace tk::qt {

class X11Blit {
public:
    X11Blit();
    ~X11Blit();
    X11Blit(const X11Blit&) = delete;
    X11Blit& operator=(const X11Blit&) = delete;

    // Writes `picture` at the widget's place in its top-level X window. False where that cannot
    // be done as a plain copy (not X11, a window that is not exposed or is scaled, a screen whose
    // pixels are not 32-bit little-endian 24-bit colour or ARGB); the caller then paints the
    // ordinary way. In an ARGB window the pixels outside the top-level's mask go out transparent.
    // A `version` the window holds already sends nothing.
    bool show(QWidget& widget, const Bitmap& picture, PictureVersion version);

private:
    class ExposeRepaint;

    // Forgets what the window holds: the next frame goes out whole.
    void forgetShown() {
        shown_ = Bitmap();
        shownVersion_ = 0;
    }

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t window_ = 0;
    std::uint32_t gc_ = 0;
    int depth_ = 0;  // of window_: 24, or 32 for a see-through one
    bool usable_ = true;
    std::unique_ptr<ExposeRepaint> exposeRepaint_;
    Bitmap shown_;                     // what our last PutImage left in the window
    PictureVersion shownVersion_ = 0;  // and its version
    std::vector<std::uint32_t> rect_;  // the changed rectangle's rows, packed for the request
    QRegion mask_;                      // the top-level's mask inside_ was made from
    QPoint maskOffset_;                 // and where the picture lay in the top-level then
    std::vector<std::uint8_t> inside_;  // per pixel of the picture: 1 inside shape_
};

}  // namespace tk::qt
