#include "components/collection_list/collection_ui_list.h"

#include "core/collections/collection_interfaces.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/strings/str.h"

using namespace Sorvex;

TClass CCollectionUIList::sClass(kCCollectionUIListClassTag, kCActorClassTag, 0,
                                 &CCollectionUIList::RegisterClass);

CCollectionUIList::CCollectionUIList(IMutableArray* array_, TColumns columns_)
    : array(array_), columns(std::move(columns_)) {
    if (!array) ThrowError(kStatusMissing);
    array->AddRef();
}

CCollectionUIList::~CCollectionUIList() {
    array->Release();
}

uint32_t CCollectionUIList::KeyOf(uint32_t column) const {
    for (const auto& [tag, key] : columns)
        if (tag == column) return key;
    return 0;
}

int32_t CCollectionUIList::Count() const {
    return array->Count();
}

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
    Notify(kListChangeElement, row, static_cast<int32_t>(column));
}

void CCollectionUIList::DeleteRow(int32_t row) {
    if (row < 1 || row > array->Count()) ThrowError(kStatusBadListIndex);
    array->RemoveAt(row - 1);
    Notify(kListChangeDeleted, row);
}

void CCollectionUIList::Notify(int32_t kind, int32_t row, int32_t second) {
    TListChangeInfo info;
    info.kind = kind;
    info.index = row;
    info.second = second;
    info.Send(this);
}

int32_t CCollectionUIList::GetProperty(uint32_t tag, TValue* out, const TValue* parameter,
                                       bool flag) {
    if (tag == kPropListCount && !parameter) {
        out->Set(kTypeInt32, static_cast<uintptr_t>(Count()));
        return 0;
    }
    if (parameter && parameter->Type() == kTypeIndex) {
        // A row's cells; a row has nothing else (no sub-list, no token of its own).
        CStr text;
        if (!KeyOf(tag) || !GetCell(parameter->GetIndex(), tag, &text)) return kStatusRefused;
        TempRef<CStr> copy(CStr::Create(text));
        out->Set(copy.Get(), kCStrClassTag);
        return 0;
    }
    return CActor::GetProperty(tag, out, parameter, flag);
}

int32_t CCollectionUIList::SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) {
    if (parameter && parameter->Type() == kTypeIndex) {
        if (!KeyOf(tag) || !value) return kStatusRefused;
        TempRef<CStr> text(value->AcquireStr());
        const CStr given = text ? *text.Get() : CStr();
        if (cellCheck)
            if (const int32_t refused =
                    cellCheck(cellCheckContext, parameter->GetIndex(), tag, given);
                refused < 0)
                return refused;
        SetCell(parameter->GetIndex(), tag, given);
        return kStatusChanged;
    }
    return CActor::SetProperty(tag, value, parameter);
}
