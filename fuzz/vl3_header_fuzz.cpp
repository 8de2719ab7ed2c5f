// Reads a version-3 file as the import begins to: the header, the slot table with the data
// length of every slot, then the item directory behind the slot table, every item's position, data
// and list (the header converted, each element located with its variable data), and the page setup
// item the header names; the bytes behind the slot table are also taken as a page setup item and as
// a page property table; the page chain from the header's first page slot is followed for the
// header's page count. A bad file may be refused with the import's status; nothing may crash,
// read past the bytes or allocate beyond them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "extensions/legacyio/vl3_file_header.h"
#include "extensions/legacyio/vl3_list_item_handler.h"
#include "extensions/legacyio/vl3_managers.h"
#include "extensions/legacyio/vl3_page_setup.h"
#include "extensions/legacyio/vl3_pages.h"
#include "extensions/legacyio/vl3_slot_array.h"

namespace {

// Elements located per list: the first ones, the last ones and the out-of-range indices.
constexpr int32_t kElementsWalked = 64;

int32_t WalkItems(CVL3ListItemHandler& handler, const TVL3FileHeader& header) {
    int32_t sum = 0;
    const auto count = static_cast<int32_t>(handler.Entries().size());
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = kVL3FirstItemId + kVL3ItemEntrySize * i;
        int32_t length = 0;
        sum += handler.ItemDataPosition(id, &length) + length;
        sum += static_cast<int32_t>(handler.ReadItemData(id).size());
        const int32_t elements = handler.ElementCount(id);
        for (int32_t n = 0; n <= elements + 1; ++n) {
            if (n > kElementsWalked && n < elements - kElementsWalked)
                n = elements - kElementsWalked;
            int32_t at = 0, varOffset = 0, varLength = 0;
            if (handler.LocateElement(id, n, &at, &varOffset, &varLength))
                sum += at + varOffset + varLength;
        }
        // The cursor's walk, with the variable data copied, of the same first elements.
        TVL3ListIterator it;
        it.Begin(&handler, id);
        uint8_t fixed[16];
        std::vector<uint8_t> variable;
        int32_t varLength = 0;
        for (int32_t n = 0; n < kElementsWalked && it.NextCopy(fixed, 16, &variable, &varLength);
             ++n)
            sum += fixed[0] + varLength + static_cast<int32_t>(variable.size());
        it.End();
        sum += handler.CopyElement(id, elements, fixed, 16, &variable, true, &varLength);
    }
    const std::vector<uint8_t> item = handler.ReadItemData(header.PageSetupItem());
    TVL3PageSetup setup;
    if (ConvertVL3PageSetup(item.data(), static_cast<int32_t>(item.size()), &setup))
        sum += setup.PageRight() + setup.PropertyTableId();
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const auto length = static_cast<int32_t>(size);
    TPtrStream stream(data, length);
    TVL3FileHeader header;
    try {
        ReadVL3FileHeader(&stream, &header);
    } catch (CException* e) {
        e->Release();
        return 0;
    }
    volatile int32_t sink = header.PageSize().x + header.PageSize().y + header.RulerTable() +
                            header.OlderFile() + header.DirectoryPosition();
    const int32_t behind = header.DirectoryPosition();
    const uint8_t* rest = data + behind;
    const int32_t restLength = length - behind;
    TVL3PageSetup setup;
    if (ConvertVL3PageSetup(rest, restLength, &setup)) {
        sink = sink + setup.PageBottom() + setup.OriginVertical() + setup.PropertyTableId();
        if (setup.HasPercentages()) sink = sink + setup.Int16At(kVL3PsSecondPercent);
    }
    const TVL3RulerSteps steps = VL3RulerSteps(rest, restLength, header.RulerTable());
    sink = sink + steps.step + steps.ticks;
    std::vector<TVL3PageProperty> properties;
    if (ReadVL3PropertyTable(rest, restLength, &properties) && !properties.empty()) {
        sink = sink + properties.back().bitOffset;
        // The table's entries applied to the page setup (or to the same bytes as one).
        if (setup.bytes.empty()) setup.bytes.assign(rest, rest + std::max(restLength, 0));
        for (const TVL3PageProperty& entry : properties) {
            TValue value;
            if (VL3PropertyValue(setup, entry, &value)) sink = sink + value.size;
        }
    }

    auto* managers = new CVL3Managers(&stream, true);
    try {
        int32_t total = 0;
        CSlotArray* slots = managers->ReadSlotTable(kVL3SlotTablePosition, header.SlotCount(),
                                                    kVL3MaskAllKinds, &total);
        sink = sink + total;
        TVL3SlotRecord record;
        for (int32_t i = 1; i <= slots->Count(); ++i) {
            slots->RecordAt(i, &record);
            int16_t width = 0;
            try {
                sink = sink + managers->SlotDataLength(record, &width) + width;
            } catch (CException* e) {
                e->Release();
            }
            try {
                TVL3PageRulerData ruler;
                if (ReadVL3PageRulerData(managers, record, &ruler))
                    sink = sink + ruler.gridLines +
                           VL3RulerRatio(IntToFixed(steps.step), ruler.grid[0]) +
                           VL3RulerRatio(ruler.zero[0], ruler.grid[1]);
            } catch (CException* e) {
                e->Release();
            }
        }
        try {
            const std::vector<int32_t> pages =
                VL3PageSlots(slots, header.FirstPageSlot(), header.PageCount());
            sink = sink + static_cast<int32_t>(pages.size()) + pages.back();
        } catch (CException* e) {
            e->Release();
        }
        managers->Init();
        sink = sink + WalkItems(*managers->ItemHandler(), header);
    } catch (CException* e) {
        e->Release();
    }
    managers->Release();
    (void)sink;
    return 0;
}
