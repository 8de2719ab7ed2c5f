// The pages on which a sheet's range names are drawn: while a sheet is drawn onto an output
// with a flatten state (printing, the PostScript and PDF exports), each name whose range
// starts in the drawn cells is noted with the page under "PageRefList", the list that the
// text component fills too, so that the output can link references to names to their pages.
#pragma once

#include "print/postscript/flatten_state.h"

#include <cstdint>
#include <vector>

class CSpContents;
struct T3DRange;

// The sheet's page reference list, made when no component stored one before it.
class XSPPageRefList final : public IPageRefList {
public:
    XSPPageRefList() = default;
    XSPPageRefList(const XSPPageRefList&) = delete;
    XSPPageRefList& operator=(const XSPPageRefList&) = delete;

    // Itself for IID_IVLUnknown and IID_IPageRefList, with a reference; else null.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    // Destroys the list at its last reference.
    int32_t Release() override;

    // Appends the entry (entries are never merged or sorted).
    void AddPageRef(int32_t component, int32_t index, int32_t page) override;
    int32_t PageRefCount() override { return static_cast<int32_t>(entries.size()); }
    TPageRef PageRefAt(int32_t index) override;

private:
    ~XSPPageRefList() = default;

    int32_t refCount = 1;
    std::vector<TPageRef> entries;
};

// Notes the names of the sheet whose ranges meet the drawn range and start inside it, with
// the focus's current page; a focus without flatten state (the screen) notes nothing. A focus
// with one but without its property interface throws the missing-interface error.
void RecordNamePageRefs(CSpContents* sheet, const T3DRange& drawn, IVLUnknown* focus);
