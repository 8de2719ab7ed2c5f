// The Distiller conversion method: the PostScript is turned into PDF by the Distiller
// automation server. This system has no such server, so the method is never available.
#pragma once

#include "extensions/pdfwriter/methods/after_export_session.h"

namespace Pdfwriter {

constexpr int32_t kStatusDistillerMissing = static_cast<int32_t>(0x81C0D018);

class XDistillerWinSession final
    : public TAfterExportSession<
          Sorvex::TInterfaceList<IConversionSession, IConversionJob, IVLProperty>> {
public:
    using TAfterExportSession::TAfterExportSession;
};

class XDistillerWinMethod final
    : public TConversionMethod<XDistillerWinMethod, XDistillerWinSession> {
public:
    static constexpr TGUID kClassId = CLSID_XDistillerWinMethod;
    static constexpr uint32_t kMethodTag = kDistillerMethodTag;
    // Throws 0x81C0D018: there is no Distiller here.
    void CheckAvailable() override;
};

} // namespace Pdfwriter
