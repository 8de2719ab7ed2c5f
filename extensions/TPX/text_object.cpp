#include "extensions/TPX/text_object.h"

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/typography/text_interfaces.h"
#include "graphics/values/text_style_data.h"
#include "host/fonts/font_face.h"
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
        glyphs.clear();
        advances.clear();
        laidOut = true;
        if (!host) return;
        // Laid out in one pass; the host gives one glyph per code point. Each character gets
        // its glyph: a surrogate pair's second unit gets no glyph and no advance of its own,
        // so indexes stay those of the characters.
        std::vector<uint32_t> g;
        std::vector<float> a;
        host->Layout(std::u16string(text, length), &g, &a);
        glyphs.reserve(length);
        advances.reserve(length);
        faces.clear();
        size_t next = 0;
        for (uint16_t i = 0; i < length; ++i) {
            const bool pair = i + 1 < length && text[i] >= 0xD800 && text[i] < 0xDC00 &&
                              text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000;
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
                    }
                }
            glyphs.push_back(glyph);
            advances.push_back(advance);
            faces.push_back(face);
            ++next;
            if (pair) {
                glyphs.push_back(0);
                advances.push_back(0);
                faces.push_back(face);
                ++i;
            }
        }
    }

    Fixed MeasureRange(uint16_t start, uint16_t end) override {
        if (!laidOut) Layout();
        end = std::min<uint16_t>(end, static_cast<uint16_t>(advances.size()));
        int64_t width = 0;
        // Each advance rounds to 16.16 on its own, as a character measured alone does; a text
        // wider than a 16.16 value holds (some 32,000 points) measures as the widest.
        for (uint16_t i = start; i < end; ++i)
            width += ToFixed(advances[i]);
        return static_cast<Fixed>(std::min<int64_t>(width, INT32_MAX));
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
        end = std::min<uint16_t>(end, static_cast<uint16_t>(glyphs.size()));
        out->face = host->Face();
        out->emSize = host->EmPixels();
        out->glyphs.clear();
        out->offsets.clear();
        out->glyphFaces.clear();
        int64_t x = 0;
        for (uint16_t i = start; i < end; ++i) {
            const bool follower = i > 0 && glyphs[i] == 0 && advances[i] == 0 &&
                                  text[i] >= 0xDC00 && text[i] < 0xE000;
            if (!follower) {
                out->glyphs.push_back(glyphs[i]);
                out->offsets.push_back(static_cast<float>(x) / 65536.0f);
                out->glyphFaces.push_back(i < faces.size() ? faces[i] : host->Face());
            }
            x += ToFixed(advances[i]);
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
    std::vector<uint32_t> glyphs;
    std::vector<float> advances;
    std::vector<std::shared_ptr<HostFonts::TFontFace>> faces; // of each character's glyph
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
