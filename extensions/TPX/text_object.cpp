#include "extensions/TPX/text_object.h"

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/layouttables/advanced_typography.h"
#include "extensions/TPX/sfnt/kerning.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/typography/text_interfaces.h"
#include "graphics/values/text_style_data.h"
#include "host/fonts/font_face.h"
#include "host/fonts/font_file.h"
#include "host/graphics/graphics_text.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace TPX {

namespace {

// A style without a size shows its text at this many points.
constexpr float kDefaultPoints = 12.0f;
// Sizes whose fallback fonts are kept; past this many the kept ones are let go.
constexpr size_t kMaxKeptFallbacks = 32;

// The sans-serif face of the installed fonts at the size, bold and italic as the style asks
// (a HostGraphics font style); null when the host lists none. Kept per size and style, since
// the reflow lays out a text object for every character it measures.
std::shared_ptr<HostGraphics::TFont> FallbackFont(float size, int32_t style) {
    static std::map<std::pair<float, int32_t>, std::shared_ptr<HostGraphics::TFont>> kept;
    const std::pair key{size, style};
    if (auto found = kept.find(key); found != kept.end()) return found->second;
    HostGraphics::TGraphicsStatus status = HostGraphics::TGraphicsStatus::kOk;
    auto installed = HostGraphics::TFontCollection::Installed(&status);
    if (!installed) return nullptr;
    std::shared_ptr<HostGraphics::TFont> font = HostGraphics::TFont::Create(
        *installed, HostGraphics::GenericSansSerifFamily(), size, style, &status);
    if (!font) return nullptr;
    if (kept.size() >= kMaxKeptFallbacks) kept.clear();
    kept.emplace(key, font);
    return font;
}

// The host font of the style's font at the size: the font's own when it has one (its face
// shows the style's bold and italic already), else the fallback in the style's bold and italic.
std::shared_ptr<HostGraphics::TFont> HostFontOf(IVLUnknown* font, float size, int32_t style) {
    std::shared_ptr<HostGraphics::TFont> host;
    if (font)
        if (IVLUnknown* access = font->AcquireInterface(IID_IWinFontRefAccess)) {
            try {
                host = static_cast<Sorvex::Win::IWinFontRefAccess*>(access)->CreateGdiplusFont(size,
                                                                                               0);
            } catch (CException* e) {
                e->Release();
            }
            access->Release();
        }
    return host ? host : FallbackFont(size, style);
}

// The layout tables and pair kerning of one face, found on its first use.
struct TFaceLayout {
    std::weak_ptr<HostFonts::TFontFace> face;
    IFontHandler* handler = nullptr;    // counted
    ITPXMetamorphosis* morph = nullptr; // counted; null when the tables have nothing to apply
    ITPXKerning* kerning = nullptr;     // counted; null without a 'kern' table to apply
    uint32_t chainFlags = 0;
    int32_t chainIndex = 0;
};

void Forget(TFaceLayout* layout) {
    if (layout->kerning) layout->kerning->Release();
    if (layout->morph) layout->morph->Release();
    if (layout->handler) layout->handler->Release();
    *layout = TFaceLayout{};
}

// What text of the face is set with: the metamorphosis of its layout tables (OpenType
// substitution, then positioning; or the Apple 'morx' or 'mort' chains) and the pairs of its
// 'kern' table, the latter only where no 'GPOS' table positions the glyphs, so that a font with
// both is not kerned twice.
void FindLayout(const std::shared_ptr<HostFonts::TFontFace>& face, TFaceLayout* layout) {
    layout->face = face;
    if (face->File().Kind() != HostFonts::TFontFileKind::kSfnt) return;
    try {
        TempRef<XWinTTTableAccess> tables;
        tables.Attach(new XWinTTTableAccess(face->SharedFile()));
        XTTFontHandler* made = new XTTFontHandler(tables.Get());
        layout->handler = AsFontHandler(made);
        if (TempRef<IAdvancedTypography> access(
                static_cast<IAdvancedTypography*>(made->AcquireInterface(IID_IAdvancedTypography)));
            access) {
            layout->morph = static_cast<ITPXMetamorphosis*>(
                access->AcquireMetamorphosis(IID_ITPXMetamorphosis));
            if (layout->morph && !layout->morph->CheckFeatures(nullptr, 0, &layout->chainFlags,
                                                               &layout->chainIndex)) {
                layout->morph->Release();
                layout->morph = nullptr;
            }
        }
        const uint32_t gpos = TableTag("GPOS");
        if (!layout->morph || !tables->HasTables(&gpos, 1)) {
            layout->kerning =
                static_cast<ITPXKerning*>(layout->handler->AcquireKerning(IID_ITPXKerning));
            if (layout->kerning && !layout->kerning->HasKerning(0, 0)) {
                layout->kerning->Release();
                layout->kerning = nullptr;
            }
        }
    } catch (CException* e) {
        // A font whose tables cannot be read is set glyph by glyph.
        e->Release();
        Forget(layout);
        layout->face = face;
    }
}

// The layout of the face, kept per face. The objects kept are font data the program may hold
// to its end: the list is never destroyed, so nothing is released after the font services.
TFaceLayout* LayoutOf(const std::shared_ptr<HostFonts::TFontFace>& face) {
    static auto* kept = new std::map<const HostFonts::TFontFace*, TFaceLayout>;
    auto found = kept->find(face.get());
    // A face at the address of one that is gone starts anew.
    if (found != kept->end() && found->second.face.lock() != face) {
        Forget(&found->second);
        kept->erase(found);
        found = kept->end();
    }
    if (found != kept->end()) return &found->second;
    if (kept->size() >= kMaxKeptFallbacks) {
        for (auto& [key, layout] : *kept)
            Forget(&layout);
        kept->clear();
    }
    TFaceLayout& layout = (*kept)[face.get()];
    FindLayout(face, &layout);
    return &layout;
}

// Substitutes and positions the records in place (room for twice their count); false, with the
// records as they may have been left, when the tables failed.
bool SetWithTables(TFaceLayout* layout, std::vector<GlyphRecord>* records) {
    if (!layout->morph && !layout->kerning) return false;
    try {
        size_t count = records->size();
        records->resize(2 * count);
        if (layout->morph) {
            const uint16_t n =
                layout->morph->Apply(records->data(), int32_t(count), int32_t(2 * count),
                                     layout->chainFlags, layout->chainIndex, nullptr, 0, 0);
            if (n == kMorphFailed || n > count) return false;
            count = n;
        }
        records->resize(count);
        if (layout->kerning)
            layout->kerning->ApplyKerning(records->data(), int32_t(count), 0, 0, 0);
        return true;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

class XTPXTextObject final : public Sorvex::XBase<Sorvex::TInterfaceList<IText>> {
public:
    void SetText(const char16_t* chars, uint16_t count, bool copy, IVLUnknown* style) override {
        if (!style) ThrowError(kStatusMissing);
        TempRef<IBasicCharacterStyle> basic(style, kIID_IBasicCharacterStyle);
        // Kept as a copy either way: the object may outlive the caller's buffer.
        (void)copy;
        own.assign(chars ? chars : u"", chars ? count : 0);
        text = own.data();
        length = chars ? count : 0;
        Fixed size = basic->GetSize();
        points = size > 0 ? static_cast<float>(size) / 65536.0f : kDefaultPoints;
        font.Attach(basic->AcquireStyleFontInstance(IID_IFontAccess));
        faceStyle = (basic->GetBold() ? HostGraphics::kFontStyleBold : 0) |
                    (basic->GetItalic() ? HostGraphics::kFontStyleItalic : 0);
        laidOut = false;
    }

    void Layout() override {
        host = HostFontOf(font.Get(), points, faceStyle);
        placed.clear();
        laidOut = true;
        if (!host) return;
        // The host gives one glyph per code point; a surrogate pair's glyph stands for both
        // of its units.
        std::vector<uint32_t> g;
        std::vector<float> a;
        host->Layout(std::u16string(text, length), &g, &a);
        const float em = host->EmPixels();
        std::vector<GlyphRecord> records;
        std::vector<std::shared_ptr<HostFonts::TFontFace>> recordFaces; // of each record's glyph
        records.reserve(g.size());
        recordFaces.reserve(g.size());
        bool substituted = false;
        size_t next = 0;
        for (uint16_t i = 0; i < length; ++next) {
            const bool pair = i + 1 < length && text[i] >= 0xD800 && text[i] < 0xDC00 &&
                              text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
            const uint16_t end = static_cast<uint16_t>(i + (pair ? 2 : 1));
            uint32_t glyph = next < g.size() ? g[next] : 0;
            float advance = next < a.size() ? a[next] : 0;
            std::shared_ptr<HostFonts::TFontFace> face = host->Face();
            // A character the font lacks is drawn from an installed font that has it.
            const char32_t character =
                pair ? 0x10000 + ((char32_t(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00)
                     : char32_t(text[i]);
            if (glyph == 0 && character >= 0x20)
                if (const HostGraphics::TFont* other = SubstituteFont(character)) {
                    std::vector<uint32_t> og;
                    std::vector<float> oa;
                    other->Layout(std::u16string(text + i, pair ? 2 : 1), &og, &oa);
                    if (!og.empty() && og[0] != 0) {
                        glyph = og[0];
                        advance = oa.empty() ? advance : oa[0];
                        face = other->Face();
                        substituted = true;
                    }
                }
            GlyphRecord r;
            r.glyph = static_cast<uint16_t>(glyph);
            r.characterEnd = end;
            r.advance = em > 0 ? advance / em : 0;
            records.push_back(r);
            recordFaces.push_back(std::move(face));
            i = end;
        }
        // The text is set in pieces: each stretch of the font's own glyphs with the font's
        // ligatures, substitutions and kerning where it has them (a stretch the tables cannot
        // take, or whose tables fail, glyph by glyph); the glyphs of other fonts, which the
        // font's tables do not know, as they are. The pieces follow one another.
        const std::shared_ptr<HostFonts::TFontFace> textFace = host->Face();
        TFaceLayout* ownLayout = textFace ? LayoutOf(textFace) : nullptr;
        placed.reserve(records.size());
        uint16_t reached = 0;
        std::vector<GlyphRecord> set;
        for (size_t from = 0; from < records.size();) {
            const bool ownFace = !substituted || recordFaces[from] == textFace;
            size_t to = from + 1;
            while (to < records.size() && (!substituted || recordFaces[to] == textFace) == ownFace)
                ++to;
            set.clear();
            set.reserve(2 * (to - from)); // the tables' room
            set.assign(records.begin() + std::ptrdiff_t(from),
                       records.begin() + std::ptrdiff_t(to));
            if (ownFace && ownLayout && to - from < kMorphFailed && !SetWithTables(ownLayout, &set))
                set.assign(records.begin() + std::ptrdiff_t(from),
                           records.begin() + std::ptrdiff_t(to));
            for (size_t k = 0; k < set.size(); ++k) {
                const GlyphRecord& r = set[k];
                if (r.glyph == kDeletedGlyph) continue;
                TPlaced p;
                p.glyph = r.glyph;
                p.character = std::min<uint16_t>(reached, static_cast<uint16_t>(length - 1));
                p.advance = (r.advance == kUseFontAdvance ? FontAdvance(r.glyph) : r.advance) * em;
                p.xOffset = r.xOffset * em;
                // Another font's glyphs stand as their characters, each with its face.
                if (!ownFace) p.face = recordFaces[from + k];
                placed.push_back(p);
                reached = std::max(reached, r.characterEnd);
            }
            from = to;
        }
    }

    Fixed MeasureRange(uint16_t start, uint16_t end) override {
        if (!laidOut) Layout();
        int64_t width = 0;
        // Each advance rounds to 16.16 on its own, as a character measured alone does; a text
        // wider than a 16.16 value holds (some 32,000 points) measures as the widest. A
        // ligature's advance counts with its first character.
        for (const TPlaced& p : placed)
            if (p.character >= start && p.character < end) width += ToFixed(p.advance);
        return static_cast<Fixed>(std::min<int64_t>(width, INT32_MAX));
    }

    void MeasurePositions(uint16_t start, uint16_t end, Fixed* positions) override {
        if (!laidOut) Layout();
        if (!positions || end < start) return;
        // Each glyph's advance goes to the character it starts at; the positions are the
        // running sums, as MeasureRange gives them (the widest past a 16.16 value).
        std::vector<int64_t> widths(size_t(end - start) + 1, 0);
        for (const TPlaced& p : placed)
            if (p.character >= start && p.character < end)
                widths[p.character - start] += ToFixed(p.advance);
        int64_t x = 0;
        for (size_t k = 0; k < widths.size(); ++k) {
            positions[k] = static_cast<Fixed>(std::min<int64_t>(x, INT32_MAX));
            x += widths[k];
        }
    }

    bool GetCharStyleMetric(TCharStyleMetric* out) override {
        if (!laidOut) Layout();
        if (!host || !out || !host->Face()) return false;
        const HostFonts::TFaceMetrics& m = host->Face()->Metrics();
        if (m.unitsPerEm == 0) return false;
        const float scale = host->EmPixels() / m.unitsPerEm;
        const auto at = [&](int32_t units) { return ToFixed(static_cast<float>(units) * scale); };
        // The leading outside ascent and descent goes half above, half below the line.
        const int32_t leading = std::max(m.externalLeading, 0);
        *out = TCharStyleMetric{};
        out->values[kMetricAscent] = at(m.ascent);
        out->values[kMetricDescent] = at(m.descent);
        out->values[kMetricHeight] = at(m.ascent + m.descent + leading);
        out->values[kMetricDepth] = at(m.descent) + at(leading) / 2;
        // Without a stated average width the em's half stands for it.
        const Fixed average = m.averageWidth > 0 ? at(m.averageWidth) : at(m.unitsPerEm) / 2;
        out->values[kMetricAverageWidth] = average;
        out->values[kMetricMaximumWidth] = std::max(average, at(m.unitsPerEm));
        return true;
    }

    bool GetGlyphRun(uint16_t start, uint16_t end, TGlyphRun* out) override {
        if (!laidOut) Layout();
        if (!host || !out) return false;
        out->face = host->Face();
        out->emSize = host->EmPixels();
        out->style = host->Style();
        out->glyphs.clear();
        out->offsets.clear();
        out->glyphFaces.clear();
        int64_t x = 0;
        for (const TPlaced& p : placed) {
            if (p.character < start || p.character >= end) continue;
            out->glyphs.push_back(p.glyph);
            out->offsets.push_back(static_cast<float>(x) / 65536.0f + p.xOffset);
            out->glyphFaces.push_back(p.face ? p.face : host->Face());
            x += ToFixed(p.advance);
        }
        // All of the run's own face: no faces of their own.
        if (std::all_of(out->glyphFaces.begin(), out->glyphFaces.end(),
                        [&](const auto& f) { return f == out->face; }))
            out->glyphFaces.clear();
        return true;
    }

private:
    ~XTPXTextObject() override = default;

    static Fixed ToFixed(float v) { return static_cast<Fixed>(std::lround(v * 65536.0)); }

    // The face's own advance of a glyph, in ems.
    float FontAdvance(uint32_t glyph) const {
        const HostFonts::TFontFace* face = host->Face().get();
        int32_t units = 0;
        if (!face || face->UnitsPerEm() == 0 || !face->Advance(glyph, &units)) return 0;
        return static_cast<float>(units) / face->UnitsPerEm();
    }

    // The font, at this object's size and style, of an installed face that has the character;
    // null when none has it. Kept for the object's other characters of that face.
    const HostGraphics::TFont* SubstituteFont(char32_t character) {
        HostGraphics::TGraphicsStatus status = HostGraphics::TGraphicsStatus::kOk;
        std::unique_ptr<HostGraphics::TFont> font =
            HostGraphics::TFont::ForCharacter(character, host->EmPixels(), faceStyle, &status);
        if (!font) return nullptr;
        for (const auto& kept : substitutes)
            if (kept->Face() == font->Face()) return kept.get();
        substitutes.push_back(std::move(font));
        return substitutes.back().get();
    }

    std::u16string own;
    const char16_t* text = u"";
    uint16_t length = 0;
    float points = kDefaultPoints;
    TempRef<IVLUnknown> font;
    int32_t faceStyle = HostGraphics::kFontStyleRegular; // bold and italic the style asks for
    std::shared_ptr<HostGraphics::TFont> host;
    // One glyph as it is set: the character it starts at, its advance and its shift along the
    // line (points), and the face it comes from when that is not the text's own.
    struct TPlaced {
        uint32_t glyph = 0;
        uint16_t character = 0;
        float advance = 0;
        float xOffset = 0;
        std::shared_ptr<HostFonts::TFontFace> face;
    };
    std::vector<TPlaced> placed;
    std::vector<std::unique_ptr<HostGraphics::TFont>> substitutes;
    bool laidOut = false;
};

} // namespace

IVLUnknown* CreateTextObject(bool, const TGUID& iid) {
    TempRef<XTPXTextObject> object;
    object.Attach(new XTPXTextObject);
    return object->AcquireInterface(iid);
}

} // namespace TPX
