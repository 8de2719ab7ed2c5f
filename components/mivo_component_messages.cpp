// The messages every component answers: the container protocol's (a host removing, hiding,
// showing and moving the component's slots) and those with which commands, selections, the
// clipboard and links work on it.
#include "components/containers.h"
#include "components/mivo_component.h"
#include "components/tenants.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "storage/address.h"

namespace {

using THandler = uintptr_t (*)(CObject* self, TMessage* message);

// Puts the handler into the class's method table under the message tag, with the message pointer
// as its one declared parameter. The cast drops the handler's type, so the compiler no longer
// checks a signature once it is registered; THandler on this parameter is what holds them all to
// one shape.
void Enter(uint32_t tag, THandler handler) {
    TClass* cls = &CMivoComponent::sClass;
    const int32_t at =
        CObject::RegisterMethod(cls, tag, reinterpret_cast<TGenericFunction>(handler));
    CObject::AddParameter(cls, at, kParamMessage, 0, 0, sizeof(void*), 0);
}

CMivoComponent* Self(CObject* self) {
    return static_cast<CMivoComponent*>(self);
}

// Widens through uint32_t so that a negative status is not sign-extended: -1 becomes 0xFFFFFFFF,
// also where uintptr_t has 64 bits.
uintptr_t Answer(int32_t status) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(status));
}

// The address an element of the message points at, or null.
TAddress* AddressIn(TMessage* message, uint32_t key) {
    // The type is checked before the value is read as an address, so an element of another type
    // counts as absent.
    TempRef<TValue> value(message->LookupElement(key));
    return value && value->typeId == kTypeAddressPointer ? TAddress::TargetOf(value.Get())
                                                         : nullptr;
}

// A missing element reads as 0, which the caller cannot tell from a stored 0.
int32_t Int32In(TMessage* message, uint32_t key) {
    TempRef<TValue> value(message->LookupElement(key));
    return value ? static_cast<int32_t>(value->payload) : 0;
}

uintptr_t DeInstallFromContainerHandler(CObject* self, TMessage* message) {
    return Answer(Self(self)->DeInstallFromContainerMsg(AddressIn(message, kElemContTarget)));
}

uintptr_t ChangeContainerHandler(CObject* self, TMessage* message) {
    if (CContainers* slots = Self(self)->Containers())
        slots->ChangeContainer(AddressIn(message, kElemContTarget),
                               AddressIn(message, kElemNewTenantAddress));
    return 0;
}

uintptr_t HideTenantForUndoHandler(CObject* self, TMessage* message) {
    return Answer(Self(self)->HideTenantForUndoMsg(AddressIn(message, kElemContTarget),
                                                   Int32In(message, kElemHideKind)));
}

// Frees the generic address whose part the message names.
uintptr_t FreeAddressHandler(CObject* self, TMessage* message) {
    // Without the element the part code is 0 and is still passed on; a false result becomes the
    // error status.
    TempRef<TValue> part(message->LookupElement(kElemAddressPart));
    const auto code = part ? static_cast<uint32_t>(part->payload) : 0;
    return Answer(Self(self)->DisposeGenericAddr(code) ? 0 : kStatusNoGenericAddr);
}

} // namespace

void CMivoComponent::RegisterMessageHandlers() {
    Enter(kMsgFreeAddress, &FreeAddressHandler);
    Enter(kMsgDeInstallFromContainer, &DeInstallFromContainerHandler);
    Enter(kMsgChangeContainer, &ChangeContainerHandler);
    Enter(kMsgHideTenantForUndo, &HideTenantForUndoHandler);
}

int32_t CMivoComponent::DeInstallFromContainerMsg(const TAddress* slotAddress) {
    CContainers* slots = Containers();
    if (!slots || !slotAddress) return 0;
    // A result of 0 or less ends the work here, so the component's own state changes only after a
    // removal.
    if (slots->DeInstallFromContainer(slotAddress, nullptr, nullptr, 0, nullptr) <= 0) return 0;
    // Emptiness is tested first: the hiding branch is for a component that still has containers,
    // none of them visible, and only if it is flagged auto-delete.
    if (slots->IsEmpty())
        LastContainerGone();
    else if (!slots->HasVisibleContainers() && (ComponentFlags() & kCompAutoDelete))
        ShowHide(false);
    return 0;
}

int32_t CMivoComponent::HideTenantForUndoMsg(const TAddress* slotAddress, int32_t kind) {
    CContainers* slots = Containers();
    if (!slots || !slotAddress) return 0;
    if (kind == kTenantShow) {
        // A hidden component is shown before its slot is.
        if (ComponentFlags() & kCompHidden) ShowHide(true);
        slots->ShowHide(slotAddress, kContShow);
        return 0;
    }
    if (slots->ShowHide(slotAddress, kind)) {
        if (ComponentFlags() & kCompAutoDelete) ShowHide(false);
    } else if (Containers() && Containers()->IsEmpty()) {
        LastContainerGone();
    }
    return 0;
}
