#include "toolkit/qt/x11_blit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <cstdlib>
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

// Frames written past Qt leave its backing store holding an older one. On an expose with nothing
// dirty, Qt flushes that old copy over our newer pixels, and as the dial only draws when the levels
// change, the stale needles would stay. So once a frame went past Qt, the next expose of the
// top-level first marks the dial dirty: Qt then paints the current picture into its backing store
// and flushes that instead. An expose is where Qt shows its copy without painting first; a new
// size or a new native window gets a new backing store, which Qt paints whole before showing it.
class X11Blit::ExposeRepaint final : public QObject {
public:
    ~ExposeRepaint() override {
        if (window_) window_->removeEventFilter(this);
    }

    // Follows the top-level window the dial is in; Qt may have replaced it since the last frame.
    void watch(QWindow& window, QWidget& widget) {
        if (&window != window_) {
            if (window_) window_->removeEventFilter(this);
            window.installEventFilter(this);
            window_ = &window;
        }
        widget_ = &widget;
    }

    void frameWentPastQt() { behind_ = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && watched == window_ && behind_ && widget_) {
            // Before Qt handles the expose, so that it repaints rather than flushes.
            widget_->update();
            behind_ = false;
        }
        return false;
    }

private:
    QPointer<QWindow> window_;
    QPointer<QWidget> widget_;
    bool behind_ = false;  // the backing store's copy of the dial is older than the window's
};

X11Blit::X11Blit() : exposeRepaint_(std::make_unique<ExposeRepaint>()) {}

X11Blit::~X11Blit() {
    if (connection_ && gc_) {
        xcb_free_gc(connection_, gc_);
        xcb_flush(connection_);
    }
}

bool X11Blit::show(QWidget& widget, const Bitmap& picture) {
    if (!usable_ || picture.empty()) return false;
    QWidget* top = widget.window();
    QWindow* handle = top->windowHandle();
    // Minimised or not yet mapped: Qt keeps the paint pending and shows the latest picture later.
    if (!handle || !handle->isExposed()) return false;
    // Our pixels are device pixels; a scaled window needs Qt's scaling.
    if (handle->devicePixelRatio() != 1.0) return false;

    const auto window = static_cast<xcb_window_t>(handle->winId());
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
    exposeRepaint_->watch(*handle, widget);
    const QPoint at = widget.mapTo(top, QPoint(0, 0));
    const auto bytes = static_cast<std::uint32_t>(picture.width()) * picture.height() * 4;
    // One request or none: the dial is far below the limit, a picture that is not is Qt's to split.
    if (bytes / 4 + 6 > xcb_get_maximum_request_length(connection_)) return false;
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<std::uint16_t>(picture.width()),
                  static_cast<std::uint16_t>(picture.height()), static_cast<std::int16_t>(at.x()),
                  static_cast<std::int16_t>(at.y()), 0, 24, bytes, reinterpret_cast<const std::uint8_t*>(picture.data()));
    xcb_flush(connection_);
    exposeRepaint_->frameWentPastQt();
    return true;
}

}  // namespace tk::qt
