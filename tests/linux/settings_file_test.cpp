// The settings file on Linux: where it lives, how it is read and written, and that a failed write
// leaves the old file whole.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "settings/posix/atomic_file.h"
#include "settings/posix/posix_settings_file.h"

namespace {

using namespace settings::posix;

// These tests run the settings code against real files in a folder under /tmp that each test makes
// for itself and that goes away with the test. They place content with spit and check it with
// slurp, past the code under test, while entries shows which names a write left behind.
// PosixSettingsFile is tested through its reads and writes of single values, writeFileAtomically
// through whole contents, file modes and a write that breaks off. The path rules are plain
// functions of their arguments, so their test touches neither disk nor environment.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp writes the chosen name over the six X's, so it needs a writable array and not a
        // string literal.
        char name[] = "/tmp/ondravelt-settings-test.XXXXXX";
        path_ = ::mkdtemp(name);
    }
    // The overload with an error code does not report a failed removal by throwing, which a
    // destructor must not do.
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

    // `sub` is appended as it stands and so has to start with a slash. A folder that cannot be
    // opened gives an empty list, and the names come in readdir's order, which is not sorted.
    std::vector<std::string> entries(const std::string& sub = "") const {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir((path_ + sub).c_str())) {
            while (const dirent* e = ::readdir(dir)) {
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            }
            ::closedir(dir);
        }
        return names;
    }

private:
    std::string path_;
};

// Line ends come back as stored, so CRLF can be checked. A file that cannot be opened gives the
// same empty string as an empty one.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the next line runs.
void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(SettingsLocation, FollowsXdgConfigHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/x/conf", "/home/u", "/x/conf/ondravelt/ondravelt.ini"},
        {"/x/conf/", "/home/u", "/x/conf/ondravelt/ondravelt.ini"},
        {nullptr, "/home/u", "/home/u/.config/ondravelt/ondravelt.ini"},
        {"", "/home/u", "/home/u/.config/ondravelt/ondravelt.ini"},
        {"relative/conf", "/home/u", "/home/u/.config/ondravelt/ondravelt.ini"},  // not absolute: ignored
        {nullptr, nullptr, "/var/lib/u/.config/ondravelt/ondravelt.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The last argument is the home folder of last resort; it is passed in every case, so the
        // rows with a home also show that home comes first.
        EXPECT_EQ(settingsPathFor("ondravelt", c.xdg, c.home, "/var/lib/u"), c.expected);
    }
    EXPECT_EQ(programNameOf("/usr/bin/ondravelt"), "ondravelt");
    // Only the last dot of the file name counts: the one in the folder x.y is left alone.
    EXPECT_EQ(programNameOf("/opt/x.y/meter.bin"), "meter");
    // A leading dot starts no extension, or the name would come out empty.
    EXPECT_EQ(programNameOf("/opt/.hidden"), ".hidden");
}

TEST(SettingsFile, WritesCreateFoldersAndFileAndReadBack) {
    TempFolder tmp;
    // Neither folder exists yet, so the first write has to make two levels.
    PosixSettingsFile ini(tmp.path() + "/config/ondravelt/ondravelt.ini");
    EXPECT_EQ(ini.readString("mainform", "top", "fallback"), "fallback");
    EXPECT_TRUE(tmp.entries().empty());  // reading creates nothing

    ASSERT_TRUE(ini.writeString("mainform", "top", "310"));
    ASSERT_TRUE(ini.writeString("mainform", "left", "640"));
    EXPECT_EQ(slurp(ini.fileName()), "[mainform]\ntop=310\nleft=640\n");
    // Section and key are found whatever their case, though the file keeps the spelling it was
    // written with.
    EXPECT_EQ(ini.readString("MAINFORM", "Left", "x"), "640");
    EXPECT_EQ(ini.readString("mainform", "width", "x"), "x");
    EXPECT_EQ(tmp.entries("/config/ondravelt"), std::vector<std::string>{"ondravelt.ini"});  // no temporaries left

    struct stat st {};
    ASSERT_EQ(::stat((tmp.path() + "/config/ondravelt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SettingsFile, KeepsOtherContentAndCutsLongValues) {
    TempFolder tmp;
    const std::string path = tmp.path() + "/ondravelt.ini";
    spit(path, "; kept\r\n[other]\r\nx=1\r\n[mainform]\r\ntop=0x10\r\nleft=" + std::string(3000, '7') + "\r\n");
    PosixSettingsFile ini(path);
    // A read hands out at most 2047 characters, here of 3000.
    EXPECT_EQ(ini.readString("mainform", "left", "").size(), 2047u);
    EXPECT_EQ(ini.readString("mainform", "top", ""), "0x10");

    ASSERT_TRUE(ini.writeString("mainform", "top", "-20"));
    // Only the value of top changes. The CRLF line ends stay, and left keeps all 3000 digits, so a
    // write must not pass other values through the cut that reads make.
    EXPECT_EQ(slurp(path), "; kept\r\n[other]\r\nx=1\r\n[mainform]\r\ntop=-20\r\nleft=" + std::string(3000, '7') + "\r\n");

    // Cut by characters, never in the middle of one.
    spit(path, "[mainform]\ntop=" + std::string(2046, 'a') + "\xE3\x81\x82\xE3\x81\x82\n");
    // 2046 letters and two three-byte characters make 2048 characters. The 2047th is the first of
    // the two, so 2049 bytes come back; a cut at 2047 bytes would have split it.
    EXPECT_EQ(ini.readString("mainform", "top", ""), std::string(2046, 'a') + "\xE3\x81\x82");
}

TEST(SettingsFile, WriteFailsWhereNoFileCanBe) {
    TempFolder tmp;
    // A folder where the file should be: it can be neither read nor replaced (root ignores modes).
    const std::string asFolder = tmp.path() + "/ondravelt.ini";
    ASSERT_EQ(::mkdir(asFolder.c_str(), 0700), 0);
    EXPECT_FALSE(PosixSettingsFile(asFolder).writeString("mainform", "top", "1"));
    // A file where a folder should be.
    const std::string underFile = tmp.path() + "/plain/ondravelt.ini";
    // Must exist before the write below, which would otherwise create a folder of that name and
    // succeed.
    spit(tmp.path() + "/plain", "x");
    EXPECT_FALSE(PosixSettingsFile(underFile).writeString("mainform", "top", "1"));
    EXPECT_EQ(PosixSettingsFile(underFile).readString("mainform", "top", "d"), "d");
    EXPECT_EQ(tmp.entries().size(), 2u);  // nothing else appeared
}

TEST(AtomicWrite, AFullDiskLeavesTheOldFileWhole) {
    TempFolder tmp;
    const std::string path = tmp.path() + "/ondravelt.ini";
    const std::string old = "[mainform]\ntop=1\nleft=2\n";
    spit(path, old);

    // A file size limit makes write() fail part-way, as a full disk would.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // write() return an error instead.
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit goes down: an unprivileged process could not raise the hard one again.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    // The result is kept and checked later, so that the limit and the signal handler are put back
    // before an assertion can fail.
    const bool written = writeFileAtomically(path, std::string(100000, 'x'), &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(slurp(path), old);
    EXPECT_EQ(tmp.entries(), std::vector<std::string>{"ondravelt.ini"});
}

TEST(AtomicWrite, ReplacesContentsAndKeepsTheFileMode) {
    TempFolder tmp;
    const std::string path = tmp.path() + "/ondravelt.ini";
    spit(path, "old");
    // 0640 is neither mkstemp's 0600 nor the 0644 of a new file under the common umask 022, so the
    // old file's mode has to be carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(writeFileAtomically(path, "new"));
    EXPECT_EQ(slurp(path), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(AtomicWrite, ClearsAwayTemporaryFilesOfKilledWritesOnly) {
    TempFolder tmp;
    const std::string path = tmp.path() + "/ondravelt.ini";
    // The times are set after the text is written, since writing would make the file new again.
    // The pair is access time, then modification time.
    const auto age = [&](const std::string& name, int seconds) {
        spit(tmp.path() + "/" + name, "[mainform]\ntop=");  // what a killed write leaves
        const timeval then[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
        ASSERT_EQ(::utimes((tmp.path() + "/" + name).c_str(), then), 0);
    };
    age("ondravelt.ini.tmpa1B2c3", 120);   // left by a kill two minutes ago
    age("ondravelt.ini.tmpZz9Yy8", 1);     // another instance's write in progress
    age("ondravelt.ini.backup", 120);  // the user's own, not ours
    age("other.ini.tmpa1B2c3", 120);

    ASSERT_TRUE(writeFileAtomically(path, "new"));
    std::vector<std::string> names = tmp.entries();
    std::sort(names.begin(), names.end());
    // Each leftover that stays fails one condition: too young, no temporary's name, or another
    // file's temporary.
    EXPECT_EQ(names, (std::vector<std::string>{"ondravelt.ini", "ondravelt.ini.backup", "ondravelt.ini.tmpZz9Yy8",
                                               "other.ini.tmpa1B2c3"}));
}

}  // namespace
