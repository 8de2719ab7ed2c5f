/*
 * Presents one Type 1 font as a handler for glyph records, names, encoding, Unicode mapping,
 * metrics, outlines and PostScript fonts. The constructor reads the names and glyph metrics into
 * records keyed by glyph-name atom; later calls draw on these and on the font program, which the
 * handler keeps. The Unicode mapping and the index of records by number are made on first use.
 * Mapping and handler share one reference count, while metrics and styled handlers are objects of
 * their own that hold a reference on the handler. A styled handler passes metric requests to the
 * plain one and wraps the result for some styles.
 */
#include "extensions/TPX/type1/t1_font_handler.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atoms.h"
#include "core/strings/str.h"
#include "extensions/TPX/algo_styles.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/psfonts/charstring_decoder.h"
#include "extensions/TPX/psfonts/type1_font.h"
#include "extensions/TPX/psfonts/type1_ps_font.h"
#include "extensions/TPX/sfnt/inverse_mapping.h"
#include "extensions/TPX/type1_unicode_mapping.h"
#include "print/postscript/ps_font_manager.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace TPX {

namespace {

constexpr int32_t kStatusMissingObject = static_cast<int32_t>(0x80041018);
constexpr int32_t kStatusUnsupported = static_cast<int32_t>(0x8003B018);
constexpr int32_t kStatusNoSuchGlyph = static_cast<int32_t>(0x800CE018);
constexpr int32_t kFirstEncodedCode = 32;
constexpr int32_t kEncodingCodes = 256;
constexpr const char* kRegularStyle = "Regular";

// A null table, atom 0 and a failed lookup all give an empty string, so callers need only test for
// that.
std::string StringOf(Sorvex::IStringAtoms* strings, uint32_t atom) {
    if (!strings || !atom) return {};
    CStr text;
    if (!strings->GetString(atom, &text)) return {};
    return text.ToUTF8();
}

CStr* Into(CStr* out, const std::string& text) {
    // Nothing here keeps the new string: a caller that passes null owns what comes back.
    if (!out) out = new CStr;
    out->Set(text.data(), int32_t(text.size()), kStrEncodingUTF8);
    return out;
}

} // namespace

// Unicode values to glyphs by glyph names: the glyph list's names first, then the names of the
// font's own encoding that the list does not know, taken as characters of the program's 8-bit
// encoding.
class TType1CMapping final : public IUnicodeMapping {
public:
    TType1CMapping(XT1FontHandler* handler, const std::vector<uint32_t>* ownEncoding,
                   const TType1GlyphMaps& maps)
        : handler(handler), maps(maps) {
        if (!ownEncoding || ownEncoding->size() != size_t(kEncodingCodes)) return;
        const uint32_t notdef = handler->Registry()->Intern(".notdef");
        std::string bytes;
        std::vector<uint32_t> kept;
        for (int32_t c = 1; c < kEncodingCodes; ++c) {
            const uint32_t atom = (*ownEncoding)[size_t(c)];
            if (!atom || atom == notdef) continue;
            if (maps.nameToCode && maps.nameToCode->count(atom)) continue;
            // The two lists grow together, so position k means the same glyph in both. With
            // unlisted names at codes 65 and 200 alone, bytes holds 65 and 200, and wide[1] is the
            // character of code 200, which then leads to kept[1]. This relies on the conversion
            // giving one UTF-16 unit per byte.
            bytes.push_back(char(c));
            kept.push_back(atom);
        }
        if (bytes.empty()) return;
        CStr text;
        text.Set(bytes.data(), int32_t(bytes.size()), kStrEncodingDefault);
        const std::u16string wide = text.ToUTF16();
        for (size_t k = 0; k < kept.size() && k < wide.size(); ++k)
            own[uint16_t(wide[k])] = kept[k];
    }

    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid == IID_IVLUnknown || iid == IID_IUnicodeMapping) {
            AddRef();
            return this;
        }
        return nullptr;
    }
    // The handler owns the mapping: its count is the handler's.
    int32_t AddRef() override { return handler->AddRef(); }
    // The last release can end the handler and this mapping with it, so the mapping must not be
    // used afterwards.
    int32_t Release() override { return handler->Release(); }

    uint16_t NarrowCodePoint(int32_t, int32_t codePoint) override { return uint16_t(codePoint); }
    // With a null missing, the loop stops at the first character from 0x20 up that has no glyph
    // and returns how many came before it. Otherwise it goes to the end, writes glyph 0 for each
    // gap and counts the gaps. For "A", a tab and U+4E00, where only "A" has a glyph, the first
    // way returns 2 with glyph 0 for the tab; the second returns 3 and sets missing to 2.
    uint16_t MapCharacters(const uint16_t* chars, uint16_t count, uint16_t* glyphs,
                           uint16_t* positions, int16_t* missing) override {
        int16_t absent = 0;
        for (uint16_t i = 1; i <= count; ++i) {
            const uint16_t u = chars[i - 1];
            const uint16_t glyph = GlyphOf(u);
            if (!glyph) {
                if (!missing && u >= 0x20) return uint16_t(i - 1);
                ++absent;
            }
            glyphs[i - 1] = glyph;
            if (positions) positions[i - 1] = i;
        }
        if (missing) *missing = absent;
        return count;
    }
    // A Type 1 mapping tells no Unicode blocks.
    void GetUnicodeRanges(uint32_t ranges[4]) override {
        for (int i = 0; i < 4; ++i)
            ranges[i] = 0;
    }
    IVLUnknown* AcquireInverseMapping(const TGUID& iid) override {
        TempRef<XInverseBMPMapping> inverse;
        inverse.Attach(new XInverseBMPMapping);
        for (uint16_t g = 1; g < handler->GetGlyphCount(); ++g) {
            const uint32_t name = handler->Record(g).name;
            const std::vector<uint16_t> codes = UnicodeValuesOf(maps, name);
            if (!codes.empty()) {
                for (uint16_t u : codes)
                    inverse->Add(g, u);
                continue;
            }
            // Only names without a value in the glyph list come here. The break takes one
            // character per glyph, and own has no fixed order, so which of several is taken is not
            // settled.
            for (const auto& [u, atom] : own)
                if (atom == name) {
                    inverse->Add(g, u);
                    break;
                }
        }
        return inverse->AcquireInterface(iid);
    }

private:
    uint16_t GlyphOf(uint16_t u) {
        // One value may have several names in the list; the first that the font has a glyph for is
        // taken. HasGlyphNamed must be asked, as GetGlyphByName answers 0 for a missing name,
        // which would end the search too early.
        if (maps.codeToName) {
            auto [from, to] = maps.codeToName->equal_range(u);
            for (auto it = from; it != to; ++it) {
                if (!handler->HasGlyphNamed(it->second)) continue;
                return handler->GetGlyphByName(it->second);
            }
        }
        auto found = own.find(u);
        if (found != own.end()) return handler->GetGlyphByName(found->second);
        return 0;
    }

    XT1FontHandler* handler; // not counted: it owns the mapping
    TType1GlyphMaps maps;
    std::unordered_map<uint16_t, uint32_t> own;
};

XT1FontHandler::XT1FontHandler(TStream* stream, IVLUnknown* fontOwner,
                               Sorvex::IStringAtoms* strings, TGlyphNameRegistry* names)
    : owner(fontOwner), registry(names ? names : XPSStandardEncoding::Instance()) {
    if (!stream) ThrowError(kStatusMissingObject);
    program = new TType1Font(stream, registry, strings);
    // The destructor does not run when a constructor throws, so the font program must be released
    // here by hand. For the same reason the owner is counted only after the last step that can
    // fail.
    try {
        postScriptName = program->FontName();
        fullName = program->FullName();
        familyName = program->FamilyName();
        weight = program->Weight();
        encodingKind = program->EncodingKind();
        const uint16_t count = program->GlyphCount();
        records.reserve(count);
        for (uint16_t i = 0; i < count; ++i) {
            const uint32_t name = program->GlyphNameId(i);
            // A name met again overwrites its record, so the later glyph wins: glyphs named A, B,
            // A leave A at 2 and B at 1.
            TGlyphRecord& record = records[name];
            record.name = name;
            record.glyph = i;
            program->GetGlyphMetrics(i, &record.advance, &record.leftBearing, record.bounds);
        }
        if (encodingKind == kType1EncodingCustom) {
            ownEncoding.assign(size_t(kEncodingCodes), 0);
            program->CopyCustomEncoding(ownEncoding.data());
        }
    } catch (...) {
        program->Release();
        throw;
    }
    if (owner) owner->AddRef();
}

XT1FontHandler::~XT1FontHandler() {
    // The mapping points back here without a count, so it goes first, while the handler is still
    // whole.
    mapping.reset();
    program->Release();
    if (owner) owner->Release();
}

const XT1FontHandler::TGlyphRecord& XT1FontHandler::Record(uint16_t glyph) {
    if (glyph >= uint16_t(records.size())) ThrowError(kStatusNoSuchGlyph);
    // Built once, on the first call, from pointers into records; removing a record later would
    // leave one dangling.
    if (byNumber.empty()) {
        // A name given twice leaves one record: the numbers past the records stay empty.
        byNumber.assign(records.size(), nullptr);
        for (const auto& [name, record] : records)
            if (record.glyph < byNumber.size()) byNumber[record.glyph] = &record;
    }
    const TGlyphRecord* record = byNumber[glyph];
    if (!record) {
        static const TGlyphRecord kEmpty{};
        return kEmpty;
    }
    return *record;
}

bool XT1FontHandler::FixedPitch() const {
    return program->FixedPitch();
}

void XT1FontHandler::Prepare() {
    if (!mapping) {
        // Acquiring builds the mapping; the reference is dropped at once, and the mapping stays
        // because the handler owns it.
        TempRef<IVLUnknown> made;
        made.Attach(AcquireUnicodeMapping(IID_IVLUnknown));
    }
    if (!mapping) ThrowError(kStatusUnsupported);
}

IVLUnknown* XT1FontHandler::AcquireStyledHandler(int32_t styleBits, const TGUID& iid) {
    if (styleBits == 0) return AcquireInterface(iid);
    TempRef<XTyp1AlgoFontHandler> styled;
    styled.Attach(new XTyp1AlgoFontHandler(this, styleBits));
    return styled->AcquireInterface(iid);
}

TFontKind* XT1FontHandler::GetFontKind(TFontKind* out) {
    if (out) {
        out->format = kFontFormatType1;
        out->outlines = kOutlinesCubic;
    }
    return out;
}

IVLUnknown* XT1FontHandler::AcquireTableAccess(const TGUID& iid) {
    return owner ? owner->AcquireInterface(iid) : nullptr;
}

IVLUnknown* XT1FontHandler::AcquireUnicodeMapping(const TGUID& iid) {
    if (!mapping) {
        std::string name;
        registry->Atoms()->GetName(&name, postScriptName);
        const TType1GlyphMaps maps = GlyphMapsForType1Font(name, registry);
        // When the font's name selects the registry's zapfCodes, the font's own encoding is
        // withheld even if it is custom, so that table alone decides.
        const bool zapf = maps.codeToName == &registry->zapfCodes;
        mapping = std::make_unique<TType1CMapping>(
            this, !zapf && encodingKind == kType1EncodingCustom ? &ownEncoding : nullptr, maps);
    }
    return mapping->AcquireInterface(iid);
}

CStr* XT1FontHandler::GetName(int32_t kind, int32_t, CStr* out) {
    Sorvex::IStringAtoms* strings = program->Strings();
    switch (kind) {
    case kHandlerNameFull:
    case kHandlerNameFamily: {
        const std::string text =
            StringOf(strings, kind == kHandlerNameFull ? fullName : familyName);
        if (text.empty()) {
            if (out) out->Set("", 0, kStrEncodingUTF8);
            return nullptr;
        }
        return Into(out, text);
    }
    case kHandlerNameStyle: {
        std::string full = StringOf(strings, fullName);
        const std::string family = StringOf(strings, familyName);
        if (full.empty()) return Into(out, kRegularStyle);
        // The style is what the full name adds to the family: "Foo-Bold Italic" over "Foo" leaves
        // "Bold Italic", while "Foo" over "Foo" leaves nothing and becomes "Regular". A full name
        // that does not begin with the family is returned whole.
        if (!family.empty() && full.compare(0, family.size(), family) == 0) {
            full.erase(0, family.size());
            while (!full.empty() && (full[0] == ' ' || full[0] == '\t' || full[0] == '-'))
                full.erase(0, 1);
            if (full.empty()) full = kRegularStyle;
        }
        return Into(out, full);
    }
    case kHandlerNamePostScript: {
        std::string name;
        // This atom belongs to the registry's table, while the full and family names are atoms of
        // the table from Strings(); the two must not be mixed.
        registry->Atoms()->GetName(&name, postScriptName);
        return Into(out, name);
    }
    default:
        return nullptr;
    }
}

IVLUnknown* XT1FontHandler::AcquireFontMetric(bool vertical, float, const TGUID& iid) {
    if (vertical) ThrowNotSupportedException();
    TempRef<XT1FontMetric> metric;
    // The metric works in parts of an em: at 1000 units per em an advance of 500 becomes 0.5. The
    // size asked for plays no part, and vertical is false by now.
    metric.Attach(new XT1FontMetric(this, vertical, 1.0 / GetUnitsPerEm()));
    return metric->AcquireInterface(iid);
}

IVLUnknown* XT1FontHandler::CreatePSFont(IVLUnknown* manager, uint32_t nameNumber,
                                         IVLUnknown* parent, bool, const TGUID& iid) {
    TempRef<IPSFontManager> fonts;
    if (manager)
        fonts.Attach(static_cast<IPSFontManager*>(manager->AcquireInterface(IID_IPSFontManager)));
    TempRef<IPSFont> parentFont;
    if (parent) parentFont.Attach(static_cast<IPSFont*>(parent->AcquireInterface(IID_IPSFont)));
    TempRef<XType1PSFont> font;
    font.Attach(new XType1PSFont(fonts.Get(), nameNumber, parentFont.Get(),
                                 static_cast<IFontHandler*>(this)));
    return font->AcquireInterface(iid);
}

void Type1EncodingNames(int32_t kind, const uint32_t* own, TGlyphNameRegistry* registry,
                        uint32_t names[256]) {
    // Codes not filled below stay 0: all 256 for an unknown kind or a custom one without names,
    // and 0 to 31 for the two standard encodings.
    std::fill(names, names + kEncodingCodes, 0u);
    if (kind == kType1EncodingCustom) {
        if (own) std::copy(own, own + kEncodingCodes, names);
        return;
    }
    if (kind != kType1EncodingStandard && kind != kType1EncodingISOLatin1) return;
    if (!registry) ThrowError(kStatusMissingObject);
    TempRef<IPS1ByteEncoding> encoding;
    encoding.Attach(
        static_cast<IPS1ByteEncoding*>(registry->GetStandardEncoding(kind, IID_IPS1ByteEncoding)));
    if (!encoding) ThrowError(kStatusMissingObject);
    for (int32_t c = kFirstEncodedCode; c < kEncodingCodes; ++c)
        names[c] = encoding->GetGlyphName(c);
}

void XT1FontHandler::GetEncoding(uint32_t names[256]) {
    Type1EncodingNames(encodingKind,
                       ownEncoding.size() == size_t(kEncodingCodes) ? ownEncoding.data() : nullptr,
                       registry, names);
}

bool XT1FontHandler::HasGlyphNamed(uint32_t nameAtom) const {
    return records.count(nameAtom) != 0;
}

uint16_t XT1FontHandler::GetGlyphByName(uint32_t nameAtom) {
    auto found = records.find(nameAtom);
    // Glyph 0 is both a possible answer and the sign of a missing name; HasGlyphNamed tells them
    // apart.
    return found == records.end() ? 0 : found->second.glyph;
}

uint32_t XT1FontHandler::GetGlyphName(uint16_t glyph) {
    if (glyph >= uint16_t(records.size())) ThrowError(kStatusNoSuchGlyph);
    return program->GlyphNameId(glyph);
}

void XT1FontHandler::DecodeGlyph(uint16_t glyph, IGlyphOutlineSink* sink) {
    if (!sink) ThrowError(kStatusMissingObject);
    TCharStringGlyphDataAccess access(program, sink);
    RunCharstringReporting(program, glyph, &access);
}

XT1FontMetric::XT1FontMetric(XT1FontHandler* fontHandler, bool isVertical, double unitScale)
    : scale(unitScale), handler(fontHandler), vertical(isVertical) {
    handler->AddRef();
}

XT1FontMetric::~XT1FontMetric() {
    handler->Release();
}

bool XT1FontMetric::IsFixedPitch() {
    return handler->FixedPitch();
}

float XT1FontMetric::GetAdvance(uint16_t glyph) {
    return float(handler->Record(glyph).advance * scale);
}

void XT1FontMetric::GetHMetrics(uint16_t glyph, float* advance, float* leftBearing,
                                float* rightBearing) {
    const XT1FontHandler::TGlyphRecord& r = handler->Record(glyph);
    if (advance) *advance = float(r.advance * scale);
    if (leftBearing) *leftBearing = float(r.leftBearing * scale);
    // The gap from the glyph's right edge to its advance: 600 - 550 at 1000 units per em gives
    // 0.05, and a glyph reaching past its advance gives a negative value.
    if (rightBearing) *rightBearing = float((r.advance - r.bounds[2]) * scale);
}

void XT1FontMetric::GetGlyphBounds(uint16_t glyph, TGlyphBounds* out) {
    if (!out) return;
    const XT1FontHandler::TGlyphRecord& r = handler->Record(glyph);
    out->left = float(r.bounds[0] * scale);
    out->bottom = float(r.bounds[1] * scale);
    out->right = float(r.bounds[2] * scale);
    out->top = float(r.bounds[3] * scale);
}

XTyp1AlgoFontHandler::XTyp1AlgoFontHandler(XT1FontHandler* plainHandler, int32_t bits)
    : plain(plainHandler), styleBits(bits) {
    // The plain handler keeps no pointer back to its styled one, so this count makes no cycle.
    plain->AddRef();
}

XTyp1AlgoFontHandler::~XTyp1AlgoFontHandler() {
    plain->Release();
}

IVLUnknown* XTyp1AlgoFontHandler::AcquireStyledHandler(int32_t bits, const TGUID& iid) {
    if (bits == styleBits) return AcquireInterface(iid);
    // Going back to the plain handler keeps styles from piling up: the new bits replace the old
    // ones, and 0 gives the plain handler itself.
    return plain->AcquireStyledHandler(bits, iid);
}

IVLUnknown* XTyp1AlgoFontHandler::AcquireFontMetric(bool vertical, float pixelsPerEm,
                                                    const TGUID& iid) {
    // Wrapping is for sizes of 0 and below; NaN needs its own test because NaN > 0 is false.
    if (pixelsPerEm > 0.0f || std::isnan(pixelsPerEm))
        return plain->AcquireFontMetric(vertical, pixelsPerEm, iid);
    const bool shadow = (styleBits & kAlgoStyleShadow) != 0;
    // Bold counts only without outline: with both bits set the masked value differs from
    // kAlgoStyleBold. Shadow is chosen first, so shadow with bold gives the shadow metric.
    const bool bold = (styleBits & (kAlgoStyleBold | kAlgoStyleOutline)) == kAlgoStyleBold;
    if (shadow || bold) {
        TempRef<IFontMetric> metric;
        metric.Attach(static_cast<IFontMetric*>(
            plain->AcquireFontMetric(vertical, pixelsPerEm, IID_IFontMetric)));
        if (metric) {
            TempRef<IFontMetric> wrapped;
            if (shadow)
                wrapped.Attach(new XAlgoShadowMetric(metric.Get()));
            else
                wrapped.Attach(new XAlgoBoldMetric(metric.Get()));
            return wrapped->AcquireInterface(iid);
        }
    }
    return plain->AcquireFontMetric(vertical, pixelsPerEm, iid);
}

} // namespace TPX
