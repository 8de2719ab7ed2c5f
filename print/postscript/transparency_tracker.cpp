/*
 * Decides, one drawing call after another, whether PostScript output stays as vectors or needs a
 * bitmap, and gathers the rectangles such bitmaps cover. The Track methods measure a call, carry
 * its bounds through the output matrix and feed the run region or, inside a group, the group
 * region. A result of true means a run has ended; MakeRunInsertion must then come before the next
 * tracking call, which may replace the ended run's region. A group's region instead lasts until
 * the next outermost BeginGroup, so MakeGroupInsertion can follow EndGroup. ResetPage drops the
 * finished layers of both kinds.
 */
#include "print/postscript/transparency_tracker.h"

#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/kernel/temp_ref.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/bitmap_interface.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/matrix.h"
#include "graphics/values/style.h"
#include "print/postscript/alpha_bitmaps_focus.h"
#include "print/postscript/alpha_bitmaps_insertion.h"
#include "print/postscript/ps_focus.h"

#include <algorithm>

namespace Sorvex {

namespace {

// A device code whose high byte is at least this names a PostScript device.
constexpr uint16_t kPostScriptDeviceCode = 32;
// A picture nested in itself is measured no deeper than this.
constexpr int kDeepestBounds = 32;

::TRect Union(const ::TRect& a, const ::TRect& b) {
    // An empty operand gives way to the other one; otherwise its coordinates would stretch the box
    // towards a place where nothing is drawn.
    if (TRectRegion::IsEmptyRect(a)) return b;
    if (TRectRegion::IsEmptyRect(b)) return a;
    return ::TRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                   std::max(a.bottom, b.bottom));
}

// Takes the first entry whose selector has a high byte of 32 or more: 0x2000 qualifies, 0x1FFF
// gives 31 and does not. Without such an entry the last one serves. Bounds and transparency test
// both choose through this function, so they judge the same entry.
const TAlternativeEntry* ChosenAlternative(const RShape& shape) {
    const TAlternatives* list = shape.GetAlternatives();
    if (!list || list->count <= 0) return nullptr;
    for (int32_t i = 0; i < list->count; ++i)
        if ((list->entries[i].selector >> 8) >= kPostScriptDeviceCode) return &list->entries[i];
    return &list->entries[list->count - 1];
}

::TRect BoundsOf(const RShape& shape, int depth) {
    ::TRect bounds;
    switch (shape.Type()) {
    case kShapePicture: {
        // Pictures and alternatives count towards the same depth, which ends the recursion when a
        // picture contains itself.
        if (depth >= kDeepestBounds) return ::TRect();
        const int32_t count = shape.PictureCount();
        // Picture parts are numbered from 1, so the loop includes count itself.
        for (int32_t i = 1; i <= count; ++i) {
            TShapeData* part = nullptr;
            if (shape.GetPictureParts(i, 1, &part) != 1 || !part) continue;
            const RShape element(part);
            bounds = Union(bounds, BoundsOf(element, depth + 1));
        }
        // The parts are united in the picture's own coordinates first, so its mapping is applied
        // once to the whole box.
        TMatrix mapping;
        if (shape.GetMapping(&mapping)) TransformRect(&mapping, &bounds);
        return bounds;
    }
    case kShapeAlternatives: {
        const TAlternativeEntry* chosen = ChosenAlternative(shape);
        if (!chosen || !chosen->shape || depth >= kDeepestBounds) return ::TRect();
        return BoundsOf(RShape(chosen->shape), depth + 1);
    }
    case kShapeText: {
        // The text's line: as high as its size above and below the base line, and as wide as
        // its characters at the size.
        const TTextRecord* record = shape.GetText();
        if (!record) return ::TRect();
        RStyle style = shape.GetStyle();
        // A size of zero or less would give an empty or inverted box, so 12 in 16.16 fixed point
        // stands in for it.
        const Fixed size = style.GetSize() > 0 ? style.GetSize() : (12 << 16);
        // The product is formed in 64 bits because size times length soon exceeds a Fixed. An
        // empty text counts as one character.
        const int64_t width = static_cast<int64_t>(size) * std::max<int32_t>(record->length, 1);
        const TPoint at = record->anchor;
        // Size 12 with five characters at (100, 100) gives left 88, top 88, right 160 and bottom
        // 106. The estimate needs no font metrics, and the right edge is capped before it is
        // narrowed back to Fixed.
        bounds = ::TRect(at.x - size, at.y - size,
                         static_cast<Fixed>(std::min<int64_t>(at.x + width, 0x7FFF0000)),
                         at.y + size / 2);
        TMatrix mapping;
        if (shape.GetMapping(&mapping)) TransformRect(&mapping, &bounds);
        return bounds;
    }
    default:
        break;
    }
    shape.LocalBounds(&bounds);
    const int16_t fill = shape.GetFill();
    if (fill == kFillOpenFrame || fill == kFillClosedFrame || shape.Type() == kShapeLine ||
        shape.Type() == kShapeCurve) {
        const RStyle style = shape.GetStyle();
        // Half the line width, at least one half, plus a margin of one: width 4 widens each side
        // by 3, and width 0 still by 1.5. This also gives a horizontal line some height.
        const Fixed half = std::max<Fixed>(style.LineWidth() / 2, kFixedOne / 2) + kFixedOne;
        bounds = ::TRect(bounds.left - half, bounds.top - half, bounds.right + half,
                         bounds.bottom + half);
    }
    return bounds;
}

// A missing ink counts as opaque. Unlike IsTransparentShape, this test also accepts alpha zero and
// an ink whose colour itself is transparent.
bool IsTransparentInk(const RInk* ink) {
    if (!ink || !ink->Record()) return false;
    TDirectColor colour;
    return ink->GetColor(&colour)->IsTransparent() || ink->Alpha() < kAlphaOpaque;
}

} // namespace

TTransparencyLayer::TTransparencyLayer(const TRectRegion& region, XAlphaBitmapsInsertion* insertion)
    : region(region), insertion(insertion) {
    if (insertion) insertion->AddRef();
}

// The class declares no move, so a vector that grows copies its layers through here; each copy
// needs its own reference to balance the Release in its destructor.
TTransparencyLayer::TTransparencyLayer(const TTransparencyLayer& other)
    : region(other.region), insertion(other.insertion) {
    if (insertion) insertion->AddRef();
}

TTransparencyLayer& TTransparencyLayer::operator=(const TTransparencyLayer& other) {
    if (this == &other) return *this;
    // The new reference is taken before the old one is released, so an insertion shared by both
    // layers cannot drop to zero in between.
    if (other.insertion) other.insertion->AddRef();
    if (insertion) insertion->Release();
    insertion = other.insertion;
    region = other.region;
    return *this;
}

TTransparencyLayer::~TTransparencyLayer() {
    if (insertion) insertion->Release();
    region.Clear();
}

void TransformRect(const TSMatrix* matrix, ::TRect* rect) {
    if (!matrix || !rect || matrix->complexity == kMatrixIdentity) return;
    // For these classes the sides stay parallel to the axes, so two opposite corners are enough. A
    // flip or quarter turn can swap their order, hence the minimum and maximum: (0,0)-(10,20)
    // under (x,y) to (-y,x) becomes (-20,0)-(0,10).
    if (matrix->complexity <= kMatrixQuarterTurn) {
        TPoint corners[2] = {TPoint(rect->left, rect->top), TPoint(rect->right, rect->bottom)};
        matrix->TransformPoints(2, corners);
        *rect = ::TRect(std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                        std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y));
        return;
    }
    // Two corners no longer suffice here: turned by 45 degrees, the diagonal of a square can
    // become vertical and would give a box without width.
    TPoint corners[4] = {TPoint(rect->left, rect->top), TPoint(rect->right, rect->top),
                         TPoint(rect->right, rect->bottom), TPoint(rect->left, rect->bottom)};
    matrix->TransformPoints(4, corners);
    ::TRect box(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
    for (const TPoint& p : corners) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
    }
    *rect = box;
}

::TRect TrackedShapeBounds(const RShape& shape) {
    return BoundsOf(shape, 0);
}

TTransparencyTracker::~TTransparencyTracker() {
    if (outerLayerInsertion) outerLayerInsertion->Release();
    outerLayerInsertion = nullptr;
}

// ---- runs ----

void TTransparencyTracker::ResolvePending() {
    // Puts off replacing an ended run until the next call that touches runs, which leaves its
    // region and suppressible flag readable for MakeRunInsertion. The new run starts with the
    // pending rectangle, or empty after CloseRun.
    if (!runPending) return;
    runRegion.Clear();
    if (!TRectRegion::IsEmptyRect(pendingRect)) runRegion.Add(pendingRect);
    runSuppressible = pendingSuppressible;
    runPending = false;
}

bool TTransparencyTracker::AddRunRect(const ::TRect& rect, bool suppressible) {
    // An empty rectangle leaves before ResolvePending, so it neither starts a run nor disturbs one
    // that has just ended.
    if (TRectRegion::IsEmptyRect(rect)) return false;
    ResolvePending();
    // One run makes one insertion with a single suppressible flag, so a change of the flag ends
    // the run. With A suppressible and B not, B waits as pending and true is returned while
    // runRegion still holds A; the next call starts the new run with B.
    if (runRegion.HasRects() && suppressible != runSuppressible) {
        pendingRect = rect;
        pendingSuppressible = suppressible;
        runPending = true;
        return true;
    }
    runSuppressible = suppressible;
    runRegion.Add(rect);
    return false;
}

bool TTransparencyTracker::CloseRun() {
    // A rectangle still pending becomes the current run first, so it is closed as a run of its
    // own. A second CloseRun in a row finds the region empty and answers false.
    ResolvePending();
    if (!runRegion.HasRects()) return false;
    runPending = true;
    // The empty rectangle makes the next ResolvePending leave an empty region. The flag needs no
    // reset, since AddRunRect does not compare it while the region has no rectangles.
    pendingRect = ::TRect();
    return true;
}

// ---- the transparency test ----

bool TTransparencyTracker::IsTransparentShape(const RShape& shape, const RInk& fillInk,
                                              const RInk& frameInk, const RStyle& style,
                                              bool* suppressible, bool* drawVectors,
                                              bool* framed) const {
    *framed = false;
    // When the answer is false, `suppressible` and `drawVectors` may be left unset, whereas
    // `framed` can already be true.
    switch (shape.Type()) {
    case kShapePoint:
    case kShapeLine:
    case kShapeCurve:
    case kShapeRect:
    case kShapePolygons:
    case kShapeQuadratics:
    case kShapeText:
    case kShapeOval:
    case kShapeRoundRect:
    case kShapeWinRegion:
    case kShapeArc:
    case kShapeCubics: {
        TDirectColor colour;
        const uint16_t fillAlpha = fillInk.Record() ? fillInk.Alpha() : kAlphaOpaque;
        const bool fillColoured = fillInk.Record() && !fillInk.GetColor(&colour)->IsTransparent();
        uint16_t frameAlpha = kAlphaOpaque;
        bool frameColoured = false;
        // The frame ink counts only when the style has this attribute; otherwise the frame stays
        // opaque and uncoloured for the tests below.
        if (style.Record() && (style.Attributes() & kStylePattern)) {
            *framed = true;
            if (frameInk.Record()) {
                frameAlpha = frameInk.Alpha();
                frameColoured = !frameInk.GetColor(&colour)->IsTransparent();
            }
        }
        // Alpha zero does not count as transparent here, only values strictly between zero and
        // opaque.
        const bool transparent = (fillAlpha > 0 && fillAlpha < kAlphaOpaque) ||
                                 (frameAlpha > 0 && frameAlpha < kAlphaOpaque);
        if (!transparent) return false;
        *suppressible = pdfmarkMode && (!fillColoured || !frameColoured);
        // Vectors are kept when the bitmap can be suppressed or when one of the two paints is
        // opaque. Outside pdfmark mode, a half-transparent fill without a frame gives false, while
        // the same fill with a coloured opaque frame gives true.
        if (drawVectors)
            *drawVectors = *suppressible || fillAlpha == kAlphaOpaque ||
                           (frameColoured && frameAlpha == kAlphaOpaque);
        return true;
    }
    case kShapeAlternatives: {
        const TAlternativeEntry* chosen = ChosenAlternative(shape);
        if (!chosen || !chosen->shape) return false;
        const RShape inner(chosen->shape);
        // The entry's own style and ink take precedence over those of its shape. The caller's fill
        // ink and style are not used for an alternative, but its frame ink is passed on.
        const RStyle innerStyle = chosen->style ? RStyle(chosen->style) : inner.GetStyle();
        const RInk innerInk = chosen->ink ? RInk(chosen->ink) : inner.GetInk();
        return IsTransparentShape(inner, innerInk, frameInk, innerStyle, suppressible, drawVectors,
                                  framed);
    }
    case kShapeBitmapAtPoint:
    case kShapeBitmapInRect: {
        IBitmap* bitmap = nullptr;
        if (const auto* at =
                static_cast<const TBitmapAtPoint*>(shape.Geometry(kShapeBitmapAtPoint)))
            bitmap = at->bitmap;
        if (const auto* in = static_cast<const TBitmapInRect*>(shape.Geometry(kShapeBitmapInRect)))
            bitmap = in->bitmap;
        // A bitmap that is not opaque is never suppressible and never written as vectors, whatever
        // the mode.
        if (!bitmap || bitmap->IsOpaque()) return false;
        *suppressible = false;
        if (drawVectors) *drawVectors = false;
        return true;
    }
    default:
        return false;
    }
}

bool TTransparencyTracker::TrackShape(const RShape& shape, const RInk& fillInk,
                                      const RInk& frameInk, const RStyle& style,
                                      const TSMatrix* ctm, bool* drawVectors) {
    ::TRect bounds = TrackedShapeBounds(shape);
    TransformRect(ctm, &bounds);
    // The group region takes the bounds of opaque shapes too, because a forced bitmap has to
    // replace the whole group. Once vectors are ruled out for the group, the transparency test is
    // skipped.
    if (InGroup()) {
        AddGroupRect(bounds);
        if (!pdfmarkMode || groupForcedToBitmap) {
            if (drawVectors) *drawVectors = false;
            return false;
        }
    }
    bool suppressible = false;
    bool vectors = true;
    bool framed = false;
    const bool transparent =
        IsTransparentShape(shape, fillInk, frameInk, style, &suppressible, &vectors, &framed);
    // Reached in a group only in pdfmark mode and while no bitmap has been forced. A framed shape
    // forces one even when it is opaque.
    if (InGroup()) {
        if (framed) {
            ForceBitmap();
            if (drawVectors) *drawVectors = false;
            return false;
        }
        if (!transparent) {
            if (drawVectors) *drawVectors = true;
            // Shapes in a group add nothing to a run, so what can end here is a run left open from
            // before the group.
            return CloseRun();
        }
        if (!suppressible) {
            ForceBitmap();
            if (drawVectors) *drawVectors = false;
            return false;
        }
        if (drawVectors) *drawVectors = true;
        return false;
    }
    if (!transparent) {
        if (drawVectors) *drawVectors = true;
        return CloseRun();
    }
    if (drawVectors) *drawVectors = vectors;
    return AddRunRect(bounds, suppressible);
}

bool TTransparencyTracker::TrackGradient(const RShape& shape, const RInk* startInk,
                                         const RInk* endInk, const TSMatrix* ctm,
                                         bool* drawVectors) {
    ::TRect bounds = TrackedShapeBounds(shape);
    TransformRect(ctm, &bounds);
    if (InGroup()) {
        AddGroupRect(bounds);
        if (!pdfmarkMode || groupForcedToBitmap) {
            if (drawVectors) *drawVectors = false;
            return false;
        }
    }
    // One transparent end is enough to send the whole gradient to the bitmap, and as a run it is
    // never suppressible.
    if (!IsTransparentInk(startInk) && !IsTransparentInk(endInk)) {
        if (drawVectors) *drawVectors = true;
        return CloseRun();
    }
    if (drawVectors) *drawVectors = false;
    if (InGroup()) {
        ForceBitmap();
        return false;
    }
    return AddRunRect(bounds, false);
}

bool TTransparencyTracker::TrackInsertion(IVLUnknown* object, const TSMatrix* ctm,
                                          bool* drawVectors) {
    if (!object) ThrowError(kStatusMissing);
    TempRef<IPSInsertion> insertion(object, IID_IPSInsertion);
    bool transparent = false;
    ::TRect rect;
    // An insertion without graphical output is written even in a forced group; it adds no area and
    // leaves an open run open.
    if (!insertion->HasGraphicalOutput(&transparent, &rect)) {
        if (drawVectors) *drawVectors = true;
        return false;
    }
    TransformRect(ctm, &rect);
    if (InGroup()) {
        AddGroupRect(rect);
        if (!pdfmarkMode || groupForcedToBitmap) {
            if (drawVectors) *drawVectors = false;
            return false;
        }
    }
    if (!transparent) {
        if (drawVectors) *drawVectors = true;
        return CloseRun();
    }
    if (drawVectors) *drawVectors = false;
    if (InGroup()) {
        ForceBitmap();
        return false;
    }
    return AddRunRect(rect, false);
}

// ---- groups ----

int32_t TTransparencyTracker::BeginGroup(float opacity) {
    // Only the outermost group starts afresh; nested ones add to the same region and share the
    // forced flag. Two nested groups after a start get layers 1 and 2, and EndGroup returns 2,
    // then 1.
    if (groupStack.empty()) {
        groupRegion.Clear();
        groupForcedToBitmap = false;
    }
    ++layerCounter;
    groupStack.push_back(TGroupEntry{layerCounter, opacity});
    return layerCounter;
}

int32_t TTransparencyTracker::EndGroup(float* opacity, bool* outermostClosed) {
    if (groupStack.empty()) ThrowError(kStatusBadParameter);
    const TGroupEntry entry = groupStack.back();
    if (opacity) *opacity = entry.opacity;
    groupStack.pop_back();
    if (outermostClosed) *outermostClosed = groupStack.empty();
    // The tracker's reference lasts as long as the outermost group, so ForceBitmap can still reach
    // an insertion already handed out.
    if (groupStack.empty() && outerLayerInsertion) {
        outerLayerInsertion->Release();
        outerLayerInsertion = nullptr;
    }
    return entry.layer;
}

XCondLoadTransparencyLayerInsertion* TTransparencyTracker::MakeLayerInsertion(int32_t layer) {
    auto* insertion = new XCondLoadTransparencyLayerInsertion(layer, groupForcedToBitmap);
    // Just the first insertion made is kept for later updates; those after it carry the forced
    // state of the moment they were made. The extra AddRef is the tracker's share, apart from the
    // caller's.
    if (!outerLayerInsertion) {
        insertion->AddRef();
        outerLayerInsertion = insertion;
    }
    return insertion;
}

bool TTransparencyTracker::ForceBitmap() {
    // The flag governs the calls still to come, and the kept insertion passes the decision to the
    // layer already recorded.
    groupForcedToBitmap = true;
    if (outerLayerInsertion) outerLayerInsertion->SetForced(true);
    return true;
}

void TTransparencyTracker::AddGroupRect(const ::TRect& rect) {
    if (!TRectRegion::IsEmptyRect(rect)) groupRegion.Add(rect);
}

// ---- the insertions of the layers ----

XAlphaBitmapsInsertion* TTransparencyTracker::MakeInsertion(IVLUnknown* focus, const TSMatrix* ctm,
                                                            bool suppressible) {
    if (!focus) ThrowError(kStatusMissing);
    // The plate of a separation; a focus that does not separate prints composite.
    auto* insertion = new XAlphaBitmapsInsertion(suppressible, ctm ? *ctm : TSMatrix(),
                                                 SeparationPlateOf(focus), true);
    TempRef<IFocusColorSep> separation;
    separation.AcquireFrom(focus, kIID_IFocusColorSep);
    TempRef<IFocus> drawing;
    // Both the separation interface and the CMYK option are required; for other outputs no colour
    // is noted.
    if (separation && drawing.AcquireFrom(focus, kIID_IFocus) &&
        (drawing->GetFlags() & kPSOptionCMYK)) {
        // The bitmaps paint all four process plates.
        TDirectColor all(kColorCMYK, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
        separation->NoteColor(&all, nullptr);
    }
    return insertion;
}

XAlphaBitmapsInsertion* TTransparencyTracker::MakeRunInsertion(IVLUnknown* focus,
                                                               const TSMatrix* ctm) {
    XAlphaBitmapsInsertion* insertion = MakeInsertion(focus, ctm, runSuppressible);
    // The layer keeps the region along with its own reference to the insertion, so the caller's
    // reference stays independent.
    runLayers.emplace_back(runRegion, insertion);
    return insertion;
}

XAlphaBitmapsInsertion* TTransparencyTracker::MakeGroupInsertion(IVLUnknown* focus,
                                                                 const TSMatrix* ctm) {
    if (groupRegion.IsEmpty()) return nullptr;
    // Suppressible only if no call in the group forced a bitmap, so this must be asked after the
    // last call of the group.
    XAlphaBitmapsInsertion* insertion =
        MakeInsertion(focus, ctm, pdfmarkMode && !groupForcedToBitmap);
    groupLayers.emplace_back(groupRegion, insertion);
    return insertion;
}

// Drops a run that is still open or pending without making a layer for it. The group stack and the
// layer counter are left alone, so layer numbers go on rising from page to page.
void TTransparencyTracker::ResetPage() {
    runLayers.clear();
    runRegion.Clear();
    groupLayers.clear();
    runPending = false;
}

} // namespace Sorvex
