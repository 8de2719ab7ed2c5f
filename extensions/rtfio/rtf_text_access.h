// XRTFTextAccessInterface: reads an RTF stream run by run for the word-processing component.
// Building it prescans the header (font table, colour table, style sheet); each NextRun then
// drives the parser to the next boundary and delivers UTF-16 text of one property state in
// composed normal form, with its character and paragraph style. Fields and pictures begin
// ranges that the range iterators of their kinds hand out.
#pragma once

#include "extensions/rtfio/rtf_parser.h"
#include "extensions/rtfio/rtf_ranges.h"
#include "extensions/rtfio/rtf_style_sheet.h"
#include "layout/import/import_pages.h"
#include "text/text_access/text_access.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace TPX {
class IUCS2Mapper;
}

class CMivoDocument;
class TStream;
namespace Sorvex {
class IUnicodeConversion;
}
class XRTFRangeIterator;

// Range kinds the access knows besides text notes.
// {D26B3904-4D38-11D6-9713-000A27D760C8}
inline constexpr TGUID kRtfFormulaRangeKind = {
    0xD26B3904, 0x4D38, 0x11D6, {0x97, 0x13, 0x00, 0x0A, 0x27, 0xD7, 0x60, 0xC8}};
// {100A7A52-8763-11D6-85D2-003065B4F908}
inline constexpr TGUID kRtfFloaterRangeKind = {
    0x100A7A52, 0x8763, 0x11D6, {0x85, 0xD2, 0x00, 0x30, 0x65, 0xB4, 0xF9, 0x08}};

constexpr int32_t kRtfRunReserve = 1024;
// A text run longer than this is delivered in pieces of about this many bytes, so that a run
// of any length is read in bounded memory.
constexpr int32_t kRtfMaxRunBytes = 32768;
constexpr int32_t kRtfMaxColours = 65536;
constexpr int32_t kRtfMaxNameBytes = 1024;
// What an index entry keeps of its group: levels beyond the last are part of it, text beyond
// the longest is dropped.
constexpr size_t kRtfMaxIndexLevels = 16;
constexpr size_t kRtfMaxIndexEntryUnits = 1024;
// The bookmarks and links open at one time that are followed; a start beyond is not read.
constexpr size_t kRtfMostOpenSpans = 1024;
// The longest field instruction read for a link's address.
constexpr int32_t kRtfMaxInstructionUnits = 2048;

// Where a header or footer group's text lies, bytes [start, end) of the input, and the
// properties it starts from.
struct TRTFStoryWindow {
    int32_t start = 0;
    int32_t end = 0;
    TRTFPropertySnapshot snapshot;
};

class XRTFTextAccessInterface final : public ISorvexTextAccess, public IVLTextAccessStyleInfo {
public:
    // Over the input (one reference taken) for the document (its text styles receive the
    // styles); prescans the header and completes the style sheet with option 0x1. A missing
    // stream or document throws 0x8003B018, data that ends before the body 0x81A7C028, a
    // missing Unicode service 0x80041018.
    XRTFTextAccessInterface(TStream* input, CMivoDocument* document, uint32_t options,
                            bool fromFile);

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    ISorvexTextRangeIterator* AcquireRangeIterator(const TGUID& kind, const TGUID& iid) override;
    void SetSoftHyphens(bool on) override { softHyphens = on ? 1 : 0; }
    void Reset() override;
    bool NextRun() override;
    bool RunHasRanges() override;
    uint16_t SourceEncoding() override { return 512; }
    int16_t RunLanguage() override { return 0; }
    int32_t RunLength() override { return int32_t(run.size()); }
    int32_t GetCharacters(char16_t* buffer, int32_t most) override;
    int32_t ProgressUnitsRemaining() override;

    int32_t AcquireCharStyle(CDocument* target) override;
    int32_t AcquireParaStyle(CDocument* target) override;

    // The byte after the last token read from the stream: the range iterators hand out, run
    // by run, the ranges whose sources end there.
    int32_t ReferencePosition() const { return referencePosition; }
    // The number of the run being assembled or just delivered (from 1).
    int32_t RunNumber() const { return runNumber; }
    // A text access over a footnote's text, bytes [start, end) of the input, for its range:
    // the first `leading` code units (the repeated marker) are dropped and the text starts
    // from the properties of the snapshot. One reference for the caller.
    ISorvexTextAccess* AcquireNoteText(int32_t start, int32_t end, int32_t leading,
                                       const TRTFPropertySnapshot& snapshot);

    // The group of a page story (TImportPageStory) of the first section that the body read has
    // passed (a group for both sides stands for each side that has none of its own), or null.
    const TRTFStoryWindow* PageStory(int story) const;
    // A text access over a page story's text (one reference for the caller), or null when the
    // body has no group for it.
    ISorvexTextAccess* AcquireStoryText(int story);
    // Whether the first section, as far as the body read has passed, has a title page.
    bool FirstSectionTitlePage() const { return titlePage; }

    // What the prescan read (for tests and the ranges).
    uint16_t DocumentEncoding() const { return documentEncoding; }
    const std::vector<uint32_t>& Colours() const { return colours; }
    struct TFont {
        TRTFFontEntry entry;
        std::u16string name;
        int32_t kind = 0; // 2: a symbol font
        // A symbol font's character mapping (one reference, the access's), or null.
        TPX::IUCS2Mapper* mapper = nullptr;
    };
    const std::vector<TFont>& Fonts() const { return fonts; }
    const CRTFStyleSheet& StyleSheet() const { return *sheet; }
    const TRTFPropertyState& RunState() const { return runState; }
    // The formula text and value-format picture of the field met in the run.
    const CStr& FieldFormulaText() const { return fieldFormula; }
    const CStr& FieldFormatPicture() const { return fieldPicture; }
    int32_t PageBreakState() const { return pageBreak; }
    // The document format the prescan read (page setup in twips).
    const TRTFDocumentFormat& DocumentFormat() const { return parser->document; }
    bool RunEndsParagraphBreak() const { return breakBefore; }
    // The folder of the RTF file (a system path), where linked pictures are looked for.
    void SetPictureFolder(const std::string& path);

private:
    // A footnote's text over its window, with the tables of its parent (one reference held).
    XRTFTextAccessInterface(TStream* window, XRTFTextAccessInterface* parent, int32_t leading,
                            const TRTFPropertySnapshot& snapshot);
    ~XRTFTextAccessInterface();

    // Reads the footnote group that follows (or whose group and word `groupTaken` says the
    // boundary search already took) and records its range; the run keeps the text before it,
    // with '*' for an automatic marker. True when a range was added.
    bool ReadFootnote(bool groupTaken);
    // Reads the rest of an index entry's group (its "\xe" word just handled) and keeps the
    // entry for the run that follows.
    void ReadIndexEntry(int32_t groupStart);
    // Records the entries kept for the run just assembled, at its start.
    void RecordIndexEntries();
    // An instruction of a field that stands for a formula (a page number, a date, a time).
    bool ReadFieldInstruction(const TRTFToken& token);
    // A text run decoded on its own, at most `most` units of it; the run keeps what it had.
    std::u16string DecodeApart(TRTFToken token, int32_t most);
    // Reads the rest of a bookmark's group (its "\bkmkstart" or "\bkmkend" word just taken):
    // a start waits for the run that follows, an end ends the bookmark of its name where the
    // run being assembled stands.
    void ReadBookmark(bool start, int32_t groupStart);
    // A link's result begins (a "\fldrslt" group of a HYPERLINK field): its range runs until
    // the group closes.
    void BeginLink(int32_t groupStart);
    // Ends the span of the index at the point (recorded, or noted for when it is).
    void EndSpanAt(size_t index, const TRTFRunPoint& at);
    // Ends the links whose result groups have closed, where the run being assembled stands.
    void EndClosedLinks();
    // After a run's characters: the group closes and bookmark ends that follow it stand at its
    // end, so that a bookmark or link closing the text still has its end in a run.
    void ReadSpanEndsAfterRun();
    // Whether the group that the token opens is a bookmark's end.
    bool BookmarkEndAhead(const TRTFToken& open);
    // Records the bookmarks and links begun before the run just assembled, at its start.
    void RecordSpans();
    bool SpansWanted() const { return names || urlLinks || targetLinks; }

    // Lets go of the iterators, tables, parser, stream and parent.
    void ReleaseHeld();
    void Prescan();
    void CollectHeaderText(const TRTFToken& token);
    // A style-sheet entry's or a font's name runs over text runs, "\\" and "\u" words up to
    // its ";" (or the entry's close), so that a name with escaped braces, backslashes or
    // characters outside the file's code page reads whole.
    void CollectNameText(std::string_view raw);
    void CollectNameWord(const TRTFToken& token);
    void OpenName();
    // The bytes collected since the last "\u" word, decoded in the name's encoding.
    void FlushNameBytes();
    // The encoding the name's bytes are read in: the font's character set's in the font table,
    // else the document's.
    uint16_t NameEncoding() const;
    // Ends the name: the entry or font it names is made, when the name is not empty.
    void EndName();
    void EndStyleEntry(std::u16string name);
    void EndFontEntry(std::u16string name, std::string bytes);
    // Skips to the close of the group the last word opened; the stream position after it.
    int32_t SkipGroup();
    // Skips the group the destination word `id` opened; a header or footer group of the first
    // section in the body is recorded first.
    void SkipDestination(int16_t id);
    bool NextToken(TRTFToken* token);
    // Searches the next run boundary; true when a range begins.
    bool SearchBoundary();
    // Reads the rest of a picture group: its properties and where its data lies; the group is
    // closed afterwards. False when the group holds no data.
    bool ReadPictureData(TRTFPictureProperties* picture, int32_t* dataStart, int32_t* dataEnd);
    // Reads a table from its first word (a row definition or a paragraph in a table) to the
    // first text after its last row, which stays pending; its rows go to `tableRows`.
    void ReadTable(const TRTFToken& first);
    // The destination of the access's own text: the body, or a note's (also a header's or
    // footer's) text.
    int32_t OwnDestination() const { return parent ? kRtfDestFootnote : kRtfDestBody; }
    // What the floating objects' ranges make their pictures and tables from.
    TRTFPictureSource PictureSource() const;
    void CollectCharacters();
    void AppendWordCharacter(const TRTFToken& token);
    // Decodes the pending text run, at most about kRtfMaxRunBytes of it; what is left stays
    // pending.
    void DecodeTextRun(TRTFToken* token);
    void AppendUnits(const std::u16string& units);
    // A symbol-font code (0xF000-0xF0FF) of a \u word, through the current symbol font's
    // mapping when it has one.
    void AppendSymbolCode(char16_t code);
    void Normalize();
    const TFont* FontOf(int32_t number) const;
    uint16_t RunEncoding() const;
    // Marks the fonts the font service knows as symbol fonts, with their mappings; without a
    // font service (no typography module) no font has a mapping.
    void MarkSymbolFonts();
    // The format of the field picture met in the run (one use, the caller's), or 0.
    int16_t FieldFormat();
    // The mapping of the current font when it is a symbol font, else null.
    TPX::IUCS2Mapper* SymbolMapper() const;

    int32_t refCount = 1;
    TStream* input = nullptr;
    CMivoDocument* document = nullptr;
    uint32_t options = 0;
    bool fromFile = false;
    std::string pictureFolder;
    std::vector<uint32_t> colours;
    std::unique_ptr<CRTFLanguageList> languages; // before the sheet, which uses it
    std::unique_ptr<CRTFStyleSheet> ownSheet;
    CRTFStyleSheet* sheet = nullptr;           // the own sheet, or a footnote text's parent's
    XRTFTextAccessInterface* parent = nullptr; // of a footnote text: one reference
    int32_t leadingCount = 0;
    int32_t referencePosition = 0;
    std::vector<TFont> fonts; // sorted by font number
    TRtfFontSuffixes suffixes;
    uint16_t documentEncoding = kRtfEncodingWindowsAnsi;
    int32_t skipCount = 0;
    // The name of the style-sheet entry or font being read: its decoded text, the raw bytes
    // after it, the characters still to skip after a "\u" word, whether a "\u" word came,
    // whether text came since the last ";", and the group depth the name began in.
    std::u16string nameText;
    std::string nameBytes;
    int32_t nameSkip = 0;
    bool nameHasWords = false;
    bool nameOpen = false;
    int32_t nameDepth = 0;
    Sorvex::IUnicodeConversion* conversion = nullptr; // one reference
    std::unique_ptr<TRTFParser> parser;
    TRTFPropertyState runState;
    std::u16string run;
    TRTFToken pending;
    bool hasPending = false;
    bool firstInGroup = false;
    bool pendingIgnorable = false;
    uint8_t softHyphens = 0;
    int32_t readIndex = 0;
    XRTFRangeIterator* footnotes = nullptr; // one reference each
    XRTFRangeIterator* formulas = nullptr;
    XRTFRangeIterator* floaters = nullptr;
    XRTFRangeIterator* indexEntries = nullptr;
    XRTFRangeIterator* names = nullptr;       // bookmarks
    XRTFRangeIterator* urlLinks = nullptr;    // links to an address
    XRTFRangeIterator* targetLinks = nullptr; // links to a name of the text
    // The bookmarks and links begun and not yet ended (or not yet recorded: number 0). A link
    // ends when its result group closes: when fewer groups than `depth` are open.
    struct TSpanMark {
        XRTFRangeIterator* into = nullptr;
        std::u16string target;
        int32_t startByte = 0;
        int32_t depth = 0; // 0 for a bookmark
        size_t number = 0;
        bool ended = false;
        TRTFRunPoint end;
    };
    std::vector<TSpanMark> spans;
    // The runs delivered so far: the one being assembled or just delivered has this number.
    int32_t runNumber = 0;
    // A bookmark or link begins or ends in the run.
    bool spanInRun = false;
    // The text of the instruction of the field being read.
    std::u16string fieldInstruction;
    // The index entries read before the run being assembled, with where their groups begin.
    std::vector<std::pair<int32_t, TRTFIndexEntry>> indexPending;
    bool indexRead = false;
    // Where the group being opened begins: an index entry is known by it.
    int32_t groupStart = 0;
    CStr fieldFormula;
    CStr fieldPicture;
    bool fieldMet = false;
    // The field token that began the run's formula range.
    TRTFToken fieldToken;
    // A field instruction read as a formula: its shown result is left out.
    bool skipFieldResult = false;
    bool footnoteRead = false;
    bool footnoteBegan = false;
    bool automaticMark = false;
    bool pictureRead = false;
    // The data token that began a picture's range, when the boundary search met it.
    TRTFToken pictureToken;
    bool pictureTokenMet = false;
    // A table met by the boundary search: where its first word began, and its rows.
    bool tableRead = false;
    int32_t tableStart = 0;
    TRTFTable tableRows;
    bool ended = false;
    int32_t pageBreak = 0;
    bool breakBefore = false;
    int32_t tallest = 0;
    bool resetTallest = false;
    bool collectionEnded = false;
    // The header and footer groups of the first section: both sides, then each page story.
    enum : int { kBothHeaders = kImportPageStories, kBothFooters, kStorySlots };
    std::unique_ptr<TRTFStoryWindow> stories[kStorySlots];
    bool firstSectionEnded = false;
    bool titlePage = false;
};
