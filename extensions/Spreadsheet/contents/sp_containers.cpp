// The sheet's record of each layout container it is shown in, and the connection of plain
// containers: a connected container's size follows its cell range, so its record keeps the
// end cell of what it shows.
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "components/kernel/containers.h"
#include "components/kernel/pipeline_access.h"
#include "storage/item_addresses/address.h"
#include "core/kernel/exception.h"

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
    if (!ContainerRecord(slot, &data)) return kStatusSpNoCoordinates;
    CContainers* list = Containers();
    if (IsChainSlot(list, slot)) return kStatusSpNoCoordinates;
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
