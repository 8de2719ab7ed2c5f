#include "desktop/mdi/inventory_window.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/ind_list.h"
#include "desktop/mdi/menu_handler.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "storage/documents/mivo_document.h"
#include "ui/desktop/desktop.h"
#include "ui/layouts/custom_layout.h"
#include "ui/tree_list/acta_wrapper.h"
#include "ui/tree_list/std_acta_node.h"
#include "ui/views/windows/window.h"

#include <vector>

namespace {

// The rows' nodes take no edits, drags or copies: the list only shows and opens.
constexpr uint16_t kInventoryNodeFlags = 0;
// How the view searches find the tree list.
constexpr uint16_t kFindShownOnly = 0;

CWindow* AsWindow(CObject* object) {
    return CObject::IsA(object, kCWindowClassTag) ? static_cast<CWindow*>(object) : nullptr;
}

// The window's tree list shows the list, its topics opened by the open message.
void ShowListIn(CWindow* window, CIndList* list) {
    CView* found = window->FindSubViewWithTag(kInventoryTreeViewTag, nullptr, kFindShownOnly);
    if (!CObject::IsA(found, kCActaWrapperClassTag)) ThrowError(kStatusMissing);
    CActa* acta = static_cast<CActaWrapper*>(found)->Acta();
    if (!acta) ThrowError(kStatusMissing);
    TempRef<CStdActaNode> root(new CStdActaNode(acta, list, kInventoryNodeFlags));
    acta->SetRoot(root.Get());
    acta->SetDoubleClickMessage(kMsgOpen);
}

} // namespace

CWindow* FindInventoryWindow(CMivoDocument* document) {
    const std::vector<CObject*>* windows = document ? document->WindowList() : nullptr;
    if (!windows) return nullptr;
    // A hidden inventory window waits to be closed: a new one takes its place.
    for (CObject* object : *windows)
        if (CWindow* window = AsWindow(object); window &&
                                                window->Tag() == kInventoryWindowTemplate &&
                                                !(window->WindowFlags() & kWindowFlagHidden))
            return window;
    return nullptr;
}

CObject* MakeInventoryWindow(CMivoDocument* document, int16_t) {
    if (!document || !gDesktop || !gDesktop->IsA(kCDesktopClassTag)) return nullptr;
    TempRef<CIndList> list(document->CreateCompListForInventory());
    if (!list) ThrowError(kStatusMissing);
    TempRef<CWindow> window(
        CWindow::CreateFromTemplate(kInventoryWindowTemplate, nullptr, nullptr, 0, nullptr));
    if (!window) ThrowError(kStatusMissing);
    window->SetTag(kInventoryWindowTemplate);
    // The tree list follows the window's size.
    {
        TempRef<CCustomLayout> layout(new CCustomLayout(window.Get(), kInventoryWindowLayout));
        if (layout->HasResource()) window->SetLayout(layout.Get());
    }
    // A window of the document: it holds the document, its messages go on to it, and closing
    // the document's last window closes the document.
    window->SetDocumentWindow(true);
    window->SetWindowData(document);
    document->SetWindow(window.Get(), true);
    window->SetNextActor(document);
    try {
        ShowListIn(window.Get(), list.Get());
        if (IDocumentWindows* windows = DocumentWindows()) windows->UpdateTitle(window.Get());
        window->SetVisible(true);
    } catch (...) {
        if (IDocumentWindows* windows = DocumentWindows()) windows->CloseWindow(window.Get());
        throw;
    }
    CMenuHandler::WindowsChanged();
    return window.Get(); // the desktop holds it
}

void OpenInventoryWindow(CMivoDocument* document, uint16_t how) {
    if (CWindow* window = FindInventoryWindow(document); window && window->SuperView()) {
        window->Select();
        return;
    }
    if (document) document->CloseHiddenWindows();
    MakeInventoryWindow(document, static_cast<int16_t>(how));
}
