// CSYLKTranslator: the translator through which SYLK files are opened and imported. SYLK is a
// text of records, one per line, each a record letter and fields that begin with ";" and a field
// letter. The handler reads the records in order and fills a spreadsheet component of a new
// document, or the target sheet of an import, through the sheet's importer: C records give the
// cells' values and formulas, O records the date system, ID records the program that wrote the
// file, E ends the file; P records bring the number format pictures and fonts, F records the
// formats of cells, rows, columns and the whole sheet, which the "Keep cell formats" option
// applies.
//
// Every byte of the file is outside data: fields are measured before they are read and every read
// stays inside the measured field and its line; unknown records, fields and malformed values are
// passed over without a report.
#pragma once

#include "core/kernel/storage_item.h"
#include "core/kernel/token.h"
#include "transfer/translator_registry/translator_registry.h"
#include "transfer/translators/mivo_docu_translator.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TMessage;
class TProgress;
class TSpImporter;
class TStream;
class TStringList;
class TSubStream;
class TValue;
class CTransfer;
class TDirectColor;
class CTextStyles;

constexpr uint32_t kCSYLKTranslatorClassTag = 0x1AA9042;
constexpr uint32_t kCSYLKExportClassTag = 0x1AA9842;

// Status codes.
constexpr int32_t kStatusSylkNoDocument = static_cast<int32_t>(0x80354818);
constexpr int32_t kStatusSylkUnreadable = static_cast<int32_t>(0x81AA9818);
// The error status of a value whose error name is unknown ("N/A").
constexpr int32_t kStatusSylkNotAvailable = static_cast<int32_t>(0x800B8878);

// The request's elements beyond the registry's own: the options, the already-warned flag, the
// placement code.
constexpr uint32_t kElemSylkFormulas = 0x3A;
constexpr uint32_t kElemSylkFormats = 0x4A;
constexpr uint32_t kElemSylkWarned = kElemImportWarned;
constexpr uint32_t kElemSylkPlacement = kElemImportPlacement;
constexpr uint16_t kSylkImportIntoTarget = 0x0080;
constexpr uint16_t kSylkOpenAsNew = 0x0200;
constexpr uint16_t kSylkNameAfterFile = 0x4000;
constexpr uint16_t kSylkModeMask = 0x0280;
constexpr uint32_t kSylkTargetTakesComponent = kImportTargetTakesComponent;

// The module's resources.
constexpr int16_t kSylkCautionAlert = 1800;
constexpr int16_t kSylkFormulaNoteList = 1801;
constexpr int16_t kSylkProgressList = 20750;
constexpr int16_t kSylkErrorNameList = 20752;
constexpr uint32_t kSylkOptionsDialog = 0x1AA9007;

// The 1900 date system's distance from the program's day 0 (1 January 1904).
constexpr double kSylkDays1900 = 1462;

// Record types: the first letter in the high byte, the second (or 0) in the low byte.
constexpr uint16_t SylkRecordType(char first, char second = 0) {
    return static_cast<uint16_t>(static_cast<uint8_t>(first) << 8 | static_cast<uint8_t>(second));
}

class CSYLKTranslator : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CSYLKTranslator(CBaseTranslators* owner = nullptr);
    ~CSYLKTranslator() override;

    // The handler of the translate message: 0, or a thrown failure.
    int32_t HandleTranslate(TMessage* message);

    // The record loop and its readers (sylk_records.cpp), over the text stream set.
    void ReadRecords();
    // The next record type into `type`; false at the end of the stream.
    bool ReadRecordType(uint16_t* type);
    // The next field's letter into `letter`; false when the record has no more fields.
    bool NextField(uint8_t* letter);
    // The bytes up to the next field separator or line end (not consumed); 0 when the stream ends
    // inside the field.
    int32_t FieldLength();
    uint32_t ReadDecimal();
    uint16_t ReadShortDecimal();
    void SkipLine();
    void SkipField();
    void ReadIDRecord();
    void ReadOptionsRecord();
    void ReadCellRecord();
    void ReadCellValue(int32_t position, int32_t length);
    void ReadCellFormula(int32_t position, int32_t length);
    // The error status of the n bytes at the stream's position (the names of list 20752).
    int32_t ErrorCodeForName(int32_t length);
    // The formats side (sylk_formats.cpp): P records (pictures and fonts), F records (formats
    // of cells, rows, columns and the sheet; X and Y move the current cell).
    void ReadPictureRecord();
    void ReadFormatRecord();
    // The picture number + 1 and the text encoding of a cell.
    void LookupCellFormat(uint16_t row, uint16_t col, int16_t* picture, uint16_t* encoding) const;
    // The colour of a SYLK colour index: the module's palette, black for an index it lacks.
    TDirectColor PaletteColor(int32_t index) const;
    // Whether the picture (number + 1) shows dates: its numbers are read as dates.
    bool PictureShowsDates(int16_t picture) const;

    // The state the tests look at.
    bool FormulasOption() const { return formulasOption; }
    bool FormatsOption() const { return formatsOption; }
    double DateOffset() const { return dateOffset; }
    uint32_t ProgramId() const { return programId; }
    uint16_t CurrentColumn() const { return column; }
    uint16_t CurrentRow() const { return row; }
    int32_t FailedFormulas() const { return failedFormulas; }
    const std::u16string& LastNotes() const { return lastNotes; }
    int16_t LastPlacement() const { return lastPlacement; }
    const TToken& DocumentToken() const { return documentToken; }
    const TToken& SheetToken() const { return sheetToken; }
    // The sheet the last translation filled (kept after it ended).
    const TToken& FilledSheet() const { return filledSheet; }
    // Reading records outside a translation (tests, the fuzz target): the stream read (kept
    // referenced until EndImport), and the sheet filled (none: the values are read and dropped).
    void BeginRead(TStream* stream, const TToken* sheet, TMessage* message, bool formulas,
                   bool formats = false);
    // Ends every translation's state, as the end of the handler does.
    void EndImport();
    // The format state the tests look at: the pictures' format indexes, the fonts' character
    // styles, the default alignment code.
    std::vector<int32_t> PictureFormats() const;
    std::vector<int32_t> FontStyles() const;
    uint32_t DefaultAlignment() const { return defaultAlignment; }

protected:
    // Sets the formula text on the current cell through the importer: the setter's status.
    virtual int32_t SetCellFormula(TValue* formula);

private:
    // Reads the source's text (every line end as one CR) into `lines`, the stream read.
    void OpenText(TStream* source);
    void ReadOptions(TMessage* message);
    void SetCellValue(TValue* value);
    // A failed formula: counted, and the cell gets the note's lead and the formula's bytes.
    void FormulaFailed(int32_t position, int32_t length);
    void ShowNotes();
    uint8_t Byte();
    void PushBack();
    bool AtLineEnd(uint8_t b) const { return b == '\r' || b == '\n'; }
    // The next byte of the text, or -1 at its end.
    int NextByte();
    // Passes over the byte between two numbers of a field: false at the field's end.
    bool SkipNumberSeparator();

    // What one F record gives; -1 (0xFF for the letters) for a part it does not give.
    struct TSylkFormat {
        int32_t height = -1;  // twips
        int32_t width = -1;   // characters
        int16_t picture = -1; // picture number + 1
        int32_t font = -1;    // entry of the font list
        int16_t styleMarker = -1;
        uint32_t style = 0;
        int32_t borders = -1; // 1 left, 2 top, 4 right, 8 bottom, 0x10 shaded
        uint8_t alignment = 0xFF;
        uint8_t letter = 0xFF;
        int32_t digits = -1;
    };
    struct TSylkPicture {
        int32_t format = 1; // in the document's format list; 1 the general format
        bool used = false;
        bool dates = false;
        bool made = false; // holds a use of the format list's entry
    };
    struct TSylkFont {
        int32_t font = 0; // the document's font descriptor, 0 none
        int32_t size = 0; // 16.16 points
        int32_t colour = 0;
        bool styleGiven = false;
        uint32_t style = 0;
        int32_t charStyle = 0; // in the document's text styles, one use held
    };
    struct TSylkEntry {
        int16_t picture = -1;
        uint16_t encoding = 0;
    };
    void LoadPalette();
    void ReadStyleLetters(bool cellMode, TSylkFormat* format);
    void ReadFormatField(uint8_t* letter, int32_t* digits, uint8_t* alignment);
    std::u16string ReadPictureText();
    void AddPicture(const std::u16string& picture, bool general);
    void AddFont(const std::string& name, int32_t colour, int32_t size, bool styleGiven,
                 uint32_t style);
    int32_t ResolveFont(CTextStyles* styles, const std::string& name, uint32_t style);
    void ApplyFormat(const void* focus, uint32_t kind, const TSylkFormat& format);
    void ApplyPicture(const void* focus, uint32_t kind, int16_t picture);
    uint32_t AlignmentCode(uint8_t letter) const;
    // Gives back the formats no cell took, the character styles and the lists.
    void EndFormats();
    CTextStyles* DocumentTextStyles() const;

    std::vector<TSylkPicture> pictures;
    std::vector<TSylkFont> fonts;
    // By row << 16 | column (0xFFFF for a row's or a column's entry).
    std::unordered_map<uint32_t, TSylkEntry> cellFormats, rowFormats, columnFormats;
    uint32_t defaultAlignment = 0;
    std::vector<uint32_t> palette; // 0xRRGGBB, entry 1 first

    bool formulasOption = false;
    bool formatsOption = false;
    double dateOffset = 0;
    uint32_t programId = 0;
    uint16_t column = 1;
    uint16_t row = 1;
    uint16_t recordType = 0;
    uint16_t defaultEncoding = 0;
    uint16_t fileEncoding = 0; // of the file's own bytes: UTF-8 or the eight-bit default
    int16_t defaultPicture = 1;
    int32_t failedFormulas = 0;
    std::string lines;       // the file's text, line ends as CR
    TStream* text = nullptr; // over `lines`, referenced
    // A window of the text put on one field at a time (text in the file's encoding), and the
    // transfer over it through which the sheet reads a formula; both referenced.
    TSubStream* fieldStream = nullptr;
    CTransfer* formulaSource = nullptr;
    TToken documentToken;
    TToken sheetToken;
    TToken filledSheet;
    std::unique_ptr<TSpImporter> importer;
    std::unique_ptr<TStringList> errorNames;
    TProgress* progress = nullptr;
    std::u16string lastNotes;
    int16_t lastPlacement = 0;
    RSafeItem heldSheetItem;
};
