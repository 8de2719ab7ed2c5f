// A drawing focus over an offscreen ARGB bitmap, with pixel sampling, for the focus's tests.
#pragma once

#include "graphics/gdiplus/gdiplus_focus.h"

#include <gtest/gtest.h>

#include <memory>

struct TOffscreen {
    std::shared_ptr<HostGraphics::TBitmap> bitmap;
    Sorvex::Win::XGDIPlusFocus* focus = nullptr;

    explicit TOffscreen(uint32_t size = 100) {
        HostGraphics::TGraphicsStatus status = HostGraphics::TGraphicsStatus::kOk;
        bitmap =
            HostGraphics::TBitmap::Create(size, size, HostGraphics::kPixelFormat32bppARGB, &status);
        focus = new Sorvex::Win::XGDIPlusFocus(HostGraphics::TGraphics::FromImage(bitmap, &status),
                                               nullptr);
    }
    ~TOffscreen() { focus->Release(); }
    TOffscreen(const TOffscreen&) = delete;
    TOffscreen& operator=(const TOffscreen&) = delete;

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
