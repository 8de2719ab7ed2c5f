/*
 * Keeps a container's sub-views in an ordered list and keeps open walks in step with it. The list
 * lives in a record made by the first addition and detached by TakeRecord when the last view goes,
 * so a null record means no sub-views. Public additions and removals pick the thread, then a
 * private Do method does the work. Each edit of the list is followed by a call to the iterators in
 * the record's ring, which shift their index to match. Notices and view hooks can change the list
 * in the middle of an operation, so positions are looked up again after them.
 */
#include "ui/views/container.h"

#include "core/kernel/temp_ref.h"
#include "core/services/view_notification.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/thread.h"
#include "core/kernel/exception.h"
#include "core/kernel/first_failure.h"
#include "graphics/focus/focus_interfaces.h"

#include <algorithm>
#include <exception>

TClass CContainer::sClass(kCContainerClassTag, kCViewClassTag, 0, &CContainer::RegisterClass);

namespace {

// Whether a change of the list must be handed to the main thread.
bool OffMainThread() {
    // Without a loom or a main thread this is false, and the change runs directly on the calling
    // thread.
    return gLoom && gLoom->MainThread() && !gLoom->MainThread()->IsCurrentThread();
}

// The references on a view, counted where the view counts them (an aggregated view on its
// aggregate).
int32_t ReferencesOn(CView* view) {
    // The count comes from Release, so the extra reference taken here is already gone from the
    // answer: 1 means a single holder is left.
    view->AddRef();
    return view->Release();
}

template <class Visit>
void ForEachIterator(TSubViewRecord* record, Visit visit) {
    TViewVectorIterator* head = record->ring;
    if (!head) return;
    TViewVectorIterator* it = head;
    do {
        // The next link is read before the visit because Ended points the iterator back at itself.
        // A visit must not destroy another iterator of the ring.
        TViewVectorIterator* next = it->NextInRing();
        visit(it);
        it = next;
    } while (it != head);
}

} // namespace

// ---- the container ----

CContainer::CContainer(const CObject* owner) : CView(owner) {}

CContainer::CContainer(const CObject* owner, CView* superView, const TRect* frame,
                       uint16_t viewFlags)
    : CView(owner, nullptr, frame, viewFlags) {
    // The base gets no superview; the container joins here, once its own members are initialised,
    // because AddSubView hands out `this`.
    if (superView) superView->AddSubView(this, nullptr, 0);
}

CContainer::~CContainer() {
    // A view still held elsewhere outlives the container: it must not keep pointing at it.
    try {
        RemoveAllSubViews(false);
    } catch (CException* x) {
        x->Release();
    }
    // DoRemoveAllSubViews takes the record before it touches a view, so after it has run this
    // deletes null, which does nothing.
    delete TakeRecord();
}

Sorvex::IViewNotification* CContainer::AcquireSubViewNotification() {
    return static_cast<Sorvex::IViewNotification*>(AcquireInterface(Sorvex::IID_IViewNotification));
}

TViewIterator* CContainer::SubViews(uint16_t flags, CView* start) {
    if (!record) return nullptr;
    // Only the backwards bit is read here; a `start` that is not in the list leaves the walk at
    // its usual first view.
    return new TViewVectorIterator(record, flags & kSubViewsBackwards, start);
}

void CContainer::AddSubView(CView* view, CView* before, uint16_t flags) {
    if (!view) return;
    // The lambda captures the arguments by reference, which works because the caller waits until
    // it has run.
    if (OffMainThread())
        RunOnMainThread([&] { DoAddSubView(view, before, flags); });
    else
        DoAddSubView(view, before, flags);
}

void CContainer::RemoveSubView(CView* view, uint16_t flags) {
    if (!view) return;
    if (OffMainThread())
        RunOnMainThread([&] { DoRemoveSubView(view, flags); });
    else
        DoRemoveSubView(view, flags);
}

void CContainer::RemoveAllSubViews(bool recursive) {
    if (!record) return;
    if (OffMainThread())
        RunOnMainThread([&] { DoRemoveAllSubViews(recursive); });
    else
        DoRemoveAllSubViews(recursive);
}

void CContainer::DoAddSubView(CView* view, CView* before, uint16_t flags) {
    // The record is tested too: while DoRemoveAllSubViews runs, a view can still name this
    // container as its superview though the list is already detached.
    if (view->SuperView() == this && record) return;
    TempRef<Sorvex::IViewNotification> notification(AcquireSubViewNotification());
    if (notification) notification->SubViewNotification(kSubViewWillAdd, view);
    if (!record) record = new TSubViewRecord;
    std::vector<CView*>& views = record->views;
    auto at = std::find(views.begin(), views.end(), before);
    // An unknown `before` also ends up at the end, since find then returns end. With A, B, C and
    // `before` B the position is 1 and B moves to 2.
    if (!before) at = views.end();
    const int32_t position = static_cast<int32_t>(at - views.begin());
    view->AddRef();
    views.insert(at, view);
    ForEachIterator(record, [&](TViewVectorIterator* it) { it->Inserted(position); });
    if (ViewFlags() & kViewClipsLaterSiblings) InvalidateFoci();
    try {
        view->AddSuperView(this);
    } catch (...) {
        // The view did not join: it leaves the list as if it never entered it.
        if (record) {
            // AddSuperView may have changed or dropped the list, so the view is searched afresh
            // through `record`. If it is no longer there, its removal already released the list's
            // reference, and releasing again would be one too many.
            auto in = std::find(record->views.begin(), record->views.end(), view);
            if (in != record->views.end()) {
                const int32_t r = static_cast<int32_t>(in - record->views.begin());
                record->views.erase(in);
                if (record->views.empty())
                    delete TakeRecord();
                else
                    ForEachIterator(record, [&](TViewVectorIterator* it) { it->Removed(r); });
                view->Release();
            }
        }
        throw;
    }
    if (!(flags & kSubViewNoRedraw) && view->VisibleOnScreen()) {
        const uint16_t force = (ViewFlags() & kViewClipsToBounds) ? 0 : kFocusEvenHidden;
        if (IFocus* focus = Focus(force)) {
            view->InvalidateView(focus);
            focus->Release();
        }
    }
    InvalidateMousePos(true);
    if (notification) notification->SubViewNotification(kSubViewAdded, view);
}

void CContainer::DoRemoveSubView(CView* view, uint16_t flags) {
    if (!record) return;
    auto at = std::find(record->views.begin(), record->views.end(), view);
    if (at == record->views.end()) return;
    TempRef<Sorvex::IViewNotification> notification(AcquireSubViewNotification());
    if (notification) notification->SubViewNotification(kSubViewWillRemove, view);
    // Drawn out while the view still has its superview and its place in the list.
    if (!(flags & kSubViewNoRedraw) && view->VisibleOnScreen()) view->InvalidateView(nullptr);
    // The notice may have changed the list.
    if (!record) return;
    at = std::find(record->views.begin(), record->views.end(), view);
    if (at == record->views.end()) return;
    // `hold` takes over a reference without adding one; the AddRef below supplies it.
    TempRef<CView> hold(view);
    view->AddRef();
    const int32_t position = static_cast<int32_t>(at - record->views.begin());
    record->views.erase(at);
    view->Release(); // the list's reference; `hold` keeps the view
    if (record->views.empty())
        delete TakeRecord();
    else
        ForEachIterator(record, [&](TViewVectorIterator* it) { it->Removed(position); });
    if (ViewFlags() & kViewClipsLaterSiblings) InvalidateFoci();
    // Counted after the list's reference is gone, so `hold` accounts for one. A view owned by the
    // list alone gives 1 and is told it is the last; one more holder elsewhere gives 2.
    const bool last = (flags & kRemoveForDisposal) || ReferencesOn(view) == 1;
    view->RemoveSuperView(this, last);
    if (DoesLayout()) MarkLayoutDirty();
    InvalidateMousePos(true);
    if (notification) notification->SubViewNotification(kSubViewRemoved, view);
}

void CContainer::MoveSubView(CView* view, int32_t index) {
    if (!record) return;
    std::vector<CView*>& views = record->views;
    auto at = std::find(views.begin(), views.end(), view);
    if (at == views.end()) return;
    const int32_t n = static_cast<int32_t>(at - views.begin());
    const int32_t count = static_cast<int32_t>(views.size());
    // Turns the 1-based index into an insertion point: with four views, index 2 gives 1, while 0
    // or 9 gives 4, the end.
    const int32_t t = index > 0 ? std::min(index - 1, count) : count;
    if (t == n) return;
    // A second entry at t, then the old one goes: the view ends before the one that had the
    // 1-based index `index`.
    views.insert(views.begin() + t, view);
    // An insertion before the old entry pushes it up by one. Moving D to index 2 in A B C D: t is
    // 1, the list becomes A D B C D, m is 4, and A D B C remains. The list's reference on the view
    // passes to the new entry.
    const int32_t m = t < n ? n + 1 : n;
    views.erase(views.begin() + m);
    // Iterators see an insertion and a removal in the order of the edits, since m counts the extra
    // entry. A forward walk that has returned A from A B C meets A again if A is moved to the
    // front.
    ForEachIterator(record, [&](TViewVectorIterator* it) {
        it->Inserted(t);
        it->Removed(m);
    });
    if (DoesLayout()) MarkLayoutDirty();
}

void CContainer::DoRemoveAllSubViews(bool recursive) {
    // Detached first, so the container already counts as empty while the views are told, and a
    // removal they ask for finds no record.
    TSubViewRecord* gone = TakeRecord();
    if (!gone) return;
    std::exception_ptr failure;
    for (CView* view : gone->views) {
        try {
            view->InvalidateView(nullptr);
            // The list's references are still held here, so a count of 1 means that nobody else
            // holds the view.
            view->RemoveSuperView(this, ReferencesOn(view) == 1);
            if (recursive && view->IsA(kCContainerClassTag))
                static_cast<CContainer*>(view)->RemoveAllSubViews(true);
        } catch (...) {
            // Every view still leaves; the first failure passes on afterwards.
            KeepFirstFailure(&failure);
        }
    }
    if (ViewFlags() & kViewClipsLaterSiblings) InvalidateFoci();
    // Released only after the whole walk, so that each entry's reference lasts until every view
    // has been told.
    for (CView* view : gone->views)
        view->Release();
    delete gone;
    if (failure) std::rethrow_exception(failure);
}

TSubViewRecord* CContainer::TakeRecord() {
    TSubViewRecord* gone = record;
    record = nullptr;
    if (!gone) return nullptr;
    // Ended iterators link only to themselves and have no record, so they may outlive it: More
    // answers false and their destructor leaves the old ring alone.
    ForEachIterator(gone, [](TViewVectorIterator* it) { it->Ended(); });
    gone->ring = nullptr;
    return gone;
}

CView* CContainer::Index2SubView(int32_t index) const {
    if (!record || index < 1 || index > static_cast<int32_t>(record->views.size())) return nullptr;
    return record->views[index - 1];
}

int32_t CContainer::SubView2Index(const CView* view) const {
    if (!record) return 0;
    auto at = std::find(record->views.begin(), record->views.end(), view);
    return at == record->views.end() ? 0 : static_cast<int32_t>(at - record->views.begin()) + 1;
}

// ---- the iterator ----

TViewVectorIterator::TViewVectorIterator(TSubViewRecord* r, bool back, CView* start)
    : record(r), backward(back) {
    if (TViewVectorIterator* head = record->ring) {
        // At the end of the ring: before the head.
        next = head;
        previous = head->previous;
        // The old tail must be linked to the new iterator before head->previous is overwritten, or
        // the tail is lost.
        head->previous->next = this;
        head->previous = this;
    } else {
        record->ring = this;
    }
    const std::vector<CView*>& views = record->views;
    index = backward ? static_cast<int32_t>(views.size()) - 1 : 0;
    if (start) {
        auto at = std::find(views.begin(), views.end(), start);
        if (at != views.end()) index = static_cast<int32_t>(at - views.begin());
    }
}

TViewVectorIterator::~TViewVectorIterator() {
    if (current) current->Release();
    // If the ring starts at this iterator, the start passes to the next one, or to null when it
    // was alone.
    if (record && record->ring == this) record->ring = next == this ? nullptr : next;
    previous->next = next;
    next->previous = previous;
}

bool TViewVectorIterator::More() {
    if (!record) return false;
    return backward ? index >= 0 : index < static_cast<int32_t>(record->views.size());
}

void TViewVectorIterator::Reset() {
    if (!record) return;
    // Goes back to the normal first view, not to the `start` given at construction.
    index = backward ? static_cast<int32_t>(record->views.size()) - 1 : 0;
}

bool TViewVectorIterator::PlusPlus(CView** out) {
    // The last view is let go before the list is read, because its end could change the list.
    // `current` is cleared first, so a nested call cannot release it twice.
    if (current) {
        CView* held = current;
        current = nullptr;
        held->Release();
    }
    if (!More()) return false;
    CView* view = record->views[index];
    view->AddRef();
    current = view;
    *out = view;
    index += backward ? -1 : 1;
    return true;
}

void TViewVectorIterator::Inserted(int32_t position) {
    // `index` is the view to hand out next. Forward, after A of A B C it is 1: an insertion at 0
    // makes it 2, so B stays next, while one at 1 is itself handed out next. Backwards, after C it
    // is also 1, and an insertion at 2 lies between B and C, so the index moves to 2 to include
    // it.
    if (backward ? position <= index + 1 : position < index) ++index;
}

void TViewVectorIterator::Removed(int32_t position) {
    // Forward, losing the next view needs no change, as its follower slides into the place.
    // Backwards the index must drop: with B next in A B C, removing B at 1 gives 0, which is A.
    if (backward ? index >= position : position < index) --index;
}
