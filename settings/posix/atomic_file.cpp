// Whole-file reads and temporary-file-and-rename writes, with every descriptor owned.
#include "settings/posix/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

namespace settings::posix {
namespace {

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now and reports the result: close() is where some file systems report a failed write.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }
    void release() { path_.clear(); }

private:
    std::string path_;
};

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool fail(std::string* error, const std::string& what, int err) {
    if (error) *error = what + ": " + std::strerror(err);
    return false;
}

bool makeFolders(const std::string& folder, std::string* error) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? true : fail(error, folder, ENOTDIR);
    }
    if (errno != ENOENT) return fail(error, folder, errno);
    const std::string parent = parentOf(folder);
    if (parent != folder && !makeFolders(parent, error)) return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(error, folder, errno);
    return true;
}

bool writeAll(int fd, const std::string& contents) {
    const char* p = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Temporary files are "<file>.tmp" and six random letters or digits.
constexpr const char* kTemporaryMark = ".tmp";

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// A write killed between making its temporary file and the rename leaves that file behind. No
// read looks at it; the next write clears such files away once they are older than any write
// takes, so that the temporary file of another instance's write in progress stays.
void removeStaleTemporaries(const std::string& folder, const std::string& path) {
    constexpr std::time_t kStaleAfterSeconds = 60;
    const std::string prefix = path.substr(path.rfind('/') + 1) + kTemporaryMark;
    constexpr std::size_t kRandomPart = 6;  // mkostemp's XXXXXX
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + kRandomPart || name.compare(0, prefix.size(), prefix) != 0) continue;
        if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; })) {
            continue;
        }
        const std::string stale = folder + "/" + name;
        struct stat st {};
        if (::lstat(stale.c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > kStaleAfterSeconds) {
            ::unlink(stale.c_str());
        }
    }
}

mode_t newFileMode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

ReadResult readWholeFile(const std::string& path, std::string& contents) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return (errno == ENOENT || errno == ENOTDIR) ? ReadResult::Missing : ReadResult::Failed;
    contents.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n == 0) return ReadResult::Ok;
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadResult::Failed;
        }
        contents.append(buffer, static_cast<std::size_t>(n));
    }
}

bool writeFileAtomically(const std::string& path, const std::string& contents, std::string* error) {
    const std::string folder = parentOf(path);
    if (!makeFolders(folder, error)) return false;

    std::vector<char> name(path.begin(), path.end());
    for (char c : std::string(kTemporaryMark) + "XXXXXX") name.push_back(c);
    name.push_back('\0');
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) return fail(error, path, errno);
    TemporaryFile temporary(name.data());

    if (::fchmod(fd.get(), newFileMode(path)) != 0) return fail(error, temporary.path(), errno);
    if (!writeAll(fd.get(), contents)) return fail(error, temporary.path(), errno);
    // Without the flush a crash right after the rename can leave an empty file on ext4 and others.
    if (::fsync(fd.get()) != 0) return fail(error, temporary.path(), errno);
    if (!fd.close()) return fail(error, temporary.path(), errno);
    if (::rename(temporary.path().c_str(), path.c_str()) != 0) return fail(error, path, errno);
    temporary.release();

    // Make the rename itself durable; the new contents are in place whatever this returns.
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
    removeStaleTemporaries(folder, path);
    return true;
}

}  // namespace settings::posix
