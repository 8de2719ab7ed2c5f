// CGridBagLayout: places the sub-views of a container in a grid of rows and columns. Each
// sub-view has a constraint entry (its cell, spans, weights, insets, padding, fill and anchor);
// column widths and row heights follow from the sub-views' desired sizes and the spare room is
// shared out by weight. The whole pass runs in LayoutSelf, in 16.16, and moves the sub-views
// through the layouter of the pass.
//
// The entries come from a template as a block of 26-byte records (little-endian): view id (32;
// 0 none, else the number of the view among the objects of the template), column, row, column
// span, row span (signed 8 each), horizontal and vertical weight (16), left, top, right and
// bottom inset, horizontal and vertical padding (16 each, whole units), anchor (8), flags (8).
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "ui/views/layout/layout.h"

#include <cstdint>
#include <vector>

class TRecord;
class TValue;
struct TResSpec;
namespace Sorvex {
class IConstructor;
}

constexpr uint32_t kCGridBagLayoutClassTag = 0x1B3842;

// Constructor parameters beside the owner (0x3C037) and the resource specification (0x6D81A).
constexpr uint32_t kElemGridBagWrapCount = 0x1B381A;
constexpr uint32_t kElemGridBagMask = 0x1B3817;
constexpr uint32_t kElemLayoutEntries = 0x6D82A;

// Elements of the construction record that the mask selects for the default entry.
constexpr uint32_t kElemGridBagColumnSpan = 0x1B404A;
constexpr uint32_t kElemGridBagRowSpan = 0x1B405A;
constexpr uint32_t kElemGridBagWeightX = 0x1B406A;
constexpr uint32_t kElemGridBagWeightY = 0x1B407A;
constexpr uint32_t kElemGridBagLeftInset = 0x1B408A;
constexpr uint32_t kElemGridBagTopInset = 0x1B409A;
constexpr uint32_t kElemGridBagRightInset = 0x1B40AA;
constexpr uint32_t kElemGridBagBottomInset = 0x1B40BA;
constexpr uint32_t kElemGridBagPadX = 0x1B40CA;
constexpr uint32_t kElemGridBagPadY = 0x1B40DA;
constexpr uint32_t kElemGridBagAnchor = 0x1B40EA;
constexpr uint32_t kElemGridBagFlags = 0x1B40FA;

// The size of one stored entry.
constexpr int32_t kGridBagEntrySize = 26;
// Grid positions are signed bytes: at most this many columns and rows.
constexpr int32_t kGridBagMaxCells = 128;
// The re-measuring of views whose size hangs on the other axis ends after this many rounds.
constexpr int32_t kGridBagRounds = 20;

// Anchors of an entry; any other value is the top left.
enum : uint8_t {
    kGridBagCenter = 0,
    kGridBagTop = 1,
    kGridBagTopRight = 2,
    kGridBagRight = 3,
    kGridBagBottomRight = 4,
    kGridBagBottom = 5,
    kGridBagBottomLeft = 6,
    kGridBagLeft = 7,
};
// Flags of an entry.
constexpr uint8_t kGridBagFillX = 0x01;
constexpr uint8_t kGridBagFillY = 0x02;
constexpr uint8_t kGridBagWidthFollowsCell = 0x04;  // the height is measured for the cell's width
constexpr uint8_t kGridBagHeightFollowsCell = 0x08; // the width is measured for the cell's height
// A relative position; a span of 0 reaches the end of the row, -1 the last column but one.
constexpr int8_t kGridBagRelative = -1;

struct TGridBagEntry {
    CView* view = nullptr; // the sub-view it belongs to (not counted), null for none
    int8_t column = kGridBagRelative;
    int8_t row = kGridBagRelative;
    int8_t columnSpan = 1;
    int8_t rowSpan = 1;
    int16_t weightX = 0;
    int16_t weightY = 0;
    int16_t leftInset = 0;
    int16_t topInset = 0;
    int16_t rightInset = 0;
    int16_t bottomInset = 0;
    int16_t padX = 0;
    int16_t padY = 0;
    uint8_t anchor = kGridBagCenter;
    uint8_t flags = 0;
};

class CGridBagLayout : public CLayout {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // Without resource specification the default entry takes the built-in defaults (relative,
    // spans 1, weights 100); with one it starts cleared. The mask's bits take default-entry
    // fields from the construction record; `data` (may be null) holds the stored entries,
    // whose view ids the template constructor's objects resolve.
    CGridBagLayout(const CObject* owner, int8_t wrapCount, const TResSpec* spec, uint16_t mask,
                   const TValue* data, TRecord* defaults, Sorvex::IConstructor* context);

    void LayoutSelf(CView* container, TLayoutPB* request) override;

    const TGridBagEntry& DefaultEntry() const { return defaultEntry; }
    int8_t WrapCount() const { return wrapCount; }
    const std::vector<TGridBagEntry>& Entries() const { return entries; }
    // Replaces the entries (the views not counted) and the default entry.
    void SetEntries(const std::vector<TGridBagEntry>& list) { entries = list; }
    void SetDefaultEntry(const TGridBagEntry& entry) { defaultEntry = entry; }
    void SetWrapCount(int8_t count) { wrapCount = count; }

    static TGridBagEntry BuiltInDefaults();

private:
    TGridBagEntry defaultEntry;
    int8_t wrapCount = 0;
    std::vector<TGridBagEntry> entries;
};
