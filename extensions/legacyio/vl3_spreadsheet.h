// CVL3Spreadsheet: the reader of the sheet containers of a version-3 document. The translator
// makes one per import; its item id names the document's calculation settings, which name the
// document-wide lists of formats and formulas. Each sheet container becomes a spreadsheet
// component filled through the spreadsheet module's importer: the cell values and texts of the
// cell matrix, the formats of the format matrix (character styles, alignment, rotation, text
// flow, protection, backgrounds), the column widths and row heights, the sheet's flags, and the
// formulas of the two formula matrices written as formula texts. A formula that cannot be
// written as a text keeps the cell's stored value, and the container is reported as not having
// taken all of its properties.
#pragma once

#include "core/kernel/token.h"
#include "extensions/legacyio/vl3_sheet_formula.h"
#include "extensions/legacyio/vl3_unit.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CSpMatrix;
class TSpImporter;
struct T3DRange;
struct TSpImpLine;

constexpr uint32_t kCVL3SpreadsheetClassTag = 0x1A46842;
// The spreadsheet component a sheet container becomes.
constexpr uint32_t kVL3SheetComponentClass = 0x1645042;
// The sheet header in front of the sheet's data, and the calculation settings record.
constexpr int32_t kVL3SheetHeaderBytes = 98;
constexpr int32_t kVL3CalcSettingsBytes = 78;
// Sheet header fields.
constexpr int kVL3ShFlags = 0;
constexpr int kVL3ShDefaultFormats = 4; // character, number, border, background (i16 each)
constexpr int kVL3ShDefaultColumn = 12;
constexpr int kVL3ShDefaultRow = 28;
constexpr int kVL3ShCellMatrix = 36;
constexpr int kVL3ShFormatMatrix = 40;
constexpr int kVL3ShFirstFormulas = 44;
constexpr int kVL3ShSecondFormulas = 48;
constexpr int kVL3ShNameList = 64; // then the second reference list
constexpr int kVL3ShBandList = 72;
// A formula that names a sheet not filled yet waits for it.
constexpr int32_t kStatusVL3FormulaWaits = static_cast<int32_t>(0x81A45028);
// The progress task shown while a sheet is built.
constexpr int16_t kVL3SheetProgressTask = 6;

// The document's calculation settings, in host order.
struct TVL3CalcSettings {
    bool present = false;
    uint32_t flags = 0;
    int32_t charFormats = 0, numberFormats = 0, borderFormats = 0, backgroundFormats = 0;
    int32_t storedFormulas = 0, names = 0, otherDocuments = 0;
    int32_t limitCount = 0;
    double limitValue = 0;
    int32_t externalFunctions = 0, localNames = 0;
};
// The settings from the record's bytes (big-endian); not present when there are too few.
TVL3CalcSettings ReadVL3CalcSettings(const std::vector<uint8_t>& record, int16_t version);

class CVL3Spreadsheet : public CVL3Unit {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // Reads the settings record and the formula texts; sets the document's calculation
    // properties from the settings.
    CVL3Spreadsheet(CVL3Translator* translator, int32_t itemId, const TToken* document,
                    int16_t version);
    ~CVL3Spreadsheet() override;

    // The sheet header and matrices of the container; its spreadsheet component made. Throws
    // the unreadable-file status for a sheet that does not fit its data, and 0x8003B018 for a
    // document without calculation settings.
    const int32_t* Read(TStream* stream, int32_t length, const TVL3SlotRecord& slot,
                        int32_t slotNumber) override;
    // Formats, sizes, values, formulas and flags into the sheet; calculation stopped meanwhile.
    void Build(bool newPhase) override;
    void Finish() override;

    // The formula text of byte code for the cell (see TVL3FormulaWriter); answers whether the
    // formula calls the calculation function.
    bool FormulaText(int32_t column, int32_t row, const uint8_t* code, int32_t length,
                     std::u16string* out, int32_t slot);
    // The text of element `index` of the document's stored formulas, which texts and charts
    // refer to, made as for a cell at column 0, row 16000 of its sheet; index 0 clears the
    // output. False (the output as it was) when the element is missing or cannot be written.
    bool StoredFormulaText(int32_t index, std::u16string* out);
    const TVL3CalcSettings& Settings() const { return settings; }
    const TVL3FormulaTexts& FormulaTexts() const { return texts; }
    // The components made so far, by sheet name.
    int32_t SheetCount() const { return static_cast<int32_t>(sheets.size()); }

private:
    struct TSheetEntry {
        std::u16string name;
        TToken component;
    };
    // A sheet container of the document: its slot number and the items of its list of cell
    // names and of its second reference list (0: none).
    struct TSlotEntry {
        int16_t slot = 0;
        int32_t names = 0;
        int32_t references = 0;
    };
    // The entries of every sheet container on the pages, read once.
    void ReadSlotInfo();
    const TSlotEntry* SlotEntry(int32_t slot) const;
    // The reference's name as an ordinary reference, for the cell at (column, row) of the sheet
    // of slot `slot` (see TVL3NameResolver).
    bool ResolveName(int32_t slot, int32_t column, int32_t row, TVL3SheetReference* reference,
                     std::u16string* sheet);
    // The component of the sheet that the slot's container holds, made and listed when there is
    // none yet; its name is the sheet's name.
    TToken SheetComponent(const std::u16string& name, bool mainPage);
    std::u16string SheetName(int32_t slot) const;
    int32_t HeaderInt32(int offset) const;
    int16_t HeaderInt16(int offset) const;
    // The matrix whose offset stands at the header field, or null.
    std::unique_ptr<CSpMatrix> ReadMatrix(int field);
    void ApplyFormats();
    // A pair of character and number formats on the range (null: the whole sheet).
    void ApplyPair(const void* range, uint32_t kind, int16_t charFormat, int16_t numberFormat);
    void ApplyBackground(const void* range, uint32_t kind, int16_t background);
    // The lines above and left of every cell of the range (null: the whole sheet) in their
    // widths and colours.
    void ApplyBorders(const T3DRange* range, int16_t border);
    // A line description of a border format (flags, value, colour) as the sheet's line.
    TSpImpLine BorderLine(const uint8_t* description) const;
    // The colours of the containers that show parts of the sheet, on its unformatted cells.
    void ApplyBandColors();
    void ApplySizes();
    void ImportValues();
    // A cell of formatted text: its text with its lines, in its first run's character format;
    // false when the cell could not take it, or the text has several formats.
    bool ImportRichText(int32_t column, int32_t row, const uint8_t* cell, int32_t length,
                        uint32_t importType);
    // A button cell: a button titled with the cell's text, placed in the cell; false when none
    // could be made or placed.
    bool ImportButton(int32_t column, int32_t row, const uint8_t* cell, int32_t length);
    void ImportFormulas();
    // Makes the text of the cell's formula (with the second matrix's when it is given) and sets
    // it through the importer: the importer's status; throws what the translation throws.
    int32_t SetFormula(TSpImporter* into, int32_t slot, int32_t column, int32_t row,
                       const uint8_t* first, int32_t firstLength, const uint8_t* second,
                       int32_t secondLength);
    // The formulas that waited for sheets filled since, set now.
    void SetDeferredFormulas();
    void SetSheetFlags();
    // Sets the property on the range, or the whole sheet; the importer's status.
    int32_t SetOnRange(const void* range, uint32_t kind, uint32_t tag, TValue* value);

    TVL3CalcSettings settings;
    TVL3FormulaTexts texts;
    std::u16string twoFormulas; // the template of a cell with both formulas
    std::vector<TSheetEntry> sheets;
    std::vector<TSlotEntry> slotInfo; // sorted by slot number
    // A formula naming a cell of a sheet not filled yet, which the engine could not address
    // then: set once that sheet is filled (the cell keeps its stored value meanwhile).
    struct TDeferredFormula {
        TToken sheet;
        int32_t slot = 0, column = 0, row = 0;
        std::vector<uint8_t> first, second;
    };
    std::vector<TDeferredFormula> deferred;
    std::vector<int32_t> filledSlots;
    // The sheet being built, from Read to Finish.
    std::vector<uint8_t> data;
    TToken sheet;
    std::unique_ptr<TSpImporter> importer;
    std::unique_ptr<CSpMatrix> cells, formats, firstFormulas, secondFormulas;
    bool initializing = false;
};
