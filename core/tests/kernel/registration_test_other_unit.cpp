// Registrations made by a second translation unit, linked into the same chain.
#include "core/kernel/class_descriptor.h"
#include "core/kernel/identifier.h"

extern int gOtherUnitRegistered;
int gOtherUnitRegistered = 0;

// The same tag as a descriptor of the other unit: whichever is constructed later stands first.
TStruct gOtherUnitDuplicate(StructId(0xF0050), 0, 2, [] { ++gOtherUnitRegistered; });
TClass gOtherUnitClass(ClassId(0xF0052), ClassId(0xF0051), 0, [] { ++gOtherUnitRegistered; });
