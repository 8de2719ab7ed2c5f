// CDBFTranslator: the dBASE import filter. The registry asks it whether a file's content is a
// table (its name plays no part) and sends it the translate request; it opens the table as a new
// document with one spreadsheet, or puts it into a target: a sheet range, or, as tab-separated
// text, a text that pulls the records through a text access. Row 1 holds the field names, each
// valid record fills the next row up to row 16000, deleted records are left out, and memos
// become cell texts.
#pragma once

#include "core/kernel/storage_item.h"
#include "core/kernel/token.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMivoDocument;
class CDBFReader;
class CFixedList;
class IVLUnknown;
class TMessage;
class TProgress;
class TSpImporter;
class TStream;
struct TDBFFieldDesc;

constexpr uint32_t kCDBFTranslatorClassTag = 0x1AB7042;

// Failures of the request beyond the reader's.
constexpr int32_t kStatusDbfNotHandled = static_cast<int32_t>(0x8003B018);
constexpr int32_t kStatusDbfNoReader = static_cast<int32_t>(0x80041018);
constexpr int32_t kStatusDbfNoDocument = static_cast<int32_t>(0x80354818);
constexpr int32_t kStatusDbfNoTextAccess = static_cast<int32_t>(0x8003B028);

// The request: its translate flags, the encoding asked for a table without a known mark, and
// the already-warned flag of a chain of imports.
constexpr uint16_t kDbfImportIntoTarget = 0x0080;
constexpr uint16_t kDbfOpenAsNew = 0x0200;
constexpr uint16_t kDbfNameAfterFile = 0x4000;
constexpr uint16_t kDbfModeMask = 0x0280;
constexpr uint32_t kElemDbfEncoding = 512711;
constexpr uint32_t kElemDbfWarned = 90;
constexpr uint32_t kElemDbfPlacement = 512471;
// The target kinds: a sheet range, a text, a target that takes a new component.
constexpr uint32_t kDbfTargetRange = 23435328;
constexpr uint32_t kDbfTargetText = 458818;
constexpr uint32_t kDbfTargetTakesComponent = 21317698;

// The sheet's limits for an import: the last row filled.
constexpr int16_t kDbfLastRow = 16000;
// A memo of this many bytes or more becomes a text part of its cell.
constexpr int32_t kDbfLongMemo = 16384;

// The module's resources.
constexpr int16_t kDbfProgressList = 20780;
constexpr int16_t kDbfNotesList = 20781;
constexpr int16_t kDbfCaution = 1800;

class CDBFTranslator : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CDBFTranslator(CBaseTranslators* owner = nullptr);
    ~CDBFTranslator() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Whether the file is a table: at least 65 bytes whose header passes the reader's test.
    bool MatchOne(TMatchParams* params, int32_t index, uint16_t options, TBuffer* buffer) override;
    // The handler of the translate message: 0, or a thrown failure.
    int32_t HandleTranslate(TMessage* message);

    // Fills the sheet of the importer from the reader's table (and memo file, may be null), from
    // row 1 (the names); answers whether every record found room. Records left out for a
    // damaged deletion mark are counted in SkippedCount.
    bool FillSheet(CDBFReader* reader, TStream* memo, TSpImporter* importer, uint16_t encoding);

    // The state the tests look at.
    int32_t SkippedCount() const { return skipped; }
    const std::u16string& LastNotes() const { return lastNotes; }
    // The sheet or text the last translation filled.
    const TToken& LastComponent() const { return lastComponent; }
    int16_t LastPlacement() const { return lastPlacement; }
    // Whether the last translation opened a memo file, and which.
    const std::string& LastMemoPath() const { return lastMemoPath; }

private:
    // Reads the record at the table's position into the sheet's row; false when it was left out.
    bool ReadRecord(CDBFReader* reader, TStream* memo, TSpImporter* importer, int16_t row,
                    uint16_t encoding, std::vector<TDBFFieldDesc>& fields);
    void StoreMemo(CDBFReader* reader, TStream* memo, TSpImporter* importer, int16_t column,
                   int16_t row, TDBFFieldDesc& field, int32_t fieldIndex, uint16_t encoding);
    // A memo of kDbfLongMemo bytes or more: a text part of the cell, its column prepared once.
    void StoreLongMemo(TSpImporter* importer, int16_t column, int16_t row, TDBFFieldDesc& field,
                       int32_t fieldIndex, CDBFReader* reader, const std::u16string& text);
    // Sends the set-data message of a text delivery to the component, the document held and
    // its style notifications suspended meanwhile; a negative status is thrown.
    void SendTextDelivery(TMessage* setData, CMivoDocument* document);
    void ShowNotes(bool complete);
    // The end of every request, also after a failure.
    void Finish(bool failedOpen);

    TToken documentToken;
    TToken componentToken;
    TToken lastComponent;
    IVLUnknown* textAccess = nullptr; // held
    TProgress* progress = nullptr;    // while a request runs
    int32_t skipped = 0;
    std::u16string lastNotes;
    std::string lastMemoPath;
    int16_t lastPlacement = 0;
};
