// A component kind made through a document's component list, numbered per document with the
// document's counter property, and a fixture with a document of a file of its own holding it.
#pragma once

#include "components/component_list.h"
#include "components/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "storage/mivo_document.h"
#include "storage/tests/document_file_fixture.h"

#include <cstdint>

namespace named_component {

constexpr uint32_t kNamedClassTag = 0x7E6C842;
// The document property that numbers the kind's components.
constexpr uint32_t kNamedCounterProperty = 0x7E6C01A;
constexpr int16_t kNamedNameList = 3000;
constexpr int32_t kNamedNameText = 51; // "Component ^0"

class CNamedComponent : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        const int32_t maker = RegisterMaker(sClass.tag, &Make);
        gConstructorList->AddParameter(maker, kParamComponentHeadSlot, kTypeObjectPtr, 0, 4, 0);
        gConstructorList->AddParameter(maker, kParamComponentEntry, kTypeComponentEntry, 0, 4, 0);
        gClassList->RegisterClass(&sClass, 0, sizeof(CNamedComponent), &Stored);
    }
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
