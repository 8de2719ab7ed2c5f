// CTabSepTextDataInterface: the cells of a delimited text in a stream (tab-separated values, as
// another program copies a table), read by a component that takes tabular data (the chart).
// Each line is a row and each field a cell; a field that reads as a number, date or time
// becomes one, any other field (and every quoted one) a string. Reading forwards never scans
// the text again: the reader keeps where the current and the next field start.
#pragma once

#include "components/cell_data/cell_data_interface.h"

#include <cstdint>
#include <string>
#include <string_view>

class TStream;

constexpr uint32_t kCTabSepTextDataInterfaceClassTag = 0x0149B042;
constexpr char16_t kCellDataTab = u'\t';
constexpr char16_t kCellDataDoubleQuote = u'"';

class CTabSepTextDataInterface : public CCellDataInterface {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The stream is read from its start and must outlive the reader; its text is counted into
    // rows and columns now.
    CTabSepTextDataInterface(const CObject* owner, TStream* stream, char16_t quote,
                             char16_t separator);

    void GetSourceSize(int16_t* columns, int16_t* rows, int16_t* planes) override;
    bool GetCellValue(int16_t column, int16_t row, TValue* out) override;
    uint32_t GetTypeOfCell(int16_t column, int16_t row) override;
    // Moves the read position to the cell; false outside the grid. A line that ends before the
    // column leaves the position at an empty cell.
    virtual bool SetReadPos(int16_t column, int16_t row);
    // The cell at the read position and where it is, then the position moves on along the row
    // and to the next row; false once every cell was read.
    virtual bool GetValueAndForward(TValue* out, int16_t* column, int16_t* row);

private:
    void Rewind();

    TStream* stream; // not owned
    char16_t quote;
    char16_t separator;
    int16_t rows = 1;
    int16_t columns = 1;
    int16_t currentRow = 1;
    int16_t currentColumn = 1;
    int32_t fieldStart = 0;
    int32_t nextField = -1; // behind the field read last, -1 while not known
    bool lineEnded = false; // the field read last ended its line
};

// A plain text (the desktop clipboard's) made ready for the reader: every line end, CR LF, LF
// or CR, becomes the CR that ends a line of delimited text.
std::u16string TabSepLinesOf(std::u16string_view text);

// The cell type a reader answers for a cell's value: 0 for none, the number kind for integers,
// fixed and real numbers, the text kind for strings, else the value's own type.
uint32_t CellDataTypeOf(const TValue& value);
