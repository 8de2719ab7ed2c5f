// CTenants: the tenant list of a host. A component that offers containers to other components
// (a drawing, a text with floating objects, a spreadsheet, a text chain) keeps one entry per
// component installed in one of its containers: the address of the tenant's container slot and
// a fixed amount of the host's own data (where in the host the container lies). Indices stay
// stable, and every entry holds a stored reference to its tenant, so that a tenant stays in the
// document file while some host lists it.
//
// The address of an entry (its tenant address) is the host's storage item with the part
// 0xC0000000 | index.
#pragma once

#include "storage/address_lists/fixed_addr_list.h"
#include "core/kernel/identifier.h"

#include <cstdint>

class TAddress;
class TMessage;

constexpr uint32_t kCTenantsClassTag = 0x1487842;

// List flags: stable indices, one stored reference per address.
constexpr uint16_t kTenantListFlags = 0x0090;
// Part numbers that name a tenant entry: the index in the low 24 bits.
constexpr uint32_t kTenantPart = 0xC0000000;
constexpr uint32_t kTenantPartKindMask = 0xFF000000;
constexpr uint32_t kTenantPartIndexMask = 0x00FFFFFF;
// The item kind of a list made as a clone.
constexpr int16_t kTenantCloneItemKind = -16;

// Messages the tenants and the other hosts are sent, and their elements.
constexpr uint32_t kMsgDeInstallFromContainer = 0x1451834;
constexpr uint32_t kMsgDeInstallFromContainerCaution = 0x14519F4;
constexpr uint32_t kMsgHideTenantForUndo = 0x1451964;
constexpr uint32_t kMsgGetTenant = 0x1451944;
constexpr uint32_t kMsgChangeContainer = 0x1451934;
constexpr uint32_t kElemHideKind = 0x1451A17;
constexpr uint32_t kElemTenantSlot = 0x14519C7;
constexpr uint32_t kElemNewTenantAddress = 0x1451817;
constexpr uint32_t kTypeHideKind = 0x34800;
// HideTenantForUndo kinds: hide, de-install for undo, show again, remove for good.
constexpr int32_t kTenantHide = 0;
constexpr int32_t kTenantHideDeInstall = 1;
constexpr int32_t kTenantShow = 2;
constexpr int32_t kTenantRemove = 3;

// The object of a tenant's slot address or of a host's tenant address; null when it is gone.
CObject* TenantObjectOf(const TAddress& address);
// Sends HideTenantForUndo of that kind to the tenant of the slot; answers its status.
int32_t SendHideTenantForUndo(CObject* tenant, const TAddress& slot, int32_t kind);

class CTenants : public CFixedAddrList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // An empty list of entries with `dataSize` bytes of data of `dataType`.
    CTenants(const CObject* owner, int16_t dataSize, uint32_t dataType, int itemKind);
    CTenants();
    CTenants(const RItem& item, TClassInstanceSize size);

    uint32_t DataType() const { return static_cast<uint32_t>(RefCon()); }
    // The type of the entries' data is the host's and is not stored with the list: the host
    // gives it again once the list has been read. Data read in the other byte order are turned
    // by it then.
    void SetDataType(uint32_t type);
    // The tenant address of an entry of this list.
    TAddress TenantAddress(int32_t index, uint32_t extraBits = 0) const;

    // A new entry (a free index reused) with the tenant's slot address and data; the entry's
    // tenant address goes into `tenantAddress`. Answers the index.
    int32_t NewTenant(const TAddress* slotAddress, const void* data, TAddress* tenantAddress);
    // The entry an address names, or 0 (also for a null list).
    static int32_t ResolveAddr(CTenants* list, const TAddress* address);
    static int32_t ResolveAddrData(CTenants* list, uint32_t part);

    // Sends the message to the entry's tenant with the slot address as target; a tenant that
    // no longer exists answers kStatusNotHandled.
    int32_t SendMsgToTenant(int32_t index, TMessage* message);
    // Warns the tenant that it is about to leave the container; its answer is not used.
    void DeInstallCaution(int32_t index, TMessage* message);

    // Removes one tenant (its error thrown, the entry then kept); a tenant that is gone keeps
    // its entry.
    void DeInstall(int32_t index);
    // Removes every tenant; their errors are ignored, entries without address kept.
    void DeInstallAll();
    // Takes over the tenant another host holds at `fromTenant`; kStatusNotHandled, before
    // anything is inserted, when that host or the tenant is gone. Answers the new index.
    int32_t MoveTenant(const TAddress& fromTenant, const void* data);
    // Takes over entry `index` of another list of this kind; `extraBits` go into the tenant
    // address handed to the tenant.
    int32_t MoveTenant(CTenants* from, int32_t index, const void* data, uint32_t extraBits);
    void HideForUndo(int32_t index, bool show);
    // Hiding goes up the indices, showing down.
    void HideAllForUndo(bool show);
    // Copies an entry of another list; it waits for its transfer.
    int32_t CloneTenantFrom(CTenants* source, int32_t index);
    // Transfers the entry into the list's document; a failed one is deleted (false).
    bool TransferTenant(int32_t index, void* data);

    CObject* Clone(TClonePB* pb) override;
    // Leaving the document removes every tenant first.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

private:
    // Puts the data of every entry read in the other byte order into the program's order.
    void TurnEntryData();

    bool dataUnturned = false; // read in the other byte order before the type was known
};
