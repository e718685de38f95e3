"""A virtual X display (Xvfb) and a connection to it that reads windows, their properties and the
screen, and waits on X events for a condition instead of sleeping."""

import os
import select
import struct
import time
import zlib

from Xlib import X, Xatom, display as xdisplay, error as xerror
from Xlib.ext import xinput
from Xlib.protocol import display as xprotocol, event as xevent

from .processes import Process


def _own_event_classes(init):
    # python-xlib keeps the extensions' event numbers in one dict for all connections; two
    # servers that number an extension's events differently (Xvfb and XWayland) would clash.
    def own(self, *args, **kwargs):
        self.event_classes = xevent.event_class.copy()
        init(self, *args, **kwargs)
    return own


xprotocol.Display.__init__ = _own_event_classes(xprotocol.Display.__init__)

# What a wait listens for: new, mapped, moved and reparented windows anywhere on the root, and
# property changes on the root and on the windows a condition names.
ROOT_EVENTS = X.SubstructureNotifyMask | X.PropertyChangeMask
WINDOW_EVENTS = X.StructureNotifyMask | X.PropertyChangeMask
# Conditions that no X event announces (a process, a file, D-Bus, the screen's pixels) are
# checked again at least this often.
RECHECK = 0.1

WM_STATES = {0: "Withdrawn", 1: "Normal", 3: "Iconic"}


class Timeout(AssertionError):
    pass


class Xvfb:
    """An Xvfb of its own: the display number it picked itself (-displayfd), so that parallel
    workers and other users' servers never collide."""

    def __init__(self, log_dir, size="1024x768x24"):
        read_end, write_end = os.pipe()
        self.process = Process("xvfb", ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size,
                                        "-nolisten", "tcp", "-noreset"], log_dir, pass_fds=(write_end,))
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                os.close(read_end)
                self.process.stop()
                raise RuntimeError(f"Xvfb did not start (see {self.process.log_path})")
            number += chunk
        os.close(read_end)
        self.name = f":{int(number)}"

    def stop(self):
        self.process.stop()


class Connection:
    """One client connection to the display, for reading and waiting (input goes through
    xdotool, as a user's would through XTEST)."""

    def __init__(self, name):
        self.name = name
        self.d = xdisplay.Display(name)
        self.root = self.d.screen().root
        self.root.change_attributes(event_mask=ROOT_EVENTS)
        self._atoms = {}

    def close(self):
        try:
            self.d.close()
        except xerror.ConnectionClosedError:
            pass  # the server went first

    def atom(self, name):
        if name not in self._atoms:
            self._atoms[name] = self.d.intern_atom(name)
        return self._atoms[name]

    def atom_name(self, atom):
        return self.d.get_atom_name(atom)

    def window(self, wid):
        return self.d.create_resource_object("window", wid)

    # ------------------------------------------------------------ reading windows
    # A window can go at any moment: every read of a gone window gives None.

    def property(self, win, name, kind=X.AnyPropertyType):
        try:
            reply = win.get_full_property(self.atom(name), kind)
        except (xerror.BadWindow, xerror.BadDrawable):
            return None
        return None if reply is None else reply.value

    def text(self, win, name):
        value = self.property(win, name)
        if value is None:
            return None
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)

    def title(self, win):
        return self.text(win, "_NET_WM_NAME") or self.text(win, "WM_NAME")

    def pid(self, win):
        value = self.property(win, "_NET_WM_PID", Xatom.CARDINAL)
        return int(value[0]) if value is not None and len(value) else None

    def wm_state(self, win):
        value = self.property(win, "WM_STATE")
        return WM_STATES.get(int(value[0]), str(value[0])) if value is not None and len(value) else None

    def net_wm_state(self, win):
        """_NET_WM_STATE as a set of names without the prefix: {"ABOVE", "SKIP_TASKBAR"}."""
        value = self.property(win, "_NET_WM_STATE", Xatom.ATOM)
        if value is None:
            return set()
        return {self.atom_name(a).removeprefix("_NET_WM_STATE_") for a in value}

    def window_types(self, win):
        value = self.property(win, "_NET_WM_WINDOW_TYPE", Xatom.ATOM)
        return set() if value is None else {self.atom_name(a).removeprefix("_NET_WM_WINDOW_TYPE_") for a in value}

    def attributes(self, win):
        try:
            return win.get_attributes()
        except (xerror.BadWindow, xerror.BadDrawable):
            return None

    def viewable(self, win):
        attributes = self.attributes(win)
        return attributes is not None and attributes.map_state == X.IsViewable

    def override_redirect(self, win):
        attributes = self.attributes(win)
        return attributes is not None and bool(attributes.override_redirect)

    def parent(self, win):
        try:
            return win.query_tree().parent
        except (xerror.BadWindow, xerror.BadDrawable):
            return None

    def position(self, win):
        """Its upper-left corner on the screen, as (x, y); None once it is gone."""
        try:
            at = win.translate_coords(self.root, 0, 0)
        except (xerror.BadWindow, xerror.BadDrawable):
            return None
        return (-at.x, -at.y)

    def corner(self, win):
        """Where a child of the root has its outer corner (its border's), as (x, y)."""
        try:
            geometry = win.get_geometry()
        except (xerror.BadWindow, xerror.BadDrawable):
            return None
        return (geometry.x, geometry.y)

    def size(self, win):
        try:
            geometry = win.get_geometry()
        except (xerror.BadWindow, xerror.BadDrawable):
            return None
        return (geometry.width, geometry.height)

    def windows(self):
        """Every window on the screen, the root's descendants, top-down."""
        found, todo = [], [self.root]
        while todo:
            try:
                children = todo.pop().query_tree().children
            except (xerror.BadWindow, xerror.BadDrawable):
                continue
            found.extend(children)
            todo.extend(children)
        return found

    def windows_of(self, pid):
        return [w for w in self.windows() if self.pid(w) == pid]

    def client_under_pointer(self):
        """The managed window under the pointer (the one with WM_STATE), the pointer's own
        window when it has none, or None over the bare root."""
        win, first = self.root, None
        while True:
            child = win.query_pointer().child
            if not child:
                return first
            first = first or child
            if self.property(child, "WM_STATE") is not None:
                return child
            win = child

    def window_under_pointer(self):
        """The deepest window under the pointer: the one a press there goes to."""
        win = self.root
        while True:
            child = win.query_pointer().child
            if not child:
                return win
            win = child

    def pointer(self):
        at = self.root.query_pointer()
        return (at.root_x, at.root_y)

    def input_devices(self):
        """The names of the X server's input devices (XInput 2)."""
        return [d.name for d in self.d.xinput_query_device(xinput.AllDevices).devices]

    def wm_name(self):
        """The running window manager's name, or None while none runs."""
        check = self.property(self.root, "_NET_SUPPORTING_WM_CHECK", Xatom.WINDOW)
        if check is None or not len(check):
            return None
        return self.title(self.window(check[0])) or "?"

    def close_window(self, win):
        """Asks a window to close, as its close button would (WM_DELETE_WINDOW)."""
        from Xlib.protocol import event
        message = event.ClientMessage(window=win, client_type=self.atom("WM_PROTOCOLS"),
                                      data=(32, [self.atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        win.send_event(message)
        self.d.flush()

    # ------------------------------------------------------------ the screen

    def pixels(self, x, y, width, height):
        """The screen's pixels in a rectangle, as rows of (r, g, b)."""
        image = self.root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data if isinstance(image.data, bytes) else image.data.encode("latin-1")
        stride = len(data) // height
        return [[(data[row * stride + 4 * col + 2], data[row * stride + 4 * col + 1], data[row * stride + 4 * col])
                 for col in range(width)] for row in range(height)]

    def screenshot(self, path):
        """The whole screen as a PNG."""
        geometry = self.root.get_geometry()
        rows = self.pixels(0, 0, geometry.width, geometry.height)
        raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n")
            out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", geometry.width, geometry.height, 8, 2, 0, 0, 0)))
            out.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            out.write(chunk(b"IEND", b""))

    # ------------------------------------------------------------ waiting

    def watch(self, *windows):
        """Events of these windows wake the waits too (property changes, maps, moves)."""
        for win in windows:
            try:
                win.change_attributes(event_mask=WINDOW_EVENTS)
            except (xerror.BadWindow, xerror.BadDrawable):
                pass
        self.d.sync()

    def _drain(self):
        """Takes the events that came in; says whether there were any."""
        seen = False
        while self.d.pending_events():
            self.d.next_event()
            seen = True
        return seen

    def wait_for(self, condition, timeout=5, what=None, watch=()):
        """Waits until condition() is true and returns its value: it is checked again at every
        X event on the root (a window came, went, was mapped or moved), on the watched windows
        (their properties), and at least every RECHECK s. Raises Timeout with `what`, or returns
        the last (false) value when `what` is None."""
        self.watch(*watch)
        deadline = time.monotonic() + timeout
        while True:
            self._drain()
            value = condition()
            if value:
                return value
            left = deadline - time.monotonic()
            if left <= 0:
                if what is None:
                    return value
                raise Timeout(f"expected within {timeout} s: {what}")
            if self._drain():
                continue  # events came in during the check: it may hold now
            select.select([self.d.fileno()], [], [], min(left, RECHECK))
