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
      text_(new QPlainTextEdit(&dialog_)) {
    dialog_.setWindowTitle(QString::fromStdString(options.caption));
    // Modal for its owner only: the tray icon and its menu keep working while the help is open.
    dialog_.setWindowModality(Qt::WindowModal);
    dialog_.setFixedSize(options.clientWidth, options.clientHeight);

    auto* layout = new QVBoxLayout(&dialog_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(text_);

    QStringList lines;
    for (const std::string& line : options.lines) lines << QString::fromStdString(line);
    text_->setPlainText(lines.join(QLatin1Char('\n')));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setFont(toQFont(Font{kBlack, options.fontName, options.fontHeight}));
    text_->moveCursor(QTextCursor::Start);
}

QtTextWindow::~QtTextWindow() = default;

void QtTextWindow::setFocus() {
    dialog_.raise();
    dialog_.activateWindow();
}

void QtTextWindow::showModal() { dialog_.exec(); }

}  // namespace tk::qt
