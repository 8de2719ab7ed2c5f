// Reads a version-3 file's header from the bytes as the import does, and treats the bytes behind
// the slot table as a page setup item and as a page property table. A bad file may be refused
// with the import's status; nothing may crash, read past the bytes or allocate beyond them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "extensions/legacyio/vl3_file_header.h"
#include "extensions/legacyio/vl3_page_setup.h"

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
    std::vector<TVL3PageProperty> properties;
    if (ReadVL3PropertyTable(rest, restLength, &properties) && !properties.empty())
        sink = sink + properties.back().bitOffset;
    (void)sink;
    return 0;
}
