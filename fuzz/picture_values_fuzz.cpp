// Reads arbitrary bytes as a picture's stored values: a list of screen representations and a
// representation's match data under each type name and byte order. A value is read within its
// bytes or refused; what is read is written again and read back unchanged.
#include "core/kernel/exception.h"
#include "extensions/Picture/component/pict_stored_values.h"
#include "fuzz/fuzz_kernel.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

constexpr const char* kNames[] = {kTypeMatchData5,
                                  kTypeMatchData4,
                                  kTypeMatchData3,
                                  kTypeMatchData2,
                                  "Varnholtia:ScreenRepMatchDataColor:HiLo",
                                  "Varnholtia:ScreenRepMatchData:HiLo",
                                  "Varnholtia:Other"};

void RoundTrip(const TScreenRepMatch& m) {
    const char* name = nullptr;
    const bool withDestination = m.profileFlags != 0;
    const auto bytes = WriteMatchData(m, withDestination, &name);
    TScreenRepMatch back = ReadMatchData(name, bytes, true);
    // Variant 3 carries no profile flags.
    if (!withDestination) back.profileFlags = m.profileFlags;
    if (!(back == m)) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > (1u << 16)) return 0;
    const uint8_t choice = data[0];
    std::span<const uint8_t> value(data + 1, size - 1);
    try {
        if (choice & 0x80) {
            const auto ids = ReadScreenRepList(value);
            if (ids.size() * 4 != value.size()) __builtin_trap();
            const auto again = WriteScreenRepList(ids);
            if (!std::equal(again.begin(), again.end(), value.begin(), value.end()))
                __builtin_trap();
        } else {
            const char* name = kNames[(choice & 0x7F) % std::size(kNames)];
            const bool native = (choice & 0x40) == 0;
            const int variant = MatchDataVariant(name);
            const TScreenRepMatch m = ReadMatchData(name, value, native);
            if (int64_t(value.size()) < MatchDataFixedSize(variant)) __builtin_trap();
            if (variant == 5 || variant == 3) RoundTrip(m);
            std::vector<uint8_t> copy(value.begin(), value.end());
            TouchMatchData(copy, variant, native, 0x12345678);
            if (ReadMatchData(name, copy, native).lastUse != 0x12345678) __builtin_trap();
        }
    } catch (CException* e) {
        e->Release();
    }
    return 0;
}
