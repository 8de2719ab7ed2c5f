#include "extensions/TPX/cff/cff_outlines_handler.h"

namespace TPX {

TFontKind* XCFFOutlinesHandler::GetOutlineKind(TFontKind* out) {
    if (out) out->outlines = kOutlinesCubic;
    return out;
}

} // namespace TPX
