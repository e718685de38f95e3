// The PipeWire level source against a private PipeWire with WirePlumber and null sinks: what
// start-up gives with and without a daemon or a sink, the peaks of known tones per channel, and
// what the needles do when the sink, the daemon or the reading thread go away and come back.
#include "audio/pipewire/pipewire_peak_meter.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using audio::kOk;

// A child process, ended (TERM, then KILL) and reaped when the object goes.
class Child {
public:
    Child(std::vector<std::string> argv, const std::string& log) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (FILE* out = std::fopen(log.c_str(), "a")) {
                ::dup2(fileno(out), 1);
                ::dup2(fileno(out), 2);
            }
            std::vector<char*> args;
            for (std::string& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 50 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
        if (::waitpid(pid_, nullptr, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[4096];
        while (std::fgets(buf, sizeof buf, pipe)) text += buf;
        ::pclose(pipe);
    }
    return text;
}

bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// PipeWire, WirePlumber and a session bus of their own, in a runtime folder of their own that this
// process uses too (XDG_RUNTIME_DIR), so the meter under test finds the daemon as a user's would.
class PipeWireRig {
public:
    PipeWireRig() {
        char name[] = "/tmp/ondravelt-pipewire-test.XXXXXX";
        dir_ = ::mkdtemp(name);
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_ + "/bus").c_str(), 1);
        ::unsetenv("PIPEWIRE_REMOTE");
        ::unsetenv("PULSE_SERVER");
        bus_ = std::make_unique<Child>(
            std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nopidfile",
                                     "--address=unix:path=" + dir_ + "/bus"},
            dir_ + "/dbus.log");
        start();
    }
    ~PipeWireRig() {
        players_.clear();
        stop();
        bus_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void start() {
        for (int i = 0; i < 50 && !std::filesystem::exists(dir_ + "/bus"); ++i) std::this_thread::sleep_for(20ms);
        pipewire_ = std::make_unique<Child>(std::vector<std::string>{"pipewire"}, dir_ + "/pipewire.log");
        for (int i = 0; i < 100 && !std::filesystem::exists(dir_ + "/pipewire-0"); ++i) std::this_thread::sleep_for(20ms);
        wireplumber_ = std::make_unique<Child>(std::vector<std::string>{"wireplumber"}, dir_ + "/wireplumber.log");
    }
    // Daemon and session manager go, as when the user's session restarts them.
    void stop() {
        wireplumber_.reset();
        pipewire_.reset();
        std::error_code ignored;
        std::filesystem::remove(dir_ + "/pipewire-0", ignored);
        std::filesystem::remove(dir_ + "/pipewire-0.lock", ignored);
    }

    // A null sink that stays after pw-cli ends; `positions` as "FL,FR". True once the session
    // manager has made it the default or another sink was default before.
    bool addSink(const std::string& name, const std::string& positions = "FL,FR") {
        std::string list = positions;
        std::replace(list.begin(), list.end(), ',', ' ');
        const std::string command = "pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=" +
                                    name + " media.class=Audio/Sink object.linger=true audio.position=[" + list +
                                    "] monitor.channel-volumes=true }' >/dev/null 2>&1";
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (std::system(command.c_str()) == 0) break;
            std::this_thread::sleep_for(100ms);
        }
        for (int i = 0; i < 100; ++i) {
            if (output("pw-metadata -n default 0 default.audio.sink 2>/dev/null").find("\"name\"") != std::string::npos &&
                !nodeId(name).empty())
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    void removeSink(const std::string& name) {
        const std::string id = nodeId(name);
        if (!id.empty()) {
            EXPECT_EQ(std::system(("pw-cli destroy " + id + " >/dev/null 2>&1").c_str()), 0);
        }
        for (int i = 0; i < 100 && !nodeId(name).empty(); ++i) std::this_thread::sleep_for(20ms);
    }
    void setDefault(const std::string& name) {
        EXPECT_EQ(std::system(("pw-metadata -n default 0 default.audio.sink '{\"name\":\"" + name +
                               "\"}' Spa:String:JSON >/dev/null 2>&1").c_str()),
                  0);
    }
    std::string nodeId(const std::string& name) const {
        const std::string listing = output("pw-cli ls Node 2>/dev/null");
        const std::string key = "node.name = \"" + name + "\"";
        const auto at = listing.find(key);
        if (at == std::string::npos) return "";
        const auto idAt = listing.rfind("\tid ", at);
        if (idAt == std::string::npos) return "";
        return listing.substr(idAt + 4, listing.find(',', idAt) - idAt - 4);
    }
    // The node's state as pw-cli tells it: "running", "idle", "suspended".
    std::string state(const std::string& name) const {
        const std::string info = output("pw-cli info " + nodeId(name) + " 2>/dev/null");
        const auto at = info.find("state: \"");
        return at == std::string::npos ? "" : info.substr(at + 8, info.find('"', at + 8) - at - 8);
    }

    // Plays a 1 kHz sine of `seconds` with these peaks, one per channel, on `sink`.
    void play(const std::string& sink, const std::vector<float>& peaks, double seconds = 60) {
        const std::string file = dir_ + "/tone" + std::to_string(players_.size()) + ".wav";
        std::string sines, remix;
        for (std::size_t c = 0; c < peaks.size(); ++c) {
            sines += " sine 1000";
            remix += " " + std::to_string(c + 1) + "v" + std::to_string(peaks[c]);
        }
        ASSERT_EQ(std::system(("sox -q -n -r 48000 -c " + std::to_string(peaks.size()) + " -e floating-point -b 32 " +
                               file + " synth " + std::to_string(seconds) + sines + " remix" + remix).c_str()),
                  0);
        players_.push_back(std::make_unique<Child>(std::vector<std::string>{"pw-play", "--target", sink, file},
                                                   dir_ + "/play.log"));
    }
    void stopPlaying() { players_.clear(); }

private:
    std::string dir_;
    std::unique_ptr<Child> bus_, pipewire_, wireplumber_;
    std::vector<std::unique_ptr<Child>> players_;
};

std::vector<float> read(audio::PeakMeter& meter, std::size_t channels) {
    std::vector<float> peaks(channels, -1.0f);
    EXPECT_EQ(meter.GetChannelsPeakValues(static_cast<std::uint32_t>(channels), peaks.data()), kOk);
    return peaks;
}

// Reads as a dial does, every 10 ms, until the peaks are near `want` or `limit` passes; the last
// reading.
std::vector<float> readUntil(audio::PeakMeter& meter, const std::vector<float>& want, std::chrono::milliseconds limit = 5s) {
    std::vector<float> peaks;
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
        peaks = read(meter, want.size());
        bool near = true;
        for (std::size_t c = 0; c < want.size(); ++c) near = near && std::fabs(peaks[c] - want[c]) < 2e-3f;
        if (near) break;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < end);
    return peaks;
}

void expectNear(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t c = 0; c < want.size(); ++c) EXPECT_NEAR(got[c], want[c], 2e-3f) << "channel " << c;
}

class Waker {
public:
    std::function<void()> wake() {
        return [this] {
            const std::lock_guard<std::mutex> lock(mutex_);
            ++count_;
            changed_.notify_all();
        };
    }
    bool waitForWake(int previous, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return count_ > previous; });
    }
    int count() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

audio::pipewire::GraphSettings patient() {
    audio::pipewire::GraphSettings settings;
    settings.timeout = 5000ms;
    return settings;
}

class PipeWirePeakMeter : public testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"pipewire", "wireplumber", "pw-cli", "pw-metadata", "pw-play", "sox", "dbus-daemon"}) {
            if (!onPath(tool)) GTEST_SKIP() << "needs " << tool;
        }
    }
};

TEST_F(PipeWirePeakMeter, NoDaemonOrNoSinkGivesNoMeterAtOnce) {
    audio::pipewire::GraphSettings nowhere = patient();
    nowhere.remote = "ondravelt-no-such-daemon";
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(audio::pipewire::acquirePeakMeter(nowhere), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "refused at once, not waited out";

    PipeWireRig rig;  // PipeWire for video only: no sink at all
    std::this_thread::sleep_for(500ms);
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(audio::pipewire::acquirePeakMeter(patient()), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
}

// The sink's own channels, in its order: left and right of a stereo sink, the one of a mono sink,
// and each of a surround sink's, none mixed into another.
TEST_F(PipeWirePeakMeter, ReadsEachChannelOfTheSinkAsItIs) {
    struct Case {
        const char* positions;
        std::vector<float> peaks;
    };
    const Case cases[] = {
        {"FL,FR", {0.5f, 0.2f}},
        {"MONO", {0.7f}},
        {"FL,FR,FC,LFE,RL,RR", {0.5f, 0.2f, 0.9f, 0.1f, 0.3f, 0.6f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.positions);
        PipeWireRig rig;
        ASSERT_TRUE(rig.addSink("test", c.positions));
        auto meter = audio::pipewire::acquirePeakMeter(patient());
        ASSERT_NE(meter, nullptr);
        std::uint32_t count = 0;
        ASSERT_EQ(meter->GetMeteringChannelCount(&count), kOk);
        ASSERT_EQ(count, c.peaks.size());
        rig.play("test", c.peaks);
        expectNear(readUntil(*meter, c.peaks), c.peaks);
    }
}

// What the meter's process carries for the capture: the modules a stream needs and not the
// device-export or session-manager ones, and a real-time thread that says what it is.
TEST_F(PipeWirePeakMeter, LoadsOnlyTheModulesACaptureNeedsAndNamesItsRealTimeThread) {
    PipeWireRig rig;
    ASSERT_TRUE(rig.addSink("test", "FL,FR"));
    auto meter = audio::pipewire::acquirePeakMeter(patient());
    ASSERT_NE(meter, nullptr);
    rig.play("test", {0.5f, 0.2f});
    expectNear(readUntil(*meter, {0.5f, 0.2f}), {0.5f, 0.2f});

    std::string maps;
    {
        std::ifstream in("/proc/self/maps");
        maps.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (const char* needed : {"libpipewire-module-protocol-native", "libpipewire-module-client-node",
                               "libpipewire-module-adapter", "libpipewire-module-metadata"}) {
        EXPECT_NE(maps.find(needed), std::string::npos) << needed;
    }
    for (const char* unneeded : {"libpipewire-module-session-manager", "libpipewire-module-client-device"}) {
        EXPECT_EQ(maps.find(unneeded), std::string::npos) << unneeded;
    }
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    const bool named = std::count(names.begin(), names.end(), "ondravelt-rt") == 1 ||
                       std::count_if(names.begin(), names.end(),
                                     [](const std::string& n) { return n.rfind("data-loop", 0) == 0; }) == 1;
    EXPECT_TRUE(named) << "threads: " << ::testing::PrintToString(names);
}

// The meter stays on the sink it started on: another default does not move it, and when its sink
// goes the needles fall to rest and follow it again once a sink of that name is back.
TEST_F(PipeWirePeakMeter, StaysOnItsSinkThroughADefaultChangeAndItsRemovalAndReturn) {
    PipeWireRig rig;
    ASSERT_TRUE(rig.addSink("test"));
    auto meter = audio::pipewire::acquirePeakMeter(patient());
    ASSERT_NE(meter, nullptr);

    ASSERT_TRUE(rig.addSink("other"));
    rig.setDefault("other");
    rig.play("other", {0.8f, 0.8f});
    std::this_thread::sleep_for(1s);
    expectNear(readUntil(*meter, {0.8f, 0.8f}, 1s), {0.0f, 0.0f});
    rig.stopPlaying();

    rig.play("test", {0.5f, 0.2f});
    expectNear(readUntil(*meter, {0.5f, 0.2f}), {0.5f, 0.2f});
    rig.removeSink("test");
    expectNear(readUntil(*meter, {0.0f, 0.0f}, 2s), {0.0f, 0.0f});
    rig.stopPlaying();

    ASSERT_TRUE(rig.addSink("test"));
    rig.play("test", {0.3f, 0.6f});
    expectNear(readUntil(*meter, {0.3f, 0.6f}), {0.3f, 0.6f});
}

TEST_F(PipeWirePeakMeter, FallsToRestWhenTheDaemonGoesAndFollowsItsSinkWhenItComesBack) {
    PipeWireRig rig;
    ASSERT_TRUE(rig.addSink("test"));
    auto meter = audio::pipewire::acquirePeakMeter(patient());
    ASSERT_NE(meter, nullptr);
    rig.play("test", {0.5f, 0.2f});
    expectNear(readUntil(*meter, {0.5f, 0.2f}), {0.5f, 0.2f});

    rig.stopPlaying();
    rig.stop();
    expectNear(readUntil(*meter, {0.0f, 0.0f}, 2s), {0.0f, 0.0f});
    std::this_thread::sleep_for(1500ms);  // a few attempts to connect while nothing answers

    rig.start();
    ASSERT_TRUE(rig.addSink("test"));
    rig.play("test", {0.4f, 0.7f});
    expectNear(readUntil(*meter, {0.4f, 0.7f}, 10s), {0.4f, 0.7f});
}

// A dial asleep in silence is woken when sound starts and when it ends; watching does not keep the
// sink from suspending.
TEST_F(PipeWirePeakMeter, WakesASleepingDialWhenSoundStartsAndEndsAndLetsTheSinkSuspend) {
    PipeWireRig rig;
    ASSERT_TRUE(rig.addSink("test"));
    auto meter = audio::pipewire::acquirePeakMeter(patient());
    ASSERT_NE(meter, nullptr);
    expectNear(read(*meter, 2), {0.0f, 0.0f});

    Waker waker;
    ASSERT_TRUE(meter->notifyOnChange(waker.wake()));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(waker.count(), 0) << "nothing new yet";
    rig.play("test", {0.5f, 0.2f}, 2);
    ASSERT_TRUE(waker.waitForWake(0, 5s)) << "sound started";
    expectNear(readUntil(*meter, {0.5f, 0.2f}), {0.5f, 0.2f});

    ASSERT_TRUE(meter->notifyOnChange(waker.wake()));
    const int before = waker.count();
    ASSERT_TRUE(waker.waitForWake(before, 5s)) << "sound ended";
    expectNear(readUntil(*meter, {0.0f, 0.0f}), {0.0f, 0.0f});
    ASSERT_TRUE(meter->notifyOnChange(nullptr));

    std::string state;
    for (int i = 0; i < 100 && (state = rig.state("test")) != "suspended"; ++i) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(state, "suspended") << "the sink must idle and suspend with the meter watching it";
}

// A reading thread that stalls for seconds holds nothing up: the real-time side drops what does not
// fit, and the reads that follow show the sound as it is.
TEST_F(PipeWirePeakMeter, AStalledReaderHoldsNothingUpAndCatchesUp) {
    PipeWireRig rig;
    ASSERT_TRUE(rig.addSink("test"));
    auto meter = audio::pipewire::acquirePeakMeter(patient());
    ASSERT_NE(meter, nullptr);
    rig.play("test", {0.5f, 0.2f});
    expectNear(readUntil(*meter, {0.5f, 0.2f}), {0.5f, 0.2f});
    std::this_thread::sleep_for(6s);  // more than the ring holds
    expectNear(readUntil(*meter, {0.5f, 0.2f}, 1s), {0.5f, 0.2f});
    rig.stopPlaying();
    expectNear(readUntil(*meter, {0.0f, 0.0f}), {0.0f, 0.0f});
}

}  // namespace
