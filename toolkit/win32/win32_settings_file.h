// The settings file through the system's private-profile functions.
#pragma once

#include <string>

#include "toolkit/settings_file.h"

namespace tk::win32 {

class Win32SettingsFile : public SettingsFile {
public:
    explicit Win32SettingsFile(const std::string& fileName);
    // Flushes the system's cached copy of the file.
    ~Win32SettingsFile() override;

    const std::string& fileName() const override { return fileName_; }
    std::string readString(const std::string& section, const std::string& key, const std::string& fallback) override;
    bool writeString(const std::string& section, const std::string& key, const std::string& value) override;

private:
    std::string fileName_;
    std::wstring wideFileName_;
};

}  // namespace tk::win32
