// The notification-area icon on Qt (StatusNotifierItem or XEmbed, whichever the desktop has).
#pragma once

#include <QSystemTrayIcon>

#include "toolkit/tray_icon.h"

namespace tk::qt {

class QtTrayIcon final : public TrayIcon {
public:
    QtTrayIcon();
    ~QtTrayIcon() override;

    void setIcon(const Bitmap& icon) override;
    void setHint(const std::string& hint) override;
    void setPopupMenu(PopupMenu* menu) override { menu_ = menu; }
    void setVisible(bool visible) override;

private:
    void activated(QSystemTrayIcon::ActivationReason reason);

    QSystemTrayIcon tray_;
    PopupMenu* menu_ = nullptr;
};

}  // namespace tk::qt
