"""Ondravelt.exe under Wine, the way a user works with it: started from a folder with its settings
file, its dial looked at, dragged, its menu used from the keyboard and its tray icon with the
mouse, exited and started again; the levels a Core Audio endpoint of the test's own gives it, read
off the screen; settings files of every kind and ones it cannot write; its help window at 100, 150
and 200 %. On openbox, on a display of its own with Wine's own tray window (no tray host)."""

import hashlib
import os
import random
import re
import shutil
import subprocess
import tempfile
import time

import pytest

from harness.pointer import Hands
from harness.wine import (HELP_TITLE, CoreAudioStandIn, PrefixLock, Wine, WindowsMeter, WineDesktop,
                          windows_of_program)

BLACK, BLUE = (0, 0, 0), (0, 0, 255)
SCREEN = (1280, 1024)
MOVED = (517, 333)  # where the tests move the dial before an exit


def settings(top, left):
    return f"[mainform]\r\ntop={top}\r\nleft={left}\r\n"


# ---------------------------------------------------------------- fixtures


@pytest.fixture(scope="module")
def windows_build(pytestconfig):
    build = pytestconfig.getoption("--windows-build")
    files = {name: os.path.join(build, *path) for name, path in (
        ("exe", ("app", "windows", "Ondravelt.exe")), ("keeper", ("tests", "win32", "wine_keeper.exe")),
        ("stand_in", ("tests", "win32", "core_audio_stand_in", "core_audio_stand_in.dll")),
        ("needle_ends", ("tests", "win32", "needle_ends.exe")))}
    missing = [path for path in files.values() if not os.path.isfile(path)]
    if missing:
        pytest.fail(f"no {', '.join(missing)}: build it first (scripts/test-windows)", pytrace=False)
    return files


@pytest.fixture(scope="module")
def logs(request, pytestconfig):
    path = tempfile.mkdtemp(prefix="ondravelt-windows.")
    failed_before = request.session.testsfailed
    yield path
    if request.session.testsfailed > failed_before:
        kept = os.path.join(pytestconfig.getoption("--artefacts"), os.path.basename(path))
        shutil.move(path, kept)
        print(f"\nthe module's logs: {kept}")
    else:
        shutil.rmtree(path, ignore_errors=True)


@pytest.fixture(scope="module")
def wine(windows_build, logs):
    """The shared prefix, locked for the module; openbox on a 1280 x 1024 display of its own; the
    prefix's server and keeper on it."""
    missing = WineDesktop.missing()
    if missing:
        pytest.fail(f"the Windows tests need {', '.join(missing)}: scripts/install-deps test", pytrace=False)
    with PrefixLock():
        desktop = WineDesktop(logs)
        try:
            desktop.start()
            assert desktop.x.size(desktop.x.root) == SCREEN
            wine = Wine(desktop, windows_build["keeper"], logs)
            wine.up()
            try:
                yield wine
            finally:
                wine.set_dpi(96)  # the prefix is shared: never left at another scale
                wine.down()
        finally:
            desktop.stop()


@pytest.fixture(scope="module")
def x(wine):
    return wine.desktop.x


@pytest.fixture(scope="module")
def hands(wine):
    return Hands(wine.desktop.base_env())


@pytest.fixture(scope="module")
def rest_ends(wine, windows_build):
    return needle_ends(wine, windows_build, 0, 0)[0]


def needle_ends(wine, windows_build, left, right):
    """The needles' end points (lx, ly, rx, ry) of the dial showing the levels left and right, then
    of each frame of silence after it up to the first at rest (the core's table, needle_ends.exe)."""
    out = wine.run("wine", windows_build["needle_ends"], str(left), str(right))
    ends = [tuple(map(int, line.split())) for line in out.splitlines() if line.strip()]
    assert ends, f"needle_ends.exe {left} {right} gave nothing"
    return ends


def new_folder(windows_build, logs):
    folder = tempfile.mkdtemp(prefix="meter.", dir=logs)
    shutil.copy(windows_build["exe"], os.path.join(folder, "Ondravelt.exe"))
    return folder


@pytest.fixture
def exe_folder(windows_build, logs):
    """A folder of the test's own with Ondravelt.exe in it (its settings file goes beside it)."""
    folder = new_folder(windows_build, logs)
    yield folder
    subprocess.run(["chattr", "-i", os.path.join(folder, "Ondravelt.ini")], capture_output=True)


@pytest.fixture(autouse=True)
def windows_as_found(request):
    """After each test, pass or fail: no window of the program's left on the screen but those that
    were there before it."""
    if "wine" not in request.fixturenames:
        yield
        return
    wine = request.getfixturevalue("wine")
    request.node.desktop = wine.desktop
    x = wine.desktop.x
    before = {w.id for w in windows_of_program(x)}
    yield

    def left_over():
        return [w for w in windows_of_program(x) if w.id not in before]
    x.wait_for(lambda: not left_over(), 5)
    extra = {w.id: x.title(w) for w in left_over()}
    assert not extra, f"the test left windows of the program on the screen: {extra}"


@pytest.fixture
def start_meter(request, wine, hands, exe_folder):
    """start_meter(settings=None, folder=exe_folder): writes the settings file (text, bytes, or
    none when None) and starts the meter there. Each is ended after the test (a stand-in holding one
    inside its tick lets it go first)."""
    meters = []
    request.node.meters = meters  # a failure keeps their settings files and the stand-in's log

    def start(text=None, folder=exe_folder):
        meter = WindowsMeter(wine, hands, folder)
        if text is not None:
            with open(meter.ini, "wb") as out:
                out.write(text if isinstance(text, bytes) else text.encode())
        meters.append(meter)
        return meter.start()

    yield start
    for stand_in in getattr(request.node, "stand_ins", []):
        stand_in.set("levels 0 0")
    for meter in meters:
        meter.stop()


@pytest.fixture
def stand_in(request, wine, windows_build, exe_folder):
    """The test's Core Audio endpoint, registered for the test's folder while the test runs."""
    stand_in = CoreAudioStandIn(wine, windows_build["stand_in"], exe_folder)
    request.node.stand_ins = [stand_in]
    yield stand_in
    stand_in.set("levels 0 0")
    stand_in.remove()


@pytest.fixture
def scale(request, wine):
    """The display scale of the test (dpi); back at 100 % after it."""
    wine.set_dpi(request.param)
    yield request.param
    wine.set_dpi(96)


SCALES = [pytest.param(96, id="100%"), pytest.param(144, id="150%"), pytest.param(192, id="200%")]


# ---------------------------------------------------------------- reading the screen


def picture(x, left, top, width=100, height=100):
    return x.pixels(left, top, width, height)


def dial_picture(x, meter):
    return picture(x, *meter.position())


def differing(a, b):
    return sum(pa != pb for ra, rb in zip(a, b) for pa, pb in zip(ra, rb))


def wrong_needle_pixels(pic, spots):
    """The spots (x, y, colour) of the picture that do not have their colour."""
    return [f"({sx}, {sy}) {pic[sy][sx]} not {colour}" for sx, sy, colour in spots if pic[sy][sx] != colour]


def end_spots(ends):
    """Each needle's colour at its end point and half-way out. The 3-pixel pen covers the end point
    of a level one away as well; where a frame must be exact, it is compared whole with another."""
    lx, ly, rx, ry = ends
    return [(lx, ly, BLACK), ((50 + lx) // 2, (50 + ly) // 2, BLACK),
            (rx, ry, BLUE), ((50 + rx) // 2, (50 + ry) // 2, BLUE)]


def needles_reach(x, meter, ends, timeout):
    """Waits for the dial to show the end points; the screen's pixels announce nothing, so they are
    looked at again at each X event and every 0.1 s. Returns the picture."""
    shot = []

    def there():
        shot[:] = [dial_picture(x, meter)]
        return not wrong_needle_pixels(shot[0], end_spots(ends))
    if not x.wait_for(there, timeout):
        raise AssertionError(f"the needles did not reach {ends} within {timeout} s: "
                             f"{wrong_needle_pixels(shot[0], end_spots(ends))}")
    return shot[0]


def shape_is_disc(x, meter, wine):
    """The shape's extents are the disc's box; just inside the box's corners the desktop shows
    through, just inside the disc's rim the window does."""
    extents = meter.win.shape_query_extents()
    box = (extents.bounding_shape_extents_width, extents.bounding_shape_extents_height,
           extents.bounding_shape_extents_x, extents.bounding_shape_extents_y)
    assert extents.bounding_shaped and box in ((98, 98, 1, 1), (99, 99, 1, 1)), f"shape extents: {box}"
    left, top = meter.position()
    desktop = wine.desktop.screen_pixels([(left - 5, top - 5)])[0]
    corners = [(5, 5), (94, 5), (5, 94), (94, 94)]
    rims = [(50, 3), (3, 50), (97, 50), (50, 97)]
    shown = []

    def painted():
        # Wine paints the window a moment after it maps it: nothing announces that on the screen.
        shown[:] = wine.desktop.screen_pixels([(left + dx, top + dy) for dx, dy in corners + rims])
        return all(colour != desktop for colour in shown[4:])
    x.wait_for(painted, 5)
    assert [c for c, colour in zip(corners, shown[:4]) if colour != desktop] == [], "a corner shows the window"
    assert [r for r, colour in zip(rims, shown[4:]) if colour == desktop] == [], "the rim shows the desktop"


def ini_lines(meter):
    with open(meter.ini, "rb") as ini:
        return ini.read().decode("latin-1").replace("\r", "").split("\n")


def written_at(meter, place):
    """The file the exit wrote holds the place (top and left, any case)."""
    lines = [line.lower() for line in ini_lines(meter)]
    return f"top={place[1]}" in lines and f"left={place[0]}" in lines


def move_meter(meter, place):
    """Moves the dial as the window manager does for a drag. Wine may put a window that has just come
    up back where it thinks it is: the move is made again then, up to three times."""
    for attempt in range(3):
        if attempt:
            meter.retried("a move of the dial")
        meter.hands.xdotool("windowmove", meter.win.id, *place)
        if meter.x.wait_for(lambda: meter.position() == place, 2, watch=[meter.win]):
            return
    raise AssertionError(f"could not move the dial to {place}, at {meter.position()}")


# ---------------------------------------------------------------- the dial as a user meets it


class TestDialAsStarted:
    """The dial as it first comes up from a settings file that puts it at (320, 240)."""

    @pytest.fixture(scope="class")
    def dial(self, wine, hands, windows_build, logs):
        meter = WindowsMeter(wine, hands, new_folder(windows_build, logs))
        with open(meter.ini, "w", newline="") as out:
            out.write(settings(240, 320))
        yield meter.start()
        meter.stop()

    def test_at_the_stored_place(self, dial):
        assert dial.position() == (320, 240)

    def test_shaped_as_a_disc_about_99_pixels_across(self, dial, x, wine):
        shape_is_disc(x, dial, wine)

    def test_no_taskbar_entry(self, dial):
        assert "SKIP_TASKBAR" in dial.net_wm_state()

    def test_not_topmost(self, dial):
        assert "ABOVE" not in dial.net_wm_state()


def test_follows_a_drag_and_stays_where_let_go(start_meter, hands, x):
    """The window follows the pointer from where the drag started, from the first move after the
    press: by about (95, 75) from (320, 240). Wine's move loop takes the pointer where it reads it
    when the loop starts, a few pixels along, so this one place is known only to within 5 pixels."""
    meter = start_meter(settings(240, 320))
    # One xdotool call a step, a hand's pace apart (time is what the window manager's move loop
    # goes by): a release chained to the moves can reach the window manager before it takes the
    # pointer, and the window would then go on following it.
    for step in (["mousemove", 370, 290], ["mousedown", 1], ["mousemove", 375, 295], ["mousemove", 420, 330],
                 ["mousemove", 470, 370], ["mouseup", 1]):
        hands.xdotool(*step)
        time.sleep(0.25)

    def near():
        px, py = meter.position()
        return abs(px - 415) <= 5 and abs(py - 315) <= 5
    meter.wait(near, 3, f"within 5 pixels of (415, 315), at {meter.position()}")
    dropped = meter.position()
    hands.move(600, 500)
    # Only a pointer event could move it now; nothing announces that none came: a moment for one.
    time.sleep(0.3)
    assert meter.position() == dropped, "it moved after it was let go"


def test_stay_on_top_from_the_menu_and_off_again(start_meter):
    meter = start_meter(settings(240, 320))
    meter.menu_choose("n")
    meter.wait(lambda: "ABOVE" in meter.net_wm_state(), 3, "top-most after 'stay on top'")
    meter.menu_choose("f")
    meter.wait(lambda: "ABOVE" not in meter.net_wm_state(), 3, "not top-most after it was turned off")


def test_hides_from_the_menu_and_comes_back_from_the_tray_in_place(start_meter, wine, hands):
    meter = start_meter(settings(240, 320))
    place = meter.position()
    meter.menu_choose("h")
    meter.wait(lambda: meter.wm_state() == "Iconic", 3, "hidden (iconic) from the menu")
    tray = wine.tray_window()
    assert tray is not None, "no Wine tray window (a tray host took the icon?)"
    tx, ty = wine.desktop.x.position(tray)
    hands.click(tx + 10, ty + 10)
    meter.wait(lambda: meter.wm_state() == "Normal", 3, "shown again by a click on the tray icon")
    meter.wait(lambda: meter.position() == place, 3, f"back exactly at {place}")


def test_exit_writes_the_place_and_the_next_start_comes_back_there(start_meter):
    meter = start_meter(settings(240, 320))
    move_meter(meter, MOVED)
    meter.exit()
    assert meter.process.wait(10) is not None, "the meter did not end within 10 s of its exit from the menu"
    assert written_at(meter, MOVED), f"the file written: {ini_lines(meter)}"
    again = start_meter()
    again.wait(lambda: again.position() == MOVED, 2, f"the next start at {MOVED}, at {again.position()}")


# ---------------------------------------------------------------- the dial at 150 %


@pytest.fixture(scope="module")
def dial_pictures():
    return {}


SCALE_NEEDLES = [(5, 50, BLACK), (28, 50, BLACK), (86, 76, BLUE), (68, 63, BLUE), (50, 50, BLACK)]


@pytest.mark.parametrize("scale", SCALES[:2], indirect=True)
def test_dial_at_scale_has_its_needles_where_the_levels_put_them(scale, start_meter, stand_in, x, wine, dial_pictures):
    """The meter is drawn in device pixels: at 150 % it must look exactly as at 100 %. The stand-in
    gives it steady levels (left 0.5, right 0.2) so that there is a drawn dial to compare."""
    stand_in.set("levels 0.5 0.2")
    meter = start_meter(settings(100, 100))
    assert meter.size() == (100, 100), f"the window is {meter.size()}, not the disc's 100 x 100 box"
    shape_is_disc(x, meter, wine)
    # The first frames come with the first ticks: wait for the needles, not for a time.
    shot = []

    def drawn():
        shot[:] = [picture(x, 100, 100)]
        return not wrong_needle_pixels(shot[0], SCALE_NEEDLES)
    x.wait_for(drawn, 5)
    assert not wrong_needle_pixels(shot[0], SCALE_NEEDLES)
    dial_pictures[scale] = shot[0]


def test_dial_looks_the_same_at_150_as_at_100(dial_pictures):
    if set(dial_pictures) != {96, 144}:
        pytest.fail(f"the dial's pictures at 100 and 150 % were not taken (have: {sorted(dial_pictures)})")
    assert differing(dial_pictures[96], dial_pictures[144]) == 0


# ---------------------------------------------------------------- levels from the test's endpoint


def start_levels_meter(start_meter, stand_in, *lines):
    stand_in.clear_log()
    stand_in.set(*lines)
    return start_meter(settings(100, 100))


def hold_after(x, stand_in, *lines):
    """Sets the lines and waits for the meter to stop in its tick as their hold says."""
    stand_in.set(*lines)
    x.wait_for(stand_in.held, 20, f"the meter held in its tick of seq {stand_in.seq}")


def menu_and_exit_work(meter):
    """Stay on top on and off from the menu, and the exit writes the place the dial was moved to."""
    meter.menu_choose("n")
    meter.wait(lambda: "ABOVE" in meter.net_wm_state(), 3, "stay on top from the menu")
    meter.menu_choose("f")
    meter.wait(lambda: "ABOVE" not in meter.net_wm_state(), 3, "stay on top off again")
    move_meter(meter, MOVED)
    meter.exit()
    assert meter.process.wait(10) is not None, "the meter did not end from its menu"
    written = [line for line in ini_lines(meter) if re.match(r"(top|left)=", line)]
    assert written == [f"top={MOVED[1]}", f"left={MOVED[0]}"], f"the place written: {ini_lines(meter)}"


def test_tone_then_silence_falls_to_rest_by_the_tick_count(start_meter, stand_in, x, wine, windows_build, rest_ends):
    """A stereo tone at 0.5 / 0.2 from silence shows 50 / 20 at once; silence brings both needles to
    rest after exactly as many ticks as the fall takes, and not one tick sooner."""
    ends = needle_ends(wine, windows_build, 50, 20)
    frames = len(ends) - 1
    meter = start_levels_meter(start_meter, stand_in, "levels 0 0")
    x.wait_for(stand_in.taken_up, 10, "the meter reading the stand-in's meter")
    rest = needles_reach(x, meter, rest_ends, 5)
    stand_in.set("levels 0.5 0.2")
    needles_reach(x, meter, ends[0], 5)
    hold_after(x, stand_in, "levels 0 0", f"hold {frames - 1}")
    shot = dial_picture(x, meter)
    assert not wrong_needle_pixels(shot, end_spots(ends[frames - 1])), f"after {frames - 1} ticks of silence"
    assert differing(shot, rest), f"at rest already after {frames - 1} ticks of silence"
    hold_after(x, stand_in, "levels 0 0", "hold 1")
    assert differing(dial_picture(x, meter), rest) == 0, f"not at rest after {frames} ticks of silence"


def test_a_level_lasting_one_tick_shows_in_full_and_falls_from_there(start_meter, stand_in, x, wine, windows_build,
                                                                     rest_ends):
    ends = needle_ends(wine, windows_build, 30, 60)
    meter = start_levels_meter(start_meter, stand_in, "levels 0 0")
    x.wait_for(stand_in.taken_up, 10, "the meter reading the stand-in's meter")
    needles_reach(x, meter, rest_ends, 5)
    hold_after(x, stand_in, "levels 0.3 0.6", "hold 1")
    assert not wrong_needle_pixels(dial_picture(x, meter), end_spots(ends[0])), "on the one tick at 0.3 / 0.6"
    hold_after(x, stand_in, "levels 0 0", "hold 1")
    assert not wrong_needle_pixels(dial_picture(x, meter), end_spots(ends[1])), "on the tick of silence after it"


@pytest.mark.parametrize("peaks, shown", [
    pytest.param("0.5 0.2 0.9 0.9 0.9 0.9", (50, 20), id="6 channels, the first two shown"),
    pytest.param("0.5", (50, 0), id="1 channel, the right needle at rest"),
    pytest.param("0.5 0.2" + " 1" * 98, (50, 20), id="100 channels, the first two shown"),
])
def test_endpoints_of_other_channel_counts_are_read_whole(peaks, shown, start_meter, stand_in, x, wine, windows_build):
    """After a stereo tone: the program reads every channel the meter has and shows the first two."""
    meter = start_levels_meter(start_meter, stand_in, "levels 0.5 0.2")
    needles_reach(x, meter, needle_ends(wine, windows_build, 50, 20)[0], 10)
    stand_in.set(f"levels {peaks}")
    needles_reach(x, meter, needle_ends(wine, windows_build, *shown)[0], 10)
    count = len(peaks.split())
    assert stand_in.logged(rf"^GetChannelsPeakValues {count} of {count} channels -> S_OK"), \
        f"not all {count} channels read: {stand_in.lines('^GetChannelsPeakValues')[-1:]}"
    assert meter.running()


def no_needles(pic, rest_ends):
    """Nothing blue anywhere, nothing black at the pivot or the needles' rests."""
    blue = sum(pixel == BLUE for row in pic for pixel in row)
    rx, ry = rest_ends[0], rest_ends[1]
    needle_coloured = [(sx, sy) for sx, sy in ((50, 50), (rx, ry), (100 - rx, ry)) if pic[sy][sx] in (BLACK, BLUE)]
    return blue == 0 and not needle_coloured, f"{blue} blue pixels, needle colours at {needle_coloured}"


@pytest.mark.parametrize("endpoint, failing", [
    pytest.param("no-enumerator", r"^DllGetClassObject MMDeviceEnumerator .* -> 0x80040111 ", id="no enumerator"),
    pytest.param("none", r"^GetDefaultAudioEndpoint flow 0 role 0 -> 0x80070490 ", id="no default endpoint"),
    pytest.param("activate-fails", r"^Activate IAudioMeterInformation .* -> 0x88890004 ", id="no meter from the device"),
])
def test_without_a_meter_it_starts_draws_nothing_and_its_menu_and_exit_work(endpoint, failing, start_meter, stand_in,
                                                                             x, rest_ends):
    """An endpoint the program cannot get a meter from: no tick reads anything, so the dial is never
    drawn; its menu and exit work, and nothing it got is left unreleased."""
    meter = start_levels_meter(start_meter, stand_in, f"endpoint {endpoint}", "levels 0.5 0.2")
    x.wait_for(lambda: stand_in.logged(failing), 5, f"a call failing as {failing!r}: {stand_in.log()!r}")
    # What is tested is that nothing reads for a while after the failure: a second of it.
    time.sleep(1)
    assert not stand_in.logged(r"^tick of seq"), f"a meter read: {stand_in.lines('^tick of seq')[:1]}"
    clean, detail = no_needles(dial_picture(x, meter), rest_ends)
    assert clean, f"a needle on the dial: {detail}"
    assert meter.running()
    menu_and_exit_work(meter)
    assert not stand_in.logged(r"with [1-9][0-9]* objects alive|OVER-RELEASED"), \
        f"not everything released: {stand_in.lines('objects alive|OVER')}"


def test_reads_that_start_failing_fall_to_rest_and_it_runs_on(start_meter, stand_in, x, wine, windows_build,
                                                                rest_ends):
    """As when its device is removed: both calls return AUDCLNT_E_DEVICE_INVALIDATED and fill nothing,
    which the program reads as silence; it keeps running, and its exit writes the place."""
    meter = start_levels_meter(start_meter, stand_in, "levels 0.5 0.2")
    needles_reach(x, meter, needle_ends(wine, windows_build, 50, 20)[0], 10)
    stand_in.set("levels 0.5 0.2", "reads fail")
    x.wait_for(stand_in.taken_up, 5, "the failing reads taken up")
    needles_reach(x, meter, rest_ends, 10)
    assert meter.running()
    menu_and_exit_work(meter)


CALLS_BEGIN = ("DllGetClassObject;CreateInstance;GetDefaultAudioEndpoint;Activate;Release device -> 0;"
               "Release enumerator -> 0;ticks;Release meter -> 0;")


def calls(log):
    """One line a call without the details, a run of ticks as one "ticks", repeats as one."""
    out = []
    for line in log.splitlines():
        line = re.sub(r" \[thread \d+\]$", "", line)
        line = re.sub(r" watched .*", "", line)
        if line.startswith("GetChannelsPeakValues"):
            continue
        line = re.sub(r"^tick of seq.*", "ticks", line)
        line = re.sub(r"^(DllGetClassObject|CreateInstance|GetDefaultAudioEndpoint|Activate) .*", r"\1", line)
        if not out or out[-1] != line:
            out.append(line)
    return "".join(f"{line};" for line in out)


def test_the_calls_in_order(start_meter, stand_in, x, wine, windows_build):
    """One enumerator, released before the first tick; the meter released after the place is written;
    every call on one thread."""
    meter = start_levels_meter(start_meter, stand_in, "levels 0.5 0.2")
    needles_reach(x, meter, needle_ends(wine, windows_build, 50, 20)[0], 10)
    menu_and_exit_work(meter)
    log = stand_in.log()
    made = calls(log)
    assert made.startswith(CALLS_BEGIN), f"calls: {made}"
    assert re.fullmatch(r"(DllCanUnloadNow with 0 objects alive;)*(unloaded with 0 objects alive;)?",
                        made[len(CALLS_BEGIN):]), f"after the meter's release: {made[len(CALLS_BEGIN):]}"
    assert len(stand_in.lines(r"^(DllGetClassObject MMDeviceEnumerator (IClassFactory|IUnknown) -> S_OK|"
                              r"CreateInstance IMMDeviceEnumerator in apartment (main-)?STA -> S_OK) ")) == 2, \
        f"not the enumerator of the device enumerator class, once: {stand_in.lines('^(DllGetClassObject|CreateInstance)')}"
    assert stand_in.logged(r"^GetDefaultAudioEndpoint flow 0 role 0 -> S_OK "), "not the console role's playback endpoint"
    assert stand_in.logged(r"^Activate IAudioMeterInformation context 23 no parameters -> S_OK "), \
        "the meter not activated with CLSCTX_ALL and no parameters"
    assert stand_in.logged(r"^Release meter -> 0 watched Ondravelt\.ini: \[mainform\]\|top=333\|left=517\| "), \
        f"the meter released before the place was written: {stand_in.lines('^Release meter')}"
    threads = set(re.findall(r"\[thread (\d+)\]$", log, re.M))
    assert len(threads) == 1, f"calls on {len(threads)} threads"


def test_another_program_of_the_prefix_gets_wines_own_enumerator(start_meter, stand_in, x, windows_build, logs):
    """The registration is the prefix's: a program started from another folder meanwhile is handed
    Wine's own enumerator by the stand-in, which serves only the meter beside it."""
    stand_in.clear_log()
    start_meter(settings(100, 100), folder=new_folder(windows_build, logs))
    handed = "DllGetClassObject of another program, handed to the system's server -> S_OK"
    x.wait_for(lambda: stand_in.logged("^DllGetClassObject"), 10, "the other program's enumerator asked for")
    assert [re.sub(r" \[thread \d+\]$", "", line) for line in stand_in.log().splitlines()] == [handed]


# ---------------------------------------------------------------- settings files of every kind


def garbage(count):
    """Bytes that are no ini text: NULs, CRs, brackets and '=' among them, the same every run."""
    return random.Random(6).randbytes(count)


def case_text(text):
    return text.replace("\n", "\r\n").encode("latin-1")


FIT = (SCREEN[0] - 100, SCREEN[1] - 100)
BALLAST = ("; ballast " + "0" * 90 + "\r\n") * 104858

# (the file's bytes, or None for no file; where the dial starts). Every file through the system's
# private-profile reader; CRLF line ends but where the case says otherwise.
SETTINGS_CASES = [
    pytest.param(None, (100, 100), id="missing"),
    pytest.param(b"", (100, 100), id="empty"),
    pytest.param(garbage(65536) + case_text("\n[mainform]\ntop=310\nleft=420\n"), (420, 310),
                 id="binary garbage, then a section"),
    pytest.param((BALLAST + "[mainform]\r\ntop=320\r\nleft=430\r\n").encode(), (430, 320),
                 id="10 MB of lines before the section"),
    pytest.param(case_text("[mainform]\ntop=99999999999\nleft=350\n"), (350, 100), id="99999999999"),
    pytest.param(case_text("[mainform]\ntop=0x1F4\nleft=0x\n"), (100, 500), id="'0x' and '0x1F4'"),
    pytest.param(case_text("[mainform]\ntop=-\nleft=$1C2\nx=$\n[x]\n"), (450, 100), id="'-', '$' and '$1C2'"),
    pytest.param(case_text("[mainform]\ntop=$\nleft=460\n"), (460, 100), id="'$' alone"),
    pytest.param(case_text('[mainform]\ntop=   142   \nleft="  42"\n'), (42, 142),
                 id="'  42' quoted, blanks around a value"),
    pytest.param(case_text('[mainform]\ntop=242\nleft="42 "\n'), (100, 242), id="'42 ' quoted"),
    pytest.param(case_text("[mainform]\ntop=210\nTOP=999\n[other]\nleft=5\n[MainForm]\nleft=700\n"), (100, 210),
                 id="duplicated sections and keys"),
    pytest.param(b"[MAINFORM]\nTop=270\nLEFT=470\n", (470, 270), id="LF line ends, upper-case names"),
    pytest.param(b"\xef\xbb\xbf" + case_text("[mainform]\ntop=280\nleft=480\n"), (480, 280),
                 id="a UTF-8 byte order mark"),
    pytest.param(case_text(f"[mainform]\ntop={FIT[1]}\nleft={FIT[0]}\n"), FIT, id="the last place that fits"),
    pytest.param(case_text(f"[mainform]\ntop={FIT[1] + 1}\nleft={FIT[0] + 1}\n"), (100, 100), id="one pixel further"),
    pytest.param(case_text("[mainform]\ntop=200\nleft=-500\n"), (100, 100), id="left of the only monitor"),
    pytest.param(case_text("[mainform]\ntop=-400\nleft=300\n"), (100, 100), id="above the only monitor"),
    pytest.param(case_text("[mainform]\ntop=300\nleft=-40\n"), (-40, 300), id="half off the monitor, centre on it"),
    pytest.param(case_text("[mainform]\ntop=340\nleft=" + "0" * 3000 + "500\n"), (0, 340),
                 id="a value longer than the 2047 characters read"),
]


@pytest.fixture(scope="module")
def as_mapped(wine):
    """Where the dial comes up for a place: under Wine 10, openbox pulls a dial that starts partly off
    the left or top edge onto the screen as it maps it (left -40 comes up at 0); Wine 8 keeps the
    place, as Windows does."""
    if wine.major_version() >= 10:
        return lambda place: (max(place[0], 0), max(place[1], 0))
    return lambda place: place


@pytest.mark.parametrize("text, expected", SETTINGS_CASES)
def test_settings_file(text, expected, start_meter, as_mapped):
    """The place the meter starts at, and the file its exit writes brings the next start back to
    where it was closed."""
    expected = as_mapped(expected)
    meter = start_meter(text)
    meter.wait(lambda: meter.position() == expected, 2, f"at {expected}, at {meter.position()}")
    move_meter(meter, MOVED)
    meter.exit()
    assert meter.process.wait(10) is not None, "the meter did not end within 10 s of its exit from the menu"
    assert written_at(meter, MOVED), f"not a file the next start reads: {ini_lines(meter)[:4]}"
    again = start_meter()
    again.wait(lambda: again.position() == MOVED, 2, f"the next start at {MOVED}, at {again.position()}")


def digest(path):
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        return hashlib.md5(f.read()).hexdigest()


def in_the_way_folder(ini):
    os.mkdir(ini)
    return lambda: os.rmdir(ini)


def in_the_way_immutable(ini):
    with open(ini, "w", newline="") as out:
        out.write(settings(250, 100))
    if subprocess.run(["chattr", "+i", ini], capture_output=True).returncode != 0:
        pytest.skip("chattr +i does not work on this file system")
    return lambda: subprocess.run(["chattr", "-i", ini], check=True)


@pytest.mark.parametrize("in_the_way", [
    pytest.param(in_the_way_folder, id="a folder where the settings file goes"),
    pytest.param(in_the_way_immutable, id="an immutable settings file"),
])
def test_a_settings_file_it_cannot_write(in_the_way, start_meter, exe_folder, hands, x):
    """The exit shows the error and the meter runs on; once the cause is gone, the next exit writes."""
    ini = os.path.join(exe_folder, "Ondravelt.ini")
    release = in_the_way(ini)
    meter = start_meter()
    before = digest(ini)
    meter.exit()
    box = x.wait_for(meter.other_window, 10, "an error box")
    assert meter.running(), "the meter ended on the failed write"
    assert digest(ini) == before, "the file was changed"
    assert sorted(os.listdir(exe_folder)) == ["Ondravelt.exe", "Ondravelt.ini"], \
        f"more in the folder: {os.listdir(exe_folder)}"
    hands.activate(box)
    hands.key("Return")
    x.wait_for(lambda: not x.viewable(box), 5, "the error box closed")
    assert meter.running(), "the meter ended after the error box"
    release()
    move_meter(meter, MOVED)
    meter.exit()
    assert meter.process.wait(10) is not None, "the meter did not end once the file could be written"
    assert written_at(meter, MOVED), f"the file written: {ini_lines(meter)}"


# ---------------------------------------------------------------- the help window at each scale

# The help window's client size at 100 %; at 150 % it is half as wide again and taller, capped by
# the work area; at 200 % twice as wide.
HELP_WIDTHS = {96: 550, 144: 825, 192: 1100}


def frame_box(x, win):
    """The window with the frame the window manager draws around it, in root coordinates."""
    left, top = x.position(win)
    width, height = x.size(win)
    extents = x.property(win, "_NET_FRAME_EXTENTS")
    fl, fr, ft, fb = extents if extents is not None and len(extents) == 4 else (0, 0, 0, 0)
    return left - fl, top - ft, width + fl + fr, height + ft + fb


def open_help(start_meter, x):
    meter = start_meter(settings(100, 100))
    meter.menu_choose("v")
    help_window = x.wait_for(lambda: meter.other_window(HELP_TITLE), 5, "the help window opened from the menu")
    # Placed: the window manager has framed it and said so.
    x.wait_for(lambda: x.property(help_window, "_NET_FRAME_EXTENTS") is not None and x.wm_state(help_window) == "Normal",
               5, "the help window placed", watch=[help_window])
    return meter, help_window


def close_help(meter, help_window, hands, x):
    hands.activate(help_window)
    hands.key("alt+F4")
    x.wait_for(lambda: not x.viewable(help_window), 5, "the help window closed")


@pytest.mark.parametrize("scale", SCALES, indirect=True)
def test_help_window_inside_the_work_area(scale, start_meter, hands, x):
    """From 150 % on its scaled size is taller than the screen: it is fitted onto the work area."""
    meter, help_window = open_help(start_meter, x)
    left, top, width, height = frame_box(x, help_window)
    area = x.property(x.root, "_NET_WORKAREA")[:4]
    assert area[0] <= left and area[1] <= top and left + width <= area[0] + area[2] and top + height <= area[1] + area[3], \
        f"the help window with its frame {width}x{height}+{left}+{top}, the work area {area[2]}x{area[3]}+{area[0]}+{area[1]}"
    close_help(meter, help_window, hands, x)


@pytest.mark.parametrize("scale", SCALES, indirect=True)
def test_help_window_grows_with_the_scale(scale, start_meter, hands, x):
    meter, help_window = open_help(start_meter, x)
    client = x.size(help_window)
    assert client[0] == HELP_WIDTHS[scale], f"the help window is {client}"
    if scale == 96:
        assert client == (550, 699)
    elif scale == 144:
        assert client[1] > 699, f"no taller at 150 % than at 100 %: {client}"
    close_help(meter, help_window, hands, x)


def settled(x, box):
    """The picture of a box once two looks 0.1 s apart agree (the text box repaints after focus)."""
    last = []

    def same():
        now = picture(x, *box)
        was, last[:] = last[:1], [now]
        return was and was[0] == now
    x.wait_for(same, 3)
    return last[0]


@pytest.mark.parametrize("scale", [SCALES[2]], indirect=True)
def test_help_text_scrolls_to_its_end_at_200(scale, start_meter, hands, x):
    """At 200 % the text is taller than the screen can show: Ctrl+End brings its end into view."""
    meter, help_window = open_help(start_meter, x)
    hands.activate(help_window)
    x.wait_for(lambda: x.property(x.root, "_NET_ACTIVE_WINDOW")[0] == help_window.id, 3, "the help window active")
    left, top = x.position(help_window)
    width, height = x.size(help_window)
    # The text box's upper half, where scrolling shows first: the text, not the caret.
    box = (left, top, width - 40, height // 2)
    at_top = settled(x, box)
    hands.key("ctrl+End")
    # More pixels differ than a caret's: the text moved.
    x.wait_for(lambda: differing(at_top, picture(x, *box)) > 500, 5, "the text scrolled by Ctrl+End")
    close_help(meter, help_window, hands, x)
