/*
 * Keeps an ordered, zero-based array of mixed members that can be read, changed, visited and
 * serialized. Appends go through the matching insert at the end; inserts check the index, build a
 * member and pass it to `InsertMember`, while setters work on the member in place. Members are
 * plain records whose references end through `Clear`, so each path must leave exactly one owner.
 * Changes are announced with `Changed` once the array is in its new state. Running visits are
 * registered in `visits` so that a removal can correct their positions.
 */
#include "core/collections/collection_array.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"

#include <algorithm>
#include <utility>

namespace Sorvex {

XSimpleArray::XSimpleArray(TSimpleCollectionParent* holder) : TSimpleCollectionBase(holder) {}

// The members are moved out first, so code that runs while they are released finds an empty array.
// Destroying the vector alone would not release what they hold.
XSimpleArray::~XSimpleArray() {
    std::vector<TCollectionMember> gone;
    gone.swap(members);
    for (TCollectionMember& member : gone)
        member.Clear();
}

IVLUnknown* XSimpleArray::AcquireInterface(const TGUID& iid) {
    if (iid == IID_ICollectionObject || iid == IID_IArray) {
        // The caller receives a reference of its own and must release it.
        AddRef();
        return static_cast<IArray*>(static_cast<IMutableArray*>(this));
    }
    return XBase::AcquireInterface(iid);
}

int32_t XSimpleArray::Kind() {
    return kCollectionKindArray;
}

IVLUnknown* XSimpleArray::AcquireContainer(const TGUID& iid) {
    return TSimpleCollectionBase::AcquireContainer(iid);
}

IVLUnknown* XSimpleArray::AcquireParent(const TGUID& iid) {
    return TSimpleCollectionBase::AcquireParent(iid);
}

int32_t XSimpleArray::Visit(ICollectionVisitor* visitor) {
    TempRef<IMutableArray> self; // the visitor may let go of the last other reference
    self.Assign(this);
    TRunningVisit visit{0};
    TVisitRegistration<TRunningVisit> registration(visits, &visit);
    // The size is read again on each pass because the visitor may change the array.
    while (visit.next < static_cast<int32_t>(members.size())) {
        const int32_t index = visit.next;
        // Advanced before the call so that `RemoveAt` can correct it. If the visitor removes
        // member 2 while seeing it, `next` goes from 3 back to 2, and the member that moved into
        // place 2 is seen next.
        visit.next = index + 1;
        if (members[static_cast<size_t>(index)].VisitWith(visitor, 0, false) == 1) return 1;
    }
    return 0;
}

void XSimpleArray::Serialize(ICollectionFormatter* formatter) {
    formatter->BeginArray();
    for (size_t i = 0; i < members.size(); ++i)
        members[i].SerializeTo(formatter);
    formatter->EndArray();
}

void XSimpleArray::CheckIndex(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(members.size()))
        ThrowError(kStatusCollectionBadIndex);
}

// Unlike `CheckIndex`, this accepts the count itself, which means the end; the appends rely on
// that.
void XSimpleArray::CheckInsertIndex(int32_t index) const {
    if (index < 0 || index > static_cast<int32_t>(members.size()))
        ThrowError(kStatusCollectionBadIndex);
}

// Takes over what the member holds, even on failure, so callers must not clear it after a throw.
// The index must already be checked.
void XSimpleArray::InsertMember(int32_t index, TCollectionMember member) {
    try {
        members.insert(members.begin() + index, member);
    } catch (...) {
        member.Clear();
        throw;
    }
    Changed();
}

// ---- reading ----

int32_t XSimpleArray::Count() {
    return static_cast<int32_t>(members.size());
}

int32_t XSimpleArray::KindAt(int32_t index) {
    CheckIndex(index);
    return members[static_cast<size_t>(index)].ReportedKind();
}

IVLUnknown* XSimpleArray::AcquireAt(int32_t index, const TGUID& iid) {
    CheckIndex(index);
    return members[static_cast<size_t>(index)].Promote(this, iid);
}

// `byDefault` does not cover a bad index: that throws here and in the other getters.
bool XSimpleArray::GetBooleanAt(int32_t index, bool byDefault) {
    CheckIndex(index);
    return members[static_cast<size_t>(index)].ReadBoolean(byDefault);
}

int32_t XSimpleArray::GetIntegerAt(int32_t index, int32_t byDefault) {
    CheckIndex(index);
    return members[static_cast<size_t>(index)].ReadInteger(byDefault);
}

float XSimpleArray::GetNumberAt(int32_t index, float byDefault) {
    CheckIndex(index);
    return members[static_cast<size_t>(index)].ReadNumber(byDefault);
}

uint32_t XSimpleArray::GetNameAt(int32_t index, uint32_t byDefault) {
    CheckIndex(index);
    return members[static_cast<size_t>(index)].ReadName(byDefault);
}

double XSimpleArray::GetDateAt(int32_t index, double byDefault) {
    CheckIndex(index);
    // `Promote` hands over a reference, which the holder releases on return. A member that gives
    // no date interface answers the default.
    TempRef<ICollectionDate> date(static_cast<ICollectionDate*>(
        members[static_cast<size_t>(index)].Promote(this, IID_ICollectionDate)));
    return date ? date->GetTime() : byDefault;
}

// ---- appending and inserting ----

void XSimpleArray::AppendObject(IVLUnknown* object) {
    InsertObjectAt(Count(), object);
}

void XSimpleArray::AppendBoolean(bool value) {
    InsertBooleanAt(Count(), value);
}

void XSimpleArray::AppendInteger(int32_t value) {
    InsertIntegerAt(Count(), value);
}

void XSimpleArray::AppendNumber(float value) {
    InsertNumberAt(Count(), value);
}

void XSimpleArray::AppendName(uint32_t atom) {
    InsertNameAt(Count(), atom);
}

void XSimpleArray::AppendDate(double time, double zone) {
    InsertDateAt(Count(), time, zone);
}

IVLUnknown* XSimpleArray::AppendNew(int32_t kind, const TGUID& iid) {
    return InsertNewAt(Count(), kind, iid);
}

void XSimpleArray::AppendCopy(IVLUnknown* value) {
    if (!value) ThrowError(kStatusMissing);
    TMemberHolder built;
    CopyValueInto(built.member, value, this);
    // The exchange empties the holder, so `InsertMember` becomes the sole owner and the copy is
    // not released twice.
    InsertMember(Count(), std::exchange(built.member, TCollectionMember{}));
}

void XSimpleArray::InsertObjectAt(int32_t index, IVLUnknown* object) {
    // Checked before the member is built, here and in the other inserts, so a bad index leaves
    // nothing to release.
    CheckInsertIndex(index);
    TCollectionMember member;
    member.SetReference(object);
    InsertMember(index, member);
}

void XSimpleArray::InsertBooleanAt(int32_t index, bool value) {
    CheckInsertIndex(index);
    TCollectionMember member;
    member.SetInlineBoolean(value);
    InsertMember(index, member);
}

void XSimpleArray::InsertIntegerAt(int32_t index, int32_t value) {
    CheckInsertIndex(index);
    TCollectionMember member;
    member.SetInlineInteger(value);
    InsertMember(index, member);
}

void XSimpleArray::InsertNumberAt(int32_t index, float value) {
    CheckInsertIndex(index);
    TCollectionMember member;
    member.SetInlineNumber(value);
    InsertMember(index, member);
}

void XSimpleArray::InsertDateAt(int32_t index, double time, double zone) {
    CheckInsertIndex(index);
    TCollectionMember member;
    // A date is stored as a child object with this array as its holder, not as an inline value.
    member.SetChild(static_cast<ICollectionDate*>(new XSimpleCollectionDate(this, time, zone)));
    InsertMember(index, member);
}

void XSimpleArray::InsertNameAt(int32_t index, uint32_t atom) {
    CheckInsertIndex(index);
    TCollectionMember member;
    member.SetInlineName(atom);
    InsertMember(index, member);
}

IVLUnknown* XSimpleArray::InsertNewAt(int32_t index, int32_t kind, const TGUID& iid) {
    CheckInsertIndex(index);
    TCollectionMember member;
    member.SetChild(CreateObject(kind, IID_IVLUnknown, this));
    // Taken before the insert, so the caller's reference does not depend on what happens to the
    // member afterwards. If the insert throws, `InsertMember` clears the member and this extra
    // reference is released below.
    IVLUnknown* answer = member.object ? member.object->AcquireInterface(iid) : nullptr;
    try {
        InsertMember(index, member);
    } catch (...) {
        if (answer) answer->Release();
        throw;
    }
    return answer;
}

// ---- setting ----

void XSimpleArray::SetBooleanAt(int32_t index, bool value) {
    CheckIndex(index);
    // The inline setters announce a change only when the member reports one.
    if (members[static_cast<size_t>(index)].SetInlineBoolean(value)) Changed();
}

void XSimpleArray::SetIntegerAt(int32_t index, int32_t value) {
    CheckIndex(index);
    if (members[static_cast<size_t>(index)].SetInlineInteger(value)) Changed();
}

void XSimpleArray::SetNumberAt(int32_t index, float value) {
    CheckIndex(index);
    if (members[static_cast<size_t>(index)].SetInlineNumber(value)) Changed();
}

void XSimpleArray::SetNameAt(int32_t index, uint32_t atom) {
    CheckIndex(index);
    if (members[static_cast<size_t>(index)].SetInlineName(atom)) Changed();
}

void XSimpleArray::SetDateAt(int32_t index, double time, double zone) {
    CheckIndex(index);
    TCollectionMember& member = members[static_cast<size_t>(index)];
    // An existing date with the same time and zone stays, so references to it remain current and
    // no change is announced.
    if (member.kind == kMemberChild && member.object) {
        TempRef<ICollectionDate> date;
        if (date.AcquireFrom(member.object, IID_ICollectionDate) && date->GetTime() == time &&
            date->GetZone() == zone)
            return;
    }
    // Made before the old member is touched: if creation throws, the array is as it was.
    IVLUnknown* made = static_cast<ICollectionDate*>(new XSimpleCollectionDate(this, time, zone));
    members[static_cast<size_t>(index)].SetChild(made);
    Changed();
}

IVLUnknown* XSimpleArray::SetNewAt(int32_t index, int32_t kind, const TGUID& iid) {
    CheckIndex(index);
    IVLUnknown* made = CreateObject(kind, IID_IVLUnknown, this);
    TCollectionMember& member = members[static_cast<size_t>(index)];
    member.SetChild(made);
    Changed();
    return member.object ? member.object->AcquireInterface(iid) : nullptr;
}

// `to` is a gap counted before the move, so the count is allowed. In a, b, c, d, `Move(0, 3)`
// gives b, c, a, d, with a at index 2; `Move(3, 1)` gives a, d, b, c.
bool XSimpleArray::Move(int32_t from, int32_t to) {
    CheckIndex(from);
    CheckInsertIndex(to);
    // The gaps on either side of the member are where it already stands.
    if (to == from || to == from + 1) return false;
    auto begin = members.begin();
    if (from < to)
        std::rotate(begin + from, begin + from + 1, begin + to);
    else
        std::rotate(begin + to, begin + from, begin + from + 1);
    Changed();
    return true;
}

bool XSimpleArray::Swap(int32_t i, int32_t j) {
    CheckIndex(i);
    CheckIndex(j);
    if (i == j) return false;
    std::swap(members[static_cast<size_t>(i)], members[static_cast<size_t>(j)]);
    Changed();
    return true;
}

void XSimpleArray::RemoveAt(int32_t index) {
    CheckIndex(index);
    TCollectionMember gone = members[static_cast<size_t>(index)];
    members.erase(members.begin() + index);
    // A visit past the removed place steps back by one, or it would skip a member; one whose next
    // index is at or before it needs no correction.
    for (TRunningVisit* visit : visits)
        if (visit->next > index) --visit->next;
    // Released only after the array and the visits agree again, since letting go of an object can
    // run other code.
    gone.Clear();
    Changed();
}

} // namespace Sorvex
