// Memory device contexts, compatible bitmaps and block copies between them and windows: the
// copy keeps to both surfaces and the target's clip, and the bookkeeping refuses what would
// leave a context without its bitmap.
#include "host/window/painting/memory_context.h"

#include "host/graphics/device_context.h"
#include "host/window/window_calls.h"

#include <gtest/gtest.h>

namespace {

uint32_t PixelOf(HDC context, int32_t x, int32_t y) {
    uint32_t argb = 0;
    context->surface->GetPixel(x + context->originX, y + context->originY, &argb);
    return argb | 0xFF000000;
}

void Fill(HDC context, uint32_t argb) {
    for (uint32_t y = 0; y < context->surface->Height(); ++y)
        for (uint32_t x = 0; x < context->surface->Width(); ++x)
            context->surface->SetPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), argb);
}

struct TMemoryBuffer {
    HDC context = CreateCompatibleDC(nullptr);
    HBITMAP bitmap;
    HBITMAP replaced;
    TMemoryBuffer(int32_t width, int32_t height)
        : bitmap(CreateCompatibleBitmap(nullptr, width, height)),
          replaced(SelectObject(context, bitmap)) {}
    ~TMemoryBuffer() {
        SelectObject(context, replaced);
        DeleteDC(context);
        DeleteObject(bitmap);
    }
    TMemoryBuffer(const TMemoryBuffer&) = delete;
    TMemoryBuffer& operator=(const TMemoryBuffer&) = delete;
};

TEST(MemoryContext, SelectingAndDeletingKeepsEveryContextWithABitmap) {
    const int32_t contexts = HostMemoryContextCount();
    const int32_t bitmaps = HostCompatibleBitmapCount();
    {
        TMemoryBuffer buffer(4, 3);
        ASSERT_NE(buffer.bitmap, nullptr);
        ASSERT_NE(buffer.replaced, nullptr); // the stock bitmap
        EXPECT_EQ(buffer.context->surface->Width(), 4u);
        EXPECT_EQ(PixelOf(buffer.context, 3, 2), 0xFF000000u);
        // Selected: neither deletable nor selectable elsewhere.
        EXPECT_EQ(DeleteObject(buffer.bitmap), 0);
        HDC other = CreateCompatibleDC(nullptr);
        EXPECT_EQ(SelectObject(other, buffer.bitmap), nullptr);
        DeleteDC(other);
        EXPECT_EQ(DeleteObject(buffer.replaced), 0);
        EXPECT_EQ(HostMemoryContextCount(), contexts + 1);
        EXPECT_EQ(HostCompatibleBitmapCount(), bitmaps + 1);
    }
    EXPECT_EQ(HostMemoryContextCount(), contexts);
    EXPECT_EQ(HostCompatibleBitmapCount(), bitmaps);
    const struct {
        int32_t width, height;
    } refused[] = {{0, 5}, {5, -1}, {kLargestCompatibleBitmapSide + 1, 1}};
    for (const auto& r : refused)
        EXPECT_EQ(CreateCompatibleBitmap(nullptr, r.width, r.height), nullptr) << r.width;
    EXPECT_EQ(DeleteDC(nullptr), 0);
}

TEST(MemoryContext, BlockCopiesKeepToBothSurfacesAndTheTargetsClip) {
    TMemoryBuffer source(10, 10), target(10, 10);
    Fill(source.context, 0xFF00FF00);
    Fill(target.context, 0xFF0000FF);
    // Off the source's edge on the left and top: only the part that both have is copied.
    EXPECT_EQ(BitBlt(target.context, 0, 0, 10, 10, source.context, -3, -2, kSrcCopy), 1);
    EXPECT_EQ(PixelOf(target.context, 2, 5), 0xFF0000FFu);
    EXPECT_EQ(PixelOf(target.context, 3, 2), 0xFF00FF00u);
    EXPECT_EQ(PixelOf(target.context, 9, 1), 0xFF0000FFu);
    // Only a plain copy is done.
    EXPECT_EQ(BitBlt(target.context, 0, 0, 10, 10, source.context, 0, 0, 0x00EE0086), 0);
    // Within one surface, overlapping blocks move as wholes.
    for (int32_t x = 0; x < 10; ++x)
        source.context->surface->SetPixel(x, 0, 0xFF000000u | static_cast<uint32_t>(x));
    EXPECT_EQ(BitBlt(source.context, 1, 0, 9, 1, source.context, 0, 0, kSrcCopy), 1);
    for (int32_t x = 1; x < 10; ++x)
        EXPECT_EQ(PixelOf(source.context, x, 0), 0xFF000000u | static_cast<uint32_t>(x - 1));
    // Into a window: only its visible client, which the window's context clips to.
    WNDCLASSEXW c;
    c.lpfnWndProc = &DefWindowProcW;
    c.lpszClassName = u"MemoryContextTestWindow";
    RegisterClassExW(&c);
    HWND window = CreateWindowExW(0, c.lpszClassName, u"", kWSPopup | kWSVisible, 0, 0, 6, 6,
                                  nullptr, nullptr, nullptr, nullptr);
    HDC screen = GetDC(window);
    EXPECT_EQ(BitBlt(screen, 2, 2, 10, 10, source.context, 0, 1, kSrcCopy), 1);
    EXPECT_EQ(PixelOf(screen, 5, 5), 0xFF00FF00u);
    EXPECT_EQ(BitBlt(target.context, 0, 0, 6, 6, screen, 0, 0, kSrcCopy), 1);
    ReleaseDC(window, screen);
    EXPECT_EQ(PixelOf(target.context, 3, 3), 0xFF00FF00u);
    EXPECT_NE(PixelOf(target.context, 1, 1), 0xFF00FF00u);
    DestroyWindow(window);
    UnregisterClassW(c.lpszClassName, nullptr);
}

} // namespace
