// Drives a sheet selection with the keys and characters a user types: the first bytes lay out
// the sheet (merged cells, hidden columns and rows, locked cells, a master lock, a second
// range), every further byte pair is one key (its code and Shift) or one character. Every key
// is answered, a failed move leaves the edit cell where it was, the edit cell stays inside the
// sheet and never on a hidden line or inside a merged cell other than at its start, no session
// is left open or busy once Escape has been pressed, and what is typed and committed reads back.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/cell_data_list.h"
#include "extensions/Spreadsheet/model/style_matrices.h"
#include "extensions/Spreadsheet/model/union_list.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/Spreadsheet/views/sp_selection.h"
#include "extensions/tests/Spreadsheet/sheet_cluster.h"
#include "fuzz/fuzz_kernel.h"
#include "storage/documents/mivo_document.h"
#include "storage/testing/memory_cluster_store.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t kLayoutBytes = 12;
constexpr size_t kMostKeys = 512;
const uint16_t kKeys[] = {kSpKeyTab,  kSpKeyReturn, kSpKeyLeft,  kSpKeyUp,       kSpKeyRight,
                          kSpKeyDown, kSpKeyEscape, kSpKeyEnter, kSpKeyBackspace};

void Check(bool ok) {
    if (!ok) std::abort();
}

// A small line number near the sheet's start or end, from one byte.
int16_t Line(uint8_t b) {
    const int16_t n = static_cast<int16_t>(b & 0x3F) + 1;
    return b & 0x40 ? static_cast<int16_t>(kSpLastLine + 1 - n) : n;
}

void Run(const uint8_t* data, size_t size) {
    if (size < kLayoutBytes) return;
    TempRef<CMemoryClusterStore> store(new CMemoryClusterStore);
    TempRef<CMivoDocument> document(new CMivoDocument);
    document->SetCurrentDocuFormat(kSpCurrentRecordFormat);
    store->SetDocument(document.Get());
    RClusterItem cluster;
    CSpContents* sheet = NewSheetCluster(store.Get(), &cluster);
    {
        const int16_t c = Line(data[0]), r = Line(data[1]);
        const int16_t w = static_cast<int16_t>(data[2] % 3 + 1),
                      h = static_cast<int16_t>(data[3] % 3 + 1);
        if (c + w <= kSpEndLine && r + h <= kSpEndLine && (w > 1 || h > 1)) {
            TRefRange u;
            u.InitFrom(
                T3DRange::Of(c, r, 1, static_cast<int16_t>(c + w), static_cast<int16_t>(r + h), 2));
            sheet->CreateUnionList()->AddReference(u);
        }
        TColRowForm form;
        for (int k = 0; k < 2; ++k) {
            const bool rows = k == 1;
            const int16_t first = Line(data[4 + k]);
            const int16_t end =
                std::min<int16_t>(static_cast<int16_t>(first + data[6 + k] % 4), kSpEndLine);
            sheet->GetColRowForm(first, rows, &form, false);
            form.flags |= kColRowHidden;
            sheet->SetColRowForm(first, end, rows, form);
        }
        if (data[8] & 1) {
            TCellStyle locked;
            locked.flags = kStyleContentsProtected;
            sheet->CellStyleMatrixList()->SetDefault(locked);
            TCellStyle open;
            const int16_t oc = Line(data[9]), orow = Line(data[10]);
            if (data[8] & 2)
                sheet->CellStyleMatrixList()->SetRangeStyle(
                    T3DRange::Of(oc, orow, 1, static_cast<int16_t>(oc + 1),
                                 static_cast<int16_t>(orow + 1), 2),
                    open);
        }
        if (data[8] & 4) document->SetMasterLock(1);
    }
    TempRef<CSpSelection> selection(new CSpSelection(sheet, 0, nullptr, 0));
    const int16_t sc = Line(data[9]), sr = Line(data[10]);
    selection->SetEditCellCoords(T3DCoords(sc, sr, 1));
    const int16_t ec = std::min<int16_t>(static_cast<int16_t>(sc + data[11] % 4 + 1), kSpEndLine);
    selection->AddRange(T3DRange::Of(
        sc, sr, 1, ec, static_cast<int16_t>(std::min<int16_t>(sr + 2, kSpEndLine)), 2));
    if (data[11] & 0x80) selection->AddRange(T3DRange::Of(1, 1, 1, 3, 3, 2));
    size_t keys = 0;
    for (size_t i = kLayoutBytes; i + 1 < size && keys < kMostKeys; i += 2, ++keys) {
        const T3DCoords before = selection->EditCell();
        const uint8_t what = data[i], how = data[i + 1];
        bool failed = false;
        try {
            if (what & 0x80) {
                selection->TypeCharacter(static_cast<char16_t>(u'0' + (what & 0x3F)));
            } else {
                const uint16_t key = kKeys[what % std::size(kKeys)];
                const int32_t answer = selection->HandleKeyEvent(
                    false, key, how & 1 ? kSpModifierShift : 0, nullptr, nullptr);
                // Every key of the map is answered; Backspace only while a session runs.
                if (key != kSpKeyBackspace) Check(answer == kKeyHandled);
            }
        } catch (CException* e) {
            e->Release();
            failed = true;
        }
        Check(!selection->Busy());
        const T3DCoords at = selection->EditCell();
        if (failed && !(what & 0x80)) Check(at == before);
        Check(at.col >= 1 && at.col <= kSpLastLine && at.row >= 1 && at.row <= kSpLastLine);
        T3DRange u;
        if (sheet->IsCellInUnion(at, &u)) Check(at.col == u.colStart && at.row == u.rowStart);
        if (!failed && !(what & 0x80) && !(at == before) && selection->RangeCount() == 1)
            Check(!sheet->IsHiddenColRow(at.col, false) && !sheet->IsHiddenColRow(at.row, true));
    }
    selection->HandleKeyEvent(false, kSpKeyEscape, 0, nullptr, nullptr);
    Check(!selection->EditSessionRuns());
    // A committed text reads back.
    document->SetMasterLock(0);
    try {
        selection->TypeCharacter(u'x');
        const T3DCoords at = selection->EditCell();
        selection->EndEditSession();
        TExtendedDataParams record;
        const int32_t index = sheet->GetValueIndex(at);
        Check(index > 0);
        sheet->GetCellViaIndex(index, &record);
        Check(record.Kind() == kCellKindText);
        FreeExtendedData(&record);
    } catch (CException* e) {
        e->Release();
    }
    selection.Clear();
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
