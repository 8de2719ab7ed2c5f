// An object of a document that lives in no cluster: it answers its document when asked, as
// the objects that hold value formats and receive formulas do.
#pragma once

#include "core/kernel/object.h"
#include "core/kernel/value.h"
#include "storage/documents/mivo_document.h"

class TDocumentObject final : public CObject {
public:
    explicit TDocumentObject(CMivoDocument* d) : document(d) {}
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* p, bool f) override {
        if (tag != kPropDocument) return CObject::GetProperty(tag, out, p, f);
        out->Set(document, kCMivoDocumentClassTag);
        return 0;
    }
    CMivoDocument* document; // not counted
};
