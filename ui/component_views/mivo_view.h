// CMivoView: the container view that shows a component in one of the places where it is shown:
// a container of the component (its container number) or a link of a text chain (the chain's
// number and the position in it). Beside the sub-views of a container it keeps the mapping of
// its contents about its own origin, the ink of its background, a word of component-view flags
// and the component it shows (not counted: the component clears it when it lets the view go).
// It says which hilite it wants for the current selection, decides whether a drop goes into
// itself or its sub-views, and components find existing views to reuse through it.
#pragma once

#include "components/kernel/container_views.h"
#include "components/kernel/mivo_sel.h"
#include "graphics/values/ink.h"
#include "graphics/values/matrix.h"
#include "storage/item_addresses/address.h"
#include "ui/views/container.h"

#include <cstdint>

class CMivoComponent;
class CWindow;
struct TPolygon;

constexpr uint32_t kCMivoViewClassTag = 0x0146B842;

// Component-view flags: the clip flags, read by the view that embeds this one; a drop goes into
// the sub-views; the view is not intersected by an object above it, so it may draw unclipped.
constexpr uint16_t kMivoViewClipFlags = 0x011F;
constexpr uint16_t kMivoViewDropInSubViews = 0x0020;
constexpr uint16_t kMivoViewUncovered = 0x0080;
// Set by an embedding drawing while it draws the border of the view's frame itself.
constexpr uint16_t kMivoViewBorderTaken = 0x0040;

// The modification whose rule, when it alone matches the modifiers of a hit test, makes the view
// itself the one hit (its value kModMivoViewSelf).
constexpr uint32_t kModMivoViewHit = 0x0146B814;
constexpr uint32_t kModMivoViewSelf = 0x0146B817;
// The message that makes a selection when there is none (bringing areas into view is
// kMsgScrollIntoView, for the view up the chain with feature kFeatureScroller).
constexpr uint32_t kMsgMakeDefaultSelection = 0x1451970;
// Properties: the component's own; the selection's; the address of the place shown as a token
// (the address itself is kPropViewContainerAddress, the component's token kPropViewShownToken;
// a view bound to no container answers kStatusViewWalkEnds).
constexpr uint32_t kPropMivoComponentOwn = 0x7D3EA;
constexpr uint32_t kPropMivoSelection = 0x878AA;
constexpr uint32_t kPropViewAddressToken = 0x14548EA;

class CMivoView : public CContainer {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    // A view bound to container `containerNumber` of its component (0: none), or, with a
    // chain position, to that position of text chain `containerNumber`.
    explicit CMivoView(const CObject* owner = nullptr, int16_t containerNumber = 0,
                       int16_t chainPosition = 0)
        : CContainer(owner), containerNumber(containerNumber), chainPosition(chainPosition) {}

    int16_t ContainerNumber() const { return containerNumber; }
    int16_t ChainPosition() const { return chainPosition; }
    // The place shown: the container number and the chain position.
    void SetPlace(int16_t number, int16_t position) {
        containerNumber = number;
        chainPosition = position;
    }
    CMivoComponent* ShownComponent() const { return shown; }
    void SetShownComponent(CMivoComponent* component) { shown = component; }
    // The component lets the view go.
    void ClearOwner() { shown = nullptr; }

    // Subclasses reset their own state; the base mapping becomes the identity.
    virtual void ResetMapping() { mapping.SetIdentity(); }
    // The mapping applies the matrix around `about` (in the superview's coordinates): the
    // point stays where it is, the contents turn and scale around it. The layout hears delta 4.
    void SetMapping(const TSMatrix& matrix, const TPoint& about);
    const TSMatrix& Mapping() const { return mapping; }
    bool Mapped() const { return mapping != TSMatrix(); }

    // The hilite the view wants for the selection (`*sel` when given and set, else the
    // window's selection of the component; stored back into `*sel`): 2 at a limit of 2 or
    // without a component selection, the limit up to 5, 4 for a selection of another
    // container, 6 when the selection is not the front one of its target, else the limit.
    uint8_t DesiredHilite(CMivoSel** sel = nullptr);
    // Subclasses compare their hilite with DesiredHilite and redraw; called on state changes.
    virtual void CheckHilite() {}
    bool StateChange(int32_t state) override;

    void SetInk(const RInk& newInk) { ink = newInk; }
    RInk BackgroundInk() override { return ink; }

    uint16_t MivoViewFlags() const { return mivoViewFlags; }
    void SetMivoViewFlags(uint16_t bits, bool on) {
        mivoViewFlags = on ? (mivoViewFlags | bits) : (mivoViewFlags & ~bits);
    }
    // Replaces the clip flags only.
    void SetClipFlags(uint16_t flags) {
        mivoViewFlags = (mivoViewFlags & ~kMivoViewClipFlags) | (flags & kMivoViewClipFlags);
    }
    // A drop from the view's own selection goes to the sub-views unless the modifier is held.
    void SetDropInSubViews() { mivoViewFlags |= kMivoViewDropInSubViews; }

    // The frame kinds 0, 1, 2 and 4 (scaled from points to pixels against a superview of
    // another unit), and kind 5, the bounding box of the mapped frame (never scaled).
    void SizeInfo(int16_t kind, TRect* out) override;
    // The contents lie in the mapped space: the mapping, then the origin.
    void TransformForView(IFocus* focus) override;
    void TransformContAndView(TPoint* points, bool toLocal, int32_t count) override;
    void CatenateViewMapping(TSMatrix* matrix) override;
    void TransformForSubViews(IFocus*) override {}
    void TransformViewAndSubViews(TPoint*, bool, int32_t) override {}
    void CatenateMappingForSubViews(TSMatrix*) override {}
    // Clips to (0, 0, width, height).
    void ClipInside(IFocus* focus) override;
    // Mouse and every-view tests with the modifier, and a drop of the view's own selection
    // (unless SetDropInSubViews turned it round), hit the view itself.
    CView* FindSubViewAt(TViewHitTest* test, int32_t depth, uint16_t flags) override;
    // The window's selection of the component, when it is focused on this view, follows its
    // moves and resizes (bit 8 of the delta spares it).
    uint16_t DeltaNotification(CView* changed, uint16_t delta, TLayouter* layouter) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    CObject* Clone(TClonePB* pb) override;
    // The view leaving its superview hands the first selection of the component focused on it
    // to another view of the same place in the window, when there is one. In the window the
    // change happens in, the selection of the component focused on the view renews its chain of
    // containers (its rulers when the view is added).
    void HierachyChange(THierachyInfo* info, int32_t kind) override;

    // Message handlers: a view up the chain with feature kFeatureScroller brings the
    // area into view (0 without one); a selection is made or found (0x8003B038 when none).
    int32_t ScrollIntoView(TMessage* message, const TPolygon* area, TValue* token);
    int32_t MakeDefaultSelection(TMessage* message);

    // The window's selection of the shown component (a component selection), or null.
    CMivoSel* WindowSel();

    // The rulers' adjuster of mouse locations in this view (RAVudoro::IAdjustMouseLocation),
    // from the first view up the chain that hands one out, with a reference; null without one.
    IVLUnknown* AcquireMouseLocationAdjuster();
    // Snaps the point to the grid (`second`: to the micro grid only) as the adjuster says, for
    // `count` points at `where`; only the coordinates of `forced` that are still 0 take the
    // adjuster's answer. `invertSnap` turns the snapping setting round. Nothing without an
    // adjuster.
    virtual void ForcePointsTo(TPoint* forced, int32_t count, const TPoint* where, bool invertSnap,
                               bool second);

    // The floating element of a text the view shows as a sub-view of a word view (the list's
    // kind in the top byte, the element's index in the low 24 bits; bit 31 marks the view for
    // removal); 0 for every other view.
    uint32_t FloatingObject() const { return floatingObject; }
    void SetFloatingObject(uint32_t id) { floatingObject = id; }

protected:
    // Makes the matrix the view's own mapping: what a ResetMapping override ends with
    // (SetMapping starts from ResetMapping, so an override cannot call it).
    void SetBaseMapping(const TSMatrix& matrix);

private:
    RInk ink;
    CMivoComponent* shown = nullptr; // not counted
    int16_t containerNumber = 0;
    int16_t chainPosition = 0;
    TSMatrix mapping;
    uint16_t mivoViewFlags = 0;
    uint32_t floatingObject = 0;
    // Where an address asked for without a place of the caller's own is answered.
    TAddress placeAddress;
};

// The view a reveal's points are given in when the message comes from a selection whose focus
// view lies inside `outer` (not `outer` itself): that focus view; else null. A scrolling view
// converts such points from the inner view (a frame's contents) into its own.
CView* SelectionViewWithin(const TMessage* message, const CView* outer);

// The first view of a views field (see ui/views/view_list.h) that no superview holds and that shows
// that container number and chain position, with a reference for the caller; null when there
// is none. The views are component views.
CMivoView* ViewsRecycleView(CObject* views, bool isList, int32_t containerNumber,
                            int32_t chainPosition);
// The focus view of a selection of `component` in the window's target that no superview holds
// and shows that container number and chain position, with a reference; null when there is none
// or when the target's front selection is no component selection.
CMivoView* RecycleSelectionView(CWindow* window, uint32_t selectionClass, CObject* component,
                                int32_t containerNumber, int32_t chainPosition);
