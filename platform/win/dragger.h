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
#include "runtime/selection.h"
#include "ui/mouse_tracker.h"

#include <atomic>
#include <cstdint>
#include <vector>

constexpr uint32_t kCDraggerClassTag = 0xAE842;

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
    // The view dropped on (not counted by the caller), or null.
    CObject* DropView() override;
    void SetDropView(CView* view);
    // The tokens the drag carries, as a list (empty: none), and the drag's outline: squares
    // around the mouse, 16.16.
    void AddDragToken(const TToken& token) override;
    void AddOutlineSquare(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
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
    CView* dropView = nullptr; // counted
    TValue dragTokens;
    std::vector<TRect> outline;
};
