"""The meter where no tray would bring a hidden dial back, though a status-notifier watcher may
say there is one (kded's without plasmashell): hiding is offered nowhere, and the dial is still
placed, dragged and ended as anywhere."""

import time

import pytest

pytestmark = pytest.mark.needs(tray=None, x_input=True)


def test_no_hiding(start_meter, display, hands):
    meter = start_meter(settings="[mainform]\ntop=250\nleft=400\n", place=(400, 250))
    meter.open_menu_on_dial()
    hands.key("h")
    # Nothing to wait for: the window must simply stay.
    time.sleep(1)
    assert meter.state() == "Normal" and display.viewable(meter.win), "still shown after 'h' with no tray"
    meter.close_menu()


def test_drag_and_exit_writes_the_place(start_meter):
    meter = start_meter(settings="[mainform]\ntop=250\nleft=400\n", place=(400, 250))
    meter.drag_by(120, 60)
    meter.wait(lambda: meter.position() == (520, 310), "dragged to (520, 310)")
    meter.open_menu_on_dial()
    meter.choose("x")
    meter.wait_exit(10, "the program ended after VUメーターの終了(&X)")
    with open(meter.ini) as ini:
        lines = ini.read().splitlines()
    assert {"top=310", "left=520"} <= set(lines), f"the place written: {lines}"
