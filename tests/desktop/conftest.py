"""Fixtures of the desktop tests: per test module and desktop a display, the desktop on it and a
sound server playing a tone; per test the meter(s) it starts. Tests are parametrised over the
desktops (`--desktops`), and run only on those with what they need (`@pytest.mark.needs`). A
failed test keeps its logs and a screenshot; every test leaves the desktop as it found it."""

import os
import re
import shutil
import tempfile

import pytest

from harness.desktops import DESKTOPS
from harness.meter import Meter
from harness.processes import Process
from harness.sound import SERVERS, PulseAudio

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def pytest_addoption(parser):
    build = os.environ.get("ONDRAVELT_BUILD_DIR", os.path.join(ROOT, "build", "native"))
    group = parser.getgroup("ondravelt")
    group.addoption("--build-dir", default=build,
                    help="the Linux build folder (default: $ONDRAVELT_BUILD_DIR, or build/native)")
    group.addoption("--meter", default=os.path.join(build, "app", "linux", "ondravelt"),
                    help="the Linux meter to test (default: $ONDRAVELT_BUILD_DIR/app/linux/ondravelt)")
    group.addoption("--desktops", default=",".join(d.name for d in DESKTOPS),
                    help="the desktops to run on, by name, comma-separated")
    group.addoption("--windows-build", default=os.environ.get("ONDRAVELT_WINDOWS_BUILD_DIR", os.path.join(ROOT, "build", "windows")),
                    help="the Windows build whose Ondravelt.exe test_windows.py tests (default: "
                         "$ONDRAVELT_WINDOWS_BUILD_DIR, else build/windows)")
    group.addoption("--artefacts", default=os.path.join(build, "desktop-tests"),
                    help="where a failed test's logs and screenshot go")
    group.addoption("--deb", help="the Debian package to test (default: made with cpack in the build folder)")
    group.addoption("--zip", help="the Windows zip to test (default: made with cpack in "
                                  "$ONDRAVELT_WINDOWS_BUILD_DIR when that is set; without either, no zip test runs)")
    group.addoption("--exe", help="the Ondravelt.exe that was tested, which the zip must hold (with --zip)")
    group.addoption("--soak-minutes", type=float, default=1.0,
                    help="how long each soak under memcheck runs (default 1)")


def pytest_configure(config):
    config.addinivalue_line("markers", "needs(**capabilities): only on desktops with these capabilities "
                                       "(their class attributes: hides=..., tray=..., root_menu=True; "
                                       "a tuple: any of its values)")
    config.addinivalue_line("markers", "packages: the Debian package and the Windows zip as users get them")
    config.addinivalue_line("markers", "windows_zip: needs the Windows zip (--zip, or $ONDRAVELT_WINDOWS_BUILD_DIR); "
                                       "not collected without one")
    config.addinivalue_line("markers", "soak: runs for --soak-minutes; its timeout grows with that")
    config.addinivalue_line("markers", "servers(*names): only on these of a module's sound servers")
    config.pluginmanager.register(ServerOrder(), "ondravelt-server-order")


def windows_zip_given(config):
    return bool(config.getoption("--zip") or os.environ.get("ONDRAVELT_WINDOWS_BUILD_DIR"))


# What a soak takes besides its minutes: the meter's start under memcheck, its leak check at the end.
SOAK_SLACK_S = 300


def pytest_report_header(config):
    if not windows_zip_given(config):
        return "the Windows zip: not tested (no --zip, no $ONDRAVELT_WINDOWS_BUILD_DIR)"
    return None


def chosen_desktops(config):
    names = config.getoption("--desktops").split(",")
    unknown = set(names) - {d.name for d in DESKTOPS}
    if unknown:
        raise pytest.UsageError(f"unknown desktops: {', '.join(sorted(unknown))}")
    return [d for d in DESKTOPS if d.name in names]


def pytest_generate_tests(metafunc):
    if "desktop_class" in metafunc.fixturenames:
        desktops = chosen_desktops(metafunc.config)
        metafunc.parametrize("desktop_class", desktops, ids=[d.name for d in desktops], scope="module")


@pytest.hookimpl(tryfirst=True)
def pytest_collection_modifyitems(config, items):
    """A test runs on the desktops that can do what it needs; elsewhere it is not a test at all
    (not a skip). Under pytest -n (--dist loadgroup) a desktop's tests go to one worker, which
    starts that desktop once; the packages' and the soaks' tests go to one worker each."""
    kept, dropped = [], []
    zip_given = windows_zip_given(config)
    for item in items:
        if item.get_closest_marker("windows_zip") and not zip_given:
            dropped.append(item)
            continue
        if item.get_closest_marker("soak"):
            item.add_marker(pytest.mark.timeout(config.getoption("--soak-minutes") * 60 + SOAK_SLACK_S))
        desktop = getattr(item, "callspec", None) and item.callspec.params.get("desktop_class")
        needs = {}
        for mark in reversed(list(item.iter_markers("needs"))):  # the test's own over its module's
            needs.update(mark.kwargs)
        if desktop and any(getattr(desktop, k) not in (v if isinstance(v, tuple) else (v,)) for k, v in needs.items()):
            dropped.append(item)
            continue
        kept.append(item)
        # A module whose tests share what they make (the packages, one soak after the other) is a
        # group of its own, as is one that says so (the sound sequences).
        group = next((m for m in ("packages", "soak") if item.get_closest_marker(m)), desktop and desktop.name)
        if group and not item.get_closest_marker("xdist_group"):
            item.add_marker(pytest.mark.xdist_group(group))
    if dropped:
        config.hook.pytest_deselected(items=dropped)
        items[:] = kept


class ServerOrder:
    @staticmethod
    @pytest.hookimpl(trylast=True)
    def pytest_collection_modifyitems(items):
        """A module's tests on one sound server after another: pytest's own order may go back to
        a server it has stopped, and start it again."""
        modules, servers = {}, {}

        def by_server(item):
            module = modules.setdefault(item.module, len(modules))
            server = getattr(item, "callspec", None) and item.callspec.params.get("sound")
            return (module, servers.setdefault((module, server), len(servers)) if server else 0)

        items.sort(key=by_server)


# ---------------------------------------------------------------- fixtures


@pytest.fixture(scope="session")
def meter_binary(pytestconfig):
    path = pytestconfig.getoption("--meter")
    if not os.access(path, os.X_OK):
        pytest.fail(f"no meter at {path}: build it first (scripts/test-desktop builds it)", pytrace=False)
    return path


@pytest.fixture(scope="module")
def folder(request, desktop_class):
    """The working folder of the module on a desktop: the logs of what it starts, the meters' homes."""
    path = tempfile.mkdtemp(prefix=f"ondravelt-{request.module.__name__}-{desktop_class.name}.")
    failed_before = request.session.testsfailed
    yield path
    if request.session.testsfailed > failed_before:
        # A failure in the module's last teardown comes after this: its logs stay, in full.
        kept = os.path.join(request.config.getoption("--artefacts"), os.path.basename(path))
        shutil.move(path, kept)
        print(f"\nthe module's logs: {kept}")
    else:
        shutil.rmtree(path, ignore_errors=True)


@pytest.fixture(scope="module")
def desktop(desktop_class, folder):
    """The desktop on a display of its own, one per module and desktop (the desktops' order
    groups the tests)."""
    missing = desktop_class.missing()
    if missing:
        pytest.fail(f"{desktop_class.name} needs {', '.join(missing)}: scripts/install-deps test", pytrace=False)
    desktop = desktop_class(folder)
    try:
        desktop.start()
        yield desktop
    finally:
        desktop.stop()


@pytest.fixture(scope="module")
def display(desktop):
    return desktop.x


@pytest.fixture(scope="module")
def hands(desktop):
    return desktop.hands()


@pytest.fixture(scope="module")
def sound(folder):
    server = PulseAudio(os.path.join(folder, "sound"))
    yield server
    server.stop()


@pytest.fixture(scope="module")
def tone(sound):
    """A 1 kHz tone at 0.5 on the left and 0.2 on the right, all through the module."""
    tone = sound.play_tone(0.5, 0.2)
    yield tone
    sound.stop_tone(tone)


@pytest.fixture
def own_sound(folder):
    """Sound servers of the test's own, for a test that kills one or takes its sink away:
    own_sound(kind="pulseaudio", on=None) -> a server playing the tone, on a runtime folder of its
    own (or on a killed server's folder, to start it again). Stopped after the test."""
    servers = []

    def start(kind="pulseaudio", on=None):
        server = SERVERS[kind](on or tempfile.mkdtemp(prefix=f"{kind}.", dir=folder))
        servers.append(server)
        server.play_tone(0.5, 0.2)
        return server

    yield start
    for server in reversed(servers):
        server.stop()


def shown_windows(desktop):
    """The shown windows on the screen that are not the desktop's own: the clients the window
    manager manages, and override-redirect ones (menus), by id with their titles."""
    x, ours = desktop.x, {p.pid for p in desktop.processes} | desktop.tray_pids()
    found = {}
    for win in x.windows():
        if not x.viewable(win) or x.pid(win) in ours or desktop.decoration(win):
            continue
        if x.property(win, "WM_STATE") is not None or (x.override_redirect(win) and x.parent(win) == x.root):
            found[win.id] = x.title(win)
    return found


@pytest.fixture(autouse=True)
def desktop_as_found(request):
    """After each test, pass or fail: its meters gone (start_meter), a tray that it quit running
    again, and no window of its left on the screen."""
    if "desktop" not in request.fixturenames:
        yield
        return
    desktop = request.getfixturevalue("desktop")
    request.node.desktop = desktop
    before = shown_windows(desktop)

    def new_windows():
        return {w: t for w, t in shown_windows(desktop).items() if w not in before}

    yield
    desktop.restore()
    desktop.x.wait_for(lambda: not new_windows(), 5)
    extra = new_windows()
    assert not extra, f"the test left windows on the screen: {extra}"


@pytest.fixture
def start_meter(request, meter_binary, desktop, hands, folder):
    """Starts a meter: start_meter(settings=None, env=None, wrapper=(), sound_env=None, place=None,
    home=None), where place is where it should come to rest ((100, 100) with no settings) and home
    an earlier meter's home to start in (settings and all), or any folder (a new one in the module's
    folder by default). A meter the test leaves
    running must still run, with its window: otherwise a crash after the test's last check would
    go unseen. It is ended after the test, pass or fail."""
    meters = []
    request.node.meters = meters
    # The tone plays where the desktop's meter can hear it.
    sound = request.getfixturevalue("sound") if desktop.sound else None
    if sound:
        request.getfixturevalue("tone")

    def start(settings=None, env=None, wrapper=(), sound_env=None, place=None, home=None):
        if place is None and settings is None and home is None and desktop.keeps_places:
            place = (100, 100)
        if sound_env is None:
            sound_env = sound.env if sound else {}
        meter = Meter(meter_binary, desktop, hands, folder, sound_env,
                      settings=settings, env=env, wrapper=wrapper, place=place, home=home)
        meters.append(meter)
        return meter

    yield start
    died = []
    for meter in meters:
        if meter.exit_status is None and not (meter.running() and meter.has_window()):
            status = meter.process.wait(0)
            died.append(f"meter {meter.pid} " + (f"ended (exit status {status})" if status is not None
                                                 else "runs without its window"))
    for meter in meters:
        if meter.running():
            meter.close_menu()
        meter.stop()
    assert not died, f"the meter left running died after the test's last check: {'; '.join(died)}"


@pytest.fixture
def meter(start_meter):
    return start_meter()


@pytest.fixture
def open_window(desktop, folder):
    """Opens another program's window (xmessage): open_window(*geometry) -> (its process, its
    window). Closed after the test."""
    opened = []

    def open_(*geometry):
        process = Process(f"xmessage-{len(opened)}", ["xmessage", *geometry, "another window"], folder,
                          env=desktop.base_env())
        opened.append(process)
        x = desktop.x
        # xmessage sets no _NET_WM_PID: it is found by its class.
        win = x.wait_for(lambda: next((w for w in x.windows() if x.viewable(w) and x.property(w, "WM_STATE") is not None
                                       and (w.get_wm_class() or ("",))[-1] == "Xmessage"), None),
                         5, "the other window shown")
        return process, win

    yield open_
    for process in opened:
        process.stop()


# ---------------------------------------------------------------- failures keep their traces


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if not report.failed:
        return
    artefacts = os.path.join(item.config.getoption("--artefacts"), re.sub(r"[^\w.-]+", "_", item.nodeid))
    try:
        keep_traces(item, report, artefacts)
    except Exception as e:  # what failed may have taken the display or the logs with it
        report.sections.append(("artefacts", f"could not keep all: {e}"))
    report.sections.append(("artefacts", f"logs and screenshot kept in {artefacts}"))


def keep_traces(item, report, artefacts):
    os.makedirs(artefacts, exist_ok=True)
    desktop = getattr(item, "desktop", None)
    if desktop is None:
        return
    desktop.screenshot(os.path.join(artefacts, f"screen-at-{report.when}.png"))
    if not os.path.isdir(desktop.log_dir):
        return
    for name in os.listdir(desktop.log_dir):
        path = os.path.join(desktop.log_dir, name)
        if name.endswith(".log") and os.path.isfile(path):
            shutil.copy(path, artefacts)
    for meter in getattr(item, "meters", []):
        for path in (meter.trace_path, meter.ini):
            if os.path.isfile(path):
                shutil.copy(path, os.path.join(artefacts, f"meter-{meter.pid}-{os.path.basename(path)}"))


def pytest_terminal_summary(terminalreporter):
    """The closing line scripts/test counts: one result per test, the worst of its phases."""
    stats = terminalreporter.stats
    outcome = {}
    for kind, rank in (("passed", 0), ("skipped", 1), ("xfailed", 1), ("failed", 2), ("error", 2)):
        for report in stats.get(kind, []):
            nodeid = getattr(report, "nodeid", None)
            if nodeid is not None:
                outcome[nodeid] = max(outcome.get(nodeid, 0), rank)
    counts = [list(outcome.values()).count(rank) for rank in (0, 2, 1)]
    # A test that draws random moments says from which seed, passed or failed: a run that found
    # a fault can be repeated.
    for report in stats.get("passed", []) + stats.get("failed", []):
        for name, value in getattr(report, "user_properties", ()):
            if name == "seed" and report.when == "call":
                terminalreporter.write_line(f"{report.nodeid}: {value}")
    terminalreporter.write_line("desktop tests: {} passed, {} failed, {} skipped".format(*counts))
