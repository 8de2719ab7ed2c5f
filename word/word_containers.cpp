// CWordContents: what the text's containers show. The range a container's reflow lays out, a
// container (or one element of a text chain) that no longer shows the text, the views made on
// reflows (of a container, of the text's own window, or of a view slot with no host), and the
// iteration over the containers that show a position.
#include "word/word_contents.h"

#include "components/kernel/cont_iterator.h"
#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "components/kernel/pipeline_access.h"
#include "components/kernel/tenants.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/numeric/fixed_geometry.h"
#include "storage/item_addresses/address.h"
#include "text/calculated/text_element_kinds.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/text_reflow.h"
#include "ui/views/view.h"
#include "word/word_element_properties.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <unordered_set>
#include <vector>

namespace {

// The range a container shows, as a token in the message's result element.
constexpr uint32_t kMsgContainerRange = 0x1451A24;
constexpr uint32_t kElemRangeToken = 0x1451B87;
constexpr uint32_t kTypeTokenOut = 0x64050;
// The kinds of a view in a given (or a new) slot: a free view and a temporary one.
constexpr uint32_t kViewKindFree = 0x1451BA7;
constexpr uint32_t kViewKindTemporary = 0xFEBAE618;
// A view's size when none is given: 640 by 480 points.
constexpr Fixed kDefaultViewWidth = 640 << 16;
constexpr Fixed kDefaultViewHeight = 480 << 16;
// The longest stack of reflows in one container that a walk follows.
constexpr int32_t kMaxStackWalk = 0x8000;
// An address that names no tenant of the text.
constexpr int32_t kStatusNoSuchTenant = static_cast<int32_t>(0x8007D048);
// The floating object's rectangle: its size with the inset around it.
constexpr uint32_t kPropFloatingRect = 0x7D0BA;

CWordContents* Self(CObject* self) {
    return static_cast<CWordContents*>(self);
}

TAddress* AddressElement(TMessage* message, uint32_t key, TempRef<TValue>* hold) {
    *hold = TempRef<TValue>(message ? message->LookupElement(key) : nullptr);
    return *hold ? TAddress::TargetOf(hold->Get()) : nullptr;
}

int16_t Int16Element(TMessage* message, uint32_t key) {
    TempRef<TValue> value(message ? message->LookupElement(key) : nullptr);
    return value && !value->IsEmpty() ? value->GetInt16() : int16_t{0};
}

uintptr_t ContainerRangeHandler(CObject* self, TMessage* message) {
    TempRef<TValue> addressHold;
    const TAddress* address = AddressElement(message, kElemContTarget, &addressHold);
    TToken range;
    const int32_t status =
        Self(self)->ContainerRange(address, Int16Element(message, kElemContElement), &range);
    if (status < 0) return StatusAnswer(status);
    // The result is a pointer to the caller's token, or the token itself.
    TempRef<TValue> out(message->LookupElement(kElemRangeToken));
    if (out && out->typeId == kTypeTokenOut && out->payload)
        *reinterpret_cast<TToken*>(out->payload) = range;
    else
        message->SetElement(kElemRangeToken, &range, true);
    return 0;
}

uintptr_t ContainerRemovedHandler(CObject* self, TMessage* message) {
    TempRef<TValue> addressHold;
    const TAddress* address = AddressElement(message, kElemContTarget, &addressHold);
    // A text chain says that it is the sender, and names itself.
    TempRef<TValue> chainHold;
    const TAddress* chain = AddressElement(message, kElemInstallContainer, &chainHold);
    const bool fromChain = IsWalkablePipeline(message->Sender()) ||
                           (chain && !chain->IsEmpty() && IsWalkablePipeline(chain->Object()));
    return StatusAnswer(
        Self(self)->ContainerRemoved(address, Int16Element(message, kElemContElement), fromChain));
}

uintptr_t ReflowViewHandler(CObject* self, TMessage* message) {
    CWordContents* text = Self(self);
    TempRef<TValue> kindValue(message->LookupElement(kElemViewKind));
    const auto kind = kindValue ? static_cast<uint32_t>(kindValue->payload) : 0u;
    int32_t slot = 0;
    if (kind == kViewKindContainer) {
        TempRef<TValue> addressHold;
        slot = text->SlotOfAddress(AddressElement(message, kElemContTarget, &addressHold));
        if (slot < 1) return StatusAnswer(kStatusNotHandled);
    }
    TempRef<TValue> sizeValue(message->LookupElement(kElemViewExtent));
    TRect rect(0, 0, kDefaultViewWidth, kDefaultViewHeight);
    if (sizeValue && sizeValue->payload) {
        const auto* size = reinterpret_cast<const TPoint*>(sizeValue->payload);
        rect = TRect(0, 0, size->x, size->y);
    }
    CView* view =
        text->MakeReflowView(slot, Int16Element(message, kElemViewChainPosition), kind, &rect, 0);
    TempRef<TValue> out(message->LookupElement(kElemViewResult));
    if (out && out->payload) {
        *reinterpret_cast<CView**>(out->payload) = view;
    } else if (view) {
        view->Release(); // nobody takes it
    }
    return 0;
}

// A component placed in the text becomes a floating object.
uintptr_t PlaceTenantHandler(CObject* self, TMessage* message) {
    TempRef<TValue> position(message->LookupElement(kElemContTarget));
    TempRef<TValue> slotValue(message->LookupElement(kElemContSlotAddress));
    const TAddress* slot = slotValue ? TAddress::TargetOf(slotValue.Get()) : nullptr;
    TempRef<TValue> outValue(message->LookupElement(kElemContTenantAddress));
    TAddress* out = outValue ? TAddress::TargetOf(outValue.Get()) : nullptr;
    if (!slot) return StatusAnswer(kStatusBadParameter);
    TAddress unused;
    return StatusAnswer(
        static_cast<CWordContents*>(self)->PlaceTenant(position.Get(), *slot, out ? out : &unused));
}

// The extent a component placed in the text has for its container: its floating object's size.
uintptr_t TenantExtentHandler(CObject* self, TMessage* message) {
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    const TAddress* address = target ? TAddress::TargetOf(target.Get()) : nullptr;
    TPoint extent;
    const int32_t status = static_cast<CWordContents*>(self)->TenantExtent(address, &extent);
    if (status < 0) return StatusAnswer(status);
    TempRef<TValue> out(message->LookupElement(kElemContExtent));
    if (out && out->typeId == kTypeContPoint && out->payload)
        *reinterpret_cast<TPoint*>(out->payload) = extent;
    TempRef<TValue> extendable(message->LookupElement(kElemContExtentFlag));
    if (extendable && extendable->typeId == kTypeContFlagOut && extendable->payload)
        *reinterpret_cast<bool*>(extendable->payload) = false;
    return 0;
}

// A component placed in the text asks for a new extent of its container.
uintptr_t ChangeTenantExtentHandler(CObject* self, TMessage* message) {
    TempRef<TValue> target(message->LookupElement(kElemContTarget));
    const TAddress* address = target ? TAddress::TargetOf(target.Get()) : nullptr;
    TempRef<TValue> extent(message->LookupElement(kElemContNewExtent));
    return StatusAnswer(
        static_cast<CWordContents*>(self)->ChangeTenantExtent(address, extent.Get()));
}

} // namespace

int32_t CWordContents::ChangeTenantExtent(const TAddress* address, const TValue* extent) {
    CFloatingObjects* list = address && address->Part() != 0 ? FloatingObjects(false) : nullptr;
    const uint32_t code = list ? list->ElementOfTenant(*address) : 0;
    TTextElemRecord record;
    if (!code || !list->GetTextElem(code, &record) || !textBlocks) return kStatusNotATenantHere;
    TAskedExtent asked;
    if (const int32_t status = ReadAskedExtent(extent, &asked); status != 0) return status;
    // An all-zero rectangle asks for no change, as it does of a drawing's object.
    if (asked.noChange) return 0;
    // The object's rectangle holds its inset on every side around the container: worked in 64
    // bits, so that a size near the coordinate range is refused, not wrapped.
    const int64_t inset = record.Data<Fixed>(kFloatingInsetAt);
    const int64_t width = int64_t{asked.size.x} + 2 * inset;
    const int64_t height = int64_t{asked.size.y} + 2 * inset;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return kStatusBadParameter;
    const TRect outer(0, 0, static_cast<Fixed>(width), static_cast<Fixed>(height));
    const TValue value(kTypeRect, &outer, sizeof outer, false);
    // The object's range names it to its size property, which Edit > Undo sets back.
    TTextRange range = record.head.Range();
    OrderRange(&range);
    const TTextRange own{textBlocks->NewTPAt(textBlocks->PosOfTP(range.start), 0),
                         textBlocks->NewTPAt(textBlocks->PosOfTP(range.end), 0), 0};
    TempRef<TValue> named(NewSelectionValue(&own, nullptr, 0, nullptr));
    TValue before;
    if (GetProperty(kPropFloatingRect, &before, named.Get(), true) < 0) before.Dispose();
    // The property path sets the object's rectangle, reflows its paragraphs and redraws.
    const int32_t status = SetProperty(kPropFloatingRect, &value, named.Get());
    if (status > 0 && !before.IsEmpty()) RecordElementUndo(kPropFloatingRect, named.Get(), &before);
    return status;
}

int32_t CWordContents::TenantExtent(const TAddress* address, TPoint* extent) {
    *extent = TPoint(kDefaultViewWidth, kDefaultViewHeight);
    // The text itself (no part) has the default extent.
    if (!address || address->Part() == 0) return 0;
    CFloatingObjects* list = FloatingObjects(false);
    const uint32_t code = list ? list->ElementOfTenant(*address) : 0;
    TTextElemRecord record;
    if (!code || !list->GetTextElem(code, &record)) return kStatusNoSuchTenant;
    *extent = TPoint(record.Data<Fixed>(kFloatingSizeAt), record.Data<Fixed>(kFloatingSizeAt + 4));
    return 0;
}

void CWordContents::RegisterContainerMessages() {
    CObject::RegisterMessageMethod(&sClass, kMsgContainerRange, &ContainerRangeHandler);
    CObject::RegisterMessageMethod(&sClass, kMsgDeInstallFromContainer, &ContainerRemovedHandler);
    CObject::RegisterMessageMethod(&sClass, kMsgCreateView, &ReflowViewHandler);
    CObject::RegisterMessageMethod(&sClass, kMsgInstallTenant, &PlaceTenantHandler);
    CObject::RegisterMessageMethod(&sClass, kMsgGetExtend, &TenantExtentHandler);
    CObject::RegisterMessageMethod(&sClass, kMsgChangeContainerExtend, &ChangeTenantExtentHandler);
}

// ---- the range a container shows ----

int32_t CWordContents::ContainerRange(const TAddress* address, int16_t element, TToken* out) {
    const int32_t slot = SlotOfAddress(address);
    if (slot < 1 || !textBlocks) return kStatusNotHandled;
    CTextReflow* reflow = PipelineOfSlot(slot) ? ReflowOfElement(slot, element) : SlotReflow(slot);
    if (!reflow) return kStatusNotHandled;
    reflow->ReflowNow(false);
    // To the end of what the reflows stacked in the container lay out.
    CTextReflow* tail = reflow;
    for (int32_t steps = 0; tail->Next() && steps < kMaxStackWalk; ++steps)
        tail = tail->Next();
    const int32_t firstTP = reflow->FirstTP();
    const int32_t lastTP = tail->LastTP();
    const int32_t bodyStart = textBlocks->PosOfTP(bodyRange.start);
    const int32_t bodyEnd = textBlocks->PosOfTP(bodyRange.end);
    const int32_t from =
        std::clamp(firstTP ? textBlocks->PosOfTP(firstTP) : bodyStart, bodyStart, bodyEnd);
    const int32_t to = std::clamp(lastTP ? textBlocks->PosOfTP(lastTP) : from, from, bodyEnd);
    TTextRange range{textBlocks->NewTPAt(from, 0), textBlocks->NewTPAt(to, 0), 0};
    TValue* value = NewSelectionValue(&range, nullptr, 0, nullptr);
    if (out) out->SetToken(this, value);
    value->Release();
    return 0;
}

// ---- a container going ----

std::vector<TempRef<CTextSelList>> CWordContents::CollectTextSelections(int32_t slot,
                                                                        bool amongObservers) {
    std::vector<TempRef<CTextSelList>> held;
    auto take = [&](CObject* s) {
        TempRef<CTextSelList> one;
        one.Assign(static_cast<CTextSelList*>(s));
        held.push_back(one);
    };
    if (amongObservers) {
        TObserverIterator observers(this);
        CObject* observer = nullptr;
        while (observers.PlusPlus(&observer))
            if (observer && observer->IsA(kCTextSelListClassTag) &&
                (slot == 0 || static_cast<CTextSelList*>(observer)->ContainerNumber() == slot))
                take(observer);
    } else {
        for (CMivoSel* s = Selections(); s; s = s->NextSelection())
            if (s->IsA(kCTextSelListClassTag) && (slot == 0 || s->ContainerNumber() == slot))
                take(s);
    }
    return held;
}

void CWordContents::NotifyTextSelections(int32_t slot) {
    for (const TempRef<CTextSelList>& selection : CollectTextSelections(slot, false))
        selection->SelectionChanged();
}

void CWordContents::RemoveElementReflow(int32_t slot, int16_t n) {
    const auto element = static_cast<int16_t>(std::abs(n));
    CObject* pipeline = PipelineOfSlot(slot);
    if (!pipeline || element == 0) return;
    CTextReflow* reflow = ReflowOfElement(slot, element);
    if (PipelineCalls().setReflowIndex) PipelineCalls().setReflowIndex(pipeline, element, 0);
    // The reflow of the element after it (or of the chain's first) takes its extent again.
    CTextReflow* noted = nullptr;
    if (n > 0) {
        int16_t after = NextPipeElement(slot, element);
        if (after <= 0) after = FirstPipeElement(slot);
        noted = after > 0 && after != element ? ReflowOfElement(slot, after) : nullptr;
        if (noted == reflow) noted = nullptr;
        if (noted) noted->AddRef();
    }
    if (reflow) {
        const int32_t index = reflows.Find(reflow);
        if (index > 0) DeleteReflowAt(index);
    }
    try {
        CTextReflow::ReflowPipelineContainers(this, slot, false, true);
        if (n > 0) {
            NotifyTextSelections(slot);
            TPoint extent;
            bool flag = false;
            if (noted &&
                ContainerExtent(slot, static_cast<int16_t>(noted->PipeIndex()), &extent, &flag))
                noted->SetContainerArea(&extent, flag, false);
        }
    } catch (...) {
        if (noted) noted->Release();
        throw;
    }
    if (noted) noted->Release();
}

int32_t CWordContents::ContainerRemoved(const TAddress* address, int16_t element, bool fromChain) {
    CContainers* slots = Containers();
    const int32_t slot = SlotOfAddress(address);
    if (!slots || slot < 1) return kStatusBadParameter;
    CObject* pipeline = PipelineOfSlot(slot);
    if (element != 0) {
        RemoveElementReflow(slot, element);
        return 0;
    }
    NotifyTextSelections(slot);
    if (pipeline || fromChain) {
        // Every element that names a reflow lets it go.
        std::vector<int16_t> named;
        std::unordered_set<int16_t> seen;
        TPipeElement record;
        for (int16_t e = pipeline ? PipelineCalls().nextElement(pipeline, 0, &record) : 0;
             e > 0 && seen.insert(e).second;
             e = PipelineCalls().nextElement(pipeline, e, &record)) {
            int32_t entry = 0;
            if (PipelineCalls().reflowIndex && PipelineCalls().reflowIndex(pipeline, e, &entry) &&
                entry > 0)
                named.push_back(e);
        }
        for (const int16_t e : named)
            RemoveElementReflow(slot, static_cast<int16_t>(-e));
    } else {
        DeleteReflowAt(SlotReflowIndex(slot));
    }
    TAddress slotAddress = slots->SlotAddress(slot);
    return DeInstallFromContainerMsg(&slotAddress);
}

// ---- views of reflows ----

CTextReflow* CWordContents::AddViewSlotReflow(const TRect& area) {
    CContainers* slots = MakeContainers(kRecordTypeReflowIndex);
    auto* made = new CTextReflow(this, 0, kPipeOwnWindow);
    if (textFlags & kTextFlagVertical) made->SetFlags(kReflowVertical, kReflowVertical);
    const int32_t index = AddReflow(made);
    TContData head;
    head.flags = kContViewSlot;
    uint8_t headBytes[kContHeadWithTransformBytes];
    const int32_t headSize = PackContHead(head, headBytes);
    int32_t slot = 0;
    try {
        slot =
            slots->CVarAddrList::InsertInOrder(nullptr, headBytes, static_cast<int16_t>(headSize));
        slots->ReplaceAt(slot, nullptr, &head, &index, sizeof index);
    } catch (...) {
        DeleteReflowAt(index);
        throw;
    }
    made->SetContainerSlot(slot);
    const TPoint size{area.right - area.left, area.bottom - area.top};
    made->SetContainerArea(&size, false, false);
    return made;
}

CView* CWordContents::MakeReflowView(int32_t slot, int16_t element, uint32_t kind,
                                     const TRect* rect, uint32_t flags) {
    if (kind != kViewKindContainer && kind != kViewKindOwnWindow && kind != kViewKindFree &&
        kind != kViewKindTemporary)
        return nullptr;
    CContainers* slots = MakeContainers(kRecordTypeReflowIndex);
    const TRect area = rect ? *rect : TRect(0, 0, kDefaultViewWidth, kDefaultViewHeight);
    CTextReflow* reflow = nullptr;
    if (kind == kViewKindContainer) {
        if (slot < 1 || !slots->ElementValid(slot)) return nullptr;
        if (PipelineOfSlot(slot)) {
            reflow = ReflowOfElement(slot, element);
            if (!reflow) {
                // The chain's reflows are made first.
                CTextReflow::ReflowPipelineContainers(this, slot, true, false);
                reflow = ReflowOfElement(slot, element);
            }
        } else {
            reflow = SlotReflow(slot);
        }
        if (!reflow) return nullptr;
    } else if (kind == kViewKindOwnWindow) {
        // The text's first own-window reflow decides the container.
        for (int32_t i = 1; i <= ReflowCount() && !reflow; ++i) {
            CTextReflow* r = ReflowOfIndex(i);
            if (r && !r->Previous() && (r->Flags() & kReflowOwnWindow) &&
                !r->IsA(kCFootnoteReflowClassTag))
                reflow = r;
        }
        slot = reflow ? reflow->ContainerSlot() : 0;
    } else if (slot > 0) {
        reflow = PipelineOfSlot(slot) ? ReflowOfElement(slot, element) : SlotReflow(slot);
    }
    if (!reflow) {
        reflow = AddViewSlotReflow(area);
        slot = reflow->ContainerSlot();
    }
    if (!reflow->ContainerSlot()) reflow->SetContainerSlot(slot);
    CView* view = reflow->MakeView(&area, flags);
    if (view && reflow->Vertical()) {
        // Turned text takes the container's extent the other way round.
        TPoint extent;
        bool flag = false;
        if (ContainerExtent(reflow->ContainerSlot(), static_cast<int16_t>(reflow->PipeIndex()),
                            &extent, &flag) &&
            extent.x > 0 && extent.y > 0)
            reflow->SetContainerArea(&extent, flag, false);
    }
    return view;
}

// ---- iterating the containers ----

bool CWordContents::PositionInNotes(int32_t position) const {
    return textBlocks && !(textFlags & kTextFlagNotesAtEnd) && bodyRange.end &&
           textBlocks->TPList()->IsLiveTP(bodyRange.end) &&
           position > textBlocks->PosOfTP(bodyRange.end);
}

CTextReflow* CWordContents::LayoutOfPosition(CTextReflow* reflow, int32_t position) const {
    if (!reflow || !PositionInNotes(position)) return reflow;
    CFootnoteReflow* notes = reflow->ChainHead()->FootnoteReflow();
    return notes && notes->InUse() ? notes : reflow;
}

bool CWordContents::ReflowsHoldPosition(CTextReflow* reflow, int32_t position) {
    if (!reflow || !textBlocks) return false;
    // A note's position is laid out by the notes' layout at the foot of a container, not by the
    // container's own.
    const bool inNotes = PositionInNotes(position);
    auto shares = [&](CTextReflow* r) {
        const int32_t first = r->FirstTP();
        const int32_t last = r->LastTP();
        return first && last && textBlocks->PosOfTP(first) <= position &&
               textBlocks->PosOfTP(last) > position;
    };
    auto holds = [&](CTextReflow* r) {
        if (r->Flags() & kReflowOutOfChain) return false;
        if (r->IsA(kCFootnoteReflowClassTag)) return inNotes && shares(r);
        if (!inNotes) return shares(r);
        CFootnoteReflow* notes = r->FootnoteReflow();
        return notes && notes->InUse() && shares(notes);
    };
    int32_t steps = 0;
    for (CTextReflow* r = reflow; r && steps < kMaxStackWalk; r = r->Next(), ++steps)
        if (holds(r)) return true;
    for (CTextReflow* r = reflow->Previous(); r && steps < 2 * kMaxStackWalk;
         r = r->Previous(), ++steps)
        if (holds(r)) return true;
    return false;
}

bool CWordContents::RangeShownFilter(int32_t slot, int16_t pipeIndex, const TPipeElement*,
                                     CObject* text, uint32_t position) {
    auto* self = static_cast<CWordContents*>(text);
    CTextReflow* reflow =
        pipeIndex > 0 ? self->ReflowOfElement(slot, pipeIndex) : self->SlotReflow(slot);
    return reflow && self->ReflowsHoldPosition(reflow, static_cast<int32_t>(position));
}

int32_t CWordContents::RangePipeIndexFilter(int32_t slot, CObject* pipeline, CObject* text,
                                            uint32_t position) {
    const TPipelineCalls& calls = PipelineCalls();
    if (!calls.nextElement) return 0;
    TPipeElement record;
    int32_t steps = 0;
    for (int16_t e = calls.nextElement(pipeline, 0, &record); e > 0 && steps < kMaxStackWalk;
         e = calls.nextElement(pipeline, e, &record), ++steps)
        if (RangeShownFilter(slot, e, &record, text, position)) return e;
    return 0;
}

TIterator* CWordContents::GetContainersIterator(const TToken* filter, TToken*, int) {
    CContainers* slots = Containers();
    if (!slots || slots->Count() == 0) return nullptr;
    auto* iterator = new TContIterator(slots, true, 0, true);
    iterator->SkipHidden();
    // A part of this text that names a range keeps only the containers that show its start.
    const TValue* part = filter && **filter == this ? filter->PartCode() : nullptr;
    if (part && !part->IsEmpty() && textBlocks) {
        TTextRangeInfo range;
        bool resolved = false;
        try {
            resolved = ValueToTextRange(part, &range, false, false);
        } catch (CException* e) {
            e->Release(); // a part naming no range filters nothing
        }
        if (resolved) {
            const int32_t start =
                std::min(textBlocks->PosOfTP(range.start), textBlocks->PosOfTP(range.end));
            textBlocks->FreeTP(range.start);
            textBlocks->FreeTP(range.end);
            iterator->SetFilters(&RangeShownFilter, nullptr, this, static_cast<uint32_t>(start));
        }
    }
    return iterator;
}

void CWordContents::CopyContainerData(const TAddress& from, const TAddress& to, bool) {
    CMivoComponent::CopyContainerData(from, to, false);
}
