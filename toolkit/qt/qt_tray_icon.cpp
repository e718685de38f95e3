#include "toolkit/qt/qt_tray_icon.h"

#include <QCursor>
#include <QPixmap>

#include "toolkit/popup_menu.h"
#include "toolkit/qt/qimage_conversion.h"

namespace tk::qt {

QtTrayIcon::QtTrayIcon() {
    // No context menu is handed to Qt: the menu opens through popup() so that the program's press
    // handler runs first, as on Windows, and the same QMenu serves the dial and the tray.
    QObject::connect(&tray_, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) { activated(reason); });
}

QtTrayIcon::~QtTrayIcon() { tray_.hide(); }

void QtTrayIcon::setIcon(const Bitmap& icon) { tray_.setIcon(QIcon(QPixmap::fromImage(toQImage(icon, Alpha::Use)))); }

void QtTrayIcon::setHint(const std::string& hint) { tray_.setToolTip(QString::fromStdString(hint)); }

void QtTrayIcon::setVisible(bool visible) { tray_.setVisible(visible); }

void QtTrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
    const QPoint at = QCursor::pos();
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            // A press of the left button (some StatusNotifierItem hosts send it on release).
            if (onMouseDown) onMouseDown(MouseButton::Left, ssLeft, at.x(), at.y());
            break;
        case QSystemTrayIcon::MiddleClick:
            if (onMouseDown) onMouseDown(MouseButton::Middle, ssMiddle, at.x(), at.y());
            break;
        case QSystemTrayIcon::Context:
            if (onMouseDown) onMouseDown(MouseButton::Right, ssRight, at.x(), at.y());
            if (menu_) menu_->popup(at.x(), at.y());
            break;
        case QSystemTrayIcon::DoubleClick:  // the second press of a double click toggles nothing
        case QSystemTrayIcon::Unknown:
            break;
    }
}

}  // namespace tk::qt
