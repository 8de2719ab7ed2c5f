// The views a sheet makes of itself: a window view for a window of the sheet's own, and a
// view of each container it is installed in.
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/views/open_sp_view.h"

#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "extensions/Spreadsheet/model/plane_list.h"
#include "storage/documents/mivo_document.h"

namespace {

// The view of a window the document opens again: a window view too.
constexpr uint32_t kViewKindReopenedWindow = 0x1451BA7;
// The frame of a container view made without a size: 640 by 480 points.
constexpr Fixed kSpDefaultViewWidth = 0x2800000;
constexpr Fixed kSpDefaultViewHeight = 0x1E00000;

} // namespace

CView* CSpContents::CreateView(uint32_t kind, int32_t slot, int16_t element,
                               XSpViewController* controller, const TPoint* size, CWindow*) {
    CMivoDocument* document = MivoDocument();
    const CObject* home = document ? static_cast<CObject*>(document->RuntimeOnlyHome()) : nullptr;
    if (kind == kViewKindOwnWindow) {
        auto* view = new COpenSpView(home, this, controller, 0);
        if (size) view->ResizeSelf(0, 0, size->x, size->y, 0);
        return view;
    }
    // A view of a container slot shows the slot's plane from its start cell.
    TSpContainerData data;
    if (kind != kViewKindContainer || !ContainerRecord(slot, &data)) return nullptr;
    const TRect frame(0, 0, size ? size->x : kSpDefaultViewWidth,
                      size ? size->y : kSpDefaultViewHeight);
    const int16_t key[2] = {static_cast<int16_t>(slot), element};
    auto* view = new CSpView(home, this, key, nullptr, frame, 0, false);
    if (element > 0 && ChainOfSlot(slot)) {
        // A chain element shows its own cells, and with titles becomes a frame of title views
        // and a body.
        T2DRange cells;
        GetContainerRange(static_cast<int16_t>(slot), element, &cells);
        view->SetViewRange(cells.colStart, cells.rowStart, cells.colEnd, cells.rowEnd, nullptr,
                           data.plane);
        if (titleRows > 0 || titleColumns > 0) BuildTitleViews(view);
        return view;
    }
    view->SetViewRange(data.start.col, data.start.row, 0, 0, nullptr, data.plane);
    return view;
}

int32_t CSpContents::CreateViewMsg(uint32_t kind, const TAddress* container, const TPoint* size,
                                   CObject** out, int16_t element) {
    if (!out) return kStatusBadParameter;
    if (kind == kViewKindReopenedWindow) kind = kViewKindOwnWindow;
    int32_t slot = 0;
    if (kind == kViewKindContainer && container && Containers())
        slot = CContainers::ResolveAddr(Containers(), container);
    CView* made = CreateView(kind, slot, element, nullptr, size, nullptr);
    if (!made) return kStatusSpNotHandled;
    *out = made;
    return 0;
}
