// The dial's image control on Qt: a child widget that shows its own 32-bit picture 1:1. Text is
// drawn with QPainter; lines with the toolkit's own rasteriser, so the needles have exactly the
// pixels the other backends give them.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "toolkit/image.h"
#include "toolkit/drawing/line_raster.h"
#include "toolkit/qt/x11_blit.h"

namespace tk::qt {

class QtPopupMenu;
class QtImage;

class ImageCanvas final : public Canvas {
public:
    ImageCanvas(Bitmap& picture, QImage& view) : picture_(picture), view_(view) {}

    void setFont(const Font& font) override;
    void setBrushStyle(BrushStyle style) override { brushStyle_ = style; }
    void textOut(int x, int y, const std::string& text) override;
    void setPen(const Pen& pen) override { pen_ = pen; }
    void moveTo(int x, int y) override { position_ = QPoint(x, y); }
    void lineTo(int x, int y) override;

private:
    Bitmap& picture_;
    QImage& view_;  // the same pixels, for QPainter
    Font font_;
    QFont qfont_;
    BrushStyle brushStyle_ = BrushStyle::Solid;
    Pen pen_;
    QPoint position_;
    RoundLineRaster raster_;
};

// The face name and pixel size Qt needs for a toolkit font: a positive height is the cell height
// (ascent + descent), a negative one the character height (the em), as with Windows fonts.
QFont toQFont(const Font& font);

class ImageWidget final : public QWidget {
public:
    ImageWidget(QtImage& image, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QtImage& image_;
};

class QtImage final : public Image {
public:
    QtImage(QWidget& parent, int x, int y, int width, int height);
    ~QtImage() override;

    int width() const override { return width_; }
    int height() const override { return height_; }
    void assignPicture(const Bitmap& picture) override;
    Canvas& canvas() override;
    void repaint(PictureVersion version) override;
    bool copyPicture(Bitmap& out) const override;
    void restorePicture(const Bitmap& copy) override;
    void setPopupMenu(PopupMenu* menu) override { menu_ = menu; }

    // The picture as shown: a QImage over the image's own pixels.
    const QImage& picture() const { return view_; }
    PopupMenu* popupMenu() const { return menu_; }

private:
    void resizePicture(int width, int height);

    int width_;
    int height_;
    Bitmap picture_;
    QImage view_;
    ImageCanvas canvas_{picture_, view_};
    PopupMenu* menu_ = nullptr;
    QPointer<ImageWidget> widget_;  // owned by the parent widget, which may go first
    X11Blit blit_;
};

}  // namespace tk::qt
