// CPDFExport: the PDF export as the translator registry knows it. The translate message makes
// an export session on the export service for the message's source and output file and runs it;
// the session shows the options dialog only when the message asks for it.
#pragma once

#include "transfer/translator_registry/translator_registry.h"

#include <cstdint>

class TMessage;

namespace Pdfwriter {

constexpr uint32_t kCPDFExportClassTag = 0x1C07042;
// The message's element that makes the request interactive (remembered settings are merged).
constexpr uint32_t kElemInteractive = 0x7D2D7;

class CPDFExport : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }

    explicit CPDFExport(CBaseTranslators* owner = nullptr) : CTranslator(owner) {}

    // Refuses, without a parameter, the properties a document export would answer otherwise.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
    // 0, or the failure thrown: a message without its source or output file fails with
    // 0x80041018 before anything is made.
    int32_t HandleTranslate(TMessage* message);
};

} // namespace Pdfwriter
