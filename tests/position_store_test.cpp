// Where the meter window's position comes from and goes to: the settings file and the monitors.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "help/unit2.h"
#include "settings/ini_file.h"
#include "settings/position_rules.h"
#include "shell/application.h"
#include "toolkit/headless/headless_toolkit.h"

using help::TForm2;
using tk::MonitorInfo;
using tk::headless::HeadlessToolkit;

namespace {

// Pins down how a saved window position is corrected, read and written, along with the text rules
// for the settings path, the application title and the error box. The correction rules are tried
// first on plain integers, which they change in place. The fixture tests then run the whole path:
// iniFileYomu turns settings text into a corrected window position, and iniFileKaku writes the
// window's position back to the headless toolkit's settings.
struct PullBackCase {
    const char* name;
    std::vector<MonitorInfo> monitors;
    int top, left;
    int wantTop, wantLeft;
};

const std::vector<MonitorInfo> kSideBySide = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
const std::vector<MonitorInfo> kStacked = {{0, 0, 1920, 1080}, {0, 1080, 1920, 1080}};

// The limits leave 100 pixels before the edge. Side by side, left may reach 1920 + 1280 - 100 =
// 3100 and top 1024 - 100 = 924, from the smallest height. Stacked, they are 3840 - 100 = 3740 and
// 1080 - 100 = 980. In the last row, adding 100 to 2147483600 would pass the largest 32-bit int,
// 2147483647.
const PullBackCase kPullBackCases[] = {
    {"inside", kSideBySide, 310, 640, 310, 640},
    {"left at the right edge of both", kSideBySide, 100, 3100, 100, 3100},
    {"left one pixel past it", kSideBySide, 100, 3101, 100, 100},
    {"top at the lower monitor's bottom", kSideBySide, 924, 100, 924, 100},
    {"top one pixel past it", kSideBySide, 925, 100, 100, 100},
    {"both past, corrected independently", kSideBySide, 5000, 5000, 100, 100},
    {"stacked: widths still add up", kStacked, 200, 3000, 200, 3000},
    {"stacked: only the lowest height counts", kStacked, 1500, 200, 100, 200},
    {"negative left is kept", kSideBySide, 200, -500, 200, -500},
    {"negative top is kept", kSideBySide, -300, 200, -300, 200},
    {"near the 32-bit limit does not wrap", kSideBySide, 2147483600, 2147483600, 100, 100},
};

}  // namespace

TEST(PositionRules, PullsBackOnlyPastTheRightAndBottomEdges) {
    for (const PullBackCase& c : kPullBackCases) {
        SCOPED_TRACE(c.name);
        int top = c.top;
        int left = c.left;
        settings::keepOnMonitors(top, left, c.monitors);
        EXPECT_EQ(top, c.wantTop);
        EXPECT_EQ(left, c.wantLeft);
    }
}

// What counts is the point 50 pixels right of and below the window's corner. Left -49 puts it at x
// 1, on the monitor; left -51 puts it at -1, off it. A bottom edge is already outside: on the
// raised monitor, top 473 gives y 523 and stays, while 474 gives 524 and goes back.
TEST(PositionRules, APlaceOnNoMonitorComesBackToTheFirstOne) {
    const std::vector<MonitorInfo> leftOfPrimary = {{0, 0, 1920, 1080}, {-1280, 0, 1280, 1024}};
    const std::vector<MonitorInfo> primaryOnly = {{0, 0, 1920, 1080}};
    // Raised 500 px above the first: its bottom edge (y 524) is above the smallest height, so only
    // the on-a-monitor rule can tell a centre on that edge from one just above it.
    const std::vector<MonitorInfo> raisedRight = {{0, 0, 1920, 1080}, {1920, -500, 1280, 1024}};
    struct Case {
        const char* name;
        const std::vector<MonitorInfo>& monitors;
        int top, left, wantTop, wantLeft;
    };
    const Case cases[] = {
        {"on the monitor left of the primary", leftOfPrimary, 200, -500, 200, -500},
        {"that monitor unplugged", primaryOnly, 200, -500, 100, 100},
        {"above every monitor", primaryOnly, -400, 300, 100, 100},
        {"half over the left edge stays", primaryOnly, 300, -49, 300, -49},
        {"centre just off the left edge", primaryOnly, 300, -51, 100, 100},
        {"stacked monitors, beyond both right edges", kStacked, 200, 3000, 100, 100},
        {"centre a pixel above the raised monitor's bottom edge", raisedRight, 473, 2000, 473, 2000},
        {"centre on the raised monitor's bottom edge", raisedRight, 474, 2000, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int top = c.top;
        int left = c.left;
        settings::keepOnMonitors(top, left, c.monitors);
        // This rule resets both coordinates together, whereas the edge rule before it corrects
        // each on its own. Running the edge rule first lets a place past one edge keep its other
        // coordinate.
        settings::bringOntoAMonitor(top, left, c.monitors);
        EXPECT_EQ(top, c.wantTop);
        EXPECT_EQ(left, c.wantLeft);
    }
}

TEST(SettingsPath, ReplacesTheLastExtension) {
    EXPECT_EQ(settings::changeFileExt("C:\\Tools\\Ondravelt.exe", ".ini"), "C:\\Tools\\Ondravelt.ini");
    // A dot in a folder name is no extension: with none in the file name itself, the new one is
    // appended.
    EXPECT_EQ(settings::changeFileExt("C:\\my.tools\\Ondravelt", ".ini"), "C:\\my.tools\\Ondravelt.ini");
    EXPECT_EQ(settings::changeFileExt("/opt/a.b/ondravelt.x.exe", ".ini"), "/opt/a.b/ondravelt.x.ini");
}

TEST(ApplicationTitle, IsTheFileNameUpToItsFirstDotInLowerCaseAfterTheFirstCharacter) {
    EXPECT_EQ(shell::applicationTitle("C:\\Tools\\Ondravelt.exe"), "Ondravelt");
    EXPECT_EQ(shell::applicationTitle("C:\\Tools\\ONDRA.VELT.EXE"), "Ondra");
    EXPECT_EQ(shell::applicationTitle("/usr/bin/ondravelt"), "ondravelt");
    // The title is cut to 127 characters here: the first A as it stands, then 126 in lower case.
    EXPECT_EQ(shell::applicationTitle("C:\\x\\" + std::string(200, 'A') + ".exe"), "A" + std::string(126, 'a'));
    EXPECT_EQ(shell::applicationTitle("C:\\x\\メーター.exe"), "メーター");
}

TEST(ErrorBoxText, AppendsAnAsciiFullStopUnlessTheMessageEndsInOne) {
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"C:\\x\\Ondravelt.ini に書き込めません", "C:\\x\\Ondravelt.ini に書き込めません."},
        {"Disk full.", "Disk full."},
        // Only the ASCII full stop counts: a Japanese one gets the ASCII one after it.
        {"書き込めません。", "書き込めません。."},
        {"v1.2", "v1.2."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(shell::errorBoxText(c.message), c.shown);
    }
}

class PositionStore : public ::testing::Test {
protected:
    HeadlessToolkit toolkit;
    // Made from the toolkit, so it has to be declared after it; members are also destroyed in
    // reverse order, the window first.
    std::unique_ptr<tk::Form> window = toolkit.createForm({"Form1", 868, 751});

    void seed(const std::string& key, const std::string& value) {
        toolkit.settingsFiles[toolkit.settingsPath]["mainform"][key] = value;
    }
    std::string stored(const std::string& key) { return toolkit.settingsFiles[toolkit.settingsPath]["mainform"][key]; }
};

TEST_F(PositionStore, ReadsEachKeyOnItsOwnAndPullsThePlaceOntoTheMonitors) {
    struct Case {
        const char* name;
        const char* top;  // null: no such key in the file
        const char* left;
        int wantTop, wantLeft;
    };
    // A missing or unreadable key falls back to 100 without touching the other; 0x1F4 is 500, and
    // 12abc is refused whole, not read as 12. In the last two rows, left 4000 is past the edge and
    // only left is reset, while left -500 is on no monitor, so the good top of 200 is lost as
    // well.
    const Case cases[] = {
        {"no file", nullptr, nullptr, 100, 100},
        {"only left, in hexadecimal", nullptr, "0x1F4", 100, 500},
        {"a bad top keeps a good left", "not a number", "0x1F4", 100, 500},
        {"a bad left keeps a good top", "310", "12abc", 310, 100},
        {"left past the only monitor's right edge", "310", "4000", 310, 100},
        {"left of the only monitor", "200", "-500", 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, keys seeded by an earlier case would still be there when a later one
        // expects them missing.
        toolkit.settingsFiles.clear();
        if (c.top) seed("top", c.top);
        if (c.left) seed("left", c.left);
        // No case expects -7, so a coordinate that the read leaves unset shows up as a failure.
        window->setTop(-7);
        window->setLeft(-7);
        TForm2::iniFileYomu(toolkit, *window);
        EXPECT_EQ(window->top(), c.wantTop);
        EXPECT_EQ(window->left(), c.wantLeft);
    }
}

TEST_F(PositionStore, WritesTopThenLeftAsDecimal) {
    // A negative top is written as it stands; the monitor rules are not applied on the way out.
    window->setTop(-20);
    window->setLeft(640);
    toolkit.log.clear();
    TForm2::iniFileKaku(toolkit, *window);
    EXPECT_EQ(stored("top"), "-20");
    EXPECT_EQ(stored("left"), "640");
    // The stored values cannot show which key was written first, so the order is taken from the
    // log.
    EXPECT_LT(toolkit.logIndex("Settings: Write(mainform,top,-20)"),
              toolkit.logIndex("Settings: Write(mainform,left,640)"));
}

TEST_F(PositionStore, FailedTopIsReportedWithThePathAndLeftIsNotAttempted) {
    toolkit.failingWriteKeys = {"top"};
    try {
        TForm2::iniFileKaku(toolkit, *window);
        // Reached only when nothing was thrown; without it the test could pass although the error
        // was swallowed.
        FAIL() << "a failed write must not pass silently";
    } catch (const settings::WriteError& error) {
        EXPECT_EQ(std::string(error.what()), toolkit.settingsPath + " に書き込めません");
    }
    // The search stops before the value, so an attempt to write left is found whatever number it
    // carried.
    for (const std::string& entry : toolkit.log) EXPECT_EQ(entry.find("Write(mainform,left"), std::string::npos);
}
