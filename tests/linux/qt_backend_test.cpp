// The Qt backend's widgets on Qt's offscreen platform: the dial's picture and canvas, the
// window's shape and style bits, the menu, the help window and the mouse on the dial.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QWindow>
#include <QWidget>

#include <gtest/gtest.h>

#include "meter/dial_renderer.h"
#include "toolkit/drawing/line_raster.h"
#include "toolkit/qt/elliptic_region.h"
#include "toolkit/qt/qt_form.h"
#include "toolkit/qt/qt_image.h"
#include "toolkit/qt/qt_popup_menu.h"
#include "toolkit/qt/qt_text_window.h"

namespace {

using namespace tk;
using namespace tk::qt;

// The same colour with alpha 0 is 0x00F0FFF0, which some tests give as the source picture; this
// constant is what the image must then show.
constexpr std::uint32_t kFace = 0xFFF0FFF0u;  // the left needle's pale green field

// Two hand lines are drawn through the canvas and again with fillRoundLine on a plain bitmap, and
// the two results are compared pixel by pixel.
TEST(QtImageCanvas, DrawsOnItsOwnCopyAndLinesMatchTheSharedRasteriser) {
    QtForm form(FormOptions{"Form1", 868, 751});
    QtImage image(form.widget(), 0, 0, 100, 100);
    const Bitmap face(100, 100, 0x00F0FFF0u);  // alpha 0, as the face's corners: still shown opaque
    image.assignPicture(face);
    Canvas& canvas = image.canvas();
    canvas.setPen(Pen{PenMode::Copy, 3, kBlue});
    canvas.moveTo(50, 50);
    canvas.lineTo(86, 76);
    // Black comes second here and in the expected bitmap. Both lines start at 50,50, so the order
    // decides which colour covers the overlap, and swapping it on one side only would break the
    // match.
    canvas.setPen(Pen{PenMode::Copy, 3, kBlack});
    canvas.moveTo(50, 50);
    canvas.lineTo(5, 50);

    EXPECT_EQ(face, Bitmap(100, 100, 0x00F0FFF0u));  // the source picture is untouched
    // The expected picture starts from the opaque face, not from the alpha 0 source, so the
    // comparison also covers pixels that no line touches.
    Bitmap expected(100, 100, kFace);
    fillRoundLine(expected, 50, 50, 86, 76, 3, opaque(kBlue));
    fillRoundLine(expected, 50, 50, 5, 50, 3, opaque(kBlack));
    const QImage& shown = image.picture();
    ASSERT_EQ(shown.size(), QSize(100, 100));
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            // Both sides are read as 0xAARRGGBB, so a difference in alpha alone fails too. The
            // first mismatch ends the test instead of reporting thousands of pixels.
            ASSERT_EQ(shown.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
        }
    }

    // The next frame starts again from the face, in the same buffer.
    const uchar* buffer = shown.constBits();
    image.assignPicture(face);
    EXPECT_EQ(image.picture().constBits(), buffer);
    // This pixel was blue a moment ago: the line from 50,50 to 86,76 passes x=70 at y=64.4, well
    // within its width of 3. Finding the face colour there shows that the old frame was wiped.
    EXPECT_EQ(image.picture().pixel(70, 65), kFace);
}

TEST(QtImageCanvas, WritesCaptionsOverThePictureWithAClearBrush) {
    QtForm form(FormOptions{"Form1", 868, 751});
    QtImage image(form.widget(), 0, 0, 100, 100);
    image.assignPicture(Bitmap(100, 100, kFace));
    Canvas& canvas = image.canvas();
    // A positive height is the whole cell, so text put at y=15 takes rows 15 to 29, the rows that
    // the loop below counts.
    canvas.setFont(Font{kBlack, "ＭＳ ゴシック", 15});
    canvas.setBrushStyle(BrushStyle::Clear);
    canvas.textOut(42, 15, "VU");

    int dark = 0;
    int face = 0;
    for (int y = 15; y < 30; ++y) {
        for (int x = 42; x < 58; ++x) {
            const QRgb p = image.picture().pixel(x, y);
            // Blended edge pixels may be neither dark nor exactly the face colour, so the two
            // counts need not add up to the 240 pixels of the 16 by 15 box. That is why the checks
            // below are lower bounds.
            if (qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100) ++dark;
            if (p == kFace) ++face;
        }
    }
    EXPECT_GT(dark, 15);  // the letters
    EXPECT_GT(face, 100);  // and the face between them: no background box
    // Row 30 is left unchecked, which gives the font one pixel of slack in its height; row 14 has
    // none.
    for (int x = 0; x < 100; ++x) {
        EXPECT_EQ(image.picture().pixel(x, 14), kFace) << "above the cell, x=" << x;
        EXPECT_EQ(image.picture().pixel(x, 31), kFace) << "below the cell, x=" << x;
    }
}

// Each frame drawn through a cache that was filled earlier is compared with the same frame drawn
// on a new image with an empty cache.
TEST(QtImageCanvas, FramesFromTheCaptionedCopyEqualFramesDrawnFromScratch) {
    // The face's corners have alpha 0; every frame must still show them opaque.
    Bitmap face(100, 100, 0x00F0FFF0u);
    // An opaque strip among alpha 0 pixels gives the face both kinds, so the copy has to handle
    // them side by side.
    for (int x = 30; x < 70; ++x) face.setPixel(x, 20, 0xFFD5212Eu);
    QtForm form(FormOptions{"Form1", 868, 751});
    QtImage cached(form.widget(), 0, 0, 100, 100);
    meter::NeedleState needles;
    meter::FrameCache cache;
    // This first frame fills the cache. It has to come before the loop, or the first pair compared
    // would be two uncached frames.
    meter::drawHari(cached, &face, needles, cache, 30, 70);
    ASSERT_FALSE(cache.captionedFace.empty());  // the Qt image hands out its captioned copy
    for (const auto& [left, right] : {std::pair{90, 10}, std::pair{0, 100}, std::pair{55, 55}}) {
        SCOPED_TRACE(std::to_string(left) + "/" + std::to_string(right));
        meter::drawHari(cached, &face, needles, cache, left, right);
        QtImage fresh(form.widget(), 0, 0, 100, 100);
        // The state is copied after the cached draw, and its shownL and shownR are passed in place
        // of left and right. The fresh frame therefore repeats what the cached one really shows,
        // even where that differs from the values asked for.
        meter::NeedleState freshNeedles = needles;  // the values just shown, drawn again
        meter::FrameCache freshCache;
        meter::drawHari(fresh, &face, freshNeedles, freshCache, freshNeedles.shownL, freshNeedles.shownR);
        const QImage& a = cached.picture();
        const QImage& b = fresh.picture();
        for (int y = 0; y < 100; ++y) {
            // The raw 32-bit words are read because QImage::pixel reports full alpha for a format
            // without an alpha channel, which would hide a wrong top byte in the buffer.
            const auto* rowA = reinterpret_cast<const std::uint32_t*>(a.constScanLine(y));
            const auto* rowB = reinterpret_cast<const std::uint32_t*>(b.constScanLine(y));
            for (int x = 0; x < 100; ++x) {
                ASSERT_EQ(rowA[x], rowB[x]) << x << "," << y;
                ASSERT_EQ(rowA[x] >> 24, 0xFFu) << x << "," << y;
            }
        }
    }
}

TEST(QtFonts, WindowsFaceNamesAndHeightsMapToInstalledFonts) {
    // A positive height is the cell (ascent + descent), as Windows reads it.
    const QFont gothic = toQFont(Font{kBlack, "ＭＳ ゴシック", 15});
    // QFontInfo names the font that was really matched, while QFont::family would only repeat the
    // request. The test therefore needs IPAGothic installed.
    EXPECT_EQ(QFontInfo(gothic).family(), "IPAGothic");
    const QFontMetricsF cell(gothic);
    EXPECT_NEAR(cell.ascent() + cell.descent(), 15.0, 1.0);
    // A negative one is the character height, the em.
    EXPECT_EQ(toQFont(Font{kBlack, "Tahoma", -13}).pixelSize(), 13);
}

TEST(QtFormTest, ShapeStyleBitsPositionAndState) {
    QtForm form(FormOptions{"Form1", 868, 751});
    EXPECT_FALSE(form.visible());  // created hidden
    EXPECT_EQ(form.widget().size(), QSize(868, 751));

    form.setEllipticRegion(1, 1, 100, 100);
    QRegion expected;
    for (const RegionRow& row : ellipticRegionRows(1, 1, 100, 100)) {
        // A row's right edge is exclusive, so its width is right minus left with nothing added.
        expected += QRect(row.left, row.y, row.right - row.left, 1);
    }
    EXPECT_EQ(form.widget().mask(), expected);
    EXPECT_TRUE(form.widget().mask().contains(QPoint(50, 50)));
    // The ellipse has a radius of about 49.5 around 50,50, and 3,3 lies about 67 away, outside it.
    EXPECT_FALSE(form.widget().mask().contains(QPoint(3, 3)));

    // The program clears the app-window bit and sets the tool-window bit; others stay.
    const unsigned initial = form.exStyle();
    EXPECT_TRUE(initial & kExAppWindow);
    // 0x100 stands in for an unrelated bit that must survive. The exact match below also shows
    // that the form began with no bits beyond these three.
    form.setExStyle((initial & ~unsigned{kExAppWindow}) | kExToolWindow | 0x100u);
    EXPECT_EQ(form.exStyle(), kExToolWindow | 0x100u);

    form.setTop(310);
    form.setLeft(640);
    EXPECT_EQ(form.top(), 310);
    EXPECT_EQ(form.left(), 640);

    int shows = 0;
    // The handler is set before show, so the count covers the first showing.
    form.onShow = [&] { ++shows; };
    form.show();
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(form.visible());
    EXPECT_EQ(form.windowState(), WindowState::Normal);

    form.setTopMost(true);
    EXPECT_TRUE(form.exStyle() & kExTopmost);
    // The flag is checked on the native window as well as in the form's own bits. windowHandle is
    // null until that window exists, so show has to come first.
    EXPECT_TRUE(form.widget().windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    form.setTopMost(false);
    EXPECT_FALSE(form.exStyle() & kExTopmost);
    EXPECT_FALSE(form.widget().windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.left(), 640);  // never moved by it
}

TEST(QtPopupMenuTest, CaptionsImagesAndTheOpeningHandler) {
    QtPopupMenu menu;
    ImageList images;
    images.images = {Bitmap(16, 16, 0xFFFF0000u), Bitmap(16, 16, 0xFF00FF00u)};
    menu.setImages(images);
    int clicks = 0;
    // The returned numbers are positions that count the separator too, so they also index the list
    // of actions below.
    const int z1 = menu.addItem("常に前面表示(&Z)", 0, [&] { ++clicks; });
    const int n1 = menu.addItem("-", kNoImage, nullptr);
    const int exit1 = menu.addItem("VUメーターの終了(&X)", 1, nullptr);
    EXPECT_EQ(n1, 1);
    // These pointers are kept across the popup. Captions must be changed on the existing actions,
    // since rebuilding the menu would leave the later checks with stale pointers.
    const QList<QAction*> actions = menu.menu().actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[n1]->isSeparator());
    EXPECT_EQ(actions[exit1]->text(), QString("VUメーターの終了(&X)"));
    EXPECT_FALSE(actions[z1]->icon().isNull());

    // The opening handler rewrites a caption before the menu shows, and that caption shows.
    bool visibleDuringHandler = true;
    menu.onPopup = [&] {
        visibleDuringHandler = menu.menu().isVisible();
        menu.setCaption(z1, "常に前面表示ON(&N)");
        menu.setImageIndex(z1, 1);
    };
    // The call returns with the menu still open, so the test can go on to inspect it; a blocking
    // popup would hang here.
    menu.popup(10, 20);
    EXPECT_FALSE(visibleDuringHandler);
    EXPECT_TRUE(menu.menu().isVisible());
    EXPECT_EQ(menu.caption(z1), "常に前面表示ON(&N)");
    EXPECT_EQ(actions[z1]->text(), QString("常に前面表示ON(&N)"));
    EXPECT_EQ(menu.imageIndex(z1), 1);
    EXPECT_EQ(menu.menu().pos(), QPoint(10, 20));

    actions[z1]->trigger();
    EXPECT_EQ(clicks, 1);
    menu.menu().hide();
}

TEST(QtTextWindowTest, ReadOnlyUnwrappedWithBothScrollBarsFromTheFirstLine) {
    QtForm owner(FormOptions{"Form1", 868, 751});
    TextWindowOptions options;
    options.caption = "Ondravelt";
    options.clientWidth = 550;
    options.clientHeight = 699;
    options.fontName = "Tahoma";
    options.fontHeight = -13;
    // At 13 pixels an em, 80 lines of over 200 characters overflow the 550 by 699 window both
    // ways, so the zero scroll positions checked later mean something.
    for (int i = 1; i <= 80; ++i) options.lines.push_back("line " + std::to_string(i) + std::string(200, 'x'));
    QtTextWindow help(owner.widget(), options);

    EXPECT_FALSE(help.visible());
    EXPECT_EQ(help.dialog().size(), QSize(550, 699));
    // It can be maximised (a window manager maximises only what it may resize), but not made smaller.
    EXPECT_TRUE(help.dialog().windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(help.dialog().minimumSize(), QSize(550, 699));
    EXPECT_GT(help.dialog().maximumSize().height(), 699);
    EXPECT_EQ(help.dialog().parentWidget(), &owner.widget());
    QPlainTextEdit& text = help.textBox();
    EXPECT_TRUE(text.isReadOnly());
    EXPECT_EQ(text.lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(text.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(text.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // One block for each line also shows that no empty line was added at the end.
    EXPECT_EQ(text.document()->blockCount(), 80);
    EXPECT_EQ(text.document()->firstBlock().text().toStdString(), options.lines.front());
    help.dialog().show();
    EXPECT_EQ(text.verticalScrollBar()->value(), 0);
    EXPECT_EQ(text.horizontalScrollBar()->value(), 0);
    help.dialog().hide();
}

TEST(QtTextWindowTest, OnAScreenSmallerThanItFitsTheScreenAndScrollsToTheEnd) {
    QtForm owner(FormOptions{"Form1", 868, 751});
    owner.widget().show();
    const QRect room = owner.widget().screen()->availableGeometry();
    TextWindowOptions options;
    options.caption = "Ondravelt";
    options.clientWidth = room.width() + 300;
    options.clientHeight = room.height() + 200;
    options.fontName = "Tahoma";
    options.fontHeight = -13;
    for (int i = 1; i <= 200; ++i) options.lines.push_back("line " + std::to_string(i) + std::string(300, 'x'));
    QtTextWindow help(owner.widget(), options);
    QPlainTextEdit& text = help.textBox();

    // Moved off the corner, the window has to be shifted as well as shrunk to fit.
    help.dialog().move(room.x() + 40, room.y() + 30);
    help.dialog().show();
    QApplication::processEvents();
    const QRect frame = help.dialog().frameGeometry();
    EXPECT_TRUE(room.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height() << " on " << room.width() << "x" << room.height();
    // Contained in the room and equal to it in size, the frame must cover it exactly, borders
    // included.
    EXPECT_EQ(frame.size(), room.size());
    EXPECT_EQ(help.dialog().minimumSize(), help.dialog().size());  // its smallest is the fitted size

    text.verticalScrollBar()->setValue(text.verticalScrollBar()->maximum());
    QTextCursor end(text.document());
    end.movePosition(QTextCursor::End);
    // cursorRect is in viewport coordinates, so a rectangle between 0 and the viewport's height
    // means that the last line can be scrolled fully into view.
    const QRect last = text.cursorRect(end);
    EXPECT_GE(last.top(), 0);
    EXPECT_LE(last.bottom(), text.viewport()->height());
    help.dialog().hide();

    // A window that fits keeps the size it was given.
    options.clientWidth = 300;
    options.clientHeight = 200;
    QtTextWindow small(owner.widget(), options);
    // This window is never shown, so the fitting is called directly.
    small.fitOntoScreen();
    EXPECT_EQ(small.dialog().size(), QSize(300, 200));
}

TEST(QtImageMouse, PressesMovesAndTheRightReleaseOpeningTheMenu) {
    QtForm form(FormOptions{"Form1", 868, 751});
    QtImage image(form.widget(), 0, 0, 100, 100);
    QtPopupMenu menu;
    menu.addItem("x", kNoImage, nullptr);
    image.setPopupMenu(&menu);
    std::vector<std::tuple<MouseButton, ShiftState, int, int>> downs;
    std::vector<std::tuple<ShiftState, int, int>> moves;
    image.onMouseDown = [&](MouseButton b, ShiftState s, int x, int y) { downs.emplace_back(b, s, x, y); };
    image.onMouseMove = [&](ShiftState s, int x, int y) { moves.emplace_back(s, x, y); };
    form.show();
    // childAt skips hidden children, so the form has to be shown before the image's widget can be
    // found.
    QWidget* widget = form.widget().childAt(30, 40);
    ASSERT_NE(widget, nullptr);

    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        // The image sits at 0,0 in the form, so one point serves as the widget's position and,
        // mapped through the form, as the global one. Shift is held in every event and must appear
        // in each reported state.
        QMouseEvent event(type, at, form.widget().mapToGlobal(at), button, held, Qt::ShiftModifier);
        // sendEvent runs the handlers before it returns, so the results can be checked without an
        // event loop and the event can live on the stack.
        QCoreApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, {30, 40}, Qt::LeftButton, Qt::LeftButton);
    // A move names no button of its own; the held set alone says that the left one is down. A
    // release is the reverse, naming a button that is no longer held.
    send(QEvent::MouseMove, {31, 40}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {31, 40}, Qt::LeftButton, Qt::NoButton);
    // A left release must leave the menu closed; only then does the right click show which button
    // opens it.
    EXPECT_FALSE(menu.menu().isVisible());
    send(QEvent::MouseButtonPress, {20, 20}, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, {20, 20}, Qt::RightButton, Qt::NoButton);

    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0], std::make_tuple(MouseButton::Left, kLeftButton | kShiftKey, 30, 40));
    EXPECT_EQ(downs[1], std::make_tuple(MouseButton::Right, kRightButton | kShiftKey, 20, 20));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], std::make_tuple(kLeftButton | kShiftKey, 31, 40));
    EXPECT_TRUE(menu.menu().isVisible());
    EXPECT_EQ(menu.menu().pos(), form.widget().mapToGlobal(QPoint(20, 20)));
    menu.menu().hide();
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform while QApplication is constructed, so the variable must be set first.
    // The application must in turn exist before any test creates a widget.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
