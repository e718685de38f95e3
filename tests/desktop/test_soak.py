"""A long run of the meter under valgrind's memcheck, on PulseAudio and on PipeWire (read through
PipeWire's own API), playing a tone with a slow tremolo so that the needles move on every tick.
Each server's run (--soak-minutes, 1 by default) passes when the meter ran all the time, its
needles still follow the tone at the end, its resident memory is flat after a warm-up (the first
minute, or the first half of a shorter run: it grows by less than 1 MB), and memcheck finds no
error and no leak of ours. Third-party libraries' own reports (Qt, fontconfig, GLib, X,
PulseAudio) are suppressed by scripts/valgrind/third-party.supp; nothing of ours is. The memcheck
log, the resident memory's samples and the figures are kept in the artefacts folder
(soak-<server>/), pass or fail."""

import os
import re
import shutil
import time
from dataclasses import dataclass, field

import pytest

from harness.desktops import Openbox
from harness.meter import Meter
from harness.sound import SERVERS, SINK

# One desktop is enough: what is tested is the meter over time, not the desktop.
pytestmark = [pytest.mark.soak, pytest.mark.needs(name=Openbox.name)]

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# What the meter is told, per server: on PipeWire, its own API and nothing else.
LEVEL_SOURCE = {"pulseaudio": {}, "pipewire": {"ONDRAVELT_LEVEL_SOURCE": "pipewire"}}
RSS_GROWTH_LIMIT_KB = 1024
SAMPLE_EVERY_S = 5
# Under memcheck the meter starts, and writes its leak report after SIGTERM, many times slower.
MEMCHECK_START_S = 120
MEMCHECK_END_S = 120


@dataclass
class Soak:
    server: str
    minutes: float
    log: str  # memcheck's
    rss: list = field(default_factory=list)  # (seconds since the start, kB)
    elapsed: float = 0.0
    ran_whole: bool = False
    dial_moved: bool = False
    cpu_percent: float = 0.0
    exit_status: int = None
    frames: str = "not reported"
    memcheck: dict = field(default_factory=dict)

    def __repr__(self):
        return f"the soak on {self.server}"

    @property
    def warmup_s(self):
        return 60 if self.minutes >= 2 else self.minutes * 30

    def rss_growth(self):
        """(kB at the first sample after the warm-up, the peak after it, the growth), or None
        without such a sample."""
        after = [kb for at, kb in self.rss if at >= self.warmup_s]
        if not after:
            return None
        return after[0], max(after), max(after) - after[0]

    def figures(self):
        growth = self.rss_growth()
        memory = (f"resident memory {growth[0]} kB after {self.warmup_s:g} s, peak {growth[1]} kB after it, "
                  f"{self.rss[-1][1]} kB at the end (growth {growth[2]} kB)" if growth else "resident memory: no sample")
        lost = self.memcheck
        return (f"soak on {self.server}: {self.elapsed:.0f} s under memcheck; {memory}; "
                f"CPU {self.cpu_percent:.0f} % of a core; frames: {self.frames}; "
                f"memcheck: {lost.get('errors', '?')} errors; lost: definitely {lost.get('definitely', '?')}, "
                f"indirectly {lost.get('indirectly', '?')}, possibly {lost.get('possibly', '?')} bytes "
                f"(after suppressions)")


def tremolo_tone(server, seconds):
    """440 Hz, its amplitude swinging by 90 % 1.3 times a second, so the needles sweep up and
    down all the time. (A fast tremolo would not move them: a read keeps the largest peak of its
    fragment.)"""
    before = server.sink_inputs()
    command = (f"sox -q -n -r 48000 -c 2 -e floating-point -b 32 -t raw - synth {seconds} sine 440 tremolo 1.3 90 "
               f"| pacat --raw --format=float32le --rate=48000 --channels=2 --device={SINK}")
    tone = server.spawn("tremolo", ["sh", "-c", command])
    server.wait(lambda p: len(p.sink_input_list()) > before, 10, "the tone playing", "sink_input")
    return tone


def proc_field(pid, name):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(name + ":"):
                    return int(line.split()[1])
    except FileNotFoundError:
        pass
    return None


def cpu_ticks(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime, stime
    except (FileNotFoundError, IndexError):
        return None


def memcheck_summary(log):
    """ERROR SUMMARY and the leak summary's lost bytes from memcheck's log (its last report)."""
    try:
        with open(log) as report:
            text = report.read()
    except FileNotFoundError:
        return {}
    found = {}
    for key, pattern in (("errors", r"ERROR SUMMARY: ([\d,]+) errors"), ("definitely", r"definitely lost: ([\d,]+) bytes"),
                         ("indirectly", r"indirectly lost: ([\d,]+) bytes"), ("possibly", r"possibly lost: ([\d,]+) bytes")):
        values = re.findall(pattern, text)
        if values:
            found[key] = int(values[-1].replace(",", ""))
    return found


@pytest.fixture(scope="module", params=sorted(LEVEL_SOURCE))
def soak(request, pytestconfig, desktop, hands, folder, meter_binary):
    """The soak on one server, from the tone's start to memcheck's last report; the tests judge it."""
    name = request.param
    minutes = pytestconfig.getoption("--soak-minutes")
    kept = os.path.join(pytestconfig.getoption("--artefacts"), f"soak-{name}")
    shutil.rmtree(kept, ignore_errors=True)
    os.makedirs(kept)
    result = Soak(name, minutes, os.path.join(folder, f"memcheck-{name}.log"))
    server = SERVERS[name](os.path.join(folder, f"sound-{name}"))
    meter = None
    try:
        tremolo_tone(server, int(minutes * 60) + 600)
        memcheck = ["valgrind", "--tool=memcheck", f"--log-file={result.log}", "--num-callers=40", "--leak-check=full",
                    "--show-leak-kinds=definite,indirect,possible", "--errors-for-leak-kinds=definite,indirect,possible",
                    f"--suppressions={ROOT}/scripts/valgrind/third-party.supp", "--gen-suppressions=all",
                    "--error-exitcode=42"]
        meter = Meter(meter_binary, desktop, hands, folder, server.env, wrapper=memcheck,
                      env={"ONDRAVELT_FRAME_STATS": "1", **LEVEL_SOURCE[name]}, start_timeout=MEMCHECK_START_S)
        began = time.monotonic()
        ticks_before = cpu_ticks(meter.pid)
        while meter.running():
            at = time.monotonic() - began
            if at >= minutes * 60:
                break
            rss = proc_field(meter.pid, "VmRSS")
            if rss is not None:
                result.rss.append((round(at), rss))
            # The soak's length and its samples' spacing are what is measured: time, not an event.
            time.sleep(min(SAMPLE_EVERY_S, minutes * 60 - at))
        result.elapsed = time.monotonic() - began
        result.ran_whole = meter.running()
        ticks_after = cpu_ticks(meter.pid)
        if ticks_before is not None and ticks_after is not None:
            result.cpu_percent = (ticks_after - ticks_before) * 100 / os.sysconf("SC_CLK_TCK") / result.elapsed
        if result.ran_whole:
            # Still moving at the end: the dial differs from a look at it a moment before (a
            # frozen or undrawn dial does not).
            before = meter.dial_pixels()
            result.dial_moved = bool(desktop.x.wait_for(lambda: meter.dial_pixels() != before, 5))
            # SIGTERM: the program closes as at a session end, and memcheck writes its leak report.
            result.exit_status = meter.terminate(timeout=MEMCHECK_END_S)
        with open(meter.log_path, errors="replace") as log:
            stats = re.findall(r"^ondravelt frames: (.*)$", log.read(), re.M)
        if stats:
            result.frames = stats[-1]
        result.memcheck = memcheck_summary(result.log)
    finally:
        if meter is not None:
            meter.stop()
        server.stop()
        for log in (result.log, meter and meter.log_path):
            if log and os.path.exists(log):
                shutil.copy(log, kept)
        with open(os.path.join(kept, "rss.txt"), "w") as samples:
            samples.writelines(f"{at} {kb}\n" for at, kb in result.rss)
        with open(os.path.join(kept, "figures.txt"), "w") as figures:
            figures.write(result.figures() + "\n")
    # The figures on the terminal, pass or fail, as a long soak's record (under pytest -n a
    # worker's terminal is not shown: they are in the artefacts then).
    reporter = pytestconfig.pluginmanager.get_plugin("terminalreporter")
    capture = pytestconfig.pluginmanager.get_plugin("capturemanager")
    if reporter is not None and capture is not None:
        with capture.global_and_fixture_disabled():
            reporter.write_line(f"\n{result.figures()}")
    result.log = os.path.join(kept, os.path.basename(result.log))
    return result


def test_ran_the_whole_time(soak):
    assert soak.ran_whole, f"the meter ran for {soak.minutes:g} min; it ended after {soak.elapsed:.0f} s " \
                           f"(memcheck's log: {soak.log})"


def test_needles_still_follow_the_tone(soak):
    assert soak.dial_moved, "the dial changes within 5 s at the end of the soak" + \
        ("" if soak.ran_whole else " (the meter had ended)")


def test_resident_memory_flat(soak):
    growth = soak.rss_growth()
    assert growth is not None, f"resident memory sampled after the warm-up of {soak.warmup_s:g} s: {soak.rss}"
    assert growth[2] < RSS_GROWTH_LIMIT_KB, \
        f"resident memory flat after the warm-up: {soak.figures()} (samples in {os.path.dirname(soak.log)}/rss.txt)"


def test_memcheck_finds_no_error_and_no_leak(soak):
    assert "errors" in soak.memcheck, f"memcheck's summary in {soak.log}"
    assert soak.memcheck["errors"] == 0, f"{soak.figures()}; report: {soak.log}"
