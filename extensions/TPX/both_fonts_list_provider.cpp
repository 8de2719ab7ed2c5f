/*
 * Joins two font lists into one: the used fonts, a separator, then all fonts. Calls that take an
 * index go through InUsedPart, which picks the list and translates the index. Changes travel the
 * other way: a relay on each list calls Relayed, which passes the notice to the observers, shifted
 * when it comes from the second list.
 */
#include "extensions/TPX/both_fonts_list_provider.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "extensions/TPX/font_family.h"
#include "extensions/TPX/font_instance_collection.h"
#include "graphics/typography/font_interfaces.h"

namespace TPX {

namespace {

constexpr int32_t kUsedRelay = 0;
constexpr int32_t kAllRelay = 1;

// Passes each index found, moved by the offset, to the caller's sink.
class XOffsetSinkWrapper final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IListIndexSink>> {
public:
    XOffsetSinkWrapper(Sorvex::IListIndexSink* sink, int32_t offset) : sink(sink), offset(offset) {}
    void TakeIndex(int32_t index) override { sink->TakeIndex(index + offset); }

private:
    Sorvex::IListIndexSink* sink;
    int32_t offset;
};

} // namespace

XBothFontsListProvider::XBothFontsListProvider(XFontInstanceCollection* owner,
                                               Sorvex::IHierachicalListProvider* usedList,
                                               Sorvex::IHierachicalListProvider* allList)
    : collection(owner), used(usedList), all(allList) {
    // Checked before a reference is taken, because a throwing constructor gets no destructor call
    // to give references back.
    if (!collection || !used || !all) ThrowError(kStatusFontNoObject);
    static_cast<IFontInstanceCollection*>(collection)->AddRef();
    used->AddRef();
    all->AddRef();
    usedRelay = new XListRelay(this, kUsedRelay);
    usedRelay->Start(used);
    allRelay = new XListRelay(this, kAllRelay);
    allRelay->Start(all);
    collection->SetBothFontsProvider(this);
    if (collection->Suspended()) SuspendNotifications();
}

XBothFontsListProvider::~XBothFontsListProvider() {
    // The collection is told first, while this object is still whole. The relays were given a
    // pointer to this object, so they are detached before they are released, and the lists go
    // after them.
    collection->BothFontsProviderGone(this);
    usedRelay->Detach();
    usedRelay->Release();
    allRelay->Detach();
    allRelay->Release();
    observers.DeleteAll();
    all->Release();
    used->Release();
    static_cast<IFontInstanceCollection*>(collection)->Release();
}

IVLUnknown* XBothFontsListProvider::AcquireInterface(const TGUID& iid) {
    if (IVLUnknown* tree = AnswerListAsTree(this, iid)) return tree;
    return XBase::AcquireInterface(iid);
}

bool XBothFontsListProvider::InUsedPart(int32_t index, int32_t* inPart) {
    if (index < 0 || index >= Count()) ThrowError(kStatusFontIndexRange);
    const int32_t offset = Offset();
    // With 3 used families the offset is 4: indexes 0 to 2 belong to the used list, 3 is the
    // separator and 7 becomes index 3 of the all list. Callers must test for -1 before they use
    // the translated index.
    if (index < offset - 1) {
        *inPart = index;
        return true;
    }
    *inPart = index == offset - 1 ? -1 : index - offset;
    return false;
}

TValue* XBothFontsListProvider::GetAt(int32_t index, TValue* out) {
    int32_t at = 0;
    if (InUsedPart(index, &at)) return used->GetAt(at, out);
    if (at >= 0) return all->GetAt(at, out);
    if (!out) ThrowError(kStatusFontNoObject);
    out->Dispose();
    return out;
}

int32_t XBothFontsListProvider::Find(const TValue* value, Sorvex::IListIndexSink* sink) {
    const int32_t inUsed = used->Find(value, sink);
    if (!sink) return inUsed + all->Find(value, nullptr);
    // The used part starts at 0, so its matches went to the sink unchanged; these need the shift.
    // With 3 used families, a match at 2 in the all list is reported as 6.
    XOffsetSinkWrapper shifted(sink, Offset());
    shifted.AddRef(); // on the stack: never let go by a holder
    return inUsed + all->Find(value, &shifted);
}

int32_t XBothFontsListProvider::GetElementProperty(int32_t index, uint32_t tag, TValue* out,
                                                   const TValue* parameter) {
    int32_t at = 0;
    if (InUsedPart(index, &at)) return used->GetElementProperty(at, tag, out, parameter);
    if (at < 0) return kStatusPropertyRefused;
    return all->GetElementProperty(at, tag, out, parameter);
}

int32_t XBothFontsListProvider::SubTreeState(int32_t index) {
    int32_t at = 0;
    if (InUsedPart(index, &at)) return used->SubTreeState(at);
    return at < 0 ? 0 : all->SubTreeState(at);
}

IVLUnknown* XBothFontsListProvider::AcquireSubList(int32_t index, const TGUID& iid) {
    int32_t at = 0;
    if (InUsedPart(index, &at)) return used->AcquireSubList(at, iid);
    return at < 0 ? nullptr : all->AcquireSubList(at, iid);
}

void XBothFontsListProvider::SetSubTreeExpanded(int32_t index, bool expanded) {
    int32_t at = 0;
    if (InUsedPart(index, &at))
        used->SetSubTreeExpanded(at, expanded);
    else if (at >= 0)
        all->SetSubTreeExpanded(at, expanded);
}

void XBothFontsListProvider::Relayed(const TListNotice& notice, int32_t which) {
    // The offset is read when the notice is passed on, so it reflects the used list's count at
    // that moment.
    if (which == kAllRelay)
        PassOn(observers, notice, Offset());
    else
        PassOn(observers, notice);
}

} // namespace TPX
