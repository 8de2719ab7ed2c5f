#include "tools/layercheck/include_scan.h"

namespace LayerCheck {

namespace {

bool IsIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the quote at s[i] opens a raw string: R, LR, uR, UR or u8R before it.
bool IsRawPrefix(std::string_view s, size_t i) {
    if (i == 0 || s[i - 1] != 'R') return false;
    size_t start = i - 1;
    while (start > 0 && IsIdentifierChar(s[start - 1]))
        --start;
    const std::string_view prefix = s.substr(start, i - 1 - start);
    return prefix.empty() || prefix == "L" || prefix == "u" || prefix == "U" || prefix == "u8";
}

// Reads the directive that starts at s[i] (just after '#') and, for an include, moves i past
// its header name, appending it when quoted.
void ReadDirective(std::string_view s, size_t& i, int line, std::vector<TInclude>& out) {
    size_t j = i;
    while (j < s.size() && (s[j] == ' ' || s[j] == '\t'))
        ++j;
    if (s.substr(j, 7) != "include" || (j + 7 < s.size() && IsIdentifierChar(s[j + 7]))) return;
    j += 7;
    while (j < s.size() && (s[j] == ' ' || s[j] == '\t'))
        ++j;
    if (j >= s.size() || (s[j] != '"' && s[j] != '<')) return;
    const char close = s[j] == '"' ? '"' : '>';
    const size_t end = s.find_first_of(close == '"' ? "\"\n" : ">\n", j + 1);
    if (end == std::string_view::npos || s[end] != close) return;
    if (close == '"') out.push_back({std::string(s.substr(j + 1, end - j - 1)), line});
    i = end + 1;
}

} // namespace

std::vector<TInclude> ScanIncludes(std::string_view s) {
    std::vector<TInclude> includes;
    int line = 1;
    bool lineStart = true; // only blanks so far on this line
    bool inNumber = false; // a ' here is a digit separator
    size_t i = 0;
    // Skips to just past the closing text, counting lines; the rest of s when it is missing.
    auto skipPast = [&](std::string_view close) {
        const size_t end = s.find(close, i);
        const size_t stop = end == std::string_view::npos ? s.size() : end + close.size();
        for (; i < stop; ++i)
            line += s[i] == '\n';
    };
    // Skips a quoted literal whose opening quote is at s[i].
    auto skipQuoted = [&](char quote) {
        for (++i; i < s.size() && s[i] != quote && s[i] != '\n'; ++i)
            if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] != '\n') ++i;
        if (i < s.size() && s[i] == quote) ++i;
    };
    while (i < s.size()) {
        const char c = s[i];
        const char previous = i > 0 ? s[i - 1] : '\n';
        if (c == '\n') {
            ++line;
            ++i;
            lineStart = true;
            inNumber = false;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            inNumber = false;
            continue;
        }
        const bool wasLineStart = lineStart;
        lineStart = false;
        if (c == '#' && wasLineStart) {
            ++i;
            ReadDirective(s, i, line, includes);
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            i = std::min(s.find('\n', i), s.size());
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            i += 2;
            skipPast("*/");
        } else if (c == '"' && IsRawPrefix(s, i)) {
            // A raw string R"delim( ... )delim".
            const size_t open = s.find('(', i);
            if (open == std::string_view::npos) break;
            std::string close = ")";
            close.append(s.substr(i + 1, open - i - 1));
            close += '"';
            i = open + 1;
            skipPast(close);
        } else if (c == '"') {
            skipQuoted('"');
        } else if (c == '\'' && !inNumber) {
            skipQuoted('\'');
        } else {
            if (!inNumber && IsDigit(c) && !IsIdentifierChar(previous)) inNumber = true;
            if (inNumber && !IsIdentifierChar(c) && c != '.' && c != '\'') inNumber = false;
            ++i;
        }
    }
    return includes;
}

} // namespace LayerCheck
