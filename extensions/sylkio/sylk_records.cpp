// The record loop of the SYLK import and its readers of ID, O, C and E records. The file is read
// byte by byte from the text stream (every line end reads as one CR); a field is measured before
// it is read, so no read leaves its field or its line.
#include "extensions/sylkio/sylk_translator.h"

#include "extensions/sylkio/sylk_a1_formulas.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/transfer.h"
#include "core/streams/stream_kinds.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/Spreadsheet/model/ranges.h"
#include "extensions/sylkio/sylk_escapes.h"
#include "ui/progress/progress.h"

#include <cstring>
#include <string>

namespace {

// Lies outside 0 to 255, so Next can report the end of the file without taking any byte value
// away.
constexpr int kEnd = -1;
constexpr uint8_t kCR = '\r', kLF = '\n', kSeparator = ';', kQuote = '"', kErrorMark = '#';
// Nine digits give at most 999999999, which fits 32 bits, and four give at most 9999, which fits
// 16, so the digit loops need no overflow test.
constexpr int kLongDigits = 9, kShortDigits = 4;
// The ID record's program id keeps its first four characters.
constexpr uint32_t kProgramIdFull = 0x1000000;
// Numbers scanned with the SYLK settings: integers and reals with sign, decimals and exponent.
constexpr uint16_t kSylkScanFlags = 839;
// A value that is not a number and longer than this is dropped.
constexpr int32_t kLongestTextValue = 15999;
// The formula text of the cell.
constexpr uint32_t kPropFormulaText = 0x145A04A;
constexpr char kDateFormula[] = "DATE";
constexpr char kDateYearBase[] = "1900 + ";
// The four letters of DATE plus the character after them; a formula at least this long can have
// formula[4] tested.
constexpr int32_t kDateFormulaLead = 5;

// CStr::Create takes the length in bytes, hence two per UTF-16 unit.
CStr* NewText(const std::u16string& units) {
    return CStr::Create(units.data(), static_cast<int32_t>(units.size() * 2), kStrEncodingUTF16);
}

// Takes an int so that kEnd can be passed straight in and counts as no digit.
bool IsDigit(int b) {
    return b >= '0' && b <= '9';
}

} // namespace

// For places where a byte must follow: the end of the stream throws here, while Next reports it as
// kEnd.
uint8_t CSYLKTranslator::Byte() {
    uint8_t b;
    if (text->ReadMax(1, &b) != 1) ThrowError(kStatusStreamPastEnd);
    return b;
}

// Steps back one byte from the current position. Call it only after a byte was really read; after
// kEnd nothing was consumed, and the step would land on the byte before.
void CSYLKTranslator::PushBack() {
    text->SetPos(-1, 1);
}

namespace {

int Next(TStream* s) {
    uint8_t b;
    return s->ReadMax(1, &b) == 1 ? b : kEnd;
}

} // namespace

// A reader may stop before or after its line end, because ReadRecordType passes over leading line
// ends. An E record stops the loop even if more text follows.
void CSYLKTranslator::ReadRecords() {
    while (ReadRecordType(&recordType)) {
        if (progress) progress->Progress(text->GetPos());
        switch (recordType) {
        case SylkRecordType('C'):
            ReadCellRecord();
            break;
        case SylkRecordType('E'):
            return;
        case SylkRecordType('F'):
            ReadFormatRecord();
            break;
        case SylkRecordType('I', 'D'):
            ReadIDRecord();
            break;
        case SylkRecordType('O'):
            ReadOptionsRecord();
            break;
        case SylkRecordType('P'):
            ReadPictureRecord();
            break;
        default:
            SkipLine();
            break;
        }
    }
}

// Packs one or two letters into 16 bits: "ID;" gives 0x4944, while "C;" gives 0x4300 with the
// separator put back. NextField relies on finding that separator, or the line end, as its first
// byte.
bool CSYLKTranslator::ReadRecordType(uint16_t* type) {
    int first = Next(text);
    // Empty lines hold no record (reading them as one would take the next line's letter).
    while (first == kCR || first == kLF)
        first = Next(text);
    if (first == kEnd) return false;
    const int second = Next(text);
    uint8_t low = 0;
    if (second == kCR || second == kLF || second == kSeparator)
        PushBack();
    else if (second != kEnd)
        low = static_cast<uint8_t>(second);
    *type = static_cast<uint16_t>(first << 8 | low);
    return true;
}

// Expects the position at the end of the previous field's value. True leaves it just after the
// field letter, at the value; false means that the record has no more fields to read.
bool CSYLKTranslator::NextField(uint8_t* letter) {
    const int b = Next(text);
    if (b == kEnd || b == kCR || b == kLF) return false;
    if (b == kSeparator) {
        const int c = Next(text);
        if (c == kEnd) return false;
        if (c == kCR || c == kLF) {
            PushBack();
            return false;
        }
        *letter = static_cast<uint8_t>(c);
        return true;
    }
    // Anything else after a value ends the record's fields; the rest of the line goes back to
    // the record loop.
    PushBack();
    // For "X12ab;Y3" the number reader stops at "a", this skips "ab", and Y3 is not read as a
    // field. The record loop then meets ";Y" as an unknown record type and skips the line.
    SkipField();
    return false;
}

// Counts the raw bytes from here to the single separator or line end, then restores the position.
// Escapes count at full length, so the result can be used directly for SetPos and Read. A field
// cut off by the end of the file measures 0.
int32_t CSYLKTranslator::FieldLength() {
    const int32_t start = text->GetPos();
    int32_t n = 0;
    for (;;) {
        const int b = Next(text);
        if (b == kEnd) {
            n = 0;
            break;
        }
        if (b == kCR || b == kLF) break;
        if (b == kSeparator) {
            const int c = Next(text);
            // A doubled separator is a character of the value, not its end: a;;b measures 4.
            if (c == kSeparator) {
                n += 2;
                continue;
            }
            if (c == kEnd) n = 0;
            break;
        }
        if (b == kSylkEsc) {
            const int c = Next(text);
            if (c == kEnd) {
                n = 0;
                break;
            }
            if (c == 'N') {
                n += 2;
                continue;
            }
            // These escapes take three bytes, and the third is counted without being examined, so
            // a separator there does not end the field.
            if (c >= 0x20 && c <= 0x2F) {
                if (Next(text) == kEnd) {
                    n = 0;
                    break;
                }
                n += 3;
                continue;
            }
            if (c == kSeparator) break;
            // A lone ESC counts alone; the byte after it is looked at again.
            text->SetPos(-1, 1);
        }
        ++n;
    }
    text->SetPos(start);
    return n;
}

// Stops before the first byte that is no digit; no digits at all give 0. A tenth digit stays in
// the stream, where NextField takes it as the end of the record's fields.
uint32_t CSYLKTranslator::ReadDecimal() {
    uint32_t value = 0;
    for (int i = 0; i < kLongDigits; ++i) {
        const int b = Next(text);
        if (!IsDigit(b)) {
            if (b != kEnd) PushBack();
            break;
        }
        value = value * 10 + static_cast<uint32_t>(b - '0');
    }
    return value;
}

// Works as ReadDecimal does, but leaves a fifth digit unread.
uint16_t CSYLKTranslator::ReadShortDecimal() {
    uint16_t value = 0;
    for (int i = 0; i < kShortDigits; ++i) {
        const int b = Next(text);
        if (!IsDigit(b)) {
            if (b != kEnd) PushBack();
            break;
        }
        value = static_cast<uint16_t>(value * 10 + (b - '0'));
    }
    return value;
}

// Consumes the line end as well, so the next read starts on the following line.
void CSYLKTranslator::SkipLine() {
    for (int b = Next(text); b != kEnd && b != kCR && b != kLF; b = Next(text)) {
    }
}

// Leaves the separator or line end in place, since NextField must see it next.
void CSYLKTranslator::SkipField() {
    const int32_t n = FieldLength();
    if (n > 0) text->SetPos(n, 1);
}

// Other fields are passed over. The id is built up from 0, the value EndImport gives it, and must
// be known before the first formula, because ReadCellFormula chooses its treatment by it.
void CSYLKTranslator::ReadIDRecord() {
    uint8_t letter;
    while (NextField(&letter)) {
        if (letter != 'P') {
            SkipField();
            continue;
        }
        for (;;) {
            const int b = Next(text);
            if (b == kEnd) break;
            if (b == kSeparator || b == kCR || b == kLF) {
                PushBack();
                break;
            }
            // "ABCDE" builds 0x41, 0x4142, 0x414243 and 0x41424344; the last is no longer below
            // the limit, so E is read but dropped.
            if (programId < kProgramIdFull) programId = programId << 8 | static_cast<uint32_t>(b);
        }
    }
}

// The date offset is added while a cell's value is read, so it affects only cells that come after
// this record.
void CSYLKTranslator::ReadOptionsRecord() {
    uint8_t letter;
    while (NextField(&letter)) {
        if (letter == 'V') {
            // Only looks at the first byte of V; SkipField then passes over the whole value, as it
            // does for other fields.
            const int b = Next(text);
            if (b != kEnd) PushBack();
            dateOffset = b == '0' ? -kSylkDays1900 : 0;
        }
        SkipField();
    }
}

namespace {

// A position of an X, Y, C or R field: 1-based; one beyond 16 bits names no cell (0).
uint16_t Position(uint32_t value) {
    // A plain cast would turn 65537 into 1 and write to a real cell; 0 is refused by SetCellValue
    // and ReadCellFormula.
    return value > 0xFFFF ? 0 : static_cast<uint16_t>(value);
}

} // namespace

// Column and row are members and keep their values between records, so a record with only X stays
// in the current row. Value and formula are just located in the loop and read after it, as X or Y
// may follow them on the line.
void CSYLKTranslator::ReadCellRecord() {
    int32_t valueAt = -1, valueLength = 0, formulaAt = -1, formulaLength = 0;
    uint8_t letter;
    while (NextField(&letter)) {
        switch (letter) {
        case 'X':
        case 'C':
            column = Position(ReadDecimal());
            break;
        case 'Y':
        case 'R':
            row = Position(ReadDecimal());
            break;
        case 'K':
            valueAt = text->GetPos();
            valueLength = FieldLength();
            if (valueLength > 0) text->SetPos(valueLength, 1);
            break;
        case 'E':
            formulaAt = text->GetPos();
            formulaLength = FieldLength();
            if (formulaLength > 0) text->SetPos(formulaLength, 1);
            break;
        default:
            SkipField();
            break;
        }
    }
    // A record with positions alone has done its work by moving the current cell.
    if (valueAt < 0 && formulaAt < 0) return;
    // The readers below jump back into the line, so the place after the record is kept for the
    // record loop.
    const int32_t end = text->GetPos();
    if (valueAt >= 0 && valueLength > 0) ReadCellValue(valueAt, valueLength);
    if (formulaAt >= 0 && formulaLength > 0 && formulasOption)
        ReadCellFormula(formulaAt, formulaLength);
    text->SetPos(end);
}

// The range test comes before the narrowing to 16-bit signed coordinates. Without an importer the
// value is dropped silently.
void CSYLKTranslator::SetCellValue(TValue* value) {
    if (!importer) return;
    // A cell outside the sheet names none: the value is passed over.
    if (column == 0 || row == 0 || column > static_cast<uint16_t>(kSpLastLine) ||
        row > static_cast<uint16_t>(kSpLastLine))
        return;
    T3DCoords cell(static_cast<int16_t>(column), static_cast<int16_t>(row), 1);
    importer->SetImpVal(&cell, kImpPartCell, value, 0, 0);
}

// Expects the stream just after the error mark, with length counting the name alone. An entry that
// matches but has no code, or the code 0, does not end the search.
int32_t CSYLKTranslator::ErrorCodeForName(int32_t length) {
    std::string name(static_cast<size_t>(length), '\0');
    if (length > 0) text->Read(length, name.data());
    if (!errorNames) return kStatusSylkNotAvailable;
    // The second pass tries the name with "!" added: "REF" is looked up as "REF", then as "REF!".
    // A name that already ends in "!" gets one pass.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t i = 1; i <= errorNames->Count(); ++i) {
            TempRef<CStr> entry(errorNames->GetString(i, nullptr));
            if (!entry || !entry->Equal(reinterpret_cast<const uint8_t*>(name.data()),
                                        static_cast<int32_t>(name.size()), kSylkByteEncoding, 1))
                continue;
            TValue status;
            errorNames->GetValue(i, &status);
            const int32_t code = status.IsEmpty() ? 0 : status.GetInt32();
            if (code) return code;
        }
        if (!name.empty() && name.back() == '!') break;
        name.push_back('!');
    }
    return kStatusSylkNotAvailable;
}

// Needs a length of at least 1, which ReadCellRecord checks. The first byte selects an error or
// quoted text; anything else is tried as a number, then as TRUE or FALSE, and last as plain text.
void CSYLKTranslator::ReadCellValue(int32_t position, int32_t length) {
    text->SetPos(position);
    const uint8_t first = Byte();
    if (first == kErrorMark) {
        TValue error;
        // Going through uint32_t keeps a negative code from being sign-extended to the width of
        // the pointer.
        error.Set(kKindError,
                  static_cast<uintptr_t>(static_cast<uint32_t>(ErrorCodeForName(length - 1))));
        SetCellValue(&error);
        return;
    }
    int16_t picture = 1;
    uint16_t encoding = kSylkByteEncoding;
    // The values set above stand wherever the lookup leaves them unchanged.
    LookupCellFormat(row, column, &picture, &encoding);
    if (first == kQuote) {
        std::u16string value;
        // The opening quote has been read, so for "ab" in quotes, 4 bytes long, 3 are left, the
        // closing quote among them.
        int32_t count = length - 1;
        ReadSYLKString(text, &count, &value, encoding);
        TempRef<CStr> str(NewText(value));
        TValue v;
        v.Set(str.Get(), kTypeCStr);
        SetCellValue(&v);
        return;
    }
    // A number: a date when the cell's picture has a date part.
    const bool date = PictureShowsDates(picture);
    const uint32_t kind = date ? kTypeDateTime : kTypeDouble;
    text->SetPos(position);
    TValue scanned;
    const int used =
        TArithmetic::TextToValue(nullptr, text, length, kSylkByteEncoding,
                                 TArithmetic::SylkScanInfo(), kSylkScanFlags, &scanned);
    double number = 0;
    bool isNumber = false;
    if (used > 0 && !scanned.IsEmpty()) {
        // Integers and reals both become a double here, the one form in which the cell's number is
        // stored.
        TempRef<TValue> asDouble(scanned.Convert(kTypeDouble));
        if (asDouble && asDouble->Type() == kTypeDouble) {
            number = asDouble->GetDouble();
            isNumber = true;
        }
    }
    if (!isNumber) {
        text->SetPos(position);
        char word[6] = {};
        // The length test also keeps the read within the six bytes of word.
        if (length == 4 || length == 5) text->Read(length, word);
        if ((length == 4 && std::memcmp(word, "TRUE", 4) == 0) ||
            (length == 5 && std::memcmp(word, "FALSE", 5) == 0)) {
            number = length == 4 ? 1 : 0;
            isNumber = true;
        }
    }
    if (isNumber) {
        // Only date cells are shifted; the same number under another picture goes in as written.
        if (date) number += dateOffset;
        TValue v(kind, &number, sizeof number, false);
        SetCellValue(&v);
        return;
    }
    // The limit applies to unquoted text; quoted text has returned above.
    if (length > kLongestTextValue) return;
    text->SetPos(position);
    std::u16string value;
    int32_t count = length;
    ReadSYLKString(text, &count, &value, encoding);
    TempRef<CStr> str(NewText(value));
    TValue v;
    v.Set(str.Get(), kTypeCStr);
    SetCellValue(&v);
}

// The caller must have checked the importer and the cell's range, as neither is tested here. A
// negative result counts as failure.
int32_t CSYLKTranslator::SetCellFormula(TValue* formula) {
    T3DCoords cell(static_cast<int16_t>(column), static_cast<int16_t>(row), 1);
    return importer->SetImpProp(&cell, kImpPartCell, kPropFormulaText, formula);
}

// Rewrites the formula if needed, hands it to the sheet, and on failure leaves its text in the
// cell instead. The position ends just behind the field.
void CSYLKTranslator::ReadCellFormula(int32_t position, int32_t length) {
    text->SetPos(position);
    std::string formula(static_cast<size_t>(length), '\0');
    text->Read(length, formula.data());
    // A file that writes A1 references has them turned into the sheet's R1C1 references; its
    // dates already have full years.
    const bool a1Formula = programId == kSylkA1ProgramId;
    if (a1Formula) formula = SylkA1FormulaToR1C1(formula, column, row);
    // A formula that begins with DATE takes full years: "1900 + " goes before its first argument.
    const bool dateFormula = !a1Formula && formula.size() >= kDateFormulaLead &&
                             formula.compare(0, 4, kDateFormula) == 0 &&
                             (formula[4] == ' ' || formula[4] == '(');
    if (dateFormula) {
        // "DATE(99,1,2)" becomes "DATE(1900 + 99,1,2)". Only the first bracket is treated, so a
        // DATE further inside the formula stays as written.
        const size_t open = formula.find('(');
        if (open != std::string::npos) formula.insert(open + 1, kDateYearBase);
    }
    // A missing importer counts as a failure, but a cell outside the sheet does not: its formula
    // is passed over without a note.
    bool failed = !importer;
    if (importer && column && row && column <= static_cast<uint16_t>(kSpLastLine) &&
        row <= static_cast<uint16_t>(kSpLastLine)) {
        // A DATE formula or a rewritten one goes as its amended text; every other the sheet
        // reads from the field itself, through the transfer over the field's window.
        TValue v;
        TempRef<CStr> str;
        if (dateFormula || a1Formula) {
            str = TempRef<CStr>(CStr::Create(formula.data(), static_cast<int32_t>(formula.size()),
                                             kSylkByteEncoding));
            v.Set(str.Get(), kTypeCStr);
        } else {
            // The window covers just this formula, and position 0 is its first byte, not that of
            // the file.
            fieldStream->SetSubRange(position, length);
            fieldStream->SetPos(0);
            v.Set(formulaSource, kCTransferClassTag);
        }
        // An error from one formula must not end the import, so it is released and counted; a
        // cancel is passed on and stops the reading.
        try {
            failed = SetCellFormula(&v) < 0;
        } catch (CException* e) {
            if (dynamic_cast<CCancelException*>(e)) throw;
            e->Release();
            failed = true;
        }
    }
    // Gets the field's place rather than the amended string, so the note shows the formula as the
    // file has it.
    if (failed) FormulaFailed(position, length);
    text->SetPos(position + length);
}
