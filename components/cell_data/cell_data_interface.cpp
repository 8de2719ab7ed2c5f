#include "components/cell_data/cell_data_interface.h"

#include "core/kernel/class_list.h"

TClass CCellDataInterface::sClass(kCCellDataInterfaceClassTag, kCObjectClassTag, 0,
                                  &CCellDataInterface::RegisterClass);

void CCellDataInterface::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CCellDataInterface), nullptr);
}

CCellDataInterface::CCellDataInterface(const CObject* owner) : CObject(owner) {}
