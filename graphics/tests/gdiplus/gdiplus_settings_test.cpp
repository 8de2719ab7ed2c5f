#include "graphics/gdiplus/gdiplus_settings.h"

#include "core/kernel/value.h"
#include "graphics/gdiplus/gdiplus_focus.h"
#include "graphics/tests/status_of.h"

#include <gtest/gtest.h>

using namespace Sorvex::Win;

namespace {

// Installs a fresh settings object for one test and takes it away again.
struct TInstalledSettings {
    XGDIPlusSingleton* settings = new XGDIPlusSingleton();
    TInstalledSettings() { SetGDIPlusSettings(settings); }
    ~TInstalledSettings() {
        SetGDIPlusSettings(nullptr);
        settings->Release();
    }
};

// The smoothing mode a new focus turns anti-aliasing on with.
int32_t NewFocusSmoothing() {
    HostGraphics::TGraphicsStatus status{};
    std::shared_ptr<HostGraphics::TBitmap> bitmap =
        HostGraphics::TBitmap::Create(4, 4, HostGraphics::kPixelFormat32bppARGB, &status);
    auto* focus = new XGDIPlusFocus(HostGraphics::TGraphics::FromImage(bitmap, &status), nullptr);
    focus->SetAntialiasing(true);
    int32_t mode = focus->Graphics().native->SmoothingMode();
    focus->RestoreState();
    focus->Release();
    return mode;
}

int16_t Int16Property(XGDIPlusSingleton* s, uint32_t tag) {
    TValue v;
    EXPECT_EQ(s->GetProperty(tag, &v, nullptr, false), 0);
    return v.GetInt16();
}

} // namespace

TEST(GDIPlusSettings, DefaultsWithoutSettings) {
    ASSERT_EQ(GDIPlusSettings(), nullptr);
    EXPECT_EQ(SmoothingPreference(), 4);
    EXPECT_EQ(TextRenderingPreference(), 4);
    EXPECT_EQ(NewFocusSmoothing(), 4);
}

TEST(GDIPlusSettings, TextQualityTakesOneFourFiveOnly) {
    TInstalledSettings installed;
    XGDIPlusSingleton* s = installed.settings;
    for (int16_t q : {1, 5, 4}) {
        TValue v(kTypeInt16, static_cast<uintptr_t>(q));
        EXPECT_EQ(s->SetProperty(kPropTextRenderingQuality, &v, nullptr), kStatusPropertyChanged);
        EXPECT_EQ(Int16Property(s, kPropTextRenderingQuality), q);
    }
    for (int16_t q : {2, 0, -1, 6}) {
        TValue v(kTypeInt16, static_cast<uintptr_t>(static_cast<uint16_t>(q)));
        EXPECT_EQ(StatusOf([&] { s->SetProperty(kPropTextRenderingQuality, &v, nullptr); }),
                  kStatusBadTextQuality)
            << q;
    }
    EXPECT_EQ(Int16Property(s, kPropTextRenderingQuality), 4);
    TValue same(kTypeInt16, 4);
    EXPECT_EQ(s->SetProperty(kPropTextRenderingQuality, &same, nullptr), 0);
}

TEST(GDIPlusSettings, SmoothingOffReachesNewFocuses) {
    TInstalledSettings installed;
    TValue off(kTypeBoolean, 0);
    EXPECT_EQ(installed.settings->SetProperty(kPropShapeSmoothing, &off, nullptr),
              kStatusPropertyChanged);
    EXPECT_EQ(installed.settings->SetProperty(kPropShapeSmoothing, &off, nullptr), 0);
    TValue v;
    EXPECT_EQ(installed.settings->GetProperty(kPropShapeSmoothing, &v, nullptr, false), 0);
    EXPECT_FALSE(v.GetBoolean());
    EXPECT_EQ(NewFocusSmoothing(), HostGraphics::kSmoothingNone);
}

TEST(GDIPlusSettings, OtherTagsRefused) {
    TInstalledSettings installed;
    TValue v(kTypeInt16, 1);
    EXPECT_EQ(installed.settings->GetProperty(0x123, &v, nullptr, false), kStatusPropertyRefused);
    EXPECT_EQ(installed.settings->SetProperty(0x123, &v, nullptr), kStatusPropertyRefused);
    IVLUnknown* p = installed.settings->AcquireInterface(IID_IVLProperty);
    ASSERT_EQ(p, static_cast<IVLUnknown*>(installed.settings));
    p->Release();
}
