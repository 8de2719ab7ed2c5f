#include "calc/tests/functions/function_fixture.h"

#include "calc/functions/module_functions.h"
#include "core/lists/var_list.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"

bool CListGroup::GetFunctionDesc(uint32_t id, TRuntimeFunctionDesc* desc) {
    *desc = TRuntimeFunctionDesc{};
    desc->typeCount = 1;
    desc->types[0] = kParamOmittable;
    desc->flags = kFunctionFlagResult2;
    if (chained.count(id)) desc->flags |= kFunctionFlagDependencies;
    return true;
}

CStr* CListGroup::GetFunctionName(uint32_t id, CStr* text, uint16_t) {
    const auto at = names.find(id);
    if (at == names.end()) return nullptr;
    if (!text) return new CStr(at->second.c_str());
    *text = at->second.c_str();
    return text;
}

uint32_t CListGroup::AddToDocu(uint32_t id, CCalcModuleDocument* document, int32_t number) {
    ++added;
    return CFunctionGroup::AddToDocu(id, document, number);
}

void CListGroup::FunctionUseChange(uint32_t id, const TAddress&, bool create) {
    uses.emplace_back(id, create);
}

void FunctionListTest::SetUp() {
    group = new CListGroup(0x54455354, 3);
    CFunctionGroupList::Existing()->Add(group);
}

void FunctionListTest::TearDown() {
    modules.clear();
    for (CMivoDocument* d : documents)
        d->Release();
    CFunctionNameList::Close();
    CFunctionGroupList::Close();
    group->Release();
}

CCalcModuleDocument* FunctionListTest::NewModule() {
    auto* document = new CMivoDocument;
    documents.push_back(document);
    modules.push_back(std::make_unique<CCalcModuleDocument>(document));
    return modules.back().get();
}

std::vector<uint8_t> FunctionListTest::Element(CCalcModuleDocument* module, int32_t number) {
    CVarList* list = module->FunctionList(false);
    if (!list || number < 1 || number > list->Count()) return {};
    std::vector<uint8_t> bytes(list->ElementSize(number));
    uint32_t size = 0;
    if (!bytes.empty())
        list->GetAt(number, bytes.data(), static_cast<uint32_t>(bytes.size()), &size);
    return bytes;
}
