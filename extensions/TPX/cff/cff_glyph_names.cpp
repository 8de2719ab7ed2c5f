/*
 * Answers glyph name queries by two routes that share one access object and its charset. The
 * name-keyed route goes from glyph to SID to name and back; the CID route asks the font's inverse
 * character mapping first and falls back to the charset's number. Both classes hold references on
 * the access and the charset from construction to destruction.
 */
#include "extensions/TPX/cff/cff_glyph_names.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/cff/cff_access.h"
#include "extensions/TPX/cff/cff_charset.h"
#include "extensions/TPX/glyph_names.h"

#include <string>

namespace TPX {

namespace {

constexpr int32_t kMostCharacters = 10;
constexpr uint32_t kSpace = 0x0020;
constexpr uint32_t kReplacementCharacter = 0xFFFD;

// The charset of the access, with a reference.
ICFFCharset* AcquireCharset(XCFFAccess* access) {
    // Charset() hands out a borrowed pointer, so the reference added below is what the destructors
    // give back.
    ICFFCharset* charset = access->Charset();
    if (!charset) ThrowError(kStatusMissing);
    charset->AddRef();
    return charset;
}

} // namespace

// AcquireCharset may throw, so the access gets its reference only afterwards, in the body; a
// failure then leaves nothing to undo.
XCFFGlyphNames::XCFFGlyphNames(XCFFAccess* a) : access(a), charset(AcquireCharset(a)) {
    access->AddRef();
}

XCFFGlyphNames::~XCFFGlyphNames() {
    charset->Release();
    access->Release();
}

uint32_t XCFFGlyphNames::GetGlyphName(uint16_t glyph) {
    return access->NameIdForSID(charset->SIDForGlyph(glyph), true, glyph);
}

uint16_t XCFFGlyphNames::GetGlyphByName(uint32_t name) {
    const uint16_t sid = access->SIDForName(name);
    // 0 answers both an unknown name and a SID that no glyph carries, so callers can't tell either
    // from .notdef.
    return sid == kCFFNoSID ? 0 : charset->GlyphForSID(sid);
}

XCFFCIDNames::XCFFCIDNames(IVLUnknown* font, XCFFAccess* a)
    : access(a), charset(AcquireCharset(a)) {
    access->AddRef();
    try {
        if (!font) ThrowError(kStatusMissing);
        TempRef<IUnicodeMapping> mapping(
            static_cast<IUnicodeMapping*>(font->AcquireInterface(IID_IUnicodeMapping)));
        if (!mapping) ThrowError(kStatusMissing);
        inverse = static_cast<IInverseUnicodeMapping*>(
            mapping->AcquireInverseMapping(IID_IInverseUnicodeMapping));
        if (!inverse) ThrowError(kStatusMissing);
    } catch (...) {
        // The destructor doesn't run when a constructor throws, so both references taken so far
        // are released here.
        charset->Release();
        access->Release();
        throw;
    }
}

XCFFCIDNames::~XCFFCIDNames() {
    if (inverse) inverse->Release();
    charset->Release();
    access->Release();
}

uint32_t XCFFCIDNames::GetGlyphName(uint16_t glyph) {
    TGlyphNameRegistry* registry = access->Registry();
    if (glyph == 0) return registry->Intern(".notdef");
    uint32_t characters[kMostCharacters] = {};
    const int32_t n = inverse->GetCharacters(glyph, characters, kMostCharacters);
    if (n > 0) {
        uint32_t chosen = characters[0];
        if (n > 1) {
            bool space = false;
            for (int32_t i = 0; i < n; ++i)
                space = space || characters[i] == kSpace;
            // A space among several characters wins wherever it stands: U+00A0, U+0020 gives
            // U+0020.
            if (space) {
                chosen = kSpace;
            } else {
                for (int32_t i = 0; i < n; ++i) {
                    // Takes the first character below U+FFFD: U+FFFD, U+0041 gives U+0041. If none
                    // is below it, the first one stays.
                    if (characters[i] < kReplacementCharacter) {
                        chosen = characters[i];
                        break;
                    }
                }
            }
        }
        return registry->GlyphNameForUnicode(static_cast<int32_t>(chosen));
    }
    return registry->Intern("cid" + std::to_string(charset->SIDForGlyph(glyph)));
}

} // namespace TPX
