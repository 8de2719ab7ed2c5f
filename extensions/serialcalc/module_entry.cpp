#include "extensions/serialcalc/module_entry.h"

#include "calc/functions/function_group_list.h"
#include "extensions/serialcalc/serial_function_group.h"

namespace {

CDomain* gSerialcalcDomain = nullptr;

} // namespace

CDomain* SerialcalcModuleDomain() {
    return gSerialcalcDomain;
}

void SetSerialcalcModuleDomain(CDomain* domain) {
    gSerialcalcDomain = domain;
}

void InstallSerialNumberFunctions() {
    // The group's description in the module's resources gives the category that the palette
    // offers the functions under.
    CFunctionGroupList::InstallGroup(kCSnXFuGroupClassTag,
                                     [] { return static_cast<CFunctionGroup*>(new CSnXFuGroup); });
}

void UninstallSerialNumberFunctions() {
    CFunctionGroupList::UninstallGroup(kCSnXFuGroupClassTag);
}
