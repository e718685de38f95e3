#include "toolkit/qt/qt_text_window.h"

#include <QEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QTextCursor>
#include <QVBoxLayout>

#include "toolkit/canvas.h"
#include "toolkit/qt/qt_image.h"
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
        return false;
    }

private:
    QtTextWindow& window_;
};

QtTextWindow::QtTextWindow(QWidget& owner, const TextWindowOptions& options)
    : dialog_(&owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      options_(options) {
    dialog_.setWindowTitle(QString::fromStdString(options.caption));
    // Modal for its owner only: the tray icon and its menu keep working while the help is open.
    dialog_.setWindowModality(Qt::WindowModal);
    dialog_.setFixedSize(options.clientWidth, options.clientHeight);
    frameWatch_ = std::make_unique<FrameWatch>(*this);
    dialog_.installEventFilter(frameWatch_.get());
}

QtTextWindow::~QtTextWindow() { dialog_.removeEventFilter(frameWatch_.get()); }

QSize QtTextWindow::frameSize() const { return dialog_.frameGeometry().size() - dialog_.geometry().size(); }

void QtTextWindow::fitOntoScreen() {
    // Hidden, it opens over its owner, on the owner's screen; shown, it stays on its own.
    QWidget* owner = dialog_.parentWidget();
    QScreen* screen = dialog_.isVisible() || !owner ? dialog_.screen() : owner->screen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    const QRect frame = dialog_.frameGeometry();
    fittedFrame_ = frameSize();
    const int frameWidth = fittedFrame_.width();
    const int frameHeight = fittedFrame_.height();
    const Rect fitted =
        fitIntoWorkArea(Rect{frame.x(), frame.y(), options_.clientWidth + frameWidth, options_.clientHeight + frameHeight},
                        Rect{room.x(), room.y(), room.width(), room.height()});
    const QSize size(fitted.width - frameWidth, fitted.height - frameHeight);
    if (dialog_.size() != size) dialog_.setFixedSize(size);
    // Before it is shown, the dialog places itself over its owner and within the screen.
    if (dialog_.isVisible() && (fitted.left != frame.x() || fitted.top != frame.y()))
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
    // every opening unless it is told where to go).
    if (closedAt_) dialog_.setGeometry(QRect(*closedAt_, dialog_.size()));
    fitOntoScreen();
    dialog_.exec();
    closedAt_ = dialog_.geometry().topLeft();
}

}  // namespace tk::qt
