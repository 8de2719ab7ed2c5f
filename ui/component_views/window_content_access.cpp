#include "ui/component_views/window_content_access.h"

#include "core/kernel/temp_ref.h"
#include "ui/component_views/window_content.h"
#include "ui/views/windows/window.h"

bool VLGetWindowContentAddress(CWindow* window, TAddress* out) {
    if (!window || !out) return false;
    TempRef<ISorvexWindowContentHolder> holder(static_cast<ISorvexWindowContentHolder*>(
        window->AcquireInterface(IID_ISorvexWindowContentHolder)));
    if (!holder) return false;
    TempRef<ISorvexWindowContent> content(
        static_cast<ISorvexWindowContent*>(holder->AcquireActiveContent(IID_ISorvexWindowContent)));
    return content && content->GetContentAddress(out);
}
