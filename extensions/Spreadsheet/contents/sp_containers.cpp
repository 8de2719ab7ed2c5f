// The sheet's record of each layout container it is shown in, and the connection of plain
// containers: a connected container's size follows its cell range, so its record keeps the
// end cell of what it shows.
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "components/kernel/containers.h"
#include "components/kernel/pipeline_access.h"
#include "storage/item_addresses/address.h"
#include "core/kernel/exception.h"
#include "layout/chains/pipeline.h"

#include <algorithm>

namespace {

// The least that remains of a container's width (height) for one column (row) more.
constexpr Fixed kConnectColumnRest = 0xA0000; // 10.0
constexpr Fixed kConnectRowRest = 0x50000;    // 5.0

bool IsChainSlot(CContainers* list, int32_t slot) {
    TAddress host;
    list->GetAt(slot, &host, nullptr, nullptr, 0, nullptr);
    CObject* object = host.IsEmpty() ? nullptr : host.Object();
    return object && object->IsA(kCPipelineClassTag);
}

} // namespace

int32_t CSpContents::InstallInContainer(const TToken* container) {
    CContainers* list = MakeContainers(kTypeSpContainerData);
    TSpContainerData data;
    data.plane = 1;
    data.start.col = kSpFirstLine;
    data.start.row = kSpFirstLine;
    const int32_t slot =
        list->InstallInContainer(container, 0, &data, static_cast<int32_t>(sizeof data));
    SetClusterDirty();
    // In a chain the sheet flows through the chain's elements from the first cell after the
    // titles.
    if (CPipeline* chain = ChainOfSlot(slot)) {
        SetSpreadsheetFlag(kSpFlagNoPipelineCheck, false);
        chain->SetChainFlags(static_cast<uint16_t>(chain->ChainFlags() | kChainContentsInstalled));
        const T2DCoords start{static_cast<int16_t>(titleColumns + 1),
                              static_cast<int16_t>(titleRows + 1)};
        ReflowOnePipeline(chain, static_cast<int16_t>(slot), 0, &start,
                          kSpReflowKeepFilled | kSpReflowFirstLayout);
    }
    return slot;
}

bool CSpContents::ContainerRecord(int32_t slot, TSpContainerData* out) {
    CContainers* list = Containers();
    if (!list || slot < 1 || slot > list->Count() || !list->ElementValid(slot)) return false;
    *out = TSpContainerData();
    list->GetAt(slot, nullptr, nullptr, out, static_cast<int32_t>(sizeof *out), nullptr);
    return true;
}

int16_t CSpContents::EndOfExtent(int16_t start, Fixed extent, bool rows, Fixed rest) {
    int16_t line = std::max<int16_t>(start, kSpFirstLine);
    Fixed left = extent;
    while (line <= kSpLastLine) {
        const Fixed size = GetWidth(line, rows);
        if (size > left) break;
        left -= size;
        ++line;
    }
    // What remains shows one line more when it is wide enough.
    if (left >= rest && line <= kSpLastLine) ++line;
    return line;
}

int32_t CSpContents::ConnectToContainer(int32_t slot, bool connect) {
    TSpContainerData data;
    if (!ContainerRecord(slot, &data)) return kStatusPropertyRefused;
    CContainers* list = Containers();
    if (IsChainSlot(list, slot)) return kStatusPropertyRefused;
    if (((data.flags & kSpContainerConnected) != 0) == connect) return kStatusSpRepaired;
    if (connect) {
        data.flags |= kSpContainerConnected;
        TPoint extent;
        list->GetContainerExtend(slot, &extent, nullptr);
        data.end.col = EndOfExtent(data.start.col, extent.x, false, kConnectColumnRest);
        data.end.row = EndOfExtent(data.start.row, extent.y, true, kConnectRowRest);
        data.end.plane = 0;
    } else {
        data.flags &= static_cast<uint16_t>(~kSpContainerConnected);
        data.end = T3DCoords();
    }
    list->ReplaceAt(slot, nullptr, nullptr, &data, static_cast<int32_t>(sizeof data));
    SetClusterDirty();
    return kStatusSpRepaired;
}

int32_t CSpContents::ContainerConnected(int32_t slot, bool* connected) {
    TSpContainerData data;
    if (!ContainerRecord(slot, &data) || IsChainSlot(Containers(), slot))
        return kStatusSpNotHandledContainer;
    *connected = (data.flags & kSpContainerConnected) != 0;
    return 0;
}

void CSpContents::ValidateConnectedContainerRange(const T3DRange& changedIn,
                                                  const T3DCoords& shift) {
    CContainers* list = Containers();
    if (!list || shift.plane != 0 || (shift.col != 0) == (shift.row != 0)) return;
    T3DRange changed = changedIn;
    if (!changed.MakeProperRange() || !changed.IsNotEmpty()) return;
    const bool columns = shift.col != 0;
    TSpReflowLock lock(this);
    for (int32_t slot = 1; slot <= list->Count(); ++slot) {
        TSpContainerData data;
        if (!ContainerRecord(slot, &data) || !(data.flags & kSpContainerConnected) ||
            IsChainSlot(list, slot))
            continue;
        T3DRange shown;
        shown.Set(data.start.col, data.start.row, data.plane, data.end.col, data.end.row,
                  static_cast<int16_t>(data.plane + 1));
        if (!shown.IsNotEmpty() || !changed.T2DRange::Intersects(shown)) continue;
        // The lines across the shift must cover the container's, and the change must start
        // inside its lines along the shift.
        const int across = columns ? kSpRows : kSpColumns;
        const int along = columns ? kSpColumns : kSpRows;
        if (changed.Start(across) > shown.Start(across) || changed.End(across) < shown.End(across))
            continue;
        if (changed.Start(along) < shown.Start(along) || changed.Start(along) >= shown.End(along))
            continue;
        int16_t& end = columns ? data.end.col : data.end.row;
        end = static_cast<int16_t>(std::clamp<int>(end + (columns ? shift.col : shift.row),
                                                   shown.Start(along) + 1, kSpEndLine));
        // The container's lines from its start on changed their sizes.
        ColRowSizeChanged(shown.Start(along), !columns);
        list->ReplaceAt(slot, nullptr, nullptr, &data, static_cast<int32_t>(sizeof data));
        SetReflowStart(data.start.col, data.start.row);
        SetClusterDirty();
    }
}
