// CDBFExport: the writer of dBASE III tables. The registry sends it the translate request of an
// export of a spreadsheet, a range of it or a selection into a file; the first row of the range
// gives the field names, each further row one record, and each column's values decide its field:
// 'N' (numbers, width 18), 'D' (dates, YYYYMMDD) or 'C' (anything else, as wide as its longest
// text, at most 254). Texts are written in DOS code page 437. A table that cannot be written (a
// missing or invalid title, too many columns, too long a record) fails before its file is
// complete, and the file is deleted.
#pragma once

#include "core/kernel/object.h"
#include "extensions/dbfio/dbf_reader.h"

#include <cstdint>
#include <string>
#include <vector>

class CSpContents;
class TMessage;
struct T3DRange;

constexpr uint32_t kCDBFExportClassTag = 0x1AB9042;

// Status codes of the export.
constexpr int32_t kStatusDbfExportBadPart = static_cast<int32_t>(0x81AB9008);
constexpr int32_t kStatusDbfExportTooManyFields = static_cast<int32_t>(0x81AB9018);
constexpr int32_t kStatusDbfExportNoRecords = static_cast<int32_t>(0x81AB9028);
constexpr int32_t kStatusDbfExportRecordTooLong = static_cast<int32_t>(0x81AB9038);
constexpr int32_t kStatusDbfExportBadTitle = static_cast<int32_t>(0x81AB9068);
constexpr int32_t kStatusDbfExportSameTitle = static_cast<int32_t>(0x81AB9078);
constexpr int32_t kStatusDbfExportNoValues = static_cast<int32_t>(0x8003B018);

// The writer's limits: fields of a table, bytes of a record, bytes of a 'C' field.
constexpr int32_t kDbfExportMostFields = 128;
constexpr int32_t kDbfExportMostRecordBytes = 4000;
constexpr int32_t kDbfExportMostTextWidth = 254;

class CDBFExport : public CObject {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The handler of the translate message: 0, or the failure thrown.
    int32_t HandleTranslate(TMessage* message);
    // The table's bytes for the range of the sheet, dated by the day number.
    std::string WriteTable(CSpContents* sheet, const T3DRange& range, int32_t today);

    const std::vector<TDBFFieldDesc>& Fields() const { return fields; }

private:
    void BuildFields(const T3DRange& range);
    void SizeFields(const T3DRange& range);
    void WriteHeader(const T3DRange& range, int32_t today);
    void WriteRecords(const T3DRange& range);

    CSpContents* sheet = nullptr;
    std::vector<TDBFFieldDesc> fields;
    std::string out;
};
