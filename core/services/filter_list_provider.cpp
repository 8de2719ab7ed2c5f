/*
 * Narrows a source list to the items whose text holds the filter, by way of `indices`, an
 * ascending list of source indices in which an entry's place is the item's position for callers.
 * Item calls turn a position into a source index and go on to the source. Changes travel the other
 * way, from the source through XFLPObserver into the provider, which adjusts `indices` and tells
 * its observers in filtered positions. The binary searches rely on the ascending order, so an edit
 * of `indices` must keep it. Provider and XFLPObserver are counted separately and point at each
 * other until the provider's destructor cuts the link.
 */
#include "core/services/filter_list_provider.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/script_services.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"

#include <algorithm>

namespace Sorvex {

namespace {

// Passes each source index the source finds on as a position of the filtered list, dropping the
// indices that are filtered out.
class XFilteredSinkWrapper final : public XBase<TInterfaceList<IListIndexSink>> {
public:
    XFilteredSinkWrapper(const std::vector<uint32_t>* indices_, IListIndexSink* sink_)
        : indices(indices_), sink(sink_) {}
    // The indices are kept in order.
    void TakeIndex(int32_t index) override {
        // A negative index would turn into a huge unsigned value in the casts below.
        if (index < 0) return;
        // With indices {2, 5, 9}, source index 5 reaches the sink as 1, while 6 stops at the entry
        // 9, differs from it and is dropped uncounted.
        const auto at =
            std::lower_bound(indices->begin(), indices->end(), static_cast<uint32_t>(index));
        if (at == indices->end() || *at != static_cast<uint32_t>(index)) return;
        // Without a sink the match still counts, so a caller can ask for the number alone.
        if (sink) sink->TakeIndex(static_cast<int32_t>(at - indices->begin()));
        ++count;
    }
    // Borrowed from the provider, not copied, so it must outlive the calls of the source.
    const std::vector<uint32_t>* indices;
    IListIndexSink* sink;
    int32_t count = 0;
};

} // namespace

// ---- XFLPObserver ----

XFLPObserver::~XFLPObserver() {
    // A provider is still set here only if the count ran out before the provider went; its pointer
    // must not dangle then.
    if (provider) provider->observer = nullptr;
}

IVLUnknown* XFLPObserver::AcquireInterface(const TGUID& iid) {
    // A zombie still answers for its identity and as a zombie, but no longer as a list observer.
    if (iid == IID_IVLUnknown || iid == IID_ISorvexZombie ||
        (provider && iid == IID_IListObserver)) {
        AddRef();
        return this;
    }
    return nullptr;
}

int32_t XFLPObserver::Release() {
    // Copied first, because the member is gone after the delete.
    const int32_t left = --refCount;
    if (left == 0) delete this;
    return left;
}

void XFLPObserver::InsertBefore(int32_t index) {
    if (provider) provider->SourceInsertBefore(index);
}
void XFLPObserver::DeleteAt(int32_t index) {
    if (provider) provider->SourceDeleteAt(index);
}
void XFLPObserver::AllChanged() {
    if (provider) provider->Rebuild();
}
void XFLPObserver::ChangeAt(int32_t index, uint32_t tag) {
    if (provider) provider->SourceChangeAt(index, tag);
}

// ---- XFilterListProvider ----

XFilterListProvider::XFilterListProvider(IListProvider* source_, const CStr* text)
    : source(source_), filter(text ? new CStr(*text) : new CStr()) {
    // The destructor does not run when a constructor throws, so the filter is released by hand.
    if (!source) {
        filter->Release();
        ThrowError(kStatusMissing);
    }
    source->AddRef();
    // The provider keeps a reference of its own as well: a source that holds its observers
    // without one must not leave it dangling.
    observer = new XFLPObserver(this);
    source->AddObserver(observer);
    // Fills the first list; nobody observes the provider yet, so the all-changed sent at its end
    // reaches no one.
    Rebuild();
}

XFilterListProvider::~XFilterListProvider() {
    XFLPObserver* o = observer;
    source->RemoveObserver(o);
    // A zombie from now on, for whoever still holds it.
    o->provider = nullptr;
    observer = nullptr;
    o->Release();
    filter->Release();
    observers.DeleteAll();
    if (hierSource) hierSource->Release();
    source->Release();
}

int32_t XFilterListProvider::Release() {
    const int32_t left = --refCount;
    if (left == 0) delete this;
    return left;
}

IVLUnknown* XFilterListProvider::AcquireInterface(const TGUID& iid) {
    // The observer has a count of its own, so this reference does not keep the provider alive;
    // IsZombie tells the holder when the provider is gone.
    if (iid == IID_IListObserver || iid == IID_ISorvexZombie) {
        observer->AddRef();
        return observer;
    }
    if (iid == IID_IHierachicalListProvider) {
        if (!Hierarchical()) return nullptr;
        AddRef();
        return static_cast<IHierachicalListProvider*>(this);
    }
    // Both base classes carry an IVLUnknown, so the cast settles which one is handed out.
    // TListObservers::AddObserver compares identities by pointer, so the answer has to be the same
    // one each time.
    if (iid == IID_IVLUnknown || iid == IID_IListProvider) {
        AddRef();
        return static_cast<IHierachicalListProvider*>(this);
    }
    if (iid == IID_IVLProperty) {
        AddRef();
        return static_cast<IVLProperty*>(this);
    }
    return nullptr;
}

// hierFetched records that the source was asked, not that it agreed: a null answer is kept too and
// the source is not asked again.
IHierachicalListProvider* XFilterListProvider::Hierarchical() {
    if (!hierFetched) {
        hierFetched = true;
        hierSource = static_cast<IHierachicalListProvider*>(
            source->AcquireInterface(IID_IHierachicalListProvider));
    }
    return hierSource;
}

bool XFilterListProvider::SetFilter(const CStr* text) {
    // Null and empty text both mean no filter, so going from one to the other changes nothing.
    if (!text || text->IsEmpty()) {
        if (filter->IsEmpty()) return false;
        *filter = CStr();
    } else {
        if (text->Equal(*filter, 0)) return false;
        *filter = *text;
    }
    Rebuild();
    return true;
}

CStr* XFilterListProvider::GetFilter(CStr* out) const {
    if (!out) return new CStr(*filter);
    *out = *filter;
    return out;
}

// Decides whether one source item is shown. A negative status lets the item pass, while a
// successful read that yields an empty value hides it. With the filter "AB" the text "Cable"
// passes, because the search ignores case and Pos answers above 0 for a hit.
bool XFilterListProvider::Passes(int32_t sourceIndex) {
    if (filter->IsEmpty()) return true;
    TValue text;
    int32_t status = 0;
    try {
        status = source->GetElementProperty(sourceIndex, kPropFilteredItemText, &text, nullptr);
    } catch (CException* e) {
        // An item whose text cannot be read passes.
        e->Release();
        return true;
    }
    if (status < 0 || text.IsEmpty()) return status < 0;
    TempRef<CStr> str;
    try {
        str.Attach(text.AcquireStr());
    } catch (CException* e) {
        e->Release();
        return true;
    }
    return !str || str->Pos(*filter, 0, kEqualIgnoreCase) > 0;
}

// Runs for the constructor, a new filter and the source's all-changed. Counting upward is what
// gives `indices` its order. The observers are told even if the same items pass as before.
void XFilterListProvider::Rebuild() {
    indices.clear();
    const int32_t count = source->Count();
    for (int32_t i = 0; i < count; ++i)
        if (Passes(i)) indices.push_back(static_cast<uint32_t>(i));
    observers.AllChanged();
}

// Translates a source index back to a position; a negative index and a hidden item both give -1.
int32_t XFilterListProvider::PositionOf(int32_t sourceIndex) const {
    if (sourceIndex < 0) return -1;
    const auto at =
        std::lower_bound(indices.begin(), indices.end(), static_cast<uint32_t>(sourceIndex));
    return at == indices.end() || *at != static_cast<uint32_t>(sourceIndex)
               ? -1
               : static_cast<int32_t>(at - indices.begin());
}

// Callers pass an index that is not negative and not listed yet, so inserting at the answer keeps
// the order. With indices {2, 5, 9}, 6 gives 2 and 12 gives 3, the end.
int32_t XFilterListProvider::PlaceOf(int32_t sourceIndex) const {
    const auto at =
        std::upper_bound(indices.begin(), indices.end(), static_cast<uint32_t>(sourceIndex));
    return static_cast<int32_t>(at - indices.begin());
}

int32_t XFilterListProvider::SourceIndexAt(int32_t position) const {
    return position >= 0 && position < static_cast<int32_t>(indices.size())
               ? static_cast<int32_t>(indices[static_cast<size_t>(position)])
               : -1;
}

// Guards the item calls: a position outside the list throws here, so the source is never asked for
// -1 through it.
int32_t XFilterListProvider::CheckedSourceIndex(int32_t position) const {
    const int32_t at = SourceIndexAt(position);
    if (at < 0) ThrowError(kStatusFilteredIndex);
    return at;
}

TValue* XFilterListProvider::GetAt(int32_t index, TValue* out) {
    return source->GetAt(CheckedSourceIndex(index), out);
}

int32_t XFilterListProvider::GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                                                const TValue* parameter) {
    return source->GetElementProperty(CheckedSourceIndex(index), tag, out, parameter);
}

// The source searches all its items and the wrapper drops the hidden ones, so the wrapper's count
// is the answer and the source's own result is ignored.
int32_t XFilterListProvider::Find(const TValue* value, IListIndexSink* sink) {
    auto* wrapper = new XFilteredSinkWrapper(&indices, sink);
    TempRef<IVLUnknown> hold(wrapper);
    source->Find(value, wrapper);
    return wrapper->count;
}

int32_t XFilterListProvider::SubTreeState(int32_t index) {
    // Hierarchical() also fills hierSource, so it has to run before hierSource is used.
    if (!Hierarchical()) ThrowError(kStatusMissing);
    return hierSource->SubTreeState(CheckedSourceIndex(index));
}

IVLUnknown* XFilterListProvider::AcquireSubList(int32_t index, const TGUID& iid) {
    if (!Hierarchical()) ThrowError(kStatusMissing);
    return hierSource->AcquireSubList(CheckedSourceIndex(index), iid);
}

void XFilterListProvider::SetSubTreeExpanded(int32_t index, bool expanded) {
    if (!Hierarchical()) ThrowError(kStatusMissing);
    hierSource->SetSubTreeExpanded(CheckedSourceIndex(index), expanded);
}

int32_t XFilterListProvider::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                         bool flag) {
    // An index parameter is refused before the source is asked; other parameters go through
    // unchanged.
    if (parameter && parameter->Type() == kTypeIndex) return kStatusRefused;
    TempRef<IVLUnknown> offered(source->AcquireInterface(IID_IVLProperty));
    if (!offered) return kStatusRefused;
    return static_cast<IVLProperty*>(offered.Get())->GetProperty(tag, out, parameter, flag);
}

int32_t XFilterListProvider::SetProperty(uint32_t tag, const TValue* value,
                                         const TValue* parameter) {
    if (parameter && parameter->Type() == kTypeIndex) return kStatusRefused;
    TempRef<IVLUnknown> offered(source->AcquireInterface(IID_IVLProperty));
    if (!offered) return kStatusRefused;
    return static_cast<IVLProperty*>(offered.Get())->SetProperty(tag, value, parameter);
}

// Entries at or behind the new index move up first, which frees its number. With indices {1, 3,
// 4}, an insertion at 3 gives {1, 4, 5}; if the item passes, the list becomes {1, 3, 4, 5} and the
// observers get InsertBefore(1).
void XFilterListProvider::SourceInsertBefore(int32_t index) {
    if (index < 0) return;
    for (uint32_t& entry : indices)
        if (entry >= static_cast<uint32_t>(index)) ++entry;
    // Reads the item at its new index, so the source must already hold it when it notifies. A
    // hidden item has shifted the entries but is not announced.
    if (!Passes(index)) return;
    const int32_t at = PlaceOf(index);
    indices.insert(indices.begin() + at, static_cast<uint32_t>(index));
    observers.InsertBefore(at);
}

// With indices {1, 3, 4}, deleting source item 3 takes out position 1 and leaves {1, 3}, the old 4
// having moved down. Deleting the hidden item 2 instead gives {1, 2, 3} and tells nobody.
void XFilterListProvider::SourceDeleteAt(int32_t index) {
    if (index < 0) return;
    const int32_t at = PositionOf(index);
    if (at >= 0) {
        indices.erase(indices.begin() + at);
        observers.DeleteAt(at);
    }
    for (uint32_t& entry : indices)
        if (entry > static_cast<uint32_t>(index)) --entry;
}

// What the observers hear depends on whether the item passes now and whether it was listed: a
// change if both, an insertion if it newly passes, a deletion if it no longer does, nothing if
// neither. With indices {1, 4}, item 2 starting to pass gives {1, 2, 4} and InsertBefore(1).
void XFilterListProvider::SourceChangeAt(int32_t index, uint32_t tag) {
    if (index < 0) return;
    const bool passes = Passes(index);
    const int32_t at = PositionOf(index);
    if (passes && at >= 0) {
        observers.ChangeAt(at, tag);
    } else if (passes) {
        const int32_t place = PlaceOf(index);
        indices.insert(indices.begin() + place, static_cast<uint32_t>(index));
        observers.InsertBefore(place);
    } else if (at >= 0) {
        indices.erase(indices.begin() + at);
        observers.DeleteAt(at);
    }
}

} // namespace Sorvex
