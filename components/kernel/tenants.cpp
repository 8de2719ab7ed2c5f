#include "components/kernel/tenants.h"

#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "storage/item_addresses/address.h"
#include "storage/documents/mivo_document.h"

TClass CTenants::sClass(kCTenantsClassTag, kCFixedAddrListClassTag, 0, &CTenants::RegisterClass);

namespace {

CObject* MakeTenants(const RItem& item, TClassInstanceSize size) {
    return new CTenants(item, size);
}

// A pointer-wide value through which the receiver reads or fills an address.
TValue AddressValue(const TAddress* address) {
    return TValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(address));
}

int32_t Checked(int32_t status) {
    if (status < 0) ThrowError(status);
    return status;
}

// Sends the receiver a message whose target is `target`, with a second address element when
// `key` is not 0.
int32_t SendAddressMessage(CObject* receiver, uint32_t tag, const TAddress& target, uint32_t key,
                           const TAddress* second) {
    TValue targetValue = AddressValue(&target);
    TMessage message(tag, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &targetValue);
    if (key) {
        TValue secondValue = AddressValue(second);
        message.AppendMessage(1, key, kEncodeCopy, &secondValue);
    }
    return receiver->Message(&message);
}

} // namespace

CObject* TenantObjectOf(const TAddress& address) {
    return address.IsEmpty() ? nullptr : address.Object();
}

int32_t SendHideTenantForUndo(CObject* tenant, const TAddress& slot, int32_t kind) {
    TValue slotValue = AddressValue(&slot);
    TValue kindValue(kTypeHideKind, static_cast<uintptr_t>(static_cast<uint32_t>(kind)));
    TMessage message(kMsgHideTenantForUndo, nullptr, 0, 2, kElemContTarget, kEncodeCopy, &slotValue,
                     kElemHideKind, kEncodeCopy, &kindValue);
    return tenant->Message(&message);
}

void CTenants::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CTenants), &MakeTenants);
}

CTenants::CTenants(const CObject* owner, int16_t dataSize, uint32_t dataType, int itemKind)
    : CFixedAddrList(owner, dataSize, 0, static_cast<int16_t>(itemKind), kTenantListFlags,
                     dataType) {}

CTenants::CTenants() : CTenants(nullptr, 0, 0, kAddrListNoAllocation) {}

CTenants::CTenants(const RItem& item, TClassInstanceSize size) : CFixedAddrList(item, size) {}

TAddress CTenants::TenantAddress(int32_t index, uint32_t extraBits) const {
    return TAddress(static_cast<const CObject*>(this),
                    kTenantPart | extraBits |
                        (static_cast<uint32_t>(index) & kTenantPartIndexMask));
}

int32_t CTenants::NewTenant(const TAddress* slotAddress, const void* data,
                            TAddress* tenantAddress) {
    const int32_t index = InsertInOrder(slotAddress, data);
    if (tenantAddress) *tenantAddress = TenantAddress(index);
    return index;
}

int32_t CTenants::ResolveAddrData(CTenants* list, uint32_t part) {
    if (!list || (part & kTenantPartKindMask) != kTenantPart) return 0;
    const auto index = static_cast<int32_t>(part & kTenantPartIndexMask);
    return index > 0 && list->ElementValid(index) ? index : 0;
}

int32_t CTenants::ResolveAddr(CTenants* list, const TAddress* address) {
    if (!list || !address || address->IsEmpty()) return 0;
    const TAddress own(static_cast<const CObject*>(list), 0);
    if (own.IsEmpty() || own.Item() != address->Item()) return 0;
    return ResolveAddrData(list, address->Part());
}

int32_t CTenants::SendMsgToTenant(int32_t index, TMessage* message) {
    const TAddress slot = AddressAt(index);
    CObject* tenant = TenantObjectOf(slot);
    if (!tenant) return kStatusNotHandled;
    TValue target = AddressValue(&slot);
    message->SetElement(kElemContTarget, &target, true);
    return tenant->Message(message);
}

void CTenants::DeInstallCaution(int32_t index, TMessage*) {
    const TAddress slot = AddressAt(index);
    if (CObject* tenant = TenantObjectOf(slot))
        SendAddressMessage(tenant, kMsgDeInstallFromContainerCaution, slot, 0, nullptr);
}

void CTenants::DeInstall(int32_t index) {
    if (UnTransfered(index)) {
        DeleteAt(index);
        return;
    }
    const TAddress slot = AddressAt(index);
    CObject* tenant = TenantObjectOf(slot);
    if (!tenant) return; // nothing to tell: the entry stays
    Checked(SendAddressMessage(tenant, kMsgDeInstallFromContainer, slot, 0, nullptr));
    DeleteAt(index);
}

void CTenants::DeInstallAll() {
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ElementValid(i)) continue;
        const TAddress slot = AddressAt(i);
        if (slot.IsEmpty()) continue;
        if (!UnTransfered(i)) {
            if (CObject* tenant = TenantObjectOf(slot)) {
                try {
                    SendAddressMessage(tenant, kMsgDeInstallFromContainer, slot, 0, nullptr);
                } catch (CException* e) {
                    e->Release(); // one tenant's refusal does not keep the others
                }
            }
        }
        DeleteAt(i);
    }
}

int32_t CTenants::MoveTenant(const TAddress& fromTenant, const void* data) {
    CObject* otherHost = TenantObjectOf(fromTenant);
    if (!otherHost) return kStatusNotHandled;
    TAddress slot;
    Checked(SendAddressMessage(otherHost, kMsgGetTenant, fromTenant, kElemTenantSlot, &slot));
    CObject* tenant = TenantObjectOf(slot);
    if (!tenant) return kStatusNotHandled;
    const int32_t index = InsertInOrder(&slot, data);
    const TAddress tenantAddress = TenantAddress(index);
    Checked(SendAddressMessage(tenant, kMsgChangeContainer, slot, kElemNewTenantAddress,
                               &tenantAddress));
    Checked(SendAddressMessage(otherHost, kMsgDeInstallTenant, fromTenant, 0, nullptr));
    return index;
}

int32_t CTenants::MoveTenant(CTenants* from, int32_t index, const void* data, uint32_t extraBits) {
    const TAddress slot = from ? from->AddressAt(index) : TAddress();
    CObject* tenant = TenantObjectOf(slot);
    if (!tenant) return kStatusNotHandled;
    const int32_t at = InsertInOrder(&slot, data);
    const TAddress tenantAddress = TenantAddress(at, extraBits);
    Checked(SendAddressMessage(tenant, kMsgChangeContainer, slot, kElemNewTenantAddress,
                               &tenantAddress));
    TellContainerChanged(this, tenantAddress);
    from->DeleteAt(index);
    return at;
}

void CTenants::HideForUndo(int32_t index, bool show) {
    const TAddress slot = AddressAt(index);
    if (CObject* tenant = TenantObjectOf(slot))
        Checked(SendHideTenantForUndo(tenant, slot, show ? kTenantShow : kTenantHide));
    TellContainerChanged(this, TenantAddress(index));
}

void CTenants::HideAllForUndo(bool show) {
    const int32_t n = Count();
    for (int32_t k = 0; k < n; ++k) {
        const int32_t i = show ? n - k : k + 1;
        if (!ElementValid(i)) continue;
        const TAddress slot = AddressAt(i);
        if (CObject* tenant = TenantObjectOf(slot))
            Checked(SendHideTenantForUndo(tenant, slot, show ? kTenantShow : kTenantHide));
    }
}

int32_t CTenants::CloneTenantFrom(CTenants* source, int32_t index) {
    const int32_t at = CloneEleFrom(source, index);
    try {
        CDocument* found = Document();
        if (!CObject::IsA(found, kCMivoDocumentClassTag)) ThrowError(kStatusMissing);
        static_cast<CMivoDocument*>(found)->AddAddrMapping(source->TenantAddress(index),
                                                           TenantAddress(at));
        RequestClone(at);
    } catch (...) {
        DeleteAt(at);
        throw;
    }
    return at;
}

bool CTenants::TransferTenant(int32_t index, void* data) {
    if (TransferOne(index, data)) {
        // The entry holds the tenant's copy now.
        if (CObject* tenant = TenantObjectOf(AddressAt(index));
            CObject::IsA(tenant, kCMivoComponentClassTag))
            static_cast<CMivoComponent*>(tenant)->TakenByHost();
        return true;
    }
    DeleteAt(index);
    return false;
}

CObject* CTenants::Clone(TClonePB* pb) {
    if (pb->phase == kClonePhaseTransfer) {
        pb->flags |= kCloneDeleteFailed;
        return CFixedAddrList::Clone(pb);
    }
    if (pb->phase != 0) return CFixedAddrList::Clone(pb);
    if (!pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        pb->result = new CTenants(pb->destination, DataSize(), DataType(), kTenantCloneItemKind);
    }
    auto* copy = static_cast<CTenants*>(CFixedAddrList::Clone(pb));
    CDocument* found = copy->Document();
    auto* document =
        CObject::IsA(found, kCMivoDocumentClassTag) ? static_cast<CMivoDocument*>(found) : nullptr;
    for (int32_t i = 1; i <= copy->Count(); ++i) {
        // Free entries of this list stay free in the copy.
        if (i <= Count() && !ElementValid(i)) {
            copy->DeleteAt(i);
            continue;
        }
        if (document && copy->ElementValid(i))
            document->AddAddrMapping(TenantAddress(i), copy->TenantAddress(i));
    }
    return copy;
}

void CTenants::FlattenExtra(int16_t phase, void* parameterBlock) {
    if (phase == kFlattenTakenOut) DeInstallAll();
    // The entries' data type is this list's own, not the plain list's: read in the other byte
    // order, the base turns the addresses and this list turns the data by that type, once known.
    const bool turned = phase == kFlattenReadExtra && parameterBlock && !dataItem.IsEmpty() &&
                        !dataItem.Record()->IsNativeOrder();
    CFixedAddrList::FlattenExtra(phase, parameterBlock);
    if (!turned) return;
    dataUnturned = true;
    if (DataType() != 0) TurnEntryData();
}

void CTenants::SetDataType(uint32_t type) {
    SetRefCon(static_cast<int32_t>(type));
    if (dataUnturned) TurnEntryData();
}

void CTenants::TurnEntryData() {
    const int16_t size = DataSize();
    if (size <= 0 || DataType() == 0) return;
    dataUnturned = false;
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ElementValid(i)) continue;
        THandle h;
        ComputeAddress(i, &h, true);
        try {
            SwapRecordData(h.Lock(), size, DataType());
        } catch (...) {
            ReleaseAddress(i, &h, true);
            throw;
        }
        ReleaseAddress(i, &h, true);
    }
}
