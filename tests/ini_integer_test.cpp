// How settings values become integers.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "settings/ini_integer.h"

namespace {

// One input and the integer it must give, where nullopt means the text is refused as a whole
// rather than read up to the first bad character. The test below runs the parser over the table
// and compares the optionals, so a refused text cannot pass for a 0.
struct Case {
    const char* text;
    std::optional<std::int32_t> value;
};

// Hex values fill all 32 bits, so 0xFFFFFFFF gives -1, while decimals must fit the signed range
// and 2147483648 is refused. The lowest value is written as -2147483647 - 1 because 2147483648 by
// itself does not fit a 32-bit int.
const Case kCases[] = {
    {"310", 310},
    {"-500", -500},
    {"+42", 42},
    {"  42", 42},
    {"0", 0},
    {"2147483647", 2147483647},
    {"-2147483648", -2147483647 - 1},
    {"0x1F", 31},
    {"0X1f", 31},
    {"0xFFFFFFFF", -1},
    {"$10", 16},
    {"-$10", -16},
    {"x7f", 127},
    {"X7F", 127},
    {"$FFFFFFFF", -1},
    {"", std::nullopt},
    {"abc", std::nullopt},
    {"42 ", std::nullopt},
    {"42abc", std::nullopt},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999", std::nullopt},
    {"0x", std::nullopt},
    {"0x100000000", std::nullopt},
    {"0x-5", std::nullopt},
    // "0x" counts only at the very start; after blanks or a sign it is a 0 followed by junk.
    {"  0x1F", std::nullopt},
    {"-0x10", std::nullopt},
    {"+0x10", std::nullopt},
    {"0x 5", std::nullopt},
    {"-", std::nullopt},
    {"+", std::nullopt},
    {"$", std::nullopt},
    {"x", std::nullopt},
    {"--5", std::nullopt},
    {"- 5", std::nullopt},
    {"\t42", std::nullopt},
    {"1.5", std::nullopt},
    {"1e3", std::nullopt},
};

}  // namespace

TEST(IniInteger, ParsesTheWayTheSettingsFileIsRead) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(settings::parseIniInteger(c.text), c.value);
    }
}
