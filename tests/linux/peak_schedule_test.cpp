// Peaks that arrive ahead of the sink wait until it plays them: each take gives the loudest of
// what is due, in the order of the sound, and nothing is ever lost.
#include "audio/timing/peak_schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using audio::PeakSchedule;

// One step of a case: add a peak pair due at `at`, or take what is due at `at` (kAll: everything)
// and expect `left`/`right` (negative: that channel had nothing; both negative: nothing was due).
struct Step {
    enum Kind { kAdd, kTake, kAll } kind;
    PeakSchedule::Usec at;
    float left;
    float right;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    PeakSchedule::Usec nextDueAfter;  // nextDue() once the steps are done
};

TEST(PeakSchedule, LetsOutWhatIsDueInTheOrderOfTheSound) {
    const Case cases[] = {
        {"nothing waits", {{Step::kTake, 1000, -1, -1}, {Step::kAll, 0, -1, -1}}, PeakSchedule::kNever},
        {"a peak waits until it is due, then goes",
         {{Step::kAdd, 100, 0.5f, 0.2f}, {Step::kTake, 99, -1, -1}, {Step::kTake, 100, 0.5f, 0.2f}, {Step::kTake, 500, -1, -1}},
         PeakSchedule::kNever},
        {"a take gives the loudest of all that is due per channel, and leaves the rest",
         {{Step::kAdd, 100, 0.3f, 0.9f}, {Step::kAdd, 110, 0.8f, 0.1f}, {Step::kAdd, 120, 0.9f, 0.9f},
          {Step::kTake, 115, 0.8f, 0.9f}},
         120},
        {"a channel without a peak stays without one",
         {{Step::kAdd, 100, -1, 0.4f}, {Step::kAdd, 110, -1, 0.2f}, {Step::kTake, 200, -1, 0.4f}},
         PeakSchedule::kNever},
        {"a peak due earlier than one before it waits for that one: no sound shows before what preceded it",
         {{Step::kAdd, 300, 0.1f, 0.1f}, {Step::kAdd, 100, 0.7f, 0.7f}, {Step::kTake, 200, -1, -1},
          {Step::kTake, 300, 0.7f, 0.7f}},
         PeakSchedule::kNever},
        {"everything can be taken at once, due or not",
         {{Step::kAdd, 100, 0.2f, 0.6f}, {Step::kAdd, 5000, 0.9f, 0.1f}, {Step::kAll, 0, 0.9f, 0.6f}},
         PeakSchedule::kNever},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeakSchedule schedule(2);
        int step = 0;
        for (const Step& s : c.steps) {
            SCOPED_TRACE(step++);
            if (s.kind == Step::kAdd) {
                const float peaks[2] = {s.left, s.right};
                schedule.add(s.at, peaks);
                continue;
            }
            float out[2] = {0.5f, 0.5f};
            const bool any = s.kind == Step::kAll ? schedule.takeAll(out) : schedule.takeDue(s.at, out);
            EXPECT_EQ(any, s.left >= 0 || s.right >= 0);
            EXPECT_EQ(out[0], s.left);
            EXPECT_EQ(out[1], s.right);
        }
        EXPECT_EQ(schedule.nextDue(), c.nextDueAfter);
        EXPECT_EQ(schedule.empty(), c.nextDueAfter == PeakSchedule::kNever);
    }
}

TEST(PeakSchedule, AFullScheduleLetsTheOldestOutEarlyAndLosesNoPeak) {
    // A stream time gone wrong keeps every peak waiting; once full, the oldest go out with the
    // next ones, not into thin air.
    PeakSchedule schedule(1);
    const float loud = 0.95f;
    schedule.add(1000, &loud);
    for (std::size_t i = 1; i <= PeakSchedule::kMostWaiting; ++i) {
        const float quiet = 0.1f;
        schedule.add(1000 + i, &quiet);
    }
    EXPECT_EQ(schedule.nextDue(), 1000u) << "the merged entry keeps the oldest time";
    float out = 0;
    ASSERT_TRUE(schedule.takeDue(1000, &out));
    EXPECT_EQ(out, loud);
    ASSERT_TRUE(schedule.takeAll(&out));
    EXPECT_EQ(out, 0.1f);
    EXPECT_TRUE(schedule.empty());
}

}  // namespace
