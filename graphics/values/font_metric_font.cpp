// The metric tables and the installed font: tables made from a font's measures, the check of a
// table against the font, and the adaptation of a table to the font's character mapping.
#include "graphics/values/font_metric_kinds.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "graphics/typography/font_interfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Fraction bits of the kerning amounts of a table made from a font.
constexpr uint8_t kFontKernPrecision = 12;
// Characters checked by index against the font: U+0000..U+007E.
constexpr uint32_t kCheckedEntries = 0x7F;
// The first character whose width difference can make two tables different.
constexpr uint32_t kFirstMeasuredCharacter = 0x20;
// Substitutes tried for a character the font lacks.
constexpr int32_t kSubstituteRoom = 8;
// Kerning amounts that differ by more than this many units at the table's precision differ.
constexpr int32_t kKernTolerance = 2;

// Whether two 16.16 values are close: the difference is at most 0.02 of the larger.
bool MetricWithinTolerance(int64_t a, int64_t b) {
    const int64_t diff = std::llabs(a - b);
    const int64_t larger = std::max(std::llabs(a), std::llabs(b));
    if (larger == 0 || larger == diff) return false;
    return (diff << 16) / larger <= kMetricTolerance;
}

// The 16.16 width of an advance per em at `size`, as the width tables build it.
int64_t ScaledAdvance(float advance, int32_t size) {
    const double scaled = double(size) / 65536.0 * double(advance) * 65536.0 + 0.5;
    return int64_t(std::clamp(std::trunc(scaled), -2147483648.0, 2147483647.0));
}

// The font's advance of one character per em: its glyph, else the first substitute that has
// one. False when neither has.
bool CharacterAdvance(TPX::IFontMetricSource* source, char16_t c, float* advance) {
    uint32_t glyph = 0;
    source->GlyphsOf(&c, 1, &glyph);
    if (glyph == 0) {
        char16_t substitutes[kSubstituteRoom];
        const int32_t n =
            std::min(source->Substitutes(c, substitutes, kSubstituteRoom), kSubstituteRoom);
        for (int32_t i = 0; i < n && glyph == 0; ++i)
            source->GlyphsOf(&substitutes[i], 1, &glyph);
        if (glyph == 0) return false;
    }
    return source->AdvancePerEm(glyph, advance);
}

// The running answer of a check: a difference sets "close", a large one answers "different".
struct TMetricCheck {
    int32_t answer = kMetricEqual;
    // False once the answer is "different".
    bool Take(int64_t stored, int64_t measured, bool measuredCharacter) {
        if (stored == measured) return true;
        answer = kMetricClose;
        if (measuredCharacter && !MetricWithinTolerance(stored, measured)) {
            answer = kMetricDifferent;
            return false;
        }
        return true;
    }
};

// The font's character mapper of a selector, or null; a null font throws 0x80041018, a font
// without the font-access interface the missing-interface error.
TPX::IUCS2Mapper* AcquireMapper(IVLUnknown* font, int32_t selector) {
    TempRef<TPX::IFontAccess> access(font, TPX::IID_IFontAccess);
    return static_cast<TPX::IUCS2Mapper*>(
        access->AcquireSymbolMapping(selector, TPX::IID_IUCS2Mapper));
}

uint8_t AdaptedFlags(uint8_t flags, int32_t selector) {
    return uint8_t((flags & ~kMetricFlagAdapted) |
                   (selector == TPX::kMapperCurrent ? kMetricFlagAdapted : 0));
}

} // namespace

// ---- vertical metrics ----

TFMVerticalMetric* TFMVerticalMetric::FromFont(IVLUnknown* font, int32_t sz) {
    TempRef<TPX::IFontMetricSource> source(font, TPX::IID_IFontMetricSource);
    Fixed v[TPX::kVerticalMeasureCount] = {};
    if (!source->VerticalMeasures(sz, v)) ThrowError(kStatusMissing);
    return new TFMVerticalMetric(sz, v, kMetricFlagsFromFont);
}

int32_t TFMVerticalMetric::CheckAgainstFont(IVLUnknown* font) {
    TempRef<TPX::IFontMetricSource> source(font, TPX::IID_IFontMetricSource);
    Fixed v[TPX::kVerticalMeasureCount] = {};
    if (!source->VerticalMeasures(size, v)) return kMetricDifferent;
    int64_t m = 0;
    for (int i = 0; i < TPX::kVerticalMeasureCount; ++i)
        m = std::max<int64_t>(m, std::llabs(int64_t(values[i]) - v[i]));
    if (m == 0) return kMetricEqual;
    const int64_t height = v[TPX::kVerticalLineHeight];
    if (height > 0 && (m << 16) / height <= kMetricTolerance) return kMetricClose;
    return kMetricDifferent;
}

// ---- width tables ----

TFMWidthTable* TFMWidthTable::FromFont(IVLUnknown* font, int32_t sz) {
    TempRef<TPX::IFontMetricSource> source(font, TPX::IID_IFontMetricSource);
    char16_t characters[128];
    uint32_t glyphs[128];
    for (int i = 0; i < 128; ++i)
        characters[i] = char16_t(i);
    source->GlyphsOf(characters, 128, glyphs);
    float advances[128];
    for (int i = 0; i < 128; ++i)
        if (!source->AdvancePerEm(glyphs[i], &advances[i])) advances[i] = 0;
    return FromAdvances(advances, sz);
}

int32_t TFMWidthTable::CheckAgainstFont(IVLUnknown* font) {
    TempRef<TPX::IFontMetricSource> source(font, TPX::IID_IFontMetricSource);
    const int shift = 16 - precision;
    // Both sides as 16.16 at the table's precision: the font's width as the table would keep it.
    auto measured = [&](float advance) {
        return (ScaledAdvance(advance, size) >> shift) * (int64_t(1) << shift);
    };
    auto stored = [&](int16_t entry) { return int64_t(entry) * (int64_t(1) << shift); };
    TMetricCheck check;
    char16_t characters[kCheckedEntries];
    uint32_t glyphs[kCheckedEntries];
    for (uint32_t i = 0; i < kCheckedEntries; ++i)
        characters[i] = char16_t(i);
    source->GlyphsOf(characters, int32_t(kCheckedEntries), glyphs);
    for (uint32_t i = 0; i < kCheckedEntries; ++i) {
        if (widths[i] == kMetricAbsent) continue;
        float advance = 0;
        if (!source->AdvancePerEm(glyphs[i], &advance)) advance = 0;
        if (!check.Take(stored(widths[i]), measured(advance), i >= kFirstMeasuredCharacter))
            return kMetricDifferent;
    }
    for (const TFMRange& r : ranges) {
        if (r.width == kMetricAbsent) continue;
        for (uint32_t c = r.first; c < r.last; ++c) {
            float advance = 0;
            if (!CharacterAdvance(source.Get(), char16_t(c), &advance)) continue;
            if (!check.Take(stored(r.width), measured(advance), true)) return kMetricDifferent;
        }
    }
    return check.answer;
}

TFMTable* TFMWidthTable::AdaptToFont(IVLUnknown* font, int32_t selector) {
    TempRef<TPX::IUCS2Mapper> mapper(AcquireMapper(font, selector));
    if (!mapper) {
        flags |= kMetricFlagAdapted;
        return nullptr;
    }
    char16_t run[128];
    for (int i = 0; i < 128; ++i)
        run[i] = char16_t(i);
    TFMWidthTable* made;
    int extraShift = 0; // this table's widths lowered to a made table of smaller precision
    if (mapper->MapCharacters(run, 128)) {
        made = FromFont(font, size);
        if (made->precision > precision)
            made->LowerPrecision(made->precision - precision);
        else
            extraShift = precision - made->precision;
    } else {
        made = static_cast<TFMWidthTable*>(Clone());
    }
    auto write = [&](char16_t c, int16_t w) {
        if (w == kMetricAbsent) return;
        w = int16_t(w >> extraShift);
        if (c < 0x80)
            made->widths[c] = w;
        else
            made->InsertWidth(c, w);
    };
    for (int i = 0; i < 128; ++i)
        write(run[i], widths[i]);
    for (const TFMRange& r : ranges)
        for (uint32_t c = r.first; c < r.last; ++c) {
            char16_t mapped = char16_t(c);
            mapper->MapCharacters(&mapped, 1);
            write(mapped, r.width);
        }
    made->flags = AdaptedFlags(flags, selector);
    made->generation = uint16_t(generation + 1);
    made->SetRelated(related);
    return made;
}

// ---- kerning tables ----

TFMKernTable* TFMKernTable::FromFont(IVLUnknown* font) {
    TempRef<TPX::IFontMetricSource> source(font, TPX::IID_IFontMetricSource);
    std::vector<TPX::TFontCharPair> fontPairs;
    if (source->HasKernPairs()) {
        const int32_t n = std::max(source->KernPairs(nullptr, 0), 0);
        fontPairs.resize(size_t(n));
        fontPairs.resize(size_t(std::clamp(source->KernPairs(fontPairs.data(), n), 0, n)));
    }
    std::vector<TFMPair> p;
    p.reserve(fontPairs.size());
    for (const TPX::TFontCharPair& f : fontPairs) {
        const long v = std::lround(double(f.amount) * (1 << kFontKernPrecision));
        p.push_back({f.first, f.second, int16_t(std::clamp<long>(v, -0x7FFF, 0x7FFF))});
    }
    return FromPairs(std::move(p), kFontKernPrecision, kMetricFlagsFromFont);
}

int32_t TFMKernTable::CheckAgainstFont(IVLUnknown* font) {
    TempRef<TPX::IFontMetricSource> source(font, TPX::IID_IFontMetricSource);
    if (!source->HasKernPairs()) return pairs.empty() ? kMetricEqual : kMetricDifferent;
    const int32_t n = std::max(source->KernPairs(nullptr, 0), 0);
    if (size_t(n) != pairs.size()) return kMetricDifferent;
    std::vector<TPX::TFontCharPair> fontPairs(static_cast<size_t>(n));
    if (source->KernPairs(fontPairs.data(), n) != n) return kMetricDifferent;
    int32_t answer = kMetricEqual;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const TPX::TFontCharPair& f = fontPairs[i];
        if (f.first != pairs[i].first || f.second != pairs[i].second) return kMetricDifferent;
        const long v = std::lround(double(f.amount) * double(1 << precision));
        const long diff = std::labs(v - pairs[i].value);
        if (diff > kKernTolerance) return kMetricDifferent;
        if (diff != 0) answer = kMetricClose;
    }
    return answer;
}

TFMTable* TFMKernTable::AdaptToFont(IVLUnknown* font, int32_t selector) {
    TempRef<TPX::IUCS2Mapper> mapper(AcquireMapper(font, selector));
    if (!mapper) {
        flags |= kMetricFlagAdapted;
        return nullptr;
    }
    std::vector<TFMPair> mapped = pairs;
    bool changed = false;
    for (TFMPair& p : mapped) {
        char16_t both[2] = {char16_t(p.first), char16_t(p.second)};
        if (mapper->MapCharacters(both, 2)) changed = true;
        p.first = both[0];
        p.second = both[1];
    }
    if (!changed) {
        flags |= kMetricFlagAdapted;
        return nullptr;
    }
    std::stable_sort(mapped.begin(), mapped.end());
    // Two pairs that map to one keep the first: a repeated pair cannot be searched or stored.
    mapped.erase(std::unique(mapped.begin(), mapped.end(),
                             [](const TFMPair& a, const TFMPair& b) { return a.Key() == b.Key(); }),
                 mapped.end());
    auto* made = new TFMKernTable(std::move(mapped), precision, AdaptedFlags(flags, selector));
    made->generation = uint16_t(generation + 1);
    return made;
}
