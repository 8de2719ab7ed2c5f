// The sheet's record of each layout container it is shown in, and the connection of plain
// containers: a connected container's size follows its cell range, so its record keeps the
// end cell of what it shows.
#include "extensions/Spreadsheet/contents/sp_contents.h"

#include "components/kernel/containers.h"
#include "components/kernel/pipeline_access.h"
#include "storage/item_addresses/address.h"
#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "layout/chains/pipeline.h"
#include "runtime/application/application.h"

#include <algorithm>
#include <cstring>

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

// The title views of a chain element: the title columns and the title rows.
constexpr int kTitleColumnsBand = 1;
constexpr int kTitleRowsBand = 2;
// A subset of a chain: its 16-bit element numbers.
constexpr uint32_t kTypeChainSubset = 0x01490840;
// The part of a token naming the joined range of a chain subset.
constexpr uint32_t kPartChainSubsetRange = 0x0164F040;

// Names the range as a part of type `type`: the token's first part, or one more part of it.
void AddRangePart(TToken* token, CObject* sheet, uint32_t type, const T3DRange& range) {
    TValue* part = new TValue(type, &range, static_cast<int16_t>(sizeof range), false);
    if (token->IsEmpty())
        token->SetToken(sheet, part);
    else
        token->AddTokenToList(sheet, part, true, false);
    part->Release();
}

T3DRange OnPlane(const T2DRange& cells, int16_t plane) {
    return T3DRange::Of(cells.colStart, cells.rowStart, plane, cells.colEnd, cells.rowEnd,
                        static_cast<int16_t>(plane + 1));
}

} // namespace

int32_t CSpContents::ContentsToToken(const TAddress* address, int16_t element, TToken* out) {
    // Asked without a token to fill (the exports ask so, and read the answer's element), the
    // component answers with a token of the whole sheet.
    if (!out) return kStatusSpNotMine;
    CContainers* list = Containers();
    const int32_t slot = list && address ? CContainers::ResolveAddr(list, address) : 0;
    TSpContainerData data;
    if (slot <= 0 || !ContainerRecord(slot, &data)) return kStatusSpNotHandled;
    const int16_t plane = std::max<int16_t>(data.plane, kSpFirstLine);
    if (CPipeline* chain = ChainOfSlot(slot)) {
        if (!chain->ElementValid(element) || element < 1) return kStatusSpNotHandled;
        // The cells that flow through the element, then the title bands it shows with them.
        T2DRange cells;
        GetContainerRange(static_cast<int16_t>(slot), element, &cells);
        const T3DRange body = OnPlane(cells, plane);
        AddRangePart(out, this, kTypeT3DRange, body);
        if (titleRows > 0 || titleColumns > 0) {
            for (const int kind : {kTitleColumnsBand, kTitleRowsBand}) {
                T3DRange band;
                int64_t size = 0;
                GetTitleSizeAndRange(&band, &size, slot, element, kind);
                // The title columns run down beside the rows, the title rows along the columns.
                if (kind == kTitleColumnsBand)
                    band.rowEnd = std::min(band.rowEnd, body.rowEnd);
                else
                    band.colEnd = std::min(band.colEnd, body.colEnd);
                if (band.MakeProperRange() && band.IsNotEmpty())
                    AddRangePart(out, this, kTypeT3DRange, band);
            }
        }
        return 0;
    }
    // A container that shows the sheet directly: from its first cell as far as its extent.
    TPoint extent;
    list->GetContainerExtend(slot, &extent, nullptr);
    if (extent.x <= 0 || extent.y <= 0) return 0;
    const T2DRange cells{EndOfExtent(data.start.col, extent.x, false, kConnectColumnRest),
                         EndOfExtent(data.start.row, extent.y, true, kConnectRowRest),
                         data.start.col, data.start.row};
    AddRangePart(out, this, kTypeT3DRange, OnPlane(cells, plane));
    return 0;
}

int32_t CSpContents::SubsetToToken(const TAddress* address, const TValue* subset, TToken* out) {
    CContainers* list = Containers();
    const int32_t slot = list && address ? CContainers::ResolveAddr(list, address) : 0;
    CPipeline* chain = slot > 0 ? ChainOfSlot(slot) : nullptr;
    TSpContainerData data;
    if (!chain || !out || !ContainerRecord(slot, &data) || !subset ||
        subset->typeId != kTypeChainSubset || subset->size < 2 || !subset->payload)
        return kStatusSpNotHandled;
    const auto* numbers = reinterpret_cast<const uint8_t*>(subset->payload);
    const int count = subset->size / 2;
    T2DRange joined;
    bool any = false;
    for (int i = count - 1; i >= 0; --i) {
        int16_t element = 0;
        std::memcpy(&element, numbers + 2 * i, sizeof element);
        if (element < 1 || !chain->ElementValid(element)) continue;
        T2DRange cells;
        GetContainerRange(static_cast<int16_t>(slot), element, &cells);
        if (!any) {
            joined = cells;
            any = true;
            continue;
        }
        joined.colStart = std::min(joined.colStart, cells.colStart);
        joined.rowStart = std::min(joined.rowStart, cells.rowStart);
        joined.colEnd = std::max(joined.colEnd, cells.colEnd);
        joined.rowEnd = std::max(joined.rowEnd, cells.rowEnd);
    }
    if (!any) return kStatusSpNotHandled;
    out->Dispose();
    AddRangePart(out, this, kPartChainSubsetRange,
                 OnPlane(joined, std::max<int16_t>(data.plane, kSpFirstLine)));
    return 0;
}

void CSpContents::FitContainerLines(const TSpContainerData& data, const TPoint& extent,
                                    bool synchronous) {
    T2DRange range;
    range.colStart = data.start.col;
    range.rowStart = data.start.row;
    range.colEnd = data.end.col;
    range.rowEnd = data.end.row;
    const auto rest = [](Fixed wanted, int64_t used) {
        return static_cast<Fixed>(
            std::clamp<int64_t>(int64_t{wanted} - used, INT32_MIN, INT32_MAX));
    };
    const TPoint by(rest(extent.x, CellDistance(range.colStart, range.colEnd, false)),
                    rest(extent.y, CellDistance(range.rowStart, range.rowEnd, true)));
    SendResizeMsgForRange(range, by, synchronous);
}

int32_t CSpContents::ContainerChangedExtend(const TAddress* address, int16_t element,
                                            const TPoint* extent) {
    CContainers* list = Containers();
    const int32_t slot = list && address ? CContainers::ResolveAddr(list, address) : 0;
    if (slot <= 0) return kStatusSpNotHandled;
    // A resized element of a chain: the chain flows again from the element before it.
    CPipeline* chain = ChainOfSlot(slot);
    if (!chain) {
        // A connected plain container: its columns and rows take up the new extent.
        TSpContainerData data;
        if (!extent || !ContainerRecord(slot, &data) || !(data.flags & kSpContainerConnected) ||
            data.end.col <= data.start.col || data.end.row <= data.start.row)
            return 0;
        FitContainerLines(data, *extent, true);
        return 0;
    }
    if (element < 1 || !chain->ElementValid(element)) return 0;
    const int16_t from = element > 1 ? static_cast<int16_t>(element - 1) : int16_t{0};
    ReflowOnePipeline(chain, static_cast<int16_t>(slot), from, nullptr, 0);
    return 0;
}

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
    TPoint extent;
    if (connect) {
        data.flags |= kSpContainerConnected;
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
    if (connect) {
        // The lines found fill the container exactly: what is left over (or missing, when a
        // last line partly shows) is shared among them, once the message is carried out.
        // Posted, to run after the edit that connects; a sheet outside a running program
        // (no dispatcher) resizes at once.
        FitContainerLines(data, extent, !gApplication || !gApplication->MsgDispatcher());
    }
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
