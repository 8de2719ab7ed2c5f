// The layout a new document holds, as the program's tests find it: the first layout among the
// document's components.
#pragma once

#include "components/component_list/component_list.h"
#include "core/kernel/iterator.h"
#include "layout/pages/pages.h"
#include "storage/documents/mivo_document.h"
#include "ui/views/view.h"

#include <memory>

namespace program_testing {

inline CPages* LayoutOf(CMivoDocument* document) {
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    for (int32_t i = 1; list && i <= list->Count(); ++i)
        if (list->ComponentValid(i) && list->ComponentClassAt(i) == kCPagesClassTag)
            return dynamic_cast<CPages*>(list->ComponentObjectAt(i));
    return nullptr;
}

// The window of the layout's first view.
inline CObject* LayoutWindow(CPages* pages) {
    std::unique_ptr<TIterator> views(pages->GetViewsIterator(nullptr, 0));
    CObject* view = nullptr;
    if (!views || !views->UPlusPlus(&view)) return nullptr;
    return CObject::IsA(view, kCViewClassTag) ? static_cast<CView*>(view)->GetWindow() : nullptr;
}

} // namespace program_testing
