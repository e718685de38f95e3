#include "toolkit/qt/qt_text_window.h"

#include <QEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QTextCursor>
#include <QVBoxLayout>

#include "toolkit/canvas.h"
#include "toolkit/qt/qt_image.h"
#include "toolkit/qt/x11_window_state.h"
#include "toolkit/qt/x11_work_area.h"
#include "toolkit/work_area_fit.h"

namespace tk::qt {

class QtTextWindow::FrameWatch final : public QObject {
public:
    explicit FrameWatch(QtTextWindow& window) : window_(window) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // A move with the same frame is the user's: the window goes where it is put.
        if (event->type() == QEvent::Show || (event->type() == QEvent::Move && window_.frameSize() != window_.fittedFrame_))
            window_.fitOntoScreen();
        // Owned by the dial, it has no taskbar entry of its own (Plasma's task manager gave it
        // one). Asked once the window manager has shown it (its first paint): set before the map,
        // the state would have kwin place it over the dial; asked at the map, before the window
        // manager has taken the window on, it would be lost.
        if (event->type() == QEvent::Show) skipTaskbarDue_ = true;
        if (event->type() == QEvent::Paint && skipTaskbarDue_) {
            skipTaskbarDue_ = false;
            setSkipTaskbar(window_.dialog_, true);
        }
        return false;
    }

private:
    QtTextWindow& window_;
    bool skipTaskbarDue_ = false;
};

QtTextWindow::QtTextWindow(QWidget& owner, const TextWindowOptions& options)
    : dialog_(&owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      options_(options) {
    dialog_.setWindowTitle(QString::fromStdString(options.caption));
    // Modal for its owner only: the tray icon and its menu keep working while the help is open.
    dialog_.setWindowModality(Qt::WindowModal);
    // Window managers maximise only a window they may resize, so its size is not fixed: it opens
    // at its size and cannot be made smaller (its frame can be dragged larger).
    dialog_.setMinimumSize(options.clientWidth, options.clientHeight);
    dialog_.resize(options.clientWidth, options.clientHeight);
    frameWatch_ = std::make_unique<FrameWatch>(*this);
    dialog_.installEventFilter(frameWatch_.get());
}

QtTextWindow::~QtTextWindow() { dialog_.removeEventFilter(frameWatch_.get()); }

QSize QtTextWindow::frameSize() const { return dialog_.frameGeometry().size() - dialog_.geometry().size(); }

void QtTextWindow::fitOntoScreen() {
    // Maximised, the window manager keeps it to the work area, and its normal place is kept.
    if (dialog_.isMaximized()) return;
    // Hidden or not yet placed, it opens beside its owner, on the owner's screen; shown, it stays
    // on its own.
    QWidget* owner = dialog_.parentWidget();
    QScreen* screen = (dialog_.isVisible() && placed_) || !owner ? dialog_.screen() : owner->screen();
    if (!screen) return;
    const QRect roomRect = availableOnScreen(screen->availableGeometry());
    const Rect room{roomRect.x(), roomRect.y(), roomRect.width(), roomRect.height()};
    QRect frame = dialog_.frameGeometry();
    fittedFrame_ = frameSize();
    const int frameWidth = fittedFrame_.width();
    const int frameHeight = fittedFrame_.height();
    const int outerWidth = options_.clientWidth + frameWidth;
    const int outerHeight = options_.clientHeight + frameHeight;
    if (!placed_ && owner) {
        // Its first place: beside the meter, which it would otherwise hide (a dialog opens
        // centred over its owner). Set before it maps, so that window managers that place
        // dialogs themselves take it as the program's; once it is framed, the real frame is
        // allowed for.
        const QRect meter = owner->frameGeometry();
        const Rect beside =
            placeBeside(Rect{meter.x(), meter.y(), meter.width(), meter.height()}, outerWidth, outerHeight, room);
        frame.moveTopLeft(QPoint(beside.left, beside.top));
        dialog_.move(beside.left, beside.top);
        placed_ = dialog_.isVisible() && !fittedFrame_.isEmpty();
    }
    const Rect fitted = fitIntoWorkArea(Rect{frame.x(), frame.y(), outerWidth, outerHeight}, room);
    const QSize size(fitted.width - frameWidth, fitted.height - frameHeight);
    if (dialog_.size() != size) {
        dialog_.setMinimumSize(size);
        dialog_.resize(size);
    }
    if (dialog_.isVisible() && (fitted.left != dialog_.frameGeometry().x() || fitted.top != dialog_.frameGeometry().y()))
        dialog_.move(fitted.left, fitted.top);
}

QPlainTextEdit& QtTextWindow::textBox() {
    if (text_) return *text_;
    // Laid out when first asked for: most runs never open the help, and its text layout and fonts
    // would otherwise stay in the meter's memory all day.
    text_ = new QPlainTextEdit(&dialog_);
    auto* layout = new QVBoxLayout(&dialog_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text_);

    QStringList lines;
    for (const std::string& line : options_.lines) lines << QString::fromStdString(line);
    text_->setPlainText(lines.join(QLatin1Char('\n')));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setFont(toQFont(Font{kBlack, options_.fontName, options_.fontHeight}));
    text_->moveCursor(QTextCursor::Start);
    return *text_;
}

void QtTextWindow::setFocus() {
    dialog_.raise();
    dialog_.activateWindow();
}

void QtTextWindow::showModal() {
    textBox();
    // Opened again, it comes back where it was closed (a dialog centres itself over its owner at
    // every opening unless it is told where to go); closed maximised, it opens maximised again.
    if (closedAt_ && !dialog_.isMaximized()) dialog_.setGeometry(QRect(*closedAt_, dialog_.size()));
    fitOntoScreen();
    dialog_.exec();
    closedAt_ = (dialog_.isMaximized() ? dialog_.normalGeometry() : dialog_.geometry()).topLeft();
}

}  // namespace tk::qt
