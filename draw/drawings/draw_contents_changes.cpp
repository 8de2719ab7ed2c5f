// Drawing changes: the bracket around editing, the reflow of the containers below a changed
// object, the used size that views, page counts and containers follow, and the size answers
// the drawing gives to layout and zoom.
#include "components/kernel/containers.h"
#include "components/kernel/tenants.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/fixed_list.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object_bounds.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_object_life.h"
#include "draw/drawings/draw_tool.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/view_list.h"
#include "text/editing/text_view_kinds.h"
#include "word/word_contents.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Change kinds up to this one, except 0, leave the used size and the views to the editing.
constexpr uint32_t kLastPartialChange = 10;
// What the desired size adds to a non-zero coordinate (1.5).
constexpr Fixed kDesiredSizeMargin = 0x18000;
// How far the used size reaches beyond each publisher's area (4.0).
constexpr Fixed kPublisherMargin = 4 * kFixedOne;
// The largest extent in points the zoom may make of the drawing.
constexpr int64_t kMaxZoomedExtent = 0x7530;

// The layout message the containers of the drawing are sent when its size changed.
constexpr uint32_t kMsgContainerLayout = 0x65014;

// What a tenant hears when its container object was placed anew: the new extent and whether
// other objects overlap the container; the kind of container change the document's observers
// hear then.
constexpr uint32_t kMsgContainerFrameChanged = 0x1451874;
constexpr uint32_t kElemContOverlapped = 0x1451897;
constexpr uint16_t kContChangeKindMapped = 1;

// The notice of a changed contents, and the message that passes it to the observers.
constexpr uint32_t kNoticeContentsChanged = 0x1454828;
// The style classes whose changes make every object recalculate.
constexpr uint32_t kCFillStyleClass = 0x145E042;
constexpr uint32_t kCLineStyleClass = 0x1460042;

} // namespace

bool CDrawContents::ObjectHead(int32_t index, TDrawObjHeader* out) {
    if (index < 1 || index > Count() || !out) return false;
    uint32_t size = 0;
    GetObjectData(index, out, sizeof *out, &size);
    return size >= sizeof *out;
}

void CDrawContents::ChangeObjectFlags(int32_t index, uint32_t set, uint32_t clear) {
    THandle handle;
    uint32_t size = 0;
    GetObjectData(index, &handle, &size, true);
    if (size >= sizeof(TDrawObjHeader)) {
        uint32_t flags = 0;
        std::memcpy(&flags, handle.Lock(), 4);
        flags = (flags | set) & ~clear;
        std::memcpy(handle.Lock(), &flags, 4);
    }
    ReleaseObjectData(index, &handle, true);
}

// ---- drawing changes ----

void CDrawContents::StartChangeDrawing(uint32_t kind) {
    drawingFlags |= kDrawingChangeMessages;
    if (kind == 0 || kind > kLastPartialChange) drawingFlags |= kDrawingChangeOpen;
}

void CDrawContents::StopChangeDrawing(const TRect* rects, int32_t count) {
    if (drawingFlags & kDrawingChangeOpen) {
        drawingFlags &= ~kDrawingChangeOpen;
        RecalcUsedSize(nullptr, 0, true);
        InvalidateViews(rects, count);
    }
    if (drawingFlags & kDrawingChangeMessages) {
        drawingFlags &= ~kDrawingChangeMessages;
        FlushReflow();
    }
}

void CDrawContents::AddObjectToReflowObjects(int32_t index) {
    if (std::find(reflow.begin(), reflow.end(), index) != reflow.end()) return;
    reflow.push_back(index);
}

void CDrawContents::FlushReflow() {
    // A change message may collect further objects; they are told in the same pass.
    for (size_t at = 0; at < reflow.size(); ++at)
        SendObjChangedMsgToObj(reflow[at]);
    std::vector<int32_t>().swap(reflow);
}

void CDrawContents::ScanAffectedContainers(int32_t index, bool includeSelf, bool collect) {
    if (!IsGroupObject(index)) {
        ScanContainersBelow(index, includeSelf, collect);
        return;
    }
    // A group reaches the containers below through its members, taken from the last.
    const std::vector<int32_t> members = GroupMembers(index);
    for (auto member = members.rbegin(); member != members.rend(); ++member)
        ScanContainersBelow(*member, includeSelf, collect);
}

void CDrawContents::ScanContainersBelow(int32_t index, bool includeSelf, bool collect) {
    TDrawObjHeader object{};
    if (!ObjectHead(index, &object)) return;
    const bool isContainer = object.tenant != 0;
    if (collect && !isContainer) includeSelf = false;
    // The containers strictly below, and, for a reflow that includes it, the object itself.
    const int32_t last = !collect && includeSelf ? index : index - 1;
    for (int32_t d = 1; d <= last; ++d) {
        TDrawObjHeader below{};
        if (!ObjectHead(d, &below)) continue;
        if (!below.tenant || (below.flags & kDrawObjHidden)) continue;
        if (d != index && !below.bounds.Intersects(object.bounds)) continue;
        DeleteCurveInfo(static_cast<int32_t>(below.ownReference));
        ChangeObjectFlags(d, kDrawObjOverlapStale, 0);
        if (collect || !reflow.empty() || (drawingFlags & kDrawingChangeMessages))
            AddObjectToReflowObjects(d);
        else
            SendObjChangedMsgToObj(d);
    }
    if (collect && includeSelf) AddObjectToReflowObjects(index);
}

void CDrawContents::InitiateReflow(int32_t index, bool includeSelf) {
    if (index != 0) ScanAffectedContainers(index, includeSelf, false);
    if (!(drawingFlags & kDrawingChangeMessages) && !reflow.empty()) FlushReflow();
}

void CDrawContents::CollectReflowInformation(int32_t index, bool includeSelf) {
    if (index != 0) ScanAffectedContainers(index, includeSelf, true);
}

void CDrawContents::RefreshOverlap(int32_t index, TDrawObjHeader* head) {
    if (!(head->flags & kDrawObjOverlapStale)) return;
    THandle handle;
    GetObjectData(index, &handle, nullptr, true);
    try {
        CDrawTool::CalculateOverlappedStatus(this, index, handle);
    } catch (...) {
        ReleaseObjectData(index, &handle, true);
        throw;
    }
    ReleaseObjectData(index, &handle, true);
    ObjectHead(index, head);
}

void CDrawContents::SendObjChangedMsgToObj(int32_t index) {
    TDrawObjHeader head{};
    if (!ObjectHead(index, &head) || !head.tenant) return;
    RefreshOverlap(index, &head);
    TDrawViewsIterator views(this);
    CDrawView* view = nullptr;
    while (views.Next(&view))
        view->SetContainerOverlap(head.tenant, (head.flags & kDrawObjOverlapped) != 0);
    // The tenant lays itself out in the frame inside the border and the margins.
    TellTenantOfFrame(head.tenant, ContentsFrame(index, head),
                      !(head.flags & kDrawObjPlainRectNotCrossed));
}

void CDrawContents::DrawObjChangedMapping(int32_t index, const TRect& area,
                                          const TSMatrix& matrix) {
    TDrawObjHeader head{};
    if (!ObjectHead(index, &head)) return;
    if (head.tenant) {
        RefreshOverlap(index, &head);
        const bool covered = head.flags & kDrawObjOverlapped;
        TellTenantOfFrame(head.tenant, area, !(head.flags & kDrawObjPlainRectNotCrossed));
        TDrawViewsIterator views(this);
        CDrawView* view = nullptr;
        while (views.Next(&view))
            view->MapContainer(head.tenant, area, matrix, covered);
        TellContainerMapped(index, static_cast<int32_t>(head.ownReference));
    }
    RecalcUsedSize(&head.bounds, index, true);
    InitiateReflow(index, false);
}

TPoint CDrawContents::ExtentSize(const TRect& area) {
    // Stored bounds may lie far apart: the extent is limited to what a coordinate holds.
    auto extentOf = [](Fixed from, Fixed to) {
        return static_cast<Fixed>(std::clamp<int64_t>(int64_t{to} - from, INT32_MIN, INT32_MAX));
    };
    return TPoint(extentOf(area.left, area.right), extentOf(area.top, area.bottom));
}

void CDrawContents::TellTenantOfFrame(int16_t tenant, const TRect& area, bool overlapped) {
    if (!tenants || !tenants->ElementValid(tenant)) return;
    TPoint size = ExtentSize(area);
    TValue extent(kTypeContPoint, reinterpret_cast<uintptr_t>(&size));
    TMessage message(kMsgContainerFrameChanged, this, 0, 2, kElemContNewExtent, kEncodeCopy,
                     &extent, kElemContOverlapped, kEncode32, kTypeBoolean, overlapped ? 1 : 0);
    tenants->SendMsgToTenant(tenant, &message);
}

void CDrawContents::TellContainerMapped(int32_t index, int32_t reference) {
    if (!document || !document->NotifyContainerChange()) return;
    // An object without its own reference is named through a reference made for the notice.
    TempRef<TValue> code(reference ? MakePartCode(reference, true) : MakePartCode(index, false));
    TToken token(this, code.Get());
    TMessage message(kMsgContainerChanged, document, 0, 2, kElemContTarget, kEncodeCopy, &token,
                     kElemContChangeKind, kEncode32, kTypeContChangeKind, kContChangeKindMapped);
    document->NotifyObservers(&message, true);
}

void CDrawContents::DrawObjChangedInk(int32_t index, const RInk& ink) {
    TDrawObjHeader head{};
    if (!ObjectHead(index, &head) || !head.tenant) return;
    TDrawViewsIterator views(this);
    CDrawView* view = nullptr;
    while (views.Next(&view))
        view->SetContainerInk(head.tenant, ink);
}

// ---- used size ----

void CDrawContents::RecalcUsedSize(const TRect* bounds, int32_t index, bool tellContainers) {
    if (AggregatingContainer() || (drawingFlags & kDrawingChangeOpen) ||
        !(drawingFlags & kDrawingHasViews))
        return;
    const TPoint old = usedSize;
    Fixed width = old.x;
    Fixed height = old.y;
    const int32_t rightObject = GetRefObject(rightEdgeRef);
    const int32_t bottomObject = GetRefObject(bottomEdgeRef);
    bool full = !bounds || !rightObject || !bottomObject;
    if (!full) {
        if (index == rightObject && bounds->right >= width)
            width = bounds->right;
        else if (index == rightObject || bounds->right > width)
            full = true;
        if (index == bottomObject && bounds->bottom >= height)
            height = bounds->bottom;
        else if (index == bottomObject || bounds->bottom > height)
            full = true;
    }
    if (full) {
        width = height = 0;
        if (drawingFlags & kDrawingHasPublishers) RaiseByPublishers(&width, &height);
        int32_t rightMost = 0, bottomMost = 0;
        for (int32_t i = 1; i <= Count(); ++i) {
            TDrawObjHeader head{};
            if (!ObjectHead(i, &head) || (head.flags & kDrawObjHidden)) continue;
            if (head.bounds.right > width) width = head.bounds.right, rightMost = i;
            if (head.bounds.bottom > height) height = head.bounds.bottom, bottomMost = i;
        }
        // The edge references follow the objects that define the edges now.
        if (rightMost != rightObject) {
            if (rightEdgeRef) RemoveObjectDataRef(rightObject, 0);
            rightEdgeRef = rightMost ? CreateObjectDataRef(rightMost, 0) : 0;
        }
        if (bottomMost != bottomObject) {
            if (bottomEdgeRef) RemoveObjectDataRef(bottomObject, 0);
            bottomEdgeRef = bottomMost ? CreateObjectDataRef(bottomMost, 0) : 0;
        }
    }
    if (width == old.x && height == old.y) return;
    usedSize = TPoint(width, height);
    SetClusterDirty();
    if (COpenDrawView* open = GetOpenView()) open->DrawingSizeChanged();
    if (tellContainers) TellContainersOfSize();
}

void CDrawContents::RaiseByPublishers(Fixed* width, Fixed* height) {
    for (const TDrawPublisher& publisher : Publishers()) {
        *width = std::max<Fixed>(*width, publisher.area.right + kPublisherMargin);
        *height = std::max<Fixed>(*height, publisher.area.bottom + kPublisherMargin);
    }
}

static_assert(sizeof(TDrawPublisher) == 24, "a publisher as stored");

std::vector<TDrawPublisher> CDrawContents::Publishers() {
    std::vector<TDrawPublisher> found;
    CList* list = GetPropertyList(kPublishersListKey);
    if (!CObject::IsA(list, kCFixedListClassTag)) return found;
    auto* publishers = static_cast<CFixedList*>(list);
    const auto size = static_cast<size_t>(publishers->ElementSize());
    if (size < sizeof(TRect)) return found;
    std::vector<uint8_t> element(std::max(size, sizeof(TDrawPublisher)));
    for (int32_t i = 1; i <= publishers->Count(); ++i) {
        if (!publishers->ElementValid(i)) continue;
        // A short element (a damaged list) reads as far as it goes: no flags, no section.
        std::fill(element.begin(), element.end(), 0);
        publishers->GetAt(i, element.data());
        TDrawPublisher publisher;
        std::memcpy(&publisher, element.data(), sizeof publisher);
        found.push_back(publisher);
    }
    return found;
}

void CDrawContents::TellContainersOfSize() {
    CContainers* slots = Containers();
    if (!slots || AggregatingContainer()) return;
    for (int32_t slot = 1; slot <= slots->Count(); ++slot) {
        // The container's address goes into the message's target element on the way.
        TempRef<TMessage> message(new TMessage(kMsgContainerLayout, this));
        slots->SendMsgToContainer(slot, message.Get());
    }
}

void CDrawContents::UsedSizeDeleteObject(int32_t reference) {
    if (!reference) return;
    if (rightEdgeRef == reference) {
        RemoveObjectDataRef(GetRefObject(reference), 0);
        rightEdgeRef = 0;
    }
    if (bottomEdgeRef == reference) {
        RemoveObjectDataRef(GetRefObject(reference), 0);
        bottomEdgeRef = 0;
    }
}

int32_t CDrawContents::DesiredSize(TMessage* message, TLayoutPB* layout) {
    if (!message || !message->IsQuery() || !layout) return 0;
    TPoint topLeft, size;
    GetDrawObjectsBounds(this, &topLeft, &size, 0);
    if (size.x) size.x += kDesiredSizeMargin;
    if (size.y) size.y += kDesiredSizeMargin;
    StoreDesiredAxis(layout->kindX, size.x, layout->min.x, layout->max.x, &layout->desired.x);
    StoreDesiredAxis(layout->kindY, size.y, layout->min.y, layout->max.y, &layout->desired.y);
    return 0;
}

void CDrawContents::GetComponentSize(TPoint* size) {
    if (!size) return;
    if (drawingFlags & kDrawingHasViews) {
        *size = usedSize;
        return;
    }
    if (Count() > 0) {
        TPoint topLeft;
        GetDrawObjectsBounds(this, &topLeft, size, 0);
        return;
    }
    *size = TPoint(0, 0);
}

int32_t CDrawContents::CalcMaxZoom() {
    TPoint size;
    GetComponentSize(&size);
    const int64_t m = std::max(std::abs(int64_t{size.x}), std::abs(int64_t{size.y}));
    if (m == 0) return -1;
    // A drawing far under a point across would zoom beyond what a 16.16 factor holds.
    return static_cast<int32_t>(
        std::min<int64_t>(((kMaxZoomedExtent << 32) + m / 2) / m, INT32_MAX));
}

void CDrawContents::MakePointsMagnetic(uint16_t mode, CDrawView* view) {
    for (int32_t index = 1; index <= Count(); ++index) {
        TDrawObjHeader head{};
        if (!ObjectHead(index, &head) || (head.flags & kDrawObjHidden)) continue;
        if (CDrawTool* tool = GetPrimitiveToolClass(index))
            tool->MakePointsMagnetic(mode, view, this, index);
    }
}

int32_t CDrawContents::StyleChangeNotification(TMessage*, uint32_t styleClass) {
    if (styleClass != kCFillStyleClass && styleClass != kCLineStyleClass) return 0;
    for (int32_t index = 1; index <= Count(); ++index)
        if (CDrawTool* tool = GetPrimitiveToolClass(index)) tool->Recalc(this, index, false);
    return 0;
}

int32_t CDrawContents::ChangedNotification(TMessage*, CObject* changed, uint32_t what) {
    // A text that an object of a master page shows through its chain, or the words of its
    // text objects, changed: the pages that copy it hear of it as of a change of the drawing.
    // Only a master's drawing observes its small text. Of the small text a change of its words
    // or of their formats (a property set over a range: bold, size, a paragraph's format, a
    // style) counts; its notices of sections and of its own going change nothing the pages copy.
    const bool smallTextChange =
        what != 0 && what != kNoticeDeleted && what != kChangeSectionsChanged;
    const bool masterText = changed && changed != this &&
                            ((CObject::IsA(changed, kCSmallTextClassTag) && smallTextChange) ||
                             ShowsPageOwnText(this, changed));
    if ((what != kNoticeContentsChanged && !masterText) || !HasObservers())
        return kStatusPassToBase;
    TempRef<TMessage> notice(new TMessage(kMsgChanged, this));
    NotifyObservers(notice.Get(), false);
    return 0;
}
