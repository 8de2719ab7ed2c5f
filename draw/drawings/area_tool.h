// CAreaDTool: the base of the tools of closed drawing objects (rectangles, ovals, rounded
// rectangles, wedges, text frames, curves, groups). It adds what every closed object has: a
// border line style after the common record, the text-flow flag and four distances kept in
// the drawing's property lists beside the record.
#pragma once

#include "draw/drawings/draw_contents.h" // the inner margins' tags and length types
#include "draw/drawings/draw_tool.h"

class RShape;
class TSMatrix;

// The area record: the common record, then the border style index.
constexpr uint32_t kAreaRecordBytes = 42;

// The stored distances: property tags of the drawing's keyed lists and their flag bits.
constexpr uint32_t kPropVerticalStandoff = 0x014E819A;
constexpr uint32_t kPropHorizontalStandoff = 0x014E81DA;
constexpr uint32_t kPropTextFlowsAround = 0x014E80DA;

// The geometric properties of a rectangle.
constexpr uint32_t kPropRectWidth = 0x0146089A;
constexpr uint32_t kPropRectHeight = 0x014608AA;
constexpr uint32_t kPropRectLeft = 0x0146094A;
constexpr uint32_t kPropRectTop = 0x0146095A;
constexpr uint32_t kPropRectRight = 0x0146096A;
constexpr uint32_t kPropRectBottom = 0x0146097A;

// Draw flags of a tool's Draw: the fill, the border, the fill counted even when transparent.
constexpr uint16_t kDrawFlagFill = 0x1;
constexpr uint16_t kDrawFlagBorder = 0x2;
constexpr uint16_t kDrawFlagHitTransparent = 0x1000;
// A relative change, in the set flags of SetObjProperty.
constexpr uint16_t kSetRelative = 0x1;
// The border mode the tools pass to DrawObject.
constexpr int16_t kAreaBorderMode = 2;

constexpr uint32_t kCRectDefDToolClassTag = 0x014EE842;
constexpr uint32_t kCCurveDToolClassTag = 0x014EE042;

// One stored distance: its property tag, flag bit and value type.
struct TAreaDistance {
    uint32_t tag;
    uint32_t flag;
    uint32_t type;
};
// The four, in the order in which they are read, released and merged.
extern const TAreaDistance kAreaDistances[4];
// The distance of the tag, null for another tag.
const TAreaDistance* AreaDistanceOf(uint32_t tag);

class CAreaDTool : public CDrawTool {
public:
    static TClass sClass;
    static void RegisterClass() {} // no objects of its own
    TClass* Class() const override { return &sClass; }

    // Converts the border style index between byte orders.
    void EleConv(TVListEleConvPB* pb) override;
    // The default border and the document's distances; the subclass has sized the record and
    // written its own data first.
    int32_t Create(CDrawContents* contents, int32_t index, const TValue* value,
                   const TValue* parameters) override;
    void HitHilite(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                   int32_t kind, IFocus* focus, int16_t level) override;
    // The bounds without the border's outset.
    TRect PositionRect(CDrawContents* contents, int32_t index) override;
    // The four corners of the position rectangle: left-top, right-bottom, left-bottom,
    // right-top.
    TPoint* ReferencePoints(CDrawContents* contents, int32_t index, int32_t* count) override;
    void Recalc(CDrawContents* contents, int32_t index, bool quiet) override;
    int16_t GetBorderColorIndex(THandle* handle) override;
    int32_t SetAnchorMover(CDrawContents* contents, const THitData& hit, TPoint* anchor,
                           TPoint* mover, int32_t flags) override;
    int32_t GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, TValue* out, int16_t element, bool flag) override;
    int32_t SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, const TValue* value, int16_t element,
                           uint16_t flags) override;
    bool KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements) override;
    // The border style travels with the fill style.
    void Transfer(CDrawContents* contents, int32_t index, CMivoDocument* source,
                  int purpose) override;
    // The base's, the closed-object flag and the four distances.
    void GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                          TCDSelPropCache* cache) override;
    // The border's use besides the fill's; given back, the stored distances go too.
    void UseFree(CDrawContents* contents, const uint8_t* record, uint32_t size, bool use) override;
    void UseFree(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                 bool use) override;

    // Whether the object is too thin for its inside to be hit apart from its border: its
    // extent less the border outsets, scaled by the focus's matrix, is 20.0 or less across.
    virtual bool IsNarrowObject(CDrawContents* contents, int32_t index, THandle* handle,
                                const TSMatrix& focusMatrix);

    // The anchor and mover of the rectangle's handle `number` (0 to 7): answers the directions
    // of the resize (0 both, 1 horizontal, 2 vertical); other numbers set nothing.
    static int32_t RectAnchorMover(const TRect& r, int16_t number, TPoint* anchor, TPoint* mover);
    // Applies one geometric property to the rectangle; answers whether it changed. The result
    // is normalised.
    static bool ChangeRect(uint32_t tag, TRect* rect, const TValue* value, bool relative);
    // Draws the fill and the border of a closed object whose shape (already mapped) is given.
    static void DrawObject(CDrawContents* contents, THandle* handle, IFocus* focus,
                           uint16_t drawFlags, bool hitTest, RShape& shape, int16_t borderMode);
    // The stored distance (0 when absent).
    static Fixed GetDistance(CDrawContents* contents, THandle* handle, const TAreaDistance& d);
    // Sets the axis-aligned flag (0x4) while the object's matrix only moves or scales it, and
    // clears it otherwise.
    static void ApplyAxisRule(CDrawContents* contents, THandle* handle);

protected:
    using CDrawTool::CDrawTool;
};
