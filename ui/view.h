// CView: an actor that shows part of a document in a window, with a rectangle in its superview's
// coordinates, a tag and its flag words. So far: the focus seed that says for which state of the
// view a focus was computed, the operations that hand out a focus, the superview chain with its
// searches, the view flags and the tag, the hooks that view behaviours may take over, the
// hierarchy-change notices, the layout object, properties and cloning.
#pragma once

#include "runtime/actor.h"

#include "core/numeric/fixed_geometry.h"

#include <cstdint>

class CBehavior;
class CContextTarget;
class CLayout;
class CViewBehavior;
class IFocus;
class TViewIterator;
struct THierachyInfo;

constexpr uint32_t kCViewClassTag = 0x65042;
constexpr uint32_t kCWindowClassTag = 0x66042;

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

// Bits of AquireSel: the sub-views from the front-most back; not for a view; no sub-view
// may take it.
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

class CView : public CActor {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A frame sets the location and size; a superview takes the view in at once.
    explicit CView(const CObject* parent = nullptr, CView* superview = nullptr,
                   const TRect* frame = nullptr, uint16_t flags = 0);
    ~CView() override;

    // Recomputes `focus` in place for the view (a new one when null) and answers it; null when
    // the view cannot give one, and then the given focus's seed is set to the view's seed - 1
    // so that it stays stale. The plain view has no drawing surface.
    virtual IFocus* CalcFocus(IFocus* focus, uint16_t options);
    // The view's focus (one reference), told the view and its seed; null when the view is
    // hidden, unless the options force one.
    IFocus* Focus(uint16_t options);

    int16_t FocusSeed() const { return focusSeed; }
    // A new seed makes the cached foci stale.
    void InvalidateFoci() { focusSeed = NewFocusSeed(); }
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
    int32_t DispatchHiliteLimit(CBehavior* after = nullptr);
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
    // Shows or hides the view (the hidden view flag) on the main thread.
    virtual void SetVisible(bool visible);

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

    // A copy of the view with its view flags, tag, location, size and layout (counted).
    CObject* Clone(TClonePB* pb) override;

    // ---- State words: state A (run-time state), state B (hit-test, drawing, layout) ----
    static constexpr uint16_t kStateBViewBehaviors = 0x0400;
    static constexpr uint16_t kStateBLayoutValid = 0x2000;
    // The bits that attach, detach and layout share with drawing and invalidation.
    static constexpr uint16_t kStateInvalidated = 0x0004;
    static constexpr uint16_t kStateNotShown = 0x0008; // set from construction until shown
    static constexpr uint16_t kStateDrawsBorder = 0x8000;
    static constexpr uint16_t kStateBNoDisplay = 0x0008;
    static constexpr uint16_t kStateLayoutDirty = 0x0001;
    static constexpr uint16_t kStateContainsDirtyLayout = 0x0200;
    static constexpr uint16_t kStateDoesLayout = 0x0400;
    static constexpr uint16_t kStateIgnoredForLayout = 0x0800;
    uint16_t StateA() const { return stateA; }
    uint16_t StateB() const { return stateB; }
    void SetStateA(uint16_t bits, bool on) { stateA = on ? (stateA | bits) : (stateA & ~bits); }
    void SetStateB(uint16_t bits, bool on) { stateB = on ? (stateB | bits) : (stateB & ~bits); }
    bool VisibleOnScreen() const { return !(stateA & kStateNotShown); }
    void SetVisibleOnScreen(bool on) { SetStateA(kStateNotShown, !on); }
    bool Invalidated() const { return stateA & kStateInvalidated; }

private:
    uint16_t stateA = kStateNotShown;
    uint16_t stateB = 0;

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
};
