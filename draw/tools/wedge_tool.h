// CWedgeDTool: the tool of wedges, slices of an oval bounded by an arc and the two radii to its
// ends, filled and bordered like every closed object. A wedge keeps the arc's TArc (with the
// pie flag set) after the area record; its extent, handles and changes of bounds follow the arc
// tool's geometry.
#pragma once

#include "draw/tools/arc_tool.h"
#include "draw/tools/rect_tool.h"

// The record: the area record, then the TArc (rectangle, angles, pie flag) and a padding byte.
constexpr uint32_t kWedgeArcOffset = kAreaRecordBytes;
constexpr uint32_t kWedgeRecordBytes = 68;

class CWedgeDTool final : public CRectDefDTool {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CWedgeDTool();

    // The border and the oval's rectangle, then the two angles and the pie flag.
    void EleConv(TVListEleConvPB* pb) override;
    // The quarter wedge from 12 to 3 o'clock of the oval (10, 10, 110, 110); a value is ignored.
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
    TRect Extend(CDrawContents* contents, int32_t index) override;
    void Extend2DefRect(CDrawContents* contents, int32_t index, TRect* rect) override;
    TRect InvalidationRect(CDrawContents* contents, int32_t index, THandle* handle,
                           int16_t kind) override;
    void Recalc(CDrawContents* contents, int32_t index, bool quiet) override;
    void PostSetBounds(CDrawContents* contents, int32_t index, const TRect& scale,
                       int32_t handle) override;
    RShape GetShape(CDrawContents* contents, int32_t index, int32_t kind, uint16_t sides) override;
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

private:
    TSMatrix MappingOf(CDrawContents* contents, THandle* handle, const TArc& arc);
    TArc ArcOf(CDrawContents* contents, int32_t index);
};
