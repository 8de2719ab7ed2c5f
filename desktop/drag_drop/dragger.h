// CDragger: carries one drag of data, a selection or a property from its source to a target.
// The source fills it with items; the dragger narrows the drop types to those that every item
// provides, and the property an item can be dropped as to a drag of one item. While the pointer
// moves, the views under it are hit-tested with the drop record and accept a type, the
// property or the source selection; views near whose edges the pointer rests are scrolled, the
// first step after the double-click time and then every 50 ms. At the drop the target view names
// the target token and the drop goes to the source, to the target or becomes a property change.
// The platform's drag-and-drop loop behind it is the host desktop's; a run here counts.
#pragma once

#include "core/kernel/drop_types.h"
#include "core/kernel/object.h"
#include "core/kernel/types_array.h"
#include "core/kernel/value.h"
#include "core/numeric/fixed_geometry.h"
#include "runtime/application/selections/selection.h"
#include "ui/mouse/mouse_tracker.h"

#include <atomic>
#include <cstdint>
#include <vector>

constexpr uint32_t kCDraggerClassTag = 0xAE842;

// Properties a dragged token answers besides the property it drops as (kPropDropProperty): the
// types it provides from its object, and the types it can be converted to (the older tag second).
constexpr uint32_t kPropObjectTypes = 0x7D14A;
constexpr uint32_t kPropTransferTypes = 0x8D82A;
constexpr uint32_t kPropTransferTypesOld = 0x7D0FA;
// The dragger's drop operation as a property, and its values.
constexpr uint32_t kPropDropOperation = 0xAE81A;
constexpr uint32_t kDropOperationDefault = 0xAE827;
constexpr uint32_t kDropOperationMove = 0xAE837;
constexpr uint32_t kDropOperationCopy = 0xAE847;
constexpr uint32_t kDropOperationDelete = 0xAE857;
// The target's own drop message and its answer for a drop it did not take.
constexpr uint32_t kMsgTargetDrop = 0xAE814;
constexpr uint32_t kElemDropOperation = 0xAE81A;
constexpr uint32_t kElemDropDragger = 0xAE817;
constexpr int32_t kStatusDropNotTaken = 0xAE818;
constexpr uint32_t kTypeDraggerValue = 0xAE852;
// A value naming the view a drop lands in.
constexpr uint32_t kTypeDropViewValue = 0x65052;

// Dragger flags.
constexpr uint16_t kDragTargetDrop = 0x01;
constexpr uint16_t kDragAsynchronous = 0x02;
constexpr uint16_t kDragMinimalDone = 0x04;
constexpr uint16_t kDragPrepared = 0x08;
constexpr uint16_t kDragCreateAtTarget = 0x10;
constexpr uint16_t kDragTranslatorOption = 0x20; // the first translator search takes the option
constexpr uint16_t kDragDefaultCopy = 0x40;
constexpr uint16_t kDragCantMove = 0x80;
// The two searches of the translators that widen an item's types: the first (match kinds, with
// and without the option) keeps its matching translators, the second only adds types.
constexpr uint16_t kDragLookupFirst = 0x1400;
constexpr uint16_t kDragLookupFirstOptioned = 0x1440;
constexpr uint8_t kDragLookupOption = 64;
constexpr uint16_t kDragLookupSecond = 0x3080;
// What is accepted: nothing, the drop property, the source selection (types count from 1).
constexpr int32_t kAcceptedNothing = 0;
constexpr int32_t kAcceptedProperty = -1;
constexpr int32_t kAcceptedSourceSel = -2;

// The tracking states the platform reports.
constexpr int32_t kTrackStateBegins = 1;
constexpr int32_t kTrackStateEnds = 2;
constexpr int32_t kTrackStateOther = 4;

// Auto-scrolling near a view's edges: the zone is a quarter of the view, at most 15.0; a step
// is at most 16; the steps repeat every 50 ms after the first waited the double-click time.
constexpr Fixed kAutoScrollZone = 0xF0000;
constexpr int32_t kAutoScrollMaxStep = 16;
constexpr uint32_t kAutoScrollRepeatMs = 50;

// The objects a drag carries, each with one reference, numbered from 1.
class TDragItems {
public:
    TDragItems() = default;
    TDragItems(const TDragItems&) = delete;
    TDragItems& operator=(const TDragItems&) = delete;
    ~TDragItems() {
        for (CObject* item : items)
            item->Release();
    }
    void Add(CObject* item) {
        if (!item) return;
        items.reserve(items.size() + 1);
        item->AddRef();
        items.push_back(item);
    }
    int32_t Count() const { return static_cast<int32_t>(items.size()); }
    // Null outside 1..Count.
    CObject* At(int32_t number) const {
        return number >= 1 && number <= Count() ? items[static_cast<size_t>(number - 1)] : nullptr;
    }

private:
    std::vector<CObject*> items;
};

class CDragger : public CObject,
                 public IMouseTrackerDragger,
                 public IDropTypes,
                 public IDropAcceptance,
                 public ISelectionDragger {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // For the tracker (not held: the tracker holds the dragger).
    explicit CDragger(CMouseTracker* tracker);
    ~CDragger() override;

    void SetSourceView(CView* view) override;
    void SetDragData(IVLUnknown* data, IFocus* focus, TValue* info) override;
    void SetDragSelection(CSelection* selection, IFocus* focus, TValue* info) override;
    void SetDragProperty(uint32_t tag, const TValue* value, RShape* shape, IFocus* focus) override;
    bool DragPrepared() override { return prepared; }
    virtual void PrepareDrag(bool background) override;
    virtual void RunDrag(CMouseTracker* tracker) override;

    // The class tags the drag offers, in order.
    const TTypesArray* DropTypes() const override { return &dropTypes; }
    IVLUnknown* DraggedObject() const override { return data; }
    const TValue* DropPropertyValue() const override { return value; }
    void AddDropType(uint32_t type) { dropTypes.AddType(TTypeInfo{type, 0, 0}); }
    void ClearDropTypes() { dropTypes.Dispose(); }

    // What the drop target under the drag decided: the drop type it takes (a position in
    // DropTypes, -1 none) with its flags and whether the data may not be moved; the view that
    // takes the drop is the drop view.
    void AcceptType(int32_t index, uint16_t flags) {
        acceptedType = index;
        acceptFlags = flags;
        accepted = index + 1;
    }
    int32_t AcceptedType() const { return acceptedType; }
    uint16_t AcceptFlags() const { return acceptFlags; }
    // A dragger that cannot move has copy as its default.
    void SetCantMove(bool on) override {
        flags = on ? (flags | kDragDefaultCopy | kDragCantMove) : (flags & ~kDragCantMove);
    }
    bool CantMove() const { return flags & kDragCantMove; }
    // The dragged items, numbered from 1 (each counted while the drag holds it).
    void AddItem(CObject* item) { items.Add(item); }
    // Appends an item of the token: the first item's token gives the drop property; from the
    // second on the previous item's types narrow the drop types first. The token's types are
    // computed with `computeTypes`, or for the first item when none are being gathered.
    int32_t AddItem(const TToken* token, const TRect* rect, bool computeTypes);
    // The types of the item last added (not computed: null).
    const TTypesArray* LastItemTypes() const;
    // The translators the last item's types matched.
    const std::vector<int32_t>* LastItemTranslators() const;
    // The drop property (0: none) and whether the drop types were computed.
    uint32_t DropProperty() const override { return dropProperty; }
    bool DropTypesSet() const { return dropTypesSet; }
    int32_t TokenItemCount() const { return static_cast<int32_t>(tokenItems.size()); }

    // ---- targets ----
    void AcceptDropType(int32_t index, bool create) override {
        AcceptType(index, static_cast<uint16_t>(0));
        accepted = index + 1;
        flags &= ~kDragTargetDrop;
        if (create) flags |= kDragCreateAtTarget;
    }
    void AcceptProperty() override {
        accepted = kAcceptedProperty;
        flags &= ~kDragTargetDrop;
    }
    void AcceptSourceSel() override {
        accepted = kAcceptedSourceSel;
        flags &= ~kDragTargetDrop;
    }
    int32_t Accepted() const { return accepted; }
    bool CanDrop() const { return accepted != kAcceptedNothing; }
    bool AnythingThere() const { return dropTypes.Count() > 0 || dropProperty != 0; }
    void SetTargetDrop() override { flags |= kDragTargetDrop; }
    void UnsetTargetDrop() { flags &= ~kDragTargetDrop; }
    bool TargetDrop() const { return flags & kDragTargetDrop; }
    uint16_t DragFlags() const { return flags; }
    void SetDefaultIsCopy(bool on) override {
        flags = on ? (flags | kDragDefaultCopy) : (flags & ~(kDragDefaultCopy | kDragCantMove));
    }
    bool DefaultIsCopy() const { return flags & kDragDefaultCopy; }
    uint32_t DropOperation() const { return dropOperation; }
    void SetDropOperation(uint32_t operation) { dropOperation = operation; }
    // What the accepting view will receive; a view sets it during the hit test.
    void SetCurrentDropData(const TValue* data) override;
    // The tracker's mouse-down point.
    bool DragStartPoint(TPoint* out) const override;
    // The document of the dragged selection.
    CObject* SourceDocument() const override;
    void PinPos(const TPoint& point, CView* view) {
        pinPoint = point;
        pinView = view;
    }
    CView* PinView() const { return pinView; }

    // ---- the drag loop ----
    // The platform tells that tracking a target begins or ends (or changes otherwise); each
    // lets the scrollers go.
    virtual void TrackStateChange(int32_t state, uint32_t extra);
    // Hit-tests the views under the point (in `view`'s coordinates): the view that takes the drop
    // becomes the drop view; views near whose edges the point lies scroll. Answers 1 while
    // auto-scrolling is under way, else 0.
    uint16_t DropHitTest(CView* view, const TPoint& point, uint8_t modifiers, uint16_t hitFlags);
    // The auto-scroll step along one axis of a view from `low` to `high` at `at`: negative in
    // the low zone, positive in the high zone, 0 between.
    static int8_t AutoScrollStep(Fixed low, Fixed high, Fixed at);
    // Whether the auto-scrolling steps now (`now` in milliseconds): a new run of steps waits the
    // double-click time, one that goes on in the same direction steps every 50 ms.
    bool AutoScrollDue(int8_t hStep, int8_t vStep, bool sameScrollers, uint32_t now,
                       uint32_t firstDelay);
    uint32_t ScrollTime() const { return scrollTime; }
    // The drop view names the target token; false when nothing was accepted or no view names
    // one. Unless `keepHilite`, the hilite goes.
    bool PrepareDrop(bool keepHilite);
    const TValue& TargetToken() const { return targetToken; }
    // The drop goes to the source (a type or the selection), becomes a property change (the
    // property), or to the target itself.
    bool HandleDrop();
    bool DoTargetDrop(uint32_t effect) override;
    // The hilite of the drop view on (1) or off (0); the platform dragger draws it.
    virtual void DoDragHilite(int on);
    // Takes the drag-hilite controller of the hilite service (none without the service), in
    // place of the one kept.
    virtual void CreateHiliteController();
    IVLUnknown* HiliteController() const { return hiliteController; }
    CView* HilitedView() const { return hilitedView; }
    CView* LastDropView() const { return lastDropView; }
    // The scrollers of the two axes (the views being auto-scrolled; not counted).
    CView* HorizontalScroller() const { return hScroller; }
    CView* VerticalScroller() const { return vScroller; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue* parameter) override;
    int32_t ItemCount() const { return items.Count(); }
    CObject* Item(int32_t number) const { return items.At(number); }

    // ---- what a drop target decides about a dropped property, and how the data lands ----
    // The draw style index a dragged property carries (0: none).
    void SetDropStyle(int32_t index) { dropStyle = index; }
    bool DropProperty(int32_t* index) const {
        if (index) *index = dropStyle;
        return dropStyle != 0;
    }
    bool PropertyAccepted() const { return accepted == kAcceptedProperty; }
    // The drop inserts the data between lines instead of placing it over the target.
    void SetDropAsInsertion(bool insertion) { dropsAsInsertion = insertion; }
    bool DropsAsInsertion() const { return dropsAsInsertion; }
    // Where in the dragged block the drag was grabbed: column and row offsets and the plane.
    void SetGrabPoint(int16_t col, int16_t row, int16_t plane) {
        grab[0] = col;
        grab[1] = row;
        grab[2] = plane;
        grabSet = true;
    }
    bool GrabPoint(int16_t out[3]) const {
        for (int i = 0; i < 3; ++i)
            out[i] = grab[i];
        return grabSet;
    }

    CMouseTracker* Tracker() const { return tracker; }
    CView* SourceView() const { return sourceView; }
    IVLUnknown* Data() const { return data; }
    CSelection* Selection() const { return selection; }
    uint32_t PropertyTag() const { return propertyTag; }
    int32_t Runs() const { return runs; }
    bool PreparedInBackground() const { return preparedInBackground; }

    // ---- what a dragged selection asks of the drag ----
    // The view that takes the drop (not counted by the caller), or null.
    CObject* DropView() override;
    void SetDropView(CView* view);
    // The tokens the drag carries, as a list (empty: none), and the drag's outline: squares
    // around the mouse, 16.16.
    void AddDragToken(const TToken& token) override;
    void AddOutlineSquare(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    CSelection* SourceSelection() override { return selection; }
    // The value the tracker gave with the dragged selection, which the selection may replace
    // while it prepares the drag; its flag word is the payload's low 16 bits.
    const TValue* SourceRefCon() const override { return &refCon; }
    void SetSourceRefCon(const TValue& value) override {
        refCon.Dispose();
        refCon = value;
    }
    uint16_t SourceRefConFlags() const override { return static_cast<uint16_t>(refCon.payload); }
    const TValue& DragTokens() const { return dragTokens; }
    const std::vector<TRect>& Outline() const { return outline; }

private:
    void ForgetSource();
    // The previous item's types narrow the drop types (an item without types leaves them).
    void IntersectLastItem();
    void ComputeTypes(const TToken* token, TTypesArray* out, std::vector<int32_t>* translators);
    // Widens the types by what the translators of the program make of them; `found` gets the
    // translators the first search matched (entries of the translator list).
    void SearchTranslators(TTypesArray* types, std::vector<int32_t>* found);
    void SetScroller(CView** slot, CView* view);
    void SetLastDropView(CView* view);
    void ClearHilite();

    struct TTokenItem {
        TValue token;
        TTypesArray types;
        bool typesSet = false;
        std::vector<int32_t> translators; // the translators that take the item's types
    };

    std::vector<TTokenItem*> tokenItems; // owned
    bool lastItemOpen = false;
    // The drop property the first token of a dragged selection names, and how many tokens the
    // selection handed over.
    void SelectionDropProperty();
    int32_t DragTokenCount() const;
    uint32_t dropProperty = 0;
    bool dropTypesSet = false;
    int32_t accepted = kAcceptedNothing;
    uint16_t flags = 0;
    uint32_t dropOperation = kDropOperationDefault;
    TPoint pinPoint;
    CView* pinView = nullptr;   // not counted
    CView* hScroller = nullptr; // counted
    CView* vScroller = nullptr; // counted
    uint32_t scrollTime = 0;
    int8_t lastHStep = 0;
    int8_t lastVStep = 0;
    CView* hilitedView = nullptr;           // counted
    IVLUnknown* hiliteController = nullptr; // counted: a Sorvex::IHitHiliteController
    CView* lastDropView = nullptr;          // counted
    bool sourceViewForgotten = false;
    uint8_t storedModifiers = 0;
    TValue currentDropData;
    TValue previousDropData;
    TValue targetToken;

    CMouseTracker* tracker;          // not held
    CView* sourceView = nullptr;     // counted
    IVLUnknown* data = nullptr;      // counted
    CSelection* selection = nullptr; // counted
    const TValue* value = nullptr;   // counted
    uint32_t propertyTag = 0;
    std::atomic<bool> prepared{false};
    bool preparedInBackground = false;
    int32_t runs = 0;
    TTypesArray dropTypes;
    int32_t acceptedType = -1;
    uint16_t acceptFlags = 0;
    TDragItems items;
    CView* dropView = nullptr; // counted
    TValue dragTokens;
    TValue refCon;
    std::vector<TRect> outline;
    int32_t dropStyle = 0;
    bool dropsAsInsertion = false;
    int16_t grab[3] = {};
    bool grabSet = false;
};
