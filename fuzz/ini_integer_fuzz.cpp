// Fuzzes the settings value parser against a second, independent reading of the same rules.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>

#include "settings/ini_integer.h"

namespace {

// The rules written out as patterns, with the standard library doing the arithmetic.
std::optional<std::int32_t> reference(const std::string& text) {
    // Each pattern must match the whole text, so trailing blanks refuse it. Only the other two
    // allow leading blanks and a sign: " 0x10" and "-0x10" match none of the three.
    static const std::regex zeroX("0[xX]([0-9a-fA-F]+)");
    static const std::regex hex(" *([+-]?)[$xX]([0-9a-fA-F]+)");
    static const std::regex decimal(" *([+-]?)([0-9]+)");
    std::smatch m;
    const auto hexBits = [](const std::string& digits) -> std::optional<std::uint32_t> {
        const std::size_t first = digits.find_first_not_of('0');
        // Leading zeros do not count towards the eight digits that fill 32 bits: 0x0000000001 is
        // 1, while 0x100000000 is refused. All zeros leave `first` at npos and give 0.
        if (first != std::string::npos && digits.size() - first > 8) return std::nullopt;
        return static_cast<std::uint32_t>(std::strtoull(digits.c_str(), nullptr, 16));
    };
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (!std::regex_match(text, m, zeroX)) return std::nullopt;
        const auto bits = hexBits(m[1]);
        if (!bits) return std::nullopt;
        return static_cast<std::int32_t>(*bits);
    }
    if (std::regex_match(text, m, hex)) {
        const auto bits = hexBits(m[2]);
        if (!bits) return std::nullopt;
        // Unsigned subtraction wraps instead of overflowing, so -$1 becomes 0xFFFFFFFF and reads
        // as -1, the same as $FFFFFFFF.
        const std::uint32_t value = m[1] == "-" ? 0u - *bits : *bits;
        return static_cast<std::int32_t>(value);
    }
    if (std::regex_match(text, m, decimal)) {
        const std::string digits = m[2];
        const std::size_t first = digits.find_first_not_of('0');
        // At most ten significant digits keep strtoll far from its own limit; the range check
        // below then tells 2147483647 from 2147483648.
        if (first != std::string::npos && digits.size() - first > 10) return std::nullopt;
        long long value = std::strtoll(digits.c_str(), nullptr, 10);
        if (m[1] == "-") value = -value;
        if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
        return static_cast<std::int32_t>(value);
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64) return 0;  // longer texts only repeat what short ones already explore
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Compares the optionals whole: both sides must refuse the text or give the same number.
    if (settings::parseIniInteger(text) != reference(text)) std::abort();
    return 0;
}
