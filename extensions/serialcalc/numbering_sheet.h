// The numbering sheet: the spreadsheet of a numbering document that records every number
// drawn, one row each in its first table: the number in column 1, the start time of the
// calculation that drew it in column 2, the user's name in column 3 and the call's extra
// value in column 4. The highest row of column 1 that holds a value is the last one used; the
// next number is its value plus 1 and goes into the row below it.
#pragma once

#include <cstdint>
#include <string>

class CMivoDocument;
class CSpContents;
class TValue;
struct TScanValueInfo;

// What a drawing call came to (the entries of string list 8230 of the extension's resources
// tell the user; entry 1 heads the alert).
constexpr int32_t kSerialStatusNone = 0;
constexpr int32_t kSerialStatusBadFile = 2;
constexpr int32_t kSerialStatusNotADocument = 3;
constexpr int32_t kSerialStatusNotOpened = 4;
constexpr int32_t kSerialStatusNoSheet = 5;
constexpr int32_t kSerialStatusBadSheet = 6;
constexpr int32_t kSerialStatusSheetFull = 7;
constexpr int16_t kStrListSerialStatus = 8230;
constexpr int32_t kStrSerialAlertHeading = 1;

// Errors thrown to the calculator: the first argument is not one cell, or the sheet is full;
// no number could be drawn; the numbering sheet's document is in use by another thread; no
// fill text.
constexpr int32_t kStatusSerialBadCell = static_cast<int32_t>(0x800B8848);
constexpr int32_t kStatusSerialNoNumber = static_cast<int32_t>(0x800B8878);
constexpr int32_t kStatusSerialSheetInUse = static_cast<int32_t>(0x8145A018);
constexpr int32_t kStatusSerialNoFillText = static_cast<int32_t>(0x800B8838);

// The rows a numbering sheet holds.
constexpr int16_t kSerialLastRow = 16000;
// The columns of a row.
constexpr int16_t kSerialNumberColumn = 1;
constexpr int16_t kSerialTimeColumn = 2;
constexpr int16_t kSerialUserColumn = 3;
constexpr int16_t kSerialExtraColumn = 4;

struct TSerialDraw {
    int32_t status = kSerialStatusNone;
    int32_t code = 0;   // the error to throw, 0 when a number was drawn
    int32_t number = 0; // the number drawn
};

// The last used row of column 1 (0 for none) and the value index of its cell.
int16_t LastNumberedRow(CSpContents* sheet, int32_t* valueIndex);

// The numbering sheet of the document: the component the name's text names, which must be
// visible and a sheet (else status 6), or without a name the first sheet (none: status 5).
CSpContents* FindNumberingSheet(CMivoDocument* document, const TValue* name, TScanValueInfo* scan,
                                int32_t* status);

// Draws the next number from the sheet and records it with the time (seconds since 1904), the
// user's name and the extra value (null: none), holding the sheet's document against other
// threads without waiting for them.
TSerialDraw DrawFromSheet(CSpContents* sheet, uint32_t startTime, const std::u16string& user,
                          const TValue* extra, TScanValueInfo* scan);

// The whole worker on a numbering document: its sheet found, then the number drawn with the
// calculation's start time and the user's login name.
TSerialDraw DrawFromDocument(CMivoDocument* document, const TValue* sheetName, const TValue* extra,
                             TScanValueInfo* scan);
