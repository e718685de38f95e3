"""The meter driven as a user drives it, on each desktop, with a 1 kHz tone at 50 % on the left and
20 % on the right: its place and states, the needles on the screen, the dial's shape, its menus
and tray icon, dragging, the settings it writes, and what it does without a tray, a sound server
or a writable settings file."""

import os
import subprocess
import time

import pytest

from harness.desktops import MINIMISE, SNI, WITHDRAW, XEMBED


def settings_text(meter):
    with open(meter.ini) as ini:
        return ini.read().splitlines()


def test_start_state(meter):
    assert meter.position() == (100, 100), "first start at (100, 100)"
    assert meter.state() == "Normal"
    states = meter.net_state()
    assert {"SKIP_TASKBAR", "SKIP_PAGER"} <= states, f"no taskbar or pager entry: {states}"
    assert "ABOVE" not in states, "not top-most after start"
    assert meter.tray_point()


def test_needles(meter):
    # The sound server takes a moment to bring its latency down to the meter's fragments.
    meter.wait_trace_levels(50, 20, timeout=15, since_ms=0)
    meter.wait_needles(50, 20, timeout=3)


def over_root(display, hands, x, y):
    hands.move(x, y)
    return display.client_under_pointer() is None


def root_menu_at(display, x, y):
    """openbox's own menu: a window it maps with its corner where the pointer was clicked."""
    return any(display.viewable(w) and display.corner(w) == (x, y) for w in display.root.query_tree().children)


def test_disc_shape(meter, desktop, display, hands):
    x, y = meter.position()
    for dx, dy in [(50, 50), (2, 50), (97, 50), (50, 2), (50, 97)]:
        assert not over_root(display, hands, x + dx, y + dy), f"the dial at ({dx}, {dy}) is the meter's"
    for dx, dy in [(2, 2), (97, 2), (2, 97), (97, 97), (10, 10), (0, 50), (99, 50), (50, 99)]:
        assert over_root(display, hands, x + dx, y + dy), f"outside the disc at ({dx}, {dy}) the pointer is over the desktop"
    hands.click(x + 3, y + 3, 3)
    if not desktop.root_menu:
        # The desktop does nothing with a click on its bare root: nothing to wait for but time.
        time.sleep(1)
        assert not meter.menu_open(), "no meter menu from a click outside the disc"
        return
    # The click reaches the desktop: once the window manager's menu is up the click has been
    # dealt with, and the meter opened none.
    display.wait_for(lambda: root_menu_at(display, x + 3, y + 3), 5, "the desktop's menu after a right click outside the disc")
    meter_menu = meter.menu_open()
    hands.key("Escape")
    display.wait_for(lambda: not root_menu_at(display, x + 3, y + 3), 5, "the desktop's menu closed")
    assert not meter_menu, "no meter menu from a click outside the disc"


@pytest.mark.needs(tiling=False)
def test_stay_on_top(meter):
    meter.open_menu_on_dial()
    meter.choose("n")
    meter.wait(lambda: "ABOVE" in meter.net_state(), "top-most after 常に前面表示ON(&N)")
    # The item now offers the opposite, with its own accelerator.
    meter.open_menu_on_dial()
    meter.choose("f")
    meter.wait(lambda: "ABOVE" not in meter.net_state(), "not top-most after 常に前面表示OFF(&F)")
    assert "SKIP_TASKBAR" in meter.net_state(), "still no taskbar entry"


@pytest.mark.needs(hides=MINIMISE)
def test_minimise_and_show(meter):
    meter.open_menu_on_dial()
    meter.choose("h")
    meter.wait(lambda: meter.state() == "Iconic", "iconic after 非表示(&H)")
    # Minimised, the item reads 表示(&S); the dial is gone, so the tray's menu brings it back.
    meter.open_menu_on_tray()
    meter.choose("s")
    meter.wait(lambda: meter.state() == "Normal", "normal after 表示(&S)")
    assert "SKIP_TASKBAR" in meter.net_state(), "still no taskbar entry"


@pytest.mark.needs(hides=MINIMISE)
def test_tray_toggle(meter, hands):
    # Only the left button toggles: a middle click, and a right click whose menu is left without
    # choosing an item, leave the meter as it was.
    meter.press_tray(2)
    # A toggle would come at once: nothing to wait for but time.
    time.sleep(0.5)
    assert meter.state() == "Normal", "still normal after a middle click on the tray icon"
    meter.open_menu_on_tray()
    meter.close_menu()
    assert meter.state() == "Normal", "still normal after a right click that chose nothing"
    meter.press_tray()
    meter.wait(lambda: meter.state() == "Iconic", "iconic after a left press on the tray icon")
    meter.press_tray()
    meter.wait(lambda: meter.state() == "Normal", "normal after the next press")
    # The second press of a double click is no press: one toggle.
    hands.double_click(*meter.tray_point())
    meter.wait(lambda: meter.state() == "Iconic", "iconic after a double click")
    # A second toggle would come within the double-click interval: nothing to wait for but time.
    time.sleep(0.5)
    assert meter.state() == "Iconic", "still iconic: a double click toggles once"
    meter.press_tray()
    meter.wait(lambda: meter.state() == "Normal", "normal again")


def test_drag(meter):
    x0, y0 = meter.position()
    meter.drag_by(120, 60)
    meter.wait(lambda: meter.position() == (x0 + 120, y0 + 60), f"moved by (120, 60) from ({x0}, {y0})")
    # A second drag works as well (the first left no button held in the program's eyes).
    meter.drag_by(-40, 35)
    meter.wait(lambda: meter.position() == (x0 + 80, y0 + 95), "moved again by (-40, 35)")


def test_exit_and_restart(start_meter):
    meter = start_meter()
    meter.drag_by(200, 100)
    meter.wait(lambda: meter.position() == (300, 200), "dragged to (300, 200)")
    meter.open_menu_on_dial()
    meter.choose("x")
    meter.wait_exit(10, "the program ended after VUメーターの終了(&X)")
    lines = settings_text(meter)
    assert {"[mainform]", "top=200", "left=300"} <= set(lines), f"settings written: {lines}"
    again = start_meter(settings=open(meter.ini, "rb").read(), place=(300, 200))
    assert again.position() == (300, 200), "the next start at the stored place"


@pytest.mark.needs(hides=MINIMISE)
def test_minimised_exit_keeps_normal_place(start_meter):
    meter = start_meter(settings="[mainform]\ntop=250\nleft=400\n", place=(400, 250))
    assert meter.position() == (400, 250), "started at the stored (400, 250)"
    meter.press_tray()
    meter.wait(lambda: meter.state() == "Iconic", "iconic")
    meter.open_menu_on_tray()
    meter.choose("x")
    meter.wait_exit(10, "the program ended")
    lines = settings_text(meter)
    assert {"top=250", "left=400"} <= set(lines), f"the normal position written while minimised: {lines}"


@pytest.mark.needs(tiling=False)
def test_garbage_settings(start_meter):
    meter = start_meter(settings=b"\x00\xff garbage [mainform\ntop==x\n[mainform]\ntop=12abc\nleft= \n",
                        place=(100, 100))
    assert meter.position() == (100, 100), "a garbage settings file gives (100, 100)"


@pytest.mark.needs(tiling=False)
def test_no_sound_server(start_meter, folder):
    meter = start_meter(sound_env={"PULSE_SERVER": f"unix:{folder}/no-such-server"})
    # Ticks run all the while; had anything been drawn it would be there after a second.
    time.sleep(1)
    pixels = meter.dial_pixels()
    colours = {pixels[y][x] for y in range(100) for x in range(100) if (x - 50) ** 2 + (y - 50) ** 2 < 1600}
    assert meter.running(), "still running"
    assert len(colours) == 1, f"the dial stays undrawn: one plain colour inside the disc, got {len(colours)}"
    assert not meter.other_windows(), "no message box"


@pytest.mark.needs(tiling=False)
def test_scaled_display(start_meter, display, hands):
    meter = start_meter(env={"QT_SCALE_FACTOR": "1.5", "QT_ENABLE_HIGHDPI_SCALING": "1"})
    x, y = meter.position()
    assert (x, y) == (100, 100), "at 150 % the meter still starts at (100, 100)"
    assert over_root(display, hands, x + 150, y + 50), "the disc is 100 device pixels wide at 150 %"
    meter.wait_needles(50, 20, timeout=15)


@pytest.mark.needs(tiling=False)
def test_settings_write_failure(start_meter, hands):
    meter = start_meter()
    # A folder where the settings file should be: the write fails whoever runs the test.
    os.makedirs(meter.ini)
    meter.open_menu_on_dial()
    meter.choose("x")
    box = meter.wait(meter.error_box, "an error box")
    assert meter.running(), "the program keeps running"
    # The needles keep moving behind the box: the ticks go on.
    meter.wait_needles(50, 20, timeout=15)
    hands.activate(box)
    hands.key("Return")
    meter.wait(lambda: meter.error_box() is None, "the box closed")
    assert meter.running(), "still running after the box"
    assert meter.find_window(), "the meter window still there"
    meter.kill()
    meter.exit_status = "killed"


def test_tray_comes_back(meter, desktop):
    desktop.tray_process.stop()
    desktop.processes.remove(desktop.tray_process)
    desktop.start_tray()
    meter.x.wait_for(meter.tray_icon_point, 5, "the tray icon back in the new tray")


@pytest.mark.needs(hides=MINIMISE)
def test_no_tray_no_hiding(meter, desktop, display, hands):
    """With no tray nothing could bring a hidden meter back: the hide item is greyed and its key
    does nothing; with a tray back it works again."""
    desktop.stop_tray()
    meter.open_menu_on_dial()
    hands.key("h")
    # Nothing to wait for: the window must simply stay.
    time.sleep(1)
    assert meter.state() == "Normal", "still normal after 'h' with no tray"
    assert display.viewable(meter.win), "still mapped"
    meter.close_menu()
    desktop.start_tray()
    meter.x.wait_for(meter.tray_icon_point, 5, "the tray icon back in the new tray")
    meter.open_menu_on_dial()
    meter.choose("h")
    meter.wait(lambda: meter.state() == "Iconic", "iconic after 非表示(&H) with a tray")
    meter.open_menu_on_tray()
    meter.choose("s")
    meter.wait(lambda: meter.state() == "Normal", "normal after 表示(&S)")


@pytest.mark.needs(hides=MINIMISE)
def test_hidden_meter_back_without_tray(meter, desktop, display):
    meter.open_menu_on_tray()
    meter.choose("h")
    meter.wait(lambda: meter.state() == "Iconic", "iconic after 非表示(&H) from the tray's menu")
    desktop.stop_tray()
    meter.wait(lambda: meter.state() == "Normal" and display.viewable(meter.win),
               "normal and mapped again once the tray has gone")
