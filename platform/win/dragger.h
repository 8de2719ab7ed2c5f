// CDragger: runs the drag of data, a selection or a property that a mouse tracker started once
// the pointer moves. So far the least that the tracker calls: the dragger keeps the drag's source
// and its source view, prepares the drag data (on the tracker's preparation thread when asked)
// and runs the drag; the platform's drag-and-drop loop behind it is still to come, so a run
// changes nothing but the count of runs.
#pragma once

#include "core/kernel/drop_types.h"
#include "core/kernel/object.h"
#include "core/kernel/types_array.h"
#include "ui/mouse_tracker.h"

#include <atomic>
#include <cstdint>

constexpr uint32_t kCDraggerClassTag = 0xAE842;

class CDragger : public CObject, public IMouseTrackerDragger, public IDropTypes {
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
};
