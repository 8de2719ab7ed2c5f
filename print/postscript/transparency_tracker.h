// The transparency tracker of the PostScript output. PostScript paints opaquely, so the
// PostScript focus tells its tracker of every drawing call that may be transparent; the tracker
// decides whether the call is transparent, which page areas it covers, where a run of
// transparent drawing (or an outermost transparency group) ends so that a bitmap of the
// flattened page goes there, and whether the call is still written as vectors. The focus into
// which the page is drawn again at its end keeps a tracker of its own, fed the same calls, and
// learns from the same decisions to which layer each call belongs.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "print/postscript/rect_region.h"

#include <cstdint>
#include <deque>
#include <vector>

class IFocus;
class IVLUnknown;
class RInk;
class RShape;
class RStyle;
class TSMatrix;

namespace Sorvex {

class XAlphaBitmapsInsertion;
class XCondLoadTransparencyLayerInsertion;
class XAlphaBitmapsDispatchingFocus;

// The bytes one alpha bitmap may take in the printer when nothing else is known.
constexpr int32_t kAlphaBitmapMemoryBudget = 300000;

// A layer of the page: the area its bitmaps cover and the insertion that writes them.
class TTransparencyLayer {
public:
    TTransparencyLayer(const TRectRegion& region, XAlphaBitmapsInsertion* insertion);
    TTransparencyLayer(const TTransparencyLayer& other);
    TTransparencyLayer& operator=(const TTransparencyLayer& other);
    ~TTransparencyLayer();

    TRectRegion region;
    XAlphaBitmapsInsertion* insertion; // a reference
};

// The rectangle mapped through the matrix in place: its two corners for the simple classes,
// the bounding box of the four corners for the others.
void TransformRect(const TSMatrix* matrix, ::TRect* rect);

// The bounds of a shape in its own coordinates after its own transform, a frame's line
// included; empty when the shape has none.
::TRect TrackedShapeBounds(const RShape& shape);

class TTransparencyTracker {
public:
    TTransparencyTracker() = default;
    TTransparencyTracker(const TTransparencyTracker&) = delete;
    TTransparencyTracker& operator=(const TTransparencyTracker&) = delete;
    ~TTransparencyTracker();

    // Each answers whether a run layer ended before this call: the caller then records
    // MakeRunInsertion's insertion before it writes the call. `drawVectors` (may be null) tells
    // whether the call is written as vectors at all.
    bool TrackShape(const RShape& shape, const RInk& fillInk, const RInk& frameInk,
                    const RStyle& style, const TSMatrix* ctm, bool* drawVectors);
    bool TrackGradient(const RShape& shape, const RInk* startInk, const RInk* endInk,
                       const TSMatrix* ctm, bool* drawVectors);
    // Throws 0x80041018 for null and the missing-interface error without IPSInsertion.
    bool TrackInsertion(IVLUnknown* object, const TSMatrix* ctm, bool* drawVectors);
    bool CloseRun();
    bool AddRunRect(const ::TRect& rect, bool suppressible);

    bool InGroup() const { return !groupStack.empty(); }
    int32_t BeginGroup(float opacity);
    // Closes the innermost group (the stack must not be empty); answers its layer number.
    int32_t EndGroup(float* opacity, bool* outermostClosed);
    // The conditional insertion of a group's layer, with a reference for the caller.
    XCondLoadTransparencyLayerInsertion* MakeLayerInsertion(int32_t layer);
    void AddGroupRect(const ::TRect& rect);
    bool ForceBitmap();

    // The insertion of the run (or the outermost group) that just ended, with a reference for
    // the caller; the group's is null when nothing with bounds was drawn in it. `focus` gives
    // the separation plate; `ctm` (null: identity) the output's transformation.
    XAlphaBitmapsInsertion* MakeRunInsertion(IVLUnknown* focus, const TSMatrix* ctm);
    XAlphaBitmapsInsertion* MakeGroupInsertion(IVLUnknown* focus, const TSMatrix* ctm);
    void ResetPage();

    // The focus into which the part `tile` of the page is drawn again, with a reference, or
    // null when no layer meets the tile.
    XAlphaBitmapsDispatchingFocus* MakeTileFocus(IFocus* psFocus, const ::TRect& tile, bool cmyk,
                                                 IVLUnknown* notifierSource);

    int32_t memoryBudget = kAlphaBitmapMemoryBudget;
    bool pdfmarkMode = false;

    const std::vector<TTransparencyLayer>& RunLayers() const { return runLayers; }
    const std::vector<TTransparencyLayer>& GroupLayers() const { return groupLayers; }
    const TRectRegion& RunRegion() const { return runRegion; }
    const TRectRegion& GroupRegion() const { return groupRegion; }
    bool GroupForcedToBitmap() const { return groupForcedToBitmap; }
    int32_t LayerCounter() const { return layerCounter; }

private:
    struct TGroupEntry {
        int32_t layer;
        float opacity;
    };

    void ResolvePending();
    bool IsTransparentShape(const RShape& shape, const RInk& fillInk, const RInk& frameInk,
                            const RStyle& style, bool* suppressible, bool* drawVectors,
                            bool* framed) const;
    XAlphaBitmapsInsertion* MakeInsertion(IVLUnknown* focus, const TSMatrix* ctm,
                                          bool suppressible);

    TRectRegion runRegion;
    bool runSuppressible = false;
    bool runPending = false;
    ::TRect pendingRect;
    bool pendingSuppressible = false;
    std::vector<TTransparencyLayer> runLayers;
    int32_t layerCounter = 0;
    XCondLoadTransparencyLayerInsertion* outerLayerInsertion = nullptr; // a reference
    std::deque<TGroupEntry> groupStack;
    TRectRegion groupRegion;
    bool groupForcedToBitmap = false;
    std::vector<TTransparencyLayer> groupLayers;
};

} // namespace Sorvex
