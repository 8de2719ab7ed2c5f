// CTransfer: the base of transfer objects, which offer data in one or more types (text, a
// value, a stream) to the clipboard, drag and drop and the conversions of values. Its home is
// here because the foundation's own strings offer themselves as transfers; the kinds of the
// data-transfer area build on it.
#pragma once

#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/object.h"
#include "core/kernel/value.h"

#include <cstdint>
#include <vector>

class RItem;
class TTypesArray;
class TValueList;

constexpr uint32_t kCTransferClassTag = 0x9E842;
// Text is offered as the text kind (kKindText); a second text type is answered as that.
constexpr uint32_t kTransferText2 = 0x4F040;
// The requested type is not offered.
constexpr int32_t kStatusTypeNotOffered = static_cast<int32_t>(0x8007D078);

// Kinds of request.
constexpr int32_t kXferNothing = 1; // type information: whether and how the type is offered
constexpr int32_t kXferTypeInfo = kXferNothing;
constexpr int32_t kXferSize = 2;        // the size of the data in bytes
constexpr int32_t kXferCopy = 3;        // copy at most `room` bytes into `destination`
constexpr int32_t kXferStream = 4;      // a new stream over the data
constexpr int32_t kXferWriteStream = 5; // write the data into the stream in `object`
constexpr int32_t kXferValue = 6;       // the data as a value

struct TXferRequest {
    int32_t kind = 0;
    uint32_t type = 0;         // the requested type id
    int32_t size = 0;          // answered: the size, or the bytes copied
    CObject* object = nullptr; // answered: a new stream, with one reference for the caller
    THandle destination;
    int32_t room = 0;
    int16_t encoding = 0;    // answered: the encoding of copied text
    uint32_t info = 0;       // answered by kXferTypeInfo: how the type is offered
    TValue* value = nullptr; // kXferValue: the value to fill
    uintptr_t argument = 0;  // kXferStream: 0x01 wants a stream that can seek back;
                             // kXferValue: non-zero adds to the value as to a list

    // The bytes a copy may write of the `available` ones: at most the room, and none without a
    // block to copy into, so that no channel writes through a null address.
    int32_t CopyCount(int32_t available) const {
        if (!destination.HasBlock() || available <= 0 || room <= 0) return 0;
        return available < room ? available : room;
    }
};

// Operation 101 of a value's type manager, asked by a channel over the value for a request
// other than the value itself; a manager that serves it sets `served` and answers a status.
struct TTransferBlock {
    TValue* value;
    TXferRequest* request;
    CObject* channel;
    bool served;
};

// Options of MatchType: collect every matching type, some were collected, all matched.
constexpr uint32_t kMatchCollectAll = 0x1;
constexpr uint32_t kMatchCollected = 0x2;
constexpr uint32_t kMatchAll = 0x4;

struct TXferMatchedType {
    uint32_t type;
    int32_t index; // its 1-based place in the request
};

struct TXferMatchTypeOptions {
    uint32_t flags = 0;
    std::vector<TXferMatchedType> types;
};

class CTransfer : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CTransfer(const CObject* owner = nullptr) : CObject(owner) {}

    // The type information of the type with bit 0x01 set, 0 when it is not offered.
    virtual uint16_t TypeInfo(uint32_t type);
    // The data's size in bytes, −1 when not offered.
    virtual int32_t DataSize(uint32_t type);
    // Copies at most maxSize bytes into the handle; the bytes copied, −1 when not offered.
    virtual int32_t GetData(uint32_t type, const THandle& handle, int32_t maxSize);
    // A new value of the data (the caller releases it), null when not offered.
    virtual TValue* GetValue(uint32_t type);
    // A new stream over the data (one reference for the caller), null when not offered.
    virtual CObject* GetStream(uint32_t type, uint16_t flags);
    // Property 0x8D81A answers the channel itself.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    // The first of the requested type tags that the transfer offers, or 0.
    virtual uint32_t MatchType(const TValueList& types, TXferMatchTypeOptions* options);
    // Answers a request (0 on success); what a kind does not handle: kXferNothing succeeds,
    // everything else is kStatusTypeNotOffered.
    virtual int32_t Request(TXferRequest* request);
    // The object whose data the transfer offers (no reference), or null.
    virtual CObject* Source() { return nullptr; }
    // The data of the flavour written (request 5) into a new memory item; an empty item when
    // the flavour is not offered.
    virtual RItem GetFlavorData(uint32_t type);
    // Adds the flavours of property 0x8D82A (else 0x7D0FA); true when text is among them.
    virtual bool AddAvailableTypes(TTypesArray* types);
};
