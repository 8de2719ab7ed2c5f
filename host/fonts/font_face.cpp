/*
 * Opens a FreeType face over a font file's bytes and answers measures, glyph indexes, advances,
 * kerning and outlines in unscaled font units. Opening runs in a fixed order: the face, its
 * character map, the metrics, then the table for symbol characters. Lookups go through the map
 * left selected on the face, so the average width and the symbol table depend on that selection.
 * Outlines are gathered by callbacks that receive the collector as their user pointer.
 */
#include "host/fonts/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <algorithm>

#include "host/fonts/font_file.h"

namespace HostFonts {
namespace {

// The process's FreeType library, made on first need; every face holds a share of it.
std::shared_ptr<void> Library() {
    // The deleter runs when the last share goes, so a face that outlives this static still has its
    // library. A failed start is kept as a null pointer and not tried again.
    static std::shared_ptr<void> library = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) return std::shared_ptr<void>();
        return std::shared_ptr<void>(made,
                                     [](void* p) { FT_Done_FreeType(static_cast<FT_Library>(p)); });
    }();
    return library;
}

// How often the lower-case letters and the space come in a text, per thousand: the average
// width of a face without an OS/2 table is their weighted advance.
struct TLetterWeight {
    char32_t character;
    int32_t weight;
};
constexpr TLetterWeight kLetterWeights[] = {
    {U'a', 64}, {U'b', 14}, {U'c', 27}, {U'd', 35}, {U'e', 100}, {U'f', 20}, {U'g', 14},
    {U'h', 42}, {U'i', 63}, {U'j', 3},  {U'k', 6},  {U'l', 35},  {U'm', 20}, {U'n', 56},
    {U'o', 56}, {U'p', 17}, {U'q', 4},  {U'r', 49}, {U's', 56},  {U't', 71}, {U'u', 31},
    {U'v', 10}, {U'w', 18}, {U'x', 3},  {U'y', 18}, {U'z', 2},   {U' ', 166}};

// Windows places the characters of a symbol font at 0xF000 and above.
constexpr char32_t kSymbolBase = 0xF000;
constexpr char32_t kSymbolFirst = 0x20;
constexpr char32_t kSymbolLast = 0xFF;

struct TOutlineCollector {
    std::vector<TOutlineStep>* steps;

    // Takes at most three points, the room in a step; slots that the verb does not use stay zero.
    void Add(TOutlineVerb verb, std::initializer_list<const FT_Vector*> points) {
        TOutlineStep step;
        step.verb = verb;
        int i = 0;
        for (const FT_Vector* p : points) {
            step.points[i][0] = static_cast<int32_t>(p->x);
            step.points[i][1] = static_cast<int32_t>(p->y);
            ++i;
        }
        steps->push_back(step);
    }
    static TOutlineCollector* Of(void* user) { return static_cast<TOutlineCollector*>(user); }
};

// FreeType stops decomposing at the first callback result that is not 0.
int MoveTo(const FT_Vector* to, void* user) {
    TOutlineCollector::Of(user)->Add(TOutlineVerb::kMoveTo, {to});
    return 0;
}
int LineTo(const FT_Vector* to, void* user) {
    TOutlineCollector::Of(user)->Add(TOutlineVerb::kLineTo, {to});
    return 0;
}
int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    TOutlineCollector::Of(user)->Add(TOutlineVerb::kQuadTo, {control, to});
    return 0;
}
int CubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
    TOutlineCollector::Of(user)->Add(TOutlineVerb::kCubicTo, {control1, control2, to});
    return 0;
}

} // namespace

std::shared_ptr<TFontFace> TFontFace::Open(std::shared_ptr<const TFontFile> file,
                                           TFontStatus* status) {
    std::shared_ptr<TFontFace> made(new TFontFace);
    made->library = Library();
    if (!file || !made->library) {
        *status = TFontStatus::kFaceRefused;
        return nullptr;
    }
    const TFontBytes bytes = file->WholeFile();
    FT_Face face = nullptr;
    // FreeType reads from these bytes without copying them, so the face must hold the file for as
    // long as it lives.
    if (FT_New_Memory_Face(static_cast<FT_Library>(made->library.get()), bytes.data,
                           static_cast<FT_Long>(bytes.size), static_cast<FT_Long>(file->Index()),
                           &face) != 0 ||
        !face) {
        *status = TFontStatus::kFaceRefused;
        return nullptr;
    }
    made->face = face;
    made->file = std::move(file);
    // FreeType selects a Unicode map by itself when it finds one. Without one, a Microsoft symbol
    // map is taken, and lookups then shift 0x41 to 0xF041.
    if (!face->charmap) {
        for (FT_Int i = 0; i < face->num_charmaps; ++i) {
            if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) {
                made->symbolMap = FT_Set_Charmap(face, face->charmaps[i]) == 0;
                break;
            }
        }
    }
    if (made->file->Kind() != TFontFileKind::kSfnt ||
        ReadSfntMetrics(*made->file, &made->metrics) != TFontStatus::kOk || !made->metrics.hasOs2) {
        made->MeasureWithoutOs2();
    }
    // This scan follows the metrics, since MeasureWithoutOs2 may reset them and would lose the
    // symbol flag. The first symbol or custom map found is the one tabulated.
    FT_CharMap own = nullptr;
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        const FT_Encoding encoding = face->charmaps[i]->encoding;
        if (encoding == FT_ENCODING_MS_SYMBOL || encoding == FT_ENCODING_ADOBE_CUSTOM) {
            made->metrics.symbolEncoding = true;
            if (!own) own = face->charmaps[i];
        }
    }
    if (own && !made->symbolMap && face->charmap) made->BuildSymbolGlyphs(own);
    if (made->metrics.unitsPerEm == 0) {
        *status = TFontStatus::kFaceRefused;
        return nullptr;
    }
    *status = TFontStatus::kOk;
    return made;
}

TFontFace::~TFontFace() {
    // The body runs before the members are destroyed, so the library and the file's bytes are
    // still held here.
    if (face) FT_Done_Face(face);
}

void TFontFace::MeasureWithoutOs2() {
    TFaceMetrics& m = metrics;
    // An sfnt with known units per em keeps its other measures and gets only a new average width.
    // Otherwise FreeType's fields serve: ascender 800, descender -200 and height 1100 give a
    // descent of 200 and a line gap of 100.
    if (file->Kind() != TFontFileKind::kSfnt || m.unitsPerEm == 0) {
        m = {};
        m.unitsPerEm = face->units_per_EM;
        m.ascent = face->ascender;
        m.descent = -face->descender;
        m.lineGap = std::max(0, face->height - (m.ascent + m.descent));
        m.externalLeading = m.lineGap;
    }
    int64_t sum = 0;
    int32_t weights = 0;
    for (const TLetterWeight& letter : kLetterWeights) {
        int32_t advance = 0;
        const uint32_t glyph = GlyphForCharacter(letter.character);
        // Missing letters drop out of both sums: with only 'a' at 500 and the space at 250, the
        // average is (500 * 64 + 250 * 166) / 230, cut to 319.
        if (glyph != 0 && Advance(glyph, &advance)) {
            sum += static_cast<int64_t>(advance) * letter.weight;
            weights += letter.weight;
        }
    }
    // The weighted average of the letters the face has.
    m.averageWidth = weights == 0 ? 0 : static_cast<int32_t>(sum / weights);
}

uint32_t TFontFace::GlyphCount() const {
    return static_cast<uint32_t>(face->num_glyphs);
}

void TFontFace::BuildSymbolGlyphs(FT_CharMapRec_* own) {
    // The face's own encoding first; a CFF face may place the symbols at their bytes in its
    // Unicode map instead.
    FT_CharMap active = face->charmap;
    symbolGlyphs.assign(kSymbolLast + 1, 0);
    if (FT_Set_Charmap(face, own) == 0)
        for (char32_t c = kSymbolFirst; c <= kSymbolLast; ++c)
            symbolGlyphs[c] = FT_Get_Char_Index(face, c);
    // Lookups after this call need the former map selected again, and so does the second pass,
    // which fills the codes still at 0.
    FT_Set_Charmap(face, active);
    for (char32_t c = kSymbolFirst; c <= kSymbolLast; ++c)
        if (symbolGlyphs[c] == 0) symbolGlyphs[c] = FT_Get_Char_Index(face, c);
}

uint32_t TFontFace::GlyphForCharacter(char32_t character) const {
    if (!face->charmap) return 0;
    if (symbolMap && character >= kSymbolFirst && character <= kSymbolLast)
        character += kSymbolBase;
    const uint32_t glyph = FT_Get_Char_Index(face, character);
    // The table serves only codes the active map lacks: 0xF041 is then read from entry 0x41.
    if (glyph != 0 || symbolGlyphs.empty() || character < kSymbolBase + kSymbolFirst ||
        character > kSymbolBase + kSymbolLast)
        return glyph;
    return symbolGlyphs[character - kSymbolBase];
}

bool TFontFace::Advance(uint32_t glyph, int32_t* advance) const {
    FT_Fixed value = 0;
    // With FT_LOAD_NO_SCALE the advance comes in font units, not in 16.16 fixed point, so it needs
    // no shift.
    if (glyph >= GlyphCount() || FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &value) != 0)
        return false;
    *advance = static_cast<int32_t>(value);
    return true;
}

TFontStatus TFontFace::KernPairs(std::vector<TKernPair>* pairs) const {
    pairs->clear();
    TFontBytes table;
    if (!file->Table(FontTag('k', 'e', 'r', 'n'), &table)) return TFontStatus::kOk;
    return ReadKernPairs(table.data, table.size, pairs);
}

bool TFontFace::Outline(uint32_t glyph, std::vector<TOutlineStep>* steps) const {
    steps->clear();
    if (glyph >= GlyphCount() ||
        FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
        return false;
    }
    static const FT_Outline_Funcs kSteps = {MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
    TOutlineCollector collector{steps};
    // A failure midway can leave steps already collected, so the list is emptied before false is
    // returned.
    if (FT_Outline_Decompose(&face->glyph->outline, &kSteps, &collector) != 0) {
        steps->clear();
        return false;
    }
    return true;
}

} // namespace HostFonts
