/*
 * Sends OpenType fonts with CFF outlines to the printer as font resources. While text is encoded,
 * UseGlyph gathers glyphs in glyphList, and the encoder names them through Names(). SendInsertion
 * later converts that list to Type 1 charstrings under the same names, or has the CFF access write
 * the whole font when a name-keyed font is no subset. A CID-keyed node only routes: it picks a
 * sub-font by the font DICT of the first glyph and keeps one per DICT, and a sub-font hands back a
 * run that starts with another DICT's glyph.
 */
#include "extensions/TPX/psfonts/cff_base_ps_font.h"

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "extensions/TPX/cff/cff_access.h"
#include "extensions/TPX/cff/cff_glyph_names.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/minips_core.h"
#include "extensions/TPX/psfonts/ps_encoding.h"
#include "extensions/TPX/psfonts/ps_encodings.h"
#include "extensions/TPX/psfonts/type1_charstring_converter.h"
#include "extensions/TPX/psfonts/type1_font.h"
#include "graphics/typography/font_handler.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/postscript/ps_font_manager.h"

#include <string>
#include <unordered_set>

namespace TPX {

namespace {

constexpr int32_t kStatusMissingObject = static_cast<int32_t>(0x80041018);
constexpr int32_t kStatusNoSuchGlyph = static_cast<int32_t>(0x800CE018);
constexpr int32_t kStatusBadFontData = static_cast<int32_t>(0x8313A018);
// The glyph a converted font shows where its own cannot be converted: "0 0 hsbw endchar".
const std::vector<uint8_t> kEmptyCharstring = {139, 139, 13, 14};
// A CID font asked for a styled font without glyphs uses the sub-font of this glyph (of
// .notdef in a font of no other glyph).
constexpr uint16_t kStyleProbeGlyph = 1;

TGlyphNameRegistry* SharedRegistry() {
    return XPSStandardEncoding::Instance();
}

// Gives empty text for atom 0 or without an atom table, so callers need no test of their own.
std::string AtomText(TGlyphNameRegistry* registry, uint32_t atom) {
    std::string text;
    if (registry && registry->Atoms() && atom) registry->Atoms()->GetName(&text, atom);
    return text;
}

// The names of one Type 1 font's glyphs: the source's name of each glyph, unless another glyph
// of the font has it already (two glyphs of a CID font may stand for one character) or the
// source has none; those glyphs are named after their index. Glyph 0 is ".notdef".
class XDownloadGlyphNames final : public Sorvex::XBase<Sorvex::TInterfaceList<IGlyphNames>> {
public:
    XDownloadGlyphNames(IGlyphNames* source, TGlyphNameRegistry* registry)
        : source(source), registry(registry) {
        if (source) source->AddRef();
        notdef = registry->Intern(".notdef");
    }
    ~XDownloadGlyphNames() override {
        if (source) source->Release();
    }

    // A name is settled on the first request and cached, so the result depends on the order of
    // requests. If glyphs 5 and 9 are both called "A" and 5 is asked first, 5 keeps "A" and 9
    // becomes "g9", or "g9_" when "g9" is taken too. The encodings and the charstrings must
    // therefore share one instance.
    uint32_t GetGlyphName(uint16_t glyph) override {
        const auto found = byGlyph.find(glyph);
        if (found != byGlyph.end()) return found->second;
        uint32_t name = notdef;
        if (glyph != 0) {
            name = source ? source->GetGlyphName(glyph) : 0;
            // The test against notdef is separate because `used` holds that name only after glyph
            // 0 has been requested; without it another glyph could claim ".notdef" first.
            if (name == 0 || name == notdef || used.count(name)) {
                std::string text(1, 'g');
                text += std::to_string(glyph);
                name = registry->Intern(text);
                while (used.count(name)) {
                    text += "_";
                    name = registry->Intern(text);
                }
            }
        }
        used.insert(name);
        byGlyph.emplace(glyph, name);
        return name;
    }
    // Finds only glyphs that GetGlyphName has already named; 0, the index of .notdef, also stands
    // for an unknown name.
    uint16_t GetGlyphByName(uint32_t name) override {
        for (const auto& [glyph, atom] : byGlyph)
            if (atom == name) return glyph;
        return 0;
    }

private:
    IGlyphNames* source;
    TGlyphNameRegistry* registry;
    uint32_t notdef = 0;
    std::unordered_map<uint16_t, uint32_t> byGlyph;
    std::unordered_set<uint32_t> used;
};

// Converts one glyph; a charstring that fails gives the empty glyph, and its status.
int32_t ConvertOrEmpty(TType1CharstringConverter* converter, TType1Font* font, uint16_t glyph,
                       uint32_t name) {
    // Cancelling is the one CException that passes through, so that a stopped job does not go on
    // with empty glyphs. The others are caught by pointer and released here once their status has
    // been read.
    int32_t status = 0;
    try {
        converter->ConvertGlyph(glyph, name);
        return 0;
    } catch (const MiniPS::PSException&) {
        status = kStatusCharstringFailed;
    } catch (CException* e) {
        if (e->IsA(kCCancelExceptionClassTag)) throw;
        status = e->IsA(kCErrorExceptionClassTag) ? static_cast<CErrorException*>(e)->ErrorCode()
                                                  : kStatusBadFontData;
        e->Release();
    }
    // The empty glyph is added under the requested name, so an encoding that refers to the name
    // still finds a charstring.
    font->AddGlyph(name, kEmptyCharstring.data(), int32_t(kEmptyCharstring.size()));
    return status;
}

} // namespace

// ---- what the converted fonts share ----

XCFFConvertedPSFont::XCFFConvertedPSFont(IPSFontManager* fontManager, uint32_t fontName,
                                         IPSFont* parentNode, IFontHandler* fontHandler,
                                         XCFFAccess* cff)
    : XPSBaseFont(fontManager, fontName, parentNode), handler(fontHandler), access(cff) {
    // Tested before either AddRef: a throw here skips this class's destructor, so no reference may
    // be held yet. It also lets the destructor release both without a null test.
    if (!handler || !access) ThrowError(kStatusMissingObject);
    handler->AddRef();
    access->AddRef();
}

XCFFConvertedPSFont::~XCFFConvertedPSFont() {
    if (names) names->Release();
    access->Release();
    handler->Release();
}

void XCFFConvertedPSFont::WriteFontReference(Sorvex::IPSFocus* focus) {
    WriteFindFont(focus);
}

// The CFF data's own name table has precedence over the shared one. Atoms are numbers within a
// table, so names for the download have to come from the table returned here.
TGlyphNameRegistry* XCFFConvertedPSFont::NameRegistry() const {
    TGlyphNameRegistry* registry = access->Registry() ? access->Registry() : SharedRegistry();
    if (!registry) ThrowError(kStatusMissingObject);
    return registry;
}

// Made on demand because CreateSourceNames is virtual and cannot be reached in the derived class
// while the base constructor runs. The wrapper takes its own reference to the source, which may be
// null; the glyphs are then named by index.
IGlyphNames* XCFFConvertedPSFont::Names() {
    if (!names) {
        TempRef<IGlyphNames> source;
        source.Attach(CreateSourceNames());
        names = new XDownloadGlyphNames(source.Get(), NameRegistry());
    }
    return names;
}

// Passing Names() ties the encodings to the same unique names that SendInsertion gives the
// charstrings.
IPSFont* XCFFConvertedPSFont::CreateEncoder() {
    return new XPSFontEncoder(manager, this, handler, Names());
}

IPSFont* XCFFConvertedPSFont::EncodeGlyph(uint16_t* glyphs, int32_t* count) {
    return Encoder()->EncodeGlyph(glyphs, count);
}

IVLUnknown* XCFFConvertedPSFont::AcquireFontInterface(const TGUID& iid) {
    return handler->AcquireInterface(iid);
}

// The list keeps the order of first use, and a repeated glyph leaves it unchanged. SendInsertion
// relies on this to convert each glyph once.
bool XCFFConvertedPSFont::Record(uint16_t glyph) {
    if (Holds(glyph)) return true;
    positions.emplace(glyph, uint16_t(glyphList.size()));
    glyphList.push_back(glyph);
    return true;
}

void XCFFConvertedPSFont::SendInsertion(Sorvex::IPSFocus* focus, Sorvex::IPSInsertionNotifier*) {
    TGlyphNameRegistry* registry = NameRegistry();
    // The whole font is made before anything is written, so that a failure leaves no resource
    // begun and not ended.
    TempRef<TType1Font> font;
    // The font's name is an atom of the shared table, while the Type 1 font reads atoms of
    // `registry`, which may be another table. The name is therefore carried over as text and
    // interned again.
    font.Attach(new TType1Font(registry->Intern(AtomText(SharedRegistry(), name)), registry));
    // The encoder may still be null when no text was encoded; the cast then gives null and the
    // font falls back to the standard encoding.
    auto* fontEncoder = dynamic_cast<XPSFontEncoder*>(encoder);
    TempRef<IPSEncoding> first;
    if (fontEncoder && fontEncoder->EncodingCount() > 0) {
        IPSFont* node = fontEncoder->EncodingAt(0);
        font->SetEncodingWriter(node);
        first.Attach(static_cast<IPSEncoding*>(node->AcquireInterface(IID_IPSEncoding)));
        if (!first) ThrowMissingInterface(IID_IPSEncoding);
    } else {
        font->SetEncodingKind(kType1EncodingStandard);
    }
    // The bounds stay all zero when the handler offers no TrueType interface.
    int16_t bounds[4] = {};
    TempRef<ITPXTrueTypeFont> sfnt;
    sfnt.Attach(static_cast<ITPXTrueTypeFont*>(handler->AcquireInterface(IID_ITPXTrueTypeFont)));
    if (sfnt) sfnt->GetFontBounds(&bounds[0], &bounds[1], &bounds[2], &bounds[3]);
    font->SetUnitsPerEmAndBounds(handler->GetUnitsPerEm(), bounds[0], bounds[1], bounds[2],
                                 bounds[3]);
    IGlyphNames* glyphNames = Names();
    {
        TType1CharstringConverter converter(access, font.Get(), kConverterDivisor);
        size_t parts = 0;
        // The list can grow during the loop, so the size is read on each pass and glyphs are
        // reached by index, not by iterator. If the list is 0, 7 and glyph 7 is built from 3 and
        // 4, it becomes 0, 7, 3, 4 and the parts are converted in later passes.
        for (size_t i = 0; i < glyphList.size(); ++i) {
            const uint16_t glyph = glyphList[i];
            const int32_t status =
                ConvertOrEmpty(&converter, font.Get(), glyph, glyphNames->GetGlyphName(glyph));
            if (status) failure = status;
            // The parts of an accented character go with it, under the names it finds them by.
            const std::vector<uint16_t>& made = converter.PartGlyphs();
            // `parts` lives outside the glyph loop, so each pass handles only the parts added
            // since the previous one. A sub-font of a CID font does not record a part that belongs
            // to another font DICT.
            for (; parts < made.size(); ++parts)
                UseGlyph(made[parts]);
        }
    }
    // The font carries the first encoding itself: it is not defined again.
    if (first) first->SetActive(false);
    BeginFontResource(focus);
    font->WriteFont(focus);
    EndFontResource(focus);
}

// ---- name-keyed fonts ----

XCFFBasePSFont::XCFFBasePSFont(IPSFontManager* fontManager, uint32_t fontName, IPSFont* parentNode,
                               IFontHandler* fontHandler, XCFFAccess* cff, bool subsetFont)
    : XCFFConvertedPSFont(fontManager, fontName, parentNode, fontHandler, cff), subset(subsetFont) {
    // A whole font keeps its plain name and an empty glyph list. For a subset, .notdef is recorded
    // before any text, which puts it first in the download; the plain name also stays when no
    // subset name is to be had.
    if (!subset) return;
    if (const uint32_t subsetName = SubsetNameFor(manager, name)) name = subsetName;
    Record(0);
}

IGlyphNames* XCFFBasePSFont::CreateSourceNames() {
    return new XCFFGlyphNames(access);
}

IPSFont* XCFFBasePSFont::CreateEncoder() {
    if (subset) return XCFFConvertedPSFont::CreateEncoder();
    // The whole font's re-encodings name the glyphs as its charset does.
    TempRef<XCFFGlyphNames> own;
    own.Attach(new XCFFGlyphNames(access));
    return new XPSFontEncoder(manager, this, handler, own.Get());
}

bool XCFFBasePSFont::UseGlyph(uint16_t glyph) {
    return subset ? Record(glyph) : true;
}

void XCFFBasePSFont::SendInsertion(Sorvex::IPSFocus* focus,
                                   Sorvex::IPSInsertionNotifier* notifier) {
    if (subset) {
        XCFFConvertedPSFont::SendInsertion(focus, notifier);
        return;
    }
    BeginFontResource(focus);
    access->WriteFontSet(focus, name);
    EndFontResource(focus);
}

// ---- CID-keyed fonts ----

XCIDSingleFDPSFont::XCIDSingleFDPSFont(IPSFontManager* fontManager, uint32_t fontName,
                                       XCIDBasePSFont* owner, IFontHandler* fontHandler,
                                       XCFFAccess* cff, int32_t fdNumber)
    : XCFFConvertedPSFont(fontManager, fontName, static_cast<IPSFont*>(owner), fontHandler, cff),
      cidNode(owner), fd(fdNumber) {
    Record(0);
}

IGlyphNames* XCIDSingleFDPSFont::CreateSourceNames() {
    // Names after the characters of the glyphs; a font without a character map names them
    // after their index.
    TempRef<IVLUnknown> mapping;
    mapping.Attach(handler->AcquireUnicodeMapping(IID_IUnicodeMapping));
    // A null source makes XDownloadGlyphNames name every glyph but 0 by its index, such as "g12".
    if (!mapping) return nullptr;
    return new XCFFCIDNames(mapping.Get(), access);
}

IPSFont* XCIDSingleFDPSFont::EncodeGlyph(uint16_t* glyphs, int32_t* count) {
    if (!glyphs || !count) ThrowError(kStatusMissingObject);
    // Only the first glyph decides where the run goes. The CID node then picks the sub-font whose
    // number equals that glyph's font DICT, so the call does not come back here a second time.
    // This also serves the tail of a split text, which still holds the sub-font that encoded the
    // piece before it.
    if (*count > 0) {
        if (glyphs[0] >= cidNode->GlyphCount()) ThrowError(kStatusNoSuchGlyph);
        if (cidNode->FDOf(glyphs[0]) != fd) return cidNode->EncodeGlyph(glyphs, count);
    }
    return XCFFConvertedPSFont::EncodeGlyph(glyphs, count);
}

bool XCIDSingleFDPSFont::UseGlyph(uint16_t glyph) {
    if (Holds(glyph)) return true;
    // The range is tested before FDOf, so that the FDSelect is not asked about a glyph past the
    // font.
    if (glyph >= cidNode->GlyphCount()) ThrowError(kStatusNoSuchGlyph);
    if (cidNode->FDOf(glyph) != fd) return false;
    return Record(glyph);
}

XCIDBasePSFont::XCIDBasePSFont(IPSFontManager* fontManager, uint32_t fontName, IPSFont* parentNode,
                               IFontHandler* fontHandler, XCFFAccess* cff)
    : XPSFontNode(fontManager, parentNode), handler(fontHandler), access(cff), name(fontName) {
    if (!handler || !access) ThrowError(kStatusMissingObject);
    handler->AddRef();
    access->AddRef();
}

XCIDBasePSFont::~XCIDBasePSFont() {
    access->Release();
    handler->Release();
}

uint16_t XCIDBasePSFont::GlyphCount() const {
    return access->GlyphCount();
}

int32_t XCIDBasePSFont::FDOf(uint16_t glyph) const {
    const TCFFFDSelect* select = access->FDSelect();
    if (!select) ThrowError(kStatusBadFontData);
    return select->FDForGlyph(glyph);
}

// Each font DICT gets its sub-font once, and each new one asks for a subset name of its own. The
// caller receives a reference of its own in both cases.
XCIDSingleFDPSFont* XCIDBasePSFont::SubFontFor(uint16_t glyph) {
    if (glyph >= GlyphCount()) ThrowError(kStatusNoSuchGlyph);
    const int32_t fd = FDOf(glyph);
    if (size_t(fd) < subFonts.size() && subFonts[size_t(fd)]) {
        subFonts[size_t(fd)]->AddRef();
        return subFonts[size_t(fd)];
    }
    uint32_t subsetName = SubsetNameFor(manager, name);
    if (!subsetName) subsetName = name;
    TempRef<XCIDSingleFDPSFont> made;
    made.Attach(new XCIDSingleFDPSFont(manager, subsetName, this, handler, access, fd));
    // The dependents list must hold the sub-font before the plain pointer goes into subFonts,
    // which owns nothing.
    AddDependent(static_cast<IPSFont*>(made.Get()));
    // Slots are indexed by font DICT number: a first glyph of DICT 3 makes four slots, the first
    // three null until their DICTs are used.
    if (subFonts.size() <= size_t(fd)) subFonts.resize(size_t(fd) + 1, nullptr);
    subFonts[size_t(fd)] = made.Get();
    return made.Forget();
}

IPSFont* XCIDBasePSFont::AcquireStyledFont(IVLUnknown* context, const uint16_t* glyphs,
                                           int32_t count, int32_t extra) {
    TempRef<XCIDSingleFDPSFont> sub;
    // A font of one glyph is probed with 0, since glyph 1 would be past its end; a font without
    // glyphs throws in SubFontFor.
    const uint16_t probe = GlyphCount() > kStyleProbeGlyph ? kStyleProbeGlyph : 0;
    sub.Attach(SubFontFor(count >= 1 && glyphs ? glyphs[0] : probe));
    return sub->AcquireStyledFont(context, glyphs, count, extra);
}

IPSFont* XCIDBasePSFont::EncodeGlyph(uint16_t* glyphs, int32_t* count) {
    // At least one glyph is needed here, as the first one selects the sub-font.
    if (!glyphs || !count || *count < 1) ThrowError(kStatusMissingObject);
    TempRef<XCIDSingleFDPSFont> sub;
    sub.Attach(SubFontFor(glyphs[0]));
    return sub->EncodeGlyph(glyphs, count);
}

int32_t XCIDBasePSFont::DropDependents() {
    // Cleared before the base drops its references, since these plain pointers would otherwise
    // outlive the sub-fonts and SubFontFor could return one of them.
    subFonts.clear();
    return XPSFontNode::DropDependents();
}

IVLUnknown* XCIDBasePSFont::AcquireFontInterface(const TGUID& iid) {
    return handler->AcquireInterface(iid);
}

} // namespace TPX
