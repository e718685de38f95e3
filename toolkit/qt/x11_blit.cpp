#include "toolkit/qt/x11_blit.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace tk::qt {

namespace {

// Our pixels are 0xAARRGGBB words: as they stand, they are what a 24-bit TrueColor window takes
// in a 32-bit, least-significant-byte-first Z-pixmap. Anything else is left to Qt's conversion.
bool takesOurPixels(xcb_connection_t* c, xcb_window_t window) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    if (!geometry || geometry->depth != 24) return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == 24) return it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    }
    return false;
}

}  // namespace

X11Blit::~X11Blit() {
    if (connection_ && gc_) {
        xcb_free_gc(connection_, gc_);
        xcb_flush(connection_);
    }
}

bool X11Blit::show(QWidget& widget, const Bitmap& picture) {
    if (!usable_ || picture.empty()) return false;
    QWidget* top = widget.window();
    const QWindow* handle = top->windowHandle();
    // Minimised or not yet mapped: Qt keeps the paint pending and shows the latest picture later.
    if (!handle || !handle->isExposed()) return false;

    const auto window = static_cast<xcb_window_t>(top->winId());
    if (!connection_) {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        xcb_connection_t* c = x11 ? x11->connection() : nullptr;
        if (!c || !takesOurPixels(c, window)) {
            usable_ = false;
            return false;
        }
        connection_ = c;
    }
    if (window != window_) {
        // First use, or Qt made a new native window: a graphics context for this one.
        if (gc_) xcb_free_gc(connection_, gc_);
        gc_ = xcb_generate_id(connection_);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(connection_, gc_, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        window_ = window;
    }
    const QPoint at = widget.mapTo(top, QPoint(0, 0));
    const auto bytes = static_cast<std::uint32_t>(picture.width()) * picture.height() * 4;
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<std::uint16_t>(picture.width()),
                  static_cast<std::uint16_t>(picture.height()), static_cast<std::int16_t>(at.x()),
                  static_cast<std::int16_t>(at.y()), 0, 24, bytes, reinterpret_cast<const std::uint8_t*>(picture.data()));
    xcb_flush(connection_);
    return true;
}

}  // namespace tk::qt
