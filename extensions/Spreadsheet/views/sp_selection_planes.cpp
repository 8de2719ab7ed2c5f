// The selection moved to another plane of its sheet, as the plane shown changes or planes are
// made and removed.
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/views/sp_selection.h"

int32_t CSpSelection::SelectPlane(int16_t plane) {
    CSpContents* sheet = Sheet();
    if (!sheet || plane < 1 || plane > sheet->PlaneCount()) return kStatusSpBadAddress;
    for (int32_t i = 1; i <= ranges.Count(); ++i) {
        T3DRange r = ranges.At(i - 1);
        r.planeStart = plane;
        r.planeEnd = static_cast<int16_t>(plane + 1);
        ranges.SetAt(i - 1, r);
    }
    T3DCoords cell = editCell;
    cell.plane = plane;
    SetEditCellCoords(cell);
    return 0;
}
