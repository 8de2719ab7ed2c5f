// Walking a chain in flow order and finding one's way in it: sideways successors, successor
// lines, the nearest common predecessor, the next element on a later page, the end of a
// one-direction chain and the page a container lies on. Every walk takes at most as many steps
// as the chain has elements, whatever the links say.
#include "components/kernel/cont_tree_iter.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "layout/chains/pipeline.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Bits of the iterator's options. If direct and sideways are both asked, direct wins: PlusPlus
// then never looks at sideways links.
constexpr uint16_t kIterDirectOnly = 0x1;
constexpr uint16_t kIterHoriOnly = 0x2;
constexpr uint16_t kIterRaw = 0x4;

// The walk ran longer than the chain has elements: the links loop.
bool Overlong(int32_t steps, CPipeline* chain) {
    return steps > chain->ElementCount();
}

} // namespace

// ---- the walk ----

TPipelineIter::TPipelineIter(CPipeline* chain_, int16_t start_, bool directOnly, bool horiOnly,
                             bool raw)
    : chain(chain_), start(start_),
      options(static_cast<uint16_t>((directOnly ? kIterDirectOnly : 0) |
                                    (horiOnly ? kIterHoriOnly : 0) | (raw ? kIterRaw : 0))) {}

TPipelineIter::~TPipelineIter() {
    while (pending) {
        TBranch* next = pending->next;
        delete pending;
        pending = next;
    }
}

// Drops the branches still waiting and goes back before the first step; the next PlusPlus begins
// at `from`, or at the head for 0.
void TPipelineIter::Restart(int16_t from) {
    while (pending) {
        TBranch* next = pending->next;
        delete pending;
        pending = next;
    }
    start = from;
    current = 0;
}

TPipelineIter* CPipeline::PipelineIter(int16_t start, bool directOnly, bool horiOnly, bool raw) {
    return new TPipelineIter(this, start, directOnly, horiOnly, raw);
}

// Walks depth first: next links are followed to their end, while the sideways successors passed on
// the way wait on a stack, the latest on top. With 1.next = 2, 1.hori = 3, 2.next = 4 and 2.hori =
// 5 the order is 1, 2, 4, 5, 3. `isHori` is written only when an element is answered; `out` is
// reset at the end.
bool TPipelineIter::PlusPlus(TPipeElement* out, bool* isHori) {
    auto end = [&] {
        if (out) *out = TPipeElement();
        return false;
    };
    if (!chain || chain->UsedElements() == 0) return end();
    bool horizontal = false;
    bool explicitStart = false;
    if (current == 0) {
        current = start ? start : chain->Head();
        explicitStart = start != 0;
        steps = 0;
    } else {
        // The step goes by the copy taken when the element was answered, not by the chain's
        // present links.
        const TPipeElement& c = copy;
        current = c.next;
        // A stop flag ends the line here even though a link is set; a raw walk also ends it at a
        // negative link.
        if ((c.flags & kPipeEleStopNext) || ((options & kIterRaw) && c.next < 0)) current = 0;
        if (!(options & kIterDirectOnly)) {
            const int16_t h = (c.flags & kPipeEleStopHori) ? 0 : c.hori;
            // While there is a next link to follow, the sideways one waits. Otherwise, or on a
            // sideways-only walk, it is taken at once.
            if (current > 0 && !(options & kIterHoriOnly)) {
                if (h > 0) pending = new TBranch{pending, h, true};
            } else {
                current = h;
                horizontal = true;
            }
            if (current <= 0 && pending) {
                TBranch* top = pending;
                pending = top->next;
                current = top->element;
                horizontal = top->hori;
                delete top;
            }
        }
    }
    if (current <= 0 || !chain->ElementValid(current) || Overlong(++steps, chain)) {
        current = -1; // ended: the next step starts nowhere
        copy = TPipeElement();
        return end();
    }
    chain->GetAt(current, nullptr, &copy, (options & kIterRaw) != 0);
    // An explicit start was reached over no link, so the chain is asked how the element hangs on
    // its predecessor; later steps know it from the link they took.
    if (isHori) *isHori = explicitStart ? chain->IsHoriSuccessor(current, &copy) : horizontal;
    if (out) *out = copy;
    return true;
}

// Before the first step this asks only for a head, whatever `start` is. Afterwards it looks at the
// next link of the last copy alone; sideways and waiting branches do not count.
bool TPipelineIter::More() {
    if (!chain) return false;
    if (current == 0) return chain->Head() > 0;
    if (current < 0 || (copy.flags & kPipeEleStopNext)) return false;
    return copy.next > 0;
}

// ---- navigation ----

bool CPipeline::IsHoriSuccessor(int16_t index, const TPipeElement* element) {
    TPipeElement own;
    if (!ElementValid(index)) return false;
    if (!element) {
        GetAt(index, nullptr, &own, true);
        element = &own;
    }
    // The back link does not tell the direction, so the predecessor is read and its sideways link
    // compared. An element that starts a group counts as no sideways successor, even with a
    // predecessor set.
    const int16_t p = element->prev;
    if (p <= 0 || (element->flags & kPipeEleGroupStart)) return false;
    TPipeElement before;
    return GetAt(p, nullptr, &before, true) && before.hori == index;
}

bool CPipeline::IsDirectSuccessor(int16_t a, int16_t from, bool hori) {
    int32_t steps = 0;
    for (int16_t at = from; at > 0 && !Overlong(steps++, this);) {
        if (at == a) return true;
        TPipeElement e;
        if (!GetAt(at, nullptr, &e, true)) return false;
        at = hori ? e.hori : e.next;
    }
    return false;
}

// Climbs from b, then from a, and answers the first element both climbs share. With 1.next = 2 and
// 1.hori = 3, the pair 2 and 3 gives 1. If a lies above b, or is b, the answer is a; 0 means none
// was found within the group.
int16_t CPipeline::CommonPrev(int16_t a, int16_t b) {
    // The ancestors of b where the tree branches (and b itself).
    std::vector<int16_t> recorded;
    int16_t before = 0;
    int32_t steps = 0;
    for (int16_t at = b; at > 0 && !Overlong(steps++, this);) {
        TPipeElement e;
        if (!GetAt(at, nullptr, &e, true)) break;
        if (at == a) return a;
        // The branch not climbed from. Two lines can only part where this is set, so elements with
        // a single successor need no record; b itself gets a 1 so that it is recorded whatever its
        // links.
        const int16_t other = before == 0 ? 1 : (e.next == before ? e.hori : e.next);
        if (before == 0 || other != 0) recorded.push_back(at);
        if ((e.flags & kPipeEleGroupStart) || e.prev == 0) break;
        before = at;
        at = e.prev;
    }
    TPipeElement ea;
    if (a == 0 || !GetAt(a, nullptr, &ea, true) || (ea.flags & kPipeEleGroupStart)) return 0;
    steps = 0;
    for (int16_t at = ea.prev; at > 0 && !Overlong(steps++, this);) {
        if (std::find(recorded.begin(), recorded.end(), at) != recorded.end()) return at;
        TPipeElement e;
        if (!GetAt(at, nullptr, &e, true) || (e.flags & kPipeEleGroupStart)) break;
        at = e.prev;
    }
    return 0;
}

// Same answers the index unchecked, chain the direct link. The page modes search along the links
// for a container on a page whose identity is greater than this one's. From identity 3, followers
// on 3, 4 and 5, numbered alike, give the one on 4 for page and even, the one on 5 for odd.
int16_t CPipeline::NextPipeIndex(int16_t index, bool hori, uint32_t mode) {
    if (mode == kNextPipeSame) return index;
    if (mode != kNextPipeChain && mode != kNextPipePage && mode != kNextPipeOdd &&
        mode != kNextPipeEven)
        return 0;
    TAddress container;
    TPipeElement e;
    if (!GetAt(index, &container, &e, true)) return 0;
    const int16_t link = hori ? e.hori : e.next;
    if (mode == kNextPipeChain) return link > 0 ? link : 0;
    const int16_t d = GetContainerUniqueId(container, nullptr);
    if (d == 0) return 0;
    int32_t steps = 0;
    for (int16_t at = link; at > 0 && !Overlong(steps++, this);) {
        if (!GetAt(at, &container, &e, true)) return 0;
        // Set afresh for each element, since GetContainerUniqueId leaves it alone when the page
        // gives no number.
        int16_t number = 0;
        const int16_t f = GetContainerUniqueId(container, &number);
        if (f != 0 && f > d &&
            (mode == kNextPipePage || (mode == kNextPipeOdd && (number & 1) != 0) ||
             (mode == kNextPipeEven && (number & 1) == 0)))
            return at;
        at = hori ? e.hori : e.next;
    }
    return 0;
}

// Leaves in `out` the last element reached and the direction of the links that led there: 1 to 2
// to 3 by next links gives index 3 and kPipeKindAfterNext. A start of 0 leaves `out` at its
// defaults; a single element leaves the kind at its default.
void CPipeline::FindEndInsertPos(int16_t start, TPipeTokenData* out) {
    *out = TPipeTokenData();
    int32_t steps = 0;
    for (int16_t c = start; c != 0 && !Overlong(steps++, this);) {
        TPipeElement e;
        if (!GetAt(c, nullptr, &e, true)) break;
        out->index = c;
        c = 0;
        if (e.next > 0) {
            if (out->kind == kPipeKindAfterHori) ThrowError(kStatusChainMixedDirections);
            out->kind = kPipeKindAfterNext;
            c = e.next;
        }
        if (e.hori > 0) {
            if (out->kind == kPipeKindAfterNext) ThrowError(kStatusChainMixedDirections);
            out->kind = kPipeKindAfterHori;
            c = e.hori;
        }
    }
}

int16_t CPipeline::GetContainerUniqueId(const TAddress& container, int16_t* pageNumber) {
    if (container.IsEmpty()) return 0;
    TToken token;
    container.GetAddressToken(&token);
    return GetContainerUniqueId(token, pageNumber);
}

// Only containers of an unnamed component are answered, going by the first container the component
// reports. `pageNumber` is written only when a page with a nonzero identity also answers its
// number.
int16_t CPipeline::GetContainerUniqueId(const TToken& container, int16_t* pageNumber) {
    CObject* object = *container;
    CObject* holder = object ? object->ClusterHead() : nullptr;
    if (!CObject::IsA(holder, kCMivoComponentClassTag)) return 0;
    auto* component = static_cast<CMivoComponent*>(holder);
    if (!(component->ComponentFlags() & kCompUnnamed)) return 0;
    TToken single;
    std::unique_ptr<TIterator> several(component->GetContainersIterator(&container, &single, 0));
    TToken first;
    if (several) {
        if (!several->UPlusPlus(&first)) return 0;
    } else {
        first = single;
    }
    if (first.IsEmpty()) return 0;
    TContTreeIter tree(&first);
    TToken at;
    int32_t levels = 0;
    constexpr int32_t kMaxLevels = 256; // containers nest far less deeply
    while (levels++ < kMaxLevels && tree.UPlusPlus(&at)) {
        TValue id;
        if (at.GetProperty(kPropPageIdentity, &id, 0, false) != 0 || id.IsEmpty()) continue;
        const auto page = static_cast<int16_t>(id.payload);
        if (page != 0 && pageNumber) {
            TValue number;
            if (at.GetProperty(kPropPageNumberOfPage, &number, 0, false) == 0)
                *pageNumber = static_cast<int16_t>(number.payload);
        }
        return page;
    }
    return 0;
}

// Works as GetContainerUniqueId does, but takes named components too and answers the page's token.
// `out` is written only when a level gives a token.
bool CPipeline::GetContainerPageToken(const TAddress& container, TToken* out) {
    if (container.IsEmpty()) return false;
    TToken token;
    container.GetAddressToken(&token);
    CObject* object = *token;
    CObject* holder = object ? object->ClusterHead() : nullptr;
    if (!CObject::IsA(holder, kCMivoComponentClassTag)) return false;
    auto* component = static_cast<CMivoComponent*>(holder);
    TToken single;
    std::unique_ptr<TIterator> several(component->GetContainersIterator(&token, &single, 0));
    TToken first;
    if (several) {
        if (!several->UPlusPlus(&first)) return false;
    } else {
        first = single;
    }
    if (first.IsEmpty()) return false;
    TContTreeIter tree(&first);
    TToken at;
    int32_t levels = 0;
    constexpr int32_t kMaxLevels = 256; // containers nest far less deeply
    while (levels++ < kMaxLevels && tree.UPlusPlus(&at)) {
        TValue page;
        if (at.GetProperty(kPropPageToken, &page, 0, false) != 0 || !TToken::IsToken(&page))
            continue;
        *out = *static_cast<TToken*>(&page);
        return !out->IsEmpty();
    }
    return false;
}

// Unlike GetContainerPageToken, this tests the addressed object itself, not its cluster head.
bool CPipeline::GetContainerToken(const TAddress& container, TToken* out) {
    if (container.IsEmpty()) return false;
    CObject* object = container.Object();
    if (!CObject::IsA(object, kCMivoComponentClassTag) ||
        !(static_cast<CMivoComponent*>(object)->ComponentFlags() & kCompUnnamed))
        return false;
    // Clones into another document come with the cloning of chains; the address is used as it
    // is.
    container.GetAddressToken(out);
    return !out->IsEmpty();
}
