// Feeds raw bytes to the readers of stored device modes, as a damaged document's page setup
// would hand them over: the first byte chooses the wide record (either byte order) or the
// older stored block; what is read is then converted to the narrow form and back, merged into
// and out of another record, and its scale read and set.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_kernel.h"
#include "print/win/dev_mode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartKernelOnce();
    if (size < 1 || size > 0x10000) return 0;
    const bool stored = data[0] & 1;
    TDevMode mode;
    const bool read = stored ? mode.AssignStoredBlock(data + 1, size - 1)
                             : mode.AssignWideBytes(data + 1, size - 1);
    if (read != mode.Valid()) __builtin_trap();
    if (!read) return 0;
    // A record read lies within the value limit and keeps a whole public part.
    if (mode.SizeW() > kLargestDevMode || mode.Wide()->dmSize < HostPrinting::kDeviceModeSize)
        __builtin_trap();
    const int32_t sizeW = mode.SizeW();
    const TDevMode::TNarrow* narrow = mode.GetA(nullptr);
    if (!narrow || mode.SizeA() != sizeW - kDevModeNameBytesDifference) __builtin_trap();
    TDevMode back(narrow);
    if (back.SizeW() != sizeW) __builtin_trap();
    // From the version field on, all survives the round trip but the re-encoded names.
    constexpr size_t kFrom = offsetof(TDevMode::TWide, dmSpecVersion);
    constexpr size_t kTo = offsetof(TDevMode::TWide, dmFormName);
    if (std::memcmp(back.WideBytes() + kFrom, mode.WideBytes() + kFrom, kTo - kFrom) != 0)
        __builtin_trap();
    constexpr size_t kTail = offsetof(TDevMode::TWide, dmLogPixels);
    if (std::memcmp(back.WideBytes() + kTail, mode.WideBytes() + kTail,
                    static_cast<size_t>(sizeW) - kTail) != 0)
        __builtin_trap();
    TDevMode other(back);
    other.MergeDevModes(mode, (data[0] & 2) != 0, (data[0] & 4) != 0);
    other.ThreeWayMerge(mode, nullptr);
    mode.SetScale(mode.Scale());
    return 0;
}
