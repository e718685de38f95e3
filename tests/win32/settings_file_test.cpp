// The settings file through the system's private-profile functions: what the program writes is a
// plain ini file that Windows itself reads back, and a write that cannot happen says so.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "toolkit/win32/win32_settings_file.h"
#include "toolkit/win32/win32_toolkit.h"
#include "win32_test_support.h"

namespace {

using namespace wintest;
using tk::win32::Win32SettingsFile;

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SettingsFile : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(SettingsFile, WritesAnIniFileThatWindowsReadsBack) {
    // A folder name outside ASCII: the path crosses from UTF-8 to UTF-16 intact.
    const std::filesystem::path folder = dir.path() / L"設定";
    std::filesystem::create_directory(folder);
    const std::filesystem::path path = folder / L"Ondravelt.ini";
    {
        Win32SettingsFile file(utf8(path.wstring()));
        EXPECT_EQ(file.fileName(), utf8(path.wstring()));
        EXPECT_FALSE(std::filesystem::exists(path)) << "opening alone must not create the file";
        EXPECT_EQ(file.readString("mainform", "top", "none"), "none");
        EXPECT_TRUE(file.writeString("mainform", "top", "310"));
        EXPECT_TRUE(file.writeString("mainform", "left", "-640"));
        EXPECT_EQ(file.readString("mainform", "top", "none"), "310");
        EXPECT_EQ(file.readString("mainform", "left", "none"), "-640");
        EXPECT_EQ(file.readString("mainform", "right", "none"), "none");
        EXPECT_EQ(file.readString("other", "top", "none"), "none");
    }
    EXPECT_EQ(GetPrivateProfileIntW(L"mainform", L"top", 0, path.c_str()), 310u);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(L"mainform", L"left", 0, path.c_str())), -640);
    EXPECT_EQ(fileText(path), "[mainform]\r\ntop=310\r\nleft=-640\r\n");
}

TEST_F(SettingsFile, ReadsWhatIsThereAsText) {
    const std::filesystem::path path = dir.path() / L"Ondravelt.ini";
    const std::string longValue(3000, '7');
    {
        std::ofstream out(path, std::ios::binary);
        out << "[mainform]\r\ntop= 0x1F \r\nleft=\r\nwide=" << longValue << "\r\n";
    }
    Win32SettingsFile file(utf8(path.wstring()));
    struct Case {
        const char* key;
        std::string expected;
    };
    // The system trims the spaces around a value; an empty value is a value, not a missing key;
    // the buffer holds 2048 characters with the terminator.
    const Case cases[] = {{"top", "0x1F"}, {"left", ""}, {"wide", std::string(2047, '7')}, {"gone", "100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(file.readString("mainform", c.key, "100"), c.expected);
    }
}

TEST_F(SettingsFile, AWriteThatCannotHappenFails) {
    // Root writes anywhere under Wine whatever the permissions, so a folder takes the file's place.
    const std::filesystem::path path = dir.path() / L"Ondravelt.ini";
    std::filesystem::create_directory(path);
    Win32SettingsFile file(utf8(path.wstring()));
    EXPECT_FALSE(file.writeString("mainform", "top", "1"));
    EXPECT_EQ(file.readString("mainform", "top", "default"), "default");
}

TEST(Toolkit, KnowsItsExecutableAndMonitors) {
    tk::win32::Win32Toolkit toolkit;
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    EXPECT_EQ(toolkit.exePath(), utf8(module));
    const std::string settings = toolkit.settingsFilePath();
    ASSERT_GE(settings.size(), 4u);
    EXPECT_EQ(settings, toolkit.exePath().substr(0, toolkit.exePath().rfind('.')) + ".ini");

    const auto monitors = toolkit.monitors();
    ASSERT_EQ(monitors.size(), static_cast<std::size_t>(GetSystemMetrics(SM_CMONITORS)));
    // The primary monitor's full rectangle, taskbar included.
    bool primaryFound = false;
    for (const auto& monitor : monitors)
        if (monitor.left == 0 && monitor.top == 0) {
            primaryFound = true;
            EXPECT_EQ(monitor.width, GetSystemMetrics(SM_CXSCREEN));
            EXPECT_EQ(monitor.height, GetSystemMetrics(SM_CYSCREEN));
        }
    EXPECT_TRUE(primaryFound);
}

}  // namespace
