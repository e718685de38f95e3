/*
 * Reads and writes 32-bit integers as text in a settings file that the toolkit opens. Reading
 * passes the text through parseIniInteger(); writing turns a refused write into a WriteError. Two
 * helpers build the error message and swap a path's extension.
 */
#include "settings/ini_file.h"

#include <optional>

#include "settings/ini_integer.h"

namespace settings {

std::string cannotWriteMessage(const std::string& fileName) {
    return fileName + " に書き込めません";
}

std::string changeFileExt(const std::string& path, const std::string& ext) {
    const std::size_t nameStart = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    // A dot counts only after the last separator: "/a.b/meter" with ".ini" becomes
    // "/a.b/meter.ini", not "/a.ini".
    const bool hasExtension = dot != std::string::npos && (nameStart == std::string::npos || dot > nameStart);
    return (hasExtension ? path.substr(0, dot) : path) + ext;
}

TIniFile::TIniFile(tk::Toolkit& toolkit, const std::string& fileName)
    : file_(toolkit.openSettingsFile(fileName)) {}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, std::int32_t fallback) {
    // Text that is not a valid integer is treated like a missing value and gives `fallback`, with
    // no error raised.
    const std::optional<std::int32_t> value = parseIniInteger(file_->readString(section, key, ""));
    return value ? *value : fallback;
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value) {
    if (!file_->writeString(section, key, std::to_string(value)))
        throw WriteError(cannotWriteMessage(file_->fileName()));
}

}  // namespace settings
