"""The meter on other screens than one plain monitor: two monitors side by side (with a stretch
of screen below them that no monitor shows), and kwin_x11, which composites. Its places on the
monitors, where its help window opens and its buttons, the dial's window under a compositor."""

import os
import subprocess
import time

import pytest

pytestmark = pytest.mark.needs(monitors=2)

LEFT, RIGHT = (0, 0, 800, 600), (800, 0, 800, 600)


def settings_at(left, top):
    return f"[mainform]\ntop={top}\nleft={left}\n"


def depth(display, win):
    return win.get_geometry().depth


def frame_of(display, win):
    """The outer rectangle of a framed window, frame included: (left, top, width, height)."""
    (x, y), (w, h) = display.position(win), display.size(win)
    extents = display.property(win, "_NET_FRAME_EXTENTS") or [0, 0, 0, 0]
    left, right, top, bottom = extents
    return (x - left, y - top, w + left + right, h + top + bottom)


def inside(a, b):
    return a[0] >= b[0] and a[1] >= b[1] and a[0] + a[2] <= b[0] + b[2] and a[1] + a[3] <= b[1] + b[3]


def overlap(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def standing_still(meter, win):
    at = meter.position(win)
    time.sleep(0.3)  # stillness is a matter of time
    return at if meter.position(win) == at else None


def open_help(meter):
    meter.open_menu_on_dial()
    meter.choose("v")
    help = meter.wait(meter.help_window, "the help window after バージョン＆ヘルプ(&V)")
    # Framed, it may take its place once more with the frame allowed for.
    meter.x.wait_for(lambda: meter.x.property(help, "_NET_FRAME_EXTENTS") is not None, 3, "the help window framed")
    meter.wait(lambda: standing_still(meter, help), "the help window standing still")
    return help


def close_help(meter, hands, help):
    hands.activate(help)
    hands.key("Escape")
    meter.wait(lambda: meter.help_window() is None, "help closed")


def assert_help_beside_meter_on(meter, display, help, monitor):
    display.wait_for(lambda: display.property(help, "_NET_FRAME_EXTENTS") is not None, 3, "the help window framed")
    frame = frame_of(display, help)
    assert inside(frame, monitor), f"the help window ({frame}) inside the meter's monitor ({monitor})"
    assert not overlap(frame, (*meter.position(), 100, 100)), \
        f"the help window ({frame}) beside the meter at {meter.position()}, not over it"


@pytest.mark.needs(composites=False)
def test_second_monitor_place_stays(start_meter, display):
    meter = start_meter(settings=settings_at(1000, 200), place=(1000, 200))
    assert meter.position() == (1000, 200), "the stored place on the second monitor kept"
    # Without a compositor the window is as it always was: no alpha channel.
    assert depth(display, meter.win) == 24, "a 24-bit window without a compositor"


@pytest.mark.needs(composites=False)
def test_place_on_no_monitor(start_meter):
    # On the screen, but right of both monitors' widths and below them.
    meter = start_meter(settings=settings_at(1550, 650), place=(100, 100))
    assert meter.position() == (100, 100), "a place on no monitor comes back to (100, 100)"


@pytest.mark.needs(composites=False)
def test_drag_onto_second_monitor_and_restart(start_meter):
    meter = start_meter()
    meter.drag_by(800, 100)
    meter.wait(lambda: meter.position() == (900, 200), "dragged onto the second monitor, to (900, 200)")
    meter.open_menu_on_dial()
    meter.choose("x")
    meter.wait_exit(10, "the program ended")
    with open(meter.ini) as ini:
        lines = ini.read().splitlines()
    assert {"left=900", "top=200"} <= set(lines), f"the place written: {lines}"
    again = start_meter(settings="\n".join(lines), place=(900, 200))
    assert again.position() == (900, 200), "the next start back on the second monitor"


@pytest.mark.needs(composites=False)
def test_help_on_the_meters_monitor(start_meter, display, hands):
    meter = start_meter(settings=settings_at(850, 200), place=(850, 200))
    help = open_help(meter)
    assert_help_beside_meter_on(meter, display, help, RIGHT)
    close_help(meter, hands, help)


@pytest.mark.needs(composites=False)
def test_help_maximise_button(start_meter, desktop, display, hands):
    meter = start_meter(settings=settings_at(850, 200), place=(850, 200))
    help = open_help(meter)
    actions = {display.atom_name(a) for a in display.property(help, "_NET_WM_ALLOWED_ACTIONS") or []}
    assert "_NET_WM_ACTION_MAXIMIZE_HORZ" in actions, f"the window manager offers to maximise the help: {actions}"
    display.wait_for(lambda: display.property(help, "_NET_FRAME_EXTENTS") is not None, 3, "the help window framed")
    before = frame_of(display, help)
    wmctrl = ["wmctrl", "-i", "-r", hex(help.id), "-b"]
    subprocess.run(wmctrl + ["add,maximized_vert,maximized_horz"], env=desktop.base_env(), check=True)
    meter.wait(lambda: "MAXIMIZED_HORZ" in display.net_wm_state(help) and display.size(help)[0] == 800,
               "maximised, it fills the meter's monitor (width 800)")
    subprocess.run(wmctrl + ["remove,maximized_vert,maximized_horz"], env=desktop.base_env(), check=True)
    if not display.wait_for(lambda: frame_of(display, help) == before, 5):
        raise AssertionError(f"restored, back at {before}: it is at {frame_of(display, help)}")
    close_help(meter, hands, help)


@pytest.mark.needs(composites=False)
def test_help_back_in_place_after_the_tray(start_meter, display, hands):
    """Minimised and restored from the tray with the meter, the help window comes back where it
    was and whole on its monitor."""
    meter = start_meter(settings=settings_at(100, 150), place=(100, 150))
    help = open_help(meter)
    place = meter.position(help)
    meter.press_tray()
    meter.wait(lambda: meter.state() == "Iconic" and meter.help_window() is None, "the help hidden with the meter")
    meter.press_tray()
    help = meter.wait(lambda: meter.state() == "Normal" and meter.help_window(), "the help back with the meter")
    # openbox animates the restore: the frame travels for a moment before it stands still.
    meter.wait(lambda: standing_still(meter, help) == place, f"the help window back at {place}")
    frame = frame_of(display, help)
    assert inside(frame, LEFT), f"the help window ({frame}) whole on its monitor"
    close_help(meter, hands, help)


@pytest.mark.needs(composites=True)
def test_kwin_help_beside_the_meter(start_meter, display, hands):
    meter = start_meter(settings=settings_at(100, 150), place=(100, 150))
    help = open_help(meter)
    # kwin places a dialog itself unless it carries a position of the program's or the user's.
    hints = help.get_wm_normal_hints()
    assert hints.flags & 0b11, f"the help window carries its place: flags {hints.flags:#x}"
    assert_help_beside_meter_on(meter, display, help, LEFT)
    close_help(meter, hands, help)


@pytest.mark.needs(composites=True)
def test_kwin_composited_dial_has_alpha(start_meter, display):
    meter = start_meter(settings=settings_at(100, 150), place=(100, 150))
    assert depth(display, meter.win) == 32, "a 32-bit window under kwin's compositor"
    meter.wait_needles(50, 20, timeout=15)


@pytest.mark.needs(composites=True)
def test_kwin_minimised_from_the_tray(start_meter, display):
    """kwin minimises the dial (iconic, and off the screen): the meter leaves it so and does not
    withdraw it as it does where the window manager leaves it on the screen."""
    meter = start_meter(settings=settings_at(100, 150), place=(100, 150))
    meter.press_tray()
    meter.wait(lambda: meter.state() == "Iconic", "iconic")
    # Past the half second after which the meter withdraws a dial left on the screen: a matter of time.
    time.sleep(1)
    assert meter.state() == "Iconic", "still iconic, not withdrawn"
    assert not display.viewable(meter.win), "not on the screen"
    meter.press_tray()
    meter.wait(lambda: meter.state() == "Normal", "normal")


@pytest.mark.needs(monitors=1, tray=None, x_input=False)
def test_weston_round_dial(start_meter, desktop, display, folder):
    """Under weston's XWayland, whose window manager composites every window's rectangle: the
    corners of the dial's window show the desktop."""
    meter = start_meter()
    assert depth(display, meter.win) == 32, "a 32-bit window under weston's XWayland"
    # The needles on the tone, and then a picture of them.
    meter.wait_trace_levels(50, 20, timeout=15, since_ms=0)
    shot = os.path.join(folder, "weston.png")
    desktop.screenshot(shot)
    raw = subprocess.run(["convert", shot, "-crop", "300x300+0+0", "+repage", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    pixel = lambda x, y: tuple(raw[3 * (300 * y + x):3 * (300 * y + x) + 3])

    def desktop_shade(c):
        # The desktop's colour, or a shade of it (weston's shadow around the window).
        r, g, b = c
        return r > 0 and (g - r * 110 / 58) ** 2 < 64 and (b - r * 165 / 58) ** 2 < 100

    dial = [(x, y) for y in range(300) for x in range(300) if not desktop_shade(pixel(x, y))]
    assert dial, "the dial on the screen"
    x0, y0 = min(p[0] for p in dial), min(p[1] for p in dial)
    w, h = max(p[0] for p in dial) - x0 + 1, max(p[1] for p in dial) - y0 + 1
    # The disc is 98 pixels across, one pixel in from the window's edges; a square would be 100.
    assert (w, h) == (98, 98), f"a disc 98 pixels across, got {w} x {h} at ({x0}, {y0}); screenshot {shot}"
    x, y = x0 - 1, y0 - 1
    for cx, cy in [(x + 2, y + 2), (x + 97, y + 2), (x + 2, y + 97), (x + 97, y + 97)]:
        r, g, b = pixel(cx, cy)
        assert b > r + 40 and b > g + 20, f"the desktop's blue (under weston's shadow) in the corner ({cx}, {cy}), not grey: {(r, g, b)}"
