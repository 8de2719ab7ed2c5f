// The reader of one Word 97 document: the file information block, the piece table, the property
// bin tables, sections, fonts, document properties, the style sheet and the note and header
// tables, read once; afterwards it answers where each story lies, which piece holds a character
// position, the text of a piece and the run and paragraph exceptions that apply at a position.
//
// A .doc is outside data: every offset and size is checked against the stream it points into
// before it is read, and a table that does not fit its rules is taken as empty or refused with
// the module's codes.
#pragma once

#include "extensions/wordio97/sprm_table.h"
#include "extensions/wordio97/word_drawing_group.h"
#include "extensions/wordio97/word_para_props.h"
#include "extensions/wordio97/word_stream_reading.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace HostCompound {
class TStorage;
}

class CObject;
class COleStorage;
class CStr;
class TStream;
namespace TPX {
class IUCS2Mapper;
}

namespace Word97 {

class CWordStyleSheet;
struct TWord97FieldLists;
class CWord97LanguageList;
class CWordCharacterStyle;
class CWordParagraphStyle;

constexpr int32_t kWordErrorMissingStream = static_cast<int32_t>(0x81B4B858);
constexpr int32_t kWordErrorEncrypted = static_cast<int32_t>(0x803548A8);
constexpr int32_t kWordErrorNoInput = static_cast<int32_t>(0x8003B018);

constexpr uint16_t kWordIdent = 0xA5EC;
constexpr uint16_t kLeastNFib = 63;
constexpr size_t kFibSize = 898;

constexpr uint16_t kFibFlagComplex = 0x0004;
constexpr uint16_t kFibFlagEncrypted = 0x0100;
constexpr uint16_t kFibFlagTable1 = 0x0200;
constexpr uint32_t kFc8BitFlag = 0x40000000;

// Story kinds.
constexpr int kStoryMain = 0;
constexpr int kStoryFootnotes = 1;
constexpr int kStoryEndnotes = 2;
constexpr int kStoryHeaders = 3;
constexpr int kStoryTextBoxes = 4;
constexpr int kStoryHeaderTextBoxes = 5;
constexpr int kStoryKinds = 6;

// The header stories before the sections' own: the note separators.
constexpr int32_t kNoteSeparatorStories = 6;
// Bytes of one text-box entry counted in a text-box table: a CP and the published 22-byte
// descriptor.
constexpr uint32_t kTextBoxEntryBytes = 26;
// The module's string lists for fields: the formula templates (entry value: the field type),
// and per document language the date-picture letters (entry 1) and the general format
// switch's keywords (entries 2 on).
constexpr int16_t kFieldTemplateList = 21029;
constexpr int16_t kFieldWordsOtherList = 21030;
constexpr int16_t kFieldWordsGermanList = 21031;
constexpr int16_t kFieldWordsFrenchList = 21032;
constexpr int16_t kFieldWordsSpanishList = 21033;
constexpr uint16_t kPrimaryLanguageMask = 0x3FF;
constexpr uint16_t kPrimaryGerman = 0x07;
constexpr uint16_t kPrimarySpanish = 0x0A;
constexpr uint16_t kPrimaryFrench = 0x0C;
// The field-word list of a document language (the FIB's lid).
constexpr int16_t FieldWordsListFor(uint16_t lid) {
    switch (lid & kPrimaryLanguageMask) {
    case kPrimaryGerman:
        return kFieldWordsGermanList;
    case kPrimarySpanish:
        return kFieldWordsSpanishList;
    case kPrimaryFrench:
        return kFieldWordsFrenchList;
    default:
        return kFieldWordsOtherList;
    }
}
constexpr int kMaxCharRunsPerPage = 101;
constexpr int kMaxParaRunsPerPage = 46;
constexpr uint32_t kLeastRunEndFc = 1024;
constexpr uint32_t kLargestRunEndFc = 0x3FFFFFFF;
constexpr uint8_t kMaxFontNameLength = 64;
constexpr int32_t kDefaultTabWidth = 720;
constexpr uint16_t kNoPiece = 0xFFFF;
constexpr int32_t kFixedPoint = 0x10000; // one point, 16.16
constexpr uint8_t kSymbolCharset = 2;
constexpr uint16_t kNoFont = 0xFFFF;
// A font named by a field gets an entry of its own only while its name is at most this long.
constexpr size_t kMaxAddedFontName = 65;
constexpr uint16_t kWordImportOptionBits = 0x7;
// The storage of the compound file that holds the embedded objects, one storage "_<id>" each.
constexpr char16_t kObjectPoolName[] = u"ObjectPool";
constexpr int32_t kLeastAvailableHeight = 10 * kFixedPoint;
// Section numbers beyond this start again from 1.
constexpr int32_t kSectionNumberWrap = 9999;
// Section numbers above kSectionNumberWrap count again from 1.
constexpr int32_t WrapSectionNumber(int32_t number) {
    return number > kSectionNumberWrap ? (number - 1) % kSectionNumberWrap + 1 : number;
}

// The streams of one document, read whole from its compound file.
struct TWord97Streams {
    std::vector<uint8_t> word;
    std::vector<uint8_t> table0, table1, data;
    bool hasTable0 = false, hasTable1 = false, hasData = false;
    // The 8-bit text is in the character set of its font (a Word 6 document's is), not always
    // in the Windows Latin one.
    bool eightBitInFontCharset = false;
};
// Reads "WordDocument", "0Table", "1Table" and "Data"; no "WordDocument" throws
// kWordErrorNotWord, a stream that cannot be read kWordErrorDamaged.
TWord97Streams ReadWord97Streams(HostCompound::TStorage& storage);

struct TWordPiece {
    int32_t cpStart = 0, cpEnd = 0;
    uint32_t fc = 0;   // byte offset of the piece's text in "WordDocument"
    bool wide = false; // 16-bit text
    uint16_t prm = 0;
};

// One run as the run finder answers it: a stretch of one piece, one character exception and
// one paragraph exception.
struct TWordRun {
    int32_t cp = 0, end = 0; // story-independent CPs
    uint32_t fc = 0;
    bool wide = false;
    int piece = -1;
    bool hasChpx = false, hasPapx = false;
    std::vector<uint8_t> chpx; // the run's modifiers
    uint16_t istd = 0;
    std::vector<uint8_t> papx; // the paragraph's modifiers after its style index
    int32_t section = -1;
    bool sectionEnds = false, sectionEndsAtEnd = false;
};

// How a kind of notes is numbered: its first number and its number format (0 decimal, 1 upper
// and 2 lower roman, 3 upper and 4 lower letters).
constexpr uint8_t kNoteFormatDecimal = 0;
constexpr uint8_t kNoteFormatUpperRoman = 1;
constexpr uint8_t kNoteFormatLowerRoman = 2;
constexpr uint8_t kNoteFormatUpperLetter = 3;
constexpr uint8_t kNoteFormatLowerLetter = 4;
struct TWordNoteNumbering {
    int32_t first = 1;
    uint8_t format = kNoteFormatDecimal;
};

struct TWordNote {
    int32_t refCp = 0;
    bool autoNumbered = false;
    int32_t textStart = 0, textLength = 0; // within the note story
};

// A shape anchored at a character of the main text or the headers.
struct TWordAnchor {
    int32_t cp = 0;
    uint32_t shapeId = 0;
    // The shape's rectangle in twips.
    int32_t xaLeft = 0, yaTop = 0, xaRight = 0, yaBottom = 0;
};

// One entry of a story's field table: a field character's CP within its story, the character
// (begin, separator or end) and, for a begin, the field's type.
constexpr uint8_t kFieldChMask = 0x1F;
constexpr uint8_t kFieldChBegin = 0x13;
constexpr uint8_t kFieldChSeparator = 0x14;
constexpr uint8_t kFieldChEnd = 0x15;
struct TWordField {
    int32_t cp = 0;
    uint8_t ch = 0;
    uint8_t flt = 0;
};

struct TWordFont {
    uint8_t charset = 0;
    uint8_t altIndex = 0;
    std::u16string name;
};

class TWord97HeaderHandler {
public:
    // Reads every table; throws the module's codes on a file it refuses.
    explicit TWord97HeaderHandler(TWord97Streams streams);
    // Reads the document's streams, the "WordDocument" stream given and the others from the
    // compound file, for the receiving document with the import options. Without a stream, a
    // compound file or a document: kWordErrorNoInput.
    TWord97HeaderHandler(TStream* word, COleStorage* storage, CObject* document, uint16_t options);
    TWord97HeaderHandler(const TWord97HeaderHandler&) = delete;
    TWord97HeaderHandler& operator=(const TWord97HeaderHandler&) = delete;

    int32_t AddRef() { return ++refCount; }
    int32_t Release();

    int32_t StoryStart(int kind) const;
    int32_t StoryEnd(int kind) const;
    bool Complex() const { return complex; }
    uint16_t NFib() const { return nFib; }
    uint16_t Lid() const { return lid; }
    const std::vector<TWordPiece>& Pieces() const { return pieces; }
    const std::vector<TWordFont>& Fonts() const { return fonts; }
    CWordStyleSheet* StyleSheet() const { return styleSheet.get(); }
    int32_t DefaultTabWidth() const { return defaultTabWidth; }
    // The document properties' facing pages and mirrored margins.
    bool FacingPages() const { return facingPages; }
    bool MirrorMargins() const { return mirrorMargins; }
    // The numbering of the footnotes and of the endnotes, each a sequence of its own.
    const TWordNoteNumbering& FootnoteNumbering() const { return footnoteNumbering; }
    const TWordNoteNumbering& EndnoteNumbering() const { return endnoteNumbering; }

    // The piece of the run's CP, cutting the run's end at the piece's end; kNoPiece past the
    // last piece.
    uint16_t FindPiece(TWordRun& run) const;
    std::u16string ReadText(uint32_t fc, int32_t count, bool wide) const;
    // The text of a run in font ftc: as ReadText, the 8-bit text of a document whose 8-bit
    // text is in its font's character set translated from that character set (one unit a
    // byte, kTrailBytePlace for the second byte of a double-byte character).
    std::u16string ReadRunText(uint32_t fc, int32_t count, bool wide, uint16_t ftc) const;
    void FindCharRun(TWordRun& run) const;
    void FindParaRun(TWordRun& run) const;
    int32_t FindSection(int32_t cp) const;
    // The whole run at a story-relative CP, or false when none lies there.
    bool FindRun(int kind, int32_t storyCp, TWordRun& run) const;

    void ApplyPieceModifier(int piece, CSprmTable& properties) const;
    void ApplySectionProperties(const TWordRun& run, CSprmTable& properties) const;

    const std::vector<TWordNote>& Footnotes() const { return footnotes; }
    const std::vector<TWordNote>& Endnotes() const { return endnotes; }
    // Header story CPs (count + 2 of them when there are stories), relative to the story.
    const std::vector<int32_t>& HeaderCps() const { return headerCps; }
    int32_t HeaderStoryCount() const { return headerStories; }
    // Where a section's header or footer story (by its index after the note separators) lies
    // in the header story; false when it is missing, empty or not inside it.
    bool HeaderStorySpan(int32_t index, int32_t* start, int32_t* length) const;
    int32_t TextBoxCount() const { return textBoxes; }
    // The shapes anchored in the main text (false) or the headers (true).
    const std::vector<TWordAnchor>& Anchors(bool headers) const {
        return headers ? headerAnchors : mainAnchors;
    }
    const TWordDrawingGroup& DrawingGroup() const { return drawingGroup; }
    // A new stream of the picture a picture frame shows, or null.
    TStream* OpenPicture(uint32_t shapeId) const;
    int32_t HeaderTextBoxCount() const { return headerTextBoxes; }
    // The text boxes' CPs within their story, of the main text (false) or the headers (true):
    // box n runs from entry n - 1 to entry n.
    const std::vector<int32_t>& TextBoxCps(bool headers) const {
        return headers ? headerTextBoxCps : textBoxCps;
    }
    // The anchor of a shape id in the main text's (false) or the headers' (true) table, or null.
    const TWordAnchor* FindAnchor(bool headers, uint32_t shapeId) const;

    // The field table of a story kind in ascending CPs, entries outside the story or out of
    // order left out.
    const std::vector<TWordField>& Fields(int kind) const { return fieldTables[size_t(kind)]; }
    // The text of `count` CPs from a story-independent CP, across pieces; a CP in no piece
    // throws kWordErrorDamaged.
    std::u16string ReadCps(int32_t cp, int32_t count) const;
    // The module's formula templates and the field words of the document's language, loaded
    // on first use when the file has a field table; null when it has none or the module lacks
    // them. Lists given here are used instead.
    const TWord97FieldLists* FieldLists();
    void SetFieldLists(std::shared_ptr<const TWord97FieldLists> lists);
    // The index of the font of that name; unless there is one, a font of the name in the
    // symbol character set is added. kNoFont for a name that is empty or too long.
    uint16_t FindOrAddSymbolFont(const std::u16string& name);

    // The "Data" stream, which holds inline pictures; empty when the file has none.
    bool HasData() const { return streams.hasData; }
    const std::vector<uint8_t>& Data() const { return streams.data; }
    const std::vector<uint8_t>& WordBytes() const { return streams.word; }

    // The document that receives the import, where made objects go (not counted: the
    // translator keeps it alive while text is pulled); null when there is none.
    CObject* Document() const { return document; }
    void SetDocument(CObject* receiving) { document = receiving; }
    // The folder of the document's file (a system path), where linked pictures are looked for;
    // empty when the document came from elsewhere (then no linked file is read).
    const std::string& Folder() const { return folder; }
    void SetFolder(const std::string& path) { folder = path; }
    // The compound file the document was read from (the reader holds a reference while it
    // lives); null when the document came without one.
    COleStorage* Storage() const { return storage; }
    // Gives the reader the compound file its embedded objects are taken from, with a reference
    // of its own; null leaves it without one.
    void SetStorage(COleStorage* compound);
    // The storage of the embedded objects ("ObjectPool") inside the compound file, opened on
    // first use; null without a compound file, without the storage or when it cannot be opened.
    COleStorage* ObjectPool();

    // The character mapper of a symbol font (a font of character set 2) by its index, asked of
    // the font service once; null for other fonts or when the service has none.
    TPX::IUCS2Mapper* SymbolMapper(uint16_t ftc);
    // Gives a font its mapper (with a reference of its own) in place of the service's.
    void SetSymbolMapper(uint16_t ftc, TPX::IUCS2Mapper* mapper);
    // A character of a symbol font as its mapper shows it: the codes 33 to 255 and 0xF000 to
    // 0xF0FF by their low byte (one with bit 7 as Windows 1252); a result below 32 keeps the
    // character.
    static char16_t MapSymbol(TPX::IUCS2Mapper* mapper, char16_t c);

    // The height available to the text (16.16 points), 0 while unknown.
    int32_t AvailableHeight() const { return availableHeight; }
    void SetAvailableHeight(int32_t height) { availableHeight = height; }
    // Takes over the first section's properties (kept for the page setup): while the available
    // height is below 1 pt it becomes the page's height between its margins, at least 10 pt.
    void TakeSectionProperties(const TWordSep& sep);
    bool SectionTaken() const { return sectionTaken; }
    const TWordSep& FirstSection() const { return firstSection; }
    // The first paragraph properties with more than one column set the multi-column flag and
    // keep whether that section draws a line between its columns.
    void NoteColumns(const TWordSep& sep);
    bool MultiColumn() const { return multiColumn; }
    bool LineBetweenColumns() const { return lineBetween; }
    // The import options: bit 0 merges the Word styles with the document's, bit 1 makes
    // character styles, bit 2 paragraph styles.
    uint16_t Options() const { return options; }
    void SetOptions(uint16_t bits) { options = bits & kWordImportOptionBits; }
    // With option bit 0 set, makes the receiving document's own styles of the style sheet's
    // named styles (CWordStyleSheet::CreateStyles); call it once, after the document and the
    // options are set and before the text is read.
    void CreateDocumentStyles();
    // Gives back what the reader holds of the receiving document's styles
    // (CWordStyleSheet::ReleaseStyles): called when the import ends, before the document may
    // close, since the reader may outlive the request.
    void ReleaseDocumentStyles();
    // The section number (from 1) of a story-independent CP, as a section number character
    // shows it.
    int32_t SectionNumber(int32_t cp) const;
    // The map of Word's language ids, from the module's table on first use; null when the
    // module has none (then no language is set). A list given here (with a reference of the
    // reader's own) is used instead.
    const CWord97LanguageList* Languages();
    void SetLanguages(CWord97LanguageList* list);

private:
    ~TWord97HeaderHandler();
    void ReadFib();
    void ReadPieces();
    void ReadFonts();
    void ReadDop();
    void ReadStyles();
    void ReadBinTable(uint32_t fibAt, std::vector<uint32_t>& fcs, std::vector<uint32_t>& pages);
    void ReadSections();
    void ReadNotes(uint32_t refAt, uint32_t textAt, int story, std::vector<TWordNote>& notes);
    void ReadHeaders();
    void ReadFields(uint32_t fibAt, int story, std::vector<TWordField>& out);
    void ReadShapes(uint32_t fibAt, std::vector<TWordAnchor>& anchors);
    // The text boxes of a text-box table; their CPs (one more than the count) go to `cps`.
    int32_t CountTextBoxes(uint32_t fibAt, uint32_t least, std::vector<int32_t>* cps) const;
    // The table stream's bytes of a FIB pair; false when its lcb is 0. A pair outside the table
    // throws kWordErrorDamaged.
    bool TableBytes(uint32_t fibAt, const uint8_t** bytes, uint32_t* size) const;
    uint32_t Fib32(uint32_t at) const;
    uint16_t Fib16(uint32_t at) const;
    // Reads one 512-byte page; false when it lies too near the end.
    bool ReadPage(uint32_t page, uint8_t* out) const;
    int32_t CpOfFc(const TWordPiece& piece, uint32_t fc) const;
    // Finds the paragraph page run holding fc and ending within `limit`; false when none does.
    bool ParaRunAt(uint32_t fc, uint32_t limit, uint32_t* endFc, TWordRun& run) const;

    int32_t refCount = 1;
    TWord97Streams streams;
    const std::vector<uint8_t>* table = nullptr;
    uint16_t nFib = 0, lid = 0, flags = 0;
    bool complex = false;
    uint32_t fcMin = 0, fcMac = 0, cbMac = 0;
    int32_t ccp[8] = {};
    std::vector<TWordPiece> pieces;
    uint32_t fcClx = 0, lcbClx = 0;
    std::vector<TWordFont> fonts;
    int32_t defaultTabWidth = kDefaultTabWidth;
    bool facingPages = false, mirrorMargins = false;
    TWordNoteNumbering footnoteNumbering, endnoteNumbering;
    std::unique_ptr<CWordStyleSheet> styleSheet;
    CWord97LanguageList* languages = nullptr; // one reference
    bool languagesTried = false;
    std::vector<uint32_t> chpFcs, chpPages, papFcs, papPages;
    std::vector<int32_t> sectionCps;
    std::vector<uint32_t> sectionSepx;
    std::vector<TWordNote> footnotes, endnotes;
    // Every note reference's CP, both tables together, ascending: the run finder's search.
    std::vector<int32_t> noteRefCps;
    std::vector<int32_t> headerCps;
    int32_t headerStories = 0;
    int32_t textBoxes = 0, headerTextBoxes = 0;
    std::vector<int32_t> textBoxCps, headerTextBoxCps;
    std::vector<TWordAnchor> mainAnchors, headerAnchors;
    std::vector<TWordField> fieldTables[kStoryKinds];
    bool anyFieldTable = false;
    std::shared_ptr<const TWord97FieldLists> fieldLists;
    bool fieldListsTried = false;
    TWordDrawingGroup drawingGroup;
    CObject* document = nullptr;
    std::string folder;
    COleStorage* storage = nullptr;    // one reference
    COleStorage* objectPool = nullptr; // one reference
    bool objectPoolTried = false;
    // Per font: its mapper (one reference each) and whether the service was asked.
    std::vector<TPX::IUCS2Mapper*> mappers;
    std::vector<bool> mappersAsked;
    int32_t availableHeight = 0;
    bool sectionTaken = false;
    TWordSep firstSection{};
    bool multiColumn = false, lineBetween = false;
    uint16_t options = kWordImportOptionBits;
};

// Decodes an 8-bit piece's byte: the Windows 1252 characters of 0x80 to 0x9F (its undefined
// codes stay as they are), every other byte as the character of its number.
char16_t Cp1252Char(uint8_t byte);
// The encoding of 8-bit text in a font of the character set, when it is a Windows character
// set other than the Latin and the symbol ones; 0 for the others. `doubleByte` tells whether
// a character may take two bytes (Japanese, Korean and Chinese).
uint16_t EightBitFontEncoding(uint8_t charset, bool* doubleByte);
// What stands at the place of the second byte of a double-byte character in 8-bit text, so
// that characters keep their positions: a control character the text accesses pass over.
constexpr char16_t kTrailBytePlace = 0x11;

} // namespace Word97
