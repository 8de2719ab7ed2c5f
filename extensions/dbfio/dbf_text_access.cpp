#include "extensions/dbfio/dbf_text_access.h"

#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/decimal_record.h"
#include "core/strings/str.h"
#include "core/streams/temp_stream.h"
#include "extensions/dbfio/dbf_reader.h"
#include "text/text_access/plain_text_access.h"

#include <string>
#include <vector>

namespace {

constexpr int kGeneralPlaces = 13;
constexpr int kCurrencyPlaces = 4;
constexpr int kNumericDateForm = 6;
constexpr uint8_t kFoxProNeutralMark0 = 0x10, kFoxProNeutralMark1 = 0x20;
constexpr uint16_t kFoxProNeutralEncoding = 1024;
const char16_t kUtf16Name[] = u"UTF-16";

void Append(std::u16string* line, CStr* text) {
    if (text) *line += text->ToUTF16();
}

bool IsControl(char16_t c) {
    return c < 32 || (c >= 127 && c <= 159);
}

// A 'C' field's text; false when it wrote nothing.
bool RenderText(CDBFReader* reader, const TDBFFieldDesc& field, std::u16string* line) {
    std::string bytes;
    if (!reader->ReadFieldBytes(field.TextLength(), &bytes)) return false;
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == 0))
        bytes.pop_back();
    uint16_t encoding = reader->Header().encoding;
    size_t from = 0;
    if (reader->Header().dialect == kDbfDialectFoxPro && bytes.size() >= 2 &&
        static_cast<uint8_t>(bytes[0]) == kFoxProNeutralMark0 &&
        static_cast<uint8_t>(bytes[1]) == kFoxProNeutralMark1) {
        from = 2;
        encoding = kFoxProNeutralEncoding;
    }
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
    bytes.resize(static_cast<size_t>(got > 0 ? got : 0));
    for (char16_t c : DbfDecodeText(encoding, reinterpret_cast<const uint8_t*>(bytes.data()),
                                    static_cast<int32_t>(bytes.size())))
        *line += IsControl(c) ? u' ' : c;
    return true;
}

// One valid record's line; the table stands behind the deletion mark.
void RenderRecord(CDBFReader* reader, TStream* memo, const std::vector<TDBFFieldDesc>& fields,
                  bool textFieldsOnly, int32_t recordEnd, std::u16string* line) {
    TStream* table = reader->Table();
    for (size_t i = 0; i < fields.size(); ++i) {
        const TDBFFieldDesc& field = fields[i];
        const bool isText = field.type == 'C' || field.type == 'M';
        const int32_t length = field.type == 'C' ? field.TextLength() : field.length;
        // A field whose length passes its record, and those after it, give nothing.
        if (table->GetPos() + length > recordEnd) break;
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
        if (i + 1 < fields.size() && (wrote || !textFieldsOnly)) *line += u'\t';
    }
    *line += u'\r';
}

} // namespace

std::u16string RenderDbfTable(CDBFReader* reader, TStream* memo, bool textFieldsOnly,
                              int32_t* skipped) {
    *skipped = 0;
    std::u16string text;
    TStream* table = reader->Table();
    const TDBFHeader& header = reader->Header();
    const int32_t end = table->EoF();
    if (header.recordCount <= 0 || header.headerLength >= end) return text;
    std::vector<TDBFFieldDesc> fields;
    for (int32_t i = 1; i <= reader->FieldCount(); ++i)
        fields.push_back(reader->Field(i));
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) text += u'\t';
        text += DbfDecodeText(header.encoding, fields[i].name, fields[i].NameLength());
    }
    text += u'\r';
    for (int32_t r = 0; r < header.recordCount; ++r) {
        const int64_t at = header.headerLength + int64_t(r) * header.recordLength;
        if (at >= end) break;
        table->SetPos(static_cast<int32_t>(at));
        const int32_t recordEnd = static_cast<int32_t>(at) + header.recordLength;
        const uint8_t mark = table->ReadByte();
        if (mark == ' ')
            RenderRecord(reader, memo, fields, textFieldsOnly, recordEnd, &text);
        else if (mark != '*')
            ++*skipped;
    }
    return text;
}

IVLUnknown* NewDbfTableTextAccess(CDBFReader* reader, TStream* memo, bool textFieldsOnly,
                                  int32_t* skipped) {
    const std::u16string text = RenderDbfTable(reader, memo, textFieldsOnly, skipped);
    TempRef<TTempStream> units(new TTempStream);
    units->SetSex(false);
    const char16_t mark = 0xFEFF;
    units->Write(2, &mark);
    units->Write(static_cast<int32_t>(text.size() * 2), text.data());
    units->SetPos(0);
    TempRef<CStr> name(new CStr(kUtf16Name));
    return new XPlainTextAccess(units.Get(), name.Get());
}
