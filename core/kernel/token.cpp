// Tokens: the token value type with its manager, and the operations of TToken.
#include "core/kernel/token.h"

#include "core/kernel/cluster_objects.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/safe_token.h"
#include "core/kernel/stream.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/token_accessor.h"
#include "core/kernel/token_iterator.h"
#include "core/kernel/transfer.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value_list.h"
#include "core/numeric/float_helpers.h"

#include <cstring>

namespace {

// The stored form: flag byte, signed 16-bit object index, the tag of a property token.
constexpr int32_t kStoredHeadBytes = 3;
constexpr int32_t kStoredTagBytes = 4;
constexpr int32_t kStoredTypeBytes = 4; // the part code's type id
// Part codes nest (a part code may itself be a token); reading stops this deep.
constexpr int kMaxPartCodeDepth = 64;
// 32767, the largest value the signed 16-bit index field can hold. An index of 40000 would come
// back as -25536, which Unflatten rejects.
constexpr int32_t kMaxStoredIndex = 0x7FFF;

// How many part codes are being read inside one another right now. TDepth in Unflatten raises and
// lowers it, so it is back at its old value after each read, also when the read throws.
int sPartCodeDepth = 0;

// A real hold is a counted reference that keeps the object alive. The other kind lets the object
// die but keeps its remains, so that TestZombie can still tell that it is dead.
void Hold(CObject* object, bool real) {
    if (!object) return;
    if (real)
        object->AddRef();
    else
        object->ZombieHold();
}

// Must get the same `real` as the Hold it undoes. Callers take it from kTokenRealUseCount, so that
// flag may change only together with the hold itself.
void Unhold(CObject* object, bool real) {
    if (!object) return;
    if (real)
        object->Release();
    else
        CObject::ZombieFree(object);
}

// Malloc returns raw memory. Clearing all three fields at once means a record that is only partly
// filled when something throws can still be disposed.
TTokenRecord* NewRecord() {
    auto* record = static_cast<TTokenRecord*>(Malloc(sizeof(TTokenRecord), kAllocThrow));
    *record = TTokenRecord{nullptr, nullptr, 0};
    return record;
}

// Makes no type check: the caller must know that the value holds a token record. The result is
// null when the payload is 0.
TTokenRecord* RecordIn(const TSimpleValue* v) {
    return reinterpret_cast<TTokenRecord*>(v->payload);
}

// The index the object is stored under: 0 outside the cluster (a dead object included).
int32_t StoredIndex(IClusterObjects* cluster, CObject* object) {
    if (!CObject::TestZombie(object)) return 0;
    const int32_t index = cluster->ObjectPointerToIndex(object);
    if (index <= 0) return 0;
    // The field is a signed 16-bit number: a larger index would name another object.
    if (index > kMaxStoredIndex) ThrowError(kStatusBadCluster);
    return index;
}

// The part code is written only with an object inside the cluster.
const TValue* StoredPartCode(const TTokenRecord* record, int32_t index) {
    // For a dead or outside object, index 0 is written and the part code is dropped, so a reader
    // gets a token with neither object nor part code.
    return index > 0 && record ? record->partCode : nullptr;
}

// The length of items 2 to 5 of the stored form; -1 when the part code has no stored form.
// The part code is asked once, so that nested part codes cost no more than their depth.
int32_t StoredLength(const TSimpleValue* v, const TTokenRecord* record, int32_t index,
                     TFlattenBlock* b) {
    // A property token with an object in the cluster and a part code of 6 bytes gives 3 + 4 + 4 +
    // 6 = 17. The same token without a part code gives 7.
    int32_t length = kStoredHeadBytes;
    if (v->flags & kTokenProperty) length += kStoredTagBytes;
    if (const TValue* part = StoredPartCode(record, index)) {
        // The flags of the inner block stay 0, so a part code that is itself a token counts its
        // own length prefix as well.
        TFlattenBlock inner{};
        inner.value = const_cast<TValue*>(part);
        inner.context = b->context;
        inner.cluster = b->cluster;
        if (!part->Manager()(kOpFlattenSize, &inner)) return -1;
        length += kStoredTypeBytes + inner.result;
    }
    return length;
}

uint32_t FlattenSize(TFlattenBlock* b) {
    // An object is stored as an index into a cluster, so without a cluster there is nothing to
    // write and the operation is declined.
    if (!b->cluster) return kManagerNotHandled;
    const TTokenRecord* record = RecordIn(b->value);
    const int32_t index = record ? StoredIndex(b->cluster, record->object) : 0;
    const int32_t length = StoredLength(b->value, record, index, b);
    if (length < 0) return kManagerNotHandled;
    // The packed length in front is itself of variable size and is added last: it states the bytes
    // that follow it and does not count itself.
    b->result =
        length +
        ((b->flags & kFlattenNoLength) ? 0 : PackedUInt32Size(static_cast<uint32_t>(length)));
    return kManagerHandled;
}

uint32_t Flatten(TFlattenBlock* b) {
    if (!b->cluster) return kManagerNotHandled;
    TStream* s = b->stream;
    // Taken before the length prefix is written, so the result includes the prefix, as FlattenSize
    // does.
    const int32_t start = s->GetPos();
    const TTokenRecord* record = RecordIn(b->value);
    const int32_t index = record ? StoredIndex(b->cluster, record->object) : 0;
    if (!(b->flags & kFlattenNoLength))
        s->WritePackedUInt32(static_cast<uint32_t>(StoredLength(b->value, record, index, b)));
    // Only the high byte of the flags is stored; Unflatten shifts it back up by 8. It must come
    // first, because it tells the reader whether a property tag follows the index.
    s->WriteByte(static_cast<uint8_t>(b->value->flags >> 8));
    *s << static_cast<int16_t>(index);
    // Without a record a 0 is written in place of the tag: the flag byte has already announced
    // four bytes here.
    if (b->value->flags & kTokenProperty) *s << (record ? record->propertyTag : 0u);
    if (const TValue* part = StoredPartCode(record, index))
        part->Flatten(s, 0, b->context, b->cluster);
    b->result = s->GetPos() - start;
    return kManagerHandled;
}

uint32_t Unflatten(TFlattenBlock* b) {
    if (!b->cluster) return kManagerNotHandled;
    TStream* s = b->stream;
    // The length prefix is not read here. b->length must already be the number of bytes from the
    // flag byte on, and every later check measures what is left against this end.
    const int32_t end = s->GetPos() + b->length;
    if (b->length < kStoredHeadBytes) ThrowError(kStatusStreamPastEnd);
    TSimpleValue* v = b->value;
    const uint8_t tokenFlags = s->ReadByte();
    TTokenRecord* record = NewRecord();
    // The record is put into the value before anything else is read, so that what it holds stays
    // reachable from the value if a later step throws.
    v->payload = reinterpret_cast<uintptr_t>(record);
    // The flags must be restored before the object is held: kTokenRealUseCount chooses the kind of
    // hold here and the matching release in Dispose.
    v->flags = static_cast<uint16_t>((v->flags & ~kValueUserFlags) | (tokenFlags << 8));
    v->size = (v->flags & kTokenProperty) ? kPropertyTokenSize : kObjectTokenSize;
    int16_t index = 0;
    *s >> index;
    if (index != 0) {
        // Only objects of the cluster itself are stored by index.
        if (index < 0 || index > b->cluster->ObjectCount()) ThrowError(kStatusBadCluster);
        CObject* object = b->cluster->IndexToObject(index);
        Hold(object, v->flags & kTokenRealUseCount);
        record->object = object;
    }
    if (v->flags & kTokenProperty) {
        if (end - s->GetPos() < kStoredTagBytes) ThrowError(kStatusStreamPastEnd);
        *s >> record->propertyTag;
    }
    // No flag announces a part code; the bytes left over do. It begins with a four-byte type id,
    // so fewer than four bytes mean there is none. An object token of length 3 has 0 left, one of
    // length 13 has 10.
    if (end - s->GetPos() >= 4) {
        if (sPartCodeDepth >= kMaxPartCodeDepth) ThrowError(kStatusStreamPastEnd);
        // A guard object, so that the depth is also lowered when the nested read throws. Without
        // it, failed reads would add up until even a flat part code was refused.
        struct TDepth {
            TDepth() { ++sPartCodeDepth; }
            ~TDepth() { --sPartCodeDepth; }
        } depth;
        // The reference from `new` passes to the record only after the read has succeeded. Until
        // then the record does not know the part, so the catch block has to release it.
        auto* part = new TValue;
        try {
            part->Unflatten(s, 0, end - s->GetPos(), 0, b->context, b->cluster);
        } catch (...) {
            part->Release();
            throw;
        }
        record->partCode = part;
    }
    return kManagerHandled;
}

// Same object: the relation of the two parts.
uint16_t Relation(const TSimpleValue* first, const TSimpleValue* second) {
    const TTokenRecord* x = RecordIn(first);
    const TTokenRecord* y = RecordIn(second);
    if (!x || !y || x->object != y->object) return 0;
    const bool xProperty = first->flags & kTokenProperty;
    const bool yProperty = second->flags & kTokenProperty;
    uint16_t relation = 0;
    // Tags count only when both are property tokens; a property token never equals an object token
    // of the same object.
    if (xProperty == yProperty && (!xProperty || x->propertyTag == y->propertyTag)) {
        // Copies of a token share one part code, so comparing the pointers often settles it
        // without a call to Equal.
        if (x->partCode == y->partCode ||
            (x->partCode && y->partCode && x->partCode->Equal(*y->partCode)))
            relation = kCompareEqual;
    }
    if (relation != kCompareEqual && IsActor(x->object)) {
        // The first token is described by its part code and tag, the second is passed whole. If
        // the object refuses the request, the relation stays 0.
        TTokRelationParams params{x->partCode, xProperty ? x->propertyTag : 0,
                                  static_cast<const TToken*>(second), 0};
        if (SendTokenRequest(x->object, kTokRequestRelation, &params) >= 0)
            relation = params.relation;
    }
    return relation;
}

} // namespace

uint32_t TokenTypeManager(int32_t operation, void* block) {
    switch (operation) {
    case kOpKind:
        return kTypeToken;
    case kOpDispose: {
        auto* v = static_cast<TSimpleValue*>(block);
        TTokenRecord* record = RecordIn(v);
        // The payload is cleared and the fields are copied out before anything is released.
        // Releasing the part or the object can run other code, which must not find a freed record
        // in this value.
        v->payload = 0;
        // A value that does not own its data only forgets the record; the owner still has to free
        // it.
        if (record && !(v->flags & kValueDataNotOwned)) {
            CObject* object = record->object;
            TValue* part = record->partCode;
            Free(record);
            if (part) part->Release();
            Unhold(object, v->flags & kTokenRealUseCount);
        }
        return kManagerHandled;
    }
    case kOpCopy: {
        auto* v = static_cast<TSimpleValue*>(block);
        // On entry the value still points to the source's record. The payload is cleared first, so
        // that if NewRecord throws, the copy is left without a record instead of sharing one that
        // both would free.
        const TTokenRecord* source = RecordIn(v);
        v->payload = 0;
        v->flags &= ~kValueDataNotOwned;
        if (source) {
            TTokenRecord* own = NewRecord();
            *own = *source;
            // The copy gets its own record and its own hold of the same kind as the source. The
            // part code is not duplicated but shared by reference count.
            Hold(own->object, v->flags & kTokenRealUseCount);
            if (own->partCode) own->partCode->AddRef();
            v->payload = reinterpret_cast<uintptr_t>(own);
        }
        return kManagerHandled;
    }
    case kOpCompare:
    case kOpEqual: {
        auto* b = static_cast<TCompareBlock*>(block);
        // Typed tokens carry their own type id, so two values naming the same object under
        // different ids are not compared here.
        if (b->first->typeId != b->second->typeId) return kManagerNotHandled;
        const uint16_t relation = Relation(b->first, b->second);
        // For kOpEqual only the equal bit is kept. Any other relation the object reports therefore
        // reads as not equal.
        b->result = operation == kOpEqual ? (relation & kCompareEqual) : relation;
        return kManagerHandled;
    }
    case kOpFlattenSize:
        return FlattenSize(static_cast<TFlattenBlock*>(block));
    case kOpFlattenToStream:
        return Flatten(static_cast<TFlattenBlock*>(block));
    case kOpUnflattenFromStream:
        return Unflatten(static_cast<TFlattenBlock*>(block));
    default:
        return kManagerNotHandled;
    }
}

namespace {

TTypeRegistrator sTokenType(kTypeToken, &TokenTypeManager);

} // namespace

// ---- TToken: construction and setting ----

TToken::TToken(CObject* object, TValue* partCode) {
    SetToken(object, partCode);
}

TToken::TToken(CObject* object, uint32_t propertyTag, TValue* partCode) {
    SetToken(object, propertyTag, partCode);
}

TToken::TToken(uint32_t type, CObject* object, TValue* partCode) {
    SetToken(type, object, partCode);
}

TToken::TToken(uint32_t type, CObject* object, uint32_t propertyTag, TValue* partCode) {
    SetToken(type, object, propertyTag, partCode);
}

// The common path of the constructors and SetToken. It either refills the record this value
// already has or replaces whatever the value held by a new record. `property` is passed apart from
// the tag, so a property token with tag 0 is possible.
void TToken::Fill(uint32_t type, bool typed, CObject* object, bool property, uint32_t propertyTag,
                  TValue* partCode) {
    // Checked before anything changes, so a null object leaves the token as it was.
    if (!object) ThrowError(kStatusMissing);
    TTokenRecord* record = typeId == kTypeToken ? RecordIn(this) : nullptr;
    if (record) {
        // The record is reused: new holds first, so that the same object or part survives.
        const bool real = flags & kTokenRealUseCount;
        Hold(object, real);
        if (partCode) partCode->AddRef();
        CObject* oldObject = record->object;
        TValue* oldPart = record->partCode;
        record->object = object;
        record->partCode = partCode;
        if (oldPart) oldPart->Release();
        Unhold(oldObject, real);
    } else {
        record = NewRecord();
        // A new record starts with the hold that does not keep the object alive; callers who want
        // more call UseRealUseCount afterwards. The holds come before Dispose because the old
        // value may be the last holder of this object or part.
        object->ZombieHold();
        record->object = object;
        if (partCode) partCode->AddRef();
        record->partCode = partCode;
        try {
            // If Dispose throws, the record has not been put into the value yet, so the holds and
            // the memory are given back here.
            Dispose();
        } catch (...) {
            if (partCode) partCode->Release();
            CObject::ZombieFree(object);
            Free(record);
            throw;
        }
        // Only the storage bits survive. Flags left by the old value would otherwise be read as
        // token flags.
        flags &= kValueStorageBits;
        typeId = kTypeToken;
        manager = &TokenTypeManager;
        payload = reinterpret_cast<uintptr_t>(record);
    }
    record->propertyTag = property ? propertyTag : 0;
    size = property ? kPropertyTokenSize : kObjectTokenSize;
    if (property)
        flags |= kTokenProperty;
    else
        flags &= ~kTokenProperty;
    // Done last, since the content is a token record in either case. With another type id, IsToken
    // recognises the value by Kind(), and a later Fill does not reuse the record but allocates a
    // new one.
    if (typed) {
        typeId = type;
        manager = nullptr;
    }
}

void TToken::SetToken(CObject* object, TValue* partCode) {
    Fill(kTypeToken, false, object, false, 0, partCode);
}

void TToken::SetToken(uint32_t type, CObject* object, TValue* partCode) {
    Fill(type, true, object, false, 0, partCode);
}

void TToken::SetToken(CObject* object, uint32_t propertyTag, TValue* partCode) {
    Fill(kTypeToken, false, object, true, propertyTag, partCode);
}

void TToken::SetToken(uint32_t type, CObject* object, uint32_t propertyTag, TValue* partCode) {
    Fill(type, true, object, true, propertyTag, partCode);
}

// Works on three sorts of values: a token swaps its part code, a list passes the call on to each
// element, and an object reference is turned into a token first. Empty values and other kinds are
// left alone.
void TToken::SetPartCode(TValue* partCode) {
    if (IsEmpty()) return;
    if (IsToken(this)) {
        TTokenRecord* record = RecordIn(this);
        if (!record) return;
        // The new part is counted before the old one is released, so setting the part code the
        // token already has does not destroy it.
        if (partCode) partCode->AddRef();
        TValue* old = record->partCode;
        record->partCode = partCode;
        if (old) old->Release();
        return;
    }
    const uint32_t kind = Kind();
    if (kind == kKindList) {
        const int32_t count = TValueList::CountOf(this);
        // List positions start at 1. Each element fetched is released again, also when the nested
        // call throws.
        for (int32_t i = 1; i <= count; ++i) {
            TValue* element = static_cast<TValueList*>(static_cast<TValue*>(this))->NthElement(i);
            if (!element) continue;
            try {
                static_cast<TToken*>(element)->SetPartCode(partCode);
            } catch (...) {
                element->Release();
                throw;
            }
            element->Release();
        }
        return;
    }
    CObject* object = ObjectPayload();
    if (!object) return;
    if (kind == kTypeObject) {
        // A counted reference becomes a token that keeps its object alive.
        object->AddRef();
        try {
            Dispose();
            // The flag records that the token owns a counted reference, so that its disposal calls
            // Release and not ZombieFree.
            flags |= kTokenRealUseCount;
            TTokenRecord* record = NewRecord();
            record->object = object; // takes the reference taken above
            if (partCode) partCode->AddRef();
            record->partCode = partCode;
            typeId = kTypeToken;
            manager = &TokenTypeManager;
            size = kObjectTokenSize;
            payload = reinterpret_cast<uintptr_t>(record);
        } catch (...) {
            object->Release();
            throw;
        }
        return;
    }
    // Values of this storage level go through SetToken, so the token made from them does not keep
    // its object alive.
    if ((typeId & kTypeLevelMask) == 0x10) SetToken(object, partCode);
}

// Switches between the two kinds of hold. A value without a live record merely has its flag
// changed, since Hold and Unhold ignore null.
void TToken::UseRealUseCount(bool real) {
    const bool isReal = flags & kTokenRealUseCount;
    if (real == isReal) return;
    TTokenRecord* record = IsToken(this) ? RecordIn(this) : nullptr;
    CObject* object = record ? record->object : nullptr;
    // An object that has died already cannot be kept alive: a reference would revive its
    // remains and free them twice.
    if (object && !CObject::TestZombie(object)) return;
    if (real) {
        // The new hold is taken before the old one is given up, so the object is held throughout
        // the switch.
        Hold(object, true);
        Unhold(object, false);
        flags |= kTokenRealUseCount;
    } else {
        Hold(object, false);
        flags &= ~kTokenRealUseCount;
        // This Release may end the object's life. By then the weaker hold and the cleared flag are
        // in place, so the token is consistent if other code looks at it.
        Unhold(object, true);
    }
}

void TToken::AddTokenToList(CObject* object, TValue* partCode, bool allowDuplicate,
                            bool realUseCount) {
    // An empty value becomes a plain token rather than a list of one; only a later addition goes
    // through AddToList.
    if (IsEmpty()) {
        SetToken(object, partCode);
        if (realUseCount) UseRealUseCount(true);
        return;
    }
    TToken token(object, partCode);
    if (realUseCount) token.UseRealUseCount(true);
    AddToList(&token, false, allowDuplicate);
}

void TToken::ConvertToPropertyToken(uint32_t propertyTag) {
    if (IsTokenList(this)) {
        TTokenIterator each(this, kTokenIterateAsStored);
        for (TToken* element = nullptr; each.PlusPlus(&element);)
            element->ConvertToPropertyToken(propertyTag);
        return;
    }
    if (!IsToken(this)) return;
    // A property token is first resolved to the token of its piece, so the new tag applies to that
    // piece. This can replace the whole value, which is why the type, record and flag are looked
    // up again below.
    if (flags & kTokenProperty) GetPieceToken(this);
    TTokenRecord* record = IsToken(this) ? RecordIn(this) : nullptr;
    if (!record || (flags & kTokenProperty)) return;
    // Only the tag, size and flag change; object and part code stay.
    record->propertyTag = propertyTag;
    size = kPropertyTokenSize;
    flags |= kTokenProperty;
}

void TToken::SetPropertyTag(uint32_t propertyTag) {
    if (IsTokenList(this)) {
        TTokenIterator each(this, kTokenIterateAsStored);
        for (TToken* element = nullptr; each.PlusPlus(&element);)
            element->SetPropertyTag(propertyTag);
        return;
    }
    if (!IsToken(this)) return;
    if (!(flags & kTokenProperty)) {
        ConvertToPropertyToken(propertyTag);
        return;
    }
    // The old tag is simply overwritten. Unlike ConvertToPropertyToken, this does not ask the
    // object for the piece first.
    if (TTokenRecord* record = RecordIn(this)) record->propertyTag = propertyTag;
}

void TToken::FreeToken(TToken** token) {
    // The caller's pointer is cleared before the release, so code run by the release cannot reach
    // the token through it.
    TToken* t = *token;
    *token = nullptr;
    if (t) t->Release();
}

// ---- reading ----

bool TToken::IsToken(const TSimpleValue* value) {
    if (!value) return false;
    // The second test accepts typed tokens, whose type id differs but whose kind is still that of
    // a token.
    return value->typeId == kTypeToken || value->Kind() == kTypeToken;
}

bool TToken::IsTokenList(const TSimpleValue* value) {
    return value && value->Kind() == kKindList;
}

const TToken* TToken::Verify(const TSimpleValue* value) {
    // Null throws as well, because IsToken answers false for it.
    if (!IsToken(value)) ThrowError(kStatusNotAToken);
    return static_cast<const TToken*>(value);
}

TTokenRecord* TToken::RecordOf(const TSimpleValue* value) {
    return IsToken(value) ? RecordIn(value) : nullptr;
}

// The pointer as stored, which may be a dead object. Use operator* where the object is going to be
// called.
CObject* TToken::Object() const {
    const TTokenRecord* record = RecordOf(this);
    return record ? record->object : nullptr;
}

// Gives the live object or null. A list answers only if all its elements are tokens of one live
// object: A, A gives A, while A, B gives null, as does a list with one dead element.
CObject* TToken::operator*() const {
    if (IsEmpty()) return nullptr;
    if (IsToken(this)) return CObject::TestZombie(Object());
    if (!IsTokenList(this)) return nullptr;
    CObject* common = nullptr;
    TTokenIterator each(this, kTokenIterateAsStored);
    for (TToken* element = nullptr; each.PlusPlus(&element);) {
        CObject* object = IsToken(element) ? CObject::TestZombie(element->Object()) : nullptr;
        if (!object || (common && object != common)) return nullptr;
        common = object;
    }
    return common;
}

TValue* TToken::PartCode() const {
    const TTokenRecord* record = RecordOf(this);
    return record ? record->partCode : nullptr;
}

uint32_t TToken::Property() const {
    const TTokenRecord* record = RecordOf(this);
    // 0 can mean no property token or a property token whose tag is 0; only kTokenProperty tells
    // them apart.
    return record && (flags & kTokenProperty) ? record->propertyTag : 0;
}

// ---- pieces and targets ----

void TToken::GetPieceToken(TToken* destination) const {
    if (!(flags & kTokenProperty) || !IsToken(this)) {
        if (destination != this) destination->Set(const_cast<TToken*>(this), true);
        return;
    }
    // The first star follows `this`, the second is TToken::operator*, so a dead object arrives
    // here as null.
    CObject* object = **this;
    const uint32_t tag = Property();
    // The answer is collected in a local token because the destination may be this token, whose
    // tag and part code are needed until the request is over.
    TToken piece;
    if (object && object->IsA(tag)) {
        piece.SetToken(object, nullptr);
        destination->Set(&piece, false);
        return;
    }
    if (!IsActor(object)) ThrowError(kStatusNoPiece);
    TValue* part = PartCode();
    // Counted for the length of the request, since the object's code may change this token and
    // drop its part code.
    if (part) part->AddRef();
    TTokPieceParams params{part, tag, &piece};
    int32_t status;
    try {
        status = SendTokenRequest(object, kTokRequestPiece, &params);
    } catch (...) {
        if (part) part->Release();
        throw;
    }
    if (part) part->Release();
    // Only an object that does not know the request is read through GetProperty; any other failure
    // is thrown. The property then has to hold a token.
    if (status == kStatusTokenRequestUnsupported) {
        TValue value;
        const int32_t read = GetProperty(tag, &value, 0, false);
        if (read < 0) ThrowError(read);
        if (!IsToken(&value)) ThrowError(kStatusNoPiece);
        destination->Set(&value, false);
        return;
    }
    if (status < 0) ThrowError(status);
    destination->Set(&piece, false);
}

int32_t TToken::ApplyTargetTag(uint32_t tag, bool asElement, TToken* destination) {
    CObject* object = **this;
    // Without asElement nobody is asked: the tag is stored as the part code, in the destination if
    // there is one, else in this token.
    if (!asElement) {
        TToken* target = this;
        if (destination) {
            destination->Set(this, true);
            target = destination;
        }
        // The token keeps its part code: a counted value of its own.
        auto* elementTag = new TValue(kTypeElementTag, tag);
        try {
            target->SetPartCode(elementTag);
        } catch (...) {
            elementTag->Release();
            throw;
        }
        // SetPartCode has taken its own references, so the one from `new` is given up.
        elementTag->Release();
        return 0;
    }
    if (!destination) destination = this;
    if (object && object->IsA(tag)) {
        object->AddRef(); // the destination may be this token, the object's only holder
        try {
            destination->SetToken(object, nullptr);
        } catch (...) {
            object->Release();
            throw;
        }
        object->Release();
        return 0;
    }
    int32_t status;
    // Unlike GetPieceToken, failures come back as a status: exceptions are released and become
    // kStatusNoPiece, and an unsupported request does not fall back to reading the property.
    if (IsActor(object)) {
        TValue* part = PartCode();
        if (part) part->AddRef(); // the destination may be this token
        TTokPieceParams params{part, tag, destination};
        try {
            status = SendTokenRequest(object, kTokRequestPiece, &params);
        } catch (CException* e) {
            e->Release();
            status = kStatusNoPiece;
        }
        if (part) part->Release();
        if (status == kStatusTokenRequestUnsupported) status = kStatusNoPiece;
    } else {
        TValue value;
        try {
            status = GetProperty(tag, &value, 0, false);
        } catch (CException* e) {
            e->Release();
            status = kStatusNoPiece;
        }
        if (status >= 0) {
            const uint32_t type = value.typeId;
            const uint32_t storage = type & kTypeLevelMask;
            // The property may hold an object reference instead of a token. It is wrapped in a
            // token here, and for storage 0x00 the token also keeps the object alive.
            if ((type & 0x0F) == 2 && (storage == 0x00 || storage == 0x10)) {
                CObject* named = value.ObjectPayload();
                if (!named) return kStatusNoPiece;
                destination->SetToken(named, nullptr);
                if (storage == 0x00) destination->UseRealUseCount(true);
            } else {
                destination->Set(&value, false);
            }
            status = 0;
        }
    }
    // GetProperty answers kStatusRefused for an empty token; callers see that as having no piece.
    return status == kStatusRefused ? kStatusNoPiece : status;
}

void TToken::MakeInsertionPos(uint32_t position) {
    TValue* part = PartCode();
    if (part) part->AddRef(); // the answer may replace this token's part code
    // The token passes itself as the place for the answer, so a successful request changes this
    // token.
    TTokPositionParams params{part, Property(), position, this};
    int32_t status;
    try {
        status = SendTokenRequest(**this, kTokRequestInsertionPos, &params);
    } catch (...) {
        if (part) part->Release();
        throw;
    }
    if (part) part->Release();
    if (status < 0) ThrowError(status);
}

// The object argument is ignored. What is checked is that the token names a whole object: one with
// a part code throws.
void TToken::VerifyIsObj(CObject*) const {
    TSafeTokenPtr held(this);
    if (held.Get() && held.Get()->PartCode()) ThrowError(kStatusBadTokenPosition);
}

// ---- messages and properties ----

int32_t TToken::Message(TMessage* message, uint32_t tag) const {
    if (IsToken(this)) {
        CObject* object = **this;
        // A message to a dead object is dropped and 0 is returned; the registered handlers are not
        // tried.
        if (!object) return 0;
        // The message is addressed to the object this token names, also when an earlier
        // token of a list left its own object as the receiver.
        message->SetReceiver(object);
        return object->Message(message);
    }
    // Lists and all other values that are not tokens go to the registered handlers.
    return TNonObjTokenReg::Handle(this, message, tag);
}

namespace {

// The parameter handed to the object: the element tag when one is given, else the part code.
const TValue* PropertyParameter(const TToken* token, uint32_t elementTag, TValue* tagValue) {
    // tagValue belongs to the caller because the returned pointer may point to it and must outlive
    // this call.
    if (elementTag == 0) return token->PartCode();
    tagValue->Set(kTypeElementTag, elementTag);
    return tagValue;
}

// Calls `ask` for the object of a token or for each live object in a list. An empty value gives
// kStatusRefused, a dead object kStatusTokenObjectGone.
template <class Ask>
int32_t AskTokens(const TToken* token, uint32_t elementTag, Ask ask) {
    if (token->IsEmpty()) return kStatusRefused;
    TValue tagValue;
    if (TToken::IsToken(token)) {
        CObject* object = **token;
        if (!object) return kStatusTokenObjectGone;
        return ask(object, PropertyParameter(token, elementTag, &tagValue));
    }
    if (!TToken::IsTokenList(token)) return kStatusTokenObjectGone;
    // The highest status wins, starting from kStatusTokenObjectGone, which remains if no element
    // has a live object. The loop does not stop at a success, so SetProperty reaches every live
    // element and GetProperty may write `out` more than once.
    int32_t best = kStatusTokenObjectGone;
    TTokenIterator each(token, kTokenIteratePieces | kVListDescendLists);
    for (TToken* element = nullptr; each.PlusPlus(&element);) {
        CObject* object = **element;
        if (!object) continue;
        const int32_t status = ask(object, PropertyParameter(element, elementTag, &tagValue));
        if (status > best) best = status;
    }
    return best;
}

} // namespace

int32_t TToken::GetProperty(uint32_t propertyTag, TValue* out, uint32_t elementTag,
                            bool flag) const {
    return AskTokens(this, elementTag, [&](CObject* object, const TValue* parameter) {
        return object->HandleGetProp(propertyTag, out, parameter, flag);
    });
}

int32_t TToken::SetProperty(uint32_t propertyTag, const TValue* value, uint32_t elementTag) const {
    return AskTokens(this, elementTag, [&](CObject* object, const TValue* parameter) {
        return object->HandleSetProp(propertyTag, value, parameter);
    });
}

// ---- handlers of values that name no object ----

TNonObjTokenReg* TNonObjTokenReg::sNonObjTokenReg = nullptr;

// Each handler links itself in at the head, so the one registered last is asked first.
TNonObjTokenReg::TNonObjTokenReg(THandler handler_) : next(sNonObjTokenReg), handler(handler_) {
    sNonObjTokenReg = this;
}

TNonObjTokenReg::~TNonObjTokenReg() {
    // Walks the links rather than the entries, so removing the first entry needs no special case.
    for (TNonObjTokenReg** link = &sNonObjTokenReg; *link; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
}

// The first handler that answers anything but kStatusNotMyToken ends the search, even if its
// answer is an error. `next` is read after the call, so a handler that declines must not destroy
// its own registration.
int32_t TNonObjTokenReg::Handle(const TToken* token, TMessage* message, uint32_t tag) {
    for (TNonObjTokenReg* r = sNonObjTokenReg; r; r = r->next) {
        const int32_t status = r->handler(token, message, tag);
        if (status != kStatusNotMyToken) return status;
    }
    return kStatusNotHandled;
}

// ---- data exchange ----

namespace {
TTokenSetData sTokenSetData = nullptr;
} // namespace

TTokenSetData SetTokenDataExchange(TTokenSetData exchange) {
    // The previous function is returned so that the caller can put it back later; null removes the
    // exchange, and SetData then throws.
    TTokenSetData old = sTokenSetData;
    sTokenSetData = exchange;
    return old;
}

void TToken::SetData(TMessage* message, const TValue* data, int16_t mode,
                     const TValueList* accepted, TValueList* results) const {
    if (sTokenSetData == nullptr) ThrowError(kStatusTypeNotOffered);
    sTokenSetData(this, message, data, mode, accepted, results);
}
