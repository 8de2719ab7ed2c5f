/*
 * Maps one-based cell numbers to a symbol kind and size bit, then draws that symbol or builds its
 * shape through the shared gSymbol drawer. The value-based calls first get a cell number from
 * GetIndex and go on to the index-based ones, which decode it with CgSymbolOfCell and fill a
 * TGSymbolPB. Number 0 means no cell, so the value-based calls stop there. The grid counts its own
 * references and deletes itself when the last one is released.
 */
#include "extensions/Chartwork/drawing/symbol_grid.h"

#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "extensions/Chartwork/drawing/symbol_drawer.h"
#include "extensions/Chartwork/model/contents.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/transform.h"

namespace {

constexpr uint16_t kSmallestSizeBit = kCgSymSize2;

// The centre of a cell, cut to whole points.
TPoint CellCentre(const TRect& cell) {
    // The edges are added in 64 bits, since two large 32-bit coordinates could overflow before the
    // halving.
    const Fixed x = static_cast<Fixed>((int64_t{cell.left} + cell.right) / 2);
    const Fixed y = static_cast<Fixed>((int64_t{cell.top} + cell.bottom) / 2);
    // Clearing the low 16 bits rounds down, also below zero: -0.5 becomes -1, not 0.
    return TPoint(x & ~0xFFFF, y & ~0xFFFF);
}

} // namespace

bool CgSymbolOfCell(int32_t cell, int16_t* kind, uint16_t* sizeBits) {
    // Cell 6 gives kind (6 - 1) / 4 + 1 = 2 and shifts the smallest size bit by 5 mod 4 = 1. When
    // the cell is refused, both outputs keep their old values.
    if (cell < 1 || cell > kCgSymbolGridColumns * kCgSymbolKindCount) return false;
    *kind = static_cast<int16_t>((cell - 1) / kCgSymbolGridColumns + 1);
    *sizeBits = static_cast<uint16_t>(kSmallestSizeBit << ((cell - 1) % kCgSymbolGridColumns));
    return true;
}

XGSymbolGrid::XGSymbolGrid(CGContents* contents_)
    : itemCount(static_cast<int16_t>(kCgSymbolGridColumns * gSymbol.KindCount())),
      contents(contents_), foreColour(contents_ ? contents_->DefaultFillStyle() : 0),
      backColour(contents_ ? contents_->DefaultFillStyle() : 0) {}

IVLUnknown* XGSymbolGrid::AcquireInterface(const TGUID& iid) {
    if (iid == Sorvex::IID_ISorvexGridUI || iid == IID_IVLUnknown) {
        // The returned pointer carries a reference of its own, which the caller has to release.
        AddRef();
        return this;
    }
    return nullptr;
}

int32_t XGSymbolGrid::Release() {
    // The count is kept in a local because the member no longer exists after the delete.
    const int32_t left = --references;
    if (left == 0) delete this;
    return left;
}

int16_t XGSymbolGrid::ColumnCount(bool forMenu) {
    return forMenu ? kCgSymbolGridColumns : static_cast<int16_t>(-kCgSymbolGridColumns);
}

void XGSymbolGrid::GetCellSize(int32_t, ::TPoint* size) {
    if (size) *size = TPoint(kCgSymbolGridCell, kCgSymbolGridCell);
}

void XGSymbolGrid::DrawItem(int32_t index, int32_t, int32_t, const ::TRect* cell, IFocus* focus) {
    int16_t kind = 0;
    uint16_t size = 0;
    if (!cell || !focus || !CgSymbolOfCell(index, &kind, &size)) return;
    TGSymbolPB pb(focus, contents ? contents->DrawStyles() : nullptr, nullptr, backColour);
    pb.kind = kind;
    pb.flags = size;
    pb.foreColour = foreColour;
    pb.backColour = backColour;
    pb.position = CellCentre(*cell);
    gSymbol.Draw2DSymbol(&pb);
}

void XGSymbolGrid::DrawValue(const TValue* value, int32_t kind, int32_t option, const ::TRect* cell,
                             IFocus* focus) {
    const int32_t index = value ? GetIndex(value) : 0;
    if (index != 0) DrawItem(index, kind, option, cell, focus);
}

int32_t XGSymbolGrid::GetIndex(const TValue* value) {
    if (!value) return 0;
    // GetValue stores the index as 16 unsigned bits; reading them back as signed restores a
    // negative one, so 65535 becomes -1.
    if (value->Type() == kTypeCgSymbolCell) return static_cast<int16_t>(value->payload);
    // A value that is no cell (a shape's tag, a text) names none: the list asks every entry.
    TValue* promoted = nullptr;
    try {
        promoted = value->Convert(kTypeCgSymbolCell);
    } catch (CException* x) {
        x->Release();
        return 0;
    }
    if (!promoted) return 0;
    // The payload is read before Release, which may end the converted value's life.
    const int32_t index = static_cast<int16_t>(promoted->payload);
    promoted->Release();
    return index;
}

void XGSymbolGrid::GetValue(int32_t index, TValue* out) {
    if (out) out->Set(kTypeCgSymbolCell, static_cast<uintptr_t>(static_cast<uint16_t>(index)));
}

void XGSymbolGrid::MakeItemShape(int32_t index, RShape* out, const ::TRect* cell) {
    int16_t kind = 0;
    uint16_t size = 0;
    if (!out || !CgSymbolOfCell(index, &kind, &size)) return;
    TGSymbolPB pb(static_cast<IFocus*>(nullptr), contents ? contents->DrawStyles() : nullptr,
                  nullptr, backColour);
    pb.kind = kind;
    pb.flags = size;
    pb.foreColour = foreColour;
    pb.backColour = backColour;
    // This has to run before CacheEntry, because the finished shape is picked up from the drawer's
    // cache entry for the kind.
    gSymbol.Make2DShape(&pb);
    const TSymbolCacheEntry* e = gSymbol.CacheEntry(kind);
    if (!e) return;
    *out = e->symbolShape;
    // The transform goes on a new picture that has the cached shape as its only part, so the
    // cached symbol does not take on this cell's position. Without a cell the shape is handed out
    // unmoved.
    if (cell) {
        // A shape of its own, moved to the cell's centre.
        RTransform t;
        t.Init();
        const TPoint c = CellCentre(*cell);
        t.MoveTo(c.x, c.y);
        RShape moved(kShapePicture);
        TShapeData* part = e->symbolShape.Record();
        moved.SetPicture(1, &part);
        moved.SetTransform(t.Record());
        *out = moved;
    }
}

void XGSymbolGrid::MakeValueShape(const TValue* value, RShape* out, const ::TRect* cell) {
    const int32_t index = value ? GetIndex(value) : 0;
    if (index != 0) MakeItemShape(index, out, cell);
}
