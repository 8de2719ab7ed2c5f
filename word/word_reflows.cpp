// CWordContents: the reflows of the text's containers. A slot that shows the text directly
// keeps the index of its reflow as slot data; a text chain keeps one in each element's contents
// data. Creating, finding, resetting and deleting reflows, and the container messages.
#include "word/word_contents.h"

#include "components/kernel/band_sections.h"
#include "components/kernel/containers.h"
#include "components/kernel/pipeline_access.h"
#include "components/kernel/tenants.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list_iterator.h"
#include "core/numeric/fixed_point.h"
#include "graphics/values/matrix.h"
#include "storage/item_addresses/address.h"
#include "text/engine/text_block_list.h"
#include "text/engine/tp_list.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "word/text_selection_value.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace {

// The longest chain a walk follows before it takes the chain as damaged.
constexpr int32_t kMaxChainWalk = 0x8000;

// A missing line list counts the same as an empty one, so a reflow that never got lines and one
// whose lines were cleared both read as empty to ReflowAtPosition.
bool EmptyReflow(CTextReflow* reflow) {
    TReflowLines* lines = reflow->Lines();
    return !lines || lines->IsEmpty();
}

// The message element as a value the caller holds, or null.
TValue* Element(TMessage* message, uint32_t key) {
    return message ? message->LookupElement(key) : nullptr;
}

// The cast is unchecked. It holds because RegisterReflowMessages registers these handlers for this
// class's sClass.
CWordContents* Self(CObject* self) {
    return static_cast<CWordContents*>(self);
}

uintptr_t InstallHandler(CObject* self, TMessage* message) {
    TempRef<TValue> container(Element(message, kElemInstallContainer));
    // The type is tested before the cast to TToken, since a message element can hold a value of
    // any type. A missing element gets the same answer.
    if (!container || !TToken::IsToken(container.Get())) return StatusAnswer(kStatusBadParameter);
    return StatusAnswer(Self(self)->InstallInContainer(static_cast<TToken*>(container.Get())));
}

uintptr_t PipelineChangedHandler(CObject* self, TMessage* message) {
    TempRef<TValue> address(Element(message, kElemContTarget));
    // Sent at once the notice points at the chain's address; posted it holds a copy.
    const TAddress* at = nullptr;
    // The direct target is tried first, and only a value that yields none is read as a copied
    // address. If both fail, at stays null and PipelineChanged answers kStatusBadParameter.
    if (address) at = TAddress::TargetOf(address.Get());
    if (address && !at) at = TAddress::FromValue(*address.Get());
    return StatusAnswer(Self(self)->PipelineChanged(at));
}

uintptr_t ChangeContainerHandler(CObject* self, TMessage* message) {
    TempRef<TValue> address(Element(message, kElemContTarget));
    // A message without an address passes null on, which SlotOfAddress turns into slot 0 and
    // ContainerMoved then ignores. The answer is the same whether or not a reflow was touched.
    Self(self)->ContainerMoved(address ? TAddress::TargetOf(address.Get()) : nullptr);
    return StatusAnswer(kStatusPassToBase);
}

uintptr_t ContainerAreaHandler(CObject* self, TMessage* message) {
    TempRef<TValue> element(Element(message, kElemContElement));
    TempRef<TValue> address(Element(message, kElemContTarget));
    TempRef<TValue> rect(Element(message, kElemContNewExtent));
    // The new extent comes as a rectangle or, from a text that holds this one as a floating
    // object, as a size; a value of any other type gives no area.
    TRect area;
    // Tells an extent that was really sent from the untouched area, so that ContainerAreaChanged
    // gets null and refuses instead of taking a default rectangle as the new size.
    bool given = false;
    // The payload is read as a pointer, so it is followed only when it is non-zero and the type
    // says what it points at.
    if (rect && rect->payload && rect->Type() == kTypeContRect) {
        area = *reinterpret_cast<const TRect*>(rect->payload);
        given = true;
    } else if (rect && rect->payload && rect->Type() == kTypeContPoint) {
        const TPoint size = *reinterpret_cast<const TPoint*>(rect->payload);
        // Only the size counts later, so a size becomes a rectangle at the origin: 200 by 50 gives
        // {0, 0, 200, 50}, from which ContainerAreaChanged gets 200 by 50 back.
        area = TRect{0, 0, size.x, size.y};
        given = true;
    }
    // The extent flag: objects overlap the container, so the lines ask where they may go.
    TempRef<TValue> flag(Element(message, kElemContExtendPending));
    // A missing element number becomes 0, which ContainerAreaChanged takes as the slot's own
    // reflow and not one of a chain.
    return StatusAnswer(Self(self)->ContainerAreaChanged(
        element ? element->GetInt16() : 0, address ? TAddress::TargetOf(address.Get()) : nullptr,
        given ? &area : nullptr, flag && flag->payload != 0));
}

uintptr_t SubsetHandler(CObject* self, TMessage* message) {
    TempRef<TValue> address(Element(message, kElemContTarget));
    TempRef<TValue> list(Element(message, kElemSubsetElements));
    TempRef<TValue> out(Element(message, kElemSubsetToken));
    std::vector<int16_t> elements;
    if (list && !list->IsEmpty()) {
        // The order of the list is kept, because SubsetToToken uses its first and last entries as
        // the ends of the range.
        TValueListIterator it(list.Get(), true);
        for (TValue* v = nullptr; it.PlusPlus(&v) && elements.size() < kMaxChainWalk;)
            elements.push_back(v->GetInt16());
    }
    // The token belongs to the message element that out holds, so it stays usable until this
    // handler returns. An element that is no token gives null, and SubsetToToken then makes its
    // value without storing it.
    TToken* token = out && TToken::IsToken(out.Get()) ? static_cast<TToken*>(out.Get()) : nullptr;
    return StatusAnswer(Self(self)->SubsetToToken(
        address ? TAddress::TargetOf(address.Get()) : nullptr, elements, token));
}

} // namespace

// Each handler only unpacks its message into plain arguments; the methods under "container
// messages" do the work. A new message needs both a handler and a line here.
void CWordContents::RegisterReflowMessages() {
    CObject::RegisterMessageMethod(&sClass, kMsgWordInstall, &InstallHandler);
    CObject::RegisterMessageMethod(&sClass, kMsgWordPipelineChanged, &PipelineChangedHandler);
    CObject::RegisterMessageMethod(&sClass, kMsgChangeContainer, &ChangeContainerHandler);
    CObject::RegisterMessageMethod(&sClass, kMsgWordContainerArea, &ContainerAreaHandler);
    CObject::RegisterMessageMethod(&sClass, kMsgSubsetToToken, &SubsetHandler);
    RegisterContainerMessages();
}

// ---- the reflow list ----

CTextReflow* CWordContents::ReflowOfIndex(int32_t index) {
    // A stored index beyond the list, or one of a discarded reflow, reads as no reflow.
    if (index < 1 || index > ReflowCount()) return nullptr;
    // Indexes count from 1, so 0 serves as "no reflow" in slot data and in SlotReflowIndex. An
    // entry inside the list can still be null after FreeReflowEntry.
    CTextReflow* reflow = ReflowAt(index);
    return reflow && !(reflow->Flags() & kReflowDiscarded) ? reflow : nullptr;
}

// Takes a reflow out of use, at once or later. An index outside the list or an entry already
// emptied is ignored, so a second call for the same index does nothing.
void CWordContents::DeleteReflowAt(int32_t index) {
    if (index < 1 || index > ReflowCount()) return;
    CTextReflow* reflow = ReflowAt(index);
    if (!reflow) return;
    // Runs before the busy test, so it also happens for a reflow that is only marked and stays in
    // the list for now.
    CReflowThread::Restart(this, reflow);
    if (reflow->BusyCount() != 0) {
        // Still being set up: the next reading drops it.
        reflow->SetFlags(kReflowDiscarded, kReflowDiscarded);
        return;
    }
    FreeReflowEntry(index, reflow);
}

// The entry is set to null and not cut out, so the indexes kept in slot data and in chain elements
// go on naming the same reflows. With three reflows, freeing 2 leaves 3 at index 3, and a stored 2
// reads as none.
void CWordContents::FreeReflowEntry(int32_t index, CTextReflow* reflow) {
    // The reflow frees its lines and pointers first; the list's reference goes with the entry.
    reflow->AddRef();
    reflow->DeleteReflow();
    reflows.ReplaceAt(index, nullptr);
}

// Second half of a deletion that DeleteReflowAt could only mark. Freeing leaves a null entry and
// moves none, so the forward loop skips nothing.
void CWordContents::DropDiscardedReflows() {
    for (int32_t i = 1; i <= ReflowCount(); ++i) {
        CTextReflow* reflow = ReflowAt(i);
        if (!reflow || !(reflow->Flags() & kReflowDiscarded)) continue;
        FreeReflowEntry(i, reflow);
    }
}

// Gives 0 for no containers, a slot out of range or a slot no longer valid. A slot that
// InstallInContainer made for a chain has no data, so its size differs from that of an index and
// it gives 0 too.
int32_t CWordContents::SlotReflowIndex(int32_t slot) {
    CContainers* slots = Containers();
    if (!slots || slot < 1 || !slots->ElementValid(slot)) return 0;
    int32_t index = 0;
    int32_t size = 0;
    slots->GetAt(slot, nullptr, nullptr, &index, sizeof index, &size);
    // Slot data of another size is no reflow index.
    return size == static_cast<int32_t>(sizeof index) ? index : 0;
}

CTextReflow* CWordContents::SlotReflow(int32_t slot) {
    return ReflowOfIndex(SlotReflowIndex(slot));
}

// Finds the slot an address belongs to, or 0. The address may name the slot itself or only the
// object that hosts it, so the exact lookup goes first and the search by object is the fallback.
int32_t CWordContents::SlotOfAddress(const TAddress* address) {
    CContainers* slots = Containers();
    if (!slots || !address || address->IsEmpty()) return 0;
    if (const int32_t slot = CContainers::ResolveAddr(slots, address)) return slot;
    // The address of the host's container: the slot whose tenant lives in it.
    CObject* object = address->Object();
    // The first valid slot in that object wins, so where one object hosts several slots, the
    // address of the object alone leads to the lowest numbered.
    for (int32_t slot = 1; object && slot <= slots->Count(); ++slot) {
        if (!slots->ElementValid(slot)) continue;
        TAddress at;
        slots->GetAt(slot, &at, nullptr, nullptr, 0, nullptr);
        if (!at.IsEmpty() && at.Object() == object) return slot;
    }
    return 0;
}

// Throws away a reflow's layout and builds it again from nothing. The old chain, first text
// pointer and lines go first, then the flags and the area are brought up to date, and ReflowNow
// comes last so that it lays out with the new settings. Null is accepted, as chain elements and
// slots may have no reflow.
void CWordContents::ResetReflowLayout(CTextReflow* reflow) {
    if (!reflow) return;
    reflow->ResetChain(true);
    reflow->DisposeFirstTP();
    reflow->DoReflow(0, nullptr, false);
    reflow->ClearLines();
    reflow->ForgetLineCount();
    // Notes collected at the end follow the text's last line: no container's foot keeps an
    // area for them.
    if (textFlags & kTextFlagNotesAtEnd)
        if (CFootnoteReflow* notes = reflow->FootnoteReflow(); notes && notes->InUse())
            notes->MakeUnused();
    const bool vertical = (textFlags & kTextFlagVertical) != 0;
    // Footnote reflows are left out here and keep their own direction flag. For the others a turn
    // changes what the container's extent means for the lines, so the area is fetched and set
    // again; if no extent is to be had, the old area stays.
    if (reflow->Vertical() != vertical && !(reflow->Flags() & kReflowIsFootnotes)) {
        reflow->SetFlags(vertical ? kReflowVertical : 0, kReflowVertical);
        reflow->SetClusterDirty();
        TPoint extent;
        bool flag = false;
        if (ContainerExtent(reflow->ContainerSlot(), static_cast<int16_t>(reflow->PipeIndex()),
                            &extent, &flag))
            reflow->SetContainerArea(&extent, flag, false);
    }
    reflow->ReflowNow(false);
}

void CWordContents::ResetAllReflows() {
    CReflowThread::Restart(this, nullptr);
    // Laid out anew as a whole: so are the lines the text's own windows measured.
    if (openViewCount > 0) TellViewsOfInvalidation(-1);
    CContainers* slots = Containers();
    if (!slots) return;
    for (int32_t slot = 1; slot <= slots->Count(); ++slot) {
        if (!slots->ElementValid(slot)) continue;
        if (PipelineOfSlot(slot)) {
            // Remembers the elements already visited, so a chain that leads back into itself ends
            // the walk instead of looping for ever.
            std::unordered_set<int16_t> seen;
            for (int16_t e = FirstPipeElement(slot); e > 0 && seen.insert(e).second;
                 e = NextPipeElement(slot, e))
                ResetReflowLayout(ReflowOfElement(slot, e));
        } else {
            ResetReflowLayout(SlotReflow(slot));
        }
    }
}

void CWordContents::UpdateContainerViews(uint32_t reason) {
    CContainers* slots = Containers();
    if (!slots || openViewCount < 1) return;
    // Each matching reflow uses up one of the open views, so the search stops as soon as as many
    // have been found as there are views, without looking at the remaining slots.
    int32_t budget = openViewCount;
    for (int32_t slot = 1; slot <= slots->Count() && budget > 0; ++slot) {
        if (!slots->ElementValid(slot) || PipelineOfSlot(slot)) continue;
        CTextReflow* reflow = SlotReflow(slot);
        if (!reflow || !(reflow->Flags() & (kReflowOwnWindow | kReflowOtherKind))) continue;
        --budget;
        if (reason == kPropReflowOptions) {
            // The mask keeps the high byte and bit 0x10 of the old flags; the other low bits are
            // replaced by the text's options and the defaults. Old flags 0x1234 keep 0x1210 before
            // the new bits are added.
            reflow->SetPartFlags(static_cast<uint16_t>((reflow->PartFlags() & 0xFF10) |
                                                       reflowOptions | kDefaultReflowOptions));
            reflow->DoReflow(0, nullptr, false);
        }
        reflow->InvalidateViews(nullptr);
    }
    // The open views measured their lines with the options before.
    if (reason == kPropReflowOptions) FlushViewLineCaches();
}

// Finds the reflow that shows a text position. In a chain the walk goes through the elements from
// the given one, or from the first, and through the linked reflows of each; a direct slot has one
// list of linked reflows. The arguments atEnd, limit and element matter for chains only. In the
// note area the footnote reflows are searched instead. Null comes back where there is no text,
// slot or reflow to start from.
CTextReflow* CWordContents::ReflowAtPosition(int32_t position, bool atEnd, int32_t slot,
                                             int32_t limit, int16_t element) {
    if (!textBlocks) return nullptr;
    const bool inNotes = PositionInNotes(position);
    if (slot < 1) return nullptr;
    // A reflow without a first text pointer reports -1, which is below any real position, so it
    // never counts as starting behind the one looked for.
    auto startOf = [&](CTextReflow* r) {
        const int32_t tp = r->FirstTP();
        return tp ? textBlocks->PosOfTP(tp) : -1;
    };
    auto endOf = [&](CTextReflow* r) {
        const int32_t tp = r->LastTP();
        return tp ? textBlocks->PosOfTP(tp) : -1;
    };
    if (PipelineOfSlot(slot)) {
        CTextReflow* candidate = nullptr;
        CTextReflow* lastTaken = nullptr;
        std::unordered_set<int16_t> seen;
        for (int16_t e = element > 0 ? element : FirstPipeElement(slot);
             e > 0 && seen.insert(e).second; e = NextPipeElement(slot, e)) {
            CTextReflow* r = ReflowOfElement(slot, e);
            if (r && inNotes) r = r->FootnoteReflow();
            if (!r) continue;
            if (!candidate) candidate = r;
            // An element whose first reflow is empty and starts at or behind the limit has no text
            // to offer, so the search ends with the last reflow reached, or with this one if it is
            // the first.
            if (!inNotes && EmptyReflow(r) && startOf(r) >= limit) return candidate;
            for (int32_t steps = 0; r && steps < kMaxChainWalk; ++steps) {
                candidate = r;
                const int32_t start = startOf(r);
                if (position < start) return r->PreviousReflow();
                const int32_t end = endOf(r);
                // On a border atEnd decides. With reflows over 0 to 100 and 100 to 180, position
                // 100 gives the first when atEnd is set, else the walk goes on and gives the
                // second.
                if (position < end || (atEnd && position == end)) return r;
                CTextReflow* after = r->Next();
                // Empty reflows at or behind the limit are stepped over, but one marked out of the
                // chain stops the skipping. Skipped ones count as steps too, so the bound covers
                // both loops.
                while (after && !(after->Flags() & kReflowOutOfChain) && EmptyReflow(after) &&
                       startOf(after) >= limit && steps++ < kMaxChainWalk)
                    after = after->Next();
                // Noted before the out of chain test, because line text that fits in no container
                // is looked for in this reflow after the loops.
                if (after) lastTaken = after;
                if (!after || (after->Flags() & kReflowOutOfChain)) break;
                r = after;
            }
        }
        // No reflow in the chain holds the position. Text that was laid out beyond the chain is
        // preferred; without it the last reflow reached is the answer.
        if (lastTaken && (lastTaken->Flags() & kReflowOutOfChain) && !EmptyReflow(lastTaken))
            return lastTaken;
        return candidate;
    }
    CTextReflow* r = SlotReflow(slot);
    if (r && inNotes && !r->IsA(kCFootnoteReflowClassTag)) r = r->FootnoteReflow();
    if (!r) return nullptr;
    for (int32_t steps = 0; steps < kMaxChainWalk; ++steps) {
        // A reflow without a first text pointer has no range to compare with, and one out of the
        // chain is the end of the search, so either is returned as it is.
        if ((r->Flags() & kReflowOutOfChain) || !r->FirstTP()) return r;
        if (position < startOf(r)) return r->PreviousReflow();
        if (position < endOf(r)) return r;
        CTextReflow* after = r->Next();
        if (!after) return r;
        r = after;
    }
    return r;
}

// ---- container messages ----

int32_t CWordContents::InstallInContainer(const TToken* container) {
    if (!container) return kStatusBadParameter;
    textFlags &= ~kTextFlagFixedKinds;
    CContainers* slots = MakeContainers(kRecordTypeReflowIndex);
    CObject* host = **container;
    if (host && IsWalkablePipeline(host)) {
        const int32_t slot = slots->InstallInContainer(container, 0, nullptr, 0);
        if (PipelineCalls().takeText) PipelineCalls().takeText(host);
        CTextReflow::ReflowPipelineContainers(this, slot, true, true);
    } else {
        auto* reflow = new CTextReflow(this, 0, 0);
        if (textFlags & kTextFlagVertical) reflow->SetFlags(kReflowVertical, kReflowVertical);
        // The reflow joins the list before the slot exists, because the slot is made with its
        // index. That is why a failed installation has to take it out of the list again.
        const int32_t index = AddReflow(reflow);
        int32_t slot = 0;
        try {
            slot = slots->InstallInContainer(container, 0, &index, sizeof index);
        } catch (...) {
            DeleteReflowAt(index);
            throw;
        }
        // The slot number is known only after the installation, and later calls such as BandSpans
        // ask the reflow for it.
        reflow->SetContainerSlot(slot);
        // Raised while the reflow is set up: a deletion meanwhile only marks it.
        reflow->Enter();
        try {
            TPoint extent;
            bool flag = false;
            slots->GetContainerExtend(slot, &extent, &flag);
            reflow->SetContainerArea(&extent, flag, false);
            reflow->DoReflow(0, nullptr, false);
        } catch (...) {
            // Enter must be matched on the failing path as well: with a busy count left over,
            // DeleteReflowAt could only mark this reflow and not free it.
            reflow->Leave();
            throw;
        }
        reflow->Leave();
    }
    return 0;
}

int32_t CWordContents::PipelineChanged(const TAddress* address) {
    if (!address || !Containers()) return kStatusBadParameter;
    const int32_t slot = SlotOfAddress(address);
    // An address that leads to no slot has an answer of its own, apart from the bad parameter of a
    // missing address or a text without containers.
    if (slot < 1) return kStatusNoTextRange;
    CTextReflow::ReflowPipelineContainers(this, slot, true, true);
    return 0;
}

void CWordContents::ContainerMoved(const TAddress* address) {
    const int32_t slot = SlotOfAddress(address);
    CTextReflow* reflow = slot > 0 ? SlotReflow(slot) : nullptr;
    if (!reflow) return;
    // A different element number and back: the reflow takes its place as changed.
    const uint16_t element = reflow->PipeIndex();
    // With element 3 the index goes to 4 and back to 3, so it ends as it began. The addition is
    // cast back to 16 bits, so 65535 passes through 0.
    reflow->SetPipeIndex(static_cast<uint16_t>(element + 1));
    reflow->SetPipeIndex(element);
    reflow->DoReflow(1, nullptr, false);
}

int32_t CWordContents::ContainerAreaChanged(int16_t element, const TAddress* address,
                                            const TRect* area, bool extentFlag) {
    const int32_t slot = SlotOfAddress(address);
    if (slot < 1 || !area) return kStatusBadParameter;
    CTextReflow* reflow = element != 0 ? ReflowOfElement(slot, element) : SlotReflow(slot);
    if (!reflow) return kStatusBadParameter;
    // Only the size is handed on; where the rectangle lies is dropped. Left 10 and right 110 give
    // a width of 100.
    const TPoint size{area->right - area->left, area->bottom - area->top};
    reflow->SetContainerArea(&size, extentFlag, false);
    return 0;
}

// Asks the container which parts of a line's band are free. A result of -1 means no answer, so the
// caller may use the whole band; 0 or more is the number of spans written, at most as many as the
// caller has room for. The band and mayStayEmpty are changed only when the container answered.
int32_t CWordContents::BandSpans(CTextReflow* reflow, TTwoSides* band, TBandSpan* spans,
                                 int32_t most, bool quarterTurn, bool* mayStayEmpty) {
    CContainers* slots = Containers();
    const int32_t slot = reflow ? reflow->ContainerSlot() : 0;
    if (!band || !slots || slot < 1 || !slots->ElementValid(slot)) return -1;
    const auto element = static_cast<int16_t>(PipelineOfSlot(slot) ? reflow->PipeIndex() : 0);
    // The container works on a copy, so a refused question leaves the caller's band as it was.
    TTwoSides asked = *band;
    TBandResult answer;
    // Vertical text runs down the container: its band is turned by a quarter.
    TMatrix turn;
    if (quarterTurn) {
        turn.Rotate(kQuarterTurn);
        turn.UpdateComplexity();
    }
    // These values carry the addresses of locals in this call. They are valid only while the
    // message is being answered, so it must be sent directly and never kept.
    TValue bandValue(kTypeTwoSidesPtr, reinterpret_cast<uintptr_t>(&asked));
    TValue resultValue(kTypeBandResultPtr, reinterpret_cast<uintptr_t>(&answer));
    TValue matrixValue(kTypeTextMatrixPtr, reinterpret_cast<uintptr_t>(&turn));
    TMessage message(kMsgCalcIrregularSect, this, 0, 3, kParamIrregularBand, kEncodeCopy,
                     &bandValue, kParamIrregularMinimum, kEncode32, kTypeFixed,
                     static_cast<uint32_t>(kMinSpanWidth), kParamIrregularResult, kEncodeCopy,
                     &resultValue);
    if (quarterTurn) message.SetElement(kParamIrregularMatrix, &matrixValue, true);
    const int32_t status = slots->SendMsgToContainer(slot, &message, element);
    // A container that does not take the question leaves the whole band free.
    if (status != 0) return -1;
    *band = asked;
    if (mayStayEmpty) *mayStayEmpty = (answer.flags & kBandMetObstacle) != 0;
    // The answer is packed: its fields are read by value.
    const int32_t answered = answer.count;
    // The count comes from the container and is held to the size of the answer before it is used
    // as a bound; a negative one becomes 0.
    const int32_t count = std::clamp<int32_t>(answered, 0, kLargestBandIntervals);
    for (int32_t i = 0; i < count && i < most; ++i) {
        const Fixed l = answer.intervals[i][0];
        const Fixed r = answer.intervals[i][1];
        spans[i] = {l, r};
    }
    // Matches what the loop wrote: with two intervals answered and room for one, one span is
    // stored and 1 is returned.
    return std::min(count, most);
}

// Makes a selection value for the text shown by some containers and puts it into the token. For a
// chain the first and last elements given set the ends, and those between are not looked at; for a
// direct slot both ends come from its one reflow.
int32_t CWordContents::SubsetToToken(const TAddress* address, const std::vector<int16_t>& elements,
                                     TToken* out) {
    const int32_t slot = SlotOfAddress(address);
    if (slot < 1 || elements.empty()) return kStatusBadParameter;
    CTextReflow* first =
        PipelineOfSlot(slot) ? ReflowOfElement(slot, elements.front()) : SlotReflow(slot);
    CTextReflow* last = PipelineOfSlot(slot) ? ReflowOfElement(slot, elements.back()) : first;
    if (!first || !last) return kStatusBadParameter;
    // Both ends are laid out before their text pointers are read, since those pointers follow from
    // the layout.
    first->ReflowNow(false);
    last->ReflowNow(false);
    // To the end of the text laid out through the last element's chain.
    CTextReflow* tail = last;
    for (int32_t steps = 0; tail->Next() && steps < kMaxChainWalk; ++steps)
        tail = tail->Next();
    const int32_t startTP = first->FirstTP();
    const int32_t endTP = tail->LastTP();
    // Fitted to the body range.
    const int32_t bodyStart = textBlocks->PosOfTP(bodyRange.start);
    const int32_t bodyEnd = textBlocks->PosOfTP(bodyRange.end);
    const int32_t from =
        std::clamp(startTP ? textBlocks->PosOfTP(startTP) : bodyStart, bodyStart, bodyEnd);
    // The end is never before the start, and without an end pointer the range is empty. With a
    // body from 100 to 500, a layout from 50 to 600 gives 100 to 500.
    const int32_t to = std::clamp(endTP ? textBlocks->PosOfTP(endTP) : from, from, bodyEnd);
    TTextRange range{textBlocks->NewTPAt(from, 0), textBlocks->NewTPAt(to, 0), 0};
    TValue* value = NewSelectionValue(&range, nullptr, 0, nullptr);
    if (out) out->SetToken(this, value);
    // Gives up this method's own reference, also when there was no token to store the value in.
    value->Release();
    return 0;
}
