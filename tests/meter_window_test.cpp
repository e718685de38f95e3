// The meter window driven as a user and the system would drive it, on the headless backend.
#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/scripted/scripted_peak_meter.h"
#include "help/unit2.h"
#include "shell/program.h"
#include "shell/unit1.h"
#include "toolkit/headless/headless_toolkit.h"

using shell::TForm1;
using tk::headless::HeadlessToolkit;
namespace Unit1 = shell::Unit1;

namespace {

// A scripted meter that notes in the toolkit's log when it is released.
class LoggedMeter : public audio::ScriptedPeakMeter {
public:
    // Keeps a reference, so the toolkit has to outlive the meter.
    explicit LoggedMeter(HeadlessToolkit& toolkit) : toolkit_(toolkit) {}
    ~LoggedMeter() override { toolkit_.record("Meter: Release"); }

private:
    HeadlessToolkit& toolkit_;
};

// Asserts that each entry is in the log, after the one before it.
void expectInOrder(const std::vector<std::string>& log, const std::vector<std::string>& entries) {
    // The search goes on behind the last match: other entries may lie between, and an entry listed
    // twice must be logged twice.
    auto from = log.begin();
    for (const std::string& entry : entries) {
        const auto found = std::find(from, log.end(), entry);
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_NE(found, log.end()) << "missing, or out of order: " << entry;
        from = found + 1;
    }
}

// Drives a whole window with its tray icon, timer, menu and settings, all reached through the
// toolkit. The toolkit is declared first and so destroyed last, after the objects that hold
// references to it.
class MeterWindow : public ::testing::Test {
protected:
    HeadlessToolkit toolkit;
    // Not owned: the meter belongs to whoever called the acquirer. Set by start(), and null when
    // no meter is provided.
    LoggedMeter* meter = nullptr;
    // Has to be set before start(), which is when the meter is acquired.
    bool provideMeter = true;
    std::unique_ptr<shell::TApplication> app;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<help::TForm2> form2;

    audio::PeakMeterAcquirer acquirer() {
        return [this]() -> std::unique_ptr<audio::PeakMeter> {
            // Logged before the check, so an attempt that yields no meter is seen too.
            toolkit.record("Meter: Acquire");
            if (!provideMeter) return nullptr;
            auto created = std::make_unique<LoggedMeter>(toolkit);
            // The address stays valid when the unique_ptr is moved out, as the meter itself does
            // not move.
            meter = created.get();
            return created;
        };
    }

    // The program entry's steps up to the loop.
    void start() {
        // Unit1 keeps its state in namespace variables (topFlg, dragFlg, bgBitmap, needles), so it
        // is set up before the form exists and taken down after the form has gone.
        Unit1::initialization();
        app = std::make_unique<shell::TApplication>(toolkit);
        form1 = std::make_unique<TForm1>(*app, acquirer());
        // The help window is given the main window, so it is made after it and destroyed before
        // it.
        form2 = std::make_unique<help::TForm2>(toolkit, form1->window());
        shell::Form2 = form2.get();
        form1->window().show();
    }

    // Undoes start() backwards. The global pointer is cleared first, so that it never points at a
    // destroyed help window. Tests may reset form1 or call this themselves: resetting an empty
    // pointer does nothing.
    void TearDown() override {
        shell::Form2 = nullptr;
        form2.reset();
        form1.reset();
        Unit1::finalization();
    }

    // Settings are stored as text and read during startup, so this has to come before start().
    void seedPosition(const std::string& top, const std::string& left) {
        toolkit.settingsFiles[toolkit.settingsPath]["mainform"]["top"] = top;
        toolkit.settingsFiles[toolkit.settingsPath]["mainform"]["left"] = left;
    }

    // The captions are read after the click because opening the menu brings them up to date. Each
    // call counts as one opening.
    std::vector<std::string> openMenuFromDial() {
        toolkit.image->rightClick(30, 40);
        std::vector<std::string> captions;
        for (int i = 0; i < toolkit.menu->itemCount(); ++i) captions.push_back(toolkit.menu->caption(i));
        return captions;
    }

    // The leading :: is needed: the member hides the free function of the same name and would
    // otherwise be looked up here.
    void expectInOrder(const std::vector<std::string>& entries) { ::expectInOrder(toolkit.log, entries); }
};

}  // namespace

TEST_F(MeterWindow, StartsUpInItsOrderAndEndsNormalAndNotTopMost) {
    seedPosition("310", "640");
    start();
    // The timer is off while the meter is acquired, and the extended style is set while the window
    // is hidden. The stored position is applied before the window is first shown, so it does not
    // appear elsewhere and jump.
    expectInOrder({
        "Form: Create(Form1)", "Tray: Add",
        "Settings: Read(mainform,top)", "Form: Top=310", "Settings: Read(mainform,left)", "Form: Left=640",
        "Timer: Off", "Meter: Acquire", "Timer: On",
        "Form: SetWindowRgn(1,1,100,100)", "Form: ShowWindow(SW_HIDE)", "Form: SetExStyle(0x80)",
        "Form: ShowWindow(SW_SHOW)",
        "Form: Show", "Form: WindowState=Normal", "Form: SetWindowPos(HWND_NOTOPMOST)",
    });
    EXPECT_FALSE(Unit1::topFlg);
    EXPECT_FALSE(toolkit.form->topMost());
    EXPECT_EQ(toolkit.form->exStyle() & tk::kExAppWindow, 0u);
    EXPECT_EQ(toolkit.timer->interval(), 10u);
    EXPECT_TRUE(toolkit.timer->enabled());
    EXPECT_EQ(toolkit.tray->hint(), "Ondravelt");
    EXPECT_EQ(toolkit.form->top(), 310);
    EXPECT_EQ(toolkit.form->left(), 640);
}

TEST_F(MeterWindow, TicksDrawTheMeterLevels) {
    start();
    // Both needles start at rest, and one tick has to bring them all the way to 50 and 20: rising
    // levels are followed at once.
    meter->pushReading({0.5f, 0.2f});
    toolkit.timer->fire();
    const auto& ops = toolkit.image->frameOps();
    EXPECT_NE(std::find(ops.begin(), ops.end(), "LineTo(86,76)"), ops.end()) << "right needle at 20 %";
    EXPECT_NE(std::find(ops.begin(), ops.end(), "LineTo(5,50)"), ops.end()) << "left needle at 50 %";
}

TEST_F(MeterWindow, WithoutAMeterTicksRunAndNothingIsDrawn) {
    provideMeter = false;
    start();
    for (int i = 0; i < 5; ++i) toolkit.timer->fire();
    // The ticks go on without a meter, but not even a frame of zeros is painted.
    EXPECT_EQ(toolkit.image->repaints(), 0);
    EXPECT_TRUE(toolkit.timer->enabled());
    EXPECT_TRUE(toolkit.errorBoxes.empty());
}

TEST_F(MeterWindow, TheTimerSleepsWhileTheDialRestsWhenTheMeterCanWakeIt) {
    start();
    // Tells the window that it may stop polling: the meter will report when its levels change.
    meter->offerChangeNotices(true);
    meter->pushReading({0.5f, 0.2f});
    toolkit.timer->fire();
    // A short pause of the needles, as between two blocks of a moving signal, is ridden out.
    for (int i = 0; i < 5; ++i) toolkit.timer->fire();
    EXPECT_TRUE(toolkit.timer->enabled());
    // Only the right channel moves, and that is enough to start the count of still ticks over.
    meter->pushReading({0.5f, 0.3f});
    // The first of these eight ticks moves the needle and seven are still. Added to the five
    // before, they would make twelve and have stopped the timer; counted afresh, they leave room
    // for three more.
    for (int i = 0; i < 8; ++i) toolkit.timer->fire();
    EXPECT_TRUE(toolkit.timer->enabled()) << "the pause before counts no more";
    int ticks = 0;
    // The bound ends the loop if the timer never sleeps, so the test fails instead of hanging.
    while (toolkit.timer->enabled() && ticks < 100) {
        toolkit.timer->fire();
        ++ticks;
    }
    EXPECT_FALSE(toolkit.timer->enabled());
    EXPECT_LE(ticks, 3) << "a tenth of a second of stillness is enough";
    // Asleep, the window depends on the meter to be woken, so it must have left a request with it.
    EXPECT_TRUE(meter->waiting());

    // Other levels wake it, and the tick comes at once rather than a period later.
    const int paintedAsleep = toolkit.image->repaints();
    meter->pushReading({0.8f, 0.3f});
    ASSERT_TRUE(toolkit.timer->deliverWake());
    EXPECT_TRUE(toolkit.timer->enabled());
    // One frame came from the wake itself, with no call of fire().
    EXPECT_EQ(toolkit.image->repaints(), paintedAsleep + 1);
    EXPECT_EQ(Unit1::needles.shownL, 80.0f);

    // A falling needle keeps the timer going until its value has settled, not just its pixels.
    meter->pushReading({0.0f, 0.3f});
    ticks = 0;
    // No level is negative here, so if the loop below never ran, the comparison after it would
    // fail.
    float previous = -1;
    while (toolkit.timer->enabled() && ticks < 100000) {
        previous = Unit1::needles.shownL;
        toolkit.timer->fire();
        ++ticks;
    }
    EXPECT_FALSE(toolkit.timer->enabled());
    // The fall is gradual, unlike the rise: it takes more than a hundred ticks to get from 80 to
    // nearly 0.
    EXPECT_GT(ticks, 100);
    // The last tick before sleep changed nothing. A timer stopped earlier would leave a value
    // between 80 and 0 in place.
    EXPECT_EQ(Unit1::needles.shownL, previous);
    EXPECT_LT(Unit1::needles.shownL, 1e-30f);

    // The meter outlives the window and must not wake a timer that is gone.
    form1.reset();
    // The meter can still be asked, as it does not belong to the form, but the form must have
    // withdrawn its request when it was destroyed.
    EXPECT_FALSE(meter->waiting());
}

TEST_F(MeterWindow, TheTimerKeepsRunningWhenTheMeterCannotWakeIt) {
    start();
    meter->pushReading({0.5f, 0.2f});
    for (int i = 0; i < 5; ++i) toolkit.timer->fire();
    EXPECT_TRUE(toolkit.timer->enabled());
    // Five ticks on the same reading paint once: a frame equal to the last is not painted again,
    // though the timer has to go on polling.
    EXPECT_EQ(toolkit.image->repaints(), 1);
}

TEST_F(MeterWindow, ANaNPeakLeavesThePreviousFrame) {
    start();
    meter->pushReading({0.3f, 0.6f});
    toolkit.timer->fire();
    // A copy of the picture, so that later painting cannot change what it is compared with.
    const tk::Bitmap before = toolkit.image->picture();
    // The right channel is valid and still not drawn: one bad peak drops the whole frame.
    meter->pushReading({std::numeric_limits<float>::quiet_NaN(), 0.6f});
    toolkit.timer->fire();
    EXPECT_EQ(toolkit.image->picture(), before);
    EXPECT_EQ(toolkit.image->repaints(), 1);
    EXPECT_TRUE(toolkit.errorBoxes.empty());
}

TEST_F(MeterWindow, MenuCaptionsNameWhatEachItemWillDo) {
    start();
    // The captions name the action and not the state: a window that is not topmost offers ON, and
    // after the click the item offers OFF.
    EXPECT_EQ(openMenuFromDial(),
              (std::vector<std::string>{"常に前面表示ON(&N)", "非表示(&H)", "バージョン＆ヘルプ(&V)", "-",
                                        "VUメーターの終了(&X)"}));
    EXPECT_EQ(toolkit.menu->imageIndex(form1->pophyouji), shell::kImageArrowDown);

    toolkit.menu->click(form1->Z1);
    EXPECT_TRUE(toolkit.form->topMost());
    EXPECT_EQ(openMenuFromDial()[0], "常に前面表示OFF(&F)");
    toolkit.menu->click(form1->Z1);
    EXPECT_FALSE(toolkit.form->topMost());

    toolkit.menu->click(form1->pophyouji);
    EXPECT_EQ(toolkit.form->windowState(), tk::WindowState::Minimized);
    // Minimised, the dial cannot be clicked, so the menu is opened from the tray. It is the same
    // menu, and its item and picture now offer to show the window.
    toolkit.tray->rightClick();
    EXPECT_EQ(toolkit.menu->caption(form1->pophyouji), "表示(&S)");
    EXPECT_EQ(toolkit.menu->imageIndex(form1->pophyouji), shell::kImageDoor);
    toolkit.menu->click(form1->pophyouji);
    EXPECT_EQ(toolkit.form->windowState(), tk::WindowState::Normal);
    EXPECT_EQ(openMenuFromDial()[1], "非表示(&H)");
    EXPECT_EQ(toolkit.menu->imageIndex(form1->pophyouji), shell::kImageArrowDown);
    // Three openings from the dial and one from the tray; clicking an item does not count as one.
    EXPECT_EQ(toolkit.menu->timesOpened(), 4);
}

TEST_F(MeterWindow, TrayLeftPressTogglesAndOtherButtonsDoNot) {
    start();
    struct Press {
        tk::MouseButton button;
        tk::WindowState after;
    };
    // Checked after every press: two wrong toggles in a row would cancel out.
    const Press presses[] = {
        {tk::MouseButton::Left, tk::WindowState::Minimized},  {tk::MouseButton::Right, tk::WindowState::Minimized},
        {tk::MouseButton::Middle, tk::WindowState::Minimized}, {tk::MouseButton::Left, tk::WindowState::Normal},
        {tk::MouseButton::Right, tk::WindowState::Normal},     {tk::MouseButton::Middle, tk::WindowState::Normal},
    };
    int step = 0;
    for (const Press& press : presses) {
        SCOPED_TRACE("press " + std::to_string(++step));
        toolkit.tray->press(press.button);
        EXPECT_EQ(toolkit.form->windowState(), press.after);
    }
    // A maximised window (only the system can make one) is restored too.
    toolkit.form->setWindowState(tk::WindowState::Maximized);
    toolkit.tray->press(tk::MouseButton::Left);
    EXPECT_EQ(toolkit.form->windowState(), tk::WindowState::Normal);
}

TEST_F(MeterWindow, WithoutATrayHostTheMeterCannotBeHidden) {
    start();
    struct Case {
        bool hostAvailable;
        tk::WindowState state;
        bool hideItemEnabled;
    };
    // Once minimised the item shows the meter again, host or not: it must stay usable.
    const Case cases[] = {
        {true, tk::WindowState::Normal, true},      {false, tk::WindowState::Normal, false},
        {true, tk::WindowState::Minimized, true},   {false, tk::WindowState::Minimized, true},
        {false, tk::WindowState::Maximized, true},  {true, tk::WindowState::Normal, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hostAvailable ? "tray, " : "no tray, ") +
                     std::to_string(static_cast<int>(c.state)));
        // The state first: the host going away would restore a minimised meter.
        toolkit.tray->setHostAvailable(true);
        toolkit.form->setWindowState(c.state);
        toolkit.tray->setHostAvailable(c.hostAvailable);
        // Set a second time because losing the host has just turned a minimised window back to
        // Normal. Without this, the row with no tray and Minimized would test Normal instead.
        toolkit.form->setWindowState(c.state);
        openMenuFromDial();
        // Disabled in one combination only, no host and Normal: hiding the window would then leave
        // no icon to bring it back with.
        EXPECT_EQ(toolkit.menu->enabled(form1->pophyouji), c.hideItemEnabled);
        EXPECT_TRUE(toolkit.menu->enabled(form1->EXIT1));
    }

    // The exit item still ends the program.
    toolkit.menu->click(form1->EXIT1);
    EXPECT_TRUE(app->Terminated());
}

TEST_F(MeterWindow, ATrayHostGoingAwayBringsBackAMinimisedMeterOnly) {
    start();
    // A visible window has nothing to restore, so neither the loss nor the return of the host may
    // change it.
    toolkit.tray->setHostAvailable(false);
    EXPECT_EQ(toolkit.form->windowState(), tk::WindowState::Normal);
    toolkit.tray->setHostAvailable(true);
    EXPECT_EQ(toolkit.form->windowState(), tk::WindowState::Normal);

    toolkit.tray->press(tk::MouseButton::Left);
    ASSERT_EQ(toolkit.form->windowState(), tk::WindowState::Minimized);
    // A host that comes back, or another that takes over, leaves it where the user put it.
    toolkit.tray->setHostAvailable(true);
    EXPECT_EQ(toolkit.form->windowState(), tk::WindowState::Minimized);
    toolkit.tray->setHostAvailable(false);
    EXPECT_EQ(toolkit.form->windowState(), tk::WindowState::Normal);
    // Maximised (only the system makes it so) it is on show: nothing to bring back.
    toolkit.tray->setHostAvailable(true);
    toolkit.form->setWindowState(tk::WindowState::Maximized);
    toolkit.tray->setHostAvailable(false);
    EXPECT_EQ(toolkit.form->windowState(), tk::WindowState::Maximized);
}

TEST_F(MeterWindow, DragStartsOnlyOnALeftMoveAwayFromAnArmedPress) {
    start();
    auto& image = *toolkit.image;
    // Each drag logs this entry once, so its count is the number of drags started so far.
    const auto drags = [&] { return std::count(toolkit.log.begin(), toolkit.log.end(), "Form: ReleaseCapture"); };

    image.onMouseMove(tk::kLeftButton, 20, 20);
    EXPECT_EQ(drags(), 0) << "no press yet";

    // A press of any button arms the drag: this right press at (20,20) is the one that the left
    // move to (21,20) below starts from.
    image.onMouseDown(tk::MouseButton::Right, tk::kRightButton, 20, 20);
    image.onMouseMove(tk::kRightButton, 25, 25);
    EXPECT_EQ(drags(), 0) << "the left button is not held";

    image.onMouseMove(tk::kLeftButton, 20, 20);
    EXPECT_EQ(drags(), 0) << "back on the pressed point";

    // One pixel is enough; there is no dead zone around the pressed point.
    image.onMouseMove(tk::kLeftButton, 21, 20);
    EXPECT_EQ(drags(), 1);
    // The system move is given the point the mouse has reached, not the pressed one.
    expectInOrder({"Form: ReleaseCapture", "Form: SystemMove(21,20)"});
    // Starting the drag disarms it, so another needs a new press.
    EXPECT_FALSE(Unit1::dragFlg);

    image.onMouseMove(tk::kLeftButton, 30, 30);
    EXPECT_EQ(drags(), 1) << "one press, one drag";
}

TEST_F(MeterWindow, ExitReleasesTheFaceCopyThenWritesThePosition) {
    start();
    toolkit.form->setTop(222);
    // Negative positions are valid, as on a monitor to the left of the main one, and must be
    // stored with their sign.
    toolkit.form->setLeft(-333);
    toolkit.menu->click(form1->EXIT1);
    EXPECT_EQ(Unit1::bgBitmap, nullptr);
    EXPECT_TRUE(app->Terminated());
    auto& stored = toolkit.settingsFiles[toolkit.settingsPath]["mainform"];
    EXPECT_EQ(stored["top"], "222");
    EXPECT_EQ(stored["left"], "-333");

    // A tick that still arrives draws nothing; a second close query frees nothing twice.
    const int repaints = toolkit.image->repaints();
    // New levels, so that this tick would paint if it could: an unchanged reading would leave the
    // count alone anyway.
    meter->pushReading({0.9f, 0.9f});
    toolkit.timer->fire();
    EXPECT_EQ(toolkit.image->repaints(), repaints);
    bool canClose = true;
    // The close query runs again with the face copy already released and has to cope with the null
    // pointer.
    form1->FormCloseQuery(form1.get(), canClose);
    EXPECT_EQ(Unit1::bgBitmap, nullptr);
}

TEST_F(MeterWindow, AFailedWriteShowsTheErrorAndTheMeterGoesOn) {
    start();
    // Only top fails, so an attempt to write left would show in the log.
    toolkit.failingWriteKeys = {"top"};
    int ticksDuringBox = 0;
    // Runs while the error box is up, so the tick arrives in the middle of the close query.
    toolkit.onErrorBox = [&] {
        meter->pushReading({0.4f, 0.4f});
        toolkit.timer->fire();
        ++ticksDuringBox;
    };
    toolkit.menu->click(form1->EXIT1);

    ASSERT_EQ(toolkit.errorBoxes.size(), 1u);
    EXPECT_EQ(toolkit.errorBoxes[0].first, toolkit.settingsPath + " に書き込めません.");
    EXPECT_EQ(toolkit.errorBoxes[0].second, "Ondravelt");
    EXPECT_FALSE(app->Terminated());
    // Also shows that the box came up just once.
    EXPECT_EQ(ticksDuringBox, 1);
    // The write stops at the first failure: left, still at its default of 100, is not even tried.
    EXPECT_EQ(toolkit.logIndex("Settings: Write(mainform,left,100)"), -1);

    // The needles still move, and once the cause is gone the close goes through.
    const int repaints = toolkit.image->repaints();
    meter->pushReading({0.8f, 0.7f});
    toolkit.timer->fire();
    // A repaint needs the face copy, so a close that was refused must leave the window able to
    // draw.
    EXPECT_EQ(toolkit.image->repaints(), repaints + 1);
    toolkit.failingWriteKeys.clear();
    // Closes by the window's own request this time, not by the menu, and the same query stores the
    // position.
    toolkit.form->onCloseRequest();
    EXPECT_TRUE(app->Terminated());
    EXPECT_EQ(toolkit.settingsFiles[toolkit.settingsPath]["mainform"]["left"], "100");
}

TEST_F(MeterWindow, SessionEndAsksTheSameCloseQuery) {
    start();
    toolkit.failingWriteKeys = {"*"};
    // False holds up the end of the session, as long as the position cannot be stored.
    EXPECT_FALSE(toolkit.form->onQueryEndSession());
    EXPECT_EQ(toolkit.errorBoxes.size(), 1u);
    toolkit.failingWriteKeys.clear();
    EXPECT_TRUE(toolkit.form->onQueryEndSession());
    EXPECT_EQ(toolkit.settingsFiles[toolkit.settingsPath]["mainform"]["top"], "100");
}

// SIGTERM and its kind end the program whatever happens: no box to answer, the position written
// when it can be, and an exit status that says when it could not.
TEST_F(MeterWindow, EndingNowWritesWhatItCanWithoutABoxAndAlwaysEnds) {
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "writable settings" : "settings that cannot be written");
        // Old values that differ from the new ones, so that a failed write can be told from one
        // that went through.
        seedPosition("7", "8");
        toolkit.failingWriteKeys.clear();
        start();
        toolkit.form->setTop(340);
        toolkit.form->setLeft(120);
        // Set after start(), so that only the writes at the end are affected.
        if (!writable) toolkit.failingWriteKeys = {"*"};
        ::testing::internal::CaptureStderr();
        toolkit.form->onEndNow();
        const std::string said = ::testing::internal::GetCapturedStderr();

        EXPECT_TRUE(app->Terminated());
        EXPECT_TRUE(toolkit.errorBoxes.empty());
        EXPECT_EQ(app->ExitCode(), writable ? 0 : 1);
        EXPECT_EQ(toolkit.settingsFiles[toolkit.settingsPath]["mainform"]["top"], writable ? "340" : "7");
        EXPECT_EQ(toolkit.settingsFiles[toolkit.settingsPath]["mainform"]["left"], writable ? "120" : "8");
        // One line for the whole failure, although neither key can be written, and nothing at all
        // on success.
        EXPECT_EQ(said, writable ? "" : app->Title() + ": " + toolkit.settingsPath + " に書き込めません.\n");
        // Clears the first round away so that start() can run again. The fixture calls it once
        // more after the last round, on pointers that are already empty.
        TearDown();
    }
}

TEST_F(MeterWindow, HelpOpensModallyOrTakesTheFocusWhenOpen) {
    start();
    bool exitedWhileOpen = false;
    // Called while the modal window is open, so these clicks run inside the click on the help item
    // further down.
    toolkit.onModal = [&] {
        // While the help window is up, the tray icon's menu still works.
        toolkit.tray->rightClick();
        // The second request finds the window open: it only takes the focus, which is why
        // ShowModal is logged once.
        toolkit.menu->click(form1->pmHelp);
        toolkit.tray->press(tk::MouseButton::Left);
        EXPECT_EQ(toolkit.form->windowState(), tk::WindowState::Minimized);
        toolkit.menu->click(form1->EXIT1);
        exitedWhileOpen = app->Terminated();
    };
    toolkit.menu->click(form1->pmHelp);
    EXPECT_EQ(std::count(toolkit.log.begin(), toolkit.log.end(), "TextWindow: ShowModal"), 1);
    expectInOrder({"TextWindow: ShowModal", "TextWindow: SetFocus", "TextWindow: Closed"});
    // Starts out false, so it also shows that the callback ran.
    EXPECT_TRUE(exitedWhileOpen);
}

TEST(Program, RunsAndEndsInOrderAndComesBackWhereItWasLeft) {
    HeadlessToolkit toolkit;
    // The second monitor spans -1920 to 0 from left to right, so the position -1200 used below
    // lies on it.
    toolkit.monitorList = {{0, 0, 1920, 1080}, {-1920, 0, 1920, 1200}};
    const auto acquire = [&toolkit]() -> std::unique_ptr<audio::PeakMeter> {
        return std::make_unique<LoggedMeter>(toolkit);
    };
    // Stands in for the user while the program is in its loop; outside it, runProgram gives the
    // test no access to the window.
    toolkit.onMessageLoop = [&] {
        toolkit.form->setTop(480);
        toolkit.form->setLeft(-1200);
        toolkit.tray->rightClick();
        // Item 4 is the exit, the last of the five entries. The form and its named items belong to
        // runProgram, so the index is used here.
        toolkit.menu->click(4);
    };
    EXPECT_EQ(shell::runProgram(toolkit, acquire), 0);

    expectInOrder(toolkit.log, {"Form: Create(Form1)", "TextWindow: Create(Ondravelt)", "Form: Show",
                                "Settings: Write(mainform,left,-1200)", "Loop: Quit", "Loop: End",
                                "TextWindow: Destroy", "Timer: Destroy", "Meter: Release"});
    // Checked apart from the list above, because the order between the two chains is left open:
    // only that both end with the meter.
    expectInOrder(toolkit.log, {"Loop: End", "Tray: Remove", "Form: Destroy(Form1)", "Meter: Release"});
    // The order checks would also pass if the meter were released twice.
    EXPECT_EQ(std::count(toolkit.log.begin(), toolkit.log.end(), "Meter: Release"), 1);

    // The next start, over the same settings, comes up at the stored place (a monitor to the left).
    toolkit.log.clear();
    bool looked = false;
    toolkit.onMessageLoop = [&] {
        looked = true;
        // The settings live in the toolkit and survive the first run, so only the stored position
        // can explain these values.
        EXPECT_EQ(toolkit.form->top(), 480);
        EXPECT_EQ(toolkit.form->left(), -1200);
    };
    shell::runProgram(toolkit, acquire);
    // The checks on the position sit in the callback and would pass unnoticed if it were never
    // called.
    EXPECT_TRUE(looked) << "the message loop never ran";
}
