// CArcDTool: the tool of arcs, a part of an oval's outline from a start angle through a signed
// arc angle, drawn with the object's line style and an arrow head at either end. An arc is
// kept as its oval's rectangle and the two angles (a TArc); what the user sees and resizes is
// its extent, the part of the oval's rectangle the arc occupies. The wedge keeps the same TArc
// and shares the geometry held here as static members, and the angle-handle drag.
#pragma once

#include "draw/drawings/draw_object_tags.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/mouse_feedback.h"
#include "graphics/shapes/shape.h"
#include "graphics/values/style.h"
#include "graphics/values/transform.h"
#include "ui/views/view_overlay_interfaces.h"

#include <cstdint>

class CDrawView;

constexpr uint32_t kCArcDToolClassTag = 0x014EA042;
constexpr uint32_t kCRRectDToolClassTag = 0x014E9842;
constexpr uint32_t kCWedgeDToolClassTag = 0x014F8842;
// The arc record: the common record, the oval rectangle, the start and arc angles, the pie
// flag and a byte kept as it is.
constexpr uint32_t kArcOffset = 40;
constexpr uint32_t kArcRecordBytes = 66;
// The stored bytes of a TArc: rectangle, two angles, the pie flag.
constexpr uint32_t kArcStoredBytes = 25;
// Angles: a turn, and the properties of the two angles.
constexpr int32_t kArcTurn = 0x10000;
constexpr int32_t kArcHalfTurn = 0x8000;
// The arrow mode of lines and arcs, and its four values.
constexpr uint32_t kPropArrowMode = 0x014E80CA;
constexpr uint32_t kArrowNone = 0x61726E6F;  // 'arno'
constexpr uint32_t kArrowStart = 0x61727374; // 'arst'
constexpr uint32_t kArrowEnd = 0x6172656E;   // 'aren'
constexpr uint32_t kArrowBoth = 0x6172626F;  // 'arbo'
// The arrow-head properties of lines and arcs: the answer for the tag from the object's flags
// (false for any other tag), and the flags that setting it gives (false for any other tag).
bool AnswerArrowProperty(uint32_t objectFlags, uint32_t tag, TValue* out);
bool ChangeArrowFlags(uint32_t tag, const TValue* value, uint32_t* flags);
// The hit part of an angle handle (number 0 start, 1 end) and of a rounded corner's handle.
constexpr int16_t kHitPartAngle = 8;
constexpr int16_t kHitPartCorner = 7;
// The cursor over a tool's own handle while an edit is dragged.
constexpr uint32_t kCursorEditDrag = 0x014F6057;
// The drawing module's handle marks of the angle handles and the rounded corner.
constexpr int kMarkStartAngle = 1;
constexpr int kMarkEndAngle = 3;
constexpr int kMarkCorner = 3;

// The TArc of a record at `offset` (the pie flag is the record's one byte) and its writing.
TArc ArcAt(THandle* handle, uint32_t offset);
void PutArcAt(THandle* handle, uint32_t offset, const TArc& arc);
// The end angle of an arc, within one turn.
int32_t ArcEndAngle(const TArc& arc);

// The overlay of an arc, wedge or rounded rectangle being dragged out or edited: its shape in
// 50 % grey with the object's line width and mapping, an optional radius line from the
// oval's centre to the dragged angle, and the label. It lives as long as its references.
class XShapeDToolMouseFeedback final : public Sorvex::IViewOverlayEvents {
public:
    // `fill` is the shape's fill mode; a line width of kNoLineWidth leaves the style alone and
    // 0 gives a one-pixel line; `mapping` may be null.
    XShapeDToolMouseFeedback(IFocus* focus, const RShape& shape, int16_t fill, bool radius,
                             const TSMatrix* mapping, Fixed lineWidth);
    XShapeDToolMouseFeedback(const XShapeDToolMouseFeedback&) = delete;
    XShapeDToolMouseFeedback& operator=(const XShapeDToolMouseFeedback&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++references; }
    int32_t Release() override;
    void DrawOverlay(IFocus* focus) override;
    IFocus* AcquireOverlayFocus() override;

    void SetArc(const TArc& arc);
    void SetRoundRect(const TRoundRect& rect);
    void SetLine(const TPoint& from, const TPoint& to);
    // The radius line to the point of the oval at the angle.
    void SetRadius(const TRect& oval, int32_t angle);
    TTextFeedback& Label() { return label; }
    const RShape& Shape() const { return shape; }
    // A small circle at the point (view coordinates), where a dragged end meets another.
    void ShowMarker(const TPoint& at);
    void HideMarker() { markerShown = false; }
    bool MarkerShown() const { return markerShown; }

private:
    ~XShapeDToolMouseFeedback();
    void Prepare(RShape& s, int16_t fill);

    int32_t references = 1;
    IFocus* focus; // counted
    TTextFeedback label;
    RShape shape;
    RShape radiusLine;
    bool radius;
    RStyle style;
    RTransform transform;
    RShape marker;
    bool markerShown = false;
};

using XArcDToolMouseFeedback = XShapeDToolMouseFeedback;
using XWedgeDToolMouseFeedback = XShapeDToolMouseFeedback;
using XRoundRectDToolMouseFeedback = XShapeDToolMouseFeedback;
using XLineDToolMouseFeedback = XShapeDToolMouseFeedback;

class CArcDTool final : public CDrawTool {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CArcDTool();

    // The rectangle and the angles in the stream's byte order, the pie flag as it is.
    void EleConv(TVListEleConvPB* pb) override;
    // A quarter from 12 to 3 o'clock of the oval (10, 10, 110, 110) in the default line style.
    int32_t Create(CDrawContents* contents, int32_t index, const TValue* value,
                   const TValue* parameters) override;
    int32_t Convert(CDrawContents* contents, int32_t index, uint32_t size, CDrawTool* other,
                    uint32_t fromClass, uint32_t toClass, bool own) override;
    void Draw(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size, IFocus* focus,
              uint16_t level, bool hitTest) override;
    void DrawHilite(const TDrawHilitePB2& pb) override;
    void ChangeHilite(const TChangeHilitePB& pb) override;
    void HitHilite(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                   int32_t kind, IFocus* focus, int16_t level) override;
    void HitCursor(TSingleObjHitData* hit, TViewHitTest* test, CDrawContents* contents,
                   THandle* handle, bool flag) override;
    bool HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents, int32_t index,
                 THandle* handle, uint32_t size, TSingleObjHitData* hit, IFocus* focus,
                 bool flag) override;
    TRect Extend(CDrawContents* contents, int32_t index) override;
    void Extend2DefRect(CDrawContents* contents, int32_t index, TRect* rect) override;
    TRect InvalidationRect(CDrawContents* contents, int32_t index, THandle* handle,
                           int16_t kind) override;
    void Recalc(CDrawContents* contents, int32_t index, bool quiet) override;
    void Move(CDrawContents* contents, int32_t index, const TPoint& offset) override;
    void PostSetBounds(CDrawContents* contents, int32_t index, const TRect& scale,
                       int32_t handle) override;
    RShape GetShape(CDrawContents* contents, int32_t index, int32_t kind, uint16_t sides) override;
    int32_t SetAnchorMover(CDrawContents* contents, const THitData& hit, TPoint* anchor,
                           TPoint* mover, int32_t flags) override;
    int32_t MouseCreate(CDrawContents* contents, IFocus* focus, CDrawSelection* selection,
                        uint8_t buttons, const TPoint& point, uint32_t time, bool centred,
                        const TValue* parameters) override;
    int32_t MouseEditor(CDrawContents* contents, CDrawSelection* selection, int32_t index,
                        IFocus* focus, THandle* handle, uint32_t size, const TSingleObjHitData& hit,
                        TViewHitTest* test, uint8_t buttons, uint32_t time) override;
    int32_t GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, TValue* out, int16_t element, bool flag) override;
    int32_t SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, const TValue* value, int16_t element,
                           uint16_t flags) override;
    bool KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements) override;
    void GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                          TCDSelPropCache* cache) override;

    // ---- the geometry arcs and wedges share ----
    // The angle within one turn, its sign kept.
    static int32_t NormalizeTurn(int32_t angle);
    // The part of the oval's rectangle the arc occupies.
    static TRect ComputeExtend(const TArc& arc);
    // Moves the oval so that the extent's edge `tag` (left, top, right, bottom) takes the value
    // (a change by it when relative); the rectangle is normalised.
    static void ChangeDefRect(uint32_t tag, int32_t value, TRect* defRect, const TRect* extent,
                              bool relative);
    // Applies a geometric property (the extent's edges, width and height, the oval rectangle)
    // or an angle to the arc: -1 for another tag, 0 when nothing changed, 1 after a change.
    static int32_t ChangeArc(uint32_t tag, const TValue* value, bool relative, TArc* arc);
    // Stores a changed arc of the object's record at `offset`: its reflow, recalculation and
    // answer, as every geometric change has them.
    static int32_t StoreChangedArc(CDrawTool* tool, CDrawContents* contents, int32_t index,
                                   THandle* handle, uint32_t offset, const TArc& arc);
    // The oval whose arc, of the same angles, has `extent` as its extent, from the old extent
    // and oval: an axis on which the extent covered the oval follows it; on the other the
    // extent stays the half of the oval on the side where it touched the oval's edge.
    static TRect OvalOfExtent(const TRect& extent, const TRect& oldExtent, const TRect& oldOval);
    // Places an arrow head of length L at an end of the arc and shortens the arc by it; without
    // room (the head as long as half the oval there) the base is the tip and the arc stays.
    static void CalcArrow(TArc* arc, TPoint* tip, TPoint* base, int32_t length, bool atStart);
    // The point of the oval at the angle, and the angle of a point about the oval's centre
    // (both counted from 12 o'clock clockwise).
    static TPoint PointAtAngle(const TRect& oval, int32_t angle);
    static int32_t AngleOfPoint(const TRect& oval, const TPoint& point);
    // The quarter arc that a creation drag from `start` to `current` makes over the dragged
    // rectangle R: its extent is R.
    static void QuarterOfDrag(const TRect& r, const TPoint& start, const TPoint& current,
                              TArc* arc);
    // The angle rounded to a multiple of 15 degrees (multiples of 45 degrees exact), its sign
    // kept; a full turn becomes 0.
    static int32_t SnapAngle(int32_t angle);
    // The two angle-handle points of an arc, mapped.
    static void AngleHandles(const TArc& arc, const TSMatrix& mapping, TPoint* start, TPoint* end);
    // Hit test of the angle handles: part 8, number 0 or 1.
    static bool AngleHandlesHitTest(const TArc& arc, const TSMatrix& mapping, const TPoint& where,
                                    CDrawView* view, TSingleObjHitData* hit);
    // The area an arc or wedge of the held record covers with its angle handles, for redrawing;
    // `lineStyle` is its outline's.
    static TRect ArcInvalidationRect(CDrawContents* contents, THandle* handle, const TArc& arc,
                                     int16_t lineStyle);
    // Draws (or invalidates) the angle handles' marks when the level asks for them.
    static void DrawAngleHandles(IFocus* focus, const TArc& arc, const TSMatrix& mapping,
                                 bool invalidate);
    // Drags an angle handle of the arc or wedge at `offset` of the record (number 0 the start,
    // 1 the end) and posts the new angles of the object to the drawing as one undo step: 1
    // after a change, 0 when the mouse did not move. `lineWidth` is the outline's, `pie` the
    // feedback's kind.
    static int32_t TrackAngleHandle(CDrawTool* tool, CDrawContents* contents,
                                    CDrawSelection* selection, int32_t index, IFocus* focus,
                                    THandle* handle, uint32_t offset, Fixed lineWidth,
                                    const TSingleObjHitData& hit, TViewHitTest* test,
                                    uint8_t buttons, uint32_t time);
    // Drags out a quarter arc or wedge of class `classTag` and posts its creation.
    static int32_t CreateQuarter(uint32_t classTag, bool pie, CDrawContents* contents,
                                 IFocus* focus, CDrawSelection* selection, uint8_t buttons,
                                 const TPoint& point, uint32_t time, bool centred,
                                 const TValue* parameters);
    // The master-page refusal of an edit of the selection (0 when it may go on).
    static void RefuseMasterEdit(CDrawContents* contents, CDrawSelection* selection);

private:
    TArc ArcOf(CDrawContents* contents, int32_t index);
    TSMatrix MappingOf(CDrawContents* contents, THandle* handle, const TArc& arc);
};
