#include "layout/placement/layout_module.h"

#include "components/component_list/component_list.h"
#include "components/kernel/cont_tree_iter.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/iterator.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/services/service_registry.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <memory>
#include <vector>

TClass CLayoutModule::sClass(kCLayoutModuleClassTag, kCMivoModuleClassTag, 0,
                             &CLayoutModule::RegisterClass);

CLayoutModule* CLayoutModule::sLayoutModule = nullptr;

namespace {

CObject* MakeLayoutModule() {
    return new CLayoutModule;
}

// The components that are the contents of a page of a document's layouts (a page holds its
// drawing, and is no container of it). The document's layouts and pages are gone through once
// per question, as far as needed: a later level first looks among the contents already met and
// then goes on from where the scan stopped, so no page is asked twice.
class TPageContents {
public:
    bool Holds(CMivoComponent* component) {
        auto* document = dynamic_cast<CMivoDocument*>(component->Document());
        if (!document) return false;
        if (document != scanned) Restart(document);
        if (std::find(contents.begin(), contents.end(), component) != contents.end()) return true;
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        for (; list && layout <= list->Count(); ++layout, page = 1) {
            if (!list->ComponentValid(layout) || list->ComponentClassAt(layout) != kCPagesClassTag)
                continue;
            auto* pages = static_cast<CPages*>(list->ComponentObjectAt(layout));
            while (page <= pages->PageCount()) {
                CMivoComponent* shown = pages->PageAt(page++)->Contents();
                if (!shown) continue;
                contents.push_back(shown);
                if (shown == component) return true;
            }
        }
        return false;
    }

private:
    void Restart(CMivoDocument* document) {
        scanned = document;
        contents.clear();
        layout = page = 1;
    }

    CMivoDocument* scanned = nullptr;
    std::vector<CMivoComponent*> contents; // not counted: used within one question
    int32_t layout = 1, page = 1;          // where the scan goes on (1-based)
};

// Whether a page list is met on the walk outward through the container tree from the token.
bool TreeReachesPages(const TToken& start, TPageContents* pageContents) {
    TContTreeIter levels(&start);
    TToken level;
    for (int depth = 0; depth < 256; ++depth) {
        try {
            if (!levels.UPlusPlus(&level)) return false;
        } catch (CException* e) {
            e->Release(); // a level that has gone ends the walk
            return false;
        }
        if (CObject::IsA(*level, kCPagesClassTag)) return true;
        if (auto* held = dynamic_cast<CMivoComponent*>(*level); held && pageContents->Holds(held))
            return true;
    }
    return false;
}

} // namespace

void CLayoutModule::RegisterClass() {
    RegisterMaker(kCLayoutModuleClassTag, &MakeLayoutModule);
}

CLayoutModule::CLayoutModule() : CMivoModule(1) {
    sLayoutModule = this;
}

CLayoutModule::~CLayoutModule() {
    if (sLayoutModule == this) sLayoutModule = nullptr;
}

int32_t CLayoutModule::Initialize() {
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    if (!registry) ThrowError(kStatusMissing);
    registry->RegisterService(kComponentPlacementServiceId, UnknownInterface());
    registry->Release();
    return 0;
}

CDomain* CLayoutModule::Terminate(bool) {
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    if (!registry) return nullptr;
    registry->UnregisterService(kComponentPlacementServiceId, UnknownInterface());
    registry->Release();
    return nullptr;
}

IVLUnknown* CLayoutModule::AcquireInterface(const TGUID& iid) {
    if (iid != IID_IVLComponentPlacement) return CMivoModule::AcquireInterface(iid);
    AddRef();
    return static_cast<IVLComponentPlacement*>(this);
}

bool CLayoutModule::IsPlacedOnPages(CMivoComponent* component) {
    if (!component) return false;
    TPageContents pageContents;
    TToken single;
    std::unique_ptr<TIterator> containers(component->GetContainersIterator(nullptr, &single, 1));
    if (!containers) return !single.IsEmpty() && TreeReachesPages(single, &pageContents);
    TToken container;
    while (containers->UPlusPlus(&container))
        if (TreeReachesPages(container, &pageContents)) return true;
    return false;
}

int32_t CLayoutModule::PlaceOnPages(CMivoComponent* component) {
    auto* document = component ? dynamic_cast<CMivoDocument*>(component->Document()) : nullptr;
    auto* list = document ? static_cast<CComponentList*>(document->ComponentList()) : nullptr;
    if (!list) return kStatusNotAvailable;
    // The new layout's first page gets a frame showing the component.
    TRecord record(kTypeRecord);
    TValue frame(kTypeBoolean, 1u);
    record.SetElement(kElemAutomaticFrame, &frame, true);
    TToken shown(component, nullptr);
    record.SetElement(kPropContents, &shown, true);
    RClusterItem made =
        list->CreateComponent(document, kCPagesClassTag, 0, nullptr, &record, nullptr);
    return 0;
}
