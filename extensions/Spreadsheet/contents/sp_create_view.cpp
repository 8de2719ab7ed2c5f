// The views a sheet makes of itself: a window view for a window of the sheet's own.
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/views/open_sp_view.h"

#include "components/kernel/container_views.h"
#include "storage/documents/mivo_document.h"

namespace {

// The view of a window the document opens again: a window view too.
constexpr uint32_t kViewKindReopenedWindow = 0x1451BA7;

} // namespace

CView* CSpContents::CreateView(uint32_t kind, int32_t, int16_t, XSpViewController* controller,
                               const TPoint* size, CWindow*) {
    if (kind != kViewKindOwnWindow) return nullptr;
    CMivoDocument* document = MivoDocument();
    const CObject* home = document ? static_cast<CObject*>(document->RuntimeOnlyHome()) : nullptr;
    auto* view = new COpenSpView(home, this, controller, 0);
    if (size) view->ResizeSelf(0, 0, size->x, size->y, 0);
    return view;
}

int32_t CSpContents::CreateViewMsg(uint32_t kind, const TPoint* size, CObject** out) {
    if (!out) return kStatusBadParameter;
    if (kind == kViewKindReopenedWindow) kind = kViewKindOwnWindow;
    CView* made = CreateView(kind, 0, 0, nullptr, size, nullptr);
    if (!made) return kStatusSpNotHandled;
    *out = made;
    return 0;
}
