"""The desktops the meter is tested on: a window manager and its tray, started on a display of the
tests' own with a session bus of its own. Each class says what its desktop does with the meter's
windows; the tests read that instead of asking which desktop runs. A desktop is added as one
class here, listed in DESKTOPS."""

import os
import pwd
import re
import shutil
import subprocess
import time

from Xlib import Xatom

from .bus import SessionBus
from .i3ipc import Ipc
from .kwin import FakeInput, KWinHands, build_client, build_fake_input, plasma_windows, spectacle_screenshot
from .login_session import LoginSession
from .mutter import MutterHands, RemoteDesktop
from .pointer import Hands
from .processes import Process, run
from .x11 import Connection, Xvfb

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
    root_menu_offset = 0  # how far from the click its corner is
    tiling = False
    # The tray: how a meter started after it shows its icon.
    tray = XEMBED
    tray_stops = True  # the tray can be quit apart from the window manager
    xembed_too = True  # a status-notifier tray embeds the XEmbed icon of a meter started before it
    # The tray's toggle reaches the dial while the help window is open. Not yet under GNOME's
    # extension: a double click on the icon then left the dial on the screen when the machine
    # was busy (never by hand, nor in a run alone); not understood yet.
    tray_with_help = True
    # The help window comes back where it was after the dial's hide and show. Not yet where the
    # window manager re-places a window mapped again (i3 by its title bar, bspwm centred).
    help_back_in_place = True
    help_reopens_where_moved = True
    framed = False  # frames the dial whatever its Motif hint
    # Pointer and keyboard reach the meter (XTEST); where not, it is driven through the menu it
    # exports to the tray.
    x_input = True
    # How the tray takes the user's gestures on the icon: the button that opens its menu, and
    # what toggles the dial ("click": one left press; "double": a double click).
    tray_menu_button = 3
    tray_activation = "click"
    # X's pointer follows the user's over the whole screen (XWayland's stops where the
    # compositor's own surfaces begin).
    x_pointer = True
    # The tray's menus are the desktop's own drawing, not X windows (their items chosen by position).
    shell_menus = False
    # A sound server plays the tests' tone to the meter.
    sound = True
    # The screen, and the monitors on it: one, or two side by side as RandR monitors (Qt makes a
    # screen of each).
    screen_size = "1024x768x24"
    monitors = 1
    composites = False
    # Commands it needs (a desktop whose commands are missing cannot run here).
    commands = ()

    def __init__(self, log_dir):
        self.log_dir = log_dir
        self.x = None
        self.xvfb = None
        self.bus = None
        self.processes = []
        self.tray_process = None
        self.env = {}

    @classmethod
    def missing(cls):
        return [c for c in cls.commands if shutil.which(c) is None]

    # A status-notifier host that draws the meter's menu and icon where X does not see them says
    # where the icon is, sni_icon_point(meter), and whether the menu is open, host_menu_open(meter).
    sni_icon_point = None
    host_menu_open = None
    # The desktop's task manager is asked which windows it knows: tasks(pid).
    task_lister = False
    # The status-notifier watcher stays when the tray quits (kded's): a meter started then is an
    # item of it, not an XEmbed icon.
    watcher_stays = False

    def base_env(self):
        env = dict(os.environ)
        env.pop("WAYLAND_DISPLAY", None)
        env.update(self.env)
        if self.x:
            env["DISPLAY"] = self.x.name
        return env

    def start(self):
        """Its display (an Xvfb of its own, 1024 x 768), a session bus, the window manager, the tray."""
        self.xvfb = Xvfb(self.log_dir, self.screen_size)
        self.x = Connection(self.xvfb.name)
        if self.monitors == 2:
            self.split_monitors()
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

    def split_monitors(self):
        """Two monitors side by side, "left" and "right", each half the screen's width and
        MONITOR_HEIGHT high: below them lies screen that no monitor shows."""
        geometry = self.x.root.get_geometry()
        w, h = geometry.width // 2, self.monitor_height
        env = self.base_env()
        run(["xrandr", "--setmonitor", "left", f"{w}/212x{h}/159+0+0", "screen"], env)
        run(["xrandr", "--setmonitor", "right", f"{w}/212x{h}/159+{w}+0", "none"], env)
        self.x.wait_for(lambda: run(["xrandr", "--listmonitors"], env).startswith("Monitors: 2"), 5, "two monitors")
        self.monitor_rects = [(0, 0, w, h), (w, 0, w, h)]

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
        if self.x:
            self.x.close()
        for process in reversed(self.processes):
            process.stop()
        self.processes = []
        if self.bus:
            self.bus.stop()
        if self.xvfb:
            self.xvfb.stop()

    # ------------------------------------------------------------ the meter's files and user

    def meter_command(self, binary):
        """How the meter is started here (as whom)."""
        return [binary]

    def give(self, path):
        """Makes a file or folder the tests made the meter's user's."""

    def screenshot(self, path):
        """The screen as the user sees it, as a PNG."""
        self.x.screenshot(path)

    def pixels(self, x, y, width, height):
        """Rows of (r, g, b) of a part of the screen, as the user sees it."""
        return self.x.pixels(x, y, width, height)

    def screen_pixels(self, points):
        """The colours (r, g, b) on the screen at these points, as the user sees them."""
        return [self.x.pixels(x, y, 1, 1)[0][0] for x, y in points]

    def hands(self):
        """The user's pointer and keyboard as this desktop receives them."""
        return Hands(self.base_env())

    # ------------------------------------------------------------ what it does with windows

    def supports(self, atom):
        """Whether the window manager lists the atom in _NET_SUPPORTED (a state it keeps)."""
        supported = self.x.property(self.x.root, "_NET_SUPPORTED", Xatom.ATOM)
        return supported is not None and self.x.atom(atom) in supported

    def taskbar_states(self):
        """The states that keep the dial off a taskbar and pager, those of them the window manager
        keeps (herbstluftwm keeps neither, awesome no pager state)."""
        return {s for s in ("SKIP_TASKBAR", "SKIP_PAGER") if self.supports(f"_NET_WM_STATE_{s}")}

    def move_across(self, hands, win, x):
        """Moves a framed window across to x, as the window manager's own move of the window
        itself (static gravity): how a plain move request is taken (its frame or itself at the
        point) follows the gravity Qt last asked for."""
        run(["wmctrl", "-i", "-r", hex(win.id), "-e", f"10,{x},{self.x.position(win)[1]},-1,-1"], self.base_env())

    def hidden(self, win):
        """The dial as this desktop hides it."""
        if self.hides == MINIMISE:
            return self.x.wm_state(win) == "Iconic"
        return not self.x.viewable(win) and self.x.wm_state(win) != "Normal"

    def on_screen(self, win):
        """The window manager shows the window (X may say so before a compositor does)."""
        return True

    def floating(self, win):
        """A tiling window manager floats the dial (its size is fixed); others float everything."""
        return True

    def borderless(self, win):
        """No title bar or border: the window manager's frame is the window's own size."""
        frame = self.x.parent(win)
        return frame is not None and self.x.size(frame) == self.x.size(win)

    def placed(self, win):
        """The window manager is done with a window it has just taken on (WM_STATE comes first)."""
        return self.x.wm_state(win) is not None

    def decoration(self, win):
        """A window of the window manager's own around the ones it manages."""
        return False

    def settle(self, win):
        """Until the desktop shows a window it has just mapped (X says so first)."""


class Trayless:
    """A desktop that runs no tray of its own: none to start, none to bring back after a test."""

    def start_tray(self):
        pass

    def tray_pids(self):
        return set()

    def restore(self):
        pass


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


class OpenboxTwoMonitors(Openbox):
    """openbox and trayer on two 800 x 600 monitors side by side, on a screen twice as high."""
    name = "openbox-2-monitors"
    screen_size = "1600x1200x24"
    monitors = 2
    monitor_height = 600


class OpenboxAlone(Trayless, Openbox):
    """openbox without a tray on a 1280 x 800 screen: the desktop scripts/bench-desktop measures
    meters on (a tray would add the icon's drawing to their time and the X server's). Not one of
    the tests' desktops."""
    name = "openbox-alone"
    tray = None
    screen_size = "1280x800x24"
    commands = ("openbox",)


class KWinTwoMonitors(OpenboxTwoMonitors):
    """kwin_x11, which composites, on the two monitors, with trayer's tray."""
    name = "kwin-2-monitors"
    root_menu = False
    composites = True
    commands = ("kwin_x11", "trayer")

    def start_window_manager(self):
        self.spawn("kwin", ["kwin_x11"])

    def start(self):
        super().start()
        # It composites a moment after it manages windows; a program started before then sees no
        # compositor.
        self.x.wait_for(lambda: "true" in self.bus.get(self.base_env(), "org.kde.KWin", "/Compositor",
                                                       "org.kde.kwin.Compositing", "active", check=False),
                        20, "kwin_x11 compositing")


WESTON_INI = "[core]\nxwayland=true\n[shell]\nbackground-color=0xff{colour}\npanel-position=none\n"


class WestonXWayland(Trayless, Desktop):
    """weston on its headless backend, the meter under its XWayland, whose window manager
    composites every X window onto the desktop. No tray; no X input (xdotool's input crashes
    XWayland): the meter is only looked at."""
    name = "weston"
    tray = None
    x_input = False
    composites = True
    background = (0x3A, 0x6E, 0xA5)
    commands = ("weston", "weston-screenshooter", "Xwayland")

    def start(self):
        self.runtime = os.path.join(self.log_dir, "weston")
        os.makedirs(self.runtime, mode=0o700)
        config = os.path.join(self.runtime, "weston.ini")
        with open(config, "w") as out:
            out.write(WESTON_INI.format(colour="%02x%02x%02x" % self.background))
        # --debug: the screenshooter is only offered to clients then.
        weston = self.spawn("weston", ["weston", "--backend=headless-backend.so", "--use-pixman", "--width=1024",
                                       "--height=768", "--socket=wayland-meter", f"--config={config}", "--xwayland",
                                       "--debug"], XDG_RUNTIME_DIR=self.runtime)

        def display():
            with open(weston.log_path, errors="replace") as log:
                found = re.search(r"xserver listening on display (:\d+)", log.read())
            return found and found.group(1)

        wait_for_file(weston.log_path, 15, "weston", display)
        self.x = Connection(display())
        # XWayland's window manager starts with it, on the first client (this one).
        self.x.wait_for(self.x.wm_name, 15, "XWayland's window manager")

    def base_env(self):
        env = super().base_env()
        env["WAYLAND_DISPLAY"] = os.path.join(self.runtime, "wayland-meter")
        return env

    def screenshot(self, path):
        for old in os.listdir(self.runtime):
            if old.startswith("wayland-screenshot-"):
                os.remove(os.path.join(self.runtime, old))
        env = {**self.base_env(), "XDG_RUNTIME_DIR": self.runtime}
        subprocess.run(["weston-screenshooter"], cwd=self.runtime, env=env, check=True, capture_output=True, timeout=30)
        shot = next(n for n in os.listdir(self.runtime) if n.startswith("wayland-screenshot-"))
        shutil.move(os.path.join(self.runtime, shot), path)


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
    help_back_in_place = False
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


SWAY_CONFIG = """output HEADLESS-1 resolution 1024x768 bg #{background} solid_color
exec sh -c 'xhost +si:localuser:{tests_user} >/dev/null; echo "$DISPLAY" >{display_file}'
"""
WAYBAR_CONFIG = '{ "layer": "top", "position": "top", "height": 24, "modules-right": ["tray"], "tray": { "icon-size": 16 } }'
NOBODY = (65534, 65534)


class Sway(Desktop):
    """sway, a tiling Wayland compositor, headless with no input devices, the meter under its
    XWayland; waybar's tray, a status-notifier host. It has no minimised state (a hidden dial is
    withdrawn) and centres floating windows. sway will not run as root: as root, it and its
    clients (the meter too) run as nobody, with no X input (the meter is driven through the menu
    it exports, as waybar drives it), and no sound."""
    name = "sway"
    hides = WITHDRAW
    tray = SNI
    tiling = True
    keeps_places = False
    x_input = False
    sound = False
    background = (0x3A, 0x6E, 0xA5)
    commands = ("sway", "waybar", "grim", "swaymsg")

    def __init__(self, log_dir):
        super().__init__(log_dir)
        self.as_root = os.getuid() == 0
        self.user = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"] if self.as_root else []

    def give(self, path):
        if not self.as_root:
            return
        for folder, dirs, files in os.walk(path):
            os.chown(folder, *NOBODY)
            for name in files:
                os.chown(os.path.join(folder, name), *NOBODY)
        if os.path.isfile(path):
            os.chown(path, *NOBODY)

    def base_env(self):
        env = dict(os.environ)
        env.update(HOME=self.home, XDG_RUNTIME_DIR=self.runtime, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   LANG="C.UTF-8", **self.env)
        if self.x:
            env["DISPLAY"] = self.x.name
        return env

    def spawn(self, name, argv, **env):
        return super().spawn(name, self.user + argv, **env)

    def start(self):
        os.chmod(self.log_dir, 0o755)
        self.runtime = os.path.join(self.log_dir, "run")
        self.home = os.path.join(self.log_dir, "home")
        os.makedirs(self.runtime, mode=0o700)
        os.makedirs(os.path.join(self.home, ".config", "waybar"))
        with open(os.path.join(self.home, ".config", "waybar", "config"), "w") as out:
            out.write(WAYBAR_CONFIG)
        display_file = os.path.join(self.runtime, "display")  # sway's user writes it
        config = os.path.join(self.log_dir, "sway.conf")
        with open(config, "w") as out:
            # XWayland lets in its own user only; the tests read it too.
            out.write(SWAY_CONFIG.format(background="%02x%02x%02x" % self.background, display_file=display_file,
                                         tests_user=pwd.getpwuid(os.getuid()).pw_name))
        self.give(self.runtime)
        self.give(self.home)
        bus_socket = os.path.join(self.runtime, "bus")
        self.spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address=unix:path={bus_socket}"])
        self.env["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={bus_socket}"
        self.bus = SessionBus.existing(self.env["DBUS_SESSION_BUS_ADDRESS"])
        self.bus.user = self.user
        wait_for_file(bus_socket, 10, "sway's session bus")
        self.sway = self.spawn("sway", ["sway", "-c", config], WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                               WLR_RENDERER="pixman")
        wait_for_file(display_file, 20, "sway and its XWayland", lambda: os.path.getsize(display_file) > 0)
        with open(display_file) as f:
            display = f.read().strip()
        sockets = [n for n in os.listdir(self.runtime) if n.startswith("sway-ipc.")]
        self.ipc = Ipc(os.path.join(self.runtime, sockets[0]))
        self.wayland = next(n for n in os.listdir(self.runtime) if n.startswith("wayland-") and not n.endswith(".lock"))
        self.x = Connection(display)
        self.start_tray()

    def sway_env(self):
        return {"SWAYSOCK": self.ipc.path, "WAYLAND_DISPLAY": self.wayland}

    def tray_command(self):
        return ["waybar"]

    def tray_env(self):
        return self.sway_env()

    def tray_ready(self):
        reply = self.bus.get(self.base_env(), "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                             "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered", check=False)
        return "true" in reply

    def tray_gone(self):
        return not self.bus.has_owner(self.base_env(), "org.kde.StatusNotifierWatcher")

    def tray_pids(self):
        return set()

    def meter_command(self, binary):
        # The build folder may be closed to nobody: the meter runs from a copy here.
        copy = os.path.join(self.log_dir, "ondravelt")
        if not os.path.exists(copy):
            shutil.copy(binary, copy)
            os.chmod(copy, 0o755)
        return self.user + ["env", "-u", "WAYLAND_DISPLAY", copy]

    def node(self, title):
        """sway's node for a window of the meter's, by its title; None while it is not shown."""
        nodes = self.ipc.nodes(lambda n: (n.get("window_properties") or {}).get("class") == "ondravelt"
                               and n.get("name") == title)
        return nodes[0] if nodes else None

    def floating(self, win):
        node = self.node("Form1")
        return node is not None and node["type"] == "floating_con"

    def hidden(self, win):
        return self.node("Form1") is None

    def on_screen(self, win):
        return self.node("Form1") is not None

    def borderless(self, win):
        node = self.node("Form1")
        return node is not None and node["border"] in ("none", "csd")

    def screenshot(self, path):
        # XWayland's root window holds nothing of what sway shows.
        shot = os.path.join(self.runtime, "grim.png")  # where sway's user may write
        run(self.user + ["grim", shot], {**self.base_env(), **self.sway_env()})
        shutil.copy(shot, path)

    def screen_pixels(self, points):
        shot = os.path.join(self.log_dir, "screen.png")
        self.screenshot(shot)
        colours = []
        for x, y in points:
            text = run(["convert", shot, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"], self.base_env())
            r, g, b = re.search(r"\((\d+),(\d+),(\d+)", text.replace(" ", "")).groups()
            colours.append((int(r), int(g), int(b)))
        return colours

    def stop(self):
        super().stop()


def wait_for_file(path, timeout, what, ready=None):
    deadline = time.monotonic() + timeout
    while not (os.path.exists(path) and (ready is None or ready())):
        if time.monotonic() > deadline:
            raise RuntimeError(f"{what} did not start")
        time.sleep(0.05)  # a file's appearance: nothing announces it


TRAYER = ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
          "--SetDockType", "true", "--SetPartialStrut", "true", "--transparent", "false", "--tint", "0xd8d8d8"]


class Herbstluftwm(Desktop):
    """The tiling herbstluftwm with its packaged autostart, and trayer. Its rules float windows of
    a fixed size; it frames floating windows whatever their Motif hint (a title bar and border), and
    keeps no skip-taskbar or above state (it has no taskbar, and floating windows lie above tiled
    ones)."""
    name = "herbstluftwm"
    tiling = True
    framed = True
    commands = ("herbstluftwm", "herbstclient", "trayer")

    def start_window_manager(self):
        # Its configuration as packaged (/etc/xdg), whatever the user running the tests has.
        config = os.path.join(self.log_dir, "herbstluftwm-config")
        os.makedirs(config, exist_ok=True)
        self.spawn("herbstluftwm", ["herbstluftwm"], XDG_CONFIG_HOME=config)
        # The rules come from the autostart it runs once it is up.
        self.x.wait_for(lambda: run(["herbstclient", "get_attr", "autostart.running"], self.base_env(),
                                    check=False).strip() == "false", 15, "herbstluftwm's autostart done")

    def tray_command(self):
        return TRAYER

    def floating(self, win):
        return run(["herbstclient", "attr", f"clients.{hex(win.id)}.floating"], self.base_env(),
                   check=False).strip() == "true"


class Bspwm(Desktop):
    """The tiling bspwm with its packaged example configuration, and trayer. It floats windows of
    a fixed size, draws a 2-pixel X border around each window (which the dial's shape hides), and
    offers the dial no move of its own (no _NET_WM_MOVERESIZE): the dial moves itself."""
    name = "bspwm"
    hides = WITHDRAW
    help_back_in_place = False
    tiling = True
    moves_windows = False
    commands = ("bspwm", "bspc", "trayer")

    def start_window_manager(self):
        config = os.path.join(self.log_dir, "bspwm-config")
        os.makedirs(os.path.join(config, "bspwm"), exist_ok=True)
        rc = os.path.join(config, "bspwm", "bspwmrc")
        shutil.copy("/usr/share/doc/bspwm/examples/bspwmrc", rc)
        os.chmod(rc, 0o755)
        self.spawn("bspwm", ["bspwm"], XDG_CONFIG_HOME=config)

    def tray_command(self):
        return TRAYER

    def floating(self, win):
        return "floating" in run(["bspc", "query", "-T", "-n", hex(win.id)], self.base_env(), check=False)


class Awesome(Desktop):
    """awesome with its packaged rc.lua: a bar along the top whose tray (XEmbed) belongs to the
    window manager itself, title bars on normal and dialog windows, a 1-pixel border around each
    window; no _NET_WM_MOVERESIZE (the dial moves itself)."""
    name = "awesome"
    moves_windows = False
    root_menu = True
    root_menu_offset = 1
    tray_stops = False
    commands = ("awesome",)

    def start_window_manager(self):
        config = os.path.join(self.log_dir, "awesome-config")
        os.makedirs(config, exist_ok=True)
        self.spawn("awesome", ["awesome"], XDG_CONFIG_HOME=config)

    def start_tray(self):
        self.x.wait_for(self.tray_ready, 15, "awesome's tray ready")

    def tray_running(self):
        return self.tray_selection_owned()

    def tray_pids(self):
        return set()


DESKTOPS = [Openbox, Xfce, I3, Sway, Herbstluftwm, Bspwm, Awesome, OpenboxTwoMonitors, KWinTwoMonitors,
            WestonXWayland]


# ------------------------------------------------------------ Plasma on Wayland

PLASMA_ENV = {"KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1", "XDG_CURRENT_DESKTOP": "KDE", "KDE_FULL_SESSION": "true",
              "KDE_SESSION_VERSION": "5", "XDG_SESSION_TYPE": "wayland", "WAYLAND_DISPLAY": "wayland-plasma",
              "QT_QPA_PLATFORM": "wayland"}
PLASMA_SIZE = (1280, 800)


class Plasma(Desktop):
    """Plasma 5.27 on Wayland: kwin_wayland on its virtual backend with XWayland (the meter runs
    there), plasmashell's panel along the bottom, whose system tray is a status-notifier host
    (kded's watcher, loaded by it). Pointer and keys go through KWin's own input; the tray's menu
    is plasmashell's (a Wayland window, seen through the menu events it sends the meter)."""
    name = "plasma"
    tray = SNI
    watcher_stays = True
    task_lister = True
    composites = True
    commands = ("kwin_wayland", "plasmashell", "kded5", "spectacle", "wayland-scanner", "cc", "dbus-monitor")

    def start(self):
        # The packaged kwin_wayland carries file capabilities, which fail to exec here; a copy
        # has none.
        kwin = os.path.join(self.log_dir, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), kwin)
        self.session = LoginSession(os.path.join(self.log_dir, "session"), PLASMA_ENV)
        self.processes.extend(self.session.processes)
        self.bus = self.session.session_bus
        self.env = {"DBUS_SESSION_BUS_ADDRESS": self.bus.address}
        width, height = PLASMA_SIZE
        self.kwin = self.spawn("kwin", [kwin, "--virtual", "--xwayland", "--width", str(width), "--height",
                                        str(height), "--no-lockscreen", "--socket", PLASMA_ENV["WAYLAND_DISPLAY"]],
                               **self.session.env)

        def xwayland_display():
            line = run(["pgrep", "-a", "-P", str(self.kwin.pid), "Xwayland"], {}, check=False)
            found = re.search(r"Xwayland (:\d+)", line)
            return found and found.group(1)

        wait_for_file(self.kwin.log_path, 30, "kwin_wayland and its XWayland", xwayland_display)
        self.x = Connection(xwayland_display())
        self.x.wait_for(self.x.wm_name, 15, "kwin's X window manager")
        self.fake = FakeInput(build_fake_input(self.log_dir), self.session.env,
                              os.path.join(self.log_dir, "fake-input.log"))
        self.windows_lister = build_client(self.log_dir, "plasma_windows", "plasma-window-management")
        # XWayland makes an X device of the seat's new pointer; events that come before it are lost.
        self.x.wait_for(lambda: "xwayland-pointer" in " ".join(self.x.input_devices()), 10, "XWayland's pointer")
        # The menus plasmashell draws for the meter's icon: it tells the meter when they open and close.
        self.menu_events = self.spawn("menu-events", ["dbus-monitor", "--address", self.bus.address,
                                                      "type='method_call',interface='com.canonical.dbusmenu',"
                                                      "member='Event'"])
        self.start_tray()

    def hands(self):
        return KWinHands(self.base_env(), self.fake, self)

    # The help window opened again after a move comes back at its first place beside the dial,
    # not where it was moved (kwin_x11 too): not yet understood.
    help_reopens_where_moved = False

    def settle(self, win):
        # A dial just started took no right click once in four full runs, though listed by the
        # task manager: KWin gives a window's surface the pointer once it shows it, and XWayland's
        # pointer does not follow KWin's fake input for a test to wait on. As for an activation:
        # once the window is listed and has stood still.
        self.x.wait_for(lambda: self.on_screen(win) and self.hands().standing_still(win), 5, "the window shown, at rest")

    def move_across(self, hands, win, x):
        # KWin on Wayland does not move an X window on a request with static gravity: the user's
        # way, by its title bar.
        (wx, wy), (w, _) = self.x.position(win), self.x.size(win)
        title_bar = (self.x.property(win, "_NET_FRAME_EXTENTS") or [0, 0, 0, 0])[2]
        hands.drag(wx + w // 2, wy - title_bar // 2, x - wx, 0)

    def on_screen(self, win):
        # KWin takes on an X window once XWayland has given it a surface; until then the pointer
        # passes through it (a click there reaches nothing). Taken on, it is listed.
        return any(title == self.x.title(win) for _, _, title in self.tasks(self.x.pid(win)))

    def placed(self, win):
        return super().placed(win) and self.on_screen(win)

    def tasks(self, pid):
        """A process's windows that Plasma's task manager is told of: [(pid, skips the taskbar, title)]."""
        return [w for w in plasma_windows(self.windows_lister, self.session.env) if w[0] == pid]

    def base_env(self):
        env = super().base_env()
        env.pop("QT_QPA_PLATFORM", None)
        return env

    def shell_env(self):
        return {**self.session.env, **self.env}

    def tray_command(self):
        return ["plasmashell", "--no-respawn"]

    def tray_env(self):
        return self.shell_env()

    def host_names(self):
        reply = self.bus.call(self.base_env(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus.ListNames")
        return re.findall(r"'(org\.kde\.StatusNotifierHost-[^']*)'", reply)

    def tray_ready(self):
        # The host's name, and kded's watcher (loaded by plasmashell) knowing it: a meter started
        # before the watcher is there takes the tray for an XEmbed one.
        if not self.host_names():
            return False
        reply = self.bus.get(self.base_env(), "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                             "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered", check=False)
        return "true" in reply

    def tray_gone(self):
        return not self.host_names()

    def tray_pids(self):
        return {self.tray_process.pid} if self.tray_running() else set()

    def stop(self):
        if getattr(self, "fake", None):
            self.fake.stop()
        super().stop()
        # plasmashell's KIO workers leave its process group: they are found by the session's
        # runtime folder on their command line.
        if getattr(self, "session", None):
            for pid in run(["pgrep", "-f", self.session.runtime], {}, check=False).split():
                try:
                    os.kill(int(pid), 9)
                except ProcessLookupError:
                    pass

    # ------------------------------------------------------------ what plasmashell shows

    def screenshot(self, path):
        spectacle_screenshot(path, self.shell_env())

    def pixels(self, x, y, w, h):
        """XWayland's root window holds no picture: the screen as KWin shows it."""
        shot = os.path.join(self.log_dir, "screen.png")
        self.screenshot(shot)
        raw = subprocess.run(["convert", shot, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8", "rgb:-"],
                             capture_output=True, check=True).stdout
        return [[tuple(raw[3 * (w * r + c):3 * (w * r + c) + 3]) for c in range(w)] for r in range(h)]

    def screen_pixels(self, points):
        colours = []
        for x, y in points:
            colours.append(self.pixels(x, y, 1, 1)[0][0])
        return colours

    def icon_in_panel(self):
        """The middle of the only bright colours in the panel's right half, the meter's icon (the
        panel and its other icons are greys, the clock's text dark)."""
        width, height = PLASMA_SIZE
        x0, y0 = width // 2, height - PLASMA_PANEL
        rows = self.pixels(x0, y0, width - x0, PLASMA_PANEL)
        bright = {(x, y) for y, row in enumerate(rows) for x, (r, g, b) in enumerate(row) if max(r, g, b) - min(r, g, b) > 80}
        # The largest patch of them: a highlight line under an applet is bright too.
        best = []
        while bright:
            patch, todo = [], [bright.pop()]
            while todo:
                x, y = todo.pop()
                patch.append((x, y))
                for n in [(x + dx, y + dy) for dx in (-2, -1, 0, 1, 2) for dy in (-2, -1, 0, 1, 2)]:
                    if n in bright:
                        bright.remove(n)
                        todo.append(n)
            best = max(best, patch, key=len)
        if len(best) < 20:
            return None
        xs, ys = [s[0] for s in best], [s[1] for s in best]
        return (x0 + (min(xs) + max(xs)) // 2, y0 + (min(ys) + max(ys)) // 2)

    def sni_icon_point(self, meter):
        """The icon where it stays: the tray lays its icons out again as items come (and as the
        panel starts), and a click on the way lands on another."""
        if meter.sni_item() is None:
            return None
        at = self.icon_in_panel()
        return at if at is not None and self.icon_in_panel() == at else None

    def host_menu_open(self, meter):
        """Whether plasmashell's menu for the meter's icon is open: the last of the opened and closed
        events it sent the meter for the menu's root."""
        with open(self.menu_events.log_path, errors="replace") as log:
            text = log.read()
        state = None
        for event in re.finditer(r"sender=(\S+) -> destination=(\S+) .*?member=Event\n\s+int32 0\n\s+string \"(\w+)\"",
                                 text):
            if self.bus.connection_pid(self.base_env(), event.group(2)) == meter.pid and \
                    event.group(3) in ("opened", "closed"):
                state = event.group(3)
        if state != "opened":
            return False
        # It says so before the menu is on the screen, and a key pressed before then goes
        # elsewhere: open once its light rows stand above the panel beside the icon (the
        # wallpaper there is dark).
        width, height = PLASMA_SIZE
        row = self.pixels(width - 200, height - PLASMA_PANEL - 6, 100, 1)[0]
        return all(min(pixel) > 200 for pixel in row)


PLASMA_PANEL = 44  # the default panel's height


class PlasmaWatcherOnly(Plasma):
    """kwin_wayland with kded's status-notifier watcher and no plasmashell: the watcher claims a
    host that is not there."""
    name = "plasma-watcher-only"
    tray = None
    tray_stops = False

    def start_tray(self):
        self.bus.call(self.shell_env(), "org.kde.kded5", "/kded", "org.kde.kded5.loadModule", "statusnotifierwatcher")
        self.x.wait_for(lambda: self.bus.has_owner(self.base_env(), "org.kde.StatusNotifierWatcher"), 15,
                        "kded's status-notifier watcher")

    def tray_running(self):
        return False

    def restore(self):
        pass


DESKTOPS += [Plasma, PlasmaWatcherOnly]


# ---------------------------------------------------------------- GNOME Shell

APPINDICATOR = "ubuntu-appindicators@ubuntu.com"


class GnomeShell(Trayless, Desktop):
    """GNOME Shell on Wayland, headless on a virtual monitor, in a login session of its own (a
    session bus that starts services, a stand-in system bus); the meter under its XWayland, with
    mutter as the X window manager. No tray (GNOME has none of its own): the hide item is greyed.
    Pointer and keys come through mutter's remote-desktop interface, which the shell shows as a
    screen-sharing indicator in the top bar; X's root window holds no pixels (rootless XWayland):
    the screen is read from the shell's screenshots."""
    name = "gnome"
    # It minimises no utility window: the meter withdraws the dial when no minimising came.
    hides = WITHDRAW
    tray = None
    tray_stops = False
    x_pointer = False
    background = (0x02, 0x3C, 0x88)  # its default plain blue, the wallpaper not being loadable here
    screen_size = "1280x800"
    composites = True
    commands = ("gnome-shell", "gnome-extensions", "gnome-screenshot", "Xwayland", "convert")

    def __init__(self, log_dir):
        super().__init__(log_dir)
        self.session = None
        self.remote = None

    def base_env(self):
        env = super().base_env()
        if self.x is None:
            env.pop("DISPLAY", None)  # the shell brings its own: the tests' must not reach it
        return env

    def start(self):
        self.session = LoginSession(self.log_dir, {"XDG_SESSION_TYPE": "wayland", "LANG": "C.UTF-8"})
        self.env = dict(self.session.env)
        self.bus = self.session.session_bus
        width, height = map(int, self.screen_size.split("x"))
        self.shell = shell = self.spawn("gnome-shell", ["gnome-shell", "--headless", "--wayland", "--virtual-monitor",
                                           self.screen_size])
        # XWayland starts with the shell; its display and cookie are on its command line.
        wait_for_file(shell.log_path, 30, "GNOME Shell's XWayland", lambda: xwayland_of(shell.pid))
        display, auth = xwayland_of(shell.pid)
        self.env["XAUTHORITY"] = auth
        run(["xhost", f"+si:localuser:{pwd.getpwuid(os.getuid()).pw_name}"], {**self.base_env(), "DISPLAY": display})
        self.x = Connection(display)
        self.x.wait_for(self.x.wm_name, 30, "mutter managing XWayland's windows")
        env = self.base_env()
        self.x.wait_for(lambda: self.bus.has_owner(env, "org.gnome.Shell"), 30, "GNOME Shell on the bus")
        # Without animations: a window or an icon just shown is where it will stay, and takes
        # the pointer there (the shell picks the target of a press by the actor's drawing).
        run(["gsettings", "set", "org.gnome.desktop.interface", "enable-animations", "false"], env)
        # It starts in the overview, which covers the windows.
        self.x.wait_for(self.leave_overview, 15, "GNOME Shell out of the overview")
        self.remote = RemoteDesktop(self.bus.address, (width, height))
        self.start_tray()

    def leave_overview(self):
        env = self.base_env()
        self.bus.call(env, "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties.Set",
                      "org.gnome.Shell", "OverviewActive", "<false>", check=False)
        return "false" in self.bus.get(env, "org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell",
                                       "OverviewActive", check=False)

    def hands(self):
        return MutterHands(self.base_env(), self.remote, self.x, self.shell.pid)

    def screenshot(self, path):
        run(["gnome-screenshot", "-f", path], self.base_env())

    def settle(self, win):
        # The shell sends a window the pointer once it shows it; the top bar took no press
        # while a window just mapped was not shown yet (the help window).
        (x, y), (w, h) = self.x.position(win), self.x.size(win)
        self.hands().move(x + w // 2, y + h // 2)

    def pixels(self, x, y, width, height):
        shot = os.path.join(self.log_dir, "screen.png")
        self.screenshot(shot)
        raw = subprocess.run(["convert", shot, "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", "rgb:-"],
                             check=True, capture_output=True, timeout=30).stdout
        return [[tuple(raw[(row * width + col) * 3:(row * width + col) * 3 + 3]) for col in range(width)]
                for row in range(height)]

    def screen_pixels(self, points):
        return [self.pixels(x, y, 1, 1)[0][0] for x, y in points]

    def borderless(self, win):
        # mutter frames no undecorated window: it stays a child of the root.
        frame = self.x.parent(win)
        extents = self.x.property(win, "_NET_FRAME_EXTENTS")
        return (frame == self.x.root or self.x.size(frame) == self.x.size(win)) and not (extents and any(extents))

    def stop(self):
        if self.remote:
            self.remote.close()
        super().stop()
        if self.session:
            self.session.stop()


def xwayland_of(pid):
    """The display and cookie file of the shell's XWayland, once it runs: (":N", path)."""
    children = run(["pgrep", "-P", str(pid), "Xwayland"], {}, check=False).split()
    for child in children:
        try:
            with open(f"/proc/{child}/cmdline", "rb") as f:
                argv = f.read().decode(errors="replace").split("\0")
        except FileNotFoundError:
            continue
        display = next((a for a in argv if re.fullmatch(r":\d+", a)), None)
        if display and "-auth" in argv:
            return display, argv[argv.index("-auth") + 1]
    return None


class GnomeShellAppIndicator(GnomeShell):
    """GNOME Shell with the AppIndicator extension, enabled while the shell runs: its watcher
    and host take status-notifier items into the top bar, and draw their menus in the shell
    (no X windows; their items are not reached by accelerator keys but by the arrows). One
    left click on the icon opens the menu there, a double click is the item's Activate.
    Disabling the extension takes the tray away."""
    name = "gnome-appindicator"
    tray = SNI
    tray_stops = True
    shell_menus = True
    tray_menu_button = 1
    tray_activation = "double"
    xembed_too = False  # not tried: whether it embeds the XEmbed icon of a meter started before it
    tray_with_help = False
    # Not back where it was moved to when it opens again: not understood yet.
    help_back_in_place = False

    def __init__(self, log_dir):
        super().__init__(log_dir)
        self.tray_on = False
        self.bare_bar = None

    def extension(self, action):
        run(["gnome-extensions", action, APPINDICATOR], self.base_env())

    def watcher_says_host(self):
        reply = self.bus.get(self.base_env(), "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                             "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered", check=False)
        return "true" in reply

    def start_tray(self):
        self.extension("enable")
        self.tray_on = True
        self.x.wait_for(self.watcher_says_host, 15, "the AppIndicator extension's watcher and host")
        if self.bare_bar is None:
            # The top bar as it is before any icon: an icon is where it differs (the bar's
            # right side grows leftwards, the clock in the middle changes by the minute). Taken
            # once the screen-sharing indicator has come in and stands still: nothing says when
            # its animation is done.
            self.bare_bar = self.x.wait_for(self.still_bar, 10, "the top bar standing still")

    def stop_tray(self):
        self.extension("disable")
        self.tray_on = False
        self.x.wait_for(lambda: not self.bus.has_owner(self.base_env(), "org.kde.StatusNotifierWatcher"), 10,
                        "the AppIndicator extension's watcher gone")

    def tray_running(self):
        return self.tray_on

    def restore(self):
        if not self.tray_on:
            self.start_tray()

    def still_bar(self):
        bar = self.top_bar()
        time.sleep(0.3)  # stillness is a matter of time
        return bar if self.top_bar() == bar else None

    def top_bar(self):
        width = int(self.screen_size.split("x")[0])
        return self.pixels(width // 2 + 80, 0, width // 2 - 80, TOP_BAR)

    def icon_point(self):
        """The middle of what the top bar shows right of the clock that it did not show bare."""
        bar = self.top_bar()
        columns = [col for col in range(len(bar[0]))
                   if any(bar[row][col] != self.bare_bar[row][col] for row in range(4, TOP_BAR - 4))]
        if not columns:
            return None
        # Only the icons' first: the others moved leftwards with it.
        first, last = columns[0], columns[0]
        while last + 1 in columns:
            last += 1
        rows = [row for row in range(TOP_BAR) if any(bar[row][c] != self.bare_bar[row][c] for c in range(first, last + 1))]
        offset = int(self.screen_size.split("x")[0]) // 2 + 80
        return (offset + (first + last) // 2, (rows[0] + rows[-1]) // 2)

    def shell_menu_open(self, point):
        """A menu of the shell's under the icon at point: its dark grey panel below the top bar
        where the desktop's blue was."""
        x, y = point
        colours = self.screen_pixels([(x, TOP_BAR + 14), (x, TOP_BAR + 20)])
        return all(abs(r - g) < 12 and abs(g - b) < 12 and r < 90 for r, g, b in colours)


TOP_BAR = 32

DESKTOPS += [GnomeShell, GnomeShellAppIndicator]
