/*
 * Makes filter objects for the search host, and counts the factory itself and the host's locks in
 * the server's count, so that DllCanUnloadNow answers kSFalse while either is outstanding.
 */
#include "indexfilter/search_filter_factory.h"

#include "indexfilter/filter_server.h"
#include "indexfilter/search_filter.h"

#include <new>

XSearchFilterFactory::XSearchFilterFactory() {
    RaiseServerCount();
}

XSearchFilterFactory::~XSearchFilterFactory() {
    LowerServerCount();
}

HRESULT XSearchFilterFactory::QueryInterface(const TGUID& iid, void** object) {
    if (!object) return kEInvalidArg;
    if (iid == IID_IClassFactory || iid == IID_IUnknown) {
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return kSOK;
    }
    *object = nullptr;
    return kENoInterface;
}

uint32_t XSearchFilterFactory::AddRef() {
    return refCount.fetch_add(1) + 1;
}

uint32_t XSearchFilterFactory::Release() {
    const uint32_t left = refCount.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
}

HRESULT XSearchFilterFactory::CreateInstance(IUnknown* outer, const TGUID& iid, void** object) {
    if (object) *object = nullptr;
    if (outer) return kClassENoAggregation;
    auto* filter = new (std::nothrow) XSearchFilter;
    if (!filter) return kEOutOfMemory;
    // The new filter holds 1 reference, the maker's. A successful QueryInterface makes it 2, and
    // the Release after it leaves 1 for the caller. Without `object`, or with an interface the
    // filter lacks, Release takes it to 0 and the filter deletes itself.
    if (!object || filter->QueryInterface(iid, object) != kSOK) {
        filter->Release();
        return kEUnexpected;
    }
    filter->Release();
    return kSOK;
}

HRESULT XSearchFilterFactory::LockServer(int32_t lock) {
    if (lock)
        RaiseServerCount();
    else
        LowerServerCount();
    return kSOK;
}
