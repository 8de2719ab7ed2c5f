// XWinPsbridgeService: the PDF and PostScript service. It records once, when first used, which
// outside tools are there (Ghostscript of 8.10 or later, pdfinfo, pdftops), refuses every
// converter and PDF access while one is missing, and makes the converters and accesses, each
// with a copy of what it needs.
#pragma once

#include "core/kernel/interface_impl.h"
#include "extensions/psbridge/psbridge_interfaces.h"
#include "extensions/psbridge/tools/psbridge_tools.h"

#include <memory>
#include <string>

namespace Sorvex {

class XWinPsbridgeService final : public XBase<TInterfaceList<IPsbridgeInterface>> {
public:
    XWinPsbridgeService();
    ~XWinPsbridgeService() override;

    IVLUnknown* AcquireConverter(TStream* source, int32_t kind, const TGUID& iid) override;
    IVLUnknown* AcquirePDFAccess(TStream* pdf) override;
    void CheckTools(bool flag) override;

    // The record of the tools, built on first need (for tests).
    const Psbridge::TToolStatus& Status();

private:
    // Builds the status record when there is none yet.
    void LookForTools();
    // Throws the first problem of the record.
    void ThrowFirstProblem(bool flag);

    std::unique_ptr<Psbridge::TWinGhostscript> ghostscript;
    std::string pdfinfoPath;
    std::string pdftopsPath;
    std::unique_ptr<Psbridge::TToolStatus> status;
};

} // namespace Sorvex
