// XPageRefList: the text's page-reference list, stored in an output's flatten state under
// "PageRefList" when the text is drawn onto it (printing, the PostScript and PDF exports). It
// keeps, for each key pair (a component's number and the index of the named place in it), the
// page on which it is drawn; the output's page-reference insertions look their numbers up in it.
#pragma once

#include "print/postscript/flatten_state.h"

#include <cstdint>
#include <vector>

class XPageRefList final : public IPageRefList {
public:
    XPageRefList() = default;
    XPageRefList(const XPageRefList&) = delete;
    XPageRefList& operator=(const XPageRefList&) = delete;

    // Itself for IID_IVLUnknown and IID_IPageRefList, with a reference; else null.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    // Destroys the list at its last reference.
    int32_t Release() override;

    void AddPageRef(int32_t component, int32_t index, int32_t page) override;
    int32_t PageRefCount() override { return static_cast<int32_t>(entries.size()); }
    TPageRef PageRefAt(int32_t index) override;
    // The number kept for the key pair (its first entry's page); 0 when it keeps none.
    int32_t Number(int32_t first, int32_t second) const;

private:
    ~XPageRefList() = default;

    int32_t refCount = 1;
    std::vector<TPageRef> entries;
};
