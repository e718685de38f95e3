"""A session bus of the tests' own that starts no services: a tray host on the user's bus (a real
desktop's) must not take the meter's icon, and nothing runs that the tests would not end."""

import os
import re
import time

from .processes import Process, run

CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class SessionBus:
    def __init__(self, folder, name="dbus"):
        socket = os.path.join(folder, f"{name}.socket")
        config = os.path.join(folder, f"{name}.conf")
        with open(config, "w") as out:
            out.write(CONFIG.format(socket=socket))
        self.process = Process(name, ["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile"], folder)
        self.address = f"unix:path={socket}"
        deadline = time.monotonic() + 10
        while not os.path.exists(socket):
            if time.monotonic() > deadline or not self.process.running():
                raise RuntimeError(f"dbus-daemon did not start (see {self.process.log_path})")
            time.sleep(0.02)  # a socket file: nothing to wait on but its appearance
        self.env = {"DBUS_SESSION_BUS_ADDRESS": self.address}
        self.user = []  # a command that runs the calls as the bus's user

    @classmethod
    def existing(cls, address):
        """A bus someone else started (its process theirs to end)."""
        bus = cls.__new__(cls)
        bus.process = None
        bus.address = address
        bus.env = {"DBUS_SESSION_BUS_ADDRESS": address}
        bus.user = []
        return bus

    def call(self, env, destination, path, method, *args, check=True):
        """gdbus's reply, as it prints it: (<true>,)"""
        return run([*self.user, "gdbus", "call", "--session", "-d", destination, "-o", path, "-m", method, *args],
                   {**env, **self.env}, check=check)

    def has_owner(self, env, name):
        reply = self.call(env, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus.NameHasOwner", name, check=False)
        return "true" in reply

    def get(self, env, destination, path, interface, prop, check=True):
        return self.call(env, destination, path, "org.freedesktop.DBus.Properties.Get", interface, prop, check=check)

    def connection_pid(self, env, service):
        reply = self.call(env, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                          "org.freedesktop.DBus.GetConnectionUnixProcessID", service, check=False)
        match = re.search(r"uint32 (\d+)", reply)
        return int(match.group(1)) if match else None

    def stop(self):
        if self.process:
            self.process.stop()
