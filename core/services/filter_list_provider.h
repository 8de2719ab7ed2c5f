// XFilterListProvider: a list provider that shows only those items of another provider (its
// source) whose text holds a filter text, ignoring case; an empty filter shows every item. It
// keeps the source indices of the items that pass, in source order, follows the source's
// changes through an observer of its own (XFLPObserver) and tells its own observers of them in
// its own positions. A list control can show it in place of the source.
#pragma once

#include "core/services/list_provider.h"

#include <cstdint>
#include <vector>

class CStr;

namespace Sorvex {

// Item access at a position the filtered list does not have.
constexpr int32_t kStatusFilteredIndex = static_cast<int32_t>(0x800CE018);
// The item property whose text the filter looks into.
constexpr uint32_t kPropFilteredItemText = 0x6A03A;

class XFilterListProvider;

// The filtered provider's observer on its source. Once the provider is gone it is a zombie and
// ignores every notification.
class XFLPObserver final : public IListObserver {
public:
    explicit XFLPObserver(XFilterListProvider* provider_) : provider(provider_) {}

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;
    bool IsZombie() override { return provider == nullptr; }
    void InsertBefore(int32_t index) override;
    void DeleteAt(int32_t index) override;
    void Exchange(int32_t, int32_t) override {}
    void AllChanged() override;
    void ChangeAt(int32_t index, uint32_t tag) override;

    XFilterListProvider* provider; // not counted; cleared when the provider goes

private:
    ~XFLPObserver();
    int32_t refCount = 1;
};

class XFilterListProvider final : public IHierachicalListProvider, public IVLProperty {
public:
    // Takes a reference on the source (which must not be null) and copies the filter (none:
    // empty); the answer holds one reference.
    XFilterListProvider(IListProvider* source, const CStr* filter);

    // A text equal to the current one (or none while the filter is empty) answers false and
    // changes nothing; otherwise the list is built anew and the observers told.
    bool SetFilter(const CStr* text);
    // A copy of the filter text into `out`, or into a new string when `out` is null.
    CStr* GetFilter(CStr* out) const;
    IListProvider* Source() const { return source; }
    // The source index of the item at a position; -1 outside the list.
    int32_t SourceIndexAt(int32_t position) const;

    // IVLUnknown: the observer answers for the observer and zombie interfaces; the
    // hierarchical interface only while the source offers it.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    IVLUnknown* AcquireInfo() override { return source->AcquireInfo(); }
    int32_t Count() override { return static_cast<int32_t>(indices.size()); }
    TValue* GetAt(int32_t index, TValue* out) override;
    int32_t Find(const TValue* value, IListIndexSink* sink) override;
    int32_t GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                               const TValue* parameter) override;
    void AddObserver(IListObserver* o) override { observers.AddObserver(o); }
    void RemoveObserver(IListObserver* o) override { observers.RemoveObserver(o); }
    int32_t SubTreeState(int32_t index) override;
    IVLUnknown* AcquireSubList(int32_t index, const TGUID& iid) override;
    void SetSubTreeExpanded(int32_t index, bool expanded) override;

    // The source's properties; refused with an index parameter or without source properties.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    // The source's changes, from the observer.
    void SourceInsertBefore(int32_t index);
    void SourceDeleteAt(int32_t index);
    void SourceChangeAt(int32_t index, uint32_t tag);
    void Rebuild();

private:
    friend class XFLPObserver;
    ~XFilterListProvider();
    bool Passes(int32_t sourceIndex);
    // The position of a source index in the list, or -1.
    int32_t PositionOf(int32_t sourceIndex) const;
    // The position a source index would take (the first entry greater than it).
    int32_t PlaceOf(int32_t sourceIndex) const;
    int32_t CheckedSourceIndex(int32_t position) const;
    IHierachicalListProvider* Hierarchical();

    int32_t refCount = 1;
    IListProvider* source;                          // counted
    IHierachicalListProvider* hierSource = nullptr; // counted, fetched on first use
    bool hierFetched = false;
    std::vector<uint32_t> indices;
    TListObservers observers;
    XFLPObserver* observer = nullptr; // counted, and held by the source
    CStr* filter;                     // counted
};

} // namespace Sorvex
