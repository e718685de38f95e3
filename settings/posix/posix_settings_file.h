// The settings file on Linux: our own ini reader and writer over a file that is replaced atomically.
#pragma once

#include <string>

#include "toolkit/settings_file.h"

namespace settings::posix {

// Every call reads the file afresh, as the private-profile functions do, so nothing is cached
// between the reads at start-up and the writes at exit.
class PosixSettingsFile final : public tk::SettingsFile {
public:
    explicit PosixSettingsFile(std::string fileName) : fileName_(std::move(fileName)) {}

    const std::string& fileName() const override { return fileName_; }
    std::string readString(const std::string& section, const std::string& key, const std::string& fallback) override;
    // A file that exists but cannot be read is never overwritten: its other contents would be lost.
    bool writeString(const std::string& section, const std::string& key, const std::string& value) override;

private:
    std::string fileName_;
};

// The settings path for a program called `programName`: $XDG_CONFIG_HOME/<program>/<program>.ini,
// where an unset, empty or relative XDG_CONFIG_HOME means $HOME/.config. `home` is used when
// HOME is unset too (the password database's home folder).
std::string settingsPathFor(const std::string& programName, const char* xdgConfigHome, const char* home,
                            const std::string& passwordHome);

// The program name from an executable path: its file name, the last extension removed.
std::string programNameOf(const std::string& exePath);

}  // namespace settings::posix
