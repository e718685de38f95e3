/*
 * Wraps a PipeWire thread loop: it is created stopped, runs between start() and stop(), and lends
 * its lock and condition to waiting threads.
 */
#include "audio/pipewire/control_loop.h"

#include <new>

namespace audio::pipewire {

ControlLoop::ControlLoop() : threadLoop_(pw_thread_loop_new("ondravelt-level", nullptr)) {
    if (!threadLoop_) throw std::bad_alloc();
}

ControlLoop::~ControlLoop() {
    // The thread has to end before its loop is destroyed.
    stop();
    pw_thread_loop_destroy(threadLoop_);
}

bool ControlLoop::start() {
    running_ = pw_thread_loop_start(threadLoop_) == 0;
    return running_;
}

void ControlLoop::stop() {
    // Makes a second stop, or one after a failed start, harmless.
    if (!running_) return;
    pw_thread_loop_stop(threadLoop_);
    running_ = false;
}

bool ControlLoop::wait(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return false;
    // The thread loop's own clock for its condition.
    timespec abstime{};
    pw_thread_loop_get_time(threadLoop_, &abstime,
                            std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
    // The lock is released while waiting, so callers must check their condition again afterwards.
    return pw_thread_loop_timed_wait_full(threadLoop_, &abstime) == 0;
}

}  // namespace audio::pipewire
