// XGDIPlusFocus: the drawing focus over the host graphics layer. It keeps a chain of state
// records that is copied on write: a save only counts, and the graphics state is saved and the
// record copied when something really changes. It offers the world transformation, clipping by
// shapes and regions, and transparency layers drawn into ARGB bitmaps that are composited with
// their opacity when they end.
#pragma once

#include "graphics/focus/focus_interfaces.h"
#include "platform/host/graphics_context.h"

#include <cstdint>
#include <memory>

namespace Sorvex::Win {

// Focus flag that keeps layers at page resolution while printing.
constexpr uint32_t kFocusLayersAtPageResolution = 0x8000;
// Flag that the window constructor starts with.
constexpr uint32_t kFocusMadeForWindow = 0x02;
// Pixels per page unit of a layer bitmap while printing.
constexpr float kPrintLayerScale = 2.88f;
// Pixels added on each side of a layer bitmap.
constexpr int32_t kLayerMargin = 2;
// Resolutions answered by GetResolution, in 16.16 dots per inch.
constexpr Fixed kScreenResolution = 96 << 16;
constexpr Fixed kPrintResolution = 300 << 16;

// The graphics the focus draws on, its last status and the number of calls made to it (so that
// tests can see whether an operation touched the graphics layer at all).
struct TFocusGraphics {
    std::unique_ptr<HostGraphics::TGraphics> native;
    HostGraphics::TGraphicsStatus lastStatus = HostGraphics::TGraphicsStatus::kOk;
    uint32_t calls = 0;

    HostGraphics::TGraphics& Use() {
        ++calls;
        return *native;
    }
    // Records the status; a failure is thrown when `raise`.
    void Check(HostGraphics::TGraphicsStatus status, bool raise);
};

class XGDIPlusFocus : public IFocus, public IFocusCTM {
public:
    class TLayer {
    public:
        virtual ~TLayer() = default;
        // Ends the layer: a layer with a bitmap composites it onto the focus.
        virtual void Finish() {}
    };
    class TFocusLayer;

    // Takes over an existing graphics; only the pixel-offset mode is set.
    XGDIPlusFocus(std::unique_ptr<HostGraphics::TGraphics> graphics, CObject* document);
    virtual ~XGDIPlusFocus();
    XGDIPlusFocus(const XGDIPlusFocus&) = delete;
    XGDIPlusFocus& operator=(const XGDIPlusFocus&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++refCount; }
    int32_t Release() override;

    // IFocus
    void Setup() override;
    void SetView(CView* view) override { currentView = view; }
    void SetFocusSeed(int16_t seed) override { focusSeed = seed; }
    void ConcatMatrix(const TSMatrix& matrix) override;
    void Translate(int32_t dx, int32_t dy) override;
    void SaveState() override;
    void RestoreState() override;
    uint8_t ClipShape(int16_t mode, RShape shape, int16_t part) override;
    bool HasVisibleClip() override;
    bool IsRectVisible(const TRect& rect) override;
    void GetClipBounds(TRect* out) override;
    RShape GetClipShape() override;
    int32_t DrawShape(RShape shape) override;
    void SetBackgroundInk(RInk ink) override;
    void BeginLayer(float opacity, RShape clip) override;
    void EndLayer() override;
    void SetAntialiasing(bool on) override;
    CObject* AcquireOwner() override;
    CView* GetView() override { return currentView; }
    bool IsPrinting() override { return flags & kFocusPrinting; }
    uint32_t GetFlags() override { return flags; }
    uint32_t SetFlags(uint32_t mask, bool on) override;
    bool GetColorDepth(uint32_t unused, uint8_t* depth) override;
    TPoint GetResolution() override;
    bool IsPreciseOutput() override { return false; }
    void Escape(uint32_t, ...) override {}

    // IFocusCTM
    void GetCTM(TSMatrix* out) override;
    void SetCTMHint(int32_t) override {}
    int16_t CTMComplexity() override;

    // For the derived focuses and tests.
    TFocusGraphics& Graphics() { return graphics; }
    int16_t SeedOfFocus() const { return focusSeed; }
    int32_t TextRenderingHint() const { return textRenderingHint; }
    // How many state records lie under the current one.
    int32_t StateDepth() const;
    // Whether the current record holds a layer, and whether it composites.
    bool HasLayer() const;
    bool HasLayerBitmap() const;
    // The size in pixels of the current record's layer bitmap (0 without one).
    int32_t LayerBitmapWidth() const;
    int32_t LayerBitmapHeight() const;

protected:
    struct TState;

    // Makes the current record safe to change: realises a pending save.
    void PrepareChange();
    // Enter or leave drawing in device pixels; each answers the previous mode.
    bool EnterDeviceSpace();
    bool LeaveDeviceSpace();
    // The current world matrix and its inverse, read from the graphics when stale.
    const HostGraphics::TMatrix& WorldMatrix();
    void SetLayer(std::unique_ptr<TLayer> layer);
    // Ends and deletes the current record's layer.
    void FinishLayer();
    void DestroyState(TState* state);

    int32_t refCount = 1;
    TFocusGraphics graphics;
    CObject* document = nullptr;
    CView* currentView = nullptr;
    int16_t focusSeed = 0;
    uint32_t flags = 0;
    bool buildingAlphaMask = false;
    TState* current = nullptr;
    RInk backInk;
    bool backInkSet = false;
    bool deviceSpace = false;
    uint32_t deviceSpaceToken = 0;
    int32_t textRenderingHint;
};

// Turns a float into 16.16 by rounding to nearest; values beyond the range become its ends and
// NaN becomes 0.
Fixed FloatToFixedClamped(float value);

} // namespace Sorvex::Win
