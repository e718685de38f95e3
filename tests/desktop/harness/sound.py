"""A private sound server whose default sink is a null sink, on a runtime folder of its own, and
tones played into it. The meter and pactl reach it through PULSE_SERVER."""

import os
import signal
import time

import pulsectl

from .bus import SessionBus
from .processes import Process, run

SINK = "meter_test"
SINK_FORMAT = "format=float32le rate=48000 channels=2"


class SoundServer:
    name = ""

    def __init__(self, folder):
        self.folder = folder
        self.runtime = os.path.join(folder, "run")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        self.processes = []
        self.tones = []
        self.env = {"XDG_RUNTIME_DIR": self.runtime}

    def spawn(self, name, argv, **env):
        process = Process(name, argv, self.folder, env={**os.environ, **self.env, **env})
        self.processes.append(process)
        return process

    def pactl(self, *args, check=True):
        return run(["pactl", *args], {**os.environ, **self.env}, check=check)

    def client(self):
        return pulsectl.Pulse("ondravelt-tests", server=self.env["PULSE_SERVER"])

    def wait(self, condition, timeout, what, facility):
        """Until condition(pulse) holds: checked again at every event of the facility ("sink",
        "sink_input", "server")."""
        deadline = time.monotonic() + timeout
        with self.client() as pulse:
            pulse.event_mask_set(facility)
            pulse.event_callback_set(lambda event: (_ for _ in ()).throw(pulsectl.PulseLoopStop))
            while not condition(pulse):
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"expected within {timeout} s: {what}")
                pulse.event_listen(timeout=min(left, 0.5))

    def wait_started(self, process):
        deadline = time.monotonic() + 15
        while self.pactl("info", check=False) == "":
            if time.monotonic() > deadline or not process.running():
                raise RuntimeError(f"{self.name} did not start (see {process.log_path})")
            time.sleep(0.05)  # a server coming up: nothing announces it but its socket answering

    def kill(self):
        """The server dies (SIGKILL), as in a crash: its clients lose it, and the tone stops."""
        server = self.processes[0]
        server.signal(signal.SIGKILL)
        server.wait(10)

    def remove_sink(self, name=SINK):
        """Unloads the null sink's module, as when a device goes away."""
        modules = [line.split() for line in self.pactl("list", "short", "modules").splitlines()]
        ids = [m[0] for m in modules if len(m) > 2 and m[1] == "module-null-sink" and f"sink_name={name}" in m]
        assert ids, f"no null sink module of {name}"
        for module in ids:
            self.pactl("unload-module", module)
        self.wait(lambda p: all(s.name != name for s in p.sink_list()), 10, f"the sink {name} gone", "sink")

    def add_sink(self, name=SINK, args=SINK_FORMAT):
        self.pactl("load-module", "module-null-sink", f"sink_name={name}", *args.split())
        self.wait(lambda p: any(s.name == name for s in p.sink_list()), 10, f"the sink {name}", "sink")

    def play_tone(self, left, right, sink=SINK):
        """A 1 kHz sine with the left and right peak amplitudes given, until stop_tone."""
        before = self.sink_inputs()
        command = (f"sox -q -n -r 48000 -c 2 -e floating-point -b 32 -t raw - synth 3600 sine 1000 sine 1000 "
                   f"remix 1v{left} 2v{right} | pacat --raw --format=float32le --rate=48000 --channels=2 "
                   f"--device={sink}")
        tone = self.spawn(f"tone-{len(self.tones)}", ["sh", "-c", command])
        self.tones.append(tone)
        self.wait(lambda p: len(p.sink_input_list()) > before, 10, "the tone playing", "sink_input")
        return tone

    def sink_inputs(self):
        with self.client() as pulse:
            return len(pulse.sink_input_list())

    def stop_tone(self, tone):
        tone.stop()
        self.tones.remove(tone)
        self.processes.remove(tone)

    def stop(self):
        for process in reversed(self.processes):
            process.stop()
        self.processes = []


class PulseAudio(SoundServer):
    name = "pulseaudio"

    def __init__(self, folder):
        super().__init__(folder)
        socket = os.path.join(folder, "pulse.sock")
        self.env["PULSE_SERVER"] = f"unix:{socket}"
        # -n: none of the usual modules (no hardware, no network); just the socket and one null sink.
        server = self.spawn("pulseaudio", [
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
            "--log-target=stderr", "-L", f"module-native-protocol-unix socket={socket} auth-anonymous=1",
            "-L", f"module-null-sink sink_name={SINK} {SINK_FORMAT}"])
        self.wait_started(server)
        self.pactl("set-default-sink", SINK)


class PipeWire(SoundServer):
    """PipeWire with WirePlumber and its pulse server, as current desktops ship them, on a session
    bus of its own (no systemd)."""
    name = "pipewire"

    def __init__(self, folder):
        super().__init__(folder)
        for sub in ("config", "state"):
            os.makedirs(os.path.join(folder, sub), mode=0o700, exist_ok=True)
        self.bus = SessionBus(folder, "pipewire-dbus")
        self.env.update(PULSE_SERVER=f"unix:{self.runtime}/pulse/native", XDG_CONFIG_HOME=os.path.join(folder, "config"),
                        XDG_STATE_HOME=os.path.join(folder, "state"), **self.bus.env)
        self.spawn("pipewire", ["pipewire"])
        deadline = time.monotonic() + 10
        while not os.path.exists(os.path.join(self.runtime, "pipewire-0")):
            if time.monotonic() > deadline:
                raise RuntimeError("pipewire did not start")
            time.sleep(0.05)  # its socket's appearance
        self.spawn("wireplumber", ["wireplumber"])
        self.wait_started(self.spawn("pipewire-pulse", ["pipewire-pulse"]))
        self.add_sink(SINK)
        self.pactl("set-default-sink", SINK)
        # The meter, pactl and the tests reach it through PULSE_SERVER only.
        for key in ("XDG_CONFIG_HOME", "XDG_STATE_HOME", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(key)

    def stop(self):
        super().stop()
        self.bus.stop()


SERVERS = {"pulseaudio": PulseAudio, "pipewire": PipeWire}
