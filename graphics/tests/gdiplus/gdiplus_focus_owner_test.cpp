// The focus over device contexts and windows, what it holds of its document and view, Setup and
// ResetState.
#include "graphics/gdiplus/gdiplus_focus.h"

#include "core/kernel/object.h"
#include "graphics/focus/focus_views.h"
#include "core/kernel/exception.h"
#include "host/window/window_calls.h"
#include "runtime/application/application.h"
#include "storage/documents/document.h"

#include <gtest/gtest.h>

#include <functional>

using HostGraphics::TBrush;
using HostGraphics::TGraphicsStatus;
using Sorvex::Win::XGDIPlusFocus;

namespace {

constexpr uint32_t kRed = 0xFFFF0000;

// A document that counts the focuses it is asked to set up.
class TSetupDocument : public CDocument {
public:
    void SetupFocus(IFocus*, void*) override { ++setups; }
    int setups = 0;
};

class TSetupApplication : public CApplication {
public:
    void SetupFocus(IFocus*) override { ++setups; }
    int setups = 0;
};

// A device context over an RGB bitmap of its own.
struct TContext {
    HostGraphics::TDeviceContext context;
    explicit TContext(uint32_t size = 40) {
        TGraphicsStatus status{};
        context.surface =
            HostGraphics::TBitmap::Create(size, size, HostGraphics::kPixelFormat32bppRGB, &status);
    }
    uint32_t Pixel(int32_t x, int32_t y) {
        uint32_t argb = 0;
        EXPECT_EQ(context.surface->GetPixel(x, y, &argb), TGraphicsStatus::kOk);
        return argb & 0xFFFFFF;
    }
};

// The views' service, answering the view itself as its object.
struct TViewsAsObjects : IFocusViews {
    CObject* ViewObject(CView* view) override { return reinterpret_cast<CObject*>(view); }
    int16_t FocusSeed(CView*) override { return 0; }
    IFocus* CalcFocus(CView*, IFocus*, uint16_t) override { return nullptr; }
    IFocus* Focus(CView*, uint16_t) override { return nullptr; }
};

// A shown pop-up window of a class registered for the test.
struct TWindow {
    WNDCLASSEXW c{};
    HWND hwnd = nullptr;
    TWindow() {
        c.lpfnWndProc = &DefWindowProcW;
        c.lpszClassName = u"VorlanoFocusOwnerTest";
        RegisterClassExW(&c);
        hwnd = CreateWindowExW(0, c.lpszClassName, u"", kWSPopup | kWSVisible, 0, 0, 60, 40,
                               nullptr, nullptr, nullptr, nullptr);
    }
    ~TWindow() {
        DestroyWindow(hwnd);
        UnregisterClassW(c.lpszClassName, nullptr);
    }
};

// Whether the call threw a failure of the graphics layer.
bool ThrowsGDIFailure(const std::function<void()>& call) {
    try {
        call();
    } catch (CException* e) {
        bool gdi = dynamic_cast<CGDIPlusException*>(e) != nullptr;
        e->Release();
        return gdi;
    }
    return false;
}

} // namespace

TEST(GDIPlusFocusOwner, DeviceContextConstructorsSetFlagsQualityAndClip) {
    TContext dc;
    HostGraphics::TRegion clip(HostGraphics::TRect{0, 0, 10, 10});
    auto* painting = new XGDIPlusFocus(nullptr, &dc.context, &clip, nullptr);
    EXPECT_EQ(painting->GetFlags(), Sorvex::Win::kFocusMadeForWindow);
    EXPECT_EQ(painting->Graphics().native->SmoothingMode(), HostGraphics::kSmoothingAntiAlias);
    EXPECT_EQ(painting->Graphics().native->PixelOffsetMode(), HostGraphics::kPixelOffsetHalf);
    painting->Graphics().native->FillRectangle(TBrush::Solid(kRed), {0, 0, 40, 40});
    painting->Release();
    EXPECT_EQ(dc.Pixel(5, 5), kRed & 0xFFFFFF);
    EXPECT_EQ(dc.Pixel(20, 20), 0u); // outside the clip region

    auto* printing = new XGDIPlusFocus(&dc.context, nullptr);
    EXPECT_EQ(printing->GetFlags(), 0u);
    EXPECT_EQ(printing->Graphics().native->SmoothingMode(), HostGraphics::kSmoothingAntiAlias);
    printing->Graphics().native->FillRectangle(TBrush::Solid(kRed), {0, 0, 40, 40});
    printing->Release();
    EXPECT_EQ(dc.Pixel(20, 20), kRed & 0xFFFFFF);
}

TEST(GDIPlusFocusOwner, MissingSurfacesThrowAndHoldNothing) {
    auto* document = new TSetupDocument;
    HostGraphics::TDeviceContext noSurface;
    EXPECT_TRUE(ThrowsGDIFailure([&] { new XGDIPlusFocus(&noSurface, document); }));
    EXPECT_TRUE(ThrowsGDIFailure([&] { new XGDIPlusFocus(nullptr, nullptr, nullptr, document); }));
    EXPECT_TRUE(ThrowsGDIFailure([&] { new XGDIPlusFocus(nullptr, HWND{}, document); }));
    EXPECT_EQ(document->ZombieCount(), 0);
    document->Release();
}

TEST(GDIPlusFocusOwner, WindowFocusDrawsOnTheWindowAndHoldsItsView) {
    TWindow window;
    ASSERT_NE(window.hwnd, nullptr);
    TViewsAsObjects views;
    IFocusViews* before = gFocusViews;
    gFocusViews = &views;
    auto* view = new CDocument; // any object stands for the view here
    auto* focus = new XGDIPlusFocus(reinterpret_cast<CView*>(view), window.hwnd, nullptr);
    gFocusViews = before;
    EXPECT_EQ(focus->Window(), window.hwnd);
    EXPECT_EQ(focus->GetFlags(), 0u);
    EXPECT_EQ(focus->ViewHolder(), view);
    EXPECT_EQ(view->ZombieCount(), 1);
    focus->Graphics().native->FillRectangle(TBrush::Solid(kRed), {10, 10, 5, 5});
    view->Release(); // dies while the focus holds it
    EXPECT_EQ(focus->ViewHolder(), nullptr);
    focus->Release();

    HDC dc = GetDC(window.hwnd);
    ASSERT_NE(dc, nullptr);
    uint32_t argb = 0;
    dc->surface->GetPixel(dc->originX + 12, dc->originY + 12, &argb);
    EXPECT_EQ(argb & 0xFFFFFF, kRed & 0xFFFFFF);
    ReleaseDC(window.hwnd, dc);
}

TEST(GDIPlusFocusOwner, SetupAsksTheLiveDocumentElseTheApplication) {
    auto* app = new TSetupApplication;
    auto* document = new TSetupDocument;
    TContext dc;
    auto* focus = new XGDIPlusFocus(&dc.context, document);
    EXPECT_EQ(document->ZombieCount(), 1);
    focus->Setup();
    EXPECT_EQ(document->setups, 1);
    EXPECT_EQ(app->setups, 0);
    CObject* owner = focus->AcquireOwner();
    EXPECT_EQ(owner, document);
    owner->Release();

    document->Release(); // a zombie now, still held by the focus
    focus->Setup();
    EXPECT_EQ(app->setups, 1);
    EXPECT_EQ(focus->AcquireOwner(), nullptr);
    focus->Release(); // frees the zombie
    app->Release();
}

TEST(GDIPlusFocusOwner, ResetStateReturnsToTheBaseRecord) {
    TContext dc;
    auto* focus = new XGDIPlusFocus(&dc.context, nullptr);
    uint32_t base = focus->Graphics().native->Save();
    focus->SaveState();
    focus->Translate(5 << 16, 0);
    focus->SaveState();
    focus->BeginLayer(0.5f, RShape());
    focus->SaveState(); // pending on the layer's record
    EXPECT_EQ(focus->StateDepth(), 2);
    focus->ResetState(&base);
    EXPECT_EQ(focus->StateDepth(), 0);
    EXPECT_FALSE(focus->HasLayer());
    focus->RestoreState(); // no pending save is left to drop
    EXPECT_EQ(focus->StateDepth(), 0);
    TSMatrix ctm;
    focus->GetCTM(&ctm);
    EXPECT_EQ(ctm.tx, 0);
    // The graphics was saved again under the token, so a second reset returns there too, even
    // from a change made on the base record itself.
    focus->Translate(3 << 16, 0);
    focus->GetCTM(&ctm);
    EXPECT_EQ(ctm.tx, 3 << 16);
    focus->ResetState(&base);
    focus->GetCTM(&ctm);
    EXPECT_EQ(ctm.tx, 0);
    focus->Release();
}
