// The PulseAudio level source against a private sound server with null sinks: what start-up gives
// with and without a server or a sink, the peaks of a known tone per channel, and reads after the
// server has gone, the stream stopped while nothing plays, and the wake-ups a sleeping dial gets
// when the levels change. Skipped where pulseaudio or pacat is not installed.
#include "audio/pulse/pulse_peak_meter.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using audio::kFail;
using audio::kOk;

bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A child process, ended (TERM, then KILL) and reaped when the object goes.
class Child {
public:
    explicit Child(std::vector<std::string> argv) {
        pid_ = ::fork();
        if (pid_ == 0) {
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

private:
    pid_t pid_ = -1;
};

class PulseServer {
public:
    // `sink` holds module-null-sink's arguments; empty: a server without any sink. `module`: one
    // more module to load, with its arguments.
    explicit PulseServer(const std::string& sink, const std::string& module = "") {
        char name[] = "/tmp/ondravelt-pulse-test.XXXXXX";
        dir_ = ::mkdtemp(name);
        socket_ = dir_ + "/native";
        std::vector<std::string> argv{"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                      "--disallow-exit", "--use-pid-file=no", "--log-target=file:" + dir_ + "/log",
                                      "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket_};
        if (!sink.empty()) argv.insert(argv.end(), {"-L", "module-null-sink sink_name=test " + sink});
        if (!module.empty()) argv.insert(argv.end(), {"-L", module});
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        process_ = std::make_unique<Child>(argv);
        for (int i = 0; i < 100 && !ready(); ++i) std::this_thread::sleep_for(100ms);
    }
    ~PulseServer() {
        tone_.reset();
        process_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    bool ready() const {
        return std::system(("PULSE_SERVER=unix:" + socket_ + " pactl info >/dev/null 2>&1").c_str()) == 0;
    }
    std::string address() const { return "unix:" + socket_; }

    // Plays a 1 kHz sine with the given peak per channel, for a minute, in the sink's own layout.
    void playTone(std::vector<float> peaks, const std::string& channelMap = "front-left,front-right") {
        const std::size_t channels = peaks.size();
        const std::string file = dir_ + "/tone.raw";
        std::ofstream out(file, std::ios::binary);
        for (int frame = 0; frame < 48000 * 60; ++frame) {
            const float s = static_cast<float>(std::sin(2 * M_PI * 1000.0 * frame / 48000.0));
            for (std::size_t c = 0; c < channels; ++c) {
                const float v = s * peaks[c];
                out.write(reinterpret_cast<const char*>(&v), sizeof v);
            }
        }
        out.close();
        tone_ = std::make_unique<Child>(std::vector<std::string>{
            "pacat", "--server=" + address(), "--raw", "--format=float32le", "--rate=48000",
            "--channels=" + std::to_string(channels), "--channel-map=" + channelMap, "--device=test", file});
    }

    void stopTone() { tone_.reset(); }

    // Plays `ms` milliseconds of a 1 kHz sine at `peak` on both channels, and waits until it has
    // been played.
    void playBurst(int ms, float peak) {
        const std::string file = dir_ + "/burst.raw";
        std::ofstream out(file, std::ios::binary);
        for (int frame = 0; frame < 48 * ms; ++frame) {
            const float v = peak * static_cast<float>(std::sin(2 * M_PI * 1000.0 * (frame + 12) / 48000.0));
            out.write(reinterpret_cast<const char*>(&v), sizeof v);
            out.write(reinterpret_cast<const char*>(&v), sizeof v);
        }
        out.close();
        EXPECT_EQ(std::system(("pacat --server=" + address() +
                               " --raw --format=float32le --rate=48000 --channels=2 --device=test " + file).c_str()), 0)
            << "pacat did not play the burst";
    }

    // The test sink's state as pactl lists it: RUNNING, IDLE or SUSPENDED.
    std::string sinkState() const {
        std::string listing;
        if (FILE* pipe = ::popen(("PULSE_SERVER=" + address() + " pactl list short sinks").c_str(), "r")) {
            char buf[4096];
            while (std::fgets(buf, sizeof buf, pipe)) listing += buf;
            ::pclose(pipe);
        }
        for (const char* state : {"RUNNING", "IDLE", "SUSPENDED"}) {
            if (listing.find(state) != std::string::npos) return state;
        }
        return "";
    }
    void kill() { process_.reset(); }

    // Whether the server has our record stream stopped ("Corked: yes").
    bool streamCorked() const {
        std::string listing;
        if (FILE* pipe = ::popen(("PULSE_SERVER=" + address() + " pactl list source-outputs").c_str(), "r")) {
            char buf[4096];
            while (std::fgets(buf, sizeof buf, pipe)) listing += buf;
            ::pclose(pipe);
        }
        return listing.find("Corked: yes") != std::string::npos;
    }

private:
    std::string dir_;
    std::string socket_;
    std::unique_ptr<Child> process_;
    std::unique_ptr<Child> tone_;
};

// Counts the meter's wake-ups, which come from its own thread.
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

// The largest peak per channel over the reads of a dial ticking every 10 ms for `period`.
std::vector<float> loudestOver(audio::PeakMeter& meter, std::size_t channels, std::chrono::milliseconds period) {
    std::vector<float> loudest(channels, 0.0f), peaks(channels, 0.0f);
    const auto end = std::chrono::steady_clock::now() + period;
    while (std::chrono::steady_clock::now() < end) {
        if (meter.GetChannelsPeakValues(static_cast<std::uint32_t>(channels), peaks.data()) != kOk) break;
        for (std::size_t c = 0; c < channels; ++c) loudest[c] = std::max(loudest[c], peaks[c]);
        std::this_thread::sleep_for(10ms);
    }
    return loudest;
}

// Reads until the peaks come near `want` (or a few seconds pass) and returns the last reading.
std::vector<float> readUntil(audio::PeakMeter& meter, const std::vector<float>& want) {
    std::vector<float> peaks(want.size(), -1.0f);
    for (int i = 0; i < 100; ++i) {
        if (meter.GetChannelsPeakValues(static_cast<std::uint32_t>(peaks.size()), peaks.data()) != kOk) break;
        bool near = true;
        for (std::size_t c = 0; c < want.size(); ++c) near = near && std::fabs(peaks[c] - want[c]) < 1e-3f;
        if (near) break;
        std::this_thread::sleep_for(50ms);
    }
    return peaks;
}

class PulsePeakMeter : public testing::Test {
protected:
    void SetUp() override {
        if (!onPath("pulseaudio") || !onPath("pacat") || !onPath("pactl")) GTEST_SKIP() << "needs pulseaudio-utils";
    }
    static audio::pulse::PeakStreamSettings at(const std::string& server) {
        audio::pulse::PeakStreamSettings settings;
        settings.server = server;
        settings.timeout = 5000ms;
        return settings;
    }
};

TEST_F(PulsePeakMeter, NoServerGivesNoMeter) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(audio::pulse::acquirePeakMeter(at("unix:/nonexistent/ondravelt/native")), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);  // refused at once, no waiting it out
}

TEST_F(PulsePeakMeter, ServerWithoutSinkGivesNoMeter) {
    PulseServer server("");
    ASSERT_TRUE(server.ready());
    EXPECT_EQ(audio::pulse::acquirePeakMeter(at(server.address())), nullptr);
}

TEST_F(PulsePeakMeter, ReadsEachChannelsPeakOfTheDefaultSink) {
    PulseServer server("format=float32le rate=48000 channels=2");
    ASSERT_TRUE(server.ready());
    server.playTone({0.5f, 0.2f});
    auto meter = audio::pulse::acquirePeakMeter(at(server.address()));
    ASSERT_NE(meter, nullptr);

    std::uint32_t count = 0;
    ASSERT_EQ(meter->GetMeteringChannelCount(&count), kOk);
    ASSERT_EQ(count, 2u);
    // The server brings its latency down to the meter's fragments within a second or two.
    float peaks[2] = {0, 0};
    for (int i = 0; i < 100 && !(std::fabs(peaks[0] - 0.5f) < 1e-3f && std::fabs(peaks[1] - 0.2f) < 1e-3f); ++i) {
        std::this_thread::sleep_for(100ms);
        ASSERT_EQ(meter->GetChannelsPeakValues(2, peaks), kOk);
    }
    EXPECT_NEAR(peaks[0], 0.5f, 1e-3f);  // front-left first, as the tick expects
    EXPECT_NEAR(peaks[1], 0.2f, 1e-3f);
}

TEST_F(PulsePeakMeter, KeepsTheSinksOwnChannels) {
    const std::string layout = "front-left,front-right,front-center,lfe,rear-left,rear-right";
    PulseServer server("format=float32le rate=48000 channels=6 channel_map=" + layout);
    ASSERT_TRUE(server.ready());
    server.playTone({0.5f, 0.2f, 0.1f, 0.1f, 0.4f, 0.3f}, layout);
    auto meter = audio::pulse::acquirePeakMeter(at(server.address()));
    ASSERT_NE(meter, nullptr);
    std::uint32_t count = 0;
    ASSERT_EQ(meter->GetMeteringChannelCount(&count), kOk);
    EXPECT_EQ(count, 6u);

    float peaks[6] = {};
    for (int i = 0; i < 100 && std::fabs(peaks[4] - 0.4f) > 1e-3f; ++i) {
        std::this_thread::sleep_for(100ms);
        ASSERT_EQ(meter->GetChannelsPeakValues(6, peaks), kOk);
    }
    const float expected[6] = {0.5f, 0.2f, 0.1f, 0.1f, 0.4f, 0.3f};
    for (int c = 0; c < 6; ++c) EXPECT_NEAR(peaks[c], expected[c], 1e-3f) << "channel " << c;

    // Asking for another number of channels than the meter has is refused, the buffer untouched.
    float two[2] = {-1, -1};
    EXPECT_EQ(meter->GetChannelsPeakValues(2, two), kFail);
    EXPECT_EQ(two[0], -1);
}

TEST_F(PulsePeakMeter, ReadsFailOnceTheServerIsGone) {
    PulseServer server("format=float32le rate=48000 channels=2");
    ASSERT_TRUE(server.ready());
    auto meter = audio::pulse::acquirePeakMeter(at(server.address()));
    ASSERT_NE(meter, nullptr);
    server.kill();

    std::uint32_t count = 99;
    audio::Status status = kOk;
    for (int i = 0; i < 100 && status == kOk; ++i) {
        std::this_thread::sleep_for(50ms);
        count = 99;
        status = meter->GetMeteringChannelCount(&count);
    }
    EXPECT_EQ(status, kFail);
    EXPECT_EQ(count, 99u);
    float peaks[2] = {-1, -1};
    EXPECT_EQ(meter->GetChannelsPeakValues(2, peaks), kFail);
    EXPECT_EQ(peaks[0], -1);
    meter.reset();  // and it goes away cleanly
}

TEST_F(PulsePeakMeter, NeverStopsTheStreamAndWakesWhenSoundStartsAndEnds) {
    PulseServer server("format=float32le rate=48000 channels=2");
    ASSERT_TRUE(server.ready());
    auto meter = audio::pulse::acquirePeakMeter(at(server.address()));
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(readUntil(*meter, {0.0f, 0.0f}), (std::vector<float>{0.0f, 0.0f}));

    Waker waker;
    ASSERT_TRUE(meter->notifyOnChange(waker.wake()));
    EXPECT_EQ(waker.count(), 0) << "nothing new yet";
    server.playTone({0.5f, 0.2f});
    ASSERT_TRUE(waker.waitForWake(0, 5s)) << "sound started";
    const std::vector<float> playing = readUntil(*meter, {0.5f, 0.2f});
    EXPECT_NEAR(playing[0], 0.5f, 1e-3f);
    EXPECT_NEAR(playing[1], 0.2f, 1e-3f);

    // The tone ends: the needles must come down, not stay at the last fragment's peaks.
    ASSERT_TRUE(meter->notifyOnChange(waker.wake()));
    const int before = waker.count();
    server.stopTone();
    ASSERT_TRUE(waker.waitForWake(before, 5s)) << "sound ended";
    EXPECT_EQ(readUntil(*meter, {0.0f, 0.0f}), (std::vector<float>{0.0f, 0.0f}));
    // A stopped stream would miss the start of the next sound.
    EXPECT_FALSE(server.streamCorked());
}

// The start of a sound after silence: what the server renders ahead of a fragment it owes the
// stream, and what a suspended sink does not render at all, must not be lost.
TEST_F(PulsePeakMeter, ShortSoundsAfterSilenceAndOnASuspendedSinkReachTheReads) {
    PulseServer server("format=float32le rate=48000 channels=2", "module-suspend-on-idle timeout=2");
    ASSERT_TRUE(server.ready());
    auto meter = audio::pulse::acquirePeakMeter(at(server.address()));
    ASSERT_NE(meter, nullptr);
    // Opening restarts an idle sink; it must be left running.
    EXPECT_EQ(server.sinkState(), "IDLE");
    for (const bool suspended : {false, true}) {
        for (const int ms : {10, 20}) {
            const std::string what = std::to_string(ms) + " ms after " + (suspended ? "the sink suspended" : "a second of silence");
            if (suspended) {
                for (int i = 0; i < 50 && server.sinkState() != "SUSPENDED"; ++i) std::this_thread::sleep_for(100ms);
                ASSERT_EQ(server.sinkState(), "SUSPENDED") << what;
            } else {
                std::this_thread::sleep_for(1s);
            }
            loudestOver(*meter, 2, 50ms);  // what came before is read
            std::thread reader([&] {
                const std::vector<float> loudest = loudestOver(*meter, 2, 1500ms);
                EXPECT_GE(loudest[0], 0.85f) << what;
                EXPECT_GE(loudest[1], 0.85f) << what;
            });
            std::this_thread::sleep_for(100ms);
            server.playBurst(ms, 0.9f);
            reader.join();
        }
    }
}

TEST_F(PulsePeakMeter, WakesOnceWhenTheServerGoesAndNotAgainAfterThat) {
    PulseServer server("format=float32le rate=48000 channels=2");
    ASSERT_TRUE(server.ready());
    auto meter = audio::pulse::acquirePeakMeter(at(server.address()));
    ASSERT_NE(meter, nullptr);
    Waker waker;
    ASSERT_TRUE(meter->notifyOnChange(waker.wake()));
    server.kill();
    ASSERT_TRUE(waker.waitForWake(0, 5s));

    // The dial reads (and fails), then sleeps again: nothing will change any more.
    std::uint32_t count = 0;
    EXPECT_EQ(meter->GetMeteringChannelCount(&count), kFail);
    ASSERT_TRUE(meter->notifyOnChange(waker.wake()));
    EXPECT_EQ(waker.count(), 1);
    EXPECT_TRUE(meter->notifyOnChange(nullptr));
}

}  // namespace
