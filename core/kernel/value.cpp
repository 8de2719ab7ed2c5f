#include "core/kernel/value.h"

#include "core/kernel/exception.h"
#include "core/numeric/float_helpers.h"
#include "core/kernel/handle.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/object.h"
#include "core/kernel/stream.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/memory.h"
#include "core/kernel/value_list.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A conversion that keeps promoting without reaching its target gives up after this many steps.
constexpr int kMaxConversionSteps = 16;

bool IsCountedObjectType(uint32_t type) {
    return (type & 0xFF) == 0x42;
}

bool IsConversionException(CException* e) {
    return e->IsA(kCConversionExceptionClassTag);
}

uint16_t Mirrored(uint16_t code) {
    const uint16_t order = code & (kCompareLess | kCompareGreater);
    uint16_t out = static_cast<uint16_t>(code & ~order);
    if (order & kCompareLess) out |= kCompareGreater;
    if (order & kCompareGreater) out |= kCompareLess;
    return out;
}

} // namespace

// ---- type-id rules ----

bool IsInlineType(uint32_t type) {
    if (type & kTypeLevelMask) return true;
    return (type & kTypeStorageMask) != kTypeByReference && !(type & kTypeArrayBit);
}

bool HoldsObject(uint32_t type) {
    if ((type & 0x0F) != 2 || (type & kTypeArrayBit)) return false;
    const uint32_t level = type & kTypeLevelMask;
    if (level == 0x10) return true;
    return level == 0 && (type & kTypeStorageMask) == kTypeByReference;
}

int32_t InlineWidth(uint32_t type) {
    if (!IsInlineType(type)) return 0;
    if (type & kTypeLevelMask) return 4;
    switch (type & kTypeStorageMask) {
    case kTypeStored16:
        return 2;
    case kTypeStored8:
        return 1;
    default:
        return 4;
    }
}

// ---- TSimpleValue ----

void* TSimpleValue::operator new(size_t bytes) {
    return SiMalloc(static_cast<uint32_t>(bytes));
}

void TSimpleValue::operator delete(void* memory) {
    Free(memory);
}

void TSimpleValue::ClearData() {
    flags &= kValueStorageBits;
    size = 0;
    typeId = kTypeEmpty;
    manager = nullptr;
    payload = 0;
}

TTypeManager TSimpleValue::Manager() const {
    if (!manager) manager = TTypeRegistrator::LookupManager(typeId);
    return manager;
}

uint32_t TSimpleValue::Kind() const {
    uint32_t type = typeId;
    return Manager()(kOpKind, &type);
}

uint32_t TSimpleValue::RecordType() const {
    TListOpBlock block{};
    block.list = const_cast<TSimpleValue*>(this);
    return Manager()(kOpListRecordType, &block) ? block.result : 0;
}

void TSimpleValue::Set(uint32_t type, uintptr_t data) {
    flags = 0;
    typeId = type;
    manager = nullptr;
    size = static_cast<int16_t>((type & 0xF0) == 0x40 ? 0 : 4);
    payload = data;
}

void TSimpleValue::Set(CObject* object, uint32_t classTag) {
    if (!object) ThrowError(kStatusMissing);
    flags = 0;
    typeId = classTag ? classTag : object->ClassTag();
    // A class registered under an identifier of the structure kind (the template format list)
    // is held as a counted object all the same, never as four bytes of its address.
    if (!classTag && !IsCountedObjectType(typeId)) typeId = kTypeObject;
    manager = nullptr;
    size = 0;
    payload = reinterpret_cast<uintptr_t>(object);
    if (IsCountedObjectType(typeId))
        object->AddRef();
    else
        size = 4;
}

void TSimpleValue::Set(IVLUnknown* unknown) {
    if (!unknown) ThrowError(kStatusMissing);
    flags = 0;
    typeId = kTypeInterface;
    manager = nullptr;
    size = 0;
    payload = reinterpret_cast<uintptr_t>(unknown);
    unknown->AddRef();
}

void TSimpleValue::Dispose() {
    // A block or reference is released through its manager, found now when not cached yet.
    if (manager || !IsInlineType(typeId)) Manager()(kOpDispose, this);
    ClearData();
}

namespace {

// What a record held before DoSet filled it again: let go once the new content is in place, so
// that a source inside the old content (an element of a list it held, its own block) is read
// first.
class TFormerContent {
public:
    explicit TFormerContent(TSimpleValue* v) {
        old.flags = static_cast<uint16_t>(v->flags & ~kValueStorageBits);
        old.size = v->size;
        old.typeId = v->typeId;
        old.manager = v->manager;
        old.payload = v->payload;
    }
    ~TFormerContent() {
        if (!kept) old.Dispose();
    }
    TFormerContent(const TFormerContent&) = delete;
    TFormerContent& operator=(const TFormerContent&) = delete;
    // The new content took the old block over (it was handed in to be adopted).
    void Keep() { kept = true; }
    uintptr_t Payload() const { return old.payload; }

private:
    TSimpleValue old;
    bool kept = false;
};

} // namespace

void TSimpleValue::DoSet(uint32_t type, const void* data, int16_t length, bool adopt) {
    TFormerContent former(this);
    if (adopt && data && reinterpret_cast<uintptr_t>(data) == former.Payload()) former.Keep();
    typeId = type;
    manager = nullptr;
    if (IsInlineType(type)) {
        size = 4;
        payload = 0;
        if (data && length > 0) {
            const size_t n =
                static_cast<size_t>(length) < sizeof(payload) ? length : sizeof(payload);
            std::memcpy(&payload, data, n);
        }
        if (adopt && !(flags & kValueDataNotOwned)) Free(const_cast<void*>(data));
        return;
    }
    size = length;
    payload = reinterpret_cast<uintptr_t>(data);
    if (!adopt && data) {
        try {
            Manager()(kOpCopy, this);
        } catch (...) {
            payload = 0;
            ClearData();
            throw;
        }
    }
}

void TSimpleValue::DoSet(TSimpleValue* source, bool copy) {
    if (source == this) return;
    TFormerContent former(this);
    if (!source) {
        ClearData();
        return;
    }
    size = source->size;
    typeId = source->typeId;
    manager = source->manager;
    payload = source->payload;
    flags = static_cast<uint16_t>((flags & kValueStorageBits) | (source->flags & kValueUserFlags));
    if (copy) {
        if (manager || !IsInlineType(typeId)) {
            try {
                Manager()(kOpCopy, this);
            } catch (...) {
                payload = 0;
                ClearData();
                throw;
            }
        }
        return;
    }
    if ((source->flags & kValueDataNotOwned) && source->payload && !IsInlineType(typeId) &&
        size > 0 && (typeId & 0x0F) != 2 && (typeId & 0x0F) != 3) {
        void* own = SiMalloc(static_cast<uint32_t>(size));
        std::memcpy(own, reinterpret_cast<void*>(source->payload), size);
        payload = reinterpret_cast<uintptr_t>(own);
    }
    source->ClearData();
}

uint16_t TSimpleValue::Compare(const TSimpleValue& other, CObject* context) const {
    if (payload == other.payload && (typeId & ~kTypeArrayBit) == (other.typeId & ~kTypeArrayBit))
        return kCompareEqual;
    try {
        TCompareBlock block{this, &other, context, 0, 0};
        if (Manager()(kOpCompare, &block)) return block.result;
        block.result = 0;
        if (Manager()(kOpEqual, &block)) return block.result ? kCompareEqual : 0;
        if (typeId != other.typeId) {
            TCompareBlock swapped{&other, this, context, 0, 0};
            if (other.Manager()(kOpCompare, &swapped)) return Mirrored(swapped.result);
            swapped.result = 0;
            if (other.Manager()(kOpEqual, &swapped)) return swapped.result ? kCompareEqual : 0;
        }
    } catch (CException* e) {
        if (!IsConversionException(e)) throw;
        e->Release();
    }
    return 0;
}

bool TSimpleValue::Equal(const TSimpleValue& other, uint16_t compareFlags, CObject* context) const {
    if (payload == other.payload && (typeId & ~kTypeArrayBit) == (other.typeId & ~kTypeArrayBit))
        return true;
    try {
        TCompareBlock block{this, &other, context, compareFlags, 0};
        TCompareBlock swapped{&other, this, context, compareFlags, 0};
        const bool differ = typeId != other.typeId;
        if (Manager()(kOpEqual, &block)) return block.result != 0;
        if (differ && other.Manager()(kOpEqual, &swapped)) return swapped.result != 0;
        block.result = swapped.result = 0;
        if (Manager()(kOpCompare, &block)) return (block.result & kCompareEqual) != 0;
        if (differ && other.Manager()(kOpCompare, &swapped))
            return (swapped.result & kCompareEqual) != 0;
    } catch (CException* e) {
        if (!IsConversionException(e)) throw;
        e->Release();
    }
    return false;
}

int32_t TSimpleValue::AddRef() const {
    auto* self = const_cast<TSimpleValue*>(this);
    if (flags & kValueHeap) return static_cast<int32_t>(++self->countOrOwner);
    if (flags & kValueListElement) {
        auto* owner = reinterpret_cast<TSimpleValue*>(countOrOwner);
        ListElementUse(owner, this, +1);
        return owner->AddRef();
    }
    if (flags & kValueObjectMember)
        return reinterpret_cast<IVLUnknown*>(reinterpret_cast<char*>(self) - countOrOwner)
            ->AddRef();
    return 0;
}

int32_t TSimpleValue::Release() const {
    auto* self = const_cast<TSimpleValue*>(this);
    if (flags & kValueHeap) {
        const auto count = static_cast<intptr_t>(--self->countOrOwner);
        if (count <= 0) {
            self->Dispose();
            delete self;
            return 0;
        }
        return static_cast<int32_t>(count);
    }
    if (flags & kValueListElement) {
        auto* owner = reinterpret_cast<TSimpleValue*>(countOrOwner);
        ListElementUse(owner, this, -1);
        return owner->Release();
    }
    if (flags & kValueObjectMember)
        return reinterpret_cast<IVLUnknown*>(reinterpret_cast<char*>(self) - countOrOwner)
            ->Release();
    return 0;
}

// ---- flattening ----

int32_t TSimpleValue::FlattenSize(uint16_t flattenFlags, CObject* context,
                                  IClusterObjects* cluster) const {
    TFlattenBlock block{};
    block.value = const_cast<TSimpleValue*>(this);
    block.flags = flattenFlags;
    block.context = context;
    block.cluster = cluster;
    if (!Manager()(kOpFlattenSize, &block)) ThrowNotSupportedException();
    return block.result + ((flattenFlags & kFlattenNoType) ? 0 : 4);
}

bool TSimpleValue::CanBeFlattened(CObject* context, uint16_t flattenFlags,
                                  IClusterObjects* cluster) const {
    TFlattenBlock block{};
    block.value = const_cast<TSimpleValue*>(this);
    block.flags = flattenFlags;
    block.context = context;
    block.cluster = cluster;
    return Manager()(kOpFlattenSize, &block) != 0;
}

int32_t TSimpleValue::Flatten(TStream* stream, uint16_t flattenFlags, CObject* context,
                              IClusterObjects* cluster) const {
    // A value that cannot be written is refused before anything is written, so that the
    // stream never holds a type id without its data.
    if (!CanBeFlattened(context, flattenFlags, cluster)) ThrowNotSupportedException();
    const int32_t start = stream->GetPos();
    if (!(flattenFlags & kFlattenNoType)) *stream << typeId;
    TFlattenBlock block{};
    block.value = const_cast<TSimpleValue*>(this);
    block.stream = stream;
    block.flags = flattenFlags;
    block.context = context;
    block.cluster = cluster;
    Manager()(kOpFlattenToStream, &block);
    return stream->GetPos() - start;
}

namespace {

// Memory blocks hold flattened data in the machine's byte order.
constexpr bool kMachineHighByteFirst = std::endian::native == std::endian::big;

} // namespace

int32_t TSimpleValue::Flatten(THandle* handle, int32_t room, uint16_t flattenFlags,
                              CObject* context) const {
    if (room < ((flattenFlags & kFlattenNoType) ? 0 : 4)) return -1;
    if (!CanBeFlattened(context, flattenFlags)) ThrowNotSupportedException();
    if (FlattenSize(flattenFlags, context) > room) return -1;
    TPtrStream stream(handle->Lock(), room, true);
    stream.SetSex(kMachineHighByteFirst);
    const int32_t written = Flatten(&stream, flattenFlags, context);
    *handle += written;
    return written;
}

TStream& operator<<(TStream& stream, const TSimpleValue& value) {
    value.Flatten(&stream, 0);
    return stream;
}

void TValue::Unflatten(TStream* stream, uint32_t type, int32_t length, uint16_t flattenFlags,
                       CObject* context, IClusterObjects* cluster) {
    Dispose();
    if (!(flattenFlags & kFlattenNoType)) {
        *stream >> type;
        length -= 4;
    }
    if (flattenFlags == 0 && type == kTypeCStr && stream->BytesAvailable(1)) {
        uint8_t first = 0;
        stream->Read(1, &first);
        if (first == 0) {
            UnflattenStringForm(stream, length - 1);
            return;
        }
        stream->SetPos(-1, 1);
    }
    if (!(flattenFlags & kFlattenNoLength)) {
        const uint32_t packed = stream->ReadPackedUInt32();
        length = packed > 0x7FFFFFFF ? -1 : static_cast<int32_t>(packed);
    }
    // The length must lie within what the stream really holds before anything is allocated.
    if (length < 0 || !stream->BytesAvailable(length)) ThrowError(kStatusStreamPastEnd);
    const int32_t start = stream->GetPos();
    typeId = type;
    manager = nullptr;
    TFlattenBlock block{};
    block.value = this;
    block.stream = stream;
    block.flags = flattenFlags;
    block.length = length;
    block.context = context;
    block.cluster = cluster;
    try {
        if (!Manager()(kOpUnflattenFromStream, &block)) ThrowNotSupportedException();
        // Each value's data ends exactly where its length says.
        if (stream->GetPos() != start + length) ThrowError(kStatusStreamPastEnd);
    } catch (...) {
        Dispose();
        // A value refused (its type unknown, its data of another size) still ends where its
        // length says, so that a reader of several values can step over it.
        try {
            stream->SetPos(start + length);
        } catch (CException* e) {
            e->Release(); // the stream stays where the value left it
        }
        throw;
    }
}

void TValue::Unflatten(THandle* handle, uint32_t type, int32_t length, uint16_t flattenFlags,
                       CObject* context) {
    Dispose();
    if (length < 0) ThrowError(kStatusStreamPastEnd);
    // Read through a stream over exactly the bytes given, so that nothing reads past them.
    TPtrStream stream(static_cast<const void*>(handle->Lock()), length);
    stream.SetSex(kMachineHighByteFirst);
    Unflatten(&stream, type, length, flattenFlags, context);
    *handle += stream.GetPos();
}

TStream& operator>>(TStream& stream, TValue& value) {
    value.Unflatten(&stream, 0, 0, 0);
    return stream;
}

// ---- TValue ----

TValue::TValue() {
    flags = kValueHeap;
    countOrOwner = 1;
}

TValue::TValue(uint32_t type, uintptr_t data) : TValue() {
    Set(type, data);
}

TValue::TValue(uint32_t type, const void* data, int16_t length, bool adopt) : TValue() {
    DoSet(type, data, length, adopt);
}

TValue::TValue(CObject* object, uint32_t classTag) : TValue() {
    Set(object, classTag);
}

TValue::TValue(IVLUnknown* unknown) : TValue() {
    Set(unknown);
}

TValue::TValue(const TValue& other) : TValue() {
    DoSet(const_cast<TValue*>(&other), true);
}

TValue::TValue(TStream& stream) : TValue() {
    stream >> *this;
}

TValue& TValue::operator=(const TValue& other) {
    if (this != &other) Set(const_cast<TValue*>(&other), true);
    return *this;
}

TValue::~TValue() {
    if (manager || !IsInlineType(typeId)) Manager()(kOpDispose, this);
}

void TValue::FreeValue(TValue** slot) {
    TValue* v = *slot;
    *slot = nullptr;
    if (v) v->Release();
}

void TValue::FreeObject(CObject** slot) {
    CObject* o = *slot;
    *slot = nullptr;
    if (o) o->Release();
}

void TValue::Set(uint32_t type, uintptr_t data) {
    const uint16_t storage = flags & kValueStorageBits;
    Dispose();
    TSimpleValue::Set(type, data);
    flags = storage;
}

void TValue::Set(uint32_t type, const void* data, int16_t length, bool adopt) {
    Dispose();
    flags &= kValueStorageBits;
    DoSet(type, data, length, adopt);
}

void TValue::Set(CObject* object, uint32_t classTag) {
    if (!object) ThrowError(kStatusMissing);
    const uint16_t storage = flags & kValueStorageBits;
    object->AddRef(); // the value may hold this very object
    Dispose();
    TSimpleValue::Set(object, classTag);
    flags = storage;
    object->Release();
}

void TValue::Set(IVLUnknown* unknown) {
    if (!unknown) ThrowError(kStatusMissing);
    const uint16_t storage = flags & kValueStorageBits;
    unknown->AddRef();
    Dispose();
    TSimpleValue::Set(unknown);
    flags = storage;
    unknown->Release();
}

void TValue::Set(TSimpleValue* source, bool copy) {
    if (source == this) return;
    if (source && TValueList::Holds(this, source)) {
        // An element of this very list: take it out before the list goes.
        TValue taken;
        taken.DoSet(source, copy);
        Dispose();
        DoSet(&taken, false);
        return;
    }
    Dispose();
    DoSet(source, copy);
}

void TValue::Set(int encoding, va_list* cursor) {
    Dispose();
    ReadEncodedElement(this, encoding, cursor);
}

bool TValue::IsSingleValue() const {
    if (Kind() != kKindList) return true;
    return TValueList::CountOf(this) == 1;
}

IVLUnknown* TValue::AcquireInterface(const TGUID& iid) const {
    if (!payload) return nullptr;
    if (typeId == kTypeInterface)
        return reinterpret_cast<IVLUnknown*>(payload)->AcquireInterface(iid);
    if (HoldsObject(typeId)) return reinterpret_cast<CObject*>(payload)->AcquireInterface(iid);
    return nullptr;
}

CObject* TValue::ObjectPayload() const {
    if (HoldsObject(typeId)) return reinterpret_cast<CObject*>(payload);
    return nullptr;
}

namespace {

// Reads the payload of the exactly typed value, else of its conversion.
template <class Read>
auto ReadAs(const TValue* value, uint32_t type, Read read) {
    if (value->typeId == type) return read(value);
    TValue* converted = value->Convert(type);
    try {
        auto answer = read(converted);
        converted->Release();
        return answer;
    } catch (...) {
        converted->Release();
        throw;
    }
}

int32_t ReadInt32As(const TValue* value, uint32_t type) {
    return ReadAs(value, type, [](const TValue* v) {
        return static_cast<int32_t>(static_cast<uint32_t>(v->payload));
    });
}

} // namespace

bool TValue::GetBoolean() const {
    return ReadAs(this, kTypeBoolean, [](const TValue* v) { return (v->payload & 0xFF) != 0; });
}

int16_t TValue::GetInt16() const {
    return ReadAs(this, kTypeInt16,
                  [](const TValue* v) { return static_cast<int16_t>(v->payload & 0xFFFF); });
}

int32_t TValue::GetInt32() const {
    return ReadInt32As(this, kTypeInt32);
}

int32_t TValue::GetIndex() const {
    return ReadInt32As(this, kTypeIndex);
}

int32_t TValue::GetFixed() const {
    return ReadInt32As(this, kTypeFixed);
}

int32_t TValue::GetEnumeration() const {
    return ReadInt32As(this, kTypeEnumeration);
}

uint32_t TValue::GetTag() const {
    return ReadAs(this, kTypeTag,
                  [](const TValue* v) { return static_cast<uint32_t>(v->payload); });
}

double TValue::GetDouble() const {
    return ReadAs(this, kTypeDouble, [](const TValue* v) {
        double d = 0;
        if (v->payload && v->size >= static_cast<int16_t>(sizeof d))
            std::memcpy(&d, reinterpret_cast<const void*>(v->payload), sizeof d);
        return d;
    });
}

CObject* TValue::AcquireObject(uint32_t classTag) const {
    CObject* object = ObjectPayload();
    if (typeId == classTag || (object && object->IsA(classTag))) {
        if (object) object->AddRef();
        return object;
    }
    TValue* converted = Convert(classTag);
    CObject* answer = converted->ObjectPayload();
    if (answer) answer->AddRef();
    converted->Release();
    return answer;
}

int32_t TValue::SetFlag(uint16_t* flagWord, uint16_t bit) const {
    const bool want = GetBoolean();
    const bool has = (*flagWord & bit) != 0;
    if (want == has) return 0;
    *flagWord ^= bit;
    return kStatusFlagChanged;
}

int32_t TValue::SetFlagInvers(uint16_t* flagWord, uint16_t bit) const {
    const bool want = !GetBoolean();
    const bool has = (*flagWord & bit) != 0;
    if (want == has) return 0;
    *flagWord ^= bit;
    return kStatusFlagChanged;
}

void TValue::ChangeBy(const TValue* amount) {
    TChangeBlock block{this, amount};
    if (!Manager()(kOpChangeBy, &block)) ThrowError(kStatusNoChangeBy);
}

// ---- conversion ----

TValue* TValue::Promote(uint32_t target, CObject* context, uint16_t convertFlags) const {
    if (target == (typeId & ~kTypeArrayBit)) {
        AddRef();
        return const_cast<TValue*>(this);
    }
    auto* made = new TValue;
    TConvertBlock block{this, made, target, context, convertFlags};
    uint32_t answer;
    try {
        answer = Manager()(kOpPromote, &block);
    } catch (...) {
        made->Release();
        throw;
    }
    if (answer == kManagerHandled) return made;
    made->Release();
    if (answer == kManagerSourceServes || target == kTypePromoted) {
        AddRef();
        return const_cast<TValue*>(this);
    }
    return nullptr;
}

TValue* TValue::Convert(uint32_t target, CObject* context, uint16_t convertFlags) const {
    auto* self = const_cast<TValue*>(this);
    if (target == typeId) {
        AddRef();
        return self;
    }
    if (target == kTypePromoted) return Promote(kTypePromoted, nullptr, 0);
    if (HoldsObject(target) && HoldsObject(typeId)) {
        const uint32_t wanted = target & ~kTypeLevelMask;
        bool serves;
        if (payload)
            serves = reinterpret_cast<CObject*>(payload)->IsA(wanted);
        else
            serves =
                IsA(TStruct::FindClassInfo(typeId & ~(kTypeLevelMask | kTypeArrayBit)), wanted);
        if (serves) {
            AddRef();
            return self;
        }
    }
    // Each pass: a registered converter, the source's conversion, the target's construction,
    // else one promotion step and another pass with the promoted value.
    const TValue* source = this;
    uint32_t lookupType = typeId & ~kTypeArrayBit;
    TValue* destination = nullptr;
    try {
        for (int step = 0;; ++step) {
            destination = new TValue;
            if (TConverterFn converter = TConverterRegistrator::Lookup(lookupType, target)) {
                converter(source, destination, target);
                break;
            }
            TConvertBlock block{source, destination, target, context, convertFlags};
            const uint32_t answer = source->Manager()(kOpConvertTo, &block);
            if (answer == kManagerHandled) break;
            if (answer == kManagerSourceServes) {
                destination->Release();
                destination = nullptr;
                if (source == this) AddRef();
                return const_cast<TValue*>(source); // a promoted source is already ours
            }
            if (TTypeRegistrator::LookupManager(target)(kOpConvertFrom, &block)) break;
            block.target = 0;
            if (step >= kMaxConversionSteps || !source->Manager()(kOpPromote, &block))
                ThrowConversionException(source->typeId, target);
            if (destination->typeId == target) break;
            if (source != this) source->Release();
            source = destination;
            destination = nullptr;
            lookupType = source->typeId;
        }
    } catch (...) {
        if (destination && destination != source) destination->Release();
        if (source != this) source->Release();
        throw;
    }
    if (source != this) source->Release();
    return destination;
}

TValue* TValue::ConvertToSingle() {
    if (Kind() == kKindList && typeId == kTypeValueList) TValueList::ReplaceByFirst(this);
    return this;
}
