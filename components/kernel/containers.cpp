/*
 * Keeps a list of slots that tie a component to the host objects showing it: each slot stores an
 * address followed by one packed element, made of a flag word, an optional transform and raw
 * client bytes. GetAt and ReplaceAt unpack and rebuild that element, and the flag, extent and
 * install methods go through them. Installing, hiding and removing are message exchanges in which
 * the host fills in an address through a pointer, and the slot is then rewritten or deleted to
 * match. On save, FlattenExtra enters the element records in the document's class dictionary; on
 * load it checks the stored elements and converts them to the current layout and byte order.
 */
#include "components/kernel/containers.h"

#include "components/kernel/mivo_component.h"
#include "components/kernel/pipeline_access.h"

#include "core/kernel/class_descriptor.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/kernel/ptr_stream.h"
#include "core/numeric/fixed_geometry.h"
#include "core/persistence/cluster.h"
#include "core/persistence/docu_class_list.h"
#include "storage/documents/mivo_document.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Turns a point or a rectangle value into an asked size. The result is cleared first, so a refused
// value leaves no old numbers behind. A rectangle with left 10, top 20, right 110 and bottom 70
// gives a size of 100 by 50.
int32_t ReadAskedExtent(const TValue* extent, TAskedExtent* out) {
    *out = TAskedExtent{};
    if (!extent || !extent->payload) return kStatusBadParameter;
    // The level bits are masked off both sides of the comparison, so a value is recognised as
    // point or rectangle whatever its level of indirection.
    const uint32_t family = extent->Type() & ~kTypeLevelMask;
    const bool isRect = family == (kTypeContRect & ~kTypeLevelMask);
    if (!isRect && family != (kTypeContPoint & ~kTypeLevelMask)) return kStatusBadParameter;
    // Zero level bits mark a value that carries its own byte count, and that count must cover the
    // whole structure before it is copied. For values with level bits set the count is not
    // consulted.
    const bool heldCopy = (extent->Type() & kTypeLevelMask) == 0;
    if (heldCopy && extent->size < static_cast<int16_t>(isRect ? sizeof(TRect) : sizeof(TPoint)))
        return kStatusBadParameter;
    out->isRect = isRect;
    if (!isRect) {
        std::memcpy(&out->size, reinterpret_cast<const void*>(extent->payload), sizeof out->size);
        // Both sides must be strictly positive; a point of 100 by 0 is refused.
        return out->size.x > 0 && out->size.y > 0 ? 0 : kStatusBadParameter;
    }
    TRect& r = out->rect;
    std::memcpy(&r, reinterpret_cast<const void*>(extent->payload), sizeof r);
    // Four zeros are a request to change nothing, which succeeds with the size left cleared. Other
    // empty rectangles, such as 5, 5, 5, 5, fall through to the test below and are refused.
    if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) {
        out->noChange = true;
        return 0;
    }
    // Worked in 64 bits: a rectangle wider than the coordinate range is refused, not wrapped.
    const int64_t width = int64_t{r.right} - r.left;
    const int64_t height = int64_t{r.bottom} - r.top;
    // With left at -2000000000 and right at 2000000000 the width is 4000000000, which is above
    // INT32_MAX and so is refused; the narrowing casts below therefore cannot lose bits.
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX)
        return kStatusBadParameter;
    out->size = TPoint(static_cast<Fixed>(width), static_cast<Fixed>(height));
    return 0;
}

TClass CContainers::sClass(kCContainersClassTag, kCVarAddrListClassTag, 0,
                           &CContainers::RegisterClass);

namespace {

// The stored flag word as the class dictionary describes it: a record of one 16-bit field.
void RegisterContFlagWord();
// The descriptor needs the address of its registration function and that function needs the
// descriptor, hence the declaration ahead of both.
TStruct sContFlagWordStruct(kRecordContFlagWord, 0, 0, &RegisterContFlagWord);

void RegisterContFlagWord() {
    const int32_t c = gClassList->RegisterClass(&sContFlagWordStruct, 1, kContHeadBytes, nullptr);
    gClassList->AddField(c, kFieldContFlagWord, kTypeContFlagWord, 0, 0);
}

CObject* MakeContainers(const RItem& item, TClassInstanceSize size) {
    return new CContainers(item, size);
}

uint16_t ContSwap16(uint16_t v) {
    // The shift left is done in int, so the cast is what drops the upper byte: 0x1234 becomes
    // 0x3412.
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

uint32_t ContSwap32(uint32_t v) {
    // Each byte moves to its mirrored place: 0x11223344 becomes 0x44332211.
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

int32_t ContHeadBytesFor(uint16_t flags) {
    // The length of a head follows from its flag word alone, so the flags must be in this
    // program's byte order before they are passed in.
    return (flags & kContHasTransform) ? kContHeadWithTransformBytes : kContHeadBytes;
}

// A pointer-wide value through which a host reads or fills an address.
TValue ContAddressValue(TAddress* address) {
    // The value holds a raw pointer, not the address itself, so the variable behind it must
    // outlive the message. That is also how a host hands an address back to the sender.
    return TValue(kTypeAddressPointer, reinterpret_cast<uintptr_t>(address));
}

// The host an address names, or null when it no longer exists.
CObject* ContHostOf(const TAddress& address) {
    return address.IsEmpty() ? nullptr : address.Object();
}

} // namespace

// Does nothing without a sender, outside a Mivo document, or while the document has these notices
// switched off. Otherwise the observers receive the container and a change kind telling them that
// its slots changed.
void TellContainerChanged(CObject* sender, const TToken& container) {
    CDocument* document = sender ? sender->Document() : nullptr;
    if (!CObject::IsA(document, kCMivoDocumentClassTag) ||
        !static_cast<CMivoDocument*>(document)->NotifyContainerChange())
        return;
    TMessage message(kMsgContainerChanged, sender, 0, 2, kElemContTarget, kEncodeCopy, &container,
                     kElemContChangeKind, kEncode32, kTypeContChangeKind, kContChangeKindSlots);
    document->NotifyObservers(&message, true);
}

// Makes the same tests as the token form before it builds a token, so no token is made for a
// notice that would be dropped.
void TellContainerChanged(CObject* sender, const TAddress& address) {
    CDocument* document = sender ? sender->Document() : nullptr;
    if (!CObject::IsA(document, kCMivoDocumentClassTag) ||
        !static_cast<CMivoDocument*>(document)->NotifyContainerChange())
        return;
    TToken token;
    address.GetAddressToken(&token);
    TellContainerChanged(sender, token);
}

void CContainers::TellContainerChanged(const TToken& container) {
    ::TellContainerChanged(this, container);
}

void CContainers::TellContainerChanged(const TAddress& address) {
    ::TellContainerChanged(this, address);
}

// Writes the stored form of a head and answers its length. The buffer must have room for the
// longer form, since the flags decide whether the transform follows the flag word.
int32_t PackContHead(const TContDataHead& head, uint8_t* out) {
    std::memcpy(out, &head.flags, 2);
    if (!(head.flags & kContHasTransform)) return kContHeadBytes;
    head.transform.ToStored(out + 2);
    return kContHeadWithTransformBytes;
}

// The reverse of PackContHead, tolerant of short input. Too few bytes for a flag word give a
// default head; a head that claims a transform but is cut short keeps its flags and a default
// transform. Callers that go on to the client bytes therefore limit the head length to the bytes
// really read.
void UnpackContHead(const uint8_t* in, int32_t size, TContData* head) {
    *head = TContData();
    if (size < kContHeadBytes) return;
    std::memcpy(&head->flags, in, 2);
    if (!(head->flags & kContHasTransform) || size < kContHeadWithTransformBytes) return;
    head->transform = TSMatrix::FromStored(in + 2);
}

void CContainers::RegisterClass() {
    const int32_t c = gClassList->RegisterClass(&sClass, 0, sizeof(CContainers), &MakeContainers);
    gClassList->AddField(c, kFieldContHeadClassIndex, kTypeContClassIndex, 0,
                         VL_FIELD_OFFSET(CContainers, headClassIndex));
    gClassList->AddField(c, kFieldContDataClassIndex, kTypeContClassIndex, 0,
                         VL_FIELD_OFFSET(CContainers, dataClassIndex));
}

// The type describes the client bytes behind each head. NoteClassIndices uses it at save time to
// find the record to enter in the dictionary.
CContainers::CContainers(const CObject* owner, uint32_t type)
    : CVarAddrList(owner, 0, kAddrListNoAllocation, kListReuseSlots, 0), clientDataType(type) {}

CContainers::CContainers() : CContainers(nullptr, 0) {}

CContainers::CContainers(const RItem& item, TClassInstanceSize size) : CVarAddrList(item, size) {}

// View slots do not count, so a list whose valid slots are all view slots still answers true.
// Deleted slots remain in the numbering and have to be skipped.
bool CContainers::IsEmpty() {
    for (int32_t i = 1; i <= Count(); ++i)
        if (ElementValid(i) && !ReadContFlag(this, i, kContViewSlot)) return false;
    return true;
}

// Fetches the packed element unparsed. The buffer is sized by the stored length and then cut to
// the count really delivered, so callers may take its size as the element's length.
void CContainers::ReadElement(int32_t slot, TAddress* address, std::vector<uint8_t>* bytes) {
    if (!ElementValid(slot)) ThrowError(kStatusBadParameter);
    const uint32_t size = CVarAddrList::ElementSize(slot);
    bytes->assign(size, 0);
    int16_t got = 0;
    CVarAddrList::GetAt(slot, address, bytes->data(), static_cast<int16_t>(size), &got);
    bytes->resize(static_cast<size_t>(got));
}

// Rebuilds an element from new and kept parts. A null head keeps the old head and null data keep
// the old client bytes, whereas a non-null data pointer with length 0 removes them. With 10 client
// bytes stored, passing 4 new ones leaves 4, and passing null leaves 10.
void CContainers::ReplaceAt(int32_t slot, const TAddress* address, const TContDataHead* head,
                            const void* data, int32_t length) {
    std::vector<uint8_t> old;
    ReadElement(slot, nullptr, &old);
    TContData oldHead;
    UnpackContHead(old.data(), static_cast<int32_t>(old.size()), &oldHead);
    // Limited to the bytes present, so a cut-off head does not make the copies below run past the
    // old element.
    const int32_t oldHeadBytes =
        std::min<int32_t>(ContHeadBytesFor(oldHead.flags), static_cast<int32_t>(old.size()));
    uint8_t headBytes[kContHeadWithTransformBytes];
    const int32_t newHeadBytes = PackContHead(head ? *head : oldHead, headBytes);
    // The old head is copied byte for byte instead of being packed again, so changing an address
    // or the client data leaves its stored transform exactly as it was.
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
    // The base list takes the length as a signed 16-bit number, so a longer element would turn
    // negative in the cast below.
    if (element.size() > 0x7FFF) ThrowError(kStatusBadParameter);
    CVarAddrList::ReplaceAt(slot, address, element.data(), static_cast<int16_t>(element.size()));
}

// Splits an element into its head and client data; head, data and dataSize may each be null.
// dataSize reports the full stored length, not the copied one: with 20 bytes stored and room for
// 8, 8 are copied and 20 is reported.
void CContainers::GetAt(int32_t slot, TAddress* address, TContData* head, void* data,
                        int32_t length, int32_t* dataSize) {
    if (!ElementValid(slot)) ThrowError(kStatusBadParameter);
    // Most elements (a head and a little client data) fit on the stack; walks read many.
    constexpr uint32_t kShortElement = 128;
    uint8_t shortBytes[kShortElement];
    std::vector<uint8_t> longBytes;
    const uint32_t size = CVarAddrList::ElementSize(slot);
    uint8_t* bytes = shortBytes;
    if (size > kShortElement) {
        longBytes.assign(size, 0);
        bytes = longBytes.data();
    }
    int16_t got = 0;
    CVarAddrList::GetAt(slot, address, bytes, static_cast<int16_t>(size), &got);
    const int32_t read = std::max<int32_t>(got, 0);
    TContData h;
    UnpackContHead(bytes, read, &h);
    if (head) *head = h;
    const int32_t headSize = std::min<int32_t>(ContHeadBytesFor(h.flags), read);
    const int32_t clientSize = read - headSize;
    if (dataSize) *dataSize = clientSize;
    if (data && length > 0) {
        // The buffer is cleared only when there are no client data. If 4 bytes are stored and 8
        // are asked for, the last 4 keep what the caller had there, so preset them when that
        // matters.
        if (clientSize <= 0)
            std::memset(data, 0, static_cast<size_t>(length));
        else
            std::memcpy(data, bytes + headSize, static_cast<size_t>(std::min(length, clientSize)));
    }
}

// Picks the slot number out of an address part. Slots count from 1, so 0 can stand for a null
// list, another kind of part, or a slot that is no longer valid.
int32_t CContainers::ResolveAddrData(CContainers* list, uint32_t part) {
    if (!list || (part & kContPartKindMask) != kContSlotPart) return 0;
    const auto index = static_cast<int32_t>(part & kContPartIndexMask);
    return index > 0 && list->ElementValid(index) ? index : 0;
}

int32_t CContainers::ResolveAddr(CContainers* list, const TAddress* address) {
    if (!list || !address || address->IsEmpty()) return 0;
    const TAddress own(static_cast<const CObject*>(list), 0);
    // The address must name this very list. Without the comparison, slot 3 of another list would
    // be taken for slot 3 here.
    if (own.IsEmpty() || own.Item() != address->Item()) return 0;
    return ResolveAddrData(list, address->Part());
}

// Builds the address that ResolveAddr later turns back into a slot number. It is what a host
// receives on installation to name this slot.
TAddress CContainers::SlotAddress(int32_t slot) const {
    return TAddress(static_cast<const CObject*>(this),
                    kContSlotPart | (static_cast<uint32_t>(slot) & kContPartIndexMask));
}

// True when at least one bit of the mask is set, not when the whole mask is. HasVisibleContainers
// relies on this to pass over slots that are hidden or view slots with one call.
bool CContainers::ReadContFlag(CContainers* list, int32_t slot, uint16_t mask) {
    if (!list || !list->ElementValid(slot)) return false;
    TContData head;
    list->GetAt(slot, nullptr, &head, nullptr, 0, nullptr);
    return (head.flags & mask) != 0;
}

// Answers 1 when the flags changed and 0 when they already stood as asked, in which case the
// element is not rewritten. Unlike ReadContFlag, it throws on an invalid slot, through GetAt.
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

// Counts a slot as visible when it is neither hidden nor a view slot. ShowHide bases its answer on
// this.
bool CContainers::HasVisibleContainers() {
    for (int32_t i = 1; i <= Count(); ++i)
        if (ElementValid(i) && !ReadContFlag(this, i, kContHidden | kContViewSlot)) return true;
    return false;
}

// Adds a slot, asks the host to install a tenant for it, stores the tenant's address and answers
// the slot number. A negative answer from the host is thrown as an error, and the new slot does
// not survive a failure.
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
    // The slot has to exist before the host is asked, because the message carries its address. The
    // tenant is not known yet, so it goes in without an address.
    const int32_t slot =
        CVarAddrList::InsertInOrder(nullptr, element.data(), static_cast<int16_t>(element.size()));
    try {
        // A missing token or host is reported from inside the try block, so that the handler
        // removes the slot just added.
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
        // The host has written to the tenant variable through the pointer in the message. The null
        // head keeps the flags stored at insertion.
        ReplaceAt(slot, &tenant, nullptr, data, data ? length : 0);
    } catch (...) {
        // Takes back the half-made slot before passing the error on; otherwise the list would keep
        // an entry that no host knows of.
        DeleteAt(slot);
        throw;
    }
    // A component shown in a container is shown (a hidden one comes back).
    if (!(flags & kContHidden)) {
        CObject* head = ClusterHead();
        if (CObject::IsA(head, kCMivoComponentClassTag))
            static_cast<CMivoComponent*>(head)->ShowHide(true);
    }
    if (containerToken) TellContainerChanged(*containerToken);
    return slot;
}

// Drops the slot on this side without sending the host a message; the caller receives the head and
// client data as they were. Answers 0 when the address does not name a valid slot here.
int32_t CContainers::DeInstallFromContainer(const TAddress* slotAddress, TContData* head,
                                            void* data, int32_t length, int32_t* dataSize) {
    const int32_t slot = ResolveAddr(this, slotAddress);
    if (slot <= 0) return slot;
    TAddress address;
    GetAt(slot, &address, head, data, length, dataSize);
    // Observers are told while the slot still exists. Deleting first would let them look at a list
    // that has already lost it.
    TellContainerChanged(address);
    DeleteAt(slot);
    return slot;
}

// For callers that already know the slot and its container: the stored address is not read, and
// the one passed in is used for the notice.
int32_t CContainers::DeInstallFromContainer(int32_t slot, const TAddress& containerAddress) {
    if (!ElementValid(slot)) return 0;
    TellContainerChanged(containerAddress);
    DeleteAt(slot);
    return slot;
}

// Only the address is exchanged; head and client data stay. An address that names no slot here is
// ignored.
void CContainers::ChangeContainer(const TAddress* slotAddress, const TAddress* newAddress) {
    const int32_t slot = ResolveAddr(this, slotAddress);
    if (slot > 0 && newAddress) ReplaceAt(slot, newAddress, nullptr, nullptr, 0);
}

// Asks each existing host to let go of its tenant. For undo, a host may hand back the address of a
// hidden tenant, and the slot is then kept under that address for ReInstall; otherwise the slot is
// deleted. Slots whose host is gone are left alone.
void CContainers::DeInstallAll(bool forUndo) {
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ElementValid(i)) continue;
        TAddress address;
        TContData head;
        GetAt(i, &address, &head, nullptr, 0, nullptr);
        CObject* host = ContHostOf(address);
        if (!host) continue;
        TellContainerChanged(address);
        // A slot already hidden stays as it is when undo may bring things back; without undo its
        // host is asked like the others.
        if (forUndo && (head.flags & kContHidden)) continue;
        TAddress hidden;
        TValue target = ContAddressValue(&address);
        TValue hiddenValue = ContAddressValue(&hidden);
        TMessage message(kMsgDeInstallTenant, this, 0, 1, kElemContTarget, kEncodeCopy, &target);
        // The reply address is attached only for undo. Without it the variable stays empty, and
        // the branch below deletes the slot.
        if (forUndo) message.AppendMessage(1, kElemContHiddenTenant, kEncodeCopy, &hiddenValue);
        try {
            host->Message(&message);
        } catch (CException* e) {
            e->Release(); // the host's failure does not stop the others
        }
        // A host that failed before handing back an address also leaves this empty, so its slot is
        // dropped, not marked as waiting.
        if (!hidden.IsEmpty()) {
            head.flags |= kContDeInstalledForUndo;
            ReplaceAt(i, &hidden, &head, nullptr, 0);
        } else {
            DeleteAt(i);
        }
    }
}

// Undoes DeInstallAll: slots marked as taken out for undo are offered to their hosts again.
// Answers true when at least one slot is installed or was left in place.
bool CContainers::ReInstall() {
    bool installed = false;
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ElementValid(i)) continue;
        TAddress address;
        TContData head;
        GetAt(i, &address, &head, nullptr, 0, nullptr);
        // Both bits are tested together: only a slot that was taken out and is not hidden goes on.
        // A hidden slot that was also taken out stays so until ShowHide shows it, yet it counts as
        // installed.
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
        // The tenant's address is the proof of success. A missing host, an error or a host that
        // gave no address all end in the slot's removal.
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

// Changes how one slot is shown. True means that the slot was hidden and no visible one is left;
// showing and removing answer false. The slot is rewritten only after the host has agreed, so a
// refusal thrown on the way leaves the stored flags unchanged.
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
    // Plain hiding sends the host no message: the tenant stays installed and just the flag
    // changes.
    case kContHide:
        head.flags |= kContHidden;
        break;
    case kContHideDeInstall: {
        TValue target = ContAddressValue(&address);
        TValue hiddenValue = ContAddressValue(&newAddress);
        // The host puts the address of the tenant it hides into newAddress, which replaces the
        // stored one at the end. Both flags are set, so a later show knows it must install again.
        TMessage message(kMsgDeInstallTenant, this, 0, 2, kElemContTarget, kEncodeCopy, &target,
                         kElemContHiddenTenant, kEncodeCopy, &hiddenValue);
        const int32_t status = host->Message(&message);
        if (status < 0) ThrowError(status);
        head.flags |= kContHidden | kContDeInstalledForUndo;
        break;
    }
    case kContShow:
        // A slot that was merely hidden needs no message. One that was taken out is installed
        // again, with the token made from the address the slot holds.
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
        // Returns here because the slot is gone, and the rewrite after the switch would throw on
        // it.
        return false;
    }
    default:
        break;
    }
    // An address the host did not fill in must not overwrite the stored one, so the old address is
    // kept in that case.
    ReplaceAt(slot, newAddress.IsEmpty() ? nullptr : &newAddress, &head, nullptr, 0);
    return result && !HasVisibleContainers();
}

// Sends a message to the host of a slot. An invalid slot or a vanished host answers as not handled
// and does not throw.
int32_t CContainers::SendMsgToContainer(int32_t slot, TMessage* message, int16_t pipeIndex) {
    if (slot <= 0 || !ElementValid(slot)) return kStatusNotHandled;
    TAddress address;
    GetAt(slot, &address, nullptr, nullptr, 0, nullptr);
    CObject* host = ContHostOf(address);
    if (!host) return kStatusNotHandled;
    // With a positive index, a pipeline host is reached through the registered pipeline call, and
    // the container target is then not set in the message. An index of 0 or less takes the
    // ordinary path.
    if (pipeIndex > 0 && IsWalkablePipeline(host)) {
        if (!PipelineCalls().messageToContainer) return kStatusNotHandled;
        return PipelineCalls().messageToContainer(host, pipeIndex, message);
    }
    TValue target = ContAddressValue(&address);
    message->SetElement(kElemContTarget, &target, true);
    return host->Message(message);
}

// Tells one host that something identified by the tag changed. The message comes from this list
// and carries the tag alone, without the container's address.
int32_t CContainers::SendChangedToContainer(int32_t slot, uint32_t changeTag) {
    if (slot <= 0 || !ElementValid(slot)) return kStatusNotHandled;
    TAddress address;
    GetAt(slot, &address, nullptr, nullptr, 0, nullptr);
    CObject* host = ContHostOf(address);
    if (!host) return kStatusNotHandled;
    TValue what;
    what.Set(kTypeTag, changeTag);
    TMessage notice(kMsgChanged, this, 0, 1, kElemDirectObject, kEncodeCopy, &what);
    return host->Message(&notice);
}

// Asks the host for the container's size, which it writes straight into the caller's point. The
// point is cleared first, so a slot taken out for undo or without a host reads as a zero size, and
// the flag is then left untouched.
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
    // The answer goes through a local variable, so the caller's flag changes only after the host
    // succeeded.
    if (flag) *flag = answer;
}

// When both a size and a rectangle are given, the size wins. A slot without a living host is
// passed over silently, but a host's refusal is thrown.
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

// Passes a new extent to the slots marked as connected. Since slots count from 1, an exceptSlot of
// 0 leaves none out. A refusal from one host ends the walk, so later slots are not told.
void CContainers::ChangeExtend(const TPoint* size, const TRect* rect, int32_t exceptSlot) {
    for (int32_t i = 1; i <= Count(); ++i)
        if (i != exceptSlot && ElementValid(i) && ReadContFlag(this, i, kContConnected))
            Change1Extend(i, size, rect);
}

// The copy is made in phase 0; later phases belong to the base class. An object already placed in
// the parameter block is used as it stands.
CObject* CContainers::Clone(TClonePB* pb) {
    if (pb->phase != 0) return CVarAddrList::Clone(pb);
    const bool made = pb->result == nullptr &&
                      (pb->value1 == 0 || (pb->value1 == kClonePurposePiece && pb->value2 == 0));
    // The new list has to be in place before the base class runs, so that it has the right class
    // and client data type.
    if (made) pb->result = new CContainers(pb->destination, clientDataType);
    CObject* copy = CVarAddrList::Clone(pb);
    if (made) {
        auto* list = static_cast<CContainers*>(copy);
        // Slot numbers must agree between the two lists, so a slot that is empty here but valid in
        // the copy is deleted there. If slot 2 is empty here, slot 2 is emptied in the copy and
        // slot 3 keeps its number.
        for (int32_t i = 1; i <= Count() && i <= list->Count(); ++i)
            if (!ElementValid(i) && list->ElementValid(i)) list->DeleteAt(i);
    }
    return copy;
}

bool CContainers::StreamElementValid(const uint8_t*, uint32_t size) {
    // A stored slot holds at least its address and its flag word.
    return size == 0 || size >= static_cast<uint32_t>(kStoredRecordEntryBytes + kContHeadBytes);
}

namespace {

// Reads one record of the dictionary entry's stored layout from `data` into `out`, laid out as
// the registered record; answers the stored bytes it took. Too few bytes are a bad element.
int32_t ReadStoredRecord(CDocuClassList* dict, int32_t index, const uint8_t* data, size_t available,
                         bool swapped, std::vector<uint8_t>* out) {
    const int32_t stored = dict->ElementBytes(index);
    const int32_t size = dict->InstanceSize(index);
    // The size check comes before the stream is opened, since the record is read from memory
    // bounded by the enclosing element.
    if (stored <= 0 || static_cast<size_t>(stored) > available || size <= 0)
        ThrowError(kStatusBadCluster);
    TPtrStream stream(data, stored);
    stream.SetSex(swapped);
    // The output has the size of the current record, which may differ from the stored one. It is
    // zeroed first, so parts the read does not fill are 0.
    out->assign(static_cast<size_t>(size), 0);
    dict->SlowRead(out->data(), dict->Descriptor(index), index, &stream);
    return stored;
}

// Reverses the numbers of a head in place. The transform is handled as eight 32-bit numbers from
// offset 2 to 33 and a 16-bit one at 34. The caller passes the transform flag because the flag
// word in the buffer is itself being turned.
void SwapStoredHead(uint8_t* head, bool transform) {
    uint16_t word = 0;
    std::memcpy(&word, head, 2);
    word = ContSwap16(word);
    std::memcpy(head, &word, 2);
    if (!transform) return;
    for (int k = 0; k < 8; ++k) {
        uint32_t v = 0;
        std::memcpy(&v, head + 2 + 4 * k, 4);
        v = ContSwap32(v);
        std::memcpy(head + 2 + 4 * k, &v, 4);
    }
    std::memcpy(&word, head + 34, 2);
    word = ContSwap16(word);
    std::memcpy(head + 34, &word, 2);
}

} // namespace

int32_t CContainers::ClassStateOf(CDocuClassList* dict, int16_t index) {
    // An index of 0 or below has no dictionary entry and answers 0, the same as an entry that
    // needs no conversion.
    return index > 0 && dict ? dict->ClassState(index) : 0;
}

// Tests the lengths of the valid elements without changing them, and throws on the first bad one.
// State 3 counts as having no description, so client data of such a record are not measured.
void CContainers::CheckStoredElements(CDocuClassList* dict, bool swapped) {
    const bool reversed = TStream::ReversesOrder(swapped);
    const bool described = dataClassIndex > 0 && ClassStateOf(dict, dataClassIndex) != 3;
    const int32_t recordBytes = described ? dict->ElementBytes(dataClassIndex) : 0;
    for (int32_t i = 1; i <= Count(); ++i) {
        if (!ElementValid(i)) continue;
        std::vector<uint8_t> bytes;
        ReadElement(i, nullptr, &bytes);
        if (bytes.size() < static_cast<size_t>(kContHeadBytes)) ThrowError(kStatusBadCluster);
        uint16_t flags = 0;
        std::memcpy(&flags, bytes.data(), 2);
        // The flags decide how long the head is, so they must be turned before the length is
        // worked out.
        if (reversed) flags = ContSwap16(flags);
        const size_t head = static_cast<size_t>(ContHeadBytesFor(flags));
        if (bytes.size() < head) ThrowError(kStatusBadCluster);
        // Client data of a described record hold at least one record, or none at all.
        const size_t client = bytes.size() - head;
        // With a record of 12 bytes, client data of 0, 12 or 20 bytes pass and 5 bytes are
        // refused.
        if (described && client > 0 && client < static_cast<size_t>(recordBytes))
            ThrowError(kStatusBadCluster);
    }
}

// Rebuilds one element in the current layout: the head first, then one converted client record,
// then what is left over. CheckStoredElements must have run before, as the head is cut from the
// bytes here without another length test.
void CContainers::EleConv(CDocuClassList* dict, int32_t slot, bool swapped) {
    // `swapped` tells the stored order, which the records' descriptions read by; the head is
    // turned by hand when its numbers are reversed from this program's.
    const bool reversed = TStream::ReversesOrder(swapped);
    std::vector<uint8_t> bytes;
    ReadElement(slot, nullptr, &bytes);
    uint16_t flags = 0;
    std::memcpy(&flags, bytes.data(), 2);
    if (reversed) flags = ContSwap16(flags);
    const auto head = static_cast<size_t>(ContHeadBytesFor(flags));
    std::vector<uint8_t> element(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head));
    if (reversed) SwapStoredHead(element.data(), (flags & kContHasTransform) != 0);
    if (headClassIndex > 0 && ClassStateOf(dict, headClassIndex) != 3) {
        // The flag word as its record describes it.
        std::vector<uint8_t> word;
        // Read from the untouched stored bytes, not from the head already turned above, because
        // the stream does its own reordering.
        ReadStoredRecord(dict, headClassIndex, bytes.data(), bytes.size(), swapped, &word);
        std::memcpy(element.data(), word.data(), std::min<size_t>(word.size(), 2));
    }
    const uint8_t* client = bytes.data() + head;
    size_t rest = bytes.size() - head;
    if (rest > 0 && dataClassIndex > 0 && ClassStateOf(dict, dataClassIndex) != 3) {
        // Client data of a known record are converted by its description (to its current
        // size); bytes beyond one record stay as they are.
        std::vector<uint8_t> record;
        const int32_t took = ReadStoredRecord(dict, dataClassIndex, client, rest, swapped, &record);
        // The client part may change length here. With 10 bytes stored, a stored record of 8 and a
        // current one of 12, the element gets 12 converted bytes and then the 2 left over.
        element.insert(element.end(), record.begin(), record.end());
        client += took;
        rest -= static_cast<size_t>(took);
    }
    element.insert(element.end(), client, client + rest);
    if (element.size() > 0x7FFF) ThrowError(kStatusBadCluster);
    CVarAddrList::ReplaceAt(slot, nullptr, element.data(), static_cast<int16_t>(element.size()));
}

// Lets go of a dictionary entry and resets the index to 0, the state in which NoteClassIndices
// makes a new one. Negative indices have no entry to give back and are just reset.
void CContainers::DropClassIndex(CDocuClassList* dict, int16_t* index, TFEFlattenPB* pb) {
    if (*index <= 0) {
        *index = 0;
        return;
    }
    if (pb)
        pb->givenBack.push_back(*index); // given back once the whole cluster is read
    else if (dict)
        dict->DeleteAt(*index);
    *index = 0;
}

// Makes dictionary entries for the two records before a save. An index of 0 means not entered yet,
// -1 means client bytes without a description, and a positive number is an entry; indices already
// set are kept.
void CContainers::NoteClassIndices(TFEFlattenPB* pb) {
    CDocuClassList* dict = pb->classList;
    if (!dict) return;
    if (headClassIndex == 0)
        headClassIndex =
            static_cast<int16_t>(dict->MakeDocuClassIndex(&sContFlagWordStruct, nullptr));
    if (dataClassIndex == 0) {
        dataClassIndex = -1; // untyped bytes
        TStruct* described = clientDataType && clientDataType != kTypeUntypedBytes
                                 ? TStruct::FindClassInfo(clientDataType)
                                 : nullptr;
        if (described && described->classIndex > 0)
            dataClassIndex = static_cast<int16_t>(dict->MakeDocuClassIndex(described, nullptr));
    }
    if (!pb->image) return;
    // The indices may just have been given out, so they are copied into the image at their field
    // offsets as well; otherwise the image would keep the earlier values.
    std::memcpy(pb->image + VL_FIELD_OFFSET(CContainers, headClassIndex), &headClassIndex,
                sizeof headClassIndex);
    std::memcpy(pb->image + VL_FIELD_OFFSET(CContainers, dataClassIndex), &dataClassIndex,
                sizeof dataClassIndex);
}

// Brings freshly read elements into the current form: test the indices, take over the client type,
// check the elements, convert them, and last give up outdated entries. The entries must stay until
// the end because the conversion reads by them.
void CContainers::ReadStoredElements(TFEFlattenPB* pb) {
    CDocuClassList* dict = pb->classList;
    const auto known = [&](int16_t index) {
        return index <= 0 || (dict && index <= dict->Count() && dict->CachedEntry(index));
    };
    // An index the dictionary does not hold is damage.
    if (!known(headClassIndex) || !known(dataClassIndex)) ThrowError(kStatusBadCluster);
    if (dataClassIndex > 0) clientDataType = dict->ClassType(dataClassIndex);
    const int32_t headState = ClassStateOf(dict, headClassIndex);
    const int32_t dataState = ClassStateOf(dict, dataClassIndex);
    // Every slot is checked before any is changed: a bad one leaves the others as read.
    CheckStoredElements(dict, pb->swapped);
    // Nothing to do when the byte order matches and both layouts are current. Client data in state
    // 3 count as settled too, since there is no description to convert them by.
    if (!pb->ReversesValues() && headState == 0 && (dataState == 0 || dataState == 3)) return;
    for (int32_t i = 1; i <= Count(); ++i)
        if (ElementValid(i)) EleConv(dict, i, pb->swapped);
    // A record stored in another layout is entered anew at the next save.
    if (headState != 0) DropClassIndex(dict, &headClassIndex, pb);
    // An entry in state 3 is kept, because its client bytes were not converted and still have the
    // form it stands for.
    if (dataState != 0 && dataState != 3) DropClassIndex(dict, &dataClassIndex, pb);
    pb->rewrite = true;
    SetClusterDirty();
}

// Changes the type without touching the client bytes already stored, so they must suit the new
// type. The old entry is given up and the index set to 0, which makes the next save enter the new
// type.
void CContainers::SilentSetClientDataType(TFEFlattenPB* pb, uint32_t type) {
    clientDataType = type;
    CDocuClassList* dict = pb && pb->classList ? pb->classList : DocuClassListOf(this);
    if (dataClassIndex > 0 && dict) dict->DeleteAt(dataClassIndex);
    dataClassIndex = 0;
    if (pb) pb->rewrite = true;
}

// The order around the base call matters: indices are settled before the base class writes, and
// elements are converted only after it has done its part of reading.
void CContainers::FlattenExtra(int16_t phase, void* parameterBlock) {
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    if (phase == kFlattenWriteExtra && pb) {
        NoteClassIndices(pb);
    } else if (phase == kFlattenTakenOut && headClassIndex != 0) {
        // Leaving the document: the dictionary keeps no use for it.
        CDocuClassList* dict = DocuClassListOf(this);
        // Only positive indices have entries to delete, but both fields are reset, including a -1,
        // so that a later save starts afresh.
        if (dict && headClassIndex > 0) dict->DeleteAt(headClassIndex);
        if (dict && dataClassIndex > 0) dict->DeleteAt(dataClassIndex);
        headClassIndex = 0;
        dataClassIndex = 0;
    }
    CVarAddrList::FlattenExtra(phase, parameterBlock);
    if (phase == kFlattenReadExtra && pb) ReadStoredElements(pb);
}
