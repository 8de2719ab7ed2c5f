// XGDIPlusFocus: the drawing focus over the host graphics layer. It keeps a chain of state
// records that is copied on write: a save only counts, and the graphics state is saved and the
// record copied when something really changes. It offers the world transformation, clipping by
// shapes and regions, and transparency layers drawn into ARGB bitmaps that are composited with
// their opacity when they end.
#pragma once

#include "graphics/focus/focus_interfaces.h"
#include "graphics/gdiplus/dc_drawing.h"
#include "host/graphics/graphics_context.h"
#include "host/window/window_types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Sorvex::Win {

class TGDIPlusDrawSink;

// Focus flag that keeps layers at page resolution while printing.
constexpr uint32_t kFocusLayersAtPageResolution = 0x8000;
// Flag that the window constructor starts with.
constexpr uint32_t kFocusMadeForWindow = 0x02;
// Pixels per page unit of a layer bitmap while printing.
constexpr float kPrintLayerScale = 2.88f;
// Pixels added on each side of a layer bitmap.
constexpr int32_t kLayerMargin = 2;
// The line width that a style of width 0 stands for, in page units.
constexpr float kDefaultLineWidth = 0.25f;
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

class XGDIPlusFocus : public IFocus,
                      public IFocusCTM,
                      public IFocusGradients,
                      public IFocusShadow,
                      public IFocusDCDrawing {
public:
    class TLayer {
    public:
        virtual ~TLayer() = default;
        // Ends the layer: a layer with a bitmap composites it onto the focus.
        virtual void Finish() {}
    };
    class TFocusLayer;
    class TExpandToCubic;
    class TQuadraticExpander;
    class TCubicExpander;

    // Over a window's painting context: flag 2, the settings' smoothing, and the clip
    // intersected with `clip` (device pixels) when given. The context stays the caller's.
    XGDIPlusFocus(HWND window, HDC context, HRGN clip, CObject* document);
    // Over a device context (a printer's page, for one): no flags, no clip.
    XGDIPlusFocus(HDC context, CObject* document);
    // Takes over an existing graphics; only the pixel-offset mode is set.
    XGDIPlusFocus(std::unique_ptr<HostGraphics::TGraphics> graphics, CObject* document);
    // Over a window's client area, for the view that asks (held by a zombie hold); the focus
    // takes the window's context and gives it back when it goes.
    XGDIPlusFocus(CView* view, HWND window, CObject* document);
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
    ::TPoint GetResolution() override;
    bool IsPreciseOutput() override { return false; }
    void Escape(uint32_t, ...) override {}

    // IFocusCTM
    void GetCTM(TSMatrix* out) override;
    void SetCTMHint(int32_t) override {}
    int16_t CTMComplexity() override;

    // IFocusGradients
    void FillLinearGradient(RShape shape, RInk start, RInk end, uint16_t angle) override;
    void FillRadialGradient(RShape shape, RInk centre, RInk outer, Fixed fx, Fixed fy) override;

    // IFocusShadow
    void SetShadow(const TShadowOffset& offset, float blur, const TDirectColor* colour,
                   float opacity) override;
    void ClearShadow() override;

    // For the derived focuses and tests.
    TFocusGraphics& Graphics() { return graphics; }
    int16_t SeedOfFocus() const { return focusSeed; }
    int32_t TextRenderingHint() const { return textRenderingHint; }
    HWND Window() const { return window; }
    // The view given to the window constructor while it lives, else null.
    CObject* ViewHolder() const;
    // How many state records lie under the current one.
    int32_t StateDepth() const;
    // Whether the current record holds a layer, and whether it composites.
    bool HasLayer() const;
    bool HasLayerBitmap() const;
    // The size in pixels of the current record's layer bitmap (0 without one).
    int32_t LayerBitmapWidth() const;
    int32_t LayerBitmapHeight() const;

    // Brings a focus that is handed out again back to its base state: every saved state is
    // restored and the base record's pending saves, layer and caches are dropped. With
    // `baseToken`, the graphics returns to the state saved under it and is saved there again.
    void ResetState(uint32_t* baseToken = nullptr);
    // The device pixels a world rectangle covers: its four corners in page coordinates, the
    // bounds widened by half a pixel on each side and truncated.
    RECT WorldToDeviceRect(const TRect& world);

    // For the draw sinks: drawing in device pixels (entering and leaving answer the previous
    // mode), the world matrix and its inverse (read from the graphics when stale).
    bool EnterDeviceSpace();
    bool LeaveDeviceSpace();
    bool InDeviceSpace() const { return deviceSpace; }
    const HostGraphics::TMatrix& WorldMatrix();
    const HostGraphics::TMatrix& InverseWorldMatrix();
    void InvalidateWorldCache();

    // The shape walker: feeds the outline of the shape, as its fill, the style and `part` place
    // it, into the sink. Part 0 is the geometry itself, 1 a line's stroke area, 2 and 3 the
    // edges half the line width outside and inside, 4 the part the fill implies. With
    // `halfShift` the edges move half a unit further out (not for open frames).
    void BuildOutline(const RShape& shape, int16_t fill, const RStyle& style,
                      TGDIPlusDrawSink& sink, int16_t part, bool halfShift);
    // Sets the current record's line width from the style and the printing flag.
    void SetLineMetrics(const RStyle& style);
    // The current record's line width in world units and whether it counts in device pixels.
    float LineWidth() const;
    bool IsPixelLine() const;

    // Drawing snaps coordinates to device pixels (the display focus turns it on).
    void SetPixelAlignment(bool on);
    bool PixelAlignment() const;
    // The current record's shadow blur (0: none).
    float ShadowBlur() const;

    // The shape renderer: draws the shape with the ink and style given (not the shape's own),
    // under its matrix when given. Kinds without a drawing of their own draw nothing.
    void RenderShape(const RShape& shape, const RInk& ink, const RStyle& style,
                     const HostGraphics::TMatrix* matrix);
    // An ink in exclusive-or mode inverts what lies under the shape: white drawn with the
    // difference operator and without anti-aliasing, so that a second drawing restores every
    // pixel exactly.
    void RenderInverted(const RShape& shape, const RStyle& style,
                        const HostGraphics::TMatrix* matrix);
    // What paints a fill and a frame for the ink and style; none for an ink of colour kind
    // none. Both set the current record's line metrics from the style.
    std::optional<HostGraphics::TBrush> MakeBrush(const RInk& ink, const RStyle& style);
    std::optional<HostGraphics::TPen> MakePen(const RInk& ink, const RStyle& style, bool noDash);
    // The colour the device gets for the ink: its tint applied, grey when the focus draws grey.
    TDirectColor InkToDeviceColor(const RInk& ink);
    static uint32_t DeviceColorToARGB(const TDirectColor& colour, uint16_t alpha);
    // Widens a frame's pen that would be thinner than a device pixel along an axis of `device`
    // (the figure's matrix to device pixels) to 1.00001 pixels, keeping its dashes.
    void ApplyHairlineMinimum(HostGraphics::TPen& pen, const HostGraphics::TMatrix& device);

protected:
    struct TState;

    // Makes the current record safe to change: realises a pending save.
    void PrepareChange();
    // Restores every saved state (failures dropped) and leaves device-space mode.
    void RestoreToBase();
    void SetLayer(std::unique_ptr<TLayer> layer);
    // Ends and deletes the current record's layer.
    void FinishLayer();
    void DestroyState(TState* state);

    // The common part of the constructors: takes the graphics (throwing the status of a failed
    // one), holds the document and the view, makes the base record.
    void Start(std::unique_ptr<HostGraphics::TGraphics> made, HostGraphics::TGraphicsStatus status,
               CObject* view);
    // The settings' smoothing (only recorded when it fails) and the half pixel offset.
    void ConfigureQuality();
    // The soft shadow under the shape, drawn before the shape itself.
    void DrawShadow(const RShape& shape);
    // Multiplies a float matrix into the world transform (prepend).
    void ConcatFloatMatrix(const HostGraphics::TMatrix& matrix);
    // The kinds of RenderShape that have a route of their own.
    bool TakesDirectRoute(const RShape& shape, bool frame);
    void RenderGeometry(const RShape& shape, const RInk& ink, const RStyle& style,
                        const HostGraphics::TMatrix* matrix);
    void RenderRegion(const RShape& shape, const RInk& ink, const RStyle& style);
    // A point: a dot one line width across in whole device pixels, at least one.
    void RenderPoint(const RShape& shape, const RInk& ink, const RStyle& style,
                     const HostGraphics::TMatrix* matrix);
    void RenderPicture(const RShape& shape, const HostGraphics::TMatrix* matrix);
    void RenderText(const RShape& shape, const RInk& ink, const RStyle& style,
                    const HostGraphics::TMatrix* matrix);
    // A bitmap object (`IBitmap`) centred on a point or stretched into a rectangle.
    void DrawBitmapObject(const RShape& shape, const RStyle& style,
                          const HostGraphics::TMatrix* matrix);
    void RenderAlternatives(const RShape& shape, const RInk& ink, const RStyle& style,
                            const HostGraphics::TMatrix* matrix);
    // A selection handle: its square in device pixels at the anchor's device position.
    void RenderSelectionHandle(const RShape& shape, const RInk& ink, const RStyle& style,
                               const HostGraphics::TMatrix* matrix);
    // Linear (radial false) and radial gradient fills share their set-up and clean-up.
    void FillGradient(const RShape& shape, const RInk& first, const RInk& second, bool radial,
                      uint16_t angle, Fixed fx, Fixed fy);

    int32_t refCount = 1;
    TFocusGraphics graphics;
    HWND window = nullptr;
    HDC windowContext = nullptr; // taken from the window by the focus, given back at the end
    CObject* viewHolder = nullptr;
    CObject* document = nullptr;
    CView* currentView = nullptr;
    int16_t focusSeed = 0;
    uint32_t flags = 0;
    bool buildingAlphaMask = false;
    TState* current = nullptr;
    RInk backInk;
    bool backInkSet = false;
    // While an exclusive-or ink inverts: a pattern's clear bits leave the pixels alone.
    bool inverting = false;
    bool deviceSpace = false;
    uint32_t deviceSpaceToken = 0;
    int32_t textRenderingHint;
    std::vector<HostGraphics::TPointF> scratchPoints; // the shape walker's, only grows

    // ---- lending the device context ----
public:
    bool IsDCDrawingNeeded() override { return false; }
    HDC AcquireDC(bool offsetOrigin) override;
    void ReleaseDC() override;
    HRGN ShapeToRegion(TShapeData* shape, int16_t part, int32_t extra, bool halfShift,
                       bool* exact) override;
    void CombineShapeRegion(TShapeData* target, TShapeData* shape, int32_t mode,
                            int32_t option) override;
    // Whether a context is out, and the world matrix it was taken under.
    bool HasTakenDC() const { return takenContext != nullptr; }
    const TSMatrix& TakenDCTransform() const { return takenTransform; }

protected:
    // Calls visit(part, partMatrix) for each part of a picture (partMatrix null when the part
    // has none), inside a saved state with the picture's own matrix applied.
    template <class Visit>
    void ForEachPicturePart(const RShape& picture, const HostGraphics::TMatrix* matrix,
                            Visit visit);

    // The context the focus was made over and lends (null: the focus has none).
    HDC LendableContext() const { return windowContext ? windowContext : givenContext; }

    // A context lent out: its own clip and origin come back when it is given back.
    struct TLentContext {
        HDC context = nullptr;
        HostGraphics::TRegion clip;
        int32_t originX = 0;
        int32_t originY = 0;
        ~TLentContext() {
            context->clip = clip;
            context->originX = originX;
            context->originY = originY;
        }
    };

    HDC givenContext = nullptr; // a painting context, the caller's
    std::unique_ptr<TLentContext> takenContext;
    TSMatrix takenTransform;
};

// Turns a float into 16.16 by rounding to nearest; values beyond the range become its ends and
// NaN becomes 0.
Fixed FloatToFixedClamped(float value);

} // namespace Sorvex::Win
