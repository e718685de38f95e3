#!/usr/bin/python3
"""A stand-in for KDE's status-notifier watcher as kded runs it, on the session bus of
$DBUS_SESSION_BUS_ADDRESS: it owns org.kde.StatusNotifierWatcher and org.kde.kded5, takes items'
registrations, and says a host is registered whether one is or not (as kded's does once a host
has come, and after it has gone).

    kded_watcher_stand_in.py            the watcher, until SIGTERM
    kded_watcher_stand_in.py --host     a host's name (org.kde.StatusNotifierHost-<pid>), until SIGTERM

Prints "ready" once its names are owned."""
import os
import signal
import sys

from gi.repository import Gio, GLib

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
</node>"""


def main():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    items = []

    if "--host" in sys.argv:
        names = [f"org.kde.StatusNotifierHost-{os.getpid()}"]
    else:
        names = ["org.kde.StatusNotifierWatcher", "org.kde.kded5"]

        def call(conn, sender, path, iface, method, params, invocation):
            if method == "RegisterStatusNotifierItem":
                service = params.unpack()[0]
                items.append(service if service.startswith(":") or "." in service.split("/")[0] else sender + service)
                conn.emit_signal(None, path, iface, "StatusNotifierItemRegistered", GLib.Variant("(s)", (items[-1],)))
            invocation.return_value(None)

        def get(conn, sender, path, iface, prop):
            return {"RegisteredStatusNotifierItems": GLib.Variant("as", items),
                    "IsStatusNotifierHostRegistered": GLib.Variant("b", True),
                    "ProtocolVersion": GLib.Variant("i", 0)}[prop]

        info = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
        bus.register_object("/StatusNotifierWatcher", info.interfaces[0], call, get, None)

    for name in names:
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                              "RequestName", GLib.Variant("(su)", (name, 4)), GLib.VariantType("(u)"),
                              Gio.DBusCallFlags.NONE, -1, None)
        if reply.unpack()[0] != 1:
            sys.exit(f"{name} is owned already")
    print("ready", flush=True)
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
    loop.run()


if __name__ == "__main__":
    main()
