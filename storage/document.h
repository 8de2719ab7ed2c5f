// Documents: what the object root needs of them (change counting and change questions), their
// name and the file they were read from or saved to.
#pragma once

#include "core/kernel/identifier.h"
#include "core/streams/file_stream.h"
#include "runtime/actor.h"

#include <string>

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

    // The document's name (the user sees it; formulas of other documents name it).
    const std::u16string& Name() const { return name; }
    void ChangeName(const std::u16string& newName) { name = newName; }
    // The document's file; not valid while the document has none.
    const TFilePath& File() const { return file; }
    void SetFile(const TFilePath& newFile) { file = newFile; }

    // kPropElementName answers the name as a new string.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

private:
    std::u16string name;
    TFilePath file;
    int32_t changeCount = 0;
    bool changedUncounted = false;
    bool readOnly = false;
};
