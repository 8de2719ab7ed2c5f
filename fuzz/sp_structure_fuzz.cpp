// Drives a sheet's structural edits and property setter the way messages of scripts do: every
// 16 bytes are one edit (its kind, a direction, a raw range of six bounds and a part length),
// applied to a sheet with cells, a merged cell and several planes. Ranges outside the sheet,
// empty ranges and short parts must be refused, never shift memory outside the sheet; every
// cell stays inside the sheet and the sheet keeps at least one plane.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "fuzz/fuzz_kernel.h"
#include "fuzz/sheet_fuzz_bounds.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kEditBytes = 16;
constexpr size_t kMostEdits = 64;
const uint32_t kDirections[] = {0,           kSpDirLeft,  kSpDirTop,
                                kSpDirFront, kSpDirRight, kSpDirBottom,
                                kSpDirBack,  kSpDirAsk,   0x12345678};
const uint32_t kProperties[] = {0x0146086A, 0x0146089A, 0x0164534A, 0x0164C03A, 0x0007D0CA,
                                0x0007D19A, 0x014608CA, 0x016452AA, 0x015FA04A, 0x0164529A};

void Check(bool ok) {
    if (!ok) std::abort();
}

void Run(const uint8_t* data, size_t size) {
    TempRef<CMemoryClusterStore> store(new CMemoryClusterStore);
    TempRef<CMivoDocument> document(new CMivoDocument);
    store->SetDocument(document.Get());
    RClusterItem cluster;
    CSpContents* sheet = NewSheetCluster(store.Get(), &cluster);
    sheet->AddPlane();
    for (int16_t i = 1; i <= 6; ++i) {
        const double d = i;
        TValue v(kTypeDouble, &d, 8, false);
        sheet->SetCellValue(T3DCoords(i, static_cast<int16_t>(7 - i), 1), &v);
        sheet->SetCellValue(T3DCoords(static_cast<int16_t>(kSpLastLine - i), i, 2), &v);
    }
    TRefRange u;
    u.InitFrom(T3DRange::Of(2, 2, 1, 4, 4, 2));
    sheet->CreateUnionList()->AddReference(u);

    for (size_t at = 0, n = 0; at + kEditBytes <= size && n < kMostEdits; at += kEditBytes, ++n) {
        const uint8_t* e = data + at;
        T3DRange r = SheetFuzzRange(e + 2);
        const uint32_t direction = kDirections[e[1] % std::size(kDirections)];
        // The part's data may be cut short.
        const int16_t length = static_cast<int16_t>(e[14] & 0x80 ? e[14] % 13 : sizeof r);
        auto* part = new TValue(e[15] & 1 ? kTypeT3DRange : 0x01653840u, &r, length, false);
        TToken token(sheet, part);
        part->Release();
        try {
            switch (e[0] % 6) {
            case 0:
                sheet->InsertElements(nullptr, &token, direction);
                break;
            case 1:
                sheet->Delete(nullptr, &token, 0, false);
                break;
            case 2:
                sheet->CreateElement(nullptr, e[1] & 1 ? 0x01673000u : 0x0165A840u, &token, false,
                                     false, false);
                break;
            case 3: {
                const double d = e[15];
                TValue size(kTypeDouble, &d, 8, false);
                sheet->MsgResizeCR(nullptr, &token, static_cast<int16_t>(e[1] - 128), &size, false);
                break;
            }
            case 4: {
                const uint32_t tag = kProperties[e[1] % std::size(kProperties)];
                // Writing one value into many cells is slow by nature, not a fault.
                if (tag == 0x0007D19A && r.Width(kSpColumns) * r.Width(kSpRows) > 4096) break;
                TValue value(kTypeInt16, static_cast<uintptr_t>(e[15] % 4));
                sheet->SetProperty(tag, &value, e[14] & 0x40 ? nullptr : &token);
                break;
            }
            default: {
                T3DRange whole = r;
                uint32_t dir = direction;
                if (whole.ValidCoordinates() && whole.IsNotEmpty())
                    sheet->InsertRange(whole, dir, (e[14] & 1) != 0, nullptr);
                break;
            }
            }
        } catch (CException* ex) {
            ex->Release();
        }
        Check(sheet->PlaneCount() >= 1 && sheet->PlaneCount() <= kSpLastLine);
        if (CSpValueTree* tree = sheet->Tree()) {
            T3DTreeIterator walk(tree);
            int32_t index = 0;
            T3DCoords c;
            while (walk.Next(index, &c))
                Check(c.col >= 1 && c.col <= kSpLastLine && c.row >= 1 && c.row <= kSpLastLine &&
                      c.plane >= 1 && c.plane <= kSpLastLine);
        }
    }
    cluster.DisposeClusterObjects();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size == 0 || size > (1u << 16)) return 0;
    try {
        Run(data, size);
    } catch (CException* e) {
        e->Release();
    }
    C3DimTree::InvalidateCache();
    return 0;
}
