// Reading and editing ini text the way the Windows private-profile functions see it.
#include "settings/ini_document.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using settings::IniDocument;

// Each case parses its own text, looks up one key and compares the optional result, so a key that
// is present but empty ("") stays distinct from one that is not found (nullopt). The tests below
// build on the same parse step: first that an unedited document serializes to its input, then that
// setValue changes one entry and leaves the rest, and last that a refused name changes nothing.
TEST(IniDocument, LooksUpValuesWithPrivateProfileRules) {
    struct Case {
        const char* name;
        std::string text;
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    };
    // Blanks are trimmed before a matching pair of quotes is dropped, so the value "12 " in quotes
    // keeps its inner blank. A repeated section is not merged with the first: top=2 under the
    // second [mainform] is not found. In the byte order mark cases the '[' after \xBF also ends
    // the hex escape; a letter from a to f there would be read as part of it.
    const Case cases[] = {
        {"plain", "[mainform]\ntop=310\nleft=640\n", "mainform", "left", "640"},
        {"names ignore case", "[MainForm]\nTOP=5\n", "mainform", "top", "5"},
        {"blanks around names and value", "  [mainform]  \n  top  =  7 \t\n", "mainform", "top", "7"},
        {"CR LF lines", "[mainform]\r\ntop=8\r\nleft=9\r\n", "mainform", "top", "8"},
        {"byte order mark", "\xEF\xBB\xBF[mainform]\ntop=1\n", "mainform", "top", "1"},
        {"last line without ending", "[mainform]\ntop=42", "mainform", "top", "42"},
        {"first key wins", "[mainform]\ntop=1\ntop=2\n", "mainform", "top", "1"},
        {"only the first section counts", "[mainform]\nleft=1\n[mainform]\ntop=2\n", "mainform", "top", std::nullopt},
        {"key of another section", "[other]\ntop=1\n[mainform]\nleft=2\n", "mainform", "top", std::nullopt},
        {"key before any section", "top=1\n[mainform]\n", "mainform", "top", std::nullopt},
        {"missing section", "[other]\ntop=1\n", "mainform", "top", std::nullopt},
        {"empty value", "[mainform]\ntop=\n", "mainform", "top", ""},
        {"matching quotes dropped", "[mainform]\ntop=\"12 \"\n", "mainform", "top", "12 "},
        {"single quotes dropped", "[mainform]\ntop='3'\n", "mainform", "top", "3"},
        {"unmatched quote kept", "[mainform]\ntop=\"3\n", "mainform", "top", "\"3"},
        {"'=' inside the value", "[mainform]\ntop=a=b\n", "mainform", "top", "a=b"},
        {"name runs to the last ']'", "[a]b]\ntop=1\n", "a]b", "top", "1"},
        {"comment line is no key", "[mainform]\n;top=1\ntop=2\n", "mainform", "top", "2"},
        {"line without '='", "[mainform]\ntop\ntop=4\n", "mainform", "top", "4"},
        {"garbage", "\x01\xff[[[\n=\n]]\n", "mainform", "top", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IniDocument::parse(c.text).value(c.section, c.key), c.expected);
    }
}

// Parsing has to keep what lookup ignores: blanks around '=', comments, empty lines, the byte
// order mark and each line's own ending, even when CR LF and LF are mixed or the last line has
// none.
TEST(IniDocument, WritesBackEveryInputUnchanged) {
    const std::string texts[] = {"",
                                 "\n",
                                 "[mainform]\ntop=1",
                                 "\xEF\xBB\xBF[a]\r\nx = 1 \r\n\r\n; note\n[b]\nmixed\r\n",
                                 "lone\rcarriage\r",
                                 "\xEF\xBB\xBF"};
    for (const std::string& text : texts) {
        EXPECT_EQ(IniDocument::parse(text).serialize(), text);
    }
}

TEST(IniDocument, SetsValuesKeepingEverythingElse) {
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // A replaced line is written anew as key=value, so "  TOP = 1" becomes "TOP=5": the spelling
    // stays, the indent and the blanks around '=' go. A new key goes before the blank line that
    // closes its section, and a new section gets a blank line ahead of it unless the file was
    // empty.
    const Case cases[] = {
        {"new file", "", "mainform", "top", "310", "[mainform]\ntop=310\n"},
        {"replaces the value, keeps the key's spelling", "; mine\n[MainForm]\n  TOP = 1\nleft=2\n", "mainform",
         "top", "5", "; mine\n[MainForm]\nTOP=5\nleft=2\n"},
        {"adds the key at the end of its section", "[mainform]\ntop=1\n\n[other]\nx=1\n", "mainform", "left", "640",
         "[mainform]\ntop=1\nleft=640\n\n[other]\nx=1\n"},
        {"adds the section after other content", "[other]\nx=1\n", "mainform", "top", "-5",
         "[other]\nx=1\n\n[mainform]\ntop=-5\n"},
        {"ends an unterminated last line first", "[mainform]\ntop=1", "mainform", "left", "2",
         "[mainform]\ntop=1\nleft=2\n"},
        {"follows the file's CR LF", "[mainform]\r\ntop=1\r\n", "mainform", "left", "2",
         "[mainform]\r\ntop=1\r\nleft=2\r\n"},
        {"keeps the byte order mark", "\xEF\xBB\xBF[mainform]\ntop=1\n", "mainform", "top", "2",
         "\xEF\xBB\xBF[mainform]\ntop=2\n"},
        {"a value is one line", "", "mainform", "top", "1\n[evil]", "[mainform]\ntop=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IniDocument doc = IniDocument::parse(c.before);
        // A failed ASSERT leaves the whole test, so later cases do not run after a refused name.
        ASSERT_TRUE(doc.setValue(c.section, c.key, c.value));
        EXPECT_EQ(doc.serialize(), c.after);
        // The value must also be found again under the names it was set with. For "1\n[evil]" find
        // gives 1 and substr keeps "1"; for a one-line value find gives npos and substr keeps it
        // whole.
        EXPECT_EQ(IniDocument::parse(doc.serialize()).value(c.section, c.key),
                  std::string(c.value).substr(0, std::string(c.value).find('\n')));
    }
}

// These names would not read back as themselves: outer blanks are trimmed, '=' ends a key, a
// leading '[' looks like a section, and a line break splits the line. A ']' inside a section name
// is refused here although lookup accepts [a]b].
TEST(IniDocument, RefusesNamesThatCannotBeWritten) {
    const std::pair<const char*, const char*> names[] = {
        {"", "top"}, {"mainform", ""}, {" mainform", "top"}, {"mainform", "top "}, {"main]form", "top"},
        {"mainform", "t=p"}, {"mainform", "[top"}, {"main\nform", "top"}, {"mainform", "to\rp"},
    };
    for (const auto& [section, key] : names) {
        SCOPED_TRACE(testing::Message() << "[" << section << "] " << key);
        IniDocument doc = IniDocument::parse("[mainform]\ntop=1\n");
        EXPECT_FALSE(doc.setValue(section, key, "2"));
        // A false return alone is not enough: the text must be as it was, with no half-made
        // section or key.
        EXPECT_EQ(doc.serialize(), "[mainform]\ntop=1\n");
    }
}

}  // namespace
