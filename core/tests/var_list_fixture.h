// Shared helper of the variable-size list tests.
#pragma once

#include "core/lists/var_list.h"

#include <cstdint>
#include <string>

// The data of an element as the list's GetAt gives them.
inline std::string ElementText(CVarList* list, int32_t i) {
    uint32_t size = 0;
    list->GetAt(i, nullptr, 0, &size);
    std::string s(size, '\0');
    list->GetAt(i, s.data(), size, nullptr);
    return s;
}
