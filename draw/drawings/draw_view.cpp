#include "draw/drawings/draw_view.h"

#include "core/kernel/document_access.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_point.h"
#include "draw/drawings/draw_contents.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/windows/window.h"

#include <algorithm>

TClass CDrawView::sClass(kCDrawViewClassTag, kCMivoViewClassTag, 0, &CDrawView::RegisterClass);
TClass COpenDrawView::sClass(kCOpenDrawViewClassTag, kCDrawViewClassTag, 0,
                             &COpenDrawView::RegisterClass);

namespace {

bool IsDrawView(CObject* element, uint32_t) {
    return CObject::IsA(element, kCDrawViewClassTag);
}

// How far a device pixel below 1.0 grows towards 1.0 for the handle hit size (5 %).
constexpr Fixed kHitSizeGrowth = 3277;
constexpr Fixed kHandleHitPixels = 0x30000;

CMivoView* AsMivoView(CView* view) {
    return CObject::IsA(view, kCMivoViewClassTag) ? static_cast<CMivoView*>(view) : nullptr;
}

Fixed RoundedMul(Fixed a, Fixed b) {
    return static_cast<Fixed>((int64_t{a} * b + 0x8000) >> 16);
}

} // namespace

CDrawView::CDrawView(const CObject* home, CDrawContents* contents, int16_t containerSlot, CObject*,
                     const TRect* frame)
    : CMivoView(home, containerSlot), contents(contents) {
    if (frame) SetSize(frame->left, frame->top, frame->right, frame->bottom);
    if (contents) contents->AddView(this);
}

void CDrawView::AttachContents(CDrawContents* drawing) {
    contents = drawing;
    if (contents) contents->AddView(this);
}

CDrawView::~CDrawView() {
    for (TContainerState& state : containers)
        if (state.contentsView) state.contentsView->Release();
    if (contents) contents->RemoveView(this);
}

void CDrawView::SetDevicePointSize(const TPoint& size) {
    devicePoint = size;
    hitSizeCached = false;
}

void CDrawView::GetHandleHitSize(TPoint* out) {
    if (!hitSizeCached) {
        auto axis = [](Fixed d) {
            if (d < kFixedOne) d += RoundedMul(kFixedOne - d, kHitSizeGrowth);
            return RoundedMul(d, kHandleHitPixels);
        };
        hitSize = TPoint(axis(devicePoint.x), axis(devicePoint.y));
        hitSizeCached = true;
    }
    if (out) *out = hitSize;
}

void CDrawView::GetHandleSize(Fixed size, TPoint* out) const {
    if (out) *out = TPoint(RoundedMul(devicePoint.x, size), RoundedMul(devicePoint.y, size));
}

bool CDrawView::HitTestHandle(const TPoint& handle, const TPoint& where, TRect& out) {
    TPoint h;
    GetHandleHitSize(&h);
    const int64_t dx = int64_t{where.x} - handle.x;
    const int64_t dy = int64_t{where.y} - handle.y;
    if (dx < -h.x || dx > h.x || dy < -h.y || dy > h.y) return false;
    out = TRect(handle.x - h.x, handle.y - h.y, handle.x + h.x, handle.y + h.y);
    return true;
}

void CDrawView::Invalidate(IFocus* focus, const TRect* rects, int32_t count) {
    if (!rects) {
        wholeInvalid = true;
        invalid.clear();
    } else if (!wholeInvalid) {
        invalid.insert(invalid.end(), rects, rects + std::max(count, 0));
    }
    CMivoView::Invalidate(focus, rects, count);
}

void CDrawView::Validate() {
    invalid.clear();
    wholeInvalid = false;
}

CDrawView::TContainerState& CDrawView::StateOf(int16_t container) {
    for (TContainerState& state : containers)
        if (state.container == container) return state;
    containers.push_back(TContainerState{});
    containers.back().container = container;
    return containers.back();
}

const CDrawView::TContainerState* CDrawView::ContainerState(int16_t container) const {
    for (const TContainerState& state : containers)
        if (state.container == container) return &state;
    return nullptr;
}

void CDrawView::SetContainerOverlap(int16_t container, bool overlapped) {
    TContainerState& state = StateOf(container);
    state.overlapped = overlapped;
    if (CMivoView* shown = AsMivoView(state.contentsView))
        shown->SetMivoViewFlags(kMivoViewUncovered, !overlapped);
}

void CDrawView::MapContainer(int16_t container, const TRect& rect, const TSMatrix& mapping,
                             bool covered) {
    TContainerState& state = StateOf(container);
    state.rect = rect;
    state.mapping = mapping;
    state.covered = covered;
    if (!state.contentsView) return;
    state.contentsView->Resize(rect.left, rect.top, rect.right, rect.bottom, 0);
    MapContentsView(state.contentsView, rect, mapping, covered);
}

void CDrawView::SetContainerInk(int16_t container, const RInk& ink) {
    TContainerState& state = StateOf(container);
    state.ink = ink;
    if (CMivoView* shown = AsMivoView(state.contentsView)) shown->SetInk(ink);
}

void CDrawView::MapContentsView(CView* view, const TRect& frame, const TSMatrix& mapping,
                                bool covered) {
    CMivoView* shown = AsMivoView(view);
    if (!shown) return;
    const TPoint size = CDrawContents::ExtentSize(frame);
    shown->SetMapping(mapping, TPoint(frame.left + size.x / 2, frame.top + size.y / 2));
    shown->SetMivoViewFlags(kMivoViewUncovered, !covered);
}

CView* CDrawView::GetContentsView(int16_t container, bool create) {
    for (TContainerState& state : containers)
        if (state.container == container && state.contentsView) return state.contentsView;
    if (!create || !contents) return nullptr;
    // The tenant makes the view for the window this view is shown in.
    CView* shownIn = Window();
    CView* made = contents->CreateContentsView(container, CObject::IsA(shownIn, kCWindowClassTag)
                                                              ? static_cast<CWindow*>(shownIn)
                                                              : nullptr);
    if (made) StateOf(container).contentsView = made;
    return made;
}

void CDrawView::DeleteContentsView(int16_t container) {
    for (TContainerState& state : containers)
        if (state.container == container && state.contentsView) {
            state.contentsView->Release();
            state.contentsView = nullptr;
        }
}

CDrawSelection* CDrawView::GetAquiredSelection() {
    return contents ? contents->GetSelection(this) : nullptr;
}

COpenDrawView::COpenDrawView(const CObject* home, CDrawContents* contents,
                             XDrawViewController* controller, int16_t containerSlot)
    : CDrawView(home, nullptr, containerSlot, nullptr, nullptr), controller(controller) {
    // The open-view flag is set before the drawing hears of the view, so that the drawing's
    // view iterators sort it among the open views from the start.
    drawViewFlags |= kDrawViewOpen;
    AttachContents(contents);
}

void COpenDrawView::DrawingSizeChanged() {
    ++sizeChanges;
    Invalidate(nullptr, nullptr, 0);
}

TDrawViewsIterator::TDrawViewsIterator(const CDrawContents* contents)
    : TViewsIterator(contents ? contents->ViewsField() : nullptr,
                     contents && (contents->DrawingFlags() & kDrawingViewList), &IsDrawView) {}

bool TDrawViewsIterator::Next(CDrawView** out) {
    CObject* element = nullptr;
    if (!PlusPlus(&element)) return false;
    *out = static_cast<CDrawView*>(element);
    return true;
}

int32_t AnswerDrawingDocument(const CDrawContents* contents, uint32_t tag, TValue* out,
                              int32_t answer) {
    if (answer >= 0 || (tag != kPropDocument && tag != kPropDocumentObject) || !contents)
        return answer;
    CObject* document = DocumentObject(contents->MivoDocument());
    if (!document) return answer;
    out->AddToList(document, 0, true);
    return 0;
}

int32_t CDrawView::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    return AnswerDrawingDocument(contents, tag, out,
                                 CMivoView::GetProperty(tag, out, parameter, flag));
}

TPoint CDrawView::MapToGrid(int32_t, const TPoint*, bool) {
    // The component view keeps no grid or guides yet: nothing to snap to.
    return TPoint(0, 0);
}
