#include "calc/functions/docu_function_list.h"

#include "calc/module/calc_module_list.h"
#include "core/kernel/class_list.h"
#include "core/kernel/storage_item.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"

#include <algorithm>

TClass CDocuFunctionList::sClass(kCDocuFunctionListClassTag, kCFixedListClassTag, 0,
                                 &CDocuFunctionList::RegisterClass);

namespace {

// The stored name list: an object reference to a string list.
constexpr uint32_t kFieldFunctionNames = 0x1553015;

CObject* MakeDocuFunctionList(const RItem& item, TClassInstanceSize size) {
    return new CDocuFunctionList(item, size);
}

// The head's group id, function id and dependency value (32 bits each) and version (16 bits).
void SwapHead(uint8_t* head) {
    for (int at = 0; at < 12; at += 4)
        std::reverse(head + at, head + at + 4);
    std::reverse(head + 12, head + 14);
}

} // namespace

void CDocuFunctionList::RegisterClass() {
    const int32_t c =
        gClassList->RegisterClass(&sClass, 0, sizeof(CDocuFunctionList), &MakeDocuFunctionList);
    gClassList->AddField(c, kFieldFunctionNames, kCStrListClassTag | kPointerFieldBit, 0,
                         VL_FIELD_OFFSET(CDocuFunctionList, names));
}

CDocuFunctionList::CDocuFunctionList(const CObject* owner)
    : CFixedList(owner, kFunctionHeadBytes, 0, 0, 0, 0), names(new CStrList(this, 0, 0)) {}

CDocuFunctionList::CDocuFunctionList(const RItem& item, TClassInstanceSize size)
    : CFixedList(item, size) {}

CDocuFunctionList::~CDocuFunctionList() {
    if (names) names->Release();
}

int32_t CDocuFunctionList::AddFunction(const uint8_t (&head)[kFunctionHeadBytes],
                                       const CStr& name) {
    const int32_t number = InsertBefore(Count() + 1, head, true);
    if (!names) names = new CStrList(this, 0, 0);
    names->InsertBefore(number, name);
    return number;
}

void CDocuFunctionList::FlattenExtra(int16_t phase, void* parameterBlock) {
    // The heads are in their item's byte order, which the base list marks as the program's
    // once it has read them.
    const bool otherOrder = phase == kFlattenReadExtra && !DataItem().IsEmpty() &&
                            !DataItem().Record()->IsNativeOrder();
    CFixedList::FlattenExtra(phase, parameterBlock);
    if (phase != kFlattenReadExtra) return;
    if (names && !names->IsA(kCStrListClassTag)) {
        names->Release();
        names = nullptr;
    }
    // Heads of another size are no heads: nothing is read from them.
    if (!otherOrder || ElementSize() != kFunctionHeadBytes) return;
    for (int32_t n = 1; n <= Count(); ++n) {
        uint8_t head[kFunctionHeadBytes];
        GetAt(n, head);
        SwapHead(head);
        ReplaceAt(n, head);
    }
}
