// Fuzzes the settings-file reader and writer: any file reads without harm, gives the position the
// parsing rules give, and writing the position back leaves a file that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "settings/ini_integer.h"
#include "settings/ini_document.h"

namespace {

int positionFrom(const tk::IniDocument& doc, const char* key) {
    const std::optional<std::string> text = doc.value("mainform", key);
    const std::optional<std::int32_t> value = text ? help::parseIniInteger(*text) : std::nullopt;
    return value ? *value : 100;
}

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tk::IniDocument doc = tk::IniDocument::parse(text);
    check(doc.serialize() == text);

    const int top = positionFrom(doc, "top");
    const int left = positionFrom(doc, "left");
    const std::optional<std::string> other = doc.value("other", "key");

    // What the meter does at exit: write both keys, then the next start reads them.
    const int newTop = top ^ 0x55;
    check(doc.setValue("mainform", "top", std::to_string(newTop)));
    check(doc.setValue("mainform", "left", std::to_string(left)));
    const tk::IniDocument reread = tk::IniDocument::parse(doc.serialize());
    check(positionFrom(reread, "top") == newTop);
    check(positionFrom(reread, "left") == left);
    check(reread.value("other", "key") == other);
    return 0;
}
