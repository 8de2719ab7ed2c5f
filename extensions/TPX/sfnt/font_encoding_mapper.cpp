/*
 * Builds and applies a table that swaps single UTF-16 characters for those under which a face
 * holds the wanted glyphs. The builder's constructor gathers the face's mapping and a converter
 * for the encoding; AddCode then takes one code at a time and records a pair only where the face's
 * own mapping gives another glyph. TakeMapper hands out the filled mapper and ends the building.
 * The inverse mapping and the glyph names are fetched when first needed and kept. The mapper holds
 * a sorted map from source to target and makes a reversed copy on demand.
 */
#include "extensions/TPX/sfnt/font_encoding_mapper.h"

#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/sfnt/sfnt_bytes.h"

namespace TPX {

namespace {

constexpr int32_t kNoCharacter = 0xFFFF;
constexpr uint32_t kLastBMPCharacter = 0xFFFF;
constexpr char16_t kSpace = 0x0020;
constexpr uint8_t kFirstPrintableCode = 32;
constexpr uint16_t kFirstOrdinaryGlyph = 4; // below it: .notdef, null and control glyphs
constexpr int32_t kMostCharactersAsked = 10;
// The registry's name number of "space".
constexpr uint32_t kSpaceNameNumber = 2;

// Falls back to the plain number 2 when there is no registry or it gives 0, so AddCode does not
// compare glyph names with 0.
uint32_t SpaceName() {
    TGlyphNameRegistry* registry = XPSStandardEncoding::Existing();
    const uint32_t name = registry ? registry->NameOfNumber(kSpaceNameNumber) : 0;
    return name ? name : kSpaceNameNumber;
}

} // namespace

// ---- the mapper ----

XFontEncodingMapper::~XFontEncodingMapper() {
    if (inverse) inverse->Release();
}

// Each character is looked up once and changed in place, so a target that is itself a source is
// not mapped again: with pairs A to B and B to C, "A" becomes "B".
bool XFontEncodingMapper::MapCharacters(char16_t* characters, int32_t count) {
    if (!characters || count <= 0) return false;
    bool replaced = false;
    for (int32_t i = 0; i < count; ++i) {
        const auto found = pairs.find(characters[i]);
        if (found == pairs.end()) continue;
        characters[i] = found->second;
        replaced = true;
    }
    return replaced;
}

void XFontEncodingMapper::AddPair(char16_t from, char16_t to) {
    pairs[from] = to;
}

// The copy holds the pairs present at the first call, so they have to be added before it; the
// reference kept here lasts until the destructor.
IVLUnknown* XFontEncodingMapper::AcquireInverseMapper(const TGUID& iid) {
    if (!inverse) {
        TempRef<XFontEncodingMapper> made(new XFontEncodingMapper);
        for (const auto& [from, to] : pairs)
            made->AddPair(to, from);
        inverse = made.Forget();
    }
    return inverse->AcquireInterface(iid);
}

// ---- the builder ----

TFontEncodingMapperBuilder::TFontEncodingMapperBuilder(IFontHandler* handler, int32_t encodingId) {
    if (!handler) ThrowError(Sfnt::kStatusMissingObject);
    handler->AddRef();
    face.Attach(handler);
    mapping.Attach(
        static_cast<IUnicodeMapping*>(handler->AcquireUnicodeMapping(IID_IUnicodeMapping)));
    if (!mapping) ThrowError(Sfnt::kStatusMissingObject);
    TempRef<Sorvex::IUnicodeConversion> service(
        AcquireUnicodeInterface<Sorvex::IUnicodeConversion>());
    if (!service) ThrowError(Sfnt::kStatusMissingObject);
    TempRef<CStr> name;
    if (encodingId >= 0 && encodingId <= 0xFFFF)
        name.Attach(service->EncodingToConverterName(static_cast<uint16_t>(encodingId)));
    if (name)
        converter.Attach(static_cast<Sorvex::IUnicodeConverter*>(
            service->AcquireConverter(name.Get(), IID_IUnicodeConverter)));
    mapper.Attach(new XFontEncodingMapper);
}

TFontEncodingMapperBuilder::~TFontEncodingMapperBuilder() = default;

IInverseUnicodeMapping* TFontEncodingMapperBuilder::Inverse() {
    if (!inverse)
        inverse.Attach(static_cast<IInverseUnicodeMapping*>(
            mapping->AcquireInverseMapping(IID_IInverseUnicodeMapping)));
    return inverse.Get();
}

IGlyphNames* TFontEncodingMapperBuilder::GlyphNames() {
    if (!glyphNames)
        glyphNames.Attach(static_cast<IGlyphNames*>(face->AcquireGlyphNames(IID_IGlyphNames)));
    return glyphNames.Get();
}

void TFontEncodingMapperBuilder::AddCode(uint8_t code, uint16_t glyph) {
    if (!converter || !mapper) return;
    const uint8_t bytes[1] = {code};
    const uint8_t* source = bytes;
    converter->Reset(true, false);
    const int32_t u = converter->GetNextChar(&source, bytes + 1);
    // 0xFFFF would pass the range test, so the no-character value is ruled out by itself.
    if (u == kNoCharacter || u < 0 || uint32_t(u) > kLastBMPCharacter) return;
    const uint16_t character = static_cast<uint16_t>(u);
    uint16_t faceGlyph = 0;
    int16_t missing = 0;
    if (mapping->MapCharacters(&character, 1, &faceGlyph, nullptr, &missing) != 1) return;
    if (faceGlyph == glyph) return;
    if (faceGlyph <= 1 && glyph <= 1) return;
    if (code < kFirstPrintableCode && glyph < kFirstOrdinaryGlyph) return;
    IInverseUnicodeMapping* characters = Inverse();
    if (!characters) return;
    uint32_t found[kMostCharactersAsked] = {};
    const int32_t n = characters->GetCharacters(glyph, found, kMostCharactersAsked);
    if (n <= 0) return;
    // Code 0x41 read as U+0041, with glyph 36 shown but glyph 0 mapped, gives the pair U+0041 to
    // U+F041 if that is the character found for glyph 36. Among several characters, a glyph named
    // as space takes U+0020; otherwise the first one within 16 bits wins, as a pair cannot hold
    // more.
    uint32_t target = found[0];
    if (n > 1) {
        IGlyphNames* names = GlyphNames();
        if (names && names->GetGlyphName(glyph) == SpaceName()) {
            target = kSpace;
        } else {
            for (int32_t i = 0; i < n && i < kMostCharactersAsked; ++i)
                if (found[i] <= kLastBMPCharacter) {
                    target = found[i];
                    break;
                }
        }
    }
    if (target > kLastBMPCharacter) return;
    mapper->AddPair(static_cast<char16_t>(character), static_cast<char16_t>(target));
}

XFontEncodingMapper* TFontEncodingMapperBuilder::TakeMapper() {
    return mapper.Forget();
}

} // namespace TPX
