// A component kind made through a document's component list, numbered per document with the
// document's counter property, and a fixture with a document of a file of its own holding it.
#pragma once

#include "components/component_list/component_list.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "storage/documents/mivo_document.h"
#include "storage/tests/document_file_fixture.h"

#include <cstdint>

namespace named_component {

constexpr uint32_t kNamedClassTag = 0x7E6C842;
// The document property that numbers the kind's components.
constexpr uint32_t kNamedCounterProperty = 0x7E6C01A;
constexpr int16_t kNamedNameList = 3000;
constexpr int32_t kNamedNameText = 51; // "Component ^0"

// Registers a component kind made through the component list (its constructor with the list's
// two parameters) and its stored form; answers the class's index.
template <class Kind>
int32_t RegisterComponentKind(TClass* cls) {
    const int32_t maker = RegisterMaker(cls->tag, &Kind::Make);
    gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
    return gClassList->RegisterClass(cls, 0, sizeof(Kind), &Kind::Stored);
}

class CNamedComponent : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterComponentKind<CNamedComponent>(&sClass); }
    TClass* Class() const override { return &sClass; }
    CNamedComponent(const CObject* owner, int32_t index)
        : CMivoComponent(owner, nullptr, 0, index) {}
    CNamedComponent(const RItem& item, TClassInstanceSize size) : CMivoComponent(item, size) {}
    CStr* CreateDefaultName() override {
        return CreateDefaultNameFromDocuProp(kNamedCounterProperty, kNamedNameList, kNamedNameText,
                                             nullptr);
    }
    static CObject* Make(uintptr_t home, uintptr_t index) {
        return new CNamedComponent(reinterpret_cast<CObject*>(home), static_cast<int32_t>(index));
    }
    static CObject* Stored(const RItem& item, TClassInstanceSize size) {
        return new CNamedComponent(item, size);
    }
};
inline TClass CNamedComponent::sClass(kNamedClassTag, kCMivoComponentClassTag, 1,
                                      &CNamedComponent::RegisterClass);

// A copy of the component made the way a kind makes it, in the document.
inline CMivoComponent* CopyOf(CMivoComponent* source, CMivoDocument* document) {
    CComponentList* list = static_cast<CComponentList*>(document->ComponentList());
    const RClusterItem item =
        list->CreateComponent(document, kNamedClassTag, 0, nullptr, nullptr, nullptr);
    auto* made = static_cast<CMivoComponent*>(list->ComponentObjectAt(list->IndexOfItem(item)));
    list->RemoveComponent(made->ComponentIndex()); // the base enters the copy itself
    made->SetComponentIndex(0);
    made->ClusterItem()->ChangeUseCount(true);
    made->AddRef();
    TClonePB pb;
    pb.result = made;
    pb.destination = made;
    // A copy that fails drops its head, as a kind's does.
    return static_cast<CMivoComponent*>(
        CMivoComponent::MakeCopyOrDrop(&pb, made, [&] { return source->Clone(&pb); }));
}

class NamedComponentTest : public DocumentFileTest {
protected:
    NamedComponentTest() : DocumentFileTest("named.vld", "C#+D", 0x6D042) {}
    void SetUp() override {
        DocumentFileTest::SetUp();
        document = NewDocument();
        document->Initialize(nullptr, nullptr);
    }
    CComponentList* List() const { return static_cast<CComponentList*>(document->ComponentList()); }
    CNamedComponent* Make(uint16_t flags = 0) {
        const RClusterItem item =
            List()->CreateComponent(document, kNamedClassTag, flags, nullptr, nullptr, nullptr);
        return static_cast<CNamedComponent*>(List()->ComponentObjectAt(List()->IndexOfItem(item)));
    }
    std::string Name(CMivoComponent* component) {
        CStr name;
        CStr* got = component->GetComponentName(&name);
        return got ? got->ToUTF8() : std::string("(none)");
    }

    TEnglishProgramResources english;
    CMivoDocument* document = nullptr;
};

} // namespace named_component
