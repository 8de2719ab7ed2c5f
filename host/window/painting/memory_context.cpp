/*
 * Keeps off-screen drawing contexts and their bitmaps in two tables, keyed by the address of the
 * object they own, and copies pixel blocks between contexts. A bitmap's record names the context
 * it is selected in, which keeps it out of a second context and stops it from being deleted
 * meanwhile. Selecting swaps the surface pointer of the context, so the block copy needs just
 * surfaces, origins and clips and treats window contexts and memory contexts alike. The tables and
 * the copy counter are used under the host's window lock.
 */
#include "host/window/painting/memory_context.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/window/window_state.h"

using HostGraphics::TBitmap;
using HostGraphics::TCombineMode;
using HostGraphics::TDeviceContext;
using HostGraphics::TRegion;

namespace {

// The most memory contexts and bitmaps kept, so that a runaway caller fails.
constexpr size_t kMaxMemoryObjects = 10000;
constexpr int32_t kBytesPerPixel = 4;

// The table and the context that has the bitmap selected share ownership of it. `selectedIn` is
// null while the bitmap is free, and has to match the surface of the context it names.
struct TBitmapRecord {
    std::shared_ptr<TBitmap> bitmap;
    HDC selectedIn = nullptr;
};

struct TMemoryState {
    std::unordered_map<HDC, std::unique_ptr<TDeviceContext>> contexts;
    std::unordered_map<HBITMAP, TBitmapRecord> bitmaps;
    std::shared_ptr<TBitmap> stock;
    int32_t screenCopies = 0; // block copies into a context that is no memory context
};

// Built on the first call and not deleted, so it outlives static destruction. `stock` is null if
// its creation failed, which CreateCompatibleDC checks before handing out a context.
TMemoryState& State() {
    static auto* state = [] {
        auto* made = new TMemoryState;
        HostGraphics::TGraphicsStatus status;
        made->stock = TBitmap::Create(1, 1, HostGraphics::kPixelFormat32bppRGB, &status);
        return made;
    }();
    return *state;
}

// BitBlt copies raw bytes without converting them, so both surfaces must have four bytes per
// pixel; alpha bytes travel along unchanged.
bool IsFourBytePixels(const TBitmap& bitmap) {
    const auto format = bitmap.Format();
    return format == HostGraphics::kPixelFormat32bppRGB ||
           format == HostGraphics::kPixelFormat32bppARGB ||
           format == HostGraphics::kPixelFormat32bppPARGB;
}

TRegion SurfaceArea(const TBitmap& bitmap) {
    return TRegion(HostGraphics::TRect{0, 0, static_cast<int32_t>(bitmap.Width()),
                                       static_cast<int32_t>(bitmap.Height())});
}

} // namespace

HDC CreateCompatibleDC(HDC) {
    std::lock_guard<std::recursive_mutex> hold(HostWindow::Lock());
    TMemoryState& state = State();
    if (state.contexts.size() >= kMaxMemoryObjects || !state.stock) return nullptr;
    auto context = std::make_unique<TDeviceContext>();
    // Contexts with nothing of their own selected share this one stock bitmap.
    context->surface = state.stock;
    // The address is taken before the move below, which empties `context`.
    HDC handle = context.get();
    state.contexts[handle] = std::move(context);
    return handle;
}

BOOL DeleteDC(HDC context) {
    std::lock_guard<std::recursive_mutex> hold(HostWindow::Lock());
    TMemoryState& state = State();
    const auto at = state.contexts.find(context);
    if (at == state.contexts.end()) return 0;
    // Releases the bitmap the context held. Otherwise its record would name a dead context, and
    // DeleteObject would go on refusing it.
    for (auto& [handle, record] : state.bitmaps)
        if (record.selectedIn == context) record.selectedIn = nullptr;
    state.contexts.erase(at);
    return 1;
}

HBITMAP CreateCompatibleBitmap(HDC, int32_t width, int32_t height) {
    // Checked while the sides are still signed: a negative one would turn into a huge number in
    // the casts to uint32_t below.
    if (width <= 0 || height <= 0 || width > kLargestCompatibleBitmapSide ||
        height > kLargestCompatibleBitmapSide)
        return nullptr;
    std::lock_guard<std::recursive_mutex> hold(HostWindow::Lock());
    TMemoryState& state = State();
    if (state.bitmaps.size() >= kMaxMemoryObjects) return nullptr;
    HostGraphics::TGraphicsStatus status;
    std::shared_ptr<TBitmap> bitmap =
        TBitmap::Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                        HostGraphics::kPixelFormat32bppRGB, &status);
    if (!bitmap) return nullptr;
    HBITMAP handle = bitmap.get();
    state.bitmaps[handle] = {std::move(bitmap), nullptr};
    return handle;
}

bool HostCompatibleBitmapSize(HBITMAP bitmap, int32_t* width, int32_t* height) {
    std::lock_guard<std::recursive_mutex> hold(HostWindow::Lock());
    const TMemoryState& state = State();
    const auto at = state.bitmaps.find(bitmap);
    // On failure the outputs are left as they were.
    if (at == state.bitmaps.end() || !at->second.bitmap) return false;
    if (width) *width = static_cast<int32_t>(at->second.bitmap->Width());
    if (height) *height = static_cast<int32_t>(at->second.bitmap->Height());
    return true;
}

// The checks come before the first change, so a refused call leaves both the context and the
// records as they were. With A selected, selecting B frees A's record, marks B's with this context
// and answers A.
HBITMAP SelectObject(HDC context, HBITMAP bitmap) {
    std::lock_guard<std::recursive_mutex> hold(HostWindow::Lock());
    TMemoryState& state = State();
    const auto at = state.contexts.find(context);
    if (at == state.contexts.end()) return nullptr;
    std::shared_ptr<TBitmap> incoming;
    TBitmapRecord* record = nullptr;
    // The stock bitmap has no record, so it can be in several contexts at once and is not marked
    // as selected.
    if (bitmap == state.stock.get()) {
        incoming = state.stock;
    } else {
        const auto found = state.bitmaps.find(bitmap);
        if (found == state.bitmaps.end()) return nullptr;
        record = &found->second;
        if (record->selectedIn && record->selectedIn != context) return nullptr;
        incoming = record->bitmap;
    }
    TDeviceContext& memory = *at->second;
    HBITMAP previous = memory.surface.get();
    // The old record is cleared before the new one is marked. When the same bitmap is selected
    // again both are one record, and the reverse order would leave it looking free while still in
    // use.
    if (const auto old = state.bitmaps.find(previous); old != state.bitmaps.end())
        old->second.selectedIn = nullptr;
    memory.surface = std::move(incoming);
    if (record) record->selectedIn = context;
    return previous;
}

BOOL DeleteObject(HBITMAP bitmap) {
    std::lock_guard<std::recursive_mutex> hold(HostWindow::Lock());
    TMemoryState& state = State();
    const auto at = state.bitmaps.find(bitmap);
    // The stock bitmap is not in the table, so it is refused here like an unknown handle.
    if (at == state.bitmaps.end() || at->second.selectedIn) return 0;
    state.bitmaps.erase(at);
    return 1;
}

BOOL BitBlt(HDC target, int32_t x, int32_t y, int32_t width, int32_t height, HDC source,
            int32_t sourceX, int32_t sourceY, uint32_t operation) {
    if (!target || !source || operation != kSrcCopy) return 0;
    // An empty block counts as a success, even for contexts without a surface.
    if (width <= 0 || height <= 0) return 1;
    std::lock_guard<std::recursive_mutex> hold(HostWindow::Lock());
    if (!target->surface || !source->surface) return 0;
    TBitmap& to = *target->surface;
    TBitmap& from = *source->surface;
    if (!IsFourBytePixels(to) || !IsFourBytePixels(from)) return 0;
    // Counted before clipping, so a copy that is clipped away entirely counts too.
    if (!State().contexts.count(target)) ++State().screenCopies;
    // Everything in target surface pixels.
    const int32_t left = x + target->originX;
    const int32_t top = y + target->originY;
    // For x = 10 with target origin 5, and sourceX = 2 with source origin 0, left is 15 and dx is
    // 2 - 15 = -13: target column 15 reads source column 2.
    const int32_t dx = sourceX + source->originX - left; // target to source
    const int32_t dy = sourceY + source->originY - top;
    TRegion area(HostGraphics::TRect{left, top, width, height});
    area.Combine(SurfaceArea(to), TCombineMode::kIntersect);
    area.Combine(target->clip, TCombineMode::kIntersect);
    TRegion readable = SurfaceArea(from);
    // Moves the source's bounds into target pixels, so that r.x + dx and r.y + dy stay inside the
    // source for the rectangles left. A source 20 wide with dx = -13 can fill target columns 13 to
    // 32.
    readable.Translate(-dx, -dy);
    area.Combine(readable, TCombineMode::kIntersect);
    const std::vector<HostGraphics::TRect> rects = area.Rects();
    // Two different surfaces share no memory, so rows can go straight across; memcpy does not
    // allow overlapping ranges.
    if (&to != &from) {
        for (const HostGraphics::TRect& r : rects) {
            const size_t bytes = static_cast<size_t>(r.width) * kBytesPerPixel;
            for (int32_t i = 0; i < r.height; ++i)
                std::memcpy(to.Row(static_cast<uint32_t>(r.y + i)) +
                                static_cast<ptrdiff_t>(r.x) * kBytesPerPixel,
                            from.Row(static_cast<uint32_t>(r.y + i + dy)) +
                                static_cast<ptrdiff_t>(r.x + dx) * kBytesPerPixel,
                            bytes);
        }
        return 1;
    }
    // Within one surface every block is read before any is written, so overlapping blocks
    // move as wholes.
    std::vector<std::vector<uint8_t>> blocks;
    blocks.reserve(rects.size());
    for (const HostGraphics::TRect& r : rects) {
        const size_t bytes = static_cast<size_t>(r.width) * kBytesPerPixel;
        auto& block = blocks.emplace_back(bytes * static_cast<size_t>(r.height));
        for (int32_t i = 0; i < r.height; ++i)
            std::memcpy(block.data() + bytes * static_cast<size_t>(i),
                        from.Row(static_cast<uint32_t>(r.y + i + dy)) +
                            static_cast<ptrdiff_t>(r.x + dx) * kBytesPerPixel,
                        bytes);
    }
    // Block k holds the pixels for rectangle k, packed without padding between rows.
    for (size_t k = 0; k < rects.size(); ++k) {
        const HostGraphics::TRect& r = rects[k];
        const size_t bytes = static_cast<size_t>(r.width) * kBytesPerPixel;
        for (int32_t i = 0; i < r.height; ++i)
            std::memcpy(to.Row(static_cast<uint32_t>(r.y + i)) +
                            static_cast<ptrdiff_t>(r.x) * kBytesPerPixel,
                        blocks[k].data() + bytes * static_cast<size_t>(i), bytes);
    }
    return 1;
}

bool HostIsMemoryContext(HDC context) {
    std::lock_guard<std::recursive_mutex> hold(HostWindow::Lock());
    // Contexts from GetDC are kept in another table and answer false here.
    return context && State().contexts.count(context) != 0;
}

int32_t HostScreenCopyCount() {
    std::lock_guard<std::recursive_mutex> hold(HostWindow::Lock());
    // A running total; nothing here sets it back.
    return State().screenCopies;
}

int32_t HostMemoryContextCount() {
    std::lock_guard<std::recursive_mutex> hold(HostWindow::Lock());
    return static_cast<int32_t>(State().contexts.size());
}

int32_t HostCompatibleBitmapCount() {
    std::lock_guard<std::recursive_mutex> hold(HostWindow::Lock());
    // The stock bitmap is not counted.
    return static_cast<int32_t>(State().bitmaps.size());
}
