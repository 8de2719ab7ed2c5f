// CXCLTranslator and CXCLOleTranslator: the translators through which Excel files are opened
// and imported. The registry offers them for the file types of their 'Tran' descriptions and
// sends them the translate request; the handler finds the BIFF stream (a plain file, or the
// "Workbook" or "Book" stream of a compound file), walks its records and fills spreadsheet
// components of a new document, or the target of an import, through the sheet's importer.
//
// Every byte of the file is outside data: a record is read whole into a buffer of its own length
// before any reader sees it, every reader reads only inside that buffer, and a record whose
// length passes the stream's end ends its substream with what was read.
#pragma once

#include "core/kernel/storage_item.h"
#include "core/kernel/token.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CException;
class CStr;
class TFileSpec;
class TMessage;
class TProgress;
class TSpImporter;
class TStream;
class CXFServer;
class CXCLFontServer;
struct T3DRange;
struct TXclXF;

// Class ids of the module.
constexpr uint32_t kCXCLTranslatorClassTag = 0x1ADB042;
constexpr uint32_t kCXCLOleTranslatorClassTag = 0x1ADE842;
constexpr uint32_t kCFormulaToTextClassTag = 0x1ADC842;
constexpr uint32_t kCXCL97ExportClassTag = 0x1ADF042;
constexpr uint32_t kCXCLExportClassTag = 0x1ADD042;
constexpr uint32_t kCXCLTextAccessClassTag = 0x1ADD842;
constexpr uint32_t kCXCL5TextAccessClassTag = 0x1ADE042;
constexpr uint32_t kCXCLFontServerClassTag = 0x1ADC042;
constexpr uint32_t kCXFServerClassTag = 0x1ADB842;

// Status codes.
constexpr int32_t kStatusXclUnreadable = static_cast<int32_t>(0x81ADB018);
constexpr int32_t kStatusXclNotHandled = static_cast<int32_t>(0x8003B018);
constexpr int32_t kStatusXclEncrypted = static_cast<int32_t>(0x803548A8);
constexpr int32_t kStatusXclRowLimit = static_cast<int32_t>(0x81645138);
constexpr int32_t kStatusXclNoDocument = static_cast<int32_t>(0x80354818);

// BIFF versions.
constexpr uint16_t kBIFF4 = 0x0400;
constexpr uint16_t kBIFF5 = 0x0500;
constexpr uint16_t kBIFF8 = 0x0600;

// Substream types of a BOF record.
constexpr uint16_t kBOFWorksheet = 0x0010;
constexpr uint16_t kBOFChart = 0x0020;
constexpr uint16_t kBOFMacroSheet = 0x0040;
constexpr uint16_t kBOFWorkbook = 0x0100;

// Translate flags and their modes.
constexpr uint16_t kXclImportIntoTarget = 0x0080;
constexpr uint16_t kXclOpenAsNew = 0x0200;
constexpr uint16_t kXclNameAfterFile = 0x4000;
constexpr uint16_t kXclModeMask = 0x0280;
// The request's elements the translator reads beyond the registry's own: the options, the
// already-warned flag, the placement code.
constexpr uint32_t kElemXclFormulas = 0x3A;
constexpr uint32_t kElemXclFormats = 0x4A;
constexpr uint32_t kElemXclWarned = 0x5A;
constexpr uint32_t kElemXclPlacement = 512471;
constexpr uint32_t kXclTargetTakesComponent = 0x1454842;
constexpr int16_t kXclDefaultPlacement = 10;
// A sheet component: the kind of a new one, and its name property.
constexpr uint32_t kXclSheetComponentClass = 0x1645042;
constexpr uint32_t kXclPropComponentName = 0x145481B;

// The sheet's recalculation of all its formulas, asked for when a sheet has been read.
constexpr uint32_t kMsgXclRecalcThisComp = 0x1454880;
void RecalcSheet(const TToken& sheet);

// The module's resources.
constexpr int16_t kXclProgressTitleList = 1800;
constexpr int16_t kXclFormulaNoteList = 1801;
constexpr int16_t kXclNotesList = 20850;
constexpr int16_t kXclCautionList = 1800;
constexpr uint32_t kXclOptionsDialog = 0x1ADB007;

// The counters of problems that do not stop an import.
enum TXclCounter {
    kXclFailedFormulas,
    kXclRowsBeyond,
    kXclSkippedA3,
    kXclChartSheets,
    kXclMacroSheets,
    kXclCounterCount
};

// One record of the stream, its body read whole.
struct TBIFFRecord {
    uint16_t id = 0;
    int32_t position = 0; // of its header
    std::vector<uint8_t> body;
};

// Reads little-endian fields of one record body; a read past the body throws kStatusXclUnreadable.
class TBIFFReader {
public:
    explicit TBIFFReader(const TBIFFRecord& record)
        : data(record.body.data()), size(record.body.size()) {}
    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    double F64();
    void Skip(size_t n);
    size_t Left() const { return size - at; }
    const uint8_t* Here() const { return data + at; }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

class CXCLTranslator : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CXCLTranslator(CBaseTranslators* owner = nullptr);
    ~CXCLTranslator() override;

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    bool MatchOne(TMatchParams* params, int32_t index, uint16_t options, TBuffer* buffer) override;
    // The handler of the translate message: 0, or a thrown failure.
    int32_t HandleTranslate(TMessage* message);

    // The record reader (biff_record_reader.cpp).
    void ReadRecords(int32_t start, TMessage* message);
    void ReadSheet(int32_t start, bool setUp, TMessage* message);
    void ReadWorkbook(TMessage* message);
    void ReadBIFF4Workbook(TMessage* message);
    void ReadBoundSheet(const TBIFFRecord& record, TBIFFReader& in, int32_t bofPosition,
                        uint8_t visibility, TMessage* message);
    void EndSheet();
    // Makes the sheet the one being filled, with its importer (until EndSheet).
    void BeginSheet(const TToken& sheet, TMessage* message);
    // The substream type of a BOF record whose header was read (the reader stands at its body).
    static uint16_t BOFType(TBIFFReader& in);
    // Reads the record at the position into `record`; false at the stream's end or when its
    // length passes the end.
    bool ReadRecordAt(int32_t position, TBIFFRecord* record);

    // Cell records (xcl_cell_records.cpp).
    void ReadNumber(const TBIFFRecord& record);
    void ReadRK(const TBIFFRecord& record);
    void ReadMulRK(const TBIFFRecord& record);
    void ReadLabel(const TBIFFRecord& record);
    void ReadBoolErr(const TBIFFRecord& record);
    void ReadBlank(const TBIFFRecord& record);
    void ReadMulBlank(const TBIFFRecord& record);
    void ReadLabelSST(const TBIFFRecord& record);
    void ReadRString(const TBIFFRecord& record);
    // FORMULA: the cached result (a text result comes in the STRING record after it).
    void ReadFormula(const TBIFFRecord& record);
    void ReadStringResult(const TBIFFRecord& record);
    // ROW: a row beyond the sheet is counted and throws kStatusXclRowLimit.
    void ReadRow(const TBIFFRecord& record);
    void ReadColInfo(const TBIFFRecord& record);
    void ReadDefColWidth(const TBIFFRecord& record);
    void ReadDefaultRowHeight(const TBIFFRecord& record);
    // MERGEDCELLS (BIFF8): the ranges become merged cells of the sheet.
    void ReadMergedCells(const TBIFFRecord& record);
    static double RKValue(uint32_t rk);
    // The calculation's error status of a BIFF error code.
    static int32_t BIFFErrorStatus(uint8_t code);
    // The width of a character of the Normal style (16.16 points).
    int32_t NormalCharWidth() const;

    // Strings (xcl_strings.cpp).
    CStr* ReadBIFFString(TBIFFReader& in, int32_t length);
    // SST: fills the shared-string table from the record and the CONTINUE records after it; the
    // position of the first record after them.
    int32_t ReadSST(const TBIFFRecord& record);
    // A formatting run of a shared string: its first character and its BIFF font index.
    struct TXclRun {
        uint16_t first;
        uint16_t font;
    };
    struct TSharedString {
        std::u16string text;
        std::vector<TXclRun> runs;
    };
    // The shared string of a 0-based SST index, or null.
    const TSharedString* SharedString(uint32_t index) const;
    size_t SharedStringCount() const { return sharedStrings.size(); }

    // Names and print titles (xcl_names.cpp).
    void ApplyPrintTitles();
    void ReadSupBook(const TBIFFRecord& record);

    // A problem that does not stop the import, noted at its end.
    void CountProblem(TXclCounter which) { ++counters[which]; }
    // Shows the note of the counted problems (none when nothing was counted).
    void ShowNotes();

    // The state the tests look at.
    uint16_t Version() const { return version; }
    uint16_t TextEncoding() const { return textEncoding; }
    double DateOffset() const { return dateOffset; }
    int32_t Counter(TXclCounter which) const { return counters[which]; }
    bool FormulasOption() const { return formulasOption; }
    bool FormatsOption() const { return formatsOption; }
    int32_t NestingLevel() const { return bofLevel; }
    const TToken& DocumentToken() const { return documentToken; }
    const TToken& SheetToken() const { return sheetToken; }
    // The text of the last translation's note (empty when it showed none) and the placement
    // code it handed on.
    const std::u16string& LastNotes() const { return lastNotes; }
    int16_t LastPlacement() const { return lastPlacement; }
    // The sheet components the last translation filled, in the order it read them.
    const std::vector<TToken>& FilledSheets() const { return filledSheets; }
    // The stream read, for tests that walk records directly (not owned, kept referenced while set).
    void SetStream(TStream* s);
    void SetDocumentToken(const TToken& token) { documentToken = token; }
    void SetSheetToken(const TToken& token) { sheetToken = token; }
    // Ends every translation's state, as the end of the handler does.
    void ResetState();
    // The options and the format tables of a translation, for tests and fuzzing that walk
    // records directly (the handler sets them itself).
    void SetOptions(bool formulas, bool formats) {
        formulasOption = formulas;
        formatsOption = formats;
    }
    void MakeFormatTables();

protected:
    struct TSheetEntry {
        int32_t bofPosition = 0;
        std::u16string name;
        TToken token; // none for a hidden sheet
        std::unique_ptr<TSpImporter> importer;
    };
    void SetDocProperty(uint32_t property, TValue* value);
    void SetCell(uint16_t row, uint16_t col, TValue* value);
    void SetCellText(uint16_t row, uint16_t col, CStr* text);
    void SetCellNumber(uint16_t row, uint16_t col, double number);
    // Reads a cell record's row, column and XF (a row beyond the sheet throws
    // kStatusXclRowLimit) and applies the XF, whose fields go into `copy` when given.
    void ReadCellHeader(TBIFFReader& in, uint16_t* row, uint16_t* col, TXclXF* copy = nullptr);
    void ApplyCellXF(uint16_t row, uint16_t col, uint16_t xf, TXclXF* copy = nullptr);
    // A text cell whose XF wraps shows its text wrapped.
    void SetWrapped(uint16_t row, uint16_t col, const TXclXF& xf);
    // Sets a column or row property of a range; a failure is passed over.
    void SetRangeProp(const T3DRange& range, uint32_t property, TValue* value);
    // A new spreadsheet component in the document, as a token.
    TToken NewSheetComponent();
    void FinishSheet(const TToken& token, std::unique_ptr<TSpImporter>& importer, bool read,
                     int32_t start, TMessage* message, bool setUp, CException** failure);
    void OpenBIFFStream(const TFileSpec& file, bool ole);
    // Keeps the sheet component's storage item in memory until the translation ends.
    void HoldSheetItem(const TToken& sheet);

    bool formulasOption = false;
    bool formatsOption = false;
    uint16_t version = 0;
    uint16_t textEncoding = 0x0200;
    double dateOffset = 0;
    int32_t bofLevel = 0;
    int32_t counters[kXclCounterCount] = {};
    TStream* stream = nullptr; // referenced
    TToken documentToken;
    TToken sheetToken;
    std::unique_ptr<TSpImporter> importer;
    std::vector<TSheetEntry>* sheetList = nullptr;
    CXFServer* xfTable = nullptr;
    CXCLFontServer* fontTable = nullptr;
    std::vector<uint32_t> palette;
    std::vector<TSharedString> sharedStrings;
    // The cell of the last FORMULA whose text result a STRING record brings; none after any
    // other record.
    bool stringResultPending = false;
    uint16_t formulaRow = 0, formulaCol = 0;
    TProgress* progress = nullptr;
    CObject* oleManager = nullptr; // acquired while a compound file is read
    bool keepsOleManager = false;  // the OLE translator's, from its selection
    std::u16string lastNotes;
    int16_t lastPlacement = 0;
    std::vector<TToken> filledSheets;
    RSafeItem heldSheetItem;
};

class CXCLOleTranslator : public CXCLTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CXCLOleTranslator(CBaseTranslators* owner = nullptr) : CXCLTranslator(owner) {}
    ~CXCLOleTranslator() override;

    uint16_t SelectedByUser(bool selected, CObject* dialog, uint32_t changedProperty,
                            const TRecord* record, const TMatchParams* params) override;
};
