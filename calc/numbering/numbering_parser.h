// CCWIndexParser: compiles the numbering format of numbered text elements (the multi-level
// numbers of a text's chapters) into one 4-byte record per level: operation, style and a
// 16-bit start value. Every character of a format is a token of its own; the grammar is
// calc/grammar/numbering.y ('PaTa'/'YNTa' 5000).
#pragma once

#include "calc/parser/parser.h"

#include <cstdint>

class CStr;

// The resource id of the numbering grammar's tables.
constexpr int16_t kNumberingTables = 5000;

// Level operations of a record's first byte.
enum : uint8_t {
    kNumberingShow = 1,      // show the level's counter
    kNumberingIncrement = 2, // increment the counter and show it
    kNumberingSet = 3,       // set the counter to the record's value and show it
    kNumberingHidden = 4,    // count the level without showing it
};

// Level styles of a record's second byte.
enum : uint8_t {
    kNumberingDecimal = 1,
    kNumberingLowerLetters = 2,
    kNumberingUpperLetters = 3,
    kNumberingDecimalG = 4,
    kNumberingDecimalUpperG = 5,
    kNumberingLowerRoman = 6,
    kNumberingUpperRoman = 7,
};

// The semantic element: the level count travels behind the common fields.
struct TNumberingSemantics : TSemantics {
    int32_t levels;
};

class CCWIndexParser : public CParser {
public:
    // Reads the tables of the program's base domain; without them throws 0x80041018.
    CCWIndexParser();
    // The given table records (a reference each), for tools and tests.
    CCWIndexParser(Sorvex::IItemRecord* parseTables, Sorvex::IItemRecord* tokenTable);
    ~CCWIndexParser() override;

    static constexpr int32_t kRecordSize = 4;
    // The largest start value a format sets.
    static constexpr int32_t kMaxStartValue = 32000;

    // Compiles the format as 16-bit text into `code` from its position with the parser kept
    // for the program's run; answers the number of records (0 for an empty format, or when
    // the code is no whole number of records). A rejected format throws the parser's syntax
    // error with the position.
    static int32_t CompileFormat(const CStr* format, TStream* code);
    // Drops the kept parser (the program's end, and tests).
    static void FreeParser();

protected:
    int DoScan(TSemantics* token, TLineDesc* line, CStr* scratch) override;
    void DoAction(int rule, int length, TSemantics* top) override;
    void InitParser() override;

private:
    void GenRecord(uint8_t operation, uintptr_t style, uintptr_t value);
};
