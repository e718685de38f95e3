#include "audio/pulse/pulse_peak_meter.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <new>

#include "audio/pulse/mainloop_turns.h"
#include "audio/pulse/peak_hold.h"
#include "audio/pulse/peak_stream.h"
#include "audio/pulse/pulse_library.h"
#include "audio/pulse/pulse_objects.h"

namespace audio::pulse {
namespace {

MainloopPtr newMainloop() {
    MainloopPtr loop(libpulse().pa_mainloop_new());
    if (!loop) throw std::bad_alloc();
    return loop;
}

class PulsePeakMeter final : public PeakMeter, private PeakStreamListener {
public:
    PulsePeakMeter() : loop_(newMainloop()), turns_(loop_.get()), stream_(*this) {}
    ~PulsePeakMeter() override {
        // Nobody runs the mainloop once the watcher has ended; then the stream, then the loop go.
        turns_.stop();
    }
    PulsePeakMeter(const PulsePeakMeter&) = delete;
    PulsePeakMeter& operator=(const PulsePeakMeter&) = delete;

    bool open(const PeakStreamSettings& settings) {
        if (!stream_.open(loop_.get(), settings.server, settings.timeout) || !hold_) return false;
        // The watcher has the mainloop until the first read.
        turns_.start();
        return true;
    }

    Status GetMeteringChannelCount(std::uint32_t* count) override {
        if (!count || isGone()) return kFail;
        *count = static_cast<std::uint32_t>(hold_->channels());
        return kOk;
    }

    Status GetChannelsPeakValues(std::uint32_t count, float* peaks) override {
        if (!peaks || isGone() || count != hold_->channels()) return kFail;
        turns_.runHere();
        for (std::uint32_t i = 0; i < count; ++i) peaks[i] = hold_->take(i);
        return kOk;
    }

    bool notifyOnChange(std::function<void()> wake) override {
        const bool arming = static_cast<bool>(wake);
        // The watcher follows the stream from now on; the next read takes the mainloop back.
        if (arming) turns_.handOver();
        const std::lock_guard<std::mutex> lock(wakeMutex_);
        wake_ = std::move(wake);
        armed_.store(arming);
        // Either the mainloop's thread sees armed_ after it adds a peak, or this thread sees the
        // peak after arming (all sequentially consistent).
        if (arming && somethingNew() && armed_.exchange(false)) wake_();
        return true;
    }

private:
    // PeakStreamListener: on whichever thread runs the mainloop.
    void channelsKnown(std::size_t channels) override { hold_ = std::make_unique<PeakHold>(channels); }
    void peaksArrived(const float* peaks) override {
        for (std::size_t c = 0; c < hold_->channels(); ++c) {
            if (peaks[c] >= 0.0f) hold_->add(c, peaks[c]);
        }
        wakeIfSomethingNew();
    }
    void sinkWentQuiet() override {
        // The last peaks held are over: the needles go to rest rather than stay up, also where
        // the server sends nothing more once the sink stops (PipeWire).
        hold_->fallSilent();
        wakeIfSomethingNew();
    }
    void streamGone() override {
        gone_.store(true);
        wakeIfSomethingNew();
    }

    // Reads fail once the server or the stream is gone; the reading thread notes that it has seen so.
    bool isGone() {
        if (!gone_.load()) return false;
        goneSeen_.store(true);
        return true;
    }
    bool somethingNew() const { return hold_->changed() || (gone_.load() && !goneSeen_.load()); }
    void wakeIfSomethingNew() {
        if (!armed_.load() || !somethingNew()) return;
        const std::lock_guard<std::mutex> lock(wakeMutex_);
        if (armed_.exchange(false) && wake_) wake_();
    }

    // Declared in the order they are made; they go in reverse: the stream before the loop.
    MainloopPtr loop_;
    MainloopTurns turns_;
    std::unique_ptr<PeakHold> hold_;
    PeakStream stream_;
    std::atomic<bool> gone_{false};
    std::atomic<bool> goneSeen_{false};

    std::mutex wakeMutex_;  // held while wake_ changes or is called
    std::function<void()> wake_;
    std::atomic<bool> armed_{false};
};

}  // namespace

std::unique_ptr<PeakMeter> acquirePeakMeter(const PeakStreamSettings& settings) {
    if (!openPulseLibrary()) return nullptr;
    auto meter = std::make_unique<PulsePeakMeter>();
    if (!meter->open(settings)) return nullptr;
    return meter;
}

}  // namespace audio::pulse
