// A record of what the needles showed, frame by frame, for tests and for users who report a
// problem: one line per drawn frame, "<monotonic ms> <left> <right>", appended to a file.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace diagnostics {

class LevelTrace {
public:
    // Appends to `path`; empty when the file cannot be opened.
    static std::unique_ptr<LevelTrace> open(const std::string& path);
    ~LevelTrace();
    LevelTrace(const LevelTrace&) = delete;
    LevelTrace& operator=(const LevelTrace&) = delete;

    // The UI thread, once per drawn frame: only notes the values; a thread of the trace's own
    // formats and writes them a few times a second, so the file never holds up a frame.
    void record(float left, float right);

private:
    struct Entry {
        double ms;
        float left;
        float right;
    };
    explicit LevelTrace(std::FILE* file);
    void write();

    std::FILE* file_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;  // with mutex_
    std::vector<Entry> pending_;  // with mutex_
    std::thread writer_;
};

}  // namespace diagnostics
