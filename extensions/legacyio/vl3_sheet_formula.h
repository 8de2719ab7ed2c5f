// The formulas of a version-3 sheet, stored as compact byte code, written as formula texts in
// the R1C1 notation and with the function names of this program's calculation engine, which
// compiles them again. The operator and function texts and the reference syntax are resources
// of the module (see the module's resource file); the writer takes them as it finds them.
//
// The byte code is outside data: every operand is checked against the bytes that are left, and
// an unknown reference form, an operator or function that the lists do not name, or a
// reference to a name that cannot be resolved or into another document stops the formula with
// kStatusVL3FormulaNotTranslated, so that the cell keeps its stored value.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A formula the import cannot write as a text.
constexpr int32_t kStatusVL3FormulaNotTranslated = static_cast<int32_t>(0x8003B018);
// The module's texts of formulas: the operator list, the function-name list, the reference
// syntax, and the template of a cell with formulas in both formula matrices.
constexpr uint32_t kResTypeVL3FormulaTexts = 0x536B546B; // 'SkTk'
constexpr int16_t kVL3OperatorTexts = 20550;
constexpr int16_t kVL3FunctionNames = 20551;
constexpr int16_t kVL3ReferenceSyntax = 20554;
constexpr int16_t kVL3TwoFormulasTemplate = 20556;
// The function whose formulas the calculation service must be running for when they are set.
constexpr uint8_t kVL3CalculationFunction = 77;
// The entries of the reference syntax list.
constexpr int kVL3SyntaxRangeSeparator = 2;
constexpr int kVL3SyntaxSheetEnd = 3;
constexpr int kVL3SyntaxOffsetOpen = 5;
constexpr int kVL3SyntaxOffsetClose = 6;
constexpr int kVL3SyntaxRow = 7;
constexpr int kVL3SyntaxColumn = 8;

// An entry of an operator or function list: its flag (an operator written with a blank on
// each side; a function whose argument list the writer opens) and its text.
struct TVL3TokenText {
    uint8_t flag = 0;
    std::u16string text;
};

// The entries of an 'SkTk' resource: an i16 count, then per entry a flag byte, a length byte and
// that many Mac Roman characters. A count past the bytes gives the entries that are there.
std::vector<TVL3TokenText> ReadVL3TokenTexts(const std::vector<uint8_t>& resource);

struct TVL3FormulaTexts {
    std::vector<TVL3TokenText> operators; // entry k (1-based): the text of token k + 11
    std::vector<TVL3TokenText> functions; // entry n (1-based): the name of function n - 1
    std::vector<std::u16string> syntax;   // entry k (1-based) of the reference syntax
};

// A reference of the byte code as decoded: its corners and which coordinates are relative.
struct TVL3SheetReference {
    bool invalid = false;
    bool range = false;
    int16_t row1 = 0, column1 = 0, row2 = 0, column2 = 0;
    bool rowRelative1 = false, columnRelative1 = false, rowRelative2 = false,
         columnRelative2 = false;
};

// Decodes the reference whose token byte stands at `*at` and moves behind it; throws
// kStatusVL3FormulaNotTranslated for a form it does not know or bytes that run out.
TVL3SheetReference DecodeVL3SheetReference(const uint8_t* code, int32_t length, int32_t* at);

// Resolves a reference to a name (an absolute first column below 0; its first row is the name's
// index): makes it an ordinary reference of this sheet, or of another sheet whose prefix text it
// sets, and answers true; false when nothing is written for the name. Throws
// kStatusVL3FormulaNotTranslated for a name it cannot resolve.
using TVL3NameResolver = std::function<bool(TVL3SheetReference* reference, std::u16string* sheet)>;

class TVL3FormulaWriter {
public:
    // Without a resolver every name stops the formula.
    TVL3FormulaWriter(const TVL3FormulaTexts& texts, int16_t version,
                      TVL3NameResolver resolver = {});

    // Appends the text of the byte code of the cell at (column, row) until the code ends or
    // its end token comes; answers whether the formula calls function 77. Throws
    // kStatusVL3FormulaNotTranslated (the output is then incomplete).
    bool Write(int32_t column, int32_t row, const uint8_t* code, int32_t length,
               std::u16string* out);

    // Appends entry `index` of the list, with a blank on each side when `spaced` and the
    // entry's flag is set; answers the flag. An entry the list does not have throws.
    static bool AppendListText(std::u16string* out, const std::vector<TVL3TokenText>& list,
                               int32_t index, bool spaced);

private:
    // Whether the byte is a token in the older documents' code (other bytes are filler).
    static bool IsOlderToken(uint8_t byte);
    // The position of the next token from `at` (fillers of older code passed over).
    int32_t NextToken(int32_t at) const;
    // Whether the argument list of the function at `at` (behind its function byte) has a
    // separator at its own level.
    bool HasSeparator(int32_t at, bool flagged) const;
    bool Flagged(int32_t function) const;
    void WriteFunction(uint8_t function);
    void WriteReference(const TVL3SheetReference& reference);
    void WriteCoordinate(int syntax, int16_t value, bool relative);
    void WriteNumber(double value);
    const std::u16string& Syntax(int index) const;

    // A reference decoded at the code's position, a name resolved: false when nothing is
    // written for it.
    bool Resolve(TVL3SheetReference* reference, std::u16string* sheet);

    const TVL3FormulaTexts& texts;
    int16_t version;
    TVL3NameResolver resolver;
    const uint8_t* code = nullptr;
    int32_t length = 0;
    int32_t at = 0;
    int32_t column = 0, row = 0;
    std::u16string* out = nullptr;
    bool dropLastClose = false;
    bool calculation = false;
};
