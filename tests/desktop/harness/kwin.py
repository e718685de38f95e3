"""KWin on Wayland: the hands of a user there, through KWin's own input (org_kde_kwin_fake_input,
a small client built on first use), which reaches Wayland clients such as the panel and KWin's
own move of a window, where XTEST into XWayland reaches only X clients; and screenshots of what
KWin shows (XWayland's root window holds none of the shell)."""

import os
import subprocess
import threading
import time

from .pointer import DOUBLE_CLICK, Hands
from .processes import run

CLIENTS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "kwin")
PROTOCOLS = "/usr/share/plasma-wayland-protocols"
SKIP_TASKBAR = 1 << 12  # org_kde_plasma_window_management's state flag

# evdev codes (linux/input-event-codes.h) of the keys and buttons the tests use.
BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}
KEYS = {**{c: code for c, code in zip("qwertyuiop", range(16, 26))},
        **{c: code for c, code in zip("asdfghjkl", range(30, 39))},
        **{c: code for c, code in zip("zxcvbnm", range(44, 51))},
        "Escape": 1, "Return": 28}


def build_client(folder, name, protocol):
    """A small Wayland client of ours (kwin/NAME.c), built into folder (a few tenths of a second)."""
    binary = os.path.join(folder, name.replace("_", "-"))
    xml = os.path.join(PROTOCOLS, f"{protocol}.xml")
    header = os.path.join(folder, f"{protocol}-client-protocol.h")
    code = os.path.join(folder, f"{protocol}-protocol.c")
    # (Its warnings about the protocol's "since" order are the protocol's, not ours.)
    subprocess.run(["wayland-scanner", "client-header", xml, header], check=True, stderr=subprocess.DEVNULL)
    subprocess.run(["wayland-scanner", "private-code", xml, code], check=True, stderr=subprocess.DEVNULL)
    subprocess.run(["cc", "-Wall", "-Wextra", "-Werror", f"-I{folder}", "-o", binary, os.path.join(CLIENTS, f"{name}.c"),
                    code, "-lwayland-client"], check=True)
    return binary


def build_fake_input(folder):
    return build_client(folder, "fake_input", "fake-input")


def plasma_windows(binary, env):
    """The windows the task manager is told of: [(pid, skips the taskbar, title)]."""
    listed = []
    for line in run([binary], env).splitlines():
        pid, state, title = (line.split(" ", 2) + [""])[:3]
        listed.append((int(pid), bool(int(state) & SKIP_TASKBAR), title))
    return listed


class FakeInput:
    """One device of KWin's for the whole session: each command is answered once KWin has it."""

    def __init__(self, binary, env, log_path):
        self._log = open(log_path, "ab")
        self.process = subprocess.Popen([binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._log,
                                        env=env, text=True, bufsize=1, start_new_session=True)
        self._lock = threading.Lock()
        self._expect("ready")

    def _expect(self, word):
        line = self.process.stdout.readline().strip()
        if line != word:
            raise RuntimeError(f"fake input: expected {word!r}, got {line!r} (exit status {self.process.poll()})")

    def send(self, *words):
        with self._lock:
            self.process.stdin.write(" ".join(map(str, words)) + "\n")
            self._expect("ok")

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self._log.close()


class KWinHands(Hands):
    """Pointer and keys through KWin. The X pointer is warped along (XTEST) so that what X says is
    under the pointer is what KWin has under it."""

    def __init__(self, env, fake, desktop):
        super().__init__(env)
        self.fake = fake
        self.desktop = desktop
        self.x = desktop.x

    def standing_still(self, win):
        at = self.x.position(win)
        time.sleep(0.3)  # stillness is a matter of time
        return at if self.x.position(win) == at else None

    def activate(self, win):
        """A click on the window's title bar (KWin may keep an activation request from another
        client waiting), and the window active. Once KWin shows the window where it rests: a
        window shown again may be put back in its place a moment later."""
        self.x.wait_for(lambda: self.desktop.on_screen(win) and self.standing_still(win), 5, "the window shown, at rest")
        (wx, wy), (w, _) = self.x.position(win), self.x.size(win)
        title_bar = (self.x.property(win, "_NET_FRAME_EXTENTS") or [0, 0, 0, 0])[2]
        self.click(wx + w // 2, wy - title_bar // 2)
        active = lambda: (self.x.property(self.x.root, "_NET_ACTIVE_WINDOW") or [0])[0] == win.id
        self.x.wait_for(active, 5, "the window active")

    def move(self, x, y):
        self.fake.send("move", x, y)
        self.xdotool("mousemove", x, y)

    def _press(self, button):
        self.fake.send("button", BUTTONS[button], 1)
        self.fake.send("button", BUTTONS[button], 0)

    def click(self, x, y, button=1):
        self.apart_from_last_click()
        self.move(x, y)
        self._press(button)
        self._last_click = time.monotonic()

    def double_click(self, x, y, button=1):
        self.apart_from_last_click()
        self.move(x, y)
        self._press(button)
        time.sleep(0.06)  # well within the double-click interval: a double click is a matter of time
        self._press(button)
        self._last_click = time.monotonic()

    def key(self, name):
        self.fake.send("key", KEYS[name], 1)
        self.fake.send("key", KEYS[name], 0)

    def drag(self, x, y, dx, dy):
        self.apart_from_last_click()
        self.move(x, y)
        self.fake.send("button", BUTTONS[1], 1)
        self.fake.send("by", 1, 0)
        # KWin takes the move over asynchronously, and nothing tells a client when it has: a
        # moment before the rest of the travel.
        time.sleep(0.2)
        for _ in range(5):
            self.fake.send("by", dx // 5, dy // 5)
            time.sleep(0.05)  # a hand's pace: the move follows motion, not jumps
        self.fake.send("button", BUTTONS[1], 0)
        self.xdotool("mousemove", x + 1 + dx // 5 * 5, y + dy // 5 * 5)
        self._last_click = time.monotonic()


def spectacle_screenshot(path, env):
    """What KWin shows, the shell too (spectacle asks KWin for it over D-Bus)."""
    run(["spectacle", "--background", "--nonotify", "--fullscreen", "--output", path], env)
    if not os.path.exists(path):
        raise RuntimeError("spectacle wrote no screenshot")


__all__ = ["DOUBLE_CLICK", "FakeInput", "KWinHands", "build_client", "build_fake_input", "plasma_windows", "spectacle_screenshot"]
