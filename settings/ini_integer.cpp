/*
 * Turns settings text into a 32-bit integer or nullopt, never a partial or clamped result.
 * parseIniInteger() takes the "0x" form itself and leaves the rest to parseNumber(); both use
 * parseHexDigits() for hexadecimal digits.
 */
#include "settings/ini_integer.h"

namespace settings {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::uint32_t> parseHexDigits(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        const int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
        // Checked after each digit, so `value` is at most 0xFFFFFFFF before the next
        // multiplication and cannot overflow 64 bits. Leading zeros are therefore harmless in any
        // number.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::int32_t> parseNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view rest = text.substr(i);
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        const std::optional<std::uint32_t> bits = parseHexDigits(rest.substr(1));
        if (!bits) return std::nullopt;
        // Two's complement on purpose: hexadecimal spells out the 32 bits themselves.
        const std::uint32_t value = negative ? 0u - *bits : *bits;
        return static_cast<std::int32_t>(value);
    }
    if (rest.empty()) return std::nullopt;
    std::int64_t value = 0;
    // The negative range reaches one further, so "-2147483648" is accepted and "2147483648" is
    // not. The sign is applied in 64 bits, where that magnitude still fits.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    for (char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

std::optional<std::int32_t> parseIniInteger(std::string_view text) {
    // The prefix must open the text. " 0x10" and "-0x10" go to parseNumber(), which stops at the
    // 'x' and rejects them, as it does a bare "0x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::optional<std::uint32_t> bits = parseHexDigits(text.substr(2));
        if (!bits) return std::nullopt;
        return static_cast<std::int32_t>(*bits);
    }
    return parseNumber(text);
}

}  // namespace settings
