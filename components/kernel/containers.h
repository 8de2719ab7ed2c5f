// CContainers: the container list of a component. Every container that shows the component
// (a frame, a drawing object, an element of a text chain, a cell) has a slot here holding the
// address of the host's tenant entry, the container flags, an optional transform and the
// component's client data. The host keeps the matching tenant entry; installing, removing,
// hiding and showing are message exchanges with it. A slot index never changes while the slot
// lives (freed slots are reused by the next insertion) and starts at 1.
//
// Element form after the address: the flag word (uint16), then with kContHasTransform the
// transform (eight 32-bit 16.16 values, then the 16-bit complexity: 34 bytes), then the
// client data. Stored in the cluster's byte order; read back in either.
#pragma once

#include "storage/address_lists/var_addr_list.h"
#include "core/kernel/identifier.h"
#include "core/numeric/fixed_geometry.h"
#include "graphics/values/matrix.h"
#include "storage/item_addresses/address.h"

#include <cstdint>

class CDocuClassList;
class TMessage;
class TToken;
struct TFEFlattenPB;
class TValue;

constexpr uint32_t kCContainersClassTag = ClassId(0x28DF); // 0x146F842

// Persistent fields: the class indices of the flag word's and of the client data's records.
constexpr uint32_t kFieldContHeadClassIndex = 0x146F815;
constexpr uint32_t kFieldContDataClassIndex = 0x146F825;
constexpr uint32_t kTypeContClassIndex = kTypeIndex16;
// The record that describes the stored flag word, and its one field.
constexpr uint32_t kRecordContFlagWord = 0x1481840;
constexpr uint32_t kFieldContFlagWord = 0x1481815;
constexpr uint32_t kTypeContFlagWord = 0x34080;
// Client data types that mean untyped bytes.
constexpr uint32_t kTypeUntypedBytes = 0x47040;

// Container flags.
constexpr uint16_t kContHasTransform = 0x0001;
constexpr uint16_t kContConnected = 0x0002;
constexpr uint16_t kContHidden = 0x0004;
constexpr uint16_t kContDeInstalledForUndo = 0x0008;
constexpr uint16_t kContViewSlot = 0x0010;

// Part numbers that name a slot: the index in the low 24 bits.
constexpr uint32_t kContSlotPart = 0x80000000;
constexpr uint32_t kContPartKindMask = 0xFF000000;
constexpr uint32_t kContPartIndexMask = 0x00FFFFFF;

// Head sizes: the flag word alone, and with the transform.
constexpr int32_t kContHeadBytes = 2;
constexpr int32_t kContHeadWithTransformBytes = 2 + kMatrixStoredBytes; // 36

// Messages of the container protocol and their elements.
constexpr uint32_t kMsgInstallTenant = 0x1451824;
constexpr uint32_t kMsgDeInstallTenant = 0x1451844;
constexpr uint32_t kMsgGetExtend = 0x1451884;
constexpr uint32_t kMsgChangeContainerExtend = 0x1451954;
constexpr uint32_t kMsgContainerChanged = 0x1451994;
constexpr uint32_t kElemContTarget = 0x3B017;
constexpr uint32_t kElemContSlotAddress = 0x1451837;
constexpr uint32_t kElemContTenantAddress = 0x1451827;
constexpr uint32_t kElemContHiddenTenant = 0x14519D7;
constexpr uint32_t kElemContExtent = 0x1451877;
// Asks a component for the token of what an address (kElemContTarget) names; the token comes
// back in kElemContentsToken.
constexpr uint32_t kMsgContentsToToken = 0x1451A24;
constexpr uint32_t kElemContentsToken = 0x1451B87;
constexpr uint32_t kElemContExtentFlag = 0x14518A7;
constexpr uint32_t kElemContNewExtent = 0x1451867;
constexpr uint32_t kElemContOutline = 0x1451B67;
// A tenant hears that its container slot has another size (a point, or a rectangle), and the
// container's extent flag: for a drawing object, that other objects overlap it, so that a text
// in it asks where its lines may go.
constexpr uint32_t kMsgContainerExtendChanged = 0x1451874;
constexpr uint32_t kElemContExtendPending = 0x1451897;
// The change a tenant tells its container of when its place or look in it changed.
constexpr uint32_t kChangeTenantInContainer = 0x1454828;
// The change kind of ContainerChanged (int16): slots installed or removed.
constexpr uint32_t kElemContChangeKind = 0x1451AC7;
constexpr uint32_t kTypeContChangeKind = 0x34080;
constexpr uint16_t kContChangeKindSlots = 2;
constexpr uint32_t kTypeContPoint = 0x74050;
constexpr uint32_t kTypeContRect = 0x74850;
constexpr uint32_t kTypeContFlagOut = 0x360D0;
// A host's answer to a tenant message whose address names no tenant of it: not ours.
constexpr int32_t kStatusNotATenantHere = 0x01451828;

// The new extent a ChangeContainerExtend message asks of a tenant's container.
struct TAskedExtent {
    bool isRect = false;   // a rectangle of the container's geometry, else a size
    bool noChange = false; // an all-zero rectangle: the container stays as it is
    TRect rect;            // with isRect, the rectangle
    TPoint size;           // the size asked, or the rectangle's width and height
};
// Reads a new extent: a size or a rectangle. Any other value (a number a script sent), a held
// copy shorter than its form, a size or rectangle without area, or one wider or taller than the
// coordinate range is kStatusBadParameter, refused before its payload is read where it can be;
// otherwise 0.
int32_t ReadAskedExtent(const TValue* extent, TAskedExtent* out);

// ShowHide kinds.
constexpr int kContHide = 0;
constexpr int kContHideDeInstall = 1;
constexpr int kContShow = 2;
constexpr int kContRemove = 3;

// A slot's head read out: the flag word and the transform (meaningful with kContHasTransform).
struct TContData {
    uint16_t flags = 0;
    TSMatrix transform;
};
using TContDataHead = TContData;

class CContainers : public CVarAddrList {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CContainers(const CObject* owner, uint32_t clientDataType);
    CContainers();
    CContainers(const RItem& item, TClassInstanceSize size);

    // True when there is no slot, or only view slots.
    bool IsEmpty() override;

    // The address list's own element access stays reachable beside the slots' forms.
    using CVarAddrList::GetAt;
    using CVarAddrList::ReplaceAt;
    // A null address, head or data keeps that part. Data replace the client data with
    // `length` bytes; a head of another size moves the client data without losing it.
    void ReplaceAt(int32_t slot, const TAddress* address, const TContDataHead* head,
                   const void* data, int32_t length);
    // Any out argument may be null. At most `length` bytes of client data are copied; without
    // client data the whole buffer is cleared.
    void GetAt(int32_t slot, TAddress* address, TContData* head, void* data, int32_t length,
               int32_t* dataSize);

    // The slot an address names, or 0.
    static int32_t ResolveAddr(CContainers* list, const TAddress* address);
    static int32_t ResolveAddrData(CContainers* list, uint32_t part);
    // The address of a slot of this list.
    TAddress SlotAddress(int32_t slot) const;

    static bool ReadContFlag(CContainers* list, int32_t slot, uint16_t mask);
    // Sets or clears the mask bits; answers 1 when the flags changed, 0 when not; a null list
    // answers kStatusRefused.
    static int32_t SetContFlag(CContainers* list, int32_t slot, uint16_t mask, bool on);
    bool HasVisibleContainers();
    uint32_t ClientDataType() const { return clientDataType; }
    int16_t HeadClassIndex() const { return headClassIndex; }
    int16_t DataClassIndex() const { return dataClassIndex; }

    // Installs the component in the container the token names: the new slot is deleted and
    // the error thrown again when the host fails. Answers the slot.
    int32_t InstallInContainer(const TToken* containerToken, uint16_t flags, const void* data,
                               int32_t length);
    // Removes the slot the host names; answers the slot, or the resolution when 0 or less.
    int32_t DeInstallFromContainer(const TAddress* slotAddress, TContData* head, void* data,
                                   int32_t length, int32_t* dataSize);
    // The same for a known slot.
    int32_t DeInstallFromContainer(int32_t slot, const TAddress& containerAddress);
    // Stores a new host address in the slot the first address names (head and data kept).
    void ChangeContainer(const TAddress* slotAddress, const TAddress* newAddress);
    // Every slot is de-installed; for undo, hidden slots stay and the host may keep a hidden
    // tenant. Host failures are ignored.
    void DeInstallAll(bool forUndo);
    // Installs again the slots de-installed for undo; answers whether any slot is installed.
    bool ReInstall();
    // Kinds 0 hide, 1 hide and de-install, 2 show, 3 remove. True when the whole component
    // should hide (the result was true and no visible container is left).
    bool ShowHide(const TAddress* slotAddress, int kind);
    // Sends a message to the slot's host with the slot's tenant address as target; with a
    // chain element (pipeIndex above 0) of a host that is a text chain, to that element's
    // container with the container's address as target.
    int32_t SendMsgToContainer(int32_t slot, TMessage* message, int16_t pipeIndex = 0);
    // Tells the slot's host that the tenant changed: a change notice (0x3C334) from the list
    // whose direct object is the change tag. kStatusNotHandled for a slot without host.
    int32_t SendChangedToContainer(int32_t slot, uint32_t changeTag);
    // The container's extent: (0, 0) when de-installed or without host.
    void GetContainerExtend(int32_t slot, TPoint* extent, bool* flag);
    void Change1Extend(int32_t slot, const TPoint* size, const TRect* rect);
    void ChangeExtend(const TPoint* size, const TRect* rect, int32_t exceptSlot);

    // A whole-list copy is a container list with the same client data type (freed slots stay
    // free); other kinds are the address list's.
    CObject* Clone(TClonePB* pb) override;
    // Before writing, the records that describe the flag word and the client data are entered
    // in the document's class dictionary; reading checks every slot element and converts it
    // from the other byte order or an older layout of the client data's record; leaving the
    // document gives the dictionary's uses back.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;
    // Sets the client data type while the list is read or written; the data's dictionary use
    // is given back, nothing is sent.
    void SilentSetClientDataType(TFEFlattenPB* pb, uint32_t type);

protected:
    bool StreamElementValid(const uint8_t* data, uint32_t size) override;

private:
    // Posts ContainerChanged to the document's observers when the document wants to hear it.
    void TellContainerChanged(const TToken& container);
    void TellContainerChanged(const TAddress& address);
    // The element's bytes after the address (flag word, transform, client data).
    void ReadElement(int32_t slot, TAddress* address, std::vector<uint8_t>* bytes);
    // The stored form: the class indices of the flag word's and the client data's records
    // entered before writing; the elements checked and converted after reading.
    void NoteClassIndices(TFEFlattenPB* pb);
    void ReadStoredElements(TFEFlattenPB* pb);
    void CheckStoredElements(CDocuClassList* dict, bool swapped);
    // Converts one stored element (flag word, transform, client data) to this program's form.
    void EleConv(CDocuClassList* dict, int32_t slot, bool swapped);
    static int32_t ClassStateOf(CDocuClassList* dict, int16_t index);
    static void DropClassIndex(CDocuClassList* dict, int16_t* index, TFEFlattenPB* pb);

    int16_t headClassIndex = 0;
    int16_t dataClassIndex = 0;
    uint32_t clientDataType = 0;
};

// Tells the observers of the sender's document that the container changed (slots came, went or
// moved), while the document wants container notices.
void TellContainerChanged(CObject* sender, const TToken& container);
void TellContainerChanged(CObject* sender, const TAddress& address);

// The stored head bytes of a flag word and transform, and back (machine byte order).
int32_t PackContHead(const TContDataHead& head, uint8_t* out);
void UnpackContHead(const uint8_t* in, int32_t size, TContData* head);
