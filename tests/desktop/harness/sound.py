"""A private sound server whose default sink is a null sink, on a runtime folder of its own, and
tones played into it. The meter and pactl reach it through PULSE_SERVER; PipeWire's own clients
(the meter's native source, pw-dump) through the runtime folder. Waits on the server's events
(pulsectl subscribe)."""

import json
import os
import signal
import subprocess
import threading
import time

import pulsectl

from .bus import SessionBus
from .processes import Process, run

SINK = "meter_test"
SINK_FORMAT = "format=float32le rate=48000 channels=2"


class SoundServer:
    name = ""
    # The server's own processes, by the names spawn gives them: whose CPU and wake-ups are the
    # server's (the benchmark counts them).
    server_names = ()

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

    def server_name(self):
        """The name the server gives itself: "pulseaudio", "PulseAudio (on PipeWire 1.4.2)"."""
        with self.client() as pulse:
            return pulse.server_info().server_name

    def server_processes(self):
        """The server's own processes by name, in the order they started."""
        return {p.name: p for p in self.processes if p.name in self.server_names}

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
        """A null sink; returns its module's index (for unload_module)."""
        module = self.load_module("module-null-sink", f"sink_name={name}", *args.split())
        self.wait(lambda p: any(s.name == name for s in p.sink_list()), 10, f"the sink {name}", "sink")
        return module

    def load_module(self, name, *args):
        return int(self.pactl("load-module", name, *args).strip())

    def unload_module(self, index):
        self.pactl("unload-module", str(index))

    def sink_state(self, name=SINK, pulse=None):
        """"running", "idle" or "suspended"."""
        if pulse is None:
            with self.client() as pulse:
                return self.sink_state(name, pulse)
        return pulse.get_sink_by_name(name).state._value

    def sink_index(self, name=SINK):
        with self.client() as pulse:
            return pulse.get_sink_by_name(name).index

    def wait_sink_state(self, state, timeout, name=SINK):
        self.wait(lambda p: self.sink_state(name, p) == state, timeout, f"the sink {name} {state}", "sink")

    def play_file(self, path, sink=SINK, channel_map=None):
        """Plays a sound file to its end (paplay); a sink that never plays it fails the test."""
        try:
            self.pactl_like("paplay", f"--device={sink}", *([f"--channel-map={channel_map}"] if channel_map else []),
                            path)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{os.path.basename(path)} not played to its end within 30 s: "
                                 f"the sink {sink} is {self.sink_state(sink)}") from None

    def pactl_like(self, *argv):
        return run(list(argv), {**os.environ, **self.env})

    def events(self):
        """The server's events from now on (ServerEvents); stop() it after."""
        return ServerEvents(self)

    def play_tone(self, left, right, sink=SINK):
        """A 1 kHz sine with the left and right peak amplitudes given, until stop_tone."""
        return self.play_sound(f"sine 1000 sine 1000 remix 1v{left} 2v{right}", sink=sink)

    def play_sound(self, synth, pacat_options="", sink=SINK):
        """An hour of sox's synth and effects ("sine 440 sine 440 vol 0") played by pacat with
        these options ("--latency-msec=20"), until stop_tone."""
        before = self.sink_inputs()
        command = (f"sox -q -n -r 48000 -c 2 -e floating-point -b 32 -t raw - synth 3600 {synth} | pacat --raw "
                   f"--format=float32le --rate=48000 --channels=2 --device={sink}"
                   + (f" {pacat_options}" if pacat_options else ""))
        tone = self.spawn(f"tone-{len(self.tones)}", ["sh", "-c", command])
        self.tones.append(tone)
        self.wait(lambda p: len(p.sink_input_list()) > before, 10, "the tone playing", "sink_input")
        return tone

    def sink_inputs(self):
        with self.client() as pulse:
            return len(pulse.sink_input_list())

    def source_outputs(self):
        with self.client() as pulse:
            return len(pulse.source_output_list())

    def stop_tone(self, tone):
        tone.stop()
        self.tones.remove(tone)
        self.processes.remove(tone)

    def stop(self):
        for process in reversed(self.processes):
            process.stop()
        self.processes = []


class ServerEvents:
    """Every event of the server from its start on, as (facility, type, index), e.g. ("sink",
    "change", 0), heard by a client of its own on a thread of its own."""

    def __init__(self, server):
        self.heard = []
        self._changed = threading.Condition()
        self._subscribed = threading.Event()
        self._stopping = False
        self._failure = None
        self._thread = threading.Thread(target=self._listen, args=(server,), daemon=True)
        self._thread.start()
        if not self._subscribed.wait(10):
            raise AssertionError(f"no subscription to the server's events: {self._failure}")

    def _listen(self, server):
        try:
            with server.client() as pulse:
                pulse.event_mask_set("all")  # answered by the server: subscribed from here on
                pulse.event_callback_set(self._heard)
                self._subscribed.set()
                while not self._stopping:
                    pulse.event_listen(timeout=0.2)
        except Exception as e:  # noqa: BLE001  the waiter says so
            self._failure = e
            self._subscribed.set()

    def _heard(self, event):
        with self._changed:
            self.heard.append((event.facility._value, event.t._value, event.index))
            self._changed.notify_all()

    def wait_for(self, condition, timeout, what):
        """Until condition(events so far) is true; returns its value."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                value = condition(list(self.heard))
                if value:
                    return value
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"expected within {timeout} s: {what}; heard {self.heard}")
                self._changed.wait(left)

    def stop(self):
        self._stopping = True
        self._thread.join(5)


class PulseAudio(SoundServer):
    """PulseAudio with the socket and the null sink only; with suspend_after, an idle sink
    suspends after that many seconds (module-suspend-on-idle), as desktops ship it."""
    name = "pulseaudio"
    server_names = ("pulseaudio",)

    def __init__(self, folder, suspend_after=None):
        super().__init__(folder)
        socket = os.path.join(folder, "pulse.sock")
        self.env["PULSE_SERVER"] = f"unix:{socket}"
        suspend = ["-L", f"module-suspend-on-idle timeout={suspend_after}"] if suspend_after is not None else []
        # -n: none of the usual modules (no hardware, no network); just the socket and one null sink.
        server = self.spawn("pulseaudio", [
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
            "--log-target=stderr", "-L", f"module-native-protocol-unix socket={socket} auth-anonymous=1",
            "-L", f"module-null-sink sink_name={SINK} {SINK_FORMAT}", *suspend])
        self.wait_started(server)
        self.pactl("set-default-sink", SINK)


class PipeWire(SoundServer):
    """PipeWire with WirePlumber and its pulse server, as current desktops ship them, on a session
    bus of its own (no systemd). With root, those of another system installed there (another
    Debian release's, by debootstrap), run in it by chroot: folder must lie inside root, where the
    servers see it at its path inside; the clients here reach them through the same folder seen
    from outside."""
    name = "pipewire"
    server_names = ("pipewire", "wireplumber", "pipewire-pulse")

    def __init__(self, folder, root=None):
        super().__init__(folder)
        self.root = root
        self.mounted = []
        for sub in ("config", "state"):
            os.makedirs(os.path.join(folder, sub), mode=0o700, exist_ok=True)
        self.bus = SessionBus(folder, "pipewire-dbus")
        self.env.update(PULSE_SERVER=f"unix:{self.runtime}/pulse/native", XDG_CONFIG_HOME=os.path.join(folder, "config"),
                        XDG_STATE_HOME=os.path.join(folder, "state"), **self.bus.env)
        if root:
            self.mount_system()
        self.spawn_server("pipewire")
        deadline = time.monotonic() + 10
        while not os.path.exists(os.path.join(self.runtime, "pipewire-0")):
            if time.monotonic() > deadline:
                raise RuntimeError("pipewire did not start")
            time.sleep(0.05)  # its socket's appearance
        self.spawn_server("wireplumber")
        self.wait_started(self.spawn_server("pipewire-pulse"))
        self.add_sink(SINK)
        self.pactl("set-default-sink", SINK)
        # The meter, pactl and the tests reach it through PULSE_SERVER only.
        for key in ("XDG_CONFIG_HOME", "XDG_STATE_HOME", "DBUS_SESSION_BUS_ADDRESS"):
            self.env.pop(key)

    def spawn_server(self, name):
        if not self.root:
            return self.spawn(name, [name])
        # The folder's paths as the servers see them inside the root. chroot and env exec the
        # server, so the process started is the server itself (its CPU is the server's).
        inside = "/" + os.path.relpath(self.folder, self.root)
        env = [f"{key}={value.replace(self.folder, inside, 1)}" for key, value in self.env.items()]
        return self.spawn(name, ["chroot", self.root, "env", *env, name])

    def mount_system(self):
        """The root's /proc and /dev, for as long as the servers run (unless mounted already)."""
        for mount, args in (("proc", ["-t", "proc", "proc"]), ("dev", ["--bind", "/dev"])):
            target = os.path.join(self.root, mount)
            if subprocess.run(["mountpoint", "-q", target]).returncode != 0:
                run(["mount", *args, target], os.environ)
                self.mounted.append(target)

    def objects(self):
        """The graph's objects as pw-dump lists them."""
        return json.loads(self.pactl_like("pw-dump") or "[]")

    def client_nodes(self, pid):
        """The nodes of the native PipeWire clients of process pid (not pipewire-pulse's, whose
        clients carry the process id of the program they serve too), as {id: props}."""
        objects = self.objects()
        clients = {o["id"] for o in objects if o.get("type") == "PipeWire:Interface:Client"
                   and str(o["info"]["props"].get("application.process.id", "")) == str(pid)
                   and o["info"]["props"].get("client.api") != "pipewire-pulse"}
        return {o["id"]: o["info"]["props"] for o in objects if o.get("type") == "PipeWire:Interface:Node"
                and o.get("info", {}).get("props", {}).get("client.id") in clients}

    def stop(self):
        super().stop()
        self.bus.stop()
        for target in reversed(self.mounted):
            run(["umount", target], os.environ, check=False)
        self.mounted = []


SERVERS = {"pulseaudio": PulseAudio, "pipewire": PipeWire}
