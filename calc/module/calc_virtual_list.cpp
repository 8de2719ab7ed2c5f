#include "calc/module/calc_virtual_list.h"

#include "calc/module/calc_module_document.h"
#include "calc/reference/reference_desc.h"
#include "core/kernel/memory.h"
#include "core/kernel/value.h"

#include <vector>

TClass CCalcVirtInterface::sClass(kCCalcVirtInterfaceClassTag, kCCalcInterfaceClassTag, 0,
                                  &CCalcVirtInterface::RegisterClass);
TClass CCalcVirtualList::sClass(kCCalcVirtualListClassTag, kCUseVarListClassTag, 1,
                                &CCalcVirtualList::RegisterClass);

// ---- the interface ----

bool CCalcVirtInterface::DescToDataPart(const TObjAndRefDesc* desc, uint32_t* part) {
    auto* list = static_cast<CCalcVirtualList*>(Component());
    if (!desc || !desc->desc || desc->virtualIndex == 0) return false;
    const int32_t element = list->AddElement(desc->virtualIndex, desc->desc);
    if (element == 0) return false;
    *part = static_cast<uint32_t>(element);
    return true;
}

bool CCalcVirtInterface::DataPartToDesc(uint32_t part, TObjAndRefDesc* desc) {
    if (part == 0) return CCalcInterface::DataPartToDesc(part, desc);
    auto* list = static_cast<CCalcVirtualList*>(Component());
    const int32_t element = static_cast<int32_t>(part);
    const uint16_t name = list->ElementName(element);
    if (!desc || name == 0 || !list->Module() || !list->Module()->UseComponentName(name))
        return false;
    desc->desc = list->CopyElementDesc(element);
    list->AddRef();
    desc->object = list;
    desc->virtualIndex = name;
    return true;
}

// ---- the list ----

namespace {

constexpr uint16_t kVirtualListFlags = 16;

} // namespace

CCalcVirtualList::CCalcVirtualList(CObject* owner, CCalcModuleDocument* module)
    : CCalcModuleList(owner, module, kVirtualListFlags, &calc), calc(this) {}

int32_t CCalcVirtualList::AddElement(uint16_t name, const TReferenceDesc* desc) {
    if (!desc || name == 0 || !module || !module->UseComponentName(name)) return 0;
    int32_t element = 0;
    try {
        element = InsertInOrder(desc, static_cast<uint32_t>(desc->Size()));
    } catch (...) {
        module->ReleaseComponentName(name);
        throw;
    }
    if (entries.size() < static_cast<size_t>(element)) entries.resize(static_cast<size_t>(element));
    entries[static_cast<size_t>(element - 1)] = {desc->kind, name, desc->flags};
    return element;
}

uint16_t CCalcVirtualList::ElementName(int32_t element) {
    if (!ElementValid(element) || static_cast<size_t>(element) > entries.size()) return 0;
    return entries[static_cast<size_t>(element - 1)].name;
}

void CCalcVirtualList::DeleteAt(int32_t element) {
    if (!ElementValid(element)) return;
    if (UseCountAt(element) <= 1) {
        const uint16_t name = ElementName(element);
        if (module && name) module->ReleaseComponentName(name);
        if (static_cast<size_t>(element) <= entries.size())
            entries[static_cast<size_t>(element - 1)] = {};
    }
    CUseVarList::DeleteAt(element);
}
