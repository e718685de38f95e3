// Follows the desktop's tray on the session bus and the X server: tells when a status-notifier
// host, the watcher or kded comes or goes, and says whether a tray is there now.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace tk::qt {

class TrayHostWatch final : public QObject {
    Q_OBJECT

public:
    // onChange runs when a name that may change the answer of present() changes owner.
    explicit TrayHostWatch(std::function<void()> onChange);

    // Whether a tray shows the icon now (asks the bus and the X server).
    bool present() const;

private slots:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    std::function<void()> onChange_;
};

}  // namespace tk::qt
