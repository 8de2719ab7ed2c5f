#include "components/index/index_component.h"

#include "components/component_list/component_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"

TClass CINDEXComponent::sClass(CMivoDocument::kCINDEXComponentClassTag, kCMivoComponentClassTag, 0,
                               &CINDEXComponent::RegisterClass);

void CINDEXComponent::RegisterClass() {
    // Made with its cluster's head slot only: the component list enters it and gives it its
    // index.
    const int32_t maker = RegisterMaker(sClass.tag, &CINDEXComponent::Make);
    gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
    gClassList->RegisterClass(&sClass, 0, sizeof(CINDEXComponent), &CINDEXComponent::Stored);
}

CObject* CINDEXComponent::Make(uintptr_t owner) {
    return new CINDEXComponent(reinterpret_cast<CObject*>(owner), 0);
}

CObject* CINDEXComponent::Stored(const RItem& item, TClassInstanceSize size) {
    return new CINDEXComponent(item, size);
}

CINDEXComponent::CINDEXComponent(const CObject* owner, int32_t index)
    : CMivoComponent(owner, owner ? owner->Document() : nullptr, kCompFixed | kCompListsOwnEntries,
                     index) {}

CINDEXComponent::CINDEXComponent(const RItem& item, TClassInstanceSize size)
    : CMivoComponent(item, size) {}
