#include "calc/module/calc_module_document.h"

#include "calc/functions/function_group.h"
#include "core/kernel/object.h"

#include <algorithm>
#include <memory>

namespace {

// The documents' module documents; few documents are open at once.
std::vector<std::unique_ptr<CCalcModuleDocument>>& ModuleDocuments() {
    static std::vector<std::unique_ptr<CCalcModuleDocument>> sModuleDocuments;
    return sModuleDocuments;
}

} // namespace

CCalcModuleDocument::~CCalcModuleDocument() {
    for (TRuntimeFunction& f : functions)
        if (f.group) f.group->Release();
}

int32_t CCalcModuleDocument::LookupFunction(CFunctionGroup* group, uint32_t id, bool add) {
    for (size_t i = 0; i < functions.size(); ++i)
        if (functions[i].group == group && functions[i].id == id)
            return static_cast<int32_t>(i + 1);
    if (!add || !group) return 0;
    group->AddRef();
    functions.push_back({group, id});
    return FunctionCount();
}

int32_t CCalcModuleDocument::LookupFunction(uint32_t id) const {
    for (size_t i = 0; i < functions.size(); ++i)
        if (functions[i].id == id) return static_cast<int32_t>(i + 1);
    return 0;
}

void CCalcModuleDocument::GetRuntimeFunction(int32_t number, TRuntimeFunction* entry) const {
    *entry = TRuntimeFunction{};
    if (number >= 1 && number <= FunctionCount())
        *entry = functions[static_cast<size_t>(number - 1)];
}

CCalcModuleDocument* CCalcModule::ModuleDoc(CObject* object, bool create) {
    return object ? ModuleDoc(object->Document(), create) : nullptr;
}

CCalcModuleDocument* CCalcModule::ModuleDoc(CDocument* document, bool create) {
    if (!document) return nullptr;
    auto& all = ModuleDocuments();
    for (auto& m : all)
        if (m->Document() == document) return m.get();
    if (!create) return nullptr;
    all.push_back(std::make_unique<CCalcModuleDocument>(document));
    return all.back().get();
}

void CCalcModule::DocumentClosed(CDocument* document) {
    auto& all = ModuleDocuments();
    all.erase(std::remove_if(all.begin(), all.end(),
                             [&](const auto& m) { return m->Document() == document; }),
              all.end());
}
