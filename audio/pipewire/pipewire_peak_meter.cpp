#include "audio/pipewire/pipewire_peak_meter.h"

#include <pipewire/context.h>
#include <pipewire/loop.h>
#include <pipewire/pipewire.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>

#include "audio/pipewire/control_loop.h"
#include "audio/pipewire/due_peaks.h"
#include "audio/pipewire/graph_session.h"

namespace audio::pipewire {
namespace {

std::uint64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}

class PipeWirePeakMeter final : public PeakMeter, private DialWaker {
public:
    PipeWirePeakMeter() = default;
    ~PipeWirePeakMeter() override {
        {
            const ControlLoop::Lock lock(loop_);
            session_.reset();
        }
        loop_.stop();
        if (wakeEvent_) pw_loop_destroy_source(loop_.loop(), wakeEvent_);
        if (wakeTimer_) pw_loop_destroy_source(loop_.loop(), wakeTimer_);
        if (context_) pw_context_destroy(context_);
    }
    PipeWirePeakMeter(const PipeWirePeakMeter&) = delete;
    PipeWirePeakMeter& operator=(const PipeWirePeakMeter&) = delete;

    bool open(const GraphSettings& settings) {
        context_ = pw_context_new(loop_.loop(), nullptr, 0);
        if (!context_) return false;
        wakeEvent_ = pw_loop_add_event(loop_.loop(), &PipeWirePeakMeter::onWakeEvent, this);
        wakeTimer_ = pw_loop_add_timer(loop_.loop(), &PipeWirePeakMeter::onWakeTimer, this);
        if (!wakeEvent_ || !wakeTimer_) return false;
        session_ = std::make_unique<GraphSession>(loop_, context_, settings.remote, static_cast<DialWaker&>(*this));
        if (!loop_.start()) return false;

        const ControlLoop::Lock lock(loop_);
        session_->begin();
        const auto deadline = std::chrono::steady_clock::now() + settings.timeout;
        while (session_->phase() == GraphSession::Phase::Searching && loop_.wait(deadline)) {
        }
        if (session_->phase() != GraphSession::Phase::Capturing) return false;
        due_ = std::make_unique<DuePeaks>(*session_->ring());
        return true;
    }

    Status GetMeteringChannelCount(std::uint32_t* count) override {
        if (!count) return kFail;
        *count = static_cast<std::uint32_t>(due_->channels());
        return kOk;
    }

    Status GetChannelsPeakValues(std::uint32_t count, float* peaks) override {
        if (!peaks || count != due_->channels()) return kFail;
        due_->read(monotonicNs(), session_->cycleNs(), peaks);
        return kOk;
    }

    bool notifyOnChange(std::function<void()> wake) override {
        const bool arming = static_cast<bool>(wake);
        {
            const std::lock_guard<std::mutex> guard(wakeMutex_);
            wake_ = std::move(wake);
            armed_.store(arming);
        }
        // Armed before the ring is looked at: a slice written after this is seen by the real-time
        // side as armed (it signals), one written before is in the ring now (all sequentially
        // consistent).
        std::uint64_t at = 0;
        if (arming) {
            due_->absorb();
            at = due_->nextChangeNs(session_->cycleNs());
        }
        const ControlLoop::Lock lock(loop_);
        timespec when{};
        if (at != 0) {
            when.tv_sec = static_cast<time_t>(at / 1'000'000'000u);
            when.tv_nsec = static_cast<long>(at % 1'000'000'000u);
        }
        // All zero disarms.
        pw_loop_update_timer(loop_.loop(), wakeTimer_, &when, nullptr, true);
        return true;
    }

private:
    // DialWaker, on the real-time thread: an eventfd write at most, and only when it matters.
    void peaksWritten(const float* peaks) override {
        if (!armed_.load()) return;
        for (std::size_t c = 0; c < due_->channels(); ++c) {
            if (peaks[c] >= 0.0f && peaks[c] != due_->lastRead(c)) {
                pw_loop_signal_event(loop_.loop(), wakeEvent_);
                return;
            }
        }
    }

    static void onWakeEvent(void* self, std::uint64_t) { static_cast<PipeWirePeakMeter*>(self)->wakeDial(); }
    static void onWakeTimer(void* self, std::uint64_t) { static_cast<PipeWirePeakMeter*>(self)->wakeDial(); }
    void wakeDial() {
        const std::lock_guard<std::mutex> guard(wakeMutex_);
        if (armed_.exchange(false) && wake_) wake_();
    }

    ControlLoop loop_;
    pw_context* context_ = nullptr;
    spa_source* wakeEvent_ = nullptr;
    spa_source* wakeTimer_ = nullptr;
    std::unique_ptr<GraphSession> session_;
    std::unique_ptr<DuePeaks> due_;

    std::mutex wakeMutex_;  // held while wake_ changes or is called
    std::function<void()> wake_;
    std::atomic<bool> armed_{false};
};

}  // namespace

std::unique_ptr<PeakMeter> acquirePeakMeter(const GraphSettings& settings) {
    // Before any PipeWire object: it finds the plug-ins every loop needs.
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
    auto meter = std::make_unique<PipeWirePeakMeter>();
    if (!meter->open(settings)) return nullptr;
    return meter;
}

}  // namespace audio::pipewire
