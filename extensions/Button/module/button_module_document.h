// CButtonModuleDocument: the button module's part of one document. Older documents counted
// default button names in its running number; when the document opens, that number moves into
// the document property from which new buttons take their numbers.
#pragma once

#include "storage/documents/module_document.h"

#include <cstdint>

constexpr uint32_t kCButtonModuleDocumentClassTag = 0x1D4C842;
// The module kind under which a document keeps it: the button module's class.
constexpr uint32_t kBtModuleKind = 0x1D4C042;
// The document property that numbers default button names.
constexpr uint32_t kDocuPropButtonNumber = 0x1D4D0FA;

class CButtonModuleDocument : public CModuleDocument {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CButtonModuleDocument(CDocument* document);
    CButtonModuleDocument(const RItem& item, TClassInstanceSize size);

    // Stores the running number as an index value in the document property 0x1D4D0FA; true.
    bool MoveToCluster() override;
};
