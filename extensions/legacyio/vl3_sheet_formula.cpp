/*
 * Turns the byte code of a sheet cell into formula text in one pass over the bytes. Write sets up
 * the state shared by the other methods (code, position, cell, output) and takes one token per
 * round: references are decoded, resolved and then written, operands become literals, and
 * operators and function names are looked up in the text lists. Function names may need a look
 * ahead, which walks the same tokens without writing. Older documents have filler bytes between
 * tokens, so positions pass through NextToken before a token is read. Whatever cannot be written
 * ends the formula with an exception, leaving the text appended so far.
 */
#include "extensions/legacyio/vl3_sheet_formula.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "extensions/legacyio/vl3_graph_records.h"
#include "extensions/legacyio/vl3_managers.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace {

// Tokens of the byte code.
constexpr uint8_t kTokNothing = 0;
// The number tokens are followed by their value, high byte first: 1 byte for token 4, 2 for token
// 5, 4 for token 6 and 10 for tokens 7 and 8. HasSeparator and Write must step over the same
// sizes.
constexpr uint8_t kTokInt8 = 4;
constexpr uint8_t kTokInt16 = 5;
constexpr uint8_t kTokInt32 = 6;
constexpr uint8_t kTokNumber = 7;
constexpr uint8_t kTokDate = 8;
constexpr uint8_t kTokText = 9;
constexpr uint8_t kTokOpen = 12;
constexpr uint8_t kTokClose = 13;
constexpr uint8_t kTokSeparator = 14;
constexpr uint8_t kTokSeparatorWithByte = 15;
// Tokens 33 and 34 are written with the list texts of tokens 29 and 30.
constexpr uint8_t kTokAlternative29 = 33;
constexpr uint8_t kTokAlternative30 = 34;
constexpr uint8_t kTokEnd = 46;
constexpr uint8_t kTokFunction = 50;
constexpr uint8_t kTokExternal = 51;
// Any byte from here up starts a reference, so both token loops test for it before their switch.
constexpr uint8_t kTokReference = 0x80;
constexpr uint8_t kTokInvalidReference = 0xFF;
// Operator entry k is the text of token k + 11.
constexpr int kOperatorBase = 11;
// Token 12 less the base 11.
constexpr int kOperatorOpen = 1;
// The function byte that writes no name.
constexpr uint8_t kNoFunction = 0xFF;
constexpr int32_t kFormulaExtendedBytes = 10;
// An absolute first column of this value is a name that writes nothing (older documents).
constexpr int16_t kOlderNothingColumn = -4;

[[noreturn]] void FormulaNotTranslated() {
    ThrowError(kStatusVL3FormulaNotTranslated);
}

// The sum is taken in 64 bits so that a large position cannot wrap around. With length 7, two
// bytes at 5 pass and two at 6 throw.
void NeedBytes(int32_t at, int32_t n, int32_t length) {
    if (n < 0 || at < 0 || int64_t(at) + n > length) FormulaNotTranslated();
}

// A field of `width` bits as a two's-complement number.
int16_t SignedField(uint32_t field, int width) {
    // Flipping the sign bit and subtracting its weight extends the sign. With width 5, field 31
    // gives 15 - 16 = -1 and field 15 gives 31 - 16 = 15.
    const uint32_t sign = 1u << (width - 1);
    return static_cast<int16_t>(static_cast<int32_t>((field ^ sign)) - static_cast<int32_t>(sign));
}

// One coordinate group: a row and a column.
void DecodeGroup(const uint8_t* code, int32_t length, int32_t* at, bool rowRelative,
                 bool columnRelative, int16_t* row, int16_t* column) {
    NeedBytes(*at, 1, length);
    const uint8_t d = code[*at];
    uint32_t rowField = 0, columnField = 0;
    int rowWidth = 0, columnWidth = 0, bytes = 1;
    // Bits 5 and 6 choose the form: column alone, row alone, both in one byte, or a longer group.
    // Bit 7 is left out because in the first group it is the range flag, which the caller reads.
    switch ((d >> 5) & 3) {
    case 0:
        columnField = d & 0x1F;
        columnWidth = 5;
        break;
    case 1:
        rowField = d & 0x1F;
        rowWidth = 5;
        break;
    case 2:
        rowField = (d >> 2) & 7;
        rowWidth = 3;
        columnField = d & 3;
        columnWidth = 2;
        break;
    default: {
        // Bits 5 and 6 are both set here, so kind lies between 24 and 31. Six bits of the first
        // byte are used up, leaving 10, 18 or 26 bits, which the two widths of each kind fill
        // exactly.
        const int kind = (d >> 2) & 0x1F;
        bytes = kind <= 26 ? 2 : kind <= 28 ? 3 : 4;
        NeedBytes(*at, bytes, length);
        uint32_t g = 0;
        for (int i = 0; i < bytes; ++i)
            g = (g << 8) | code[*at + i];
        switch (kind) {
        case 24:
            rowWidth = 3, columnWidth = 7;
            break;
        case 25:
            rowWidth = 5, columnWidth = 5;
            break;
        case 26:
            rowWidth = 7, columnWidth = 3;
            break;
        case 27:
            rowWidth = 9, columnWidth = 9;
            break;
        case 28:
            rowWidth = 14, columnWidth = 4;
            break;
        case 29:
            rowWidth = 16, columnWidth = 10;
            break;
        default:
            FormulaNotTranslated();
        }
        // The column takes the low bits and the row those above it. Bytes 0x64 0x25 are kind 25
        // with widths 5 and 5: the column field is 5 and the row field 1, so absolute they mean
        // row 1, column 5 - 4 = 1.
        columnField = g & ((1u << columnWidth) - 1);
        rowField = (g >> columnWidth) & ((1u << rowWidth) - 1);
        break;
    }
    }
    *at += bytes;
    // A missing row becomes 0, which WriteReference leaves out when it is absolute.
    if (rowWidth == 0)
        *row = 0;
    else
        *row = rowRelative ? SignedField(rowField, rowWidth) : static_cast<int16_t>(rowField);
    // Absolute columns are stored 4 too high, which leaves room for -4 to -1 below the real
    // columns. A missing absolute column becomes -1, so in a first corner it goes to the name
    // resolver.
    if (columnWidth == 0)
        *column = columnRelative ? 0 : -1;
    else
        *column = columnRelative ? SignedField(columnField, columnWidth)
                                 : static_cast<int16_t>(int32_t(columnField) - 4);
}

} // namespace

std::vector<TVL3TokenText> ReadVL3TokenTexts(const std::vector<uint8_t>& resource) {
    std::vector<TVL3TokenText> entries;
    if (resource.size() < 2) return entries;
    // The count is signed, so a negative one yields an empty list.
    const int32_t count = static_cast<int16_t>((resource[0] << 8) | resource[1]);
    size_t at = 2;
    for (int32_t i = 0; i < count && at + 2 <= resource.size(); ++i) {
        TVL3TokenText entry;
        entry.flag = resource[at];
        const size_t n = resource[at + 1];
        // An entry cut off by the end of the resource is dropped whole, and reading stops there.
        if (at + 2 + n > resource.size()) break;
        TempRef<CStr> text(MacRomanText(resource.data() + at + 2, static_cast<int32_t>(n)));
        entry.text = text->ToUTF16();
        // Entries with an empty text are kept too, since tokens and functions find their texts by
        // position in the list.
        entries.push_back(std::move(entry));
        at += 2 + n;
    }
    return entries;
}

TVL3SheetReference DecodeVL3SheetReference(const uint8_t* code, int32_t length, int32_t* at) {
    NeedBytes(*at, 1, length);
    const uint8_t h = code[(*at)++];
    TVL3SheetReference r;
    // An invalid reference still has its coordinates behind it. They are decoded with all flags
    // false so that the position ends up behind them.
    r.invalid = h == kTokInvalidReference;
    if (!r.invalid) {
        r.rowRelative1 = h & 1;
        r.columnRelative1 = h & 2;
        r.rowRelative2 = h & 4;
        r.columnRelative2 = h & 8;
    }
    NeedBytes(*at, 1, length);
    // The range flag is the top bit of the first group's first byte. It is read before DecodeGroup
    // moves the position.
    r.range = (code[*at] & 0x80) != 0;
    DecodeGroup(code, length, at, r.rowRelative1, r.columnRelative1, &r.row1, &r.column1);
    if (r.range)
        DecodeGroup(code, length, at, r.rowRelative2, r.columnRelative2, &r.row2, &r.column2);
    return r;
}

// The texts are held by reference and must outlive the writer; the resolver is moved into it.
TVL3FormulaWriter::TVL3FormulaWriter(const TVL3FormulaTexts& formulaTexts, int16_t fileVersion,
                                     TVL3NameResolver nameResolver)
    : texts(formulaTexts), version(fileVersion), resolver(std::move(nameResolver)) {}

bool TVL3FormulaWriter::Resolve(TVL3SheetReference* r, std::u16string* sheet) {
    // Ordinary references pass unchanged. Invalid ones pass as well, and WriteReference then
    // throws for them.
    if (r->invalid || r->columnRelative1 || r->column1 >= 0) return true;
    // Older documents mark a name that writes nothing.
    if (version < 400 && r->column1 == kOlderNothingColumn) return false;
    if (!resolver) FormulaNotTranslated();
    return resolver(r, sheet);
}

bool TVL3FormulaWriter::AppendListText(std::u16string* out, const std::vector<TVL3TokenText>& list,
                                       int32_t index, bool spaced) {
    if (index < 1 || index > static_cast<int32_t>(list.size())) FormulaNotTranslated();
    const TVL3TokenText& entry = list[size_t(index - 1)];
    // An entry without a text is a token the lists do not know.
    if (entry.text.empty()) FormulaNotTranslated();
    const bool blanks = spaced && entry.flag != 0;
    if (blanks) *out += u' ';
    *out += entry.text;
    if (blanks) *out += u' ';
    return entry.flag != 0;
}

// For bytes from 0x80 up, a set bit 0x20 marks filler, except in 0xFF: 0x81 is a token, 0xA1 is
// not. Token 0 counts as filler here.
bool TVL3FormulaWriter::IsOlderToken(uint8_t b) {
    if (b >= 0x80) return b == 0xFF || (b & 0x20) == 0;
    return (b >= 4 && b <= 9) || (b >= 12 && b <= 16) || b == 18 || (b >= 21 && b <= 24) ||
           (b >= 29 && b <= 42 && b != 35) || b == kTokEnd || b == kTokFunction ||
           b == kTokExternal;
}

// The result can be the length or beyond, so callers compare it with the length before reading.
// For versions from 400 on, the position comes back unchanged.
int32_t TVL3FormulaWriter::NextToken(int32_t from) const {
    if (version < 400)
        while (from < length && !IsOlderToken(code[from]))
            ++from;
    return from;
}

// A function past the end of the list counts as not flagged; the exception comes later, when its
// name is appended.
bool TVL3FormulaWriter::Flagged(int32_t function) const {
    const int32_t index = function + 1;
    return index >= 1 && index <= static_cast<int32_t>(texts.functions.size()) &&
           texts.functions[size_t(index - 1)].flag != 0;
}

// Starts at level 1, inside the function's own argument list, and stops at the first separator
// there or at the close that ends the list. A function without the flag, or one directly before a
// close, has no list to search.
bool TVL3FormulaWriter::HasSeparator(int32_t from, bool flagged) const {
    int32_t p = NextToken(from);
    if (!flagged || p >= length || code[p] == kTokClose) return false;
    int level = 1;
    while ((p = NextToken(p)) < length) {
        const uint8_t t = code[p];
        if (t >= kTokReference) {
            // Decoding is used here just to move past the reference, as its size depends on its
            // form.
            DecodeVL3SheetReference(code, length, &p);
            continue;
        }
        ++p;
        switch (t) {
        case kTokFunction: {
            NeedBytes(p, 1, length);
            const uint8_t f = code[p++];
            const int32_t next = NextToken(p);
            // A nested function's list has no open token in the code, so the level rises under the
            // same condition by which WriteFunction writes the open text. If the two differed, the
            // closes would be counted against the wrong list.
            if (f != kNoFunction && Flagged(f) && (next >= length || code[next] != kTokClose))
                ++level;
            break;
        }
        case kTokOpen:
            ++level;
            break;
        case kTokClose:
            if (--level == 0) return false;
            break;
        case kTokSeparatorWithByte:
            ++p;
            [[fallthrough]];
        case kTokSeparator:
            if (level == 1) return true;
            break;
        // Operands are skipped without a check: a position past the end simply ends the loop, and
        // Write checks the bytes when it reaches them.
        case kTokInt8:
            p += 1;
            break;
        case kTokInt16:
        case kTokEnd:
            p += 2;
            break;
        case kTokInt32:
            p += 4;
            break;
        case kTokNumber:
        case kTokDate:
            p += kFormulaExtendedBytes;
            break;
        case kTokText:
            NeedBytes(p, 1, length);
            // Passes the length byte, the quote byte and the characters.
            p += code[p] + 1 + 1;
            break;
        default:
            break;
        }
    }
    return false;
}

const std::u16string& TVL3FormulaWriter::Syntax(int index) const {
    if (index < 1 || index > static_cast<int>(texts.syntax.size())) FormulaNotTranslated();
    return texts.syntax[size_t(index - 1)];
}

void TVL3FormulaWriter::WriteNumber(double value) {
    if (!std::isfinite(value)) FormulaNotTranslated();
    char buffer[40];
    // Whole numbers are written whole; others as short as they read back the same.
    const bool whole = value == std::trunc(value) && std::fabs(value) < 1e15;
    const auto result =
        whole ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<int64_t>(value))
              : std::to_chars(buffer, buffer + sizeof buffer, value);
    for (const char* c = buffer; c < result.ptr; ++c)
        *out += static_cast<char16_t>(*c);
}

void TVL3FormulaWriter::WriteCoordinate(int syntax, int16_t value, bool relative) {
    *out += Syntax(syntax);
    // A relative coordinate of 0 is the cell's own row or column and is written as the bare
    // letter. An offset of -2 gets the letter, the opening text, -2 and the closing text.
    if (relative && value == 0) return;
    if (relative) *out += Syntax(kVL3SyntaxOffsetOpen);
    WriteNumber(value);
    if (relative) *out += Syntax(kVL3SyntaxOffsetClose);
}

void TVL3FormulaWriter::WriteReference(const TVL3SheetReference& decoded) {
    if (decoded.invalid) FormulaNotTranslated();
    TVL3SheetReference r = decoded;
    // The corners in the order of their positions on the sheet, each with its own flag.
    if (r.range) {
        // Relative values are offsets from the cell, so they can be compared with absolute ones
        // only after the cell's position is added. In row 10, a relative -2 means row 8 and goes
        // behind an absolute row 3. Rows and columns are swapped independently.
        const auto position = [](int16_t v, bool relative, int32_t base) {
            return relative ? int32_t(v) + base : int32_t(v);
        };
        if (position(r.row1, r.rowRelative1, row) > position(r.row2, r.rowRelative2, row)) {
            std::swap(r.row1, r.row2);
            std::swap(r.rowRelative1, r.rowRelative2);
        }
        if (position(r.column1, r.columnRelative1, column) >
            position(r.column2, r.columnRelative2, column)) {
            std::swap(r.column1, r.column2);
            std::swap(r.columnRelative1, r.columnRelative2);
        }
    }
    // An absolute row or column of 0 or less is not written, which leaves a whole column or row.
    // If neither coordinate remains, there is nothing to refer to.
    const bool rowWritten = r.rowRelative1 || r.row1 > 0;
    const bool columnWritten = r.columnRelative1 || r.column1 > 0;
    if (!rowWritten && !columnWritten) FormulaNotTranslated();
    if (rowWritten) WriteCoordinate(kVL3SyntaxRow, r.row1, r.rowRelative1);
    if (columnWritten) WriteCoordinate(kVL3SyntaxColumn, r.column1, r.columnRelative1);
    if (!r.range) return;
    // With both coordinates the second corner is written even if it equals the first. Whole rows
    // or columns get a second part only when it is greater, so absolute columns 3 to 3 are written
    // as one column.
    if (rowWritten && columnWritten) {
        *out += Syntax(kVL3SyntaxRangeSeparator);
        if (r.rowRelative2 || r.row2 > 0) WriteCoordinate(kVL3SyntaxRow, r.row2, r.rowRelative2);
        if (r.columnRelative2 || r.column2 > 0)
            WriteCoordinate(kVL3SyntaxColumn, r.column2, r.columnRelative2);
    } else if (columnWritten && r.column1 < r.column2) {
        *out += Syntax(kVL3SyntaxRangeSeparator);
        WriteCoordinate(kVL3SyntaxColumn, r.column2, r.columnRelative2);
    } else if (rowWritten && r.row1 < r.row2) {
        *out += Syntax(kVL3SyntaxRangeSeparator);
        WriteCoordinate(kVL3SyntaxRow, r.row2, r.rowRelative2);
    }
}

void TVL3FormulaWriter::WriteFunction(uint8_t f) {
    if (f == kNoFunction) {
        // Without a name no open text is written either, so Write has to leave out a close that is
        // the last byte of the code.
        dropLastClose = true;
        return;
    }
    // Remembered for the return value of Write.
    if (f == kVL3CalculationFunction) calculation = true;
    const bool flagged = Flagged(f);
    int32_t index = f + 1;
    // Functions with an optional second argument are named by how many they are given.
    if ((f >= 47 && f <= 49) || (f >= 66 && f <= 68))
        if (HasSeparator(at, flagged)) index = f <= 49 ? f + 42 : f + 20;
    AppendListText(out, texts.functions, index, false);
    // A name behind the function for which nothing is written is passed over here.
    int32_t next = NextToken(at);
    if (next < length && code[next] >= kTokReference) {
        // Decoding uses its own position, so a reference that is to be written stays in place for
        // Write. A name there is therefore resolved twice, and the resolver must give the same
        // answer both times.
        int32_t behind = next;
        TVL3SheetReference r = DecodeVL3SheetReference(code, length, &behind);
        std::u16string sheet;
        if (!Resolve(&r, &sheet)) at = next = NextToken(behind);
    }
    // Looks at the token behind a skipped name: if that is a close, the list is empty and no open
    // text is written.
    if (flagged && (next >= length || code[next] != kTokClose))
        AppendListText(out, texts.operators, kOperatorOpen, false);
}

bool TVL3FormulaWriter::Write(int32_t cellColumn, int32_t cellRow, const uint8_t* bytes,
                              int32_t size, std::u16string* text) {
    // All state is set anew, so one writer can serve many cells. The code and the output are
    // borrowed for the call, and text is appended to what the output already holds.
    code = bytes;
    length = size;
    at = 0;
    column = cellColumn;
    row = cellRow;
    out = text;
    dropLastClose = false;
    calculation = false;
    while ((at = NextToken(at)) < length) {
        const uint8_t t = code[at];
        if (t >= kTokReference) {
            TVL3SheetReference r = DecodeVL3SheetReference(code, length, &at);
            std::u16string sheet;
            // Decoding has already moved `at` behind the reference, so a name that writes nothing
            // can simply be passed over.
            if (!Resolve(&r, &sheet)) continue;
            *out += sheet;
            WriteReference(r);
            continue;
        }
        ++at;
        switch (t) {
        case kTokNothing:
            break;
        case kTokInt8:
            NeedBytes(at, 1, length);
            WriteNumber(static_cast<int8_t>(code[at]));
            at += 1;
            break;
        case kTokInt16:
            NeedBytes(at, 2, length);
            // The operand is signed: bytes 0xFF 0xFE give -2.
            WriteNumber(static_cast<int16_t>((code[at] << 8) | code[at + 1]));
            at += 2;
            break;
        case kTokInt32:
            NeedBytes(at, 4, length);
            // The bytes are shifted as unsigned values so that a high byte of 0x80 or more does
            // not overflow a signed shift.
            WriteNumber(static_cast<int32_t>((uint32_t(code[at]) << 24) |
                                             (uint32_t(code[at + 1]) << 16) |
                                             (uint32_t(code[at + 2]) << 8) | code[at + 3]));
            at += 4;
            break;
        // A date is written as its plain number.
        case kTokNumber:
        case kTokDate:
            NeedBytes(at, kFormulaExtendedBytes, length);
            WriteNumber(VL3Extended(code + at));
            at += kFormulaExtendedBytes;
            break;
        case kTokText: {
            NeedBytes(at, 2, length);
            // The length counts the characters alone; the quote byte stands between it and them
            // and is written on both sides.
            const int32_t n = code[at];
            const uint8_t quote = code[at + 1];
            NeedBytes(at + 2, n, length);
            TempRef<CStr> quoted(MacRomanText(&quote, 1));
            TempRef<CStr> chars(MacRomanText(code + at + 2, n));
            *out += quoted->ToUTF16();
            *out += chars->ToUTF16();
            *out += quoted->ToUTF16();
            at += 2 + n;
            break;
        }
        case kTokEnd:
            return calculation;
        case kTokFunction:
            NeedBytes(at, 1, length);
            WriteFunction(code[at++]);
            break;
        case kTokExternal:
            // This call does not return, so control cannot run into the next case.
            FormulaNotTranslated();
        case kTokSeparatorWithByte:
            NeedBytes(at, 1, length);
            ++at;
            // The extra byte is passed over, and the text is that of the plain separator, entry 14
            // - 11 = 3.
            AppendListText(out, texts.operators, kTokSeparator - kOperatorBase, true);
            break;
        case kTokAlternative29:
        case kTokAlternative30:
            // Token 33 becomes 29 and so uses entry 18; token 34 uses entry 19.
            AppendListText(out, texts.operators, t - 4 - kOperatorBase, true);
            break;
        case kTokClose:
            // `at` is already behind the close, so equality with the length means that it was the
            // last byte.
            if (dropLastClose && at == length) break;
            AppendListText(out, texts.operators, t - kOperatorBase, true);
            break;
        default:
            // Tokens up to 11 that have no case of their own give an index below 1, for which
            // AppendListText throws.
            AppendListText(out, texts.operators, t - kOperatorBase, true);
            break;
        }
    }
    return calculation;
}
