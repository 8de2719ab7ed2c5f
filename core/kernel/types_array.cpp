#include "core/kernel/types_array.h"

#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"

#include <algorithm>
#include <cstring>

namespace {

// A type information value as its record; any other value as its tag with flags and index 0.
TTypeInfo RecordOf(const TValue* v) {
    TTypeInfo info{0, 0, 0};
    if (v->Type() == kTypeTypeInfo) {
        if (v->size == sizeof(TTypeInfo) && v->payload != 0)
            std::memcpy(&info, reinterpret_cast<const void*>(v->payload), sizeof info);
        return info;
    }
    info.type = v->GetTag();
    return info;
}

// A type information value converts to a tag: its type.
void TypeInfoToTag(const TValue* source, TValue* destination, uint32_t) {
    destination->Set(kTypeTag, RecordOf(source).type);
}

TConverterRegistrator sTypeInfoToTag(kTypeTypeInfo, kTypeTag, &TypeInfoToTag);

} // namespace

void TTypesArray::AddType(const TTypeInfo& info) {
    if (Find(info.type) < 0) records.push_back(info);
}

void TTypesArray::AddTypes(const TValue* list) {
    if (list == nullptr || list->IsEmpty()) return;
    if (list->Kind() != kKindList) {
        AddType(RecordOf(list));
        return;
    }
    const int32_t n = TValueList::CountOf(list);
    for (int32_t i = 1; i <= n; ++i) {
        TValue* element = static_cast<const TValueList*>(list)->NthElement(i);
        if (element == nullptr) continue;
        struct TRelease {
            TValue* v;
            ~TRelease() { v->Release(); }
        } hold{element};
        AddType(RecordOf(element));
    }
}

int TTypesArray::Find(uint32_t type) const {
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].type == type) return static_cast<int>(i);
    return -1;
}

void TTypesArray::Append(const TTypesArray& other) {
    records.insert(records.end(), other.records.begin(), other.records.end());
}

void TTypesArray::Intersect(const TTypesArray& other) {
    if (other.records.empty()) return;
    std::erase_if(records, [&](const TTypeInfo& r) {
        return std::none_of(other.records.begin(), other.records.end(), [&](const TTypeInfo& o) {
            return o.type == r.type && o.index == r.index;
        });
    });
}
