// Feeds raw bytes to the guessing of a text's encoding, as files of unknown text reach it: the
// stream is sniffed (the first byte gives the hint), then read to its end as characters in the
// encoding and byte order found; the script manager's choice of an encoding for the bytes and
// the composition of the text read must hold as well.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/kernel/exception.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/script_services.h"
#include "core/kernel/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return 0;
    constexpr uint16_t kHints[] = {0, kEncodingWinLatin1, kEncodingUTF8, kEncodingUnicode};
    const uint16_t hint = kHints[data[0] % 4];
    std::vector<uint8_t> bytes(data + 1, data + size);
    const auto length = static_cast<int32_t>(bytes.size());
    TPtrStream* stream = nullptr;
    try {
        stream = new TPtrStream(static_cast<const void*>(bytes.data()), length);
        stream->SniffTextStream(static_cast<int16_t>(hint), 0);
        const uint16_t found = stream->Encoding();
        if (found != kEncodingWinLatin1 && found != kEncodingUTF8 && found != kEncodingUnicode &&
            found != hint && found != gSystemEncoding)
            __builtin_trap();
        if (stream->GetPos() != 0) __builtin_trap();
        std::vector<char16_t> units;
        for (int32_t guard = 0; guard <= length; ++guard) {
            const char16_t u = stream->ReadUnicode();
            if (u == 0xFFFF && stream->GetPos() >= length) break;
            units.push_back(u);
        }
        if (units.size() > bytes.size()) __builtin_trap();
        for (uint16_t e : kHints) {
            const uint16_t chosen =
                gScriptMngr->WhichEncoding(bytes.data(), length, e, data[0] & 4);
            if (!gScriptMngr->HasEncoding(chosen)) __builtin_trap();
        }
        const auto count = static_cast<int32_t>(units.size());
        units.resize(units.size() * 2);
        const int32_t composed = gScriptMngr->ComposeUnicodes(units.data(), count, 2 * count);
        if (composed < 0 || composed > 2 * count) __builtin_trap();
    } catch (CException* e) {
        e->Release();
    }
    if (stream) stream->Release();
    return 0;
}
