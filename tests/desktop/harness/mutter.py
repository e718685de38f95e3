"""Input through mutter's own remote-desktop interface (org.gnome.Mutter.RemoteDesktop on the
session bus): pointer and keys that GNOME Shell takes as a user's. XTEST reaches XWayland's
clients only, and neither the shell's window move nor its top bar."""

import time

from gi.repository import Gio, GLib

from .pointer import Hands

SERVICE = "org.gnome.Mutter.RemoteDesktop"
SESSION = "org.gnome.Mutter.RemoteDesktop.Session"
BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}  # evdev's BTN_LEFT, BTN_MIDDLE, BTN_RIGHT
KEYSYMS = {"Escape": 0xFF1B, "Return": 0xFF0D, "Down": 0xFF54, "Up": 0xFF52}


class RemoteDesktop:
    """One remote-desktop session, alive while its connection is (the shell ends it when the
    client goes). The shell shows it in the top bar as a screen-sharing indicator."""

    def __init__(self, address, screen):
        self.screen = screen
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        self.connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        self.session = self._call("/org/gnome/Mutter/RemoteDesktop", SERVICE, "CreateSession").unpack()[0]
        self._call(self.session, SESSION, "Start")

    def _call(self, path, interface, method, args=None):
        return self.connection.call_sync(SERVICE, path, interface, method, args, None, Gio.DBusCallFlags.NONE,
                                         5000, None)

    def move(self, x, y):
        """The pointer to (x, y). Absolute motion needs a screen-cast stream; relative motion
        has no acceleration here, and the screen's edge stops it: into the bottom-right corner
        first (the top-left one opens the overview), then from there."""
        w, h = self.screen
        self._call(self.session, SESSION, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (4.0 * w, 4.0 * h)))
        self.move_by(x - (w - 1), y - (h - 1))

    def move_by(self, dx, dy):
        self._call(self.session, SESSION, "NotifyPointerMotionRelative", GLib.Variant("(dd)", (float(dx), float(dy))))

    def button(self, button, pressed):
        self._call(self.session, SESSION, "NotifyPointerButton", GLib.Variant("(ib)", (BUTTONS[button], pressed)))

    def key(self, name):
        keysym = KEYSYMS.get(name) or ord(name)
        for pressed in (True, False):
            self._call(self.session, SESSION, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, pressed)))

    def close(self):
        try:
            self._call(self.session, SESSION, "Stop")
        except GLib.Error:
            pass  # the shell may have gone first
        self.connection.close_sync(None)


class MutterHands(Hands):
    """The user's pointer as the shell receives it; keys to X's clients through XTEST, to the
    shell's menus through the shell."""

    def __init__(self, env, remote, x, shell_pid):
        super().__init__(env)
        self.remote = remote
        self.x = x
        self.shell_pid = shell_pid

    def move(self, x, y):
        """The pointer to (x, y); over an X window, once XWayland has it there: the shell sends
        a window the pointer only once it shows the window (a press before lands on whatever
        was under it, the desktop's own menu), and XWayland's pointer follows from there.
        Over the shell's own (the top bar, the bare desktop) it stays where it last was, and
        may be there already: by way of the next pixel, of which one move is news to XWayland."""
        if not self.over_x_window(x, y):
            self.remote.move(x, y)
            return
        for at in ((x + 1, y + 1), (x, y)):
            self.remote.move(*at)
            self.x.wait_for(lambda: self.x.pointer() == at, 5)

    def over_x_window(self, x, y):
        """Whether a client's window is at (x, y): one mutter manages, or a client's menu (not
        mutter's own windows, such as its input-only guard window over the whole screen)."""
        for win in self.x.root.query_tree().children:
            if not self.x.viewable(win) or (self.x.property(win, "WM_STATE") is None and self.x.pid(win) is None):
                continue
            (wx, wy), (w, h) = self.x.position(win) or (0, 0), self.x.size(win) or (0, 0)
            if wx <= x < wx + w and wy <= y < wy + h and self.x.pid(win) != self.shell_pid:
                return True
        return False

    def click(self, x, y, button=1):
        self.apart_from_last_click()
        self.move(x, y)
        self.remote.button(button, True)
        self.remote.button(button, False)
        self._last_click = time.monotonic()

    def double_click(self, x, y, button=1):
        self.apart_from_last_click()
        self.move(x, y)
        for _ in range(2):
            self.remote.button(button, True)
            self.remote.button(button, False)
            time.sleep(0.06)  # two clicks well within the double-click interval, as xdotool's --delay
        self._last_click = time.monotonic()

    def shell_key(self, name):
        """A key to the shell's own (its menus). The meter's menus take XTEST's keys: they grab
        X's keyboard, whichever surface has the shell's focus."""
        self.remote.key(name)

    def drag(self, x, y, dx, dy):
        self.apart_from_last_click()
        self.move(x, y)
        self.remote.button(1, True)
        self.remote.move_by(1, 0)
        # The shell takes the move over asynchronously, and nothing tells a client when it has.
        time.sleep(0.2)
        for _ in range(5):
            self.remote.move_by(dx // 5, dy // 5)
            time.sleep(0.05)  # a hand's pace: the shell follows motion, not jumps
        self.remote.button(1, False)
        self._last_click = time.monotonic()

