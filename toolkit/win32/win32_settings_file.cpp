/*
 * Reads and writes string values in an INI file through the private-profile API, converting text
 * to wide characters on the way in and back on reads. Windows looks for a name without a path in
 * its own directory, so callers need a full path to choose the location.
 */
#include "toolkit/win32/win32_settings_file.h"

#include <windows.h>

#include <vector>

#include "toolkit/win32/text_conversion.h"

namespace tk::win32 {

Win32SettingsFile::Win32SettingsFile(const std::string& fileName)
    : fileName_(fileName), wideFileName_(toWide(fileName)) {}

Win32SettingsFile::~Win32SettingsFile() {
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, wideFileName_.c_str());
}

std::string Win32SettingsFile::readString(const std::string& section, const std::string& key,
                                          const std::string& fallback) {
    std::vector<wchar_t> buffer(kSettingsValueMaxChars);
    const DWORD length =
        GetPrivateProfileStringW(toWide(section).c_str(), toWide(key).c_str(), toWide(fallback).c_str(), buffer.data(),
                                 static_cast<DWORD>(buffer.size()), wideFileName_.c_str());
    // The returned length leaves out the terminating null; a value too long for the buffer arrives
    // cut short, not as an error.
    return toUtf8(buffer.data(), static_cast<int>(length));
}

bool Win32SettingsFile::writeString(const std::string& section, const std::string& key, const std::string& value) {
    return WritePrivateProfileStringW(toWide(section).c_str(), toWide(key).c_str(), toWide(value).c_str(),
                                      wideFileName_.c_str()) != FALSE;
}

}  // namespace tk::win32
