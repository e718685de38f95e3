// The timer the dial sleeps on: a wake from another thread (the level source's) starts it from
// the UI thread, with its first event at once.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "toolkit/win32/win32_toolkit.h"
#include "win32_test_support.h"

namespace {

using namespace wintest;

TEST(WakeableTimer, AWakeFromAnotherThreadStartsAStoppedTimerWithAnEventAtOnce) {
    tk::win32::Win32Toolkit toolkit;
    auto form = toolkit.createForm(tk::FormOptions{"Form1", 868, 751});
    auto timer = toolkit.createTimer(*form);
    timer->setInterval(60000);  // no period could pass during the test: every event is a wake's
    int events = 0;
    DWORD eventThread = 0;
    timer->onTimer = [&] {
        ++events;
        eventThread = GetCurrentThreadId();
    };

    std::thread([&] { timer->wakeFromAnyThread(); }).join();
    EXPECT_FALSE(timer->enabled()) << "nothing happens until the UI thread takes the message";
    ASSERT_TRUE(pumpUntil([&] { return events == 1; }));
    EXPECT_TRUE(timer->enabled());
    EXPECT_EQ(eventThread, GetCurrentThreadId());

    // A running timer is left as it is: no extra event.
    std::thread([&] { timer->wakeFromAnyThread(); }).join();
    pumpMessages(200);
    EXPECT_EQ(events, 1);
}

}  // namespace
