/*
 * Ranks the views that show a component by how near the front their windows are, and scrolls a
 * shape into the best one. AcquireView gathers candidates from the component's own views and from
 * the container tree, both through TakeView, which keeps the best so far in a TFindContainerInfo.
 * For a view reached through containers, the info also holds the chain of tokens, which
 * BringIntoView follows to map the shape outward. What is known of windows comes from the shared
 * sViewCalls, so SetViewCalls has to run before a search can find a view.
 */
#include "components/kernel/container_views.h"

#include "components/kernel/cont_tree_iter.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/iterator.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"

#include <memory>

namespace {

TViewCalls sViewCalls;

// The component that heads the token's object's cluster; null for another head.
CMivoComponent* ComponentOf(const TToken& token) {
    CObject* object = *token;
    CObject* head = object ? object->ClusterHead() : nullptr;
    return CObject::IsA(head, kCMivoComponentClassTag) ? static_cast<CMivoComponent*>(head)
                                                       : nullptr;
}

// The same, for a token that must name an existing component.
CMivoComponent* CheckedComponentOf(const TToken& token) {
    CObject* object = *token;
    if (!object) ThrowError(kStatusMissing);
    CMivoComponent* component = ComponentOf(token);
    if (!component) ThrowError(kStatusBadParameter);
    return component;
}

// Chain elements count from 1, the outermost container; an index without an element gives an empty
// token.
TToken ChainToken(TValueList* chain, int32_t index) {
    TempRef<TValue> element;
    element.Attach(chain->NthElement(index));
    return element ? *TToken::Verify(element.Get()) : TToken();
}

// While no windowCounts call is installed, every window that is not null counts.
bool WindowCounts(CObject* window) {
    return window && (!sViewCalls.windowCounts || sViewCalls.windowCounts(window));
}

} // namespace

// The defaults for a component without views or a mapping of its own: there is no iterator, so
// callers test for null, and the transforms leave the points as they are.
TIterator* CMivoComponent::GetViewsIterator(const TValue*, uint32_t) {
    return nullptr;
}

void CMivoComponent::TransformForContainer(const TValue*, TPoint*, int, bool) {}

bool CMivoComponent::TransformForTenant(const TValue*, TPoint*, int, bool, TToken*) {
    return false;
}

// The whole set is replaced, so a call left null in the new set is gone even if it was installed
// before.
TViewCalls SetViewCalls(const TViewCalls& calls) {
    const TViewCalls before = sViewCalls;
    sViewCalls = calls;
    return before;
}

const TViewCalls& ViewCalls() {
    return sViewCalls;
}

int16_t WindowRank(CObject* view) {
    if (!view || !sViewCalls.windowOf || !sViewCalls.frontDocumentWindow) return -1;
    CObject* window = sViewCalls.windowOf(view);
    if (!WindowCounts(window)) return -1;
    int16_t rank = 0;
    // Windows that do not count still take up a position: a view behind two of them has rank 2.
    // The bound keeps every answered rank below kNoRank, so a ranked view beats having none.
    for (CObject* w = sViewCalls.frontDocumentWindow(); w && rank < kNoRank; ++rank) {
        if (w == window) return rank;
        w = sViewCalls.nextDocumentWindow ? sViewCalls.nextDocumentWindow(w) : nullptr;
    }
    return -1;
}

namespace {

// Takes the view of that rank (negative: it does not count) into the info when it ranks
// better, or equal while the info's view is not fully visible; a view in a pane switched off
// is taken only when strictly better. Answers whether it was taken.
bool TakeView(TFindContainerInfo* info, CObject* view, int16_t rank) {
    // Against a held rank 2, a view of rank 1 is taken even in a switched-off pane. Another view
    // of rank 2 is taken only if the held one is not fully visible and the new one is.
    if (rank < 0) return false;
    const bool lower = rank < info->rank;
    if (!lower && !(rank == info->rank && !info->fullyVisible)) return false;
    const bool full = !(sViewCalls.inSwitchedOffPane && sViewCalls.inSwitchedOffPane(view));
    if (!full && !lower) return false;
    info->view = view;
    info->rank = rank;
    info->fullyVisible = full;
    return true;
}

} // namespace

bool FindContainerChain(TFindContainerInfo* info, TToken* token) {
    bool better = false;
    TContTreeIter walk(token);
    TToken current;
    while (walk.UPlusPlus(&current)) {
        CMivoComponent* component = ComponentOf(current);
        if (!component) continue;
        std::unique_ptr<TIterator> views(component->GetViewsIterator(nullptr, kViewsIteratorTag));
        bool done = false;
        CObject* view = nullptr;
        while (views && !done && views->UPlusPlus(&view)) {
            // The view already held is passed over, as taking it again at an equal rank would
            // replace the chain that belongs to it.
            if (view == info->view || !TakeView(info, view, WindowRank(view))) continue;
            info->ownView = false;
            // The chain is emptied only when a better view turns up, so a search without success
            // leaves the earlier one intact. It starts with this token; the rest is added as the
            // walk climbs back, at the latest when the iterator is destroyed on return.
            walk.BuildChain(info->chain);
            better = true;
            done = info->fullyVisible && info->rank == 0;
        }
        if (done) break;
    }
    return better;
}

bool FindContainer(CContainers* list, TFindContainerInfo* info, int32_t slot) {
    // The rank starts afresh, but a view already in the info stays and makes the answer true; for
    // a new search the caller leaves it null.
    info->rank = kNoRank;
    if (info->preferred) {
        std::unique_ptr<TIterator> views(
            info->preferred->GetViewsIterator(nullptr, kViewsIteratorTag));
        CObject* view = nullptr;
        while (views && views->UPlusPlus(&view)) {
            const int16_t rank = WindowRank(view);
            // Only a strictly lower rank wins here, so of views with equal rank the first stays.
            // The fullyVisible mark is not set for these views, which lets a fully visible
            // container view of the same rank replace one later.
            if (rank < 0 || rank >= info->rank) continue;
            info->view = view;
            info->rank = rank;
            info->ownView = true;
            if (rank == 0) return true;
        }
    }
    if (!list) return info->view != nullptr;
    TContIterator containers(list, true, slot, true);
    containers.SkipHidden();
    containers.SetFilters(info->elementFilter, info->pipeIndexChooser, info->userObject,
                          info->userValue);
    TToken container;
    while (info->rank != 0 && containers.PlusPlus(&container, nullptr, nullptr, 0, nullptr)) {
        if (!FindContainerChain(info, &container)) continue;
        // Slot and pipe index are stored only together with a better chain, so the three always
        // describe the same view.
        info->slot = containers.CurrentSlot();
        info->pipeIndex = containers.CurrentPipeIndex();
    }
    return info->view != nullptr;
}

CObject* BringIntoView(TValueList* chain, CObject* view, const TRect& rect, bool front) {
    TFourPointShape quad(rect);
    return BringIntoView(chain, view, quad.points, front);
}

// Walks the chain twice: from element n, the innermost, out to 1 to map the points, then from 1
// back to n to find the innermost sub-view. The caller's corners are copied first and stay
// unchanged.
CObject* BringIntoView(TValueList* chain, CObject* view, TPoint* corners, bool front) {
    const int32_t n = chain ? chain->ElementCount() : 0;
    if (n == 0) return nullptr;
    const bool windowGiven = view && sViewCalls.isWindow && sViewCalls.isWindow(view);
    CObject* current = windowGiven ? nullptr : view;
    // The points are carried into each container's place in the message's own record.
    TFourPointShape quad(corners);
    TPoint* shape = quad.points;
    // The value points at the record in quad, so the message carries the points as they stand
    // after the mapping below; quad must live until the message has been sent.
    TValue polygon(kTypeScrollPolygon, reinterpret_cast<uintptr_t>(quad.Polygon()));
    TMessage scroll(kMsgScrollIntoView, nullptr, 0, 1, kElemScrollPolygon, kEncodeCopy, &polygon);
    for (int32_t i = n; i >= 1; --i) {
        TToken token = ChainToken(chain, i);
        CMivoComponent* component = CheckedComponentOf(token);
        TValue own;
        // A token that does not answer this property is no error; its points simply skip this
        // mapping.
        if (token.GetProperty(kPropOwnComponentToken, &own, 0, false) >= 0 &&
            TToken::IsToken(&own)) {
            if (CMivoComponent* mapping = ComponentOf(*TToken::Verify(&own)))
                mapping->TransformForContainer(token.PartCode(), shape, 4, true);
        }
        // The result of one level is the input of the next, so the order must be from the inside
        // out. With n = 3 the points go from 3 to 2, then from 2 to 1, and element 1 settles the
        // view.
        if (i > 1) {
            TToken outer = ChainToken(chain, i - 1);
            component->TransformForTenant(token.PartCode(), shape, 4, true, &outer);
            continue;
        }
        if (current) {
            auto* actor = static_cast<CActor*>(current);
            // A scroller gets the points still in the container's coordinates, with the
            // container's token to place them. Otherwise the points are mapped once more and the
            // view above takes the message; with no such view the answer is null.
            if (actor->HasFeature(kFeatureScroller)) {
                scroll.SetElement(kElemScrollContainer, &token, true);
            } else {
                current = sViewCalls.superView ? sViewCalls.superView(current) : nullptr;
                component->TransformForTenant(token.PartCode(), shape, 4, true, nullptr);
            }
            break;
        }
        // No view given, or a window: the component's own view in a counting window.
        std::unique_ptr<TIterator> views(component->GetViewsIterator(nullptr, kViewsIteratorTag));
        CObject* candidate = nullptr;
        // The first view that fits is taken in the iterator's order, without ranking.
        while (views && views->UPlusPlus(&candidate)) {
            CObject* window = sViewCalls.windowOf ? sViewCalls.windowOf(candidate) : nullptr;
            if (WindowCounts(window) && (!windowGiven || window == view)) {
                current = candidate;
                break;
            }
        }
    }
    if (!current) return nullptr;
    current->Message(&scroll);
    CObject* reached = current;
    for (int32_t i = 1; i <= n; ++i) {
        TToken token = ChainToken(chain, i);
        TValue sub;
        const int32_t status =
            reached->GetProperty(kPropContainerSubView, &sub, token.PartCode(), false);
        // These two statuses mean that the view has no sub-view to offer for this container, so
        // the descent ends at the view reached. Any other failure is thrown, after the scroll has
        // already been sent.
        if (status == kStatusRefused || status == kStatusNotAvailable) break;
        if (status < 0) ThrowError(status);
        CObject* next = sub.ObjectPayload();
        if (!next) ThrowError(kStatusMissing);
        reached = next;
    }
    if (front && sViewCalls.makeFrontDocumentWindow && sViewCalls.windowOf)
        if (CObject* window = sViewCalls.windowOf(current))
            sViewCalls.makeFrontDocumentWindow(window);
    return reached;
}

namespace {

// A view in a given window ranks first; views in other windows count for nothing.
constexpr int16_t kOtherWindowRank = kNoRank + 1;

// Ranks the component's own open views into the info: in `window` when given, else by their
// windows' order from the front. Of equal ranks the earlier view stays unless it lies in a
// pane switched off; a fully visible view of rank 0 ends the ranking.
void RankOwnViews(CMivoComponent* component, CObject* window, TFindContainerInfo* info) {
    std::unique_ptr<TIterator> views(component->GetViewsIterator(nullptr, kViewsIteratorTag));
    CObject* view = nullptr;
    while (views && views->UPlusPlus(&view)) {
        CObject* own = sViewCalls.windowOf ? sViewCalls.windowOf(view) : nullptr;
        if (!own || !WindowCounts(own)) continue;
        const int16_t rank =
            window ? (own == window ? int16_t{0} : kOtherWindowRank) : WindowRank(view);
        if (!TakeView(info, view, rank)) continue;
        info->ownView = true;
        if (info->fullyVisible && rank == 0) return;
    }
}

// The window the component opens of its own (kind 0), or null when it cannot open one.
CObject* OwnWindowOpened(CMivoComponent* component) {
    try {
        return component->MakeWindow(0, nullptr);
    } catch (CException* e) {
        e->Release();
        return nullptr;
    }
}

} // namespace

// Works in three steps: find the best view, open an own window if there is none, then scroll the
// shape into it. The view answered carries a reference that the caller must release; null means
// that nothing shows the component.
CObject* CMivoComponent::AcquireView(TViewSlotFilter filter, TViewPipeChooser pipeChooser,
                                     TViewShapeOf shapeOf, CObject* object, uint32_t data,
                                     bool front, TToken* container, CObject* window) {
    TValueList chain;
    TFindContainerInfo info;
    info.chain = &chain;
    info.elementFilter = filter;
    info.pipeIndexChooser = pipeChooser;
    info.userObject = object;
    info.userValue = data;
    if (container) {
        FindContainerChain(&info, container);
        // No chain leads to the container: a component opens a window of its own and the
        // search is made once more.
        if (!info.view && CObject::IsA(**container, kCMivoComponentClassTag) &&
            OwnWindowOpened(static_cast<CMivoComponent*>(**container)))
            FindContainerChain(&info, container);
    } else {
        RankOwnViews(this, window, &info);
        // Slot 0 with pipe index 0 asks the filter about the component's own view. On refusal the
        // rank must be reset along with the view, since a leftover rank 0 would keep the container
        // search below from running.
        if (info.view && filter && !filter(0, 0, nullptr, object, data)) {
            info.view = nullptr;
            info.rank = kNoRank;
            info.fullyVisible = false;
            info.ownView = false;
        }
        // A host's view of one of the containers may show the component better.
        if (!(info.view && info.rank == 0) && containers) {
            TContIterator slots(containers, true, 0, true);
            slots.SkipHidden();
            slots.SetFilters(filter, pipeChooser, object, data);
            TToken slotToken;
            while (info.rank != 0 && slots.PlusPlus(&slotToken, nullptr, nullptr, 0, nullptr)) {
                if (!FindContainerChain(&info, &slotToken)) continue;
                info.slot = slots.CurrentSlot();
                info.pipeIndex = slots.CurrentPipeIndex();
            }
        }
    }
    // Nothing shows the component: it opens a window of its own once, whose view is taken.
    if (!info.view && !container && !window) {
        if (CObject* opened = OwnWindowOpened(this)) {
            // From here the new window counts as the given one: only its views are ranked, and it
            // is not brought to the front again. The filter is not asked about its view.
            window = opened;
            RankOwnViews(this, window, &info);
        }
    }
    if (!info.view) return nullptr;

    TPoint shape[4];
    if (info.ownView) {
        CObject* view = info.view;
        view->AddRef();
        if (front && !window && sViewCalls.makeFrontDocumentWindow && sViewCalls.windowOf)
            if (CObject* own = sViewCalls.windowOf(view)) sViewCalls.makeFrontDocumentWindow(own);
        // The component's own view takes the shape in the component's coordinates, so no chain is
        // needed to map it.
        if (shapeOf && shapeOf(0, 0, nullptr, object, data, shape)) {
            const TFourPointShape quad(shape);
            TValue polygon(kTypeScrollPolygon, reinterpret_cast<uintptr_t>(quad.Polygon()));
            TMessage scroll(kMsgScrollIntoView, this, 0, 1, kElemScrollPolygon, kEncodeCopy,
                            &polygon);
            view->Message(&scroll);
        }
        return view;
    }
    // The view shows the component through a chain of containers.
    bool shaped = shapeOf && shapeOf(info.slot, info.pipeIndex, nullptr, object, data, shape);
    // Without a shape from the caller the whole container is shown: an extent of 100 by 50 gives
    // the corners (0,0), (100,0), (100,50) and (0,50). A search from a given container leaves the
    // slot at 0 and has no such fallback, so its view is then answered without scrolling.
    if (!shaped && info.slot >= 1 && containers) {
        TPoint extent;
        bool flag = false;
        containers->GetContainerExtend(info.slot, &extent, &flag);
        const TRect area(0, 0, extent.x, extent.y);
        shape[0] = {area.left, area.top};
        shape[1] = {area.right, area.top};
        shape[2] = {area.right, area.bottom};
        shape[3] = {area.left, area.bottom};
        shaped = true;
    }
    CObject* view = info.view;
    // When no sub-view can be reached, the view found by the search is answered instead.
    if (shaped)
        if (CObject* reached = BringIntoView(&chain, info.view, shape, front && !window))
            view = reached;
    view->AddRef();
    return view;
}

bool ReadCreateViewRequest(TMessage* message, TCreateViewRequest* request) {
    if (!message || !request) return false;
    TempRef<TValue> kind(message->LookupElement(kElemViewKind));
    TempRef<TValue> extent(message->LookupElement(kElemViewExtent));
    TempRef<TValue> position(message->LookupElement(kElemViewChainPosition));
    TempRef<TValue> out(message->LookupElement(kElemViewResult));
    TempRef<TValue> address(message->LookupElement(kElemContTarget));
    // Kind and result place are required, and the request is left untouched when either is
    // missing. Container and extent are optional, and one of an unexpected type is treated as not
    // given.
    if (!kind || !out || out->typeId != kTypeViewResult || !out->payload) return false;
    request->kind = static_cast<uint32_t>(kind->payload);
    request->container = address && address->typeId == kTypeAddressPointer
                             ? TAddress::TargetOf(address.Get())
                             : nullptr;
    request->extent = extent && extent->typeId == kTypeViewExtent
                          ? reinterpret_cast<const TPoint*>(extent->payload)
                          : nullptr;
    // A message without a position means position 0; a larger value is cut to 16 bits.
    request->chainPosition = static_cast<int16_t>(position ? position->payload : 0);
    request->out = reinterpret_cast<CObject**>(out->payload);
    return true;
}
