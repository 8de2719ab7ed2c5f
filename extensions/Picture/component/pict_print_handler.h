// CPPrintHandler: how a picture prints on its own, from its own window. The picture is cut into
// page tiles, as many across and down as its cropped size needs, neighbouring tiles sharing the
// print area's overlap; each page draws its tile through a temporary picture view.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "print/handlers/mivo_print_handler.h"

#include <cstdint>

class CPictContents;

constexpr uint32_t kCPPrintHandlerClassTag = 0x0171E842;

// The tiles a length needs on pages of `page` each (both 16.16): counted upwards, except that
// up to 327/65536 of a page beyond whole pages takes none more. A page of no size (no printer
// known) takes the whole length on one tile.
int32_t PictTileCount(Fixed length, Fixed page);
// The column and row (from 0) of page `page` (from 1) of `columns` × `rows` tiles; false for a
// page beyond them.
bool PictTileOfPage(int32_t page, int32_t columns, int32_t rows, int32_t* column, int32_t* row);

class CPPrintHandler : public CMivoPrHdl {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CPPrintHandler(CPictContents* picture);

    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // A real print run counts the tiles from the picture's cropped size and the printable size.
    void PreparePrint(uint16_t flags) override;
    // All pages: 1; a range is kept within the tiles (1 for the other kind of range).
    int32_t GetPageRangeInfo(TPageRangeInfo* info) override;
    // Prints the tile of the job's current page; false beyond the last tile.
    bool PrintAPage(uint16_t flags) override;
    // The picture's size, with a point more each way for the coordinate range.
    void GetCoordRange(TPoint* range, bool) override;
    void PageSize(int16_t page, TPoint* size) override;

    CPictContents* Picture() const;
    int32_t Columns() const { return columns; }
    int32_t Rows() const { return rows; }
    const TPoint& PrintSize() const { return printSize; }
    // The tiles of a printable size (what PreparePrint does with the size it fetched).
    void CountTiles(const TPoint& printable);

private:
    int32_t columns = 1;
    int32_t rows = 1;
    TPoint printSize;
};
