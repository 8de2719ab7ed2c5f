// The hierarchy a style palette shows: the named styles based upon one style or one group;
// and the lists of the named styles of one kind that the user chooses from.
#include "components/styles/style_list.h"

#include "core/lists/ind_list.h"
#include "core/lists/use_var_list.h"
#include "storage/documents/mivo_document.h"

namespace {

// The group roots below 0 hold the styles of their kind that have no base of their own.
struct TGroupRoot {
    int32_t root;
    uint32_t styleClass;
};
constexpr TGroupRoot kGroupRoots[] = {{-2, 0x1474042}, {-3, 0x1475042}};

bool Below(const TStyleDataHeader& header, int32_t root) {
    if (header.basedUpon == root) return true;
    for (const TGroupRoot& g : kGroupRoots)
        if (g.root == root) return header.basedUpon <= 0 && header.styleClass == g.styleClass;
    return false;
}

// The insert test of the lists of named styles: admits a style that is named, not being made and
// `fits` the list's reference constant.
bool AdmitNamedStyle(TListFilterData* data, bool (*fits)(const TStyleDataHeader&, int32_t)) {
    if (data->code != kFilterTestInsert) return false;
    auto* d = reinterpret_cast<TIndListTestData*>(data);
    auto* elements = dynamic_cast<CUseVarList*>(d->observed);
    d->result = false;
    if (!elements || !elements->ElementValid(d->index)) return true;
    TStyleDataHeader header;
    uint32_t size = 0;
    elements->GetAt(d->index, &header, sizeof header, &size);
    d->result = size >= sizeof header && header.nameIndex != 0 &&
                !(header.flags & kStyleBeingCreated) && fits(header, d->list->RefCon());
    return true;
}

// Admits the named styles, not being made, whose base is the list's root (its reference
// constant).
bool HierarchyFilter(TListFilterData* data) {
    return AdmitNamedStyle(data, &Below);
}

// The kind of a style class: that of its class record, else the class itself.
uint32_t KindOfStyleClass(uint32_t styleClass) {
    for (TStyleClass* c = TStyleClass::sStyleClasses; c; c = c->next)
        if (c->styleClass == styleClass) return c->kind;
    return styleClass;
}

// Admits the named styles, not being made, of the kind that is the list's reference constant.
bool KindUIListFilter(TListFilterData* data) {
    return AdmitNamedStyle(data, [](const TStyleDataHeader& header, int32_t kind) {
        return KindOfStyleClass(header.styleClass) == static_cast<uint32_t>(kind);
    });
}

// Every change of the styles rebuilds the list: a renamed style may come or go.
constexpr uint16_t kKindUIListFlags = kIndListRebuildAlways;

} // namespace

CIndList* CStyleList::AcquireUIList(uint32_t classTag, int16_t) {
    return NewKindUIList(classTag, 0);
}

CIndList* CStyleList::NewKindUIList(uint32_t classTag, uint16_t listFlags, TUIListMaker make) {
    if (!elements) return nullptr;
    if (listFlags & kIndListChainObserved) LinkLists();
    CMivoDocument* document = StyleDocument();
    const CObject* owner = document ? document->RuntimeOnlyHome() : nullptr;
    const auto flags = static_cast<uint16_t>(kKindUIListFlags | listFlags);
    CIndList* list =
        make ? make(this, owner, elements, flags, static_cast<int32_t>(classTag))
             : new CIndList(owner, elements, 0, flags, static_cast<int32_t>(classTag), 0);
    list->SetFilter(&KindUIListFilter);
    list->RebuildIndirection();
    return list;
}

int32_t CStyleList::TokenAccessor(int32_t request, void* params) {
    return CMivoComponent::TokenAccessor(request, params);
}

CIndList* CStyleList::CreateHierachySubset(int32_t root) {
    if (!elements) return nullptr;
    CMivoDocument* document = StyleDocument();
    // The subset is never stored: it lives in the document's run-time home.
    auto* subset =
        new CIndList(document ? document->RuntimeOnlyHome() : nullptr, elements, 0, 0, root, 0);
    subset->SetFilter(&HierarchyFilter);
    subset->RebuildIndirection();
    return subset;
}
