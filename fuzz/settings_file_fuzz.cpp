// Fuzzes the settings-file reader and writer: any file reads without harm, gives the position the
// parsing rules give, and writing the position back leaves a file that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "settings/ini_document.h"
#include "settings/ini_integer.h"
#include "settings/position_keys.h"

namespace {

int positionFrom(const settings::IniDocument& doc, const char* key) {
    const std::optional<std::string> text = doc.value(settings::kSettingsSection, key);
    const std::optional<std::int32_t> value = text ? settings::parseIniInteger(*text) : std::nullopt;
    return value ? *value : settings::kDefaultPosition;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    settings::IniDocument doc = settings::IniDocument::parse(text);
    check(doc.serialize() == text);

    const int top = positionFrom(doc, settings::kTopKey);
    const int left = positionFrom(doc, settings::kLeftKey);
    const std::optional<std::string> other = doc.value("other", "key");

    // What the meter does at exit: write both keys, then the next start reads them.
    const int newTop = top ^ 0x55;
    check(doc.setValue(settings::kSettingsSection, settings::kTopKey, std::to_string(newTop)));
    check(doc.setValue(settings::kSettingsSection, settings::kLeftKey, std::to_string(left)));
    const settings::IniDocument reread = settings::IniDocument::parse(doc.serialize());
    check(positionFrom(reread, settings::kTopKey) == newTop);
    check(positionFrom(reread, settings::kLeftKey) == left);
    check(reread.value("other", "key") == other);
    return 0;
}
