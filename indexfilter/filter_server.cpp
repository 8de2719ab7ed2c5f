/*
 * Hands out factories for the one filter class and tells the host whether the server may be
 * unloaded, using one atomic count that factories, filters and locks share.
 */
#include "indexfilter/filter_server.h"

#include "indexfilter/search_filter_factory.h"

#include <atomic>
#include <new>

namespace {

std::atomic<int32_t> sServerCount{0};

} // namespace

void RaiseServerCount() {
    sServerCount.fetch_add(1);
}

void LowerServerCount() {
    sServerCount.fetch_sub(1);
}

int32_t ServerCount() {
    return sServerCount.load();
}

extern "C" HRESULT DllGetClassObject(const TGUID& classId, const TGUID& iid, void** object) {
    if (object) *object = nullptr;
    if (!(classId == CLSID_SearchFilter)) return kClassEClassNotAvailable;
    auto* factory = new (std::nothrow) XSearchFilterFactory;
    if (!factory) return kEOutOfMemory;
    // The factory starts with the maker's reference and QueryInterface adds the caller's; Release
    // then leaves one, or none after a failure.
    if (!object || factory->QueryInterface(iid, object) != kSOK) {
        factory->Release();
        return kEUnexpected;
    }
    factory->Release();
    return kSOK;
}

extern "C" HRESULT DllCanUnloadNow() {
    return ServerCount() > 0 ? kSFalse : kSOK;
}
