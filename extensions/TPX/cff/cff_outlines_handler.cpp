/*
 * Serves the glyph data face and builds the PostScript download node for fonts with CFF outlines.
 * The first download reads the table into an access object that later downloads reuse, and that
 * object decides whether a CID or a name-keyed node is made. The handler owns the access until its
 * own destruction.
 */
#include "extensions/TPX/cff/cff_outlines_handler.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/cff/cff_access.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/psfonts/cff_base_ps_font.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "print/postscript/ps_font_manager.h"

namespace TPX {

IVLUnknown* XCFFOutlinesHandler::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IGlyphData) {
        // The face forwards its counting to this handler, so the reference is taken on the handler
        // itself.
        AddRef();
        return &glyphData;
    }
    return XSfntOutlinesHandler::AcquireInterface(iid);
}

XCFFOutlinesHandler::~XCFFOutlinesHandler() {
    if (access) access->Release();
}

IVLUnknown* XCFFOutlinesHandler::CreatePSFont(IVLUnknown* manager, uint32_t nameNumber,
                                              IVLUnknown* parent, bool subset, const TGUID& iid) {
    // A missing manager or font handler is a quiet null, whereas a manager that lacks the needed
    // interface throws.
    if (!manager || !fontHandler) return nullptr;
    TempRef<IPSFontManager> fonts;
    fonts.Attach(static_cast<IPSFontManager*>(manager->AcquireInterface(IID_IPSFontManager)));
    if (!fonts) ThrowMissingInterface(IID_IPSFontManager);
    // The member is set only once construction succeeds, so after a throw the next call tries
    // again.
    if (!access) {
        TempRef<ITTTableData> table;
        table.Attach(source->GetTable(TableTag("CFF ")));
        if (!table) ThrowError(Sfnt::kStatusMissingObject);
        TGlyphNameRegistry* names = fontHandler->NameRegistry();
        access = new XCFFAccess(table.Get(), names ? names : XPSStandardEncoding::Instance());
    }
    TempRef<IPSFont> base;
    if (parent) {
        base.Attach(static_cast<IPSFont*>(parent->AcquireInterface(IID_IPSFont)));
        if (!base) ThrowMissingInterface(IID_IPSFont);
    }
    // The CID node isn't told about `subset`; the flag matters to name-keyed fonts only.
    if (access->IsCIDFont()) {
        TempRef<XCIDBasePSFont> font;
        font.Attach(new XCIDBasePSFont(fonts.Get(), nameNumber, base.Get(),
                                       AsFontHandler(fontHandler), access));
        return font->AcquireInterface(iid);
    }
    TempRef<XCFFBasePSFont> font;
    font.Attach(new XCFFBasePSFont(fonts.Get(), nameNumber, base.Get(), AsFontHandler(fontHandler),
                                   access, subset));
    // The local reference is dropped on return, leaving the caller the one acquired here.
    return font->AcquireInterface(iid);
}

TFontKind* XCFFOutlinesHandler::GetOutlineKind(TFontKind* out) {
    // Sets just this field; the rest of the caller's structure keeps its values.
    if (out) out->outlines = kOutlinesCubic;
    return out;
}

void XCFFOutlinesHandler::XGlyphDataFace::DecodeGlyph(uint16_t, IGlyphOutlineSink*) {
    ThrowError(Sfnt::kStatusMissingObject);
}

} // namespace TPX
