// Drives the importer through which converters fill a sheet with what a foreign file gives them:
// the first bytes choose the target (the whole sheet or a raw range) and whether its contents are
// kept, then every 16 bytes are one call (values, a property or a cell style) with a raw cell or
// range part, a part kind, a value type, a cell mode and a list of values. Parts outside the
// sheet must be refused; a range never takes more values than it has cells, and no cell is
// written outside the part it was given or outside the sheet's planes. At the end the sheet is
// walked span by span and its used cells exported as text.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/stream_test_medium.h"
#include "extensions/Spreadsheet/contents/sp_all_iterator.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_importer.h"
#include "extensions/Spreadsheet/contents/sp_text_exporter.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "fuzz/fuzz_kernel.h"
#include "fuzz/sheet_fuzz_bounds.h"
#include "fuzz/program_resources.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"
#include "transfer/translator_registry/translator_registry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kCallBytes = 16;
constexpr size_t kMostCalls = 48;
constexpr int kMostValues = 40;
// The largest area exported at the end: the export of a huge used area is slow by nature.
constexpr int32_t kMostExportedCells = 4096;
const uint32_t kPartKinds[] = {kImpPartCell, kImpPartRange, kImpPartPassThrough, 0, 0x12345678};
const uint32_t kValueTypes[] = {
    0, kImpValuesTexts, kImpValuesIntegers, kImpValuesRichLine, kImpValuesRichArea, 0x4C041};
const uint32_t kProperties[] = {0x0145A01A, 0x0146086A, 0x0164534A, 0x0007D0CA, 0x016452AA};

void Check(bool ok) {
    if (!ok) std::abort();
}

// The cells of the sheet, with their coordinates; not the places a neighbour's text runs over
// (a turned text covers the cells below it, outside what was imported).
std::vector<T3DCoords> Cells(CSpContents* sheet) {
    std::vector<T3DCoords> cells;
    if (CSpValueTree* tree = sheet->Tree()) {
        CCellDataList* data = tree->CellData();
        T3DTreeIterator walk(tree);
        int32_t index = 0;
        T3DCoords c;
        while (walk.Next(index, &c))
            if (!data || !data->InUse(index) ||
                (data->FlagsAt(index) & kCellKindMask) != kCellKindCovered)
                cells.push_back(c);
    }
    return cells;
}

TValue ValueOf(uint8_t kind, uint8_t seed) {
    switch (kind % 5) {
    case 0: {
        const double d = static_cast<int8_t>(seed) / 4.0;
        return TValue(kTypeDouble, &d, 8, false);
    }
    case 1:
        return TValue(kTypeInt32, static_cast<uintptr_t>(seed));
    case 2: {
        // Short texts that read as numbers or dates, or not.
        static const char16_t* const texts[] = {u"12", u"1.5", u"3/4/2020", u"abc",
                                                u"",   u"'x",  u"a\tb"};
        CStr* s = new CStr(texts[seed % std::size(texts)]);
        TValue v;
        v.Set(s, kTypeCStr);
        s->Release();
        return v;
    }
    case 3:
        return TValue(); // empty
    default:
        return TValue(kTypeBoolean, static_cast<uintptr_t>(seed & 1));
    }
}

void Run(const uint8_t* data, size_t size) {
    if (size < 14) return;
    TempRef<CMemoryClusterStore> store(new CMemoryClusterStore);
    TempRef<CMivoDocument> document(new CMivoDocument);
    store->SetDocument(document.Get());
    RClusterItem cluster;
    CSpContents* sheet = NewSheetCluster(store.Get(), &cluster);
    if (data[0] & 1) sheet->AddPlane();
    for (int16_t i = 1; i <= 4; ++i) {
        const double d = i;
        TValue v(kTypeDouble, &d, 8, false);
        sheet->SetCellValue(T3DCoords(i, i, 1), &v);
    }

    T3DRange target = SheetFuzzRange(data + 2);
    TValue* targetPart =
        (data[1] & 1) ? new TValue(kTypeT3DRange, &target, sizeof target, false) : nullptr;
    TToken token(sheet, targetPart);
    if (targetPart) targetPart->Release();
    try {
        TSpImporter importer(&token, nullptr, (data[1] & 2) != 0);
        for (size_t at = 14, n = 0; at + kCallBytes <= size && n < kMostCalls;
             at += kCallBytes, ++n) {
            const uint8_t* e = data + at;
            T3DRange r = SheetFuzzRange(e + 2);
            const uint32_t kind = kPartKinds[e[1] % std::size(kPartKinds)];
            // A cell part is the range's first six bytes: column, row and plane end; a part
            // passed through to a property is 22 bytes.
            uint8_t partBytes[32] = {};
            std::memcpy(partBytes, &r, sizeof r);
            const void* part = (e[1] & 0x80) ? nullptr : partBytes;
            const std::vector<T3DCoords> before = Cells(sheet);
            int count = 0;
            try {
                switch (e[0] % 3) {
                case 0: {
                    TValueList values;
                    count = e[14] % kMostValues;
                    for (int i = 0; i < count; ++i) {
                        TValue v = ValueOf(e[15], static_cast<uint8_t>(e[15] + i * 37));
                        values.AddElement(&v, true);
                    }
                    const uint32_t type = kValueTypes[(e[0] / 3) % std::size(kValueTypes)];
                    importer.SetImpVal(part, kind, (e[15] & 0x40) ? nullptr : &values, type,
                                       static_cast<uint16_t>(e[1] >> 4));
                    break;
                }
                case 1: {
                    TValue value(kTypeInt16, static_cast<uintptr_t>(e[15] % 4));
                    importer.SetImpProp(part, kind, kProperties[e[14] % std::size(kProperties)],
                                        &value);
                    break;
                }
                default: {
                    TCellStyle style;
                    style.charStyle = static_cast<int16_t>(e[14] % 3);
                    style.flags = static_cast<uint32_t>(e[15]) << 16;
                    importer.SetImpCellStyle(part, kind, &style);
                    break;
                }
                }
            } catch (CException* ex) {
                ex->Release();
            }
            // New cells lie inside the sheet's planes and, for values into a range, inside the
            // range and no more than the values given.
            const std::vector<T3DCoords> after = Cells(sheet);
            T3DRange given = r;
            const bool ranged = e[0] % 3 == 0 && kind == kImpPartRange && part;
            if (ranged) {
                try {
                    given.ValidateColRow();
                } catch (CException* ex) {
                    ex->Release();
                }
            }
            int fresh = 0;
            for (const T3DCoords& c : after) {
                Check(c.col >= 1 && c.col <= kSpLastLine && c.row >= 1 && c.row <= kSpLastLine &&
                      c.plane >= 1 && c.plane <= sheet->PlaneCount());
                bool old = false;
                for (const T3DCoords& b : before)
                    old = old || b == c;
                if (old) continue;
                ++fresh;
                if (ranged) Check(given.Contains(c));
            }
            if (e[0] % 3 == 0) Check(fresh <= count);
        }
    } catch (CException* ex) {
        ex->Release();
    }

    // Every column of every row of the walked range is seen once.
    const T3DRange walked = T3DRange::Of(1, 1, 1, 9, 9, 3);
    TSpAllIterator walk(sheet, walked);
    TCellStyle style;
    TBackgroundData background;
    TSpAllBorders borders;
    TExtendedDataParams record;
    int32_t value = 0;
    int row = 0, first = 0, end = 0, expectedRow = 1, expectedColumn = 1;
    while (walk.ExtendedPlusPlus(&style, &background, &borders, &record, &value, &row, &first, &end,
                                 nullptr)) {
        Check(row == expectedRow && first == expectedColumn && end > first && end <= 9);
        expectedColumn = end;
        if (expectedColumn == 9) {
            expectedColumn = 1;
            ++expectedRow;
        }
    }
    FreeExtendedData(&record);
    Check(expectedRow == 9);

    // An empty sheet has no used cell and exports no line.
    const T3DCoords used = sheet->UsedContentsOrNone();
    if (int32_t(used.col) * used.row * used.plane <= kMostExportedCells) {
        const T3DRange all = T3DRange::Of(kSpWholeStart, kSpWholeStart, kSpWholeStart, kSpWholeEnd,
                                          kSpWholeEnd, kSpWholeEnd);
        TValue* part = new TValue(kTypeT3DRange, &all, sizeof all, false);
        TToken whole(sheet, part);
        part->Release();
        TempRef<TVectorStream> stream(new TVectorStream);
        CSpTextExporter exporter;
        TMessage request(kMsgTranslate, nullptr, 0, 2, kElemTranslateSourceToken, kEncodeCopy,
                         &whole, kElemTranslateTargetObject, kEncodeObject, stream.Get(), 0u);
        try {
            exporter.Message(&request);
        } catch (CException* ex) {
            ex->Release();
        }
        // One line per used row of every used plane.
        int32_t lines = 0;
        for (const uint8_t b : stream->bytes)
            lines += b == '\r';
        Check(lines == int32_t(used.row) * used.plane);
    }
    cluster.DisposeClusterObjects();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    // Numbers are written as text through the program's number settings.
    UseProgramResourcesOnce();
    if (size == 0 || size > (1u << 16)) return 0;
    try {
        Run(data, size);
    } catch (CException* e) {
        e->Release();
    }
    C3DimTree::InvalidateCache();
    return 0;
}
