// CDCFocus: the focus over a device context. The program makes it to turn shapes into device
// regions with the same pixel rules as its drawing (so that a clip made from a shape covers what
// drawing the shape paints), to combine shapes into region shapes, and to draw feedback shapes
// straight onto a context (the shape dragger); views and print drawing go through the graphics
// back end. It keeps the current matrix from local coordinates to device pixels, a clip in device
// pixels and a pattern origin, with saved states of all three; the rest of the focus answers as
// the legacy focus does.
#pragma once

#include "graphics/focus/legacy_focus.h"
#include "graphics/gdiplus/dc_drawing.h"
#include "graphics/values/matrix.h"
#include "host/graphics/graphics_region.h"

#include <cstdint>
#include <vector>

constexpr uint32_t kCDCFocusClassTag = 0x320842;

// Region modes of ShapeToRegion.
constexpr int16_t kRegionOfGeometry = 0;
constexpr int16_t kRegionOfOuterEdge = 2; // boxes grown by the frame's pen alignment
constexpr int16_t kRegionOfInnerEdge = 3; // and shrunk again by the pen size

class CDCFocus : public CLegacyFocus,
                 public Sorvex::IFocusCTM,
                 public Sorvex::Win::IFocusDCDrawing {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // `context` may be null: the focus then only makes regions.
    explicit CDCFocus(const CObject* maker, HDC context = nullptr);
    ~CDCFocus() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return CObject::AddRef(); }
    int32_t Release() override { return CObject::Release(); }

    // IFocus
    void ConcatMatrix(const TSMatrix& m) override;
    void Translate(int32_t dx, int32_t dy) override;
    void BeginLayer(float, RShape) override {}
    void EndLayer() override {}
    void SetAntialiasing(bool) override {}
    void SaveOrRestoreState(bool save) override;
    // Mode 0 intersects the clip with the shape's device pixels, 1 takes them out; answers
    // whether any of the clip is left.
    uint8_t ClipShape(int16_t mode, RShape shape, int16_t regionOption) override;
    bool HasVisibleClip() override { return !clip.IsEmpty(); }
    void GetClipBounds(TRect* out) override;
    // Draws the shape with its own ink, style and transform on the context, inside the clip;
    // answers 0 (nothing drawn) without a context. Frames of every width and dash are outlined
    // into filled polygons, so that joins, caps and dashes are the focus's own.
    int32_t DrawShape(RShape shape) override;
    // IDisplayFocus
    TPoint LocalToDevice(TPoint point) override { return point * matrix; }
    TPoint DeviceToLocal(TPoint point) override { return point / matrix; }
    void OffsetPatternOrigin(int32_t dx, int32_t dy) override;
    void GetPatternOrigin(int32_t* x, int32_t* y) override;

    // IFocusCTM
    void GetCTM(TSMatrix* out) override;
    void SetCTMHint(int32_t) override {}
    int16_t CTMComplexity() override { return matrix.complexity; }
    // Replaces the matrix.
    void SetCTM(const TSMatrix& m) { matrix = m; }
    // Draws on another context from now on (null: regions only).
    void SetContext(HDC dc) { context = dc; }
    // The device's whole area in pixels and its bits per pixel (empty and 0 without a context).
    HostGraphics::TRect ScreenRect() const;
    int32_t ScreenDepth() const;

    // IFocusDCDrawing
    bool IsDCDrawingNeeded() override { return true; }
    // The device context (kStatusMissing without one).
    HDC AcquireDC(bool offsetOrigin) override;
    void ReleaseDC() override {}
    // The device pixels of the shape under the matrix, owned by the caller. `mode` is one of the
    // region modes above (any other non-zero mode grows boxes as kRegionOfOuterEdge does);
    // `inDevice` non-zero keeps device coordinates, zero takes the region back by the matrix's
    // translation (relative to the focus origin); `exact` (when given) tells whether the region
    // is the shape's own (null shapes, region shapes and boxes) rather than a traced outline.
    HRGN ShapeToRegion(TShapeData* shape, int16_t mode, int32_t inDevice, bool unused,
                       bool* exact) override;
    void CombineShapeRegion(TShapeData* target, TShapeData* shape, int32_t mode,
                            int32_t option) override;

private:
    struct TSavedState {
        TSMatrix matrix;
        HostGraphics::TRegion clip;
        int32_t patternX, patternY;
    };

    HRGN RegionUnderMatrix(const RShape& shape, int16_t mode, bool inDevice, bool* exact);
    void DrawUnderMatrix(const RShape& shape);

    TSMatrix matrix;
    HDC context = nullptr;
    HostGraphics::TRegion clip = HostGraphics::TRegion::Infinite(); // device pixels
    int32_t patternX = 0;
    int32_t patternY = 0;
    std::vector<TSavedState> saved;
};
