// Rewriting A1 references of a SYLK formula as R1C1 references.
#include "extensions/sylkio/sylk_a1_formulas.h"

namespace {

// The last column and row a reference may name; beyond, the text is left as it is.
constexpr int64_t kLastColumn = 16384;
constexpr int64_t kLastRow = 1048576;
constexpr size_t kMostColumnLetters = 3;
constexpr size_t kMostRowDigits = 7;

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A character that continues a name, a number or a reference to another sheet: a reference
// next to one is part of something else.
bool JoinsName(char c) {
    return IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || c == '!' || c == '$' || c == '\'' ||
           c == '#';
}

// One coordinate: "R" or "C" and, relative, the offset in brackets (none for the same line),
// or, absolute, the number.
void AppendCoordinate(std::string* out, char letter, bool absolute, int64_t value, int64_t at) {
    out->push_back(letter);
    if (absolute) {
        *out += std::to_string(value);
    } else if (value != at) {
        *out += '[' + std::to_string(value - at) + ']';
    }
}

// An A1 reference at `i` ([$]letters[$]digits, standing alone): its length, with the column
// and the row and whether each is absolute; 0 when there is none.
size_t ReferenceAt(const std::string& s, size_t i, int64_t* column, bool* columnAbsolute,
                   int64_t* row, bool* rowAbsolute) {
    if (i > 0 && JoinsName(s[i - 1])) return 0;
    size_t at = i;
    *columnAbsolute = at < s.size() && s[at] == '$';
    if (*columnAbsolute) ++at;
    const size_t lettersAt = at;
    int64_t c = 0;
    while (at < s.size() && IsLetter(s[at]) && at - lettersAt < kMostColumnLetters) {
        c = c * 26 + ((s[at] | 0x20) - 'a' + 1);
        ++at;
    }
    if (at == lettersAt || (at < s.size() && IsLetter(s[at]))) return 0;
    *rowAbsolute = at < s.size() && s[at] == '$';
    if (*rowAbsolute) ++at;
    const size_t digitsAt = at;
    int64_t r = 0;
    while (at < s.size() && IsDigit(s[at]) && at - digitsAt < kMostRowDigits) {
        r = r * 10 + (s[at] - '0');
        ++at;
    }
    if (at == digitsAt || (at < s.size() && (JoinsName(s[at]) || s[at] == '('))) return 0;
    if (c < 1 || c > kLastColumn || r < 1 || r > kLastRow) return 0;
    *column = c;
    *row = r;
    return at - i;
}

} // namespace

std::string SylkA1FormulaToR1C1(const std::string& formula, int32_t column, int32_t row) {
    std::string out;
    out.reserve(formula.size() + formula.size() / 2);
    size_t i = 0;
    while (i < formula.size()) {
        const char c = formula[i];
        if (c == '"') {
            // A text, its doubled quotes inside, kept as it is.
            size_t end = i + 1;
            while (end < formula.size()) {
                if (formula[end] == '"' && end + 1 < formula.size() && formula[end + 1] == '"') {
                    end += 2;
                    continue;
                }
                if (formula[end] == '"') break;
                ++end;
            }
            end = end < formula.size() ? end + 1 : end;
            out.append(formula, i, end - i);
            i = end;
            continue;
        }
        if (c == ';' && i + 1 < formula.size() && formula[i + 1] == ';') {
            out.push_back(',');
            i += 2;
            continue;
        }
        int64_t refColumn = 0, refRow = 0;
        bool columnAbsolute = false, rowAbsolute = false;
        const size_t length =
            (c == '$' || IsLetter(c))
                ? ReferenceAt(formula, i, &refColumn, &columnAbsolute, &refRow, &rowAbsolute)
                : 0;
        if (length > 0) {
            AppendCoordinate(&out, 'R', rowAbsolute, refRow, row);
            AppendCoordinate(&out, 'C', columnAbsolute, refColumn, column);
            i += length;
            continue;
        }
        // A name or a number goes whole, so that a reference is looked for only where one
        // begins.
        if (IsLetter(c) || IsDigit(c) || c == '_') {
            size_t end = i;
            while (end < formula.size() && (IsLetter(formula[end]) || IsDigit(formula[end]) ||
                                            formula[end] == '_' || formula[end] == '.'))
                ++end;
            out.append(formula, i, end - i);
            i = end;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}
