#include "core/layout/view_update_scheduler.h"

#include "core/kernel/exception.h"

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <vector>

IScheduledViews* gScheduledViews = nullptr;

struct TLayoutGroup::TData {
    CObject* root;
    std::vector<CObject*> dirty; // no references: views that go away are forgotten
    int32_t refs = 1;
    bool shared = true;
};

struct TVisibilityGroup::TData {
    // A view whose shown state changed in the group, with the state it had before its first
    // change: only a view that ends the group in another state than it began hears of it.
    struct TChange {
        CObject* view;
        bool wasShown;
    };
    CObject* root;
    bool shared;
    // In the order of the first changes; a view forgotten meanwhile leaves a null view.
    std::vector<TChange> changes;
    // Where each recorded view stands in `changes`, so that recording a window of many views
    // looks each one up at once; made only once the group holds many views (below that a
    // search of the few is quicker).
    std::unordered_map<CObject*, size_t> recorded;

    bool indexed = false;

    // The place of the view in `changes`, or changes.size() when it is not recorded.
    size_t Find(CObject* view) {
        if (!indexed && changes.size() < kIndexedFrom) {
            const auto found = std::find_if(changes.begin(), changes.end(),
                                            [view](const TChange& c) { return c.view == view; });
            return static_cast<size_t>(found - changes.begin());
        }
        if (!indexed) {
            for (size_t i = 0; i < changes.size(); ++i)
                if (changes[i].view) recorded.emplace(changes[i].view, i);
            indexed = true;
        }
        const auto found = recorded.find(view);
        return found == recorded.end() ? changes.size() : found->second;
    }
    void Add(CObject* view, bool wasShown) {
        if (indexed) recorded.emplace(view, changes.size());
        changes.push_back({view, wasShown});
    }
    void Forget(CObject* view) {
        const size_t at = Find(view);
        if (at == changes.size()) return;
        changes[at].view = nullptr;
        if (indexed) recorded.erase(view);
    }
    static constexpr size_t kIndexedFrom = 128;
    int32_t refs = 1;
};

namespace {

using TChanges = std::vector<TVisibilityGroup::TData::TChange>;

// The open groups, oldest first; each record lives until its last release. The changes of the
// visibility groups being applied stay in reach too: news of one view may close others (a
// window that goes away), which must then not be told.
struct TScheduler {
    std::vector<TLayoutGroup::TData*> layoutGroups;
    std::vector<TVisibilityGroup::TData*> visibilityGroups;
    std::vector<TChanges*> applying;
};

TScheduler& Scheduler() {
    static TScheduler scheduler;
    return scheduler;
}

// Whether `view` is `ancestor` or lies below it.
bool Within(CObject* view, CObject* ancestor) {
    for (CObject* v = view; v; v = gScheduledViews->SuperView(v))
        if (v == ancestor) return true;
    return false;
}

// The open record whose root contains the view, re-rooted to the view when its root lies
// inside it; null when there is none.
template <class Data>
Data* FindGroup(const std::vector<Data*>& groups, CObject* view) {
    for (Data* data : groups) {
        if (!data->shared || !data->root) continue;
        if (Within(view, data->root)) return data;
        if (Within(data->root, view)) {
            data->root = view;
            return data;
        }
    }
    return nullptr;
}

template <class Data>
void Unlink(std::vector<Data*>& groups, Data* data) {
    groups.erase(std::find(groups.begin(), groups.end(), data));
}

// Records the view and its descendants that are not hidden as coming on or leaving the
// screen, and sets their shown bit now. A view recorded before keeps the state it had then.
void RecordShown(TVisibilityGroup::TData* group, CObject* view, bool shown) {
    if (group->Find(view) == group->changes.size())
        group->Add(view, gScheduledViews->IsShown(view));
    gScheduledViews->SetShown(view, shown);
    struct TWalk {
        TVisibilityGroup::TData* group;
        bool shown;
    } walk{group, shown};
    gScheduledViews->EachSubView(
        view,
        [](CObject* sub, void* data) {
            auto* w = static_cast<TWalk*>(data);
            if (!gScheduledViews->IsHidden(sub)) RecordShown(w->group, sub, w->shown);
        },
        &walk);
}

// Records the change in a visibility group of its own or in the shared one and releases the
// group, which applies it when nobody else holds the group.
void ScheduleIn(CObject* view, bool shown, bool own) {
    TVisibilityGroup::TData* data = own ? TVisibilityGroup::AcquireOwnGroupData(view)
                                        : TVisibilityGroup::AcquireGroupData(view);
    try {
        RecordShown(data, view, shown);
    } catch (...) {
        TVisibilityGroup::ReleaseGroupData(data);
        throw;
    }
    TVisibilityGroup::ReleaseGroupData(data);
}

// A holder's release while an exception unwinds must not throw again.
template <class Data>
void ReleaseInDestructor(Data* data, void (*release)(Data*)) {
    if (!std::uncaught_exceptions()) {
        release(data);
        return;
    }
    try {
        release(data);
    } catch (CException* e) {
        e->Release();
    } catch (...) {
    }
}

} // namespace

// ---- layout groups ----

TLayoutGroup::TLayoutGroup(CObject* view, uint16_t flags) : data(AcquireGroupData(view, flags)) {}

TLayoutGroup::~TLayoutGroup() noexcept(false) {
    ReleaseInDestructor(data, &ReleaseGroupData);
}

void TLayoutGroup::Clear() {
    TData* held = data;
    data = nullptr;
    ReleaseGroupData(held);
}

void TLayoutGroup::AddDirtyView(CObject* view) {
    if (data && view &&
        std::find(data->dirty.begin(), data->dirty.end(), view) == data->dirty.end())
        data->dirty.push_back(view);
}

TLayoutGroup& TLayoutGroup::operator|=(TLayoutGroup& other) {
    if (!data || !other.data || other.data == data) return *this;
    CObject* theirs = other.data->root;
    if (gScheduledViews && theirs && data->root && !Within(theirs, data->root)) {
        CObject* common = data->root;
        while (common && !Within(theirs, common))
            common = gScheduledViews->SuperView(common);
        if (common) data->root = common;
    } else if (!data->root) {
        data->root = theirs;
    }
    for (CObject* view : other.data->dirty)
        AddDirtyView(view);
    other.data->dirty.clear();
    return *this;
}

void TLayoutGroup::ForgetSubViews(CObject* view) {
    if (!data) return;
    if (!view) {
        data->dirty.clear();
        return;
    }
    if (!gScheduledViews) return;
    std::erase_if(data->dirty, [view](CObject* v) { return v != view && Within(v, view); });
}

void TLayoutGroup::ForgetLayoutGroup(CObject* view) {
    if (!data || !view || !gScheduledViews) return;
    std::erase_if(data->dirty, [view](CObject* v) {
        for (; v; v = gScheduledViews->PassesLayoutUp(v) ? gScheduledViews->SuperView(v) : nullptr)
            if (v == view) return true;
        return false;
    });
}

CObject* TLayoutGroup::Root() const {
    return data ? data->root : nullptr;
}

bool TLayoutGroup::HoldsView(CObject* view) const {
    return data && std::find(data->dirty.begin(), data->dirty.end(), view) != data->dirty.end();
}

TLayoutGroup::TData* TLayoutGroup::AcquireGroupData(CObject* view, uint16_t) {
    TScheduler& s = Scheduler();
    if (gScheduledViews)
        if (TData* found = FindGroup(s.layoutGroups, view)) {
            ++found->refs;
            return found;
        }
    auto* data = new TData{view, {}};
    s.layoutGroups.push_back(data);
    return data;
}

void TLayoutGroup::ReleaseGroupData(TData* data) {
    if (!data || --data->refs > 0) return;
    Unlink(Scheduler().layoutGroups, data);
    CObject* root = data->root;
    const bool pending = root && !data->dirty.empty();
    delete data;
    if (pending && gScheduledViews) gScheduledViews->LayOut(root);
}

// ---- visibility groups ----

TVisibilityGroup::TVisibilityGroup(CObject* view) : data(AcquireGroupData(view)) {}

TVisibilityGroup::~TVisibilityGroup() noexcept(false) {
    ReleaseInDestructor(data, &ReleaseGroupData);
}

TVisibilityGroup::TData* TVisibilityGroup::AcquireGroupData(CObject* view) {
    TScheduler& s = Scheduler();
    if (gScheduledViews)
        if (TData* found = FindGroup(s.visibilityGroups, view)) {
            ++found->refs;
            return found;
        }
    auto* data = new TData{view, true, {}, {}, false};
    s.visibilityGroups.push_back(data);
    return data;
}

TVisibilityGroup::TData* TVisibilityGroup::AcquireOwnGroupData(CObject* view) {
    auto* data = new TData{view, false, {}, {}, false};
    Scheduler().visibilityGroups.push_back(data);
    return data;
}

void TVisibilityGroup::ReleaseGroupData(TData* data) {
    if (!data || --data->refs > 0) return;
    TScheduler& s = Scheduler();
    Unlink(s.visibilityGroups, data);
    TChanges changes = std::move(data->changes);
    delete data;
    if (!gScheduledViews) return;
    // Views forgotten meanwhile were taken out of the list, also those that go away while it
    // is applied; a failure stops the rest. A view hidden and shown again within the group (or
    // the other way round) hears nothing.
    struct TApplying {
        TScheduler& s;
        TChanges* changes;
        ~TApplying() { std::erase(s.applying, changes); }
    } applying{s, &changes};
    s.applying.push_back(&changes);
    for (size_t i = 0; i < changes.size(); ++i) {
        const TData::TChange change = changes[i];
        if (!change.view) continue;
        const bool now = gScheduledViews->IsShown(change.view);
        if (now != change.wasShown) gScheduledViews->ShownChanged(change.view, now);
    }
}

// ---- scheduling ----

void ScheduleVisible(CObject* view, bool visible, bool ownGroup) {
    if (!gScheduledViews || !view || gScheduledViews->IsHidden(view) == !visible) return;
    gScheduledViews->SetHidden(view, !visible);
    if (visible && gScheduledViews->ContainsDirtyLayout(view)) {
        TLayoutGroup layout(view);
        layout.AddDirtyView(view);
    }
    CObject* super = gScheduledViews->SuperView(view);
    if (!super) return;
    if (gScheduledViews->DoesLayout(super) && !gScheduledViews->IgnoredForLayout(view))
        gScheduledViews->SetLayoutDirty(super);
    if (gScheduledViews->IsShown(super)) ScheduleIn(view, visible, ownGroup);
}

void ScheduleShown(CObject* view, bool shown, bool ownGroup) {
    if (!gScheduledViews || !view) return;
    if (shown && gScheduledViews->IsHidden(view)) return; // a hidden view never shows
    ScheduleIn(view, shown, ownGroup);
}

void ForgetView(CObject* view) {
    TScheduler& s = Scheduler();
    for (TLayoutGroup::TData* data : s.layoutGroups) {
        if (data->root == view) data->root = nullptr;
        std::erase(data->dirty, view);
    }
    for (TVisibilityGroup::TData* data : s.visibilityGroups) {
        if (data->root == view) data->root = nullptr;
        data->Forget(view);
    }
    for (TChanges* changes : s.applying)
        for (TVisibilityGroup::TData::TChange& change : *changes)
            if (change.view == view) change.view = nullptr;
}

int32_t OpenLayoutGroups() {
    return static_cast<int32_t>(Scheduler().layoutGroups.size());
}

int32_t OpenVisibilityGroups() {
    return static_cast<int32_t>(Scheduler().visibilityGroups.size());
}
