// How long a peak of the record stream waits before it is shown: until the sink plays it, never
// longer than the cap, and not at all where the stream's time says nothing.
#include "audio/pulse/peak_wait.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using audio::pulse::PeakClock;
using audio::pulse::peakWait;
using audio::pulse::Usec;

TEST(PeakWait, WaitsUntilTheSinkPlaysThePeakAndNoLongerThanTheCap) {
    struct Case {
        const char* name;
        Usec at;
        std::optional<Usec> playing;
        Usec wait;
    };
    const Case cases[] = {
        {"due 5 ms ahead", 15'000, 10'000, 5'000},
        {"due 400 ms ahead: a stale time, capped", 400'000, 0, 150'000},
        {"due now", 10'000, 10'000, 0},
        {"due 40 ms ago", 10'000, 50'000, 0},
        {"untimed", 15'000, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(peakWait(c.at, c.playing), c.wait);
    }
}

// A peak starts where the ones before it end, holes included: the first at 0.
TEST(PeakClock, PlacesEachPeakAfterThoseCountedBefore) {
    PeakClock clock(125);
    std::vector<Usec> at;
    for (int i = 0; i < 3; ++i) at.push_back(clock.next());
    clock.skip(2);
    at.push_back(clock.next());
    EXPECT_EQ(at, (std::vector<Usec>{0, 8'000, 16'000, 40'000}));

    // 100 a second, taken five a fragment.
    PeakClock fives(100);
    for (int i = 0; i < 5; ++i) fives.next();
    EXPECT_EQ(fives.next(), 50'000u);
}

}  // namespace
