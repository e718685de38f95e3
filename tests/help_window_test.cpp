// The version and help window's text and set-up.
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "help/help_text.h"
#include "help/unit2.h"
#include "ondravelt_version.h"
#include "toolkit/headless/headless_toolkit.h"

TEST(HelpWindow, ShowsTheFixedTextInAFixedReadOnlyWindowOwnedByTheMeter) {
    tk::headless::HeadlessToolkit toolkit;
    auto owner = toolkit.createForm({"Form1", 868, 751});
    help::TForm2 form2(toolkit, *owner);

    // Every line as the window shows it. Three carry texts of our own: the contact address and
    // the ownership notice (anything but empty) and the first history line (its fixed beginning).
    enum Kind { kExact, kOwnText, kBeginsWith };
    struct Line {
        Kind kind;
        const char* text;
    };
    const Line kLines[] = {
        {kExact, "Ondravelt V1.2"},
        {kExact, ""},
        {kExact, "【ソフトの概要】"},
        {kExact, "WindowsのVU音量(R・L)を、アナログの針でリアルタイムに表示するソフトです。"},
        {kExact, ""},
        {kExact, "【作者への連絡先】"},
        {kOwnText, nullptr},
        {kExact, ""},
        {kExact, "【取り扱い種別】"},
        {kExact, "フリーソフト"},
        {kExact, ""},
        {kExact, "【動作環境】"},
        {kExact, "Windows11で動作確認しています。"},
        {kExact, ""},
        {kExact, "【インストール・アンインストール方法】"},
        {kExact, "任意のフォルダにOndravelt.exeを置いて実行するだけです。"},
        {kExact, "レジストリは変更しません。"},
        {kExact, "いらなくなったら、そのフォルダごと削除すればOKです。"},
        {kExact, ""},
        {kOwnText, nullptr},
        {kExact, ""},
        {kExact, "【使用方法】"},
        {kExact, "Ondravelt.exeを起動すると円形状のフォームが表示され、VU音量(左右チャンネル)を"},
        {kExact, "右側半円ではリアルタイムにR音量を右下から反時計回りに、左側半円ではリアルタイム"},
        {kExact, "にL音量を左下から時計回りに針で表示します。"},
        {kExact, "フォームのドラッグでOndraveltを移動できます。"},
        {kExact, "フォームまたはタスクトレイアイコンの右クリックポップアップメニューが表示され、"},
        {kExact, "常に前面表示、最小化、バージョン＆ヘルプ、VUメーターの終了を選ぶことができます。"},
        {kExact, "タスクトレイアイコンのクリックでフォームの表示／非表示ができます。"},
        {kExact, ""},
        {kExact, "【変更履歴】"},
        {kBeginsWith, "2024/09/25 V1.0 初回原型"},
        {kExact, "2024/09/26 V1.1 針の動きをVU音量が下がる時に滑らかにした。"},
        {kExact, "2024/09/30 V1.2 Ondravelt.exeのアイコンをタスクバーに非表示、タスクトレイに"},
        {kExact, "表示にした。"},
    };
    const auto& lines = form2.Memo1();
    ASSERT_EQ(lines.size(), std::size(kLines));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        const Line& want = kLines[i];
        switch (want.kind) {
            case kExact: EXPECT_EQ(lines[i], want.text); break;
            case kOwnText: EXPECT_FALSE(lines[i].empty()); break;
            case kBeginsWith: EXPECT_EQ(lines[i].rfind(want.text, 0), 0u) << lines[i]; break;
        }
    }

    const auto& options = toolkit.textWindow->options();
    EXPECT_EQ(options.caption, "Ondravelt");
    EXPECT_EQ(options.clientWidth, 550);
    EXPECT_EQ(options.clientHeight, 699);
    EXPECT_EQ(options.lines, lines);
    EXPECT_EQ(&toolkit.textWindow->owner(), owner.get());
    EXPECT_FALSE(form2.Visible());
}

// The window's first line is fixed text, the packages' version comes from the build: a release
// with a new version must not go out with the old one in its help window.
TEST(HelpWindow, FirstLineNamesTheBuildsVersion) {
    const std::string version =
        std::to_string(ONDRAVELT_VERSION_MAJOR) + "." + std::to_string(ONDRAVELT_VERSION_MINOR);
    EXPECT_EQ(help::helpLines().front(), "Ondravelt V" + version);
}
