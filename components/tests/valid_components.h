// The components a document holds, for tests that check what a change leaves in it.
#pragma once

#include "components/component_list/component_list.h"
#include "storage/documents/mivo_document.h"

#include <cstdint>

namespace components_testing {

// The valid entries of the document's component list.
inline int32_t ValidComponentsOf(const CMivoDocument* document) {
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    int32_t n = 0;
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        if (list->ComponentValid(i)) ++n;
    return n;
}

} // namespace components_testing
