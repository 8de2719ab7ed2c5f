// The ruler controller of a pane: the rulers of the pane and its corner view register with it,
// and it tells each ruler which ruler description it shows, where its zero point lies, whether
// it and the grid are visible and whether locations snap to the grid. Zero points and guides
// dragged out of a ruler go back to it; it redraws or lays out the pane when a ruler says so.
#pragma once

#include "core/kernel/interfaces.h"
#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CRuler;
class CRulerSetting;
class CView;
class TValue;

// {54B1697A-2228-11D7-9B45-000393B0893C}
inline constexpr TGUID IID_IVLRulerController = {
    0x54B1697A, 0x2228, 0x11D7, {0x9B, 0x45, 0x00, 0x03, 0x93, 0xB0, 0x89, 0x3C}};

// Orientations the controller is asked about.
constexpr int kRulerHorizontal = 0;
constexpr int kRulerVertical = 1;
constexpr int kRulerBoth = 2;

// What a ruler's change asks of the controller (RulerChanged): a new layout, the whole client
// view drawn again.
constexpr uint32_t kRulerChangedLayout = 0x1;
constexpr uint32_t kRulerChangedLayoutToo = 0x2;
constexpr uint32_t kRulerChangedRedrawClient = 0x4;

class IVLRulerController : public IVLUnknown {
public:
    // Registers the ruler, sets its zoom to the controller's and answers its validation.
    virtual uint32_t AddRuler(CRuler* ruler) = 0;
    virtual void RemoveRuler(CRuler* ruler) = 0;
    // Registers the corner view (null: none) and validates it.
    virtual void SetRulerSetting(CRulerSetting* setting) = 0;
    // Up to `max` rulers of the orientation (kRulerBoth: either) into `out`; answers how many.
    virtual int GetRulers(CRuler** out, int max, int orientation) = 0;
    virtual CRulerSetting* RulerSetting() = 0;
    // The index of the ruler description shown by the ruler of the orientation.
    virtual int16_t RulerDescIndex(int orientation) = 0;
    // The zero point, 16.16 points.
    virtual int32_t ZeroPoint(int orientation) = 0;
    virtual bool IsRulerVisible(int orientation) = 0;
    virtual bool IsGridVisible(int orientation) = 0;
    virtual bool IsSnapToGrid(int orientation) = 0;
    // Tracks the mouse to drag the zero points of the orientations named.
    virtual void TrackZeros(CView* view, const TPoint& where, bool horizontal, bool vertical) = 0;
    // Tracks the mouse to drag a guide of the orientation out of a ruler (`guide` null) or to
    // move the existing guide whose token `guide` is; answers whether it was released.
    virtual bool TrackGuide(TValue* guide, CView* from, const TPoint& where, int32_t trackerOption,
                            int32_t mayRemove, int32_t orientation) = 0;
    // kRulerChanged... bits: what the pane must do after the ruler changed.
    virtual void RulerChanged(CRuler* ruler, uint32_t flags) = 0;

protected:
    ~IVLRulerController() = default;
};

constexpr const TGUID& InterfaceIdOf(TInterfaceTag<IVLRulerController>) {
    return IID_IVLRulerController;
}
