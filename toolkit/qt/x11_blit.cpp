#include "toolkit/qt/x11_blit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace tk::qt {

namespace {

// Our pixels are 0xAARRGGBB words: as they stand, they are what a 24-bit TrueColor window takes
// in a 32-bit, least-significant-byte-first Z-pixmap, and, with the alpha byte made to mean
// something, what a 32-bit ARGB window (a see-through one, under a compositor) takes. Answers the
// window's depth where it is one of these, 0 otherwise: anything else is left to Qt's conversion.
int depthTakingOurPixels(xcb_connection_t* c, xcb_window_t window) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return 0;
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    if (!geometry || (geometry->depth != 24 && geometry->depth != 32)) return 0;
    const int depth = geometry->depth;
    bool packed = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth) packed = it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    }
    if (!packed) return 0;
    if (depth == 24) return depth;
    // 32 bits hold alpha and colour in our order only in a TrueColor visual with these masks.
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    if (!attributes) return 0;
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen)) {
        for (auto d = xcb_screen_allowed_depths_iterator(screen.data); d.rem; xcb_depth_next(&d)) {
            if (d.data->depth != 32) continue;
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id != attributes->visual) continue;
                return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000u &&
                               v.data->green_mask == 0xFF00u && v.data->blue_mask == 0xFFu
                           ? depth
                           : 0;
            }
        }
    }
    return 0;
}

struct Rect {
    int x0, y0, x1, y1;  // inclusive
};

// The smallest rectangle holding every pixel where the two same-sized pictures differ; none when
// they are equal.
bool changedRect(const Bitmap& before, const Bitmap& after, Rect& rect) {
    const int w = after.width();
    const auto rowBytes = static_cast<std::size_t>(w) * sizeof(std::uint32_t);
    const auto row = [w](const Bitmap& b, int y) { return b.data() + static_cast<std::size_t>(y) * w; };
    int y0 = 0;
    while (y0 < after.height() && std::memcmp(row(before, y0), row(after, y0), rowBytes) == 0) ++y0;
    if (y0 == after.height()) return false;
    int y1 = after.height() - 1;
    while (std::memcmp(row(before, y1), row(after, y1), rowBytes) == 0) --y1;
    int x0 = w;
    int x1 = -1;
    for (int y = y0; y <= y1; ++y) {
        const std::uint32_t* a = row(before, y);
        const std::uint32_t* b = row(after, y);
        for (int x = 0; x < x0; ++x) {
            if (a[x] != b[x]) {
                x0 = x;
                break;
            }
        }
        for (int x = w - 1; x > x1; --x) {
            if (a[x] != b[x]) {
                x1 = x;
                break;
            }
        }
    }
    rect = Rect{x0, y0, x1, y1};
    return true;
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

bool X11Blit::show(QWidget& widget, const Bitmap& picture, PictureVersion version) {
    if (!usable_ || picture.empty()) return false;
    QWidget* top = widget.window();
    QWindow* handle = top->windowHandle();
    // Minimised or not yet mapped: Qt keeps the paint pending and shows the latest picture later,
    // and the window no longer holds what we put there last.
    if (!handle || !handle->isExposed() || handle->devicePixelRatio() != 1.0) {
        // (Our pixels are device pixels; a scaled window needs Qt's scaling.)
        forgetShown();
        return false;
    }

    const auto window = static_cast<xcb_window_t>(handle->winId());
    if (!connection_) {
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        connection_ = x11 ? x11->connection() : nullptr;
    }
    if (window != window_) {
        // First use, or Qt made a new native window: a graphics context for this one.
        depth_ = connection_ ? depthTakingOurPixels(connection_, window) : 0;
        if (depth_ == 0) {
            usable_ = false;
            forgetShown();
            return false;
        }
        if (gc_) xcb_free_gc(connection_, gc_);
        gc_ = xcb_generate_id(connection_);
        const std::uint32_t noExposures = 0;
        xcb_create_gc(connection_, gc_, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        window_ = window;
        forgetShown();
    }
    exposeRepaint_->watch(*handle, widget);
    const auto whole = static_cast<std::uint32_t>(picture.width()) * picture.height();
    // One request or none: the dial is far below the limit, a picture that is not is Qt's to split.
    if (whole + 6 > xcb_get_maximum_request_length(connection_)) {
        forgetShown();
        return false;
    }

    // A see-through window takes the shape's outside as transparent pixels.
    const bool seeThrough = depth_ == 32;
    if (seeThrough) {
        // (The same mask as last time is the same shared region: comparing it costs nothing.)
        const QRegion mask = top->mask();
        const QPoint offset = widget.mapTo(top, QPoint(0, 0));
        if (mask != mask_ || offset != maskOffset_ || inside_.size() != static_cast<std::size_t>(whole)) {
            mask_ = mask;
            maskOffset_ = offset;
            inside_.assign(whole, mask.isEmpty() ? 1 : 0);
            for (const QRect& r : mask) {
                const QRect clipped = r.translated(-offset).intersected(QRect(0, 0, picture.width(), picture.height()));
                for (int y = clipped.top(); y <= clipped.bottom(); ++y)
                    std::fill_n(inside_.begin() + static_cast<std::ptrdiff_t>(y) * picture.width() + clipped.left(),
                                clipped.width(), std::uint8_t{1});
            }
            forgetShown();
        }
    }

    const bool partial = shown_.width() == picture.width() && shown_.height() == picture.height();
    if (partial && version != 0 && version == shownVersion_) return true;  // the window holds this frame already
    // Only the rectangle where the needles moved goes to the server: a fraction of the dial.
    Rect rect{0, 0, picture.width() - 1, picture.height() - 1};
    const std::uint32_t* pixels = picture.data();
    if (partial && !changedRect(shown_, picture, rect)) {
        // A new version with the same pixels (a new copy of the same face): nowhere to send.
        shownVersion_ = version;
        return true;
    }
    const int w = rect.x1 - rect.x0 + 1;
    const int h = rect.y1 - rect.y0 + 1;
    if (partial || seeThrough) {
        rect_.resize(static_cast<std::size_t>(w) * h);
        for (int y = rect.y0; y <= rect.y1; ++y) {
            const std::size_t from = static_cast<std::size_t>(y) * picture.width() + rect.x0;
            std::uint32_t* to = rect_.data() + static_cast<std::size_t>(y - rect.y0) * w;
            std::memcpy(to, picture.data() + from, static_cast<std::size_t>(w) * sizeof(std::uint32_t));
            if (seeThrough) {
                // Premultiplied: a transparent pixel has no colour either.
                for (int x = 0; x < w; ++x)
                    if (!inside_[from + x]) to[x] = 0;
            }
        }
        pixels = rect_.data();
    }
    const QPoint at = widget.mapTo(top, QPoint(rect.x0, rect.y0));
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc_, static_cast<std::uint16_t>(w),
                  static_cast<std::uint16_t>(h), static_cast<std::int16_t>(at.x()), static_cast<std::int16_t>(at.y()), 0,
                  static_cast<std::uint8_t>(depth_), static_cast<std::uint32_t>(w) * h * 4,
                  reinterpret_cast<const std::uint8_t*>(pixels));
    xcb_flush(connection_);
    // A plain copy into a buffer of the same size: no allocation after the first frame.
    shown_ = picture;
    shownVersion_ = version;
    exposeRepaint_->frameWentPastQt();
    return true;
}

}  // namespace tk::qt
