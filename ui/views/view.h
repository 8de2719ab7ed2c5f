// CView: an actor that shows part of a document in a window, with a rectangle in its superview's
// coordinates, a tag and its flag words. So far: the focus seed that says for which state of the
// view a focus was computed, the operations that hand out a focus, the superview chain with its
// searches, the view flags and the tag, the hooks that view behaviours may take over, the
// hierarchy-change notices, the layout object, properties and cloning.
#pragma once

#include "runtime/application/actors/actor.h"

#include "core/numeric/fixed_geometry.h"
#include "runtime/hooks/event_data.h"

#include <cstdint>

class CBehavior;
class CDomain;
class CStr;
class TRecord;
class TStream;
class TToken;
class TValue;
struct TResSpec;
struct TStrListRef;
class CContextTarget;
class CLayout;
class CViewBehavior;
class IFocus;
class ISorvexViewFocus;
class RInk;
class RShape;
class RTransform;
class TLayouter;
class TSMatrix;
class XViewLayoutElement;
struct TLayoutPB;
namespace Sorvex {
class IAggregate;
class IAggregateeUnknown;
class ILayoutSession;
} // namespace Sorvex
class TViewIterator;
struct THierachyInfo;

constexpr uint32_t kCViewClassTag = 0x65042;
constexpr uint32_t kCWindowClassTag = 0x66042;
constexpr uint32_t kCEditTextClassTag = 0x194042;

// View flags, given to the constructor and changed by SetViewFlags.
constexpr uint16_t kViewOwnTransform = 0x0001;
constexpr uint16_t kViewTransformsSubViews = 0x0002;
constexpr uint16_t kViewInvalidatesZoom = 0x0004;
constexpr uint16_t kViewFlexibleWidth = 0x0008;
constexpr uint16_t kViewFlexibleHeight = 0x0010;
constexpr uint16_t kViewLayoutRoot = 0x0020;
constexpr uint16_t kViewClipsLaterSiblings = 0x0080;
constexpr uint16_t kViewClipsToBounds = 0x0100;
constexpr uint16_t kViewOpaqueToSiblings = 0x0200;
constexpr uint16_t kViewHidden = 0x0800;
constexpr uint16_t kViewDoubleBuffered = 0x2000;
constexpr uint16_t kViewWantsMouseHits = 0x4000; // never stored: becomes a mouse mask of 1
constexpr uint16_t kViewHasBorder = 0x8000;

// Bits of AquireSel: make the selection current (not only say whether one could be); the
// sub-views from the front-most back; not for a view; no sub-view may take it.
constexpr uint16_t kAquireSelMake = 0x1;
// The hilite limit (DispatchHiliteLimit) at which a view shows no selection at all.
constexpr uint8_t kHiliteLevelNone = 2;
constexpr uint16_t kAquireSelBackwards = 0x2;
constexpr uint16_t kAquireSelNotForView = 0x8;
constexpr uint16_t kAquireSelNone = 0x10;

// Flag of the tag searches: hidden sub-views are matched and entered too.
constexpr uint16_t kFindHiddenToo = 0x1;

// The message by which the layout reaches a view; a plain view answers 0.
constexpr uint32_t kMsgViewLayout = 0x65014;

// Properties of a view.
constexpr uint32_t kPropViewTag = 0x6506A;
constexpr uint32_t kPropViewLocation = 0x7D09A; // in the superview's coordinates
constexpr uint32_t kPropViewLayout = 0x6511A;   // set only: the layout object

// Option of Focus: give a focus even when the view is hidden.
constexpr uint16_t kFocusEvenHidden = 0x01;

struct TViewHitTest;
class CMouseCommand;

class CView : public CActor {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A frame sets the location and size; a superview takes the view in at once.
    explicit CView(const CObject* parent = nullptr, CView* superview = nullptr,
                   const TRect* frame = nullptr, uint16_t flags = 0);
    ~CView() override;

    // Sets `focus` up for the view (a new one when null) through its superviews and answers
    // it; null when the view cannot give one, and then a given focus of the view stays stale
    // (its seed is the view's seed - 1). A root without a surface answers the focus as given.
    virtual IFocus* CalcFocus(IFocus* focus, uint16_t options);
    // The view's focus (one reference), told the view and its seed; null when the view is
    // hidden or not shown, unless the options force one.
    IFocus* Focus(uint16_t options);

    int16_t FocusSeed() const { return focusSeed; }
    // New seeds for the view and every descendant not hidden nor inside a hidden view: the
    // foci cached for them are stale.
    void InvalidateFoci();
    // A new seed for this view alone.
    void RenewFocusSeed() { focusSeed = NewFocusSeed(); }
    // The next value of the class-wide counter of focus serials (it wraps).
    static int16_t NewFocusSeed() { return sSeed = static_cast<int16_t>(sSeed + 1); }
    bool IsHidden() const { return viewFlags & kViewHidden; }
    void SetHidden(bool on) { SetViewFlags(kViewHidden, on); }

    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;

    uint16_t ViewFlags() const { return viewFlags; }
    // Sets or clears the bits; the wants-mouse-hits bit only turns a mouse mask of 1 on.
    void SetViewFlags(uint16_t bits, bool on);
    uint8_t MouseMask() const { return mouseMask; }
    uint8_t SetMouseMask(uint8_t mask); // answers the old mask
    uint32_t Tag() const { return tag; }
    void SetTag(uint32_t t) { tag = t; }

    // Location in the superview's coordinates and size, stored without any notification.
    const TPoint& Location() const { return location; }
    const TPoint& Size() const { return size; }
    void SetLocation(const TPoint& p) { location = p; }
    void SetSizeDirect(const TPoint& s) { size = s; }

    CView* SuperView() const { return superView; }
    // The ancestor n levels below the root on the path to this view (0: the root); null when
    // the chain is shorter.
    CView* TopView(int32_t n) const;
    // Whether view is this view or one of its ancestors.
    bool InSuperViewChain(const CView* view) const;
    // The nearest view that is a or an ancestor of it and also b or an ancestor of it; the other
    // one when either is null; null when they share no root.
    static CView* CommonAncestor(CView* a, CView* b);
    // Called by the container that takes the view in or lets it go: the superview (not counted)
    // becomes the view's next handler when it has none.
    void AddSuperView(CView* view);
    void RemoveSuperView(CView* view, bool dispose);

    // A change of the hierarchy above the view (kind 0 added, 1 removed, 2 removed to be
    // disposed of): a new focus serial, then the same info to every sub-view, where a sub-view
    // that another holder still references hears kind 1 instead of 2.
    virtual void HierachyChange(THierachyInfo* info, int32_t kind);
    // Each view up the chain may add records or replace the block; the base keeps it.
    virtual THierachyInfo* CollectHierachyInfo(uint16_t flag, THierachyInfo* info);

    // The sub-views, walked through a new iterator from `start` on (the caller releases it);
    // a plain view has none and answers null. CContainer holds the real list.
    virtual TViewIterator* SubViews(uint16_t flags, CView* start);
    virtual void AddSubView(CView* view, CView* before, uint16_t flags);
    virtual void RemoveSubView(CView* view, uint16_t flags);
    virtual int32_t SubViewCount() { return 0; }

    // Tag searches; hidden sub-views are neither matched nor entered without kFindHiddenToo.
    CView* FindDirectSubViewWithTag(uint32_t tag, uint16_t flags);
    // Depth-first in pre-order, leaving out `excluded` and its subtree.
    CView* FindSubViewWithTag(uint32_t tag, CView* excluded, uint16_t flags);
    // This view, its descendants, then each ancestor and its other descendants in turn, until
    // `stop` has been searched or the root.
    CView* FindViewWithTag(uint32_t tag, CView* stop, uint16_t flags);
    virtual bool CanContain() { return false; }

    // This view or the nearest ancestor that has the feature (DispatchHasFeature); else null.
    CView* SuperViewWithFeature(uint32_t feature);
    // The first sub-view with the feature in SubViews order, searching each subtree too when
    // `deep`; with `after`, only the views that follow it in that walk are tested.
    CView* SubViewWithFeature(uint32_t feature, bool deep, CView* after);
    // Asks the shown sub-views, in the order bit 0x2 of `how` selects, to take the selection;
    // the first non-zero answer. 0 when the view is not shown or `how` has bit 0x10.
    int32_t AquireSel(uint16_t how) override;

    // Whether `view` lies in this view's subtree below it.
    bool ContainsView(const CView* view);
    // The window the view lies in (the superview's answer, null at a root); a window answers
    // itself.
    virtual CView* GetWindow();
    // This view or the nearest ancestor that has a platform window; null when none has.
    CView* EnclosingWinWindowView();
    // After the actor's handling, the events '(' and ')' go on to every attached behaviour.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

    // ---- Behaviours and the hooks they may take first ----
    // The view behaviour behind `after` in the chain (from the head when null), other
    // behaviours skipped; null when no view behaviour is attached.
    CViewBehavior* NextViewBehavior(CBehavior* after) const;
    bool HasViewBehaviors() const { return stateB & kStateBViewBehaviors; }
    // Sets the has-view-behaviours bit from the chain as it stands.
    void NoteViewBehaviors();

    // The dispatchers: the view behaviours behind `after` are asked first and the first that
    // answers true decides; otherwise the view's own operation runs.
    void DispatchHierachyChange(THierachyInfo* info, int32_t kind, CBehavior* after = nullptr);
    // A behaviour that takes it spares the view's own hook; the caller still goes on upward.
    THierachyInfo* DispatchCollectHierachyInfo(uint16_t flag, THierachyInfo* info,
                                               CBehavior* after = nullptr);
    void DispatchVisibilityChanges(bool visible, CView* view, CBehavior* after = nullptr);
    CContextTarget* DispatchTargetObject(uint16_t* flags, CBehavior* after = nullptr);
    // The same target with a reference for the caller (null without one). A caller that asks
    // the target more than once holds it so: an answer may wait for the target's semaphore, and
    // the window may close and let go of its target meanwhile.
    CContextTarget* AcquireTargetObject(uint16_t* flags);
    int32_t DispatchHiliteLimit(CBehavior* after = nullptr);
    void DispatchSizeInfo(int16_t kind, TRect* out, CBehavior* after = nullptr);
    void DispatchConvertFrame(TRect* rect, bool toOuter, CBehavior* after = nullptr);
    // The first shape that is not empty.
    RShape DispatchGetViewShape(int16_t kind, CBehavior* after = nullptr);
    void DispatchDisplay(IFocus* focus, uint16_t flags, CBehavior* after = nullptr);
    // Calls SetVisible without asking the behaviours.
    void DispatchSetVisible(bool visible, CBehavior* after = nullptr);
    // Every view of the subtree in pre-order hears StateChange; one that answers true keeps
    // its sub-views out.
    void HandleStateChange(int32_t state);

    // The superview's limit, 0 at a root.
    virtual int32_t HiliteLimit();
    virtual void VisibilityChanges(bool visible, CView* view);
    // Asks every view behaviour; true when any answered true.
    virtual bool StateChange(int32_t state);
    virtual void ForceImplementation() {}
    // The superview's target, null at a root.
    virtual CContextTarget* TargetObject(uint16_t* flags);

    // ---- Layout object ----
    CLayout* Layout() const { return layout; }
    // The view holds the layout (counted) and is its client; null detaches it.
    void SetLayout(CLayout* layout);
    bool DoesLayout() const { return stateA & kStateDoesLayout; }
    bool IgnoreForLayout() const { return stateA & kStateIgnoredForLayout; }
    // Views flexible in width or height take part in layout: dirty marks pass through them.
    bool TakesPartInLayout() const {
        return viewFlags & (kViewFlexibleWidth | kViewFlexibleHeight);
    }
    // Whether the view's layout is done by its superview's: a window or a view that takes part
    // in layout, not a layout root, whose superview does layout.
    bool PassesLayoutUp() const;
    bool LayoutIsDirty() const { return stateA & kStateLayoutDirty; }
    bool ContainsDirtyLayout() const { return stateA & kStateContainsDirtyLayout; }
    bool IsLayoutValid() const { return stateB & kStateBLayoutValid; }
    // Valid sets the bit; invalid clears it here and on each superview up to a layout root, a
    // hidden view, a superview that does no layout or a view that takes no part in layout.
    void SetLayoutValidity(bool valid);
    // Marks the layout of the view, and of the views above it that its layout passes up to,
    // dirty; a shown view has it run, a view not shown leaves a mark on its highest shown
    // ancestor.
    void MarkLayoutDirty();

    // This view or the nearest ancestor that is a window; null when there is none.
    CView* Window();

    // ---- Hit testing ----
    // State B: a hit on the view sets the record's auto-help marker.
    static constexpr uint16_t kStateBAutoHelp = 0x0004;
    // Platform word kPlatformNeverIgnoredByHitTest: the view is searched even by tests that skip
    // platform windows.
    bool NeverIgnoredByHitTest() const { return platformWord & kPlatformNeverIgnoredByHitTest; }
    // The deepest view at the record's point, at most `depth` levels below this view; null when
    // none is hit or the test threw. The answer is kept in the record.
    CView* FindViewAt(TViewHitTest* test, int32_t depth, uint16_t flags);
    // Searches the shown sub-views front to back; the point is restored when none is found.
    virtual CView* FindSubViewAt(TViewHitTest* test, int32_t depth, uint16_t flags);
    // The view behaviours decide first, else DoHitTest; answers whether the point is inside.
    bool HandleHitTest(TViewHitTest* test, bool* hit, bool* goOn);
    virtual bool DoHitTest(TViewHitTest* test, bool* hit, bool* goOn);

    // ---- Mouse-down ----
    // Offers the click to each view behaviour, one answering 1 takes it; else HandleMouseDown.
    int32_t DispatchMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                              uint8_t clicks, int16_t part, int32_t extra, CMouseCommand* command,
                              TEventData* event);
    // Sends the view the mouse-down message: 1 when it was handled, 0 when nobody took it;
    // any other error status is thrown.
    virtual int32_t HandleMouseDown(int32_t button, const TPoint& where, uint32_t modifiers,
                                    uint8_t clicks, int16_t part, int32_t extra,
                                    CMouseCommand* command, TEventData* event);

    // A copy of the view with its view flags, tag, location, size and layout (counted).
    CObject* Clone(TClonePB* pb) override;

    // ---- State words: state A (run-time state), state B (hit-test, drawing, layout) ----
    static constexpr uint16_t kStateBViewBehaviors = 0x0400;
    static constexpr uint16_t kStateBLayoutAggregated = 0x1000; // the layout is an aggregate part
    static constexpr uint16_t kStateBLayoutValid = 0x2000;

private:
    static int16_t sSeed;
    CLayout* layout = nullptr; // counted

private:
    int16_t focusSeed = 0;
    uint16_t viewFlags = 0;
    uint32_t tag = 0;
    CView* superView = nullptr;
    TPoint location;
    TPoint size;
    uint8_t mouseMask = 0;

    // ---- Coordinates and frames, drawing and invalidation ----
public:
    // State word A: run-time state.
    static constexpr uint16_t kStateInvalidated = 0x0004;
    static constexpr uint16_t kStateNotShown = 0x0008; // set from construction until shown
    static constexpr uint16_t kStateClipsSiblingsForUpdate = 0x0010;
    static constexpr uint16_t kStateHasSiblingClipper = 0x0020;
    static constexpr uint16_t kStateDraws = 0x0040;
    static constexpr uint16_t kStateDrawsOverSubView = 0x1000; // the superview's pass 0x1000
    static constexpr uint16_t kStateDrawsAfter = 0x2000;       // own pass 0x2000
    static constexpr uint16_t kStateDrawsBefore = 0x4000;      // own pass 0x4000
    static constexpr uint16_t kStateDrawsBorder = 0x8000;      // the superview's pass 0x8000
    static constexpr uint16_t kStateDrawNeeds = 0xF040;
    // State word B: drawing bits.
    static constexpr uint16_t kStateBRedrawOnWidth = 0x0001;
    static constexpr uint16_t kStateBRedrawOnHeight = 0x0002;
    static constexpr uint16_t kStateBNoDisplay = 0x0008;
    static constexpr uint16_t kStateBOtherNeeds = 0x03F0;
    static constexpr uint16_t kStateBTransparent = 0x0040;
    static constexpr uint16_t kStateBCustomErase = 0x0080;
    static constexpr uint16_t kStateBWantsMouseHits = 0x0010;
    static constexpr uint16_t kStateBInterceptsSubViewHits = 0x0020;
    static constexpr uint16_t kStateBToolTip = 0x0200;
    // Platform word: the move repaint is delayed; hit tests never ignore the view; Display is
    // running for the view (guards against re-entry); four flags of the platform layer.
    static constexpr uint16_t kPlatformDelayMoveRepaint = 0x0008;
    static constexpr uint16_t kPlatformNeverIgnoredByHitTest = 0x0010;
    static constexpr uint16_t kPlatformInPaint = 0x0040;
    static constexpr uint16_t kPlatformFlags = 0xF000;

    // State word A: layout bits, which the layout protocol keeps.
    static constexpr uint16_t kStateLayoutDirty = 0x0001;
    static constexpr uint16_t kStateContainsDirtyLayout = 0x0200;
    static constexpr uint16_t kStateDoesLayout = 0x0400;
    static constexpr uint16_t kStateIgnoredForLayout = 0x0800;

    uint16_t StateA() const { return stateA; }
    uint16_t StateB() const { return stateB; }
    void SetStateA(uint16_t bits, bool on) { stateA = on ? (stateA | bits) : (stateA & ~bits); }
    void SetStateB(uint16_t bits, bool on) { stateB = on ? (stateB | bits) : (stateB & ~bits); }
    uint16_t PlatformWord() const { return platformWord; }
    void SetDelayMoveRepaint(bool on) { SetPlatformBits(kPlatformDelayMoveRepaint, on); }
    bool DelayMoveRepaint() const { return platformWord & kPlatformDelayMoveRepaint; }
    void SetNeverIgnoredByHitTest(bool on) { SetPlatformBits(kPlatformNeverIgnoredByHitTest, on); }
    void SetPaintMessageHandling(bool on) { SetPlatformBits(kPlatformInPaint, on); }
    bool PaintMessageHandling() const { return platformWord & kPlatformInPaint; }
    uint16_t PlatformFlags() const { return platformWord & kPlatformFlags; }
    // Touches only the four flags of the platform layer.
    void SetPlatformFlags(uint16_t bits, bool on) { SetPlatformBits(bits & kPlatformFlags, on); }
    // Hit-test and drawing needs, as DeclareHINeeds and the mouse mask left them.
    bool WantsMouseHits() const { return (stateB & kStateBWantsMouseHits) || mouseMask; }
    bool WantsInterceptSubViewHit() const { return stateB & kStateBInterceptsSubViewHits; }
    bool SupportsToolTip() const { return stateB & kStateBToolTip; }
    uint16_t OtherHINeeds() const { return stateB & kStateBOtherNeeds; }
    bool WantsDoubleBuffering() const { return viewFlags & kViewDoubleBuffered; }
    bool CaughtSubViewDelta() const { return stateA & kStateCatchesSubViewDeltas; }
    void SetIgnoreForLayout(bool on) { SetStateA(kStateIgnoredForLayout, on); }
    bool VisibleOnScreen() const { return !(stateA & kStateNotShown); }
    void SetVisibleOnScreen(bool on) { SetStateA(kStateNotShown, !on); }
    // Needs bits 0x2 and 0x4 ask for the passes 0x2000 and 0x4000, 0x1 makes the view draw,
    // 0x40 turns double buffering off, 0x10..0x200 go to state B, 0x80 makes it opaque.
    void DeclareHINeeds(uint16_t needs, uint8_t mouseMaskBits);

    // Shows or hides the view through the view update scheduler, on the main thread: the
    // hidden flag, the superview's layout, and the shown state of the view and its shown
    // descendants, applied when the shared visibility group on the view closes.
    virtual void SetVisible(bool visible);

    // Coordinate unit: 0 inherits the superview's, 2 is whole device pixels.
    static constexpr uint8_t kUnitInherit = 0;
    static constexpr uint8_t kUnitPixels = 2;
    uint8_t OwnCoordUnit() const { return coordUnit; }
    void SetCoordUnit(uint8_t unit) { coordUnit = unit; }
    // The first non-zero unit up the superview chain, else 0.
    uint8_t CoordUnit() const;
    // Whether moves and sizes of the view are rounded to whole units.
    bool RoundsToPixels() const;
    // Whether the view's effective unit differs from its superview's (false at a root).
    bool ScaledAgainstSuperView() const;

    // Kinds of SizeInfo.
    static constexpr int16_t kSizeFrame = 0;
    static constexpr int16_t kSizeOuterFrame = 1;
    static constexpr int16_t kSizeOuterFrame2 = 2;
    static constexpr int16_t kSizeFrame4 = 4;
    static constexpr int16_t kSizeExtent = 5;
    static constexpr int16_t kSizeBounds = 6;
    // The frame (0, 4), outer frame (1, 2), extent (5) in superview coordinates, or the bounds
    // (6) in the view's own; the empty rectangle for any other kind.
    virtual void SizeInfo(int16_t kind, TRect* out);
    // A rectangle shape of the extent for kind 1, of the frame for kind 3, else empty.
    virtual RShape GetViewShape(int16_t kind);
    // Between the frame and the outer frame (grown by a platform border); the base keeps it.
    virtual void ConvertFrame(TRect* rect, bool toOuter);
    TRect Bounds();

    // One step of points between the view and its superview.
    void TransformCoordSystem(TPoint* points, bool toLocal, int32_t count);
    // The same step for a focus.
    void TransformCoordSystem(IFocus* focus);
    virtual void TransformForView(IFocus* focus);
    virtual void TransformContAndView(TPoint* points, bool toLocal, int32_t count);
    virtual void CatenateViewMapping(TSMatrix* matrix);
    virtual void TransformForSubViews(IFocus* focus);
    virtual void TransformViewAndSubViews(TPoint* points, bool toLocal, int32_t count);
    virtual void CatenateMappingForSubViews(TSMatrix* matrix);
    // From this view up to toView (excluded) or the root, and the exact inverse.
    void LocalToGlobal(TPoint* points, CView* toView, int32_t count);
    void GlobalToLocal(TPoint* points, CView* fromView, int32_t count);
    // From this view's coordinates to toView's (the desktop when null); unchanged when the two
    // views have different roots.
    void TransformPoints(TPoint* points, CView* toView, int32_t count);
    // The length of a desktop unit step along x and y in this view's coordinates.
    void GetDevicePointSize(TPoint* out);
    // Carries a focus set up for this view down to a descendant.
    void AdaptFocusForSubview(IFocus* focus, CView* descendant);
    // The mapping from `from`'s coordinates to `to`'s (null: the desktop); the identity when
    // they share no root.
    static void GetMappingBetween(CView* from, CView* to, TSMatrix* out);

    // Moves and resizes.
    static constexpr uint16_t kMoveNoRedraw = 0x10;
    void MoveTo(const TPoint& where, uint16_t flags);
    void MoveTo(Fixed x, Fixed y, uint16_t flags);
    virtual void MoveToSelf(const TPoint& where, uint16_t flags);
    void Resize(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags);
    virtual void ResizeSelf(Fixed left, Fixed top, Fixed right, Fixed bottom, uint16_t flags);
    // A location whose x is this marks a view that is not placed yet.
    static constexpr Fixed kNotPlaced = static_cast<Fixed>(0x80000000);
    virtual void InvalidateMousePos(bool on);
    // For a view whose moves and resizes matter to it, the window's zoom state is redone.
    void InValidateWndZoomState();

    // Drawing.
    // Draw passes.
    static constexpr uint16_t kPassErase = 0x0002;
    static constexpr uint16_t kPassAfterSubViewContent = 0x0100;
    static constexpr uint16_t kPassAfterSubViews = 0x0200;
    static constexpr uint16_t kPassFirst = 0x0400;
    static constexpr uint16_t kPassBeforeSubViewBorder = 0x0800;
    static constexpr uint16_t kPassOverSubView = 0x1000;
    static constexpr uint16_t kPassAfter = 0x2000;
    static constexpr uint16_t kPassBefore = 0x4000;
    static constexpr uint16_t kPassBorder = 0x8000;
    // Display flag: also sub-views that never display.
    static constexpr uint16_t kDisplayNoDisplayToo = 0x1;
    // ClipFocusForSubView flag: for an update (siblings that clip for update).
    static constexpr uint16_t kClipForUpdate = 0x1;

    // The view's focus provider (one reference), or null: a view with a drawing surface of
    // its own has one.
    ISorvexViewFocus* AcquireViewFocus() const;
    // Re-targets a focus of another view to this one, stale for it.
    void GrapFocus(IFocus* focus);
    virtual bool ClipFocusForSubView(IFocus* focus, CView* sub, uint16_t flags);
    virtual void SubtractOutside(IFocus* focus);
    virtual void ClipInside(IFocus* focus);
    // Paints the view and its sub-views through the focus (the view's own when null).
    virtual void Display(IFocus* focus, uint16_t flags);
    virtual void Draw(IFocus* focus, uint16_t pass);
    // Passes 0x0400 and the others that only behaviours draw; none yet.
    void BehaviorDraw(IFocus* focus, uint16_t pass);
    // Marks the rectangles for repainting (the view's bounds when null, which also marks the
    // view invalidated) through the focus (the view's own when null).
    virtual void Invalidate(IFocus* focus, const TRect* rects, int32_t count);
    void InvalidateView(IFocus* focus);
    void InvalidateDiff(const TRect& oldFrame, const TRect& newFrame, Fixed border);
    void InvalidateDiff(const TRect& oldFrame, const TRect& oldExtent, const TRect& newFrame,
                        const TRect& newExtent);
    // The focus provider's answer when the view has one, else the invalidated bit.
    bool Invalidated() const;
    bool SuperViewInvalidated() const;
    void SetInvalidated(bool on);
    void SetThisInvalidated(bool on);
    void SetNoDisplay() {
        SetStateB(kStateBNoDisplay, true);
        SetStateA(kStateInvalidated, false);
    }
    void SetInvalidateMode(bool width, bool height);
    void GetInvalidateMode(bool* width, bool* height) const;
    bool IsOpaque() const { return !(stateB & kStateBTransparent); }
    bool DoesCustomErase() const { return stateB & kStateBCustomErase; }
    // The view draws a pass of its own, or a view behaviour with a draw mask is attached.
    bool IsDrawing() const;
    void SetClipSiblingsForUpdate(bool on);
    virtual RInk BackgroundInk();
    void FillBackground(IFocus* focus, const RInk& ink);
    // Has the background under `rect` (in this view's coordinates) drawn again through the
    // focus, which comes back in the state it was given in.
    void RedrawBackground(const TRect& rect, IFocus* focus, RTransform* transform);
    // Passes the request of `view` up; a view with a background of its own overrides it. With
    // `adapt` the focus is carried back down into this view afterwards.
    virtual void RedrawBackgroundSelf(CView* view, const TRect& rect, IFocus* focus,
                                      RTransform* transform, bool adapt);

    // Delta flags of moves and resizes.
    static constexpr uint16_t kDeltaResized = 0x0001;
    static constexpr uint16_t kDeltaMoved = 0x0002;
    static constexpr uint16_t kDeltaNotPlainMove = 0x0008;
    static constexpr uint16_t kDeltaSubView = 0x0010;
    static constexpr uint16_t kDeltaOwn = 0x0020;
    static constexpr uint16_t kDeltaNoRedraw = 0x0040;
    static constexpr uint16_t kDeltaLayoutPass = 0x0080;
    static constexpr uint16_t kDeltaAncestorResized = 0x0100;
    static constexpr uint16_t kDeltaAncestorMoved = 0x0200;
    static constexpr uint16_t kDeltaSkipOwn = 0x1000;
    // Answer bits of DeltaNotification.
    static constexpr uint16_t kDeltaKeepSubViews = 0x0001;
    static constexpr uint16_t kDeltaHandled = 0x0002;
    void HandleDeltaNoti(uint16_t delta, TLayouter* layouter);
    virtual uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter);
    // Catches the moves and resizes of the direct sub-views.
    void CatchSubViewDelta(bool on) { SetStateA(kStateCatchesSubViewDeltas, on); }

protected:
    // Sets location and size from a frame in superview coordinates, without notification.
    void SetSize(Fixed left, Fixed top, Fixed right, Fixed bottom);

private:
    // What SetSize would store for a frame in superview coordinates.
    void StoredFrame(const TRect& frame, TPoint* newLocation, TPoint* newSize) const;
    // Stores a new frame through `store` and asks the redraw of the old and the new area.
    template <class Store>
    void ChangeFrame(uint16_t delta, Store store);

    static constexpr uint16_t kStateCatchesSubViewDeltas = 0x0002;
    void SetPlatformBits(uint16_t bits, bool on) {
        platformWord = on ? (platformWord | bits) : (platformWord & ~bits);
    }
    uint16_t stateA = kStateNotShown;
    uint16_t stateB = 0;
    uint16_t platformWord = 0;
    uint8_t coordUnit = 0;

    // ---- Cursors, contextual menus, wheel zoom, watchers, templates and help texts ----
public:
    // Shows the cursor the cursor tables give the view for `code` (0: the view's default);
    // answers true.
    bool LookupCursor(uint32_t code);
    // Drops the cached cursor tables of the domain, or all of them for null.
    static void ReleaseCursorLookupTables(CDomain* domain);
    // Fills the token for the hit value through message 0x65044; a failure status is thrown.
    TToken* GetHitToken(TToken* out, const TValue& hit);
    // Enters a view class's answer to that message (the hit value, the token to fill).
    using THitTokenHandler = uintptr_t (*)(CObject* self, const TValue* hit, TToken* token);
    static void RegisterHitTokenHandler(TClass* cls, THitTokenHandler handler);
    // The contextual menu of the view's context target's selection into `menu`; an unset
    // `where` (x = kNotPlaced) becomes a point near the selection, in `origin`'s coordinates.
    virtual bool GetContextualMenu(CView* origin, TPoint* where, TValue* menu);
    // Finds a contextual menu from this view upward and shows it at `where` (the view's centre
    // when none is given); false when there is none.
    bool DoContextualMenu(const TPoint* where, uint8_t button);
    // Zooms the zooming view under the point by a wheel delta (120 a notch), keeping the point
    // under the mouse in place; false when nothing there zooms.
    bool WheelZoom(int32_t delta, const TPoint& where);
    // A watcher that reports the mouse entering and leaving the region (the view's rectangle
    // when empty), from the nearest view up the chain that offers watchers; one reference.
    IVLUnknown* CreateWatcher(const RShape& region, uint16_t flags);

    // A view made by the view factory from a template or a stream; a made object that is not a
    // view (and, from a stream, nothing made) throws CConversionException. With `object`, it and
    // `value` go to the factory in the parameters. Runs on the main thread.
    static CView* CreateFromTemplate(uint32_t templateId, const CObject* owner, CObject* object,
                                     uint32_t value, TRecord* parameters);
    static CView* CreateFromStream(TStream* stream, const TResSpec& context, const CObject* owner);
    // The program-wide help texts of views (tool tips and status help).
    static void RegisterHelpTextStr(CView* view, CStr* text);
    static void RegisterHelpTextRef(CView* view, const TStrListRef& ref, CDomain* domain);
    static void RemoveHelpText(CView* view);
    // The text for property 0x3C04A (status help) or 0x3C03A (tool tip), counted; null when
    // the view has none.
    static CStr* AcquireHelpText(CView* view, uint32_t tag);

    // ---- Layout protocol and aggregation (ui/views/layout/view_layout.cpp) ----
public:
    // The aggregate's answer once the view has one, else DoAcquireInterface.
    IVLUnknown* AcquireInterface(const TGUID& iid) override;
    // An aggregated view counts on its aggregate, so it lives as long as the aggregate.
    int32_t AddRef() override;
    int32_t Release() override;
    // Besides the object's own interfaces, the view is a layout element: it answers
    // Sorvex::IComplexLayoutable, ILayoutElement, ILayoutClient, ILayoutPostProcess and
    // IAggregatee (with a reference; `ownCount`, when given, is set false: the answers count
    // on the view, or on its aggregate).
    virtual IVLUnknown* DoAcquireInterface(const TGUID& iid, bool* ownCount);
    // Makes the view's aggregate on first use, the view its first member (the references held
    // so far now count on the aggregate), and answers the aggregate's interface `iid`.
    IVLUnknown* AcquireAggregation(const TGUID& iid);
    // Undoes AcquireAggregation for a view whose aggregate holds nothing but the view (a window
    // whose making failed part way): the view counts on itself again and the aggregate goes.
    void LeaveAggregation();
    // The aggregate (its IAggregate, not counted), or null.
    IVLUnknown* Aggregate() const;
    // The references that keep the view alive: once it has an aggregate they count there (its
    // own count is then only the aggregate's hold on it), else on the view itself.
    int32_t HolderCount() const;
    // The view's non-delegating unknown, which the aggregate holds (it counts on the view).
    Sorvex::IAggregateeUnknown* InnerUnknown();
    // The view's desired outer size under the request, whose sizes are in the superview's
    // terms; a request without a layouter is measured in a pass of its own.
    void DesiredSize(TLayoutPB* request);
    // The view behaviours are asked first; else DesiredSizeSelf.
    void DispatchDesiredSizeSelf(TLayoutPB* request, CBehavior* after = nullptr);
    // With a layout, the layout decides; without one, the kind-0 axes take the far edges of
    // the sub-views at their desired sizes. Sizes are in the view's own terms.
    virtual void DesiredSizeSelf(TLayoutPB* request);
    // Clears the layout-dirty bit here and in the shown sub-views that take part in layout.
    void LayoutIsClean();
    // After a session applied its frames: every view of the subtree hears of its own change
    // and of its ancestors' (DeltaNotification with the layout-pass bit).
    void PostProcess(Sorvex::ILayoutSession* session);
    // The outer frame, as the layout element sets it: stored without notification.
    void SetLayoutFrame(const TRect& outerFrame);

private:
    // The companion that answers the view's interfaces, made on first use and deleted with
    // the view.
    XViewLayoutElement* LayoutElement();
    void ForgetLayoutElement();
    // Removes from the aggregate every part that measures the view, except the view itself.
    void RemoveAggregatedLayouts();
    friend class XViewLayoutElement;

    XViewLayoutElement* layoutElement = nullptr;
    Sorvex::IAggregate* aggregate = nullptr; // the aggregate holds the view, not the reverse
};
