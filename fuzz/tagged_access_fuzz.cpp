// Feeds raw bytes as a stored tagged block, as a record read from a document hands it over:
// walks it, looks up tags and edits a copy of it.
#include <cstddef>
#include <cstdint>

#include "core/kernel/exception.h"
#include "core/dictionaries/tagged_access.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    TTaggedMallocAccess block(0);
    block.ReadBytes(data, static_cast<int32_t>(size));
    try {
        const bool wellFormed = block.IsWellFormed();
        uint32_t tag = 0;
        int32_t length = 0;
        uint32_t type = 0;
        int elements = 0;
        for (void* p = block.First(&tag, &length, &type); p; p = block.Next(&tag, &length, &type))
            if (length < 0 || ++elements > static_cast<int>(size)) __builtin_trap();
        if (!wellFormed) __builtin_trap(); // a corrupt block must have thrown on the walk
        uint8_t out[16];
        block.GetData(tag, out, sizeof out);
        block.SetData(tag ^ 1, out, 3);
        block.Remove(tag);
        if (!block.IsWellFormed()) __builtin_trap();
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
