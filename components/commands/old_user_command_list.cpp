/*
 * Registers the class together with a maker that builds the dictionary from an RItem, while the
 * constructor taking an owner goes through CUDict's own setup and then adds the list flag 0x80.
 */
#include "components/commands/old_user_command_list.h"

#include "core/kernel/class_list.h"

TClass COldUserCommandList::sClass(kCOldUserCommandListClassTag, kCUDictClassTag, 0,
                                   &COldUserCommandList::RegisterClass);

namespace {

CObject* MakeOldUserCommandList(const RItem& item, TClassInstanceSize size) {
    return new COldUserCommandList(item, size);
}

} // namespace

void COldUserCommandList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(COldUserCommandList), &MakeOldUserCommandList);
}

COldUserCommandList::COldUserCommandList(const CObject* owner) : CUDict(owner, kDictNoValueList) {
    SetListFlags(kOldUserCommandListFlag);
}
