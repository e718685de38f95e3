#include "audio/pulse/mainloop_turns.h"

#include "audio/pulse/pulse_library.h"
#include <poll.h>
#include <pthread.h>

namespace audio::pulse {

namespace {
// A flood from the server must not hold up a tick: each read handles at most this many batches.
constexpr int kMostIterationsPerRead = 64;
}  // namespace

MainloopTurns::MainloopTurns(pa_mainloop* loop) : loop_(loop) {}

MainloopTurns::~MainloopTurns() { stop(); }

void MainloopTurns::start() {
    // From now on whoever polls holds the turn, and lets go of it while it waits.
    libpulse().pa_mainloop_set_poll_func(loop_, &MainloopTurns::unlockedPoll, this);
    watcher_ = std::thread([this] { watch(); });
}

void MainloopTurns::stop() {
    if (!watcher_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(turn_);
        quit_ = true;
        libpulse().pa_mainloop_wakeup(loop_);
        turnChanged_.notify_all();
    }
    watcher_.join();
}

int MainloopTurns::unlockedPoll(pollfd* fds, unsigned long count, int timeoutMs, void* self) {
    auto* turns = static_cast<MainloopTurns*>(self);
    turns->turn_.unlock();
    const int ready = ::poll(fds, count, timeoutMs);
    turns->turn_.lock();
    return ready;
}

void MainloopTurns::watch() {
    pthread_setname_np(pthread_self(), "peak meter");
    std::unique_lock<std::mutex> lock(turn_);
    while (!quit_) {
        if (!watching_) {
            watcherIdle_ = true;
            turnChanged_.notify_all();
            turnChanged_.wait(lock, [this] { return quit_ || watching_; });
            watcherIdle_ = false;
            continue;
        }
        if (libpulse().pa_mainloop_iterate(loop_, 1, nullptr) < 0) break;
    }
    watcherIdle_ = true;
    turnChanged_.notify_all();
}

void MainloopTurns::runHere() {
    std::unique_lock<std::mutex> lock(turn_);
    if (watching_) {
        watching_ = false;
        libpulse().pa_mainloop_wakeup(loop_);  // out of its poll
        turnChanged_.wait(lock, [this] { return watcherIdle_; });
    }
    for (int i = 0; i < kMostIterationsPerRead && libpulse().pa_mainloop_iterate(loop_, 0, nullptr) > 0; ++i) {
    }
}

void MainloopTurns::handOver() {
    const std::lock_guard<std::mutex> lock(turn_);
    if (watching_) return;
    watching_ = true;
    turnChanged_.notify_all();
}

}  // namespace audio::pulse
