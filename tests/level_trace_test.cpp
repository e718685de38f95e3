// The level trace: every recorded frame reaches the file, in order, appended to what was there.
#include "diagnostics/level_trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One line of the trace file, its fields in file order. The test writes frames, lets the trace go
// out of scope, then reads the file back into these and checks levels exactly and times only for
// not running backwards.
struct Line {
    double ms;
    float left;
    float right;
};

// A malformed line is reported but still added, so later indexes stay aligned. A missing file
// gives an empty result, which the caller's size check catches.
std::vector<Line> readTrace(const std::string& path) {
    std::vector<Line> lines;
    std::ifstream in(path);
    std::string text;
    while (std::getline(in, text)) {
        std::istringstream fields(text);
        Line line{};
        std::string rest;
        EXPECT_TRUE(fields >> line.ms >> line.left >> line.right) << text;
        EXPECT_FALSE(fields >> rest) << text;
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

TEST(LevelTrace, AppendsOneLinePerFrameInOrder) {
    const std::string path = ::testing::TempDir() + "level_trace_test.txt";
    std::remove(path.c_str());
    {
        std::ofstream(path) << "1.000 2.00 3.00\n";  // an earlier run's line stays
    }
    {
        // The trace is destroyed at the end of this block, before the file is read.
        auto trace = diagnostics::LevelTrace::open(path);
        ASSERT_TRUE(trace);
        // Left runs 0 to 100 and right mirrors it: i = 205 gives 3 and 97. Whole numbers survive
        // the text form exactly.
        for (int i = 0; i < 1000; ++i) trace->record(static_cast<float>(i % 101), 100.0f - static_cast<float>(i % 101));
        trace->record(74.0f, 68.6f);
    }
    const std::vector<Line> lines = readTrace(path);
    ASSERT_EQ(lines.size(), 1002u);
    EXPECT_EQ(lines[0].ms, 1.0);
    for (std::size_t i = 1; i < 1001; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i].left, static_cast<float>((i - 1) % 101));
        EXPECT_EQ(lines[i].right, 100.0f - static_cast<float>((i - 1) % 101));
        if (i > 1) {
            EXPECT_GE(lines[i].ms, lines[i - 1].ms);
        }
    }
    EXPECT_FLOAT_EQ(lines[1001].left, 74.0f);
    EXPECT_FLOAT_EQ(lines[1001].right, 68.6f);
    std::remove(path.c_str());
}

TEST(LevelTrace, AFileThatCannotBeOpenedGivesNoTrace) {
    EXPECT_FALSE(diagnostics::LevelTrace::open(::testing::TempDir() + "no-such-folder/trace.txt"));
}
