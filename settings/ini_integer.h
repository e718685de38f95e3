// How a settings value becomes an integer. Kept apart from file access so it can be tested and
// fuzzed on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace settings {

// A text longer than two characters that starts with "0x" (either case) is hexadecimal. Otherwise:
// leading spaces, one optional sign, then decimal digits, or hexadecimal digits after "$" or "x".
// Decimal values must fit in 32 signed bits; hexadecimal ones in 32 bits, read as two's complement
// ("$FFFFFFFF" is -1). Anything else, trailing text or an empty text included, is no integer.
std::optional<std::int32_t> parseIniInteger(std::string_view text);

}  // namespace settings
