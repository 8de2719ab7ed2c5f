// CINDEXComponent: the one component of a document that gathers the index lists of its texts
// for the index window and for generating an index. This is its least form: a fixed
// component that lists its own entries, made on demand by the document
// (CMivoDocument::INDEXComponent) and stored with it; the index window, its display lists and
// the generation come with the index itself.
#pragma once

#include "components/kernel/mivo_component.h"
#include "storage/documents/mivo_document.h"

class CINDEXComponent final : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CINDEXComponent(const CObject* owner, int32_t index);
    CINDEXComponent(const RItem& item, TClassInstanceSize size);
    // Its name comes with the index window's texts; until then it has none of its own.
    CStr* CreateDefaultName() override { return nullptr; }

private:
    static CObject* Make(uintptr_t owner);
    static CObject* Stored(const RItem& item, TClassInstanceSize size);
};
