/*
 * Reads colours, eight-byte patterns and line dashes from list resources and serves them as the
 * cells of a grid: it draws them, turns a cell into a value and finds the cell of a value. Each
 * grid loads its list in its constructor and then answers from its own copy. Cells count from 1,
 * and GetIndex answers 0 when the value matches none. The dash grid puts a solid line in cell 1,
 * ahead of the records of its list. One colour grid is shared by the program, made at the first
 * AcquireColorGrid and let go by ReleaseColorGrid.
 */
#include "ui/palettes/formatting/grid_sources.h"

#include "core/kernel/exception.h"
#include "core/kernel/item_bytes.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"

#include <cstring>

namespace {

// The size of one colour both in the list resource and in a grid colour value; entries are copied
// byte for byte, so the colour type in memory must keep the same layout.
constexpr int32_t kColorBytes = 10;
constexpr int32_t kPatternBytes = 8;
// The lists, and each dash record in them, start with a 16-bit count, read in the machine's byte
// order.
constexpr int32_t kCountBytes = 2;
// The cell sizes, in pixels.
constexpr int32_t kColorCell = 10;
constexpr int32_t kPatternCell = 17;
constexpr int32_t kDashCellWidth = 144;
constexpr int32_t kDashCellHeight = 5;
constexpr Fixed kDashLineWidth = IntToFixed(2);
constexpr Fixed kDashInset = IntToFixed(2);
// The colour of a value that gives none: the kind of the program's white ink.
constexpr int16_t kColorKindWhite = 50;

// The resource's bytes; none when there is no such resource.
std::vector<uint8_t> ResourceBytes(uint32_t type, const TResSpec* spec) {
    if (!spec || spec->id == 0) return {};
    RItem item;
    if (spec->file)
        item = RItem(type, spec->id, spec->file);
    else
        item = RItem(type, spec->id, spec->domain);
    return item.IsEmpty() ? std::vector<uint8_t>() : ItemBytes(item);
}

// The list's count, held to what the bytes can hold: a damaged count takes the whole entries
// that are there.
int32_t EntryCount(const std::vector<uint8_t>& bytes, int32_t entryBytes) {
    if (bytes.size() < kCountBytes) return 0;
    int16_t count = 0;
    std::memcpy(&count, bytes.data(), kCountBytes);
    if (count <= 0) return 0;
    // Whole entries only: 35 bytes of ten-byte colours leave 33 after the count, room for 3, so a
    // count of 5 is cut to 3. The result is capped at kMaxGridEntries too.
    const auto room = static_cast<int32_t>((bytes.size() - kCountBytes) / entryBytes);
    return std::min({static_cast<int32_t>(count), room, kMaxGridEntries});
}

// The value promoted to `type` (the caller's), or null when it cannot be.
TValue* PromotedOrNull(const TValue* value, uint32_t type) {
    if (!value || value->IsEmpty()) return nullptr;
    try {
        // A value of the right type is copied, so the caller owns the answer in either case and
        // can release it without knowing which way it came.
        TValue* promoted = value->Type() == type ? new TValue(*value) : value->Promote(type);
        if (promoted && promoted->Type() == type) return promoted;
        if (promoted) promoted->Release();
    } catch (CException* e) {
        e->Release();
    }
    return nullptr;
}

// The bytes a data value holds, when it holds at least `least`.
const uint8_t* DataOf(const TValue* value, int32_t least) {
    // The payload holds the address of the bytes; the pointer answered leads into the value, so
    // the value must outlive its use.
    if (!value || value->size < least || value->payload == 0) return nullptr;
    return reinterpret_cast<const uint8_t*>(value->payload);
}

void PaintPattern(IFocus* focus, const ::TRect& cell, const T8Pattern& pattern) {
    ::TRect r = cell;
    RShape shape(kShapeRect, &r, kShapeCopy);
    shape.SetFill(kFillPaint);
    RStyle style;
    style.Set8Pattern(&pattern);
    shape.SetStyle(style.Record());
    focus->DrawShape(shape);
}

// The cell's line drawn with the dash (solid without one) and a width of 2 pixels.
RShape DashLine(const ::TRect& cell, const std::vector<uint8_t>& record) {
    TLine line{};
    TDashGrid::CellLine(cell, &line);
    RShape shape(&line, kShapeCopy);
    shape.SetFill(kFillOpenFrame);
    RStyle style;
    style.SetPixelLineWidth(kDashLineWidth);
    int16_t count = 0;
    // Two checks come before the bytes are read as a dash record: a count above zero, and a record
    // at least as long as that count calls for. Otherwise the style gets no dash.
    if (record.size() >= kCountBytes) std::memcpy(&count, record.data(), kCountBytes);
    if (count > 0 && TDashRecord::ByteSize(count) <= static_cast<int32_t>(record.size()))
        style.SetDash(reinterpret_cast<const TDashRecord*>(record.data()));
    shape.SetStyle(style.Record());
    return shape;
}

// A dash value's record bytes; the empty record when the value has none.
std::vector<uint8_t> DashOf(const TValue* value) {
    // Two zero bytes, a count of 0, are the record of a solid line.
    std::vector<uint8_t> empty(kCountBytes, 0);
    TempRef<TValue> dash(PromotedOrNull(value, kTypeGridDash));
    const uint8_t* bytes = DataOf(dash.Get(), kCountBytes);
    if (!bytes) return empty;
    int16_t count = 0;
    std::memcpy(&count, bytes, kCountBytes);
    if (count < 1) return empty;
    const int32_t size = TDashRecord::ByteSize(count);
    if (size > dash->size) return empty;
    // Copied out because the promoted value is released when this function returns.
    return std::vector<uint8_t>(bytes, bytes + size);
}

// The application's colour grid (counted); the holder lets it go when the program ends. The
// grid holds only its own memory, so the order of the program's last destructors is no matter.
struct TColorGridHolder {
    Sorvex::ISorvexGridUI* grid = nullptr;
    ~TColorGridHolder() { ReleaseColorGrid(); }
};
TColorGridHolder sColorGrid;

} // namespace

void ColorCellShape(const ::TRect& cell, const TColor& color, RShape* out) {
    ::TRect r = cell;
    *out = RShape(kShapeRect, &r, kShapeCopy);
    out->SetFill(kFillPaint);
    const RInk ink(color);
    // With no ink record the shape keeps the ink it was made with.
    if (ink.Record()) out->SetInk(ink.Record());
}

void FillColorCell(IFocus* focus, const ::TRect& cell, const TColor& color) {
    RShape shape;
    ColorCellShape(cell, color, &shape);
    focus->DrawShape(shape);
}

// ---- TColorGrid ----

TColorGrid::TColorGrid(const TResSpec* spec) {
    Read(ResourceBytes(kResTypeColorPalette, spec));
}

void TColorGrid::Read(const std::vector<uint8_t>& bytes) {
    const int32_t n = EntryCount(bytes, kColorBytes);
    colors.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        std::memcpy(&colors[static_cast<size_t>(i)], bytes.data() + kCountBytes + kColorBytes * i,
                    kColorBytes);
}

// An index outside the list gives TDirectColor(0, 0), so GetValue and MakeItemShape still have a
// colour to answer with; DrawItem checks first and draws nothing.
TDirectColor TColorGrid::ColorAt(int32_t index) const {
    if (index < 1 || index > static_cast<int32_t>(colors.size())) return TDirectColor(0, 0);
    return colors[static_cast<size_t>(index - 1)];
}

void TColorGrid::GetCellSize(int32_t, ::TPoint* size) {
    if (size) *size = ::TPoint(IntToFixed(kColorCell), IntToFixed(kColorCell));
}

void TColorGrid::DrawItem(int32_t index, int32_t, int32_t, const ::TRect* cell, IFocus* focus) {
    if (!cell || !focus || index < 1 || index > Count()) return;
    FillColorCell(focus, *cell, ColorAt(index));
}

void TColorGrid::DrawValue(const TValue* value, int32_t, int32_t, const ::TRect* cell,
                           IFocus* focus) {
    if (!cell || !focus) return;
    // Stays in use when the value is missing, does not promote to a grid colour or is too short.
    TDirectColor color(kColorKindWhite, 0);
    TempRef<TValue> promoted(PromotedOrNull(value, kTypeGridColor));
    if (const uint8_t* bytes = DataOf(promoted.Get(), kColorBytes))
        std::memcpy(&color, bytes, kColorBytes);
    FillColorCell(focus, *cell, color);
}

// Compares after promotion, so a value of another type that promotes to a listed colour is found
// too. When the list has a colour twice, the first cell wins.
int32_t TColorGrid::GetIndex(const TValue* value) {
    TempRef<TValue> promoted(PromotedOrNull(value, kTypeGridColor));
    const uint8_t* bytes = DataOf(promoted.Get(), kColorBytes);
    if (!bytes) return 0;
    TColor wanted;
    std::memcpy(&wanted, bytes, kColorBytes);
    for (size_t i = 0; i < colors.size(); ++i)
        if (colors[i] == wanted) return static_cast<int32_t>(i + 1);
    return 0;
}

void TColorGrid::GetValue(int32_t index, TValue* out) {
    if (!out) return;
    const TDirectColor color = ColorAt(index);
    out->AddToList(kTypeGridColor, &color, kColorBytes, false, true);
}

void TColorGrid::MakeItemShape(int32_t index, RShape* out, const ::TRect* cell) {
    if (!out || !cell) return;
    ColorCellShape(*cell, ColorAt(index), out);
}

void TColorGrid::MakeValueShape(const TValue* value, RShape* out, const ::TRect* cell) {
    if (!out || !cell) return;
    TDirectColor color(0, 0);
    // Takes the value as it is, with no promotion: one of another type leaves the colour at (0,
    // 0), where DrawValue would try to promote it and fall back on white.
    if (value && value->Type() == kTypeGridColor)
        if (const uint8_t* bytes = DataOf(value, kColorBytes))
            std::memcpy(&color, bytes, kColorBytes);
    ColorCellShape(*cell, color, out);
}

// ---- TPatternGrid ----

TPatternGrid::TPatternGrid(const TResSpec* spec) {
    Read(ResourceBytes(kResTypePatternList, spec));
}

void TPatternGrid::Read(const std::vector<uint8_t>& bytes) {
    const int32_t n = EntryCount(bytes, kPatternBytes);
    patterns.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        std::memcpy(patterns[static_cast<size_t>(i)].rows,
                    bytes.data() + kCountBytes + kPatternBytes * i, kPatternBytes);
}

// Outside the list the answer is a pattern of eight zero bytes.
T8Pattern TPatternGrid::PatternAt(int32_t index) const {
    if (index < 1 || index > static_cast<int32_t>(patterns.size())) return T8Pattern{};
    return patterns[static_cast<size_t>(index - 1)];
}

void TPatternGrid::GetCellSize(int32_t, ::TPoint* size) {
    if (size) *size = ::TPoint(IntToFixed(kPatternCell), IntToFixed(kPatternCell));
}

void TPatternGrid::DrawItem(int32_t index, int32_t, int32_t, const ::TRect* cell, IFocus* focus) {
    if (!cell || !focus || index < 1 || index > Count()) return;
    PaintPattern(focus, *cell, PatternAt(index));
}

void TPatternGrid::DrawValue(const TValue* value, int32_t, int32_t, const ::TRect* cell,
                             IFocus* focus) {
    if (!cell || !focus) return;
    T8Pattern pattern{};
    TempRef<TValue> promoted(PromotedOrNull(value, kTypeGridPattern));
    if (const uint8_t* bytes = DataOf(promoted.Get(), kPatternBytes))
        std::memcpy(pattern.rows, bytes, kPatternBytes);
    PaintPattern(focus, *cell, pattern);
}

// Patterns match only when all eight bytes are equal; the same picture shifted by a row counts as
// another pattern.
int32_t TPatternGrid::GetIndex(const TValue* value) {
    TempRef<TValue> promoted(PromotedOrNull(value, kTypeGridPattern));
    const uint8_t* bytes = DataOf(promoted.Get(), kPatternBytes);
    if (!bytes) return 0;
    for (size_t i = 0; i < patterns.size(); ++i)
        if (std::memcmp(patterns[i].rows, bytes, kPatternBytes) == 0)
            return static_cast<int32_t>(i + 1);
    return 0;
}

void TPatternGrid::GetValue(int32_t index, TValue* out) {
    if (!out) return;
    const T8Pattern pattern = PatternAt(index);
    out->AddToList(kTypeGridPattern, pattern.rows, kPatternBytes, false, true);
}

void TPatternGrid::MakeItemShape(int32_t index, RShape* out, const ::TRect* cell) {
    if (!out || !cell) return;
    ::TRect r = *cell;
    *out = RShape(kShapeRect, &r, kShapeCopy);
    out->SetFill(kFillPaint);
    RStyle style;
    const T8Pattern pattern = PatternAt(index);
    style.Set8Pattern(&pattern);
    out->SetStyle(style.Record());
}

void TPatternGrid::MakeValueShape(const TValue* value, RShape* out, const ::TRect* cell) {
    if (!out || !cell) return;
    T8Pattern pattern{};
    if (value && value->Type() == kTypeGridPattern)
        if (const uint8_t* bytes = DataOf(value, kPatternBytes))
            std::memcpy(pattern.rows, bytes, kPatternBytes);
    ::TRect r = *cell;
    *out = RShape(kShapeRect, &r, kShapeCopy);
    out->SetFill(kFillPaint);
    RStyle style;
    style.Set8Pattern(&pattern);
    out->SetStyle(style.Record());
}

// ---- TDashGrid ----

TDashGrid::TDashGrid(const TResSpec* spec) {
    Read(ResourceBytes(kResTypeDashList, spec));
}

// Dash records differ in length, so the list is walked: each record's count gives its size and so
// the place where the next one starts. That is why a bad record ends the reading, as nothing after
// it could be found.
void TDashGrid::Read(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < kCountBytes) return;
    int16_t n = 0;
    std::memcpy(&n, bytes.data(), kCountBytes);
    size_t at = kCountBytes;
    // A record that runs past the resource, or one of too many segments, ends the list.
    for (int32_t i = 0; i < n && i < kMaxGridEntries; ++i) {
        if (at + kCountBytes > bytes.size()) break;
        int16_t k = 0;
        std::memcpy(&k, bytes.data() + at, kCountBytes);
        if (k < 0 || k > kMaxDashSegments) break;
        const auto size = static_cast<size_t>(TDashRecord::ByteSize(k));
        if (at + size > bytes.size()) break;
        dashes.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
}

// Cell 1 is the solid line and is not in the list, so cell 2 is dashes[0]. With 5 records the
// cells run from 1 to 6; any other index gives the solid record as well.
std::vector<uint8_t> TDashGrid::RecordAt(int32_t index) const {
    if (index <= 1 || index > static_cast<int32_t>(dashes.size()) + 1)
        return std::vector<uint8_t>(kCountBytes, 0);
    return dashes[static_cast<size_t>(index - 2)];
}

// A horizontal line at half height, two pixels in from each side: a cell of 144 by 5 pixels at the
// origin gives a line from (2, 2.5) to (142, 2.5).
void TDashGrid::CellLine(const ::TRect& cell, TLine* out) {
    const Fixed middle = (cell.top + cell.bottom) / 2;
    *out = TLine{cell.left + kDashInset, middle, cell.right - kDashInset, middle};
}

void TDashGrid::GetCellSize(int32_t, ::TPoint* size) {
    if (size) *size = ::TPoint(IntToFixed(kDashCellWidth), IntToFixed(kDashCellHeight));
}

// Needs no range check, since RecordAt answers a solid line for an index outside the cells.
void TDashGrid::DrawItem(int32_t index, int32_t, int32_t, const ::TRect* cell, IFocus* focus) {
    if (!cell || !focus) return;
    focus->DrawShape(DashLine(*cell, RecordAt(index)));
}

void TDashGrid::DrawValue(const TValue* value, int32_t, int32_t, const ::TRect* cell,
                          IFocus* focus) {
    if (!cell || !focus) return;
    focus->DrawShape(DashLine(*cell, DashOf(value)));
}

int32_t TDashGrid::GetIndex(const TValue* value) {
    TempRef<TValue> dash(PromotedOrNull(value, kTypeGridDash));
    const uint8_t* bytes = DataOf(dash.Get(), kCountBytes);
    if (!bytes) return 0;
    int16_t k = 0;
    std::memcpy(&k, bytes, kCountBytes);
    // A record without segments is the solid line, cell 1; a value that yields no record at all
    // has already given 0.
    if (k < 1) return 1;
    const int32_t size = TDashRecord::ByteSize(k);
    if (size > dash->size) return 0;
    // The sizes are compared first, so memcmp stays within both records. The answer is i + 2
    // because the vector counts from 0 and cell 1 is the solid line.
    for (size_t i = 0; i < dashes.size(); ++i)
        if (static_cast<int32_t>(dashes[i].size()) == size &&
            std::memcmp(dashes[i].data(), bytes, static_cast<size_t>(size)) == 0)
            return static_cast<int32_t>(i + 2);
    return 0;
}

void TDashGrid::GetValue(int32_t index, TValue* out) {
    if (!out) return;
    const std::vector<uint8_t> record = RecordAt(index);
    out->AddToList(kTypeGridDash, record.data(), static_cast<int16_t>(record.size()), false, true);
}

void TDashGrid::MakeItemShape(int32_t index, RShape* out, const ::TRect* cell) {
    if (out && cell) *out = DashLine(*cell, RecordAt(index));
}

void TDashGrid::MakeValueShape(const TValue* value, RShape* out, const ::TRect* cell) {
    if (!out || !cell) return;
    *out = DashLine(*cell, value && value->Type() == kTypeGridDash
                               ? DashOf(value)
                               : std::vector<uint8_t>(kCountBytes, 0));
}

// ---- the application's colour grid ----

Sorvex::ISorvexGridUI* AcquireColorGrid() {
    if (!sColorGrid.grid) {
        const TResSpec spec{kStandardGridList, nullptr, nullptr};
        sColorGrid.grid = new TColorGrid(&spec);
    }
    // The caller gets a reference of its own and must release it; the first one stays with the
    // holder, so the grid lives on between uses.
    sColorGrid.grid->AddRef();
    return sColorGrid.grid;
}

void ReleaseColorGrid() {
    if (!sColorGrid.grid) return;
    Sorvex::ISorvexGridUI* grid = sColorGrid.grid;
    // Cleared before the release, so the holder keeps no pointer to a grid it has given up. A
    // caller's own reference keeps the old grid alive, and a later AcquireColorGrid makes a new
    // one. A second call, such as the one from the holder's destructor, finds null and returns.
    sColorGrid.grid = nullptr;
    grid->Release();
}
