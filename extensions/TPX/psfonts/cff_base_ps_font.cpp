#include "extensions/TPX/psfonts/cff_base_ps_font.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/cff/cff_access.h"
#include "extensions/TPX/cff/cff_glyph_names.h"
#include "extensions/TPX/psfonts/ps_encodings.h"
#include "graphics/typography/font_handler.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/postscript/ps_font_manager.h"

namespace TPX {

namespace {

constexpr int32_t kStatusMissingObject = static_cast<int32_t>(0x80041018);
constexpr int32_t kNameInProgram = 0;

} // namespace

XCFFBasePSFont::XCFFBasePSFont(IPSFontManager* fontManager, uint32_t fontName, IPSFont* parentNode,
                               IFontHandler* fontHandler, XCFFAccess* cff)
    : XPSBaseFont(fontManager, fontName, parentNode), handler(fontHandler), access(cff) {
    if (!handler || !access) ThrowError(kStatusMissingObject);
    handler->AddRef();
    access->AddRef();
}

XCFFBasePSFont::~XCFFBasePSFont() {
    access->Release();
    handler->Release();
}

void XCFFBasePSFont::WriteFontReference(Sorvex::IPSFocus* focus) {
    if (manager) manager->WritePSName(name, kNameInProgram, focus);
    focus->WriteText(" findfont\n");
}

IPSFont* XCFFBasePSFont::CreateEncoder() {
    // The re-encodings name the glyphs as the font's charset does.
    TempRef<XCFFGlyphNames> names;
    names.Attach(new XCFFGlyphNames(access));
    return new XPSFontEncoder(manager, this, handler, names.Get());
}

IPSFont* XCFFBasePSFont::EncodeGlyph(uint16_t* glyphs, int32_t* count) {
    if (!encoder) {
        TempRef<IPSFont> made;
        made.Attach(CreateEncoder());
        AddDependent(made.Get());
        encoder = dependents.back();
    }
    return encoder->EncodeGlyph(glyphs, count);
}

IVLUnknown* XCFFBasePSFont::AcquireFontInterface(const TGUID& iid) {
    return handler->AcquireInterface(iid);
}

void XCFFBasePSFont::SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) {
    BeginFontResource(focus);
    access->WriteFontSet(focus, name);
    EndFontResource(focus);
}

} // namespace TPX
