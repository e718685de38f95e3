// A repeating timer whose events arrive through the UI thread's message loop.
#pragma once

#include <functional>

namespace tk {

class Timer {
public:
    virtual ~Timer() = default;

    virtual void setInterval(unsigned milliseconds) = 0;
    // Switching a timer on (again) restarts its period.
    virtual void setEnabled(bool enabled) = 0;
    virtual bool enabled() const = 0;
    // May be called from any thread: switches a stopped timer on from the UI thread, whose first
    // event then comes at once rather than a period later. A running timer is left as it is.
    virtual void wakeFromAnyThread() = 0;

    std::function<void()> onTimer;
};

}  // namespace tk
