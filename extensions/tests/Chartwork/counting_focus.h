// A device focus of the chart tests that counts what a chart focus asks of it.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"

#include <vector>

// A device focus that counts what the chart focus asks of it (and keeps the bounds of the shapes
// drawn), and hit-tests when armed.
class TCountingFocus final : public IFocus, public Sorvex::IFocusHitTest {
public:
    explicit TCountingFocus(bool hitTesting) : armed(hitTesting) {}

    // Only the hit-test interface is handed out, with a reference counted for the caller. Other
    // requests get null and leave the count alone.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == Sorvex::kIID_IFocusHitTest) {
            ++refs;
            return static_cast<Sorvex::IFocusHitTest*>(this);
        }
        return nullptr;
    }
    int32_t AddRef() override { return ++refs; }
    // Reaching zero deletes nothing, so whoever creates the object must keep it alive for as long
    // as a focus uses it. The count starts at 0, so balanced callers bring it back there.
    int32_t Release() override { return --refs; }

    void Setup() override {}
    void SetView(CView*) override {}
    void SetFocusSeed(int16_t) override {}
    void ConcatMatrix(const TSMatrix&) override {}
    void Translate(int32_t, int32_t) override {}
    void SaveState() override { ++saves; }
    void RestoreState() override { ++restores; }
    // The comma counts the call first and then answers 0.
    uint8_t ClipShape(int16_t, RShape, int16_t) override { return ++clips, 0; }
    // Answering true here and in IsRectVisible keeps callers from leaving out shapes as invisible,
    // so the draw count is not cut short.
    bool HasVisibleClip() override { return true; }
    bool IsRectVisible(const TRect&) override { return true; }
    void GetClipBounds(TRect* out) override {
        *out = TRect(0, 0, IntToFixed(400), IntToFixed(300));
    }
    RShape GetClipShape() override { return RShape(); }
    int32_t DrawShape(RShape shape) override {
        TRect bounds;
        // The rectangle is stored by value, so it outlives the local one. LocalBounds must answer
        // a valid pointer, as it is dereferenced unchecked.
        shapes.push_back(*shape.LocalBounds(&bounds));
        return ++drawn, 0;
    }
    void SetBackgroundInk(RInk) override {}
    void BeginLayer(float, RShape) override {}
    void EndLayer() override {}
    void SetAntialiasing(bool) override {}
    CObject* AcquireOwner() override { return nullptr; }
    CView* GetView() override { return nullptr; }
    bool IsPrinting() override { return false; }
    uint32_t GetFlags() override { return 0; }
    uint32_t SetFlags(uint32_t, bool) override { return 0; }
    bool GetColorDepth(uint32_t, uint8_t*) override { return false; }
    // At 72 dots per inch one point is one device pixel.
    TPoint GetResolution() override { return TPoint(IntToFixed(72), IntToFixed(72)); }
    bool IsPreciseOutput() override { return false; }
    void Escape(uint32_t, ...) override {}

    void BeginHitTest(::TPoint*, TValue*, int32_t, uint8_t) override {}
    void SetHitTarget(TValue*, int32_t, uint8_t) override {}
    void EndHitTest(THitDescription*, TSimpleValue*, int32_t*) override {}
    TValue* GetHitTarget() override { return nullptr; }
    // The armed flag changes this answer alone; the other hit-test calls do nothing, so no hit is
    // ever reported.
    bool IsHitTesting() override { return armed; }
    bool HasHit() override { return false; }
    void ReportHit(RShape, int32_t, int32_t, int32_t) override {}
    void AcceptHit() override {}

    bool armed;
    // The counters only go up, except refs, so a test compares differences or uses a fresh object.
    // drawn keeps step with the size of shapes.
    int refs = 0, saves = 0, restores = 0, clips = 0, drawn = 0;
    std::vector<TRect> shapes;
};
