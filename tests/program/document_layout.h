// The layout a new document holds, as the program's tests find it: the first layout among the
// document's components.
#pragma once

#include "components/component_list/component_list.h"
#include "core/kernel/iterator.h"
#include "core/kernel/message.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/master_updater.h"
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

// Delivers the program's notices and waits, as a user thread does, until the layout's
// master-page updater has brought the pages up to date in the background (a pass may give
// further notices, so a few rounds).
template <class Application>
void SettleMasterPages(Application* app, CPages* pages) {
    constexpr int kRounds = 8;
    for (int round = 0; round < kRounds; ++round) {
        app->DeliverNotifications();
        CMasterUpdater* updater = pages->MasterUpdater();
        if (!updater || !updater->Pending()) return;
        TMessage wait(kMsgSynchronizeWithMaster, nullptr, 0, 0);
        pages->Message(&wait);
    }
}

} // namespace program_testing
