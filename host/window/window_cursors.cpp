#include "host/window/window_cursors.h"

#include "host/window/window_calls.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace {

constexpr uint16_t kStandard[] = {
    kIDCArrow,  kIDCIBeam,  kIDCWait,    kIDCCross, kIDCUpArrow, kIDCSizeNWSE,    kIDCSizeNESW,
    kIDCSizeWE, kIDCSizeNS, kIDCSizeAll, kIDCNo,    kIDCHand,    kIDCAppStarting, kIDCHelp};
constexpr size_t kStandardCount = sizeof kStandard / sizeof kStandard[0];
// The most made cursors kept at once.
constexpr size_t kMaxCursors = 4096;

constexpr uint32_t kCursorTransparent = 0x00000000;
constexpr uint32_t kCursorBlack = 0xFF000000;
constexpr uint32_t kCursorWhite = 0xFFFFFFFF;

// The records behind the handles: the standard ones fixed, the made ones by handle.
struct TCursor {
    THostCursorShape shape;
};

TCursor* StandardCursors() {
    static TCursor cursors[kStandardCount] = {};
    static const bool filled = [] {
        for (size_t i = 0; i < kStandardCount; ++i)
            cursors[i].shape.standard = kStandard[i];
        return true;
    }();
    (void)filled;
    return cursors;
}

std::mutex& CursorLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<HCURSOR, std::unique_ptr<TCursor>>& MadeCursors() {
    static std::unordered_map<HCURSOR, std::unique_ptr<TCursor>> cursors;
    return cursors;
}

HCURSOR CursorHandleOf(TCursor* cursor) {
    return reinterpret_cast<HCURSOR>(cursor);
}

HCURSOR FailCursor() {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
}

bool Bit(const uint8_t* plane, int32_t rowBytes, int32_t x, int32_t y) {
    return (plane[static_cast<size_t>(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1;
}

} // namespace

HCURSOR LoadCursorW(HINSTANCE, const char16_t* name) {
    const uintptr_t number = reinterpret_cast<uintptr_t>(name);
    if (number > 0xFFFF) return FailCursor();
    for (size_t i = 0; i < kStandardCount; ++i)
        if (kStandard[i] == number) return CursorHandleOf(&StandardCursors()[i]);
    return FailCursor();
}

HCURSOR CreateCursor(HINSTANCE, int32_t xHotSpot, int32_t yHotSpot, int32_t width, int32_t height,
                     const void* andPlane, const void* xorPlane) {
    if (!andPlane || !xorPlane || width < 1 || height < 1 || width > kLargestCursorSide ||
        height > kLargestCursorSide || xHotSpot < 0 || yHotSpot < 0 || xHotSpot >= width ||
        yHotSpot >= height)
        return FailCursor();
    static uint32_t serial = 0;
    auto cursor = std::make_unique<TCursor>();
    THostCursorShape& shape = cursor->shape;
    shape.width = width;
    shape.height = height;
    shape.xHotSpot = xHotSpot;
    shape.yHotSpot = yHotSpot;
    shape.argb.resize(static_cast<size_t>(width) * height);
    const int32_t rowBytes = (width + 15) / 16 * 2;
    const auto* andBits = static_cast<const uint8_t*>(andPlane);
    const auto* xorBits = static_cast<const uint8_t*>(xorPlane);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const bool keep = Bit(andBits, rowBytes, x, y);
            const bool flip = Bit(xorBits, rowBytes, x, y);
            // Inverting pixels (both set) cannot be shown by a display cursor: drawn black.
            shape.argb[static_cast<size_t>(y) * width + x] =
                keep ? (flip ? kCursorBlack : kCursorTransparent)
                     : (flip ? kCursorWhite : kCursorBlack);
        }
    std::lock_guard<std::mutex> hold(CursorLock());
    if (MadeCursors().size() >= kMaxCursors) {
        SetLastError(kErrorNotEnoughMemory);
        return nullptr;
    }
    shape.serial = ++serial;
    HCURSOR handle = CursorHandleOf(cursor.get());
    MadeCursors()[handle] = std::move(cursor);
    return handle;
}

BOOL DestroyCursor(HCURSOR cursor) {
    for (size_t i = 0; i < kStandardCount; ++i)
        if (cursor == CursorHandleOf(&StandardCursors()[i])) return 1;
    std::lock_guard<std::mutex> hold(CursorLock());
    if (!MadeCursors().erase(cursor)) {
        SetLastError(kErrorInvalidParameter);
        return 0;
    }
    return 1;
}

bool HostCursorShape(HCURSOR cursor, THostCursorShape* shape) {
    if (!cursor) return false;
    for (size_t i = 0; i < kStandardCount; ++i)
        if (cursor == CursorHandleOf(&StandardCursors()[i])) {
            if (shape) *shape = StandardCursors()[i].shape;
            return true;
        }
    std::lock_guard<std::mutex> hold(CursorLock());
    const auto at = MadeCursors().find(cursor);
    if (at == MadeCursors().end()) return false;
    if (shape) *shape = at->second->shape;
    return true;
}
