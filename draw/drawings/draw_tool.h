// CDrawTool: the behaviour of one kind of drawing object. The program makes one tool per tool
// class (the drawing module keeps them); a tool holds no per-object state and is handed the
// drawing, the object's index and, for most operations, a handle on the object's record. The
// base answers the geometric and display operations for objects that do not do better and
// holds the static helpers that every tool shares (mapping, line measures, arrow heads, the
// handles of a rectangle, overlap status, scaling and mirroring, the 15-degree constraint).
#pragma once

#include "core/kernel/data_exchange.h"
#include "core/kernel/object.h"
#include "draw/drawings/draw_object.h"
#include "ui/views/view_hit_test.h"

#include <cstdint>

class CDCoordCommand;
class CDomain;
class CDrawContents;
class CDrawModuleDocument;
class CDrawSelection;
class CDrawStyleList;
class CDrawView;
class CMivoDocument;
class CStr;
class IFocus;
class RInk;
class RShape;
class TMatrix;
class TMessage;
class TSMatrix;
struct TPointRef;
struct THandle;
struct TDrawCloneBlock;
struct TCDSelPropCache;
struct TDrawToolInfo;
struct TVListEleConvPB;

constexpr uint32_t kCDrawToolClassTag = 0x014E8042;
constexpr uint32_t kCGroupDToolClassTag = 0x014F0042;
constexpr uint32_t kCSubscriberDToolClassTag = 0x014FE842;
constexpr uint32_t kCRectDToolClassTag = 0x014E8842;
constexpr uint32_t kCPolyDToolClassTag = 0x014EB842;
constexpr uint32_t kCAreaDToolClassTag = 0x014EF042;
constexpr uint32_t kCTextDToolClassTag = 0x014EA842;

// The string list of the main program's tool names.
constexpr int16_t kToolNameList = 4001;

// Hit codes that tools give their shapes when they draw for a hit test.
constexpr int32_t kHitCodeLine = 0x7FC;
constexpr Fixed kHitWeightLine = 0x80000;
constexpr int32_t kHitCodeFill = 0x7FE;
constexpr Fixed kHitWeightFill = 0x10000;
constexpr int32_t kHitCodeBodyBit = 0x2;

// Cursor tags of hits.
constexpr uint32_t kCursorBody = 0x014F6017;
constexpr uint32_t kCursorMasterCopy = 0x014F60C7;
constexpr uint32_t kCursorLockedMaster = 0x014F60A7;
constexpr uint32_t kCursorResize = 0x014F6047;
constexpr uint32_t kCursorCentre = 0x014F6067;
constexpr uint32_t kCursorSideHorizontal = 0x014F60F7; // handles 4, 5
constexpr uint32_t kCursorSideVertical = 0x014F6087;   // handles 6, 7
constexpr uint32_t kCursorSkewHorizontal = 0x014F6187;
constexpr uint32_t kCursorSkewVertical = 0x014F6177;
constexpr uint32_t kCursorResizeOther = 0x014F6097;
// The modification key of a resize handle and the meanings it may yield.
constexpr uint32_t kModKeyHandle = 0x014F6864;
constexpr uint32_t kModMeaningSide = 0x014F6857;
constexpr uint32_t kModMeaningScaleSkew = 0x014F6967;
constexpr uint32_t kModMeaningResizeOther = 0x014F6877;

// Line-style measures: the width that stands for no line.
constexpr Fixed kNoLineWidth = 0x7FFFFFFF;
constexpr uint32_t kCapNone = 0x43614E6F;   // 'CaNo'
constexpr uint32_t kJoinSharp = 0x4C695368; // 'LiSh'

// The object's rectangle property, read by the default fitting into new bounds.
constexpr uint32_t kPropObjectRect = 0x014E801A;
// The object's position (a point) and its transformation (a matrix).
constexpr uint32_t kPropObjectPosition = 0x7D09A;
constexpr uint32_t kPropObjectMatrix = 0x7D38A;
// The document's arrow heads, given to every new object.
constexpr uint32_t kPropArrowStart = 0x014E80AA;
constexpr uint32_t kPropArrowEnd = 0x014E80BA;
// An area object's border style follows the common record.
constexpr int32_t kAreaBorderStyleOffset = 40;
// The shape kind of clipping, and the answer of a shape that is empty.
constexpr int32_t kShapeKindClip = 2;

class CDrawTool : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {} // abstract: no constructor
    TClass* Class() const override { return &sClass; }

    CDrawTool();
    ~CDrawTool() override;

    // ---- the tool interface ----
    // Converts the tool's own fields of a stored record (the base has none).
    virtual void EleConv(TVListEleConvPB* pb);
    // With `own`, asks the other tool; else the conversion cannot be made.
    virtual int32_t Convert(CDrawContents* contents, int32_t index, uint32_t size, CDrawTool* other,
                            uint32_t fromClass, uint32_t toClass, bool own);
    // Draws the bounds as a grey rectangle; for a hit test with the line hit code.
    virtual void Draw(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                      IFocus* focus, uint16_t level, bool hitTest);
    // The object's selection hilite and its change (the base has none).
    virtual void DrawHilite(const TDrawHilitePB2& pb);
    virtual void ChangeHilite(const TChangeHilitePB& pb);
    virtual void HitHilite(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                           int32_t kind, IFocus* focus, int16_t level);
    // Sets the cursor tag and answer bits of a hit.
    virtual void HitCursor(TSingleObjHitData* hit, TViewHitTest* test, CDrawContents* contents,
                           THandle* handle, bool flag);
    // A mouse-down on one of the tool's own edit handles: 1 after a change, 0 when nothing was
    // done (the base), 2 when the mouse was held for the context menu.
    virtual int32_t MouseEditor(CDrawContents* contents, CDrawSelection* selection, int32_t index,
                                IFocus* focus, THandle* handle, uint32_t size,
                                const TSingleObjHitData& hit, TViewHitTest* test, uint8_t buttons,
                                uint32_t time);
    // The outline of the object's selected points while the points of a selection are dragged:
    // phase 0 builds it (the buffer and the point references are the tool's, the shape the
    // caller's) and answers whether the object takes part, phase 1 moves the points by the
    // offset, phase 2 frees the buffers. The base takes no part.
    virtual bool HandleCurveEditShape(CDrawContents* contents, int32_t index, THandle* handle,
                                      TPoint* offset, TPointRef** references,
                                      CDrawSelection* selection, RShape* outline, void** buffer,
                                      int32_t phase);
    // Growing by a handle: the mover after the pointer went to `point` (constraint 1 along x
    // only, 2 along y only; with `keepProportions` and an aspect `aspect` = width / height of
    // the extent, not 0, the proportions are kept), and the scale rectangle of the change: the
    // old width and height, then the new ones, negative on an axis whose moving edge crossed
    // the anchor.
    static TPoint GrowMover(const TPoint& anchor, const TPoint& startMover, const TPoint& point,
                            int32_t constraint, bool keepProportions, Fixed aspect);
    static TRect GrowScale(const TRect& extent, const TPoint& anchor, const TPoint& mover);
    // A double click on the object: the base opens the selection's info window (without a
    // selection, the drawing's own info window).
    virtual void DoubleClickAction(CDrawContents* contents, CDrawSelection* selection,
                                   int32_t index, const TPoint& where);
    virtual bool HitTest(uint16_t mode, TViewHitTest* test, CDrawContents* contents, int32_t index,
                         THandle* handle, uint32_t size, TSingleObjHitData* hit, IFocus* focus,
                         bool flag);
    virtual TRect Extend(CDrawContents* contents, int32_t index);
    virtual void Extend2DefRect(CDrawContents* contents, int32_t index, TRect* rect);
    virtual TRect PositionRect(CDrawContents* contents, int32_t index);
    virtual TRect InvalidationRect(CDrawContents* contents, int32_t index, THandle* handle,
                                   int16_t kind);
    // One point (the caller frees it with Free): the left-top of the position rectangle.
    virtual TPoint* ReferencePoints(CDrawContents* contents, int32_t index, int32_t* count);
    virtual void Recalc(CDrawContents* contents, int32_t index, bool quiet);
    // Offers the object's points to the view for snapping; a tool whose objects have no such
    // points offers none.
    virtual void MakePointsMagnetic(uint16_t /*mode*/, CDrawView* /*view*/,
                                    CDrawContents* /*contents*/, int32_t /*index*/) {}
    virtual void Move(CDrawContents* contents, int32_t index, const TPoint& offset);
    virtual void PostSetBounds(CDrawContents* contents, int32_t index, const TRect& scale,
                               int32_t handle);
    virtual void SetDefRectWithMove(CDrawContents* contents, int32_t index, TRect* oldRect,
                                    TRect* newRect, bool atOnce);
    virtual void PostResize(CDrawContents* contents, int32_t index, const TRect& scale,
                            int32_t handle);
    virtual RShape GetShape(CDrawContents* contents, int32_t index, int32_t kind, uint16_t sides);
    // Takes the object out of the selection when it is in it, else puts it in, when the box
    // holds its bounds (with `intersect`: meets them); objects inside a group are left alone.
    virtual void BoxSelect(CDrawContents* contents, CDrawSelection* selection, int32_t index,
                           IFocus* focus, THandle* handle, uint32_t size, const TRect& box,
                           bool flag, bool intersect);
    virtual int16_t GetBorderColorIndex(THandle* handle);
    // Sets or clears the hidden bit; answers whether the object was shown.
    virtual bool ShowHide(CDrawContents* contents, THandle handle, bool show);
    virtual uint32_t ElementTag();
    virtual bool IsElement(uint32_t tag);
    virtual void DeleteElement(CDrawContents* contents, int32_t index, int16_t element,
                               bool* objectDeleted);
    virtual int32_t SetElementData(CDrawContents* contents, int32_t index, int16_t element,
                                   const TValue* value);
    virtual int16_t CountElements(CDrawContents* contents, int32_t index, bool* flag);
    // The outline's points (the caller frees them with Free), null with none.
    virtual TPoint* GetPointList(CDrawContents* contents, int32_t index, int32_t* count,
                                 bool* cubic, bool flag);
    virtual int32_t Handle2BoundsPoint(CDrawContents* contents, int32_t index, int32_t handle);
    // The properties every object has (name, class, position, the parts of its matrix,
    // opacity, master-page options, the fill style's); 0x8003C038 for others.
    virtual int32_t GetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                   uint32_t size, uint32_t tag, TValue* out, int16_t element,
                                   bool flag);
    // Sets one of the properties every object has; bit 0 of `flags`: a relative change.
    virtual int32_t SetObjProperty(CDrawContents* contents, int32_t index, THandle* handle,
                                   uint32_t size, uint32_t tag, const TValue* value,
                                   int16_t element, uint16_t flags);
    // Fills a new record from the document's defaults; the kinds write their own data first.
    // Answers the status of the creation.
    virtual int32_t Create(CDrawContents* contents, int32_t index, const TValue* value,
                           const TValue* parameters);
    // Removes the object and what it holds: its style uses, kept values, master link, matrix
    // and, with a tenant number, its component.
    virtual void Delete(CDrawContents* contents, int32_t index, int16_t tenant);
    // Copies the object into the block's destination before `position` (-1: after the last)
    // with the values kept beside it; answers the new index.
    virtual int32_t DoClone(CDrawContents* contents, int32_t index, TDrawCloneBlock* block,
                            int32_t position);
    // Copies the object over the destination's object that the block's target names, or
    // inserts it; answers the index of the result.
    virtual int32_t CopyObjectData(CDrawContents* contents, int32_t index, TDrawCloneBlock* block,
                                   int32_t position);
    // Carries the object's styles and component over from `source` once its copy arrived
    // (the copy was marked for transfer); answers nothing, throws what failed.
    virtual void Transfer(CDrawContents* contents, int32_t index, CMivoDocument* source,
                          int purpose);
    // Counts again the uses the object holds of its own reference, and drops a tenant number
    // that names no placed component.
    virtual void CheckMembers(CDrawContents* contents, int32_t index, CMivoDocument* document,
                              int flag);
    // Carries the component `tenant` of `source` into the object at `index` of `destination`:
    // copied, shared (same document, kCloneShareComponent), or left behind
    // (kCloneLeaveComponent).
    static void HandleTenantClone(CDrawContents* destination, int32_t index, CDrawContents* source,
                                  int16_t tenant, uint8_t options);
    // Brings the page copy at `index` of `page` up to date with its master's record.
    virtual void MasterUpdate(CDrawContents* master, const uint8_t* masterRecord,
                              uint32_t masterSize, CDrawContents* page, int32_t index);
    // Whether the page copy at `index` of `page` shows an older text than its master's record
    // names now (a copy known to be made from it, and not taken again since).
    virtual bool MasterCopyBehind(CDrawContents*, const uint8_t*, uint32_t, CDrawContents*,
                                  int32_t) {
        return false;
    }
    // Takes (use) or gives back the uses that a record holds of its styles.
    virtual void UseFree(CDrawContents* contents, const uint8_t* record, uint32_t size, bool use);
    // The same for an object of the drawing; given back, the values kept under its reference
    // go too.
    virtual void UseFree(CDrawContents* contents, int32_t index, THandle* handle, uint32_t size,
                         bool use);
    // The point that stays and the point that follows the mouse when a handle is dragged;
    // answers the directions of the resize (0 both, 1 horizontal, 2 vertical). The base
    // leaves the points alone.
    virtual int32_t SetAnchorMover(CDrawContents* contents, const THitData& hit, TPoint* anchor,
                                   TPoint* mover, int32_t flags);
    // Tracks a resize handle of the object from the mouse-down `where` (the mouse tracker's
    // `buttons`), showing its outline and size label over the focus's view: 1 when the button
    // went up, with `scale` the old width and height, then the new ones (negative on an axis
    // whose moving edge crossed the anchor); 0 after a cancellation. The caller applies the
    // scale (PostResize). `message` may receive a message to post instead of the standard one
    // (the base gives none). Throws 0x80041018 without the overlay service or the view's units.
    virtual int32_t MouseGrower(CDrawContents* contents, int32_t index, CDCoordCommand* coords,
                                IFocus* focus, THandle* handle, uint32_t size, const THitData& hit,
                                const TPoint& where, uint32_t time, uint8_t modifiers, TRect* scale,
                                uint8_t buttons, TMessage** message);
    // Drags out a new object from the mouse-down `point` (view coordinates) and posts its
    // creation: 17 when it posted one, 0 when the drag was cancelled. The base makes nothing.
    virtual int32_t MouseCreate(CDrawContents* contents, IFocus* focus, CDrawSelection* selection,
                                uint8_t buttons, const TPoint& point, uint32_t time, bool centred,
                                const TValue* parameters);
    // Whether the tool knows the property (for elements with `forElements`).
    virtual bool KnownProperty(CDrawContents* contents, uint32_t tag, bool forElements);
    // Merges the object's properties into the selection's property cache.
    virtual void GetAllProperties(CDrawContents* contents, int32_t index, THandle* handle,
                                  TCDSelPropCache* cache);
    // Fills the tool's entry of a tool-info list when it is first made; may re-allocate it.
    virtual void CompleteDrawToolInfo(CDrawModuleDocument* document, TDrawToolInfo** info);

    // ---- groups: the group tool answers these, every other tool has no members ----
    // Lets the group's members go (see CGroupDTool); others are refused.
    virtual int32_t UnGroup(CDrawContents* contents, int32_t index, CDrawSelection* selection,
                            uint32_t* size, int32_t** references);
    // Takes the member out of the group at `groupIndex`.
    virtual void DeleteElements(CDrawContents*, int32_t /*memberReference*/,
                                int32_t /*groupIndex*/) {}
    // How many direct members lie wholly off the drawing's area.
    virtual int32_t MembersNotOnPage(CDrawContents*, int32_t) { return 0; }
    // Replaces a curve's points (the curve tools); other kinds have none to replace.
    virtual void SetCurvePoints(CDrawContents*, int32_t, const TPoint*, int32_t) {}
    // The points of a closed curve starting at point `start` (1-based), new (the caller frees
    // them), null with a count of 0 for an open curve; other kinds have none.
    virtual TPoint* GetCurvePoints(CDrawContents*, int32_t, int16_t, int32_t* count) {
        if (count) *count = 0;
        return nullptr;
    }
    // Closes or opens a curve; other kinds are neither.
    virtual void SetClosed(CDrawContents*, int32_t, bool) {}

    // The object's matrix from a matrix value, or a pure scale from a number; 0 when it
    // stays as it was.
    int32_t SetMatrixProperty(CDrawContents* contents, int32_t index, THandle* handle,
                              uint32_t size, const TValue* value);
    // The value as a 16.16 number: a fixed value, or a measure that keeps one inline.
    static Fixed FixedOf(const TValue* value);

    // ---- shared members ----
    // The tool's display name (a new string, the caller's), null for kind 0 or no list.
    CStr* ToolName() const;
    CDomain* Domain() const { return domain; }
    int16_t NameListId() const { return nameListId; }
    int32_t ToolKind() const { return toolKind; }
    bool PlainRectangle() const { return plainRectangle != 0; }

    static TMatrix GetMapping(CDrawContents* contents, THandle* handle, const TPoint& centre);
    static Fixed GetLineWidth(CDrawContents* contents, int16_t style);
    static Fixed BorderInset(CDrawContents* contents, int16_t style);
    static Fixed BorderOutset(CDrawContents* contents, int16_t style);
    static void LineJoinAndCap(CDrawContents* contents, int16_t style, uint32_t* cap,
                               uint32_t* join, Fixed* miterLimit);
    static Fixed ArrowHeadWidth(Fixed lineWidth);
    static TPoint DrawArrow(IFocus* focus, const TPoint& from, const TPoint& tip,
                            CDrawContents* contents, int16_t style, const TSMatrix& mapping);
    // The handle marks of the drawing module at the rectangle's handles, and their change.
    static void DrawRectHilite(const TDrawHilitePB2& pb, const TRect& rect,
                               const TSMatrix& mapping);
    static void ChangeRectHilite(const TChangeHilitePB& pb, const TRect& rect,
                                 const TSMatrix& mapping);
    // How far the selection hilite of an object reaches past the object's area, per axis: half
    // of a handle of `handleSize` device pixels and `extra`, and at least half of the largest
    // handle mark and one device pixel of its pen, so that an area grown by it holds every mark
    // drawn at the object's handles.
    static TPoint HiliteReach(CDrawContents* contents, Fixed handleSize, Fixed extra = kFixedOne);
    // Clips the focus to the object's shape; answers the focus's answer (true for an empty
    // shape, which clips nothing).
    static bool ClipShape(IFocus* focus, CDrawContents* contents, int32_t index, bool byShape,
                          uint16_t sides);
    // The ink of the object's draw style; empty when the style is transparent or has none.
    static RInk GetBackgroundInk(CDrawContents* contents, int32_t index);
    // Mirrors the object through its transformation; answers its status (0x8003C038 when it
    // could not be mirrored).
    static int32_t FlipObject(CDrawContents* contents, int32_t index, bool horizontal);
    static void CalcStdRectHandles(const TRect& rect, TPoint out[9], const TSMatrix& mapping);
    static bool RectHandlesHitTest(const TRect& rect, const TPoint& where, TSingleObjHitData* hit,
                                   const TSMatrix& mapping, CDrawView* view);
    static void CalculateOverlappedStatus(CDrawContents* contents, int32_t index, THandle handle);
    static bool IsOverlapped(CDrawContents* contents, int32_t index, THandle handle);
    static void DrawObjChangedMapping(CDrawContents* contents, int32_t index, const TRect* extent);
    static bool IsHidden(THandle handle);
    // Gives the shape the hit code and weight that a hit test reports for it.
    static void SetShapeHitCode(RShape& shape, int32_t code, Fixed weight);
    // The rectangle fitted into new bounds by a resize handle as PostSetBounds fits it: the
    // scale rectangle holds the old width and height, then the new ones.
    static TRect ScaledBounds(TRect rect, const TRect& scale, int32_t handle);
    static void ScalePoint(TPoint* point, const TPoint& scale, const TPoint& origin);
    static void ScaleRect(TRect* rect, const TPoint& scale, const TPoint& origin);
    // Whether points can be mapped from rectangle `from` onto `to`: false when the extents or the
    // move leave the 32-bit range.
    static bool FitsRectScaling(const TRect& from, const TRect& to);
    // Maps the points from rectangle `from` onto `to`: scaled about its corner and moved.
    static void ScalePointsInto(const TRect& from, const TRect& to, TPoint* points, int32_t count);
    static void FlipPoint(TPoint* point, const Fixed& axis, bool horizontal);
    static void RestrictLine(const TPoint& from, TPoint& to);
    static TPoint AngleToPoint(const TRect& rect, int32_t angle);

    // The entry of the tool class in the drawing's tool-info list (0 without one).
    static int16_t ToolInfoIndexOf(CDrawContents* contents, uint32_t classTag);
    // A conversion of an object into its own kind: the record sized to `bytes` and the tool-info
    // index set to the class's; 0 when it changed, kStatusCannotConvertKind when it already was.
    static int32_t ConvertToSameKind(CDrawContents* contents, int32_t index, uint32_t classTag,
                                     uint32_t bytes);
    // A SetData message of the object's property: handed to the drawing at once, or posted to
    // it (recorded) so that it runs as its own undoable change.
    static void SendObjectData(CDrawContents* contents, int32_t index, uint32_t tag,
                               const TValue& value, bool atOnce);

    // The body hit test by drawing (lines, arcs and areas): the tool draws the object into the
    // focus's hit detection; throws kStatusMissing without a focus and the missing-interface
    // exception when the focus cannot hit-test.
    bool HitTestByDrawing(uint16_t mode, TViewHitTest* test, CDrawContents* contents, int32_t index,
                          THandle* handle, uint32_t size, TSingleObjHitData* hit, IFocus* focus);

protected:
    // Stores the object's new matrix (its index, flag 0x8) and recalculates the object.
    int32_t StoreMatrix(CDrawContents* contents, int32_t index, THandle* handle,
                        const TMatrix& matrix);
    // Sets a property of the fill (or line) style at *index, or changes it by the value; the
    // index follows the style the list answers.
    static int32_t ChangeStyleProp(CDrawStyleList* styles, bool line, int16_t* index, uint32_t tag,
                                   const TValue* value, bool relative);
    // Changes one part (scale, rotation, skew) of the object's matrix.
    int32_t SetTransformPart(CDrawContents* contents, int32_t index, THandle* handle, uint32_t tag,
                             Fixed value, bool relative);
    // For the tools: the module whose resources hold the name, the name list and the kind.
    CDrawTool(CDomain* domain, int16_t nameListId, int32_t toolKind, bool plainRectangle);

private:
    CDomain* domain = nullptr; // not counted: a module outlives its tools
    int16_t nameListId = 0;
    int32_t toolKind = 0;
    uint8_t plainRectangle = 0;
};
