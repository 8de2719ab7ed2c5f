// The stored record of a window's pane layout and scroll state: the number of column and row
// separators, the separators' positions as fractions of the extent, a scroll position per column
// and row and a zoom factor per pane. The split-panes container writes it into a view's
// flattened state; it comes back from saved documents, so reading it checks every count and
// size against the bytes that are there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class IVLUnknown;
struct TGUID;

namespace Sorvex {
class ITaggedAccess;
}

// The value type of the record and the key it is stored under.
constexpr uint32_t kTypeScrlPaneState = 0x112040;
constexpr uint32_t kElemScrlPaneState = 0x111817;
// A zoom factor of 1.0 in 16.16, and the largest stored zoom that reads as "none".
constexpr int32_t kPaneZoomOne = 0x10000;
constexpr int32_t kPaneZoomUnset = 5;

class TScrlPaneState {
public:
    // A record with `columns` column and `rows` row separators (both 0 to 127), zeroed.
    explicit TScrlPaneState(int32_t columns = 0, int32_t rows = 0);

    // The record read from stored bytes. Negative counts, a record that ends inside its
    // separator block and separators that are not in order inside the extent throw
    // kStatusBadParameter. A record shorter than its size keeps its separators and reads zero
    // scroll positions and zooms; bytes past its size are ignored.
    static TScrlPaneState FromStored(const uint8_t* data, size_t size);

    static uint32_t DataSize(int32_t columns, int32_t rows);
    uint32_t DataSize() const { return DataSize(columns, rows); }
    const std::vector<uint8_t>& Bytes() const { return bytes; }

    int32_t Columns() const { return columns; } // C, the column separators
    int32_t Rows() const { return rows; }       // R, the row separators

    // Separator n (1-based, from the first) of an axis (0 columns, 1 rows) as the stored 16-bit
    // fraction: the fraction of the extent is v * 4 / 65536.
    int16_t Separator(int32_t axis, int32_t n) const;
    void SetSeparator(int32_t axis, int32_t n, int16_t value);
    // The fraction of the extent that separator n of the axis stands at.
    double SeparatorFraction(int32_t axis, int32_t n) const;

    // C + 1 for axis flag 0, R + 1 otherwise.
    int32_t GetPaneCount(int32_t axisFlag) const;
    // Index from 1: the column's (flag 0) or the row's (flag 1) scroll position.
    int32_t GetScrollPosition(int32_t index, int32_t axisFlag) const;
    void SetScrollPosition(int32_t position, int32_t index, int32_t axisFlag);
    // One zoom factor for every pane.
    void SetZoom(int32_t zoom);
    // Zoom entry (a + C)(R + 1) - b; a stored value of 5 or less reads as 1.0.
    int32_t GetZoom(int32_t a, int32_t b) const;

    // The type manager of the record's values: swaps every separator, position and zoom for
    // the other byte order and behaves as the default manager of large values otherwise.
    static uint32_t TypeManager(int32_t operation, void* block);
    // Swaps the fields of a stored record in place; false when its counts do not fit `size`.
    static bool SwapFields(uint8_t* data, size_t size);

private:
    size_t PositionOffset(int32_t entry) const;
    size_t ZoomOffset(int32_t entry) const;
    int32_t ReadInt(size_t offset) const;
    void WriteInt(size_t offset, int32_t value);

    int32_t columns;
    int32_t rows;
    std::vector<uint8_t> bytes;
};

// The window state's pane record in `block` with every pane's zoom set: the record there, or
// a fresh one of one pane when it is missing or does not read.
void StorePaneZoom(Sorvex::ITaggedAccess* block, int32_t zoom);
// The zoom of the window state's pane record in `block`; false when there is none or it does
// not read (stored state is outside data).
bool ReadPaneZoom(Sorvex::ITaggedAccess* block, int32_t* zoom);
// A window's zoom (16.16) as the collection number that a view controller's zoom key answers,
// asked for as `iid`; null when no number can be made.
IVLUnknown* PaneZoomValue(int32_t zoom, const TGUID& iid);
