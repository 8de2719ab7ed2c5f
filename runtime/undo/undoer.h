// Undoers: one reversible change each, collected by a document's undo behaviour into undo
// steps. So far the base and the property swap that the actors' data messages record.
#pragma once

#include "core/kernel/identifier.h"
#include "core/kernel/object.h"
#include "core/kernel/token.h"

#include <cstdint>

constexpr uint32_t kCUndoerClassTag = ClassId(255);
constexpr uint32_t kCPropertyUndoerClassTag = ClassId(211);
// The number the framework's own undoers carry.
constexpr int16_t kFrameworkUndoerNumber = 1101;

class CUndoer : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CUndoer(const CObject* owner, uint32_t kind, bool causesChange, CUndoer* related,
            int16_t number);

    // Reverses the change, or applies it again when it is reversed.
    virtual void UndoRedo() = 0;
    virtual void SetupDependencies() {}
    virtual bool WillCauseChange() { return causesChange; }

    // What was changed (as a rule the tag of the message that made the change).
    uint32_t Kind() const { return kind; }
    int16_t Number() const { return number; }
    bool Done() const { return done; }
    void SetDone(bool on) { done = on; }

protected:
    uint32_t kind;
    int16_t number;
    CUndoer* related; // not counted
    bool done = false;
    bool causesChange;
    bool reserved = false;
};

// Swaps a property's value with the one it held before the change.
class CPropertyUndoer : public CUndoer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The token and the old value are copied, or adopted (emptied in the caller's value) when
    // their flag is false.
    CPropertyUndoer(const CObject* owner, uint32_t kind, TToken* property, bool copyToken,
                    TValue* oldValue, bool copyValue);

    // Reads the current value, writes the stored one and keeps the value read; failures of
    // either are thrown. The object is then told to select the property (kMsgSelect).
    void UndoRedo() override;

    const TToken& Property() const { return property; }
    const TValue& StoredValue() const { return stored; }

private:
    TToken property;
    TValue stored;
};
