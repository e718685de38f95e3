#include "toolkit/qt/qt_text_window.h"

#include <QScrollBar>
#include <QStringList>
#include <QTextCursor>
#include <QVBoxLayout>

#include "toolkit/canvas.h"
#include "toolkit/qt/qt_image.h"

namespace tk::qt {

QtTextWindow::QtTextWindow(QWidget& owner, const TextWindowOptions& options)
    : dialog_(&owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      options_(options) {
    dialog_.setWindowTitle(QString::fromStdString(options.caption));
    // Modal for its owner only: the tray icon and its menu keep working while the help is open.
    dialog_.setWindowModality(Qt::WindowModal);
    dialog_.setFixedSize(options.clientWidth, options.clientHeight);
}

QtTextWindow::~QtTextWindow() = default;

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
    dialog_.exec();
}

}  // namespace tk::qt
