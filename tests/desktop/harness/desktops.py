"""The desktops the meter is tested on: a window manager and its tray, started on a display of the
tests' own with a session bus of its own. Each class says what its desktop does with the meter's
windows; the tests read that instead of asking which desktop runs. A desktop is added as one
class here, listed in DESKTOPS."""

import os
import shutil

from Xlib import Xatom

from .bus import SessionBus
from .processes import Process, run

MINIMISE = "minimise"  # a hidden dial is iconic, and comes back where it was
WITHDRAW = "withdraw"  # a window manager without a minimised state: the dial is unmapped
XEMBED = "xembed"  # the meter's icon is its own window embedded in the tray
SNI = "sni"  # a status-notifier host draws the icon and the menu the meter exports


class Desktop:
    name = ""
    # What the window manager does with the dial.
    hides = MINIMISE
    keeps_places = True  # a window comes up where it asks to (not centred)
    moves_windows = True  # follows the dial's _NET_WM_MOVERESIZE: a drag moves it
    root_menu = False  # a right click on the bare desktop opens the window manager's menu
    tiling = False
    # The tray: how a meter started after it shows its icon.
    tray = XEMBED
    # Commands it needs (a desktop whose commands are missing cannot run here).
    commands = ()

    def __init__(self, x, log_dir):
        self.x = x
        self.log_dir = log_dir
        self.bus = None
        self.processes = []
        self.tray_process = None
        self.env = {}

    @classmethod
    def missing(cls):
        return [c for c in cls.commands if shutil.which(c) is None]

    def base_env(self):
        env = dict(os.environ)
        env.pop("WAYLAND_DISPLAY", None)
        env.update(DISPLAY=self.x.name, **self.env)
        return env

    def start(self):
        self.bus = SessionBus(self.log_dir)
        self.env = dict(self.bus.env)
        self.start_window_manager()
        self.x.wait_for(self.x.wm_name, 15, f"the window manager of {self.name} running")
        self.start_tray()

    def spawn(self, name, argv, **env):
        process = Process(name, argv, self.log_dir, env={**self.base_env(), **env})
        self.processes.append(process)
        return process

    def start_window_manager(self):
        raise NotImplementedError

    # ------------------------------------------------------------ the tray

    def tray_selection_owned(self):
        owner = self.x.d.get_selection_owner(self.x.atom("_NET_SYSTEM_TRAY_S0"))
        return bool(owner)

    def tray_ready(self):
        return self.tray_selection_owned()

    def tray_gone(self):
        return not self.tray_selection_owned()

    def start_tray(self):
        self.tray_process = self.spawn(f"{self.name}-tray", self.tray_command(), **self.tray_env())
        self.x.wait_for(self.tray_ready, 15, f"the tray of {self.name} ready")

    def tray_env(self):
        return {}

    def tray_command(self):
        raise NotImplementedError

    def stop_tray(self):
        """Quits the tray as a user quitting the panel would: the desktop has none until start_tray."""
        self.tray_process.stop()
        self.processes.remove(self.tray_process)
        self.tray_process = None
        self.x.wait_for(self.tray_gone, 5, "the tray gone")

    def tray_running(self):
        return self.tray_process is not None and self.tray_process.running()

    def tray_pids(self):
        """The tray's processes: a panel may run its notification area in a child."""
        if not self.tray_running():
            return set()
        children = run(["pgrep", "-P", str(self.tray_process.pid)], self.base_env(), check=False).split()
        return {self.tray_process.pid, *map(int, children)}

    def restore(self):
        """Back as the desktop was before a test: a tray that a test quit or that died runs again."""
        if not self.tray_running():
            if self.tray_process is not None:
                self.processes.remove(self.tray_process)
            self.start_tray()

    def stop(self):
        for process in reversed(self.processes):
            process.stop()
        self.processes = []
        if self.bus:
            self.bus.stop()

    # ------------------------------------------------------------ what it does with windows

    def hidden(self, win):
        """The dial as this desktop hides it."""
        if self.hides == MINIMISE:
            return self.x.wm_state(win) == "Iconic"
        return not self.x.viewable(win) and self.x.wm_state(win) != "Normal"

    def floating(self, win):
        """A tiling window manager floats the dial (its size is fixed); others float everything."""
        return True

    def placed(self, win):
        """The window manager is done with a window it has just taken on (WM_STATE comes first)."""
        return self.x.wm_state(win) is not None

    def decoration(self, win):
        """A window of the window manager's own around the ones it manages."""
        return False


class Openbox(Desktop):
    """openbox with trayer, whose tray embeds XEmbed icons only."""
    name = "openbox"
    root_menu = True
    commands = ("openbox", "trayer")

    def start_window_manager(self):
        self.spawn("openbox", ["openbox", "--sm-disable"])

    def tray_command(self):
        return ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                "--SetDockType", "true", "--SetPartialStrut", "true", "--transparent", "false",
                "--tint", "0xd8d8d8"]


XFCE_PANEL = """<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="24"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="square-icons" type="bool" value="true"/>
    </property>
  </property>
</channel>
"""


class Xfce(Desktop):
    """xfwm4 and xfce4-panel along the top, whose notification area shows status-notifier items
    and XEmbed icons alike: a meter started after the panel (as at a login) is a status-notifier
    item. The compositor stays off: its shadows would fall on what the tests read off the screen."""
    name = "xfce"
    tray = SNI
    commands = ("xfwm4", "xfce4-panel")

    def start_window_manager(self):
        self.config = os.path.join(self.log_dir, "xfce-config")
        channels = os.path.join(self.config, "xfce4", "xfconf", "xfce-perchannel-xml")
        os.makedirs(channels, exist_ok=True)
        with open(os.path.join(channels, "xfce4-panel.xml"), "w") as out:
            out.write(XFCE_PANEL)
        xfconfd = next((p for p in (f"/usr/lib/{d}/xfce4/xfconf/xfconfd" for d in os.listdir("/usr/lib"))
                        if os.path.exists(p)), None)
        if xfconfd is None:
            raise RuntimeError("no xfconfd")
        self.spawn("xfconfd", [xfconfd], XDG_CONFIG_HOME=self.config)
        self.x.wait_for(lambda: self.bus.has_owner(self.base_env(), "org.xfce.Xfconf"), 10, "xfconfd on the bus")
        self.spawn("xfwm4", ["xfwm4", "--compositor=off", "--sm-client-disable"], NO_AT_BRIDGE="1")

    def tray_command(self):
        return ["xfce4-panel"]

    def tray_env(self):
        return {"XDG_CONFIG_HOME": self.config, "NO_AT_BRIDGE": "1"}

    def host_registered(self):
        reply = self.bus.get(self.base_env(), "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                             "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered", check=False)
        return "true" in reply

    def tray_ready(self):
        # Up once its notification area has registered with the panel's own watcher.
        return self.host_registered() and self.tray_selection_owned()

    def tray_gone(self):
        return not self.bus.has_owner(self.base_env(), "org.kde.StatusNotifierWatcher") and \
            not self.tray_selection_owned()


I3_CONFIG = """# i3 config file (v4)
font pango:monospace 8
bar {
  id meter-bar
  position top
  i3bar_command true
}
"""


class I3(Desktop):
    """The tiling i3, with i3bar's tray (XEmbed only). It has no minimised state: a hidden dial is
    withdrawn. The bar is started here, not by i3 (which runs "true" in its place), so that the
    tray can be quit and started again as the others are."""
    name = "i3"
    hides = WITHDRAW
    tiling = True
    commands = ("i3", "i3bar")

    def start_window_manager(self):
        config = os.path.join(self.log_dir, "i3.conf")
        with open(config, "w") as out:
            out.write(I3_CONFIG)
        self.spawn("i3", ["i3", "-c", config])

    def socket_path(self):
        return self.x.text(self.x.root, "I3_SOCKET_PATH")

    def tray_command(self):
        socket = self.x.wait_for(self.socket_path, 10, "i3's socket path on the root window")
        return ["i3bar", "--bar_id=meter-bar", f"--socket={socket}"]

    def floating(self, win):
        value = self.x.property(win, "I3_FLOATING_WINDOW", Xatom.CARDINAL)
        return value is not None and len(value) and value[0] == 1

    def placed(self, win):
        # It takes the dial on with a title bar and border (placing it 2, 18 further in) and
        # drops them for its Motif hint a moment later: done once its frame is its own size.
        frame = self.x.parent(win)
        return super().placed(win) and frame is not None and self.x.size(frame) == self.x.size(win)

    def decoration(self, win):
        return (self.x.title(win) or "").startswith("[i3 con]")


DESKTOPS = [Openbox, Xfce, I3]
