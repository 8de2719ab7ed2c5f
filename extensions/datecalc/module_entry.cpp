#include "extensions/datecalc/module_entry.h"

#include "calc/functions/function_group_list.h"
#include "extensions/datecalc/cal_function_group.h"

namespace {

CDomain* gDatecalcDomain = nullptr;

} // namespace

CDomain* DatecalcModuleDomain() {
    return gDatecalcDomain;
}

void SetDatecalcModuleDomain(CDomain* domain) {
    gDatecalcDomain = domain;
}

void InstallCalendarFunctions() {
    CFunctionGroupList::InstallGroup(kCCalXFuGroupClassTag,
                                     [] { return static_cast<CFunctionGroup*>(new CCalXFuGroup); });
}

void UninstallCalendarFunctions() {
    CFunctionGroupList::UninstallGroup(kCCalXFuGroupClassTag);
}
