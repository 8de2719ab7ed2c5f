// The script manager: translation of eight-bit and multi-byte texts to and from UTF-16, and the
// character services (types, white space, breaks, comparison). The manager's own fast paths know
// UTF-16 (0x8000), the Windows Latin-1 encoding (0x200) and UTF-8 (5); every other encoding goes
// through its script translator.
#pragma once

#include "core/kernel/object.h"
#include "core/kernel/script_services.h"

#include <cstdint>
#include <vector>

namespace Sorvex {
class IScriptTranslator;
}
class TDeltaMapper;
class TSortingTable;
class TUniBreakFinder;
class TUnicodeAliases;
class TUnicodeComposer;
class TUnicodeTable;

class CStr;
class TStream;
class TValue;
struct THandle;
struct TChar;

constexpr uint32_t kCScriptManagerClassTag = 0xE3042;

// One row of the table that ties an encoding to a Windows code page (0 for none) and character
// set; `index` is the code page's bit in the code-page range of a font signature (255 for none).
struct TWinEncodingInfo {
    uint16_t encoding;
    uint16_t codePage;
    uint8_t charSet;
    uint8_t index;
};
constexpr uint16_t kWinEncodingInfoEnd = 0xFFFF;

constexpr uint16_t kFindBackwards = 0x8000;

// The encoding dialog of FindEncoding and the elements of its record: the source's name, the
// converter's name, the data's length and the data (a pointer or a stream).
constexpr uint32_t kDialogFindEncoding = 0x9F117;
constexpr uint32_t kElemAskSourceName = 0x8B0B7;
constexpr uint32_t kElemAskConverter = 0xE8817;
constexpr uint32_t kElemAskLength = 0xE8837;
constexpr uint32_t kElemAskData = 0xE8827;

// One segment of text in one encoding; segments form a chain through `next`, and deleting a
// segment deletes the chain behind it.
class TEncodedText {
public:
    explicit TEncodedText(uint16_t e) : encoding(e) {}
    ~TEncodedText();
    TEncodedText(const TEncodedText&) = delete;
    TEncodedText& operator=(const TEncodedText&) = delete;

    TEncodedText* next = nullptr;
    uint16_t encoding;
    int32_t characterCount = -1; // the UTF-16 characters it stands for, -1 when not known
    std::vector<uint8_t> bytes;
};

// The program-wide service for encodings and characters; it registers no fields and no
// message handlers.
class CScriptManager final : public CObject, public IScriptManager {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CScriptManager();
    CScriptManager(const CScriptManager&) = delete;
    CScriptManager& operator=(const CScriptManager&) = delete;
    ~CScriptManager() override = default;

    // The manager built into the program, in gScriptMngr before the start-up action makes the
    // program's own and after it is deleted.
    static CScriptManager* BuiltIn();

    // The encodings the program supports, in the order in which they are tried, ending with 0;
    // their number goes to *count when asked. Built from gDefaultEncoding, gSystemEncoding and
    // 0x200 on first need.
    static const uint16_t* SupportedEncodings(int32_t* count);
    // Builds that list again from the globals as they stand.
    static void SetupForScripts();
    // The table of Windows encodings, in its order, ending with the row of kWinEncodingInfoEnd.
    static const TWinEncodingInfo* WinEncodingInfo();
    // The row of a Windows character set, or null.
    static const TWinEncodingInfo* LookupWinCharSetId(uint8_t charSet);
    // The row of a Windows code page, or null (code page 0 names none).
    static const TWinEncodingInfo* LookupWinCodePage(uint16_t codePage);
    // The code-page range of a font signature with a bit for each index of the table.
    static uint32_t SupportedCharSets();

    // Translation with what the caller must know: the bytes consumed (a lead byte at the end is
    // left), and the characters the encoding has no code for. With the Unicode service every
    // encoding goes through its translator; without it only 0x100 and 0x200 translate, through
    // the built-in tables, and any other encoding throws 0x8003B018.
    int32_t TranslateToUnicode(uint16_t encoding, const uint8_t* src, char16_t* dst, int32_t count,
                               int32_t* consumed) const;
    int32_t TranslateFromUnicode(uint16_t encoding, const char16_t* src, uint8_t* dst,
                                 int32_t count, int32_t* lost) const;
    // The translator of an encoding through the one-entry cache: key 0 stands for 0x200, and an
    // encoding without a translator of its own gets the default encoding's.
    static Sorvex::IScriptTranslator* SlowGetScriptTranslator(uint16_t encoding);
    // The next character of the stream as UTF-16, 0xFFFF when nothing is left; a lead byte with
    // nothing behind it is put back (*remaining 1).
    char16_t ReadUnicode(uint16_t encoding, TStream* stream, int32_t* remaining) const;

    // Builds the supported list and the tables most text needs (line and word breaks, character
    // types, upper case, sorting) at once rather than on first use.
    static void Prepare();

    // Mac script codes: 0 for Mac Roman, 126 for UTF-16, the low byte for the Mac family, -1
    // for any other encoding; and back, through the translator of the script's encoding (an
    // answer kept per script). A font number above 0x3FFF belongs to script (font >> 9) - 31,
    // any other to Mac Roman.
    static int16_t Encoding2MacScript(uint16_t encoding);
    static uint16_t MacScript2Encoding(int16_t script);
    static uint16_t MacFont2Encoding(int16_t font);
    // The encoding a value names: a 16-bit number that HasEncoding accepts, or the name at the
    // start of one of the program's translator tables (case ignored; its id with 0xA000 for a
    // double-byte table). 0 for anything else.
    static uint16_t ResolveEncoding(const TValue* value);

    // ---- handle and stream forms ----
    // A text given by handle is the handle's block from its offset; where the handle (or *src)
    // is null the text comes from the stream.
    // At most dstCount units of byteCount bytes (the pointer is not moved).
    int32_t TranslateToUnicode(uint16_t encoding, const void** src, TStream* stream,
                               int32_t byteCount, char16_t* dst, int32_t dstCount) const;
    // byteCount bytes into the units at dst; the handle's offset (or the stream) moves past the
    // bytes consumed, which *consumed receives.
    int32_t TranslateToUnicode(uint16_t encoding, THandle* src, TStream* stream, const THandle& dst,
                               int32_t byteCount, int32_t* consumed) const;
    // Each character as its UTF-16 unit.
    static int32_t TranslateToUnicode(const TChar* chars, char16_t* dst, int32_t count);
    // count units into the bytes at dst, with the translator's maps of units to bytes and
    // bytes to units when asked.
    int32_t TranslateFromUnicode(uint16_t encoding, const THandle& src, uint8_t* dst, int32_t count,
                                 int16_t* sourceToDestination, int16_t* destinationToSource,
                                 int32_t* lost) const;
    int32_t TranslateFromUnicode(uint16_t encoding, THandle* src, TStream* stream,
                                 const THandle& dst, int32_t count, int32_t* lost) const;
    // How many of the count units fit in byteLimit bytes.
    int32_t FitFromUnicode(uint16_t encoding, THandle* src, TStream* stream, int32_t count,
                           int32_t byteLimit) const;
    // byteCount bytes into the faked double-byte form at dst; answers the characters written.
    int32_t TranslateToFakedDouble(uint16_t encoding, THandle* src, TStream* stream,
                                   const THandle& dst, int32_t byteCount, int32_t* consumed) const;
    // The next character as UTF-16, 0xFFFF when nothing is left; a lead byte with nothing
    // behind it is put back (*remaining 1).
    char16_t ReadUnicode(uint16_t encoding, THandle* src, TStream* stream,
                         int32_t* remaining) const;
    // Characters in at most byteCount bytes, at most maxChars of them; *bytesUsed the bytes
    // they take.
    int32_t CountCharacters(int32_t maxChars, uint16_t encoding, THandle* src, TStream* stream,
                            int32_t byteCount, int32_t* bytesUsed) const;
    int32_t CountCharacters(uint16_t encoding, THandle* src, TStream* stream, int32_t byteCount,
                            int32_t* bytesUsed) const;
    // Bytes the units need, with the characters the encoding cannot hold in *lost.
    int32_t CountFromUnicode(uint16_t encoding, const char16_t* src, int32_t count,
                             int32_t* lost) const;
    // Units the bytes give, with the bytes taken (a lead byte at the end is left) in *consumed.
    int32_t CountToUnicode(uint16_t encoding, const uint8_t* src, int32_t byteCount,
                           int32_t* consumed) const;
    // How many of the leading units the encoding holds.
    int32_t CodesAvailable(uint16_t encoding, const char16_t* src, int32_t count) const;
    // The byte length of a text less the white space at its end, through the Unicode service's
    // converter (0x80041018 without it); UTF-16 by its units.
    int32_t VisibleLength(uint16_t encoding, const void* text, int32_t byteLength) const;

    // The faked double-byte form: two bytes a character, the first 0 for single-byte ones.
    // Bytes the real form needs, and the real form of as many pairs as fit in byteLimit bytes
    // (*count: the pairs given, then the pairs consumed), or of all count pairs into a stream.
    static int32_t CountFromFakedDouble(const uint8_t* src, int32_t count);
    static int32_t TranslateFromFakedDouble(const uint8_t* src, int32_t* count, uint8_t* dst,
                                            int32_t byteLimit);
    static int32_t TranslateFromFakedDouble(const uint8_t* src, int32_t count, TStream* dst);
    // The code that stands for a character the encoding cannot hold: 0 for UTF-16, 154 for the
    // program's own tables, else the converter's substitution bytes ("?" without a converter).
    static uint16_t MissingCharSymbol(uint16_t encoding);
    // Text of one encoding split into segments of the supported encodings for output; null when
    // it needs no conversion. Mode 1: the one candidate (zero-ended list) that loses fewest;
    // mode 2: runs of the candidate holding most characters at each point; mode 0: runs of one
    // character range class each, in the first candidate holding the whole run (null without
    // the character-range table).
    static TEncodedText* EncodeText(const void* src, int32_t byteLength, uint16_t srcEncoding,
                                    const uint16_t* candidates, int32_t mode);

    uint16_t Compare(const uint8_t* bytes1, int32_t length1, uint16_t encoding1,
                     const uint8_t* bytes2, int32_t length2, uint16_t encoding2,
                     uint16_t flags) const override;
    bool Equal(const uint8_t* bytes1, int32_t length1, uint16_t encoding1, const uint8_t* bytes2,
               int32_t length2, uint16_t encoding2, uint16_t options) const override;
    uint16_t HashValue(const uint8_t* bytes, int32_t length, uint16_t encoding,
                       uint16_t options) const override;
    uint32_t HashWholeText(const uint8_t* bytes, int32_t length, uint16_t encoding,
                           uint16_t options) const override;
    char16_t Upper(char16_t unit) const override;
    char16_t Lower(char16_t unit) const override;
    char16_t Simplify(char16_t unit) const override;
    // Each unit of src without its accents into dst (which may be src).
    void Simplify(const char16_t* src, char16_t* dst, int32_t count) const;
    // The translator's answer whether every character of the encoding is one byte (false for
    // UTF-16 and UTF-8).
    bool SingleByte(uint16_t encoding) const;
    bool IsWhiteSpace(char16_t unit) const override;
    bool IsWhiteSpaceNoTab(char16_t unit) const override;

    bool HasEncoding(uint16_t encoding) const override;
    int32_t TranslateToUnicode(uint16_t encoding, const uint8_t* bytes, char16_t* units,
                               int32_t byteCount) const override;
    char16_t TranslateToUnicode(uint16_t encoding, const uint8_t* bytes, int32_t byteCount,
                                int32_t* used) const override;
    int32_t TranslateFromUnicode(uint16_t encoding, const char16_t* units, uint8_t* bytes,
                                 int32_t count) const override;
    bool TranslateFromOneUnicode(uint16_t encoding, char16_t unit, uint8_t* buffer,
                                 int32_t* byteCount) const override;
    int32_t CountFromUnicode(uint16_t encoding, const char16_t* units,
                             int32_t count) const override;
    int32_t MaxDestBytesForString(uint16_t encoding, int32_t characters) const override;
    // Chooses among Windows Latin-1, UTF-16 and UTF-8, in this order.
    uint16_t WhichEncoding(const uint8_t* bytes, int32_t length, uint16_t encoding,
                           bool exact) const override;
    // Scores the first bytes for Windows Latin-1, UTF-16 and UTF-8: a byte-order mark decides;
    // UTF-16 is recognised by the zero bytes of its ASCII characters, UTF-8 by well-formed
    // sequences of more than one byte; everything else is eight-bit text.
    uint16_t SniffEncoding(TStream* stream, int32_t length, uint16_t hint) const override;
    // Sniffs the encoding of `length` bytes of text (from the stream when given, which is set
    // back) and shows it in the encoding dialog with the Unicode service's converter for it, the
    // source's name (the file's, else the transfer's name property, else the program's word for
    // an unnamed source) and the text. Answers the sniffed encoding; 0 without text or stream.
    uint16_t FindEncoding(const void* text, TStream* stream, int32_t length, uint16_t hint,
                          CObject* transfer, const CStr* fileName);
    // Through the Unicode service; without it the text stays as it is.
    int32_t ComposeUnicodes(char16_t* units, int32_t count, int32_t room) const override;

    // The character type of a unit: 0 other, 1 white space, 2 no-break space, 3 line and
    // paragraph ends, 4 letters, 5 digits, 6 and above punctuation and symbols by kind. Above
    // 127 the program's fixed types come first, then the character type table, without it the
    // Unicode service's category; without either that throws 0x80041018.
    static int32_t CharType(char16_t unit);
    static void CharType(const char16_t* chars, uint8_t* types, int32_t count);
    static void CharType(const THandle& text, uint8_t* types, int32_t count);
    // The count less the white space at the text's end.
    static int32_t VisibleLength(const char16_t* text, int32_t count);
    // Moves the handle's offset over the white space (tabs not counted with NoTab) while the
    // next unit ends at or before the byte offset `end`; true when a unit that is not white
    // space was reached there.
    bool SkipWhiteSpace(THandle* text, int32_t end) const;
    bool SkipWhiteSpaceNoTab(THandle* text, int32_t end) const;
    // The comparisons on UTF-16 or eight-bit texts given as handles and byte counts; Find takes
    // UTF-16 texts and counts of units.
    uint16_t Compare(const THandle& a, int32_t aBytes, uint16_t aEncoding, const THandle& b,
                     int32_t bBytes, uint16_t bEncoding, int32_t options) const;
    bool Equal(const THandle& a, int32_t aBytes, uint16_t aEncoding, const THandle& b,
               int32_t bBytes, uint16_t bEncoding, uint16_t options) const;
    uint16_t HashValue(const THandle& text, int32_t bytes, uint16_t encoding,
                       uint16_t options) const;
    bool Find(const THandle& pattern, int32_t patternLength, const THandle& text,
              int32_t textLength, int32_t, uint16_t options, int32_t* position,
              int32_t* length) const;
    // Searches the pattern in the text, characters mapped as Equal maps them (kEqualIgnoreCase,
    // kEqualIgnoreAccents); kFindBackwards finds the last occurrence. Not found: *position is
    // textLength - patternLength + 1 (0 when the pattern is longer).
    bool Find(const char16_t* pattern, int32_t patternLength, const char16_t* text,
              int32_t textLength, uint16_t options, int32_t* position, int32_t* length) const;
    // Word characters: letters and decimal digits.
    static bool IsWordCharType(int32_t type) { return type == 4 || type == 5; }
    // The length of the word that starts the text: a run of word characters, else a run of
    // the other characters; 0 for an empty text.
    static int32_t FindWord(const char16_t* text, int32_t length);
    // The length of the first piece of the text by the line break finder (`line`) or the word
    // break finder; the plain word runs above stand in for a missing table.
    static int32_t FindWord(const char16_t* text, int32_t count, bool line);
    // How many characters from the text's start that finder reads as one piece wherever they
    // stand (see TUniBreakFinder::PlainRun); 0 without a table.
    static int32_t PlainRun(const char16_t* text, int32_t count, bool line);
    // The piece of the word break finder around `position`: 0 for an empty piece (the walk ran
    // out), 2 for one of white space only, 1 otherwise; *start and *end give the piece. With
    // skipWhite a piece of white space only is passed over for the one after it.
    static int32_t FindWord(const char16_t* text, int32_t count, int32_t position, int32_t* start,
                            int32_t* end, bool skipWhite);
    // A name of letters, digits and "_" read from the stream, its words joined by single spaces;
    // the stream stands just after the last character taken. ReadName answers the length and
    // *hash (may be null) the hash of the first word (options 3). ReadNamePart reads one word
    // onto a name of `length` characters (emptied for 0): the new length, -1 when nothing was
    // added.
    static int32_t ReadName(TStream* stream, CStr* name, uint16_t* hash);
    static int32_t ReadNamePart(TStream* stream, CStr* name, int32_t length, uint16_t* hash);

    // The character tables of the program's resources, each read on first use and kept until
    // FreeTables; null while the resource is missing. A damaged resource throws 0x8003B018.
    static const TUniBreakFinder* GetWordBreakFinder();
    static const TUniBreakFinder* GetLineBreakFinder();
    // The line breaks of static texts.
    static const TUniBreakFinder* GetStaticTextLineBreakFinder();
    // Character types (4 letters, 5 decimal digits, 3 line and paragraph separators, 1 spaces,
    // 23 dashes, 0 others) and character range classes (see CharRange).
    static const TUnicodeTable* GetCharTyper();
    static const TUnicodeTable* GetCharRanges();
    // The range class by which text is split into runs of one encoding: 1 a character of the
    // scripts that single-byte encodings hold, 2 one that needs a double-byte encoding, 3 one
    // that goes with any encoding, 0 the rest. Without the table (missing or damaged) every
    // character answers 3.
    static int32_t CharRange(char16_t unit);
    static const TDeltaMapper* GetUpperMapper();
    // Simplification: the character without its accents.
    static const TDeltaMapper* GetSimplifier();
    static const TUnicodeComposer* GetUnicodeComposer();
    static const TSortingTable* GetSortingTable();
    static const TUnicodeAliases* GetAliases();
    // The translator of an encoding: for family 0x300 the program's own table ('ScUn' with the
    // encoding's key), for the others the Unicode service's, or the program's table where the
    // service is missing. Made once per key and kept (the caller takes no reference). When none
    // can be had, `fallBack` gives the default encoding's (0x80041018 when that fails too),
    // else null.
    static Sorvex::IScriptTranslator* MakeScriptTranslator(uint16_t encoding, bool fallBack);
    // Drops every table and translator (at shut-down, and by tests that read other
    // resources).
    static void FreeTables();

private:
    static CStr* SourceName(CObject* transfer, const CStr* fileName);
};
