// CRRectDTool: the tool of rounded rectangles, rectangles whose corners are quarters of an
// ellipse of a corner width and height kept after the defining rectangle. A ninth handle
// outside the lower right corner drags the corner sizes.
#pragma once

#include "draw/tools/arc_tool.h"
#include "draw/tools/rect_tool.h"

// The record: the rectangle-defined record, then the corner width and height (a TRoundRect
// from the defining rectangle on).
constexpr uint32_t kRRectRecordBytes = kRectDefRecordBytes + 8;
constexpr uint32_t kPropCornerWidth = 0x014E982A;
constexpr uint32_t kPropCornerHeight = 0x014E981A;
// The corner handle lies this far right of and below the defining rectangle.
constexpr Fixed kCornerHandleDistance = 0xA0000;

class CRRectDTool final : public CRectDefDTool {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CRRectDTool();

    // The border and the defining rectangle, then the two corner sizes.
    void EleConv(TVListEleConvPB* pb) override;
    // The defining rectangle from the value, corners 20.0 or the document's.
    int32_t Create(CDrawContents* contents, int32_t index, const TValue* value,
                   const TValue* parameters) override;
    int32_t Convert(CDrawContents* contents, int32_t index, uint32_t size, CDrawTool* other,
                    uint32_t fromClass, uint32_t toClass, bool own) override;
    void Draw(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size, IFocus* focus,
              uint16_t level, bool hitTest) override;
    void DrawHilite(const TDrawHilitePB2& pb) override;
    void ChangeHilite(const TChangeHilitePB& pb) override;
    void HitCursor(TSingleObjHitData* hit, TViewHitTest* test, CDrawContents* contents,
                   THandle* handle, bool flag) override;
    bool HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents, int32_t index,
                 THandle* handle, uint32_t size, TSingleObjHitData* hit, IFocus* focus,
                 bool flag) override;
    TRect InvalidationRect(CDrawContents* contents, int32_t index, THandle* handle,
                           int16_t kind) override;
    void Recalc(CDrawContents* contents, int32_t index, bool quiet) override;
    RShape GetShape(CDrawContents* contents, int32_t index, int32_t kind, uint16_t sides) override;
    int32_t MouseCreate(CDrawContents* contents, IFocus* focus, CDrawSelection* selection,
                        uint8_t buttons, const TPoint& point, uint32_t time, bool centred,
                        const TValue* parameters) override;
    // Drags the corner sizes by the corner handle and posts the object's new sizes to the
    // drawing.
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

    static TRoundRect RoundRectOf(THandle* handle);
    // The corner sizes a new rounded rectangle takes: 20.0, or the document's.
    static void DefaultCorners(CDrawContents* contents, Fixed* width, Fixed* height);
    // The corner sizes after the corner handle was dragged by (dx, dy), on a rectangle of
    // w by h; with the constraint both are equal, at most the shorter side.
    static void DraggedCorners(Fixed w, Fixed h, Fixed cw0, Fixed ch0, Fixed dx, Fixed dy,
                               bool constrain, Fixed* cw, Fixed* ch);

private:
    TPoint CornerHandle(CDrawContents* contents, THandle* handle, bool mapped);
};
