// The reference parsers of spreadsheet formulas: table-driven parsers (the grammars of
// a1_reference.y and rc_reference.y) that read one cell or range reference in A1 notation
// (column letters, row numbers, absolute marks, a plane prefix) or in R1C1 notation (row,
// column and plane letters with absolute numbers or bracketed offsets). Two instances, one per
// notation, serve the whole program; SpParseReference is what every caller uses.
#pragma once

#include "calc/parser/parser.h"
#include "extensions/Spreadsheet/model/ranges.h"

#include <cstdint>
#include <string>

class CObject;
class CStr;
class TStream;
class TToken;

// Parse-table resources of the two notations (types 'PaTa' and 'YNTa').
constexpr int16_t kSpA1ParseTables = 5851;
constexpr int16_t kSpRCParseTables = 5852;

// Parse flags: R1C1 notation, and R1C1 of character set 8 only.
constexpr uint16_t kSpParseRC = 0x0001;
constexpr uint16_t kSpParseSet8Only = 0x0002;

// Answers of SpParseReference besides the result kinds.
constexpr int32_t kStatusSpNoReference = static_cast<int32_t>(0x81645138);
constexpr int32_t kStatusSpBadReference = static_cast<int32_t>(0x81645058);
// Raised inside the parser by a number or column of 16001 or more.
constexpr int32_t kStatusSpRefNumberTooLarge = static_cast<int32_t>(0x8019A028);
// Neither a cell nor a range in a text read into a range token.
constexpr int32_t kStatusSpNotARange = static_cast<int32_t>(0x8007D038);

// Positions in a character set of nine.
enum TSpRefChar : int {
    kSpRefCharColumn = 0,
    kSpRefCharRow = 1,
    kSpRefCharPlane = 2,
    kSpRefCharOpen = 3,
    kSpRefCharClose = 4,
    kSpRefCharPlus = 5,
    kSpRefCharMinus = 6,
    kSpRefCharAbsolute = 7,
    kSpRefCharSeparator = 8,
    kSpRefCharCount = 9,
};

// The character sets (strings 6, 7 and 8 of the module's list 5501) and the alphabets (2 and
// 3, or 4 and 5); empty or short strings leave the built-in English ones.
struct TSpRefCharacters {
    std::u16string sets[3];
    std::u16string alphabet, secondAlphabet;
    // From the module's strings, or the built-in ones.
    static TSpRefCharacters FromModule();
    static TSpRefCharacters BuiltIn();
};

// What a parse found: the corners (first and second), the absolute bits (0x07 first corner,
// 0x38 second) and whether it is a range.
struct TSpRefResult {
    int32_t column[2] = {};
    int32_t row[2] = {};
    int32_t plane[2] = {};
    uint16_t absolute = 0;
    bool range = false;
};

class TSpRefParser : public CParser {
public:
    ~TSpRefParser() override;

    // One parse of the stream from position 0: 0 accepted, 1 incomplete, 2 nothing; the
    // characters matched into *matched (in the stream's 16-bit units).
    int Run(TStream* text, int32_t defaultPlane, bool defaultPlaneAbsolute, int32_t* matched);
    const TSpRefResult& Result() const { return result; }
    void SetMode(uint16_t m) { mode = m; }
    const TSpRefCharacters& Characters() const { return characters; }
    uint16_t Mode() const { return mode; }

    // The token code of a character (0: not a reference character) and its value.
    virtual int ScanChar(char16_t c, int32_t* value) const = 0;
    // The character at a set position: set 6, or set 8 when asked.
    char16_t Char(int position, bool set8 = false) const;
    bool IsChar(char16_t c, int position) const;

protected:
    TSpRefParser(const TSpRefCharacters& characters, int16_t tables,
                 Sorvex::IItemRecord* parseTables, Sorvex::IItemRecord* tokenTable);

    int DoScan(TSemantics* token, TLineDesc* line, CStr* scratch) override;
    void InitParser() override;
    void Accept(TSemantics* top, int status);

    TSpRefCharacters characters;
    uint16_t mode = 0;
    int32_t defaultPlane = 0;
    uint16_t defaultPlaneBit = 0;
    int status = 2;
    int32_t matched = 0;
    TSpRefResult result;
};

class TSpRefParserA1 : public TSpRefParser {
public:
    // Tables from the module's resources when none are given.
    explicit TSpRefParserA1(const TSpRefCharacters& characters,
                            Sorvex::IItemRecord* parseTables = nullptr,
                            Sorvex::IItemRecord* tokenTable = nullptr);
    int ScanChar(char16_t c, int32_t* value) const override;

protected:
    void DoAction(int rule, int length, TSemantics* top) override;
};

class TSpRefParserRC : public TSpRefParser {
public:
    explicit TSpRefParserRC(const TSpRefCharacters& characters,
                            Sorvex::IItemRecord* parseTables = nullptr,
                            Sorvex::IItemRecord* tokenTable = nullptr);
    int ScanChar(char16_t c, int32_t* value) const override;

protected:
    void DoAction(int rule, int length, TSemantics* top) override;
};

// The shared instances, made on first use from the module's resources (null when the tables
// are missing). Install puts others in (the parsers are taken over; null frees them).
TSpRefParserA1* SpRefParserA1();
TSpRefParserRC* SpRefParserRC();
void SpInstallRefParsers(TSpRefParserA1* a1, TSpRefParserRC* rc);
void SpFreeRefParsers();

// Reads one reference at the stream's position with the parse flags, relative to the receiver
// cell when one is given: kind 0x01653840 with *cell, or 0x01659840 with *range (ends
// exclusive, 0 for a dimension that starts with the whole-line mark), the stream behind the
// reference; else kStatusSpNoReference (the stream back where it was) or kStatusSpBadReference.
// The parsed absolute bits are ORed into *flags.
int32_t SpParseReference(uint16_t parseFlags, TStream* text, T3DCoords* cell, T3DRange* range,
                         const T3DCoords* receiver, uint16_t* flags);
// The same for a whole text: the number of characters read into *consumed.
int32_t SpParseReferenceText(uint16_t parseFlags, const std::u16string& text, T3DCoords* cell,
                             T3DRange* range, const T3DCoords* receiver, uint16_t* flags,
                             int32_t* consumed);
// Reads a whole text as a range into a token of the object: with the given parse flags, and
// when a second set is given and differs and the first did not read the whole text, with the
// second (taken when it reads the whole text). A cell becomes its one-cell range, made valid;
// the token's part code is a value of the parse kind holding the 12-byte range. 0, or
// kStatusSpNotARange when neither a cell nor a range was read.
int32_t ReadRangeFromTokenStream(CObject* object, uint16_t parseFlags, const CStr& text,
                                 TToken* token, const uint16_t* secondFlags = nullptr);
