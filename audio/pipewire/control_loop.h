// The threads of the PipeWire level source, and the loop that carries its control side.
//
// Threading rules (everything under audio/pipewire/ follows them):
//  1. The control thread (a pw_thread_loop of ours) carries the context, the core, the registry,
//     the metadata, the sink's proxy and the stream's control events (state, format, io areas),
//     and the source's own event and timer. Any other thread touches those objects only while it
//     holds the loop's lock (ControlLoop::Lock).
//  2. PipeWire's real-time thread runs the stream's process callback. There: no allocation, no
//     lock, no logging, no call that may block (its one system call of its own: naming itself,
//     at the first cycle of a stream). It cuts each buffer into slices, writes their
//     peaks into the SliceRing, and, when the dial sleeps and a peak differs from what the dial
//     shows, signals the control thread's event (an eventfd write). It reads only atomics and the
//     graph's position, which PipeWire keeps valid while the stream lives.
//  3. The reading thread (the UI thread) takes the slices off the ring at each read (DuePeaks):
//     it is the ring's only reader. It never waits for the real-time thread; a full ring costs
//     slices, never a wait.
//  4. Waking the dial happens on the control thread only, under the wake mutex, so that a
//     cancelled wake is never called once notifyOnChange(nullptr) has returned.
//  5. Set-up and release happen on the thread that opens and destroys the meter, with the loop's
//     lock held while the control thread runs, and after it has stopped.
#pragma once

#include <pipewire/thread-loop.h>

#include <chrono>
#include <memory>

namespace audio::pipewire {

class ControlLoop {
public:
    ControlLoop();
    ~ControlLoop();
    ControlLoop(const ControlLoop&) = delete;
    ControlLoop& operator=(const ControlLoop&) = delete;

    pw_loop* loop() const { return pw_thread_loop_get_loop(threadLoop_); }

    bool start();
    // Ends the control thread; no callback of the control side runs after this returns.
    void stop();

    class Lock {
    public:
        explicit Lock(ControlLoop& loop) : loop_(loop.threadLoop_) { pw_thread_loop_lock(loop_); }
        ~Lock() { pw_thread_loop_unlock(loop_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pw_thread_loop* loop_;
    };

    // With the lock held: lets waiters in wait() go on (from the control thread).
    void signal() { pw_thread_loop_signal(threadLoop_, false); }
    // With the lock held: waits for a signal or until `deadline`; false when the deadline passed.
    bool wait(std::chrono::steady_clock::time_point deadline);

private:
    pw_thread_loop* threadLoop_;
    bool running_ = false;
};

}  // namespace audio::pipewire
