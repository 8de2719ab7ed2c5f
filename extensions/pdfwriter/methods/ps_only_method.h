// The PostScript-only conversion method: the export keeps the PostScript it printed as its file
// (a ".ps" for a PDF to be distilled from later). It can run everywhere.
#pragma once

#include "extensions/pdfwriter/conversion/method_base.h"

class TFileStream;

namespace Pdfwriter {

// The session writes the PostScript straight into the output file. The file takes the place of
// one already there only once the document is whole; an export that fails leaves nothing
// behind and the old file as it was.
class XPSOnlySession final
    : public TConversionSession<
          Sorvex::TInterfaceList<IConversionSession, IConversionJob, IVLProperty, IVLMsgHandler>> {
public:
    using TConversionSession::TConversionSession;
    ~XPSOnlySession() override;
    // The method's own commands come with its output folder; until then none is taken.
    int32_t HandleMessage(uint32_t, TMessage*) override { return kStatusNotHandled; }
    // The output's extension, "ps" (0x1C0718A).
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

protected:
    TStream* StartDocument() override;
    void FinishDocument() override;
    void DropDocument() override;

private:
    TFileStream* output = nullptr; // one reference, null outside a document
};

class XPSOnlyMethod final : public TConversionMethod<XPSOnlyMethod, XPSOnlySession> {
public:
    static constexpr TGUID kClassId = CLSID_XPSOnlyMethod;
    static constexpr uint32_t kMethodTag = kPSOnlyMethodTag;
    void CheckAvailable() override {}
};

} // namespace Pdfwriter
