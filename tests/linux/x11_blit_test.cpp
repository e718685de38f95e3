// The dial's frames written straight into its X window, on a real X server (ctest runs this under
// a private Xvfb with no window manager): the pixels the server holds for the window must be the
// current picture, right after a frame and after other windows covered the dial and went away.
#include <QApplication>
#include <algorithm>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include "toolkit/qt/elliptic_region.h"
#include "toolkit/qt/qt_form.h"
#include "toolkit/qt/qt_image.h"

namespace {

using namespace tk;
using namespace tk::qt;

constexpr int kSide = 100;

// A picture no other frame of the test shares a pixel with.
Bitmap frame(int n) {
    Bitmap picture(kSide, kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) picture.setPixel(x, y, opaque(std::uint32_t(x * 2) << 16 | std::uint32_t(y * 2) << 8 | std::uint32_t(n * 40)));
    }
    return picture;
}

xcb_connection_t* qtConnection() { return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection(); }

// Everything Qt's connection has sent has been carried out by the server.
void roundTrip() { std::free(xcb_get_input_focus_reply(qtConnection(), xcb_get_input_focus(qtConnection()), nullptr)); }

bool waitFor(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        roundTrip();
        QThread::msleep(5);
    }
    return true;
}

// Reads what the X server holds, on a connection of its own: not what Qt believes it showed.
class ServerPixels {
public:
    ServerPixels() : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {}

    bool connected() const { return !xcb_connection_has_error(connection_.get()); }

    // The 24-bit colours of a kSide square of `drawable` at (x, y), as opaque pixels.
    Bitmap read(xcb_drawable_t drawable, int x, int y) const {
        Bitmap pixels = readWords(drawable, x, y);
        for (int i = 0; i < pixels.width() * pixels.height(); ++i) pixels.data()[i] = opaque(pixels.data()[i]);
        return pixels;
    }

    // The same square's 32-bit words as the server holds them: in a 32-bit window, alpha included.
    Bitmap readWords(xcb_drawable_t drawable, int x, int y) const {
        roundTrip();
        const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(connection_.get(),
                                xcb_get_image(connection_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, std::int16_t(x),
                                              std::int16_t(y), kSide, kSide, ~0u),
                                nullptr),
            &std::free);
        if (!reply || xcb_get_image_data_length(reply.get()) != kSide * kSide * 4) return Bitmap();
        Bitmap pixels(kSide, kSide);
        const auto* words = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply.get()));
        std::copy(words, words + kSide * kSide, pixels.data());
        return pixels;
    }

    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root; }

    // Paints a rectangle of `window` behind the program's back.
    void fill(xcb_window_t window, int x, int y, int w, int h, std::uint32_t rgb) const {
        xcb_connection_t* c = connection_.get();
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, window, XCB_GC_FOREGROUND, &rgb);
        const xcb_rectangle_t area{std::int16_t(x), std::int16_t(y), std::uint16_t(w), std::uint16_t(h)};
        xcb_poly_fill_rectangle(c, window, gc, 1, &area);
        xcb_free_gc(c, gc);
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    }

private:
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
};

class DirectBlit : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.connected());
        form_.setLeft(40);
        form_.setTop(30);
        // The first frame comes before the window is mapped: Qt paints it into its backing store.
        image_.assignPicture(frame(0));
        image_.repaint(++version_);
        form_.show();
        ASSERT_TRUE(waitFor([&] { return exposed() && shownInWindow() == frame(0); })) << "the first frame never showed";
    }

    bool exposed() { return form_.widget().windowHandle() && form_.widget().windowHandle()->isExposed(); }
    xcb_window_t window() {
        return form_.widget().windowHandle() ? static_cast<xcb_window_t>(form_.widget().windowHandle()->winId()) : 0;
    }
    Bitmap shownInWindow() { return server_.read(window(), 0, 0); }

    // Shows frame `n` through the image, as the dial does; the window must hold it at once, with no
    // pass of the event loop (which Qt's own paint would need).
    void showFrame(int n) {
        image_.assignPicture(frame(n));
        image_.repaint(++version_);
        ASSERT_TRUE(shownInWindow() == frame(n)) << "frame " << n << " did not go straight into the window";
    }

    // Maps a plain window over the dial until the server has drawn it there, then takes it away.
    void coverAndUncover() {
        QWidget cover(nullptr, Qt::Window | Qt::FramelessWindowHint);
        cover.setGeometry(form_.widget().geometry().adjusted(-20, -20, 20, 20));
        cover.setStyleSheet(QStringLiteral("background: #204080"));
        cover.show();
        const QPoint at = form_.widget().geometry().topLeft();
        ASSERT_TRUE(waitFor([&] { return server_.read(server_.root(), at.x(), at.y()) == Bitmap(kSide, kSide, opaque(0x204080)); }))
            << "the cover never hid the dial";
        cover.hide();
    }

    // Which frame the window holds, for messages.
    std::string describeShown(int current) {
        const Bitmap shown = shownInWindow();
        for (int n = 0; n <= current; ++n) {
            if (shown == frame(n)) return n == current ? "the current frame" : "frame " + std::to_string(n) + " (stale)";
        }
        return "none of the frames";
    }

    ServerPixels server_;
    QtForm form_{FormOptions{"Form1", kSide, kSide}};
    QtImage image_{form_.widget(), 0, 0, kSide, kSide};
    PictureVersion version_ = 0;  // of the last picture shown
};

TEST_F(DirectBlit, ExposesAfterFramesWentPastQtShowTheCurrentFrame) {
    // More than once: each expose must find the frames since the previous one.
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("frame " + std::to_string(n));
        showFrame(n);
        coverAndUncover();
        EXPECT_TRUE(waitFor([&] { return shownInWindow() == frame(n); })) << "after the cover went the window shows " << describeShown(n);
    }
}

TEST_F(DirectBlit, ASmallChangeSendsItsRectangleAndTheWindowHoldsTheWholeFrame) {
    showFrame(1);
    // A mark only the server knows of: whatever the next frames send must leave it alone.
    server_.fill(window(), 0, 0, 8, 8, 0x00FF00);

    Bitmap picture = frame(1);
    const std::vector<std::pair<int, int>> changes = {{50, 50}, {52, 53}, {99, 20}, {30, 99}};
    for (const auto& [x, y] : changes) {
        picture.setPixel(x, y, opaque(0xFF00FF));
        image_.assignPicture(picture);
        image_.repaint(++version_);
        Bitmap expected = picture;
        for (int my = 0; my < 8; ++my) {
            for (int mx = 0; mx < 8; ++mx) expected.setPixel(mx, my, opaque(0x00FF00));
        }
        EXPECT_TRUE(shownInWindow() == expected) << "after the change at " << x << ", " << y;
    }

    // A frame Qt painted while ours were held back (the window was unmapped) and then the frame
    // before it again: what the window holds is not what we last sent, so the whole frame goes.
    const Bitmap before = picture;
    form_.widget().hide();
    ASSERT_TRUE(waitFor([&] { return !exposed(); }));
    Bitmap other = picture;
    other.setPixel(70, 70, opaque(0x0000FF));
    image_.assignPicture(other);
    image_.repaint(++version_);
    form_.widget().show();
    ASSERT_TRUE(waitFor([&] { return exposed() && shownInWindow() == other; }));
    image_.assignPicture(before);
    image_.repaint(++version_);
    EXPECT_TRUE(shownInWindow() == before);
}

TEST_F(DirectBlit, TheVersionNotThePixelsSaysWhetherAFrameIsNew) {
    showFrame(1);
    server_.fill(window(), 0, 0, 8, 8, 0x00FF00);
    Bitmap marked = frame(1);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) marked.setPixel(x, y, opaque(0x00FF00));
    }
    // Repainted as the version the window holds, the image sends nothing and does not look at
    // its pixels, even where they were drawn over.
    image_.assignPicture(frame(2));
    image_.repaint(version_);
    EXPECT_TRUE(shownInWindow() == marked) << "the window shows " << describeShown(2);
    // The next version goes out.
    image_.repaint(++version_);
    EXPECT_TRUE(shownInWindow() == frame(2)) << "the window shows " << describeShown(2);
}

TEST_F(DirectBlit, ANewNativeWindowGetsTheFramesAndTheExposeRepair) {
    showFrame(1);
    const xcb_window_t before = window();
    // Qt keeps the QWindow and gives it a new X window.
    form_.widget().hide();
    form_.widget().windowHandle()->destroy();
    form_.widget().show();
    ASSERT_NE(window(), before) << "the native window was not replaced";
    ASSERT_TRUE(waitFor([&] { return exposed() && shownInWindow() == frame(1); })) << "the new window never showed the picture";
    showFrame(2);
    coverAndUncover();
    EXPECT_TRUE(waitFor([&] { return shownInWindow() == frame(2); })) << "after the cover went the window shows " << describeShown(2);
}

// Under a compositor the dial's window is see-through (ARGB): the frames it gets, from Qt's paint
// and straight from the blit, must be opaque inside the disc and transparent outside it, or the
// compositor draws the square's corners.
TEST(SeeThroughDial, OpaqueInsideTheDiscAndTransparentOutside) {
    ServerPixels server;
    ASSERT_TRUE(server.connected());
    QtForm form{FormOptions{"Form1", kSide, kSide}};
    // What the form does when a compositing manager runs; there is none on this server.
    form.widget().setAttribute(Qt::WA_TranslucentBackground);
    QtImage image{form.widget(), 0, 0, kSide, kSide};
    form.setEllipticRegion(1, 1, kSide, kSide);
    form.setLeft(40);
    form.setTop(30);
    image.assignPicture(frame(0));
    image.repaint(1);
    form.show();
    const auto window = [&] { return static_cast<xcb_window_t>(form.widget().windowHandle()->winId()); };
    const auto expected = [](const Bitmap& picture) {
        Bitmap seeThrough(kSide, kSide, 0);
        for (const RegionRow& row : ellipticRegionRows(1, 1, kSide, kSide)) {
            for (int x = row.left; x < row.right; ++x) seeThrough.setPixel(x, row.y, picture.pixel(x, row.y));
        }
        return seeThrough;
    };
    ASSERT_TRUE(waitFor([&] { return form.widget().windowHandle()->isExposed(); }));
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(qtConnection(), xcb_get_geometry(qtConnection(), window()), nullptr), &std::free);
    ASSERT_TRUE(geometry);
    ASSERT_EQ(geometry->depth, 32) << "the see-through window has no alpha channel";

    // Painted by Qt, before the window was mapped.
    EXPECT_TRUE(waitFor([&] { return server.readWords(window(), 0, 0) == expected(frame(0)); }))
        << "Qt's paint of a see-through dial";
    // Straight into the window, whole and then a changed rectangle that crosses the disc's edge.
    image.assignPicture(frame(1));
    image.repaint(2);
    EXPECT_TRUE(server.readWords(window(), 0, 0) == expected(frame(1))) << "a whole frame written straight in";
    Bitmap changed = frame(1);
    for (int x = 0; x < kSide; ++x) changed.setPixel(x, 2, opaque(0xFF00FF));
    image.assignPicture(changed);
    image.repaint(3);
    EXPECT_TRUE(server.readWords(window(), 0, 0) == expected(changed)) << "a changed row across the edge";
}

}  // namespace

int main(int argc, char** argv) {
    // This test is about the X11 path only; without an X server there is nothing to test.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
