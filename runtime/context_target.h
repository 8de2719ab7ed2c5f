// CContextTarget: the keeper of a window's selections (or of another actor that owns
// selections), whose current selection takes typed keys, commands and the contextual menu. So
// far the least that the views ask of it: its current selection, the selection for an object,
// and the notice that what it shows changed.
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/forwarder.h"

#include <cstdint>

class CSelection;

constexpr uint32_t kCContextTargetClassTag = ClassId(222);

class CContextTarget : public CForwarder {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // A target serving `actor` (its next actor), as a rule its window.
    explicit CContextTarget(const CObject* owner = nullptr, CActor* actor = nullptr);
    ~CContextTarget() override;

    // The actor served stays the one given at construction.
    void SetTarget(CActor*) override {}

    // The current selection (not counted), or null.
    CSelection* CurrentSelection() const { return current; }
    // The selection that serves `asker` (not counted): the current one, or null.
    CSelection* GetSelection(CObject* asker);
    // Makes the selection current (the target holds a reference); null leaves none.
    void SetSelection(CSelection* selection, uint16_t mode);
    // What the target's window shows changed; counted for those who wait for it.
    void Changed() { ++changes; }
    uint32_t Changes() const { return changes; }

private:
    CSelection* current = nullptr;
    uint32_t changes = 0;
};
