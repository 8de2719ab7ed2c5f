// CMivoScrapDocu: the clipboard document, a product document in a container of its own into
// which what the user copies is cloned. Formulas in it are kept but never calculated: its
// formula lists register no dependencies.
#pragma once

#include "storage/mivo_document.h"

constexpr uint32_t kCMivoScrapDocuClassTag = ClassId(0x28D5); // 0x146A842

class CMivoScrapDocu : public CMivoDocument {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CMivoScrapDocu(CObject* owner = nullptr) : CMivoDocument(owner) {}
    // A clipboard document read from its cluster.
    CMivoScrapDocu(const RItem& item, TClassInstanceSize size) : CMivoDocument(item, size) {}
};
