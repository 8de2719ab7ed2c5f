#include "extensions/dbfio/dbf_export.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/number_text/arithmetic.h"
#include "core/number_text/date_time.h"
#include "core/number_text/decimal_record.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_all_iterator.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/contents/sp_export_source.h"
#include "transfer/files/file_spec.h"
#include "transfer/text_export/text_export.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/text_import.h"

#include <algorithm>
#include <cmath>
#include <cstring>

TClass CDBFExport::sClass(kCDBFExportClassTag, kCObjectClassTag, 0, &CDBFExport::RegisterClass);

namespace {

constexpr const char* kDbfExtension = "dbf";
constexpr int16_t kCreatePermission = 51;
// The written table: dBASE III without memo, texts in DOS code page 437.
constexpr uint8_t kDbfVersion3 = 3;
constexpr uint8_t kCodePageMark437 = 1;
constexpr uint16_t kOutputEncoding = 1024;
constexpr int32_t kHeaderBytes = 32;
constexpr int32_t kDescriptorBytes = 32;
constexpr uint8_t kHeaderEnd = 0x0D;
constexpr int32_t kNameBytes = 10;
constexpr int32_t kYearBase = 1900;
constexpr int32_t kLastYearByte = 2155;
// Field types and the widths of numbers and dates.
constexpr uint8_t kTypeUndecided = ' ';
constexpr uint8_t kTypeText = 'C';
constexpr uint8_t kTypeNumber = 'N';
constexpr uint8_t kTypeDate = 'D';
constexpr int32_t kNumberWidth = 18;
constexpr int32_t kDateWidth = 8;
constexpr uint16_t kNumberFlags = 519;

uintptr_t DbfExportHandler(CObject* self, TMessage* message) {
    return static_cast<uint32_t>(static_cast<CDBFExport*>(self)->HandleTranslate(message));
}

CObject* MakeDbfExport(uintptr_t) {
    return new CDBFExport;
}

bool IsNumberKind(uint16_t kind) {
    return kind == kCellKindFixed || kind == kCellKindDouble;
}

bool IsTextKind(uint16_t kind) {
    return kind == kCellKindText || kind == kCellKindSmallText || kind == kCellKindSmallText2;
}

[[noreturn]] void ThrowNamingCell(int32_t code, int column, int row) {
    ThrowErrorNaming(
        code, SpExportCellTitle(static_cast<int16_t>(column), static_cast<int16_t>(row)).c_str());
}

// The text in the table's encoding, at most `width` bytes.
std::string Encoded(const CStr& text, int32_t width) {
    std::string bytes(static_cast<size_t>(width), '\0');
    const int32_t n = text.Get(static_cast<void*>(bytes.data()), width, kOutputEncoding);
    bytes.resize(static_cast<size_t>(std::max(n, 0)));
    return bytes;
}

void PutWord(std::string* out, size_t at, uint16_t v) {
    (*out)[at] = static_cast<char>(v & 0xFF);
    (*out)[at + 1] = static_cast<char>(v >> 8);
}

} // namespace

void CDBFExport::RegisterClass() {
    RegisterTranslatorClass(&sClass, &MakeDbfExport, &DbfExportHandler);
}

int32_t CDBFExport::HandleTranslate(TMessage* message) {
    TSpExportSource source;
    source.Take(message, kStatusDbfExportBadPart);
    TFileSpec spec = TSpExportSource::TargetFile(message, TFileType(kFileTypeText, kDbfExtension),
                                                 kStatusNoTargetFile);
    TempRef<TStream> stream;
    stream.Attach(spec.Create(true, kCreatePermission));
    if (!stream) ThrowError(kStatusNoTargetFile);
    stream->SetSex(false);
    try {
        const std::string bytes = WriteTable(source.sheet, source.range, TodayDayNumber());
        stream->Write(static_cast<int32_t>(bytes.size()), bytes.data());
        stream->Close();
    } catch (CException* e) {
        try {
            stream->Close();
        } catch (CException* again) {
            again->Release();
        }
        stream = TempRef<TStream>();
        // A table that could not be written leaves no file; a cancellation leaves it.
        if (dynamic_cast<CErrorException*>(e)) {
            try {
                spec.Delete();
            } catch (CException* again) {
                again->Release();
            }
        }
        throw;
    }
    return 0;
}

std::string CDBFExport::WriteTable(CSpContents* contents, const T3DRange& range, int32_t today) {
    struct TEnd {
        CDBFExport* self;
        ~TEnd() {
            self->sheet = nullptr;
            self->out.clear();
        }
    } end{this};
    sheet = contents;
    fields.clear();
    out.clear();
    if (range.colEnd - range.colStart > kDbfExportMostFields)
        ThrowError(kStatusDbfExportTooManyFields);
    if (range.rowEnd - range.rowStart < 2) ThrowError(kStatusDbfExportNoRecords);
    BuildFields(range);
    SizeFields(range);
    WriteHeader(range, today);
    WriteRecords(range);
    std::string written;
    written.swap(out);
    return written;
}

void CDBFExport::BuildFields(const T3DRange& range) {
    T3DRange titles = range;
    titles.rowEnd = static_cast<int16_t>(range.rowStart + 1);
    TSpAllIterator walk(sheet, titles);
    TExtendedDataParams data;
    int32_t index = 0;
    int row = 0, first = 0, end = 0;
    bool anyValue = false;
    CStr text;
    struct TFree {
        TExtendedDataParams* data;
        ~TFree() { SpExportFreeData(data); }
    } free{&data};
    while (walk.PlusPlus(nullptr, nullptr, nullptr, &data, &index, &row, &first, &end)) {
        if (index == 0 || data.Kind() == kCellKindNone) continue;
        anyValue = true;
        // A gap names the first column without a title.
        if (first - range.colStart + 1 != static_cast<int>(fields.size()) + 1)
            ThrowNamingCell(kStatusDbfExportBadTitle, first - 1, row);
        if (!IsTextKind(data.Kind())) ThrowNamingCell(kStatusDbfExportBadTitle, first, row);
        const CStr text(SpExportText(sheet, data, nullptr).c_str());
        if (text.ToUTF16().empty()) continue;
        std::string name = Encoded(text, kNameBytes);
        for (size_t i = 0; i < name.size(); ++i) {
            char& c = name[i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c == ' ') c = '_';
            const bool letter = (c >= 'A' && c <= 'Z') || c == '_';
            if (!letter && (i == 0 || c < '0' || c > '9'))
                ThrowNamingCell(kStatusDbfExportBadTitle, first, row);
        }
        TDBFFieldDesc field;
        std::memcpy(field.name, name.data(), name.size());
        for (const TDBFFieldDesc& earlier : fields)
            if (std::memcmp(earlier.name, field.name, kNameBytes) == 0)
                ThrowNamingCell(kStatusDbfExportSameTitle, first, row);
        field.type = kTypeUndecided;
        field.length = 1;
        fields.push_back(field);
    }
    if (!anyValue) {
        // A range without any value at all has nothing to export.
        T3DRange below = range;
        below.rowStart = static_cast<int16_t>(range.rowStart + 1);
        TSpAllIterator rest(sheet, below);
        bool more = false;
        while (!more && rest.PlusPlus(nullptr, nullptr, nullptr, &data, &index, &row, &first, &end))
            more = index != 0 && data.Kind() != kCellKindNone;
        if (!more) ThrowError(kStatusDbfExportNoValues);
    }
    if (static_cast<int>(fields.size()) != range.colEnd - range.colStart)
        ThrowNamingCell(kStatusDbfExportBadTitle, range.colStart + static_cast<int>(fields.size()),
                        range.rowStart);
}

void CDBFExport::SizeFields(const T3DRange& range) {
    T3DRange records = range;
    records.rowStart = static_cast<int16_t>(range.rowStart + 1);
    std::vector<int32_t> widths(fields.size(), 1);
    TSpAllIterator walk(sheet, records);
    TExtendedDataParams data;
    int32_t index = 0;
    int row = 0, first = 0, end = 0;
    CStr text;
    while (walk.PlusPlus(nullptr, nullptr, nullptr, &data, &index, &row, &first, &end)) {
        if (index == 0) continue;
        const size_t f = static_cast<size_t>(first - range.colStart);
        if (f >= fields.size()) continue;
        uint8_t& type = fields[f].type;
        const uint16_t kind = data.Kind();
        const T3DCoords at(static_cast<int16_t>(first), static_cast<int16_t>(row),
                           range.planeStart);
        int32_t length = -1;
        if (IsNumberKind(kind)) {
            type = type == kTypeUndecided || type == kTypeNumber ? kTypeNumber : kTypeText;
            length = static_cast<int32_t>(SpExportText(sheet, data, &at).size());
        } else if (kind == kCellKindDate || kind == kCellKindTime) {
            type = (type == kTypeUndecided || type == kTypeDate) && kind == kCellKindDate
                       ? kTypeDate
                       : kTypeText;
            length = static_cast<int32_t>(SpExportText(sheet, data, &at).size());
        } else if (IsTextKind(kind)) {
            length = static_cast<int32_t>(SpExportText(sheet, data, nullptr).size());
            if (length > 0) type = kTypeText;
        }
        if (length > 0) widths[f] = std::max(widths[f], std::min(length, kDbfExportMostTextWidth));
    }
    SpExportFreeData(&data);
    for (size_t f = 0; f < fields.size(); ++f) {
        TDBFFieldDesc& field = fields[f];
        if (field.type == kTypeDate) {
            field.length = kDateWidth;
        } else if (field.type == kTypeNumber) {
            field.length = kNumberWidth;
        } else {
            field.type = kTypeText;
            field.length = static_cast<uint8_t>(widths[f]);
        }
    }
}

void CDBFExport::WriteHeader(const T3DRange& range, int32_t today) {
    int32_t recordLength = 1;
    for (const TDBFFieldDesc& field : fields)
        recordLength += field.length;
    if (recordLength > kDbfExportMostRecordBytes) ThrowError(kStatusDbfExportRecordTooLong);
    TDateStruct date;
    date.SetDate(today);
    const int32_t headerLength = kDescriptorBytes * static_cast<int32_t>(fields.size()) + 33;
    out.assign(static_cast<size_t>(kHeaderBytes), '\0');
    out[0] = static_cast<char>(kDbfVersion3);
    out[1] = static_cast<char>(
        date.year > kYearBase && date.year <= kLastYearByte ? date.year - kYearBase : 0);
    out[2] = static_cast<char>(date.month);
    out[3] = static_cast<char>(date.day);
    const uint32_t records = static_cast<uint32_t>(range.rowEnd - range.rowStart - 1);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = static_cast<char>((records >> (8 * i)) & 0xFF);
    PutWord(&out, 8, static_cast<uint16_t>(headerLength));
    PutWord(&out, 10, static_cast<uint16_t>(recordLength));
    out[29] = static_cast<char>(kCodePageMark437);
    for (const TDBFFieldDesc& field : fields) {
        std::string descriptor(static_cast<size_t>(kDescriptorBytes), '\0');
        std::memcpy(descriptor.data(), field.name, sizeof field.name);
        descriptor[11] = static_cast<char>(field.type);
        descriptor[16] = static_cast<char>(field.length);
        out += descriptor;
    }
    out += static_cast<char>(kHeaderEnd);
}

void CDBFExport::WriteRecords(const T3DRange& range) {
    T3DRange records = range;
    records.rowStart = static_cast<int16_t>(range.rowStart + 1);
    TSpAllIterator walk(sheet, records);
    TExtendedDataParams data;
    int32_t index = 0;
    int row = 0, first = 0, end = 0;
    CStr text;
    // Every record starts as spaces; the cells' texts are put in over them.
    std::vector<size_t> offsets;
    size_t recordLength = 1;
    for (const TDBFFieldDesc& field : fields) {
        offsets.push_back(recordLength);
        recordLength += field.length;
    }
    const size_t start = out.size();
    const size_t count = static_cast<size_t>(range.rowEnd - records.rowStart);
    out.append(recordLength * count, ' ');
    while (walk.PlusPlus(nullptr, nullptr, nullptr, &data, &index, &row, &first, &end)) {
        if (index == 0) continue;
        const size_t f = static_cast<size_t>(first - range.colStart);
        if (f >= fields.size()) continue;
        const TDBFFieldDesc& field = fields[f];
        const uint16_t kind = data.Kind();
        const T3DCoords at(static_cast<int16_t>(first), static_cast<int16_t>(row),
                           range.planeStart);
        std::string bytes;
        if (field.type == kTypeText) {
            if (IsNumberKind(kind) || kind == kCellKindDate || kind == kCellKindTime)
                bytes = Encoded(CStr(SpExportText(sheet, data, &at).c_str()), field.length);
            else if (IsTextKind(kind))
                bytes = Encoded(CStr(SpExportText(sheet, data, nullptr).c_str()), field.length);
        } else if (field.type == kTypeDate) {
            TDateStruct date;
            bool valid = true;
            try {
                date.SetDate(static_cast<int32_t>(std::floor(SpExportNumber(data))));
            } catch (CException* e) {
                e->Release();
                valid = false;
            }
            if (valid && date.year >= 1 && date.year <= 9999) {
                char digits[16];
                std::snprintf(digits, sizeof digits, "%04d%02d%02d", date.year, date.month,
                              date.day);
                bytes = digits;
            }
        } else if (IsNumberKind(kind)) {
            CStr number;
            TDecimalRecord::TNumToGeneral(SpExportNumber(data), kNumberWidth, false, &number,
                                          TArithmetic::SylkScanInfo(), kNumberFlags);
            bytes = Encoded(number, field.length);
            // Numbers stand at the right of their field.
            bytes.insert(0, field.length - bytes.size(), ' ');
        }
        const size_t at0 =
            start + recordLength * static_cast<size_t>(row - records.rowStart) + offsets[f];
        out.replace(at0, bytes.size(), bytes);
    }
    SpExportFreeData(&data);
}
