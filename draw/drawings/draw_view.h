// CDrawView: the view that shows one drawing, in a container of a page or frame; COpenDrawView:
// the view of a drawing opened in a window of its own. A drawing lists every view that shows it
// (not counted: a view leaves the list when it goes, and a drawing that goes first detaches its
// views). This form keeps the container slot the view shows, the open-view flag, the size of a
// device pixel in the view's units (from which the handle sizes follow), the areas invalidated
// in it and what the drawing tells it about the views of its containers; display, hit testing
// and mouse tracking come with the view's own work.
#pragma once

#include "core/numeric/fixed_geometry.h"
#include "graphics/values/colour.h"
#include "graphics/values/ink.h"
#include "graphics/values/matrix.h"
#include "ui/component_views/mivo_view.h"
#include "ui/rulers/mouse_location_adjuster.h"
#include "ui/views/hit_hilite_interfaces.h"
#include "ui/views/view_list.h"
#include "ui/zoom/magnifying_glass.h"

#include <cstdint>
#include <vector>

class CDrawContents;
class CDrawSelection;
class CDrawTool;
class TToken;
class XDrawViewController;
class XDrawScrollSynchronizer;
class ISorvexScrollBitsDelegate;
struct TDrawObjHeader;
struct THandle;
struct THitData;
struct TViewHitTest;
class CMouseCommand;

constexpr uint32_t kCDrawViewClassTag = 0x014E7842;
constexpr uint32_t kCOpenDrawViewClassTag = 0x01502842;

// The view kinds of a drawing, as the views iterator and the view-creation message name them:
// the drawing in a window of its own, a contents view in a container, a free view of the whole
// drawing.
constexpr uint32_t kDrawViewKindOpen = 0x014519E7;
constexpr uint32_t kDrawViewKindContents = 0x014519F7;
constexpr uint32_t kDrawViewKindFree = 0x01451BA7;
// The answer of a drawing view asked for a selection.
constexpr int32_t kDrawViewSelectionAnswer = 80;

// Drawing-view flags: the view shows the drawing in its own window; a rendering view made for
// printing or a picture; guides are drawn also when printing.
constexpr uint16_t kDrawViewOpen = 0x0002;
constexpr uint16_t kDrawViewRendering = 0x0004;
constexpr uint16_t kDrawViewGuidesInPrint = 0x0010;

// Hilite levels: none below 1, 2 shows no hilite (kHiliteLevelNone), handles from 3.
constexpr uint8_t kHiliteLevelHandles = 3;
// Objects in transfer are not drawn.
constexpr uint32_t kDrawObjInTransfer = 0x200000;
// The draw mode of every part of an object; the part under a frame's contents; its border.
constexpr uint16_t kDrawModeAll = 0xFFFF;
constexpr uint16_t kDrawModeUnder = 1;
constexpr uint16_t kDrawModeBorder = 2;
// Guide records: flags at offset 4.
constexpr uint8_t kGuideVertical = 0x01;
constexpr uint8_t kGuideOwnColour = 0x02;
constexpr uint8_t kGuideLocked = 0x04;
// The clip mode of a frame's component view: the frame clips itself; the drawing draws a border
// it takes over between the frame's contents and what the frame draws after them; the modes that
// need no clip after (with that bit) or before the border; what the frame draws after a border
// taken over, with its post-content pass.
constexpr uint16_t kFrameClipsItself = 0x0100;
constexpr uint16_t kFrameBorderBetween = 0x0010;
constexpr uint16_t kFrameModeNoClipAfter = 31;
constexpr uint16_t kFrameModeNoClipBefore = 15;
constexpr uint16_t kFrameAfterBorderPass = 0x0020;
// How far the transparency layer of a transparent object reaches beyond its bounds: 5.0.
constexpr Fixed kTransparencyLayerMargin = 0x00050000;
// The printable default text style of object names.
constexpr int32_t kObjectNameStyle = 15;
// The alpha of a guide drawn in its own colour: half.
constexpr uint16_t kGuideOwnColourAlpha = 0x8000;

// The view of the text being edited in place: set (an object value) and cleared.
constexpr uint32_t kPropTextEditView = 0x015FA03A;
constexpr uint32_t kPropTextEditEnd = 0x015FA02A;
// The views that hold guides answer this hit test with their drawing.
constexpr uint32_t kHitTestGuideHolder = 0x01452867;

// The hit search: bit 0 of its mode asks for the handles of the selection; objects are hit
// within their bounds grown by the handle hit size or this, whichever is larger.
constexpr uint16_t kFindHitHandles = 0x0001;
constexpr Fixed kObjectHitReach = 0x00080000;
// The curve-edit commands' tags (in steps of 0x10), which make handles active when they ask.
constexpr uint32_t kCurveEditTagFirst = 0x014F2AC7;
constexpr uint32_t kCurveEditTagLast = 0x014F2AF7;
// The identity with which the tools ask the views under the mouse.
constexpr uint32_t kDrawToolRequester = 0x000A1042;
// Mouse buttons of a mouse-down: the primary, the second and the third (either form).
constexpr uint8_t kMouseButtonPrimary = 0x01;
constexpr uint8_t kMouseButtonSecond = 0x02;
constexpr uint8_t kMouseButtonThird = 0x44;
constexpr uint8_t kMouseButtonsAll = 0x47;
// A mouse operation that answers this asks for the context menu.
constexpr int32_t kMouseAnswerMenu = 2;
// The modification keys of a mouse-down on an object and on empty space, and their meanings.
constexpr uint32_t kModKeyObjectClick = 0x014F6814;
constexpr uint32_t kModKeyEmptyClick = 0x014F6874;
constexpr uint32_t kModMeaningExtend = 0x014F6817;
constexpr uint32_t kModMeaningRectFromObject = 0x014F6907;
constexpr uint32_t kModMeaningBoxMode = 0x014F6867;
// The modification key of a drop onto a frame object and its meaning that the drop goes into
// the frame's contents even for the drawing's own objects.
constexpr uint32_t kModKeyFrameDrop = 0x0146B814;
constexpr uint32_t kModMeaningDropOnFrame = 0x0146B817;
// A hit this far from a frame's border still enters its contents.
constexpr Fixed kFrameEntryDistance = 0x00010000;
// The drop: the modification key of a drop's position and its constrain meaning; the types of
// an object, a component and drawing objects a drop may bring, and the flags of a type that
// must not be moved.
constexpr uint32_t kModKeyDropPosition = 0x014F68B4;
constexpr uint32_t kModMeaningDropConstrain = 0x014F6827;
constexpr uint32_t kDropTypeObject = 0x001F6840;
constexpr uint32_t kDropTypeComponent = 0x01454842;
constexpr uint32_t kDropTypeDrawing = 0x014E6842;
constexpr uint16_t kDropTypeNoMove = 0x0006;
// The modification key of growing by a handle and its keep-proportions meaning.
constexpr uint32_t kModKeyGrow = 0x014F6834;
// The key of dragging an angle (an arc's, a rotation), whose constrain meaning keeps steps.
constexpr uint32_t kModKeyAngle = 0x014F6854;
constexpr uint32_t kModMeaningKeepProportions = 0x014F6837;
// Drag thresholds (device pixels) of moving objects and of growing one by a handle.
constexpr int16_t kDragThreshold = 3;
constexpr int16_t kGrowThreshold = 4;
// The constraints a tool's anchor and mover give: along x only, along y only.
constexpr int32_t kConstrainHorizontal = 1;
constexpr int32_t kConstrainVertical = 2;

// What lies under a point of a drawing view.
struct TDrawViewHit {
    enum TKind { kNothing, kObject, kHandle, kGuide } kind = kNothing;
    int32_t index = 0;  // the object (its top-level group for a grouped one)
    int16_t handle = 0; // the handle number of a handle hit
    int32_t guide = 0;  // the guide's entry (from 1)
};

class CDrawView : public CMivoView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    // The place a drop's hit value names: a point of the view is that point of the drawing.
    int32_t HitTokenMsg(const TValue* hit, TToken* token);

    // A view of the drawing in container `containerSlot` (0: none) with the frame (none:
    // empty), owned by `home`; the drawing lists it. The fourth argument is kept for the
    // callers' form and must be null.
    CDrawView(const CObject* home, CDrawContents* contents, int16_t containerSlot,
              CObject* reserved, const TRect* frame);
    // A view of the drawing without home, slot or frame; one device pixel is 1.0.
    explicit CDrawView(CDrawContents* contents)
        : CDrawView(nullptr, contents, 0, nullptr, nullptr) {}
    ~CDrawView() override;

    CDrawContents* Contents() const { return contents; }
    // The drawing went first.
    void DetachContents();
    uint16_t DrawViewFlags() const { return drawViewFlags; }
    bool IsOpenView() const { return drawViewFlags & kDrawViewOpen; }

    // The size of one device pixel in view units, per axis (16.16); a change of it (a new zoom,
    // a new layout) drops the cached handle hit size.
    TPoint DevicePointSize() const { return devicePoint; }
    void SetDevicePointSize(const TPoint& size);

    // Half the width and height of the square around a handle point in which a click hits
    // the handle: 3 device pixels, a pixel below 1.0 grown by 5 % of what it lacks.
    void GetHandleHitSize(TPoint* out);
    // The snap distance to guides and magnetic points: 3 device pixels, below a pixel of 1.0
    // the mean of 3.0 and that.
    bool GetGravity(TPoint* out);
    // The points that snap a point being dragged (reference points of the objects), and the
    // correction per axis that moves the first of `points` caught onto a guide (unless
    // `noGuides`) or magnetic point; `delta` comes in (usually zero) and is filled per axis.
    void AddMagneticPoint(const TPoint* points, int32_t count);
    void ResetMagneticPoints() { magnets.clear(); }
    const std::vector<TPoint>& MagneticPoints() const { return magnets; }
    void ForcePointsToDrawMagnets(TPoint* delta, int32_t count, const TPoint* points,
                                  bool noGuides);
    // The drawing's guides: position, then flags (kGuide...).
    struct TGuide {
        Fixed position;
        uint8_t flags;
        TDirectColor colour; // valid with kGuideOwnColour
    };
    std::vector<TGuide> Guides() const;
    // Whether the application shows the names of named objects.
    static bool ShowsObjectNames();

    // ---- display ----
    // Draws the drawing: each object through its tool from the bottom up (objects in transfer,
    // objects outside the clip and, when printing, non-printing ones left out), the views of
    // frame objects between the part under them and their border, then the guides and the
    // hilite of the window's selection. A piece to display narrows it to one object or the
    // selection's, without guides or hilite. An empty drawing that shows its description and
    // has no selection in the window draws only the description. Without a focus (none given,
    // none of its own) nothing is drawn.
    void Display(IFocus* focus, uint16_t flags) override;
    void DrawGuides(IFocus* focus);
    void DrawHilite(CDrawSelection* selection, IFocus* focus);
    // The token of the piece (an object, or a selection) to show in place of the drawing; one
    // reference held; null shows the whole drawing.
    void SetPieceToDisplay(TToken* piece);
    TToken* PieceToDisplay() const { return piece; }
    uint8_t HiliteLevel() const { return hiliteLevel; }
    // While an object is grown by a handle: its hit, which its tool's hilite leaves out (the
    // handle in hand is not drawn at its old place); null otherwise.
    const THitData* GrowState() const { return growState; }
    // The hilite level follows the one the component view wants; the selected objects' hilites
    // change from the old level to the new.
    void CheckHilite() override;
    // One object's hilite (one handle's with `part`) on or off, between no hilite and the level.
    void HiliteDrawObj(int32_t index, int16_t* part, bool on, CDrawSelection* selection);
    void ChangeCurveEditMode(CDrawSelection* selection, bool left, bool entered);
    // What lies under the point (view coordinates): a handle of a selected object, a guide that
    // is not locked, or the topmost visible object whose tool says the point hits it.
    TDrawViewHit FindHit(const TPoint& where, IFocus* focus);
    // The hit search: handles of the selection (with kFindHitHandles) from the topmost down,
    // then every object from the topmost down (the nearer hit wins, a tie keeps the higher, a
    // body hit never replaces one on the border or an own edit handle; objects of `excluded`
    // left out), then guides. False when nothing is there.
    bool FindHit(TViewHitTest* test, THitData* hit, uint16_t mode, CDrawSelection* excluded);
    // The first guide that is not locked within the tolerance of the point.
    bool HitTestForGuides(TViewHitTest* test, THitData* hit, IFocus* focus,
                          const TPoint& tolerance);
    // Outside the view's size nothing answers; inside, the mouse-down, cursor and drawing-view
    // queries are taken.
    bool DoHitTest(TViewHitTest* test, bool* accepted, bool* goDeeper) override;
    // The view under the point inside a frame object's contents: the object hit on its inside
    // (or near its border) whose contents view exists is entered and searched. Mouse-downs and
    // cursor queries with the select-frame meaning enter no frame (the frame object is
    // clicked), nor do drops of the drawing's own objects without the drop-on-frame meaning;
    // such drops leave the dragged objects out of the search.
    CView* FindSubViewAt(TViewHitTest* test, int32_t depth, uint16_t flags) override;
    // The cursor over empty space: the default one, or a curve edit's in curve-edit mode.
    uint32_t EmptySpaceCursor(const TViewHitTest* test, uint32_t requester);
    // The arrow's mouse-down: a handle resizes or edits, a click on an object selects it (with
    // extend adds or removes it) and drags the selection, empty space clears the selection
    // (unless extend) and draws a selector rectangle; a double click runs the object's action or
    // deselects all. Always 1.
    int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers, uint8_t clicks,
                            int16_t part, int32_t extra, CMouseCommand* command,
                            TEventData* event) override;
    // Every object's tool selects by the rectangle, in one batch.
    void BoxSelect(const TRect& box, bool boxMode);
    // The context menus asked for at mouse-downs (the selection's menu comes with its commands).
    int32_t ContextMenus() const { return contextMenus; }
    // The view's snapping of mouse locations: an adjuster over its guides and magnetic points
    // that leaves the rest to the adjuster of the first enclosing view that offers one; with a
    // reference, answering `iid`.
    IVLUnknown* AcquireGuideAdjuster(CView* asking, bool inContainer, CView* reference,
                                     const TGUID& iid);
    // The hiliter of a hit value (an object, a guide; anything else shows nothing), with one
    // reference.
    Sorvex::IHitHiliter* AcquireHitHiliter(Sorvex::IHiliteService* service, const TValue* hit);
    // The view offers the adjuster through RAVudoro::IAcquireMouseLocationAdjuster and its
    // hiliters through Sorvex::IAcquireHitHiliter.
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    void SetDrawViewFlags(uint16_t bits, bool on) {
        drawViewFlags = on ? (drawViewFlags | bits) : (drawViewFlags & ~bits);
    }
    // `size` device pixels in view units.
    void GetHandleSize(Fixed size, TPoint* out) const;
    // Whether `where` lies within the handle hit size of `handle` on both axes (edges
    // included); then `out` is the square around the handle.
    bool HitTestHandle(const TPoint& handle, const TPoint& where, TRect& out);

    // Marks the rectangles (the whole view when null) for repainting and keeps them in the
    // view's invalid area until it is drawn: the rectangles invalidated since it was last drawn
    // (an empty list after an invalidation of the whole view, which sets the flag).
    void Invalidate(IFocus* focus, const TRect* rects, int32_t count) override;
    const std::vector<TRect>& InvalidRects() const { return invalid; }
    bool WhollyInvalid() const { return wholeInvalid; }
    void Validate();

    // ---- the views of the drawing's containers ----
    // What the view hears of a container is kept, and reaches the container's contents view
    // when the view keeps one.
    // Whether later objects overlap the container's view (an overlapped view clips).
    virtual void SetContainerOverlap(int16_t container, bool overlapped);
    // Places the container's view with its rectangle and mapping; `covered` when a later
    // object intersects the container.
    virtual void MapContainer(int16_t container, const TRect& rect, const TSMatrix& mapping,
                              bool covered);
    // The background ink of the container's view.
    virtual void SetContainerInk(int16_t container, const RInk& ink);
    // A contents view on the frame `frame` takes the mapping around the frame's centre, and
    // may draw unclipped unless `covered`; views that are no component views keep neither.
    static void MapContentsView(CView* view, const TRect& frame, const TSMatrix& mapping,
                                bool covered);
    // What the view last heard of a container: overlapped, covered, rectangle, mapping and
    // background ink.
    struct TContainerState {
        int16_t container = 0;
        bool overlapped = false;
        bool covered = false;
        TRect rect;
        TSMatrix mapping;
        RInk ink;
        CView* contentsView = nullptr; // held by the drawing view
    };
    const TContainerState* ContainerState(int16_t container) const;
    // The view of the container's contents, made by the drawing when missing and `create` is
    // set (null when the tenant makes none), for the window this view is in; the view keeps it
    // until it is deleted.
    CView* GetContentsView(int16_t container, bool create);
    // The contents' create operation puts a new view of the container's contents in place of
    // the one kept (the drawing view takes over the caller's reference).
    void SetContentsView(int16_t container, CView* view);
    // Drops the view of the container's contents (the tenant left the container).
    void DeleteContentsView(int16_t container);

    // The drawing's selection at the view's context target, null when none.
    CDrawSelection* GetAquiredSelection();
    // With kAquireSelMake the drawing's selection is made at the view's context target (when
    // there is none there yet); a drawing view always answers that it takes the selection.
    int32_t AquireSel(uint16_t how) override;
    // A view that lies in no document of its own answers its drawing's (kPropDocument).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // The view of the text being edited in place comes and goes through kPropTextEditView and
    // kPropTextEditEnd; every other tag goes to the component view.
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    // The view of the text object being edited in place, null when none is; hit tests ask it
    // before the drawing's own objects.
    CView* TextEditView() const { return textEditView; }
    // Ends the drawing's editing of a text object: the typed text goes back into its part,
    // the edit view goes, and the object takes the size of its text.
    void EndTextEdit();
    // The offset that snaps the points to the view's grid (and its guides unless `gridOnly`);
    // none while the view has neither.
    virtual TPoint MapToGrid(int32_t count, const TPoint* points, bool gridOnly);

protected:
    // The tracking of a mouse-down (each answers 0 when nothing was done, 1 when it ended with a
    // change, kMouseAnswerMenu when the mouse was held for the context menu): the selected
    // objects dragged by the mouse's movement, one object grown by the handle hit, a selector
    // rectangle (into `box`).
    virtual int32_t DragObjects(CDrawSelection* selection, const TPoint& where, uint8_t modifiers,
                                uint8_t buttons, TEventData* event);
    // Has the area of the mark of the handle that the hit names drawn again.
    void InvalidateHandleInHand(const THitData& hit);
    virtual int32_t GrowObjects(const THitData& hit, const TPoint& where, uint8_t modifiers,
                                uint8_t buttons, TEventData* event);
    virtual int32_t DoSelectorRectangle(const TPoint& where, uint8_t modifiers, uint8_t buttons,
                                        TEventData* event, TRect* box);
    // Turns the hit object about its centre with the mouse, then posts the rotation to the
    // selection (by the turn, or to the stepped angle while constrained): 1 when done.
    int32_t RotateObjects(const THitData& hit, const TPoint& where, uint8_t modifiers,
                          uint8_t buttons, TEventData* event);
    // Scales (corners; sides moved along their axis) or skews (sides moved across) the hit
    // object by a resize handle, then posts the scales or the skew to the selection.
    int32_t ScaleSkewObjects(const THitData& hit, const TPoint& where, uint8_t modifiers,
                             uint8_t buttons, TEventData* event);
    virtual void DoContextMenu(CDrawSelection* selection, const TPoint& where);
    // The dialog of the hit guide (its template by the guide's orientation), opened for the
    // selection, or for the drawing without one.
    void ShowGuideInfo(const THitData& hit, CDrawSelection* selection);
    // The hit guide follows the mouse through the window's ruler controller, which moves,
    // copies or deletes it where the mouse is released; nothing happens in a view that lies in
    // no pane with a ruler controller.
    void MoveGuide(const THitData& hit, const TPoint& where, uint8_t modifiers);
    // The view's answer to a drag over it: objects of a drawing are placed at the point (along
    // one axis when constrained within the same drawing); data of other kinds are taken as a
    // drawing's objects or as an object; without either the drop is refused and an earlier
    // answer of this view withdrawn.
    void DropTarget(TViewHitTest* test, bool* accepted);
    // The view's selection of the drawing, made when the window has a target but none.
    CDrawSelection* MouseSelection();

    // Lists the view in the drawing (for views made without one).
    void AttachContents(CDrawContents* drawing);
    uint16_t drawViewFlags = 0;

private:
    TContainerState& StateOf(int16_t container);
    // The text-edit view's answer to a hit test at the test's point (in this view's
    // coordinates): the view itself or one of its sub-views; null (the point restored) when it
    // does not take the point or there is none.
    CView* FindInTextEditView(TViewHitTest* test, int32_t depth, uint16_t flags);

    // The hilite the component view wants for the window's selection of the drawing.
    uint8_t WantedHilite();
    // Every selected object's tool changes its hilite between the levels.
    void ChangeSelectedHilites(CDrawSelection* selection, uint8_t from, uint8_t to);
    // The object's name centred on its bounds, its base line through their centre.
    void DrawObjectName(IFocus* focus, const TDrawObjHeader& head);
    void DrawTextEditView(IFocus* focus);
    void DrawObjects(IFocus* focus, int32_t only, CDrawSelection* pieceSelection,
                     uint16_t pieceMode);
    // Whether the drawing draws the border of a frame in the clip mode itself: a rectangle's
    // (or a kind derived from it) whose border is a non-printing line style.
    bool TakesOverBorder(CDrawTool* tool, THandle* handle, uint32_t size, uint16_t clipMode) const;
    void DrawFrameObject(IFocus* focus, int32_t index, const TDrawObjHeader& head, CDrawTool* tool,
                         THandle* handle, uint32_t size);

    // The interface part through which enclosing code asks for the adjuster; counted as the view.
    class XAdjusterSource final : public RAVudoro::IAcquireMouseLocationAdjuster {
    public:
        explicit XAdjusterSource(CDrawView* view) : view(view) {}
        IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
        int32_t AddRef() override { return view->AddRef(); }
        int32_t Release() override { return view->Release(); }
        IVLUnknown* AcquireMouseLocationAdjuster(CView* asking, bool inContainer, CView* reference,
                                                 const TGUID& iid) override {
            return view->AcquireGuideAdjuster(asking, inContainer, reference, iid);
        }

    private:
        CDrawView* view;
    };
    XAdjusterSource adjusterSource{this};
    class XHiliterSource final : public Sorvex::IAcquireHitHiliter {
    public:
        explicit XHiliterSource(CDrawView* view) : view(view) {}
        IVLUnknown* AcquireInterface(const TGUID&) override { return nullptr; }
        int32_t AddRef() override { return view->AddRef(); }
        int32_t Release() override { return view->Release(); }
        Sorvex::IHitHiliter* AcquireHitHiliter(Sorvex::IHiliteService* service,
                                               const TValue* hit) override {
            return view->AcquireHitHiliter(service, hit);
        }

    private:
        CDrawView* view;
    };
    XHiliterSource hiliterSource{this};

    CDrawContents* contents; // not counted: the drawing outlives its views
    TPoint devicePoint{0x10000, 0x10000};
    TPoint hitSize;
    bool hitSizeCached = false;
    TPoint gravity;
    bool gravityCached = false;
    uint8_t hiliteLevel = 0;
    const THitData* growState = nullptr; // the grow's own hit, for its duration
    std::vector<TPoint> magnets;
    TToken* piece = nullptr; // one reference
    std::vector<TRect> invalid;
    bool wholeInvalid = false;
    std::vector<TContainerState> containers;
    int32_t contextMenus = 0;
    CView* textEditView = nullptr; // not counted: the in-place edit clears it before it ends
};

// The document property (kPropDocument, kPropDocumentObject) of an object of the drawing whose
// own answer failed: the drawing's document (0); any other property keeps the answer.
int32_t AnswerDrawingDocument(const CDrawContents* contents, uint32_t tag, TValue* out,
                              int32_t answer);

class COpenDrawView : public CDrawView, public ISorvexZoomableView {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // The drawing in a window of its own, run by the view controller (counted; may be null),
    // with which it registers: the controller then gives it the window's zoom.
    COpenDrawView(const CObject* home, CDrawContents* contents, XDrawViewController* controller,
                  int16_t containerSlot);
    ~COpenDrawView() override;

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        return CDrawView::AcquireInterface(iid);
    }
    int32_t AddRef() override { return CDrawView::AddRef(); }
    int32_t Release() override { return CDrawView::Release(); }
    IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount) override;
    // It scrolls what it shows into view.
    bool HasFeature(uint32_t feature) override;
    // The scroll-into-view message of a selection whose view lies inside this one (a frame's
    // contents): the drawing scrolls so that the shape, given in that view's coordinates, is
    // seen, a third of the spare room before it, on each axis where it is not. Answers 0.
    int32_t RevealInnerShape(TMessage* message);

    XDrawViewController* Controller() const { return controller; }
    // The drawing's size changed: the scroll ranges follow it, and the whole view is drawn
    // again.
    virtual void DrawingSizeChanged();
    int32_t SizeChanges() const { return sizeChanges; }

    // ---- scrolling (positions in whole device pixels; orientation 0 across, 1 down) ----
    // Through the synchroniser of the orientation, which limits the position and scrolls every
    // view it drives; without one the view alone scrolls.
    void ScrollTo(int orientation, int32_t position);
    // The view's own scrolling: its pixels move by the difference. False when the position is
    // the current one.
    bool DoScrollTo(int orientation, int32_t position);
    int32_t ScrollPosition(int orientation) const { return scroll[orientation ? 1 : 0]; }
    // Both synchronisers measure their ranges again.
    void UpdateScrollbars();
    XDrawScrollSynchronizer* Synchronizer(int orientation) const {
        return synchronizers[orientation ? 1 : 0];
    }
    // Set by the synchronisers themselves (not counted).
    void SetSynchronizer(int orientation, XDrawScrollSynchronizer* synchronizer) {
        synchronizers[orientation ? 1 : 0] = synchronizer;
    }

    // ---- zoom (16.16) ----
    Fixed Zoom() const { return zoom; }
    // A new zoom: the view is laid out and drawn again.
    void SetZoomValue(Fixed factor);
    // A new zoom that keeps the centre of what the view shows in its centre; the synchronisers
    // named are left where they are.
    void ZoomWithScrollAdjust(Fixed factor, XDrawScrollSynchronizer* skipH,
                              XDrawScrollSynchronizer* skipV);
    // ISorvexZoomableView: the zoom of all the window's views through the controller, the
    // centre of `keep` (the view's coordinates, may be null) staying where it is.
    int32_t GetZoom() override { return zoom; }
    void SetZoom(int32_t factor, const TRect* keep) override;
    void GetZoomLimits(int32_t* minimum, int32_t* maximum) override;

    // The zoom property answers the zoom; everything else is the drawing view's.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // Kind 6: the part of the drawing in sight, in the drawing's points. The extent is the
    // pane's frame: the mapping scrolls and zooms the drawing inside the pane, it does not
    // move or size the pane.
    void SizeInfo(int16_t kind, TRect* out) override;
    // Put into a superview, the view takes the superview's pixel mover.
    void HierachyChange(THierachyInfo* info, int32_t kind) override;
    // A change of size makes the synchronisers measure their ranges again.
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;
    // The pane clips the view: in the drawing's coordinates its own bounds would move with the
    // scroll position.
    void ClipInside(IFocus*) override {}
    // On screen, the window's background around what is in sight, the drawing, then the
    // rulers' grids the window shows.
    void Display(IFocus* focus, uint16_t flags) override;

private:
    // The view's mapping: the drawing scaled by the zoom, less the scroll position.
    void ApplyMapping();
    // Pixels per point along the orientation.
    static double Factor(int orientation);

    XDrawViewController* controller;
    XDrawScrollSynchronizer* synchronizers[2] = {nullptr, nullptr}; // not counted
    ISorvexScrollBitsDelegate* delegate = nullptr;                  // counted
    int32_t scroll[2] = {0, 0};
    Fixed zoom = 0x10000;
    int32_t sizeChanges = 0;
};

// The drawing views of a drawing, in the order they were listed; each is held while it is the
// current one.
class TDrawViewsIterator : public TViewsIterator {
public:
    explicit TDrawViewsIterator(const CDrawContents* contents);
    bool Next(CDrawView** out);
};
