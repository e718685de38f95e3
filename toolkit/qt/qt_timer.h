// A precise repeating QTimer behind the toolkit's timer.
#pragma once

#include <QTimer>

#include "diagnostics/frame_counters.h"
#include "toolkit/timer.h"

namespace tk::qt {

class QtTimer final : public Timer {
public:
    QtTimer() {
        // A coarse timer may fire up to 5 % late and drift; the needles want an even 10 ms beat.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }

    void setInterval(unsigned milliseconds) override { timer_.setInterval(static_cast<int>(milliseconds)); }
    void setEnabled(bool enabled) override {
        if (enabled) {
            timer_.start();  // starting a running timer restarts its period
        } else {
            timer_.stop();
        }
    }
    bool enabled() const override { return timer_.isActive(); }
    void wakeFromAnyThread() override {
        // Queued to the timer's own thread; Qt drops the call if the timer is gone by then.
        QMetaObject::invokeMethod(
            &timer_,
            [this] {
                if (timer_.isActive()) return;
                timer_.start();
                ++diagnostics::frameCounters().wakes;
                tick();
            },
            Qt::QueuedConnection);
    }

private:
    void tick() {
        ++diagnostics::frameCounters().ticks;
        if (onTimer) onTimer();
    }

    QTimer timer_;
};

}  // namespace tk::qt
