/*
 * Turns the token stream of an Excel formula into R1C1 formula text. ConvertText wraps the tokens
 * in a reader and Loop takes them one at a time: operand tokens push text on a TFormulaTextStack,
 * operator and function tokens join the topmost operands into one. The operand texts lie end to
 * end in a single string beside a list of their lengths, so a change to one must be matched in the
 * other. What cannot be written ends in NotExpressed, whose exception ConvertText turns into
 * false. The token readers share cellRow, cellCol and externSheet; the cell must be set before
 * Loop runs, as relative references are computed from it.
 */
#include "extensions/xlsio/xcl_formula_text.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/decimal_record.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/xlsio/formula_token_buffer.h"
#include "extensions/xlsio/module_entry.h"
#include "extensions/xlsio/xcl_translator.h"

#include <algorithm>
#include <cstdio>

TClass CFormulaToText::sClass(kCFormulaToTextClassTag, kCObjectClassTag, 0,
                              &CFormulaToText::RegisterClass);

namespace {

// The module's function table and the texts of constants: 1 false, 2 true, 3 to 9 the errors
// #NULL!, #DIV/0!, #VALUE!, #REF!, #NAME?, #NUM!, #N/A; the year template of DATE (^0 the
// year's argument).
constexpr int16_t kYearTemplateList = 20855;
// The text for true must directly follow this item, since the boolean token adds 1 to it.
constexpr int32_t kItemFalse = 1;
// Excel's error codes and their items.
struct TErrorItem {
    uint8_t code;
    int32_t item;
};
// PushError gives a code without an entry here the kXclItemRef text, so 0x17 needs no row of its
// own.
constexpr TErrorItem kErrorItems[] = {{0x07, 4}, {0x0F, 5}, {0x1D, 7}, {0x24, 8}, {0x2A, 9}};
// Function numbers: SUM (the sum attribute), DATE (the year template) and the call of an
// add-in or macro function named by its first operand.
constexpr int32_t kFunctionSum = 4;
// These numbers are 0-based as in the file, while ReadFunction takes them plus 1.
constexpr int32_t kFunctionDate = 65;
constexpr int32_t kFunctionNamedCall = 255;
// A count in the function table that marks a function the sheet cannot express; ReadFunction gives
// up on it even when the token brings its own count.
constexpr int16_t kCountNoEquivalent = -2;
// Attribute bits.
constexpr uint8_t kAttrChoose = 0x04;
constexpr uint8_t kAttrSum = 0x10;
// Reference word bits.
constexpr uint16_t kRowRelative = 0x8000;
// Both flags sit in the column word in BIFF8 and in the row word before it. ReadReference moves
// the older ones over, so RefText tests one place.
constexpr uint16_t kColRelative = 0x4000;
constexpr uint16_t kRow14Mask = 0x3FFF;
// The sheet's last row, and the row a whole column ends with in BIFF8.
constexpr int32_t kLastRow = kSpLastLine;
constexpr int32_t kOpenEnd = kSpLastLine + 1;
// The largest operand stack: deeper formulas are not expressed.
constexpr size_t kMaxOperands = 1024;
constexpr char16_t kFileListKeyword[] = u"_kTFileListIndex";

// Can be called at any depth while tokens are read: the exception unwinds to ConvertText, which
// clears the stack and reports failure.
[[noreturn]] void NotExpressed() {
    ThrowError(kStatusFormulaNotExpressed);
}

// Sixteen characters hold the longest 32-bit value, eleven with its sign, and the terminator.
std::u16string Decimal(int32_t n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", n);
    return std::u16string(digits, digits + std::char_traits<char>::length(digits));
}

// "[n]" for an offset, nothing for 0 unless `always`.
std::u16string Offset(int32_t n, bool always = false) {
    // A bare "R" or "C" already means the formula's own row or column, and ParseR1C1Ref reads it
    // back as offset 0.
    if (n == 0 && !always) return std::u16string();
    return u"[" + Decimal(n) + u"]";
}

// Four digits are written whatever the value, because the copy below takes exactly four: 10 gives
// "000A". Higher bits are masked off so that the number cannot grow longer.
std::u16string Hex4(uint32_t n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", n & 0xFFFF);
    return std::u16string(digits, digits + 4);
}

// The prefix of a reference into the document of a file-list entry.
std::u16string FilePrefix(int32_t file) {
    return u"'" + std::u16string(kFileListKeyword) + Hex4(static_cast<uint32_t>(file)) + u"'!";
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

// ---- the text stack ----

size_t TFormulaTextStack::StartOf(size_t fromTop) const {
    // Walks back from the end of the text by the lengths of the operands passed. With lengths {4,
    // 5} and nine characters, StartOf(0) is 4 and StartOf(1) is 0. fromTop must be below the
    // operand count, or the index into lengths wraps.
    size_t start = text.size();
    for (size_t i = 0; i <= fromTop; ++i)
        start -= lengths[lengths.size() - 1 - i];
    return start;
}

// Returns a copy, so the caller may cut or edit the stack's text afterwards.
std::u16string TFormulaTextStack::Operand(size_t fromTop) const {
    const size_t start = StartOf(fromTop);
    return text.substr(start, lengths[lengths.size() - 1 - fromTop]);
}

// Joins the top `count` operands by bookkeeping alone: their texts already touch, so one length
// replaces several. `count` must be at least 1 and no more than the operands present.
void TFormulaTextStack::Merge(size_t count) {
    const size_t start = StartOf(count - 1);
    lengths.resize(lengths.size() - count);
    lengths.push_back(static_cast<uint32_t>(text.size() - start));
}

void TFormulaTextStack::PushText(const std::u16string& s, bool quoted) {
    if (lengths.size() >= kMaxOperands) NotExpressed();
    if (quoted) text.push_back(u'"');
    text += s;
    if (quoted) text.push_back(u'"');
    // The recorded length includes the two quotes; without them the start of each operand below
    // would be computed wrongly.
    lengths.push_back(static_cast<uint32_t>(s.size() + (quoted ? 2 : 0)));
}

void TFormulaTextStack::PushNumber(uint16_t n) {
    PushText(Decimal(n), false);
}

// The operator goes between the two top operands, counted first as part of the upper one and then
// merged. "R1C1" and "R2C2" with "+" have lengths {4, 4}, then {4, 5}, then {9}. With fewer than
// two operands nothing changes.
void TFormulaTextStack::BinaryOperator(char16_t first, char16_t second) {
    if (lengths.size() < 2) return;
    const size_t at = StartOf(0);
    std::u16string op(1, first);
    if (second) op.push_back(second);
    text.insert(at, op);
    lengths.back() += static_cast<uint32_t>(op.size());
    Merge(2);
}

// Inserts at the start of the top operand, so the operands below keep their positions and just one
// length grows.
void TFormulaTextStack::PrefixOperator(char16_t c) {
    if (lengths.empty()) return;
    text.insert(StartOf(0), 1, c);
    ++lengths.back();
}

void TFormulaTextStack::PostfixOperator(char16_t c) {
    if (lengths.empty()) return;
    text.push_back(c);
    ++lengths.back();
}

void TFormulaTextStack::Parenthesize() {
    if (lengths.empty()) return;
    text.insert(StartOf(0), 1, u'(');
    text.push_back(u')');
    lengths.back() += 2;
}

void TFormulaTextStack::FunctionCall(const std::u16string& name, int32_t count, TCallKind kind,
                                     const std::u16string& yearTemplate) {
    // A negative count becomes 0, and a count above the operands present is cut to them, so the
    // stack cannot underflow.
    size_t n = count < 0 ? 0 : static_cast<size_t>(count);
    n = std::min(n, lengths.size());
    // Such a call takes its name from the deepest of its operands, so it needs at least one.
    if (kind == kCallNamedByOperand && n == 0) NotExpressed();
    const size_t arguments = kind == kCallNamedByOperand ? n - 1 : n;
    // The arguments are copied out before the text is cut, from the deepest up, which restores the
    // order they were pushed in.
    std::vector<std::u16string> args;
    for (size_t i = arguments; i > 0; --i)
        args.push_back(Operand(i - 1));
    if (kind == kCallYearTemplate && !args.empty() && !yearTemplate.empty()) {
        std::u16string filled = yearTemplate;
        // The search goes on behind the inserted argument, so an argument that itself contains
        // "^0" is not filled again and the loop ends.
        for (size_t at = filled.find(u"^0"); at != std::u16string::npos;
             at = filled.find(u"^0", at + args[0].size()))
            filled.replace(at, 2, args[0]);
        args[0] = filled;
    }
    // With a count of 3 and the operands "F", "1" and "2", the name is "F" and the result is
    // "F(1,2)".
    std::u16string call = kind == kCallNamedByOperand ? Operand(n - 1) : name;
    call.push_back(u'(');
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) call.push_back(u',');
        call += args[i];
    }
    call.push_back(u')');
    // The text has to be cut first, because StartOf still needs the lengths that the next line
    // drops. With no operands the call is simply appended.
    text.resize(n ? StartOf(n - 1) : text.size());
    lengths.resize(lengths.size() - n);
    PushText(call, false);
}

// Works out an intersection or a spanning range of two areas as one reference where it can, and
// otherwise writes the operator between them. Only operands with a ":" parse as areas, so two
// single cells take the written form. For "R1C1:R3C3" and "R2C2:R5C5" a space gives "R2C2:R3C3"
// and a colon "R1C1:R5C5".
void TFormulaTextStack::RangeOperator(char16_t c, uint16_t cellCol, uint16_t cellRow) {
    if (lengths.size() < 2) return;
    TR1C1Range a, b;
    if (!ParseR1C1Range(Operand(1), cellCol, cellRow, &a) ||
        !ParseR1C1Range(Operand(0), cellCol, cellRow, &b) || c == u',') {
        BinaryOperator(c);
        return;
    }
    const bool intersect = c == u' ';
    if (intersect) {
        // Ends are exclusive here, so the comparison is strict: rows 1 to 3 end at 4 and do not
        // meet rows that start at 4.
        const bool meet = a.rowStart < b.rowEnd && b.rowStart < a.rowEnd && a.colStart < b.colEnd &&
                          b.colStart < a.colEnd;
        // Areas without a common cell keep the written operator, since no reference could stand
        // for an empty result.
        if (!meet) {
            BinaryOperator(c);
            return;
        }
    }
    // Each bound keeps the kind of the operand that gives it; a part only one operand has is
    // that one's.
    TR1C1Range r;
    // Chooses one bound and its flags together, so that a relative bound stays relative. On equal
    // values the first operand wins, and a bound that neither has stays absent from the flags.
    auto pick = [&](int32_t va, int32_t vb, bool takeLarger, uint16_t present, uint16_t relative,
                    int32_t* out) {
        const bool inA = a.flags & present, inB = b.flags & present;
        bool fromA;
        if (inA && inB)
            fromA = takeLarger ? va >= vb : va <= vb;
        else
            fromA = inA;
        *out = fromA ? va : vb;
        const uint16_t source = fromA ? a.flags : b.flags;
        if (inA || inB) r.flags |= present | (source & relative);
    };
    // The intersection takes the larger start and the smaller end; ":" the smaller start and
    // the larger end.
    pick(a.rowStart, b.rowStart, intersect, kRefFirstRow, kRefFirstRowRelative, &r.rowStart);
    pick(a.colStart, b.colStart, intersect, kRefFirstCol, kRefFirstColRelative, &r.colStart);
    pick(a.rowEnd, b.rowEnd, !intersect, kRefSecondRow, kRefSecondRowRelative, &r.rowEnd);
    pick(a.colEnd, b.colEnd, !intersect, kRefSecondCol, kRefSecondColRelative, &r.colEnd);
    // Must use the same cell as the parsing above, or the relative bounds would come out shifted.
    const std::u16string merged = WriteR1C1Range(r, cellCol, cellRow);
    // StartOf(1) depends on both lengths, so the text is cut before they are removed.
    text.resize(StartOf(1));
    lengths.resize(lengths.size() - 2);
    PushText(merged, false);
}

// ---- R1C1 references ----

bool ParseR1C1Ref(const std::u16string& text, size_t from, size_t to, TR1C1Ref* out) {
    // Built in a local and copied out at the end, so a failed parse leaves *out untouched.
    TR1C1Ref ref;
    size_t i = from;
    // Up to six digits; their count, and their number into `n`.
    auto number = [&](int32_t* n) {
        size_t digits = 0;
        *n = 0;
        // Six digits cannot overflow the 32-bit value. A seventh is left unread and makes the
        // check for the end of the text fail.
        for (; i < to && IsDigit(text[i]) && digits < 6; ++i, ++digits)
            *n = *n * 10 + (text[i] - u'0');
        return digits;
    };
    // One part: a letter, then a number or a bracketed offset, or nothing (offset 0).
    auto part = [&](char16_t letter, uint16_t present, uint16_t relative, int32_t* value) {
        // A missing part is no error, which lets whole rows ("R3") and whole columns ("C2")
        // through. Adding 32 accepts the lower-case letter.
        if (i >= to || (text[i] != letter && text[i] != letter + 32)) return true;
        ++i;
        ref.flags |= present;
        if (i < to && text[i] == u'[') {
            ++i;
            const bool negative = i < to && text[i] == u'-';
            if (negative) ++i;
            // Brackets need at least one digit and their closing "]", so "R[]" and "R[-]" are
            // refused. "R[-2]C3" gives row -2 marked relative and column 3 absolute.
            if (!number(value) || i >= to || text[i] != u']') return false;
            ++i;
            if (negative) *value = -*value;
            ref.flags |= relative;
            return true;
        }
        // A letter alone is the offset 0.
        if (!number(value)) ref.flags |= relative;
        return true;
    };
    if (!part(u'R', kRefFirstRow, kRefFirstRowRelative, &ref.row)) return false;
    if (!part(u'C', kRefFirstCol, kRefFirstColRelative, &ref.col)) return false;
    // Rejects leftover characters, and a text in which neither letter was found.
    if (i != to || ref.flags == 0) return false;
    *out = ref;
    return true;
}

bool ParseR1C1Range(const std::u16string& text, uint16_t cellCol, uint16_t cellRow,
                    TR1C1Range* out) {
    const size_t colon = text.find(u':');
    // Needs a character before the colon and at least two after it; a single reference therefore
    // returns false.
    if (colon == std::u16string::npos || colon < 1 || text.size() - colon - 1 < 2) return false;
    TR1C1Ref first, second;
    if (!ParseR1C1Ref(text, 0, colon, &first) ||
        !ParseR1C1Ref(text, colon + 1, text.size(), &second))
        return false;
    // Relative parts become absolute by adding the formula's cell, and ends are stored one past
    // the last row or column. In a cell of row 5, "R[-1]C1:R7C3" gives rows 4 to 8 and columns 1
    // to 4, the ends exclusive.
    TR1C1Range r;
    if (first.flags & kRefFirstRow)
        r.rowStart = first.row + ((first.flags & kRefFirstRowRelative) ? cellRow : 0);
    if (first.flags & kRefFirstCol)
        r.colStart = first.col + ((first.flags & kRefFirstColRelative) ? cellCol : 0);
    if (second.flags & kRefFirstRow)
        r.rowEnd = second.row + ((second.flags & kRefFirstRowRelative) ? cellRow : 0) + 1;
    if (second.flags & kRefFirstCol)
        r.colEnd = second.col + ((second.flags & kRefFirstColRelative) ? cellCol : 0) + 1;
    // The second part's flags move to their own bits.
    r.flags = static_cast<uint16_t>(first.flags | ((second.flags & 0x33) << 2));
    *out = r;
    return true;
}

// The reverse of ParseR1C1Range: subtracts the cell from relative bounds and takes the exclusive
// ends back by 1. A bound without its present flag is left out, and without any second part there
// is no colon.
std::u16string WriteR1C1Range(const TR1C1Range& range, uint16_t cellCol, uint16_t cellRow) {
    std::u16string s;
    auto bound = [&](char16_t letter, uint16_t present, uint16_t relative, int32_t value,
                     int32_t cell) {
        if (!(range.flags & present)) return;
        s.push_back(letter);
        s += (range.flags & relative) ? Offset(value - cell) : Decimal(value);
    };
    bound(u'R', kRefFirstRow, kRefFirstRowRelative, range.rowStart, cellRow);
    bound(u'C', kRefFirstCol, kRefFirstColRelative, range.colStart, cellCol);
    if (range.flags & (kRefSecondRow | kRefSecondCol)) {
        s.push_back(u':');
        bound(u'R', kRefSecondRow, kRefSecondRowRelative, range.rowEnd - 1, cellRow);
        bound(u'C', kRefSecondCol, kRefSecondColRelative, range.colEnd - 1, cellCol);
    }
    return s;
}

// ---- the converter ----

namespace {

// Keeps the order of the table, as ReadFunction finds an entry by its position.
std::vector<CFormulaToText::TFunctionEntry> ToFunctionEntries(const TXclFunctionTable& read) {
    std::vector<CFormulaToText::TFunctionEntry> table;
    table.reserve(read.size());
    for (const TXclFunctionEntry& e : read)
        table.push_back({e.arguments, std::u16string(e.name.begin(), e.name.end())});
    return table;
}

} // namespace

CFormulaToText::CFormulaToText(CXCLTranslator* translator) : owner(translator) {
    functions = ToFunctionEntries(LoadXclFunctionTable());
}

CFormulaToText::~CFormulaToText() = default;

std::vector<CFormulaToText::TFunctionEntry> CFormulaToText::ReadFunctionTable(const uint8_t* data,
                                                                              size_t size) {
    return ToFunctionEntries(ParseXclFunctionTable(data, size));
}

bool CFormulaToText::Biff8() const {
    return owner && owner->Version() >= kBIFF8;
}

// A missing item gives an empty text, not a failure, so the caller still pushes an operand.
std::u16string CFormulaToText::ListItem(int32_t item) const {
    TempRef<CStr> s(ResGetString(kXclConstantList, item, nullptr, XlsModuleDomain()));
    return s ? s->ToUTF16() : std::u16string();
}

// Returns a new string for the caller to take over, or null when the formula cannot be expressed.
CStr* CFormulaToText::Convert(uint16_t, const uint8_t* tokens, uint16_t size, uint32_t cell,
                              uint16_t* masterRow, uint16_t* masterCol, uint16_t mode) {
    std::u16string text;
    if (!ConvertText(tokens, size, cell, masterRow, masterCol, mode, &text)) return nullptr;
    return new CStr(text.c_str());
}

bool CFormulaToText::ConvertText(const uint8_t* tokens, uint16_t size, uint32_t cell,
                                 uint16_t* masterRow, uint16_t* masterCol, uint16_t mode,
                                 std::u16string* out) {
    // The cell is packed with its column in the low half and its row in the high half, both
    // 1-based: 0x00050003 is row 5, column 3.
    cellCol = static_cast<uint16_t>(cell);
    cellRow = static_cast<uint16_t>(cell >> 16);
    stack.Clear();
    TBIFFRecord record;
    // Null tokens give an empty body; Loop then does nothing and the result is false for want of
    // an operand.
    record.body.assign(tokens, tokens + (tokens ? size : 0));
    TBIFFReader in(record);
    bool done = false;
    try {
        Loop(in, masterRow, masterCol, mode);
        done = true;
    } catch (CException* e) {
        // A cancellation has to reach the caller. Other kernel exceptions, those for damaged
        // tokens included, just mean that the formula has no text.
        if (dynamic_cast<CCancelException*>(e)) throw;
        e->Release();
    }
    // Written on success only, and before Clear empties the stack the text comes from.
    if (done && stack.Operands() > 0) *out = stack.Text();
    const bool expressed = done && stack.Operands() > 0;
    stack.Clear();
    return expressed;
}

void CFormulaToText::Loop(TBIFFReader& in, uint16_t* masterRow, uint16_t* masterCol,
                          uint16_t mode) {
    static const char16_t* const kBinary[] = {u"+", u"-",  u"*", u"/",  u"^", u"&",
                                              u"<", u"<=", u"=", u">=", u">", u"<>"};
    const bool biff8 = Biff8();
    while (in.Left() > 0) {
        // Checked ahead of each token, which bounds the text that repeated operators and calls
        // have to copy.
        if (stack.Text().size() > kMaxFormulaText) NotExpressed();
        const uint8_t id = in.U8();
        // Token ids end at 0x7F; a higher one means the stream cannot be followed any further.
        if (id >= 0x80 || id == 0x00) NotExpressed();
        if (id == 0x01) {
            if (!masterRow || !masterCol) continue;
            const uint16_t row = in.U16();
            const uint16_t col = in.U16();
            *masterRow = static_cast<uint16_t>(row + 1);
            *masterCol = static_cast<uint16_t>(col + 1);
            // Giving up here is how the master cell is reported: ConvertText returns false, but
            // the two values just set, made 1-based, stay with the caller. A stored row 4 and
            // column 0 come back as 5 and 1.
            NotExpressed();
        }
        if (id == 0x02) {
            in.Skip(4);
            continue;
        }
        if (id >= 0x03 && id <= 0x0E) {
            // The table runs in token order from 0x03. For a one-character operator op[1] is the
            // terminating zero, which BinaryOperator takes as no second character.
            const char16_t* op = kBinary[id - 0x03];
            stack.BinaryOperator(op[0], op[1]);
            continue;
        }
        switch (id) {
        case 0x0F:
            stack.RangeOperator(u' ', cellCol, cellRow);
            continue;
        case 0x10:
            stack.RangeOperator(u',', cellCol, cellRow);
            continue;
        case 0x11:
            stack.RangeOperator(u':', cellCol, cellRow);
            continue;
        case 0x12:
            stack.PrefixOperator(u'+');
            continue;
        case 0x13:
            stack.PrefixOperator(u'-');
            continue;
        case 0x14:
            stack.PostfixOperator(u'%');
            continue;
        case 0x15:
            stack.Parenthesize();
            continue;
        case 0x16:
            // An omitted argument still counts as an operand. Without the empty one, the function
            // would take an operand that belongs to something before it.
            stack.PushText(std::u16string(), false);
            continue;
        case 0x17: {
            const uint8_t length = in.U8();
            if (!owner) NotExpressed();
            TempRef<CStr> s(owner->ReadBIFFString(in, length));
            stack.PushText(s->ToUTF16(), true);
            continue;
        }
        case 0x18:
            ReadExtendedToken(in, mode);
            continue;
        case 0x19:
            ReadAttr(in);
            continue;
        case 0x1A:
            in.Skip(6);
            // Name tokens that follow read this to find their sheet or file, until the closing
            // token sets it back to 0.
            externSheet = static_cast<int16_t>(in.U16());
            in.Skip(2);
            continue;
        case 0x1B:
            in.Skip(4);
            externSheet = 0;
            continue;
        case 0x1C:
            PushError(in.U8());
            continue;
        case 0x1D: {
            // The engine's functions without arguments stand for the two constants: a quoted
            // text would make a boolean a text.
            const uint8_t b = in.U8();
            // Any nonzero byte counts as true.
            stack.PushText(ListItem(kItemFalse + (b ? 1 : 0)), false);
            continue;
        }
        case 0x1E:
            stack.PushNumber(in.U16());
            continue;
        case 0x1F: {
            double number = in.F64();
            TValue value(kTypeDouble, &number, sizeof number, false);
            CStr s;
            TDecimalRecord::NumberToGeneralFormat(&value, &s, TArithmetic::SylkScanInfo(), 64);
            stack.PushText(s.ToUTF16(), false);
            continue;
        }
        default:
            break;
        }
        // The classed tokens, by their base id.
        const uint8_t base = id < 0x40 ? id : id < 0x60 ? id - 0x20 : id - 0x40;
        switch (base) {
        case 0x21:
            // The token carries no count, so -1 asks ReadFunction to take it from the table.
            ReadFunction(in.U16() + 1, -1);
            break;
        case 0x22: {
            // The top bit of the count byte and of the function word are not part of the numbers.
            // The bytes 02 04 00 call function 4, SUM, with two arguments.
            const uint8_t count = in.U8() & 0x7F;
            ReadFunction((in.U16() & 0x7FFF) + 1, count);
            break;
        }
        case 0x23:
            ReadNameToken(in);
            break;
        case 0x24:
            ReadRefToken(in, mode);
            break;
        case 0x25:
            ReadRefToken(in, mode | kFormulaModeArea);
            break;
        case 0x2C:
            ReadRefToken(in, mode | kFormulaModeOffsets);
            break;
        case 0x2D:
            ReadRefToken(in, mode | kFormulaModeArea | kFormulaModeOffsets);
            break;
        case 0x2A:
            // A deleted reference still carries its bytes, a row word with a column word (BIFF8)
            // or a column byte. They are skipped so that the next token starts in the right place.
            in.Skip(biff8 ? 4 : 3);
            stack.PushText(ListItem(kXclItemRef), false);
            break;
        case 0x2B:
            in.Skip(biff8 ? 8 : 6);
            stack.PushText(ListItem(kXclItemRef), false);
            break;
        case 0x39:
            ReadNameXToken(in);
            break;
        case 0x3A:
        case 0x3C:
            Read3DRefToken(in, mode);
            break;
        case 0x3B:
        case 0x3D:
            Read3DRefToken(in, mode | kFormulaModeArea);
            break;
        // Skipped: an array constant's values are not read (it leaves no operand), the memory
        // tokens' sub-expressions follow them.
        case 0x20:
            in.Skip(7);
            break;
        case 0x26:
        case 0x27:
        case 0x28:
            in.Skip(6);
            break;
        case 0x29:
        case 0x2E:
        case 0x2F:
        case 0x38:
            in.Skip(2);
            break;
        default:
            // An unknown token has an unknown length, so nothing after it could be read reliably.
            NotExpressed();
        }
    }
}

void CFormulaToText::PushError(uint8_t code) {
    int32_t item = kXclItemRef;
    for (const TErrorItem& e : kErrorItems)
        if (e.code == code) item = e.item;
    // Pushed with quotes, so an error constant becomes a text in the formula, unlike the unquoted
    // item of a deleted reference.
    stack.PushText(ListItem(item), true);
}

void CFormulaToText::ReadFunction(int32_t number, int32_t count) {
    // `number` is 1-based. An empty function table makes every call fail here.
    if (number < 1 || static_cast<size_t>(number) > functions.size()) NotExpressed();
    const TFunctionEntry& entry = functions[static_cast<size_t>(number - 1)];
    TFormulaTextStack::TCallKind kind = TFormulaTextStack::kCallPlain;
    // Handled ahead of the table checks, since the name comes from the operand and not from the
    // entry.
    if (number - 1 == kFunctionNamedCall) {
        kind = TFormulaTextStack::kCallNamedByOperand;
    } else {
        if (entry.count == kCountNoEquivalent || entry.name.empty()) NotExpressed();
        if (number - 1 == kFunctionDate) kind = TFormulaTextStack::kCallYearTemplate;
    }
    // A count from the token takes precedence over the table's. If the table's is negative too,
    // the number of operands to take is unknown.
    if (count < 0) count = entry.count;
    if (count < 0) NotExpressed();
    std::u16string yearTemplate;
    if (kind == TFormulaTextStack::kCallYearTemplate) {
        TempRef<CStr> s(ResGetString(kYearTemplateList, 1, nullptr, XlsModuleDomain()));
        // Without the template the text stays empty, and FunctionCall then leaves the year
        // argument as it is.
        if (s) yearTemplate = s->ToUTF16();
    }
    stack.FunctionCall(entry.name, count, kind, yearTemplate);
}

void CFormulaToText::ReadAttr(TBIFFReader& in) {
    const uint8_t attribute = in.U8();
    if (attribute & kAttrChoose) {
        const uint16_t count = in.U16();
        // The jump table has one offset more than `count`, two bytes each: for 3 choices 8 bytes
        // are skipped. The text needs no jumps, as all choices are written as arguments.
        in.Skip((static_cast<size_t>(count) + 1) * 2);
        return;
    }
    in.U16();
    // This attribute is a short form of SUM with one argument and has no function token of its
    // own.
    if (attribute & kAttrSum) ReadFunction(kFunctionSum + 1, 1);
}

// Writes one cell as "R…C…", turning the 0-based words into 1-based numbers. In shared formulas a
// relative part is an offset from the formula's cell and wraps at the sheet's edge: row word
// 0xFFFF in a cell of row 5 gives 65535 + 5 - 1, cut to 16 bits 3, so row 4 and "R[-1]".
std::u16string CFormulaToText::RefText(uint16_t rowWord, uint16_t colWord, uint16_t mode,
                                       bool threeD) const {
    // The words come in BIFF8's layout: the flags in the column word.
    const bool rowRelative = colWord & kRowRelative;
    const bool colRelative = colWord & kColRelative;
    const bool biff8 = Biff8();
    const bool shared = (mode & kFormulaModeShared) && !threeD;
    const bool offsets = (mode & kFormulaModeOffsets) && !shared && !threeD;
    std::u16string s = u"R";
    int32_t r = rowWord;
    // Before BIFF8 a row has 14 bits. In offset mode the shift by 2 below moves its sign bit to
    // the top of 16 bits and back, so 0x3FFF becomes -1.
    if (!biff8) r &= kRow14Mask;
    if (rowRelative && shared) r = r + cellRow - 1;
    r = (biff8 ? static_cast<uint16_t>(r) : (r & kRow14Mask)) + 1;
    // The last row of a BIFF8 sheet (a whole column) is the sheet's last.
    if (!threeD && r == 0x10000 && !rowRelative) r = kLastRow;
    // A row beyond the sheet's last (the end of a whole column in older files) is its last.
    if (r > kLastRow && !rowRelative) r = kLastRow;
    // A reference into another sheet names its cells absolutely: the calculation reads
    // relative parts only against the formula's own sheet.
    if (!rowRelative || threeD)
        s += Decimal(r);
    else if (offsets)
        s +=
            Offset(biff8 ? static_cast<int16_t>(r - 1) : static_cast<int16_t>(((r - 1) << 2)) >> 2);
    else
        s += Offset(r - cellRow);
    s.push_back(u'C');
    int32_t c = colWord & 0x00FF;
    if (colRelative && shared) c = ((colWord & kRow14Mask) + cellCol - 1);
    // The column wraps within 256 before it is made 1-based. In offset mode the low byte is then
    // read as signed, so 0xFF becomes "C[-1]".
    c = (c & 0xFF) + 1;
    if (!colRelative || threeD)
        s += Decimal(c);
    else if (offsets)
        s += Offset(static_cast<int8_t>(c - 1), true);
    else
        s += Offset(c - cellCol);
    return s;
}

void CFormulaToText::ReadRefToken(TBIFFReader& in, uint16_t mode) {
    stack.PushText(ReadReference(in, mode, false), false);
}

std::u16string CFormulaToText::ReadReference(TBIFFReader& in, uint16_t mode, bool threeD) {
    const bool biff8 = Biff8();
    uint16_t rows[2] = {}, cols[2] = {};
    const int parts = (mode & kFormulaModeArea) ? 2 : 1;
    // BIFF8: rows, then columns with the flags; older: rows with the flags, then column bytes.
    for (int k = 0; k < parts; ++k)
        rows[k] = in.U16();
    // An area stores both rows before both columns, which is why the words are collected first and
    // paired afterwards.
    for (int k = 0; k < parts; ++k)
        cols[k] = biff8 ? in.U16() : in.U8();
    std::u16string s;
    for (int k = 0; k < parts; ++k) {
        uint16_t rowWord = rows[k], colWord = cols[k];
        if (!biff8) {
            // Move the flags to the column word, as BIFF8 keeps them.
            colWord = static_cast<uint16_t>(cols[k] | (rows[k] & (kRowRelative | kColRelative)));
            rowWord = rows[k] & kRow14Mask;
        }
        if (k) s.push_back(u':');
        s += RefText(rowWord, colWord, mode, threeD);
    }
    return s;
}

void CFormulaToText::Read3DRefToken(TBIFFReader& in, uint16_t mode) {
    const bool biff8 = Biff8();
    const bool area = mode & kFormulaModeArea;
    const int16_t x = static_cast<int16_t>(in.U16());
    int16_t first = 0, last = 0;
    // Older files store the sheet indexes in the token itself, behind eight bytes that are not
    // used; BIFF8 looks them up through the owner unless the mode says that the token holds them.
    if (!biff8) {
        in.Skip(8);
        first = static_cast<int16_t>(in.U16());
        last = static_cast<int16_t>(in.U16());
    } else if (mode & kFormulaModeSheetIndexes) {
        first = x;
        last = static_cast<int16_t>(in.U16());
    } else if (owner) {
        owner->ExternalSheetRange(x, &first, &last);
    }
    // Negative indexes name no sheet, and a negative link is accepted for a single sheet only.
    const bool valid = first >= 0 && last >= 0 && (x >= 0 || first == last);
    if (!valid || !owner) {
        // The cell part is still in the stream and must be passed over, or its bytes would be read
        // as tokens.
        in.Skip(biff8 ? (area ? 8 : 4) : (area ? 6 : 3));
        stack.PushText(ListItem(kXclItemName), true);
        return;
    }
    std::u16string prefix;
    std::u16string sheet;
    int32_t file = 0;
    if (x >= 0 || (mode & kFormulaModeOffsets))
        file = owner->ExternalSheetRef(x < 0 ? -x : x, &sheet, mode);
    // File 2 with the sheet "Data" gives '_kTFileListIndex0002'!'Data'! ahead of the reference.
    if (file > 0) prefix = FilePrefix(file);
    if (file <= 0 && sheet.empty()) {
        // `first` is 0-based and SheetName counts from 1. This applies when neither a file nor a
        // sheet name came back.
        const std::u16string* name = owner->SheetName(first + 1);
        if (name) sheet = *name;
    }
    if (!sheet.empty()) prefix += u"'" + sheet + u"'!";
    stack.PushText(prefix + ReadReference(in, mode, true), false);
}

void CFormulaToText::ReadNameToken(TBIFFReader& in) {
    const uint16_t version = owner ? owner->Version() : 0;
    std::u16string prefix;
    if (externSheet != 0 && owner) {
        std::u16string sheet;
        const int32_t f = owner->ExternalSheetRef(externSheet, &sheet, 0);
        if (f > 0) prefix = FilePrefix(f);
        // A negative result is the number of a sheet in this workbook, a positive one a file-list
        // entry, and 0 leaves the name without a prefix.
        if (f < 0) {
            const std::u16string* name = owner->SheetName(-f);
            if (name) sheet = *name;
        }
        if (f != 0) prefix += u"'" + sheet + u"'!";
    }
    const uint16_t index = in.U16();
    std::u16string text;
    bool found = false;
    if (owner) {
        if (version <= kBIFF4)
            found = owner->ExternalNameText(externSheet, index, &text);
        else
            found = owner->NameText(index, &text);
    }
    // An unknown name still yields an operand, so the operators after it find what they expect.
    if (!found) text = ListItem(kXclItemRef);
    stack.PushText(prefix + text, false);
    // The bytes behind the index differ by version and hold nothing needed here, but must be
    // consumed to reach the next token.
    in.Skip(version == kBIFF4 ? 8 : version >= kBIFF8 ? 2 : version > kBIFF4 ? 12 : 0);
}

void CFormulaToText::ReadNameXToken(TBIFFReader& in) {
    const bool biff8 = Biff8();
    const int16_t link = static_cast<int16_t>(in.U16());
    if (!biff8) in.Skip(8);
    const uint16_t index = in.U16();
    in.Skip(biff8 ? 2 : 12);
    std::u16string text;
    if (owner) {
        // A negative link means a name of this workbook, any other an external one.
        if (link < 0)
            owner->NameText(index, &text);
        else
            owner->ExternalNameText(link, index, &text);
    }
    stack.PushText(text, false);
}

void CFormulaToText::ReadExtendedToken(TBIFFReader& in, uint16_t mode) {
    const uint8_t subtype = in.U8();
    switch (subtype) {
    case 0x01:
        stack.PushText(ListItem(kXclItemRef), false);
        in.Skip(4);
        break;
    case 0x02:
    case 0x06: {
        int32_t r = in.U16();
        const uint16_t w = in.U16();
        const bool relative = w & kRowRelative;
        if (relative && (mode & kFormulaModeShared)) r = r + cellRow - 1;
        // Rows wrap at 65536. For a relative row in a shared formula, 0xFFFF in a cell of row 10
        // gives 8 after the wrap, so row 9 and "R[-1]:R[-1]"; an absolute word 4 gives "R5:R5".
        const int32_t n = (r & 0xFFFF) + 1;
        const std::u16string part = relative ? Offset(n - cellRow) : Decimal(n);
        stack.PushText(u"R" + part + u":R" + part, false);
        break;
    }
    case 0x03:
    case 0x07: {
        in.U16();
        const uint16_t w = in.U16();
        const bool relative = w & kColRelative;
        // Columns wrap at 256: a relative 255 in a cell of column 3 gives 257, wrapped 1, so
        // column 2 and "C[-1]:C[-1]".
        const int32_t column = relative ? (((w & kRow14Mask) + cellCol - 1) & 0xFF) : (w & 0xFF);
        const int32_t n = column + 1;
        const std::u16string part = relative ? Offset(n - cellCol) : Decimal(n);
        stack.PushText(u"C" + part + u":C" + part, false);
        break;
    }
    case 0x0A:
        in.Skip(4);
        break;
    case 0x0B:
        stack.PushText(ListItem(kXclItemName), false);
        in.Skip(13);
        break;
    case 0x0C:
    case 0x0D:
    case 0x0E:
    case 0x0F:
    case 0x1D:
        stack.PushText(ListItem(kXclItemName), false);
        in.Skip(4);
        break;
    case 0x10:
        stack.PushText(ListItem(kXclItemRef), false);
        in.Skip(13);
        break;
    default:
        break;
    }
}
