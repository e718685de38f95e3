#include "toolkit/qt/qt_image.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>
#include <cstring>

#include "toolkit/drawing/line_raster.h"
#include "toolkit/popup_menu.h"
#include "diagnostics/frame_counters.h"
#include "toolkit/qt/mouse_input.h"
#include "toolkit/qt/qimage_conversion.h"

namespace tk::qt {
namespace {

QColor toQColor(Color rgb) { return QColor::fromRgb(static_cast<QRgb>(rgb | 0xFF000000u)); }

// Windows font names the program asks for, and what Debian's font packages offer in their place
// (the Debian package depends on one of these gothic fonts: cmake/Packaging.cmake).
void registerFontSubstitutes() {
    static const bool registered = [] {
        const QStringList gothic{"IPAGothic", "Noto Sans Mono CJK JP", "VL Gothic", "TakaoGothic"};
        QFont::insertSubstitutions(QStringLiteral("ＭＳ ゴシック"), gothic);
        QFont::insertSubstitutions(QStringLiteral("MS Gothic"), gothic);
        QFont::insertSubstitutions(QStringLiteral("Tahoma"), {"DejaVu Sans", "Liberation Sans", "Noto Sans"});
        return true;
    }();
    (void)registered;
}

}  // namespace

QFont toQFont(const Font& font) {
    registerFontSubstitutes();
    QFont qfont(QString::fromStdString(font.name));
    if (font.height < 0) {
        qfont.setPixelSize(-font.height);
    } else if (font.height > 0) {
        qfont.setPixelSize(font.height);
        // Scale the em so that ascent + descent fill the requested cell.
        const qreal cell = QFontMetricsF(qfont).ascent() + QFontMetricsF(qfont).descent();
        if (cell > 0) qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(font.height * font.height / cell))));
    }
    return qfont;
}

void ImageCanvas::setFont(const Font& font) {
    // The dial sets the same font every frame; building a QFont and its metrics each time is waste.
    if (font.name == font_.name && font.height == font_.height && !qfont_.family().isEmpty()) {
        font_.color = font.color;
        return;
    }
    font_ = font;
    qfont_ = toQFont(font);
}

void ImageCanvas::textOut(int x, int y, const std::string& text) {
    if (view_.isNull()) return;
    QPainter painter(&view_);
    painter.setFont(qfont_);
    const QString qtext = QString::fromStdString(text);
    const QFontMetrics metrics(qfont_);
    if (brushStyle_ == BrushStyle::Solid) {
        painter.fillRect(QRect(x, y, metrics.horizontalAdvance(qtext), metrics.height()), Qt::white);
    }
    painter.setPen(toQColor(font_.color));
    painter.drawText(QPoint(x, y + metrics.ascent()), qtext);
}

void ImageCanvas::lineTo(int x, int y) {
    // Copy mode: the pen's colour replaces the pixels, opaque as every pixel of the picture.
    raster_.fill(picture_, position_.x(), position_.y(), x, y, pen_.width, opaque(pen_.color));
    position_ = QPoint(x, y);
}

ImageWidget::ImageWidget(QtImage& image, QWidget* parent) : QWidget(parent), image_(image) {
    setMouseTracking(true);  // moves without a button arrive too, as they do on Windows
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The picture covers the whole widget: the window's background is not painted under it first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void ImageWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    QWidget* top = window();
    if (top->testAttribute(Qt::WA_TranslucentBackground)) {
        // A see-through window shows the desktop wherever it is not painted opaque: everything
        // outside the window's shape stays transparent.
        painter.fillRect(event->rect(), Qt::transparent);
        if (!top->mask().isEmpty()) painter.setClipRegion(top->mask().translated(-mapTo(top, QPoint(0, 0))));
    }
    if (image_.picture().isNull()) {
        // Nothing drawn yet (no levels): show the window's background, as the erase would have.
        painter.fillRect(event->rect(), palette().window());
        return;
    }
    // One copy of the updated part of our buffer into the window's backing store; RGB32 onto the
    // backing store's RGB32 needs no conversion and no blending.
    painter.drawImage(event->rect(), image_.picture(), event->rect());
    ++diagnostics::frameCounters().painted;
}

void ImageWidget::mousePressEvent(QMouseEvent* event) {
    if (image_.onMouseDown) {
        const QPoint p = event->position().toPoint();
        image_.onMouseDown(mouseButtonOf(event->button()), shiftStateOf(*event), p.x(), p.y());
    }
}

void ImageWidget::mouseMoveEvent(QMouseEvent* event) {
    if (image_.onMouseMove) {
        const QPoint p = event->position().toPoint();
        image_.onMouseMove(shiftStateOf(*event), p.x(), p.y());
    }
}

void ImageWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Windows asks for the context menu when the right button is released over the control.
    if (event->button() == Qt::RightButton && image_.popupMenu() && rect().contains(event->position().toPoint())) {
        const QPoint at = event->globalPosition().toPoint();
        image_.popupMenu()->popup(at.x(), at.y());
    }
}

QtImage::QtImage(QWidget& parent, int x, int y, int width, int height)
    : width_(width), height_(height), widget_(new ImageWidget(*this, &parent)) {
    widget_->setGeometry(x, y, width, height);
    widget_->show();
}

QtImage::~QtImage() {
    // The parent may still be alive: take the widget, which points at this image, away now.
    delete widget_.data();
}

void QtImage::resizePicture(int width, int height) {
    if (picture_.width() == width && picture_.height() == height && !view_.isNull()) return;
    picture_ = Bitmap(width, height, opaque(kWhite));
    view_ = QImage(reinterpret_cast<uchar*>(picture_.data()), width, height, width * 4, QImage::Format_RGB32);
}

void QtImage::assignPicture(const Bitmap& picture) {
    // Same size every frame: the pixels are copied into the buffer already there.
    resizePicture(picture.width(), picture.height());
    const std::size_t count = static_cast<std::size_t>(picture.width()) * picture.height();
    const std::uint32_t* from = picture.data();
    std::uint32_t* to = picture_.data();
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i] | 0xFF000000u;  // the picture's alpha is not shown
}

bool QtImage::copyPicture(Bitmap& out) const {
    // Same size every time: the pixels go into the buffer `out` already has.
    out = picture_;
    return true;
}

void QtImage::restorePicture(const Bitmap& copy) {
    // One of our own pictures (the dial's captioned face, every frame): opaque already, and a
    // plain copy costs a fraction of setting each alpha byte.
    resizePicture(copy.width(), copy.height());
    const std::size_t count = static_cast<std::size_t>(copy.width()) * copy.height();
    std::memcpy(picture_.data(), copy.data(), count * sizeof(std::uint32_t));
}

Canvas& QtImage::canvas() {
    if (view_.isNull()) resizePicture(width_, height_);
    return canvas_;
}

void QtImage::repaint(PictureVersion version) {
    ++diagnostics::frameCounters().drawn;
    if (!widget_) return;
    // Straight into the window where that is a plain copy. Otherwise a paint on the next pass of
    // the event loop, which Qt leaves pending while the window is minimised or covered and then
    // makes from the latest picture.
    if (blit_.show(*widget_, picture_, version))
        ++diagnostics::frameCounters().painted;
    else
        widget_->update();
}

}  // namespace tk::qt
