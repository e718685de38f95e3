// The notification-area icon on Qt (StatusNotifierItem or XEmbed, whichever the desktop has).
#pragma once

#include <QElapsedTimer>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

#include "toolkit/qt/tray_host_watch.h"
#include "toolkit/tray_icon.h"

namespace tk::qt {

class QtTrayIcon final : public TrayIcon {
public:
    QtTrayIcon();
    ~QtTrayIcon() override;

    void setIcon(const Bitmap& icon) override;
    void setHint(const std::string& hint) override;
    void setPopupMenu(PopupMenu* menu) override;
    void setVisible(bool visible) override;
    bool hostAvailable() const override;

private:
    // Sees the program's windows being minimised and restored, to poll for an XEmbed tray only
    // while one of them is minimised (the X server tells nobody who does not ask when it goes).
    class MinimisedWatch final : public QObject {
    public:
        explicit MinimisedWatch(QtTrayIcon& tray) : tray_(tray) {}
        bool eventFilter(QObject* watched, QEvent* event) override;

    private:
        QtTrayIcon& tray_;
    };

    void activated(QSystemTrayIcon::ActivationReason reason);
    bool secondClickOfDouble();
    void pollWhileMinimised();
    void checkHost();

    QSystemTrayIcon tray_;
    PopupMenu* menu_ = nullptr;
    QMenu* contextMenu_ = nullptr;  // menu_'s QMenu, handed to Qt; owned by menu_
    TrayHostWatch hostWatch_{[this] { checkHost(); }};
    bool hostAvailable_ = false;
    QElapsedTimer lastClick_;  // since the last left click on the icon
    bool lastClickWasSecond_ = false;
    QTimer hostPoll_;
    MinimisedWatch minimisedWatch_{*this};
};

}  // namespace tk::qt
