// Feeds raw bytes to the plain-text access as a text file reaches it: the first byte picks the
// encoding name, the rest is the file. Every chunk is read; the units delivered never outnumber
// the text's, and no LF or paragraph separator is left among them.
#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "text/text_access/plain_text_access.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr const char* kEncodings[] = {"UTF-16", "UTF-8", "windows-1252", "Shift_JIS"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 16)) return 0;
    const CStr name(kEncodings[data[0] & 3]);
    const bool keepSeparators = (data[0] & 4) != 0;
    std::vector<char16_t> buffer(kPlainTextChunkUnits + 2);
    try {
        TempRef<TPtrStream> source(new TPtrStream(data + 1, static_cast<int32_t>(size - 1)));
        TempRef<XPlainTextAccess> access(new XPlainTextAccess(source.Get(), &name));
        access->SetSoftHyphens(keepSeparators);
        for (int pass = 0; pass < 2; ++pass) {
            int64_t delivered = 0;
            while (access->NextRun()) {
                for (int32_t n; (n = access->GetCharacters(buffer.data(), 1000)) > 0;) {
                    for (int32_t i = 0; i < n; ++i)
                        if (buffer[i] == 0x0A || buffer[i] == 0x2029) __builtin_trap();
                    delivered += n;
                }
                if (access->RunLength() < 0 || access->ProgressUnitsRemaining() < 0)
                    __builtin_trap();
            }
            if (delivered > access->Total()) __builtin_trap();
            access->Reset();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
