#include "toolkit/qt/qt_tray_icon.h"

#include <algorithm>

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPixmap>
#include <QWidget>

#include "toolkit/popup_menu.h"
#include "toolkit/qt/qimage_conversion.h"
#include "toolkit/qt/qt_popup_menu.h"

namespace tk::qt {

namespace {

// A poll may cost a round trip to the X server or the session bus; once a second is soon enough
// for a minimised meter to come back when its tray goes away.
constexpr int kHostPollMs = 1000;

bool anyWindowMinimised() {
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) { return w->isMinimized(); });
}

}  // namespace

QtTrayIcon::QtTrayIcon() {
    hostAvailable_ = hostWatch_.present();
    hostPoll_.setInterval(kHostPollMs);
    QObject::connect(&hostPoll_, &QTimer::timeout, [this] {
        checkHost();
        pollWhileMinimised();
    });
    qApp->installEventFilter(&minimisedWatch_);
    QObject::connect(&tray_, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) { activated(reason); });
}

QtTrayIcon::~QtTrayIcon() {
    qApp->removeEventFilter(&minimisedWatch_);
    tray_.hide();
}

bool QtTrayIcon::hostAvailable() const {
    // Asked as the menu opens: the answer of the moment, whatever the last poll saw. (Qt's own
    // answer takes a status-notifier watcher's word, which KDE's gives wrong when no host is left.)
    return hostWatch_.present();
}

void QtTrayIcon::checkHost() {
    const bool available = hostWatch_.present();
    if (available == hostAvailable_) return;
    hostAvailable_ = available;
    if (onHostAvailabilityChanged) onHostAvailabilityChanged(available);
}

void QtTrayIcon::pollWhileMinimised() {
    if (!anyWindowMinimised()) {
        hostPoll_.stop();
    } else if (!hostPoll_.isActive()) {
        hostPoll_.start();
        // The host may have gone while nobody was looking; told after the minimising is done.
        QTimer::singleShot(0, &hostPoll_, [this] { checkHost(); });
    }
}

bool QtTrayIcon::MinimisedWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowStateChange && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
        tray_.pollWhileMinimised();
    return false;
}

void QtTrayIcon::setIcon(const Bitmap& icon) { tray_.setIcon(QIcon(QPixmap::fromImage(toQImage(icon, Alpha::Use)))); }

void QtTrayIcon::setHint(const std::string& hint) { tray_.setToolTip(QString::fromStdString(hint)); }

void QtTrayIcon::setVisible(bool visible) { tray_.setVisible(visible); }

void QtTrayIcon::setPopupMenu(PopupMenu* menu) {
    menu_ = menu;
    // A StatusNotifierItem host (Plasma, Xfce's panel, waybar, GNOME's AppIndicator extension)
    // draws the menu itself from what Qt exports over DBusMenu, and Qt exports only the tray's
    // context menu; the host's AboutToShow reaches the QMenu's aboutToShow, so the captions are
    // brought up to date as they are for the dial. An XEmbed tray gets the same QMenu, which Qt
    // opens itself on the right press.
    auto* qtMenu = dynamic_cast<QtPopupMenu*>(menu);
    contextMenu_ = qtMenu ? &qtMenu->menu() : nullptr;
    tray_.setContextMenu(contextMenu_);
}

void QtTrayIcon::activated(QSystemTrayIcon::ActivationReason reason) {
    const QPoint at = QCursor::pos();
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            // A press of the left button (some StatusNotifierItem hosts send it on release).
            if (secondClickOfDouble()) break;
            if (onMouseDown) onMouseDown(MouseButton::Left, kLeftButton, at.x(), at.y());
            break;
        case QSystemTrayIcon::MiddleClick:
            if (onMouseDown) onMouseDown(MouseButton::Middle, kMiddleButton, at.x(), at.y());
            break;
        case QSystemTrayIcon::Context:
            if (onMouseDown) onMouseDown(MouseButton::Right, kRightButton, at.x(), at.y());
            // An XEmbed tray has opened the context menu already; a StatusNotifierItem host that
            // asks for it with ContextMenu instead of drawing the exported one has not.
            if (menu_ && !(contextMenu_ && contextMenu_->isVisible())) menu_->popup(at.x(), at.y());
            break;
        case QSystemTrayIcon::DoubleClick:  // the second press of a double click toggles nothing
            lastClick_.start();
            lastClickWasSecond_ = true;
            break;
        case QSystemTrayIcon::Unknown:
            break;
    }
}

bool QtTrayIcon::secondClickOfDouble() {
    // An XEmbed icon reports a double click's second press as DoubleClick, but a status-notifier
    // host calls Activate for every click: a click that follows a single one within the
    // double-click time is taken for the second of a double click there too.
    const bool second = lastClick_.isValid() && !lastClickWasSecond_ &&
                        lastClick_.elapsed() < QApplication::doubleClickInterval();
    lastClick_.start();
    lastClickWasSecond_ = second;
    return second;
}

}  // namespace tk::qt
