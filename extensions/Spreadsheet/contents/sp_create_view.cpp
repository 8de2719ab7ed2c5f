// The views a sheet makes of itself: a window view for a window of the sheet's own, and a
// view of each container it is installed in.
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_message_table.h"
#include "extensions/Spreadsheet/views/open_sp_view.h"

#include "components/kernel/container_views.h"
#include "components/kernel/containers.h"
#include "extensions/Spreadsheet/model/plane_list.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "storage/documents/mivo_document.h"

#include <algorithm>
#include <climits>

namespace {

// The view of a window the document opens again: a window view too.
constexpr uint32_t kViewKindReopenedWindow = 0x1451BA7;
// The frame of a container view made without a size: 640 by 480 points.
constexpr Fixed kSpDefaultViewWidth = 0x2800000;
constexpr Fixed kSpDefaultViewHeight = 0x1E00000;

// A picture of cells for an export: its largest side, the margin added to each side's length,
// and the option that leaves the margin out.
constexpr int64_t kSpPictLargestSide = int64_t{20000} << 16;
constexpr Fixed kSpPictMargin = 0x50000;
constexpr uint16_t kSpPictNoMargin = 0x8;

} // namespace

int32_t CSpContents::AcquireViewForExport(const TValue* target, uint16_t options, CObject** out) {
    if (!out) return kStatusBadParameter;
    *out = nullptr;
    T3DRange range;
    if (target && !target->IsEmpty()) {
        TRangeList ranges;
        if (!ValueToRanges(target, &ranges) || ranges.Count() == 0) return kStatusSpBadRange;
        for (int32_t i = 0; i < ranges.Count(); ++i) {
            T3DRange r = ranges.At(i);
            r.ValidateColRow();
            if (!r.MakeProperRange()) continue;
            if (range.IsNotEmpty()) {
                for (int d = kSpColumns; d <= kSpPlanes; ++d) {
                    range.SetLeft(std::min(range.Start(d), r.Start(d)), d);
                    range.SetRight(std::max(range.End(d), r.End(d)), d);
                }
            } else {
                range = r;
            }
        }
        if (!range.IsNotEmpty()) return kStatusSpBadRange;
    } else {
        const T3DCoords used = MaxUsedSpreadsheet(
            kMaxUseShown | kMaxUseArea | kMaxUseBackgrounds | kMaxUseBorders, false);
        range = T3DRange::Of(kSpFirstLine, kSpFirstLine, kSpFirstLine,
                             static_cast<int16_t>(std::max<int16_t>(used.col, 1) + 1),
                             static_cast<int16_t>(std::max<int16_t>(used.row, 1) + 1),
                             static_cast<int16_t>(std::max<int16_t>(used.plane, 1) + 1));
    }
    // A merged cell at the edge is drawn whole.
    for (int16_t col = range.colStart; col < range.colEnd; ++col)
        for (const int16_t row : {range.rowStart, static_cast<int16_t>(range.rowEnd - 1)}) {
            T3DRange u;
            if (!IsCellInUnion({col, row, range.planeStart}, &u)) continue;
            for (int d = kSpColumns; d <= kSpRows; ++d) {
                range.SetLeft(std::min(range.Start(d), u.Start(d)), d);
                range.SetRight(std::max(range.End(d), u.End(d)), d);
            }
        }
    // The picture ends where its largest side is used up.
    int64_t width = CellDistance(range.colStart, range.colEnd, false);
    int64_t height = CellDistance(range.rowStart, range.rowEnd, true);
    if (width > kSpPictLargestSide) {
        range.colEnd =
            EndOfExtent(range.colStart, static_cast<Fixed>(kSpPictLargestSide), false, INT32_MAX);
        width = CellDistance(range.colStart, range.colEnd, false);
    }
    if (height > kSpPictLargestSide) {
        range.rowEnd =
            EndOfExtent(range.rowStart, static_cast<Fixed>(kSpPictLargestSide), true, INT32_MAX);
        height = CellDistance(range.rowStart, range.rowEnd, true);
    }
    const Fixed margin = (options & kSpPictNoMargin) ? 0 : kSpPictMargin;
    CMivoDocument* document = MivoDocument();
    const CObject* home = document ? static_cast<CObject*>(document->RuntimeOnlyHome()) : nullptr;
    auto* view = new COpenSpView(home, this, nullptr, kOpenSpPictConversion);
    view->SetViewRange(range.colStart, range.rowStart, range.colEnd, range.rowEnd, nullptr,
                       range.planeStart);
    view->ResizeSelf(0, 0, static_cast<Fixed>(width) + margin, static_cast<Fixed>(height) + margin,
                     0);
    *out = view;
    return 0;
}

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
