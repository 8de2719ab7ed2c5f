// XGSymbolGrid: the grid of choices that offers every data-point symbol in each of its four
// sizes, one row of four cells a symbol, through the framework's grid interface. Cell n
// (from 1) is symbol (n - 1) / 4 + 1 in the ((n - 1) mod 4)-th size, the number that the
// series' combined symbol property reads and writes.
#pragma once

#include "components/commands/command_interfaces.h"

#include <cstdint>

class CGContents;

// Four sizes per symbol, cells of 16 points.
constexpr int16_t kCgSymbolGridColumns = 4;
constexpr int32_t kCgSymbolGridCell = 16 << 16;
// The type of a grid cell's value.
constexpr uint32_t kTypeCgSymbolCell = 0x45080;

// The symbol kind and size bits of a cell (false outside the grid).
bool CgSymbolOfCell(int32_t cell, int16_t* kind, uint16_t* sizeBits);

class XGSymbolGrid final : public Sorvex::ISorvexGridUI {
public:
    // The colours come from the chart's default symbol colours; the contents is not held
    // (the grid's list provider lives no longer than the chart's selection).
    explicit XGSymbolGrid(CGContents* contents);
    XGSymbolGrid(const XGSymbolGrid&) = delete;
    XGSymbolGrid& operator=(const XGSymbolGrid&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++references; }
    int32_t Release() override;

    int32_t Count() override { return itemCount; }
    int16_t ColumnCount(bool forMenu) override;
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

private:
    ~XGSymbolGrid() = default;

    int32_t references = 1;
    int16_t itemCount;
    CGContents* contents; // not held
    int16_t foreColour;
    int16_t backColour;
};
