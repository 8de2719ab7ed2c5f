/*
 * Keeps one collection value either inline, as a kind plus 32 bits, or as a pointer to a counted
 * object, and deep-copies values into such members. A held object is either an owned child,
 * detached when the member lets it go, or a plain reference. Reading, visiting and writing work on
 * the inline form directly, and Promote swaps it for a child object once an interface is wanted.
 * CopyValueInto chooses the form from the source's kind; for arrays and dictionaries it fills a
 * new container before attaching it, while a stack of TCopyGuard objects stops a tree that
 * contains itself from recursing forever.
 */
#include "core/collections/collection_member.h"

#include "core/collections/collection_array.h"
#include "core/collections/collection_dictionary.h"
#include "core/collections/collection_values.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"

#include "core/strings/str.h"

#include <cstring>
#include <vector>

namespace Sorvex {

namespace {

// Copies the bit pattern, not the numeric value: 1.0f becomes 0x3F800000, where a cast would give
// 1. memcpy is used because reading a float through an integer pointer is undefined behaviour.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float BitsFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Hands the new value's creation reference over for `iid`: the value is gone when it lacks it.
IVLUnknown* Answer(IVLUnknown* made, const TGUID& iid) {
    IVLUnknown* answer = made->AcquireInterface(iid);
    made->Release();
    return answer;
}

// A value object of an inline kind (1, 2, 3, 4, 6) holding the inline form `scalar`, with one
// reference; null for any other kind.
IVLUnknown* MakeScalarValue(int32_t kind, uint32_t scalar, TSimpleCollectionParent* parent) {
    switch (kind) {
    case kCollectionKindNull:
        return static_cast<ICollectionObject*>(new XSimpleCollectionNull(parent));
    case kCollectionKindBoolean:
        return static_cast<ICollectionBoolean*>(
            new XSimpleCollectionBoolean(parent, (scalar & 0xFF) != 0));
    case kCollectionKindInteger:
        return static_cast<ICollectionInteger*>(
            new XSimpleCollectionInteger(parent, static_cast<int32_t>(scalar)));
    case kCollectionKindNumber:
        return static_cast<ICollectionNumber*>(
            new XSimpleCollectionNumber(parent, BitsFloat(scalar)));
    case kCollectionKindName:
        return static_cast<ICollectionName*>(new XSimpleCollectionName(parent, scalar));
    default:
        return nullptr;
    }
}

} // namespace

// The inline kinds are tried first with zero bits, and a null from MakeScalarValue means the kind
// needs one of the object classes below. The result carries one reference for the caller; it is
// null for a kind in neither switch and for an object that lacks `iid`.
IVLUnknown* CreateObject(int32_t kind, const TGUID& iid, TSimpleCollectionParent* parent) {
    IVLUnknown* made = MakeScalarValue(kind, 0, parent); // false, 0, 0.0 or atom 0
    if (made) return Answer(made, iid);
    switch (kind) {
    case kCollectionKindDate:
        made = static_cast<ICollectionDate*>(
            new XSimpleCollectionDate(parent, kCollectionNoTime, 0.0));
        break;
    case kCollectionKindTextString:
        made =
            static_cast<ICollectionTextString*>(new XSimpleCollectionTextString(parent, nullptr));
        break;
    case kCollectionKindData:
        made = static_cast<ICollectionData*>(new XSimpleCollectionData(parent, nullptr, 0));
        break;
    case kCollectionKindArray:
        made = static_cast<IMutableArray*>(new XSimpleArray(parent));
        break;
    case kCollectionKindDictionary:
        made = static_cast<IMutableDictionary*>(new XSimpleDictionary(parent));
        break;
    default:
        return nullptr;
    }
    return Answer(made, iid);
}

// ---- member ----

void TCollectionMember::Clear() {
    // The fields are emptied before the old object is touched, because detaching or releasing it
    // can run other code that comes back to this member. Such code then finds an empty member
    // instead of a pointer about to die.
    IVLUnknown* old = object;
    const bool wasOwned = owned;
    object = nullptr;
    owned = false;
    kind = kMemberBuilding;
    scalar = 0;
    if (old) {
        // Detaching comes before Release, since Release may drop the last reference and destroy
        // the object. Someone else may also still hold it, so it has to be told that it left its
        // owner even when it lives on.
        if (wasOwned) DetachCollectionObject(old);
        old->Release();
    }
}

// An inline value answers with its stored kind. For a child or a reference the object itself is
// asked, so a reference to an array reports the array kind and not that it is a reference. An
// empty reference, or a target without ICollectionObject, reports kCollectionKindNotCollection.
int32_t TCollectionMember::ReportedKind() const {
    if (kind != kMemberReference && kind != kMemberChild) return kind;
    if (!object) return kCollectionKindNotCollection;
    TempRef<ICollectionObject> value;
    if (!value.AcquireFrom(object, IID_ICollectionObject)) return kCollectionKindNotCollection;
    return value->Kind();
}

// Like the other inline setters with a result, returns whether the member changed. Only an inline
// value of the same kind counts as equal: a child object holding true is replaced by inline true,
// and the result is true.
bool TCollectionMember::SetInlineBoolean(bool value) {
    const uint32_t stored = value ? 1 : 0;
    if (kind == kCollectionKindBoolean && (scalar & 0xFF) == stored) return false;
    Clear();
    kind = kCollectionKindBoolean;
    scalar = stored;
    return true;
}

bool TCollectionMember::SetInlineInteger(int32_t value) {
    if (kind == kCollectionKindInteger && static_cast<int32_t>(scalar) == value) return false;
    Clear();
    kind = kCollectionKindInteger;
    scalar = static_cast<uint32_t>(value);
    return true;
}

bool TCollectionMember::SetInlineNumber(float value) {
    // Compared as floats, not as bits. Storing -0.0 over 0.0 therefore counts as no change and
    // keeps the old sign, while a NaN never equals itself and is reported as a change each time.
    if (kind == kCollectionKindNumber && BitsFloat(scalar) == value) return false;
    Clear();
    kind = kCollectionKindNumber;
    scalar = FloatBits(value);
    return true;
}

bool TCollectionMember::SetInlineName(uint32_t atom) {
    if (kind == kCollectionKindName && scalar == atom) return false;
    Clear();
    kind = kCollectionKindName;
    scalar = atom;
    return true;
}

void TCollectionMember::SetInlineNull() {
    Clear();
    kind = kCollectionKindNull;
}

// Takes over the caller's reference without adding one, so the caller must not release it
// afterwards. A null child turns into an inline null, which keeps the rule that a member of kind
// kMemberChild has an object.
void TCollectionMember::SetChild(IVLUnknown* child) {
    Clear();
    if (!child) {
        kind = kCollectionKindNull;
        return;
    }
    object = child;
    kind = kMemberChild;
    owned = true;
}

void TCollectionMember::SetReference(IVLUnknown* target) {
    // The new reference is taken before Clear, because the target may be the object this member
    // already holds. In the other order Clear could release its last reference and leave `target`
    // dangling.
    if (target) target->AddRef();
    Clear();
    object = target;
    // `owned` stays false from Clear, so letting go of this target later releases it without
    // detaching it. A null target is stored too, as a reference without an object.
    kind = kMemberReference;
}

// The readers look at the inline form first and then ask an owned child for the matching
// interface. References are not followed: one that points at a boolean object still gives
// `byDefault`.
bool TCollectionMember::ReadBoolean(bool byDefault) const {
    if (kind == kCollectionKindBoolean) return (scalar & 0xFF) != 0;
    if (kind != kMemberChild || !object) return byDefault;
    TempRef<ICollectionBoolean> value;
    return value.AcquireFrom(object, IID_ICollectionBoolean) ? value->GetValue() : byDefault;
}

// There is no conversion from a number: a member holding 3.0 inline gives `byDefault`, not 3.
int32_t TCollectionMember::ReadInteger(int32_t byDefault) const {
    if (kind == kCollectionKindInteger) return static_cast<int32_t>(scalar);
    if (kind != kMemberChild || !object) return byDefault;
    TempRef<ICollectionInteger> value;
    return value.AcquireFrom(object, IID_ICollectionInteger) ? value->GetValue() : byDefault;
}

// Integers are accepted as numbers, both inline and as a child. A float has 24 bits of precision,
// so larger integers may be rounded: 16777217 reads as 16777216.
float TCollectionMember::ReadNumber(float byDefault) const {
    if (kind == kCollectionKindNumber) return BitsFloat(scalar);
    if (kind == kCollectionKindInteger) return static_cast<float>(static_cast<int32_t>(scalar));
    if (kind != kMemberChild || !object) return byDefault;
    TempRef<ICollectionNumber> number;
    if (number.AcquireFrom(object, IID_ICollectionNumber)) return number->GetValue();
    TempRef<ICollectionInteger> integer;
    if (integer.AcquireFrom(object, IID_ICollectionInteger))
        return static_cast<float>(integer->GetValue());
    return byDefault;
}

uint32_t TCollectionMember::ReadName(uint32_t byDefault) const {
    if (kind == kCollectionKindName) return scalar;
    if (kind != kMemberChild || !object) return byDefault;
    TempRef<ICollectionName> value;
    return value.AcquireFrom(object, IID_ICollectionName) ? value->GetValue() : byDefault;
}

// Replaces an inline value by an equal child object, so that callers asking again get the same
// object and not a fresh copy. Inline 5, for instance, becomes an integer object holding 5, owned
// by this member with `holder` as its parent. The change stays even when the object lacks `iid`
// and the result is null. A member that already has an object is only queried.
IVLUnknown* TCollectionMember::Promote(TSimpleCollectionParent* holder, const TGUID& iid) {
    IVLUnknown* made = object ? nullptr : MakeScalarValue(kind, scalar, holder);
    if (made) {
        // The new object was built from `kind` and `scalar` above, so they can be wiped now. Its
        // creation reference becomes the member's own, and AcquireInterface below adds the
        // caller's.
        Clear();
        object = made;
        kind = kMemberChild;
        owned = true;
    }
    return object ? object->AcquireInterface(iid) : nullptr;
}

// Passes the value to the visitor method for its form and returns the visitor's answer, or 0 when
// there is nothing to visit. No field is read after the visitor returns, since the call may have
// changed this member.
int32_t TCollectionMember::VisitWith(ICollectionVisitor* visitor, uint32_t key,
                                     bool transient) const {
    switch (kind) {
    case kMemberReference:
    case kMemberChild: {
        // The visitor may remove this very member: the object lives until the call is over.
        TempRef<IVLUnknown> held;
        held.Assign(object);
        return visitor->VisitObject(object, key, transient);
    }
    case kCollectionKindNull:
        return visitor->VisitNull();
    case kCollectionKindBoolean:
        return visitor->VisitBoolean((scalar & 0xFF) != 0, key, transient);
    case kCollectionKindInteger:
        return visitor->VisitInteger(static_cast<int32_t>(scalar), key, transient);
    case kCollectionKindNumber:
        return visitor->VisitNumber(BitsFloat(scalar), key, transient);
    case kCollectionKindName:
        return visitor->VisitName(scalar, key, transient);
    default:
        return 0;
    }
}

void TCollectionMember::SerializeTo(ICollectionFormatter* formatter) const {
    switch (kind) {
    case kMemberChild:
        formatter->WriteObject(object);
        break;
    case kCollectionKindNull:
        formatter->WriteNull();
        break;
    case kCollectionKindBoolean:
        formatter->WriteBoolean((scalar & 0xFF) != 0);
        break;
    case kCollectionKindInteger:
        formatter->WriteInteger(static_cast<int32_t>(scalar));
        break;
    case kCollectionKindNumber:
        formatter->WriteNumber(BitsFloat(scalar));
        break;
    case kCollectionKindName:
        formatter->WriteName(scalar);
        break;
    default: // references are not part of the written form
        break;
    }
}

// ---- deep copy ----

namespace {
// Head of a linked list whose nodes are the guards themselves, each pointing through `outer` to
// the one before it. Guards must end in reverse order of creation, which holding them as local
// variables ensures.
TCopyGuard* sCopying = nullptr; // the innermost copy in progress
} // namespace

TCopyGuard::TCopyGuard(IVLUnknown* object) : identity(nullptr), outer(sCopying) {
    // An object can have several interface pointers, but asking for IID_IVLUnknown gives the same
    // one each time, so that pointer serves as its identity. It is only compared, never called
    // through.
    if (IVLUnknown* unknown = object->AcquireInterface(IID_IVLUnknown)) {
        identity = unknown;
        unknown->Release(); // the caller holds the object for the guard's life
    }
    sCopying = this;
}

TCopyGuard::~TCopyGuard() {
    sCopying = outer;
}

bool TCopyGuard::IsBeingCopied(IVLUnknown* object) {
    if (!sCopying || !object) return false;
    IVLUnknown* unknown = object->AcquireInterface(IID_IVLUnknown);
    if (!unknown) return false;
    unknown->Release();
    // Walks from the innermost copy outwards, so a container is found at whatever depth its copy
    // began. One that is merely mentioned twice side by side is not on the list the second time
    // and is copied again.
    for (TCopyGuard* g = sCopying; g; g = g->outer)
        if (g->identity == unknown) return true;
    return false;
}

namespace {

template <class I>
TempRef<I> RequireKindInterface(IVLUnknown* value, const TGUID& iid) {
    // Used where Kind() has already promised the interface: an object that does not keep the
    // promise raises an exception instead of being copied as a default value.
    TempRef<I> found;
    if (!found.AcquireFrom(value, iid)) ThrowMissingInterface(iid);
    return found;
}

// A new child of the kind, as the member will own it (one reference).
IVLUnknown* NewChild(int32_t kind, TSimpleCollectionParent* holder) {
    return CreateObject(kind, IID_IVLUnknown, holder);
}

} // namespace

// Returns whether the member changed. Scalars compare with the inline value already there; the
// other forms are stored anew and report true even when equal. Source values are read before the
// member is cleared, so `value` may be the child this member currently owns.
bool CopyValueInto(TCollectionMember& member, IVLUnknown* value, TSimpleCollectionParent* holder) {
    if (!value) ThrowError(kStatusMissing);
    TempRef<ICollectionObject> object;
    if (!object.AcquireFrom(value, IID_ICollectionObject)) {
        // Something that is not a collection object cannot be copied by kind, so the member shares
        // it and adds a reference.
        member.SetReference(value);
        return true;
    }
    const int32_t kind = object->Kind();
    switch (kind) {
    case kCollectionKindNull:
        if (member.kind == kCollectionKindNull) return false;
        member.SetInlineNull();
        return true;
    case kCollectionKindBoolean:
        return member.SetInlineBoolean(
            RequireKindInterface<ICollectionBoolean>(value, IID_ICollectionBoolean)->GetValue());
    case kCollectionKindInteger:
        return member.SetInlineInteger(
            RequireKindInterface<ICollectionInteger>(value, IID_ICollectionInteger)->GetValue());
    case kCollectionKindNumber:
        return member.SetInlineNumber(
            RequireKindInterface<ICollectionNumber>(value, IID_ICollectionNumber)->GetValue());
    case kCollectionKindName:
        return member.SetInlineName(
            RequireKindInterface<ICollectionName>(value, IID_ICollectionName)->GetValue());
    // This kind is refused with an exception, raised before the member is touched.
    case kCollectionKindByteString:
        ThrowError(kStatusMissing);
    case kCollectionKindDate: {
        TempRef<ICollectionDate> source =
            RequireKindInterface<ICollectionDate>(value, IID_ICollectionDate);
        member.SetChild(static_cast<ICollectionDate*>(
            new XSimpleCollectionDate(holder, source->GetTime(), source->GetZone())));
        return true;
    }
    case kCollectionKindTextString: {
        TempRef<ICollectionTextString> source =
            RequireKindInterface<ICollectionTextString>(value, IID_ICollectionTextString);
        TempRef<CStr> text(source->AcquireText());
        member.SetChild(static_cast<ICollectionTextString*>(
            new XSimpleCollectionTextString(holder, text.Get())));
        return true;
    }
    case kCollectionKindData: {
        TempRef<ICollectionData> source =
            RequireKindInterface<ICollectionData>(value, IID_ICollectionData);
        uint32_t length = 0;
        const void* bytes = source->GetData(&length);
        // Without a buffer the length is forced to 0, so the new object is never told to take
        // bytes from a null pointer.
        member.SetChild(static_cast<ICollectionData*>(
            new XSimpleCollectionData(holder, bytes, bytes ? length : 0)));
        return true;
    }
    case kCollectionKindArray:
    case kCollectionKindDictionary: {
        // Tested before the guard below is set up, as the guard would otherwise make the value
        // find itself. For an array A that contains A, the outer call copies A, and the inner call
        // for the same A ends here with a reference to the source array, not to the copy.
        if (TCopyGuard::IsBeingCopied(value)) {
            // The tree refers to itself: the inner mention stays a reference.
            member.SetReference(value);
            return true;
        }
        TCopyGuard guard(value);
        // The new container is held locally while it is filled. If copying a member throws, it is
        // released, the guard leaves the list, and the target member keeps its old value.
        TempRef<IVLUnknown> child(NewChild(kind, holder));
        if (kind == kCollectionKindArray) {
            TempRef<IArray> source = RequireKindInterface<IArray>(value, IID_IArray);
            TempRef<IMutableArray> target(child.Get(), IID_IMutableArray);
            CopyArrayMembers(source.Get(), target.Get());
        } else {
            TempRef<IDictionary> source = RequireKindInterface<IDictionary>(value, IID_IDictionary);
            TempRef<IMutableDictionary> target(child.Get(), IID_IMutableDictionary);
            CopyDictionaryEntries(source.Get(), target.Get());
        }
        // Forget gives up the local reference without releasing it, and SetChild takes it over, so
        // the count stays balanced.
        member.SetChild(child.Forget());
        return true;
    }
    default: // a kind this family does not know: kept as the object it is
        member.SetReference(value);
        return true;
    }
}

// Appends after whatever the target already holds. The count is read once, so members added to the
// source during the loop are not visited. Scalars go across by value without an object being made
// here.
void CopyArrayMembers(IArray* source, IMutableArray* target) {
    const int32_t count = source->Count();
    for (int32_t i = 0; i < count; ++i) {
        switch (source->KindAt(i)) {
        case kCollectionKindNull: {
            // Kept, so that every later member stays at its index.
            TempRef<IVLUnknown> made(target->AppendNew(kCollectionKindNull, IID_IVLUnknown));
            break;
        }
        case kCollectionKindBoolean:
            target->AppendBoolean(source->GetBooleanAt(i, false));
            break;
        case kCollectionKindInteger:
            target->AppendInteger(source->GetIntegerAt(i, 0));
            break;
        case kCollectionKindNumber:
            target->AppendNumber(source->GetNumberAt(i, 0.0f));
            break;
        case kCollectionKindName:
            target->AppendName(source->GetNameAt(i, 0));
            break;
        case kCollectionKindDate: {
            // A date that cannot be acquired is still appended, as one without a time, so it keeps
            // its place in the order.
            TempRef<ICollectionDate> date(
                static_cast<ICollectionDate*>(source->AcquireAt(i, IID_ICollectionDate)));
            if (date)
                target->AppendDate(date->GetTime(), date->GetZone());
            else
                target->AppendDate(kCollectionNoTime, 0.0);
            break;
        }
        // Strings, data, containers and foreign objects go through AppendCopy as objects. Nested
        // containers are copied while the guard in CopyValueInto still lists the outer one.
        default: {
            TempRef<IVLUnknown> member(source->AcquireAt(i, IID_IVLUnknown));
            if (member) target->AppendCopy(member.Get());
            break;
        }
        }
    }
}

// Merges into the target: keys that the source lacks are not touched. Each entry's transient flag
// is read along with its kind and passed on with the value.
void CopyDictionaryEntries(IDictionary* source, IMutableDictionary* target) {
    const int32_t count = source->Count();
    if (count <= 0) return;
    std::vector<uint32_t> keys(static_cast<size_t>(count));
    // The keys are collected before any value is read, so the loop does not depend on the source's
    // order staying the same. Only the `got` keys actually delivered are used; the rest of the
    // vector is filler.
    const int32_t got = source->GetKeys(keys.data(), nullptr, count);
    for (int32_t i = 0; i < got; ++i) {
        const uint32_t key = keys[static_cast<size_t>(i)];
        bool transient = false;
        switch (source->KindFor(key, &transient)) {
        // A null entry is dropped, unlike in arrays, because leaving out a key shifts no other
        // entry. A key that has vanished since the list was taken ends here too.
        case kCollectionKindNone:
        case kCollectionKindNull:
            break;
        case kCollectionKindBoolean:
            target->SetBoolean(key, source->GetBoolean(key, false), transient);
            break;
        case kCollectionKindInteger:
            target->SetInteger(key, source->GetInteger(key, 0), transient);
            break;
        case kCollectionKindNumber:
            target->SetNumber(key, source->GetNumber(key, 0.0f), transient);
            break;
        case kCollectionKindName:
            target->SetName(key, source->GetName(key, 0), transient);
            break;
        case kCollectionKindDate: {
            TempRef<ICollectionDate> date(
                static_cast<ICollectionDate*>(source->AcquireFor(key, IID_ICollectionDate)));
            if (date)
                target->SetDate(key, date->GetTime(), date->GetZone(), transient);
            else
                target->SetDate(key, kCollectionNoTime, 0.0, transient);
            break;
        }
        default: {
            TempRef<IVLUnknown> member(source->AcquireFor(key, IID_IVLUnknown));
            if (member) target->SetCopy(key, member.Get(), transient);
            break;
        }
        }
    }
}

} // namespace Sorvex
