/*
 * Shows where a drop would land by drawing through an overlay that calls back into the hiliter.
 * AcquireSpHitHiliter turns a hit descriptor into a cell, border or plain hiliter. For the first
 * two, Show creates the overlay, and DrawOverlay then works out the shape afresh from the view's
 * present state and hands it to the service. The view is not counted, so methods that use it ask
 * LiveView first and give up on null.
 */
#include "extensions/Spreadsheet/views/sp_hit_hiliter.h"

#include "core/kernel/value.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/views/sp_view.h"
#include "graphics/focus/focus_interfaces.h"

#include <cstring>
#include <new>

namespace {

// The bytes of a hit descriptor of at least `size` bytes, or null.
const uint8_t* DescriptorBytes(const TValue* hit, size_t size) {
    // The result points into the hit's own payload, so it must be copied before the hit goes. A
    // payload longer than asked for is accepted, and the callers read just its leading bytes.
    if (!hit || !hit->payload || hit->size < static_cast<int16_t>(size)) return nullptr;
    return reinterpret_cast<const uint8_t*>(hit->payload);
}

} // namespace

XSpHitHiliter::XSpHitHiliter(Sorvex::IHiliteService* service_, CSpView* view_)
    : service(service_), view(view_) {
    if (service) service->AddRef();
    // This hold is given back by ZombieFree in the destructor; LiveView relies on it to ask
    // TestZombie about a view that may have gone.
    if (view) view->ZombieHold();
}

XSpHitHiliter::~XSpHitHiliter() {
    if (overlay) {
        overlay->Release();
        overlay = nullptr;
    }
    CObject::ZombieFree(view);
    view = nullptr;
    if (service) service->Release();
}

CSpView* XSpHitHiliter::LiveView() const {
    return static_cast<CSpView*>(CObject::TestZombie(view));
}

// The member is cleared before Remove, so a call that comes back here meanwhile finds nothing to
// hide. The local pointer keeps the reference until the final Release.
void XSpHitHiliter::Hide() {
    if (!overlay) return;
    Sorvex::IViewOverlay* gone = overlay;
    overlay = nullptr;
    gone->Remove();
    gone->Release();
}

// The view comes back with an added reference, which the caller must release.
CView* XSpHitHiliter::AcquireView() {
    CSpView* live = LiveView();
    if (live) live->AddRef();
    return live;
}

void XSpHitHiliter::ShowOverlay() {
    CSpView* live = LiveView();
    if (!live || !service) return;
    IFocus* focus = live->Focus(kFocusEvenHidden);
    if (!focus) return;
    IVLUnknown* made = nullptr;
    // The focus is needed only for the creation, so its reference is dropped both when
    // CreateOverlay returns and when it throws.
    try {
        made = service->CreateOverlay(focus, static_cast<Sorvex::IViewOverlayEvents*>(this), 0,
                                      false, kSpHiliteOverlayLayer);
    } catch (...) {
        focus->Release();
        throw;
    }
    focus->Release();
    // A second Show without a Hide replaces the overlay, so the earlier one's reference is given
    // up here.
    if (overlay) overlay->Release();
    overlay = static_cast<Sorvex::IViewOverlay*>(made);
}

// ---- cells and ranges ----

XSpCellHitHiliter::XSpCellHitHiliter(Sorvex::IHiliteService* service_, CSpView* view_,
                                     const T3DRange& range_)
    : XSpHitHiliter(service_, view_), range(range_) {}

void XSpCellHitHiliter::DrawOverlay(IFocus* focus) {
    CSpView* live = LiveView();
    if (!live || !focus || !service) return;
    // The whole union when the range's first cell lies in one.
    TRefRange shown;
    if (!live->UnionOfCell(T3DCoords(range.colStart, range.rowStart, range.planeStart), &shown))
        shown.InitFrom(range);
    const T2DRange clipped = live->ClipToView(shown);
    // Ends are exclusive, so a start equal to its end means that no cell is left in the view.
    if (clipped.colStart >= clipped.colEnd || clipped.rowStart >= clipped.rowEnd) return;
    TRect r;
    live->RangeToRect(clipped, &r);
    // A range reaching beyond the view shows up to the margin past its edges.
    const TPoint size = live->Size();
    // The cut sides then lie outside the view, so a long range does not look as if it ended at the
    // view's edge.
    r &= TRect(-kSpOutsideMargin, -kSpOutsideMargin, size.x + kSpOutsideMargin,
               size.y + kSpOutsideMargin);
    RShape shape(kShapeRect, &r, kShapeCopy);
    service->DrawHilite(shape, focus);
}

// ---- borders ----

XSpBorderHitHiliter::XSpBorderHitHiliter(Sorvex::IHiliteService* service_, CSpView* view_,
                                         const TSpBorderDescriptor& border_)
    : XSpHitHiliter(service_, view_), border(border_) {}

bool XSpBorderHitHiliter::BorderLine(TLine* out) const {
    CSpView* live = LiveView();
    if (!live) return false;
    // A border one line outside the cached cells still shows.
    T2DRange around = live->CacheRange();
    // With cached columns 3 to 10 (end exclusive) the widened range is 2 to 11, so a range holding
    // just column 10 still meets it.
    around.colStart = static_cast<int16_t>(around.colStart - 1);
    around.rowStart = static_cast<int16_t>(around.rowStart - 1);
    around.colEnd = static_cast<int16_t>(around.colEnd + 1);
    around.rowEnd = static_cast<int16_t>(around.rowEnd + 1);
    T2DRange r = border.range & around;
    // Dropping the last column moves the right edge to the line before it: columns 2 to 5 (end
    // exclusive) become 2 to 4, whose right edge lies between columns 3 and 4. A single column
    // becomes empty and shows no line.
    if (border.side == kSpBorderInnerColumn) r.colEnd = static_cast<int16_t>(r.colEnd - 1);
    if (border.side == kSpBorderInnerRow) r.rowEnd = static_cast<int16_t>(r.rowEnd - 1);
    if (r.colStart >= r.colEnd || r.rowStart >= r.rowEnd) return false;
    TRect rect;
    live->RangeToRect(r, &rect);
    switch (border.side) {
    case kSpBorderLeft:
        *out = {rect.left, rect.top, rect.left, rect.bottom};
        return true;
    case kSpBorderTop:
        *out = {rect.left, rect.top, rect.right, rect.top};
        return true;
    case kSpBorderRight:
    case kSpBorderInnerColumn:
        *out = {rect.right, rect.top, rect.right, rect.bottom};
        return true;
    case kSpBorderBottom:
    case kSpBorderInnerRow:
        *out = {rect.left, rect.bottom, rect.right, rect.bottom};
        return true;
    // A side outside the known tags yields a default line and still returns true.
    default:
        *out = TLine();
        return true;
    }
}

void XSpBorderHitHiliter::DrawOverlay(IFocus* focus) {
    TLine line;
    if (!focus || !service || !BorderLine(&line)) return;
    RShape shape(&line, kShapeCopy);
    service->DrawHilite(shape, focus);
}

// ---- choosing one ----

Sorvex::IHitHiliter* AcquireSpHitHiliter(CSpView* view, Sorvex::IHiliteService* service,
                                          const TValue* hit) {
    XSpHitHiliter* made = nullptr;
    // A null hit gets type 0 and so is meant to reach the plain hiliter below.
    const uint32_t type = hit ? hit->Type() : 0;
    if (type == kSpHitCell || type == kSpHitRange) {
        if (const uint8_t* bytes = DescriptorBytes(hit, sizeof(T3DRange))) {
            T3DRange range;
            // The bytes are copied into a real T3DRange, so the payload's alignment does not
            // matter and the hiliter does not depend on the hit afterwards.
            std::memcpy(static_cast<void*>(&range), bytes, sizeof range);
            made = new (std::nothrow) XSpCellHitHiliter(service, view, range);
        } else {
            made = new (std::nothrow) XSpCellHitHiliter(service, view, T3DRange());
        }
    } else if (type == kSpHitBorder) {
        TSpBorderDescriptor border;
        // When the descriptor is too short, the border keeps its defaults, with side 0.
        if (const uint8_t* bytes = DescriptorBytes(hit, sizeof border))
            std::memcpy(static_cast<void*>(&border), bytes, sizeof border);
        made = new (std::nothrow) XSpBorderHitHiliter(service, view, border);
    }
    // This serves other hit types and also a failed allocation above; null is returned only when
    // this allocation fails too.
    if (!made) made = new (std::nothrow) XSpHitHiliter(service, view);
    return made ? static_cast<Sorvex::IHitHiliter*>(made) : nullptr;
}
