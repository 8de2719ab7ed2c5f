#include "core/object_list.h"

TClass CObjectList::sClass(kCObjectListClassTag, kCObjectClassTag, 0, &CObjectList::RegisterClass);

CObject* CObjectList::At(int32_t index) const {
    return index >= 1 && index <= Count() ? elements[index - 1] : nullptr;
}

int32_t CObjectList::Find(const CObject* object) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (elements[i] == object) return i + 1;
    return 0;
}

void CObjectList::DeleteAt(int32_t index) {
    if (index >= 1 && index <= Count()) elements.erase(elements.begin() + (index - 1));
}
