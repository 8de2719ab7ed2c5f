/*
 * Walks up from the view to the nearest scroll container and returns its answer even when that is
 * null; containers further out are not asked.
 */
#include "ui/panes/view_controller_access.h"

#include "ui/panes/mivo_scroll_container.h"
#include "ui/panes/mivo_scrollables_container.h"

IVLUnknown* VLAcquireViewController(CView* view, const TGUID& iid) {
    for (CView* v = view; v; v = v->SuperView()) {
        if (!CObject::IsA(v, kCMivoScrollContainerClassTag)) continue;
        CMivoScrollablesContainer* scrollables =
            static_cast<CMivoScrollContainer*>(v)->Scrollables();
        return scrollables ? scrollables->AcquireRulerControllerInterface(iid) : nullptr;
    }
    return nullptr;
}
