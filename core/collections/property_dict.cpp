// Property dictionaries, their filter groups and filter registrations.
#include "core/collections/property_dict.h"

#include "core/collections/default_value.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/fixed_list.h"
#include "core/kernel/handle.h"
#include "core/lists/list.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/token.h"

#include <cstring>

// The descriptor hands RegisterClass to the class system as a callback, so the method, field and
// maker become known when that callback runs.
TClass CPropertyDict::sClass(kCPropertyDictClassTag, kCUDictClassTag, 0,
                             &CPropertyDict::RegisterClass);

namespace {

constexpr uint32_t kHandedOutElement = 0x10; // a parameter that receives the element itself

CObject* MakePropertyDict(const RItem& item, TClassInstanceSize size) {
    return new CPropertyDict(item, size);
}

// The receiver is cast unchecked, so the method may be registered for this class and classes
// derived from it. The status passes through uint32_t so that a negative one, such as 0x8003C038,
// is not sign-extended when uintptr_t has 64 bits.
uintptr_t SetDataHandler(CObject* receiver, TValue* token, TValue* value) {
    auto* dict = static_cast<CPropertyDict*>(receiver);
    return static_cast<uint32_t>(dict->SetData(nullptr, token, value));
}

bool NotEmpty(const TValue* v) {
    return v && !v->IsEmpty();
}

} // namespace

// ---- filters ----

TPropDictFilterGroup::TPropDictFilterGroup() : TDoubleLinked(true) {}

// Walks the circular list from the head's successor until it is back at the head. With three
// filters that would answer refused, 0 and refused, the second ends the walk and the third is not
// called.
int32_t TPropDictFilterGroup::CallFilter(CPropertyDict* dict, int operation, uint32_t tag,
                                         TValue* value, const TValue* parameter, bool flag) const {
    if (IsAlone()) return kStatusRefused;
    // The link is read after the callback returns, so a filter has to leave its own registration
    // linked and alive during the call.
    for (TDoubleLinked* n = next; n != this; n = n->next) {
        const auto* reg = static_cast<const TPropDictFilterReg*>(n);
        const int32_t r = reg->callback(dict, operation, tag, value, parameter, flag, reg->userData,
                                        reg->userData2);
        if (r != kStatusRefused) return r;
    }
    return kStatusRefused;
}

void TPropDictFilterGroup::Attach(CPropertyDict* dict) const {
    if (IsAlone()) return;
    for (TDoubleLinked* n = next; n != this; n = n->next) {
        const auto* reg = static_cast<const TPropDictFilterReg*>(n);
        // There is no property to name here, so the tag argument carries the registration's own
        // userData. Answers are ignored: one filter cannot keep the others from being told.
        reg->callback(dict, kFilterAttached, reg->userData, nullptr, nullptr, false, reg->userData,
                      reg->userData2);
    }
}

TPropDictFilterReg::TPropDictFilterReg(TPropDictFilter callback, uint32_t userData,
                                       uint32_t userData2, TPropDictFilterGroup* group)
    : callback(callback), userData(userData), userData2(userData2) {
    if (group) AddBehindWithInit(group);
}

// ---- the dictionary ----

void CPropertyDict::RegisterClass() {
    // The method index from this call is needed for both parameters, and the class index below for
    // the field, so the registrations depend on this order.
    const int32_t at = RegisterMethod(&sClass, kMsgSetData, &SetDataHandler);
    AddParameter(&sClass, at, kElemDirectObject, kHandedOutElement, 0, sizeof(void*), 0);
    AddParameter(&sClass, at, kElemSetDataValue, kHandedOutElement, 0, sizeof(void*), 0);
    const int32_t index =
        gClassList->RegisterClass(&sClass, 0, sizeof(CPropertyDict), &MakePropertyDict);
    // The flags are the one field registered here. The group pointers are not, so a dictionary
    // made from an item starts with both null until SetDefaults and SetFilters are called.
    gClassList->AddField(index, kFieldPropertyDictFlags, kTypeUInt16, 0,
                         VL_FIELD_OFFSET(CPropertyDict, dictFlags));
}

CPropertyDict::CPropertyDict(const CObject* owner, bool open, int listArg)
    : CUDict(owner, kTypeFlattenedValue, 0, listArg) {
    if (open) dictFlags |= kPropertyDictOpen;
}

CPropertyDict::CPropertyDict(const RItem& item, TClassInstanceSize size) : CUDict(item, size) {}

// The group is stored before the offers, so a manager that calls back into the dictionary already
// finds the new defaults. Null detaches the old group and offers nothing.
void CPropertyDict::SetDefaults(TDefaultGroup* group) {
    defaults = group;
    if (!group) return;
    // Defaults of one type that follow each other are offered until the manager declines.
    uint32_t declinedType = 0;
    bool declined = false;
    for (TDefaultValue* d = group->First(); d; d = group->Next(d)) {
        // With defaults of types A, A, B, A and a manager that answers 0 for A, the second A is
        // skipped. B clears the mark, and the last A is offered again, so grouping defaults by
        // type saves calls.
        if (declined && d->Type() == declinedType) continue;
        declined = false;
        TOfferDefaultBlock block{this, d};
        if (TTypeRegistrator::LookupManager(d->Type())(kOpOfferDefault, &block) == 0) {
            declined = true;
            declinedType = d->Type();
        }
    }
}

void CPropertyDict::SetFilters(TPropDictFilterGroup* group) {
    filters = group;
    if (group) group->Attach(this);
}

// Element indexes start at 1, which leaves 0 free to mean "not stored". An empty dictionary
// answers without a lookup.
int32_t CPropertyDict::StoredIndex(uint32_t tag) {
    return Count() == 0 ? 0 : Lookup(tag);
}

void CPropertyDict::AddProperty(uint32_t tag, const TValue* value) {
    bool added = false;
    const int32_t index = Set(tag, &added);
    // A slot just made for an empty value is left as it is. An existing slot is replaced even by
    // an empty value, because its old value would otherwise stay.
    if (!added || NotEmpty(value)) VReplaceAt(index, value);
}

void CPropertyDict::RemoveProperty(uint32_t tag) {
    if (const int32_t index = StoredIndex(tag)) DeleteAt(index);
}

// A stored value wins over the default. A null value returns before anything is fetched, which
// makes this a cheap test for existence.
int32_t CPropertyDict::GetDictProperty(uint32_t tag, TValue* value) {
    if (const int32_t index = StoredIndex(tag)) {
        if (!value) return 0;
        TValue stored;
        VGetAt(index, &stored);
        value->AddToList(&stored, false, true);
        return 0;
    }
    if (defaults && defaults->GetDefault(tag, value)) return 0;
    return kStatusRefused;
}

// Works on stored values alone: a value equal to the default is still stored when the dictionary
// has none of its own. Removing answers kStatusFlagChanged whether or not something was stored.
int32_t CPropertyDict::SetDictProperty(uint32_t tag, const TValue* value) {
    const int32_t index = StoredIndex(tag);
    if (!value) {
        if (index) DeleteAt(index);
        return kStatusFlagChanged;
    }
    if (index) {
        TValue stored;
        VGetAt(index, &stored);
        // The types are compared first, so equal contents under another type count as a change and
        // are stored.
        if (stored.Type() == value->Type() && stored.Equal(*value)) return 0;
    }
    AddProperty(tag, value);
    return kStatusFlagChanged;
}

// The order of the sources matters: filters, then the stored value, then the default, and last the
// empty answer of an open dictionary.
int32_t CPropertyDict::GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) {
    if (filters) {
        const int32_t r = filters->CallFilter(this, kFilterGet, tag, out, parameter, flag);
        if (r != kStatusRefused) return r;
    }
    // The dictionary keeps whole values and knows no parts of them, so a request with a parameter
    // can be answered by a filter alone.
    if (NotEmpty(parameter)) return kStatusRefused;
    const int32_t r = GetDictProperty(tag, out);
    if (r != kStatusRefused) return r;
    if (!IsOpen()) return kStatusRefused;
    if (out) out->Set(kTypeEmpty, 0);
    return kStatusOpenDictProperty;
}

// A filter that answers anything but refused replaces the whole store step, yet a positive answer
// of it still leads to the change notice at the end. Otherwise the default, then the stored value,
// decides the type in which the value is kept.
int32_t CPropertyDict::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    int32_t result = kStatusRefused;
    if (filters)
        result = filters->CallFilter(this, kFilterSet, tag, const_cast<TValue*>(value), parameter,
                                     false);
    if (result == kStatusRefused) {
        if (NotEmpty(parameter)) return kStatusRefused;
        TValue none;
        if (!value) value = &none; // no value: the empty one
        const TDefaultValue* def = defaults ? defaults->FindDefault(tag) : nullptr;
        bool backToDefault = false;
        TValue* converted = nullptr; // the value as it is to be stored, when known
        if (def) {
            // A default of the empty type sets no type, so the value is copied as it comes. A
            // default without a value of its own takes an empty value as the wish to drop the
            // stored one. In the other cases the value is converted to the default's type.
            if (def->Type() == kTypeEmpty)
                converted = new TValue(*value);
            else if (!def->HasOwnValue() && value->IsEmpty())
                backToDefault = true;
            else
                converted = value->Convert(def->Type(), this);
        }
        try {
            const int32_t index = StoredIndex(tag);
            if (index) {
                TValue stored;
                VGetAt(index, &stored);
                if (backToDefault) {
                    DeleteAt(index);
                    result = kStatusFlagChanged;
                } else {
                    if (!converted) {
                        // Without a default the stored type is kept: a value of type B set over a
                        // stored A is converted to A. An empty stored value has no type worth
                        // keeping, so the new type is taken.
                        converted = stored.IsEmpty() || stored.Type() == value->Type()
                                        ? new TValue(*value)
                                        : value->Convert(stored.Type(), this);
                    }
                    const bool same =
                        stored.Type() == converted->Type() && stored.Equal(*converted);
                    if (!same) AddProperty(tag, converted);
                    result = same ? 0 : kStatusFlagChanged;
                }
            } else if (backToDefault) {
                result = 0; // nothing stored: it already answers its default
            } else if (converted) {
                AddProperty(tag, converted);
                result = kStatusFlagChanged;
            } else if (IsOpen()) {
                AddProperty(tag, value);
                result = kStatusOpenDictProperty;
            } else {
                result = kStatusRefused;
            }
        } catch (...) {
            // The converted value belongs to this method, so it is released here as well as on the
            // normal way out.
            if (converted) converted->Release();
            throw;
        }
        if (converted) converted->Release();
    }
    // Positive statuses are kStatusFlagChanged (0x3C028) and kStatusOpenDictProperty (0x109818).
    // An unchanged value gives 0 and a refusal is negative as a signed number, so neither sends a
    // notice.
    if (result > 0) Changed(tag, true);
    return result;
}

int32_t CPropertyDict::SetData(TMessage*, const TValue* token, const TValue* value) {
    const TToken* t = TToken::Verify(token);
    TValue none;
    // A token without a part code is given an empty value, which SetProperty treats like no
    // parameter.
    const TValue* part = t->PartCode() ? t->PartCode() : &none;
    const int32_t result = SetProperty(t->Property(), value, part);
    if (result == kStatusFlagChanged) IncDirty();
    return result;
}

CObject* CPropertyDict::Clone(TClonePB* pb) {
    // A result that is already there was made by someone else, such as a derived class, and is
    // then filled instead of replaced.
    if (pb->phase == 0 && !pb->result) {
        if (pb->value1 != 0) ThrowError(kStatusCloneRequestRefused);
        pb->result = new CPropertyDict(pb->destination, false, kDictNoValueList);
    }
    CUDict::Clone(pb);
    if (pb->phase != 0 || pb->kind != 0 || !pb->result || !pb->result->IsA(kCPropertyDictClassTag))
        return pb->result;
    auto* copy = static_cast<CPropertyDict*>(pb->result);
    copy->dictFlags = dictFlags;
    // The groups are shared with the copy, not cloned. This class does not free them, so they have
    // to outlive both dictionaries.
    copy->defaults = defaults;
    copy->filters = filters;
    // A deep clone lets each value's manager deepen its copied bytes.
    const uint32_t depth = pb->value2;
    CList* values = copy->ValueList();
    if (depth == 0 || !values) return copy;
    for (int32_t i = 1; i <= values->Count(); ++i) {
        if (!copy->ElementValid(i)) continue;
        THandle h;
        const int32_t size = values->ComputeAddress(i, &h, true);
        // A flattened value begins with its four-byte type, which selects the manager. Anything
        // shorter has no type to read and is left as copied.
        if (size >= static_cast<int32_t>(sizeof(uint32_t))) {
            uint32_t type;
            std::memcpy(&type, h.Lock(), sizeof type);
            // The depth falls by one per level: a request of 1 reaches the managers as 0, so
            // values nested in these are not deepened further.
            TCloneFlattenedBlock block{&h, size, depth - 1, copy, pb, this};
            try {
                TTypeRegistrator::LookupManager(type)(kOpCloneFlattened, &block);
            } catch (...) {
                // Each computed address has to be given back, also when a manager fails, before
                // the failure goes on to the caller.
                values->ReleaseAddress(i, &h, true);
                throw;
            }
        }
        values->ReleaseAddress(i, &h, true);
    }
    return copy;
}
