#include "toolkit/qt/qt_form.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QRegion>
#include <QWindow>

#include "toolkit/qt/elliptic_region.h"
#include "toolkit/qt/mouse_input.h"
#include "toolkit/qt/x11_compositing.h"
#include "toolkit/qt/x11_window_state.h"

namespace tk::qt {

FormWidget::FormWidget(QtForm& form) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), form_(form) {
    // The keyboard's menu key opens nothing; the dial opens its menu itself on a right release.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

void FormWidget::closeEvent(QCloseEvent* event) {
    // The program decides whether and how it closes (it writes its settings first).
    event->ignore();
    if (form_.onCloseRequest) form_.onCloseRequest();
}

void FormWidget::mousePressEvent(QMouseEvent* event) {
    if (form_.onMouseDown) {
        const QPoint p = event->position().toPoint();
        form_.onMouseDown(mouseButtonOf(event->button()), shiftStateOf(*event), p.x(), p.y());
    }
}

void FormWidget::mouseMoveEvent(QMouseEvent* event) {
    if (form_.onMouseMove) {
        const QPoint p = event->position().toPoint();
        form_.onMouseMove(shiftStateOf(*event), p.x(), p.y());
    }
}

QtForm::QtForm(const FormOptions& options) : widget_(std::make_unique<FormWidget>(*this)) {
    widget_->setWindowTitle(QString::fromStdString(options.caption));
    widget_->resize(options.clientWidth, options.clientHeight);
    widget_->setMouseTracking(true);
    // A compositor may draw the whole window rectangle, shape or not (XWayland's does): there the
    // window gets an alpha channel, and the pixels outside the disc are transparent. It must be
    // chosen before the native window exists. Without a compositor the window stays as it was.
    if (compositingManagerRuns()) widget_->setAttribute(Qt::WA_TranslucentBackground);
}

QtForm::~QtForm() = default;

int QtForm::top() const { return widget_->pos().y(); }
int QtForm::left() const { return widget_->pos().x(); }
void QtForm::setTop(int top) { widget_->move(widget_->pos().x(), top); }
void QtForm::setLeft(int left) { widget_->move(left, widget_->pos().y()); }

WindowState QtForm::windowState() const {
    const Qt::WindowStates states = widget_->windowState();
    if (states & Qt::WindowMinimized) return WindowState::Minimized;
    if (states & Qt::WindowMaximized) return WindowState::Maximized;
    return WindowState::Normal;
}

void QtForm::setWindowState(WindowState state) {
    if (!widget_->isVisible()) mapWindow();
    switch (state) {
        case WindowState::Minimized: widget_->showMinimized(); break;
        case WindowState::Maximized: widget_->showMaximized(); break;
        case WindowState::Normal: widget_->showNormal(); break;
    }
}

void QtForm::setEllipticRegion(int left, int top, int right, int bottom) {
    QRegion region;
    for (const RegionRow& row : ellipticRegionRows(left, top, right, bottom)) {
        region += QRect(row.left, row.y, row.right - row.left, 1);
    }
    widget_->setMask(region);
    // Nothing outside the region is ever drawn or hit, so the window need not be larger: a
    // smaller top-level keeps the backing store at the dial's size instead of megabytes.
    widget_->resize(right, bottom);
}

void QtForm::showWindow(bool show) {
    if (show) {
        mapWindow();
    } else {
        widget_->hide();
    }
}

unsigned QtForm::exStyle() const { return topMost_ ? (exStyle_ | kExTopmost) : (exStyle_ & ~unsigned{kExTopmost}); }

void QtForm::setExStyle(unsigned style) {
    // As with Windows, the top-most bit changes only through setTopMost.
    const bool wasTool = isToolWindow();
    exStyle_ = style & ~unsigned{kExTopmost};
    if (isToolWindow() != wasTool) setSkipTaskbar(*widget_, isToolWindow());
}

bool QtForm::isToolWindow() const { return (exStyle_ & kExToolWindow) && !(exStyle_ & kExAppWindow); }

void QtForm::mapWindow() {
    if (widget_->isVisible()) return;
    widget_->winId();  // the native window must exist to carry the states before it maps
    setSkipTaskbar(*widget_, isToolWindow());
    widget_->show();
}

void QtForm::setTopMost(bool topMost) {
    topMost_ = topMost;
    Qt::WindowFlags flags = widget_->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, topMost);
    // QWidget::setWindowFlags would re-create the native window and lose its EWMH states; the
    // QWindow changes the existing one in place. The widget is told without touching the window.
    widget_->overrideWindowFlags(flags);
    widget_->winId();
    widget_->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, topMost);
    if (!widget_->isVisible()) {
        widget_->setAttribute(Qt::WA_ShowWithoutActivating, true);
        mapWindow();
        widget_->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
}

void QtForm::releaseCapture() {
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}

void QtForm::systemMove(int /*x*/, int /*y*/) {
    // The window manager takes the pointer from where it is now, which is where (x, y) was pressed.
    if (QWindow* window = widget_->windowHandle()) window->startSystemMove();
}

void QtForm::show() {
    mapWindow();
    widget_->raise();
    if (onShow) onShow();
}

bool QtForm::visible() const { return widget_->isVisible(); }

}  // namespace tk::qt
