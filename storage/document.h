// Documents: what the object root needs of them (change counting and change questions).
#pragma once

#include "core/kernel/identifier.h"
#include "runtime/actor.h"

constexpr uint32_t kCDocumentClassTag = ClassId(207);

class IFocus;

class CDocument : public CActor {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    void DocuIncDirty();
    void DocuDecDirty();
    void DocuSetNitDirty() { changedUncounted = true; }
    int32_t ChangeCount() const { return changeCount; }
    bool IsChanged() const { return changeCount != 0 || changedUncounted; }
    bool IsReadOnly() const { return readOnly; }
    void SetReadOnly(bool r) { readOnly = r; }
    // Sets a new focus of the document's views up for the document's output; nothing yet.
    virtual void SetupFocus(IFocus*, void*) {}

private:
    int32_t changeCount = 0;
    bool changedUncounted = false;
    bool readOnly = false;
};
