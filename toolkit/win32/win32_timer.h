// A repeating timer whose WM_TIMER messages go to its own hidden message-only window.
#pragma once

#include "toolkit/timer.h"
#include "toolkit/win32/window_base.h"

namespace tk::win32 {

class Win32Timer : public Timer, public WindowBase {
public:
    explicit Win32Timer(const wchar_t* className);
    ~Win32Timer() override;

    void setInterval(unsigned milliseconds) override;
    void setEnabled(bool enabled) override;
    bool enabled() const override { return enabled_; }
    void wakeFromAnyThread() override;

protected:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kWakeMessage = WM_APP + 1;
    void arm();

    unsigned interval_ = 1000;
    bool enabled_ = false;
};

}  // namespace tk::win32
