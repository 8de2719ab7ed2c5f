#include "calc/module/component_names.h"

#include "calc/formula/formula_service.h"
#include "components/component_list/component_list.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"

namespace {

// A component of the document's component list that is not hidden, by its name.
class TDocumentComponentNames final : public IObjectNames {
public:
    CObject* AcquireNamedObject(CDocument* document, const CStr* name) override {
        auto* mivo = dynamic_cast<CMivoDocument*>(document);
        if (!mivo || !name || name->IsEmpty()) return nullptr;
        auto* list = dynamic_cast<CComponentList*>(mivo->ComponentList());
        if (!list) return nullptr;
        const int32_t index = list->LookupByName(*name);
        CObject* component = index ? list->ComponentObjectAt(index) : nullptr;
        if (component) component->AddRef();
        return component;
    }
};

TDocumentComponentNames sNames;

} // namespace

void InstallComponentNames() {
    SetObjectNames(&sNames);
}

void RemoveComponentNames() {
    // Names installed in its place (by a test) stay.
    IObjectNames* before = SetObjectNames(nullptr);
    if (before != &sNames) SetObjectNames(before);
}
