// The cells of one exported table: the spreadsheet's table writer builds them while it walks a
// sheet, flattens them into a temporary stream, reads them back in later passes and finally
// writes each as a cell of one HTML table. Each cell knows its flattened form and its markup;
// the borders of a sheet cell, and how they split and merge between neighbouring cells, belong
// to `TSpCell`.
//
// The flattened form is read back from a file: `ReadTableCell` makes only the kinds it knows,
// every read checks that the stream holds its bytes (a cut stream throws the stream's error)
// and a flag byte other than 0 or 1 is refused.
#pragma once

#include <cstdint>

class CFillStyle;
class CLineStyle;
class TStream;

// The kinds of the flattened cells.
enum : uint32_t {
    kTableCellPlain = 0,
    kTableCellHeader = 1,
    kTableCellRowStart = 2,
    kTableCellSheet = 3,
    kTableCellUnion = 4
};

// Line kinds of a cell border.
enum : int32_t { kCellLinePlain = 0, kCellLineGrid = 1, kCellLineDashed = 2 };

// One side of a sheet cell. Colour 0 is no border.
struct TCellBorder {
    int16_t innerWidth = 0;      // pixels drawn inside this cell
    int16_t outerWidth = 0;      // pixels that fall into the neighbouring cell
    uint32_t color = 0;          // 0xAARRGGBB
    uint32_t neighbourColor = 0; // what this border hands to the neighbour's border
    int32_t lineKind = kCellLinePlain;

    void Clear() { *this = TCellBorder(); }
    bool operator==(const TCellBorder& other) const = default;
};

// What a cell border takes of a line style, read once (`FromStyle`), so that the border
// arithmetic stands apart from the style list.
struct TCellLine {
    bool present = false;       // a style that is given, not transparent and prints
    uint32_t color = 0;         // its ink, 0xAARRGGBB
    bool pixelWidth = false;    // the width is the one-pixel enumeration
    int32_t width = 0;          // 16.16, before scaling
    uint32_t framePosition = 0; // inside, outside or any other (centred)
    int32_t firstDashCount = 0; // above 1: dashed

    static TCellLine FromStyle(CLineStyle* style);
};

// What a cell's background takes of a fill style, read once (`FromStyle`).
struct TCellFill {
    bool complex = false; // a pattern or gradient: no colour of its own
    uint32_t color = 0;   // 0xAARRGGBB, 0 none

    // None without a style, for a transparent or non-printing one.
    static TCellFill FromStyle(CFillStyle* style);
};

class TTableCell {
public:
    TTableCell() = default;
    TTableCell(const TTableCell&) = delete;
    TTableCell& operator=(const TTableCell&) = delete;

    int32_t AddRef() { return ++refCount; }
    // The release that finds the count at 1 deletes the cell and answers 0.
    int32_t Release();
    uint32_t Kind() const { return kind; }

    virtual bool StartsRow() const { return false; }
    virtual void Flatten(TStream* stream) const;
    // Reads the cell's own fields; a kind other than the cell's is refused.
    virtual void Unflatten(TStream* stream);
    virtual void WriteOpenTag(TStream* stream);
    virtual void WriteCloseTag(TStream* stream);
    // The open tag ended at once, then the close tag.
    void WriteEmpty(TStream* stream);

protected:
    explicit TTableCell(uint32_t kind) : kind(kind) {}
    virtual ~TTableCell() = default;

private:
    int32_t refCount = 1;
    uint32_t kind = kTableCellPlain;
};

class TTableHeaderCell final : public TTableCell {
public:
    TTableHeaderCell(int16_t width, bool headerRow);
    explicit TTableHeaderCell(TStream* stream);
    bool StartsRow() const override { return headerRow; }
    void Flatten(TStream* stream) const override;
    void Unflatten(TStream* stream) override;
    void WriteOpenTag(TStream* stream) override;
    void WriteCloseTag(TStream* stream) override;
    int16_t Width() const { return width; }

private:
    bool headerRow = false;
    int16_t width = 0;
};

class TRowStartCell final : public TTableCell {
public:
    explicit TRowStartCell(int16_t height);
    explicit TRowStartCell(TStream* stream);
    bool StartsRow() const override { return true; }
    void Flatten(TStream* stream) const override;
    void Unflatten(TStream* stream) override;
    void WriteOpenTag(TStream* stream) override;
    int16_t Height() const { return height; }

private:
    int16_t height = 0;
};

class TSpCell : public TTableCell {
public:
    // The background of the fill style: none without one, for a transparent or non-printing
    // one; a pattern or gradient marks the background complex and gives no colour; any other
    // fill its ink.
    TSpCell(int16_t column, int16_t row, CFillStyle* fill);
    TSpCell(int16_t column, int16_t row, const TCellFill& fill);
    explicit TSpCell(TStream* stream);
    void Flatten(TStream* stream) const override;
    void Unflatten(TStream* stream) override;
    // The td tag with the class of the cell's box and, for a translucent background, the id
    // of its colour image; the tag is left open for the table writer.
    void WriteOpenTag(TStream* stream) override;

    int16_t Column() const { return column; }
    int16_t Row() const { return row; }
    bool ComplexBackground() const { return complexBackground; }
    uint32_t Background() const { return background; }
    void SetBackground(uint32_t color) { background = color; }
    TCellBorder& Border(int side) { return borders[side]; }
    const TCellBorder& Border(int side) const { return borders[side]; }

    // A border from a line: cleared when there is none; colour and neighbour colour from its
    // ink (a translucent one adds note 3); the width scaled (16.16), at least one pixel, split
    // inside, outside, or centred with the larger half inside on the first side.
    static void SetFromLineStyle(TCellBorder* border, const TCellLine& line, int32_t scale,
                                 bool firstSide);
    static void SetFromLineStyle(TCellBorder* border, CLineStyle* style, int32_t scale,
                                 bool firstSide);
    // What a neighbour hands over: the same colour keeps the larger width, another colour wins
    // only when wider.
    static void TakeNeighbour(TCellBorder* border, uint32_t color, int32_t width);
    static void MergeWithNeighbour(TCellBorder* a, TCellBorder* b);
    // Grid lines first, then each given line replaces its side; the last column or row puts
    // the larger half of a centred right or bottom line inside the cell.
    void SetBorders(const TCellLine lines[4], bool lastColumn, bool lastRow,
                    int32_t horizontalScale, int32_t verticalScale, bool horizontalGrid,
                    bool verticalGrid);
    void SetBorders(CLineStyle* left, CLineStyle* top, CLineStyle* right, CLineStyle* bottom,
                    bool lastColumn, bool lastRow, int32_t horizontalScale, int32_t verticalScale,
                    bool horizontalGrid, bool verticalGrid);
    // Merges this cell's left and top borders with the facing borders of its neighbours.
    void MergeEdges(TSpCell* left, TSpCell* above);

protected:
    TSpCell(uint32_t kind, int16_t column, int16_t row);
    void FlattenSheetFields(TStream* stream) const;
    void UnflattenSheetFields(TStream* stream);

private:
    int16_t column = 0;
    int16_t row = 0;
    bool complexBackground = false;
    uint32_t background = 0;
    TCellBorder borders[4]; // left, top, right, bottom
};

class TSpUnionCell final : public TSpCell {
public:
    TSpUnionCell(int16_t endColumn, int16_t endRow, int16_t column, int16_t row, int16_t columnSpan,
                 int16_t rowSpan, uint32_t background);
    void Flatten(TStream* stream) const override;
    void Unflatten(TStream* stream) override;
    void WriteOpenTag(TStream* stream) override;
    // The union's border on a side takes the colour and inner width of a covered cell's.
    void TakeOuterBorder(const TSpCell& cell, int side);

    int16_t EndColumn() const { return endColumn; }
    int16_t EndRow() const { return endRow; }
    int16_t ColumnSpan() const { return columnSpan; }
    int16_t RowSpan() const { return rowSpan; }

private:
    int16_t endColumn = 0;
    int16_t endRow = 0;
    int16_t columnSpan = 0;
    int16_t rowSpan = 0;
};

// The cell at the stream's position (one reference), made by its kind; null for a kind that
// is not a header, row-start or sheet cell, with the position left at the kind.
TTableCell* ReadTableCell(TStream* stream);
