"""Faults a user may meet, met as the user would meet them: settings files of every kind, a
settings location that cannot be written, the program killed while it writes, signals, the sound
server killed or its sink removed under the running meter, and PipeWire's pulse server."""

import glob
import os
import random
import signal
import subprocess
import tempfile
import time

import pytest

from harness.processes import run
from harness.sound import SINK

# The faults are the program's own, not the window manager's: one desktop shows them, openbox
# and trayer, on one 1024 x 768 monitor.
pytestmark = pytest.mark.needs(name="openbox")

WIDTH, HEIGHT = 1024, 768
FIT_X, FIT_Y = WIDTH - 100, HEIGHT - 100
# A place no test file starts at, to tell a written position from a default one.
MOVED = (517, 333)


def temp_files(meter):
    return glob.glob(glob.escape(meter.ini) + ".*")


def lines_of(data):
    return data.replace(b"\r", b"").split(b"\n")


def written_at(meter, place):
    """The file holds the place (names in any case), whatever its line ends."""
    with open(meter.ini, "rb") as ini:
        lines = [line.lower() for line in lines_of(ini.read())]
    return f"left={place[0]}".encode() in lines and f"top={place[1]}".encode() in lines


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except (FileNotFoundError, IsADirectoryError):
        return None


def disk_state(meter):
    """Every file and folder under the meter's home but the settings file (and its level trace),
    files with their sizes and times: what must not change. (A folder's own time changes with any
    file made and removed in it.)"""
    skip = {os.path.join(meter.home, ".cache"), meter.ini, meter.trace_path}
    state = set()
    for top, dirs, files in os.walk(meter.home):
        dirs[:] = [d for d in dirs if os.path.join(top, d) not in skip]
        state.update((os.path.relpath(os.path.join(top, d), meter.home), "d") for d in dirs)
        for name in files:
            path = os.path.join(top, name)
            if path not in skip:
                st = os.lstat(path)
                state.add((os.path.relpath(path, meter.home), "f", st.st_size, st.st_mtime_ns))
    return state


def changes(before, after):
    return f"gone: {sorted(before - after)}, new: {sorted(after - before)}"


# ---------------------------------------------------------------- settings files of every kind

def garbage():
    """Bytes that are no ini text (NULs, CRs, brackets and '=' among them), the same every run."""
    return random.Random(6).randbytes(65536)


def kept_garbage(written, original):
    return written[:65536] == original[:65536]


def same_size_roughly(written, original):
    return len(written) - len(original) < 64


def second_section_kept(written, _):
    lines = lines_of(written)
    return b"left=700" in lines and b"TOP=999" in lines


def all_crlf(written, _):
    lines = written.split(b"\n")
    return lines[-1] == b"" and all(line.endswith(b"\r") for line in lines[:-1])


def one_bom(written, _):
    return written.startswith(b"\xef\xbb\xbf") and written.count(b"\xef\xbb\xbf") == 1


def ini(top, left):
    return f"[mainform]\ntop={top}\nleft={left}\n".encode()


# The rules: the first [mainform] section and its first "top"/"left" key count (names in any
# case); blanks around a value and one pair of quotes go; a value is cut to 2047 characters; an
# integer is decimal with leading spaces and a sign, or hexadecimal after "$", "x" or "0x" (the
# latter only with digits after it), within 32 bits; anything else is 100; then a dial crossing the
# right or bottom edge goes to 100, and one whose centre is on no monitor goes to (100, 100).
# (name, the file (None: no file), where the dial starts, a check of the file the exit writes
# against the one the case wrote)
SETTINGS_CASES = [
    ("missing", None, (100, 100), None),
    ("empty", b"", (100, 100), None),
    ("binary garbage, then a section", garbage() + b"\n[mainform]\ntop=310\nleft=420\n", (420, 310), kept_garbage),
    ("10 MB of lines before the section",
     (b"; ballast " + b"0" * 90 + b"\n") * 104858 + ini(320, 430), (430, 320), same_size_roughly),
    ("99999999999", b"[mainform]\ntop=99999999999\nleft=350\n", (350, 100), None),
    ("'0x' and '0x1F4'", b"[mainform]\ntop=0x1F4\nleft=0x\n", (100, 500), None),
    ("'-', '$' and '$1C2'", b"[mainform]\ntop=-\nleft=$1C2\nx=$\n[x]\n", (450, 100), None),
    ("'$' alone", b"[mainform]\ntop=$\nleft=460\n", (460, 100), None),
    ("'  42' quoted, blanks around a value", b'[mainform]\ntop=   142   \nleft="  42"\n', (42, 142), None),
    ("'42 ' quoted", b'[mainform]\ntop=242\nleft="42 "\n', (100, 242), None),
    ("duplicated sections and keys", b"[mainform]\ntop=210\nTOP=999\n[other]\nleft=5\n[MainForm]\nleft=700\n",
     (100, 210), second_section_kept),
    ("LF line ends, upper-case names", b"[MAINFORM]\nTop=270\nLEFT=470\n", (470, 270), None),
    ("a UTF-8 byte order mark", b"\xef\xbb\xbf" + ini(280, 480), (480, 280), one_bom),
    ("the last place that fits", ini(FIT_Y, FIT_X), (FIT_X, FIT_Y), None),
    ("one pixel further", ini(FIT_Y + 1, FIT_X + 1), (100, 100), None),
    ("left of the only monitor", ini(200, -500), (100, 100), None),
    ("above the only monitor", ini(-400, 300), (100, 100), None),
    ("half off the monitor, centre on it", ini(300, -40), (-40, 300), None),
    ("a value longer than the 2047 characters read", b"[mainform]\ntop=340\nleft=" + b"0" * 3000 + b"500\n",
     (0, 340), None),
    ("a 10 MB value", b"[mainform]\ntop=320\nleft=" + b"7" * 10485760 + b"\n", (100, 320), None),
    ("CRLF line ends", ini(260, 460).replace(b"\n", b"\r\n"), (460, 260), all_crlf),
]


@pytest.mark.parametrize("text, start, check", [c[1:] for c in SETTINGS_CASES], ids=[c[0] for c in SETTINGS_CASES])
def test_settings_file(start_meter, text, start, check):
    """The dial starts where the rules put it; its exit writes a clean file, the rest of the file
    kept, that brings the next start to where it was closed."""
    meter = start_meter(settings=text, place=start)
    assert meter.position() == start, "the place the rules give"
    meter.move_to(*MOVED)
    assert meter.terminate() == 0, "exit status 0 after SIGTERM"
    written = read(meter.ini)
    assert written is not None and written_at(meter, MOVED), \
        f"the place written: {[l for l in lines_of(written or b'') if l[:4].lower() in (b'top=', b'left')]}"
    if check:
        assert check(written, text), f"{check.__name__}: the rest of the file as it was"
    assert not temp_files(meter), "no temporary file left"
    again = start_meter(home=meter.home, place=MOVED)
    assert again.position() == MOVED, "the next start where it was closed"


# ---------------------------------------------------------------- a settings location that cannot be written

@pytest.fixture
def immutable():
    """chattr +i on paths, released after the test whatever happened (root ignores file modes, not
    the immutable attribute)."""
    made = []

    def make(path):
        subprocess.run(["chattr", "+i", path], check=True)
        made.append(path)

    yield make
    for path in made:
        subprocess.run(["chattr", "-i", path], check=False)


def release(path):
    subprocess.run(["chattr", "-i", path], check=True)


@pytest.fixture(scope="module")
def immutable_works(folder):
    probe = tempfile.mkdtemp(prefix="immutable-probe.", dir=folder)
    if subprocess.run(["chattr", "+i", probe], capture_output=True).returncode != 0:
        return False
    try:
        open(os.path.join(probe, "x"), "w").close()
        works = False
    except OSError:
        works = True
    subprocess.run(["chattr", "-i", probe], check=True)
    return works


def box_text(desktop):
    """The clipboard's text, the lines of a message box's copy without its rules."""
    out = run(["xclip", "-o", "-selection", "clipboard"], desktop.base_env(), timeout=5, check=False)
    return [line for line in out.replace("\r", "").split("\n") if not line.startswith("---")]


def new_home(folder, settings=None):
    home = tempfile.mkdtemp(prefix="home.", dir=folder)
    ini_path = os.path.join(home, ".config", "ondravelt", "ondravelt.ini")
    os.makedirs(os.path.dirname(ini_path))
    if settings is not None:
        with open(ini_path, "wb") as out:
            out.write(settings)
    return home, ini_path


USER_LINE = b"; a line of the user's"

# (what is in the way, how it is made, how it goes; the place the meter starts at)
UNWRITABLE = {
    "a folder in the file's place": (lambda ini, immutable: os.makedirs(ini), lambda ini: os.rmdir(ini), None),
    "an immutable folder": (lambda ini, immutable: immutable(os.path.dirname(ini)),
                            lambda ini: release(os.path.dirname(ini)), (100, 250)),
    "an immutable file": (lambda ini, immutable: immutable(ini), release, (100, 250)),
}


@pytest.mark.parametrize("cause", UNWRITABLE)
def test_unwritable_settings(start_meter, desktop, hands, folder, immutable, immutable_works, cause):
    """The exit item with a settings file that cannot be written: the error box, the meter runs
    on with its needles, the file and the folder as they were; once the cause is gone, the next
    exit writes the file."""
    make, remove, place = UNWRITABLE[cause]
    if place and not immutable_works:
        pytest.skip("chattr +i does not work on this file system")
    # Left of where the error box comes up, so the needles can be seen beside it.
    home, ini_path = new_home(folder, b"[mainform]\ntop=250\nleft=100\n" + USER_LINE + b"\n" if place else None)
    make(ini_path, immutable)
    meter = start_meter(home=home, place=place or (100, 100))
    before_disk, before_file = disk_state(meter), read(meter.ini)
    meter.exit_from_menu()
    box = meter.wait(meter.error_box, "an error box")
    assert meter.running(), "the meter still running"
    assert meter.find_window(), "the meter window still there"
    meter.wait_needles(50, 20, timeout=10)
    assert read(meter.ini) == before_file, "the settings file untouched"
    assert disk_state(meter) == before_disk, f"nothing else on disk changed: {changes(before_disk, disk_state(meter))}"
    # Ctrl+C in a message box copies its title and text, as it does on Windows.
    hands.activate(box)
    hands.key("ctrl+c")
    says = f"{meter.ini} に書き込めません."
    text = meter.x.wait_for(lambda: says in box_text(desktop), 5)
    assert text, f"the box says \"{says}\"; it says {box_text(desktop)}"
    hands.key("Return")
    meter.wait(lambda: meter.error_box() is None, "the box closed")
    assert meter.running(), "still running after the box"
    remove(meter.ini)
    meter.move_to(*MOVED)
    meter.exit_from_menu()
    meter.wait_exit(10, "the program ended once the file could be written")
    assert written_at(meter, MOVED), f"the file written: {read(meter.ini)}"
    if place:
        assert USER_LINE in lines_of(read(meter.ini)), "the user's line kept"
    assert not temp_files(meter), "no temporary file left"
    assert disk_state(meter) == before_disk, f"nothing else on disk changed: {changes(before_disk, disk_state(meter))}"


# ---------------------------------------------------------------- signals

# (signal, the settings location writable, the exit item's error box up first, exit status)
SIGNAL_CASES = [
    ("SIGTERM", False, False, 1),
    ("SIGINT", False, False, 1),
    ("SIGHUP", False, False, 1),
    ("SIGTERM", False, True, 1),
    ("SIGHUP", True, False, 0),
]


@pytest.mark.parametrize("name, writable, box_first, status", SIGNAL_CASES,
                         ids=[f"{c[0]}-{'writable' if c[1] else 'unwritable'}{'-box-up' if c[2] else ''}"
                              for c in SIGNAL_CASES])
def test_signal_ends_the_meter(start_meter, folder, name, writable, box_first, status):
    """SIGTERM, SIGINT and SIGHUP end the meter whatever happens, without a box nobody may be
    there to answer: the place written where it can be (status 0); where it cannot, the reason on
    standard error, nothing on disk changed and status 1. Also while the exit item's box is up."""
    home, ini_path = new_home(folder)
    if not writable:
        os.makedirs(ini_path)
    meter = start_meter(home=home)
    meter.move_to(*MOVED)
    before_disk = disk_state(meter)
    if box_first:
        meter.exit_from_menu()
        meter.wait(meter.error_box, "an error box")
    meter.process.signal(getattr(signal, name))
    got = meter.wait_exit(10, f"the meter ended after {name}")
    assert got == status, f"exit status {status} after {name}"
    if writable:
        assert written_at(meter, MOVED), f"{name} wrote the place: {read(meter.ini)}"
        return
    with open(meter.log_path, encoding="utf-8", errors="replace") as log:
        said = log.read().splitlines()
    assert f"ondravelt: {meter.ini} に書き込めません." in said, f"the reason on standard error; it says {said}"
    assert disk_state(meter) == before_disk, f"nothing on disk changed: {changes(before_disk, disk_state(meter))}"
    assert os.path.isdir(meter.ini), "the folder in the file's place kept"


# ---------------------------------------------------------------- killed while writing

SLOW_WRITES = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
static int is_settings_file(int fd) {
  char link[64], path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = 0;
  return strstr(path, "/ondravelt.ini") != NULL;
}
ssize_t write(int fd, const void* buf, size_t count) {
  static ssize_t (*real)(int, const void*, size_t);
  if (!real) real = (ssize_t (*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  if (is_settings_file(fd)) {
    usleep(4000);
    if (count > 24) count = 24;
  }
  return real(fd, buf, count);
}
int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (!real) real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
  if (strstr(to, "/ondravelt.ini")) usleep(50000);
  return real(from, to);
}
"""


@pytest.fixture(scope="module")
def slow_writes(folder):
    """A preload that makes every write to a settings file slow and short (to its temporary
    file, or to the file itself should the program ever write there), and the rename slow, so
    that a kill at a random moment lands inside the write."""
    source, library = os.path.join(folder, "slow-writes.c"), os.path.join(folder, "slow-writes.so")
    with open(source, "w") as out:
        out.write(SLOW_WRITES)
    subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", library, source, "-ldl"], check=True)
    return library


def test_killed_while_writing(start_meter, folder, slow_writes, record_property):
    """SIGKILL at random moments of a slowed-down write leaves a whole settings file every time;
    the temporary file a kill leaves, the next write clears away once it is old."""
    old = b"[mainform]\ntop=200\nleft=300\n" + b"".join(b"; a comment of the user, line %02d\n" % i
                                                      for i in range(1, 61))
    home, ini_path = new_home(folder, old)
    top_only = old.replace(b"\ntop=200\n", b"\ntop=%d\n" % MOVED[1])
    both = top_only.replace(b"\nleft=300\n", b"\nleft=%d\n" % MOVED[0])
    outcomes = {old: "o", top_only: "t", both: "b"}
    # Random kill times, from a seed that is printed: a run that tears a file can be repeated.
    seed = int(os.environ.get("ONDRAVELT_KILL_SEED") or time.time_ns() // 1000 % 32768)
    rng = random.Random(seed)
    record_property("seed", f"kill times from seed {seed} (ONDRAVELT_KILL_SEED={seed} repeats them)")
    leftovers = tempfile.mkdtemp(prefix="leftovers.", dir=folder)
    seen, delays, midway, torn = "", [], 0, []
    for round_ in range(16):
        meter = start_meter(home=home, env={"LD_PRELOAD": slow_writes}, place=(300, 200))
        meter.move_to(*MOVED)
        meter.process.signal(signal.SIGTERM)
        # Time is what is tested here: the kill lands somewhere in the two writes of 2 KB in
        # 24-byte steps, which take about 0.8 s.
        delay = rng.randrange(95) / 100
        delays.append(delay)
        time.sleep(delay)
        meter.kill()
        # A rename removes the temporary file: one still there means the kill came inside a write.
        left = temp_files(meter)
        midway += bool(left)
        for path in left:
            os.rename(path, os.path.join(leftovers, os.path.basename(path)))
        now = read(ini_path)
        seen += outcomes.get(now, "X")
        if now not in outcomes:
            torn.append(f"torn-{round_}.ini")
            with open(os.path.join(folder, torn[-1]), "wb") as out:
                out.write(now or b"")
        # Back to the old file for the next round.
        with open(ini_path, "wb") as out:
            out.write(old)
    print(f"kills after SIGTERM at (s): {delays}")
    print(f"16 kills: old file {seen.count('o')}, top written {seen.count('t')}, both written {seen.count('b')}, "
          f"torn {seen.count('X')}; {midway} during a write")
    assert not torn, f"every kill leaves a whole settings file (seed {seed}): torn ones kept in the module's logs as {torn}"
    assert midway >= 3, f"some kills land inside a write (the test reaches what it tests): {midway} (seed {seed})"

    # What a kill leaves besides is a temporary file no start reads; the next write clears it away
    # once it is older than a write can take.
    ini_folder = os.path.dirname(ini_path)
    stale = time.time() - 120
    for name in os.listdir(leftovers):
        path = os.path.join(ini_folder, name)
        os.rename(os.path.join(leftovers, name), path)
        os.utime(path, (stale, stale))
    print(f"temporary files left by the kills: {midway}")
    meter = start_meter(home=home, place=(300, 200))
    assert meter.position() == (300, 200), "a start with leftovers at the stored place"
    assert meter.terminate() == 0
    assert not temp_files(meter), "the next write removed the old temporary files"


# ---------------------------------------------------------------- the sound server goes away

def cpu_percent_over_3s(meter):
    """The CPU the meter used over the next three seconds, in hundredths of one core."""
    def ticks():
        with open(f"/proc/{meter.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime and stime

    before = ticks()
    time.sleep(3)  # a rate over time is what is measured
    return (ticks() - before) * 100 // os.sysconf("SC_CLK_TCK") // 3


def at_rest(meter):
    """A failed read draws from zero levels: both needles sink to rest and stay there, the meter
    runs on without a message, and it spins on nothing."""
    meter.wait_needles(0, 0, timeout=10)
    assert meter.running(), "the meter still running"
    assert not meter.other_windows(), f"no message: {[meter.x.title(w) for w in meter.other_windows()]}"
    cpu = cpu_percent_over_3s(meter)
    assert cpu < 50, f"no busy loop with the server gone: {cpu} % of a core"


def stays_at_rest(meter, since_ms):
    """A new server playing the tone is not the meter's device: nothing moves the needles."""
    # Nothing announces a reconnection that does not come: two seconds for one to come.
    time.sleep(2)
    at_rest(meter)
    moved = [f for f in meter.trace(since_ms) if f[1] > 1 or f[2] > 1]
    assert not moved, f"the level trace stays at rest: {moved[:3]}"


def test_sound_server_killed_and_restarted(start_meter, own_sound):
    server = own_sound()
    meter = start_meter(sound_env=server.env)
    meter.wait_needles(50, 20, timeout=15)
    server.kill()
    at_rest(meter)
    since_ms = time.monotonic() * 1000
    # The meter stays on the stream it opened at start-up; a new server is not its device.
    own_sound(on=server.folder)
    stays_at_rest(meter, since_ms)
    assert meter.terminate() == 0, "a clean exit"


def test_default_sink_removed(start_meter, own_sound):
    server = own_sound()
    meter = start_meter(sound_env=server.env)
    meter.wait_needles(50, 20, timeout=15)
    server.remove_sink()
    at_rest(meter)
    since_ms = time.monotonic() * 1000
    # A new default sink playing the tone does not bring the meter back: it is not its device.
    server.add_sink()
    server.pactl("set-default-sink", SINK)
    server.play_tone(0.5, 0.2)
    stays_at_rest(meter, since_ms)
    assert meter.terminate() == 0, "a clean exit"


# ---------------------------------------------------------------- PipeWire's pulse server

@pytest.mark.parametrize("source", [None, "pulse"], ids=["automatic", "pulse-protocol"])
def test_pipewire(start_meter, own_sound, source):
    """On PipeWire (as the meter picks its level source, and through the pulse protocol): the
    tone's levels, and the pulse server survives the meter started and stopped again and again."""
    server = own_sound("pipewire")
    print(*(line for line in server.pactl("info").splitlines() if line.startswith("Server Name")))
    pulse = next(p for p in server.processes if p.name == "pipewire-pulse")
    env = {"ONDRAVELT_LEVEL_SOURCE": source} if source else {}
    try:
        for start in range(4):
            meter = start_meter(sound_env=server.env, env=env)
            meter.wait_needles(50, 20, timeout=20)
            if start == 0:
                # libpulse is opened for the pulse protocol only: beside PipeWire's own API it and
                # the sound-file libraries it pulls in would stay mapped for nothing.
                with open(f"/proc/{meter.pid}/maps") as maps:
                    mapped = "/libpulse.so" in maps.read()
                assert mapped == (source == "pulse"), f"libpulse mapped: {mapped}"
            assert pulse.running(), f"pipewire-pulse still running under the meter's start {start + 1}"
            assert meter.terminate() == 0, f"a clean exit after start {start + 1}"
        assert pulse.running(), "pipewire-pulse alive after the meter closed"
    except AssertionError:
        with open(pulse.log_path, errors="replace") as log:
            print("pipewire-pulse:", *log.read().splitlines()[-5:], sep="\n  ")
        raise
