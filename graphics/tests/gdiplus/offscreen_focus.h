// A drawing focus over an offscreen ARGB bitmap, with pixel sampling, for the focus and sink tests.
#pragma once

#include "graphics/gdiplus/gdiplus_focus.h"
#include "graphics/tests/values/standard_inks_scope.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

// The standard inks (kWhiteInk, the greys) have the values the program's start-up gives them
// while the focus lives: before that they are empty, and an empty ink draws black.
struct TOffscreenFocus {
    StandardInksScope inks;
    std::shared_ptr<HostGraphics::TBitmap> bitmap;
    Sorvex::Win::XGDIPlusFocus* focus = nullptr;

    // Cleared to `background`.
    explicit TOffscreenFocus(int32_t size = 100, uint32_t background = 0)
        : TOffscreenFocus(size, size, background) {}
    TOffscreenFocus(int32_t width, int32_t height, uint32_t background) {
        InitStandardInks();
        HostGraphics::TGraphicsStatus status = HostGraphics::TGraphicsStatus::kOk;
        bitmap = HostGraphics::TBitmap::Create(width, height, HostGraphics::kPixelFormat32bppARGB,
                                               &status);
        focus = new Sorvex::Win::XGDIPlusFocus(HostGraphics::TGraphics::FromImage(bitmap, &status),
                                               nullptr);
        if (background) G().Clear(background);
    }
    ~TOffscreenFocus() { focus->Release(); }
    TOffscreenFocus(const TOffscreenFocus&) = delete;
    TOffscreenFocus& operator=(const TOffscreenFocus&) = delete;

    HostGraphics::TGraphics& G() { return *focus->Graphics().native; }
    uint32_t Calls() { return focus->Graphics().calls; }
    // Fills a world rectangle through the current clip and transform.
    void Fill(uint32_t argb, float x, float y, float w, float h) {
        ASSERT_EQ(G().FillRectangle(HostGraphics::TBrush::Solid(argb), {x, y, w, h}),
                  HostGraphics::TGraphicsStatus::kOk);
    }
    uint32_t Pixel(int32_t x, int32_t y) {
        G().Flush();
        uint32_t argb = 0;
        EXPECT_EQ(bitmap->GetPixel(x, y, &argb), HostGraphics::TGraphicsStatus::kOk);
        return argb;
    }
    // How many pixels differ from `argb`, or from the same pixel of `other`.
    int32_t CountOther(uint32_t argb) { return Count(nullptr, argb); }
    int32_t CountDifferent(TOffscreenFocus& other) { return Count(&other, 0); }

private:
    int32_t Count(TOffscreenFocus* other, uint32_t argb) {
        G().Flush();
        if (other) other->G().Flush();
        int32_t count = 0;
        for (uint32_t y = 0; y < bitmap->Height(); ++y)
            for (uint32_t x = 0; x < bitmap->Width(); ++x) {
                const auto px = static_cast<int32_t>(x), py = static_cast<int32_t>(y);
                uint32_t p = 0;
                bitmap->GetPixel(px, py, &p);
                if (other) other->bitmap->GetPixel(px, py, &argb);
                count += p != argb;
            }
        return count;
    }
};

// A 16.16 matrix from its float entries.
inline TSMatrix Matrix(double a, double b, double c, double d, double tx, double ty) {
    TSMatrix m;
    m.a = static_cast<Fixed>(a * 65536), m.b = static_cast<Fixed>(b * 65536);
    m.c = static_cast<Fixed>(c * 65536), m.d = static_cast<Fixed>(d * 65536);
    m.tx = static_cast<Fixed>(tx * 65536), m.ty = static_cast<Fixed>(ty * 65536);
    m.UpdateComplexity();
    return m;
}
