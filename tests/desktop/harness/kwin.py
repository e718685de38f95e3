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

SOURCE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "kwin", "fake_input.c")
PROTOCOL = "/usr/share/plasma-wayland-protocols/fake-input.xml"

# evdev codes (linux/input-event-codes.h) of the keys and buttons the tests use.
BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}
KEYS = {**{c: code for c, code in zip("qwertyuiop", range(16, 26))},
        **{c: code for c, code in zip("asdfghjkl", range(30, 39))},
        **{c: code for c, code in zip("zxcvbnm", range(44, 51))},
        "Escape": 1, "Return": 28}


def build_fake_input(folder):
    """The fake-input client, built into folder (a few tenths of a second)."""
    binary = os.path.join(folder, "fake-input")
    header = os.path.join(folder, "fake-input-client-protocol.h")
    code = os.path.join(folder, "fake-input-protocol.c")
    subprocess.run(["wayland-scanner", "client-header", PROTOCOL, header], check=True)
    subprocess.run(["wayland-scanner", "private-code", PROTOCOL, code], check=True)
    subprocess.run(["cc", "-Wall", "-Wextra", "-Werror", f"-I{folder}", "-o", binary, SOURCE, code, "-lwayland-client"],
                   check=True)
    return binary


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

    def __init__(self, env, fake):
        super().__init__(env)
        self.fake = fake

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


__all__ = ["DOUBLE_CLICK", "FakeInput", "KWinHands", "build_fake_input", "spectacle_screenshot"]
