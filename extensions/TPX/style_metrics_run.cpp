/*
 * Measures text with a style's own widths while the glyph ids come from the font. A run measures
 * as zero until SetGlyphs or SetText has stored its glyphs and cumulative widths, which Measure
 * and CreateLine then read. Glyphs and widths are indexed by the same numbers, which relies on one
 * glyph per character. CreateLine copies its slice into a line with references of its own, so the
 * line can outlive the run. Runs work in 16.16 integers, lines in floats.
 */
#include "extensions/TPX/style_metrics_run.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "graphics/typography/font_handler.h"
#include "graphics/typography/font_interfaces.h"

#include <algorithm>

namespace TPX {

// ---- the run ----

XStyleMetricsRun::XStyleMetricsRun(IVLUnknown* handlerObject, IBasicCharacterStyle* runStyle,
                                   IStyleMetrics* styleMetrics)
    : style(runStyle), metrics(styleMetrics) {
    // The checks that throw stand before the AddRef calls: a constructor that throws gets no
    // destructor call, so references taken earlier would leak.
    if (!handlerObject || !style || !metrics) ThrowError(kStatusFontNoObject);
    handler = static_cast<IFontHandler*>(handlerObject->AcquireInterface(IID_IFontHandler));
    if (!handler) ThrowMissingInterface(IID_IFontHandler);
    style->AddRef();
    metrics->AddRef();
}

XStyleMetricsRun::~XStyleMetricsRun() {
    metrics->Release();
    style->Release();
    handler->Release();
}

void XStyleMetricsRun::MeasureCharacters(const char16_t* text, uint16_t charCount) {
    // One entry more than there are characters, so that the width at the end of the text has a
    // slot. Empty text still leaves a single zero.
    widths.assign(size_t(charCount) + 1, 0);
    if (charCount) metrics->MeasureText(text, charCount, widths.data());
}

void XStyleMetricsRun::SetGlyphs(const char16_t* text, uint16_t charCount, uint16_t glyphCount,
                                 const uint16_t* glyphIds, const uint16_t*) {
    if (glyphCount && !glyphIds) ThrowError(kStatusFontNoObject);
    glyphs.assign(glyphIds, glyphIds + glyphCount);
    MeasureCharacters(text, charCount);
}

void XStyleMetricsRun::SetText(const char16_t* text, uint16_t charCount) {
    TempRef<ITPXCMap> map;
    map.Attach(static_cast<ITPXCMap*>(handler->AcquireUnicodeMapping(IID_ITPXCMap)));
    if (!map) ThrowError(kStatusFontNoObject);
    glyphs.assign(charCount, 0);
    std::vector<uint16_t> ends(charCount, 0);
    int16_t missing = 0;
    if (charCount) map->MapCodes(text, charCount, glyphs.data(), 1, ends.data(), 1, &missing);
    MeasureCharacters(text, charCount);
}

int32_t XStyleMetricsRun::WidthAt(uint16_t i) const {
    if (widths.empty()) return 0;
    // An index past the text reads the last entry, the total width, so a range reaching too far
    // measures only up to the end.
    return widths[std::min<size_t>(i, widths.size() - 1)];
}

uint16_t XStyleMetricsRun::GlyphBefore(uint16_t end) const {
    if (end == 0 || glyphs.empty()) return 0;
    return glyphs[std::min<size_t>(end, glyphs.size()) - 1];
}

int32_t XStyleMetricsRun::Measure(uint16_t start, uint16_t end, bool, uint16_t,
                                  uint16_t* lastGlyph) {
    if (lastGlyph) *lastGlyph = GlyphBefore(end);
    // With cumulative widths 0, 10, 25 the range 1 to 2 gives 15. An empty or reversed range gives
    // 0, never a negative width.
    return end > start ? WidthAt(end) - WidthAt(start) : 0;
}

int32_t XStyleMetricsRun::MeasureWithLimits(uint16_t start, uint16_t end, JustificationLimit*,
                                            JustificationLimit*, bool lastPiece,
                                            uint16_t previousGlyph, uint16_t* lastGlyph) {
    return Measure(start, end, lastPiece, previousGlyph, lastGlyph);
}

int32_t XStyleMetricsRun::GetAscent() {
    int32_t a = 0, d = 0, height = 0;
    metrics->GetMetrics(&a, &d, &height);
    return a;
}

int32_t XStyleMetricsRun::GetDescent() {
    int32_t a = 0, d = 0, height = 0;
    metrics->GetMetrics(&a, &d, &height);
    return d;
}

int32_t XStyleMetricsRun::GetLeading() {
    int32_t a = 0, d = 0, height = 0;
    metrics->GetMetrics(&a, &d, &height);
    return height - a - d;
}

IVLUnknown* XStyleMetricsRun::CreateLine(uint16_t start, uint16_t end, double, int32_t,
                                         const TGUID& iid, bool, uint16_t, uint16_t* lastGlyph,
                                         int32_t* kerningWithPrevious) {
    // The end is limited to the glyphs present and the start to that end, so the slice below can
    // be empty but never reversed.
    const uint16_t last = uint16_t(std::min<size_t>(end, glyphs.size()));
    const uint16_t first = std::min(start, last);
    std::vector<uint16_t> shown(glyphs.begin() + first, glyphs.begin() + last);
    std::vector<float> positions;
    // The end is included because a line needs a closing position: three glyphs get four
    // positions. Dividing by 65536 turns 98304 into 1.5.
    for (uint16_t i = first; i <= last; ++i)
        positions.push_back(float(WidthAt(i) / 65536.0));
    if (lastGlyph) *lastGlyph = GlyphBefore(end);
    if (kerningWithPrevious) *kerningWithPrevious = 0;
    TempRef<XStyleMetricsLine> line;
    line.Attach(new XStyleMetricsLine(handler, style, metrics, start, std::move(shown),
                                      std::move(positions)));
    return line->AcquireInterface(iid);
}

// ---- the line ----

XStyleMetricsLine::XStyleMetricsLine(IFontHandler* fontHandler, IBasicCharacterStyle* lineStyle,
                                     IStyleMetrics* styleMetrics, uint16_t lineStart,
                                     std::vector<uint16_t> glyphIds, std::vector<float> at)
    : handler(fontHandler), style(lineStyle), metrics(styleMetrics), start(lineStart),
      glyphs(std::move(glyphIds)), positions(std::move(at)) {
    if (!handler || !style || !metrics) ThrowError(kStatusFontNoObject);
    // Padding or cutting to one more than the glyphs keeps front(), back() and positions[i + 1]
    // valid in the other methods, even for a line without glyphs.
    if (positions.size() != glyphs.size() + 1) positions.resize(glyphs.size() + 1, 0.0f);
    handler->AddRef();
    style->AddRef();
    metrics->AddRef();
}

XStyleMetricsLine::~XStyleMetricsLine() {
    metrics->Release();
    style->Release();
    handler->Release();
}

void XStyleMetricsLine::Metrics(float* ascent, float* descent, float* lineHeight) {
    int32_t a = 0, d = 0, height = 0;
    metrics->GetMetrics(&a, &d, &height);
    *ascent = float(a / 65536.0);
    *descent = float(d / 65536.0);
    *lineHeight = float(height / 65536.0);
}

float* XStyleMetricsLine::GetTypographicBounds(float* bounds) {
    if (!bounds) ThrowError(kStatusFontNoObject);
    float a, d, height;
    Metrics(&a, &d, &height);
    // The order is left, top, right, bottom. The top is 0 and the bottom the full line height,
    // whereas GetInkBounds measures up and down from the base line.
    bounds[0] = positions.front();
    bounds[1] = 0;
    bounds[2] = positions.back();
    bounds[3] = height;
    return bounds;
}

float* XStyleMetricsLine::GetInkBounds(float* bounds) {
    if (!bounds) ThrowError(kStatusFontNoObject);
    if (glyphs.empty()) {
        std::fill(bounds, bounds + 4, 0.0f);
        return bounds;
    }
    TempRef<IFontMetric> metric;
    metric.Attach(static_cast<IFontMetric*>(handler->AcquireFontMetric(false, 0, IID_IFontMetric)));
    if (!metric) ThrowError(kStatusFontNoObject);
    const float s = float(style->GetSize() / 65536.0);
    // Start values beyond real glyph extents, so that the first box replaces both. The early
    // return for an empty line keeps them from reaching the result.
    float highest = -100000.0f, lowest = 100000.0f;
    TGlyphBounds first, last;
    metric->GetGlyphBounds(glyphs.front(), &first);
    metric->GetGlyphBounds(glyphs.back(), &last);
    for (uint16_t g : glyphs) {
        TGlyphBounds box;
        metric->GetGlyphBounds(g, &box);
        highest = std::max(highest, box.top);
        lowest = std::min(lowest, box.bottom);
    }
    bounds[0] = positions.front() + s * first.left;
    // The sign flips because y grows downwards here: at size 12 a top of 0.75 becomes -9, above
    // the base line.
    bounds[1] = -s * highest;
    // The right edge is the last glyph's origin plus its own ink, so it can fall short of the
    // line's width or pass it.
    bounds[2] = positions[glyphs.size() - 1] + s * last.right;
    bounds[3] = -s * lowest;
    return bounds;
}

float XStyleMetricsLine::GetWidth() {
    return positions.back();
}

float XStyleMetricsLine::GetAscent() {
    float a, d, height;
    Metrics(&a, &d, &height);
    return a;
}

float XStyleMetricsLine::GetDescent() {
    float a, d, height;
    Metrics(&a, &d, &height);
    return d;
}

float XStyleMetricsLine::GetLeading() {
    float a, d, height;
    Metrics(&a, &d, &height);
    return height - a - d;
}

void XStyleMetricsLine::HitTest(float x, float y, uint16_t* index, void*, void*) {
    if (!index) ThrowError(kStatusFontNoObject);
    float b[4];
    GetTypographicBounds(b);
    if (glyphs.empty() || x <= b[0]) {
        *index = start;
        return;
    }
    if (y > b[3] || x >= b[2]) {
        *index = uint16_t(start + glyphs.size());
        return;
    }
    // Each glyph is one character: the boundary nearest to x.
    size_t i = 0;
    // The loop stops at the last glyph at the latest, so positions[i + 1] exists. With positions
    // 0, 10, 30, an x of 12 picks glyph 1, whose middle is 20, and answers start + 1; an x of 22
    // answers start + 2.
    while (i + 1 < glyphs.size() && positions[i + 1] <= x)
        ++i;
    const bool after = x >= (positions[i] + positions[i + 1]) / 2;
    *index = uint16_t(start + i + (after ? 1 : 0));
}

int32_t XStyleMetricsLine::GetCaret(uint16_t index, int32_t, TCaret* caret, void* check) {
    if (!caret || !check) ThrowError(kStatusFontNoObject);
    // An index equal to the glyph count is valid and puts the caret after the last glyph; beyond
    // that the answer is 0 and the caret stays unwritten.
    if (index > glyphs.size()) return 0;
    caret->x = positions[index];
    caret->reserved = 0;
    caret->slope = 0;
    return 1;
}

void XStyleMetricsLine::Draw(float x, float y, IVLUnknown* target) {
    if (!target) return;
    TempRef<IDrawGlyphs2> draw;
    draw.Attach(static_cast<IDrawGlyphs2*>(target->AcquireInterface(IID_IDrawGlyphs2)));
    // A target without this interface draws nothing and raises no error, just as a null target
    // does.
    if (!draw) return;
    draw->DrawGlyphs(style, x, y, int32_t(glyphs.size()), glyphs.data(), positions.data(), nullptr,
                     0);
}

} // namespace TPX
