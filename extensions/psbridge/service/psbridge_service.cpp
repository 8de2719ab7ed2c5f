/*
 * Hands out converters and PDF accesses once the outside tools have been looked for and found
 * usable. Both acquire methods pass through CheckTools, which fills the status record on first use
 * and throws from that record on every call while it holds a problem. The same search leaves the
 * tool paths and the Ghostscript description in the members from which new objects are made. The
 * record stays for the life of the service, so a tool installed later goes unnoticed by it.
 */
#include "extensions/psbridge/service/psbridge_service.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/class_factory.h"
#include "extensions/psbridge/access/pdf_access.h"
#include "extensions/psbridge/eps/pdf_to_eps.h"
#include "extensions/psbridge/ghostscript/gs_converters.h"

namespace Sorvex {

namespace {

TSorvexClassFactoryCreater<XWinPsbridgeService> sPsbridgeServiceCreater(kPsbridgeServiceId);

// The converter of `kind`, or null for a kind there is none of.
IVLUnknown* MakeConverter(TStream* source, int32_t kind, const Psbridge::TWinGhostscript* gs,
                          const std::string& pdftops, const std::string& pdfinfo) {
    // Stands in when `gs` is null, so that there is a description to refer to; with version 0 and
    // no path it is one that CheckDescription refuses.
    const Psbridge::TWinGhostscript none;
    const Psbridge::TWinGhostscript& description = gs ? *gs : none;
    switch (kind) {
    case kPSToPDF:
        return static_cast<IStream2Stream*>(new XWinGhostPS2PDF(source, description));
    case kPDFToRaster:
        return static_cast<IPDFStream2Raster*>(new XWinGhostPDF2Raster(source, description));
    case kPSToRaster:
        return static_cast<IPSStream2Raster*>(new XWinGhostPS2Raster(source, description));
    case kPDFToEPS:
        return static_cast<IPDFStream2Stream*>(new XWinPDF2EPS(source, pdftops, pdfinfo));
    default:
        return nullptr;
    }
}

} // namespace

XWinPsbridgeService::XWinPsbridgeService() = default;
XWinPsbridgeService::~XWinPsbridgeService() = default;

const Psbridge::TToolStatus& XWinPsbridgeService::Status() {
    LookForTools();
    return *status;
}

void XWinPsbridgeService::LookForTools() {
    if (status) return;
    auto record = std::make_unique<Psbridge::TToolStatus>();
    auto gs = std::make_unique<Psbridge::TWinGhostscript>();
    const int32_t gsStatus = Psbridge::FindGhostscript(gs.get());
    // A Ghostscript that is too old is recorded and kept too, with its own status; with none
    // found, the record keeps the status it was constructed with and `ghostscript` stays null.
    if (gs->version > 0) {
        record->ghostscriptStatus = gsStatus;
        record->ghostscriptVersion = gs->version;
        ghostscript = std::move(gs);
    }
    // The tools run without a command interpreter: each starts from its argument vector.
    record->interpreterStatus = 0;
    pdfinfoPath = Psbridge::FindPDFInfo();
    if (!pdfinfoPath.empty()) record->pdfinfoStatus = 0;
    pdftopsPath = Psbridge::FindPDFToPS();
    if (!pdftopsPath.empty()) record->pdftopsStatus = 0;
    // Stored last, because a set `status` marks the search as done: if a step above throws, the
    // next call searches again.
    status = std::move(record);
}

void XWinPsbridgeService::ThrowFirstProblem(bool) {
    // The order decides which problem a caller sees: with both pdftops and Ghostscript missing,
    // the pdftops code is thrown.
    for (const int32_t code :
         {status->interpreterStatus, status->pdftopsStatus, status->pdfinfoStatus})
        if (code < 0) ThrowError(code);
    if (status->ghostscriptStatus < 0) ThrowError(status->ghostscriptStatus);
}

void XWinPsbridgeService::CheckTools(bool flag) {
    LookForTools();
    ThrowFirstProblem(flag);
}

IVLUnknown* XWinPsbridgeService::AcquireConverter(TStream* source, int32_t kind,
                                                  const TGUID& iid) {
    CheckTools(false);
    IVLUnknown* made = MakeConverter(source, kind, ghostscript.get(), pdftopsPath, pdfinfoPath);
    // An unknown kind answers null instead of throwing, but only after the tools have passed the
    // check.
    if (!made) return nullptr;
    IVLUnknown* answer = nullptr;
    try {
        answer = made->AcquireInterface(iid);
    } catch (...) {
        // The reference from `new` is given up here on a throw and below otherwise, so the
        // converter lives on only through the interface that was asked for.
        made->Release();
        throw;
    }
    made->Release();
    return answer;
}

IVLUnknown* XWinPsbridgeService::AcquirePDFAccess(TStream* pdf) {
    CheckTools(false);
    // The dereference relies on CheckTools above: `ghostscript` is null only while the record says
    // there is none, and that throws there.
    return static_cast<IPDFAccess*>(new XWinPDFAccess(pdf, pdfinfoPath, *ghostscript));
}

} // namespace Sorvex
