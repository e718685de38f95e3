// The order in which a settings write reaches the disk. A kill loses nothing the kernel holds, so
// only the order of the calls can show a missing flush: the atomic writer's write, fsync and
// rename calls are routed here by the linker (-Wl,--wrap), noted, and passed on.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "settings/posix/atomic_file.h"

namespace {

std::vector<std::string>* noted = nullptr;  // while a test listens

std::string pathOf(int fd) {
    char link[PATH_MAX] = {};
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : "fd " + std::to_string(fd);
}

void note(const std::string& call) {
    if (noted) noted->push_back(call);
}

}  // namespace

extern "C" {
ssize_t __real_write(int fd, const void* data, size_t bytes);
int __real_fsync(int fd);
int __real_rename(const char* from, const char* to);

ssize_t __wrap_write(int fd, const void* data, size_t bytes) {
    note("write " + pathOf(fd));
    return __real_write(fd, data, bytes);
}
int __wrap_fsync(int fd) {
    note("fsync " + pathOf(fd));
    return __real_fsync(fd);
}
int __wrap_rename(const char* from, const char* to) {
    note("rename " + std::string(from) + " " + to);
    return __real_rename(from, to);
}
}

namespace {

TEST(AtomicWrite, FlushesTheTemporaryFileBeforeTheRenameAndTheFolderAfterIt) {
    char name[] = "/tmp/ondravelt-write-order.XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const std::string folder = std::filesystem::canonical(name).string();
    const std::string path = folder + "/ondravelt.ini";

    std::vector<std::string> calls;
    noted = &calls;
    const bool written = settings::posix::writeFileAtomically(path, "[mainform]\ntop=1\n");
    noted = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    ASSERT_TRUE(written);

    // Paths by their part; the temporary file's name ends in six random characters.
    const auto part = [&](const std::string& word) -> std::string {
        if (word == path) return "FILE";
        if (word == folder) return "FOLDER";
        if (word.size() == path.size() + 10 && word.compare(0, path.size() + 4, path + ".tmp") == 0) return "TEMPORARY";
        return word;
    };
    for (std::string& call : calls) {
        std::istringstream words(call);
        std::string word;
        call.clear();
        while (words >> word) call += (call.empty() ? "" : " ") + part(word);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"write TEMPORARY", "fsync TEMPORARY", "rename TEMPORARY FILE",
                                               "fsync FOLDER"}));
}

}  // namespace
