// One member of a collection array or dictionary, and the operations both share: making a
// value by kind, reading members by the typed getters' rule, promoting inline members to
// objects, walking, writing and deep copying.
#pragma once

#include "core/collections/collection_interfaces.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Sorvex {

class TSimpleCollectionParent;

// Member kinds besides the inline scalar kinds 1, 2, 3, 4 and 6.
constexpr int16_t kMemberBuilding = 0;   // only while a member is being built
constexpr int16_t kMemberReference = -1; // an object held by reference, not owned
constexpr int16_t kMemberChild = -2;     // a child object, owned

// Makes a new value of the kind with the given holder and answers it asked for `iid` (null
// when it lacks `iid` or the kind makes nothing: 7 and anything outside 1 to 11).
IVLUnknown* CreateObject(int32_t kind, const TGUID& iid, TSimpleCollectionParent* parent);

// The stored form of one array element or dictionary value.
struct TCollectionMember {
    uint32_t scalar = 0;          // inline boolean (low byte), integer, float bits or atom
    IVLUnknown* object = nullptr; // counted, or null
    int16_t kind = kMemberBuilding;
    bool owned = false; // the member made or took over the object as its child

    // Lets go of the object (clearing an owned child's holder link first) and empties the
    // member (kind 0).
    void Clear();

    // The kind as KindAt answers it.
    int32_t ReportedKind() const;

    // Inline setters: false when the member already holds that kind and an equal value.
    bool SetInlineBoolean(bool value);
    bool SetInlineInteger(int32_t value);
    bool SetInlineNumber(float value);
    bool SetInlineName(uint32_t atom);
    void SetInlineNull();
    // Takes over the creation reference of a new child (null makes an inline null).
    void SetChild(IVLUnknown* child);
    // Holds `object` by reference (counted when not null).
    void SetReference(IVLUnknown* object);

    // The typed getters' reading rule.
    bool ReadBoolean(bool byDefault) const;
    int32_t ReadInteger(int32_t byDefault) const;
    float ReadNumber(float byDefault) const;
    uint32_t ReadName(uint32_t byDefault) const;

    // Turns an inline null, boolean, integer, number or name into a child value object with
    // the holder (null under a transient entry), then answers the object asked for `iid`.
    IVLUnknown* Promote(TSimpleCollectionParent* holder, const TGUID& iid);

    // Calls the visitor's operation for the member; answers what it answered.
    int32_t VisitWith(ICollectionVisitor* visitor, uint32_t key, bool transient) const;
    // Writes the member (object references are left out).
    void SerializeTo(ICollectionFormatter* formatter) const;
};

// A member that lets go of what it holds whatever happens, unless it was handed on.
struct TMemberHolder {
    TCollectionMember member;
    ~TMemberHolder() { member.Clear(); }
};

// Registers a running walk in its collection's list for its life (also when the visitor
// throws), so that removals during the walk can keep it on the right member.
template <class TVisit>
class TVisitRegistration {
public:
    TVisitRegistration(std::vector<TVisit*>& list, TVisit* visit) : visits(list), mine(visit) {
        visits.push_back(mine);
    }
    TVisitRegistration(const TVisitRegistration&) = delete;
    TVisitRegistration& operator=(const TVisitRegistration&) = delete;
    ~TVisitRegistration() {
        auto found = std::find(visits.begin(), visits.end(), mine);
        if (found != visits.end()) visits.erase(found);
    }

private:
    std::vector<TVisit*>& visits;
    TVisit* mine;
};

// Deep copies keep every member's value, dates with their zone, and null members of arrays
// (so that members keep their indexes); null dictionary entries are left out. A copy fills a new
// array or dictionary from the source's members; an object already being copied further up (a tree
// that refers to itself) is not copied again but held by reference, so that copying always ends.
void CopyArrayMembers(IArray* source, IMutableArray* target);
void CopyDictionaryEntries(IDictionary* source, IMutableDictionary* target);

// Makes `member` a deep copy of `value`, with `holder` for new child objects; answers false
// when an inline member already held the equal value. A null value throws 0x80041018, a value
// of kind 7 too; a scalar kind without its interface throws the missing interface.
bool CopyValueInto(TCollectionMember& member, IVLUnknown* value, TSimpleCollectionParent* holder);

// Marks `object` as being copied for the life of the guard.
class TCopyGuard {
public:
    explicit TCopyGuard(IVLUnknown* object);
    TCopyGuard(const TCopyGuard&) = delete;
    TCopyGuard& operator=(const TCopyGuard&) = delete;
    ~TCopyGuard();
    // True while `object` is being copied.
    static bool IsBeingCopied(IVLUnknown* object);

private:
    IVLUnknown* identity; // the object's IVLUnknown, without a reference
    TCopyGuard* outer;
};

} // namespace Sorvex
