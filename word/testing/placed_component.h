// A component placed in a text as a floating object's tenant: it makes a plain component view
// when asked and counts the requests, takes a slot when it is put into a container, answers
// the size it wants, and keeps the sizes its slot is given.
#pragma once

#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "ui/component_views/mivo_view.h"
#include "ui/views/layout/layouter.h"

#include <vector>

namespace word_testing {

class CPlacedComponent final : public CMivoComponent {
public:
    static constexpr uint32_t kMsgPlaceComponent = 0x1451814;
    // Entered for every kind of the message, as the program's components enter it: the text
    // asks it as a question.
    static constexpr uint32_t kMsgDesiredSize = 0x65050;
    static constexpr uint32_t kElemLayoutRecord = 0x65137;
    static constexpr uint32_t kElemPlaceTarget = 0x1451817;

    static TClass sClass;
    static void RegisterClass() {
        CObject::RegisterMessageMethod(&sClass, kMsgCreateView, &CreateView);
        CObject::RegisterMessageMethod(&sClass, kMsgPlaceComponent, &Install);
        CObject::RegisterMessageMethod(&sClass, kMsgDesiredSize, &DesiredSize);
        CObject::RegisterMessageMethod(&sClass, kMsgContainerExtendChanged, &ExtendChanged);
    }
    // Asked for its size: `wanted` (0 by 0: none).
    static uintptr_t DesiredSize(CObject* self, TMessage* message) {
        TempRef<TValue> record(message->LookupElement(kElemLayoutRecord));
        if (record && record->payload)
            reinterpret_cast<TLayoutPB*>(record->payload)->desired =
                static_cast<CPlacedComponent*>(self)->wanted;
        return 0;
    }
    // Told of its slot's new size: keeps it, when it comes as a size.
    static uintptr_t ExtendChanged(CObject* self, TMessage* message) {
        TempRef<TValue> extent(message->LookupElement(kElemContNewExtent));
        auto* component = static_cast<CPlacedComponent*>(self);
        if (extent && extent->Type() == kTypeContPoint && extent->payload)
            component->resized.push_back(*reinterpret_cast<const TPoint*>(extent->payload));
        return 0;
    }
    // Put into a container: the component takes a slot there.
    static uintptr_t Install(CObject* self, TMessage* message) {
        TempRef<TValue> container(message->LookupElement(kElemPlaceTarget));
        if (!container || !TToken::IsToken(container.Get())) return 0;
        auto* component = static_cast<CPlacedComponent*>(self);
        const int32_t slot = component->MakeContainers(0)->InstallInContainer(
            static_cast<const TToken*>(container.Get()), 0, nullptr, 0);
        return static_cast<uintptr_t>(static_cast<uint32_t>(slot > 0 ? 0 : slot));
    }
    TClass* Class() const override { return &sClass; }
    explicit CPlacedComponent(const CObject* owner) : CMivoComponent(owner, nullptr, 0, 0) {}
    CStr* CreateDefaultName() override { return nullptr; }
    static uintptr_t CreateView(CObject* self, TMessage* message) {
        TempRef<TValue> out(message->LookupElement(kElemViewResult));
        if (!out || !out->payload) return 0;
        ++static_cast<CPlacedComponent*>(self)->viewsMade;
        *reinterpret_cast<CView**>(out->payload) = new CMivoView(nullptr);
        return 0;
    }
    int32_t viewsMade = 0;
    TPoint wanted;
    std::vector<TPoint> resized;
};
inline TClass CPlacedComponent::sClass(ClassId(0xF3771), kCMivoComponentClassTag, 0,
                                       &CPlacedComponent::RegisterClass);

} // namespace word_testing
