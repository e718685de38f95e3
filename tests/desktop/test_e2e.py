"""The meter driven as a user drives it, on each desktop, with a 1 kHz tone at 50 % on the left and
20 % on the right: its place and states, the needles on the screen, the dial's shape, its menus
and tray icon, dragging, the settings it writes, and what it does without a tray, a sound server
or a writable settings file."""

import os
import time

import pytest

from harness.desktops import MINIMISE, SNI, WITHDRAW, XEMBED

# Pointer and keyboard drive the meter here, on one monitor, with a tray.
pytestmark = pytest.mark.needs(x_input=True, monitors=1, tray=(XEMBED, SNI))


def settings_text(meter):
    with open(meter.ini) as ini:
        return ini.read().splitlines()


def test_start_state(meter, desktop):
    assert meter.position() == (100, 100), "first start at (100, 100)"
    assert meter.state() == "Normal"
    states = meter.net_state()
    assert desktop.taskbar_states() <= states, f"no taskbar or pager entry: {states}"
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
    """The window manager's own menu: a window it maps with its corner where the pointer was
    clicked (openbox), or a pixel further (awesome)."""
    return any(display.viewable(w) and display.corner(w) == (x, y) for w in display.root.query_tree().children)


@pytest.mark.needs(framed=False, x_pointer=True)
def test_disc_shape(meter, desktop, display, hands):
    check_disc_shape(meter, desktop, display, hands)


def check_disc_shape(meter, desktop, display, hands):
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
    at = (x + 3 + desktop.root_menu_offset, y + 3 + desktop.root_menu_offset)
    display.wait_for(lambda: root_menu_at(display, *at), 5, "the desktop's menu after a right click outside the disc")
    meter_menu = meter.menu_open()
    hands.key("Escape")
    display.wait_for(lambda: not root_menu_at(display, *at), 5, "the desktop's menu closed")
    assert not meter_menu, "no meter menu from a click outside the disc"


@pytest.mark.needs(x_pointer=False, tray=(XEMBED, SNI, None))
def test_round_on_the_screen(start_meter, desktop, display):
    """Where X's pointer cannot tell the disc from the desktop, the screen does: at its stored
    place, no frame, the corners of its window show the desktop."""
    meter = start_meter(settings="[mainform]\ntop=250\nleft=400\n", place=(400, 250))
    assert display.size(meter.win) == (100, 100)
    assert desktop.borderless(meter.win), "no border or title bar"
    x, y = meter.position()
    corners = desktop.screen_pixels([(x + 2, y + 2), (x + 97, y + 2), (x + 2, y + 97), (x + 97, y + 97)])
    middle = desktop.screen_pixels([(x + 50, y + 50), (x + 50, y + 3)])
    assert corners == [desktop.background] * 4, f"the corners see-through: {corners}"
    assert desktop.background not in middle, f"the disc drawn: {middle}"


@pytest.mark.needs(tiling=False, tray=(XEMBED, SNI, None))
def test_stay_on_top(meter):
    meter.open_menu_on_dial()
    meter.choose("n")
    meter.wait(lambda: "ABOVE" in meter.net_state(), "top-most after 常に前面表示ON(&N)")
    # The item now offers the opposite, with its own accelerator.
    meter.open_menu_on_dial()
    meter.choose("f")
    meter.wait(lambda: "ABOVE" not in meter.net_state(), "not top-most after 常に前面表示OFF(&F)")
    assert "SKIP_TASKBAR" in meter.net_state(), "still no taskbar entry"


@pytest.mark.needs(hides=MINIMISE, tray_activation="click")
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


@pytest.mark.needs(tray=(XEMBED, SNI, None))
def test_drag(meter):
    x0, y0 = meter.position()
    meter.drag_by(120, 60)
    meter.wait(lambda: meter.position() == (x0 + 120, y0 + 60), f"moved by (120, 60) from ({x0}, {y0})")
    # A second drag works as well (the first left no button held in the program's eyes).
    meter.drag_by(-40, 35)
    meter.wait(lambda: meter.position() == (x0 + 80, y0 + 95), "moved again by (-40, 35)")


@pytest.mark.needs(tray=(XEMBED, SNI, None))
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


@pytest.mark.needs(tiling=False, x_pointer=True)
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


@pytest.mark.needs(tray_stops=True)
def test_tray_comes_back(meter, desktop):
    desktop.stop_tray()
    desktop.start_tray()
    meter.x.wait_for(meter.tray_icon_point, 5, "the tray icon back in the new tray")


@pytest.mark.needs(hides=MINIMISE, tray_stops=True)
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


@pytest.mark.needs(tray=None)
def test_no_tray_hide_greyed(meter, display, hands):
    """On a desktop with no tray at all the hide item is greyed: its key leaves the dial."""
    meter.open_menu_on_dial()
    hands.key("h")
    # Nothing to wait for: the window must simply stay.
    time.sleep(1)
    assert meter.shown() and display.viewable(meter.win), "still shown after 'h' with no tray"
    meter.close_menu()


def hide_from(meter, where):
    if where == "tray":
        meter.press_tray()
    else:
        (meter.open_menu_on_dial if where == "dial menu" else meter.open_menu_on_tray)()
        meter.choose("h")
    meter.wait(meter.hidden, f"hidden after 非表示(&H) from the {where}")


def show_at(meter, desktop, place, how):
    meter.wait(lambda: meter.shown() and meter.position() == place, f"shown again at {place} after {how}")
    assert desktop.floating(meter.win), "floating again"
    assert desktop.taskbar_states() <= meter.net_state(), "still no taskbar entry"


def test_hide_and_show(start_meter, desktop):
    """Hidden (minimised, or withdrawn where the window manager does not minimise) from the tray
    and the menus, shown again where it was; ended while hidden, it writes that place."""
    place = (400, 250)
    meter = start_meter(settings="[mainform]\ntop=250\nleft=400\n", place=place)
    assert meter.position() == place, "started at the stored place"
    hide_from(meter, "tray")
    meter.press_tray()
    show_at(meter, desktop, place, "the next press on the tray icon")
    hide_from(meter, "dial menu")
    # Hidden, the item reads 表示(&S); the dial is gone, so the tray's menu brings it back.
    meter.open_menu_on_tray()
    meter.choose("s")
    show_at(meter, desktop, place, "表示(&S) from the tray's menu")
    hide_from(meter, "tray's menu")
    meter.open_menu_on_tray()
    meter.choose("x")
    meter.wait_exit(10, "the program ended after VUメーターの終了(&X) from the tray's menu")
    lines = settings_text(meter)
    assert {"top=250", "left=400"} <= set(lines), f"the place written while hidden: {lines}"


@pytest.mark.needs(tray_stops=True)
def test_hidden_meter_back_without_tray(meter, desktop):
    """A meter hidden with the tray as the only way back shows again when the tray goes away,
    also after stay on top went on and off (Qt makes a new native window then)."""
    place = meter.position()
    for key, state in (("n", True), ("f", False)):
        meter.open_menu_on_dial()
        meter.choose(key)
        meter.wait(lambda: ("ABOVE" in meter.net_state()) == state or desktop.tiling, f"top-most {state}")
    hide_from(meter, "tray's menu")
    desktop.stop_tray()
    meter.wait(lambda: meter.shown() and meter.x.viewable(meter.win) and meter.position() == place,
               f"shown and mapped again at {place} once the tray has gone")


def test_needles_after_exposes(meter, open_window, display):
    """Windows that come and go over the dial expose it; at rest on a steady tone the dial draws
    no more frames, so whatever the expose leaves must already be the current needles."""
    meter.wait_needles(50, 20, timeout=15)
    x, y = meter.position()
    cover, cover_win = open_window("-geometry", f"160x160+{x - 30}+{y - 30}")
    cover.stop()
    display.wait_for(lambda: not display.viewable(cover_win), 5, "the window over the dial gone")
    meter.wait_needles(50, 20, timeout=3)
    meter.press_tray()
    meter.wait(meter.hidden, "hidden")
    meter.press_tray()
    meter.wait(lambda: meter.shown() and display.viewable(meter.win), "shown and mapped again")
    meter.wait_needles(50, 20, timeout=3)


def standing_still(meter, win):
    """Where the window rests: the same place over 0.3 s (openbox animates a restore, and a move
    sent while the frame still travels can land elsewhere)."""
    at = meter.position(win)
    time.sleep(0.3)  # stillness is a matter of time
    return at if meter.position(win) == at else None


@pytest.mark.needs(tray_with_help=True)
def test_help(meter, desktop, hands):
    meter.open_menu_on_dial()
    meter.choose("v")
    help = meter.wait(meter.help_window, "the help window after バージョン＆ヘルプ(&V)")
    assert meter.x.size(help) == (550, 699), "help window 550x699"
    desktop.settle(help)
    owner = meter.x.property(help, "WM_TRANSIENT_FOR")
    assert owner is not None and owner[0] == meter.win.id, "the help window owned by the dial"
    # Hiding the meter from the tray hides the help window with it; showing brings it back, still open.
    meter.press_tray()
    meter.wait(lambda: meter.hidden() and meter.help_window() is None, "the help window hidden with the dial")
    meter.press_tray()
    help = meter.wait(lambda: meter.shown() and meter.help_window(), "the help window back with the dial")
    if not desktop.tiling and desktop.help_back_in_place and desktop.help_reopens_where_moved:
        # Moved, closed and opened again, it keeps its place for the run. Across only: on a
        # 768-line screen under a panel it has little room up and down.
        place = meter.wait(lambda: standing_still(meter, help), "the help window standing still")
        desktop.move_across(hands, help, 300)
        place = meter.wait(lambda: meter.position(help) != place and standing_still(meter, help),
                           f"the help window moved from {place}")
        hands.activate(help)
        hands.key("Escape")
        meter.wait(lambda: meter.help_window() is None, "help closed")
        meter.open_menu_on_dial()
        meter.choose("v")
        help = meter.wait(meter.help_window, "the help window opened again")
        meter.wait(lambda: meter.position(help) == place, f"the help window back at {place}")
    hands.activate(help)
    hands.key("Escape")
    meter.wait(lambda: meter.help_window() is None, "help closed")
    # Closed, the help gives the meter its input back.
    meter.open_menu_on_dial()
    meter.close_menu()
    # Ended from the tray while both are hidden, the program ends and writes its place.
    place = meter.position()
    meter.open_menu_on_dial()
    meter.choose("v")
    meter.wait(meter.help_window, "the help window opened again")
    meter.press_tray()
    meter.wait(lambda: meter.hidden() and meter.help_window() is None, "both hidden")
    meter.open_menu_on_tray()
    meter.choose("x")
    meter.wait_exit(10, "the program ended after VUメーターの終了(&X) from the tray's menu")
    assert f"left={place[0]}" in settings_text(meter), "the place written"


@pytest.mark.needs(tiling=True, framed=False)
def test_floating_borderless_round_at_place(start_meter, desktop, display, hands):
    """A tiling window manager floats the dial (its size is fixed), gives it no frame (the
    Motif hint) and leaves it where it asks to be."""
    meter = start_meter(settings="[mainform]\ntop=250\nleft=400\n", place=(400, 250))
    meter.wait(lambda: desktop.floating(meter.win), "floating")
    assert meter.position() == (400, 250), "at the stored place"
    assert display.size(meter.win) == (100, 100)
    frame = display.parent(meter.win)
    # (bspwm frames nothing: its X border around the window lies outside the dial's shape.)
    assert frame == display.root or display.size(frame) == (100, 100), \
        "no title bar or border: the frame is the dial's size"
    check_disc_shape(meter, desktop, display, hands)


@pytest.mark.needs(tiling=True)
def test_stay_on_top_above_tiled(meter, open_window, display, hands):
    """A tiling window manager keeps floating windows above tiled ones, top-most or not."""
    meter.open_menu_on_dial()
    meter.choose("n")
    x, y = meter.middle()
    _, tiled = open_window()
    (tx, ty), (tw, th) = display.position(tiled), display.size(tiled)
    # A dial tiled beside it would not be under it.
    assert tx <= x < tx + tw and ty <= y < ty + th, f"the tiled window ({tw} x {th} at {tx}, {ty}) under the dial's middle"
    hands.move(x, y)
    assert display.client_under_pointer() == meter.win, "the dial above a tiled window opened after it"
    # The item now offers the opposite: 常に前面表示OFF(&F).
    meter.open_menu_on_dial()
    meter.choose("f")


def sni_pictures(meter):
    return [item[2] for item in meter.sni_menu_items()]


@pytest.mark.needs(tray=SNI)
def test_sni_menu(meter, display):
    """The panel was there before the meter, as at a login: the icon is a status-notifier item,
    the panel draws the meter's menu with the captions and pictures the opening brings, and its
    items run the meter's handlers."""
    display.wait_for(meter.sni_item, 5, "a status-notifier item of the meter")
    menu = meter.sni_property("Menu")
    assert menu and "NO_DBUSMENU" not in menu, f"the item exports a menu, got {menu}"
    assert meter.tray_icon_window() is None, "no XEmbed icon besides"
    meter.open_menu_on_tray()
    assert meter.host_menu_window() and not meter.own_menu_window(), "the panel's menu, not one the meter opened"
    pictures = sni_pictures(meter)
    assert pictures[1] != pictures[4], "the hide item shows the arrow, not the door of the exit item"
    meter.choose("h")
    meter.wait(lambda: meter.hidden(), "iconic after 非表示(&H) from the panel's menu")
    # Rewritten as the panel opens it: 表示(&S) now, with the exit item's door.
    meter.open_menu_on_tray()
    pictures = sni_pictures(meter)
    assert pictures[1] == pictures[4], "the show item has the exit item's door"
    meter.choose("s")
    meter.wait(lambda: meter.shown(), "normal after 表示(&S) from the panel's menu")
    meter.open_menu_on_tray()
    meter.choose("n")
    meter.wait(lambda: "ABOVE" in meter.net_state(), "top-most after 常に前面表示ON(&N) from the panel's menu")
    meter.open_menu_on_tray()
    meter.choose("f")
    meter.wait(lambda: "ABOVE" not in meter.net_state(), "not top-most after 常に前面表示OFF(&F)")


# Where the watcher outlives the panel (kded's), a meter started then is an item of it.
@pytest.mark.needs(tray=SNI, watcher_stays=False, xembed_too=True)
def test_xembed_in_panel_started_later(start_meter, desktop, display):
    """A panel started after the meter embeds its icon (XEmbed); the icon's menu is the meter's own."""
    desktop.stop_tray()
    meter = start_meter()
    desktop.start_tray()
    display.wait_for(meter.tray_icon_window, 5, "the icon embedded in the panel started after the meter")
    assert meter.sni_item() is None, "no status-notifier item"
    meter.open_menu_on_tray()
    assert meter.own_menu_window() and not meter.host_menu_window(), "the meter's own menu, not the panel's"
    meter.choose("h")
    meter.wait(lambda: meter.hidden(), "iconic after 非表示(&H)")
    meter.open_menu_on_tray()
    meter.choose("s")
    meter.wait(lambda: meter.shown(), "normal after 表示(&S)")
    meter.press_tray()
    meter.wait(lambda: meter.hidden(), "iconic after a left press on the embedded icon")
    meter.press_tray()
    meter.wait(lambda: meter.shown(), "normal after the next press")


@pytest.mark.needs(hides=WITHDRAW)
def test_stay_on_top_while_hidden(meter, open_window):
    """A dial off the screen stays off it when stay on top is chosen from the tray's menu; shown
    again, it is back at its place."""
    place = meter.position()
    hide_from(meter, "tray's menu")
    meter.open_menu_on_tray()
    meter.choose("n")
    meter.open_menu_on_tray()
    # The window manager takes map requests in the order they come: once a window mapped after
    # the choice is on the screen, it has dealt with whatever the choice asked of it.
    marker, _ = open_window()
    marker.stop()
    assert meter.find_window() is None, "the dial still off the screen after 常に前面表示ON(&N) from the tray's menu"
    meter.choose("s")
    meter.wait(lambda: meter.shown() and meter.position() == place, f"back at {place} after 表示(&S) from the tray's menu")
    meter.open_menu_on_dial()
    meter.choose("f")


@pytest.fixture
def kded_like_watcher(desktop, folder):
    """In place of the tray, a status-notifier watcher that says a host is registered whether one
    is or not (as KDE's kded does once plasmashell has gone), and a host's name on the bus:
    start_host() -> the host's process. Both go after the test; the tray comes back with the
    desktop's restore."""
    desktop.stop_tray()
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "kded_watcher_stand_in.py")
    started = []

    def start(name, *args):
        process = desktop.spawn(name, ["/usr/bin/python3", script, *args])
        started.append(process)
        desktop.x.wait_for(lambda: "ready" in open(process.log_path).read() or not process.running(), 10,
                           f"the {name} ready")
        assert process.running(), f"the {name} did not start: {open(process.log_path).read()}"
        return process

    start("kded-watcher")
    yield lambda: start("status-notifier-host", "--host")
    for process in started:
        process.stop()
        desktop.processes.remove(process)


# Where a watcher of the desktop's own outlives the tray (Plasma's kded), it is the check itself.
@pytest.mark.needs(hides=MINIMISE, tray_stops=True, watcher_stays=False)
def test_kded_watcher_without_host(kded_like_watcher, start_meter, desktop, display, hands):
    """Hide is offered while a host owns its name on the bus; once the host is gone, the watcher's
    word alone brings no tray: the hidden dial comes back and hide is greyed."""
    host = kded_like_watcher()
    meter = start_meter()
    display.wait_for(meter.sni_item, 5, "a status-notifier item of the meter")
    meter.open_menu_on_dial()
    meter.choose("h")
    meter.wait(lambda: meter.state() == "Iconic", "iconic after 非表示(&H) while a host owns its name")
    host.stop()
    meter.wait(lambda: meter.state() == "Normal" and display.viewable(meter.win),
               "normal and mapped again once the host's name is gone")
    meter.open_menu_on_dial()
    hands.key("h")
    # Nothing to wait for: the window must simply stay.
    time.sleep(1)
    assert meter.state() == "Normal", "still normal after 'h' with the watcher's word alone"
    meter.close_menu()
