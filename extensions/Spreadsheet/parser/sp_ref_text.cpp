/*
 * Writes cell and range positions as A1 or R1C1 text, and cycles the absolute marks of references
 * inside formula text. Both directions use one character table, fetched through SpRefCharacters at
 * each use: writing takes set 0, reading accepts sets 0 and 1. SpTransformReferences walks the
 * text with a TScan and offers each possible start to ToggleA1 or ToggleRC, which either consume a
 * whole reference and append its new form or put the position back. Newly written R1C1 numbers
 * come from AppendRCPart, which turns a coordinate and the receiver's own into an absolute number
 * or an offset.
 */
#include "extensions/Spreadsheet/parser/sp_ref_text.h"

#include "core/number_text/arithmetic.h"
#include "extensions/Spreadsheet/parser/sp_ref_parser.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kMostColumnLetters = 3; // "WQJ" is the last column
// Five digits keep a value at 99999 or less, so ReadDigits cannot overflow; a sixth digit makes
// the callers reject the reference.
constexpr int kMostRowDigits = 5;
// The marks of a single cell or of a range's first corner. The second corner has the same three
// bits shifted up by 3: flags 0x0A mean row absolute in the first corner and column absolute in
// the second.
constexpr uint16_t kColumnMark = 0x1;
constexpr uint16_t kRowMark = 0x2;
constexpr uint16_t kPlaneMark = 0x4;

const TSpRefCharacters& Chars() {
    return SpRefCharacters();
}

char16_t Ch(int position) {
    const std::u16string& set = Chars().sets[0];
    // A set too short for the position gives '?' instead of a read past its end.
    return static_cast<size_t>(position) < set.size() ? set[static_cast<size_t>(position)] : u'?';
}

void AppendNumber(int32_t n, std::u16string* out) {
    for (const char c : std::to_string(n))
        out->push_back(static_cast<char16_t>(c));
}

bool IsLetter(char16_t c) {
    return Chars().alphabet.find(c) != std::u16string::npos ||
           Chars().secondAlphabet.find(c) != std::u16string::npos;
}

bool IsDigit(char16_t c) {
    return TArithmetic::UnicodeToDigit(c) >= 0;
}

bool IsSetChar(char16_t c, int position) {
    // Either set may supply the character, so text typed with the second set is recognised, though
    // Ch writes it back from set 0.
    for (int i = 0; i < 2; ++i) {
        const std::u16string& set = Chars().sets[i];
        if (static_cast<size_t>(position) < set.size() && set[static_cast<size_t>(position)] == c)
            return true;
    }
    return false;
}

// A character that can stand inside a reference of the notation.
bool IsReferenceChar(char16_t c, bool rc) {
    if (IsDigit(c)) return true;
    if (rc) {
        // Relies on the constants from kSpRefCharColumn to kSpRefCharMinus being consecutive; the
        // separator is tested apart from them.
        for (int p = kSpRefCharColumn; p <= kSpRefCharMinus; ++p)
            if (IsSetChar(c, p)) return true;
        return IsSetChar(c, kSpRefCharSeparator);
    }
    return IsLetter(c) || IsSetChar(c, kSpRefCharAbsolute) || IsSetChar(c, kSpRefCharOpen) ||
           IsSetChar(c, kSpRefCharClose) || IsSetChar(c, kSpRefCharSeparator);
}

// An R1C1 part: the letter, then an absolute number, a bracketed offset or nothing.
void AppendRCPart(char16_t letter, int32_t value, int32_t own, bool absolute, std::u16string* out) {
    out->push_back(letter);
    if (absolute) {
        AppendNumber(value, out);
        return;
    }
    // With own 3, value 5 gives the letter and a bracketed 2, value 1 a bracketed -2, and value 3
    // the bare letter, which ReadRCPart reads back as offset 0.
    const int32_t offset = value - own;
    if (offset == 0) return;
    out->push_back(Ch(kSpRefCharOpen));
    AppendNumber(offset, out);
    out->push_back(Ch(kSpRefCharClose));
}

void AppendA1Plane(int32_t plane, bool absolute, std::u16string* out) {
    out->push_back(Ch(kSpRefCharOpen));
    if (absolute) out->push_back(Ch(kSpRefCharAbsolute));
    AppendNumber(plane, out);
    out->push_back(Ch(kSpRefCharClose));
}

bool PlaneShown(int32_t plane, const T3DCoords* receiver) {
    // Without a receiver, plane 1 is the one that goes unwritten.
    return receiver ? plane != receiver->plane : plane != 1;
}

void AppendA1Column(int32_t column, bool absolute, std::u16string* out) {
    if (absolute) out->push_back(Ch(kSpRefCharAbsolute));
    *out += SpColumnLetters(column);
}

void AppendA1Row(int32_t row, bool absolute, std::u16string* out) {
    if (absolute) out->push_back(Ch(kSpRefCharAbsolute));
    AppendNumber(row, out);
}

// ---- toggling ----

struct TScan {
    // Held by reference, so the text must outlive the scan.
    const std::u16string& text;
    size_t at;
    // Gives 0 past the end, so the readers can look ahead without checking the length themselves.
    char16_t Peek(size_t k = 0) const { return at + k < text.size() ? text[at + k] : 0; }
};

// Reads up to `most` digits; false when there is none.
bool ReadDigits(TScan* s, int most, int32_t* value) {
    int n = 0;
    int32_t v = 0;
    // Stops after `most` digits even when more follow, so the caller has to look at the next
    // character to tell a number that is too long.
    while (n < most && IsDigit(s->Peek())) {
        v = v * 10 + TArithmetic::UnicodeToDigit(s->Peek());
        ++s->at;
        ++n;
    }
    *value = v;
    return n > 0;
}

// An A1 reference at the position, rewritten with its next marks; false (position unmoved)
// when none stands there.
bool ToggleA1(TScan* s, std::u16string* out) {
    // Kept to put the position back on failure, because the plane and the column mark are consumed
    // before it is known whether a reference follows.
    const size_t start = s->at;
    std::u16string plane;
    if (IsSetChar(s->Peek(), kSpRefCharOpen)) {
        // Looks ahead with k and moves the position only once the closing character is found. The
        // prefix is later copied as it stands, so the plane's own mark does not take part in the
        // cycle.
        size_t k = 1;
        if (IsSetChar(s->Peek(k), kSpRefCharAbsolute)) ++k;
        const size_t digits = k;
        while (IsDigit(s->Peek(k)))
            ++k;
        if (k > digits && IsSetChar(s->Peek(k), kSpRefCharClose)) {
            plane = s->text.substr(start, k + 1);
            s->at += k + 1;
        }
    }
    bool columnMark = false, rowMark = false;
    if (IsSetChar(s->Peek(), kSpRefCharAbsolute)) {
        columnMark = true;
        ++s->at;
    }
    const size_t letters = s->at;
    // A fourth letter is left unread; the row digits are then missing and the whole text is
    // refused.
    while (s->at - letters < kMostColumnLetters && IsLetter(s->Peek()))
        ++s->at;
    if (s->at == letters) {
        s->at = start;
        return false;
    }
    const std::u16string column = s->text.substr(letters, s->at - letters);
    if (IsSetChar(s->Peek(), kSpRefCharAbsolute)) {
        rowMark = true;
        ++s->at;
    }
    const size_t digits = s->at;
    int32_t row = 0;
    // A letter or digit right behind the row means a longer word, such as "A1B", and not a
    // reference.
    if (!ReadDigits(s, kMostRowDigits, &row) || IsLetter(s->Peek()) || IsDigit(s->Peek())) {
        s->at = start;
        return false;
    }
    // The digits are copied as text, not written anew from the number, so leading zeros survive.
    const std::u16string rowText = s->text.substr(digits, s->at - digits);
    // none -> both -> row -> column -> none
    bool newColumn, newRow;
    // With '$' as the mark, repeated calls turn B3 into $B$3, then B$3, then $B3 and then B3
    // again.
    if (!columnMark && !rowMark) {
        newColumn = newRow = true;
    } else if (columnMark && rowMark) {
        newColumn = false;
        newRow = true;
    } else if (rowMark) {
        newColumn = true;
        newRow = false;
    } else {
        newColumn = newRow = false;
    }
    *out += plane;
    if (newColumn) out->push_back(Ch(kSpRefCharAbsolute));
    *out += column;
    if (newRow) out->push_back(Ch(kSpRefCharAbsolute));
    *out += rowText;
    return true;
}

// One R1C1 part at the position: its letter's position in the set, the number and whether it
// is absolute; false when the letter is not there.
bool ReadRCPart(TScan* s, int letter, int32_t* value, bool* absolute, bool* present) {
    *present = false;
    // An absent letter is a success with *present false, since each part is optional; *value and
    // *absolute are then left untouched. False is returned only for a bracket that does not hold a
    // number and its closing character.
    if (!IsSetChar(s->Peek(), letter)) return true;
    const size_t start = s->at;
    ++s->at;
    *present = true;
    *absolute = false;
    *value = 0;
    // A bracketed number is an offset: [-2] gives value -2 with *absolute false. A bare letter
    // also stays relative, with value 0.
    if (IsSetChar(s->Peek(), kSpRefCharOpen)) {
        ++s->at;
        int sign = 1;
        if (IsSetChar(s->Peek(), kSpRefCharMinus)) {
            sign = -1;
            ++s->at;
        } else if (IsSetChar(s->Peek(), kSpRefCharPlus)) {
            ++s->at;
        }
        int32_t n = 0;
        if (!ReadDigits(s, kMostRowDigits, &n) || !IsSetChar(s->Peek(), kSpRefCharClose)) {
            s->at = start;
            return false;
        }
        ++s->at;
        *value = sign * n;
    } else if (IsDigit(s->Peek())) {
        ReadDigits(s, kMostRowDigits, value);
        *absolute = true;
    }
    return true;
}

void AppendToggledRCPart(char16_t letter, int32_t value, bool absolute, int32_t own,
                         const std::u16string& original, std::u16string* out) {
    // Absolute to relative: value 5 with own 3 becomes offset 2. An offset larger than the sheet
    // leaves the part as it was read.
    if (absolute) {
        const int32_t offset = value - own;
        if (offset < -kSpLastLine || offset > kSpLastLine) {
            *out += original;
            return;
        }
        AppendRCPart(letter, value, own, false, out);
        return;
    }
    // Relative to absolute: offset 2 with own 3 becomes 5. A coordinate outside the sheet's lines
    // cannot be written, so the part stays as it was read.
    const int32_t coordinate = own + value;
    if (coordinate < kSpFirstLine || coordinate > kSpLastLine) {
        *out += original;
        return;
    }
    AppendRCPart(letter, coordinate, own, true, out);
}

bool ToggleRC(TScan* s, const T3DCoords* cell, std::u16string* out) {
    const size_t start = s->at;
    // The array order is the order in which parts must appear in the text: plane, row, column. The
    // check after the reading loop uses indexes 1 and 2 for row and column.
    struct TPart {
        int letter;
        int32_t own;
        int32_t value = 0;
        bool absolute = false, present = false;
        size_t from = 0, to = 0;
    } parts[3] = {{kSpRefCharPlane, cell ? cell->plane : 0},
                  {kSpRefCharRow, cell ? cell->row : 0},
                  {kSpRefCharColumn, cell ? cell->col : 0}};
    bool any = false;
    for (TPart& p : parts) {
        p.from = s->at;
        if (!ReadRCPart(s, p.letter, &p.value, &p.absolute, &p.present)) {
            s->at = start;
            return false;
        }
        p.to = s->at;
        any |= p.present;
    }
    // A plane alone is no cell reference here; letters or digits right behind end nothing.
    if (!any || (!parts[1].present && !parts[2].present) || IsLetter(s->Peek()) ||
        IsDigit(s->Peek())) {
        s->at = start;
        return false;
    }
    for (const TPart& p : parts) {
        if (!p.present) continue;
        const std::u16string original = s->text.substr(p.from, p.to - p.from);
        // Without a formula cell there is nothing to measure offsets from. The text is copied, yet
        // the result is true, so the caller still counts it as a reference and reports its bounds.
        if (!cell) {
            *out += original;
            continue;
        }
        AppendToggledRCPart(Ch(p.letter), p.value, p.absolute, p.own, original, out);
    }
    return true;
}

} // namespace

const TSpRefCharacters& SpRefCharacters() {
    // The parser is asked on each call, so the characters change when the shared parser appears or
    // goes; the built-in table is made once, when first needed.
    if (TSpRefParserA1* a1 = SpRefParserA1()) return a1->Characters();
    static const TSpRefCharacters builtIn = TSpRefCharacters::BuiltIn();
    return builtIn;
}

std::u16string SpColumnLetters(int32_t column) {
    const std::u16string& alphabet = Chars().alphabet;
    const auto base = static_cast<int32_t>(alphabet.size());
    std::u16string letters;
    if (base == 0) return letters;
    // Letters count from 1 with no zero digit, hence the c - 1. With a 26-letter alphabet, 28
    // gives B (27 % 26 = 1), then c = 27 / 26 = 1 gives A, so "AB". Zero or a negative column
    // gives an empty text.
    for (int32_t c = column; c > 0; c = (c - 1) / base)
        letters.insert(letters.begin(), alphabet[static_cast<size_t>((c - 1) % base)]);
    return letters;
}

int32_t SpColumnNumber(const std::u16string& letters) {
    const std::u16string& alphabet = Chars().alphabet;
    const auto base = static_cast<int32_t>(alphabet.size());
    if (base == 0 || letters.empty()) return 0;
    int32_t column = 0;
    for (char16_t c : letters) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        const size_t at = alphabet.find(c);
        if (at == std::u16string::npos) return 0;
        // The reverse of SpColumnLetters: with 26 letters, "AB" runs 1, then 1 * 26 + 2 = 28.
        // Testing the limit after every letter also keeps long texts from overflowing.
        column = column * base + static_cast<int32_t>(at) + 1;
        if (column > kSpLastLine) return 0;
    }
    return column;
}

void SpAppendCellText(const T3DCoords& cell, uint16_t flags, const T3DCoords* receiver, bool rc,
                      std::u16string* out) {
    if (rc) {
        // Without a receiver the offsets count from zero, so a relative row 5 is written as offset
        // 5.
        const T3DCoords own = receiver ? *receiver : T3DCoords(0, 0, 0);
        if (PlaneShown(cell.plane, receiver))
            AppendRCPart(Ch(kSpRefCharPlane), cell.plane, own.plane, flags & kPlaneMark, out);
        AppendRCPart(Ch(kSpRefCharRow), cell.row, own.row, flags & kRowMark, out);
        AppendRCPart(Ch(kSpRefCharColumn), cell.col, own.col, flags & kColumnMark, out);
        return;
    }
    if (PlaneShown(cell.plane, receiver)) AppendA1Plane(cell.plane, flags & kPlaneMark, out);
    AppendA1Column(cell.col, flags & kColumnMark, out);
    AppendA1Row(cell.row, flags & kRowMark, out);
}

void SpAppendRangeText(const T3DRange& range, uint16_t flags, const T3DCoords* receiver, bool rc,
                       std::u16string* out) {
    const bool wholeColumns = range.colStart == kSpWholeStart;
    const bool wholeRows = range.rowStart == kSpWholeStart;
    const bool allPlanes = range.planeStart == kSpWholeStart;
    // The ends are exclusive, so the last line named in the text is one less: rows 3 to 6 read as
    // 3:5.
    const int32_t last[3] = {range.colEnd - 1, range.rowEnd - 1, range.planeEnd - 1};
    const uint16_t second = static_cast<uint16_t>(flags >> 3);
    const char16_t separator = Ch(kSpRefCharSeparator);
    const T3DCoords own = receiver ? *receiver : T3DCoords(0, 0, 0);
    if (rc) {
        if (allPlanes) {
            out->push_back(Ch(kSpRefCharPlane));
            out->push_back(Ch(kSpRefCharOpen));
            out->push_back(Ch(kSpRefCharClose));
        }
        const auto corner = [&](int32_t col, int32_t row, int32_t plane, uint16_t marks) {
            // When columns and rows are both whole, the plane is the only thing left to name, so
            // it is written even if it equals the receiver's.
            if (!allPlanes && (PlaneShown(plane, receiver) || (wholeColumns && wholeRows)))
                AppendRCPart(Ch(kSpRefCharPlane), plane, own.plane, marks & kPlaneMark, out);
            if (!wholeRows) AppendRCPart(Ch(kSpRefCharRow), row, own.row, marks & kRowMark, out);
            if (!wholeColumns)
                AppendRCPart(Ch(kSpRefCharColumn), col, own.col, marks & kColumnMark, out);
        };
        corner(range.colStart, range.rowStart, range.planeStart, flags);
        out->push_back(separator);
        corner(last[0], last[1], last[2], second);
        return;
    }
    if (allPlanes) {
        out->push_back(Ch(kSpRefCharOpen));
        out->push_back(Ch(kSpRefCharClose));
    }
    const auto corner = [&](int32_t col, int32_t row, int32_t plane, uint16_t marks) {
        if (!allPlanes && (PlaneShown(plane, receiver) || (wholeColumns && wholeRows)))
            AppendA1Plane(plane, marks & kPlaneMark, out);
        if (!wholeColumns) AppendA1Column(col, marks & kColumnMark, out);
        if (!wholeRows) AppendA1Row(row, marks & kRowMark, out);
    };
    corner(range.colStart, range.rowStart, range.planeStart, flags);
    out->push_back(separator);
    corner(last[0], last[1], last[2], second);
}

void SpTransformReferences(const std::u16string& text, int32_t start, int32_t end, bool rc,
                           const T3DCoords* cell, std::u16string* out, int32_t* outStart,
                           int32_t* outEnd) {
    // Clearing comes first, so `out` must not be the same string as `text`. These values are also
    // the answer when no reference is found.
    out->clear();
    *outStart = *outEnd = 0;
    const auto size = static_cast<int32_t>(text.size());
    if (size == 0) return;
    start = std::clamp<int32_t>(start, 0, size);
    end = std::clamp<int32_t>(end, start, size);
    // Back to where the reference around the selection start begins.
    int32_t from = start;
    // Lets a caret inside or right behind a reference find it: in "=A1+B2" with start and end 3,
    // from goes back to 1, and the result covers 1 to 3.
    while (from > 0 && IsReferenceChar(text[static_cast<size_t>(from - 1)], rc))
        --from;
    TScan s{text, static_cast<size_t>(from)};
    std::u16string rewritten;
    int32_t first = -1, stop = end;
    // The first < 0 case grants one attempt when an empty selection stands right before a
    // reference and the position already equals end.
    while (static_cast<int32_t>(s.at) < size && (static_cast<int32_t>(s.at) < end || first < 0)) {
        const char16_t before = s.at > 0 ? text[s.at - 1] : 0;
        // A reference may not begin in the middle of a word, except behind a separator, where the
        // second corner of a range such as A1:B2 starts.
        const bool mayStart =
            s.at == 0 || !IsReferenceChar(before, rc) || IsSetChar(before, kSpRefCharSeparator);
        const size_t at = s.at;
        std::u16string piece;
        if (mayStart && (rc ? ToggleRC(&s, cell, &piece) : ToggleA1(&s, &piece))) {
            if (first < 0) {
                first = static_cast<int32_t>(at);
                rewritten.clear();
            }
            rewritten += piece;
            // A reference that begins before end may run past it; the stretch then grows to take
            // in all of it.
            stop = std::max<int32_t>(stop, static_cast<int32_t>(s.at));
            continue;
        }
        // Text between references is carried over, while text before the first one lies outside
        // the reported stretch.
        if (first >= 0) rewritten.push_back(text[s.at]);
        ++s.at;
        if (first < 0 && static_cast<int32_t>(s.at) >= end) break;
    }
    if (first < 0) return;
    if (static_cast<int32_t>(s.at) < stop)
        rewritten += text.substr(s.at, static_cast<size_t>(stop) - s.at);
    *out = rewritten;
    *outStart = first;
    *outEnd = stop;
}
