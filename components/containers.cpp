#include "components/containers.h"

#include "components/mivo_component.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/numeric/fixed_geometry.h"
#include "core/persistence/cluster.h"

#include <cstring>
#include <vector>

TClass CContainers::sClass(kCContainersClassTag, kCVarAddrListClassTag, 0,
                           &CContainers::RegisterClass);

namespace {

CObject* MakeContainers(const RItem& item, TClassInstanceSize size) {
    return new CContainers(item, size);
}

uint16_t ContSwap16(uint16_t v) {
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

uint32_t ContSwap32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

int32_t ContHeadBytesFor(uint16_t flags) {
    return (flags & kContHasTransform) ? kContHeadWithTransformBytes : kContHeadBytes;
}

// A pointer-wide value through which a host reads or fills an address.
TValue ContAddressValue(TAddress* address) {
    return TValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(address));
}

// The host an address names, or null when it no longer exists.
CObject* ContHostOf(const TAddress& address) {
    return address.IsEmpty() ? nullptr : address.Object();
}

} // namespace

int32_t PackContHead(const TContDataHead& head, uint8_t* out) {
    std::memcpy(out, &head.flags, 2);
    if (!(head.flags & kContHasTransform)) return kContHeadBytes;
    const int32_t values[8] = {head.transform.a,  head.transform.b, head.transform.u,
                               head.transform.c,  head.transform.d, head.transform.v,
                               head.transform.tx, head.transform.ty};
    std::memcpy(out + 2, values, sizeof values);
    std::memcpy(out + 34, &head.transform.complexity, 2);
    return kContHeadWithTransformBytes;
}

void UnpackContHead(const uint8_t* in, int32_t size, TContData* head) {
    *head = TContData();
    if (size < kContHeadBytes) return;
    std::memcpy(&head->flags, in, 2);
    if (!(head->flags & kContHasTransform) || size < kContHeadWithTransformBytes) return;
    int32_t values[8];
    std::memcpy(values, in + 2, sizeof values);
    TSMatrix& m = head->transform;
    m.a = values[0];
    m.b = values[1];
    m.u = values[2];
    m.c = values[3];
    m.d = values[4];
    m.v = values[5];
    m.tx = values[6];
    m.ty = values[7];
    std::memcpy(&m.complexity, in + 34, 2);
}

void CContainers::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CContainers), &MakeContainers);
    gClassList->AddField(c, kFieldContHeadClassIndex, kTypeContClassIndex, 0,
                         VL_FIELD_OFFSET(CContainers, headClassIndex));
    gClassList->AddField(c, kFieldContDataClassIndex, kTypeContClassIndex, 0,
                         VL_FIELD_OFFSET(CContainers, dataClassIndex));
}

CContainers::CContainers(const CObject* owner, uint32_t type)
    : CVarAddrList(owner, 0, kAddrListNoAllocation, kListReuseSlots, 0), clientDataType(type) {}

CContainers::CContainers() : CContainers(nullptr, 0) {}

CContainers::CContainers(const RItem& item, TClassInstanceSize size) : CVarAddrList(item, size) {}

bool CContainers::IsEmpty() {
    for (int32_t i = 1; i <= Count(); ++i)
        if (ElementValid(i) && !ReadContFlag(this, i, kContViewSlot)) return false;
    return true;
}

void CContainers::ReadElement(int32_t slot, TAddress* address, std::vector<uint8_t>* bytes) {
    if (!ElementValid(slot)) ThrowError(kStatusBadParameter);
    const uint32_t size = CVarAddrList::ElementSize(slot);
    bytes->assign(size, 0);
    int16_t got = 0;
    CVarAddrList::GetAt(slot, address, bytes->data(), static_cast<int16_t>(size), &got);
    bytes->resize(static_cast<size_t>(got));
}

void CContainers::ReplaceAt(int32_t slot, const TAddress* address, const TContDataHead* head,
                            const void* data, int32_t length) {
    std::vector<uint8_t> old;
    ReadElement(slot, nullptr, &old);
    TContData oldHead;
    UnpackContHead(old.data(), static_cast<int32_t>(old.size()), &oldHead);
    const int32_t oldHeadBytes =
        std::min<int32_t>(ContHeadBytesFor(oldHead.flags), static_cast<int32_t>(old.size()));
    uint8_t headBytes[kContHeadWithTransformBytes];
    const int32_t newHeadBytes = PackContHead(head ? *head : oldHead, headBytes);
    if (!head) std::memcpy(headBytes, old.data(), static_cast<size_t>(oldHeadBytes));
    const int32_t headSize = head ? newHeadBytes : oldHeadBytes;
    std::vector<uint8_t> element(headBytes, headBytes + headSize);
    if (data) {
        if (length > 0) {
            const auto* p = static_cast<const uint8_t*>(data);
            element.insert(element.end(), p, p + length);
        }
    } else {
        element.insert(element.end(), old.begin() + oldHeadBytes, old.end());
    }
    if (element.size() > 0x7FFF) ThrowError(kStatusBadParameter);
    CVarAddrList::ReplaceAt(slot, address, element.data(), static_cast<int16_t>(element.size()));
}

void CContainers::GetAt(int32_t slot, TAddress* address, TContData* head, void* data,
                        int32_t length, int32_t* dataSize) {
    std::vector<uint8_t> bytes;
    ReadElement(slot, address, &bytes);
    TContData h;
    UnpackContHead(bytes.data(), static_cast<int32_t>(bytes.size()), &h);
    if (head) *head = h;
    const int32_t headSize =
        std::min<int32_t>(ContHeadBytesFor(h.flags), static_cast<int32_t>(bytes.size()));
    const int32_t clientSize = static_cast<int32_t>(bytes.size()) - headSize;
    if (dataSize) *dataSize = clientSize;
    if (data && length > 0) {
        if (clientSize <= 0) {
            std::memset(data, 0, static_cast<size_t>(length));
        } else {
            std::memcpy(data, bytes.data() + headSize,
                        static_cast<size_t>(std::min(length, clientSize)));
        }
    }
}

int32_t CContainers::ResolveAddrData(CContainers* list, uint32_t part) {
    if (!list || (part & kContPartKindMask) != kContSlotPart) return 0;
    const auto index = static_cast<int32_t>(part & kContPartIndexMask);
    return index > 0 && list->ElementValid(index) ? index : 0;
}

int32_t CContainers::ResolveAddr(CContainers* list, const TAddress* address) {
    if (!list || !address || address->IsEmpty()) return 0;
    const TAddress own(static_cast<const CObject*>(list), 0);
    if (own.IsEmpty() || own.Item() != address->Item()) return 0;
    return ResolveAddrData(list, address->Part());
}

TAddress CContainers::SlotAddress(int32_t slot) const {
    return TAddress(static_cast<const CObject*>(this),
                    kContSlotPart | (static_cast<uint32_t>(slot) & kContPartIndexMask));
}

bool CContainers::ReadContFlag(CContainers* list, int32_t slot, uint16_t mask) {
    if (!list || !list->ElementValid(slot)) return false;
    TContData head;
    list->GetAt(slot, nullptr, &head, nullptr, 0, nullptr);
    return (head.flags & mask) != 0;
}

int32_t CContainers::SetContFlag(CContainers* list, int32_t slot, uint16_t mask, bool on) {
    if (!list) return kStatusRefused;
    TContData head;
    list->GetAt(slot, nullptr, &head, nullptr, 0, nullptr);
    const auto flags = static_cast<uint16_t>(on ? (head.flags | mask) : (head.flags & ~mask));
    if (flags == head.flags) return 0;
    head.flags = flags;
    list->ReplaceAt(slot, nullptr, &head, nullptr, 0);
    return 1;
}

bool CContainers::HasVisibleContainers() {
    for (int32_t i = 1; i <= Count(); ++i)
        if (ElementValid(i) && !ReadContFlag(this, i, kContHidden | kContViewSlot)) return true;
    return false;
}

int32_t CContainers::InstallInContainer(const TToken* containerToken, uint16_t flags,
                                        const void* data, int32_t length) {
    TContData head;
    head.flags = flags;
    uint8_t headBytes[kContHeadWithTransformBytes];
    const int32_t headSize = PackContHead(head, headBytes);
    std::vector<uint8_t> element(headBytes, headBytes + headSize);
    if (data && length > 0) {
        const auto* p = static_cast<const uint8_t*>(data);
        element.insert(element.end(), p, p + length);
    }
    if (element.size() > 0x7FFF) ThrowError(kStatusBadParameter);
    const int32_t slot =
        CVarAddrList::InsertInOrder(nullptr, element.data(), static_cast<int16_t>(element.size()));
    try {
        CObject* host = containerToken ? **containerToken : nullptr;
        if (!host) ThrowError(kStatusNotHandled);
        TAddress slotAddress = SlotAddress(slot);
        TAddress tenant;
        TValue slotValue = ContAddressValue(&slotAddress);
        TValue tenantValue = ContAddressValue(&tenant);
        TMessage message(kMsgInstallTenant, this, 0, 3, kElemContTarget, kEncodeCopy,
                         containerToken, kElemContSlotAddress, kEncodeCopy, &slotValue,
                         kElemContTenantAddress, kEncodeCopy, &tenantValue);
        const int32_t result = host->Message(&message);
        if (result < 0) ThrowError(result);
        ReplaceAt(slot, &tenant, nullptr, data, data ? length : 0);
    } catch (...) {
        DeleteAt(slot);
        throw;
    }
    // A component shown in a container is shown (a hidden one comes back).
    if (!(flags & kContHidden)) {
        CObject* head = ClusterHead();
        if (CObject::IsA(head, kCMivoComponentClassTag))
            static_cast<CMivoComponent*>(head)->ShowHide(true);
    }
    return slot;
}

int32_t CContainers::DeInstallFromContainer(const TAddress* slotAddress, TContData* head,
                                            void* data, int32_t length, int32_t* dataSize) {
    const int32_t slot = ResolveAddr(this, slotAddress);
    if (slot <= 0) return slot;
    if (head || data) GetAt(slot, nullptr, head, data, length, dataSize);
    DeleteAt(slot);
    return slot;
}

int32_t CContainers::DeInstallFromContainer(int32_t slot, const TAddress&) {
    if (!ElementValid(slot)) return 0;
    DeleteAt(slot);
    return slot;
}

void CContainers::ChangeContainer(const TAddress* slotAddress, const TAddress* newAddress) {
    const int32_t slot = ResolveAddr(this, slotAddress);
    if (slot > 0 && newAddress) ReplaceAt(slot, newAddress, nullptr, nullptr, 0);
}

void CContainers::DeInstallAll(bool forUndo) {
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ElementValid(i)) continue;
        TAddress address;
        TContData head;
        GetAt(i, &address, &head, nullptr, 0, nullptr);
        CObject* host = ContHostOf(address);
        if (!host) continue;
        if (forUndo && (head.flags & kContHidden)) continue;
        TAddress hidden;
        TValue target = ContAddressValue(&address);
        TValue hiddenValue = ContAddressValue(&hidden);
        TMessage message(kMsgDeInstallTenant, this, 0, 1, kElemContTarget, kEncodeCopy, &target);
        if (forUndo) message.AppendMessage(1, kElemContHiddenTenant, kEncodeCopy, &hiddenValue);
        try {
            host->Message(&message);
        } catch (CException* e) {
            e->Release(); // the host's failure does not stop the others
        }
        if (!hidden.IsEmpty()) {
            head.flags |= kContDeInstalledForUndo;
            ReplaceAt(i, &hidden, &head, nullptr, 0);
        } else {
            DeleteAt(i);
        }
    }
}

bool CContainers::ReInstall() {
    bool installed = false;
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ElementValid(i)) continue;
        TAddress address;
        TContData head;
        GetAt(i, &address, &head, nullptr, 0, nullptr);
        if ((head.flags & (kContHidden | kContDeInstalledForUndo)) != kContDeInstalledForUndo) {
            installed = true;
            continue;
        }
        if (address.IsEmpty()) continue;
        TAddress tenant;
        if (CObject* host = ContHostOf(address)) {
            TAddress slotAddress = SlotAddress(i);
            TToken token;
            TValue slotValue = ContAddressValue(&slotAddress);
            TValue tenantValue = ContAddressValue(&tenant);
            try {
                address.GetAddressToken(&token);
                TMessage message(kMsgInstallTenant, this, 0, 3, kElemContTarget, kEncodeCopy,
                                 &token, kElemContSlotAddress, kEncodeCopy, &slotValue,
                                 kElemContTenantAddress, kEncodeCopy, &tenantValue);
                host->Message(&message);
            } catch (CException* e) {
                e->Release(); // the slot is dropped below
            }
        }
        if (!tenant.IsEmpty()) {
            head.flags = static_cast<uint16_t>(head.flags & ~kContDeInstalledForUndo);
            ReplaceAt(i, &tenant, &head, nullptr, 0);
            installed = true;
        } else {
            DeleteAt(i);
        }
    }
    return installed;
}

bool CContainers::ShowHide(const TAddress* slotAddress, int kind) {
    const int32_t slot = ResolveAddr(this, slotAddress);
    if (slot <= 0) return false;
    TAddress address;
    TContData head;
    GetAt(slot, &address, &head, nullptr, 0, nullptr);
    CObject* host = ContHostOf(address);
    if (!host) ThrowError(kStatusMissing);
    bool result = true;
    TAddress newAddress;
    switch (kind) {
    case kContHide:
        head.flags |= kContHidden;
        break;
    case kContHideDeInstall: {
        TValue target = ContAddressValue(&address);
        TValue hiddenValue = ContAddressValue(&newAddress);
        TMessage message(kMsgDeInstallTenant, this, 0, 2, kElemContTarget, kEncodeCopy, &target,
                         kElemContHiddenTenant, kEncodeCopy, &hiddenValue);
        const int32_t status = host->Message(&message);
        if (status < 0) ThrowError(status);
        head.flags |= kContHidden | kContDeInstalledForUndo;
        break;
    }
    case kContShow:
        if (head.flags & kContDeInstalledForUndo) {
            TAddress own = SlotAddress(slot);
            TToken token;
            address.GetAddressToken(&token);
            TValue slotValue = ContAddressValue(&own);
            TValue tenantValue = ContAddressValue(&newAddress);
            TMessage message(kMsgInstallTenant, this, 0, 3, kElemContTarget, kEncodeCopy, &token,
                             kElemContSlotAddress, kEncodeCopy, &slotValue, kElemContTenantAddress,
                             kEncodeCopy, &tenantValue);
            const int32_t status = host->Message(&message);
            if (status < 0) ThrowError(status);
        }
        head.flags = static_cast<uint16_t>(head.flags & ~(kContHidden | kContDeInstalledForUndo));
        result = false;
        break;
    case kContRemove: {
        TValue target = ContAddressValue(&address);
        TMessage message(kMsgDeInstallTenant, this, 0, 1, kElemContTarget, kEncodeCopy, &target);
        const int32_t status = host->Message(&message);
        if (status < 0) ThrowError(status);
        DeleteAt(slot);
        return false;
    }
    default:
        break;
    }
    ReplaceAt(slot, newAddress.IsEmpty() ? nullptr : &newAddress, &head, nullptr, 0);
    return result && !HasVisibleContainers();
}

int32_t CContainers::SendMsgToContainer(int32_t slot, TMessage* message) {
    if (slot <= 0 || !ElementValid(slot)) return kStatusNotHandled;
    TAddress address;
    GetAt(slot, &address, nullptr, nullptr, 0, nullptr);
    CObject* host = ContHostOf(address);
    if (!host) return kStatusNotHandled;
    TValue target = ContAddressValue(&address);
    message->SetElement(kElemContTarget, &target, true);
    return host->Message(message);
}

void CContainers::GetContainerExtend(int32_t slot, TPoint* extent, bool* flag) {
    *extent = TPoint();
    TAddress address;
    TContData head;
    GetAt(slot, &address, &head, nullptr, 0, nullptr);
    if (head.flags & kContDeInstalledForUndo) return;
    CObject* host = ContHostOf(address);
    if (!host) return;
    TValue target = ContAddressValue(&address);
    TValue extentOut(kTypeContPoint, reinterpret_cast<uintptr_t>(extent));
    bool answer = false;
    TValue flagOut(kTypeContFlagOut, reinterpret_cast<uintptr_t>(&answer));
    TMessage message(kMsgGetExtend, this, 0, 3, kElemContTarget, kEncodeCopy, &target,
                     kElemContExtent, kEncodeCopy, &extentOut, kElemContExtentFlag, kEncodeCopy,
                     &flagOut);
    const int32_t status = host->Message(&message);
    if (status < 0) ThrowError(status);
    if (flag) *flag = answer;
}

void CContainers::Change1Extend(int32_t slot, const TPoint* size, const TRect* rect) {
    TAddress address;
    GetAt(slot, &address, nullptr, nullptr, 0, nullptr);
    CObject* host = ContHostOf(address);
    if (!host) return;
    TValue target = ContAddressValue(&address);
    TValue extent = size ? TValue(kTypeContPoint, reinterpret_cast<uintptr_t>(size))
                         : TValue(kTypeContRect, reinterpret_cast<uintptr_t>(rect));
    TMessage message(kMsgChangeContainerExtend, this, 0, 2, kElemContTarget, kEncodeCopy, &target,
                     kElemContNewExtent, kEncodeCopy, &extent);
    const int32_t status = host->Message(&message);
    if (status < 0) ThrowError(status);
}

void CContainers::ChangeExtend(const TPoint* size, const TRect* rect, int32_t exceptSlot) {
    for (int32_t i = 1; i <= Count(); ++i)
        if (i != exceptSlot && ElementValid(i) && ReadContFlag(this, i, kContConnected))
            Change1Extend(i, size, rect);
}

CObject* CContainers::Clone(TClonePB* pb) {
    if (pb->phase != 0) return CVarAddrList::Clone(pb);
    const bool made = pb->result == nullptr &&
                      (pb->value1 == 0 || (pb->value1 == kClonePurposePiece && pb->value2 == 0));
    if (made) pb->result = new CContainers(pb->destination, clientDataType);
    CObject* copy = CVarAddrList::Clone(pb);
    if (made) {
        auto* list = static_cast<CContainers*>(copy);
        for (int32_t i = 1; i <= Count() && i <= list->Count(); ++i)
            if (!ElementValid(i) && list->ElementValid(i)) list->DeleteAt(i);
    }
    return copy;
}

bool CContainers::StreamElementValid(const uint8_t*, uint32_t size) {
    // A stored slot holds at least its address and its flag word.
    return size == 0 || size >= static_cast<uint32_t>(kStoredRecordEntryBytes + kContHeadBytes);
}

void CContainers::CheckAndConvertElements(bool swapped) {
    // Every slot is checked before any is changed: a bad one leaves the others as read.
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ElementValid(i)) continue;
        std::vector<uint8_t> bytes;
        ReadElement(i, nullptr, &bytes);
        if (bytes.size() < static_cast<size_t>(kContHeadBytes)) ThrowError(kStatusBadCluster);
        uint16_t flags = 0;
        std::memcpy(&flags, bytes.data(), 2);
        if (swapped) flags = ContSwap16(flags);
        if ((flags & kContHasTransform) &&
            bytes.size() < static_cast<size_t>(kContHeadWithTransformBytes))
            ThrowError(kStatusBadCluster);
    }
    if (!swapped) return;
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ElementValid(i)) continue;
        std::vector<uint8_t> bytes;
        ReadElement(i, nullptr, &bytes);
        uint16_t flags = 0;
        std::memcpy(&flags, bytes.data(), 2);
        flags = ContSwap16(flags);
        std::memcpy(bytes.data(), &flags, 2);
        if (flags & kContHasTransform) {
            for (int k = 0; k < 8; ++k) {
                uint32_t v = 0;
                std::memcpy(&v, bytes.data() + 2 + 4 * k, 4);
                v = ContSwap32(v);
                std::memcpy(bytes.data() + 2 + 4 * k, &v, 4);
            }
            uint16_t complexity = 0;
            std::memcpy(&complexity, bytes.data() + 34, 2);
            complexity = ContSwap16(complexity);
            std::memcpy(bytes.data() + 34, &complexity, 2);
        }
        // Client data without a description of their own are bytes and stay as they are.
        CVarAddrList::ReplaceAt(i, nullptr, bytes.data(), static_cast<int16_t>(bytes.size()));
    }
}

void CContainers::FlattenExtra(int16_t phase, void* parameterBlock) {
    CVarAddrList::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenReadExtra || !parameterBlock) return;
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    CheckAndConvertElements(pb->swapped);
}
