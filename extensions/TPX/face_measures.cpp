/*
 * Measures one face through a file that is opened on first need and then kept. Every query goes
 * through Face(), directly or by way of another method, except the fixed substitute table, and a
 * face that didn't open yields false, zero or null instead of an error. Kerning pairs are expanded
 * from glyphs to characters once and cached for later calls.
 */
#include "extensions/TPX/face_measures.h"

#include "host/fonts/font_face.h"
#include "host/fonts/font_file.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace TPX {

namespace {

// Characters that may stand for one a face lacks.
struct TSubstituteRow {
    char16_t character;
    char16_t substitute;
};
constexpr TSubstituteRow kSubstitutes[] = {
    {u'\u00A0', u' '}, // no-break space
    {u'\u2007', u' '}, // figure space
    {u'\u202F', u' '}, // narrow no-break space
    {u'\u2011', u'-'}, // non-breaking hyphen
    {u'\u2212', u'-'}, // minus sign
    {u'\u00AD', u'-'}, // soft hyphen
};

constexpr char16_t kSymbolFirst = 0x20;
constexpr char16_t kSymbolLast = 0xFF;
constexpr char16_t kSymbolArea = 0xF000;

// A 16.16 value of `units` font units at `size` points.
Fixed Scaled(int32_t units, Fixed size, uint16_t unitsPerEm) {
    // The product is formed in double, so it can't overflow 32 bits, and is rounded once. For
    // example, 1000 units at 12 points (786432) with 2048 units per em give 384000, which is
    // 5.859375 points. unitsPerEm must not be 0; callers check that first.
    return static_cast<Fixed>(std::llround(double(units) * double(size) / double(unitsPerEm)));
}

} // namespace

HostFonts::TFontFace* TFaceMeasures::Face() {
    if (!opened) {
        // Set before the attempt, so a file that fails to open is not tried again on each query.
        opened = true;
        HostFonts::TFontStatus status = HostFonts::TFontStatus::kOk;
        std::shared_ptr<HostFonts::TFontFile> file =
            HostFonts::TFontFile::Open(record.file, record.index, &status);
        if (file) face = HostFonts::TFontFace::Open(file, &status);
    }
    return face.get();
}

bool TFaceMeasures::VerticalMeasures(Fixed size, Fixed out[kVerticalMeasureCount]) {
    HostFonts::TFontFace* f = Face();
    if (!f || f->UnitsPerEm() == 0) return false;
    const HostFonts::TFaceMetrics& m = f->Metrics();
    const uint16_t em = f->UnitsPerEm();
    out[kVerticalAscent] = Scaled(m.ascent, size, em);
    out[kVerticalDescent] = Scaled(m.descent, size, em);
    out[kVerticalLeading] = Scaled(m.externalLeading, size, em);
    // Scaled from the sum of the units, so it may differ by a rounding step from the sum of the
    // three values above.
    out[kVerticalLineHeight] = Scaled(m.ascent + m.descent + m.externalLeading, size, em);
    return true;
}

void TFaceMeasures::GlyphsOf(const char16_t* characters, int32_t count, uint32_t* glyphs) {
    // Each UTF-16 unit is looked up alone; a character beyond the basic plane has to go through
    // GlyphOf.
    HostFonts::TFontFace* f = Face();
    for (int32_t i = 0; i < count; ++i)
        glyphs[i] = f ? f->GlyphForCharacter(characters[i]) : 0;
}

uint32_t TFaceMeasures::GlyphOf(char32_t character) {
    HostFonts::TFontFace* f = Face();
    return f ? f->GlyphForCharacter(character) : 0;
}

bool TFaceMeasures::AdvancePerEm(uint32_t glyph, float* advance) {
    HostFonts::TFontFace* f = Face();
    int32_t units = 0;
    if (!f || f->UnitsPerEm() == 0 || !f->Advance(glyph, &units)) return false;
    *advance = float(units) / float(f->UnitsPerEm());
    return true;
}

int32_t TFaceMeasures::Substitutes(char16_t character, char16_t* out, int32_t room) {
    int32_t n = 0;
    for (const TSubstituteRow& row : kSubstitutes)
        if (row.character == character) {
            // Writing stops at `room` but counting goes on, so a call with room 0 learns the size
            // needed.
            if (n < room) out[n] = row.substitute;
            ++n;
        }
    return n;
}

void TFaceMeasures::ReadPairs() {
    if (pairsRead) return;
    pairsRead = true;
    HostFonts::TFontFace* f = Face();
    if (!f || f->UnitsPerEm() == 0) return;
    std::vector<HostFonts::TKernPair> glyphPairs;
    if (f->KernPairs(&glyphPairs) != HostFonts::TFontStatus::kOk || glyphPairs.empty()) return;
    // Set before the expansion, so HasKernPairs can be true while KernPairs returns 0, as when no
    // paired glyph has a character.
    hasPairSource = true;
    // Every character of the basic plane that shows each glyph.
    std::unordered_map<uint32_t, std::vector<char16_t>> characters;
    // The counter is 32 bits wide because a 16-bit one would wrap after 0xFFFF and never end the
    // loop.
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        if (uint32_t g = f->GlyphForCharacter(char32_t(c))) characters[g].push_back(char16_t(c));
    }
    const float em = float(f->UnitsPerEm());
    for (const HostFonts::TKernPair& p : glyphPairs) {
        auto left = characters.find(p.left);
        auto right = characters.find(p.right);
        if (left == characters.end() || right == characters.end() || p.value == 0) continue;
        // Each left character is joined with each right one: if U+0020 and U+00A0 show the left
        // glyph and only A the right, one glyph pair becomes two. A value of -100 at 2000 units
        // per em is stored as -0.05.
        for (char16_t a : left->second)
            for (char16_t b : right->second)
                pairs.push_back({a, b, float(p.value) / em});
    }
    std::sort(pairs.begin(), pairs.end(), [](const TFontCharPair& x, const TFontCharPair& y) {
        return x.first != y.first ? x.first < y.first : x.second < y.second;
    });
}

bool TFaceMeasures::HasKernPairs() {
    ReadPairs();
    return hasPairSource;
}

int32_t TFaceMeasures::KernPairs(TFontCharPair* out, int32_t room) {
    ReadPairs();
    const int32_t n = static_cast<int32_t>(pairs.size());
    // A short buffer receives the first pairs in character order; the return value is still the
    // full count.
    if (out && room > 0) std::copy_n(pairs.begin(), std::min(room, n), out);
    return n;
}

bool TFaceMeasures::IsSymbolFace() {
    HostFonts::TFontFace* f = Face();
    return f && f->Metrics().symbolEncoding;
}

IVLUnknown* TFaceMeasures::AcquireCharacterMapper(int32_t, const TGUID& iid) {
    if (!IsSymbolFace()) return nullptr;
    auto* mapper = new XSymbolCharacterMapper;
    IVLUnknown* answer = mapper->AcquireInterface(iid);
    // Drops the creation reference, so only the one acquired for the caller keeps the mapper
    // alive.
    mapper->Release();
    return answer;
}

bool XSymbolCharacterMapper::MapCharacters(char16_t* characters, int32_t count) {
    bool changed = false;
    for (int32_t i = 0; i < count; ++i)
        if (characters[i] >= kSymbolFirst && characters[i] <= kSymbolLast) {
            // U+0041 becomes U+F041. The result lies outside the tested range, so mapping a text
            // twice changes nothing more.
            characters[i] = char16_t(kSymbolArea | characters[i]);
            changed = true;
        }
    return changed;
}

} // namespace TPX
