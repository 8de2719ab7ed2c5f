/*
 * Turns runs of glyph ids into one-byte codes for PostScript text and writes the encoding arrays
 * that give those codes their glyph names. An encoder hands a run to its newest encoding, which
 * overwrites the leading glyphs in place, cuts the count to the number it handled and answers
 * itself with a reference. Where that encoding takes nothing, the encoder can append a new dynamic
 * one, which is then the one asked first. Codes are given out while glyphs are encoded and
 * WriteEncoding writes the pairs entered so far, so an array has to be written after the glyphs it
 * must cover.
 */
#include "extensions/TPX/psfonts/ps_encodings.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/tpx_service.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/postscript/ps_font_manager.h"

#include <string>

namespace TPX {

namespace {

constexpr int32_t kStatusMissingObject = static_cast<int32_t>(0x80041018);
// A character-set table covers the codes 32 to 255.
constexpr int32_t kFirstCharsetCode = 32;
constexpr int32_t kCharsetTableSize = 224;

// Replaces the leading glyphs that have codes; answers how many.
int32_t ReplaceKnown(const std::unordered_map<uint16_t, uint8_t>& codes, uint16_t* glyphs,
                     int32_t count) {
    int32_t done = 0;
    while (done < count) {
        const auto found = codes.find(glyphs[done]);
        if (found == codes.end()) break;
        glyphs[done++] = found->second;
    }
    return done;
}

} // namespace

XPSEncodingNode::XPSEncodingNode(IPSFontManager* fontManager, IPSFont* parentNode,
                                 IGlyphNames* glyphNames)
    : XPSFontNode(fontManager, parentNode), names(glyphNames) {
    if (names) names->AddRef();
}

XPSEncodingNode::~XPSEncodingNode() {
    if (names) names->Release();
}

IVLUnknown* XPSEncodingNode::AcquireInterface(const TGUID& iid) {
    if (iid == IID_IPSEncoding) {
        // Both interfaces share the one reference count in XPSFontNode. The cast matters because
        // the IPSEncoding base sits at another address than the font node.
        XPSFontNode::AddRef();
        return static_cast<IPSEncoding*>(this);
    }
    return XPSFontNode::AcquireInterface(iid);
}

// Keyed by glyph, so a glyph has one code and the latest wins. A changed pair keeps its place in
// the write order, and both containers must change together: lookups read the map, the encoding
// array is written from the vector.
void XPSEncodingNode::SetCode(uint8_t code, uint16_t glyph) {
    const auto found = codes.find(glyph);
    if (found != codes.end()) {
        for (auto& pair : order)
            if (pair.first == glyph) pair.second = code;
        found->second = code;
        return;
    }
    codes.emplace(glyph, code);
    order.emplace_back(glyph, code);
}

int32_t XPSEncodingNode::CodeOf(uint16_t glyph) const {
    const auto found = codes.find(glyph);
    return found == codes.end() ? -1 : found->second;
}

void XPSEncodingNode::WriteEncoding(Sorvex::IPSFocus* focus) {
    if (!names) return;
    TGlyphNameRegistry* registry = XPSStandardEncoding::Existing();
    // Leaves the array on the operand stack; each "dup code/name put" below uses up only the
    // duplicate, so the array itself remains as the value for /Encoding.
    focus->WriteText("256 array 0 1 255{1 index exch/.notdef put}for\n");
    std::string text;
    for (const auto& [glyph, code] : order) {
        const uint32_t name = names->GetGlyphName(glyph);
        text.clear();
        if (name && registry && registry->Atoms()) registry->Atoms()->GetName(&text, name);
        // A glyph without a name text is left out, and its code stays .notdef in the array.
        if (text.empty()) continue;
        focus->WriteFormatted("dup ^0/", Sorvex::kPSArgInt, int32_t(code), 0u);
        focus->WriteText(text.c_str());
        focus->WriteText(" put\n");
    }
    focus->WriteText("readonly\n");
}

void XStaticEncoding::WriteFontReference(Sorvex::IPSFocus* focus) {
    if (parent) parent->WriteFontReference(focus);
}

// Never adds a code. A null answer leaves both the run and the count untouched, so the encoder can
// offer the same run elsewhere.
IPSFont* XStaticEncoding::EncodeGlyph(uint16_t* glyphs, int32_t* count) {
    if (!glyphs || !count) ThrowError(kStatusMissingObject);
    const int32_t done = ReplaceKnown(codes, glyphs, *count);
    if (done == 0) return nullptr;
    *count = done;
    XPSFontNode::AddRef();
    return this;
}

// The number is taken on first need, 0 meaning none yet. The reference and the definition both go
// through here, so they name the same font.
int32_t XDynamicEncoding::Number() {
    if (fontNumber == 0 && manager) fontNumber = manager->NewFontNumber();
    return fontNumber;
}

void XDynamicEncoding::WriteFontReference(Sorvex::IPSFocus* focus) {
    // When inactive, the font program carries this encoding, so the parent's own reference already
    // shows the right codes.
    if (!active) {
        if (parent) parent->WriteFontReference(focus);
        return;
    }
    focus->WriteFormatted("f^0\n", Sorvex::kPSArgInt, Number(), 0u);
}

IPSFont* XDynamicEncoding::EncodeGlyph(uint16_t* glyphs, int32_t* count) {
    if (!glyphs || !count) ThrowError(kStatusMissingObject);
    int32_t done = 0;
    while (done < *count) {
        const uint16_t glyph = glyphs[done];
        const auto found = codes.find(glyph);
        // Known glyphs are looked up before the room check, so a full encoding still serves them,
        // and a repeated glyph reuses its code: {7, 7, 12} in an empty encoding gives {33, 33,
        // 34}.
        if (found != codes.end()) {
            glyphs[done++] = found->second;
            continue;
        }
        // Keeps the code within a byte: the first glyph gets 33, the 223rd gets 33 + 222 = 255,
        // and the next one ends the run.
        if (GlyphCount() >= kDynamicEncodingSize) break;
        // The parent is asked before the code is entered, so a refused glyph uses up no code.
        if (parent && !parent->UseGlyph(glyph)) break;
        const uint8_t code = uint8_t(kFirstDynamicCode + GlyphCount());
        SetCode(code, glyph);
        glyphs[done++] = code;
    }
    if (done == 0) return nullptr;
    *count = done;
    XPSFontNode::AddRef();
    return this;
}

// The calls write one PostScript sequence and their order is fixed: the base font, its copy with
// the /Encoding key, the array as that key's value, then the definition. Number 12 is defined as
// f12, the name WriteFontReference writes.
void XDynamicEncoding::SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) {
    if (!active) return;
    const int32_t number = Number();
    if (parent) parent->WriteFontReference(focus);
    focus->WriteText("0 copyfontdict/Encoding\n");
    WriteEncoding(focus);
    focus->WriteFormatted("def\n/customfont currentdict end definefont/f^0 xdf\n",
                          Sorvex::kPSArgInt, number, 0u);
}

XPSFontEncoder::XPSFontEncoder(IPSFontManager* fontManager, IPSFont* baseFont,
                               IFontHandler* fontHandler, IGlyphNames* glyphNames)
    : XPSFontNode(fontManager, baseFont), handler(fontHandler) {
    if (!handler) ThrowError(kStatusMissingObject);
    handler->AddRef();
    if (glyphNames) {
        glyphNames->AddRef();
        names = glyphNames;
    } else {
        // This answer already carries the reference the destructor releases, so only names passed
        // in get an AddRef.
        names = static_cast<IGlyphNames*>(handler->AcquireGlyphNames(IID_IGlyphNames));
    }
}

XPSFontEncoder::~XPSFontEncoder() {
    for (IPSFont* e : encodings)
        e->Release();
    if (names) names->Release();
    handler->Release();
}

void XPSFontEncoder::WriteFontReference(Sorvex::IPSFocus* focus) {
    if (parent) parent->WriteFontReference(focus);
}

IPSFont* XPSFontEncoder::AcquireStyledFont(IVLUnknown* style, const uint16_t* glyphs, int32_t count,
                                           int32_t extra) {
    // A face the family lacks is made up under the encoder; the scaling hangs under it.
    TempRef<IPSTextStyle> text;
    if (style) text.Attach(static_cast<IPSTextStyle*>(style->AcquireInterface(IID_IPSTextStyle)));
    const int32_t type = text ? AlgorithmicTypeOf(text->SyntheticStyles()) : 0;
    TempRef<IPSFont> next;
    if (type) next.Attach(AlgorithmicForType(this, type));
    // Also reached when no made-up face could be had, so a style always falls back to plain
    // scaling.
    if (!next) next.Attach(ScalingForStyle(this, style));
    return next->AcquireStyledFont(style, glyphs, count, extra);
}

// Encodings are held by this list as well as by the dependents list, so both must let go.
// Afterwards the list is empty, and the next run starts again with a first encoding.
int32_t XPSFontEncoder::DropDependents() {
    while (!encodings.empty()) {
        IPSFont* last = encodings.back();
        encodings.pop_back();
        last->Release();
    }
    return XPSFontNode::DropDependents();
}

IVLUnknown* XPSFontEncoder::AcquireFontInterface(const TGUID& iid) {
    return handler->AcquireInterface(iid);
}

void XPSFontEncoder::AppendEncoding(IPSFont* encoding) {
    AddDependent(encoding);
    encoding->AddRef();
    encodings.push_back(encoding);
}

// Only the newest encoding is asked, so a glyph coded in an older one can receive a second code in
// a newer one.
IPSFont* XPSFontEncoder::EncodeGlyph(uint16_t* glyphs, int32_t* count) {
    if (!glyphs || !count) ThrowError(kStatusMissingObject);
    if (encodings.empty()) {
        if (auto* base = dynamic_cast<XPSBaseFont*>(parent)) {
            TempRef<IPSFont> builtIn;
            builtIn.Attach(base->CreateBuiltInEncoding(static_cast<IPSFont*>(this)));
            if (builtIn) AppendEncoding(builtIn.Get());
        }
    }
    if (!encodings.empty()) {
        IPSFont* answer = encodings.back()->EncodeGlyph(glyphs, count);
        if (answer) return answer;
    }
    // The newest encoding did not take even the first glyph. If the parent accepts that glyph, the
    // encoding was full or fixed, and a new dynamic one helps: after 223 glyphs, the next gets
    // code 33 there. If the parent refuses it, a new encoding would fail too, so the run goes to
    // the parent instead.
    if (*count < 1 || !parent || parent->UseGlyph(glyphs[0]))
        return EncodeInNewDynamic(glyphs, count);
    if (parent && !encodings.empty()) return parent->EncodeGlyph(glyphs, count);
    return nullptr;
}

IPSFont* XPSFontEncoder::EncodeInNewDynamic(uint16_t* glyphs, int32_t* count) {
    TempRef<IPSFont> dynamic;
    dynamic.Attach(new XDynamicEncoding(manager, this, names));
    // The encoder's lists keep the encoding alive once the temporary reference is gone.
    AppendEncoding(dynamic.Get());
    return dynamic->EncodeGlyph(glyphs, count);
}

// ---- the encoder of a printer's font ----

XPSResidentFontEncoder::XPSResidentFontEncoder(IPSFontManager* fontManager, IPSFont* residentFont,
                                               IFontHandler* fontHandler, int32_t charsetKind,
                                               int32_t encodingKind)
    : XPSFontEncoder(fontManager, residentFont, fontHandler) {
    XTPXServiceImpl* service = XTPXServiceImpl::Instance();
    if (!service) ThrowError(kStatusMissingObject);
    if (charsetKind != 0)
        charset = static_cast<ICharset*>(service->CreateCharset(charsetKind, IID_ICharset));
    if (encodingKind != 0) {
        TempRef<XStaticEncoding> encoding;
        encoding.Attach(new XStaticEncoding(manager, static_cast<IPSFont*>(this), names));
        int32_t table[kCharsetTableSize] = {};
        service->GetCharsetTable(encodingKind, table);
        // The table is indexed from code 32, so code 65 reads entry 33. Entries without a name or
        // glyph are skipped, and a glyph listed under two codes keeps the higher one.
        for (int32_t code = kFirstCharsetCode; code < kFirstCharsetCode + kCharsetTableSize;
             ++code) {
            const uint32_t name = uint32_t(table[code - kFirstCharsetCode]);
            const uint16_t glyph = name && names ? names->GetGlyphByName(name) : 0;
            if (glyph) encoding->SetCode(uint8_t(code), glyph);
        }
        AppendEncoding(static_cast<IPSFont*>(encoding.Get()));
        resident = encoding.Get();
    }
}

XPSResidentFontEncoder::~XPSResidentFontEncoder() {
    if (charset) charset->Release();
}

// The resident encoding decides first, then the character set. With neither, every glyph counts as
// resident; with an encoding alone, only its glyphs do.
bool XPSResidentFontEncoder::IsResident(uint16_t glyph) {
    if (resident && resident->HasGlyph(glyph)) return true;
    if (charset) return names && charset->ContainsCharacter(names->GetGlyphName(glyph));
    return !resident;
}

// Splits the run where residency changes, since one answer names one font. With two resident
// glyphs followed by three others, the first call covers at most two, and a call with the
// remainder goes to the downloaded copy.
IPSFont* XPSResidentFontEncoder::EncodeGlyph(uint16_t* glyphs, int32_t* count) {
    if (!glyphs || !count) ThrowError(kStatusMissingObject);
    int32_t n = 0;
    while (n < *count && IsResident(glyphs[n]))
        ++n;
    if (n > 0) {
        *count = n;
        if (!encodings.empty())
            if (IPSFont* answer = encodings.back()->EncodeGlyph(glyphs, count)) return answer;
        return EncodeInNewDynamic(glyphs, count);
    }
    // The printer font lacks the glyph: a copy of the font is sent for it, under a subset
    // name of its own so that the printer's font keeps its name.
    if (!fallback) {
        const uint32_t plain = handler->GetPostScriptName();
        uint32_t atom = NamesItsOwnFonts(handler) ? 0 : SubsetNameFor(manager, plain);
        // The plain name serves when the handler names its own fonts or no subset name was made.
        if (!atom) atom = plain;
        TempRef<IPSFont> made;
        made.Attach(static_cast<IPSFont*>(
            handler->CreatePSFont(manager, atom, static_cast<IPSFont*>(this), true, IID_IPSFont)));
        if (!made) return nullptr;
        // The dependents list holds the reference that keeps the bare fallback pointer valid.
        AddDependent(made.Get());
        fallback = made.Get();
    }
    n = 1;
    while (n < *count && !IsResident(glyphs[n]))
        ++n;
    *count = n;
    return fallback->EncodeGlyph(glyphs, count);
}

} // namespace TPX
