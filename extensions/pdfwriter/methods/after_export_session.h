// The conversion session of the methods that make the PDF file themselves (Ghostscript and
// Distiller): they share the after-export action, which starts as 'pdfE' (nothing happens) and
// is written into the settings only when it is another action.
#pragma once

#include "extensions/pdfwriter/conversion/method_base.h"

namespace Pdfwriter {

class TAfterExportSession
    : public TConversionSession<
          Sorvex::TInterfaceList<IConversionSession, IConversionJob, IVLProperty>> {
public:
    using TConversionSession::TConversionSession;

    void ReadSettings(TRecord* settings) override;
    void WriteSettings(uint32_t flags, TRecord* settings) override;
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override;

    uint32_t AfterExportAction() const { return afterExport; }

private:
    uint32_t afterExport = kAfterExportNothing;
};

} // namespace Pdfwriter
