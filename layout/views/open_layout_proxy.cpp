#include "layout/views/open_layout_proxy.h"

#include "layout/pages/pages.h"
#include "layout/views/layout_pane_sep_view.h"
#include "layout/views/layout_ruler.h"
#include "ui/rulers/split_view_controller.h"

namespace {

XOpenComponentProxy* MakeLayoutProxy(CMivoComponent* component) {
    return new XOpenLayoutProxy(static_cast<CPages*>(component));
}

// Layouts open their windows through this proxy.
struct TLayoutWindowsInstaller {
    TLayoutWindowsInstaller() { SetOpenProxyMaker(kCPagesClassTag, &MakeLayoutProxy); }
} sLayoutWindowsInstaller;

} // namespace

XOpenLayoutProxy::XOpenLayoutProxy(CPages* pages) : XOpenComponentProxy(pages) {}

CPages* XOpenLayoutProxy::Pages() const {
    return static_cast<CPages*>(Component());
}

CView* XOpenLayoutProxy::CreateRuler(CView*, int32_t axis) {
    return new CLayoutRuler(Home(), Controller(), axis);
}

CView* XOpenLayoutProxy::CreateBarView(CView*, int32_t axis) {
    if (axis != 1) return nullptr;
    return new CLayoutPaneSepView(Home(), Pages());
}
