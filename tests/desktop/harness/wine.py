"""Wine for the Windows meter's tests: the shared prefix (made once, one user at a time behind a
lock), its server kept running, a keeper program, openbox on a display of its own with no tray host
(the icon goes to Wine's own tray window), and the meter, the test's Core Audio endpoint and the
display scale.

Wine is only quick with a warm prefix: the prefix is made once and kept (about 10 s), the Wine
server runs persistently and detached from the caller's pipes (a server holding a pipe that a
runner reads to its end would keep the runner waiting for it), and one keeper process keeps Wine's
own services alive between the programs. Japanese texts need Japanese fonts under the faces Windows
programs ask for, or they show as boxes.

Also a command: `python3 tests/desktop/harness/wine.py BUILD -- COMMAND...` runs COMMAND (CTest)
with the prefix locked, its server and keeper up and a display of its own."""

import fcntl
import os
import re
import shutil
import subprocess
import tempfile
import warnings

if __package__ in (None, ""):  # run as a command
    import sys
    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    __package__ = "harness"

from .desktops import Openbox, Trayless  # noqa: E402
from .processes import Process  # noqa: E402

PREFIX = os.environ.get("ONDRAVELT_WINEPREFIX") or os.path.join(
    os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache"), "ondravelt", "wine-prefix")
MARKER = ".ondravelt-prefix-v1"

WINE_ENV = {
    "WINEPREFIX": PREFIX,
    "WINEARCH": "win64",
    "WINEDEBUG": "-all",
    # No Mono or Gecko installer dialogs, no desktop menu entries.
    "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d",
}

# The faces Windows programs ask for Japanese text in, and the packaged fonts that stand in for them.
FONT_REPLACEMENTS = {
    **dict.fromkeys(["ＭＳ ゴシック", "MS Gothic", "ＭＳ 明朝", "MS Mincho", "Meiryo", "メイリオ", "Yu Gothic",
                     "游ゴシック"], "IPAGothic"),
    **dict.fromkeys(["ＭＳ Ｐゴシック", "MS PGothic", "MS UI Gothic", "Meiryo UI", "Yu Gothic UI"], "IPAPGothic"),
}

DISPLAY_SCALE_KEY = r"HKCU\Control Panel\Desktop"
ENUMERATOR_CLASS = r"HKLM\Software\Classes\CLSID\{BCDE0395-E52F-467C-8E3D-C4579291692E}\InprocServer32"
SYSTEM_ENUMERATOR = r"C:\windows\system32\mmdevapi.dll"

TITLE = "Form1"  # the dial
HELP_TITLE = "Ondravelt"
CLASS = "ondravelt.exe"


class PrefixLock:
    """One user of the prefix at a time: two would share its server and end each other's programs."""

    def __init__(self, prefix=PREFIX):
        os.makedirs(os.path.dirname(prefix), exist_ok=True)
        self.path = prefix + ".lock"
        self.file = None

    def __enter__(self):
        self.file = open(self.path, "a")
        fcntl.flock(self.file, fcntl.LOCK_EX)
        return self

    def __exit__(self, *exc):
        fcntl.flock(self.file, fcntl.LOCK_UN)
        self.file.close()


class WineDesktop(Trayless, Openbox):
    """openbox on a 1280 x 1024 display of its own and no tray host: Wine's own tray window stands in
    for the notification area (a tray host would take the icon from it)."""
    name = "wine"
    screen_size = "1280x1024x24"
    tray = None
    sound = False
    commands = ("openbox", "wine", "wineserver", "xdotool")


def font_replacements_reg(path):
    """The font replacements as a UTF-16 .reg file (regedit reads names beyond ASCII only from those)."""
    lines = ["Windows Registry Editor Version 5.00", "",
             r"[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]"]
    lines += [f'"{face}"="{font}"' for face, font in FONT_REPLACEMENTS.items()]
    with open(path, "wb") as out:
        out.write(("\r\n".join(lines) + "\r\n").encode("utf-16"))  # with its byte order mark


class Wine:
    """The prefix's server and keeper on a desktop's display; the caller holds the PrefixLock."""

    def __init__(self, desktop, keeper, log_dir):
        self.desktop = desktop
        self.keeper_exe = keeper
        self.log_dir = log_dir
        self.keeper = None
        self.restarts = 0
        self.dpi = 96

    def env(self):
        return {**self.desktop.base_env(), **WINE_ENV}

    def run(self, *argv, timeout=120, cwd=None):
        """A short Wine command (wine reg, winepath, a helper .exe): its output, CRs dropped. The
        output goes through a file, not a pipe: the services the first program after a server
        start brings up inherit its output and would hold a pipe open long after it ended."""
        with tempfile.TemporaryFile() as out:
            subprocess.run(argv, env=self.env(), stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.DEVNULL,
                           timeout=timeout, cwd=cwd)
            out.seek(0)
            return out.read().decode("utf-8", "replace").replace("\r", "")

    def windows_path(self, path):
        return self.run("winepath", "-w", path).strip()

    def prepare(self):
        marker = os.path.join(PREFIX, MARKER)
        if os.path.exists(marker):
            return
        print(f"Preparing the Wine prefix in {PREFIX} (once)")
        self.run("wine", "wineboot", "--init", timeout=300)
        with tempfile.TemporaryDirectory() as scratch:
            reg = os.path.join(scratch, "fonts.reg")
            font_replacements_reg(reg)
            self.run("wine", "regedit", "/S", self.windows_path(reg))
        self.run("wineserver", "-w")
        open(marker, "w").close()

    def up(self):
        self.prepare()
        subprocess.Popen(["wineserver", "-p"], env=self.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True).wait()
        self.keeper = Process("wine-keeper", ["wine", self.keeper_exe], self.log_dir, env=self.env())
        # The first program after a server start waits for Wine's services to come up; take that
        # wait here, not in the first test.
        self.run("wine", "cmd", "/c", "exit")

    def down(self):
        """Ends the server and every program of the prefix, the keeper included."""
        self.run("wineserver", "-k")
        self.run("wineserver", "-w")
        if self.keeper:
            self.keeper.stop()
            self.keeper = None

    def restart(self):
        self.down()
        self.up()

    def set_dpi(self, dpi):
        """The display scale (96, 144, 192 dpi) for programs started from now on: the server
        reads it when it starts."""
        if dpi == self.dpi:
            return
        if dpi == 96:
            self.run("wine", "reg", "delete", DISPLAY_SCALE_KEY, "/v", "LogPixels", "/f")
        else:
            self.run("wine", "reg", "add", DISPLAY_SCALE_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
        self.dpi = dpi
        self.restart()

    def tray_window(self):
        """Wine's own tray window: the one window of explorer.exe on the screen when no tray host
        runs (Wine 8 titles it "Wine System Tray", Wine 10 leaves it untitled)."""
        x = self.desktop.x
        for win in x.windows():
            wm_class = x.property(win, "WM_CLASS")
            if wm_class and b"explorer.exe" in wm_class.lower() and x.viewable(win) and not x.override_redirect(win):
                return win
        return None

    def major_version(self):
        found = re.match(r"wine-(\d+)", self.run("wine", "--version"))
        return int(found.group(1)) if found else 0


def windows_of_program(x):
    """The program's windows on the screen (viewable), by Wine's class of them."""
    found = []
    for win in x.windows():
        wm_class = x.property(win, "WM_CLASS")
        if wm_class and CLASS.encode() in wm_class.lower().split(b"\0") and x.viewable(win):
            found.append(win)
    return found


class WindowsMeter:
    """Ondravelt.exe started from a folder of its own (its settings file beside it), found by its
    dial's window; driven with the pointer and the keyboard."""
    count = 0

    def __init__(self, wine, hands, folder):
        self.wine = wine
        self.x = wine.desktop.x
        self.hands = hands
        self.folder = folder
        self.ini = os.path.join(folder, "Ondravelt.ini")
        self.process = None
        self.win = None
        self.input_retries = 0

    @property
    def pid(self):
        return self.process.pid if self.process else None

    @property
    def trace_path(self):
        """What a failed test keeps besides the settings file: the stand-in's log of its calls."""
        return os.path.join(self.folder, "core-audio.log")

    def launch(self, timeout):
        WindowsMeter.count += 1
        # Its output goes to the logs, not into its folder, which holds only what it writes itself.
        self.process = Process(f"ondravelt-exe-{WindowsMeter.count}", ["wine", "Ondravelt.exe"], self.wine.log_dir,
                               env=self.wine.env(), cwd=self.folder)
        self.win = self.x.wait_for(self.find_window, timeout)
        if not self.win:
            return False
        # The icon the meter adds maps Wine's tray window, which the window manager focuses (the
        # dial takes no input focus from it): an activation that came later would close a menu
        # opened before it. Where the focus goes elsewhere, the menu's clicks are tried again.
        self.x.wait_for(self.focus_settled, 3)
        return True

    def start(self):
        """Starts the meter and waits for its window. Seen on a loaded machine: Wine did not get a
        window up in 20 s; then Wine is started afresh and the meter once more, with a warning."""
        if self.launch(20):
            return self
        self.process.stop(0)
        self.wine.restarts += 1
        warnings.warn("no meter window after 20 s: the meter started only after a fresh Wine")
        self.wine.restart()
        if not self.launch(40):
            raise AssertionError("the meter window did not appear within 40 s of a fresh Wine")
        return self

    def find_window(self):
        for win in windows_of_program(self.x):
            if self.x.title(win) == TITLE:
                return win
        return None

    def focus_settled(self):
        value = self.x.property(self.x.root, "_NET_ACTIVE_WINDOW")
        tray = self.wine.tray_window()
        return tray is not None and value is not None and len(value) and value[0] in (tray.id, self.win.id)

    def running(self):
        return self.process is not None and self.process.running()

    def gone(self):
        return not self.running()

    def position(self):
        return self.x.position(self.win)

    def size(self):
        return self.x.size(self.win)

    def net_wm_state(self):
        return self.x.net_wm_state(self.win)

    def wm_state(self):
        return self.x.wm_state(self.win)

    def wait(self, condition, timeout, what):
        return self.x.wait_for(condition, timeout, what, watch=[self.win] if self.win else ())

    # ------------------------------------------------------------ its menu and other windows

    def menu_window(self):
        """The open popup menu: an override-redirect window of the program (the dial, the help
        window and the error box are managed)."""
        return next((w for w in windows_of_program(self.x) if self.x.override_redirect(w)), None)

    def other_window(self, title=None):
        """A managed window of the program besides the dial: the error box, the help window."""
        for win in windows_of_program(self.x):
            if win.id != self.win.id and not self.x.override_redirect(win) and (title is None or self.x.title(win) == title):
                return win
        return None

    def open_menu(self):
        """A right click on the dial's middle. Right after a start or a move, Wine may not know yet
        where its window is and drop the click, or the window manager's late activation may close
        the menu again at once: up to three clicks, each waited for, the extra ones counted."""
        x, y = self.position()
        for attempt in range(3):
            if attempt:
                self.retried("a right click on the dial")
            self.hands.click(x + 50, y + 50, 3)
            if self.x.wait_for(self.menu_window, 2):
                return
        raise AssertionError("no menu after three right clicks on the dial")

    def choose(self, key):
        """Chooses the open menu's item by its accelerator key. A key that comes before the menu's
        own loop runs is lost: then it is typed once more."""
        self.hands.key(key)
        if self.x.wait_for(lambda: not self.menu_window(), 2):
            return
        self.retried(f"the key '{key}' in the menu")
        self.hands.key(key)
        self.x.wait_for(lambda: not self.menu_window(), 5, f"the menu closed after '{key}'")

    def retried(self, what):
        """Input sent again because Wine dropped it: said in the summary, since a program that
        needs it is one a user would have to click twice."""
        self.input_retries += 1
        warnings.warn(f"{what} sent a second time")

    def menu_choose(self, key):
        self.open_menu()
        self.choose(key)

    def exit(self):
        self.menu_choose("x")

    def stop(self):
        """Ends it from its menu; one that does not end (or shows no window to have a menu) is
        killed with its Wine."""
        if not self.running():
            return
        try:
            if self.win is None or not self.x.viewable(self.win):
                raise AssertionError("no dial to exit from")
            for box in iter(lambda: self.other_window(), None):
                self.x.close_window(box)
                if not self.x.wait_for(lambda b=box: not self.x.viewable(b), 5):
                    raise AssertionError("a window of the meter would not close")
            if self.menu_window():
                self.hands.key("Escape")
                self.x.wait_for(lambda: not self.menu_window(), 5, "the menu closed")
            self.exit()
            if self.process.wait(10) is None:
                raise AssertionError("the meter did not end within 10 s of its exit")
        except AssertionError:
            self.process.stop(0)
            self.wine.restart()
        self.process.stop()


class CoreAudioStandIn:
    """The test's own Core Audio endpoint for the real Ondravelt.exe (tests/win32/core_audio_stand_in,
    an in-process COM server of the device enumerator class: one default render device and its peak
    meter). The test sets the levels (and what fails) in a control file beside it and reads what the
    program called in its log.

    Wine 8 takes the enumerator's class from HKLM\\Software\\Classes only (a registration under
    HKCU is not looked at), so the machine's registration points at the stand-in while a test runs
    and is put back after. The stand-in serves only a program started from its own folder; any
    other program of the prefix that makes an enumerator meanwhile gets Wine's own."""

    def __init__(self, wine, dll, folder):
        self.wine = wine
        self.folder = folder
        self.control = os.path.join(folder, "core-audio.txt")
        self.log_path = os.path.join(folder, "core-audio.log")
        self.seq = 0
        shutil.copy(dll, os.path.join(folder, "core_audio_stand_in.dll"))
        self.set("levels 0 0")
        wine.run("wine", "reg", "add", ENUMERATOR_CLASS, "/ve", "/d",
                 wine.windows_path(os.path.join(folder, "core_audio_stand_in.dll")), "/f")

    def remove(self):
        """Gives the class back to Wine's own server."""
        self.wine.run("wine", "reg", "add", ENUMERATOR_CLASS, "/ve", "/d", SYSTEM_ENUMERATOR, "/f")

    def registered_here(self):
        value = self.wine.run("wine", "reg", "query", ENUMERATOR_CLASS, "/ve")
        return "core_audio_stand_in.dll" in value

    def set(self, *lines):
        """What the stand-in is from its next call: each argument one line ("levels 0.5 0.2",
        "hold 3", "reads fail", "endpoint none"); the settings file is watched. A new number each time."""
        self.seq += 1
        with open(self.control + ".new", "w") as out:
            out.write("".join(f"{line}\n" for line in [f"seq {self.seq}", "watch Ondravelt.ini", *lines]))
        os.replace(self.control + ".new", self.control)

    def log(self):
        try:
            with open(self.log_path, errors="replace") as log:
                return log.read()
        except FileNotFoundError:
            return ""

    def clear_log(self):
        if os.path.exists(self.log_path):
            os.remove(self.log_path)

    def lines(self, pattern):
        return [line for line in self.log().splitlines() if re.search(pattern, line)]

    def logged(self, pattern):
        return bool(self.lines(pattern))

    def taken_up(self):
        """The meter has ticked with the current instruction."""
        return self.logged(rf"^tick of seq {self.seq}:")

    def held(self):
        """The meter waits in its tick after the ticks the current instruction's hold allowed."""
        return self.logged(rf"^held after \d* ticks of seq {self.seq} ")


def main(argv):
    """BUILD -- COMMAND...: COMMAND with Wine up for it, on a display of its own."""
    build, command = argv[0], argv[argv.index("--") + 1:]
    log_dir = tempfile.mkdtemp(prefix="ondravelt-wine.")
    with PrefixLock():
        desktop = WineDesktop(log_dir)
        desktop.start()
        wine = Wine(desktop, os.path.join(build, "tests", "win32", "wine_keeper.exe"), log_dir)
        try:
            wine.up()
            status = subprocess.run(command, env=wine.env()).returncode
        finally:
            wine.down()
            desktop.stop()
    shutil.rmtree(log_dir, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
