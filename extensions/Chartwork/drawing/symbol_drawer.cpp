/*
 * Draws the marks of chart data points, flat from cached shapes or as geometry in a 3D chart,
 * together with legend entries and highlight squares. A TGSymbolPB first gathers focus, colours,
 * kind and flags from a series; TGSymbol then reads the block and also writes to it. The flat path
 * ends in DrawCached, which lets Make2DShape refresh the cache entry where the block differs and
 * then moves the shapes into place. The 3D path takes its points from PlanePoints instead. The
 * cache lives on between drawings and compares colours by draw-style index alone, so a style that
 * changes under its index needs InvalColorCache.
 */
#include "extensions/Chartwork/drawing/symbol_drawer.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "core/kernel/exception.h"
#include "core/kernel/object.h"
#include "core/lists/fixed_list.h"
#include "extensions/Chartwork/displayers/common_properties.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/drawing/vectors.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/contents.h"
#include "extensions/Chartwork/model/series.h"
#include "extensions/Chartwork/types/chart_type.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/style.h"
#include "graphics/values/transform.h"
#include "ui/views/view.h"

#include <cstdlib>

TGSymbol gSymbol;

namespace {

// The symbol pass clips to the view's area grown by 5.5 points, so that symbols at the edge
// of the plot area are not cut.
constexpr int32_t kSymbolClipGrow = 0x58000;
// Symbol lines carry this style attribute.
constexpr uint32_t kSymbolLineAttributes = 0x10000;
// The rectangle of kind 0 and its background: half sizes of 2 and 3 points.
constexpr Fixed kRectHalf = 2 << 16;
constexpr Fixed kRectBackHalf = 3 << 16;
// The focus flags of a 3D symbol (box clipping off while it is drawn) and after it.
constexpr uint16_t kFlags3DKeep = 0xFD0C;
constexpr uint16_t kFlags3DOn = kCGFocusScale | kCGFocusRotate;
constexpr uint16_t kFlags3DAfterKeep = 0xFD0F;
constexpr uint16_t kFlags3DAfter = kCGFocusScale | kCGFocusRotate | kCGFocusClipX | kCGFocusClipY;
// Draw flags of the 3D forms: fill framing itself with a hairline; fill only; fill, shade and
// the four edges; the backdrop disc (fill, shade, kept round, in the x-z plane).
constexpr uint32_t kDraw3DOutline = kCGDrawFill | kCGDrawFrame | kCGDrawFrameApart;
constexpr uint32_t kDraw3DFill = kCGDrawFill;
constexpr uint32_t kDraw3DBox = 0x3F;
constexpr uint32_t kDraw3DDisc = kCGDrawFill | kCGDrawShade | kCgCircleRound | kCgCircleXZ;
constexpr uint16_t kBoxFlagsSymbol = 0x10;
// The series' line flag: it draws a connecting line.
constexpr uint32_t kSeriesDrawsLine = kCommonLineSeries;

// The geometry is centred on the origin, as in the line and diamond helpers, so that moving a
// shape to a point later puts its centre there.
RShape RectShape(int16_t kind, Fixed half) {
    TRect r(-half, -half, half, half);
    return RShape(kind, &r, kShapeCopy);
}

// The style set here gives the line its width and attributes from the start; ink comes later, when
// Make2DShape restyles the parts for a fore colour.
RShape LineShape(Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
    TLine l{x0, y0, x1, y1};
    RShape s(&l, kShapeCopy);
    s.SetFill(kFillOpenFrame);
    RStyle style;
    style.Init();
    style.SetLineWidth(kFixedOne);
    style.SetAttributes(kSymbolLineAttributes);
    s.SetStyle(style.Record());
    return s;
}

// The corners lie on the axes: a half size of 3 points gives (0,-3), (3,0), (0,3) and (-3,0), so a
// diamond is as wide and high as a box of the same size but covers half its area.
RShape DiamondShape(Fixed s) {
    const TPoint p[4] = {TPoint(0, -s), TPoint(s, 0), TPoint(0, s), TPoint(-s, 0)};
    return CGFocus::MakePolygonShape(p, 4);
}

// A copy of the draw style's line style, one point wide, without pattern (and without dash
// unless asked to keep it), with the attributes given (none: keep).
RStyle SymbolStyle(CDrawStyleList* styles, int16_t index, bool keepDash, int64_t attributes) {
    RStyle style;
    CDrawStyle* ds = styles ? styles->DrawStyleAt(index) : nullptr;
    RStyle own;
    // The changes below go to a copy, which keeps the document's own draw style as it is. Without
    // a list, a draw style or a line style in it, a fresh style takes its place.
    if (ds && ds->GetStyle(&own)) style = RStyle(own, true);
    if (!style.Record()) style.Init();
    style.SetLineWidth(kFixedOne);
    if (!keepDash) style.ClearDash();
    style.Set8Pattern(nullptr);
    if (attributes >= 0) style.SetAttributes(static_cast<uint32_t>(attributes));
    return style;
}

// Moves the shape by its transform and leaves its geometry alone, so one cached shape serves any
// number of points. A shape without a transform is given one first; the move is not set back into
// the shape afterwards, since it acts on the record that the handle and the shape share.
void MoveShapeTo(RShape& shape, const TPoint& at) {
    RTransform t = shape.GetTransform();
    if (!t.Record()) {
        t.Init();
        shape.SetTransform(t.Record());
    }
    t.MoveTo(at.x, at.y);
}

// These kinds have an inside in the back colour and a frame in the fore colour; the other kinds
// use the fore colour alone.
bool IsOutlineKind(int16_t k) {
    return k == kCgSymbolCircle || k == kCgSymbolBox || k == kCgSymbolDiamond;
}

} // namespace

// Exactly one size bit must be set to get a size by name. 0x0420 masks to 0x0400 and gives 4
// points, while 0x0300 holds two size bits, matches no case and gives 2 points.
Fixed CgSymbolHalfSize(uint16_t flags) {
    switch (flags & kCgSymSizeBits) {
    case kCgSymSize2:
        return 2 << 16;
    case kCgSymSize3:
        return 3 << 16;
    case kCgSymSize4:
        return 4 << 16;
    case kCgSymSize5:
        return 5 << 16;
    default:
        // A size the bits do not name draws at the smallest size.
        return 2 << 16;
    }
}

// Kinds past the last wrap round to 1, not to 0, because 0 is the rectangle: 10 gives 9 % 9 + 1 =
// 1 and 18 gives 17 % 9 + 1 = 9. Negative kinds other than the default come back unchanged, so
// callers test for them before using the result as a cache index.
int16_t CgSymbolKindDrawn(int16_t kind) {
    if (kind == kCgSymbolDefault) return kCgSymbolRectangle;
    if (kind > kCgSymbolKindCount) return static_cast<int16_t>((kind - 1) % kCgSymbolKindCount + 1);
    return kind;
}

// ---- the parameter block ----

TGSymbolPB::TGSymbolPB(CGFocus* chartFocus_, CGSeries* series, uint16_t extraFlags)
    : chartFocus(chartFocus_) {
    size3D = &ownSize3D;
    if (chartFocus) {
        focus = chartFocus->UnderlyingFocus();
        drawStyles = chartFocus->DrawStyles();
        // Within a pass that already clips, that clipping serves (the region is not nested,
        // so that ending it leaves the outer one standing).
        if (!(chartFocus->Flags() & kCGFocusClipping)) {
            // The clipping member records that this block set the region, so that whoever ends it
            // does so only when it was this block's own.
            chartFocus->SetClippingRegion(kSymbolClipGrow);
            clipping = true;
        }
    }
    // Reads chartFocus to learn whether the chart is 3D, so the focus must be in place before this
    // call.
    FillFromSeries(series, false, extraFlags);
    if (!series) return;
    // The area behind the symbols: the chart's back colour when it paints, else the view's.
    CGContents* contents = series->Contents();
    CGType* type = contents ? contents->GetType() : nullptr;
    const int16_t back = type ? type->GetBackColor() : 0;
    // If neither source supplies an ink, backgroundInk stays empty, and DrawCached then draws no
    // background behind the symbol.
    if (back != 0 && drawStyles && !drawStyles->IsTransparent(back))
        drawStyles->GetInk(back, &backgroundInk);
    else if (chartFocus && chartFocus->View())
        backgroundInk = chartFocus->View()->BackgroundInk();
}

TGSymbolPB::TGSymbolPB(IFocus* focus_, CDrawStyleList* styles, CGSeries* series, int16_t inkIndex)
    : focus(focus_), drawStyles(styles) {
    size3D = &ownSize3D;
    if (styles && inkIndex != 0) styles->GetInk(inkIndex, &backgroundInk);
    // No chart focus is set on this path, so the flags get the x-y plane and no 3D bit is added.
    FillFromSeries(series, true, 0);
}

void TGSymbolPB::FillFromSeries(CGSeries* series, bool legend, uint16_t extraFlags) {
    // Without a series the colours are left as they are; only kind and flags are set.
    if (!series) {
        kind = kCgSymbolRectangle;
        flags = 0;
        return;
    }
    const TCommonProperties& common = series->CommonProperties();
    CGDisplayer* displayer = series->CurrentDisplayer();
    const bool shown = displayer && (displayer->Features() & kDispSymbols);
    // A series whose displayer shows no symbols has the box of its colour, in the legend too.
    int32_t number = shown ? common.symbolIndex : kCommonSymbolNone;
    // Dropping the legend handling here keeps such a series from being turned into a line-only
    // entry further down.
    if (!shown) legend = false;
    // The cycling symbol is the series' own default: one kind after another by its place.
    if (number == kCommonSymbolCycling) {
        // Places below 1 count as 1. Place 9 gives kind 9, the star; place 10 gives 9 % 9 + 1 = 1,
        // the circle again; place 12 gives 11 % 9 + 1 = 3, the box.
        const int32_t place = series->OrderNr() > 0 ? series->OrderNr() : 1;
        number = (place - 1) % kCgSymbolKindCount + 1;
    }
    if (number == kCommonSymbolMark) number = kCgSymbolRectangle;
    if (legend && number == kCommonSymbolNone) number = kCgSymbolLineOnly;
    kind = static_cast<int16_t>(number);
    backColour = common.GetBackColor(0);
    foreColour = common.GetForeColor(0);
    const bool is3D = chartFocus && chartFocus->Is3D();
    flags = common.symbolStyle;
    if (legend) {
        flags |= kCgSymPlaneXY;
    } else if (extraFlags == 0) {
        // The 3D bit is not added here. Unless the series' own style carries it, DrawSymbol
        // projects the point and draws a flat symbol even in a 3D chart.
        flags |= (flags & kCgSymBackdrop) && is3D ? kCgSymPlaneXZ : kCgSymPlaneXY;
    } else {
        // The extra flags join the series' own: the backdrop bits replace the series', and a
        // plane they name (the side a drop's symbol lies in) replaces the series' plane.
        const uint16_t replaced =
            kCgSymBackdropBits | ((extraFlags & kCgSymPlaneBits) ? kCgSymPlaneBits : 0);
        // Example: series flags 0x0121 (size 2, x-y plane, backdrop) with extra flags 0x0080 (y-z
        // plane). The replaced bits are 0x00E7, which leaves 0x0100; joining the extra flags gives
        // 0x0180, and 0x0188 in a 3D chart. The old plane has to go, because PlanePoints accepts a
        // single plane bit only.
        flags = static_cast<uint16_t>((flags & ~replaced) | extraFlags);
        if (is3D) flags |= kCgSym3D;
    }
    if (!(common.seriesFlags & kSeriesDrawsLine)) flags |= kCgSymNoLine;
}

bool TGSymbolPB::SetSeries(CGSeries* series) {
    if (!series || series->CommonProperties().symbolIndex == kCommonSymbolNone) return false;
    // Fills with no extra flags, so backdrop, plane and 3D bits that were handed to the
    // constructor do not carry over to the new series. Position, focus and background ink stay.
    FillFromSeries(series, false, 0);
    return true;
}

// ---- the drawer ----

TGSymbol::TGSymbol() {
    // A line of no length stands in until the first legend entry with a line sets the real one.
    TLine empty{};
    legendLine = RShape(&empty, kShapeCopy);
    legendLine.SetFill(kFillOpenFrame);
}

// The cache only grows: a request for kind 5 makes room for 0 to 5, with the new entries still
// empty until Make2DShape builds them. Growing may move the entries in memory, so a pointer to an
// entry must not be kept across a call that can raise lastCached.
void TGSymbol::SymbolNumCheck(int16_t kind) {
    if (kind < 0 || kind <= lastCached) return;
    shapeCache.resize(static_cast<size_t>(kind) + 1);
    lastCached = kind;
}

// The pointer holds only until the cache next grows.
const TSymbolCacheEntry* TGSymbol::CacheEntry(int16_t kind) const {
    return kind >= 0 && kind <= lastCached ? &shapeCache[static_cast<size_t>(kind)] : nullptr;
}

// Colour -1 doubles as the mark for "no colour cached". Resetting an entry to it makes the next
// comparison with a block's colour fail, which leads to a restyle; the shapes' geometry is kept.
void TGSymbol::InvalColorCache(int16_t colour) {
    auto reset = [colour](int16_t* c) {
        if (colour == -1 || *c == colour) *c = -1;
    };
    reset(&legendBackColour);
    reset(&legendForeColour);
    for (TSymbolCacheEntry& e : shapeCache) {
        reset(&e.backColour);
        reset(&e.foreColour);
    }
}

// Builds geometry only. The colours are set to -1 so that Make2DShape, which calls this first,
// goes on to give the new shapes their inks and styles.
void TGSymbol::BuildShapes(TSymbolCacheEntry* e, int16_t k, uint16_t flags) {
    e->symbolShape.Dispose();
    e->backgroundShape.Dispose();
    for (RShape& p : e->parts)
        p.Dispose();
    e->partCount = 0;
    e->backColour = e->foreColour = -1;
    // The rectangle has fixed sizes, so the flags play no part in it and a change of size never
    // calls for a rebuild.
    if (k == kCgSymbolRectangle) {
        e->backgroundShape = RectShape(kShapeRect, kRectBackHalf);
        e->backgroundShape.SetFill(kFillPaintOutline);
        e->symbolShape = RectShape(kShapeRect, kRectHalf);
        e->symbolShape.SetFill(kFillPaint);
        return;
    }
    const Fixed s = CgSymbolHalfSize(flags);
    const bool round = k == kCgSymbolCircle || k == kCgSymbolFilledCircle ||
                       k == kCgSymbolDiamond || k == kCgSymbolFilledDiamond || k == kCgSymbolCross;
    // The background reaches one point further than the symbol on each side: a symbol of half size
    // 3 gets a background of half size 4. It is an oval for kinds that leave the corners of their
    // square empty, and a square for the box, the X and the star, which reach into them.
    e->backgroundShape = RectShape(round ? kShapeOval : kShapeRect, s + kFixedOne);
    e->backgroundShape.SetFill(kFillPaintOutline);
    switch (k) {
    case kCgSymbolCircle:
    case kCgSymbolFilledCircle:
    case kCgSymbolBox:
    case kCgSymbolFilledBox:
    case kCgSymbolDiamond:
    case kCgSymbolFilledDiamond: {
        const bool diamond = k == kCgSymbolDiamond || k == kCgSymbolFilledDiamond;
        const int16_t geometry = k <= kCgSymbolFilledCircle ? kShapeOval : kShapeRect;
        // Part 0 is the inside and part 1 the frame, in that order, so that the frame is drawn
        // over the inside. Make2DShape relies on these indexes when it colours the outline kinds.
        e->parts[0] = diamond ? DiamondShape(s) : RectShape(geometry, s);
        e->parts[0].SetFill(kFillPaintOutline);
        e->parts[1] = diamond ? DiamondShape(s) : RectShape(geometry, s);
        e->parts[1].SetFill(kFillClosedFrame);
        RStyle style;
        style.Init();
        style.SetLineWidth(kFixedOne);
        e->parts[1].SetStyle(style.Record());
        e->partCount = 2;
        break;
    }
    case kCgSymbolCross:
        e->parts[0] = LineShape(0, -s, 0, s);
        e->parts[1] = LineShape(s, 0, -s, 0);
        e->partCount = 2;
        break;
    case kCgSymbolX:
        e->parts[0] = LineShape(-s, -s, s, s);
        e->parts[1] = LineShape(s, -s, -s, s);
        e->partCount = 2;
        break;
    default: // the star: the cross and the X
        e->parts[0] = LineShape(0, -s, 0, s);
        e->parts[1] = LineShape(s, 0, -s, 0);
        e->parts[2] = LineShape(-s, -s, s, s);
        e->parts[3] = LineShape(s, -s, -s, s);
        e->partCount = 4;
        break;
    }
    // The symbol shape is put together from the records of the parts, so restyling a part later
    // changes the symbol without building it again.
    TShapeData* records[4] = {};
    for (int i = 0; i < e->partCount; ++i)
        records[i] = e->parts[i].Record();
    e->symbolShape = RShape(e->partCount, records, nullptr, nullptr, nullptr, 0);
}

// Works in three steps, each skipped when the entry already fits: geometry for the size, fore
// colour, then back colour. The order matters, as a rebuild resets both colours and thereby brings
// on the two steps after it.
void TGSymbol::Make2DShape(TGSymbolPB* pb) {
    if (!pb) return;
    const int16_t k = pb->kind == kCgSymbolDefault ? kCgSymbolRectangle : pb->kind;
    if (k < 0) return;
    SymbolNumCheck(k);
    TSymbolCacheEntry* e = &shapeCache[static_cast<size_t>(k)];
    if (!e->symbolShape.Record() || (k != kCgSymbolRectangle && e->flags != pb->flags))
        BuildShapes(e, k, pb->flags);
    CDrawStyleList* styles = pb->drawStyles;
    if (e->foreColour != pb->foreColour) {
        RInk ink;
        if (styles) styles->GetInk(pb->foreColour, &ink);
        // Relies on the order of the kinds: cross, X and star are the last ones and consist of
        // lines only.
        const bool lines = k >= kCgSymbolCross;
        RStyle style = SymbolStyle(styles, pb->foreColour, k == kCgSymbolRectangle,
                                   lines ? int64_t{kSymbolLineAttributes} : -1);
        auto restyle = [&](RShape& shape) {
            shape.SetInk(ink.Record());
            shape.SetStyle(style.Record());
        };
        if (k == kCgSymbolRectangle)
            restyle(e->symbolShape);
        else if (IsOutlineKind(k))
            restyle(e->parts[1]);
        else
            for (int i = 0; i < e->partCount; ++i)
                restyle(e->parts[i]);
        e->foreColour = pb->foreColour;
    }
    if (e->backColour != pb->backColour) {
        if (IsOutlineKind(k)) {
            RShape& inner = e->parts[0];
            if (!styles || styles->IsTransparent(pb->backColour)) {
                // A see-through inside shows what lies behind it, or white without a background.
                if (pb->backgroundInk.Record()) {
                    inner.SetFill(kFillClosedFrame);
                    inner.SetInk(nullptr);
                } else {
                    inner.SetFill(kFillPaintOutline);
                    inner.SetInk(kWhiteInk.Record());
                }
                inner.SetStyle(nullptr);
            } else {
                RInk ink;
                styles->GetInk(pb->backColour, &ink);
                inner.SetInk(ink.Record());
                inner.SetStyle(SymbolStyle(styles, pb->backColour, true, -1).Record());
                // Needed because a see-through colour drawn before may have left this part with a
                // frame fill.
                inner.SetFill(kFillPaintOutline);
            }
        }
        // Recorded for kinds that do not use the back colour too; otherwise DrawCached would find
        // a difference at every drawing.
        e->backColour = pb->backColour;
    }
    e->backgroundShape.SetInk(pb->backgroundInk.Record());
    e->flags = pb->flags;
}

// Expects room in the cache for k, pb->kind equal to k and the flags cut down to the size bits, as
// both callers arrange. The entry pointer stays good across Make2DShape, since the cache already
// reaches k and does not grow there.
void TGSymbol::DrawCached(TGSymbolPB* pb, int16_t k, bool hilite) {
    TSymbolCacheEntry* e = &shapeCache[static_cast<size_t>(k)];
    if (e->backColour != pb->backColour || e->foreColour != pb->foreColour ||
        e->flags != pb->flags || !e->symbolShape.Record() ||
        e->backgroundShape.GetInk().Record() != pb->backgroundInk.Record())
        Make2DShape(pb);
    // A symbol in a hilite pass is not painted: the highlighter takes the chart's own parts.
    if (hilite || !pb->focus) return;
    // The background blanks what lies under the symbol, such as the series' line. It is left out
    // for the rectangle, without a background ink and in a 3D chart.
    if (k != kCgSymbolRectangle && pb->backgroundInk.Record() &&
        (!pb->chartFocus || !pb->chartFocus->Is3D())) {
        MoveShapeTo(e->backgroundShape, pb->position);
        pb->focus->DrawShape(e->backgroundShape);
    }
    MoveShapeTo(e->symbolShape, pb->position);
    pb->focus->DrawShape(e->symbolShape);
}

// Changes the block: the kind becomes the one drawn and only the size bits of the flags remain.
// The cut keeps plane or backdrop bits from counting as a new size when the entry's flags are
// compared.
bool TGSymbol::Draw2DSymbol(TGSymbolPB* pb) {
    if (!pb) return true;
    const int16_t k = CgSymbolKindDrawn(pb->kind);
    if (k < 0) return true;
    SymbolNumCheck(k);
    pb->kind = k;
    pb->flags &= kCgSymSizeBits;
    DrawCached(pb, k, false);
    return true;
}

bool TGSymbol::Draw2DLegendSymbol(TGSymbolPB* pb, bool plainStyle) {
    if (!pb || !pb->focus) return true;
    // Kept because the flags in the block are cut to the size bits before the symbol is drawn,
    // while the highlight and no-line bits are still needed after that.
    const uint16_t given = pb->flags;
    // Only kind 0 itself gets the box of the legend entry's size. The default kind turns into 0
    // further down and is drawn from the cache as the small rectangle, after the line if there is
    // one.
    if (pb->kind == kCgSymbolRectangle) {
        TRect box(pb->position.x - pb->legendHalfSize.x, pb->position.y - pb->legendHalfSize.y,
                  pb->position.x + pb->legendHalfSize.x, pb->position.y + pb->legendHalfSize.y);
        RShape shape(kShapeRect, &box, kShapeCopy);
        if (given & kCgSymHilite) return true;
        if (!pb->drawStyles) return true;
        if (plainStyle) {
            pb->drawStyles->Draw(pb->foreColour, shape, kFillPaint, pb->focus);
        } else {
            // The chart's other modes paint their legend boxes in opaque ink, as their figures.
            TDrawStyleModification mod;
            mod.kind = kModifyBrightness;
            mod.factor = kModifyUnit;
            mod.off.push_back(kDrawPropOpacity);
            pb->drawStyles->Draw(pb->foreColour, shape, kFillPaint, pb->focus, &mod);
        }
        return true;
    }
    int16_t k = CgSymbolKindDrawn(pb->kind);
    if (!(given & kCgSymNoLine) && pb->drawStyles) {
        // The line is horizontal, so only a new half width changes it: 10 points give a line from
        // -10 to 10 around the entry's centre.
        if (pb->legendHalfSize.x != legendHalfWidth) {
            legendHalfWidth = pb->legendHalfSize.x;
            legendHalfHeight = pb->legendHalfSize.y;
            TLine l{-legendHalfWidth, 0, legendHalfWidth, 0};
            legendLine.SetLine(&l, kShapeCopy);
        }
        if (pb->foreColour != legendForeColour) {
            RInk ink;
            pb->drawStyles->GetInk(pb->foreColour, &ink);
            legendLine.SetInk(ink.Record());
            // Keeps the dash, unlike the symbol outlines, so the legend shows the series' dash
            // pattern.
            legendLine.SetStyle(SymbolStyle(pb->drawStyles, pb->foreColour, true, 0).Record());
            legendForeColour = pb->foreColour;
        }
        legendLine.SetFill(kFillOpenFrame);
        MoveShapeTo(legendLine, pb->position);
        // The line is drawn before the symbol, which therefore lies on top of it.
        if (!(given & kCgSymHilite)) pb->focus->DrawShape(legendLine);
    }
    if (k == kCgSymbolLineOnly || k < 0) return true;
    SymbolNumCheck(k);
    pb->kind = k;
    pb->flags &= kCgSymSizeBits;
    DrawCached(pb, k, (given & kCgSymHilite) != 0);
    return true;
}

// ---- 3D ----

void TGSymbol::DrawSeriesSymbols(CGFocus* focus, CGSeries* series, uint16_t extraFlags,
                                 const TGVector* points, size_t count) {
    // Leaves before a block is made, so a measuring pass sets no clipping region either.
    if (!focus || !series || !points || count == 0 || focus->InTryState()) return;
    TGSymbolPB pb(focus, series, extraFlags);
    struct TUnclip {
        CGFocus* focus;
        bool set;
        ~TUnclip() {
            if (set) focus->UnSetClippingRegion();
        }
    } unclip{focus, pb.clipping};
    // Each point is copied here because the block holds a pointer to a changeable vector, while
    // the caller's points are constant. The block keeps pointing at this one variable through the
    // whole loop.
    TGVector at;
    pb.position3D = &at;
    for (size_t i = 0; i < count; ++i) {
        at = points[i];
        DrawSymbol(&pb);
    }
}

bool TGSymbol::DrawSymbol(TGSymbolPB* pb) {
    if (!pb) return true;
    const int16_t k0 = pb->kind == kCgSymbolDefault ? kCgSymbolRectangle : pb->kind;
    if (k0 >= 0) SymbolNumCheck(k0);
    CGFocus* f = pb->chartFocus;
    // Everything that is not 3D geometry goes the flat way, and the rectangle always does.
    // Draw2DSymbol then strips the 3D bit from the block, which does no harm to the following
    // points of a series: they would have gone the flat way as well.
    if (!f || !f->Is3D() || !(pb->flags & kCgSym3D) || k0 == kCgSymbolRectangle) {
        if (f && pb->position3D) {
            // The projection gets a copy, so the block's 3D point is out of its reach; the result
            // lands in the block's 2D position.
            TGVector v = *pb->position3D;
            f->TransAllDot(&pb->position, &v);
        }
        return Draw2DSymbol(pb);
    }
    if (!pb->position3D || !pb->size3D) return true;
    bool result = true;
    f->SetFlagBits(0xFFFF, false);
    f->SetFlagBits(static_cast<uint16_t>((f->Flags() & kFlags3DKeep) | kFlags3DOn), true);
    // Restores box clipping however the drawing ends.
    struct TRestore {
        CGFocus* f;
        uint16_t before;
        ~TRestore() {
            const uint16_t after =
                static_cast<uint16_t>((before & kFlags3DAfterKeep) | kFlags3DAfter);
            f->SetFlagBits(0xFFFF, false);
            f->SetFlagBits(after, true);
        }
    } restore{f, f->Flags()};
    const int16_t k = CgSymbolKindDrawn(k0);
    // Turns 16.16 points into a plain number: 3 << 16 becomes 3.0.
    if (!(pb->flags & kCgSymKeepSize)) *pb->size3D = CgSymbolHalfSize(pb->flags) / 65536.0;
    CGView3DParam* params = f->ViewParam();
    // A missing or zero scale counts as 1, which keeps the division defined. A half size of 3.0
    // with an x scale of 1.5 becomes 2.0.
    const double scale = params && params->XScale() != 0 ? params->XScale() : 1.0;
    *pb->size3D /= scale;
    if (pb->flags & kCgSymBackdrop) {
        // The backdrop reaches twice as far as the symbol and lies flat in the x-z plane at the
        // point's height, whatever plane the symbol itself uses. It is drawn first so that the
        // symbol comes after it.
        const double e = 2 * *pb->size3D;
        TGVector c = *pb->position3D;
        if (pb->flags & kCgSymBackdropSquare) {
            TGVector p1{c.x - e, c.y, c.z - e}, p2{c.x - e, c.y, c.z + e},
                p3{c.x + e, c.y, c.z + e}, p4{c.x + e, c.y, c.z - e};
            CFixedList* list = f->Start3DPoly(&p1);
            TSafeObjPtr held(list);
            f->Add3DPolyPoint(list, &p2);
            f->Add3DPolyPoint(list, &p3);
            f->Add3DPolyPoint(list, &p4);
            result = f->End3DPoly(list, pb->foreColour, kDraw3DFill);
        }
        if (pb->flags & kCgSymBackdropDisc)
            result = f->Draw3DCirclePart(pb->foreColour, &c, e, 0.0, 360.0, kDraw3DDisc);
        // A backdrop that reports failure ends the drawing here, without the symbol.
        if (!result) return false;
    }
    switch (k) {
    case kCgSymbolCircle:
        DrawSymbolCircle(pb);
        break;
    case kCgSymbolFilledCircle:
        DrawSymbolFCircle(pb);
        break;
    case kCgSymbolBox:
        DrawSymbolBox(pb);
        break;
    case kCgSymbolFilledBox:
        DrawSymbolFBox(pb);
        break;
    case kCgSymbolDiamond:
        DrawSymbolDiamond(pb);
        break;
    case kCgSymbolFilledDiamond:
        DrawSymbolFDiamond(pb);
        break;
    case kCgSymbolCross:
        DrawSymbolCross(pb);
        break;
    case kCgSymbolX:
        DrawSymbolX(pb);
        break;
    case kCgSymbolStar:
        DrawSymbolStar(pb);
        break;
    default:
        break;
    }
    return result;
}

// The points go round the figure in order, so 0 and 2 are opposite corners, as are 1 and 3;
// Draw3DLines depends on this. With size 2 around (10, 5, 0) in the x-y plane, the square is
// (8,3), (8,7), (12,7), (12,3) and the diamond (8,5), (10,7), (12,5), (10,3), all at z = 0.
bool TGSymbol::PlanePoints(TGSymbolPB* pb, bool diamond, TGVector out[4]) const {
    const double a = *pb->size3D;
    const TGVector& c = *pb->position3D;
    static constexpr double kSquare[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    static constexpr double kDiamond[4][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
    const auto& uv = diamond ? kDiamond : kSquare;
    const uint16_t plane = pb->flags & kCgSymPlaneBits;
    for (int i = 0; i < 4; ++i) {
        const double u = uv[i][0] * a, v = uv[i][1] * a;
        switch (plane) {
        case kCgSymPlaneXY:
            out[i] = TGVector{c.x + u, c.y + v, c.z};
            break;
        case kCgSymPlaneXZ:
            out[i] = TGVector{c.x + u, c.y, c.z + v};
            break;
        case kCgSymPlaneYZ:
            out[i] = TGVector{c.x, c.y + u, c.z + v};
            break;
        default:
            // Reached when no plane bit or more than one is set. That shows at the first point, so
            // out is still untouched, and the callers draw nothing.
            return false;
        }
    }
    return true;
}

void TGSymbol::Draw3DOutline(TGSymbolPB* pb, bool diamond) {
    CGFocus* f = pb->chartFocus;
    // The frame takes its colour from the focus's line colour, so this comes before the polygon is
    // ended; the back colour passed there fills the inside.
    f->SetLineColor(pb->foreColour);
    TGVector p[4];
    if (!PlanePoints(pb, diamond, p)) return;
    CFixedList* list = f->Start3DPoly(&p[0]);
    TSafeObjPtr held(list);
    for (int i = 1; i < 4; ++i)
        f->Add3DPolyPoint(list, &p[i]);
    f->End3DPoly(list, pb->backColour, kDraw3DOutline);
}

void TGSymbol::Draw3DFilled(TGSymbolPB* pb, bool diamond) {
    CGFocus* f = pb->chartFocus;
    f->SetLineColor(pb->foreColour);
    TGVector p[4];
    if (!PlanePoints(pb, diamond, p)) return;
    // Line colour and fill are both the fore colour, so the edges do not stand out from the faces
    // by a colour of their own.
    f->Draw3DBox(pb->foreColour, kDraw3DBox, p[0], p[1], p[2], p[3], kBoxFlagsSymbol, nullptr);
}

// The cross joins opposite diamond points and the diagonals join opposite square corners. With
// size 2 a cross arm reaches 2 from the centre and a diagonal about 2.83, so the star's slanted
// arms are the longer ones, as in its flat form.
void TGSymbol::Draw3DLines(TGSymbolPB* pb, bool cross, bool diagonals) {
    CGFocus* f = pb->chartFocus;
    f->SetLineColor(pb->foreColour);
    if (cross) {
        TGVector d[4];
        if (!PlanePoints(pb, true, d)) return;
        f->Draw3DLine(d[0], d[2]);
        f->Draw3DLine(d[1], d[3]);
    }
    if (diagonals) {
        TGVector s[4];
        if (!PlanePoints(pb, false, s)) return;
        f->Draw3DLine(s[0], s[2]);
        f->Draw3DLine(s[1], s[3]);
    }
}

void TGSymbol::DrawSymbolBox(TGSymbolPB* pb) {
    Draw3DOutline(pb, false);
}
void TGSymbol::DrawSymbolDiamond(TGSymbolPB* pb) {
    Draw3DOutline(pb, true);
}
void TGSymbol::DrawSymbolFBox(TGSymbolPB* pb) {
    Draw3DFilled(pb, false);
}
void TGSymbol::DrawSymbolFDiamond(TGSymbolPB* pb) {
    Draw3DFilled(pb, true);
}

void TGSymbol::Draw3DCircle(TGSymbolPB* pb, bool filled) {
    CGFocus* f = pb->chartFocus;
    f->SetLineColor(pb->foreColour);
    TGVector p[4];
    if (!PlanePoints(pb, false, p)) return;
    // The corners of the box's square serve as the points of one quadratic curve, so the circle
    // shares plane, centre and size with the box.
    CFixedList* list = f->Start3DQuadratic(&p[0], false);
    TSafeObjPtr held(list);
    for (int i = 1; i < 4; ++i)
        f->Add3DQuadraticPoint(list, &p[i], false);
    f->End3DQuadratic(list, filled ? pb->foreColour : pb->backColour,
                      filled ? kDraw3DFill : kDraw3DOutline);
}

void TGSymbol::DrawSymbolCircle(TGSymbolPB* pb) {
    Draw3DCircle(pb, false);
}

void TGSymbol::DrawSymbolFCircle(TGSymbolPB* pb) {
    Draw3DCircle(pb, true);
}

void TGSymbol::DrawSymbolCross(TGSymbolPB* pb) {
    Draw3DLines(pb, true, false);
}
void TGSymbol::DrawSymbolX(TGSymbolPB* pb) {
    Draw3DLines(pb, false, true);
}
void TGSymbol::DrawSymbolStar(TGSymbolPB* pb) {
    Draw3DLines(pb, true, true);
}

// ---- highlight symbols ----

namespace {

TRect HiliteSquare(const TPoint& at, const TPoint& half) {
    return TRect(at.x - half.x, at.y - half.y, at.x + half.x, at.y + half.y);
}

// The caller owns the interface returned and must release it; the result is never null, since a
// focus without one throws.
Sorvex::IDisplayFocus* DisplayOf(IFocus* focus) {
    auto* display =
        static_cast<Sorvex::IDisplayFocus*>(focus->AcquireInterface(Sorvex::kIID_IDisplayFocus));
    if (!display) ThrowError(kStatusMissing);
    return display;
}

} // namespace

void TGSymbol::DrawHiliteSymbol(IFocus* focus, const TPoint& at, uint8_t mode) {
    // The top bit of the mode is ignored: 0x84 counts as 4, dimmed.
    const uint8_t m = mode & kCgHiliteModeMask;
    if (!focus || (m != kCgHiliteDimmed && m != kCgHiliteOpaque && m != kCgHiliteOpaqueToo)) return;
    TRect box = HiliteSquare(at, hiliteHalfSize);
    RShape square(kShapeRect, &box, kShapeCopy);
    square.SetFill(kFillPaint);
    square.SetInk(kBlackInk.Record());
    if (m != kCgHiliteDimmed) {
        focus->DrawShape(square);
        return;
    }
    focus->BeginLayer(kCgHiliteDimmedOpacity, RShape());
    try {
        focus->DrawShape(square);
    } catch (...) {
        // The layer has to be closed on this way out too, or whatever is drawn next would still
        // land in it.
        focus->EndLayer();
        throw;
    }
    focus->EndLayer();
}

// Moves each end away from the other by one half size, so the squares touch the ends from outside.
// For a = (10,10) and b = (10,50) with a half size of 3, dx = 0 is less than dy = 40 and s is -3,
// giving (10,7) and (10,53). Ends that coincide, or a slope of exactly 45 degrees, go the sideways
// way.
void TGSymbol::OutsidePoints(const TPoint& a, const TPoint& b, TPoint* p, TPoint* q) const {
    const Fixed w = hiliteHalfSize.x, h = hiliteHalfSize.y;
    // The differences are taken in 64 bits, since two coordinates far apart can differ by more
    // than 32 bits hold.
    const int64_t dx = std::llabs(int64_t(a.x) - b.x), dy = std::llabs(int64_t(a.y) - b.y);
    if (dx < dy) {
        const Fixed s = b.y < a.y ? h : -h;
        *p = TPoint(a.x, a.y + s);
        *q = TPoint(b.x, b.y - s);
    } else {
        const Fixed s = b.x < a.x ? w : -w;
        *p = TPoint(a.x + s, a.y);
        *q = TPoint(b.x - s, b.y);
    }
}

void TGSymbol::DrawHiliteSymbolsOutside(IFocus* focus, const TPoint& a, const TPoint& b,
                                        uint8_t mode) {
    TPoint p, q;
    OutsidePoints(a, b, &p, &q);
    DrawHiliteSymbol(focus, p, mode);
    DrawHiliteSymbol(focus, q, mode);
}

void TGSymbol::InvalidateHiliteSymbol(IFocus* focus, const TPoint& at) {
    if (!focus) return;
    Sorvex::IDisplayFocus* display = DisplayOf(focus);
    // Covers the same square that DrawHiliteSymbol fills, so a change to the size must reach both;
    // they share hiliteHalfSize for that.
    display->InvalidateRect(HiliteSquare(at, hiliteHalfSize));
    display->Release();
}

void TGSymbol::InvalidateHiliteSymbolsOutside(IFocus* focus, const TPoint& a, const TPoint& b) {
    TPoint p, q;
    // Uses the same points as DrawHiliteSymbolsOutside, so for equal ends the area redrawn matches
    // the squares drawn.
    OutsidePoints(a, b, &p, &q);
    InvalidateHiliteSymbol(focus, p);
    InvalidateHiliteSymbol(focus, q);
}
