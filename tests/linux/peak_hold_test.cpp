// What a tick reads from the peak stream: the loudest peak since the previous read, or the
// previous read's value when no fragment arrived in between.
#include "audio/pulse/peak_hold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using audio::pulse::PeakHold;

TEST(PeakHold, GivesTheLargestPeakSinceTheLastReadOrTheLastValue) {
    PeakHold hold(2);
    EXPECT_EQ(hold.take(0), 0.0f);  // nothing arrived yet

    hold.add(0, 0.3f);
    hold.add(0, 0.7f);
    hold.add(0, 0.5f);
    hold.add(1, 0.2f);
    EXPECT_EQ(hold.take(0), 0.7f);
    EXPECT_EQ(hold.take(1), 0.2f);

    // No fragment between two ticks: the needles stay, they do not drop to zero.
    EXPECT_EQ(hold.take(0), 0.7f);
    EXPECT_EQ(hold.take(1), 0.2f);

    // A quieter fragment is taken as it is: the hold lasts one read, not forever.
    hold.add(0, 0.1f);
    EXPECT_EQ(hold.take(0), 0.1f);
    hold.add(1, 0.0f);
    EXPECT_EQ(hold.take(1), 0.0f);
    EXPECT_EQ(hold.take(0), 0.1f);
}

TEST(PeakHold, FallsSilentOnceWhatArrivedIsRead) {
    PeakHold hold(2);
    hold.add(0, 0.6f);
    EXPECT_TRUE(hold.changed());
    EXPECT_EQ(hold.take(0), 0.6f);
    EXPECT_EQ(hold.take(1), 0.0f);
    EXPECT_FALSE(hold.changed());
    hold.add(0, 0.6f);
    EXPECT_FALSE(hold.changed()) << "the same peak again changes nothing";

    // The output went silent with a peak still unread: that peak is shown first, then rest.
    hold.add(0, 0.8f);
    hold.fallSilent();
    EXPECT_TRUE(hold.changed());
    EXPECT_EQ(hold.take(0), 0.8f);
    EXPECT_EQ(hold.take(1), 0.0f);
    EXPECT_TRUE(hold.changed()) << "left still has to come down";
    EXPECT_EQ(hold.take(0), 0.0f);
    EXPECT_EQ(hold.take(0), 0.0f);
    EXPECT_FALSE(hold.changed());

    // Sound again: the hold is back to the last peak between fragments.
    hold.fallSilent();
    EXPECT_FALSE(hold.changed()) << "already at rest";
    hold.add(1, 0.3f);
    EXPECT_EQ(hold.take(1), 0.3f);
    EXPECT_EQ(hold.take(1), 0.3f);
}

TEST(PeakHold, KeepsTheMaximumWhileAnotherThreadReads) {
    // The sound server's thread adds a rising ramp with one loud peak in it; however the reads
    // interleave, some read must see the loud peak and no read may see a value never added.
    PeakHold hold(1);
    constexpr int kSteps = 200000;
    constexpr float kLoud = 0.99f;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kSteps; ++i) hold.add(0, i == kSteps / 2 ? kLoud : 0.5f * i / kSteps);
        done = true;
    });
    bool sawLoud = false;
    bool sawInvented = false;
    auto check = [&](float v) {
        sawLoud = sawLoud || v == kLoud;
        sawInvented = sawInvented || v < 0.0f || (v > 0.5f && v != kLoud);
    };
    while (!done) check(hold.take(0));
    writer.join();
    check(hold.take(0));
    EXPECT_TRUE(sawLoud);
    EXPECT_FALSE(sawInvented);
}

}  // namespace
