"""The meter under test: started with a home and settings folder of its own and its level trace,
driven with the pointer and the keyboard through its dial, its tray icon and their menus, and
read through the window manager's properties, its level trace and the screen."""

import math
import os
import re
import signal
import tempfile
import time

from Xlib import error as xerror

from .desktops import SNI, WITHDRAW
from .pointer import DOUBLE_CLICK
from .processes import Process

TITLE = "Form1"  # the dial's window title
HELP_TITLE = "Ondravelt"
ERROR_TITLE = "ondravelt"  # message boxes
CLASS = "ondravelt"


class Meter:
    count = 0

    def __init__(self, binary, desktop, hands, folder, sound_env, settings=None, env=None, wrapper=(), place=None,
                 home=None, start_timeout=15):
        self.x = desktop.x
        self.desktop = desktop
        self.hands = hands
        Meter.count += 1
        # A home of its own, or a given one: an earlier meter's, where it left its files, or one
        # where the test wants the user's files.
        self.home = home or tempfile.mkdtemp(prefix="home.", dir=folder)
        os.makedirs(self.home, exist_ok=True)
        os.chmod(self.home, 0o755)
        self.ini = os.path.join(self.home, ".config", "ondravelt", "ondravelt.ini")
        if settings is not None:
            os.makedirs(os.path.dirname(self.ini), exist_ok=True)
            with open(self.ini, "wb") as out:
                out.write(settings if isinstance(settings, bytes) else settings.encode())
        self.trace_path = os.path.join(self.home, "level-trace")
        desktop.give(self.home)
        full_env = {**desktop.base_env(), **sound_env, "HOME": self.home,
                    "XDG_CONFIG_HOME": os.path.join(self.home, ".config"), "LANG": "C.UTF-8",
                    "ONDRAVELT_LEVEL_TRACE": self.trace_path}
        full_env.update(env or {})
        self.process = Process(f"meter-{Meter.count}", [*wrapper, *desktop.meter_command(binary)], folder, env=full_env)
        self.exit_status = None
        self.win = None
        self.win = self.x.wait_for(self.find_window, start_timeout, "the meter window")
        self.x.wait_for(lambda: desktop.placed(self.win), 5, "the meter window placed by the window manager",
                        watch=[self.win])
        desktop.settle(self.win)
        if place is not None:
            # Where the window should come to rest, when the test knows: a window manager may
            # put it elsewhere for a moment (i3 does, by its frame's decoration). The test checks
            # that it got there.
            self.x.wait_for(lambda: self.position() == place, 5, watch=[self.win])

    @property
    def pid(self):
        return self.process.pid

    @property
    def log_path(self):
        return self.process.log_path

    # ------------------------------------------------------------ its windows

    def windows(self):
        return self.x.windows_of(self.pid)

    def find_window(self):
        """The dial's window, shown; kept in self.win (a dial shown again may be a new native
        window: Qt makes one at the show after the flags changed)."""
        for win in self.windows():
            if self.x.title(win) == TITLE and self.x.viewable(win):
                self.win = win
                return win
        return None

    def has_window(self):
        return any(self.x.title(w) == TITLE for w in self.windows())

    def wm_class(self, win):
        try:
            return win.get_wm_class()
        except (xerror.BadWindow, xerror.BadDrawable):
            return None

    def titled(self, title):
        return [w for w in self.windows() if self.x.title(w) == title and self.x.viewable(w)]

    def help_window(self):
        found = self.titled(HELP_TITLE)
        return found[0] if found else None

    def error_box(self):
        found = [w for w in self.titled(ERROR_TITLE) if not self.x.override_redirect(w)]
        return found[0] if found else None

    def other_windows(self):
        """Shown windows of the meter that the window manager manages (message boxes, the help
        window), besides the dial."""
        return [w for w in self.windows()
                if self.x.viewable(w) and not self.x.override_redirect(w) and self.x.title(w) not in (None, TITLE)
                and self.x.property(w, "WM_STATE") is not None]

    def tray_icon_window(self):
        """The XEmbed tray icon: a shown window of the meter embedded in the tray (not a child of
        the root, and, unlike the windows the window manager frames, override-redirect)."""
        for win in self.windows():
            if self.x.title(win) != CLASS or not self.x.viewable(win) or not self.x.override_redirect(win):
                continue
            if self.x.parent(win) != self.x.root:
                return win
        return None

    def menu_window(self):
        """Whichever menu is open: the meter's own, or a status-notifier host's for its icon."""
        return self.own_menu_window() or self.host_menu_window()

    def own_menu_window(self):
        """The meter's open popup menu: a shown override-redirect child of the root that is
        neither the dial nor the tray icon (which a tray that quits leaves with the root)."""
        tray = self.tray_icon_window()
        for win in self.windows():
            if win in (self.win, tray) or (self.wm_class(win) or ("",))[-1] != CLASS:
                continue
            if self.x.viewable(win) and self.x.override_redirect(win) and self.x.parent(win) == self.x.root:
                return win
        return None

    def host_menu_window(self):
        """The menu a status-notifier host draws from the meter's exported one: a popup menu of
        the tray's processes (xfce4-panel runs its notification area in a process of its own)."""
        if self.desktop.host_menu_open is not None:
            return self.desktop.host_menu_open(self) or None
        if self.desktop.shell_menus:
            point = getattr(self, "pressed_icon", None)
            return point if point and self.desktop.shell_menu_open(point) else None
        pids = self.desktop.tray_pids()
        if not pids:
            return None
        for win in self.x.root.query_tree().children:
            if "POPUP_MENU" in self.x.window_types(win) and self.x.viewable(win) and self.x.pid(win) in pids:
                return win
        return None

    def menu_open(self):
        return self.menu_window() is not None

    # ------------------------------------------------------------ the dial's state

    def position(self, win=None):
        return self.x.position(win or self.win)

    def state(self, win=None):
        return self.x.wm_state(win or self.win)

    def net_state(self, win=None):
        return self.x.net_wm_state(win or self.win)

    def hidden(self):
        return self.desktop.hidden(self.win)

    def shown(self):
        """The dial shown as normal (a withdrawn one comes back as a new window, maybe)."""
        return self.find_window() is not None and self.state() == "Normal" and self.desktop.on_screen(self.win)

    def wait(self, condition, what, timeout=5):
        return self.x.wait_for(condition, timeout, what, watch=[self.win] if self.win else [])

    # ------------------------------------------------------------ driving it

    def middle(self, win=None):
        x, y = self.position(win)
        return (x + 50, y + 50)

    def open_menu_on_dial(self, dx=50, dy=50):
        x, y = self.position()
        self.hands.click(x + dx, y + dy, 3)
        self.x.wait_for(self.menu_open, 5, "a menu after a right click on the dial")

    def tray_icon_point(self):
        """The middle of the tray icon on the screen: the meter's own window in an XEmbed tray,
        or the icon a status-notifier host draws for it."""
        win = self.tray_icon_window()
        if win is not None:
            (x, y), (w, h) = self.x.position(win), self.x.size(win)
            # A panel started after the meter embeds the icon off the screen's edge first, and
            # lays it out a moment later: a press there would land on the panel.
            screen = self.x.root.get_geometry()
            if x < 0 or y < 0 or x + w > screen.width or y + h > screen.height:
                return None
            return (x + w // 2, y + h // 2)
        if self.desktop.tray == SNI:
            return self.sni_icon_point()
        return None

    def tray_point(self):
        return self.x.wait_for(self.tray_icon_point, 5, "a tray icon")

    def press_tray(self, button=1):
        if self.desktop.hides == WITHDRAW and self.hidden():
            # A press on the XEmbed icon within moments of the dial's withdrawal is now and then
            # lost under i3 under load (seen twice in about ten runs, both right presses; the
            # bash suite paused before every press on the icon). Not understood yet: time is
            # given here, and only here, until it is.
            time.sleep(DOUBLE_CLICK)
        # A window of the meter's that was just mapped again is shown by now.
        for win in self.other_windows():
            self.desktop.settle(win)
        self.pressed_icon = self.tray_point()
        if button == 1 and self.desktop.tray_activation == "double":
            self.hands.double_click(*self.pressed_icon)
        else:
            self.hands.click(*self.pressed_icon, button)

    def open_menu_on_tray(self):
        if self.desktop.tray_menu_button == 3:
            self.press_tray(3)
        else:
            self.pressed_icon = self.tray_point()
            self.hands.click(*self.pressed_icon, self.desktop.tray_menu_button)
        self.x.wait_for(self.menu_open, 5, "a menu after a right click on the tray icon")

    def choose(self, key):
        """Chooses the open menu's item by its accelerator key; waits for the menu to close."""
        if self.desktop.shell_menus and self.host_menu_window():
            # The shell's menus know no accelerators: down to the item, as many rows as it is
            # from the top.
            labels = [label for _, label in self.exported_menu()]
            row = next(i for i, label in enumerate(labels) if f"(_{key.upper()})" in label)
            for _ in range(row + 1):
                self.hands.shell_key("Down")
            self.hands.shell_key("Return")
        else:
            self.hands.key(key)
        self.x.wait_for(lambda: not self.menu_open(), 5, f"the menu closed after '{key}'")

    def close_menu(self):
        if self.menu_open():
            (self.hands.shell_key if self.host_menu_window() else self.hands.key)("Escape")
            self.x.wait_for(lambda: not self.menu_open(), 5, "the menu closed after Escape")

    def move_to(self, x, y):
        """Moves the dial as the window manager does at the end of a drag; waits until it is there."""
        self.hands.xdotool("windowmove", self.win.id, x, y)
        self.wait(lambda: self.position() == (x, y), f"moved to ({x}, {y})")

    def exit_from_menu(self):
        """VUメーターの終了(&X) from the dial's menu."""
        self.open_menu_on_dial()
        self.choose("x")

    def drag_by(self, dx, dy):
        x, y = self.middle()
        self.hands.drag(x, y, dx, dy)

    # ------------------------------------------------------------ the status-notifier item

    def sni_item(self):
        """The meter's StatusNotifierItem as (service, path): the item the watcher lists for the
        meter's process; None while there is none."""
        bus, env = self.desktop.bus, self.desktop.base_env()
        reply = bus.get(env, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                        "RegisteredStatusNotifierItems", check=False)
        for item in re.findall(r"'([^']*)'", reply):
            # "service/path", or GNOME's extension's "service@/path"
            service, _, path = item.replace("@/", "/", 1).partition("/")
            if bus.connection_pid(env, service) == self.pid:
                return (service, "/" + path if path else "/StatusNotifierItem")
        return None

    def sni_property(self, name):
        service, path = self.sni_item()
        return self.desktop.bus.get(self.desktop.base_env(), service, path, "org.kde.StatusNotifierItem", name)

    def sni_menu_items(self):
        """The menu the meter exports, one (label, enabled, picture) per item as the host reads it."""
        service, _ = self.sni_item()
        menu = re.search(r"'(.*)'", self.sni_property("Menu")).group(1)
        layout = self.desktop.bus.call(self.desktop.base_env(), service, menu, "com.canonical.dbusmenu.GetLayout",
                                       "--", "0", "-1", "[]")
        items = []
        for part in layout.split("<(")[1:]:
            label = re.search(r"'label': <'([^']*)'>", part)
            enabled = re.search(r"'enabled': <([a-z]*)>", part)
            picture = re.search(r"'icon-data': <\[byte [^]]*\]", part)
            items.append((label.group(1) if label else "", enabled.group(1) if enabled else "",
                          hash(picture.group(0)) if picture else None))
        return items

    def exported_menu(self):
        """The items of the menu the meter exports, as a host reads them when it opens the menu:
        [(id, label)]."""
        service, _ = self.sni_item()
        menu = re.search(r"'(.*)'", self.sni_property("Menu")).group(1)
        bus, env = self.desktop.bus, self.desktop.base_env()
        bus.call(env, service, menu, "com.canonical.dbusmenu.AboutToShow", "0")
        layout = bus.call(env, service, menu, "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "[]")
        return [(int(m.group(1)), m.group(2)) for m in re.finditer(r"<\((\d+), \{[^}]*'label': <'([^']*)'>", layout)]

    def click_exported_item(self, label):
        """Clicks the exported item whose label starts with `label`, as a host does when it is chosen."""
        items = self.exported_menu()
        ids = [i for i, text in items if text.startswith(label)]
        assert ids, f"no item '{label}' in {items}"
        service, _ = self.sni_item()
        menu = re.search(r"'(.*)'", self.sni_property("Menu")).group(1)
        self.desktop.bus.call(self.desktop.base_env(), service, menu, "com.canonical.dbusmenu.Event", "--",
                              str(ids[0]), "clicked", "<int32 0>", "0")

    def activate_icon(self):
        """A left click on the status-notifier icon, as the host reports it."""
        self.hands.apart_from_last_click()
        service, path = self.sni_item()
        self.desktop.bus.call(self.desktop.base_env(), service, path, "org.kde.StatusNotifierItem.Activate", "0", "0")
        self.hands.clicked()

    def tray_host_window(self):
        pids = self.desktop.tray_pids()
        for win in self.x.windows():
            if self.x.pid(win) in pids and self.x.viewable(win) and "DOCK" in self.x.window_types(win):
                return win
        return None

    def sni_icon_point(self):
        """Where the host draws the meter's status-notifier icon: the middle of what differs from
        the panel's background away from its edges (its notification area holds nothing else,
        and the rest of the panel is bare)."""
        if self.desktop.sni_icon_point is not None:
            return self.desktop.sni_icon_point(self)
        if self.sni_item() is None:
            return None
        if self.desktop.shell_menus:
            return self.desktop.icon_point()
        panel = self.tray_host_window()
        if panel is None:
            return None
        (px, py), (w, h) = self.x.position(panel), self.x.size(panel)
        rows = self.x.pixels(px, py, w, h)
        counts = {}
        for row in rows:
            for pixel in row:
                counts[pixel] = counts.get(pixel, 0) + 1
        background = max(counts, key=counts.get)
        spots = [(cx, cy) for cy, row in enumerate(rows) if 3 <= cy <= h - 4
                 for cx, pixel in enumerate(row) if pixel != background]
        if not spots:
            return None
        xs, ys = [s[0] for s in spots], [s[1] for s in spots]
        return (px + (min(xs) + max(xs)) // 2, py + (min(ys) + max(ys)) // 2)

    # ------------------------------------------------------------ the needles

    def dial_pixels(self):
        x, y = self.position()
        return self.desktop.pixels(x, y, 100, 100)

    def needles_wrong(self, left, right):
        """What is wrong with the needles on the screen for levels left (black) and right
        (blue), or "" when they are there and not 10 % away from there. Angles run clockwise
        from 12 o'clock around (50, 50)."""
        px = self.dial_pixels()

        def colour(level, side, r):
            a = math.radians(210 + 1.2 * level if side == "left" else 150 - 1.2 * level)
            cx, cy = int(50 + r * math.sin(a) + 0.5), int(50 - r * math.cos(a) + 0.5)
            return px[cy][cx] if 0 <= cx < 100 and 0 <= cy < 100 else None

        def black(c):
            return c is not None and c[0] < 64 and c[1] < 64 and c[2] < 64

        def blue(c):
            return c is not None and c[0] < 64 and c[1] < 64 and c[2] > 192

        wrong = []
        for r in range(14, 43, 7):
            if not black(colour(left, "left", r)):
                wrong.append(f"left needle missing at r={r}: {colour(left, 'left', r)}")
            if not blue(colour(right, "right", r)):
                wrong.append(f"right needle missing at r={r}: {colour(right, 'right', r)}")
        for r in range(28, 43, 7):
            if black(colour(left - 10, "left", r)) or black(colour(left + 10, "left", r)):
                wrong.append(f"left needle also elsewhere at r={r}")
            if blue(colour(right - 10, "right", r)) or blue(colour(right + 10, "right", r)):
                wrong.append(f"right needle also elsewhere at r={r}")
        return "; ".join(wrong)

    def wait_needles(self, left, right, timeout):
        """Until the screen shows the needles at (left, right); fails saying where they are not."""
        wrong = self.x.wait_for(lambda: not self.needles_wrong(left, right), timeout)
        if not wrong:
            raise AssertionError(f"needles at {left}/{right} within {timeout} s: {self.needles_wrong(left, right)}")

    # ------------------------------------------------------------ the level trace

    def trace(self, since_ms=0.0):
        """The level trace's frames after since_ms (the monotonic clock, in ms), as (ms, left, right)."""
        frames = []
        try:
            with open(self.trace_path) as trace:
                for line in trace:
                    fields = line.split()
                    if len(fields) == 3 and float(fields[0]) > since_ms:
                        frames.append((float(fields[0]), float(fields[1]), float(fields[2])))
        except FileNotFoundError:
            pass
        return frames

    def wait_trace_levels(self, left, right, timeout, tolerance=1.0, since_ms=None):
        """Until the trace shows a frame at (left, right) after since_ms (now by default): the
        trace is written a few times a second."""
        since_ms = time.monotonic() * 1000 if since_ms is None else since_ms

        def there():
            return any(abs(f[1] - left) <= tolerance and abs(f[2] - right) <= tolerance for f in self.trace(since_ms))

        if not self.x.wait_for(there, timeout):
            last = self.trace(since_ms)[-3:]
            raise AssertionError(f"the level trace at {left}/{right} within {timeout} s; its last frames: {last}")

    # ------------------------------------------------------------ ending it

    def running(self):
        return self.process.running()

    def wait_exit(self, timeout, what):
        status = self.process.wait(timeout)
        if status is None:
            raise AssertionError(f"expected within {timeout} s: {what}")
        self.exit_status = status
        return status

    def terminate(self, timeout=10):
        """SIGTERM, as a session end sends (the meter writes its settings first); its status."""
        self.process.signal(signal.SIGTERM)
        return self.wait_exit(timeout, "the meter ended after SIGTERM")

    def kill(self):
        self.process.signal(signal.SIGKILL)
        self.exit_status = self.process.wait(10)

    def stop(self):
        self.process.stop()
