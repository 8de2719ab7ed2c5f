// Reads arbitrary bytes as pdfinfo's document and page output and as EPS data whose bounding box
// sizes a rendering (also behind a binary preview header), as the PDF and PostScript service
// does. A failure must be the service's own error; what is read must be in range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/kernel/exception.h"
#include "extensions/psbridge/ghostscript/gs_commands.h"
#include "extensions/psbridge/pdfinfo/pdf_info.h"
#include "extensions/psbridge/psbridge_interfaces.h"

namespace {

int32_t CodeOf(CException* e) {
    const int32_t code =
        e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode() : 0;
    e->Release();
    return code;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // A copy of exactly the input's size, so that any overread is caught.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const Psbridge::TPDFDocumentFacts facts = Psbridge::ReadDocumentOutput(bytes);
        if (facts.pageCount < 1 || facts.pageCount > Psbridge::kMostPDFPages) __builtin_trap();
    } catch (CException* e) {
        if (CodeOf(e) != Sorvex::kPsbridgeNoPageCount) __builtin_trap();
    }
    try {
        const Psbridge::TPDFPageFacts page = Psbridge::ReadPageOutput(bytes);
        if (!std::isfinite(page.width) || !std::isfinite(page.height) || page.rotation < 1 ||
            page.rotation > 4)
            __builtin_trap();
    } catch (CException* e) {
        if (CodeOf(e) != Sorvex::kPsbridgeNoPageSize) __builtin_trap();
    }
    TRect box;
    if (Psbridge::ReadEPSBoundingBox(bytes, &box)) {
        if (int64_t(box.right) - box.left <= 0 || int64_t(box.bottom) - box.top <= 0)
            __builtin_trap();
        (void)Psbridge::PSToRasterArguments(Psbridge::TWinGhostscript(), box, 1, 1, "in", "out");
    }
    return 0;
}
