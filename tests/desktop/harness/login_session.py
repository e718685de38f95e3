"""What a login session gives a desktop shell besides its display: a home and a runtime folder
of its own (mode 700), a session bus that starts the services the shell asks for (with the
session's environment), and a stand-in system bus (a second bus daemon: the shells ask it for
logind and the like, find nothing, and go on)."""

import os
import time

from .bus import CONFIG as BUS_CONFIG, SessionBus
from .processes import Process

# The session bus of a real login: services are started on demand from the standard folders.
ACTIVATING_CONFIG = BUS_CONFIG.replace("<auth>EXTERNAL</auth>",
                                       "<auth>EXTERNAL</auth>\n  <standard_session_servicedirs/>")


class LoginSession:
    def __init__(self, folder, env):
        """Starts the buses; env is what the session's programs (and so the bus's services) get
        besides the folders and buses, and this process's environment without its displays."""
        self.folder = folder
        self.home = os.path.join(folder, "home")
        self.runtime = os.path.join(folder, "run")
        os.makedirs(self.home, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env.update({**env, "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
                    "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
                    "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
                    "XDG_CACHE_HOME": os.path.join(self.home, ".cache")})
        self.processes = []
        self.system_bus = self._bus("system-bus", BUS_CONFIG)
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self.system_bus.address
        self.session_bus = self._bus("session-bus", ACTIVATING_CONFIG)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.session_bus.address

    def _bus(self, name, config_text):
        socket = os.path.join(self.folder, f"{name}.socket")
        config = os.path.join(self.folder, f"{name}.conf")
        with open(config, "w") as out:
            out.write(config_text.format(socket=socket))
        process = Process(name, ["dbus-daemon", f"--config-file={config}", "--nofork", "--nopidfile"], self.folder,
                          env=self.env)
        self.processes.append(process)
        deadline = time.monotonic() + 10
        while not os.path.exists(socket):
            if time.monotonic() > deadline or not process.running():
                raise RuntimeError(f"dbus-daemon did not start (see {process.log_path})")
            time.sleep(0.02)  # a socket file: nothing to wait on but its appearance
        return SessionBus.existing(f"unix:path={socket}")

    def stop(self):
        for process in reversed(self.processes):
            process.stop()
        self.processes = []
