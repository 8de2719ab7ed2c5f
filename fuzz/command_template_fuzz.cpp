// Feeds raw bytes to the reader of command templates ('Tmpl'), as the program's resource files
// hand them over: the constructor offset, the name's packed length and every descriptor text
// must be checked against the template's size before anything is read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "components/commands/command_template.h"
#include "core/kernel/exception.h"
#include "fuzz/fuzz_kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    StartKernelOnce();
    // A copy of exactly the input's size, so that any overread is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    try {
        TCommandTemplate read;
        ReadCommandTemplate(bytes.data(), static_cast<int32_t>(bytes.size()), &read);
        // What a command made from it takes: the name and the stored texts.
        volatile size_t seen = read.name.ToUTF8().size();
        for (const TCommandTemplate::TText& text : read.texts)
            if (text.present && !text.isReference) seen = seen + text.text.ToUTF8().size();
        (void)seen;
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
