// The text of an ini file as lines: looks up and sets values the way the Windows private-profile
// functions do, and writes everything else back untouched. Pure text in, text out: no file access.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings {

// Reading rules, matching GetPrivateProfileString:
// - section and key names compare case-insensitively (ASCII); the first matching section is the
//   only one searched, and the first matching key in it wins;
// - a section line is "[name]" with optional blanks around it; the name runs to the last ']';
// - a key line is "name=value"; blanks around the name and the value are dropped, and one pair
//   of matching quotes ('...' or "...") around the value is removed;
// - lines end with LF or CR LF; a UTF-8 byte order mark before the first line is skipped.
// Lines that are neither (comments, text before the first section, lines without '=') never match
// and are kept as they are.
class IniDocument {
public:
    static IniDocument parse(std::string_view text);

    std::optional<std::string> value(std::string_view section, std::string_view key) const;

    // Replaces the value of the first matching key, or adds the key at the end of the first
    // matching section, or adds the section at the end. Anything after a line break in `value`
    // is dropped, since a value is one line. False, with nothing changed, when the names cannot
    // be written as an ini line (empty, surrounded by blanks, or holding '=', '[', ']' or a line break).
    bool setValue(std::string_view section, std::string_view key, std::string_view value);

    // The document as text: serialize(parse(t)) == t for any t; new lines take the line ending
    // of the file's first line (LF for a file that has none).
    std::string serialize() const;

private:
    struct Line {
        std::string text;    // without its line ending
        std::string ending;  // "\r\n", "\n", or "" for a last line without one
        enum class Kind { Other, Section, Key } kind = Kind::Other;
        std::string name;   // section or key name, as written
        std::string value;  // key lines: the value as written, blanks trimmed
    };

    static Line classify(std::string text, std::string ending);
    // Index of the first section line called `section`, or lines_.size().
    std::size_t findSection(std::string_view section) const;
    // Index just past the last line of the section starting at `sectionLine`.
    std::size_t sectionEnd(std::size_t sectionLine) const;

    std::vector<Line> lines_;
    bool byteOrderMark_ = false;
    std::string lineEnding_ = "\n";
};

}  // namespace settings
