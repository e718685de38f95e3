"""Sounds as a desktop plays them, through the meter on PulseAudio (with module-suspend-on-idle, as
desktops load it) and on PipeWire + WirePlumber + pipewire-pulse, read through PipeWire's own API
and again with the pulse protocol forced: tones that start and stop, short bursts after silence,
on a suspended sink and beside a silent stream, real recordings, sinks of other formats, rates and
channel counts, and bursts of a long-buffered and a low-latency player against when the sink plays
them (burst_player) and when PipeWire hands them over (monitor_onsets, a passive native capture of
the monitor that shares no code with the meter); on PipeWire the graph's cycle with the meter as
without it. The meter starts in silence for every test; what the needles showed is read from its
level trace and from the screen.

The window manager plays no part here: one desktop. Timing is what much of this tests, so the
module runs on a worker of its own under pytest -n (its xdist group), one server after another."""

import os
import signal
import subprocess
import time

import pytest

from harness.processes import run
from harness.sound import SINK, PipeWire, PulseAudio

# name: (server, the meter's level source)
SERVERS = {
    "pulseaudio": (PulseAudio, "pulse"),
    "pipewire-native": (PipeWire, "pipewire"),
    "pipewire-pulse-forced": (PipeWire, "pulse"),
}

pytestmark = [pytest.mark.needs(name="openbox"), pytest.mark.xdist_group("sound-sequences")]

BURSTS_MS = (10, 20, 30, 60)


def pytest_generate_tests(metafunc):
    if "sound" in metafunc.fixturenames:
        mark = metafunc.definition.get_closest_marker("servers")
        names = list(mark.args) if mark else list(SERVERS)
        metafunc.parametrize("sound", names, indirect=True, scope="module", ids=names)


# ---------------------------------------------------------------- fixtures


@pytest.fixture(scope="module")
def sound(request, folder):
    """The server under test, idle sinks suspended after 5 s (WirePlumber does that by itself),
    with .level_source: what the meter reads through."""
    server_class, level_source = SERVERS[request.param]
    server = server_class(os.path.join(folder, request.param))
    try:
        if server_class is PulseAudio:
            server.suspend_module = server.load_module("module-suspend-on-idle", "timeout=5")
        server.level_source = level_source
        server.kind = request.param
        name = next((line for line in server.pactl("info").splitlines() if line.startswith("Server Name")), "")
        print(f"{name}, levels through {level_source}")
        yield server
    finally:
        server.stop()


@pytest.fixture
def tone():
    """The meter starts in silence here: no tone."""
    return None


@pytest.fixture(scope="session")
def tools(meter_binary):
    """burst_player and monitor_onsets of the meter's build."""
    build = os.path.dirname(os.path.dirname(os.path.dirname(meter_binary)))
    found = {name: os.path.join(build, "tests", "linux", name) for name in ("burst_player", "monitor_onsets")}
    missing = [path for path in found.values() if not os.access(path, os.X_OK)]
    if missing:
        pytest.fail(f"missing {', '.join(missing)}: scripts/test-desktop builds them", pytrace=False)
    return found


@pytest.fixture
def sounds(tmp_path_factory):
    return tmp_path_factory.mktemp("sounds")


@pytest.fixture
def traced_meter(start_meter, sound, desktop):
    """Starts the meter in silence: traced_meter() -> the meter, its level trace written and, on
    PipeWire, reading through the source the server's case says."""

    def start():
        meter = start_meter(env={"ONDRAVELT_LEVEL_SOURCE": sound.level_source})
        desktop.x.wait_for(lambda: meter.trace(), 5, "the level trace written")
        if isinstance(sound, PipeWire):
            if sound.level_source == "pipewire":
                sound.wait(lambda p: sound.client_nodes(meter.pid), 5,
                           "the meter reads through a native PipeWire stream of its own", "source_output")
            else:
                assert not sound.client_nodes(meter.pid), \
                    "no native PipeWire stream of the meter's with the pulse protocol forced"
        return meter

    return start


@pytest.fixture
def stream(sound):
    """Plays a stream until the test ends: stream(synth) with sox's synth arguments."""
    playing = []

    def play(*synth):
        before = sound.sink_inputs()
        command = ("sox -q -n -r 48000 -c 2 -e floating-point -b 32 -t raw - synth 3600 " + " ".join(synth)
                   + f" | pacat --raw --format=float32le --rate=48000 --channels=2 --device={SINK}")
        process = sound.spawn(f"stream-{len(playing)}", ["sh", "-c", command])
        playing.append(process)
        sound.wait(lambda p: len(p.sink_input_list()) > before, 10, "the stream playing", "sink_input")
        return process

    yield play
    for process in playing:
        process.stop()
        sound.processes.remove(process)


# ---------------------------------------------------------------- sounds and the level trace


def now_ms():
    return time.monotonic() * 1000  # the level trace's clock


def make_tone(path, seconds, *amplitudes):
    """A 1 kHz sine of so many seconds into a WAV file: one peak amplitude per channel."""
    remix = [f"{c}v{v}" for c, v in enumerate(amplitudes, 1)]
    run(["sox", "-q", "-n", "-r", "48000", "-c", str(len(amplitudes)), "-e", "floating-point", "-b", "32",
         str(path), "synth", str(seconds), *["sine", "1000"] * len(amplitudes), "remix", *remix], os.environ)
    return str(path)


def file_peak(path, channel, from_seconds=0):
    """The file's peak on a channel (the largest absolute sample), in percent, as the needles show it."""
    done = subprocess.run(["sox", path, "-n", "remix", str(channel), "trim", str(from_seconds), "stat"],
                          capture_output=True, text=True, check=True)
    hi = lo = 0.0
    for line in done.stderr.splitlines():
        if line.startswith("Maximum amplitude"):
            hi = float(line.split()[-1])
        elif line.startswith("Minimum amplitude"):
            lo = -float(line.split()[-1])
    return int(max(hi, lo) * 100 + 0.5)


# The trace's writer writes what was drawn every 100 ms; a meter whose needles rest draws nothing
# until its levels change, so a frame after a given time need not come.
TRACE_WRITTEN_MS = 250


def frames_until(meter, display, until_ms):
    """The trace's frames once it holds every frame drawn up to until_ms: a frame after it is
    there, or the writer has had its turn since (the one wait on the clock: a resting meter's
    trace announces nothing)."""
    display.wait_for(lambda: now_ms() >= until_ms + TRACE_WRITTEN_MS
                     or any(f[0] >= until_ms for f in meter.trace(until_ms - 1)), 5 + (until_ms - now_ms()) / 1000)
    return meter.trace()


def highest_since(meter, display, since_ms):
    """The highest left and right levels in the trace from since_ms until 0.3 s from now, rounded."""
    until = now_ms() + 300
    frames = [f for f in frames_until(meter, display, until) if since_ms < f[0] <= until]
    return (int(max((f[1] for f in frames), default=0) + 0.5), int(max((f[2] for f in frames), default=0) + 0.5))


def near(levels, left, right, tolerance):
    return abs(levels[0] - left) <= tolerance and abs(levels[1] - right) <= tolerance


def ends_cleanly(meter):
    assert meter.terminate() == 0, "the meter's exit status after SIGTERM"


# ---------------------------------------------------------------- tones and bursts


def test_tones_that_start_and_stop(sound, traced_meter, display, sounds):
    """Three tones with silence between: each at 50/20, the needles at rest 2.5 s after each."""
    tone = make_tone(sounds / "tone.wav", 2, 0.5, 0.2)
    meter = traced_meter()
    time.sleep(1)  # silence before the first tone
    wrong = []
    for i in (1, 2, 3):
        mark = now_ms()
        player = subprocess.Popen(["paplay", f"--device={SINK}", tone], env={**os.environ, **sound.env})
        try:
            meter.wait_needles(50, 20, 2)
        except AssertionError as e:
            wrong.append(f"tone {i}: not seen on the dial: {e}")
        status = player.wait(10)
        ended = now_ms()
        highest = highest_since(meter, display, mark)
        if not near(highest, 50, 20, 1):
            wrong.append(f"tone {i} at about 50/20 in the trace, saw {highest} (paplay's status {status}, "
                         f"{len(meter.trace(mark))} frames traced since it started, the sink {sound.sink_state()})")
        # Time is what is tested: at rest from 2.5 s after the tone ended (the last frame drawn by
        # then at 0/0, and every one drawn after it until 2.8 s).
        drawn = [f for f in frames_until(meter, display, ended + 2800) if f[0] <= ended + 2800]
        rest = [f for f in drawn if f[0] >= ended + 2500] or drawn[-1:]
        if not rest or any(int(f[1] + 0.5) or int(f[2] + 0.5) for f in rest):
            wrong.append(f"needles at rest 2.5 s after tone {i}, the trace shows {rest}")
        if meter.needles_wrong(0, 0):
            wrong.append(f"tone {i}: needles not at rest on the dial 2.5 s after it: {meter.needles_wrong(0, 0)}")
        time.sleep(0.5)  # silence before the next one
    assert not wrong, "; ".join(wrong)
    ends_cleanly(meter)


def four_seconds_without_a_stream(sound, first):
    time.sleep(4)  # the silence is what is tested
    assert sound.sink_inputs() == 0, "no stream on the sink"


def ten_seconds_sink_suspended(sound, first):
    # Ten seconds of silence are what is tested: the sink suspends after five, and the meter's
    # stream leaves it suspended.
    time.sleep(10)
    state = sound.sink_state()
    assert state == "suspended", f"the sink suspended after 10 s of silence with the meter running, it is {state}"


def beside_a_silent_stream(sound, first):
    # PulseAudio renders as far ahead as the streams playing when the meter starts ask for (pacat:
    # 2 s), and a sound starting within that stretch loses what the sink rewinds for it: the first
    # burst comes once the sink has played it out. Time is what is waited for.
    time.sleep(3 if first else 1)
    assert sound.sink_inputs() > 0, "the silent stream plays"


@pytest.mark.parametrize("silence", [four_seconds_without_a_stream, ten_seconds_sink_suspended, beside_a_silent_stream],
                         ids=["after-4-s-without-a-stream", "on-a-sink-suspended-for-10-s", "beside-a-silent-stream"])
def test_bursts_after_silence(sound, traced_meter, display, sounds, stream, silence):
    """Bursts of 10, 20, 30 and 60 ms at 0.9 each show at 85 or more on both needles."""
    if silence is beside_a_silent_stream:
        stream("sine 1000 vol 0")
    bursts = {ms: make_tone(sounds / f"burst-{ms}.wav", ms / 1000, 0.9, 0.9) for ms in BURSTS_MS}
    meter = traced_meter()
    wrong = []
    for i, ms in enumerate(BURSTS_MS):
        silence(sound, i == 0)
        mark = now_ms()
        sound.play_file(bursts[ms])
        highest = highest_since(meter, display, mark)
        if highest[0] < 85 or highest[1] < 85:
            wrong.append(f"a {ms} ms burst at 0.9 shows at 85 or more on both needles, saw {highest}")
    assert not wrong, "; ".join(wrong)
    ends_cleanly(meter)


def test_real_recordings(sound, traced_meter, display):
    """The one-channel announcements of alsa-utils and a freedesktop chime whose peak lies in its
    first milliseconds, at their peaks."""
    front_left, front_right = "/usr/share/sounds/alsa/Front_Left.wav", "/usr/share/sounds/alsa/Front_Right.wav"
    chime = "/usr/share/sounds/freedesktop/stereo/message.oga"
    missing = [f for f in (front_left, front_right, chime) if not os.path.isfile(f)]
    assert not missing, f"missing {missing} (alsa-utils, sound-theme-freedesktop)"
    meter = traced_meter()
    wrong = []
    for path, channel_map, left_peak in ((front_left, "front-left", True), (front_right, "front-right", False)):
        time.sleep(1)  # silence between the recordings
        mark = now_ms()
        sound.play_file(path, channel_map=channel_map)
        highest = highest_since(meter, display, mark)
        peak = file_peak(path, 1)
        name = os.path.basename(path)
        want = (peak, 0) if left_peak else (0, peak)
        if not near(highest, *want, 3):
            wrong.append(f"{name}: the needles at {want} ±3 (the file's peak on its own side), saw {highest}")
        if highest[1 if left_peak else 0] != 0:
            wrong.append(f"{name}: the other needle did not move, saw {highest}")
    # To start a sound at once, a PulseAudio sink rewinds up to a fragment (5 ms) of what it
    # rendered ahead, and its monitor cannot send again what it sent before, so there the chime's
    # first milliseconds may be missing (a limit of the server, in the README): it must show at
    # least the peak of what follows them. PipeWire has no such gap: the file's peak.
    time.sleep(1)
    mark = now_ms()
    sound.play_file(chime)
    highest = highest_since(meter, display, mark)
    peak = (file_peak(chime, 1), file_peak(chime, 2))
    if sound.kind == "pulseaudio":
        after = (file_peak(chime, 1, 0.01), file_peak(chime, 2, 0.01))
        if not all(a - 3 <= h <= p + 3 for h, a, p in zip(highest, after, peak)):
            wrong.append(f"the chime between the peak after its first 10 ms {after} -3 and the file's peak {peak} +3, "
                         f"saw {highest}")
    elif not near(highest, *peak, 3):
        wrong.append(f"the chime at the file's peaks {peak} ±3, saw {highest}")
    assert not wrong, "; ".join(wrong)
    ends_cleanly(meter)


@pytest.mark.parametrize("name, module_args, want, amplitudes", [pytest.param(*case, id=case[0]) for case in [
    ("s16_44k", "format=s16le rate=44100 channels=2", (50, 20), (0.5, 0.2)),
    ("s16_48k", "format=s16le rate=48000 channels=2", (50, 20), (0.5, 0.2)),
    ("float_44k", "format=float32le rate=44100 channels=2", (50, 20), (0.5, 0.2)),
    ("surround", "format=float32le rate=48000 channels=6 "
                 "channel_map=front-left,front-right,front-center,lfe,rear-left,rear-right",
     (50, 20), (0.5, 0.2, 0.9, 0.9, 0.9, 0.9)),
    ("mono", "format=s16le rate=48000 channels=1 channel_map=mono", (50, 0), (0.5,)),
]])
def test_sink_of_another_format_rate_or_channel_count(sound, traced_meter, display, sounds, name, module_args, want,
                                                      amplitudes):
    """The meter opened on a default sink of another format, rate or channel count shows its first
    two channels; a mono sink on the left needle alone."""
    module = sound.add_sink(name, module_args)
    try:
        sound.pactl("set-default-sink", name)
        tone = make_tone(sounds / f"{name}.wav", 2, *amplitudes)
        meter = traced_meter()
        channel_map = module_args.partition("channel_map=")[2] or None
        mark = now_ms()
        sound.play_file(tone, sink=name, channel_map=channel_map)
        highest = highest_since(meter, display, mark)
        assert near(highest, *want, 1), f"{name} ({module_args}): needles at {want} ±1, saw {highest}"
        ends_cleanly(meter)
    finally:
        sound.pactl("set-default-sink", SINK)
        sound.unload_module(module)


# ---------------------------------------------------------------- in time


def shown_after(frames, times, before_ms):
    """Per time, the first frame from before_ms before it to 800 ms after where both needles reach
    50 (the bursts are at 90), as ms from that time; None when there is none."""
    shown = []
    for at in times:
        first = next((f[0] for f in frames if at - before_ms <= f[0] < at + 800 and f[1] >= 50 and f[2] >= 50), None)
        shown.append(None if first is None else first - at)
    return shown


def played_bursts(tools, sound, *args):
    """Runs burst_player; the times at which its stream's timing says the sink played each burst."""
    out = sound.pactl_like(tools["burst_player"], "--device", SINK, *args)
    return [float(line.split()[0]) for line in out.splitlines() if line.strip()]


class Witness:
    """monitor_onsets on the sink's monitor, from ready to stop(): (onsets, (smallest, largest quantum))."""

    def __init__(self, tools, sound, *args):
        self.process = subprocess.Popen([tools["monitor_onsets"], "--sink", SINK, *args], stdout=subprocess.PIPE,
                                        text=True, env={**os.environ, **sound.env}, start_new_session=True)
        first = self.process.stdout.readline()  # blocks until it is capturing, or has ended
        if first.strip() != "ready":
            self.process.kill()
            self.process.wait()
            raise AssertionError(f"the witness did not start: {first!r}")

    def stop(self):
        self.process.send_signal(signal.SIGINT)
        out, _ = self.process.communicate(timeout=10)
        onsets = [float(line.split()[1]) for line in out.splitlines() if line.startswith("onset ")]
        quantum = next((tuple(int(v) for v in line.split()[1:3]) for line in out.splitlines()
                        if line.startswith("quantum ")), None)
        return onsets, quantum

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def in_time(meter, display, tools, sound, early, late, record, player):
    """When the needles show a sound, against when the sink plays it. The burst player prints the
    moment the sink plays each of its bursts, as its stream's timing says; the trace must show each
    burst from `early` ms before that moment to `late` ms after it."""
    time.sleep(1)  # silence before the first burst
    played = played_bursts(tools, sound, "--bursts", "5", "--burst-ms", "20", "--gap-ms", "1000", *player)
    frames = frames_until(meter, display, now_ms() + 300)
    shown = [None if o is None else round(o) for o in shown_after(frames, played, 500)]
    record("shown_ms_from_played", shown)
    assert len(shown) == 5, f"5 bursts played: {played}"
    assert all(o is not None and o >= -early for o in shown), \
        f"each burst shown, and none more than {early} ms before the sink played it: {shown}"
    # A busy machine can hold up a frame, never bring one forward: one burst of the five may be
    # later than the bound, so that one late frame does not fail the run; a meter that is late
    # again and again does.
    fourth = sorted(99999 if o is None else o for o in shown)[3]
    assert fourth <= late, f"four bursts of five shown at most {late} ms after the sink played them: {shown}"


def in_time_witnessed(meter, display, tools, sound, bursts, late, record, player):
    """Through PipeWire's own API the needles rise within a tick of the moment PipeWire first hands
    a burst to any client, as the witness notes it. Every burst is shown, none more than 3 ms
    before the witness has it (the two capture the same cycle) nor late + 13 ms after, and all but
    one at most `late` ms after: 12 through the native source; through the pulse protocol a
    fragment (50 ms) and a tick. What the player's own timing says of when the sink played each
    burst is recorded beside it."""
    witness = Witness(tools, sound, "--threshold", "0.5")
    try:
        played = played_bursts(tools, sound, "--bursts", str(bursts), "--burst-ms", "10", "--gap-ms", "1000", *player)
        frames = frames_until(meter, display, now_ms() + 300)  # the last burst's frames reach the trace
    finally:
        onsets, _ = witness.stop()
    shown = [None if o is None else round(o, 1) for o in shown_after(frames, onsets, 100)]
    record("shown_ms_from_onset", shown)
    record("shown_ms_from_played", [None if o is None else round(o, 1) for o in shown_after(frames, played, 100)])
    assert len(onsets) == bursts, f"the witness saw all {bursts} bursts: {onsets}"
    most = late + 13
    assert all(o is not None and -3 <= o <= most for o in shown), \
        f"each burst shown, none more than 3 ms before the witness had it nor {most} ms after: {shown}"
    # A busy machine can hold up a frame, never bring one forward: one burst in five or ten may be
    # later than the bound, so that one late frame does not fail the run; a meter that is late
    # again and again does.
    in_time_count = sum(1 for o in shown if o is not None and o <= late)
    assert in_time_count >= bursts - 1, \
        f"at least {bursts - 1} of {bursts} bursts shown at most {late} ms after the witness had them: {shown}"


@pytest.fixture
def record(record_property, request):
    """Keeps a figure in junit.xml and prints it."""

    def keep(name, value):
        record_property(name, value)
        print(f"{request.node.name}: {name} {value}")

    return keep


# PulseAudio renders at most a fragment ahead of the sink and the meter holds back what arrives
# early: from 10 ms before to two ticks after. PipeWire's pulse server sends a record stream whole
# fragments only, and the meter's fragment (50 ms) is longer than the largest cycle the graph runs
# by default (2048 samples, 43 ms) so that the meter leaves the cycle alone: a peak may reach the
# meter up to a fragment and a cycle after the sink played it, and a cycle before (what the sink's
# clock calls played lies within the cycle the monitor captured). Through PipeWire's own API the
# witness holds it: ten bursts within 12 ms.
PLAYED_BOUNDS = {"pulseaudio": (10, 20), "pipewire-pulse-forced": (43, 113)}


@pytest.mark.parametrize("player", [(), ("--latency-ms", "20")], ids=["2-s-buffered-player", "20-ms-player"])
def test_bursts_shown_when_the_sink_plays_them(sound, traced_meter, display, tools, record, player):
    """Bursts of a player with a 2 s buffer, started on a suspended sink as a music player does on
    a quiet desktop, and of a player at 20 ms latency."""
    if not player:
        sound.wait_sink_state("suspended", 15)
    meter = traced_meter()
    if sound.level_source == "pipewire":
        in_time_witnessed(meter, display, tools, sound, 10, 12, record, player)
    else:
        in_time(meter, display, tools, sound, *PLAYED_BOUNDS[sound.kind], record, player)
    ends_cleanly(meter)


@pytest.mark.servers("pipewire-native")
def test_bursts_beside_steady_noise_within_a_tick_of_pipewire(sound, traced_meter, display, tools, record, stream):
    stream("whitenoise vol 0.3")
    meter = traced_meter()
    in_time_witnessed(meter, display, tools, sound, 5, 12, record, ())
    ends_cleanly(meter)


@pytest.mark.servers("pipewire-pulse-forced")
def test_pulse_protocol_on_pipewire_never_a_fragment_late(sound, traced_meter, display, tools, record):
    """Where the pulse stream's time cannot be trusted (PipeWire 1.x), the pulse source does not
    schedule by it: ten bursts of a 20 ms player, every one shown, none more than a fragment late."""
    meter = traced_meter()
    in_time_witnessed(meter, display, tools, sound, 10, 62, record, ("--latency-ms", "20"))
    ends_cleanly(meter)


# ---------------------------------------------------------------- the graph left alone


def graph_cycle(tools, sound, player):
    """The graph's cycle as the witness sees it while a player plays three bursts: (smallest, largest)."""
    witness = Witness(tools, sound)
    try:
        played_bursts(tools, sound, "--bursts", "3", "--burst-ms", "10", "--gap-ms", "300", *player)
    finally:
        _, quantum = witness.stop()
    return quantum


@pytest.mark.servers("pipewire-native", "pipewire-pulse-forced")
@pytest.mark.parametrize("player", [(), ("--latency-ms", "20")], ids=["2-s-buffered-player", "20-ms-player"])
def test_the_graph_cycle_with_the_meter_as_without_it(sound, traced_meter, tools, record, player):
    """Whatever the meter does, the graph runs as it would without it: its node is passive and asks
    for no latency, so a long-buffered player keeps its long cycle and a low-latency one its short one."""
    without = graph_cycle(tools, sound, player)
    meter = traced_meter()
    with_meter = graph_cycle(tools, sound, player)
    record("quantum_without_and_with", (without, with_meter))
    wrong = []
    if not (without and without != (0, 0) and with_meter == without):
        wrong.append(f"the graph's cycle beside the player with the meter ({with_meter}) as without it ({without})")
    if sound.level_source == "pipewire":
        nodes = sound.client_nodes(meter.pid)
        if not nodes or not all(props.get("node.passive") is True for props in nodes.values()):
            wrong.append(f"the meter's node is passive: {nodes}")
    assert not wrong, "; ".join(wrong)
    ends_cleanly(meter)


# ---------------------------------------------------------------- the sink's state as the meter opens
# On PulseAudio the meter restarts an idle sink as it opens (suspended and resumed around its
# stream's creation), so that what the sink rendered ahead unheard does not swallow the next sound,
# and leaves a playing sink alone: a suspend there would break into what plays.


@pytest.mark.servers("pulseaudio")
def test_meter_opened_beside_a_tone_leaves_the_sink_playing(sound, traced_meter, stream):
    stream("sine 1000 vol 0.5")
    sound.wait_sink_state("running", 10)
    sink = sound.sink_index()
    events = sound.events()
    try:
        meter = traced_meter()
        # The events up to the creation of the meter's record stream, the only one on the sink's
        # monitor: whatever the meter did to the sink before it is in there too.
        heard = events.wait_for(lambda e: next((e[:i] for i, ev in enumerate(e) if ev[:2] == ("source_output", "new")),
                                               None), 10, "the meter's record stream in the server's events")
    finally:
        events.stop()
    # A suspend and resume would be one change of the sink, or two.
    changes = [ev for ev in heard if ev == ("sink", "change", sink)]
    assert not changes, f"the playing sink unchanged while the meter opened, changed {len(changes)} times: {heard}"
    meter.wait_needles(50, 50, 5)
    ends_cleanly(meter)


@pytest.mark.servers("pulseaudio")
def test_a_burst_right_after_the_meter_opened_on_an_idle_sink(sound, traced_meter, display, sounds):
    """The sink the meter restarts runs again by the time the meter is up: a 10 ms burst played at
    once is shown."""
    burst = make_tone(sounds / "burst-10.wav", 0.010, 0.9, 0.9)
    # Idle, not suspended, when the meter opens; the module comes back whatever the outcome.
    sound.unload_module(sound.suspend_module)
    try:
        sound.pactl("suspend-sink", SINK, "0")
        sound.wait_sink_state("idle", 5)
        meter = traced_meter()
        sound.play_file(burst)
        highest = highest_since(meter, display, 0)
    finally:
        sound.suspend_module = sound.load_module("module-suspend-on-idle", "timeout=5")
    assert highest[0] >= 85 and highest[1] >= 85, \
        f"a 10 ms burst at 0.9 right after the meter opened on an idle sink at 85 or more, saw {highest}"
    ends_cleanly(meter)
