// The version and help window's text and set-up.
#include <gtest/gtest.h>

#include "help/unit2.h"
#include "toolkit/headless/headless_toolkit.h"

TEST(HelpWindow, ShowsTheFixedTextInAFixedReadOnlyWindowOwnedByTheMeter) {
    tk::headless::HeadlessToolkit toolkit;
    auto owner = toolkit.createForm({"Form1", 868, 751});
    help::TForm2 form2(toolkit, *owner);

    const auto& lines = form2.Memo1();
    ASSERT_EQ(lines.size(), 35u);
    EXPECT_EQ(lines[0], "Ondravelt V1.2");
    EXPECT_EQ(lines[3], "WindowsのVU音量(R・L)を、アナログの針でリアルタイムに表示するソフトです。");
    EXPECT_EQ(lines[12], "Windows11で動作確認しています。");
    EXPECT_EQ(lines[31].rfind("2024/09/25 V1.0 初回原型", 0), 0u);
    EXPECT_EQ(lines[34], "表示にした。");
    for (int empty : {1, 4, 7, 10, 13, 18, 20, 29}) EXPECT_EQ(lines[empty], "") << "line " << empty + 1;

    const auto& options = toolkit.textWindow->options();
    EXPECT_EQ(options.caption, "Ondravelt");
    EXPECT_EQ(options.clientWidth, 550);
    EXPECT_EQ(options.clientHeight, 699);
    EXPECT_EQ(options.lines, lines);
    EXPECT_EQ(&toolkit.textWindow->owner(), owner.get());
    EXPECT_FALSE(form2.Visible());
}
