// The messages a sheet answers itself: the data messages, the making and freeing of section
// anchors, and the repair of the cells of older documents. What a handler leaves to the base
// class it answers with kStatusSpNotMine.
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "components/kernel/containers.h"
#include "core/kernel/class_list.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/parameter_record.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "storage/item_addresses/address.h"

namespace {

constexpr uint32_t kMsgGetData = 0x0007D024;
constexpr uint32_t kMsgRepairValueList = 0x01454894;
constexpr uint32_t kElemGetDataWanted = 0x0007D077;
constexpr uint32_t kElemSetDataView = 0x0007D0F7;
constexpr uint32_t kElemSectionIndex = 0x01486027;

using THandler = uintptr_t (*)(CObject* self, TMessage* message);

void Enter(uint32_t tag, THandler handler) {
    TClass* cls = &CSpContents::sClass;
    CObject::RegisterMessageMethod(cls, tag, handler);
}

CSpContents* Self(CObject* self) {
    return static_cast<CSpContents*>(self);
}

uintptr_t Answer(int32_t status) {
    return static_cast<uintptr_t>(static_cast<uint32_t>(status));
}

uint32_t Word(TMessage* message, uint32_t key) {
    TempRef<TValue> value(message->LookupElement(key));
    return value ? static_cast<uint32_t>(value->payload) : 0;
}

uintptr_t GetDataHandler(CObject* self, TMessage* message) {
    TempRef<TValue> token(message->LookupElement(kElemContTarget));
    // A token of the whole sheet names no cells: the component answers it.
    if (token && TToken::IsToken(token.Get())) {
        const auto* t = static_cast<const TToken*>(token.Get());
        if (!t->IsPropertyToken() && !t->PartCode()) return Answer(kStatusSpNotMine);
    }
    TempRef<TValue> wanted(message->LookupElement(kElemGetDataWanted));
    TValue result;
    TempRef<TValue> held(message->LookupElement(kElemResult));
    if (held && !held->IsEmpty()) result.Set(held.Get(), true);
    const int32_t status = Self(self)->GetData(message, token.Get(), wanted.Get(), &result);
    message->SetElement(kElemResult, &result, true);
    return Answer(status);
}

uintptr_t SetDataHandler(CObject* self, TMessage* message) {
    TempRef<TValue> token(message->LookupElement(kElemContTarget));
    TempRef<TValue> view(message->LookupElement(kElemSetDataView));
    return Answer(
        Self(self)->SetData(message, token.Get(), view ? view->ObjectPayload() : nullptr));
}

uintptr_t MakeAddressHandler(CObject* self, TMessage* message) {
    TempRef<TValue> token(message->LookupElement(kElemAddressToken));
    TempRef<TValue> where(message->LookupElement(kElemAddressTarget));
    TAddress* out = TAddress::TargetOf(where.Get());
    return Answer(Self(self)->MakeAddress(message, token.Get(), Word(message, kElemAddressPartTag),
                                          static_cast<int32_t>(Word(message, kElemSectionIndex)),
                                          out));
}

uintptr_t FreeAddressHandler(CObject* self, TMessage* message) {
    return Answer(Self(self)->FreeAddress(message, Word(message, kElemAddressPart)));
}

uintptr_t RepairValueListHandler(CObject* self, TMessage* message) {
    return Answer(Self(self)->RepairValueList(message));
}

} // namespace

void CSpContents::RegisterMessageHandlers() {
    Enter(kMsgGetData, &GetDataHandler);
    Enter(kMsgSetData, &SetDataHandler);
    Enter(kMsgMakeAddress, &MakeAddressHandler);
    Enter(kMsgFreeAddress, &FreeAddressHandler);
    Enter(kMsgRepairValueList, &RepairValueListHandler);
}
