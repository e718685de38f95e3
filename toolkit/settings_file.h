// The platform's part of a settings (ini) file: strings under a section and a key.
#pragma once

#include <string>

namespace tk {

constexpr std::size_t kSettingsValueMaxChars = 2048;

class SettingsFile {
public:
    virtual ~SettingsFile() = default;

    virtual const std::string& fileName() const = 0;
    // The value as text, cut to kSettingsValueMaxChars - 1 characters; `fallback` when the file,
    // the section or the key is missing.
    virtual std::string readString(const std::string& section, const std::string& key,
                                   const std::string& fallback) = 0;
    // Creates the file and the section when needed. False when the value could not be written.
    virtual bool writeString(const std::string& section, const std::string& key, const std::string& value) = 0;
};

}  // namespace tk
