/*
 * Keeps a window's pane layout, scroll positions and zooms as one byte block in the form in which
 * it is stored. The accessors compute offsets into that block from the two separator counts, so
 * the counts stay fixed while the contents change. Stored bytes come in through FromStored, which
 * checks them before a record is handed out, and SwapFields converts a raw block between byte
 * orders in place. The functions at the end read or replace the zoom of the record inside a
 * window's tagged state.
 */
#include "ui/scrolling/scroll_pane_state.h"

#include "core/collections/collection_interfaces.h"
#include "core/collections/collection_member.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/type_registry.h"
#include "core/numeric/byte_order.h"

#include <algorithm>
#include <cstring>

namespace {

// The separators start here, after two bytes kept at zero and one signed byte each for the column
// and row counts.
constexpr size_t kPaneCountsEnd = 4;
// A fraction v stands for v * 4 / 65536 of the extent: below 1 means below 16384.
constexpr int32_t kSeparatorFractionEnd = 0x4000;
// The largest count that a signed byte holds.
constexpr int32_t kMaxSeparators = 127;

TTypeRegistrator sScrlPaneStateType(kTypeScrlPaneState, &TScrlPaneState::TypeManager);

size_t SeparatorBlockEnd(int32_t columns, int32_t rows) {
    return kPaneCountsEnd + 2 * static_cast<size_t>(columns + rows);
}

} // namespace

// A new record has its separators at zero, which FromStored rejects, so they must be set before a
// record with separators can be read back.
TScrlPaneState::TScrlPaneState(int32_t c, int32_t r) : columns(c), rows(r) {
    if (c < 0 || r < 0 || c > kMaxSeparators || r > kMaxSeparators) ThrowError(kStatusBadParameter);
    bytes.assign(DataSize(c, r), 0);
    bytes[2] = static_cast<uint8_t>(static_cast<int8_t>(c));
    bytes[3] = static_cast<uint8_t>(static_cast<int8_t>(r));
}

uint32_t TScrlPaneState::DataSize(int32_t c, int32_t r) {
    // Four header bytes, 2 per separator, 4 per scroll position (C + R + 2 of them) and 4 per pane
    // zoom. One column and one row separator give 12 + 12 + 16 = 40 bytes.
    return static_cast<uint32_t>(12 + 6 * (c + r) + 4 * (c + 1) * (r + 1));
}

TScrlPaneState TScrlPaneState::FromStored(const uint8_t* data, size_t size) {
    if (!data || size < kPaneCountsEnd) ThrowError(kStatusBadParameter);
    // The counts are read as signed, so a byte of 0x80 or more turns up negative and is refused.
    const int32_t c = static_cast<int8_t>(data[2]);
    const int32_t r = static_cast<int8_t>(data[3]);
    if (c < 0 || r < 0) ThrowError(kStatusBadParameter);
    const size_t separatorsEnd = SeparatorBlockEnd(c, r);
    // This must precede the copy, which reads at least up to separatorsEnd.
    if (size < separatorsEnd) ThrowError(kStatusBadParameter);
    TScrlPaneState state(c, r);
    const size_t full = state.bytes.size();
    // A short record keeps only its separators: positions and zooms that it holds in part are
    // not trusted.
    const size_t taken = size < full ? separatorsEnd : full;
    std::memcpy(state.bytes.data(), data, taken);
    state.bytes[0] = state.bytes[1] = 0;
    for (int32_t axis = 0; axis < 2; ++axis) {
        const int32_t count = axis == 0 ? c : r;
        int32_t before = 0;
        for (int32_t n = 1; n <= count; ++n) {
            const int32_t v = state.Separator(axis, n);
            // Separators must rise strictly from 1 to 16383: 4096 followed by 8192 passes, while
            // 8192 twice throws.
            if (v <= before || v >= kSeparatorFractionEnd) ThrowError(kStatusBadParameter);
            before = v;
        }
    }
    return state;
}

int16_t TScrlPaneState::Separator(int32_t axis, int32_t n) const {
    const int32_t count = axis == 0 ? columns : rows;
    if (n < 1 || n > count) ThrowError(kStatusBadParameter);
    // Separators are stored last first, columns before rows. With 2 columns and 1 row, column
    // separator 2 is at offset 4, column separator 1 at 6 and the row separator at 8.
    const size_t offset =
        kPaneCountsEnd + 2 * static_cast<size_t>((axis == 0 ? 0 : columns) + count - n);
    return static_cast<int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

// The order of the separators is not checked here; values out of order make FromStored throw when
// the record is read back.
void TScrlPaneState::SetSeparator(int32_t axis, int32_t n, int16_t value) {
    const int32_t count = axis == 0 ? columns : rows;
    if (n < 1 || n > count) ThrowError(kStatusBadParameter);
    const size_t offset =
        kPaneCountsEnd + 2 * static_cast<size_t>((axis == 0 ? 0 : columns) + count - n);
    const auto u = static_cast<uint16_t>(value);
    bytes[offset] = static_cast<uint8_t>(u & 0xFF);
    bytes[offset + 1] = static_cast<uint8_t>(u >> 8);
}

double TScrlPaneState::SeparatorFraction(int32_t axis, int32_t n) const {
    // A stored 8192 gives 0.5.
    return Separator(axis, n) * 4.0 / 65536.0;
}

int32_t TScrlPaneState::GetPaneCount(int32_t axisFlag) const {
    return axisFlag == 0 ? columns + 1 : rows + 1;
}

size_t TScrlPaneState::PositionOffset(int32_t entry) const {
    // The check covers the joint table of column and row positions, columns first.
    if (entry < 0 || entry >= columns + rows + 2) ThrowError(kStatusBadParameter);
    return SeparatorBlockEnd(columns, rows) + 4 * static_cast<size_t>(entry);
}

size_t TScrlPaneState::ZoomOffset(int32_t entry) const {
    if (entry < 0 || entry >= (columns + 1) * (rows + 1)) ThrowError(kStatusBadParameter);
    // The zooms follow the C + R + 2 positions; the constant 12 is the 4 header bytes plus the two
    // positions that exist even without separators.
    return 12 + 6 * static_cast<size_t>(columns + rows) + 4 * static_cast<size_t>(entry);
}

// Fields are little-endian in the block whatever the host's byte order, so bytes are assembled
// from the highest down.
int32_t TScrlPaneState::ReadInt(size_t offset) const {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | bytes[offset + static_cast<size_t>(i)];
    return static_cast<int32_t>(v);
}

void TScrlPaneState::WriteInt(size_t offset, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i, v >>= 8)
        bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v & 0xFF);
}

int32_t TScrlPaneState::GetScrollPosition(int32_t index, int32_t axisFlag) const {
    // Positions are also stored last first within their axis. With C = 1 and R = 1, columns 1 and
    // 2 are entries 1 and 0, and rows 1 and 2 are entries 3 and 2. The index must lie between 1
    // and GetPaneCount of the axis.
    return ReadInt(
        PositionOffset(axisFlag == 0 ? columns + 1 - index : columns + rows + 2 - index));
}

void TScrlPaneState::SetScrollPosition(int32_t position, int32_t index, int32_t axisFlag) {
    WriteInt(PositionOffset(axisFlag == 0 ? columns + 1 - index : columns + rows + 2 - index),
             position);
}

void TScrlPaneState::SetZoom(int32_t zoom) {
    for (int32_t entry = 0; entry < (columns + 1) * (rows + 1); ++entry)
        WriteInt(ZoomOffset(entry), zoom);
}

int32_t TScrlPaneState::GetZoom(int32_t a, int32_t b) const {
    // b counts from 1 to R + 1 and a from 1 - C to 1. With C = R = 1, (1, 1) is entry 3 and (0, 2)
    // is entry 0.
    const int32_t zoom = ReadInt(ZoomOffset((a + columns) * (rows + 1) - b));
    // Zero counts as unset, so a fresh record or one whose zooms were dropped reads as 1.0.
    return zoom <= kPaneZoomUnset ? kPaneZoomOne : zoom;
}

bool TScrlPaneState::SwapFields(uint8_t* data, size_t size) {
    if (!data || size < kPaneCountsEnd) return false;
    const int32_t c = static_cast<int8_t>(data[2]);
    const int32_t r = static_cast<int8_t>(data[3]);
    // The full size is required before the first byte changes, so a refused record is left
    // untouched. The counts are single bytes and read the same in either byte order.
    if (c < 0 || r < 0 || size < DataSize(c, r)) return false;
    uint8_t* p = data + kPaneCountsEnd;
    for (int32_t i = 0; i < c + r; ++i, p += 2)
        std::swap(p[0], p[1]);
    // Positions and zooms are both 4 bytes wide and adjacent, so one loop reverses them together.
    const int32_t words = (c + r + 2) + (c + 1) * (r + 1);
    for (int32_t i = 0; i < words; ++i, p += 4) {
        std::swap(p[0], p[3]);
        std::swap(p[1], p[2]);
    }
    return true;
}

uint32_t TScrlPaneState::TypeManager(int32_t operation, void* block) {
    if (operation != kOpSwapOne) return DefaultLargeTypeManager(operation, block);
    auto* b = static_cast<TSwapBlock*>(block);
    // A block with no data or a negative offset or length is reported as not handled, before the
    // length is turned into an unsigned size.
    if (!b || !b->data || b->offset < 0 || b->length < 0) return kManagerNotHandled;
    return SwapFields(b->data + b->offset, static_cast<size_t>(b->length)) ? kManagerHandled
                                                                           : kManagerNotHandled;
}

void StorePaneZoom(Sorvex::ITaggedAccess* block, int32_t zoom) {
    if (!block) return;
    TScrlPaneState state;
    int32_t size = 0;
    if (const auto* data = static_cast<const uint8_t*>(
            block->FindTyped(kElemScrlPaneState, kTypeScrlPaneState, &size, false));
        data && size > 0) {
        try {
            // Starting from the stored record preserves its separators and, when it is complete,
            // its scroll positions.
            state = TScrlPaneState::FromStored(data, static_cast<size_t>(size));
        } catch (CException* e) {
            e->Release(); // a record that does not read is replaced by a fresh one
            state = TScrlPaneState();
        }
    }
    state.SetZoom(zoom);
    // The record is written at full size, even when the one it replaces was short.
    block->SetTypedData(kElemScrlPaneState, kTypeScrlPaneState, state.Bytes().data(),
                        state.DataSize());
}

bool ReadPaneZoom(Sorvex::ITaggedAccess* block, int32_t* zoom) {
    if (!block || !zoom) return false;
    int32_t size = 0;
    const auto* data = static_cast<const uint8_t*>(
        block->FindTyped(kElemScrlPaneState, kTypeScrlPaneState, &size, false));
    if (!data || size <= 0) return false;
    try {
        *zoom = TScrlPaneState::FromStored(data, static_cast<size_t>(size)).GetZoom(1, 1);
        return true;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

IVLUnknown* PaneZoomValue(int32_t zoom, const TGUID& iid) {
    TempRef<Sorvex::ICollectionNumber> number(
        static_cast<Sorvex::ICollectionNumber*>(Sorvex::CreateObject(
            Sorvex::kCollectionKindNumber, Sorvex::IID_ICollectionNumber, nullptr)));
    if (!number) return nullptr;
    // The number holds a plain factor rather than 16.16: 0x18000 becomes 1.5.
    number->SetValue(static_cast<float>(zoom / 65536.0));
    return number->AcquireInterface(iid);
}
