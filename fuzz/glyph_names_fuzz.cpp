// Reads random bytes as the typography module's outside data about glyph names: an encoding
// table resource, a glyph list, a new-fonts list and a character-set resource. The first byte chooses which; the readers
// must stay inside the bytes (each run gets an exact-size copy) and every entry they make must
// look up again.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atom_tables.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/tpx_service.h"
#include "fuzz/fuzz_kernel.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > 1 << 16) return 0;
    const uint8_t mode = data[0] % 4;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    Sorvex::XNameAtoms* atoms = new Sorvex::XNameAtoms;
    try {
        TPX::TGlyphNameRegistry registry(atoms);
        if (mode == 0) {
            const TPX::TEncodingTable table = TPX::ReadEncodingTable(bytes);
            // No more numbers than the data holds.
            for (size_t i = (bytes.size() < 2 ? 0 : (bytes.size() - 2) / 2); i < table.size(); ++i)
                if (table[i] != 0) std::abort();
            registry.SetStandardEncoding(1, table);
        } else if (mode == 1) {
            registry.LoadGlyphList(bytes, &registry.aglCodes, &registry.aglNames);
            if (registry.aglCodes.size() != registry.aglNames.size()) std::abort();
            for (const auto& [code, name] : registry.aglCodes)
                if (registry.aglNames.find(name) == registry.aglNames.end()) std::abort();
        } else if (mode == 3) {
            // The table and the set of a charset, the names numbered as they come.
            const std::vector<uint16_t> entries = TPX::ReadCharsetEntries(bytes, data[0] >> 2);
            if (entries.size() > (bytes.size() < 2 ? 0 : (bytes.size() - 2) / 2)) std::abort();
            const TPX::TCharsetEntryName nameOf = [](uint16_t entry) { return uint32_t(entry); };
            int32_t table[TPX::kEncodingSize];
            TPX::FillCharsetTable(entries, 24, 7, nameOf, table);
            if (table[160] != 7) std::abort();
            TempRef<TPX::XSimpleCharset> set;
            set.Attach(new TPX::XSimpleCharset(TPX::ReadCharsetEntries(bytes), nameOf));
            if (!set->ContainsCharacter(1) || set->CountCharacters() < 1) std::abort();
        } else {
            registry.LoadNewFontsList(bytes);
            for (const auto& [code, name] : registry.newFontsCodes)
                if (registry.GlyphNameForUnicode(code) == 0) std::abort();
        }
    } catch (CException* e) {
        e->Release();
    }
    atoms->Release();
    return 0;
}
