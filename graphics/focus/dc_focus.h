// CDCFocus: the focus over a device context. The program makes it to turn shapes into device
// regions with the same pixel rules as its drawing (so that a clip made from a shape covers what
// drawing the shape paints) and to combine shapes into region shapes; screen and print drawing go
// through the graphics back end. It keeps the current matrix from local coordinates to device
// pixels; the rest of the focus answers as the legacy focus does.
#pragma once

#include "graphics/focus/legacy_focus.h"
#include "graphics/gdiplus/dc_drawing.h"
#include "graphics/values/matrix.h"

#include <cstdint>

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
    // IDisplayFocus
    TPoint LocalToDevice(TPoint point) override { return point * matrix; }
    TPoint DeviceToLocal(TPoint point) override { return point / matrix; }

    // IFocusCTM
    void GetCTM(TSMatrix* out) override;
    void SetCTMHint(int32_t) override {}
    int16_t CTMComplexity() override { return matrix.complexity; }
    // Replaces the matrix.
    void SetCTM(const TSMatrix& m) { matrix = m; }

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
    HRGN RegionUnderMatrix(const RShape& shape, int16_t mode, bool inDevice, bool* exact);

    TSMatrix matrix;
    HDC context = nullptr;
};
