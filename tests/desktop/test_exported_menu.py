"""The meter driven through the menu it exports to a status-notifier host, as the host drives it
(the host's own drawing of the menu aside): on desktops with such a tray, also where no pointer
or keyboard reaches the meter (sway as root)."""

import pytest

from harness.desktops import SNI

pytestmark = pytest.mark.needs(tray=SNI, monitors=1)


@pytest.fixture
def meter(start_meter, display):
    meter = start_meter()
    display.wait_for(meter.sni_item, 5, "a status-notifier item of the meter")
    return meter


@pytest.mark.needs(tiling=True)
def test_floats_borderless_round(start_meter, desktop, display):
    meter = start_meter(settings="[mainform]\ntop=250\nleft=400\n")
    meter.wait(lambda: desktop.floating(meter.win), "floating")
    assert display.size(meter.win) == (100, 100)
    assert desktop.borderless(meter.win), "no border or title bar"
    display.wait_for(meter.sni_item, 5, "a status-notifier item of the meter")
    # Round: the corners show the desktop's colour, the middle the dial.
    x, y = meter.position()
    corners = desktop.screen_pixels([(x + 2, y + 2), (x + 97, y + 2), (x + 2, y + 97), (x + 97, y + 97)])
    middle = desktop.screen_pixels([(x + 50, y + 50), (x + 50, y + 3)])
    assert corners == [desktop.background] * 4, f"the corners see-through: {corners}"
    assert desktop.background not in middle, f"the disc drawn: {middle}"


def test_hide_and_show(meter, desktop):
    labels = [label for _, label in meter.exported_menu()]
    assert any(label.startswith("非表示") for label in labels), f"the menu offers to hide: {labels}"
    meter.click_exported_item("非表示")
    meter.wait(meter.hidden, "hidden after 非表示(&H) from the exported menu")
    labels = [label for _, label in meter.exported_menu()]
    assert any(label.startswith("表示") for label in labels), f"the menu then offers to show: {labels}"
    meter.click_exported_item("表示")
    meter.wait(meter.shown, "shown after 表示(&S)")
    assert desktop.floating(meter.win), "floating again"
    # A left click on the icon calls Activate: hide, and show again.
    meter.activate_icon()
    meter.wait(meter.hidden, "hidden after a left click on the icon")
    meter.activate_icon()
    meter.wait(meter.shown, "shown after the next")


def test_help_hidden_with_the_dial(meter, display):
    meter.click_exported_item("バージョン")
    meter.wait(meter.help_window, "the help window after バージョン＆ヘルプ(&V)")
    meter.activate_icon()
    meter.wait(lambda: meter.hidden() and meter.help_window() is None, "the dial and the help window hidden")
    meter.activate_icon()
    help = meter.wait(lambda: meter.shown() and meter.help_window(), "the dial and the help window back")
    display.close_window(help)
    meter.wait(lambda: meter.help_window() is None, "the help window closed")
    assert meter.running(), "the meter still running"


def test_exit_writes_place(meter):
    """Ended from the menu, it writes the place it has on the screen: the one the window manager
    gave it."""
    x, y = meter.position()
    meter.click_exported_item("VUメーターの終了")
    meter.wait_exit(10, "the program ended after VUメーターの終了(&X)")
    with open(meter.ini) as ini:
        lines = ini.read().splitlines()
    assert {f"left={x}", f"top={y}"} <= set(lines), f"the place on the screen ({x}, {y}) written: {lines}"
