#include "extensions/Spreadsheet/model/name_dict.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/lists/list32.h"
#include "core/persistence/cluster.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"

TClass CSpNameDict::sClass(kCSpNameDictClassTag, kCUDictClassTag, 1, &CSpNameDict::RegisterClass);

namespace {

constexpr uint16_t kNameKeyListFlags = 512;

CObject* MakeStoredNameDict(const RItem& item, TClassInstanceSize size) {
    return new CSpNameDict(item, size);
}

} // namespace

void CSpNameDict::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CSpNameDict), &MakeStoredNameDict);
}

CSpNameDict::CSpNameDict(const CObject* owner) : CUDict(owner, kTypeInt32, sizeof(uint32_t), 0) {
    SetKeyListType(kDictKeyStrings, kNameKeyListFlags);
    SetListKey(kSpNameListKey);
}

CSpNameDict::CSpNameDict(const RItem& item, TClassInstanceSize size) : CUDict(item, size) {}

void CSpNameDict::FlattenExtra(int16_t phase, void* parameterBlock) {
    CUDict::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenReadExtra) return;
    const CList* values = ValueList();
    if (values && (!values->IsA(kCList32ClassTag) || values->DataType() != kTypeInt32))
        ThrowError(kStatusBadCluster);
}

int32_t CSpNameDict::AddName(const CStr& name, uint32_t reference) {
    const int32_t index = Set(name, nullptr);
    const TValue value(kTypeInt32, reference);
    VReplaceAt(index, &value);
    return index;
}

int32_t CSpNameDict::FindName(const CStr& name) {
    return Lookup(name);
}

uint32_t CSpNameDict::ReferenceAt(int32_t index) {
    if (index < 1 || index > Count() || !ElementValid(index) || !ValueList()) return 0;
    TValue value;
    VGetAt(index, &value);
    return static_cast<uint32_t>(value.payload);
}
