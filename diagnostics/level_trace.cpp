/*
 * Appends timestamped level pairs to a file from a thread of its own, so record() does no file
 * work. It adds to pending_ under mutex_; the writer swaps that vector for its empty batch about
 * every 100 ms and prints with the lock released. The destructor joins the writer before it closes
 * the file.
 */
#include "diagnostics/level_trace.h"

#include <chrono>

namespace diagnostics {
namespace {

// Often enough that a test or a user watching the file sees a sound within a tenth of a second.
constexpr std::chrono::milliseconds kWriteEvery{100};

double monotonicMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::unique_ptr<LevelTrace> LevelTrace::open(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (!file) return nullptr;
    return std::unique_ptr<LevelTrace>(new LevelTrace(file));
}

LevelTrace::LevelTrace(std::FILE* file) : file_(file) {
    pending_.reserve(256);
    writer_ = std::thread([this] { write(); });
}

LevelTrace::~LevelTrace() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    writer_.join();
    std::fclose(file_);
}

void LevelTrace::record(float left, float right) {
    const Entry entry{monotonicMs(), left, right};
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(entry);
}

void LevelTrace::write() {
    std::vector<Entry> batch;
    batch.reserve(256);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // True only once stopping_ is set; the pass still writes what was pending before it
        // returns, so the last entries are not lost.
        const bool last = stop_.wait_for(lock, kWriteEvery, [this] { return stopping_; });
        batch.swap(pending_);
        lock.unlock();
        for (const Entry& e : batch) std::fprintf(file_, "%.3f %.2f %.2f\n", e.ms, e.left, e.right);
        if (!batch.empty()) std::fflush(file_);
        batch.clear();
        if (last) return;
        lock.lock();
    }
}

}  // namespace diagnostics
