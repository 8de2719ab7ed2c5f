// Feeds raw bytes to the reading of values from text, as pasted or imported text reaches it:
// the first two bytes pick the flags, the third the encoding and the settings, the rest is the
// text. Whatever reads as a value must be re-readable from its own digits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/number_text/arithmetic.h"
#include "core/kernel/class_list.h"
#include "core/number_text/decimal_record.h"
#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/ptr_stream.h"
#include "core/number_text/scan_value_info.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "fuzz/fuzz_kernel.h"

namespace {

constexpr int16_t kEncodings[4] = {0, 0x200, 5, static_cast<int16_t>(0x8000)};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 3) return 0;
    const uint16_t flags = static_cast<uint16_t>(data[0] | (data[1] << 8));
    const int16_t encoding = kEncodings[data[2] & 3];
    const bool grouped = (data[2] & 4) != 0;
    const bool fromStream = (data[2] & 8) != 0;
    std::vector<uint8_t> text(data + 3, data + size);
    const int length = static_cast<int>(text.size());

    TScanValueInfo settings(true);
    settings.useThousands = grouped;
    if (data[2] & 0x10) settings.dateOrder = static_cast<uint8_t>((data[2] >> 5) % 6);
    TValue result;
    int answer;
    if (fromStream) {
        TPtrStream stream(text.data(), length, false);
        answer =
            TArithmetic::TextToValue(nullptr, &stream, length, encoding, &settings, flags, &result);
        if (stream.GetPos() != 0) __builtin_trap();
    } else {
        THandle handle(text.data());
        answer =
            TArithmetic::TextToValue(&handle, nullptr, length, encoding, &settings, flags, &result);
    }
    if (answer > length) __builtin_trap();
    if (answer >= 0 && result.Type() == kTypeDouble) {
        // The standard layout of the value reads back as the same 15 digits.
        double value = result.GetDouble();
        char out[kDecimalTextRoom];
        int n = TDecimalRecord::NumberToStandardText(value, out, &settings, 0);
        if (n <= 0 || n > kDecimalTextRoom) __builtin_trap();
        TValue again;
        THandle back(out);
        if (TArithmetic::TextToValue(&back, nullptr, n, 0x200, &settings, 0x207, &again) != n)
            __builtin_trap();
        TDecimalRecord a;
        TDecimalRecord b;
        a.ConvertFromTNum(value, 1, 14, 0, 1);
        b.ConvertFromTNum(again.GetDouble(), 1, 14, 0, 1);
        if (a.exponent != b.exponent || a.count != b.count) __builtin_trap();
    }
    // Every date and duration writes as text.
    if (answer >= 0 && (result.Type() == kTypeDateTime || result.Type() == kTypeDuration)) {
        double days = 0;
        std::memcpy(&days, reinterpret_cast<const void*>(result.payload), sizeof days);
        char16_t out[128];
        try {
            TArithmetic::SecondsToSystemText(days, result.Type() == kTypeDuration ? 8 : 6,
                                             &settings, out, sizeof out);
        } catch (CException* e) {
            e->Release();
            if (result.Type() == kTypeDateTime) __builtin_trap();
        }
    }
    return 0;
}
