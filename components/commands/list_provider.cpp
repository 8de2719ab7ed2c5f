#include "components/commands/list_provider.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/kernel/interface_impl.h"
#include "core/services/filter_list_provider.h"
#include "core/services/list_provider.h"
#include "core/strings/str.h"
#include "core/strings/str_spec.h"
#include "core/strings/string_list.h"
#include "runtime/application/actors/targeteer.h"

namespace {

// A value list that is not a record: its elements are the values.
bool IsPlainList(const TValue* value) {
    return value && value->Kind() == kKindList && value->Type() != kTypeRecord;
}

const TRecord* EntryRecord(const TValue* value) {
    return static_cast<const TRecord*>(static_cast<const TSimpleValue*>(value));
}

const TValueList* AsList(const TValue* value) {
    return static_cast<const TValueList*>(static_cast<const TSimpleValue*>(value));
}

// An object reference: a counted object type that is not a string-like inline form.
bool IsObjectReference(const TValue* value) {
    const uint32_t type = value->Type();
    return (type & 0xF) == 2 && !(type & 0x20);
}

void PutEntryNumber(TValue* out, int32_t n) {
    out->Set(kTypeEntryNumber, static_cast<uint32_t>(n));
}

void PutName(CCommand::TCommandInfo* info, const TValue* name) {
    if (!info->name || !name) return;
    info->name->Set(name, false);
}

} // namespace

void SetListProviderValue(TValue* out, TListProvider* provider) {
    if (!out) {
        delete provider;
        return;
    }
    out->Dispose();
    if (!provider) return;
    // The value only points at the provider (it has no manager of its own): neither a copy nor
    // the disposal touches it, and whoever asked for it takes it out.
    out->Set(kTypeListProvider, reinterpret_cast<uintptr_t>(provider));
    out->flags |= kValueDataNotOwned;
}

TListProvider* TakeListProvider(TValue* value) {
    if (!value || value->Type() != kTypeListProvider) return nullptr;
    auto* provider = (value->flags & kValueDataNotOwned)
                         ? reinterpret_cast<TListProvider*>(value->payload)
                         : nullptr;
    value->payload = 0;
    value->Dispose();
    return provider;
}

// ---- TListProvider ----

TListProvider::TListProvider(CCommand* owner_, CObject* listOwner_, uint32_t listProperty_)
    : owner(owner_), listOwner(listOwner_), listProperty(listProperty_),
      lookupState(listProperty_ ? kLookupStale : kLookupCurrent) {
    if (listOwner) listOwner->AddRef();
}

TListProvider::~TListProvider() {
    delete next;
    if (listOwner) {
        if (owner) listOwner->RemoveObserver(owner);
        listOwner->Release();
    }
}

int32_t TListProvider::Count() const {
    int32_t total = 0;
    for (const TListProvider* p = this; p; p = p->next)
        total += p->count;
    return total;
}

int16_t TListProvider::Seed() const {
    const TListProvider* first = owner ? owner->ListProvider() : nullptr;
    return first ? first->seed : seed;
}

void TListProvider::ChangeSeed() {
    TListProvider* first = owner && owner->ListProvider() ? owner->ListProvider() : this;
    ++first->seed;
    if (owner) owner->MarkStateDirty(false);
    first->selection.clear();
}

void TListProvider::SetDirty() {
    for (TListProvider* p = this; p; p = p->next)
        if (p->listProperty && p->lookupState == kLookupCurrent) p->lookupState = kLookupStale;
}

const int32_t* TListProvider::Selection(int16_t* number) const {
    if (number) *number = static_cast<int16_t>(selection.size());
    return selection.empty() ? nullptr : selection.data();
}

int32_t TListProvider::EntryOf(const TValue* parameter) {
    if (!parameter || parameter->IsEmpty()) return 0;
    return parameter->GetIndex();
}

void TListProvider::CopyInto(TListProvider* into, CCommand* owner_, CObject* listOwner_) const {
    into->owner = owner_;
    CObject* kept = listOwner_ ? listOwner_ : listOwner;
    if (kept) kept->AddRef();
    if (into->listOwner) into->listOwner->Release();
    into->listOwner = kept;
    into->listProperty = listProperty;
    into->count = count;
    into->entryShortcuts = entryShortcuts;
    into->seed = seed;
    into->lookupState = listOwner_ ? kLookupStale : kLookupNever;
}

TListProvider* TListProvider::Clone(CCommand* owner_, CObject* listOwner_) {
    auto* copy = new TListProvider(owner_, nullptr, listProperty);
    CopyInto(copy, owner_, listOwner_);
    if (listProperty && !listOwner_) copy->lookupState = kLookupStale;
    return copy;
}

TListProvider* TListProvider::CloneChain(CCommand* owner_) {
    TListProvider* first = Clone(owner_, nullptr);
    TListProvider* last = first;
    for (TListProvider* p = next; p; p = p->next) {
        last->next = p->Clone(owner_, nullptr);
        last = last->next;
    }
    return first;
}

void TListProvider::Setup() {
    TListProvider* self = this;
    if (lookupState != kLookupCurrent && lookupState != kLookupNever && listProperty)
        self = LookupList(); // this provider may be gone now
    if (self->next) self->next->Setup();
}

int32_t TListProvider::ReadList(TValue* out) const {
    try {
        if (listOwner) {
            TToken token;
            CObject* asked = listOwner;
            if (listOwner->HandleGetProp(kPropObjectToken, &token, nullptr, false) >= 0 &&
                TToken::IsToken(&token) && token.Object())
                asked = token.Object();
            return asked->HandleGetProp(listProperty, out, nullptr, false);
        }
        return owner ? owner->GetTargetProp(listProperty, out) : kStatusRefused;
    } catch (CException* x) {
        x->Release(); // a list that cannot be read is no list
        out->Dispose();
        return kStatusRefused;
    }
}

void TListProvider::TakePlaceOf(TListProvider* old) {
    next = old->next;
    old->next = nullptr;
    seed = old->seed;
    followsNotices = old->followsNotices;
    entryShortcuts = old->entryShortcuts;
    owner = old->owner;
    if (old->listOwner) old->listOwner->AddRef();
    if (listOwner) listOwner->Release();
    listOwner = old->listOwner;
    listProperty = old->listProperty;
}

TListProvider* TListProvider::LookupList() {
    lookupState = kLookupNever;
    TValue list;
    const int32_t status = ReadList(&list);
    if (status == kStatusListFollowsNotices) followsNotices = true;
    if (status == kStatusListHasShortcuts) entryShortcuts = true;
    if (status < 0) list.Dispose();
    if (SetList(&list)) {
        lookupState = kLookupCurrent;
        return this;
    }
    TListProvider* made = nullptr;
    if (list.Type() == kTypeListProvider) {
        // A ready provider: adopted in this place, for the same owner and list.
        made = TakeListProvider(&list);
        if (made) {
            made->owner = owner;
            if (listOwner) listOwner->AddRef();
            if (made->listOwner) made->listOwner->Release();
            made->listOwner = listOwner;
            made->listProperty = listProperty;
        }
    } else if (list.Type() == kTypeResSpec) {
        TResSpec spec;
        list.GetResSpec(&spec);
        made = new TStringListProvider(owner, nullptr, 0, spec);
    } else if (IsPlainList(&list) || list.Type() == kTypeRecord) {
        made = new TVListProvider(owner, nullptr, 0, &list);
    } else if (TempRef<IVLUnknown> offered(list.AcquireInterface(Sorvex::IID_IListProvider));
               offered) {
        made = new TIListProvider(owner, nullptr, 0, offered.Get());
    } else if (IsObjectReference(&list)) {
        made = new TCListProvider(owner, nullptr, 0, list.ObjectPayload());
    }
    if (!made) {
        lookupState = kLookupCurrent;
        return this;
    }
    made->TakePlaceOf(this);
    made->lookupState = kLookupCurrent;
    // Find the slot that holds this provider and put the new one there.
    TListProvider** slot = owner ? owner->ListProviderSlot() : nullptr;
    while (slot && *slot && *slot != this)
        slot = &(*slot)->next;
    if (slot && *slot == this) *slot = made;
    // The owner keeps observing the list owner through the new provider.
    CCommand* commandOwner = owner;
    CObject* heldOwner = listOwner;
    listOwner = nullptr;
    owner = nullptr;
    if (heldOwner) heldOwner->Release();
    delete this;
    made->ChangeSeed();
    if (commandOwner) commandOwner->MarkStateDirty(false);
    return made;
}

void TListProvider::GetInfo(CCommand::TCommandInfo* info, int32_t base) {
    if (info->item == 0) {
        info->kind |= kCommandHasVariants;
    } else if (info->item > base + count && next) {
        next->GetInfo(info, base + count);
        return;
    }
    if (info->item == 0 && next) next->GetInfo(info, base + count);
}

bool TListProvider::GetValue(int32_t entry, TValue* out) {
    return next ? next->GetValue(entry - count, out) : false;
}

int32_t TListProvider::GetIndex(const TValue* value) {
    if (!value) return 0;
    for (int32_t n = 1; n <= count; ++n) {
        TValue entry;
        if (GetValue(n, &entry) && entry.Equal(*value)) return n;
    }
    if (!next) return 0;
    const int32_t found = next->GetIndex(value);
    return found > 0 ? found + count : 0;
}

void TListProvider::CalcSelection(const TValue* value, int32_t base) {
    selection.clear();
    if (!value || value->IsEmpty()) return;
    const bool several = IsPlainList(value);
    const int32_t total = Count();
    for (int32_t n = 1; n <= total; ++n) {
        TValue entry;
        if (!GetValue(n, &entry)) continue;
        bool selected = entry.Equal(*value);
        if (!selected && several) selected = AsList(value)->FindElement(entry) > 0;
        if (selected) selection.push_back(base + n);
    }
}

void TListProvider::HandleChangedNoti(TMessage* message, CObject* changed, uint32_t notice) {
    if (listProperty) {
        if (listOwner && changed == listOwner &&
            (notice == listProperty || notice == kNoticeTargetChanged || followsNotices) &&
            lookupState == kLookupCurrent) {
            const int16_t before = Seed();
            TListProvider* self = LookupList();
            if (self->Seed() != before && self->owner) self->owner->MarkStateDirty(true);
            if (self->next) self->next->HandleChangedNoti(message, changed, notice);
            return;
        }
        if (!listOwner && owner && changed == owner->Target().object) lookupState = kLookupStale;
    }
    if (next) next->HandleChangedNoti(message, changed, notice);
}

int32_t TListProvider::HandleListNoti(TMessage* message, CObject* changed) {
    return next ? next->HandleListNoti(message, changed) : 0;
}

int32_t TListProvider::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                   int32_t base) {
    if (!parameter && base == 0) {
        if (tag == kPropListCount) {
            PutEntryNumber(out, Count());
            return 0;
        }
        if (tag == kPropListSelection) {
            for (const int32_t n : selection) {
                TValue entry(kTypeInt16, static_cast<uint16_t>(n));
                out->AddToList(&entry, true, true);
            }
            return 0;
        }
    }
    if (next) {
        if (parameter) {
            const TValue relative(kTypeEntryNumber,
                                  static_cast<uint32_t>(EntryOf(parameter) - count));
            return next->GetProperty(tag, out, &relative, base + count);
        }
        return next->GetProperty(tag, out, nullptr, base + count);
    }
    return kStatusRefused;
}

bool TListProvider::SetList(const TValue* value) {
    count = 0;
    return !value || value->IsEmpty();
}

void TListProvider::SetOwner(CCommand* owner_) {
    owner = owner_;
}

TValue* TListProvider::TextToValue(const CStr& text, TValue* out) {
    int32_t base = 0;
    for (TListProvider* p = this; p; p = p->next) {
        for (int32_t n = 1; n <= p->count; ++n) {
            CStr name;
            TStrSpec spec;
            CCommand::TCommandInfo info;
            info.item = static_cast<int16_t>(base + n);
            info.name = &spec;
            p->GetInfo(&info, base);
            spec.AsString(&name);
            if (name.Equal(text, 3)) return p->GetValue(n, out) ? out : nullptr;
        }
        base += p->count;
    }
    return nullptr;
}

// ---- TVListProvider ----

TVListProvider::TVListProvider(CCommand* owner_, CObject* listOwner_, uint32_t listProperty_,
                               const TValue* values_)
    : TListProvider(owner_, listOwner_, listProperty_) {
    SetList(values_);
    lookupState = kLookupCurrent;
}

TVListProvider::~TVListProvider() {
    if (values) values->Release();
}

TListProvider* TVListProvider::Clone(CCommand* owner_, CObject* listOwner_) {
    auto* copy = new TVListProvider(owner_, nullptr, 0, values);
    CopyInto(copy, owner_, listOwner_);
    return copy;
}

TValue* TVListProvider::Element(int32_t n) const {
    if (!values || !Own(n)) return nullptr;
    return AsList(values)->NthElement(n);
}

bool TVListProvider::GetValue(int32_t entry, TValue* out) {
    if (!Own(entry)) return TListProvider::GetValue(entry, out);
    TempRef<TValue> element(Element(entry));
    if (!element) return false;
    if (element->Type() == kTypeRecord) {
        const auto* record = EntryRecord(element.Get());
        TempRef<TValue> inner(record->LookupElement(kPropEntryValue));
        if (!inner) inner = TempRef<TValue>(record->LookupElement(kPropEntryName));
        if (!inner) return false;
        out->Set(inner.Get(), true);
        return true;
    }
    out->Set(element.Get(), true);
    return true;
}

int32_t TVListProvider::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                    int32_t base) {
    const int32_t n = EntryOf(parameter);
    if (parameter && Own(n)) {
        TempRef<TValue> element(Element(n));
        if (!element) return kStatusRefused;
        if (element->Type() == kTypeRecord) {
            const auto* record = EntryRecord(element.Get());
            TempRef<TValue> inner(record->LookupElement(tag));
            if (!inner) return kStatusRefused;
            out->AddToList(inner.Get(), true, true);
            return 0;
        }
        if (tag != kPropEntryName) return kStatusRefused;
        out->AddToList(element.Get(), true, true);
        return 0;
    }
    return TListProvider::GetProperty(tag, out, parameter, base);
}

bool TVListProvider::SetList(const TValue* value) {
    if (!value || value->IsEmpty()) {
        if (values) {
            values->Release();
            values = nullptr;
            if (count) ChangeSeed();
        }
        count = 0;
        return true;
    }
    if (value->Kind() != kKindList) return false;
    if (values && values->Equal(*value)) return true;
    auto* copy = new TValue;
    copy->Set(const_cast<TValue*>(value), true);
    if (values) values->Release();
    values = copy;
    count = AsList(values)->ElementCount();
    ChangeSeed();
    return true;
}

void TVListProvider::GetInfo(CCommand::TCommandInfo* info, int32_t base) {
    if ((info->contextFlags & 0x70) == 0x30) {
        if (next) next->GetInfo(info, base + count);
        return;
    }
    if (info->item == 0) {
        info->kind |= kCommandHasVariants;
        info->itemBase = static_cast<int16_t>(info->itemBase + count);
    } else if (Own(info->item - base)) {
        const int32_t n = info->item - base;
        TempRef<TValue> element(Element(n));
        if (element) {
            if (element->Type() == kTypeRecord) {
                const auto* record = EntryRecord(element.Get());
                TempRef<TValue> name(record->LookupElement(kPropEntryName));
                PutName(info, name.Get());
                TempRef<TValue> resource(record->LookupElement(kPropEntryResource));
                if (resource && info->resource) resource->GetResSpec(info->resource);
            } else {
                PutName(info, element.Get());
            }
        }
        if (info->value) GetValue(n, info->value);
        return;
    }
    if (next) next->GetInfo(info, base + count);
}

// ---- TCListProvider ----

TCListProvider::TCListProvider(CCommand* owner_, CObject* listOwner_, uint32_t listProperty_,
                               CObject* listObject_)
    : TListProvider(owner_, listOwner_, listProperty_) {
    Use(listObject_);
    lookupState = kLookupCurrent;
}

TCListProvider::~TCListProvider() {
    Use(nullptr);
}

void TCListProvider::Use(CObject* object) {
    if (object == listObject) return;
    if (object) object->AddRef();
    CObject* old = listObject;
    listObject = object;
    if (old) {
        if (owner) old->RemoveObserver(owner);
        old->Release();
    }
    if (listObject && owner) listObject->AddObserver(owner);
    Recount();
}

void TCListProvider::Recount() {
    count = 0;
    if (!listObject) return;
    TValue n;
    try {
        if (listObject->HandleGetProp(kPropListCount, &n, nullptr, false) >= 0 && !n.IsEmpty())
            count = static_cast<int16_t>(n.GetIndex());
    } catch (CException* x) {
        x->Release();
    }
}

void TCListProvider::SetOwner(CCommand* owner_) {
    if (listObject && owner) listObject->RemoveObserver(owner);
    owner = owner_;
    if (listObject && owner) listObject->AddObserver(owner);
}

TListProvider* TCListProvider::Clone(CCommand* owner_, CObject* listOwner_) {
    auto* copy = new TCListProvider(owner_, nullptr, 0, listObject);
    CopyInto(copy, owner_, listOwner_);
    return copy;
}

bool TCListProvider::GetValue(int32_t entry, TValue* out) {
    if (!Own(entry)) return TListProvider::GetValue(entry, out);
    const TValue number(kTypeEntryNumber, static_cast<uint32_t>(entry));
    out->Dispose();
    if (listObject->HandleGetProp(kPropEntryValue, out, &number, false) < 0 || out->IsEmpty())
        out->Set(kTypeInt16, static_cast<uint16_t>(entry));
    return true;
}

int32_t TCListProvider::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                    int32_t base) {
    const int32_t n = EntryOf(parameter);
    if (listObject && parameter && Own(n)) {
        const TValue relative(kTypeEntryNumber, static_cast<uint32_t>(n));
        return listObject->HandleGetProp(tag, out, &relative, false);
    }
    if (listObject && !parameter && tag != kPropListCount && tag != kPropListSelection) {
        const int32_t status = listObject->HandleGetProp(tag, out, nullptr, false);
        if (status >= 0) return status;
    }
    return TListProvider::GetProperty(tag, out, parameter, base);
}

bool TCListProvider::SetList(const TValue* value) {
    if (!value || value->IsEmpty()) {
        Use(nullptr);
        return true;
    }
    if (!IsObjectReference(value)) return false;
    Use(value->ObjectPayload());
    ChangeSeed();
    return true;
}

void TCListProvider::HandleChangedNoti(TMessage* message, CObject* changed, uint32_t notice) {
    if (listObject && changed == listObject) {
        if (notice == kNoticeDeleted) {
            // Going away: forgotten without a release, as its observers are.
            listObject = nullptr;
            count = 0;
        }
        if (owner) owner->MarkStateDirty(false);
    }
    TListProvider::HandleChangedNoti(message, changed, notice);
}

int32_t TCListProvider::HandleListNoti(TMessage* message, CObject* changed) {
    if (!listObject || changed != listObject)
        return TListProvider::HandleListNoti(message, changed);
    const int16_t before = owner ? owner->UISeed(reinterpret_cast<CObject*>(1)) : 0;
    Recount();
    ChangeSeed();
    if (owner) {
        owner->DoSetup(nullptr, 1);
        if (owner->UISeed(reinterpret_cast<CObject*>(1)) == before) owner->Changed(0, true);
    }
    return 0;
}

void TCListProvider::GetInfo(CCommand::TCommandInfo* info, int32_t base) {
    if (info->item == 0) {
        info->kind |= kCommandHasVariants;
        info->itemBase = static_cast<int16_t>(info->itemBase + count);
        TValue kind;
        if (listObject && listObject->HandleGetProp(kPropListKind, &kind, nullptr, false) >= 0 &&
            !kind.IsEmpty())
            info->kind = static_cast<uint16_t>(info->kind | (kind.GetInt32() & 0xFFFF));
    } else if (listObject && Own(info->item - base)) {
        const int32_t n = info->item - base;
        const TValue number(kTypeEntryNumber, static_cast<uint32_t>(n));
        TValue name;
        if (listObject->HandleGetProp(kPropEntryName, &name, &number, false) >= 0) {
            if (name.Type() == kTypeRecord) {
                const auto* record = EntryRecord(&name);
                TempRef<TValue> inner(record->LookupElement(kPropEntryName));
                PutName(info, inner.Get());
            } else {
                PutName(info, &name);
            }
        }
        if (info->resource) {
            TValue resource;
            if (listObject->HandleGetProp(kPropEntryResource, &resource, &number, false) >= 0 &&
                !resource.IsEmpty())
                resource.GetResSpec(info->resource);
        }
        if (info->value) GetValue(n, info->value);
        return;
    }
    if (next) next->GetInfo(info, base + count);
}

// ---- TStringListProvider ----

TStringListProvider::TStringListProvider(CCommand* owner_, CObject* listOwner_,
                                         uint32_t listProperty_, const TResSpec& strings)
    : TListProvider(owner_, listOwner_, listProperty_) {
    Load(strings);
    lookupState = kLookupCurrent;
}

void TStringListProvider::Load(const TResSpec& strings) {
    spec = strings;
    count = 0;
    listFlags = 0;
    if (!spec.id) return;
    TStringList list(spec);
    list.Init();
    count = static_cast<int16_t>(list.Count());
    listFlags = list.ListFlags();
}

TListProvider* TStringListProvider::Clone(CCommand* owner_, CObject* listOwner_) {
    auto* copy = new TStringListProvider(owner_, nullptr, 0, spec);
    CopyInto(copy, owner_, listOwner_);
    return copy;
}

bool TStringListProvider::GetValue(int32_t entry, TValue* out) {
    if (!Own(entry)) return TListProvider::GetValue(entry, out);
    TStringList list(spec);
    list.Init();
    if (listFlags & kStrListValues) {
        list.GetValue(entry, out);
        return !out->IsEmpty();
    }
    TempRef<CStr> text(list.GetString(entry, nullptr));
    if (!text) return false;
    out->Set(text.Get(), kTypeCStr);
    return true;
}

int32_t TStringListProvider::GetIndex(const TValue* value) {
    if (!value) return 0;
    if (!(listFlags & kStrListValues)) {
        if (value->Kind() != kKindText && !value->IsEmpty()) {
            const int32_t n = value->GetIndex();
            if (Own(n)) return n;
        }
    }
    return TListProvider::GetIndex(value);
}

int32_t TStringListProvider::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                         int32_t base) {
    const int32_t n = EntryOf(parameter);
    if (parameter && Own(n)) {
        TStringList list(spec);
        list.Init();
        if (tag == kPropEntryName) {
            TempRef<CStr> text(list.GetString(n, nullptr));
            if (!text) return kStatusRefused;
            TValue named(text.Get(), kTypeCStr);
            out->AddToList(&named, true, true);
            return 0;
        }
        return kStatusRefused;
    }
    return TListProvider::GetProperty(tag, out, parameter, base);
}

bool TStringListProvider::SetList(const TValue* value) {
    if (!value || value->IsEmpty()) {
        if (spec.id) ChangeSeed();
        Load(TResSpec{});
        return true;
    }
    if (value->Type() != kTypeResSpec) return false;
    TResSpec next_;
    value->GetResSpec(&next_);
    if (next_.id != spec.id || next_.domain != spec.domain || next_.file != spec.file) {
        Load(next_);
        ChangeSeed();
    }
    return true;
}

void TStringListProvider::GetInfo(CCommand::TCommandInfo* info, int32_t base) {
    if (info->item == 0) {
        info->kind |= kCommandHasVariants;
        info->itemBase = static_cast<int16_t>(info->itemBase + count);
        if (listFlags & kStrListIcons) info->kind |= 0x0010;
    } else if (Own(info->item - base)) {
        const int32_t n = info->item - base;
        TStringList list(spec);
        list.Init();
        TempRef<CStr> text(list.GetNonEmptyString(n, nullptr));
        if (text) {
            TValue named(text.Get(), kTypeCStr);
            PutName(info, &named);
        } else if (info->state) {
            *info->state = 0x6000;
        }
        if (info->resource) list.GetIcon(n, info->resource);
        if (info->value) GetValue(n, info->value);
        return;
    }
    if (next) next->GetInfo(info, base + count);
}

// ---- TIListProvider ----

// The provider's observer on its interface list: every change makes the provider refresh.
class TIListProvider::XObserver final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IListObserver>> {
public:
    explicit XObserver(TIListProvider* provider_) : provider(provider_) {}
    bool IsZombie() override { return provider == nullptr; }
    void InsertBefore(int32_t) override { Tell(); }
    void DeleteAt(int32_t) override { Tell(); }
    void Exchange(int32_t, int32_t) override { Tell(); }
    void AllChanged() override { Tell(); }
    void ChangeAt(int32_t, uint32_t) override { Tell(); }
    TIListProvider* provider; // cleared when the provider goes

private:
    void Tell() {
        if (provider) provider->Refresh();
    }
};

namespace {

// Keeps the first index it is given (-1 until then).
class XSingleListIndexSink final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IListIndexSink>> {
public:
    void TakeIndex(int32_t index) override {
        if (found < 0) found = index;
    }
    int32_t found = -1;
};

// Collects every index it is given as an entry number of the chain.
class XCalcSelIndexSink final
    : public Sorvex::XBase<Sorvex::TInterfaceList<Sorvex::IListIndexSink>> {
public:
    XCalcSelIndexSink(std::vector<int32_t>* into_, int32_t base_) : into(into_), base(base_) {}
    void TakeIndex(int32_t index) override { into->push_back(base + index + 1); }
    std::vector<int32_t>* into;
    int32_t base;
};

} // namespace

TIListProvider::TIListProvider(CCommand* owner_, CObject* listOwner_, uint32_t listProperty_,
                               IVLUnknown* source)
    : TListProvider(owner_, listOwner_, listProperty_) {
    observer = new XObserver(this);
    if (source)
        Use(static_cast<Sorvex::IListProvider*>(
            source->AcquireInterface(Sorvex::IID_IListProvider)));
    lookupState = kLookupCurrent;
    ChangeSeed();
}

TIListProvider::~TIListProvider() {
    Use(nullptr);
    observer->provider = nullptr; // a zombie from now on
    observer->Release();
}

// Takes over the reference on `next`.
void TIListProvider::Use(Sorvex::IListProvider* next_) {
    if (list) {
        list->RemoveObserver(observer);
        list->Release();
    }
    list = next_;
    if (list) list->AddObserver(observer);
    count = list ? static_cast<int16_t>(list->Count()) : 0;
}

void TIListProvider::Refresh() {
    const int16_t before = owner ? owner->UISeed(reinterpret_cast<CObject*>(1)) : 0;
    count = list ? static_cast<int16_t>(list->Count()) : 0;
    ChangeSeed();
    if (!owner) return;
    owner->DoSetup(nullptr, 1);
    if (owner->UISeed(reinterpret_cast<CObject*>(1)) == before) owner->Changed(0, true);
}

TListProvider* TIListProvider::Clone(CCommand* owner_, CObject* listOwner_) {
    auto* copy = new TIListProvider(owner_, nullptr, 0, list);
    CopyInto(copy, owner_, listOwner_);
    return copy;
}

bool TIListProvider::GetValue(int32_t entry, TValue* out) {
    if (!Own(entry)) return TListProvider::GetValue(entry, out);
    out->Dispose();
    return list && list->GetAt(entry - 1, out) != nullptr;
}

int32_t TIListProvider::GetIndex(const TValue* value) {
    if (list && value) {
        TempRef<XSingleListIndexSink> sink(new XSingleListIndexSink);
        list->Find(value, sink.Get());
        if (sink->found >= 0 && sink->found < count) return sink->found + 1;
    }
    if (!next) return 0;
    const int32_t found = next->GetIndex(value);
    return found > 0 ? found + count : 0;
}

void TIListProvider::CalcSelection(const TValue* value, int32_t base) {
    selection.clear();
    if (!list || !value || value->IsEmpty()) return;
    TempRef<XCalcSelIndexSink> sink(new XCalcSelIndexSink(&selection, base));
    if (IsPlainList(value)) {
        const TValueList* values = AsList(value);
        for (int32_t n = 1; n <= values->ElementCount(); ++n) {
            TempRef<TValue> element(values->NthElement(n));
            if (element) list->Find(element.Get(), sink.Get());
        }
    } else {
        list->Find(value, sink.Get());
    }
}

int32_t TIListProvider::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                    int32_t base) {
    const int32_t n = EntryOf(parameter);
    if (list && parameter && Own(n)) return list->GetElementProperty(n - 1, tag, out, nullptr);
    return TListProvider::GetProperty(tag, out, parameter, base);
}

bool TIListProvider::SetFilter(const CStr* text) {
    if (!list) return false;
    if (auto* filtered = dynamic_cast<Sorvex::XFilterListProvider*>(list)) {
        if (!filtered->SetFilter(text)) return false;
    } else {
        if (!text || text->IsEmpty()) return false;
        Use(new Sorvex::XFilterListProvider(list, text));
    }
    Refresh();
    return true;
}

bool TIListProvider::GetFilter(CStr* out) const {
    auto* filtered = dynamic_cast<Sorvex::XFilterListProvider*>(list);
    if (!filtered) return false;
    filtered->GetFilter(out);
    return true;
}

bool TIListProvider::SetList(const TValue* value) {
    if (!value || value->IsEmpty()) {
        Use(nullptr);
        return true;
    }
    auto* offered =
        static_cast<Sorvex::IListProvider*>(value->AcquireInterface(Sorvex::IID_IListProvider));
    if (!offered) return false;
    const int16_t before = count;
    const bool same = offered == list;
    if (same) {
        offered->Release();
        count = static_cast<int16_t>(list->Count());
    } else {
        Use(offered);
    }
    if (!same || count != before) ChangeSeed();
    return true;
}

void TIListProvider::GetInfo(CCommand::TCommandInfo* info, int32_t base) {
    if (info->item == 0) {
        info->kind |= kCommandHasVariants;
        info->itemBase = static_cast<int16_t>(info->itemBase + count);
    } else if (list && Own(info->item - base)) {
        const int32_t e = info->item - base - 1;
        TValue name;
        if (list->GetElementProperty(e, kPropEntryName, &name, nullptr) >= 0 && !name.IsEmpty()) {
            if (name.Type() == kTypeRecord) {
                TempRef<TValue> inner(EntryRecord(&name)->LookupElement(kPropEntryName));
                PutName(info, inner.Get());
            } else {
                PutName(info, &name);
            }
        } else if (info->state) {
            *info->state = 0x6000;
        }
        if (info->resource) {
            TValue resource;
            if (list->GetElementProperty(e, kPropEntryResource, &resource, nullptr) >= 0 &&
                !resource.IsEmpty())
                resource.GetResSpec(info->resource);
        }
        if (info->value) {
            info->value->Dispose();
            if (!list->GetAt(e, info->value))
                info->value->Set(kTypeInt16, static_cast<uint16_t>(info->item - base));
        }
        return;
    }
    if (next) next->GetInfo(info, base + count);
}
