// Feeds bytes to a clipboard sheet read from its cluster, as one read back from the clipboard or
// from a stored document reaches a paste. The first byte picks the form:
//   bit 1 clear: the rest is the whole cluster value (bit 0: high byte first);
//   bit 1 set:   the stored form of a clipboard sheet of one to three copied ranges (bits 2-3)
//                with cells, a union and a styled cell, with the rest written over it: two bytes
//                give the offset (modulo the form's length) and the bytes from the fourth on
//                overwrite it there; with bit 4 the form is cut at the offset instead.
// What reads is pasted into a sheet of the same store at a cell the last two bytes choose, and
// read by a chart through its cell-data interface. A clipboard sheet whose ranges do not hold
// together must refuse the paste and leave the sheet empty; one whose ranges do must lay them
// out inside the sheet. Every answer is a status, never a crash.
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/value.h"
#include "core/persistence/cluster.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/contents/sp_scrap.h"
#include "extensions/Spreadsheet/contents/sp_to_bg_interface.h"
#include "extensions/Spreadsheet/model/cell_style.h"
#include "extensions/Spreadsheet/model/range_list.h"
#include "extensions/Spreadsheet/model/reference_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The most cells a paste of the fuzzer walks (the block's area): larger blocks are read and
// laid out, not pasted, so that one input stays quick.
constexpr int64_t kMostPastedCells = 1 << 14;

class TScrapCluster {
public:
    TScrapCluster() : container(new CMemoryClusterStore), document(new CMivoDocument) {
        container->SetDocument(document);
        document->SetCurrentDocuFormat(kSpCurrentRecordFormat);
    }
    ~TScrapCluster() {
        cluster.DisposeClusterObjects();
        cluster = RClusterItem();
        target.DisposeClusterObjects();
        target = RClusterItem();
        container->Release();
        document->Release();
    }
    TScrapCluster(const TScrapCluster&) = delete;
    TScrapCluster& operator=(const TScrapCluster&) = delete;

    CSpScrap* NewScrap() {
        CObject* placeholder = nullptr;
        cluster = RClusterItem(container, &placeholder, kCSpScrapClassTag, 1);
        auto* scrap = new CSpScrap(placeholder, 0);
        cluster.SetClusterHead(scrap, &placeholder);
        scrap->Release();
        scrap->Initialize(nullptr, nullptr, nullptr, false, nullptr);
        return scrap;
    }
    CSpContents* NewTarget() { return NewSheetCluster(container, &target); }
    Bytes Written(CObject* head) {
        head->SetClusterDirty();
        cluster.Item().Record()->SetByteOrder(false);
        gClassList->FlattenCluster(&cluster);
        const RItem item = cluster.Item();
        Bytes b(static_cast<size_t>(item.Size()));
        item.Record()->Read(0, b.data(), static_cast<int32_t>(b.size()));
        return b;
    }
    CSpScrap* Read(const Bytes& stored, bool highByteFirst) {
        cluster.DisposeClusterObjects();
        C3DimTree::InvalidateCache();
        cluster.Item().Record()->SetSize(0, 0);
        cluster.Item().Record()->Write(0, stored.data(), static_cast<int32_t>(stored.size()));
        cluster.Item().Record()->SetByteOrder(highByteFirst);
        CObject* head = nullptr;
        try {
            head = *cluster;
        } catch (CException* e) {
            e->Release();
            return nullptr;
        }
        return CObject::IsA(head, kCSpScrapClassTag) ? static_cast<CSpScrap*>(head) : nullptr;
    }

private:
    CMemoryClusterStore* container;
    CMivoDocument* document;
    RClusterItem cluster;
    RClusterItem target;
};

void Fill(CSpScrap* scrap, int ranges) {
    const double numbers[] = {1.5, -2, 3e10};
    const T3DCoords cells[] = {{1, 1, 1}, {2, 3, 1}, {4, 2, 1}};
    for (size_t i = 0; i < 3; ++i) {
        TValue v(kTypeDouble, &numbers[i], 8, false);
        scrap->SetCellValue(cells[i], &v);
    }
    TValue text(kTypeUnicodeText, u"ab", 4, false);
    scrap->SetCellValue({3, 1, 1}, &text);
    TRefRange u;
    u.InitFrom(T3DRange::Of(1, 2, 1, 3, 3, 2));
    scrap->CreateUnionList()->AddReference(u);
    scrap->CreateCellStyleMatrixList(nullptr);
    TCellStyle style;
    style.charStyle = 2;
    scrap->CellStyleMatrixList()->SetRangeStyle(T3DRange::Of(1, 1, 1, 2, 2, 2), style);
    TRangeList list;
    const T3DRange blocks[] = {T3DRange::Of(1, 1, 1, 3, 4, 2), T3DRange::Of(4, 1, 1, 5, 3, 2),
                               T3DRange::Of(1, 6, 1, 2, 7, 2)};
    for (int i = 0; i < ranges; ++i)
        list.Add(blocks[i]);
    scrap->SetRanges(list);
}

Bytes Patched(Bytes form, const uint8_t* data, size_t size, bool cut) {
    if (size < 2 || form.empty()) return form;
    const size_t at = static_cast<size_t>(data[0] | data[1] << 8) % form.size();
    if (cut) {
        form.resize(at);
        return form;
    }
    for (size_t i = 2; i < size; ++i) {
        const size_t to = at + i - 2;
        if (to < form.size())
            form[to] = data[i];
        else
            form.push_back(data[i]);
    }
    return form;
}

int32_t StatusOf(CException* e) {
    const int32_t s =
        e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : -1;
    e->Release();
    return s;
}

// A chart reads every range of the clipboard sheet.
void ReadAsChart(CSpScrap* scrap) {
    auto* chart = new CSpScrapToBGInterface(nullptr, scrap);
    for (int step = 0; step < 4; ++step) {
        int16_t columns = 0, rows = 0, planes = 0;
        chart->GetSourceSize(&columns, &rows, &planes);
        if (columns < 0 || rows < 0 || planes < 0) __builtin_trap();
        if (columns > 0 && rows > 0 && static_cast<int64_t>(columns) * rows <= kMostPastedCells) {
            chart->GetTypeOfRange(1, 1, columns, rows);
            TValue v;
            chart->GetCellValue(1, 1, &v);
        }
        CCellDataInterface* next = chart->AcquireNextCellDataInterface();
        if (!next) break;
        next->Release();
    }
    chart->Release();
}

void Run(const uint8_t* data, size_t size) {
    const bool highByteFirst = (data[0] & 1) && !(data[0] & 2);
    const bool patch = data[0] & 2;
    const int count = 1 + ((data[0] >> 2) & 3) % 3;
    const bool cut = data[0] & 0x10;
    TScrapCluster stored;
    CSpScrap* made = stored.NewScrap();
    Fill(made, count);
    Bytes form = stored.Written(made);
    if (patch)
        form = Patched(form, data + 1, size - 1, cut);
    else
        form.assign(data + 1, data + size);
    CSpScrap* back = stored.Read(form, highByteFirst);
    if (!back) return;

    std::vector<T3DRange> ranges;
    const bool whole = back->Ranges(&ranges);
    const int16_t col = static_cast<int16_t>(1 + (size >= 2 ? data[size - 2] : 0));
    const int16_t row = static_cast<int16_t>(1 + (size >= 1 ? data[size - 1] : 0) * 60);
    const T3DRange at =
        T3DRange::Of(col, row, 1, static_cast<int16_t>(col + 1), static_cast<int16_t>(row + 1), 2);
    TRangeList laid;
    int32_t status = 0;
    try {
        back->DestinationRanges(at, &laid);
    } catch (CException* e) {
        status = StatusOf(e);
    }
    if (!whole && status != kStatusSpImproperSource) __builtin_trap();
    if (status == 0)
        for (int32_t i = 0; i < laid.Count(); ++i) {
            const T3DRange& r = laid.At(i);
            if (r.colStart < kSpFirstLine || r.colEnd > kSpEndLine || r.rowStart < kSpFirstLine ||
                r.rowEnd > kSpEndLine || r.planeStart < kSpFirstLine || r.planeEnd > kSpEndLine)
                __builtin_trap();
        }

    // Pasted into a sheet of the same store.
    T3DRange bound = back->Bounds();
    const bool small = bound.MakeProperRange() && static_cast<int64_t>(bound.Width(kSpColumns)) *
                                                          bound.Width(kSpRows) *
                                                          bound.Width(kSpPlanes) <=
                                                      kMostPastedCells;
    if (!whole || small) {
        CSpContents* sheet = stored.NewTarget();
        int32_t pasted = 0;
        try {
            sheet->CloneFromScrap(nullptr, back, at, kSpPasteAll);
        } catch (CException* e) {
            pasted = StatusOf(e);
        }
        if (!whole &&
            (pasted != kStatusSpImproperSource || (sheet->Tree() && !sheet->Tree()->IsEmpty())))
            __builtin_trap();
    }
    if (whole) ReadAsChart(back);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size == 0 || size > (1u << 20)) return 0;
    try {
        Run(data, size);
    } catch (CException* e) {
        e->Release();
    }
    C3DimTree::InvalidateCache();
    return 0;
}
