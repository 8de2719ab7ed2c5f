// The PostScript-only conversion method: the export keeps the PostScript file it printed. It
// can run everywhere.
#pragma once

#include "extensions/pdfwriter/conversion/method_base.h"

namespace Pdfwriter {

class XPSOnlySession final
    : public TConversionSession<
          Sorvex::TInterfaceList<IConversionSession, IConversionJob, IVLProperty, IVLMsgHandler>> {
public:
    using TConversionSession::TConversionSession;
    // The method's own commands come with its output choice; until then none is taken.
    int32_t HandleMessage(uint32_t, TMessage*) override { return kStatusNotHandled; }
};

class XPSOnlyMethod final : public TConversionMethod<XPSOnlyMethod, XPSOnlySession> {
public:
    static constexpr TGUID kClassId = CLSID_XPSOnlyMethod;
    static constexpr uint32_t kMethodTag = kPSOnlyMethodTag;
    void CheckAvailable() override {}
};

} // namespace Pdfwriter
