#include "ui/zoom/zoom_steps.h"

#include "core/kernel/handle.h"
#include "core/kernel/storage_item.h"

#include <cstring>
#include <limits>
#include <vector>

namespace {

// A zoom this close below a step (step / zoom under 1 + 1/16) counts as the step.
constexpr int64_t kNearStepQuotient = 0x11000;
constexpr int32_t kCountBytes = 2;
constexpr int32_t kStepBytes = 4;

Fixed Clamped(int64_t value) {
    if (value > std::numeric_limits<Fixed>::max()) return std::numeric_limits<Fixed>::max();
    if (value < std::numeric_limits<Fixed>::min()) return std::numeric_limits<Fixed>::min();
    return static_cast<Fixed>(value);
}

// The steps of the resource; false when it is missing or its count disagrees with its bytes.
bool ReadSteps(int16_t resourceId, CDomain* domain, std::vector<Fixed>* out) {
    RItem item(kResTypeZoomSteps, resourceId, domain);
    if (item.IsEmpty()) return false;
    const int32_t size = item.Size();
    if (size < kCountBytes) return false;
    THandle handle;
    item.Lock(&handle, false);
    bool read = false;
    if (const uint8_t* p = handle.handle ? handle.Lock() : nullptr) {
        const int32_t count = static_cast<int16_t>(p[0] | (p[1] << 8));
        if (count >= 0 && count <= kMostZoomSteps && kCountBytes + count * kStepBytes <= size) {
            out->resize(static_cast<size_t>(count));
            for (int32_t i = 0; i < count; ++i) {
                const uint8_t* s = p + kCountBytes + i * kStepBytes;
                (*out)[static_cast<size_t>(i)] = static_cast<Fixed>(
                    static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 |
                    static_cast<uint32_t>(s[2]) << 16 | static_cast<uint32_t>(s[3]) << 24);
            }
            read = true;
        }
    }
    item.Unlock(&handle, false);
    return read;
}

} // namespace

Fixed CalcZoomStep(Fixed zoom, uint32_t direction, const Fixed* steps, int32_t count) {
    const bool in = direction == kZoomStepIn;
    if (!steps) return in ? Clamped(int64_t{zoom} * 2) : zoom / 2;
    int32_t i = 0;
    while (i < count && steps[i] < zoom)
        ++i;
    if (count <= 0) return kZoomOne;
    // Above the last step: out goes down to it, in stays.
    if (i == count) return in ? zoom : steps[count - 1];
    const bool near = zoom > 0 && ((int64_t{steps[i]} << 16) + zoom / 2) / zoom < kNearStepQuotient;
    if (near) {
        if (in) return i + 1 < count ? steps[i + 1] : steps[i];
        return i > 0 ? steps[i - 1] : steps[0];
    }
    if (in) return steps[i];
    // Clearly below the first step there is no smaller one: the zoom stays.
    return i > 0 ? steps[i - 1] : zoom;
}

Fixed CalcZoomInOut(Fixed zoom, uint32_t direction, int16_t resourceId, CDomain* domain) {
    std::vector<Fixed> steps;
    if (!ReadSteps(resourceId, domain, &steps)) return CalcZoomStep(zoom, direction, nullptr, 0);
    return CalcZoomStep(zoom, direction, steps.data(), static_cast<int32_t>(steps.size()));
}
