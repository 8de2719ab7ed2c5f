// CRectDefDTool: the base of every closed object defined by a rectangle kept after the area
// record; CRectDTool and COvalDTool: the rectangle and the oval inscribed in it.
#pragma once

#include "draw/drawings/area_tool.h"
#include "draw/tools/mouse_create.h"
#include "ui/views/view_overlay_interfaces.h"

#include <string>

constexpr uint32_t kCOvalDToolClassTag = 0x014E9042;
// A rectangle-defined record: the area record, then the defining rectangle.
constexpr uint32_t kRectDefRectOffset = kAreaRecordBytes;
constexpr uint32_t kRectDefRecordBytes = kAreaRecordBytes + 16;
// Flags of a new rectangle and a new oval.
constexpr uint32_t kNewRectFlags = 0x34;
constexpr uint32_t kNewOvalFlags = 0x24;
// The record snapshot's class tags, which a class change is also asked by.
constexpr uint32_t kPropObjectClass = 0x7D08A;
constexpr uint32_t kPropObjectKind = 0x014E824A;
// Hit modes: test the handles; count a transparent fill.
constexpr uint16_t kHitModeHandles = 0x1;
constexpr uint16_t kHitModeTransparent = 0x2;
constexpr int16_t kHitPartTransparentBody = 1;

// The rectangle being dragged out from `start` to `current` (both snapped): with the
// constraint the shorter side takes the longer's length with its own sign; centred, the start
// is the centre. `current` answers the constrained point.
TRect CreationRect(const TPoint& start, TPoint* current, bool constrain, bool centred);
// The dragged rectangle of a creation (as CreationRect, `current` answering the constrained
// point) with the size label set at the pointer.
TRect TrackCreationRect(const TPoint& start, TPoint* current, const TPoint& pointer,
                        bool constrain, bool centred, const TCreationUnits& units,
                        TTextFeedback& label);
// The size text of a creation: the width in the unit of horizontal lengths and, without the
// constraint, " ; " and the height in the unit of vertical lengths.
std::u16string CreationSizeText(const TRect& rect, bool constrain, const TCreationUnits& units);

// The overlay of a rectangle or oval being dragged out: its shape in 50 % grey and the size
// label. It lives as long as its references (the tool's and the overlay service's).
class XRectDToolMouseCreateFeedback final : public Sorvex::IViewOverlayEvents {
public:
    // The focus gets a reference for the feedback's life; `kind` is the shape kind (5 or 14).
    XRectDToolMouseCreateFeedback(IFocus* focus, int16_t kind, const TRect& rect);
    XRectDToolMouseCreateFeedback(const XRectDToolMouseCreateFeedback&) = delete;
    XRectDToolMouseCreateFeedback& operator=(const XRectDToolMouseCreateFeedback&) = delete;

    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    int32_t AddRef() override { return ++references; }
    int32_t Release() override;
    void DrawOverlay(IFocus* focus) override;
    IFocus* AcquireOverlayFocus() override;

    // The shape follows the rectangle (a rectangle or an oval over it).
    void SetRect(const TRect& rect);
    TTextFeedback& Label() { return label; }
    const RShape& Shape() const { return shape; }

private:
    ~XRectDToolMouseCreateFeedback();

    int32_t references = 1;
    IFocus* focus; // counted
    TTextFeedback label;
    RShape shape;
};

class CRectDefDTool : public CAreaDTool {
public:
    static TClass sClass;
    static void RegisterClass() {} // no objects of its own
    TClass* Class() const override { return &sClass; }

    // The border, then the defining rectangle.
    void EleConv(TVListEleConvPB* pb) override;
    void DrawHilite(const TDrawHilitePB2& pb) override;
    void ChangeHilite(const TChangeHilitePB& pb) override;
    bool HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents, int32_t index,
                 THandle* handle, uint32_t size, TSingleObjHitData* hit, IFocus* focus,
                 bool flag) override;
    TRect Extend(CDrawContents* contents, int32_t index) override;
    void Move(CDrawContents* contents, int32_t index, const TPoint& offset) override;
    int32_t GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, TValue* out, int16_t element, bool flag) override;
    int32_t SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, const TValue* value, int16_t element,
                           uint16_t flags) override;
    bool KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements) override;
    // The area's, the content-shape flag, the border into the line styles and the fill into
    // the fill styles.
    void GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                          TCDSelPropCache* cache) override;

    // The defining rectangle of a held record.
    static TRect DefRect(THandle* handle);
    // A new object's defining rectangle: the value as a rectangle, normalised (refused when it
    // is none), or `fallback` without a value.
    static TRect RectOfValue(const TValue* value, const TRect& fallback);
    // A line or arc become a closed object: its line style, and its use, become the border and
    // the drawing's default fill, with a use of its own, the fill.
    static void AdoptLineAsBorder(CDrawContents* contents, THandle* handle);
    static void PutDefRect(THandle* handle, const TRect& rect);

protected:
    using CAreaDTool::CAreaDTool;
};

// The rectangle and the oval differ in their shape kind and their conversions.
class CRectOrOvalDTool : public CRectDefDTool {
public:
    int32_t Create(CDrawContents* contents, int32_t index, const TValue* value,
                   const TValue* parameters) override;
    void Draw(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size, IFocus* focus,
              uint16_t level, bool hitTest) override;
    void Recalc(CDrawContents* contents, int32_t index, bool quiet) override;
    RShape GetShape(CDrawContents* contents, int32_t index, int32_t kind, uint16_t sides) override;
    int32_t Convert(CDrawContents* contents, int32_t index, uint32_t size, CDrawTool* other,
                    uint32_t fromClass, uint32_t toClass, bool own) override;
    // Drags out a rectangle or oval over the rectangle spanned by the mouse.
    int32_t MouseCreate(CDrawContents* contents, IFocus* focus, CDrawSelection* selection,
                        uint8_t buttons, const TPoint& point, uint32_t time, bool centred,
                        const TValue* parameters) override;

    int16_t ShapeKind() const { return shapeKind; }
    uint32_t ClassTag() const { return classTag; }

protected:
    CRectOrOvalDTool(int32_t toolKind, bool plain, int16_t shapeKind, uint32_t classTag,
                     uint32_t newFlags);
    // Converts one of the tool's own objects into the other kind.
    virtual void ConvertOwn(CDrawContents* contents, THandle* handle, CDrawTool* target) = 0;
    // Sets the flags of a foreign object that became one of this kind.
    virtual void AdoptFlags(THandle* handle) = 0;

private:
    // The shape of the kind over the rectangle, mapped by the object's mapping about the
    // centre of `about` when it has a transformation.
    RShape MappedShape(CDrawContents* contents, THandle* handle, TRect rect, const TRect& about);

    int16_t shapeKind;
    uint32_t classTag;
    uint32_t newFlags;
};

class CRectDTool final : public CRectOrOvalDTool {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    CRectDTool();

protected:
    void ConvertOwn(CDrawContents* contents, THandle* handle, CDrawTool* target) override;
    void AdoptFlags(THandle* handle) override;
};

class COvalDTool final : public CRectOrOvalDTool {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    COvalDTool();

    TRect InvalidationRect(CDrawContents* contents, int32_t index, THandle* handle,
                           int16_t kind) override;
    // The outline as a closed Bezier path of four segments.
    TPoint* GetPointList(CDrawContents* contents, int32_t index, int32_t* count, bool* cubic,
                         bool flag) override;
    // Keeps flag 0x4 with the matrix: set while it only moves or scales the oval.
    int32_t SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           uint32_t tag, const TValue* value, int16_t element,
                           uint16_t flags) override;

protected:
    void ConvertOwn(CDrawContents* contents, THandle* handle, CDrawTool* target) override;
    void AdoptFlags(THandle* handle) override;
};
