// Settings file reads and writes through IniDocument and the atomic writer.
#include "settings/posix/posix_settings_file.h"

#include "settings/ini_document.h"
#include "settings/posix/atomic_file.h"

namespace settings::posix {
namespace {

// Cuts UTF-8 text to at most `maxChars` characters without splitting one.
std::string cutToChars(const std::string& text, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Continuation bytes (10xxxxxx) are not counted, so the cut falls just before a
        // character's first byte: "aéb" cut to 2 characters keeps 3 bytes.
        if ((byte & 0xC0) != 0x80) {
            if (chars == maxChars) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

}  // namespace

std::string PosixSettingsFile::readString(const std::string& section, const std::string& key,
                                        const std::string& fallback) {
    std::string text;
    if (readWholeFile(fileName_, text) != ReadResult::Ok) return fallback;
    const auto value = IniDocument::parse(text).value(section, key);
    // Only a stored value is cut; the fallback comes back at its full length.
    return value ? cutToChars(*value, tk::kSettingsValueMaxChars - 1) : fallback;
}

bool PosixSettingsFile::writeString(const std::string& section, const std::string& key, const std::string& value) {
    std::string text;
    // A missing file does not stop the first write, since the writer creates it and its folders.
    if (readWholeFile(fileName_, text) == ReadResult::Failed) return false;
    IniDocument doc = IniDocument::parse(text);
    // A refused value returns before anything reaches the disk, so the file stays as it was.
    if (!doc.setValue(section, key, value)) return false;
    return writeFileAtomically(fileName_, doc.serialize());
}

std::string settingsPathFor(const std::string& programName, const char* xdgConfigHome, const char* home,
                            const std::string& passwordHome) {
    std::string base;
    if (xdgConfigHome && xdgConfigHome[0] == '/') {
        base = xdgConfigHome;
    } else {
        base = (home && home[0]) ? std::string(home) : passwordHome;
        base += "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    // With a base of /cfg/ and a program called vu this gives /cfg/vu/vu.ini.
    return base + "/" + programName + "/" + programName + ".ini";
}

std::string programNameOf(const std::string& exePath) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    std::string name = exePath.substr(exePath.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    // A dot in first place starts no extension: .vu stays whole, while a.b.exe becomes a.b.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

}  // namespace settings::posix
