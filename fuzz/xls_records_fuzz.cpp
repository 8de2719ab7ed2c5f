// Reads bytes as the Excel import reads a file: as a plain BIFF file (the record loop over one
// substream, then the BIFF4 workbook walk and the BIFF5/BIFF8 workbook layout over the same
// bytes, and the record loop once more filling a loose sheet, so that the cell and row records
// reach their readers) and, when they form a compound file, its "Workbook" and "Book" streams the
// same way, formulas, names and links included. No document is open, so workbook sheets are
// listed but not made; a bad stream may be refused with the import's status; nothing may crash,
// hang, read past the bytes or allocate beyond them.
#include <cstddef>
#include <cstdint>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/xlsio/xcl_translator.h"
#include "fuzz/fuzz_kernel.h"
#include "fuzz/xls_function_table.h"
#include "transfer/ole/ole_manager.h"
#include "transfer/ole/ole_storage.h"

namespace {

void ReadAllLayouts(TStream* stream) {
    using TStep = void (*)(CXCLTranslator&);
    const TStep steps[] = {
        [](CXCLTranslator& t) { t.ReadRecords(0, nullptr); },
        [](CXCLTranslator& t) { t.ReadBIFF4Workbook(nullptr); },
        [](CXCLTranslator& t) {
            TempRef<CSpContents> sheet(new CSpContents(nullptr, 0));
            t.BeginSheet(TToken(sheet.Get(), nullptr), nullptr);
            // The importer ends before the sheet goes, also when the loop throws.
            try {
                t.ReadRecords(0, nullptr);
            } catch (...) {
                t.EndSheet();
                throw;
            }
            t.EndSheet();
        },
    };
    for (TStep step : steps) {
        CXCLTranslator translator;
        translator.SetStream(stream);
        // With both options, so that the XF table and the formulas' records are read too.
        translator.SetOptions(true, true);
        translator.MakeFormatTables();
        // The formulas of FORMULA, NAME and EXTERNNAME records are converted too.
        translator.FormulaConverter()->SetFunctionTable(FuzzFunctionTable());
        try {
            step(translator);
        } catch (CException* e) {
            e->Release();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > (1 << 20)) return 0;
    {
        TempRef<TStream> plain(new TPtrStream(data, static_cast<int32_t>(size)));
        ReadAllLayouts(plain.Get());
    }
    IStorage* root = nullptr;
    if (StgOpenStorageOnBytes(data, size, &root) < 0 || !root) return 0;
    TempRef<COleMgr> manager(new COleMgr);
    try {
        TempRef<COleStorage> storage(new COleStorage(manager.Get(), root));
        root->Release();
        root = nullptr;
        for (const char16_t* name : {u"Workbook", u"Book"}) {
            TempRef<CStr> streamName(new CStr(name));
            TempRef<COleStream> stream(storage->OpenOleStream(*streamName.Get(), false));
            if (stream) ReadAllLayouts(stream.Get());
        }
    } catch (CException* e) {
        e->Release();
    }
    if (root) root->Release();
    C3DimTree::InvalidateCache();
    return 0;
}
