// CDragger: runs the drag of data, a selection or a property that a mouse tracker started once
// the pointer moves. So far the least that the tracker calls: the dragger keeps the drag's source
// and its source view, prepares the drag data (on the tracker's preparation thread when asked)
// and runs the drag; the platform's drag-and-drop loop behind it is still to come, so a run
// changes nothing but the count of runs.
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
    void AddDropType(uint32_t type) { dropTypes.AddType(TTypeInfo{type, 0, 0}); }

    // What the drop target under the drag decided: the drop type it takes (a position in
    // DropTypes, -1 none) with its flags and whether the data may not be moved; the view that
    // takes the drop is the drop view.
    void AcceptType(int32_t index, uint16_t flags) {
        acceptedType = index;
        acceptFlags = flags;
    }
    int32_t AcceptedType() const { return acceptedType; }
    uint16_t AcceptFlags() const { return acceptFlags; }
    void SetCantMove(bool on) { cantMove = on; }
    bool CantMove() const { return cantMove; }
    // The dragged items, numbered from 1 (each counted while the drag holds it).
    void AddItem(CObject* item) { items.Add(item); }
    int32_t ItemCount() const { return items.Count(); }
    CObject* Item(int32_t number) const { return items.At(number); }

    // ---- what a drop target decides about a dropped property, and how the data lands ----
    // The draw style index a dragged property carries (0: none).
    void SetDropStyle(int32_t index) { dropStyle = index; }
    bool DropProperty(int32_t* index) const {
        if (index) *index = dropStyle;
        return dropStyle != 0;
    }
    void AcceptProperty() { propertyAccepted = true; }
    bool PropertyAccepted() const { return propertyAccepted; }
    // The drop inserts the data between lines instead of placing it over the target.
    void SetTargetDrop(bool insertion) { dropsAsInsertion = insertion; }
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
    // Whether the drop target took the drop itself; no target takes one until the platform's
    // drag loop names it.
    bool DoTargetDrop(uint32_t effect) override;
    // The view that takes the drop (not counted by the caller), or null.
    CObject* DropView() override;
    void SetDropView(CView* view);
    // The tokens the drag carries, as a list (empty: none), and the drag's outline: squares
    // around the mouse, 16.16.
    void AddDragToken(const TToken& token) override;
    void AddOutlineSquare(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    CSelection* SourceSelection() override { return selection; }
    const TValue& DragTokens() const { return dragTokens; }
    const std::vector<TRect>& Outline() const { return outline; }

private:
    void ForgetSource();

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
    bool cantMove = false;
    TDragItems items;
    CView* dropView = nullptr; // counted
    TValue dragTokens;
    std::vector<TRect> outline;
    int32_t dropStyle = 0;
    bool propertyAccepted = false;
    bool dropsAsInsertion = false;
    int16_t grab[3] = {};
    bool grabSet = false;
};
