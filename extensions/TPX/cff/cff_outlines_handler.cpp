#include "extensions/TPX/cff/cff_outlines_handler.h"

#include "core/kernel/exception.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"

namespace TPX {

IVLUnknown* XCFFOutlinesHandler::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IGlyphData) {
        AddRef();
        return &glyphData;
    }
    return XSfntOutlinesHandler::AcquireInterface(iid);
}

TFontKind* XCFFOutlinesHandler::GetOutlineKind(TFontKind* out) {
    if (out) out->outlines = kOutlinesCubic;
    return out;
}

void XCFFOutlinesHandler::XGlyphDataFace::DecodeGlyph(uint16_t, IGlyphOutlineSink*) {
    ThrowError(Sfnt::kStatusMissingObject);
}

} // namespace TPX
