#include "extensions/TPX/psfonts/type1_ps_font.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/pfb_stream.h"
#include "extensions/TPX/ps_type_face.h"
#include "extensions/TPX/psfonts/ps_encodings.h"
#include "extensions/TPX/type1/t1_font_handler.h"
#include "graphics/typography/font_handler.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/postscript/ps_font_manager.h"

#include <vector>

namespace TPX {

namespace {

constexpr int32_t kStatusMissingObject = static_cast<int32_t>(0x80041018);
constexpr int32_t kNameInProgram = 0;
// How much of the program is copied at a time.
constexpr int32_t kProgramChunk = 16384;
// Codes below this are control codes, never shown from a standard encoding.
constexpr int32_t kFirstPrintableCode = 32;

} // namespace

XType1PSFont::XType1PSFont(IPSFontManager* fontManager, uint32_t fontName, IPSFont* parentNode,
                           IVLUnknown* fontHandler)
    : XPSBaseFont(fontManager, fontName, parentNode), handler(fontHandler) {
    if (!handler) ThrowError(kStatusMissingObject);
    handler->AddRef();
}

XType1PSFont::~XType1PSFont() {
    handler->Release();
}

void XType1PSFont::WriteFontReference(Sorvex::IPSFocus* focus) {
    if (manager) manager->WritePSName(name, kNameInProgram, focus);
    focus->WriteText(" findfont\n");
}

IPSFont* XType1PSFont::CreateEncoder() {
    TempRef<IFontHandler> fontHandler;
    fontHandler.Attach(static_cast<IFontHandler*>(handler->AcquireInterface(IID_IFontHandler)));
    if (!fontHandler) ThrowMissingInterface(IID_IFontHandler);
    return new XPSFontEncoder(manager, this, fontHandler.Get());
}

IPSFont* XType1PSFont::EncodeGlyph(uint16_t* glyphs, int32_t* count) {
    if (!encoder) {
        TempRef<IPSFont> made;
        made.Attach(CreateEncoder());
        AddDependent(made.Get());
        encoder = dependents.back();
    }
    return encoder->EncodeGlyph(glyphs, count);
}

IVLUnknown* XType1PSFont::AcquireFontInterface(const TGUID& iid) {
    return handler->AcquireInterface(iid);
}

IPSFont* XType1PSFont::CreateBuiltInEncoding(IVLUnknown* encoderNode) {
    TempRef<IType1Font> font;
    font.Attach(static_cast<IType1Font*>(handler->AcquireInterface(IID_IType1Font)));
    if (!font) ThrowMissingInterface(IID_IType1Font);
    auto* t1 = dynamic_cast<XT1FontHandler*>(font.Get());
    if (t1 && t1->EncodingKind() < 0) return nullptr;
    TempRef<IPSFont> encoderFont;
    if (encoderNode)
        encoderFont.Attach(static_cast<IPSFont*>(encoderNode->AcquireInterface(IID_IPSFont)));
    TempRef<IGlyphNames> names;
    names.Attach(static_cast<IGlyphNames*>(handler->AcquireInterface(IID_IGlyphNames)));
    TempRef<XStaticEncoding> encoding;
    encoding.Attach(new XStaticEncoding(manager, encoderFont.Get(), names.Get()));
    const uint32_t notdef = (t1 ? t1->Registry() : XPSStandardEncoding::Instance())->Intern(".notdef");
    uint32_t atoms[256] = {};
    font->GetEncoding(atoms);
    const bool standard = !t1 || t1->EncodingKind() != 0;
    for (int32_t code = standard ? kFirstPrintableCode : 0; code < 256; ++code) {
        const uint32_t atom = atoms[code];
        if (!atom || atom == notdef) continue;
        const uint16_t glyph = font->GetGlyphByName(atom);
        if (glyph) encoding->SetCode(uint8_t(code), glyph);
    }
    return encoding.Forget();
}

void XType1PSFont::SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) {
    BeginFontResource(focus);
    TempRef<IFontHandler> fontHandler;
    fontHandler.Attach(static_cast<IFontHandler*>(handler->AcquireInterface(IID_IFontHandler)));
    if (!fontHandler) ThrowMissingInterface(IID_IFontHandler);
    TempRef<IPSTypeFace> face;
    face.Attach(static_cast<IPSTypeFace*>(fontHandler->AcquireTableAccess(IID_IPSTypeFace)));
    if (!face) ThrowError(kStatusMissingObject);
    TempRef<CpfbStream> program;
    program.Attach(face->OpenFontStream(0));
    if (!program) ThrowError(kStatusMissingObject);
    std::vector<char> chunk(static_cast<size_t>(kProgramChunk));
    for (;;) {
        const int32_t got = program->ReadMax(kProgramChunk, chunk.data());
        if (got <= 0) break;
        focus->WriteBytes(chunk.data(), got);
        if (got < kProgramChunk) break;
    }
    focus->WriteText("\n");
    EndFontResource(focus);
}

} // namespace TPX
