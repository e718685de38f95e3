"""The user's hands: pointer and keyboard through xdotool (XTEST), as a user's input arrives."""

import time

from .processes import run

# Qt's double-click interval is 400 ms.
DOUBLE_CLICK = 0.5


class Hands:
    def __init__(self, env):
        self.env = env
        self._last_click = 0.0

    def xdotool(self, *args):
        return run(["xdotool", *map(str, args)], self.env)

    def apart_from_last_click(self):
        # Time is what is at stake: a click within the double-click interval of the one before
        # would be the second of a double click.
        gap = self._last_click + DOUBLE_CLICK - time.monotonic()
        if gap > 0:
            time.sleep(gap)

    def clicked(self):
        """A click went some other way (a host's call over the bus)."""
        self._last_click = time.monotonic()

    def move(self, x, y):
        self.xdotool("mousemove", x, y)

    def click(self, x, y, button=1):
        self.apart_from_last_click()
        self.xdotool("mousemove", x, y, "click", button)
        self._last_click = time.monotonic()

    def double_click(self, x, y, button=1):
        self.apart_from_last_click()
        self.xdotool("mousemove", x, y, "click", "--repeat", 2, "--delay", 60, button)
        self._last_click = time.monotonic()

    def key(self, name):
        self.xdotool("key", name)

    def shell_key(self, name):
        """A key to the desktop's own menus (a tray's, where the desktop draws them itself)."""
        self.key(name)

    def activate(self, win):
        run(["xdotool", "windowactivate", "--sync", str(win.id)], self.env, check=False)

    def drag(self, x, y, dx, dy):
        """Presses at (x, y) and moves by (dx, dy) in steps: the first pixel starts the window
        manager's move, which follows the rest."""
        self.apart_from_last_click()
        self.xdotool("mousemove", x, y, "mousedown", 1)
        self.xdotool("mousemove_relative", 1, 0)
        # The window manager takes the move over asynchronously, and nothing tells a client when
        # it has: a moment before the rest of the travel.
        time.sleep(0.2)
        for _ in range(5):
            self.xdotool("mousemove_relative", "--", dx // 5, dy // 5)
            time.sleep(0.05)  # a hand's pace: the window manager follows motion, not jumps
        self.xdotool("mouseup", 1)
        self._last_click = time.monotonic()
