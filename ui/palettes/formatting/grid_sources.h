// The grid sources of the formatting palette and menus: the colours, line dashes and 8 x 8 fill
// patterns that a grid view or a grid menu offers as small cells. Each reads its fixed list from
// a resource of the main program ('CPal', 'DSh#', 'PAT#' 3000), draws an entry or any value of
// its kind into a cell, finds the entry that equals a value and hands out an entry's value.
#pragma once

#include "components/commands/command_interfaces.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/resource_spec.h"
#include "graphics/values/colour.h"
#include "graphics/values/style.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kResTypeColorPalette = ResType("CPal");
constexpr uint32_t kResTypePatternList = ResType("PAT#");
constexpr uint32_t kResTypeDashList = ResType("DSh#");
// The program's lists.
constexpr int16_t kStandardGridList = 3000;
// The value types the grids read and give: a colour, an 8 x 8 pattern, a dash record.
constexpr uint32_t kTypeGridColor = 0x84040;
constexpr uint32_t kTypeGridPattern = 0xB0040;
constexpr uint32_t kTypeGridDash = 0xB0840;
// The properties a choice of each grid sets (as the palettes and menus name them).
constexpr uint32_t kPropGridColorChoice = 0x145F81A;
constexpr uint32_t kPropGridPatternChoice = 0x148D81A;
constexpr uint32_t kPropGridDashChoice = 0x148F01A;
// The most entries a list resource may hold, and the most segments of a dash.
constexpr int32_t kMaxGridEntries = 1024;
constexpr int16_t kMaxDashSegments = 64;

// Colours: 10 x 10 cells, 18 to a menu row, each cell framed.
class TColorGrid final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ISorvexGridUI>> {
public:
    // A null specification (or a missing resource) makes an empty grid.
    explicit TColorGrid(const TResSpec* spec);
    // From the bytes of such a resource (checked against their size).
    explicit TColorGrid(const std::vector<uint8_t>& bytes) { Read(bytes); }

    int32_t Count() override { return static_cast<int32_t>(colors.size()); }
    int16_t ColumnCount(bool forMenu) override { return forMenu ? 18 : -18; }
    void GetCellSize(int32_t kind, ::TPoint* size) override;
    int32_t FramesCells(int32_t) override { return 1; }
    void DrawItem(int32_t index, int32_t kind, int32_t option, const ::TRect* cell,
                  IFocus* focus) override;
    void DrawValue(const TValue* value, int32_t kind, int32_t option, const ::TRect* cell,
                   IFocus* focus) override;
    int32_t GetIndex(const TValue* value) override;
    void GetValue(int32_t index, TValue* out) override;
    void MakeItemShape(int32_t index, RShape* out, const ::TRect* cell) override;
    void MakeValueShape(const TValue* value, RShape* out, const ::TRect* cell) override;

    // Entry `index` (1-based); the zero colour outside the list.
    TDirectColor ColorAt(int32_t index) const;

private:
    void Read(const std::vector<uint8_t>& bytes);
    std::vector<TDirectColor> colors;
};

// Fill patterns: 17 x 17 cells, 8 to a row, each cell framed.
class TPatternGrid final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ISorvexGridUI>> {
public:
    explicit TPatternGrid(const TResSpec* spec);
    // From the bytes of such a resource (checked against their size).
    explicit TPatternGrid(const std::vector<uint8_t>& bytes) { Read(bytes); }

    int32_t Count() override { return static_cast<int32_t>(patterns.size()); }
    int16_t ColumnCount(bool) override { return 8; }
    void GetCellSize(int32_t kind, ::TPoint* size) override;
    int32_t FramesCells(int32_t) override { return 1; }
    void DrawItem(int32_t index, int32_t kind, int32_t option, const ::TRect* cell,
                  IFocus* focus) override;
    void DrawValue(const TValue* value, int32_t kind, int32_t option, const ::TRect* cell,
                   IFocus* focus) override;
    int32_t GetIndex(const TValue* value) override;
    void GetValue(int32_t index, TValue* out) override;
    void MakeItemShape(int32_t index, RShape* out, const ::TRect* cell) override;
    void MakeValueShape(const TValue* value, RShape* out, const ::TRect* cell) override;

    T8Pattern PatternAt(int32_t index) const;

private:
    void Read(const std::vector<uint8_t>& bytes);
    std::vector<T8Pattern> patterns;
};

// Line dashes: 144 x 5 cells in one column; entry 1 is the solid line, entry i the resource's
// record i - 1 (a 16-bit segment count and that many 16.16 lengths).
class TDashGrid final : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::ISorvexGridUI>> {
public:
    explicit TDashGrid(const TResSpec* spec);
    // From the bytes of such a resource (checked against their size).
    explicit TDashGrid(const std::vector<uint8_t>& bytes) { Read(bytes); }

    int32_t Count() override { return static_cast<int32_t>(dashes.size()) + 1; }
    int16_t ColumnCount(bool forMenu) override { return forMenu ? 1 : -1; }
    void GetCellSize(int32_t kind, ::TPoint* size) override;
    int32_t FramesCells(int32_t) override { return 0; }
    void DrawItem(int32_t index, int32_t kind, int32_t option, const ::TRect* cell,
                  IFocus* focus) override;
    void DrawValue(const TValue* value, int32_t kind, int32_t option, const ::TRect* cell,
                   IFocus* focus) override;
    int32_t GetIndex(const TValue* value) override;
    void GetValue(int32_t index, TValue* out) override;
    void MakeItemShape(int32_t index, RShape* out, const ::TRect* cell) override;
    void MakeValueShape(const TValue* value, RShape* out, const ::TRect* cell) override;

    // The bytes of entry `index`'s record (the empty record for the solid line).
    std::vector<uint8_t> RecordAt(int32_t index) const;
    // The line a cell shows: 2 pixels in from both edges, across the cell's middle.
    static void CellLine(const ::TRect& cell, TLine* out);

private:
    void Read(const std::vector<uint8_t>& bytes);
    std::vector<std::vector<uint8_t>> dashes; // the resource's records, in order
};

// A colour cell: the cell's rectangle painted in the colour (as a shape, or drawn at once).
void ColorCellShape(const ::TRect& cell, const TColor& color, RShape* out);
void FillColorCell(IFocus* focus, const ::TRect& cell, const TColor& color);

// The application's colour grid, made on first use and kept (one reference for the caller);
// ReleaseColorGrid lets the kept one go when the application ends.
Sorvex::ISorvexGridUI* AcquireColorGrid();
void ReleaseColorGrid();
