// Feeds raw bytes to the script manager's translations, as text read from files reaches them:
// the first byte picks the encoding, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "text/encodings/script_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    constexpr uint16_t kEncodings[] = {kEncodingNone, kEncodingUTF8, kEncodingWinLatin1,
                                       kEncodingUnicode};
    const uint16_t encoding = kEncodings[data[0] % 4];
    const auto count = static_cast<int32_t>(size - 1);
    std::vector<char16_t> units(size);
    const int32_t n = gScriptMngr->TranslateToUnicode(encoding, data + 1, units.data(), count);
    if (n < 0 || n > count) __builtin_trap();
    for (uint16_t target : kEncodings) {
        std::vector<uint8_t> bytes(
            static_cast<size_t>(gScriptMngr->MaxDestBytesForString(target, n)) + 1);
        const int32_t written =
            gScriptMngr->TranslateFromUnicode(target, units.data(), bytes.data(), n);
        if (written != gScriptMngr->CountFromUnicode(target, units.data(), n)) __builtin_trap();
    }
    for (int32_t at = 0; at < count;) {
        int32_t used = 0;
        gScriptMngr->TranslateToUnicode(encoding, data + 1 + at, count - at, &used);
        if (used <= 0) break;
        at += used;
    }
    return 0;
}
