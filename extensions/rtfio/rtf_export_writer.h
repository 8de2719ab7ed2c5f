// CRTFExportNew: the RTF writer over a text access. It writes the frame of the file (the header,
// the font and colour tables, the document settings), then the text run by run: every
// paragraph one group, every run one group inside it, each opened by the properties of its
// paragraph or character style written against the reset state, and the characters escaped so
// that only 7-bit bytes reach the file.
//
// The format records (TRTFSectionFormat, TRTFParaFormat, TRTFCharFormat) are collected from
// styles and written "against" another record: only what differs is written.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>
#include <string>
#include <vector>

class CMivoDocument;
class CStyle;
class CTextStyles;
class ISorvexTextAccess;
class IVLTextAccessStyleInfo;
class ITaskProgress;
class TStream;
class ISorvexTextnoteAccess;
class ISorvexTextRange;
class ISorvexTextRangeIterator;
class IVLTextAccessFloatingObjectAccess;
class CObject;
class CPictContents;
struct TSpAllBorders;
struct TBackgroundRecord;

constexpr uint32_t kRTFBreakNone = 0x2D2D2D2D;       // '----'
constexpr uint32_t kRTFBreakColumn = 0x6E787443;     // 'nxtC'
constexpr uint32_t kRTFBreakEvenPage = 0x6E787445;   // 'nxtE'
constexpr uint32_t kRTFBreakOddPage = 0x6E78744F;    // 'nxtO'
constexpr uint32_t kRTFBreakPage = 0x6E787450;       // 'nxtP'
constexpr uint32_t kRTFUnderlineNone = 0x2D2D2D2D;   // '----'
constexpr uint32_t kRTFUnderlineSingle = 0x756E646C; // 'undl'
constexpr uint32_t kRTFCapsAll = 0x616C6370;         // 'alcp'

// Standard style bits of a character format.
constexpr uint32_t kRTFBitBold = 0x1;
constexpr uint32_t kRTFBitItalic = 0x2;
constexpr uint32_t kRTFBitOutline = 0x8;
constexpr uint32_t kRTFBitShadow = 0x10;
constexpr uint32_t kRTFBitStrike = 0x200;
constexpr uint32_t kRTFBitSmallCaps = 0x400;
constexpr uint32_t kRTFBitWordsOnly = 0x20000;
constexpr uint32_t kRTFBitsReset = 0x80000000;

// The program's language code → the Windows language identifier of "\lang" (1024: none).
int32_t RTFLanguageId(uint16_t code);

// The program's language codes as "\lang" identifiers: those of the module's language list
// (which the import reads them by), else RTFLanguageId's.
class CRTFLanguageList;
class TRTFExportLanguages {
public:
    TRTFExportLanguages();
    ~TRTFExportLanguages();
    TRTFExportLanguages(const TRTFExportLanguages&) = delete;
    TRTFExportLanguages& operator=(const TRTFExportLanguages&) = delete;
    int32_t ToRTF(uint16_t code) const;

private:
    CRTFLanguageList* list = nullptr; // one reference
};

// The output primitives every part of the writer uses.
class TRTFOut {
public:
    explicit TRTFOut(TStream* stream) : stream(stream) {}
    void String(const char* text);
    void Number(int32_t value);
    void NewLine();
    void CloseGroupLine();
    // Bytes 32-127 other than "\", "{" and "}" as they are; any other byte as "\'hh".
    void Byte(uint8_t b);
    // The data's bytes from its start as lower-case hexadecimal after a line end, 100 bytes a
    // line; nothing for empty data. Read in blocks, so that data of any size costs a fixed
    // amount of memory.
    void HexData(TStream* data);
    TStream* Stream() const { return stream; }

private:
    TStream* stream;
};

// Settings of the document written once after the tables.
struct TRTFExportSettings {
    int32_t defaultTab = 720;
    uint16_t language = 1031;
    int32_t paperWidth = 11900;
    int32_t paperHeight = 16840;
    int32_t marginLeft = 800;
    int32_t marginRight = 800;
    int32_t marginTop = 800;
    int32_t marginBottom = 800;
    int32_t firstPage = 1;
    int32_t gutter = 0;
    int32_t footnoteNumbering = 1; // 1 arabic, 2 symbols
    int32_t endnoteNumbering = 1;
    uint8_t notesAtPageEnd = 1;
    uint8_t notesAsEndnotes = 0;
    uint8_t facingPages = 0;
    uint8_t landscape = 0;

    void Write(TRTFOut& out) const;
};

struct TRTFSectionFormat {
    int16_t columns = 1;
    int16_t columnGap = 720; // twips
    uint32_t breakKind = kRTFBreakNone;

    void Collect(CStyle* paraStyle);
    bool Differs(const TRTFSectionFormat& other) const;
    void Write(TRTFOut& out) const;
};

struct TRTFTab {
    int32_t position = 0; // 16.16 points
    int16_t kind = 1;
    int16_t leader = 32;
    bool operator==(const TRTFTab&) const = default;
};

struct TRTFParaFormat {
    TRTFSectionFormat section;
    int16_t styleIndex = 0;
    int32_t styleNumber = 0;
    uint32_t breakKind = kRTFBreakNone;
    uint8_t alignment = 0;   // 0 left, 1 centred, 2 right, 3 and 4 justified
    int16_t firstIndent = 0; // twips, relative to leftIndent
    int16_t leftIndent = 0;
    int16_t rightIndent = 0;
    int16_t spaceBefore = 0;
    int16_t spaceAfter = 0;
    int16_t lineSpacing = 1000;
    std::vector<TRTFTab> tabs;
    bool lineMultiple = false;

    void Reset() { *this = TRTFParaFormat(); }
    // `styleNumber` is the style's number in the style sheet (0: none).
    void Collect(CStyle* style, int32_t number, CTextStyles* styles);
    bool Write(TRTFOut& out, const TRTFParaFormat* against) const;
    bool WriteTabs(TRTFOut& out, const TRTFParaFormat* against) const;
};

// A font of the font table: its name and the encoding its characters are written in.
struct TRTFExportFont {
    std::u16string name;
    uint16_t encoding = 0x200;
};

struct TRTFColorEntry {
    uint16_t red = 0, green = 0, blue = 0;
    bool operator==(const TRTFColorEntry&) const = default;
};

struct TRTFCharFormat {
    int16_t styleIndex = 0;
    int32_t styleNumber = 0;
    int32_t fontNumber = 0; // 1-based position in the font list, 0 none
    int16_t fontSize = 0;   // half-points
    int32_t colorIndex = -1;
    uint32_t styleBits = kRTFBitsReset;
    uint32_t underlineKind = kRTFUnderlineNone;
    uint32_t capsKind = kRTFUnderlineNone;
    int16_t baselineShift = 0; // half-points, positive up
    int16_t expansion = 0;     // quarter-points
    int16_t languageId = 0;

    void Reset() { *this = TRTFCharFormat(); }
    void Collect(CStyle* style, int32_t number, const std::vector<TRTFExportFont>& fonts,
                 const std::vector<TRTFColorEntry>& colors,
                 const TRTFExportLanguages* languages = nullptr, CTextStyles* styles = nullptr);
    bool Write(TRTFOut& out, const TRTFCharFormat* against) const;
};

bool RTFColorOf(CStyle* charStyle, TRTFColorEntry* color);
// The colour a draw style paints (its fill's or line's, the tint applied); false when it offers
// none.
bool RTFDrawStyleColorOf(CStyle* drawStyle, TRTFColorEntry* color);

// One marked range of a text while the writer walks it: taken from its iterator, started at
// its start offset, written and let go at its end.
struct TRTFRangeSlot {
    ISorvexTextRangeIterator* iterator = nullptr; // one reference
    ISorvexTextRange* range = nullptr;            // one reference
    bool started = false;
};
struct TRTFRangeEntry {
    ISorvexTextRange* range = nullptr; // one reference
    bool started = false;
};

class CRTFExportNew {
public:
    // Writes the whole text into the stream. A null stream throws 0x8003B018; progress may be
    // null.
    CRTFExportNew(ISorvexTextAccess* access, CMivoDocument* document, TStream* stream,
                  ITaskProgress* progress);
    virtual ~CRTFExportNew();
    CRTFExportNew(const CRTFExportNew&) = delete;
    CRTFExportNew& operator=(const CRTFExportNew&) = delete;

    const std::vector<TRTFExportFont>& Fonts() const { return fontList; }
    const std::vector<TRTFColorEntry>& Colors() const { return colorList; }

protected:
    // A writer of one note into the parent's stream, with the parent's tables and settings.
    CRTFExportNew(const CRTFExportNew& parent, ISorvexTextAccess* access);
    // The range iterators of the kinds the writer turns into groups.
    virtual void AcquireRangeIterators();
    void AcquireRangeKinds(bool notes);
    void WriteBody();
    void WriteCharacter(char16_t unit, uint16_t encoding);

    TRTFOut out;
    ISorvexTextAccess* textAccess;
    bool notesAreEndnotes = false;
    // Whether a last paragraph without its end gets one.
    bool closeLastParagraph = true;

private:
    friend class CRTFFootnoteExport;
    void ReleaseRanges();
    bool HasRanges() const;
    // The next offset at or after `from` where a range starts or ends; the run length when
    // none does.
    int32_t NextRangeBoundary(int32_t from, int32_t runLength);
    // Each answers whether a range started, ended or was dropped.
    bool WriteRangeStarts(int32_t at);
    bool WriteRangeEnds(uint16_t encoding, int32_t at);
    void CloseOpenRanges();
    void DropPassedRanges();
    void WriteFootnote();
    bool WriteFieldStart(std::u16string formula);
    void WriteEscapedName(const std::u16string& name);
    void WriteURL(const std::u16string& url);
    void WriteBookmarkEnd(ISorvexTextRange* range);
    void WriteIndexEntry(ISorvexTextRange* range, uint16_t encoding);
    static std::u16string NameOf(ISorvexTextRange* range);
    // Writes the run's characters up to `to` (or reads them past while a note's reference is
    // open).
    void WriteRunUpTo(int32_t to, uint16_t encoding);

    // Floating objects: a spreadsheet as a table, a picture as its own data in hexadecimal.
    void WriteFloatingObject(ISorvexTextRange* range);
    // `sheet` is a spreadsheet component.
    void WriteTable(CObject* sheet, IVLTextAccessFloatingObjectAccess* frame);
    // The rows of the sheet as far as the limits (twips) reach, as a table at `depth` (1 the
    // outermost, deeper ones nested in a cell).
    void WriteTableRows(CObject* sheet, int64_t maxWidth, int64_t maxHeight, int32_t depth);
    // What a cell's component shows: a picture as its own data, a sheet as a table nested in
    // the cell; nothing for other components, or for sheets nested deeper than readers take.
    void WriteCellComponent(CObject* component, int32_t depth);
    void WriteCellBorders(const TSpAllBorders& borders, const TBackgroundRecord& background);
    void WriteBorderLine(int16_t lineStyleIndex);
    // The colour-table index of a draw style's ink (0 when it has none).
    int32_t ColorIndexOf(CStyle* drawStyle);
    void WritePicture(CPictContents* picture, uint32_t formatTag,
                      IVLTextAccessFloatingObjectAccess* frame);

    void CollectTables();
    void WriteHeader();
    void WriteFontTable();
    void WriteColorTable();
    void WriteStyleSheet();
    // A paragraph style's paragraph and character formats against the reset state; in the
    // style sheet its character style is named by "{\*\vorlanocs N}" rather than "\cs". Answers
    // whether anything was written.
    bool WriteStyleFormats(CStyle* paraStyle, bool inStyleSheet = false);
    // A font or style name whole, so that it names the same font or style when read back:
    // Windows Latin 1 where it holds the character, else "\uN" as in the text; a ";" as an
    // escaped byte.
    void WriteName(const std::u16string& name);
    // The style's number in the style sheet, else that of the style it is based on; 0 when
    // neither is listed.
    int32_t StyleNumberOf(CStyle* style) const;
    int32_t ListedNumber(int32_t index) const;
    void BeginParagraph();
    uint16_t BeginRun();
    bool WriteSectionBreak();
    void WriteRunCharacters(uint16_t encoding);
    void WriteUnicode(char16_t unit, uint8_t b1, uint8_t b2);
    void AddFont(CStyle* charStyle);
    void AddColor(const TRTFColorEntry& color);
    CStyle* StyleOf(int32_t index, uint32_t classTag) const;

    ITaskProgress* progress;
    int32_t progressTotal = 0;
    int32_t progressShown = 0;
    std::vector<TRTFExportFont> fontList;
    std::vector<TRTFColorEntry> colorList;
    // The named styles of the style sheet, their character styles first: the position of a
    // style's index is its number.
    std::vector<int32_t> styleList;
    TRTFCharFormat charFormat;
    TRTFParaFormat paraFormat;
    TRTFSectionFormat lastSection;
    TRTFExportSettings documentFormat;
    TRTFExportLanguages languages;
    CMivoDocument* document;
    CTextStyles* textStyles = nullptr;
    IVLTextAccessStyleInfo* styleInfo = nullptr; // one reference
    int32_t currentUC = 0;
    bool afterParagraph = true;
    // A table was just written: it ends the paragraph that holds it, so a paragraph end right
    // after it is not written again (that would read back as an empty paragraph).
    bool tableEndsParagraph = false;
    // Characters are not written while a note's reference is open.
    bool suppressText = false;
    TRTFRangeSlot footnote, hyperlink, crossReference, formula, floater;
    ISorvexTextRangeIterator* bookmarkIterator = nullptr; // one reference
    ISorvexTextRangeIterator* indexIterator = nullptr;    // one reference
    std::vector<TRTFRangeEntry> bookmarks, indexEntries;  // in the order they were taken
    // The run being written: what was read of it and not yet written.
    std::u16string runPending;
    int32_t runWritten = 0;
};

// Writes one note, its marker and its text, into the parent writer's stream on construction.
// A null note or stream throws 0x8003B018; a note without a text writes nothing.
class CRTFFootnoteExport final : public CRTFExportNew {
public:
    CRTFFootnoteExport(ISorvexTextnoteAccess* note, const CRTFExportNew& parent);
    ~CRTFFootnoteExport() override;

protected:
    void AcquireRangeIterators() override;

private:
    ISorvexTextAccess* heldAccess = nullptr; // one reference
};
