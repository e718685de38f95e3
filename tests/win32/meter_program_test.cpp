// The whole program on the Win32 backend, seen through Windows itself: window styles and shape,
// the menu's captions and images, the tray icon, the needles' pixels, the help window and the
// settings file. Each test runs the real program; its steps run inside the program's message loop.
#include <gtest/gtest.h>

#include <windowsx.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "audio/scripted/scripted_peak_meter.h"
#include "shell/application.h"
#include "shell/program.h"
#include "toolkit/win32/win32_handles.h"
#include "win32_test_support.h"

namespace {

using namespace wintest;
using tk::win32::Win32TrayIcon;

// Each test drives one full run of the program. The constructor points the settings file into the
// test's own folder, seedPosition() optionally fills it, run() executes the program with the
// test's lambda inside its loop, and storedValue() reads what the run left behind. The window
// accessors go through the toolkit's form, image and tray, so they belong inside the steps, while
// the program has those objects.
class MeterProgram : public ::testing::Test {
protected:
    // Only the path is set, no file is written: the first-start test depends on finding no
    // settings there.
    MeterProgram() { toolkit.settingsPath = utf8((dir.path() / L"Ondravelt.ini").wstring()); }

    void seedPosition(int top, int left) {
        const std::wstring file = wide(toolkit.settingsPath);
        WritePrivateProfileStringW(L"mainform", L"top", std::to_wstring(top).c_str(), file.c_str());
        WritePrivateProfileStringW(L"mainform", L"left", std::to_wstring(left).c_str(), file.c_str());
        // With all three names null, Windows flushes its cached copy of the ini file, so the
        // seeded values are in the file before the program reads it.
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str());
    }
    int storedValue(const wchar_t* key) {
        // -99999 marks a missing key, far from any place the tests use. The function returns an
        // unsigned number, so a stored -640 arrives as 4294966656 and the cast turns it back.
        return static_cast<int>(GetPrivateProfileIntW(L"mainform", key, -99999, wide(toolkit.settingsPath).c_str()));
    }

    // Runs the program with `steps` inside its message loop. A program that never reaches its loop
    // would skip every check in the steps: that is a failure of its own.
    void run(std::function<void()> steps) {
        bool ran = false;
        // Captures locals by reference, which holds only while runProgram() is on the stack; the
        // toolkit's copy is cleared right after it returns.
        toolkit.steps = [&ran, &steps] {
            ran = true;
            steps();
        };
        shell::runProgram(toolkit, [this] {
            auto scripted = std::make_unique<audio::ScriptedPeakMeter>(2);
            // Taken before the move below hands the meter to the program; after the move
            // `scripted` is empty and this pointer is the test's only way to push readings.
            meter = scripted.get();
            return std::unique_ptr<audio::PeakMeter>(std::move(scripted));
        });
        toolkit.steps = nullptr;
        // The meter belonged to the run that just ended. With the pointer cleared, ticks() answers
        // 0 instead of reading an object that is gone.
        meter = nullptr;
        EXPECT_TRUE(ran) << "the program's message loop never ran the test's steps";
    }

    HWND form() const { return toolkit.form->hwnd(); }
    HWND image() const { return toolkit.image->hwnd(); }
    HWND tray() const { return toolkit.tray->hwnd(); }
    bool iconic() const { return IsIconic(form()) != FALSE; }
    bool topMost() const { return (GetWindowLongW(form(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
    // The scripted meter records every request for levels, so the length of that record serves as
    // a tick counter.
    std::size_t ticks() const { return meter ? meter->requestedCounts().size() : 0; }
    void waitForTicks(std::size_t count) {
        // Counts from now on, not from the start: with 40 ticks behind it, a wait for 3 ends at
        // 43, so what was pushed just before has had time to be read.
        const std::size_t start = ticks();
        EXPECT_TRUE(pumpUntil([&] { return ticks() >= start + count; })) << "the timer stopped";
    }

    // A right click on the dial, as the mouse delivers it.
    void rightClickDial() {
        // SendMessageW returns only when the window has dealt with the message, so a test that
        // expects a menu from the release wraps this call in withMenu() and inspects the menu from
        // there. The point is in client coordinates, the middle of the 100 x 100 dial.
        SendMessageW(image(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(50, 50));
        SendMessageW(image(), WM_RBUTTONUP, 0, MAKELPARAM(50, 50));
    }
    void trayMouse(UINT mouseMessage) {
        // Mimics the shell's callback: the icon's id travels in wParam and the mouse message
        // itself in lParam.
        SendMessageW(tray(), Win32TrayIcon::kCallbackMessage, Win32TrayIcon::kIconId, mouseMessage);
    }
    std::wstring title() const { return wide(shell::applicationTitle(toolkit.exePath())); }

    // Declared before the toolkit, hence destroyed after it: the folder outlasts whatever might
    // still use the settings path.
    TempDir dir;
    TestToolkit toolkit;
    audio::ScriptedPeakMeter* meter = nullptr;  // owned by the program while it runs
};

// Top and left are seeded with different numbers so that a swap of the two would show, both in the
// window's place and in the values stored at the close.
TEST_F(MeterProgram, StartsAsAToolWindowDiscAtTheStoredPlaceNotTopMost) {
    seedPosition(200, 300);
    run([&] {
        RECT rect{};
        GetWindowRect(form(), &rect);
        EXPECT_EQ(rect.left, 300);
        EXPECT_EQ(rect.top, 200);
        // Declared 868 x 751, the window is no larger than its disc's box once it is shaped.
        EXPECT_EQ(rect.right - rect.left, 100);
        EXPECT_EQ(rect.bottom - rect.top, 100);

        const LONG style = GetWindowLongW(form(), GWL_STYLE);
        EXPECT_TRUE(style & WS_POPUP);
        EXPECT_TRUE(style & WS_VISIBLE);
        // Fails if even one of these bits is set. WS_CAPTION is itself two bits, border and dialog
        // frame, so a plain border is ruled out as well.
        EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_SYSMENU));
        const LONG exStyle = GetWindowLongW(form(), GWL_EXSTYLE);
        EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
        EXPECT_FALSE(exStyle & WS_EX_APPWINDOW);
        EXPECT_FALSE(exStyle & WS_EX_TOPMOST);
        EXPECT_FALSE(iconic());

        // The image's screen rectangle must equal the form's: no frame or margin lies between
        // them, so window and dial coordinates are interchangeable in the checks below.
        RECT dial{};
        GetWindowRect(image(), &dial);
        EXPECT_EQ(dial.left, 300);
        EXPECT_EQ(dial.top, 200);
        EXPECT_EQ(dial.right - dial.left, 100);
        EXPECT_EQ(dial.bottom - dial.top, 100);

        // GetWindowRgn copies into a region that already exists, hence the empty one. It answers
        // ERROR when the window has no region, that is, when it was never shaped.
        tk::win32::UniqueRegion region(CreateRectRgn(0, 0, 0, 0));
        ASSERT_NE(GetWindowRgn(form(), region.get()), ERROR);
        struct Case {
            int x, y;
            bool inside;
        };
        // The disc inscribed in (1, 1)-(100, 100), right and bottom edges excluded.
        const Case cases[] = {{50, 50, true},  {5, 50, true},    {95, 50, true},   {50, 5, true},   {50, 95, true},
                              {0, 0, false},   {0, 50, false},   {50, 0, false},   {100, 50, false}, {50, 100, false},
                              {8, 8, false},   {92, 92, false},  {92, 8, false},   {8, 92, false},  {400, 300, false}};
        // Points are relative to the window's corner. The centre is near (50.5, 50.5) and the
        // radius 49.5: (5, 50) is about 45 away and inside, (8, 8) about 60 away and outside,
        // though both are within the box. (400, 300) lies in the declared size only.
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
            EXPECT_EQ(PtInRegion(region.get(), c.x, c.y) != FALSE, c.inside);
        }
    });
    // The close wrote where the meter was.
    EXPECT_EQ(storedValue(L"top"), 200);
    EXPECT_EQ(storedValue(L"left"), 300);
}

// Nothing is seeded, so both keys are missing when the program starts. The defaults must also be
// written at the close: without that write storedValue() would give -99999.
TEST_F(MeterProgram, FirstStartWithoutSettingsUsesTheDefaultPlace) {
    run([&] {
        RECT rect{};
        GetWindowRect(form(), &rect);
        EXPECT_EQ(rect.left, 100);
        EXPECT_EQ(rect.top, 100);
    });
    EXPECT_EQ(storedValue(L"top"), 100);
    EXPECT_EQ(storedValue(L"left"), 100);
}

// The openings form one sequence on one running program, so each row starts from the state the
// previous one left. Choosing 'n' in the first row is what makes the second show the OFF caption,
// and 'h' in the third is what turns the fourth's caption into 表示 with image 3. Rows cannot be
// reordered or dropped alone.
TEST_F(MeterProgram, MenuCaptionsAndImagesFollowEachToggle) {
    enum Opener { kDial, kTray };
    struct Opening {
        Opener opener;
        const wchar_t* stayOnTop;
        const wchar_t* minimise;
        int minimiseImage;
        // The mnemonic to press, or 0 to dismiss the menu without choosing; such a row checks only
        // that the captions are right and that nothing changes.
        wchar_t choice;
        bool topMostAfter;
        bool iconicAfter;
    };
    const Opening openings[] = {
        {kDial, L"常に前面表示ON(&N)", L"非表示(&H)", 1, L'n', true, false},
        {kDial, L"常に前面表示OFF(&F)", L"非表示(&H)", 1, L'f', false, false},
        {kTray, L"常に前面表示ON(&N)", L"非表示(&H)", 1, L'h', false, true},
        {kTray, L"常に前面表示ON(&N)", L"表示(&S)", 3, L's', false, false},
        {kDial, L"常に前面表示ON(&N)", L"非表示(&H)", 1, 0, false, false},
    };
    run([&] {
        for (const Opening& opening : openings) {
            SCOPED_TRACE(testing::Message() << "opening that chooses '" << static_cast<char>(opening.choice) << "'");
            // The first lambda opens the menu, the second looks at it while it is open and must
            // end it, by a key or by EndMenu().
            withMenu([&] { opening.opener == kDial ? rightClickDial() : trayMouse(WM_RBUTTONUP); },
                     [&](HMENU menu) {
                         // Dial and tray must open the very same menu handle, so a caption changed
                         // for one is changed for the other.
                         EXPECT_EQ(menu, toolkit.menu->menu());
                         EXPECT_EQ(menuItemText(menu, 0), opening.stayOnTop);
                         EXPECT_EQ(menuItemBitmap(menu, 0), toolkit.menu->imageBitmap(0));
                         EXPECT_EQ(menuItemText(menu, 1), opening.minimise);
                         EXPECT_EQ(menuItemBitmap(menu, 1), toolkit.menu->imageBitmap(opening.minimiseImage));
                         EXPECT_EQ(menuItemText(menu, 2), L"バージョン＆ヘルプ(&V)");
                         EXPECT_EQ(menuItemBitmap(menu, 2), toolkit.menu->imageBitmap(2));
                         MENUITEMINFOW separator{};
                         // GetMenuItemInfoW goes by cbSize to know the structure's version and
                         // refuses one that is not filled in. TRUE in the call below selects the
                         // item by position, as a separator has no useful id.
                         separator.cbSize = sizeof separator;
                         separator.fMask = MIIM_FTYPE;
                         GetMenuItemInfoW(menu, 3, TRUE, &separator);
                         EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
                         EXPECT_EQ(menuItemText(menu, 4), L"VUメーターの終了(&X)");
                         EXPECT_EQ(menuItemBitmap(menu, 4), toolkit.menu->imageBitmap(3));
                         // Without this the comparisons above would also pass with no images at
                         // all, null being equal to null.
                         for (int i = 0; i < 4; ++i) EXPECT_NE(toolkit.menu->imageBitmap(i), nullptr);
                         if (opening.choice) chooseByKey(opening.choice);
                         else EndMenu();
                     });
            // The result is not checked here because the expectations below report a mismatch with
            // more detail. Rows that leave the window as it was meet the condition from the start.
            pumpUntil([&] { return iconic() == opening.iconicAfter; });
            EXPECT_EQ(topMost(), opening.topMostAfter);
            EXPECT_EQ(iconic(), opening.iconicAfter);
            // Let the window manager's answer to the change arrive before the next menu opens.
            pumpMessages(200);
        }
    });
}

// The presses run in order and share the window's state: the first left press minimises, the next
// four messages must leave it minimised, the sixth restores it, and the last two must leave it
// restored.
TEST_F(MeterProgram, TrayPressesToggleMinimisedOnlyForTheLeftButton) {
    struct Press {
        UINT message;
        bool iconicAfter;
    };
    // The second press of a double click arrives as WM_LBUTTONDBLCLK and must not toggle back.
    const Press presses[] = {{WM_LBUTTONDOWN, true},   {WM_LBUTTONUP, true},   {WM_LBUTTONDBLCLK, true},
                             {WM_RBUTTONDOWN, true},   {WM_MBUTTONDOWN, true}, {WM_LBUTTONDOWN, false},
                             {WM_LBUTTONDBLCLK, false}, {WM_RBUTTONDOWN, false}};
    run([&] {
        int step = 0;
        for (const Press& press : presses) {
            // The step number tells repeated messages apart: WM_LBUTTONDOWN occurs twice, with
            // opposite outcomes.
            SCOPED_TRACE(testing::Message() << "press " << step++ << ", message 0x" << std::hex << press.message);
            trayMouse(press.message);
            // For a press that must change nothing the condition already holds, so the wait is no
            // delay there; the check below then sees the state straight after the message was
            // handled.
            pumpUntil([&] { return iconic() == press.iconicAfter; }, 1000);
            EXPECT_EQ(iconic(), press.iconicAfter);
        }
        // The right release opens the menu and toggles nothing. Under Wine the window manager's
        // activation of the restored window arrives a moment later and would close a menu opened
        // at once.
        pumpMessages(300);
        withMenu([&] { trayMouse(WM_RBUTTONUP); }, [&](HMENU menu) {
            EXPECT_EQ(menu, toolkit.menu->menu());
            EndMenu();
        });
        EXPECT_FALSE(iconic());
    });
}

TEST_F(MeterProgram, WhileMinimisedItsPlaceIsTheRestoredOne) {
    seedPosition(200, 300);
    run([&] {
        trayMouse(WM_LBUTTONDOWN);
        ASSERT_TRUE(pumpUntil([&] { return iconic(); }));
        // GetWindowRect gives the place of the minimised window, which Windows moves away. The
        // form's own top() and left() must still answer 200 and 300, and those are the values to
        // be stored.
        RECT rect{};
        GetWindowRect(form(), &rect);
        EXPECT_NE(rect.left, 300) << "a minimised window is expected to be off its place";
        EXPECT_EQ(toolkit.form->top(), 200);
        EXPECT_EQ(toolkit.form->left(), 300);
        // Closed while minimised (the steps end here), it stores the place it comes back at.
    });
    EXPECT_EQ(storedValue(L"top"), 200);
    EXPECT_EQ(storedValue(L"left"), 300);
}

TEST_F(MeterProgram, TrayIconIsAddedWithTheTitleComesBackAndLeavesAtExit) {
    // Registering the same string yields the same message number throughout the session, so this
    // is the number the program listens for.
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    auto adds = [&] {
        int count = 0;
        // Adds 1 for each NIM_ADD and 0 for other calls, so changes to the icon or its removal do
        // not disturb the count.
        for (const NotifyCall& call : toolkit.notifyCalls) count += call.message == NIM_ADD;
        return count;
    };
    run([&] {
        ASSERT_EQ(adds(), 1);
        const NotifyCall& add = toolkit.notifyCalls.front();
        EXPECT_EQ(add.message, static_cast<DWORD>(NIM_ADD));
        EXPECT_EQ(add.flags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
        EXPECT_TRUE(add.hasIcon);
        EXPECT_EQ(add.window, tray());
        EXPECT_EQ(add.tip, title());

        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(toolkit.tray->icon(), &info));
        // GetIconInfo creates two new bitmaps that the caller must delete, the mask included,
        // although only the colour one is measured.
        tk::win32::UniqueBitmap color(info.hbmColor), mask(info.hbmMask);
        BITMAP bitmap{};
        GetObjectW(color.get(), sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, 64);
        EXPECT_EQ(bitmap.bmHeight, 64);

        // The shell announces a restart to every top-level window.
        SendMessageTimeoutW(HWND_BROADCAST, taskbarCreated, 0, 0, SMTO_ABORTIFHUNG, 3000, nullptr);
        // The broadcast has been handled by the time the send returns, so the second add is on
        // record without pumping messages: 1 from the start plus 1 from the restart.
        EXPECT_EQ(adds(), 2);
    });
    ASSERT_FALSE(toolkit.notifyCalls.empty());
    // Checked after run(), because the icon is removed only while the program shuts down.
    EXPECT_EQ(toolkit.notifyCalls.back().message, static_cast<DWORD>(NIM_DELETE));
    EXPECT_EQ(toolkit.notifyCalls.back().id, Win32TrayIcon::kIconId);
}

// What the dial shows, read from the screen through the image window's DC, next to what was
// drawn into the image's own bitmap.
struct DialPixels {
    std::vector<std::uint32_t> screen, picture;
    // Rows are 100 pixels wide and stored top first, so (70, 40) is element 4070. The mask drops
    // the top byte, which carries no colour in this format, leaving 0xRRGGBB.
    std::uint32_t onScreen(int x, int y) const { return screen[static_cast<std::size_t>(y) * 100 + x] & 0xFFFFFF; }
    std::uint32_t inPicture(int x, int y) const { return picture[static_cast<std::size_t>(y) * 100 + x] & 0xFFFFFF; }
};

// Both bitmaps are fetched in the same 32-bit layout, whatever format each has itself, so their
// pixels can be compared directly.
DialPixels readDial(HWND image, HBITMAP picture) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 100;
    // A negative height asks for rows from the top down. A positive one would put the bottom row
    // first and turn every y lookup upside down.
    info.bmiHeader.biHeight = -100;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    DialPixels pixels;
    pixels.screen.resize(100 * 100);
    pixels.picture.resize(100 * 100);
    tk::win32::WindowDc screenDc(nullptr);
    tk::win32::UniqueMemoryDc memory(CreateCompatibleDC(screenDc.get()));
    // Made compatible with the screen, not with the memory DC: a new memory DC holds a 1 x 1
    // monochrome bitmap, and a copy modelled on it would lose the colours.
    tk::win32::UniqueBitmap copy(CreateCompatibleBitmap(screenDc.get(), 100, 100));
    {
        // The inner block matters: GetDIBits needs a bitmap that is not selected into a DC, so the
        // selection must end before the read that follows.
        tk::win32::SelectedObject selected(memory.get(), copy.get());
        tk::win32::WindowDc imageDc(image);
        BitBlt(memory.get(), 0, 0, 100, 100, imageDc.get(), 0, 0, SRCCOPY);
    }
    GetDIBits(memory.get(), copy.get(), 0, 100, pixels.screen.data(), &info, DIB_RGB_COLORS);
    // Finishes any GDI drawing still batched in this thread before the picture's bits are read.
    GdiFlush();
    GetDIBits(memory.get(), picture, 0, 100, pixels.picture.data(), &info, DIB_RGB_COLORS);
    return pixels;
}

TEST_F(MeterProgram, NeedlesLandOnTheirEndPixels) {
    struct Frame {
        float level;  // both channels, in percent
        // Right comes before left in the initialisers. At 50 percent both needles lie flat, 45
        // pixels from the pivot at (50, 50): (95, 50) and (5, 50). At 0 they point down and at 100
        // up.
        POINT right, left;
    };
    // Rising levels, so each frame shows its level at once (falling ones ease down).
    const Frame frames[] = {
        {0, {72, 89}, {28, 89}},
        {10, {80, 83}, {20, 83}},
        {50, {95, 50}, {5, 50}},
        {100, {72, 11}, {27, 11}},
    };
    run([&] {
        ASSERT_NE(meter, nullptr);
        tk::win32::UniqueRegion disc(CreateRectRgn(0, 0, 0, 0));
        ASSERT_NE(GetWindowRgn(form(), disc.get()), ERROR);
        for (const Frame& frame : frames) {
            SCOPED_TRACE(testing::Message() << "level " << frame.level);
            meter->pushReading({frame.level / 100.0f, frame.level / 100.0f});
            // The ticks let the timer fetch the reading and draw it into the picture; the short
            // pump after them lets the paint reach the screen, which the onScreen() checks need.
            waitForTicks(3);
            pumpMessages(50);
            ASSERT_NE(toolkit.image->pictureBitmap(), nullptr);
            const DialPixels pixels = readDial(image(), toolkit.image->pictureBitmap());
            // These values are 0xRRGGBB, not COLORREF, so 0x0000FF is the blue of the right
            // needle; the left one is black.
            EXPECT_EQ(pixels.inPicture(frame.right.x, frame.right.y), 0x0000FFu);
            EXPECT_EQ(pixels.inPicture(frame.left.x, frame.left.y), 0x000000u);
            // The left needle is drawn last, so it covers the pivot.
            EXPECT_EQ(pixels.inPicture(50, 50), 0x000000u);
            EXPECT_EQ(pixels.onScreen(frame.right.x, frame.right.y), 0x0000FFu);
            EXPECT_EQ(pixels.onScreen(frame.left.x, frame.left.y), 0x000000u);
            // The face is shown 1:1: a point of the right needle's pale field, away from the
            // needles and captions.
            EXPECT_EQ(pixels.onScreen(70, 40), 0xFFF0F0u);
            // Inside the disc the screen shows the picture exactly; outside it shows nothing of ours.
            int differing = 0;
            // Counts the differences instead of expecting each pixel, so a shifted picture gives
            // one number rather than thousands of failures. The region test leaves out the
            // corners, where other windows may show through.
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 100; ++x)
                    if (PtInRegion(disc.get(), x, y) && pixels.onScreen(x, y) != pixels.inPicture(x, y)) ++differing;
            EXPECT_EQ(differing, 0) << "pixels of the disc that differ from the picture";
        }
    });
}

TEST_F(MeterProgram, HelpWindowIsModalOwnedAndFollowsTheMeter) {
    bool looked = false;
    run([&] {
        // Queued before the menu opens, since choosing help does not return until the help window
        // is closed: these checks run from within its modal loop, and their last act is to close
        // it.
        runSoon(
            [&] {
                looked = true;
                ASSERT_NE(toolkit.textWindow, nullptr);
                HWND help = toolkit.textWindow->hwnd();
                EXPECT_TRUE(IsWindowVisible(help));
                EXPECT_TRUE(toolkit.textWindow->modal());
                EXPECT_FALSE(IsWindowEnabled(form()));
                EXPECT_EQ(GetWindow(help, GW_OWNER), form());

                const LONG style = GetWindowLongW(help, GWL_STYLE);
                // Comparing with the full mask demands all four bits; a plain truth test would be
                // content with one.
                EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
                          WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
                EXPECT_FALSE(style & WS_THICKFRAME);
                RECT client{};
                GetClientRect(help, &client);
                // A client rectangle starts at (0, 0), so right and bottom are the width and the
                // height.
                EXPECT_EQ(client.right, 550);
                EXPECT_EQ(client.bottom, 699);

                HWND edit = toolkit.textWindow->editControl();
                const LONG editStyle = GetWindowLongW(edit, GWL_STYLE);
                const LONG wanted = ES_READONLY | ES_MULTILINE | WS_VSCROLL | WS_HSCROLL | ES_AUTOHSCROLL;
                EXPECT_EQ(editStyle & wanted, wanted);
                EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
                EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 35);
                // EM_GETLINE expects the buffer's capacity in its first word, here 63, and adds no
                // terminator. That is why the string below is built from the returned length.
                wchar_t line[64] = {};
                *reinterpret_cast<WORD*>(line) = ARRAYSIZE(line) - 1;
                const LRESULT length = SendMessageW(edit, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line));
                EXPECT_EQ(std::wstring(line, static_cast<std::size_t>(length)), L"Ondravelt V1.2");
                LOGFONTW font{};
                GetObjectW(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)), sizeof font, &font);
                EXPECT_STREQ(font.lfFaceName, L"Tahoma");
                // A negative height measures the characters themselves, without the font's
                // internal leading: 13 pixels.
                EXPECT_EQ(font.lfHeight, -13);

                // The meter keeps ticking, and the tray keeps working: minimising the meter hides
                // the window it owns, restoring it brings it back.
                waitForTicks(3);
                trayMouse(WM_LBUTTONDOWN);
                EXPECT_TRUE(pumpUntil([&] { return iconic() && !IsWindowVisible(help); }));
                trayMouse(WM_LBUTTONDOWN);
                EXPECT_TRUE(pumpUntil([&] { return !iconic() && IsWindowVisible(help); }));

                // Posted, not sent, so that this callback has returned before the help window
                // begins to close.
                PostMessageW(help, WM_CLOSE, 0, 0);
            },
            300);
        // Comes back only after the help window was closed, so the lines below see the state after
        // the modal loop.
        withMenu([&] { rightClickDial(); }, [](HMENU) { chooseByKey(L'v'); });

        EXPECT_TRUE(looked);
        HWND help = toolkit.textWindow->hwnd();
        ASSERT_NE(help, nullptr) << "closing must only hide the help window";
        EXPECT_FALSE(IsWindowVisible(help));
        EXPECT_FALSE(toolkit.textWindow->modal());
        EXPECT_TRUE(IsWindowEnabled(form()));
    });
}

TEST_F(MeterProgram, ExitFromTheTrayMenuWhileHelpIsOpenEndsTheProgram) {
    seedPosition(150, 250);
    bool chose = false;
    run([&] {
        // The callback opens the tray menu while help's modal loop is running. Choosing exit there
        // has to end that loop too, or the outer withMenu() below would never return.
        runSoon(
            [&] {
                withMenu([&] { trayMouse(WM_RBUTTONUP); }, [&](HMENU) {
                    chose = true;
                    chooseByKey(L'x');
                });
            },
            300);
        withMenu([&] { rightClickDial(); }, [](HMENU) { chooseByKey(L'v'); });
        EXPECT_TRUE(chose);
        // The steps are still running here: the request to quit is already made, but the program
        // stores its place and ends only after they return.
        EXPECT_TRUE(toolkit.quitRequested);
    });
    EXPECT_EQ(storedValue(L"top"), 150);
    EXPECT_EQ(storedValue(L"left"), 250);
}

TEST_F(MeterProgram, AnUnwritableSettingsFileIsReportedAndTheMeterKeepsRunning) {
    // Root writes wherever it likes under Wine, whatever the permissions: a folder where the file
    // should be makes every write fail.
    const std::filesystem::path blocked = dir.path() / L"Ondravelt.ini";
    std::filesystem::create_directory(blocked);

    struct Box {
        bool seen = false;
        std::wstring title, text;
    };
    // Must be called before the message that brings up the box, because that send blocks until the
    // box is answered. The Box is held by reference and has to outlive the callback; if no dialog
    // is found, `seen` stays false and the test reports it.
    auto answerBox = [](Box& box) {
        runSoon([&box] {
            // #32770 is the window class of system dialogs, message boxes included.
            HWND window = FindWindowW(L"#32770", nullptr);
            if (!window) return;
            box.seen = true;
            wchar_t text[1024] = {};
            GetWindowTextW(window, text, ARRAYSIZE(text));
            box.title = text;
            // A message box gives its text control the id 0xFFFF.
            GetDlgItemTextW(window, 0xFFFF, text, ARRAYSIZE(text));
            box.text = text;
            // Acts as a press of OK; it ends the box and lets the blocked send return to the test.
            SendMessageW(window, WM_COMMAND, IDOK, 0);
        }, 300);
    };
    const std::wstring expectedText = wide(toolkit.settingsPath) + L" に書き込めません.";

    run([&] {
        Box onClose;
        answerBox(onClose);
        SendMessageW(form(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(onClose.seen);
        EXPECT_EQ(onClose.title, title());
        EXPECT_EQ(onClose.text, expectedText);
        // A failed write cancels the close: the program has not asked to quit, its window is still
        // there and the timer still runs.
        EXPECT_FALSE(toolkit.quitRequested);
        EXPECT_TRUE(IsWindowVisible(form()));
        waitForTicks(3);

        // A log-off asks the same question and is refused.
        Box onLogOff;
        answerBox(onLogOff);
        EXPECT_EQ(SendMessageW(form(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
        EXPECT_TRUE(onLogOff.seen);
        EXPECT_EQ(onLogOff.text, expectedText);

        // With the empty folder gone the name is free for a file, so the same question is now
        // answered with TRUE. The place is written during the question itself, which is why it can
        // be read back while the program still runs.
        std::filesystem::remove(blocked);
        EXPECT_EQ(SendMessageW(form(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
        EXPECT_EQ(storedValue(L"top"), 100);
    });
    EXPECT_EQ(storedValue(L"left"), 100);
}

}  // namespace
