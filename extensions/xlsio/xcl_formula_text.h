// CFormulaToText: turns the parsed formula of a BIFF record (a token stream in reverse Polish
// order) into formula text of the calculation engine: operators in infix form, references in
// R1C1 notation relative to the formula's cell, the engine's own function names from the
// module's function table, constants as text. A formula it cannot express gives no text, and
// the caller keeps the cell's saved result.
//
// The tokens are outside data: every field is read through a reader bounded by the token size,
// and the text and its operand stack grow only by what the tokens bring, under named limits.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>
#include <string>
#include <vector>

class CStr;
class CXCLTranslator;
class TBIFFReader;

// The formula text being built and its operand stack: the operands stand side by side at the
// end of the text, the top one last; the stack keeps their lengths.
class TFormulaTextStack {
public:
    void Clear() {
        text.clear();
        lengths.clear();
    }
    size_t Operands() const { return lengths.size(); }
    const std::u16string& Text() const { return text; }
    // The text of an operand counted from the top (0 the top one).
    std::u16string Operand(size_t fromTop) const;

    void PushText(const std::u16string& s, bool quoted);
    void PushNumber(uint16_t n);
    // Nothing happens without enough operands.
    void BinaryOperator(char16_t first, char16_t second = 0);
    void PrefixOperator(char16_t c);
    void PostfixOperator(char16_t c);
    void Parenthesize();
    // Kinds of function calls: a plain call, DATE whose first argument takes the year template,
    // and a call whose name is the operand in front of its arguments.
    enum TCallKind { kCallPlain, kCallYearTemplate, kCallNamedByOperand };
    void FunctionCall(const std::u16string& name, int32_t count, TCallKind kind,
                      const std::u16string& yearTemplate = std::u16string());
    // ptgIsect (a space), ptgUnion (",") and ptgRange (":"): two areas become one area where
    // they can, else the operands are joined by the character.
    void RangeOperator(char16_t c, uint16_t cellCol, uint16_t cellRow);

private:
    size_t StartOf(size_t fromTop) const;
    // Replaces the top `count` operands by one.
    void Merge(size_t count);
    std::u16string text;
    std::vector<uint32_t> lengths;
};

// R1C1 references as the converter writes them. Flags: 0x10 the first part has a column, 0x20
// a row, 0x01 its column is relative, 0x02 its row is relative; 0x40, 0x80, 0x04, 0x08 the same
// for the second part.
constexpr uint16_t kRefFirstCol = 0x10, kRefFirstRow = 0x20;
constexpr uint16_t kRefFirstColRelative = 0x01, kRefFirstRowRelative = 0x02;
constexpr uint16_t kRefSecondCol = 0x40, kRefSecondRow = 0x80;
constexpr uint16_t kRefSecondColRelative = 0x04, kRefSecondRowRelative = 0x08;
// One part of an area: row and column (absolute, or an offset when relative) and its flags in
// the first part's bits.
struct TR1C1Ref {
    int32_t row = 0;
    int32_t col = 0;
    uint16_t flags = 0;
};
bool ParseR1C1Ref(const std::u16string& text, size_t from, size_t to, TR1C1Ref* out);
// An area "part:part" made absolute against the cell: bounds (ends exclusive) and flags.
struct TR1C1Range {
    int32_t rowStart = 1, colStart = 1, rowEnd = 16001, colEnd = 16001;
    uint16_t flags = 0;
};
bool ParseR1C1Range(const std::u16string& text, uint16_t cellCol, uint16_t cellRow,
                    TR1C1Range* out);
// Writes the area; relative bounds as offsets from the cell.
std::u16string WriteR1C1Range(const TR1C1Range& range, uint16_t cellCol, uint16_t cellRow);

// Conversion modes: relative parts are stored offsets (names), offsets added to the cell
// (shared formulas), BIFF8 3D references hold sheet indexes; the token loop adds the area bit.
constexpr uint16_t kFormulaModeArea = 0x01;
constexpr uint16_t kFormulaModeOffsets = 0x02;
constexpr uint16_t kFormulaModeShared = 0x04;
constexpr uint16_t kFormulaModeSheetIndexes = 0x08;

// The module's texts of formula constants: 1 false, 2 true, then the errors; 6 #REF!, 7 #NAME?.
constexpr int16_t kXclConstantList = 20852;
constexpr int32_t kXclItemRef = 6;
constexpr int32_t kXclItemName = 7;

// The failure that marks what the converter cannot express.
constexpr int32_t kStatusFormulaNotExpressed = -69;

class CFormulaToText : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CFormulaToText(CXCLTranslator* owner);
    ~CFormulaToText() override;

    // One entry of the function table: the argument count of a fixed call (-2: no equivalent)
    // and the engine's name. Entry n describes Excel function n - 1.
    struct TFunctionEntry {
        int16_t count = -2;
        std::u16string name;
    };
    // Reads the table's resource bytes: a count, then per entry a 16-bit argument count, a
    // length byte and the name; a table that ends early keeps the entries before.
    static std::vector<TFunctionEntry> ReadFunctionTable(const uint8_t* data, size_t size);
    void SetFunctionTable(std::vector<TFunctionEntry> table) { functions = std::move(table); }
    size_t FunctionCount() const { return functions.size(); }

    // Converts `size` bytes of tokens; the cell is 1-based (column in the low 16 bits, row in
    // the high 16). A new string, or null when the formula cannot be expressed; a ptgExp with
    // both out pointers gives null and the master cell's row and column, each plus 1. A
    // cancellation passes on.
    CStr* Convert(uint16_t recordId, const uint8_t* tokens, uint16_t size, uint32_t cell,
                  uint16_t* masterRow, uint16_t* masterCol, uint16_t mode);
    // The same, as UTF-16; false when it cannot be expressed.
    bool ConvertText(const uint8_t* tokens, uint16_t size, uint32_t cell, uint16_t* masterRow,
                     uint16_t* masterCol, uint16_t mode, std::u16string* out);

    // The largest formula text made.
    static constexpr size_t kMaxFormulaText = 8192;

private:
    void Loop(TBIFFReader& in, uint16_t* masterRow, uint16_t* masterCol, uint16_t mode);
    void ReadFunction(int32_t number, int32_t count);
    void ReadAttr(TBIFFReader& in);
    void ReadRefToken(TBIFFReader& in, uint16_t mode);
    void Read3DRefToken(TBIFFReader& in, uint16_t mode);
    void ReadNameToken(TBIFFReader& in);
    void ReadNameXToken(TBIFFReader& in);
    void ReadExtendedToken(TBIFFReader& in, uint16_t mode);
    // The reference or area that follows in the stream, as text.
    std::u16string ReadReference(TBIFFReader& in, uint16_t mode, bool threeD);
    // One reference's text from its row and column words (BIFF8 layout after conversion).
    std::u16string RefText(uint16_t rowWord, uint16_t colWord, uint16_t mode, bool threeD) const;
    std::u16string ListItem(int32_t item) const;
    void PushError(uint8_t code);
    bool Biff8() const;

    CXCLTranslator* owner; // not counted
    TFormulaTextStack stack;
    std::vector<TFunctionEntry> functions;
    uint16_t cellCol = 1, cellRow = 1;
    int16_t externSheet = 0;
};
