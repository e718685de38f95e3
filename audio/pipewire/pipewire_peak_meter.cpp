#include "audio/pipewire/pipewire_peak_meter.h"

#include <pipewire/context.h>
#include <pipewire/loop.h>
#include <pipewire/pipewire.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>

#include "audio/pipewire/client_context.h"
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
        context_ = newClientContext(loop_.loop());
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
        std::uint64_t differentAt = 0, fallAt = 0;
        if (arming) {
            due_->absorb();
            differentAt = due_->nextDifferentDueNs();
            fallAt = due_->fallNs(session_->cycleNs());
        }
        const ControlLoop::Lock lock(loop_);
        differentAtNs_ = differentAt;
        fallAtNs_ = fallAt;
        armTimer(std::min(differentAt ? differentAt : UINT64_MAX, fallAt ? fallAt : UINT64_MAX));
        return true;
    }

private:
    // DialWaker, on the real-time thread: an eventfd write at most, and only when it matters.
    void peaksWritten(std::uint64_t dueNs, const float* peaks) override {
        latestWrittenDueNs_.store(dueNs);
        if (!armed_.load()) return;
        for (std::size_t c = 0; c < due_->channels(); ++c) {
            if (peaks[c] >= 0.0f && DuePeaks::showsOtherwise(peaks[c], due_->lastRead(c))) {
                pw_loop_signal_event(loop_.loop(), wakeEvent_);
                return;
            }
        }
    }

    // With the loop's lock held. UINT64_MAX disarms.
    void armTimer(std::uint64_t atNs) {
        timespec when{};  // all zero disarms
        if (atNs != UINT64_MAX) {
            when.tv_sec = static_cast<time_t>(atNs / 1'000'000'000u);
            when.tv_nsec = static_cast<long>(atNs % 1'000'000'000u);
        }
        pw_loop_update_timer(loop_.loop(), wakeTimer_, &when, nullptr, true);
    }

    static void onWakeEvent(void* self, std::uint64_t) { static_cast<PipeWirePeakMeter*>(self)->wakeDial(); }
    // On the control thread: a waiting slice of other levels has come due, or the needles may be
    // due to fall. Slices that came in since the dial fell asleep put the fall off, and this
    // thread waits on rather than waking the dial for nothing.
    static void onWakeTimer(void* self, std::uint64_t) {
        auto* meter = static_cast<PipeWirePeakMeter*>(self);
        const std::uint64_t now = monotonicNs();
        if (meter->differentAtNs_ != 0 && now >= meter->differentAtNs_) {
            meter->wakeDial();
            return;
        }
        if (meter->fallAtNs_ == 0) return;
        const std::uint64_t fall = std::max(
            meter->fallAtNs_,
            meter->latestWrittenDueNs_.load() + DuePeaks::quietAfterNs(meter->session_->cycleNs()) + 1);
        if (now >= fall) {
            meter->wakeDial();
            return;
        }
        meter->fallAtNs_ = fall;
        meter->armTimer(std::min(fall, meter->differentAtNs_ ? meter->differentAtNs_ : UINT64_MAX));
    }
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

    // When a sleeping dial is to be woken by the timer, if nothing else wakes it first: a waiting
    // slice of other levels comes due, or the fall to rest. With the loop's lock; 0: not for that.
    std::uint64_t differentAtNs_ = 0;
    std::uint64_t fallAtNs_ = 0;
    std::atomic<std::uint64_t> latestWrittenDueNs_{0};  // written by the real-time thread only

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
