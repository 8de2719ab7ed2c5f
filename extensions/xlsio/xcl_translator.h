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
class CFormulaToText;
class CTextStyles;
class TDirectColor;
class ISorvexTextAccess;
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

    // Names, external references and print titles (xcl_names.cpp).
    void ApplyPrintTitles();
    void ReadSupBook(const TBIFFRecord& record);
    void ReadName(const TBIFFRecord& record);
    void ReadExternSheet(const TBIFFRecord& record);
    void ReadExternName(const TBIFFRecord& record);
    // An encoded document name (its type character removed) becomes a link-table entry whose
    // file is entered in the document's file list.
    void AddExternalDocument(const std::u16string& encoded);
    // The decoded path made whole against the imported file's folder: `up` folders up, or from
    // its root (up < 0); an absolute path as it is.
    static std::u16string RelativePath(const std::u16string& importedFile,
                                       const std::u16string& path, int up, bool absolute,
                                       bool fromRoot);
    // The path of the document an encoded name names (a workbook's with the extension of this
    // program's documents), and the sheet after its "]" (else the file's name); for a sheet of
    // this workbook (ownSheet) the sheet's name.
    static std::u16string ExternalDocumentPath(const std::u16string& importedFile,
                                               const std::u16string& encoded, std::u16string* sheet,
                                               bool* ownSheet);
    void ReleaseExternSheets();
    // The lookups of the formula converter (indexes 1-based unless told): the name of a sheet
    // of the sheet list, or null; a defined name's definition text; an external name's text
    // ("#REF!" and false when there is none); a link's file index (0: this workbook or none)
    // and sheet name; the sheets a BIFF8 REF entry (0-based) covers.
    const std::u16string* SheetName(int32_t index) const;
    bool NameText(uint16_t index, std::u16string* out) const;
    bool ExternalNameText(int16_t link, uint16_t index, std::u16string* out) const;
    int32_t ExternalSheetRef(int32_t link, std::u16string* sheet, uint16_t flags) const;
    void ExternalSheetRange(int16_t link, int16_t* first, int16_t* last) const;
    // The formula converter, made on first use.
    CFormulaToText* FormulaConverter();
    size_t GlobalNameCount() const { return globalNames.size(); }
    const std::vector<std::u16string>& PrintTitles() const { return printTitles; }

    // Shared and array formulas (xcl_cell_records.cpp): a definition read into the table; its
    // index + 1 when its first cell is the key (1-based row and column), else 0.
    size_t ReadFormulaDefinition(const TBIFFRecord& record, bool shared, uint16_t keyRow,
                                 uint16_t keyCol);

    // Number formats (xcl_formats.cpp): a FORMAT record, the document format index of a BIFF
    // format index (made on first use; -1 when there is none), and whether an XF's format
    // shows dates.
    void ReadFormat(const TBIFFRecord& record);
    int32_t DocumentFormat(uint16_t biffIndex);
    bool IsDateXF(uint16_t xf);
    // The format text of a BIFF format index (a FORMAT record's, else the built-in one), or
    // null.
    const std::u16string* FormatText(uint16_t biffIndex);
    // An Excel format text as a picture of the document's formats, and whether it shows dates.
    static std::u16string PictureOfFormat(const std::u16string& excelText);
    static bool FormatShowsDates(const std::u16string& excelText);

    // The palette (xcl_font_server.cpp): a PALETTE record's colours, or
    // without one the default palette when there is none yet; the colour of a palette index
    // (0xRRGGBB, and as a colour), the automatic colour black or white.
    void ReadPalette(const TBIFFRecord* record);
    uint32_t ColorRGB(uint16_t index, bool automaticBlack);
    TDirectColor GetColor(uint16_t index, bool automaticBlack);
    // The text styles of the document being filled, or null.
    CTextStyles* DocumentTextStyles() const;
    CXFServer* XFTable() const { return xfTable; }
    CXCLFontServer* FontTable() const { return fontTable; }

    // Rich texts (xcl_text_access.cpp). The rich-string source of the cell being made: one
    // string with its formatting runs, laid out as the text access reads it (BIFF8: 32-bit
    // character count and run count, the UTF-16 characters, runs of a 16-bit first character
    // and font index; BIFF5: 16-bit count, the bytes, an 8-bit run count, runs of two bytes).
    void SetRichSource(std::vector<uint8_t> source, uint16_t xf) {
        richSource = std::move(source);
        richXF = xf;
    }
    const std::vector<uint8_t>& RichSource() const { return richSource; }
    // A text access over the rich-string source (the caller's reference), or null when there
    // is none.
    ISorvexTextAccess* AcquireRichTextAccess();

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
    // Where the formula texts given to the sheets are noted, for tests (none by default).
    void SetFormulaLog(std::vector<std::u16string>* log) { formulaLog = log; }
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
    void SetVersion(uint16_t biffVersion) { version = biffVersion; }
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
    // A number, or a date when the XF (-1: none) shows dates.
    void SetCellNumber(uint16_t row, uint16_t col, double number, int32_t xf = -1);
    // The formula of a FORMULA record whose result was read, as the cell's formula text; false
    // when the cell has none.
    bool SetCellFormula(const TBIFFRecord& record, TBIFFReader& in, uint16_t row, uint16_t col);
    struct TFormulaDefinition;
    const TFormulaDefinition* FindFormulaDefinition(uint16_t row, uint16_t col) const;
    // Reads a cell record's row, column and XF (a row beyond the sheet throws
    // kStatusXclRowLimit) and applies the XF, whose fields go into `copy` when given.
    void ReadCellHeader(TBIFFReader& in, uint16_t* row, uint16_t* col, TXclXF* copy = nullptr);
    void ApplyCellXF(uint16_t row, uint16_t col, uint16_t xf, TXclXF* copy = nullptr);
    // The cell becomes a rich-text part of the sheet's text filled from the rich-string source
    // (wrapped when the XF wraps); false when the sheet made no part.
    bool MakeRichTextPart(uint16_t row, uint16_t col, const TXclXF& xf);
    // A text cell whose XF wraps shows its text wrapped.
    void SetWrapped(uint16_t row, uint16_t col, const TXclXF& xf);
    // Sets a column or row property of a range; a failure is passed over.
    void SetRangeProp(const T3DRange& range, uint32_t property, TValue* value);
    // A new spreadsheet component in the document, as a token.
    TToken NewSheetComponent();
    void FinishSheet(const TToken& token, std::unique_ptr<TSpImporter>& importer, bool read,
                     int32_t start, TMessage* message, bool setUp, CException** failure);
    static bool IsPlainFileOfAnUnreadVersion(const TFileSpec& file, bool* ole);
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
    std::vector<uint8_t> richSource;
    uint16_t richXF = 0;
    // The cell of the last FORMULA whose text result a STRING record brings; none after any
    // other record.
    bool stringResultPending = false;
    uint16_t formulaRow = 0, formulaCol = 0;
    // The XF of the cell record being read.
    uint16_t lastXF = 0;
    TProgress* progress = nullptr;
    CObject* oleManager = nullptr; // acquired while a compound file is read
    bool keepsOleManager = false;  // the OLE translator's, from its selection
    std::u16string lastNotes;
    int16_t lastPlacement = 0;
    std::vector<TToken> filledSheets;
    RSafeItem heldSheetItem;

    // Names and links. The global names last the translation, the others their substream; the
    // link table's entries: a file index (0 this workbook, above 0 the document's file list,
    // below 0 minus a sheet's index), sheet names and external names.
    struct TLinkEntry {
        int32_t file = 0;
        std::vector<std::u16string> sheets;
        std::vector<std::u16string> names;
        bool hasSheets = false;
        bool hasNames = false;
    };
    struct TRefEntry {
        uint16_t supBook = 0;
        uint16_t first = 0;
        uint16_t last = 0;
    };
    std::vector<std::u16string> globalNames;
    std::vector<std::u16string> substreamNames;
    std::vector<TLinkEntry> linkTable;
    std::vector<TRefEntry> refList;
    std::vector<std::u16string> printTitles;
    std::u16string importedPath;
    CFormulaToText* formulaText = nullptr;
    std::vector<std::u16string>* formulaLog = nullptr;
    // Shared and array formula definitions of the substream: head (first row + 1, first column
    // + 1, shared or not) and tokens.
    struct TFormulaDefinition {
        uint16_t row = 0;
        uint16_t col = 0;
        bool shared = false;
        std::vector<uint8_t> tokens;
    };
    std::vector<TFormulaDefinition> formulaDefinitions;
    // The number formats of FORMAT records, per BIFF format index (BIFF4: in order of
    // appearance): the Excel text and the document format made from it on first use (0 not yet,
    // -1 none). The built-in formats stand where no record defines one.
    struct TFormatEntry {
        bool defined = false;
        std::u16string text;
        int32_t format = 0;
    };
    std::vector<TFormatEntry> formatIndexes;
    std::vector<TFormatEntry> builtInFormats;
    // The formats the translation made, each with the use it holds until the end.
    std::vector<int16_t> madeFormats;
    int32_t biff4Formats = 0;
    TFormatEntry* FormatEntry(uint16_t biffIndex);
    void ReleaseFormats();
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
