// CLineDTool: the tool of straight lines, a segment between two points drawn with the object's
// line style (the draw style of the common record). Its record keeps the start and the end
// point after the common record.
#pragma once

#include "draw/drawings/draw_tool.h"

constexpr uint32_t kCLineDToolClassTag = 0x014EC842;
// The line record: the common record, the start point, the end point (16.16).
constexpr uint32_t kLineStartOffset = 40;
constexpr uint32_t kLineEndOffset = 48;
constexpr uint32_t kLineRecordBytes = 56;
// The line's own flags: arrow heads at the start and at the end, a line made by conversion.
constexpr uint32_t kLineArrowFlags = 0x3;
constexpr uint32_t kLineConverted = 0x4;
// The end points as properties.
constexpr uint32_t kPropLineStart = 0x014EC81A;
constexpr uint32_t kPropLineEnd = 0x014EC82A;

class CLineDTool final : public CDrawTool {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CLineDTool();

    // The four coordinates in the stream's byte order.
    void EleConv(TVListEleConvPB* pb) override;
    // A line from the value's left-top to its right-bottom corner (not normalised), else from
    // (50, 50) to (100, 100), in the drawing's default line style.
    int32_t Create(CDrawContents* contents, int32_t index, const TValue* value,
                   const TValue* parameters) override;
    // The segment in the line style; nothing without a style.
    void Draw(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size, IFocus* focus,
              uint16_t level, bool hitTest) override;
    // The rectangle the two points span, normalised.
    TRect Extend(CDrawContents* contents, int32_t index) override;
    // The bounds: the extent (mapped about the midpoint when the line has its own matrix)
    // grown by the stroke's reach outside the line.
    void Recalc(CDrawContents* contents, int32_t index, bool quiet) override;
    void Move(CDrawContents* contents, int32_t index, const TPoint& offset) override;
    // The end points, the arrow heads and the line style; the rest as every object has them.
    int32_t GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, TValue* out, int16_t element, bool flag) override;
    int32_t SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, const TValue* value, int16_t element,
                           uint16_t flags) override;
    bool KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements) override;
    // Drags out a line from the mouse-down point; the constrain key keeps it to the steps of
    // the line constraint, the from-centre argument mirrors it through the start.
    int32_t MouseCreate(CDrawContents* contents, IFocus* focus, CDrawSelection* selection,
                        uint8_t buttons, const TPoint& point, uint32_t time, bool centred,
                        const TValue* parameters) override;

    // The two points (not a Bezier list); a line can always be joined.
    TPoint* GetPointList(CDrawContents* contents, int32_t index, int32_t* count, bool* cubic,
                         bool forJoining) override;
    // Its handles are its two end points (1 at the start, 0 at the end) and, at the higher
    // levels, the midpoint (4).
    void DrawHilite(const TDrawHilitePB2& pb) override;
    void ChangeHilite(const TChangeHilitePB& pb) override;
    // Handles: the start (part 3, number 0), the end (number 1), the midpoint (part 4, number
    // 2); the body: the stroke, by drawing.
    bool HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents, int32_t index,
                 THandle* handle, uint32_t size, TSingleObjHitData* hit, IFocus* focus,
                 bool editing) override;
    // The corner of the extent at which the end point of the handle lies.
    int32_t Handle2BoundsPoint(CDrawContents* contents, int32_t index, int32_t handle) override;
    // Drags end point 0 or 1: the keep-direction key keeps the line's direction, a point on
    // another line's or open curve's end snaps to it (a circle marks it), and released there
    // with the join key the two are joined (the join message comes back in `message`). The
    // scale holds the old and the new width and height of the two points.
    int32_t MouseGrower(CDrawContents* contents, int32_t index, CDCoordCommand* coords,
                        IFocus* focus, THandle* handle, uint32_t size, const THitData& hit,
                        const TPoint& where, uint32_t time, uint8_t modifiers, TRect* scale,
                        uint8_t buttons, TMessage** message) override;
    // Moves the handle's end point by the scale about the other one (posted, for undo).
    void PostResize(CDrawContents* contents, int32_t index, const TRect& scale,
                    int32_t handle) override;

    static TPoint StartOf(THandle* handle);
    static TPoint EndOf(THandle* handle);
    static void PutPoints(THandle* handle, const TPoint& start, const TPoint& end);
};
