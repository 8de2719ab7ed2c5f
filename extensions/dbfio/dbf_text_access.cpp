/*
 * Renders table records and memos as UTF-16 text that a consumer pulls paragraph by paragraph:
 * Reset first, then NextRun until it answers false, with GetCharacters emptying the paragraph
 * after each run. The base access decodes one memo stream as a single paragraph; the derived one
 * finds each record by a computed offset and renders it as a tab-separated line. Both deliver from
 * the same paragraph buffer, tracked by size and position. Rendering moves the reader's table
 * stream and counts on the decoders to leave it at their field's end, so nothing else may move it
 * in the middle of a record.
 */
#include "extensions/dbfio/dbf_text_access.h"

#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/decimal_record.h"
#include "core/strings/str.h"
#include "core/streams/temp_stream.h"
#include "extensions/dbfio/dbf_reader.h"
#include "core/kernel/exception.h"
#include "extensions/dbfio/dbf_translator.h"

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kGeneralPlaces = 13;
constexpr int kCurrencyPlaces = 4;
constexpr int kNumericDateForm = 6;
constexpr uint8_t kFoxProNeutralMark0 = 0x10, kFoxProNeutralMark1 = 0x20;
constexpr uint16_t kFoxProNeutralEncoding = 1024;
constexpr int32_t kPullChunk = 1024;

void Append(std::u16string* line, CStr* text) {
    if (text) *line += text->ToUTF16();
}

// Covers 0 to 31 and 127 to 159, so tab, CR and LF count too: inside a memo they would read as a
// column or line break of the table's text.
bool IsControl(char16_t c) {
    return c < 32 || (c >= 127 && c <= 159);
}

// A 'C' field's text; false when it wrote nothing.
bool RenderText(CDBFReader* reader, const TDBFFieldDesc& field, std::u16string* line) {
    std::string bytes;
    if (!reader->ReadFieldBytes(field.TextLength(), &bytes)) return false;
    // Fields have a fixed width, so padding is cut from the end: "AB" in a field of 5 arrives as
    // AB and three spaces.
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == 0))
        bytes.pop_back();
    uint16_t encoding = reader->Header().encoding;
    size_t from = 0;
    // In a FoxPro table two leading mark bytes are no part of the text: they are dropped, and the
    // rest is decoded in the fixed encoding instead of the table's.
    if (reader->Header().dialect == kDbfDialectFoxPro && bytes.size() >= 2 &&
        static_cast<uint8_t>(bytes[0]) == kFoxProNeutralMark0 &&
        static_cast<uint8_t>(bytes[1]) == kFoxProNeutralMark1) {
        from = 2;
        encoding = kFoxProNeutralEncoding;
    }
    // Also catches a field that was all padding, so the caller learns that no text was added.
    if (from >= bytes.size()) return false;
    std::u16string text =
        DbfDecodeText(encoding, reinterpret_cast<const uint8_t*>(bytes.data() + from),
                      static_cast<int32_t>(bytes.size() - from));
    text.resize(static_cast<size_t>(
        CDBFReader::NormalizeControlChars(text.data(), static_cast<int32_t>(text.size()))));
    if (text.empty()) return false;
    *line += text;
    return true;
}

// An 'M' field's memo, its control characters as spaces; false when it wrote nothing.
bool RenderMemo(CDBFReader* reader, const TDBFFieldDesc& field, TStream* memo,
                std::u16string* line) {
    int32_t start = 0, end = 0;
    uint16_t encoding = reader->Header().encoding;
    if (!reader->LocateMemo(field, memo, &start, &end, &encoding) || end <= start) return false;
    std::string bytes(static_cast<size_t>(end - start), '\0');
    memo->SetPos(start);
    const int32_t got = memo->ReadMax(end - start, bytes.data());
    // A short read keeps the bytes that came. A failed one leaves an empty memo, which still
    // counts as written.
    bytes.resize(static_cast<size_t>(got > 0 ? got : 0));
    for (char16_t c : DbfDecodeText(encoding, reinterpret_cast<const uint8_t*>(bytes.data()),
                                    static_cast<int32_t>(bytes.size())))
        *line += IsControl(c) ? u' ' : c;
    return true;
}

// One valid record's line; the table stands behind the deletion mark.
void RenderRecord(CDBFReader* reader, TStream* memo, const std::vector<TDBFFieldDesc>& fields,
                  bool textFieldsOnly, int32_t recordEnd, std::u16string* line) {
    // recordEnd is measured from the deletion mark. With a record at 97 and a record length of 11
    // it is 108; behind the mark the table stands at 98, so fields of 10 bytes in all just fit.
    TStream* table = reader->Table();
    for (size_t i = 0; i < fields.size(); ++i) {
        const TDBFFieldDesc& field = fields[i];
        const bool isText = field.type == 'C' || field.type == 'M';
        // 'C' alone uses the decimal byte for its width: decimals 1 and length 44 make 300 bytes,
        // while an 'N' field with the same two bytes is 44 wide.
        const int32_t length = field.type == 'C' ? field.TextLength() : field.length;
        // A field whose length passes its record, and those after it, give nothing.
        if (table->GetPos() + length > recordEnd) break;
        // No decoder runs for a field left out, so the table has to be moved past it here or the
        // next field would be read from the wrong bytes.
        if (textFieldsOnly && !isText) {
            table->SetPos(table->GetPos() + length);
            continue;
        }
        bool wrote = true;
        double number = 0;
        switch (field.type) {
        case 'B':
            if (reader->ReadDouble(field, &number))
                Append(line, TempRef<CStr>(TDecimalRecord::TNumToGeneral(
                                               number, kGeneralPlaces, false, nullptr, nullptr, 0))
                                 .Get());
            break;
        case 'F':
        case 'N':
            if (reader->ReadNumber(field, &number))
                Append(line, TempRef<CStr>(TDecimalRecord::TNumToGeneral(number, kGeneralPlaces,
                                                                         true, nullptr, nullptr, 0))
                                 .Get());
            break;
        case 'Y':
            if (reader->ReadCurrency(field, &number))
                Append(line, TempRef<CStr>(TDecimalRecord::TNumToGeneral(
                                               number, kCurrencyPlaces, false, nullptr, nullptr, 0))
                                 .Get());
            break;
        case 'I': {
            int32_t n = 0;
            if (reader->ReadInteger(field, &n)) Append(line, TempRef<CStr>(new CStr(n)).Get());
            break;
        }
        case 'L': {
            uint8_t b = 0;
            *line += reader->ReadLogical(field, &b) ? (b ? u'T' : u'F') : u' ';
            break;
        }
        case 'D':
        case 'T': {
            const bool have = field.type == 'D' ? reader->ReadDate(field, &number)
                                                : reader->ReadDateTime(field, &number);
            if (have)
                Append(line, TempRef<CStr>(TArithmetic::SecondsToSystemText(
                                               number, kNumericDateForm, nullptr))
                                 .Get());
            break;
        }
        case 'C':
            wrote = RenderText(reader, field, line);
            break;
        case 'M':
            wrote = RenderMemo(reader, field, memo, line);
            break;
        default:
            table->SetPos(table->GetPos() + length);
            continue;
        }
        // The full form keeps the tab of an empty field so that columns line up; the text-only
        // form drops it. Three 'C' fields holding A, nothing and B give A, tab, tab, B in the
        // first and A, tab, B in the second.
        if (i + 1 < fields.size() && (wrote || !textFieldsOnly)) *line += u'\t';
    }
    *line += u'\r';
}

} // namespace

// ---- XDBTTextAccess ----

XDBTTextAccess::XDBTTextAccess(TStream* s, uint16_t e) : source(s), encoding(e) {
    if (!source) ThrowError(kStatusDbfNoReader);
    source->AddRef();
    // Until a paragraph is set, size is the number of bytes that NextRun will read.
    size = source->EoF();
}

XDBTTextAccess::~XDBTTextAccess() {
    if (source) source->Release();
}

// The interface comes with a reference that the caller must release; an unknown id gives null and
// takes none.
IVLUnknown* XDBTTextAccess::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IVLUnknown || iid == IID_ISorvexTextAccess) {
        AddRef();
        return this;
    }
    return nullptr;
}

// The count starts at 1 for the creator, and the destructor is protected, so an access ends
// through its last Release and must not be deleted directly.
int32_t XDBTTextAccess::Release() {
    const int32_t n = --refCount;
    if (n == 0) delete this;
    return n;
}

// Describes the delivered characters, which are already decoded, not the source bytes.
uint16_t XDBTTextAccess::SourceEncoding() {
    return kEncodingUnicode;
}

int32_t XDBTTextAccess::RunLength() {
    const int32_t left = size - position;
    return left > 0 ? left : 0;
}

void XDBTTextAccess::SetParagraph(std::u16string characters) {
    paragraph = std::move(characters);
    size = static_cast<int32_t>(paragraph.size());
    position = 0;
}

int32_t XDBTTextAccess::GetCharacters(char16_t* buffer, int32_t most) {
    if (!buffer || most <= 0) return 0;
    // A paragraph larger than the buffer goes out in pieces: 2500 characters with room for 1024
    // come as 1024, 1024 and 452, then 0.
    const int32_t n = std::min(static_cast<int32_t>(paragraph.size()) - position, most);
    if (n <= 0) return 0;
    std::copy_n(paragraph.data() + position, n, buffer);
    position += n;
    return n;
}

// size has to become the byte count again: after a run it holds the paragraph's characters, and a
// second pull would read that many bytes.
void XDBTTextAccess::Reset() {
    source->SetPos(0);
    position = 0;
    paragraph.clear();
    size = source->EoF();
}

bool XDBTTextAccess::NextRun() {
    // The memo is one paragraph: once read, the source stands at its end.
    if (size <= 0 || position >= size || source->GetPos() >= source->EoF()) return false;
    std::string bytes(static_cast<size_t>(size), '\0');
    const int32_t got = source->ReadMax(size, bytes.data());
    if (got <= 0) return false;
    std::u16string text =
        DbfDecodeText(encoding, reinterpret_cast<const uint8_t*>(bytes.data()), got);
    // CR LF shrinks to CR, so the answered count can be smaller than the old one. When nothing
    // shrinks, the terminating zero falls on the string's own terminator.
    text.resize(static_cast<size_t>(
        CDBFReader::NormalizeControlChars(text.data(), static_cast<int32_t>(text.size()))));
    SetParagraph(std::move(text));
    return true;
}

// ---- XDBFTextAccess ----

XDBFTextAccess::XDBFTextAccess(CDBFReader* r, TStream* m, bool textOnly)
    : XDBTTextAccess(r ? r->Table() : nullptr, r ? r->Header().encoding : 0), reader(r), memo(m),
      textFieldsOnly(textOnly) {
    // A null reader has already thrown in the base constructor, which got no source. This check
    // stands before the references are taken, because the destructor does not run when a
    // constructor throws.
    if (reader->FieldCount() <= 0) ThrowError(kStatusDbfNoReader);
    reader->AddRef();
    if (memo) memo->AddRef();
    // The descriptors are copied, so a later SetField on the reader does not change a rendering
    // under way.
    for (int32_t i = 1; i <= reader->FieldCount(); ++i)
        fields.push_back(reader->Field(i));
    const TDBFHeader& header = reader->Header();
    recordCount = header.recordCount;
    headerLength = header.headerLength;
    recordLength = header.recordLength;
    // The base set size to the table's byte count, which RunLength would report as waiting
    // characters.
    size = 0;
    Reset();
}

XDBFTextAccess::~XDBFTextAccess() {
    if (memo) memo->Release();
    if (reader) reader->Release();
}

void XDBFTextAccess::Reset() {
    if (headerLength <= source->EoF()) source->SetPos(headerLength);
    recordIndex = 0;
    headerLine = false;
    skipped = 0;
    position = 0;
    size = 0;
    paragraph.clear();
}

bool XDBFTextAccess::NextRecord(std::u16string* line) {
    const int32_t end = source->EoF();
    while (recordIndex < recordCount) {
        // Computed in 64 bits, as a large record count times the record length can pass the 32-bit
        // range.
        const int64_t at = headerLength + int64_t(recordIndex) * recordLength;
        // Advanced before the record is looked at, so a deleted or damaged one is not met again.
        ++recordIndex;
        if (at >= end) {
            // The header can promise more records than the file holds; moving the index to the
            // count makes later calls stop at once.
            recordIndex = recordCount;
            return false;
        }
        source->SetPos(static_cast<int32_t>(at));
        const int32_t recordEnd = static_cast<int32_t>(at) + recordLength;
        const uint8_t mark = source->ReadByte();
        if (mark == ' ') {
            RenderRecord(reader, memo, fields, textFieldsOnly, recordEnd, line);
            return true;
        }
        // A '*' marks a deleted record, which is passed over without being counted.
        if (mark != '*') ++skipped;
    }
    return false;
}

bool XDBFTextAccess::NextRun() {
    size = 0;
    position = 0;
    paragraph.clear();
    const int64_t at = headerLength + int64_t(recordIndex) * recordLength;
    // Tested before the line of names, so a table without records gives no text at all.
    if (recordIndex >= recordCount || at >= source->EoF()) return false;
    std::u16string line;
    if (!headerLine) {
        // The line of field names comes first, the record index staying where it is.
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i) line += u'\t';
            line +=
                DbfDecodeText(reader->Header().encoding, fields[i].name, fields[i].NameLength());
        }
        line += u'\r';
        headerLine = true;
    } else if (!NextRecord(&line)) {
        return false;
    }
    SetParagraph(std::move(line));
    return size > 0;
}

int32_t XDBFTextAccess::ProgressUnitsRemaining() {
    // Deleted records count too: with 10 records of 50 bytes and 4 passed, 300 remain. The product
    // is taken in 64 bits and capped at the largest 32-bit value.
    const int64_t left = int64_t(recordCount - recordIndex) * recordLength;
    return left > 0 ? static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX)) : 0;
}

std::u16string PullDbfText(ISorvexTextAccess* access) {
    std::u16string text;
    char16_t chunk[kPullChunk];
    // Lets the same access be pulled again from the start, whatever was delivered before.
    access->Reset();
    while (access->NextRun())
        for (int32_t n; (n = access->GetCharacters(chunk, kPullChunk)) > 0;)
            text.append(chunk, static_cast<size_t>(n));
    return text;
}

std::u16string RenderDbfTable(CDBFReader* reader, TStream* memo, bool textFieldsOnly,
                              int32_t* skipped) {
    *skipped = 0;
    std::u16string text;
    if (!reader->Table() || reader->FieldCount() <= 0) return text;
    // Held, so that a failure while the table is read releases it.
    TempRef<XDBFTextAccess> access(new XDBFTextAccess(reader, memo, textFieldsOnly));
    text = PullDbfText(access.Get());
    *skipped = access->SkippedRecords();
    return text;
}
