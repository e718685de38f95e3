#include "toolkit/qt/qt_form.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QRegion>
#include <QWindow>

#include "toolkit/qt/elliptic_region.h"
#include "toolkit/qt/mouse_input.h"
#include "toolkit/qt/x11_selections.h"
#include "toolkit/qt/x11_window_state.h"

namespace tk::qt {

namespace {

// How long the window manager has to minimise the window before the window is withdrawn instead.
// It answers the request at once; the time is for a busy machine.
constexpr int kIconifyGraceMs = 500;

}  // namespace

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
    // Minimum = maximum size: i3 and sway float such a window instead of tiling it.
    widget_->setFixedSize(options.clientWidth, options.clientHeight);
    widget_->setMouseTracking(true);
    // A compositor may draw the whole window rectangle, shape or not (XWayland's does): there the
    // window gets an alpha channel, and the pixels outside the disc are transparent. It must be
    // chosen before the native window exists. Without a compositor the window stays as it was.
    if (compositingManagerRuns()) widget_->setAttribute(Qt::WA_TranslucentBackground);
    iconifyCheck_.setSingleShot(true);
    iconifyCheck_.setInterval(kIconifyGraceMs);
    QObject::connect(&iconifyCheck_, &QTimer::timeout, [this] { withdrawIfNotIconic(); });
}

QtForm::~QtForm() = default;

// The place is the dial's own, not its frame's: a window manager that frames it anyway
// (herbstluftwm, awesome's border) puts the frame around a window placed at its own corner, since
// Qt asks for static gravity when a window is placed by its geometry; one that ignores gravity
// puts the window itself at the place asked. Either way a place read and set again stays put.
QPoint QtForm::place() const {
    if (const std::optional<QPoint> shown = nativePlace(*widget_)) return *shown;
    return hiddenAt_ ? *hiddenAt_ : widget_->geometry().topLeft();
}

int QtForm::top() const { return place().y(); }
int QtForm::left() const { return place().x(); }
void QtForm::setTop(int top) { widget_->setGeometry(QRect(QPoint(left(), top), widget_->size())); }
void QtForm::setLeft(int left) { widget_->setGeometry(QRect(QPoint(left, top()), widget_->size())); }

WindowState QtForm::windowState() const {
    if (withdrawn_) return WindowState::Minimized;
    const Qt::WindowStates states = widget_->windowState();
    if (states & Qt::WindowMinimized) return WindowState::Minimized;
    if (states & Qt::WindowMaximized) return WindowState::Maximized;
    return WindowState::Normal;
}

void QtForm::setWindowState(WindowState state) {
    const bool wasWithdrawn = withdrawn_;
    if (withdrawn_) {
        if (state == WindowState::Minimized) return;
        withdrawn_ = false;
        // Mapped as it is, a window Qt holds minimised would ask to start iconic.
        widget_->setWindowState(widget_->windowState() & ~Qt::WindowMinimized);
    }
    const std::optional<QPoint> hiddenAt = hiddenAt_;
    if (!widget_->isVisible()) mapWindow();
    switch (state) {
        case WindowState::Minimized:
            if (!hiddenAt_) hiddenAt_ = place();
            widget_->showMinimized();
            iconifyCheck_.start();
            return;
        case WindowState::Maximized: widget_->showMaximized(); break;
        case WindowState::Normal: widget_->showNormal(); break;
    }
    // Back where it was: herbstluftwm restores a minimised window elsewhere once Qt has made its
    // native window anew (stay on top on and off).
    if (hiddenAt) placement_.mapping(*hiddenAt);
    hiddenAt_.reset();
    // GNOME Shell (mutter 43) maps a window it had withdrawn without the skip states written
    // on it before the map, and gives it a taskbar entry: asked for again, now that it is mapped.
    if (wasWithdrawn) setSkipTaskbar(*widget_, isToolWindow());
    bringOwnedBack();
}

void QtForm::takeOwnedOffScreen() {
    // Unmapped only: hidden through Qt, a modal window would end its loop and close.
    for (QWidget* owned : widget_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!owned->isWindow() || !owned->isVisible()) continue;
        const std::optional<QPoint> place = nativePlace(*owned);
        if (place && setNativeMapped(*owned, false)) withdrawnWithIt_.push_back({owned, *place});
    }
}

void QtForm::bringOwnedBack() {
    // Back above their owner and where they were (bspwm would centre them, i3 shift them by its
    // title bar), those Qt still holds shown (one closed meanwhile stays closed).
    for (const OwnedOffScreen& owned : withdrawnWithIt_) {
        if (!owned.window || !owned.window->isVisible()) continue;
        setNativeMapped(*owned.window, true);
        requestNativePosition(*owned.window, owned.place, true);
    }
    withdrawnWithIt_.clear();
}

void QtForm::PlacementWatch::mapping(QPoint place) {
    // The form's place for it, which the native window need not have: a window manager leaves a
    // window it withdrew wherever it likes (i3 at its frame's corner, or off the screen). (Qt's
    // scaling is off: its pixels are the display's.)
    place_ = place;
    if (!requestNativePosition(widget_, place_)) return;
    widget_.windowHandle()->installEventFilter(this);  // once: a second install replaces the first
    active_ = true;
}

bool QtForm::PlacementWatch::eventFilter(QObject* watched, QEvent* event) {
    // i3 puts a floating window's frame at the place asked, the window inside it below the title
    // bar, and then takes the frame away for the Motif hint, which leaves the window off by the
    // title bar's height. Asked again once the window manager has mapped it (its placement is
    // done by then), it moves the window itself there; other window managers have it there
    // already. Only once: a later move is the user's.
    if (active_ && event->type() == QEvent::Expose && watched == widget_.windowHandle() &&
        widget_.windowHandle()->isExposed()) {
        active_ = false;
        requestNativePosition(widget_, place_);
    }
    return false;
}

void QtForm::withdrawIfNotIconic() {
    if (!widget_->isMinimized() || !widget_->isVisible()) return;
    // sway may call the window iconic and still show it (with the help window open it does):
    // what counts is that it left the screen.
    const WmState state = wmState(*widget_);
    if (state == WmState::Normal || (state == WmState::Iconic && nativeViewable(*widget_))) {
        withdrawn_ = true;
        widget_->hide();
    }
    // The windows it owns leave with it, where the window manager left them on the screen
    // (herbstluftwm and awesome minimise the owner alone).
    takeOwnedOffScreen();
}

void QtForm::setEllipticRegion(int left, int top, int right, int bottom) {
    QRegion region;
    for (const RegionRow& row : ellipticRegionRows(left, top, right, bottom)) {
        region += QRect(row.left, row.y, row.right - row.left, 1);
    }
    widget_->setMask(region);
    // Nothing outside the region is ever drawn or hit, so the window need not be larger: a
    // smaller top-level keeps the backing store at the dial's size instead of megabytes.
    widget_->setFixedSize(right, bottom);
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
    if (isToolWindow() == wasTool) return;
    setSkipTaskbar(*widget_, isToolWindow());
    setUtilityType(*widget_, isToolWindow());
}

bool QtForm::isToolWindow() const { return (exStyle_ & kExToolWindow) && !(exStyle_ & kExAppWindow); }

void QtForm::mapWindow() {
    if (widget_->isVisible()) return;
    widget_->winId();  // the native window must exist to carry the states before it maps
    setSkipTaskbar(*widget_, isToolWindow());
    setUtilityType(*widget_, isToolWindow());
    selfMove_.watch();
    placement_.mapping(place());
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
    // Qt writes the window's types afresh with its flags.
    setUtilityType(*widget_, isToolWindow());
    // A withdrawn meter stays off the screen until it is shown again.
    if (!widget_->isVisible() && !withdrawn_) {
        widget_->setAttribute(Qt::WA_ShowWithoutActivating, true);
        mapWindow();
        widget_->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
}

void QtForm::releaseCapture() {
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}

void QtForm::systemMove(int x, int y) {
    // The window manager takes the pointer from where it is now, which is where (x, y) was pressed.
    QWindow* window = widget_->windowHandle();
    if (window && window->startSystemMove()) return;
    selfMove_.start(widget_->mapToGlobal(QPoint(x, y)));
}

void QtForm::SelfMove::watch() { widget_.windowHandle()->installEventFilter(this); }

void QtForm::SelfMove::start(QPoint pointer) {
    active_ = true;
    pointerFrom_ = pointer;
    windowFrom_ = nativePlace(widget_).value_or(widget_.geometry().topLeft());
}

bool QtForm::SelfMove::eventFilter(QObject*, QEvent* event) {
    if (!active_) return false;
    switch (event->type()) {
        case QEvent::MouseMove: {
            // The press's implicit grab keeps the pointer's events coming here while the button is
            // down, wherever the pointer goes.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (!(mouse->buttons() & Qt::LeftButton)) {
                active_ = false;
                return false;
            }
            const QPoint travel = mouse->globalPosition().toPoint() - pointerFrom_;
            requestNativePosition(widget_, windowFrom_ + travel);
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) active_ = false;
            return false;
        default: return false;
    }
}

void QtForm::show() {
    mapWindow();
    widget_->raise();
    if (onShow) onShow();
}

bool QtForm::visible() const { return widget_->isVisible(); }

}  // namespace tk::qt
