// Undoers: one reversible change each, collected by a document's undo behaviour into undo
// steps: the base, the property swap that the actors' data messages record, the swap that
// keeps the clusters of the values it may bring back, and the undo of a creation.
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

protected:
    // Swaps the stored value with the property's; `read` receives the value read.
    void Swap(TValue* read);
    TToken property;
    TValue stored;
};

constexpr uint32_t kCPropClustUndoerClassTag = 0xC6042;
constexpr uint32_t kCCreateUndoerClassTag = 0x89042;
// Asks an object (the direct object's) to take itself out of its document.
constexpr uint32_t kMsgRemoveCreated = 0x7D0C4;

// A property swap whose values are references to objects of storage clusters: the cluster of
// the value it holds keeps one more use, so that it stays in the document while the undoer may
// bring it back.
class CPropClustUndoer : public CPropertyUndoer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CPropClustUndoer(const CObject* owner, uint32_t kind, TToken* property, bool copyToken,
                     TValue* oldValue, bool copyValue);
    ~CPropClustUndoer() override;

    // As the property swap; the value read gains its cluster's use, the one written loses it.
    void UndoRedo() override;
    // Dropped (kind 11): the values go and the cluster still held loses its use.
    void FlattenExtra(int16_t phase, void* parameterBlock) override;

private:
    void LetGo();
    bool holding = false;
};

// Undoes a creation: the created object is asked once to take itself out.
class CCreateUndoer : public CUndoer {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    CCreateUndoer(const CObject* owner, uint32_t kind, const TToken* created);

    // Only the first call acts.
    void UndoRedo() override;
    const TToken& Created() const { return created; }

private:
    TToken created;
};
