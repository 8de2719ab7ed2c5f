// Reads bytes as the Excel import reads a file: as a plain BIFF file (the record loop over one
// substream, then the BIFF4 workbook walk and the BIFF5/BIFF8 workbook layout over the same
// bytes, and the record loop once more filling a loose sheet, so that the cell and row records
// reach their readers) and, when they form a compound file, its "Workbook" and "Book" streams the
// same way, formulas, names and links included; the loose sheet is filled with the font and XF
// tables bound, so that FONT, XF and PALETTE records are kept and applied. The same bytes are
// also read as a rich string with its runs, of BIFF8 and of BIFF5, by the text access the rich
// cells pull their pieces through. No document is open, so workbook sheets are listed but not
// made; a bad stream may be refused with the import's status; nothing may crash, hang, read
// past the bytes or allocate beyond them.
#include <cstddef>
#include <cstdint>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/strings/str.h"
#include "extensions/Spreadsheet/contents/sp_contents.h"
#include "extensions/Spreadsheet/model/value_tree.h"
#include "extensions/xlsio/xcl_formats.h"
#include "extensions/xlsio/xcl_text_access.h"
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
            t.XFTable()->Bind(&t);
            t.FontTable()->Bind(&t);
            // The importer ends before the sheet goes, also when the loop throws.
            try {
                t.ReadRecords(0, nullptr);
            } catch (...) {
                t.FontTable()->Unbind();
                t.XFTable()->Unbind();
                t.EndSheet();
                throw;
            }
            t.FontTable()->Unbind();
            t.XFTable()->Unbind();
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

// Every piece of the bytes as a rich string, twice over (the text is read again after a reset).
void ReadRichString(const uint8_t* data, size_t size, uint16_t version, bool formats) {
    CXCLTranslator translator;
    translator.SetVersion(version);
    translator.SetOptions(false, formats);
    translator.MakeFormatTables();
    auto* access = new XExcelTextAccess(std::vector<uint8_t>(data, data + size), nullptr,
                                        translator.FontTable(), size > 0 ? data[0] : 0, formats,
                                        version, 0x0200);
    try {
        for (int pass = 0; pass < 2; ++pass) {
            access->Reset();
            int32_t pieces = 0;
            while (access->NextRun()) {
                if (++pieces > kXclRichTextLimit + 1) __builtin_trap();
                char16_t buffer[64];
                int32_t total = 0;
                for (int32_t n; (n = access->GetCharacters(buffer, 64)) > 0;) {
                    if (n > 64) __builtin_trap();
                    total += n;
                }
                if (total > access->RunLength() || total > kXclRichTextLimit) __builtin_trap();
                access->AcquireCharStyle(nullptr);
                access->AcquireParaStyle(nullptr);
                access->ProgressUnitsRemaining();
            }
            access->SetSoftHyphens(true);
        }
    } catch (CException* e) {
        e->Release();
    }
    access->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size > (1 << 20)) return 0;
    {
        TempRef<TStream> plain(new TPtrStream(data, static_cast<int32_t>(size)));
        ReadAllLayouts(plain.Get());
    }
    for (uint16_t version : {kBIFF5, kBIFF8})
        for (bool formats : {false, true})
            ReadRichString(data, size, version, formats);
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
