// The Ghostscript conversion method: the PostScript is turned into PDF by the gs program, run
// as a child process. It is available when gs is found on the search path.
#pragma once

#include "extensions/pdfwriter/methods/after_export_session.h"

namespace Pdfwriter {

constexpr int32_t kStatusGhostscriptMissing = static_cast<int32_t>(0x81C0E018);
// Answered by the method's properties without a value.
constexpr uint32_t kPropGhostscriptProbe = 0x1C0E04A;

class XGSConverterSession final
    : public TAfterExportSession<
          Sorvex::TInterfaceList<IConversionSession, IConversionJob, IVLMsgHandler, IVLProperty>> {
public:
    using TAfterExportSession::TAfterExportSession;
    // The method's own commands come with the Ghostscript run; until then none is taken.
    int32_t HandleMessage(uint32_t, TMessage*) override { return kStatusNotHandled; }
};

class XGSConverterMethod final : public TConversionMethod<XGSConverterMethod, XGSConverterSession> {
public:
    static constexpr TGUID kClassId = CLSID_XGSConverterMethod;
    static constexpr uint32_t kMethodTag = kGhostscriptMethodTag;
    // Throws 0x81C0E018 when no gs program is on the search path.
    void CheckAvailable() override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;
};

} // namespace Pdfwriter
