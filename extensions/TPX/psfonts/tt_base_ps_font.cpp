/*
 * Collects the glyphs that text uses from a TrueType font and downloads the font's program once.
 * Until SendInsertion runs, UseGlyph and SetOption only record what the program must contain, so
 * both have to come before it. SendInsertion then chooses the form of the program, writes it to a
 * discarding focus as a trial, and either writes it again to the real one or defines a substitute
 * font under the same name.
 */
#include "extensions/TPX/psfonts/tt_base_ps_font.h"

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/psfonts/discarding_focus.h"
#include "extensions/TPX/psfonts/ps_encodings.h"
#include "extensions/TPX/psfonts/tt_glyf_to_ps.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/postscript/ps_font_manager.h"

#include <cstdio>

namespace TPX {

namespace {

constexpr int32_t kStatusMissingObject = static_cast<int32_t>(0x80041018);
constexpr int32_t kUsageOutlines = 1;
constexpr int32_t kUsageWholeFont = 2;
constexpr int32_t kRasterizerNone = -1;
constexpr int32_t kRasterizerType42 = 1;

} // namespace

XTTBasePSFont::XTTBasePSFont(IPSFontManager* fontManager, uint32_t fontName, IPSFont* parentNode,
                             IVLUnknown* trueTypeFont, bool subsetFont)
    : XPSBaseFont(fontManager, fontName, parentNode), font(trueTypeFont), writer(nullptr),
      subset(subsetFont) {
    if (!font) ThrowError(kStatusMissingObject);
    TempRef<IFontHandler> handler;
    handler.Attach(static_cast<IFontHandler*>(font->AcquireInterface(IID_IFontHandler)));
    if (!handler) ThrowMissingInterface(IID_IFontHandler);
    // Taken only after the checks: when a constructor throws, its class's destructor does not run,
    // and the reference would never be released.
    font->AddRef();
    writer = new XTTglyfToPS;
}

XTTBasePSFont::~XTTBasePSFont() {
    // Null once SendInsertion has taken the writer over.
    if (writer) writer->Release();
    font->Release();
}

void XTTBasePSFont::WriteFontReference(Sorvex::IPSFocus* focus) {
    WriteFindFont(focus);
}

IPSFont* XTTBasePSFont::CreateEncoder() {
    TempRef<IFontHandler> handler;
    handler.Attach(static_cast<IFontHandler*>(font->AcquireInterface(IID_IFontHandler)));
    if (!handler) ThrowMissingInterface(IID_IFontHandler);
    return new XPSFontEncoder(manager, this, handler.Get());
}

IPSFont* XTTBasePSFont::EncodeGlyph(uint16_t* glyphs, int32_t* count) {
    // CreateEncoder returns a node or throws here, so Encoder() is not null.
    return Encoder()->EncodeGlyph(glyphs, count);
}

bool XTTBasePSFont::UseGlyph(uint16_t glyph) {
    // Glyphs are recorded only while the writer is still held, that is before the program is sent.
    if (writer) writer->UseGlyph(glyph);
    return true;
}

void XTTBasePSFont::SetOption(int32_t kind) {
    if (kind == kUsageOutlines) {
        outlinesNeeded = true;
    } else if (kind == kUsageWholeFont) {
        wholeFont = true;
        // A whole font is no subset, so the flag passed to Setup has to change along with it.
        subset = false;
    } else {
        XPSBaseFont::SetOption(kind);
    }
}

IVLUnknown* XTTBasePSFont::AcquireFontInterface(const TGUID& iid) {
    return font->AcquireInterface(iid);
}

void XTTBasePSFont::SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) {
    XTTglyfToPS* program = writer;
    if (!program) return;
    // Taken out of the member first, so a second call finds nothing to send; the guard below
    // releases the writer on each way out, exceptions included.
    writer = nullptr;
    struct TRelease {
        XTTglyfToPS* p;
        ~TRelease() { p->Release(); }
    } release{program};
    const int32_t rasterizer = manager ? manager->GetTTRasterizer() : 0;
    int32_t mode = rasterizer == kRasterizerNone     ? kTTModeType1
                   : rasterizer == kRasterizerType42 ? kTTModeType42
                                                     : kTTModeBoth;
    // Overrides the printer's preference, as the hollow faces asked for outlines through
    // SetOption.
    if (outlinesNeeded) mode = kTTModeType1;
    auto* fontEncoder = dynamic_cast<XPSFontEncoder*>(encoder);
    try {
        program->Setup(manager, font, name, mode,
                       subset ? kTTFlagBase | kTTFlagSubset : kTTFlagBase);
        if (!wholeFont && fontEncoder && fontEncoder->EncodingCount() > 0)
            program->SetEncoding(fontEncoder->EncodingAt(0));
        TempRef<XDiscardingFocus> trial;
        trial.Attach(new XDiscardingFocus);
        // The trial brings out damaged tables or glyphs before the real focus has received
        // anything; a failure halfway through would leave a broken program in the output.
        program->Emit(trial.Get());
    } catch (CException* e) {
        // The text of the font still prints, in the printer's font under the font's name.
        if (e->IsA(kCCancelExceptionClassTag)) throw;
        failure = e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode()
                                                   : kStatusMissingObject;
        e->Release();
        BeginFontResource(focus);
        focus->WriteText("/");
        focus->WriteText(kSubstituteFontName);
        // Copies the printer font's dictionary, changes its FontName and defines it under this
        // font's name, so that references by "/<name> findfont" still find a font.
        focus->WriteText(" findfont dup length dict copy dup/FontName ");
        if (manager) manager->WritePSName(name, 0, focus);
        focus->WriteText(" put ");
        if (manager) manager->WritePSName(name, 0, focus);
        focus->WriteText(" exch definefont pop\n");
        EndFontResource(focus);
        return;
    }
    if (!wholeFont && fontEncoder && fontEncoder->EncodingCount() > 0) {
        TempRef<IPSEncoding> first;
        first.Attach(static_cast<IPSEncoding*>(
            fontEncoder->EncodingAt(0)->AcquireInterface(IID_IPSEncoding)));
        // The program carries this encoding through SetEncoding, so it is switched off, but only
        // after the trial succeeded; the substitute font above leaves it as it was.
        if (first) first->SetActive(false);
    }
    BeginFontResource(focus);
    program->Emit(focus);
    EndFontResource(focus);
}

} // namespace TPX
