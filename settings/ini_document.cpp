// Line-preserving ini text: lookups and edits with the private-profile rules, everything else kept.
#include "settings/ini_document.h"

#include <algorithm>

namespace settings {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A carriage return counts as blank because parse() moves only the one directly before a line feed
// into the ending. Any other stays in the line's text and must not become part of a key name or
// value.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Returns a view into the caller's characters, so the result is only good while the text behind it
// lives unchanged.
std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    // The size test has to come first: std::equal takes its length from `a` and would read past
    // the end of a shorter `b`.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

// Removes a single outer pair, so ""a"" becomes "a" with quotes left on. The length test keeps a
// lone quote character from counting as both ends of a pair.
std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Refuses outer blanks because classify() trims key names: a key written with them would be read
// back under a different name.
bool writableName(std::string_view name) {
    return !name.empty() && trim(name).size() == name.size() && !hasLineBreak(name);
}

}  // namespace

// Parses one line into its kind, name and value, for text from a file and for lines built by
// setValue() alike. The bracket test comes before the search for '=', so "[a=b]" is a section and
// not a key.
IniDocument::Line IniDocument::classify(std::string text, std::string ending) {
    Line line;
    line.ending = std::move(ending);
    const std::string_view t = trim(text);
    if (!t.empty() && t.front() == '[') {
        line.kind = Line::Kind::Section;
        const std::string_view inside = t.substr(1);
        // Searching from the right lets a name contain ']': "[a]b] x" gives "a]b". With no closing
        // bracket, the rest of the line is the name.
        const std::size_t close = inside.rfind(']');
        line.name = std::string(close == std::string_view::npos ? inside : inside.substr(0, close));
    } else if (const std::size_t eq = t.find('='); eq != std::string_view::npos) {
        line.kind = Line::Kind::Key;
        line.name = std::string(trim(t.substr(0, eq)));
        // The split is at the first '=', so "a=b=c" has the name "a" and the value "b=c". Quotes
        // stay in the stored value; value() strips them.
        line.value = std::string(trim(t.substr(eq + 1)));
    }
    // Moved last, since `t` and the pieces cut from it point into `text`.
    line.text = std::move(text);
    return line;
}

IniDocument IniDocument::parse(std::string_view text) {
    IniDocument doc;
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        doc.byteOrderMark_ = true;
        text.remove_prefix(kByteOrderMark.size());
    }
    bool endingChosen = false;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        // Only a last line without a line feed gets here. Text that ends in a line feed leaves the
        // loop empty-handed, so no extra blank line is recorded and serialize() gives back the
        // same bytes.
        if (nl == std::string_view::npos) {
            doc.lines_.push_back(classify(std::string(text), ""));
            break;
        }
        std::size_t end = nl;
        std::string ending = "\n";
        // One carriage return at most joins the ending: "a\r\r\n" is stored as the text "a\r" and
        // the ending "\r\n".
        if (end > 0 && text[end - 1] == '\r') {
            --end;
            ending = "\r\n";
        }
        if (!endingChosen) {
            doc.lineEnding_ = ending;  // new lines follow the file's first line ending
            endingChosen = true;
        }
        doc.lines_.push_back(classify(std::string(text.substr(0, end)), std::move(ending)));
        text.remove_prefix(nl + 1);
    }
    return doc;
}

std::size_t IniDocument::findSection(std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Line::Kind::Section && sameName(lines_[i].name, section)) return i;
    }
    return lines_.size();
}

std::size_t IniDocument::sectionEnd(std::size_t sectionLine) const {
    std::size_t i = sectionLine + 1;
    while (i < lines_.size() && lines_[i].kind != Line::Kind::Section) ++i;
    return i;
}

// An absent section or key gives nullopt, while a line such as "k=" gives an empty string, so
// callers can tell the two apart.
std::optional<std::string> IniDocument::value(std::string_view section, std::string_view key) const {
    const std::size_t s = findSection(section);
    if (s == lines_.size()) return std::nullopt;
    const std::size_t end = sectionEnd(s);
    for (std::size_t i = s + 1; i < end; ++i) {
        if (lines_[i].kind == Line::Kind::Key && sameName(lines_[i].name, key)) {
            return std::string(unquote(lines_[i].value));
        }
    }
    return std::nullopt;
}

// Both name checks run before the first edit, which is what leaves the document unchanged when the
// result is false.
bool IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value) {
    if (!writableName(section) || section.find_first_of("[]") != std::string_view::npos) return false;
    // A key starting with '[' would be classified as a section line. Calling front() is fine here
    // because writableName() has already turned down an empty key.
    if (!writableName(key) || key.find('=') != std::string_view::npos || key.front() == '[') return false;
    value = value.substr(0, value.find_first_of("\r\n"));

    // Takes an index rather than an iterator, as inserting can reallocate the vector. The new line
    // goes through classify() so that later lookups find it.
    auto insertLine = [this](std::size_t at, std::string text) {
        // The line before a new one may be the file's last, without an ending of its own.
        if (at > 0 && lines_[at - 1].ending.empty()) lines_[at - 1].ending = lineEnding_;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), classify(std::move(text), lineEnding_));
    };
    const std::string keyLine = std::string(key) + "=" + std::string(value);

    std::size_t s = findSection(section);
    if (s == lines_.size()) {
        // A blank line sets the new section apart, unless the document is empty or already ends in
        // a blank line.
        if (!lines_.empty() && !trim(lines_.back().text).empty()) insertLine(lines_.size(), "");
        insertLine(lines_.size(), "[" + std::string(section) + "]");
        insertLine(lines_.size(), keyLine);
        return true;
    }
    const std::size_t end = sectionEnd(s);
    for (std::size_t i = s + 1; i < end; ++i) {
        Line& line = lines_[i];
        if (line.kind == Line::Kind::Key && sameName(line.name, key)) {
            // Keep the key as the file spells it; only the value changes.
            line = classify(line.name + "=" + std::string(value), line.ending);
            return true;
        }
    }
    // A new key goes after the section's last non-blank line, so blank lines that separate it
    // from the next section stay where they are.
    std::size_t at = end;
    while (at > s + 1 && trim(lines_[at - 1].text).empty()) --at;
    // With the header at 0, a key at 1, a blank at 2 and the next section at 3, `at` drops from 3
    // to 2. It stops at s + 1, so a section holding only blanks gets the key right under its
    // header.
    insertLine(at, keyLine);
    return true;
}

std::string IniDocument::serialize() const {
    std::string out;
    if (byteOrderMark_) out += kByteOrderMark;
    for (const Line& line : lines_) {
        out += line.text;
        out += line.ending;
    }
    return out;
}

}  // namespace settings
