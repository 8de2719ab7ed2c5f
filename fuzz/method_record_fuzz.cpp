// Reads a conversion method's 'pdfC' record as the PDF export's method table does, and reduces
// the same bytes to a plain file name as a file-name formula's value is. A record that does not
// fit is left out; nothing may crash or read past the bytes, and the name must stay one plain
// name of bounded length.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/strings/str.h"
#include "extensions/pdfwriter/naming/plain_file_name.h"
#include "extensions/pdfwriter/service/method_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    // A copy of exactly the input's size, so that any overread is caught.
    std::vector<uint8_t> bytes(data, data + size);
    Pdfwriter::TMethodEntry entry;
    if (Pdfwriter::ReadMethodRecord(bytes.data(), static_cast<int32_t>(bytes.size()), &entry)) {
        if (!entry.name) __builtin_trap();
        std::vector<Pdfwriter::TMethodEntry> table{entry, entry};
        Pdfwriter::SortMethodTable(table);
        (void)entry.name->ToUTF8();
    }
    const std::string name = Pdfwriter::ReduceToPlainFileName(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (name.empty() || name.size() > Pdfwriter::kPlainFileNameMaxBytes) __builtin_trap();
    if (name[0] == '.' || name.find('/') != std::string::npos) __builtin_trap();
    return 0;
}
