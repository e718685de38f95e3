// A settings file as the position store uses it: integers under a section and a key, read with a
// default and written as decimal text. Opening only remembers the name; the platform does the rest.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "toolkit/settings_file.h"
#include "toolkit/toolkit.h"

namespace settings {

// Raised when a value cannot be written; the message names the file's full path.
class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "%s に書き込めません" filled with the path.
std::string cannotWriteMessage(const std::string& fileName);

// The path with its last extension replaced by `ext` (".ini"); a name without one gets it appended.
std::string changeFileExt(const std::string& path, const std::string& ext);

class TIniFile {
public:
    TIniFile(tk::Toolkit& toolkit, const std::string& fileName);

    std::int32_t ReadInteger(const std::string& section, const std::string& key, std::int32_t fallback);
    // Throws WriteError when the value could not be written.
    void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);

private:
    std::unique_ptr<tk::SettingsFile> file_;
};

}  // namespace settings
