/*
 * Fills the language map through the base class's table loader, from bytes in memory or from a
 * module resource, both with the same error code, and registers the class with the kernel.
 */
#include "extensions/wordio97/word97_language_list.h"

#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "extensions/wordio97/module_entry.h"
#include "extensions/wordio97/sprm_table.h"

namespace Word97 {

// No fields and no constructor from a cluster: the list is never stored.
TClass CWord97LanguageList::sClass(kCWord97LanguageListClassTag, kCFixedListClassTag, 0,
                                   &CWord97LanguageList::RegisterClass);

void CWord97LanguageList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CWord97LanguageList), nullptr);
}

CWord97LanguageList::CWord97LanguageList(std::span<const uint8_t> table) {
    LoadTableOrThrow(table.data(), table.size(), kWordErrorMissingResource);
}

CWord97LanguageList::CWord97LanguageList(int16_t resourceNumber) {
    // After the module has ended its domain is not asked for; the loader gets null instead.
    LoadTableOrThrow(Word97ModuleEnded() ? nullptr : Word97ModuleDomain(), resourceNumber,
                     kWordErrorMissingResource);
}

CWord97LanguageList::~CWord97LanguageList() = default;

} // namespace Word97
