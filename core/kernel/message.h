// TMessage: a record of record type 0x3B040 whose first element (the attributes) holds the
// message tag, the sender and the receiver, and whose further elements are the parameters keyed
// by element tags. Counting and indexing skip the attributes. The message flags live in the
// high byte of the value's flag word and travel with every copy. TMsgReg registers global
// handlers of messages that have no receiver.
#pragma once

#include "core/kernel/value_list.h"

#include <cstdarg>
#include <cstdint>

class CObject;
class TStream;

constexpr uint16_t kMsgFlagObserveAfter = 0x2000; // call the caller's observer after dispatch
constexpr uint16_t kMsgFlagPassOn = 0x4000;       // unhandled: pass on to the next handler
constexpr uint32_t kMsgQueryBit = 0x8;

// The attributes element's block. The receiver is held by a zombie hold.
struct TMessageAttributes {
    uint32_t tag;
    CObject* sender;
    CObject* receiver;
};

uint32_t MessageAttributesTypeManager(int32_t operation, void* block);

// A message handler's answer for a status code: its 32 bits, not sign-extended.
inline uintptr_t StatusAnswer(int32_t status) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(status));
}

class TMessage : public TRecord {
public:
    TMessage() = default; // an empty value, not yet a message
    TMessage(uint32_t tag, CObject* sender, uint16_t flags = 0);
    TMessage(uint32_t tag, CObject* sender, uint16_t flags, int room);
    // count parameters: key, encoding, arguments (the first key given here).
    TMessage(uint32_t tag, CObject* sender, uint16_t flags, int count, uint32_t key, ...);
    TMessage(const TMessage& other) : TRecord() {
        TValue::Set(const_cast<TMessage*>(&other), true);
    }
    TMessage& operator=(const TMessage& other) {
        TValue::Set(const_cast<TMessage*>(&other), true);
        return *this;
    }

    TMessage& SetMessage(uint32_t tag, CObject* sender, uint16_t flags);
    TMessage& SetMessage(uint32_t tag, CObject* sender, uint16_t flags, int count, uint32_t key,
                         ...);
    TMessage& AppendMessage(int count, uint32_t key, ...);

    uint32_t MessageTag() const;
    void SetMessageTag(uint32_t tag);
    void MakeQuery() { SetMessageTag(MessageTag() | kMsgQueryBit); }
    void MakeMessage() { SetMessageTag(MessageTag() & ~kMsgQueryBit); }
    bool IsQuery() const { return (MessageTag() & kMsgQueryBit) != 0; }

    // Sets or clears bits of the flag word.
    void SetFlag(uint16_t bits, bool on);
    uint16_t MessageFlags() const { return flags & kValueUserFlags; }

    CObject* Sender() const;
    void SetSender(CObject* sender);
    // The receiver, or null when none is set or it has become a zombie.
    CObject* Receiver() const;
    void SetReceiver(CObject* receiver);

    // The parameter with a reference (converted when a type is wanted), or null.
    TValue* LookupParameter(uint32_t key, uint32_t wantedType = 0, CObject* context = nullptr,
                            bool flag = false) const;
    // A copy without the keys of the zero-terminated list that follows; a nonzero new tag
    // replaces the copy's tag.
    TValue* Clone(TValue* into, uint32_t newTag, ...) const;

    // A new message read from its stream form; the caller owns it.
    static TMessage* Read(TStream& stream);

private:
    void Build(uint32_t tag, CObject* sender, uint16_t flags, int room);
    TMessageAttributes* Attributes() const;
};

using TMsgHandler = void (*)(TMessage* message, uint32_t tag);

class TMsgReg {
public:
    TMsgReg(uint32_t tag, TMsgHandler handler);
    // Leaves the list: a registration of an extension module goes when the module is unloaded.
    ~TMsgReg();
    TMsgReg(const TMsgReg&) = delete;
    TMsgReg& operator=(const TMsgReg&) = delete;

    // The handler of the most recent registration of the tag, or null.
    static TMsgHandler Lookup(uint32_t tag);

    TMsgReg* next;
    uint32_t tag;
    TMsgHandler handler;

    static TMsgReg* sMsgRegs;
};
