// CMouseTracker: follows the mouse while a button is held (dragging, selecting, resizing). While
// one is the application's active tracker, it sees every mouse message first.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "runtime/event_data.h"

constexpr uint32_t kCMouseTrackerClassTag = ClassId(292);

class CMouseTracker : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    explicit CMouseTracker(const CObject* owner = nullptr) : CObject(owner) {}

    // True when the tracker took the mouse message; the plain tracker takes none.
    virtual bool MouseEvent(TEventData* event);
};
