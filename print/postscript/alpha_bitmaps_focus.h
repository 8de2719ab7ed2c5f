// The focus into which the page is drawn a second time at its end, to flatten its transparent
// drawing. It draws on nothing itself: for each transparency layer of the page it holds the
// offscreen focuses of the layer's rectangles within one tile of the page, a colour image and a
// 1-bit mask each, and passes every drawing call on to them. Its own transparency tracker repeats
// the decisions of the first drawing, so it knows which layer each call belonged to: a layer's
// colour image receives everything drawn up to the layer's end, its mask only what was drawn
// while the layer was the current one.
#pragma once

#include "core/kernel/interface_impl.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/ink.h"
#include "graphics/values/style.h"
#include "graphics/values/matrix.h"
#include "print/postscript/ps_focus.h"
#include "print/postscript/transparency_tracker.h"

#include <deque>
#include <functional>
#include <vector>

namespace Sorvex {

class IPSAlphaBitmapNotifier;
class XAlphaBitmapsInsertion;

// One rectangle of a layer (whole points in the PostScript focus's output space) and the
// focuses of its colour image and its mask (a reference each; the mask may be null).
struct TTileTarget {
    ::TRect rect;
    IFocus* colourFocus = nullptr;
    IFocus* maskFocus = nullptr;
};

struct TTileLayer {
    explicit TTileLayer(XAlphaBitmapsInsertion* insertion);
    TTileLayer(const TTileLayer&) = delete;
    TTileLayer& operator=(const TTileLayer&) = delete;
    TTileLayer(TTileLayer&& other) noexcept;
    ~TTileLayer();

    XAlphaBitmapsInsertion* insertion; // a reference
    std::vector<TTileTarget> targets;
};

using TTileLayerList = std::vector<TTileLayer>;

class XAlphaBitmapsDispatchingFocus final
    : public XBase<TInterfaceList<IFocus, IFocusCTM, IFocusGradients>> {
public:
    // The notifier source may offer IPSAlphaBitmapNotifier for the encoding's progress.
    XAlphaBitmapsDispatchingFocus(IVLUnknown* notifierSource, int32_t separation);

    // True when no layer has a target.
    bool IsEmpty() const;
    TTransparencyTracker& Tracker() { return tracker; }
    TTileLayerList& RunLayers() { return runLayers; }
    TTileLayerList& GroupLayers() { return groupLayers; }
    int32_t RunIndex() const { return runIndex; }
    int32_t GroupIndex() const { return groupIndex; }
    // Encodes every target's offscreens into its layer's insertion.
    void EncodeBitmaps();

    // IFocus.
    void Setup() override;
    void SetView(CView* view) override;
    void SetFocusSeed(int16_t seed) override;
    void ConcatMatrix(const TSMatrix& matrix) override;
    void Translate(int32_t dx, int32_t dy) override;
    void SaveState() override;
    void RestoreState() override;
    uint8_t ClipShape(int16_t mode, RShape shape, int16_t regionOption) override;
    bool HasVisibleClip() override { return true; }
    bool IsRectVisible(const ::TRect&) override { return true; }
    void GetClipBounds(::TRect* out) override;
    RShape GetClipShape() override { return RShape(); }
    int32_t DrawShape(RShape shape) override;
    void SetBackgroundInk(RInk ink) override;
    void BeginLayer(float opacity, RShape clip) override;
    void EndLayer() override;
    void SetAntialiasing(bool on) override;
    CObject* AcquireOwner() override { return nullptr; }
    CView* GetView() override { return nullptr; }
    bool IsPrinting() override { return true; }
    uint32_t GetFlags() override;
    uint32_t SetFlags(uint32_t mask, bool on) override;
    bool GetColorDepth(uint32_t unused, uint8_t* depth) override;
    ::TPoint GetResolution() override;
    bool IsPreciseOutput() override { return true; }
    void Escape(uint32_t, ...) override {}

    // IFocusCTM.
    void GetCTM(TSMatrix* out) override;
    void SetCTMHint(int32_t) override {}
    int16_t CTMComplexity() override;

    // IFocusGradients.
    void FillLinearGradient(RShape shape, RInk start, RInk end, uint16_t angle) override;
    void FillRadialGradient(RShape shape, RInk centre, RInk outer, Fixed fx, Fixed fy) override;

private:
    ~XAlphaBitmapsDispatchingFocus() override;

    void ToAll(const std::function<void(IFocus*)>& call);
    void FromCurrentLayer(const std::function<void(IFocus*)>& call);
    IFocus* FirstAnswering() const;
    void EncodeLayers(TTileLayerList& layers);
    void DrawMembers(const RShape& picture, const RInk& ink, const RStyle& style, const RInk& frame,
                     std::vector<RShape>* ancestors);
    // Tracks the shape as painted with the ink and style; `drawn` goes to the targets.
    void DrawLeaf(const RShape& shape, const RInk& ink, const RStyle& style, const RInk& frame,
                  const RShape& drawn);

    int32_t separation;
    TTransparencyTracker tracker;
    IPSAlphaBitmapNotifier* notifier = nullptr; // a reference
    TTileLayerList runLayers;
    int32_t runIndex = 0;
    TTileLayerList groupLayers;
    int32_t groupIndex = 0;
    RInk frameInk;
    bool frameInkSet = false;
    std::deque<TSMatrix> matrixStack;
};

// The page tiles of the flattening: squares of this side (points) from the page's top left.
constexpr Fixed kAlphaBitmapTileSide = 900 << 16;
// Pixels per point of the first try (300 dots per inch); halved after each memory failure.
constexpr float kAlphaBitmapFirstScale = 300.0f / 72.0f;
constexpr float kAlphaBitmapLeastScale = 0.25f;

// Fills one layer list of the tile focus: for each layer the offscreens of its rectangles
// within the tile, at `scale` pixels per point.
void BuildTileLayers(TTileLayerList* tileLayers, const std::vector<TTransparencyLayer>& layers,
                     IFocus* psFocus, const ::TRect& tile, bool cmyk, float scale,
                     int32_t memoryBudget);

class IOffscreenWorld;

// The encoded rows of an offscreen colour image and 1-bit mask, as the alpha-bitmap insertion
// reads them. The focuses that drew into a world must have let it go first: only then has
// everything they drew reached its pixels.
struct TEncodedBitmap {
    TStream* stream = nullptr; // a reference for the caller
    int32_t width = 0;
    int32_t height = 0;
    int32_t planes = 0;
    int32_t rowBytes = 0;
};
TEncodedBitmap EncodeColour(IOffscreenWorld* colour, int32_t separation);
TEncodedBitmap EncodeMask(IOffscreenWorld* mask);
// The world an offscreen focus draws into, with a reference.
IOffscreenWorld* AcquireWorldOf(IFocus* focus);
// The process plates of a separation: cyan -1 to black -4.
constexpr int32_t kPlateCyan = -1;
constexpr int32_t kPlateBlack = -4;
// A spot ink's plate: the flattened pictures are of process colours, so they carry none of a
// spot ink and leave its plate white where they lie.
constexpr int32_t kPlateSpot = 1;
// The grey of one plate for an RGB pixel (0xRRGGBB): 0 where the plate's ink is full, white on
// a spot ink's plate. Other plates (custom colours) get the pixel's lightness.
uint8_t PlateGrey(uint32_t rgb, int32_t separation);
// The plate the focus's separation prints (a process plate, kPlateSpot), 0 composite.
int32_t SeparationPlateOf(IVLUnknown* focus);

// One block of encoded data: the bytes run-length compressed and ASCII85-encoded, broken into
// lines of 160 characters and ended by "~>" and a line feed.
void AppendEncodedBlock(TStream* out, const uint8_t* bytes, int32_t count);

} // namespace Sorvex
