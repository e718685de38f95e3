// The hand-over of the level source's mainloop between the reading thread and a thread of its own.
//
// Threading rules of the level source (everything under audio/pulse/ follows them):
//  1. One pa_mainloop carries the context and the stream. Exactly one thread runs it at a time,
//     and every callback of the context, the stream and their operations runs on that thread, as
//     does the time event that lets out peaks the sink plays later than they arrive.
//     Whoever runs it holds the turn mutex, except while it waits in poll.
//  2. While the dial ticks, the reading thread (the UI thread) runs it at each read, without
//     blocking: what the server sent since the previous tick is handled then, and no other thread
//     wakes up for it in between.
//  3. While the dial sleeps, the watcher thread runs it, blocking in poll, and wakes the dial when
//     the levels change. The reading thread hands it over when it arms a wake-up, and takes it back
//     at its next read, waiting until the watcher is out of the mainloop.
//  4. Only the peak hold's atomics and the wake-up (under its own mutex) cross from the thread that
//     runs the mainloop to the reading thread; all atomics are sequentially consistent, so
//     ThreadSanitizer can check every hand-over.
//  5. Set-up runs on the thread that opens the meter, before the watcher exists; release runs after
//     the watcher has ended (stop()), so neither needs the turn.
#pragma once

#include <pulse/mainloop.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace audio::pulse {

class MainloopTurns {
public:
    explicit MainloopTurns(pa_mainloop* loop);
    ~MainloopTurns();
    MainloopTurns(const MainloopTurns&) = delete;
    MainloopTurns& operator=(const MainloopTurns&) = delete;

    // Starts the watcher, whose turn it is until the first runHere(). Before this, the thread that
    // sets the stream up runs the mainloop as a plain one.
    void start();
    // The reading thread: takes the turn back from the watcher if it has it, and handles what has
    // arrived, without waiting for more.
    void runHere();
    // The reading thread: gives the turn to the watcher.
    void handOver();
    // Ends the watcher; afterwards nobody runs the mainloop.
    void stop();

private:
    static int unlockedPoll(pollfd* fds, unsigned long count, int timeoutMs, void* self);
    void watch();

    pa_mainloop* loop_;
    std::mutex turn_;
    std::condition_variable turnChanged_;
    bool watching_ = true;       // the watcher's turn; with turn_
    bool watcherIdle_ = false;   // the watcher is out of the mainloop, waiting for its turn; with turn_
    bool quit_ = false;          // with turn_
    std::thread watcher_;
};

}  // namespace audio::pulse
