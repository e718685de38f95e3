/*
 * Gathers what the session bus and the X server say about a tray and leaves the verdict to
 * trayHostPresent(). present() asks afresh on every call and stores nothing; NameOwnerChanged only
 * runs onChange_, which has to call present() itself to learn the new answer.
 */
#include "toolkit/qt/tray_host_watch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <utility>

#include "toolkit/qt/tray_host_presence.h"
#include "toolkit/qt/x11_selections.h"

namespace tk::qt {
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
// A watcher that does not answer is taken for none; the menu waits at most this long.
constexpr int kBusTimeoutMs = 500;

// Empty when the name has no owner or the call fails, so rule that out before comparing two
// owners.
QString ownerOf(QDBusConnectionInterface& bus, const QString& name) {
    const QDBusReply<QString> owner = bus.serviceOwner(name);
    return owner.isValid() ? owner.value() : QString();
}

bool watcherClaimsHost(const QDBusConnection& bus) {
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kBusTimeoutMs);
    // A timeout arrives as an error message, so it ends here as no claim.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

}  // namespace

TrayHostWatch::TrayHostWatch(std::function<void()> onChange) : onChange_(std::move(onChange)) {
    // The signal is matched by this text at run time: the slot's name and its three string
    // parameters must stay in step with it.
    QDBusConnection::sessionBus().connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                          QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                                          this, SLOT(nameOwnerChanged(QString, QString, QString)));
}

bool TrayHostWatch::present() const {
    TraySightings seen;
    seen.xembedTray = xembedTrayRuns();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a bus connection the XEmbed sighting alone decides.
    if (QDBusConnectionInterface* names = bus.isConnected() ? bus.interface() : nullptr) {
        const QDBusReply<QStringList> owned = names->registeredServiceNames();
        if (owned.isValid()) {
            for (const QString& name : owned.value()) {
                if (concernsTrayHost(name.toStdString())) seen.busNames.push_back(name.toStdString());
            }
        }
        const QString watcher = ownerOf(*names, kWatcher);
        if (!watcher.isEmpty()) {
            seen.watcherClaimsHost = watcherClaimsHost(bus);
            // Names held by one connection have the same unique owner: if the watcher and kded6
            // both give :1.20, the watcher runs in kded. The check for an empty owner keeps two
            // unowned names from passing as equal.
            seen.watcherInKded = watcher == ownerOf(*names, QStringLiteral("org.kde.kded5")) ||
                                 watcher == ownerOf(*names, QStringLiteral("org.kde.kded6"));
        }
    }
    return trayHostPresent(seen);
}

void TrayHostWatch::nameOwnerChanged(const QString& name, const QString&, const QString&) {
    // The owners are ignored, so a name gained and a name lost are reported alike.
    if (onChange_ && concernsTrayHost(name.toStdString())) onChange_();
}

}  // namespace tk::qt
