// Bytes as the Excel import's formula converter reads the tokens of a formula: the first byte
// picks the BIFF version and the conversion mode (cells, names, shared formulas, external names
// of BIFF8), the rest are the tokens, in the formula's cell at row 5, column 3. There are no
// sheets, names or links to look up. Nothing may crash, hang, read past the tokens or grow
// beyond its limits; a text, when made, is of bounded length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/xlsio/xcl_formula_text.h"
#include "extensions/xlsio/xcl_translator.h"
#include "fuzz/fuzz_kernel.h"
#include "fuzz/xls_function_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > 0xFFFF) return 0;
    static const uint16_t kVersions[] = {kBIFF4, kBIFF5, kBIFF8, kBIFF8};
    static const uint16_t kModes[] = {0, kFormulaModeOffsets, kFormulaModeShared,
                                      kFormulaModeOffsets | kFormulaModeSheetIndexes};
    const uint16_t version = kVersions[data[0] & 3];
    const uint16_t mode = kModes[(data[0] >> 2) & 3];
    const bool master = data[0] & 0x10;
    CXCLTranslator translator;
    translator.SetVersion(version);
    translator.SetOptions(true, false);
    TempRef<CFormulaToText> converter(new CFormulaToText(&translator));
    converter->SetFunctionTable(FuzzFunctionTable());
    uint16_t row = 0, col = 0;
    std::u16string text;
    try {
        if (converter->ConvertText(data + 1, static_cast<uint16_t>(size - 1), 3 | (5u << 16),
                                   master ? &row : nullptr, master ? &col : nullptr, mode, &text) &&
            text.size() > CFormulaToText::kMaxFormulaText + 0x10000)
            std::abort();
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
