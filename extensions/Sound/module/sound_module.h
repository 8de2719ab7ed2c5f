// CSoundModule: the one module object of the sound component kind, made by the program's module
// list; and CSoundModuleDocument, the sound module's part of one document, from whose running
// number new sounds take their default names.
#pragma once

#include "runtime/hooks/mivo_module.h"
#include "storage/documents/module_document.h"

#include <cstdint>

constexpr uint32_t kCSoundModuleClassTag = 0x1D7E842;
constexpr uint32_t kSndModuleConstructorTag = 0x1D7E816;
constexpr uint32_t kCSoundModuleDocumentClassTag = 0x1D7F042;
// The module kind under which a document keeps its module document: the module's class.
constexpr uint32_t kSndModuleKind = kCSoundModuleClassTag;

class CSoundModule : public CMivoModule {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    CSoundModule();
    // Nothing to set up: 0.
    int32_t Initialize() override { return 0; }
};

class CSoundModuleDocument : public CModuleDocument {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CSoundModuleDocument(CDocument* document);
    CSoundModuleDocument(const RItem& item, TClassInstanceSize size);

    // Stores the running number as an index value in the document property that numbers
    // default sound names; true.
    bool MoveToCluster() override;
};
