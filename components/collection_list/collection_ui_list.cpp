/*
 * Shows an array of dictionaries and text strings as rows, reads and edits them by property tag,
 * and sends a notification after a change. The constructor chooses between two modes: with a
 * controller, its table maps tags to keys and row properties go through GetItemProperty and
 * SetItemProperty; without one, the list's own columns do the mapping and GetCell and SetCell do
 * the work. Rows are numbered from 1 and become array indices by subtracting 1.
 */
#include "components/collection_list/collection_ui_list.h"

#include "components/collection_list/collection_controller.h"
#include "core/collections/collection_interfaces.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/strings/str.h"

using namespace Sorvex;

TClass CCollectionUIList::sClass(kCCollectionUIListClassTag, kCActorClassTag, 0,
                                 &CCollectionUIList::RegisterClass);

namespace {

// An index parameter outside the items, and the Delete message's malformed tokens.
constexpr int32_t kStatusItemOutside = static_cast<int32_t>(0x8003B038);
constexpr int32_t kStatusNoPartCode = static_cast<int32_t>(0x8007D128);
constexpr int32_t kStatusPartCodeNoIndex = static_cast<int32_t>(0x8003C058);
constexpr int32_t kStatusDeleteOutside = static_cast<int32_t>(0x8003C048);
// A read-only property answered.
constexpr int32_t kStatusReadOnlyAnswer = 0x3C0A8;

// RegisterClass ties this handler to CCollectionUIList's own class object, which is what makes the
// cast of `self` valid.
uintptr_t DeleteItemHandler(CObject* self, TMessage* message) {
    return static_cast<uintptr_t>(static_cast<CCollectionUIList*>(self)->DeleteItem(message));
}

// An element that is a text string has just one text, so name and title both stand for it,
// whatever the key table says.
bool IsTextTag(uint32_t tag) {
    return tag == kPropItemName || tag == kPropItemTitle;
}

// The text string's text as a new string value in `out`.
int32_t PutText(ICollectionTextString* text, TValue* out) {
    // A null text object and one that gives no text are answered alike, and `out` is left as it
    // was.
    TempRef<CStr> held(text ? text->AcquireText() : nullptr);
    if (!held) return kStatusRefused;
    if (out) out->AddToList(held.Get(), kCStrClassTag, true);
    return 0;
}

} // namespace

void CCollectionUIList::RegisterClass() {
    RegisterMessageMethod(&sClass, kMsgDeleteItem, &DeleteItemHandler);
}

CCollectionUIList::CCollectionUIList(XCollectionController* controller_, IMutableArray* array_)
    : controller(controller_), array(array_) {
    // Tested before any reference is taken: a constructor that throws runs no destructor, so a
    // reference taken earlier would never be given back.
    if (!array || !controller) ThrowError(kStatusMissing);
    array->AddRef();
    controller->AddRef();
    controller->uiList = this;
}

CCollectionUIList::CCollectionUIList(IMutableArray* array_, TColumns columns_)
    : array(array_), columns(std::move(columns_)) {
    if (!array) ThrowError(kStatusMissing);
    array->AddRef();
}

CCollectionUIList::~CCollectionUIList() {
    if (controller) {
        // The link goes first, because the release below may be the controller's last and it must
        // not be touched afterwards.
        controller->uiList = nullptr;
        controller->Release();
    }
    array->Release();
}

uint32_t CCollectionUIList::KeyOf(uint32_t column) const {
    // The table is asked anew each time, so mappings added after the list was made count as well.
    if (controller) return controller->KeyFor(column);
    for (const auto& [tag, key] : columns)
        if (tag == column) return key;
    return 0;
}

int32_t CCollectionUIList::Count() const {
    return array->Count();
}

// Without a mapped key, a valid row, a dictionary element or a text string under the key it
// answers false and leaves `out` alone. A text object that gives no text counts as an empty cell
// and answers true.
bool CCollectionUIList::GetCell(int32_t row, uint32_t column, CStr* out) const {
    const uint32_t key = KeyOf(column);
    if (!key || row < 1 || row > array->Count()) return false;
    if (array->KindAt(row - 1) != kCollectionKindDictionary) return false;
    TempRef<IDictionary> entry(
        static_cast<IDictionary*>(array->AcquireAt(row - 1, IID_IDictionary)));
    bool transient = false;
    if (!entry || entry->KindFor(key, &transient) != kCollectionKindTextString) return false;
    TempRef<ICollectionTextString> text(
        static_cast<ICollectionTextString*>(entry->AcquireFor(key, IID_ICollectionTextString)));
    TempRef<CStr> held(text ? text->AcquireText() : nullptr);
    if (out) *out = held ? *held.Get() : CStr();
    return true;
}

// Asks for a new text string under the key without looking at the kind that was there. An empty
// text is stored as an empty string, whereas SetItemProperty removes the key.
void CCollectionUIList::SetCell(int32_t row, uint32_t column, const CStr& text) {
    const uint32_t key = KeyOf(column);
    if (!key || row < 1 || row > array->Count()) ThrowError(kStatusBadListIndex);
    if (array->KindAt(row - 1) != kCollectionKindDictionary) ThrowError(kStatusRefused);
    TempRef<IMutableDictionary> entry(
        static_cast<IMutableDictionary*>(array->AcquireAt(row - 1, IID_IMutableDictionary)));
    if (!entry) ThrowError(kStatusRefused);
    TempRef<ICollectionTextString> value(static_cast<ICollectionTextString*>(
        entry->SetNew(key, kCollectionKindTextString, IID_ICollectionTextString, false)));
    if (!value) ThrowError(kStatusRefused);
    value->SetText(&text);
    // Sent after the text is set, so a receiver that reads the cell back finds the new text.
    Notify(kListChangeElement, row, static_cast<int32_t>(column));
}

void CCollectionUIList::DeleteRow(int32_t row) {
    if (row < 1 || row > array->Count()) ThrowError(kStatusBadListIndex);
    array->RemoveAt(row - 1);
    // The number is the one the row had before: after row 3 is deleted, the notification says 3
    // while row 3 is already the former row 4.
    Notify(kListChangeDeleted, row);
}

void CCollectionUIList::Notify(int32_t kind, int32_t row, int32_t second) {
    TListChangeInfo info;
    info.kind = kind;
    info.index = row;
    info.second = second;
    info.Send(this);
}

// A null `out` only asks whether the property can be answered; the checks and the status are the
// same.
int32_t CCollectionUIList::GetItemProperty(int32_t row, uint32_t tag, TValue* out) {
    if (row < 1 || row > array->Count()) return kStatusItemOutside;
    // Answered before the element's kind is looked at, so each row has a token. Its part code is
    // the row as a kTypeIndex value, the form that DeleteItem demands.
    if (tag == kPropItemToken) {
        if (out) {
            // The token keeps a reference of its part code.
            TempRef<TValue> index(new TValue(kTypeIndex, static_cast<uintptr_t>(row)));
            const TToken token(this, index.Get());
            *out = token;
        }
        return 0;
    }
    switch (array->KindAt(row - 1)) {
    case kCollectionKindDictionary: {
        const uint32_t key = KeyOf(tag);
        if (!key) return kStatusRefused;
        TempRef<IDictionary> entry(
            static_cast<IDictionary*>(array->AcquireAt(row - 1, IID_IDictionary)));
        // An element that calls itself a dictionary but does not give the interface is thrown as
        // an error; an unmapped tag or a value of another kind is merely refused.
        if (!entry) ThrowError(kStatusMissing);
        bool transient = false;
        switch (entry->KindFor(key, &transient)) {
        case kCollectionKindTextString: {
            TempRef<ICollectionTextString> text(static_cast<ICollectionTextString*>(
                entry->AcquireFor(key, IID_ICollectionTextString)));
            return PutText(text.Get(), out);
        }
        case kCollectionKindDictionary: {
            TempRef<IVLUnknown> inner(entry->AcquireFor(key, IID_IDictionary));
            if (!inner) return kStatusRefused;
            if (out) out->AddToList(inner.Get(), true);
            return 0;
        }
        default:
            return kStatusRefused;
        }
    }
    case kCollectionKindTextString: {
        if (!IsTextTag(tag)) return kStatusRefused;
        TempRef<ICollectionTextString> text(static_cast<ICollectionTextString*>(
            array->AcquireAt(row - 1, IID_ICollectionTextString)));
        return PutText(text.Get(), out);
    }
    default:
        return kStatusRefused;
    }
}

int32_t CCollectionUIList::SetItemProperty(int32_t row, uint32_t tag, const TValue* value) {
    if (row < 1 || row > array->Count()) return kStatusItemOutside;
    bool changed = false;
    switch (array->KindAt(row - 1)) {
    case kCollectionKindDictionary: {
        const uint32_t key = KeyOf(tag);
        if (!key) return 0; // nothing is mapped to the tag: nothing changes
        TempRef<IMutableDictionary> entry(
            static_cast<IMutableDictionary*>(array->AcquireAt(row - 1, IID_IMutableDictionary)));
        if (!entry) ThrowError(kStatusMissing);
        bool transient = false;
        // The kind already under the key decides how the value is stored, and only a key without a
        // value takes its kind from the offer. A dictionary offered to a text entry therefore does
        // not turn it into a dictionary.
        int32_t kind = entry->KindFor(key, &transient);
        TempRef<IVLUnknown> offered(value ? value->AcquireInterface(IID_IDictionary) : nullptr);
        if (kind == kCollectionKindNone) {
            // A new value under the key: a dictionary for a dictionary, else a text string.
            kind = offered ? kCollectionKindDictionary : kCollectionKindTextString;
            // The text string must exist before AcquireFor below can fetch it. If the value proves
            // empty, the new entry is removed again: setting null on an absent key makes it,
            // removes it and still notifies. A dictionary needs no such step, as SetObject stores
            // the offered object.
            if (kind == kCollectionKindTextString) {
                TempRef<IVLUnknown> made(
                    entry->SetNew(key, kind, IID_ICollectionTextString, false));
                if (!made) ThrowError(kStatusMissing);
            }
        }
        if (kind == kCollectionKindTextString) {
            TempRef<CStr> text(value && !value->IsEmpty() ? value->AcquireStr() : nullptr);
            // An empty string counts as no value: the key is removed, so a cleared property leaves
            // no entry behind.
            if (text && !text->IsEmpty()) {
                TempRef<ICollectionTextString> target(static_cast<ICollectionTextString*>(
                    entry->AcquireFor(key, IID_ICollectionTextString)));
                if (!target) ThrowError(kStatusMissing);
                target->SetText(text.Get());
            } else {
                entry->Remove(key);
            }
            changed = true;
        } else if (kind == kCollectionKindDictionary) {
            // A null value, or one that yields no object, removes the key.
            TempRef<IVLUnknown> unknown(value ? value->AcquireInterface(IID_IVLUnknown) : nullptr);
            if (unknown)
                entry->SetObject(key, unknown.Get());
            else
                entry->Remove(key);
            changed = true;
        }
        break;
    }
    case kCollectionKindTextString: {
        if (!IsTextTag(tag)) return 0;
        TempRef<ICollectionTextString> target(static_cast<ICollectionTextString*>(
            array->AcquireAt(row - 1, IID_ICollectionTextString)));
        if (!target) ThrowError(kStatusMissing);
        TempRef<CStr> text(value && !value->IsEmpty() ? value->AcquireStr() : nullptr);
        // The element is the row itself, so clearing it sets an empty text and keeps the row,
        // unlike a key of a dictionary, which is removed.
        const CStr none;
        target->SetText(text ? text.Get() : &none);
        changed = true;
        break;
    }
    default:
        return 0;
    }
    if (changed) Notify(kListChangeElement, row, static_cast<int32_t>(tag));
    return kStatusChanged;
}

// Deletes the row that a token names. Every check throws before the array is touched, and the
// order matters: the part code must be known to exist and to be a kTypeIndex value before GetIndex
// reads it as a row.
int32_t CCollectionUIList::DeleteItem(TMessage* message) {
    TempRef<TValue> direct(message ? message->LookupElement(kElemDirectObject) : nullptr);
    if (!direct || !TToken::IsToken(direct.Get())) ThrowError(kStatusNoPartCode);
    TValue* part = static_cast<TToken*>(direct.Get())->PartCode();
    if (!part || part->IsEmpty()) ThrowError(kStatusNoPartCode);
    if (part->Type() != kTypeIndex) ThrowError(kStatusPartCodeNoIndex);
    const int32_t row = part->GetIndex();
    if (row < 1 || row > array->Count()) ThrowError(kStatusDeleteOutside);
    array->RemoveAt(row - 1);
    Notify(kListChangeDeleted, row);
    return 0;
}

int32_t CCollectionUIList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    // The list's own properties. With a controller the count is a kTypeIndex value with the
    // read-only status; without one, the later branch answers it as kTypeInt32 with status 0.
    // These answers are written straight to `out`, which must be given.
    if (controller && !parameter) {
        if (tag == kPropListCount) {
            out->Set(kTypeIndex, static_cast<uintptr_t>(Count()));
            return kStatusReadOnlyAnswer;
        }
        if (tag == kPropCollectionListKind) {
            out->Set(kTypeUInt16, uintptr_t{kCollectionListKindValue});
            return 1;
        }
    }
    // Takes over each row request in controller mode, so the cell branch further down serves only
    // lists with their own columns.
    if (controller && parameter && parameter->Type() == kTypeIndex)
        return GetItemProperty(parameter->GetIndex(), tag, out);
    if (tag == kPropListCount && !parameter) {
        out->Set(kTypeInt32, static_cast<uintptr_t>(Count()));
        return 0;
    }
    if (parameter && parameter->Type() == kTypeIndex) {
        // A row's cells; a row has nothing else (no sub-list, no token of its own).
        CStr text;
        if (!KeyOf(tag) || !GetCell(parameter->GetIndex(), tag, &text)) return kStatusRefused;
        // The local string ends with this call, so the value is given a separately created one.
        TempRef<CStr> copy(CStr::Create(text));
        out->Set(copy.Get(), kCStrClassTag);
        return 0;
    }
    return CActor::GetProperty(tag, out, parameter, flag);
}

int32_t CCollectionUIList::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    // In this mode only rows can be set; a request without a row index is refused and does not
    // reach CActor.
    if (controller) {
        if (!parameter || parameter->Type() != kTypeIndex) return kStatusRefused;
        return SetItemProperty(parameter->GetIndex(), tag, value);
    }
    if (parameter && parameter->Type() == kTypeIndex) {
        if (!KeyOf(tag) || !value) return kStatusRefused;
        TempRef<CStr> text(value->AcquireStr());
        // A value that yields no string is taken as an empty text, and the check sees it as such.
        const CStr given = text ? *text.Get() : CStr();
        // The check runs before anything changes. A negative answer, such as -5, is returned as it
        // is, with the cell unchanged and no notification sent; 0 or more lets the edit go on.
        if (cellCheck)
            if (const int32_t refused =
                    cellCheck(cellCheckContext, parameter->GetIndex(), tag, given);
                refused < 0)
                return refused;
        // A row outside the array or an element that is no dictionary makes SetCell throw, so
        // those cases do not come back as a status.
        SetCell(parameter->GetIndex(), tag, given);
        return kStatusChanged;
    }
    return CActor::SetProperty(tag, value, parameter);
}
