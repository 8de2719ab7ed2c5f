#include "word/small_text_session.h"

#include "components/kernel/containers.h"
#include "core/kernel/exception.h"
#include "storage/item_addresses/address.h"
#include "text/reflow/text_reflow.h"
#include "text/calculated/text_element_kinds.h"
#include "ui/views/view.h"
#include "word/small_reflow.h"
#include "word/small_text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

TPartReflowCalls sPartReflowCalls;

} // namespace

TPartReflowCalls SetPartReflowCalls(const TPartReflowCalls& calls) {
    const TPartReflowCalls before = sPartReflowCalls;
    sPartReflowCalls = calls;
    return before;
}

const TPartReflowCalls& PartReflowCalls() {
    return sPartReflowCalls;
}

int32_t CSmallText::NewPartSlot() {
    CContainers* slots = MakeContainers(kSmallTextSlotEntryType);
    // A slot naming the text itself, with room for the index of its reflow.
    uint8_t head[kContHeadWithTransformBytes];
    const int32_t headSize = PackContHead(TContDataHead{}, head);
    std::vector<uint8_t> element(head, head + headSize);
    element.resize(element.size() + sizeof(int32_t), 0);
    const int32_t slot = slots->CVarAddrList::InsertInOrder(nullptr, element.data(),
                                                            static_cast<int16_t>(element.size()));
    const TAddress self(this, 0);
    const int32_t none = 0;
    slots->ReplaceAt(slot, &self, nullptr, &none, sizeof none);
    return slot;
}

CTextReflow* CSmallText::NewPartReflow(uint16_t pipe) {
    const TPartReflowCalls& calls = PartReflowCalls();
    if (!calls.make) return nullptr;
    const int32_t slot = NewPartSlot();
    CTextReflow* reflow = nullptr;
    try {
        reflow = calls.make(this, slot, pipe);
        if (!reflow) ThrowError(kStatusNotHandled);
        const int32_t index = AddReflow(reflow); // the list takes the reference
        Containers()->ReplaceAt(slot, nullptr, nullptr, &index, sizeof index);
    } catch (...) {
        Containers()->DeleteAt(slot);
        throw;
    }
    return reflow;
}

CTextReflow* CSmallText::NewViewReflow() {
    return NewPartReflow(kSmallViewReflowPipe);
}

void CSmallText::DropPartReflow(CTextReflow* reflow) {
    if (!reflow) return;
    const int32_t slot = reflow->ContainerSlot();
    for (int32_t index = 1; index <= ReflowCount(); ++index)
        if (ReflowAt(index) == reflow) {
            DeleteReflowAt(index);
            break;
        }
    CContainers* slots = Containers();
    if (slots && slot >= 1 && slot <= slots->Count() && slots->ElementValid(slot))
        slots->DeleteAt(slot);
}

uint32_t CSmallText::PartOfReflow(const CTextReflow* reflow) {
    const TPartReflowCalls& calls = PartReflowCalls();
    return reflow && calls.partOf ? calls.partOf(reflow) : 0;
}

// ---- edit sessions ----

namespace {

CSmallText::TEditViewMaker sEditViewMaker = nullptr;

// What the host view is told when the view of a session is made (the view as an object value).
constexpr uint32_t kSmallTextEditViewCreated = 0x15FA03A;

bool Unbounded(Fixed side) {
    return side <= 0 || side >= kSmallTextUnbounded;
}

} // namespace

CSmallText::TEditViewMaker CSmallText::SetEditViewMaker(TEditViewMaker maker) {
    const TEditViewMaker before = sEditViewMaker;
    sEditViewMaker = maker;
    return before;
}

CSmallText::TEditSession* CSmallText::Session(int32_t session) {
    for (TEditSession& s : sessions)
        if (s.slot == session && session > 0) return &s;
    return nullptr;
}

const CSmallText::TEditSession* CSmallText::Session(int32_t session) const {
    return const_cast<CSmallText*>(this)->Session(session);
}

int32_t CSmallText::NewEditSession(uint32_t part, const TPoint& origin, CView* host,
                                   uint16_t viewFlags, const TRect* frame) {
    TTextElemRecord record;
    const TPartReflowCalls& calls = PartReflowCalls();
    if (!PartRecord(part, &record) || !calls.make || !calls.setPart || !sEditViewMaker) return 0;
    TSmallTextInfo size{};
    pieces->GetArea(record, &size);
    const TPoint extent(Unbounded(size.width) ? kSmallTextUnbounded : size.width,
                        Unbounded(size.height) ? kSmallTextUnbounded : size.height);
    TRect area(0, 0, extent.x, extent.y);
    if (frame) area = TRect(origin.x, origin.y, origin.x + extent.x, origin.y + extent.y);
    const uint16_t styleParts = (record.Data<uint16_t>(kSmallPieceFlagsAt) & kPartRealWhiteSpace)
                                    ? kSmallStylePartsRealWhite
                                    : kSmallStylePartsPrivateWhite;
    CTextReflow* reflow = NewPartReflow(kSmallReflowPipe);
    if (!reflow) return 0;
    TEditSession session;
    session.slot = reflow->ContainerSlot();
    try {
        calls.setPart(reflow, part, styleParts, area);
        // Text typed at the part's end joins it.
        pieces->PrepareForPaste(&record);
        pieces->ReplaceTextElem(part, &record);
        TRect at = frame ? *frame
                         : TRect(origin.x, origin.y, origin.x + area.right - area.left,
                                 origin.y + area.bottom - area.top);
        reflow->ReflowNow(false);
        if (at.right - at.left >= kSmallTextUnbounded) {
            // The frame starts at the origin as wide and high as the text.
            session.autoSize = true;
            session.extent = reflow->ContentExtent(false, 0);
            at.right = at.left + session.extent.x;
            at.bottom = at.top + session.extent.y;
        }
        session.view = sEditViewMaker(reflow, at, static_cast<uint16_t>(viewFlags));
        if (!session.view) ThrowError(kStatusNotHandled);
    } catch (...) {
        DropPartReflow(reflow);
        throw;
    }
    sessions.push_back(session);
    if (host) {
        TValue made(session.view, kCObjectClassTag);
        host->SetProperty(kSmallTextEditViewCreated, &made, nullptr);
        host->AddSubView(session.view, nullptr, 0);
    }
    return session.slot;
}

void CSmallText::TerminateEditSession(int32_t id) {
    TEditSession* session = Session(id);
    if (!session) return;
    CTextReflow* reflow = SlotReflow(id);
    const uint32_t part = PartOfReflow(reflow);
    TTextElemRecord record;
    if (reflow && PartRecord(part, &record)) {
        pieces->PrepareForPassiveStorage(&record);
        pieces->ReplaceTextElem(part, &record);
        PartReflowed(reflow, false);
        if (!(record.Data<uint16_t>(kSmallPieceFlagsAt) & kPartRealWhiteSpace))
            ConvertSpecWhite(part, true);
    }
    CView* view = session->view;
    session->view = nullptr;
    sessions.erase(sessions.begin() + (session - sessions.data()));
    if (view) {
        if (CView* host = view->SuperView()) host->RemoveSubView(view, 0);
        view->Release();
    }
    if (reflow)
        DropPartReflow(reflow);
    else if (Containers() && Containers()->ElementValid(id))
        Containers()->DeleteAt(id);
}

CView* CSmallText::EditView(int32_t session) const {
    const TEditSession* s = Session(session);
    return s ? s->view : nullptr;
}

CTextReflow* CSmallText::SessionReflow(int32_t session) const {
    return Session(session) ? const_cast<CSmallText*>(this)->SlotReflow(session) : nullptr;
}

bool CSmallText::EditSessionDirty(int32_t session) const {
    const TEditSession* s = Session(session);
    return s && s->dirty;
}

void CSmallText::ChangeEditSessionDirty(int32_t session, bool dirty) {
    if (TEditSession* s = Session(session)) s->dirty = dirty;
}

bool CSmallText::ChangeAnchor(int32_t session, const TPoint& point) {
    CTextReflow* reflow = SessionReflow(session);
    if (!reflow) return false;
    const TRect& area = reflow->Area();
    if (area.left == point.x && area.top == point.y) return false;
    // An unbounded side stays as long, as far as the coordinates reach.
    const auto far = [](Fixed from, int64_t length) {
        return static_cast<Fixed>(std::min<int64_t>(from + length, INT32_MAX));
    };
    const TRect moved(point.x, point.y, far(point.x, static_cast<int64_t>(area.right) - area.left),
                      far(point.y, static_cast<int64_t>(area.bottom) - area.top));
    reflow->SetArea(&moved);
    return true;
}

void CSmallText::SetEditAlignment(CView* view, uint8_t alignment) {
    for (TEditSession& s : sessions)
        if (view && s.view == view) s.alignment = alignment;
}

uint8_t CSmallText::EditAlignment(int32_t session) const {
    const TEditSession* s = Session(session);
    return s ? s->alignment : 0;
}

void CSmallText::PartReflowed(CTextReflow* reflow, bool force) {
    TEditSession* session = reflow ? Session(reflow->ContainerSlot()) : nullptr;
    if (!session || !session->view || (!session->autoSize && !force)) return;
    const TPoint extent = reflow->ContentExtent(false, 0);
    if (extent == session->extent && !force) return;
    CView* view = session->view;
    const TPoint at = view->Location();
    const TRect old(at.x, at.y, at.x + view->Size().x, at.y + view->Size().y);
    // The top stays; the width grows from the edge the alignment keeps.
    const TRect frame = AutoSizedFrame(old, extent, session->alignment);
    view->InvalidateView(nullptr);
    view->SetLocation(TPoint(frame.left, frame.top));
    view->SetSizeDirect(extent);
    view->InvalidateView(nullptr);
    session->extent = extent;
    TellOwnerOfPartFrame(this, PartOfReflow(reflow), frame, session->alignment);
}
