// Reads a version-3 file as the import begins to: the header, the slot table with the data
// length of every slot, then the item directory behind the slot table, every item's position, data
// and list (the header converted, each element located with its variable data), and the page setup
// item the header names; the bytes behind the slot table are also taken as a page setup item and as
// a page property table; the page chain from the header's first page slot is followed for the
// header's page count. The data block of every slot is read as a text container's and decoded
// into paragraphs and runs, each ruler turned into its paragraph values, and each slot's groups
// followed. Every data block is also read as a chart container's, in the older and the newer
// layout: its header, texts, pie slices and series records, each cell made a value and each
// text of the block's text list looked up as the chart reader does; the bytes of the block are
// also read as graph style entries, and as a picture container's header. Every item is also
// read as the colour list and as the tint list; the bytes behind a picture header are decoded as
// a MacPaint bitmap and as a pixel map, and small ones written as TIFF pictures. A bad file may be
// refused with the import's status; nothing may crash, read past the bytes or allocate beyond them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/numeric/fixed_geometry.h"
#include "extensions/legacyio/vl3_bitmap.h"
#include "extensions/legacyio/vl3_file_header.h"
#include "extensions/legacyio/vl3_graph_records.h"
#include "extensions/legacyio/vl3_group_manager.h"
#include "extensions/legacyio/vl3_rulers.h"
#include "extensions/legacyio/vl3_text_block.h"
#include "extensions/legacyio/vl3_list_item_handler.h"
#include "extensions/legacyio/vl3_managers.h"
#include "extensions/legacyio/vl3_page_setup.h"
#include "extensions/legacyio/vl3_pages.h"
#include "extensions/legacyio/vl3_pict.h"
#include "extensions/legacyio/vl3_slot_array.h"

namespace {

// Elements located per list: the first ones, the last ones and the out-of-range indices.
constexpr int32_t kElementsWalked = 64;

// The characters as the text reader's table has them without a script manager.
TVL3CharTable FuzzCharTable() {
    TVL3CharTable t{};
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = static_cast<char16_t>(i);
    return t;
}

// Reads the slot's data block as a text and decodes it, as a first piece and as a piece that
// continues a chain; the rulers give their values in the slot's column.
int32_t ReadText(const uint8_t* data, int32_t length, int32_t at, int32_t size, int32_t width) {
    if (at < 0 || size < 0 || at > length - size) return 0;
    int32_t sum = 0;
    TVL3TextBlock block;
    try {
        ReadVL3TextBlock(data + at, size, &block);
    } catch (CException* e) {
        e->Release();
        return 1;
    }
    static const TVL3CharTable table = FuzzCharTable();
    for (bool continuation : {false, true}) {
        char16_t last = continuation ? u'x' : 0;
        for (const TVL3TextPiece& piece : DecodeVL3Text(block, table, continuation, &last))
            sum += static_cast<int32_t>(piece.text.size()) + piece.run + piece.paragraph +
                   piece.object + piece.breakBefore;
    }
    for (const TVL3ParaRun& run : block.paragraphs) {
        const TVL3RulerValues v = VL3RulerValues(run.ruler, width, 0, 0, true);
        sum += v.left + v.right + v.first + static_cast<int32_t>(v.tabs.size());
    }
    for (const TVL3ObjectEntry& entry : block.objects)
        sum += entry.kind + entry.Int16At(4) + entry.Int32At(6);
    return sum;
}

// Reads the bytes behind a picture header as a MacPaint bitmap's data and as a pixel map (its
// header, then its rows, as a one-bit picture too); a small decoded bitmap is also written as
// a TIFF picture.
// A small colour table, shorter than the indices of 8-bit pixels reach.
const std::vector<TVL3Rgb>& FuzzPalette() {
    static const std::vector<TVL3Rgb> palette{{255, 255, 255}, {255, 0, 0}, {0, 0, 0}};
    return palette;
}

int32_t ReadBitmaps(const uint8_t* data, int32_t size) {
    int32_t sum = 0;
    auto written = [&](const TVL3Bitmap& bitmap) {
        if (bitmap.rows.size() > 4096) return;
        TStream* tiff = VL3BitmapToTIFF(bitmap, 72 << 16, 72 << 16);
        sum += tiff->EoF();
        tiff->Release();
    };
    try {
        TVL3Bitmap bitmap;
        DecodeVL3MacPaint(data, size, &bitmap);
        sum += bitmap.width + bitmap.height;
        written(bitmap);
    } catch (CException* e) {
        e->Release();
    }
    TVL3PixelMap map;
    if (!ReadVL3PixelMap(data, size, &map)) return sum;
    for (bool oneBit : {false, true}) {
        try {
            TVL3Bitmap bitmap;
            if (DecodeVL3PixelMap(map, oneBit, data + kVL3PixelMapBytes, size - kVL3PixelMapBytes,
                                  FuzzPalette(), &bitmap)) {
                sum += bitmap.width + bitmap.height + static_cast<int32_t>(bitmap.model);
                written(bitmap);
            }
        } catch (CException* e) {
            e->Release();
        }
    }
    return sum;
}

// Reads the slot's data block as a chart container's, as each layout would.
int32_t ReadChart(const uint8_t* data, int32_t length, int32_t at, int32_t size,
                  CVL3ListItemHandler* handler) {
    if (at < 0 || size < 0 || at > length - size) return 0;
    // Unsigned, so that the sums of the file's values wrap instead of overflowing.
    uint32_t sum = 0;
    const auto add = [&sum](int64_t v) { sum += static_cast<uint32_t>(v); };
    for (int16_t version : {300, 400}) {
        TVL3GraphData chart;
        try {
            ReadVL3GraphData(data + at, size, version, &chart);
        } catch (CException* e) {
            e->Release();
            continue;
        }
        const TVL3GraphHeader& h = chart.header;
        add(h.kind);
        add(h.flags);
        add(h.legendFlags + h.walls[2] + chart.truncated);
        for (const TVL3GraphAxisPair& pair : h.pairs)
            for (const TVL3GraphAxis& axis : pair.axis)
                add(int64_t(VL3TickLabelPosition(axis.flags, 0, 1, true)) +
                    (axis.minimum + axis.maximum > 0));
        for (const TVL3PieSlice& slice : chart.slices)
            add(slice.style + slice.exploded);
        int32_t texts = 0;
        if (handler && !chart.texts.empty())
            texts = handler->AddMemoryItem(chart.texts.data(),
                                           static_cast<int32_t>(chart.texts.size()));
        for (const TVL3GraphSeries& series : chart.series) {
            add(series.firstRun + series.secondRun + series.displayer + series.shortened);
            for (const TVL3GraphCell& cell : series.cells) {
                TValue value;
                add(MakeVL3GraphValue(cell.kind, cell.payload, 0, &value) ? 1 : 0);
                if (cell.kind == 4 && texts != 0) {
                    // The text the cell names, as the chart reader copies it.
                    const int32_t number = static_cast<int32_t>(
                        (uint32_t(cell.payload[0]) << 24) | (uint32_t(cell.payload[1]) << 16) |
                        (uint32_t(cell.payload[2]) << 8) | uint32_t(cell.payload[3]));
                    uint8_t fixed[12];
                    std::vector<uint8_t> bytes;
                    int32_t varLength = 0;
                    if (handler->CopyElement(texts, number, fixed, 12, &bytes, true, &varLength)) {
                        const auto kind = static_cast<int16_t>((fixed[6] << 8) | fixed[7]);
                        uint8_t payload[10] = {};
                        std::copy(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 10),
                                  payload);
                        TValue text;
                        MakeVL3GraphValue(kind, kind == 4 ? bytes.data() : payload,
                                          static_cast<int32_t>(bytes.size()), &text);
                        add(varLength);
                    }
                }
            }
        }
    }
    TVL3GraphStyle style;
    for (int32_t i = 0;
         i < kElementsWalked && ReadVL3GraphStyle(data + at, size, i * kVL3GraphStyleSize, &style);
         ++i) {
        uint32_t kind = 0, symbolSize = 0;
        VL3SymbolCodes(style.symbol, &kind, &symbolSize);
        add(int64_t(style.lineWidth) + kind + symbolSize);
    }
    return static_cast<int32_t>(sum);
}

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
        // The item as the colour list and as the tint list, each colour's name made a string.
        std::vector<TVL3ColorEntry> colors;
        ReadVL3ColorList(&handler, id, &colors);
        for (const TVL3ColorEntry& color : colors) {
            sum += color.kind + color.red + color.nameFlag;
            if (!color.name.empty()) {
                CStr* name =
                    MacRomanText(color.name.data(), static_cast<int32_t>(color.name.size()));
                sum += name->ByteLength();
                name->Release();
            }
        }
        std::vector<TVL3Tint> tints;
        ReadVL3TintList(&handler, id, &tints);
        for (const TVL3Tint& tint : tints)
            sum += tint.used + tint.color + tint.tint;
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
        CGroupManager groups(slots);
        TVL3SlotRecord record;
        for (int32_t i = 1; i <= slots->Count(); ++i) {
            slots->RecordAt(i, &record);
            int16_t width = 0;
            try {
                const int32_t size = managers->SlotDataLength(record, &width);
                sink = sink + size + width;
                if (width > 0)
                    sink = sink + ReadText(data, length, record.DataPosition() + width, size,
                                           record.Int32At(20) - record.Int32At(12));
            } catch (CException* e) {
                e->Release();
            }
            sink = sink + groups.IsInTurnedGroup(record.Int16At(34)) +
                   groups.IsInAnchoredGroup(record.Int16At(34));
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
        for (int32_t i = 1; i <= slots->Count(); ++i) {
            slots->RecordAt(i, &record);
            try {
                int16_t width = 0;
                const int32_t size = managers->SlotDataLength(record, &width);
                if (width > 0) {
                    sink = sink + ReadChart(data, length, record.DataPosition() + width, size,
                                            managers->ItemHandler());
                    // The block as a picture container's header.
                    const int64_t at = record.DataPosition() + width;
                    TVL3PictHeader picture;
                    if (at >= 0 && size >= 0 && at <= length - size &&
                        ReadVL3PictHeader(data + at, size, &picture)) {
                        sink = sink + picture.size + picture.kind + picture.embeddedLength +
                               static_cast<int32_t>(VL3PictFormatType(picture.kind));
                        sink = sink + ReadBitmaps(data + at + picture.size, size - picture.size);
                    }
                }
            } catch (CException* e) {
                e->Release();
            }
        }
    } catch (CException* e) {
        e->Release();
    }
    managers->Release();
    (void)sink;
    return 0;
}
