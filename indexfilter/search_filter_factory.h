// XSearchFilterFactory: the class factory of the desktop-search filter, which makes the filter
// objects for the search host.
#pragma once

#include "indexfilter/search_filter_interfaces.h"

#include <atomic>
#include <cstdint>

class XSearchFilterFactory final : public IClassFactory {
public:
    // One reference for the maker; the server counts the factory while it lives.
    XSearchFilterFactory();

    HRESULT QueryInterface(const TGUID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    // No outer object: a filter cannot be aggregated.
    HRESULT CreateInstance(IUnknown* outer, const TGUID& iid, void** object) override;
    // A true argument keeps the server loaded until the matching false one.
    HRESULT LockServer(int32_t lock) override;

private:
    ~XSearchFilterFactory();

    std::atomic<uint32_t> refCount{1};
};
