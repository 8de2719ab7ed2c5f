/*
 * Supplies the sheet's own parts when a sheet is opened in a window: the controller, the content
 * with its formula line, the pane views, rulers and scroll synchronisers. The pane views and the
 * default selection go through the sheet's view controller, so they depend on MakeViewController's
 * result being in place. The maker registered at the end ties this proxy to the sheet's class tag.
 */
#include "extensions/Spreadsheet/views/open_sp_proxy.h"

#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/views/open_sp_formula_line.h"
#include "extensions/Spreadsheet/views/open_sp_ruler.h"
#include "extensions/Spreadsheet/views/open_sp_view.h"
#include "extensions/Spreadsheet/views/sp_ruler_corner.h"
#include "extensions/Spreadsheet/views/sp_scroll_synchronizer.h"
#include "extensions/Spreadsheet/views/sp_view_controller.h"

#include "components/kernel/container_views.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "ui/panes/split_panes_container.h"

XOpenSpProxy::XOpenSpProxy(CSpContents* sheet) : XOpenComponentProxy(sheet) {}

CSpContents* XOpenSpProxy::Sheet() const {
    return static_cast<CSpContents*>(Component());
}

// Null when there is no controller or it is of another class; callers must test the result.
XSpViewController* XOpenSpProxy::SheetController() const {
    return dynamic_cast<XSpViewController*>(Controller());
}

IVLSplitViewController* XOpenSpProxy::MakeViewController(CSplitPanesContainer* panes) {
    return new XSpViewController(Sheet(), panes);
}

// The TempRef gives up this method's reference to the panes on return, after the formula line has
// taken them in as a sub-view.
CView* XOpenSpProxy::CreateContentView() {
    TempRef<CView> panes(XOpenComponentProxy::CreateContentView());
    if (!panes) return nullptr;
    return new COpenSpFormulaLine(Home(), panes.Get());
}

CView* XOpenSpProxy::CreateContentView(CView*) {
    XSpViewController* controller = SheetController();
    if (!controller) ThrowError(kStatusMissing);
    // A further pane shows the plane of the window's first view.
    COpenSpView* existing = controller->FirstView();
    // The existing view was looked up before this call, so it cannot be the new view itself. For
    // the first pane it is null and no plane is taken over.
    CView* made = Sheet()->CreateView(kViewKindOwnWindow, 0, 0, controller, nullptr, nullptr);
    if (!made) ThrowError(kStatusMissing);
    if (existing && CObject::IsA(made, kCOpenSpViewClassTag))
        static_cast<COpenSpView*>(made)->TakePlaneFrom(existing);
    return made;
}

CView* XOpenSpProxy::CreateRuler(CView*, int32_t axis) {
    return new COpenSpRuler(Home(), Controller(), axis, 1);
}

CView* XOpenSpProxy::CreateRulerCorner(CView* scrollables) {
    return new CSpRulerCorner(Home(), Controller(), scrollables);
}

IVLUnknown* XOpenSpProxy::AcquireScrollSynchronizer(CView*, int32_t axis, const TGUID& iid) {
    // The TempRef drops the creating reference on return, leaving the caller with the one
    // AcquireInterface took.
    TempRef<XSpScrollSynchronizer> made(new XSpScrollSynchronizer(axis));
    return made->AcquireInterface(iid);
}

int32_t XOpenSpProxy::MakeDefaultSelection(TMessage* message) {
    XSpViewController* controller = SheetController();
    COpenSpView* view = controller ? controller->FirstView() : nullptr;
    if (!view) return kStatusNotAvailable;
    return view->Message(message);
}

namespace {

// The unchecked cast relies on this maker being registered under the sheet's class tag alone.
XOpenComponentProxy* MakeSheetProxy(CMivoComponent* component) {
    return new XOpenSpProxy(static_cast<CSpContents*>(component));
}

} // namespace

void RegisterSheetWindows() {
    SetOpenProxyMaker(kCSpContentsClassTag, &MakeSheetProxy);
}

// The maker is a pointer to a function in this module, so it has to be cleared before the module's
// code goes away.
void UnregisterSheetWindows() {
    SetOpenProxyMaker(kCSpContentsClassTag, nullptr);
}
