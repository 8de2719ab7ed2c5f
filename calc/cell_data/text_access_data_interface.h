// CTextAccessDataInterface: the cells of a delimited text that a text access gives (the text of
// a text component handed to a chart): each paragraph a row, each field between separators a
// cell. The text is read run by run once, when the reader is made; cells are then found in the
// characters kept, moving on from the last one read, so reading forwards never scans the text
// again.
#pragma once

#include "components/cell_data/cell_data_interface.h"

#include <cstdint>
#include <string>

class CTextAccess;
class ISorvexTextAccess;

constexpr uint32_t kCTextAccessDataInterfaceClassTag = 0x014AB842;
// What a chart takes a text with: fields between tabs, a field quoted with apostrophes.
constexpr char16_t kTextCellQuote = 39;
constexpr char16_t kTextCellSeparator = 9;
// A field longer than this is taken as a string without reading a number from it.
constexpr int32_t kTextCellMostParsed = 250;

// What SkipField answers: the buffer ended inside the field (or held none), the field ended at
// a separator, the field ended its line.
constexpr int kTextFieldOpen = 0;
constexpr int kTextFieldSeparated = 1;
constexpr int kTextFieldEndsLine = 2;

class CTextAccessDataInterface : public CCellDataInterface {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The access is read now (and kept, with a reference, while the reader lives).
    CTextAccessDataInterface(const CObject* owner, CTextAccess* access, char16_t quote,
                             char16_t separator);
    CTextAccessDataInterface(const CObject* owner, ISorvexTextAccess* access, char16_t quote,
                             char16_t separator);
    ~CTextAccessDataInterface() override;

    void GetSourceSize(int16_t* columns, int16_t* rows, int16_t* planes) override;
    bool GetCellValue(int16_t column, int16_t row, TValue* out) override;
    uint32_t GetTypeOfCell(int16_t column, int16_t row) override;
    // False outside the grid and for a column that the row does not reach.
    virtual bool SetReadPos(int16_t column, int16_t row);
    // The cell at the sequential position and where it is; the position then moves along the
    // row and on to the next; false once every cell was read.
    virtual bool GetValueAndForward(TValue* out, int16_t* column, int16_t* row);

    // Moves *q over white space (a tab is none with noTab; a line end is never white space);
    // true when a character other than white space and 0xFFFF stands before the end.
    static bool SkipWhiteSpaceInBuffer(const char16_t* chars, int32_t count, int32_t* q,
                                       bool noTab);
    // Moves *q over one field: kTextFieldSeparated, kTextFieldEndsLine, or kTextFieldOpen when
    // the buffer ends first. *quoted tells whether the field ended right after a closing quote.
    static int SkipField(const char16_t* chars, int32_t count, int32_t* q, char16_t quote,
                         char16_t separator, bool* quoted);

private:
    void ReadText();
    void ReadTextOrLetGo();
    bool NextTextRun();
    void CalcSourceSize();

    CTextAccess* access = nullptr;     // counted
    ISorvexTextAccess* face = nullptr; // counted
    char16_t quote;
    char16_t separator;
    int16_t rows = 1;
    int16_t columns = 1;
    int16_t currentRow = 1;
    int16_t currentColumn = 1;
    int32_t fieldStart = 0;
    int16_t sequentialColumn = -1;
    int16_t sequentialRow = 1;
    std::u16string runBuffer; // the current run
    std::u16string text;      // every run's characters, in order
};
