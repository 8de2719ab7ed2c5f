/*
 * Binds the shared language-pair list to Word 6: both constructors pass their table, a module
 * resource or bytes in memory, to the inherited loader with kWord6ErrorResource as the error to
 * throw, and the inherited lookups then work on what was loaded.
 */
#include "extensions/wordio95/word6_language_list.h"

#include "core/kernel/class_list.h"
#include "extensions/wordio95/module_entry.h"
#include "extensions/wordio95/word6_fib.h"

namespace Word6 {

// No fields and no constructor from a cluster: the list is never stored.
TClass CWord6LanguageList::sClass(kCWord6LanguageListClassTag, kCFixedListClassTag, 0,
                                  &CWord6LanguageList::RegisterClass);

void CWord6LanguageList::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(CWord6LanguageList), nullptr);
}

CWord6LanguageList::CWord6LanguageList(int16_t resourceId) {
    LoadTableOrThrow(Word6ModuleDomain(), resourceId, kWord6ErrorResource);
}

CWord6LanguageList::CWord6LanguageList(std::span<const uint8_t> table) {
    LoadTableOrThrow(table.data(), table.size(), kWord6ErrorResource);
}

CWord6LanguageList::~CWord6LanguageList() = default;

} // namespace Word6
