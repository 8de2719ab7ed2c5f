#include "extensions/TPX/text_object.h"

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/font_substitution_style.h"
#include "extensions/TPX/layouttables/advanced_typography.h"
#include "extensions/TPX/replacement_characters.h"
#include "extensions/TPX/style_metrics_run.h"
#include "extensions/TPX/text_run.h"
#include "extensions/TPX/tpx_service.h"
#include "extensions/TPX/sfnt/kerning.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/typography/text_interfaces.h"
#include "graphics/values/text_style_data.h"
#include "host/fonts/font_face.h"
#include "host/fonts/font_file.h"
#include "host/graphics/graphics_text.h"
#include "text/styles/char_style_interfaces.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <map>
#include <tuple>
#include <string>
#include <utility>

namespace TPX {

namespace {

// A style without a size shows its text at this many points.
constexpr float kDefaultPoints = 12.0f;
// Sizes whose fallback fonts are kept; past this many the kept ones are let go.
constexpr size_t kMaxKeptFallbacks = 32;
// The most replacements tried for one missing character (the chain may loop).
constexpr int kMostReplacementSteps = 16;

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
        const size_t count = records->size();
        records->resize(2 * count);
        const int32_t n = SetWithLayoutTables(layout->morph, layout->chainFlags, layout->chainIndex,
                                              layout->kerning, records->data(), int32_t(count), 0);
        if (n < 0 || size_t(n) > count) return false;
        records->resize(size_t(n));
        return true;
    } catch (CException* e) {
        e->Release();
        return false;
    }
}

class XTPXTextObject final : public Sorvex::XBase<Sorvex::TInterfaceList<IText>> {
public:
    explicit XTPXTextObject(bool metricsOfStyle) : useStyleMetrics(metricsOfStyle) {}

    void SetText(const char16_t* chars, uint16_t count, bool copy, IVLUnknown* style) override {
        if (!style) ThrowError(kStatusMissing);
        TempRef<IBasicCharacterStyle> basic(style, kIID_IBasicCharacterStyle);
        // Kept as a copy either way: the object may outlive the caller's buffer.
        (void)copy;
        own.assign(chars ? chars : u"", chars ? count : 0);
        text = own.data();
        length = chars ? count : 0;
        TakeStyle(basic.Get(), style);
    }

    char16_t* AllocateText(uint16_t count, IVLUnknown* style) override {
        if (!style) ThrowError(kStatusMissing);
        TempRef<IBasicCharacterStyle> basic(style, kIID_IBasicCharacterStyle);
        own.assign(count, u'\0');
        text = own.data();
        length = count;
        TakeStyle(basic.Get(), style);
        return own.data();
    }

    void SetStyleRange(uint16_t start, uint16_t end, IVLUnknown* style) override {
        if (!style) ThrowError(kStatusMissing);
        TempRef<IBasicCharacterStyle> basic(style, kIID_IBasicCharacterStyle);
        TStyleRange range;
        range.start = start;
        range.length = uint16_t(end > start ? end - start : 0);
        range.style.Assign(basic.Get());
        range.extended.Attach(static_cast<IExtendedCharacterStyle*>(
            style->AcquireInterface(kIID_IExtendedCharacterStyle)));
        auto at = std::find_if(ranges.begin(), ranges.end(),
                               [&](const TStyleRange& r) { return r.start >= start; });
        ranges.insert(at, std::move(range));
        runsMade = false;
    }

    Fixed MeasureRangeWithLimits(uint16_t start, uint16_t end, int32_t targetWidth,
                                 int32_t* limit) override;
    Fixed MeasureWithAffixes(uint16_t start, uint16_t end, const char16_t* prefix,
                             uint16_t prefixLength, const char16_t* suffix, uint16_t suffixLength,
                             int32_t targetWidth, int32_t* limit) override;
    Fixed GetLineMetrics(uint16_t start, uint16_t end, Fixed* ascent, Fixed* descent,
                         Fixed* leading) override;
    void BuildLineSegments(uint16_t start, uint16_t end, double justification,
                           ILineSegmentSink* sink) override;
    void BuildLineSegmentsWithAffixes(uint16_t start, uint16_t end, const char16_t* prefix,
                                      uint16_t prefixLength, const char16_t* suffix,
                                      uint16_t suffixLength, int32_t targetWidth,
                                      ILineSegmentSink* sink) override;
    IVLUnknown* CreateLine(uint16_t start, uint16_t end, double justification,
                           const TGUID& iid) override;

private:
    void TakeStyle(IBasicCharacterStyle* basic, IVLUnknown* style) {
        defaultStyle.Assign(basic);
        defaultExtended.Attach(static_cast<IExtendedCharacterStyle*>(
            style->AcquireInterface(kIID_IExtendedCharacterStyle)));
        runsMade = false;
        Fixed size = basic->GetSize();
        points = size > 0 ? static_cast<float>(size) / 65536.0f : kDefaultPoints;
        font.Attach(basic->AcquireStyleFontInstance(IID_IFontAccess));
        faceStyle = (basic->GetBold() ? HostGraphics::kFontStyleBold : 0) |
                    (basic->GetItalic() ? HostGraphics::kFontStyleItalic : 0);
        laidOut = false;
    }

public:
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

    // ---- the runs: the text split by style and by the font that shows each character ----

    struct TStyleRange {
        uint16_t start = 0;
        uint16_t length = 0;
        TempRef<IBasicCharacterStyle> style;
        TempRef<IExtendedCharacterStyle> extended;
    };
    struct TRunEntry {
        TempRef<ITPXTextRun> run;
        uint16_t end = 0; // one past the run's last character in the whole text
        TempRef<IBasicCharacterStyle> style;
        TempRef<IExtendedCharacterStyle> extended;
        TempRef<IVLUnknown> handler; // the identity of the run's font handler
    };
    // A range of a run that a text range touches.
    struct TPiece {
        size_t run;
        uint16_t start;
        uint16_t end;
        bool last;
    };
    // What MeasureWithAffixes found for a range with its affixes.
    struct TAffixKey {
        uint16_t start, end;
        std::u16string prefix, suffix;
        bool operator<(const TAffixKey& o) const {
            return std::tie(start, end, prefix, suffix) <
                   std::tie(o.start, o.end, o.prefix, o.suffix);
        }
    };
    struct TAffixValue {
        Fixed width = 0;
        JustificationLimit grow, shrink;
    };

    void MakeRuns();
    void MakePieceRuns(uint16_t offset, uint16_t count, IBasicCharacterStyle* style,
                       IExtendedCharacterStyle* extended);
    void AppendRun(uint16_t offset, uint16_t chars, uint16_t glyphCount, const uint16_t* glyphs,
                   const uint16_t* ends, IVLUnknown* handler, IBasicCharacterStyle* style,
                   IExtendedCharacterStyle* extended);
    ITPXTextRun* NewRun(IVLUnknown* handler, IBasicCharacterStyle* style,
                        IExtendedCharacterStyle* extended);
    std::vector<TPiece> PiecesOf(uint16_t start, uint16_t end) const;
    // The previous glyph a run kerns with: the last of the run before when that one has the
    // same font at the same size.
    uint16_t PreviousGlyph(const TPiece* before, const TPiece& piece, uint16_t last) const;
    // A run of the affix in the style and font of run `like`, or null.
    TempRef<ITPXTextRun> AffixRun(size_t like, const char16_t* affix, uint16_t affixLength);
    // The width of the range, its limits merged into grow and shrink.
    Fixed Measured(uint16_t start, uint16_t end, JustificationLimit* grow,
                   JustificationLimit* shrink);
    TAffixValue MeasuredWithAffixes(const TAffixKey& key);
    IVLUnknown* EmptyLine(const TGUID& iid);
    // Hands a segment to the sink (a reference of the line is kept by the sink).
    static void Hand(ILineSegmentSink* sink, ILine* line, float x, int32_t kind, uint16_t count) {
        sink->AddSegment(line, x, kind, count);
    }
    // A pair's kerning across two segments: half widens the one before, half moves the one
    // after.
    static void SplitKerning(ILine* before, ILine* after, int32_t kerning) {
        if (kerning == 0 || !before || !after) return;
        const float half = float((kerning >> 1) / 65536.0);
        before->ExtendEnd(half);
        after->ShiftGlyphs(half);
    }

    bool useStyleMetrics = false;
    TempRef<IBasicCharacterStyle> defaultStyle;
    TempRef<IExtendedCharacterStyle> defaultExtended;
    std::vector<TStyleRange> ranges;
    std::vector<TRunEntry> runs;
    bool runsMade = false;
    std::map<TAffixKey, TAffixValue> affixCache;
};

void XTPXTextObject::MakeRuns() {
    if (runsMade) return;
    runsMade = true;
    runs.clear();
    affixCache.clear();
    if (!defaultStyle) return;
    uint16_t p = 0;
    for (const TStyleRange& r : ranges) {
        if (r.start >= length) break;
        const uint16_t end = uint16_t(std::min<uint32_t>(uint32_t(r.start) + r.length, length));
        if (p < r.start)
            MakePieceRuns(p, uint16_t(r.start - p), defaultStyle.Get(), defaultExtended.Get());
        MakePieceRuns(r.start, uint16_t(end - r.start), r.style.Get(), r.extended.Get());
        p = std::max(p, end);
    }
    if (p < length)
        MakePieceRuns(p, uint16_t(length - p), defaultStyle.Get(), defaultExtended.Get());
}

ITPXTextRun* XTPXTextObject::NewRun(IVLUnknown* handler, IBasicCharacterStyle* style,
                                    IExtendedCharacterStyle* extended) {
    if (useStyleMetrics) {
        TempRef<IStyleMetrics> metrics;
        metrics.Attach(static_cast<IStyleMetrics*>(style->AcquireInterface(kIID_IStyleMetrics)));
        if (!metrics) ThrowMissingInterface(kIID_IStyleMetrics);
        return new XStyleMetricsRun(handler, style, metrics.Get());
    }
    return new XTextRun(handler, style, extended);
}

void XTPXTextObject::AppendRun(uint16_t offset, uint16_t chars, uint16_t glyphCount,
                               const uint16_t* glyphs, const uint16_t* ends, IVLUnknown* handler,
                               IBasicCharacterStyle* style, IExtendedCharacterStyle* extended) {
    TRunEntry entry;
    entry.run.Attach(NewRun(handler, style, extended));
    entry.run->SetGlyphs(text + offset, chars, glyphCount, glyphs, ends);
    entry.end = uint16_t(offset + chars);
    entry.style.Assign(style);
    entry.extended.Assign(extended);
    entry.handler.Attach(handler->AcquireInterface(IID_IVLUnknown));
    runs.push_back(std::move(entry));
}

void XTPXTextObject::MakePieceRuns(uint16_t offset, uint16_t n, IBasicCharacterStyle* style,
                                   IExtendedCharacterStyle* extended) {
    if (n == 0) return;
    const char16_t* t = text + offset;
    TempRef<IFontAccess> font;
    font.Attach(static_cast<IFontAccess*>(style->AcquireStyleFontInstance(IID_IFontAccess)));
    if (!font) ThrowError(kStatusFontNoObject);
    TempRef<IFontHandler> handler;
    handler.Attach(static_cast<IFontHandler*>(font->AcquireFontHandler(IID_IFontHandler)));
    if (!handler) ThrowError(kStatusFontNoObject);
    TempRef<IUnicodeMapping> mapping;
    mapping.Attach(
        static_cast<IUnicodeMapping*>(handler->AcquireUnicodeMapping(IID_IUnicodeMapping)));
    if (!mapping) ThrowError(kStatusFontNoObject);
    // The mapping gives one glyph per character; a glyph of 0 is one the font lacks.
    std::vector<uint16_t> glyphs(size_t(n) + 1, 0);
    std::vector<uint16_t> ends(n, 0);
    int16_t missing = 0;
    const uint16_t g =
        std::min<uint16_t>(mapping->MapCharacters(reinterpret_cast<const uint16_t*>(t), n,
                                                  glyphs.data(), ends.data(), &missing),
                           n);
    if (missing <= 0) {
        AppendRun(offset, n, g, glyphs.data(), ends.data(), handler.Get(), style, extended);
        return;
    }
    // Characters the font lacks: first a replacement character the font has.
    glyphs[g] = 0;
    if (XTPXServiceImpl* service = XTPXServiceImpl::Instance()) {
        TempRef<IUnicodeToUnicode> table;
        table.Attach(static_cast<IUnicodeToUnicode*>(
            service->AcquireReplacementCharacters(IID_IUnicodeToUnicode)));
        for (uint16_t k = 0; table && k < g && missing > 0; ++k) {
            if (glyphs[k] != 0) continue;
            // The chain of replacements comes from a resource: a cycle in it ends the walk.
            int steps = 0;
            for (uint16_t alternative = table->GetReplacement(t[k]);
                 alternative != 0xFFFF && steps < kMostReplacementSteps;
                 alternative = table->GetReplacement(alternative), ++steps) {
                uint16_t glyph = 0;
                uint16_t position = 0;
                int16_t none = 0;
                mapping->MapCharacters(&alternative, 1, &glyph, &position, &none);
                if (glyph != 0) {
                    glyphs[k] = glyph;
                    --missing;
                    break;
                }
            }
        }
    }
    if (missing <= 0) {
        AppendRun(offset, n, g, glyphs.data(), ends.data(), handler.Get(), style, extended);
        return;
    }
    // Then another font that has them, in a run of its own styled by a wrapper.
    TempRef<IFontInstance> instance;
    instance.Attach(static_cast<IFontInstance*>(font->AcquireInterface(IID_IFontInstance)));
    if (!instance) ThrowMissingInterface(IID_IFontInstance);
    TempRef<IVLUnknown> substitute; // the substitute font's identity
    TempRef<IVLUnknown> substituteHandler;
    TempRef<IUnicodeMapping> substituteMapping;
    TempRef<XFontSubstitutionStyleWrapper> wrapper;
    uint16_t pendingFirst = 0;
    uint16_t pendingCount = 0;
    bool pendingSubstituted = false;
    uint16_t emitted = 0; // characters of the piece already in runs
    const auto emit = [&] {
        if (pendingCount == 0) return;
        const uint16_t lastEnd = ends[size_t(pendingFirst + pendingCount - 1)];
        std::vector<uint16_t> local(pendingCount);
        for (uint16_t i = 0; i < pendingCount; ++i)
            local[i] = uint16_t(ends[size_t(pendingFirst + i)] - emitted);
        if (pendingSubstituted)
            AppendRun(uint16_t(offset + emitted), uint16_t(lastEnd - emitted), pendingCount,
                      &glyphs[pendingFirst], local.data(), substituteHandler.Get(),
                      static_cast<IBasicCharacterStyle*>(wrapper.Get()), extended);
        else
            AppendRun(uint16_t(offset + emitted), uint16_t(lastEnd - emitted), pendingCount,
                      &glyphs[pendingFirst], local.data(), handler.Get(), style, extended);
        emitted = lastEnd;
        pendingFirst = uint16_t(pendingFirst + pendingCount);
        pendingCount = 0;
    };
    const auto add = [&](uint16_t k, bool substituted) {
        if (pendingCount && pendingSubstituted != substituted) emit();
        pendingSubstituted = substituted;
        pendingCount = uint16_t(pendingCount + k);
    };
    for (uint16_t i = 0; i < g;) {
        if (glyphs[i] != 0) {
            add(1, false);
            ++i;
            continue;
        }
        uint16_t stretchEnd = i;
        while (stretchEnd < g && glyphs[stretchEnd] == 0)
            ++stretchEnd;
        int16_t level = 0;
        TempRef<IFontAccess> found;
        found.Attach(static_cast<IFontAccess*>(instance->AcquireInstanceForCharacter(
            t + i, int32_t(stretchEnd - i), IID_IFontAccess, &level)));
        if (!found) {
            // No font has it: the font's own missing glyph.
            add(1, false);
            ++i;
            continue;
        }
        TempRef<IVLUnknown> identity;
        identity.Attach(found->AcquireInterface(IID_IVLUnknown));
        if (identity.Get() != substitute.Get()) {
            if (pendingSubstituted) emit();
            substitute = identity;
            substituteHandler.Attach(found->AcquireFontHandler(IID_IFontHandler));
            if (!substituteHandler) ThrowError(kStatusFontNoObject);
            substituteMapping.Attach(
                static_cast<IUnicodeMapping*>(static_cast<IFontHandler*>(substituteHandler.Get())
                                                  ->AcquireUnicodeMapping(IID_IUnicodeMapping)));
            if (!substituteMapping) ThrowError(kStatusFontNoObject);
            wrapper.Attach(new XFontSubstitutionStyleWrapper(style, found.Get()));
        }
        // Bit 0 of the match level keeps the substitute to the one character asked.
        const uint16_t u = (level & 1) ? 1 : uint16_t(stretchEnd - i);
        std::vector<uint16_t> positions(u, 0);
        int16_t none = 0;
        substituteMapping->MapCharacters(reinterpret_cast<const uint16_t*>(t + i), u, &glyphs[i],
                                         positions.data(), &none);
        add(u, true);
        i = uint16_t(i + u);
    }
    emit();
}

std::vector<XTPXTextObject::TPiece> XTPXTextObject::PiecesOf(uint16_t start, uint16_t end) const {
    std::vector<TPiece> pieces;
    uint16_t r0 = 0;
    for (size_t i = 0; i < runs.size(); ++i) {
        const uint16_t r1 = runs[i].end;
        if (r1 <= start) {
            r0 = r1;
            continue;
        }
        if (r0 >= end) break;
        pieces.push_back(
            {i, uint16_t(std::max(start, r0) - r0), uint16_t(std::min(end, r1) - r0), r1 >= end});
        r0 = r1;
    }
    return pieces;
}

uint16_t XTPXTextObject::PreviousGlyph(const TPiece* before, const TPiece& piece,
                                       uint16_t last) const {
    if (!before) return 0;
    const TRunEntry& a = runs[before->run];
    const TRunEntry& b = runs[piece.run];
    if (a.handler.Get() != b.handler.Get() || a.style->GetSize() != b.style->GetSize()) return 0;
    return last;
}

Fixed XTPXTextObject::Measured(uint16_t start, uint16_t end, JustificationLimit* grow,
                               JustificationLimit* shrink) {
    MakeRuns();
    int64_t width = 0;
    const std::vector<TPiece> pieces = PiecesOf(start, end);
    uint16_t last = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const TPiece& p = pieces[i];
        const uint16_t previous = PreviousGlyph(i ? &pieces[i - 1] : nullptr, p, last);
        ITPXTextRun* run = runs[p.run].run.Get();
        width += grow || shrink
                     ? run->MeasureWithLimits(p.start, p.end, grow, shrink, p.last, previous, &last)
                     : run->Measure(p.start, p.end, p.last, previous, &last);
    }
    return static_cast<Fixed>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
}

namespace {

// The limit handed back: the shrink when the range is too wide, else the grow; none past the
// first priority.
int32_t LimitFor(int32_t targetWidth, Fixed width, const JustificationLimit& grow,
                 const JustificationLimit& shrink) {
    const JustificationLimit& l = targetWidth < width ? shrink : grow;
    return l.priority > 1 ? 0 : l.amount;
}

} // namespace

Fixed XTPXTextObject::MeasureRangeWithLimits(uint16_t start, uint16_t end, int32_t targetWidth,
                                             int32_t* limit) {
    JustificationLimit grow, shrink;
    const Fixed width = Measured(start, end, &grow, &shrink);
    if (limit) *limit = LimitFor(targetWidth, width, grow, shrink);
    return width;
}

TempRef<ITPXTextRun> XTPXTextObject::AffixRun(size_t like, const char16_t* affix,
                                              uint16_t affixLength) {
    TempRef<ITPXTextRun> run;
    if (!affix || affixLength == 0 || like >= runs.size()) return run;
    const TRunEntry& model = runs[like];
    run.Attach(NewRun(model.handler.Get(), model.style.Get(), model.extended.Get()));
    run->SetText(affix, affixLength);
    return run;
}

XTPXTextObject::TAffixValue XTPXTextObject::MeasuredWithAffixes(const TAffixKey& key) {
    MakeRuns();
    if (auto found = affixCache.find(key); found != affixCache.end()) return found->second;
    TAffixValue value;
    const std::vector<TPiece> pieces = PiecesOf(key.start, key.end);
    const bool hasSuffix = !key.suffix.empty();
    int64_t width = 0;
    uint16_t last = 0;
    if (!runs.empty()) {
        const size_t firstRun = pieces.empty() ? runs.size() - 1 : pieces.front().run;
        if (TempRef<ITPXTextRun> prefix =
                AffixRun(firstRun, key.prefix.data(), uint16_t(key.prefix.size())))
            width +=
                prefix->MeasureWithLimits(0, uint16_t(key.prefix.size()), &value.grow,
                                          &value.shrink, pieces.empty() && !hasSuffix, 0, &last);
        for (size_t i = 0; i < pieces.size(); ++i) {
            const TPiece& p = pieces[i];
            // The prefix's last glyph kerns with the first text glyph.
            const uint16_t previous = i ? PreviousGlyph(&pieces[i - 1], p, last) : last;
            width += runs[p.run].run->MeasureWithLimits(p.start, p.end, &value.grow, &value.shrink,
                                                        p.last && !hasSuffix, previous, &last);
        }
        const size_t lastRun = pieces.empty() ? runs.size() - 1 : pieces.back().run;
        if (TempRef<ITPXTextRun> suffix =
                AffixRun(lastRun, key.suffix.data(), uint16_t(key.suffix.size())))
            width += suffix->MeasureWithLimits(0, uint16_t(key.suffix.size()), &value.grow,
                                               &value.shrink, true, last, &last);
    }
    value.width = static_cast<Fixed>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
    affixCache.emplace(key, value);
    return value;
}

Fixed XTPXTextObject::MeasureWithAffixes(uint16_t start, uint16_t end, const char16_t* prefix,
                                         uint16_t prefixLength, const char16_t* suffix,
                                         uint16_t suffixLength, int32_t targetWidth,
                                         int32_t* limit) {
    TAffixKey key{start, end, std::u16string(prefix ? prefix : u"", prefix ? prefixLength : 0),
                  std::u16string(suffix ? suffix : u"", suffix ? suffixLength : 0)};
    const TAffixValue value = MeasuredWithAffixes(key);
    if (limit) *limit = LimitFor(targetWidth, value.width, value.grow, value.shrink);
    return value.width;
}

Fixed XTPXTextObject::GetLineMetrics(uint16_t start, uint16_t end, Fixed* ascent, Fixed* descent,
                                     Fixed* leading) {
    MakeRuns();
    int32_t a = 0, d = 0, l = 0;
    if (!runs.empty()) {
        for (const TPiece& p : PiecesOf(start, end)) {
            ITPXTextRun* run = runs[p.run].run.Get();
            a = std::max(a, run->GetAscent());
            d = std::max(d, run->GetDescent());
            l = std::max(l, run->GetLeading());
        }
    } else if (defaultStyle) {
        if (useStyleMetrics) {
            TempRef<IStyleMetrics> metrics;
            metrics.Attach(
                static_cast<IStyleMetrics*>(defaultStyle->AcquireInterface(kIID_IStyleMetrics)));
            if (!metrics) ThrowMissingInterface(kIID_IStyleMetrics);
            int32_t height = 0;
            metrics->GetMetrics(&a, &d, &height);
            l = height - a - d;
        } else {
            TempRef<IFontAccess> styleFont;
            styleFont.Attach(
                static_cast<IFontAccess*>(defaultStyle->AcquireStyleFontInstance(IID_IFontAccess)));
            if (!styleFont) ThrowError(kStatusFontNoObject);
            TempRef<IFontHandler> handler;
            handler.Attach(
                static_cast<IFontHandler*>(styleFont->AcquireFontHandler(IID_IFontHandler)));
            if (!handler) ThrowError(kStatusFontNoObject);
            TempRef<IFontMetric> metric;
            metric.Attach(
                static_cast<IFontMetric*>(handler->AcquireFontMetric(false, 0, IID_IFontMetric)));
            if (!metric) ThrowError(kStatusFontNoObject);
            float fa = 0, fd = 0, fl = 0;
            metric->GetVerticalMetrics(&fa, &fd, &fl);
            const double s = defaultStyle->GetSize() / 65536.0;
            a = static_cast<int32_t>(std::floor(fa * s * 65536.0 + 0.5));
            // The metrics give the descent as a distance below the base line.
            d = static_cast<int32_t>(std::floor(fd * s * 65536.0 + 0.5));
            l = static_cast<int32_t>(std::floor(fl * s * 65536.0 + 0.5));
        }
    }
    if (ascent) *ascent = a;
    if (descent) *descent = d;
    if (leading) *leading = l;
    return a + d + l;
}

IVLUnknown* XTPXTextObject::EmptyLine(const TGUID& iid) {
    if (!defaultStyle) ThrowError(kStatusFontNoObject);
    TempRef<IFontAccess> styleFont;
    styleFont.Attach(
        static_cast<IFontAccess*>(defaultStyle->AcquireStyleFontInstance(IID_IFontAccess)));
    if (!styleFont) ThrowError(kStatusFontNoObject);
    TempRef<IFontHandler> handler;
    handler.Attach(static_cast<IFontHandler*>(styleFont->AcquireFontHandler(IID_IFontHandler)));
    if (!handler) ThrowError(kStatusFontNoObject);
    if (useStyleMetrics) {
        TempRef<IStyleMetrics> metrics;
        metrics.Attach(
            static_cast<IStyleMetrics*>(defaultStyle->AcquireInterface(kIID_IStyleMetrics)));
        if (!metrics) ThrowMissingInterface(kIID_IStyleMetrics);
        TempRef<XStyleMetricsLine> line;
        line.Attach(
            new XStyleMetricsLine(handler.Get(), defaultStyle.Get(), metrics.Get(), 0, {}, {0.0f}));
        return line->AcquireInterface(iid);
    }
    TempRef<IFontMetric> metric;
    metric.Attach(static_cast<IFontMetric*>(handler->AcquireFontMetric(false, 0, IID_IFontMetric)));
    if (!metric) ThrowError(kStatusFontNoObject);
    TempRef<XTextLine> line;
    line.Attach(new XTextLine(handler.Get(), defaultStyle.Get(), metric.Get(),
                              metric->GetCaretSlope(), 0, 1.0f, 1.0f));
    line->SetEnd(0);
    return line->AcquireInterface(iid);
}

void XTPXTextObject::BuildLineSegments(uint16_t start, uint16_t end, double justification,
                                       ILineSegmentSink* sink) {
    if (!sink) ThrowError(kStatusFontNoObject);
    MakeRuns();
    if (runs.empty()) {
        TempRef<ILine> empty;
        empty.Attach(static_cast<ILine*>(EmptyLine(IID_ILine)));
        Hand(sink, empty.Get(), 0, kSegmentText, 0);
        return;
    }
    TempRef<ILine> previousLine;
    float previousX = 0;
    float x = 0;
    uint16_t previousCount = 0;
    uint16_t last = 0;
    const std::vector<TPiece> pieces = PiecesOf(start, end);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const TPiece& p = pieces[i];
        const uint16_t previous = PreviousGlyph(i ? &pieces[i - 1] : nullptr, p, last);
        int32_t kerning = 0;
        TempRef<ILine> line;
        line.Attach(static_cast<ILine*>(runs[p.run].run->CreateLine(
            p.start, p.end, justification, 1, IID_ILine, p.last, previous, &last, &kerning)));
        if (!line) ThrowError(kStatusFontNoObject);
        SplitKerning(previousLine.Get(), line.Get(), kerning);
        if (previousLine) Hand(sink, previousLine.Get(), previousX, kSegmentText, previousCount);
        previousX = x;
        x += line->GetWidth();
        previousCount = uint16_t(p.end - p.start);
        previousLine = line;
    }
    if (previousLine) Hand(sink, previousLine.Get(), previousX, kSegmentText, previousCount);
}

void XTPXTextObject::BuildLineSegmentsWithAffixes(uint16_t start, uint16_t end,
                                                  const char16_t* prefix, uint16_t prefixLength,
                                                  const char16_t* suffix, uint16_t suffixLength,
                                                  int32_t targetWidth, ILineSegmentSink* sink) {
    if (!sink) ThrowError(kStatusFontNoObject);
    MakeRuns();
    if (runs.empty()) {
        BuildLineSegments(start, end, 0, sink);
        return;
    }
    TAffixKey key{start, end, std::u16string(prefix ? prefix : u"", prefix ? prefixLength : 0),
                  std::u16string(suffix ? suffix : u"", suffix ? suffixLength : 0)};
    const TAffixValue value = MeasuredWithAffixes(key);
    double justification = 0;
    int32_t priority = kLimitNoPriority;
    const auto divide = [](int64_t a, int64_t b) -> double {
        if (b == 0) return -1;
        // The 16.16 quotient, rounded half away from zero.
        const int64_t n = a * 65536;
        const int64_t q = (n + (((n < 0) != (b < 0)) ? -b / 2 : b / 2)) / b;
        return double(q) / 65536.0;
    };
    if (targetWidth < value.width && value.shrink.amount > 0) {
        justification = divide(int64_t(targetWidth) - value.width, value.shrink.amount);
        priority = value.shrink.priority;
    } else if (value.width < targetWidth && value.grow.amount > 0) {
        justification = divide(int64_t(targetWidth) - value.width, value.grow.amount);
        priority = value.grow.priority;
    }
    const std::vector<TPiece> pieces = PiecesOf(start, end);
    // Each segment is placed where the one before it ends, as the range was measured.
    float x = 0;
    uint16_t last = 0;
    const size_t firstRun = pieces.empty() ? runs.size() - 1 : pieces.front().run;
    if (TempRef<ITPXTextRun> run = AffixRun(firstRun, key.prefix.data(), prefixLength)) {
        TempRef<ILine> line;
        line.Attach(static_cast<ILine*>(run->CreateLine(0, prefixLength, justification, priority,
                                                        IID_ILine, false, 0, &last, nullptr)));
        if (line) {
            Hand(sink, line.Get(), x, kSegmentPrefix, prefixLength);
            x += line->GetWidth();
        }
    }
    TempRef<ILine> previousLine;
    float previousX = 0;
    uint16_t previousCount = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const TPiece& p = pieces[i];
        const uint16_t previous = i ? PreviousGlyph(&pieces[i - 1], p, last) : last;
        int32_t kerning = 0;
        TempRef<ILine> line;
        line.Attach(static_cast<ILine*>(
            runs[p.run].run->CreateLine(p.start, p.end, justification, priority, IID_ILine,
                                        p.last && suffixLength == 0, previous, &last, &kerning)));
        if (!line) ThrowError(kStatusFontNoObject);
        SplitKerning(previousLine.Get(), line.Get(), kerning);
        if (previousLine) Hand(sink, previousLine.Get(), previousX, kSegmentText, previousCount);
        previousX = x;
        x += line->GetWidth();
        previousCount = uint16_t(p.end - p.start);
        previousLine = line;
    }
    TempRef<ILine> suffixLine;
    const size_t lastRun = pieces.empty() ? runs.size() - 1 : pieces.back().run;
    if (TempRef<ITPXTextRun> run = AffixRun(lastRun, key.suffix.data(), suffixLength)) {
        int32_t kerning = 0;
        suffixLine.Attach(static_cast<ILine*>(run->CreateLine(
            0, suffixLength, justification, priority, IID_ILine, true, last, &last, &kerning)));
        SplitKerning(previousLine.Get(), suffixLine.Get(), kerning);
    }
    if (previousLine) Hand(sink, previousLine.Get(), previousX, kSegmentText, previousCount);
    if (suffixLine) Hand(sink, suffixLine.Get(), x, kSegmentSuffix, suffixLength);
}

IVLUnknown* XTPXTextObject::CreateLine(uint16_t start, uint16_t end, double justification,
                                       const TGUID& iid) {
    MakeRuns();
    end = std::min(end, length);
    if (!runs.empty() && end > start) {
        if (runs.size() == 1)
            return runs[0].run->CreateLine(start, end, justification, 1, iid, true, 0, nullptr,
                                           nullptr);
        TempRef<XCompositeLine> composite;
        composite.Attach(new XCompositeLine);
        BuildLineSegments(start, end, justification,
                          static_cast<ILineSegmentSink*>(composite.Get()));
        return composite->AcquireInterface(iid);
    }
    return EmptyLine(iid);
}

} // namespace

IVLUnknown* CreateTextObject(bool useStyleMetrics, const TGUID& iid) {
    TempRef<XTPXTextObject> object;
    object.Attach(new XTPXTextObject(useStyleMetrics));
    return object->AcquireInterface(iid);
}

} // namespace TPX
