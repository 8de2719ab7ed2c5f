// The layout a new document holds, as the program's tests find it: the first layout among the
// document's components.
#pragma once

#include "components/component_list/component_list.h"
#include "layout/pages/pages.h"
#include "storage/documents/mivo_document.h"

namespace program_testing {

inline CPages* LayoutOf(CMivoDocument* document) {
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        if (list->ComponentValid(i) && list->ComponentClassAt(i) == kCPagesClassTag)
            return dynamic_cast<CPages*>(list->ComponentObjectAt(i));
    return nullptr;
}

} // namespace program_testing
