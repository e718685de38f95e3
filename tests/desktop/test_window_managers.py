"""What window managers of other kinds (herbstluftwm, bspwm, awesome) made of the dial, on every
desktop: its type and frame, its place across restarts, and the help window through hide and
show."""

import time

import pytest

from harness.desktops import SNI, XEMBED


def settings_place(meter):
    with open(meter.ini) as ini:
        lines = ini.read().splitlines()
    return int(next(l for l in lines if l.startswith("left="))[5:]), int(next(l for l in lines if l.startswith("top="))[4:])


def test_a_utility_window_without_a_title_bar(meter, desktop, display):
    types = display.window_types(meter.win)
    assert "UTILITY" in types and "NORMAL" in types, f"a utility window to those that know one: {types}"
    if desktop.framed:
        return
    extents = display.property(meter.win, "_NET_FRAME_EXTENTS")
    assert extents is None or extents[2] <= 2, f"no title bar: frame extents {list(extents)}"


# Not under weston's XWayland (no X input there either), whose X positions are inside its own frames.
@pytest.mark.needs(keeps_places=True, x_input=True)
def test_no_drift_across_restarts(start_meter):
    """The place written is the one that brings the dial back there, frame or none."""
    place = (300, 200)
    settings = "[mainform]\ntop=200\nleft=300\n"
    for restart in range(3):
        meter = start_meter(settings=settings, place=place)
        assert meter.position() == place, f"start {restart + 1} at the stored place"
        meter.terminate()
        assert settings_place(meter) == place, f"written after start {restart + 1}"
        settings = open(meter.ini).read()


def open_help(meter, desktop):
    meter.open_menu_on_dial()
    meter.choose("v")
    help = meter.wait(meter.help_window, "the help window")
    place = meter.wait(lambda: meter.x.viewable(help) and desktop.on_screen(help) and meter.position(help),
                       "the help window placed")
    desktop.settle(help)
    skip = desktop.taskbar_states() & {"SKIP_TASKBAR"}
    meter.wait(lambda: skip <= meter.net_state(help), "the help window without a taskbar entry")
    return help, place


def close_help(meter, hands, help):
    hands.activate(help)
    hands.key("Escape")
    meter.wait(lambda: meter.help_window() is None, "help closed")


@pytest.mark.needs(x_input=True, tray=(XEMBED, SNI), tray_with_help=True)
def test_help_window_leaves_and_comes_back_with_the_dial(meter, desktop, hands):
    """The help window, which has no taskbar entry of its own, leaves the screen with the dial and
    comes back with it."""
    help, _ = open_help(meter, desktop)
    for _ in range(2):
        meter.press_tray()
        meter.wait(lambda: meter.hidden() and not meter.x.viewable(help), "the help window off the screen with the dial")
        meter.press_tray()
        meter.wait(lambda: meter.shown() and meter.x.viewable(help), "the help window back with the dial")
        meter.wait(lambda: meter.x.viewable(help) and meter.x.wm_state(help) == "Normal", "the help window shown")
    close_help(meter, hands, help)


@pytest.mark.needs(help_back_in_place=True, x_input=True, tray=(XEMBED, SNI))
def test_help_window_back_where_it_was(meter, desktop, hands):
    help, place = open_help(meter, desktop)
    for _ in range(2):
        meter.press_tray()
        meter.wait(lambda: meter.hidden() and not meter.x.viewable(help), "the help window off the screen with the dial")
        meter.press_tray()
        meter.wait(lambda: meter.shown() and meter.x.viewable(help) and meter.position(help) == place,
                   f"the help window back at {place}")
    close_help(meter, hands, help)


@pytest.mark.needs(task_lister=True)
def test_no_task_manager_button(meter, desktop, hands):
    """The desktop's own task manager gives neither the dial nor the help window a button."""
    meter.open_menu_on_dial()
    meter.choose("v")
    help = meter.wait(meter.help_window, "the help window")
    # The task manager is told of the help window once it is shown, and of its state once the
    # program has asked for it (at its first paint): listed, the help window's state settles
    # to skipping the taskbar.
    meter.wait(lambda: any(title == "Ondravelt" for _, _, title in desktop.tasks(meter.pid)), "the help window listed")
    meter.wait(lambda: "SKIP_TASKBAR" in meter.net_state(help), "the help window's state asked for")
    entries = [title for _, skips, title in desktop.tasks(meter.pid) if not skips]
    assert not entries, f"task manager buttons for {entries}"
    close_help(meter, hands, help)


# Well above what an exit takes here (some 20 ms from the dial's going to the process's end, under
# load too) and well below the second and more it took when something in the teardown waited on
# a timeout.
EXIT_BOUND = 0.5


@pytest.mark.needs(x_input=True)
def test_exit_ends_the_process_at_once(meter, display):
    """Ended from the dial's menu, the program is gone soon after its dial: nothing in its
    teardown waits on another program or a timeout."""
    meter.open_menu_on_dial()
    meter.hands.key("x")
    display.wait_for(lambda: not meter.x.viewable(meter.win), 5, "the dial gone after VUメーターの終了(&X)")
    gone = time.monotonic()
    meter.wait_exit(10, "the program ended after VUメーターの終了(&X)")
    took = time.monotonic() - gone
    assert took < EXIT_BOUND, f"the process ended {took:.2f} s after its dial"
