/*
 * Builds messages as keyed records whose first element is an attributes block, and gives that
 * block its type manager, which frees, copies, compares and streams it. The constructors that take
 * a tag and SetMessage go through Build, which puts the attributes in first; accessors then reach
 * them through Attributes, and parameters follow behind. A message holds its receiver but not its
 * sender, so copying, disposing and SetReceiver must keep the holds balanced. Apart from that,
 * TMsgReg objects link themselves into one global list that Lookup searches.
 */
#include "core/kernel/message.h"

#include "core/numeric/byte_order.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/memory.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kAttributesKey = kTypeMessageAttributes;
// The stored attributes: the tag and two pointer slots, which are never stored filled.
constexpr int32_t kStoredAttributesBytes = 12;
// A parameter takes at least a key, a type id and a length byte.
constexpr int32_t kLeastParameterBytes = 9;

TMessageAttributes* AttributesOf(const TSimpleValue* v) {
    return reinterpret_cast<TMessageAttributes*>(v->payload);
}

TTypeRegistrator sAttributesType(kTypeMessageAttributes, &MessageAttributesTypeManager);

} // namespace

// Constant initialization sets this before any constructor runs, so registrations that are static
// objects in other files can link themselves in whatever the order.
TMsgReg* TMsgReg::sMsgRegs = nullptr;

uint32_t MessageAttributesTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        TMessageAttributes* a = AttributesOf(v);
        if (a) {
            CObject::ZombieFree(a->receiver);
            // A block that the value does not own stays alive after this, so the receiver is
            // cleared to keep its hold from being given back twice.
            a->receiver = nullptr;
            if (!(v->flags & kValueDataNotOwned)) Free(a);
        }
        v->payload = 0;
        return kManagerHandled;
    }
    case kOpCopy: {
        auto* v = static_cast<TSimpleValue*>(block);
        const TMessageAttributes* from = AttributesOf(v);
        // The payload still points to the source's block here. It is cleared before SiMalloc,
        // which can throw, so that a failed copy does not end up disposing the source's block.
        v->payload = 0;
        if (!from) return kManagerHandled;
        auto* a = static_cast<TMessageAttributes*>(SiMalloc(sizeof(TMessageAttributes)));
        *a = *from;
        // The copied pointer needs a hold of its own, since disposing each copy gives one back;
        // the sender is copied without one.
        if (a->receiver) a->receiver->ZombieHold();
        v->payload = reinterpret_cast<uintptr_t>(a);
        v->size = sizeof(TMessageAttributes);
        // The flag may have come from a value that borrowed its block; this block is new and must
        // be freed with the value.
        v->flags &= ~kValueDataNotOwned;
        return kManagerHandled;
    }
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        const TMessageAttributes* x = AttributesOf(b->first);
        const TMessageAttributes* y = AttributesOf(b->second);
        b->result = b->second->typeId == kTypeMessageAttributes && x && y && x->tag == y->tag &&
                    x->sender == y->sender && x->receiver == y->receiver;
        return kManagerHandled;
    }
    case kOpFlattenSize: {
        auto* b = static_cast<TFlattenBlock*>(block);
        b->result = kStoredAttributesBytes + ((b->flags & kFlattenNoLength) ? 0 : 1);
        return kManagerHandled;
    }
    case kOpFlattenToStream: {
        // Sender and receiver live only in memory: their slots are written empty.
        auto* b = static_cast<TFlattenBlock*>(block);
        const TMessageAttributes* a = AttributesOf(b->value);
        if (!(b->flags & kFlattenNoLength)) b->stream->WritePackedUInt32(kStoredAttributesBytes);
        *b->stream << (a ? a->tag : 0u) << 0u << 0u;
        b->result = kStoredAttributesBytes + ((b->flags & kFlattenNoLength) ? 0 : 1);
        return kManagerHandled;
    }
    case kOpSwapOne: {
        auto* b = static_cast<TSwapBlock*>(block);
        if (b->length != kStoredAttributesBytes) return kManagerNotHandled;
        for (int32_t at = 0; at < kStoredAttributesBytes; at += 4)
            ChangeSex(b->data + b->offset + at, 4);
        return kManagerHandled;
    }
    case kOpUnflattenFromStream: {
        auto* b = static_cast<TFlattenBlock*>(block);
        if (b->length != kStoredAttributesBytes) ThrowError(kStatusStreamPastEnd);
        uint32_t tag, sender, receiver;
        *b->stream >> tag >> sender >> receiver;
        // Allocated only after the reads, so that a read that throws leaks nothing. The two
        // pointer slots are read to move the stream past them and then dropped.
        auto* a = static_cast<TMessageAttributes*>(SiMalloc(sizeof(TMessageAttributes)));
        *a = {tag, nullptr, nullptr};
        b->value->payload = reinterpret_cast<uintptr_t>(a);
        b->value->size = sizeof(TMessageAttributes);
        return kManagerHandled;
    }
    default:
        return kManagerNotHandled;
    }
}

// ---- TMessage ----

void TMessage::Build(uint32_t tag, CObject* sender, uint16_t messageFlags, int room) {
    SetRecord(kRecordTypeMessage, room + 2);
    flags |= messageFlags & kValueUserFlags;
    auto* a = static_cast<TMessageAttributes*>(SiMalloc(sizeof(TMessageAttributes)));
    *a = {tag, sender, nullptr};
    TValue attributes(kTypeMessageAttributes, a, sizeof(TMessageAttributes), true);
    // Attributes looks only at the first slot, so this must be the first element added, ahead of
    // any parameter.
    TRecord::AddElement(kAttributesKey, &attributes, false);
}

TMessage::TMessage(uint32_t tag, CObject* sender, uint16_t messageFlags) {
    Build(tag, sender, messageFlags, 0);
}

TMessage::TMessage(uint32_t tag, CObject* sender, uint16_t messageFlags, int room) {
    Build(tag, sender, messageFlags, room);
}

TMessage::TMessage(uint32_t tag, CObject* sender, uint16_t messageFlags, int count, uint32_t key,
                   ...) {
    Build(tag, sender, messageFlags, count);
    va_list ap;
    va_start(ap, key);
    TArgumentRunEnd end(&ap);
    AppendRecordFirstKey(count, key, &ap); // the first key is given, the rest come from the run
}

TMessage& TMessage::SetMessage(uint32_t tag, CObject* sender, uint16_t messageFlags) {
    Dispose();
    Build(tag, sender, messageFlags, 0);
    return *this;
}

TMessage& TMessage::SetMessage(uint32_t tag, CObject* sender, uint16_t messageFlags, int count,
                               uint32_t key, ...) {
    Dispose();
    Build(tag, sender, messageFlags, count);
    va_list ap;
    va_start(ap, key);
    TArgumentRunEnd end(&ap);
    AppendRecordFirstKey(count, key, &ap);
    return *this;
}

TMessage& TMessage::AppendMessage(int count, uint32_t key, ...) {
    va_list ap;
    va_start(ap, key);
    TArgumentRunEnd end(&ap);
    AppendRecordFirstKey(count, key, &ap);
    return *this;
}

// Gives null for an empty value or a record that starts with another element. The getters then
// answer 0 or null and the setters do nothing, so MakeQuery leaves an empty message as it is.
TMessageAttributes* TMessage::Attributes() const {
    if (typeId != kTypeRecord || !payload) return nullptr;
    TSimpleValue* first = FirstRecordSlot();
    return first && first->typeId == kTypeMessageAttributes ? AttributesOf(first) : nullptr;
}

uint32_t TMessage::MessageTag() const {
    TMessageAttributes* a = Attributes();
    return a ? a->tag : 0;
}

void TMessage::SetMessageTag(uint32_t tag) {
    if (TMessageAttributes* a = Attributes()) a->tag = tag;
}

void TMessage::SetFlag(uint16_t bits, bool on) {
    if (on)
        flags |= bits;
    else
        flags &= static_cast<uint16_t>(~bits);
}

// The sender has no hold and no zombie test, so the pointer is only good while the sender lives.
CObject* TMessage::Sender() const {
    TMessageAttributes* a = Attributes();
    return a ? a->sender : nullptr;
}

void TMessage::SetSender(CObject* sender) {
    if (TMessageAttributes* a = Attributes()) a->sender = sender;
}

CObject* TMessage::Receiver() const {
    TMessageAttributes* a = Attributes();
    return a ? CObject::TestZombie(a->receiver) : nullptr;
}

void TMessage::SetReceiver(CObject* receiver) {
    TMessageAttributes* a = Attributes();
    if (!a) return;
    // The new hold comes before the old one is given back; setting the same receiver again would
    // otherwise drop what may be its last hold.
    if (receiver) receiver->ZombieHold();
    CObject* old = a->receiver;
    a->receiver = receiver;
    CObject::ZombieFree(old);
}

TValue* TMessage::LookupParameter(uint32_t key, uint32_t wantedType, CObject*, bool) const {
    return LookupElement(key, wantedType, nullptr);
}

TValue* TMessage::Clone(TValue* into, uint32_t newTag, ...) const {
    va_list ap;
    va_start(ap, newTag);
    TArgumentRunEnd end(&ap);
    TValue* copy = CloneV(into, &ap);
    if (newTag) static_cast<TMessage*>(copy)->SetMessageTag(newTag);
    return copy;
}

TMessage* TMessage::Read(TStream& stream) {
    uint32_t tag;
    int16_t count;
    stream >> tag >> count;
    // Refuses a count the stream cannot back before room is made for it: 3 parameters need at
    // least 27 more bytes.
    if (count < 0 || !stream.BytesAvailable(int32_t(count) * kLeastParameterBytes))
        ThrowError(kStatusStreamPastEnd);
    auto* message = new TMessage(tag, nullptr, 0, count);
    try {
        for (int16_t i = 0; i < count; ++i) {
            uint32_t key;
            stream >> key;
            TValue parameter;
            stream >> parameter;
            message->TRecord::AddElement(key, &parameter, false);
        }
    } catch (...) {
        // A parameter that fails to read releases the half-built message, which no caller has seen
        // yet.
        message->Release();
        throw;
    }
    return message;
}

// ---- global handlers ----

TMsgReg::TMsgReg(uint32_t tag_, TMsgHandler handler_)
    : next(sMsgRegs), tag(tag_), handler(handler_) {
    // Newest first: a later registration hides an earlier one of the same tag until it is
    // destroyed.
    sMsgRegs = this;
}

TMsgReg::~TMsgReg() {
    // Walking the links rather than the nodes lets the head and a middle entry be unlinked alike.
    for (TMsgReg** r = &sMsgRegs; *r; r = &(*r)->next) {
        if (*r == this) {
            *r = next;
            break;
        }
    }
}

TMsgHandler TMsgReg::Lookup(uint32_t tag) {
    for (TMsgReg* r = sMsgRegs; r; r = r->next)
        if (r->tag == tag) return r->handler;
    return nullptr;
}
