// The level source as the tick sees it: a channel count, then that many peaks (linear, 0.0 to 1.0).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace audio {

// Status of a meter call, in the manner of an HRESULT: negative means the call failed. The tick
// does not look at it; a failed call simply leaves its outputs as they were.
using Status = long;
constexpr Status kOk = 0;
constexpr Status kFail = -2147467259L;  // 0x80004005

class PeakMeter {
public:
    virtual ~PeakMeter() = default;

    virtual Status GetMeteringChannelCount(std::uint32_t* count) = 0;
    // Fills `count` values, one per channel in the platform's channel order.
    virtual Status GetChannelsPeakValues(std::uint32_t count, float* peaks) = 0;

    // Lets a caller stop polling while nothing changes. The meter calls `wake` once, from any
    // thread, as soon as a read would give other values than the previous read gave (at once if
    // that is already so); values within the same whole percentage, which the dial shows alike,
    // may count as the same. An empty `wake` cancels; once this returns, a cancelled `wake` is
    // never called. False: this meter cannot tell, keep polling.
    virtual bool notifyOnChange(std::function<void()> /*wake*/) { return false; }
};

// Obtains the peak meter of the default playback device; empty when there is none.
using PeakMeterAcquirer = std::function<std::unique_ptr<PeakMeter>()>;

}  // namespace audio
