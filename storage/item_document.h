// Documents stored in a container file; nothing of their own here yet beyond their class.
#pragma once

#include "core/kernel/identifier.h"
#include "storage/document.h"

constexpr uint32_t kCItemDocumentClassTag = ClassId(218); // 0x6D042

class CItemDocument : public CDocument {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }
};
