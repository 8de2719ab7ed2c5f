/*
 * Works in ems inside a run and turns to points at its edges. SetGlyphs or SetText must fill a
 * run's entries first; measuring and line making then copy a range of entries into records, let
 * the layout tables change the copy and add up the advances. The entries stay as mapped, so ranges
 * can be measured repeatedly and in any order before a line is cut. CreateLine hands a line
 * positions in unscaled points, one more than its glyphs, and the line applies the style's two
 * scales when it answers bounds, hits and carets or draws. The composite line holds finished lines
 * at x offsets and combines their answers.
 */
#include "extensions/TPX/text_run.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "extensions/TPX/layouttables/advanced_typography.h"
#include "extensions/TPX/layouttables/justification.h"
#include "extensions/TPX/sfnt/kerning.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/typography/font_handler.h"
#include "graphics/typography/font_interfaces.h"
#include "graphics/values/matrix.h"
#include "text/styles/char_style_interfaces.h"

#include <algorithm>
#include <cmath>

namespace TPX {

namespace {

constexpr int32_t kFixedOne = 0x10000;
// Option sets of the metamorphosis: measuring leaves out positioning that moves no advance
// (and ligatures when letters are spaced); a pair kerned across a run boundary is only
// positioned.
constexpr int32_t kMeasureOptions = kMorphNoPlacementOnly;
constexpr int32_t kMeasureSpacedOptions = kMorphNoPlacementOnly | kMorphNoLigatures;
constexpr int32_t kPairOptions = kMorphNoPlacementOnly | kMorphSkipSubstitution;
constexpr int32_t kLineSpacedOptions = kMorphNoLigatures;
// Strides, in 16-bit units, of the glyph ids and advances of the records the justification
// reads: run entries (8 bytes) and glyph records (16 bytes).
constexpr int32_t kEntryStride = 4;
constexpr int32_t kRecordStride = 8;
// Where the search for a line's lowest and highest ink starts.
constexpr float kInkSearchStart = 100000.0f;

// A 16.16 value of points: value x 65536 + 0.5, truncated.
int32_t FixedOf(double points) {
    return static_cast<int32_t>(points * 65536.0 + 0.5);
}

// A 16.16 factor of a scale (1.0 = 0x10000).
int32_t FactorOf(double scale) {
    return static_cast<int32_t>(std::floor(scale * 65536.0 + 0.5));
}

// The product is formed in 64 bits because two 16.16 numbers overflow 32, and 0x8000 rounds it to
// nearest. Three points at half scale: 0x30000 x 0x8000 >> 16 = 0x18000, which is 1.5 points.
int32_t ApplyFactor(int32_t value, int32_t factor) {
    if (factor == kFixedOne) return value;
    return static_cast<int32_t>((int64_t(value) * factor + 0x8000) >> 16);
}

} // namespace

// A larger priority than the one held is ignored. From the default limit, 5 at priority 2 replaces
// it, 3 more at priority 2 makes 8, and then 4 at priority 1 replaces the whole sum with 4.
void MergeJustificationLimit(JustificationLimit* into, int32_t amount, uint16_t priority) {
    if (!into) return;
    if (priority < into->priority) {
        into->amount = amount;
        into->priority = priority;
    } else if (priority == into->priority) {
        // Unlimited is tested before adding, since it is a marker and not a quantity. The finite
        // sum is capped one below it, so that large limits added together can't turn into the
        // marker.
        if (into->amount == kLimitUnlimited || amount == kLimitUnlimited)
            into->amount = kLimitUnlimited;
        else
            into->amount = static_cast<int32_t>(
                std::min<int64_t>(int64_t(into->amount) + amount, kLimitUnlimited - 1));
    }
}

// The records change in place, so a caller that needs the untouched glyphs after a failure must
// fill them again, as SetRecords does.
int32_t SetWithLayoutTables(ITPXMetamorphosis* morph, uint32_t chainFlags, int32_t chainIndex,
                            ITPXKerning* kerning, GlyphRecord* records, int32_t count,
                            int32_t options) {
    if (morph) {
        const uint16_t n =
            morph->Apply(records, count, 2 * count, chainFlags, chainIndex, nullptr, 0, options);
        // A count above the room offered is handled like a reported failure, because later loops
        // would read past the records if they believed it.
        if (n == kMorphFailed || n > 2 * count) return -1;
        count = n;
    }
    // Kerning comes second and with the new count, so that it sees the glyphs left by substitution
    // and not the ones that were mapped.
    if (kerning && count > 0) kerning->ApplyKerning(records, count, 0, 0, options);
    return count;
}

// ---- the text run ----

XTextRun::XTextRun(IVLUnknown* handlerObject, IBasicCharacterStyle* runStyle,
                   IExtendedCharacterStyle* extendedStyle) {
    // Thrown before any reference is taken, so there is nothing to let go of here.
    if (!handlerObject || !runStyle) ThrowError(kStatusFontNoObject);
    style = runStyle;
    style->AddRef();
    extended = extendedStyle;
    if (extended) extended->AddRef();
    // A failure part way lets go of what was taken: no destructor runs for it.
    try {
        Attach(handlerObject);
    } catch (...) {
        ReleaseHeld();
        throw;
    }
}

// The order matters: the size must be known before tracking is turned into ems, and the metric
// size before kerning is chosen. Advanced typography, metamorphosis, kerning and justification are
// optional and stay null when absent; the handler and its metric are required.
void XTextRun::Attach(IVLUnknown* handlerObject) {
    handler = static_cast<IFontHandler*>(handlerObject->AcquireInterface(IID_IFontHandler));
    if (!handler) ThrowMissingInterface(IID_IFontHandler);
    TempRef<IAdvancedTypography> typography;
    typography.Attach(
        static_cast<IAdvancedTypography*>(handler->AcquireInterface(IID_IAdvancedTypography)));
    if (typography) {
        morph = static_cast<ITPXMetamorphosis*>(
            typography->AcquireMetamorphosis(IID_ITPXMetamorphosis));
        // CheckFeatures also fills the chain flags and index that each later Apply passes on. When
        // it answers no, the metamorphosis is dropped, so a null pointer is the single sign that
        // there is none to run.
        if (morph && !morph->CheckFeatures(nullptr, 0, &chainFlags, &chainIndex)) {
            morph->Release();
            morph = nullptr;
        }
    }
    size = style->GetSize() / 65536.0;
    float metricSize = 0;
    if (extended) {
        bool inEms = false;
        const double spacing = extended->GetTracking(&inEms);
        // Spacing is kept in ems like the advances it is added to: 0.6 points at size 12 become
        // 0.05. A size of zero gives no spacing instead of a division by zero.
        letterSpacing = float(inEms ? spacing : (size > 0 ? spacing / size : 0));
        if (extended->GetExtendedFlag()) metricSize = float(size);
        horizontalScale = extended->GetHorizontalScale();
        verticalScale = extended->GetVerticalScale();
    }
    // Pair kerning is for outline metrics; hinted ones carry their own spacing.
    if (metricSize == 0) {
        kerning = static_cast<ITPXKerning*>(handler->AcquireKerning(IID_ITPXKerning));
        // Keeping no kerning object for a font without pairs lets Measured and CreateLine take
        // their shorter path, which tests only the two pointers.
        if (kerning && !kerning->HasKerning(0, 0)) {
            kerning->Release();
            kerning = nullptr;
        }
    }
    if (typography)
        justification = static_cast<ITPXJustification*>(
            typography->AcquireJustification(IID_ITPXJustification));
    metric =
        static_cast<IFontMetric*>(handler->AcquireFontMetric(false, metricSize, IID_IFontMetric));
    // The constructor catches this, releases what was taken so far and throws it on.
    if (!metric) ThrowError(kStatusFontNoObject);
    caretSlope = metric->GetCaretSlope();
}

XTextRun::~XTextRun() {
    ReleaseHeld();
}

// Serves both the destructor and a constructor that failed part way, so each pointer may still be
// null here; clearing them makes a second call harmless.
void XTextRun::ReleaseHeld() {
    const auto drop = [](auto*& held) {
        if (held) held->Release();
        held = nullptr;
    };
    drop(justification);
    drop(kerning);
    drop(morph);
    drop(metric);
    drop(handler);
    drop(extended);
    drop(style);
}

// In ems. Spacing is part of each glyph's advance, which is why the last piece of a line has to
// take one spacing off again.
float XTextRun::AdvanceOf(uint16_t glyph) {
    const float advance = metric->GetAdvance(glyph);
    return letterSpacing != 0 ? advance + letterSpacing : advance;
}

void XTextRun::SetGlyphs(const char16_t*, uint16_t, uint16_t glyphCount, const uint16_t* glyphs,
                         const uint16_t* charEnds) {
    // The strides count 16-bit units, so 4 of them step over one entry: glyph, character end and a
    // 4-byte advance. Another field in TEntry would need kEntryStride changed with it.
    static_assert(sizeof(TEntry) == 8, "the justification reads entries with a stride of 8 bytes");
    entries.clear();
    if (glyphCount > 0 && (!glyphs || !charEnds)) ThrowError(kStatusFontNoObject);
    entries.reserve(glyphCount);
    for (uint16_t i = 0; i < glyphCount; ++i)
        entries.push_back({glyphs[i], charEnds[i], AdvanceOf(glyphs[i])});
    caretSlope = metric->GetCaretSlope();
}

// Replaces the run's former glyphs by way of SetGlyphs. The buffers have one place per character,
// and empty text leaves an empty run without asking the map.
void XTextRun::SetText(const char16_t* text, uint16_t charCount) {
    TempRef<ITPXCMap> map;
    map.Attach(static_cast<ITPXCMap*>(handler->AcquireUnicodeMapping(IID_ITPXCMap)));
    if (!map) ThrowError(kStatusFontNoObject);
    std::vector<uint16_t> glyphs(charCount, 0);
    std::vector<uint16_t> ends(charCount, 0);
    int16_t missing = 0;
    const uint16_t n =
        charCount ? map->MapCodes(text, charCount, glyphs.data(), 1, ends.data(), 1, &missing) : 0;
    // The count is held to the size of the buffers, so SetGlyphs can't read past them whatever the
    // map answers.
    SetGlyphs(text, charCount, std::min(n, charCount), glyphs.data(), ends.data());
}

// Takes the entries whose character end lies in (start, end], which relies on ends that never
// decrease. With ends 1, 3, 4 the range 0..2 gets only the first entry and 2..4 gets the other
// two. A glyph cut by a boundary thus belongs to the later range, and neighbouring ranges count it
// once.
void XTextRun::RangeOf(uint16_t start, uint16_t end, size_t* first, size_t* count) const {
    size_t i = 0;
    while (i < entries.size() && entries[i].characterEnd <= start)
        ++i;
    size_t j = i;
    while (j < entries.size() && entries[j].characterEnd <= end)
        ++j;
    *first = i;
    *count = j - i;
}

// The records get glyph ids but no font advances, so the sum is what the tables put in for the
// pair, in ems. Deleted glyphs and those still marked for the font's advance add nothing.
float XTextRun::PairAdvance(uint16_t previous, uint16_t first, int32_t options) {
    GlyphRecord pair[2] = {};
    pair[0].glyph = previous;
    pair[1].glyph = first;
    if (morph) morph->Apply(pair, 2, 2, chainFlags, chainIndex, nullptr, 0, options);
    if (kerning) kerning->ApplyKerning(pair, 2, 0, 0, options);
    float sum = 0;
    for (const GlyphRecord& r : pair)
        if (r.glyph != kDeletedGlyph && r.advance != kUseFontAdvance) sum += r.advance;
    return sum;
}

// Fills records from the entries, with blank ones behind them as room for substitutions that
// lengthen the range. The result is the count in use, not the vector's size.
int32_t XTextRun::SetRecords(size_t first, size_t count, std::vector<GlyphRecord>* records,
                             int32_t options) {
    const auto copy = [&] {
        records->assign(2 * count, GlyphRecord{});
        for (size_t i = 0; i < count; ++i) {
            (*records)[i].glyph = entries[first + i].glyph;
            (*records)[i].characterEnd = entries[first + i].characterEnd;
            (*records)[i].advance = entries[first + i].advance;
        }
    };
    copy();
    const int32_t n = SetWithLayoutTables(morph, chainFlags, chainIndex, kerning, records->data(),
                                          int32_t(count), options);
    if (n >= 0) return n;
    // Tables that fail set the range glyph by glyph.
    copy();
    return int32_t(count);
}

int32_t XTextRun::Scaled(int32_t value, double factor) const {
    return ApplyFactor(value, FactorOf(factor));
}

// Adds up advances in ems and converts once at the end, so rounding doesn't build up glyph by
// glyph. A previous glyph matters only when the run has tables, as nothing else could kern it.
int32_t XTextRun::Measured(uint16_t start, uint16_t end, JustificationLimit* grow,
                           JustificationLimit* shrink, bool lastPiece, uint16_t previousGlyph,
                           uint16_t* lastGlyph) {
    size_t first = 0;
    size_t count = 0;
    RangeOf(start, end, &first, &count);
    const bool limits = grow || shrink;
    double sum = 0;
    uint16_t last = 0;
    float growAmount = 0;
    float shrinkAmount = 0;
    // The justification takes signed priorities, so 0xFFFF travels as -1; the cast back to
    // uint16_t below restores it as the value that ranks last.
    int16_t growPriority = int16_t(kLimitNoPriority);
    int16_t shrinkPriority = int16_t(kLimitNoPriority);
    if (!morph && !kerning) {
        // Without tables the entries are already final, so they are summed and passed to the
        // justification directly, with no copy.
        for (size_t i = first; i < first + count; ++i)
            sum += entries[i].advance;
        if (count) last = entries[first + count - 1].glyph;
        if (limits && justification && count)
            justification->GetLimits(&entries[first].glyph, kEntryStride, &entries[first].advance,
                                     kEntryStride, uint16_t(count), &growAmount, &growPriority,
                                     &shrinkAmount, &shrinkPriority);
    } else if (count) {
        std::vector<GlyphRecord> records;
        const int32_t n = SetRecords(first, count, &records,
                                     letterSpacing == 0 ? kMeasureOptions : kMeasureSpacedOptions);
        for (int32_t i = 0; i < n; ++i) {
            GlyphRecord& r = records[size_t(i)];
            if (r.glyph == kDeletedGlyph) continue;
            // Written back into the record and not just added, because GetLimits below reads the
            // advances from the records.
            if (r.advance == kUseFontAdvance) r.advance = AdvanceOf(r.glyph);
            sum += r.advance;
            last = r.glyph;
        }
        // The whole pair value goes into the width. Half of it also goes to the first record,
        // after the sum is complete, so it affects the limits and not the width.
        if (previousGlyph) {
            const float pair = PairAdvance(previousGlyph, entries[first].glyph, kPairOptions);
            sum += pair;
            if (limits && n > 0) records[0].advance += pair / 2;
        }
        if (limits && justification && n > 0)
            justification->GetLimits(&records[0].glyph, kRecordStride, &records[0].advance,
                                     kRecordStride, uint16_t(n), &growAmount, &growPriority,
                                     &shrinkAmount, &shrinkPriority);
    }
    // Nothing follows the last glyph, so its spacing is taken off: three glyphs of 0.5 em with 0.1
    // em spacing sum to 1.8 and measure 1.7 em, or 17 points at size 10.
    if (lastPiece && letterSpacing != 0) sum -= letterSpacing;
    if (lastGlyph) *lastGlyph = last;
    const int32_t width = Scaled(FixedOf(sum * size), horizontalScale);
    // A limit of 65535 ems is none at all.
    const auto limitOf = [&](float amount) {
        // Answered before any scaling, so that MergeJustificationLimit recognises the exact
        // marker.
        if (amount == kUnlimitedJustification) return kLimitUnlimited;
        return Scaled(FixedOf(amount * size), horizontalScale);
    };
    // A run that can't grow or shrink is not merged; its zero would otherwise replace another
    // run's usable limit if its priority were smaller.
    if (grow && growAmount != 0)
        MergeJustificationLimit(grow, limitOf(growAmount), uint16_t(growPriority));
    if (shrink && shrinkAmount != 0)
        MergeJustificationLimit(shrink, limitOf(shrinkAmount), uint16_t(shrinkPriority));
    return width;
}

int32_t XTextRun::Measure(uint16_t start, uint16_t end, bool lastPiece, uint16_t previousGlyph,
                          uint16_t* lastGlyph) {
    // Goes through the same code as MeasureWithLimits, so both give the same width for the same
    // range; null limits only skip the limit work.
    return Measured(start, end, nullptr, nullptr, lastPiece, previousGlyph, lastGlyph);
}

int32_t XTextRun::MeasureWithLimits(uint16_t start, uint16_t end, JustificationLimit* grow,
                                    JustificationLimit* shrink, bool lastPiece,
                                    uint16_t previousGlyph, uint16_t* lastGlyph) {
    return Measured(start, end, grow, shrink, lastPiece, previousGlyph, lastGlyph);
}

// The metric answers in ems; the result is in 16.16 points and follows the vertical scale, where
// widths follow the horizontal one.
int32_t XTextRun::GetAscent() {
    float a = 0;
    metric->GetVerticalMetrics(&a, nullptr, nullptr);
    return Scaled(FixedOf(a * size), verticalScale);
}

int32_t XTextRun::GetDescent() {
    float d = 0;
    metric->GetVerticalMetrics(nullptr, &d, nullptr);
    // The metrics give the descent as a distance below the base line.
    return Scaled(FixedOf(d * size), verticalScale);
}

int32_t XTextRun::GetLeading() {
    float l = 0;
    metric->GetVerticalMetrics(nullptr, nullptr, &l);
    return Scaled(FixedOf(l * size), verticalScale);
}

// Builds the line in unscaled points and gives it the scales to apply. Each glyph stands at the
// running pen, or at the justification's position when there is one. Kerning with the previous
// glyph is not worked into the positions; it goes back through `kerningWithPrevious` for the
// caller to use.
IVLUnknown* XTextRun::CreateLine(uint16_t start, uint16_t end, double justify,
                                 int32_t justificationPriority, const TGUID& iid, bool lastPiece,
                                 uint16_t previousGlyph, uint16_t* lastGlyph,
                                 int32_t* kerningWithPrevious) {
    TempRef<XTextLine> line;
    line.Attach(new XTextLine(handler, style, metric, caretSlope, start, float(horizontalScale),
                              float(verticalScale)));
    size_t first = 0;
    size_t count = 0;
    RangeOf(start, end, &first, &count);
    const auto relative = [&](uint16_t characterEnd) {
        // Turns a run-local end into a line-relative one: in a line starting at 5, a glyph ending
        // at 8 ends at 3.
        return uint16_t(characterEnd > start ? characterEnd - start : 0);
    };
    const bool justified = justification && justify != 0;
    const bool tables = morph || kerning;
    float endPosition = 0;
    if (tables && count) {
        std::vector<GlyphRecord> records;
        const int32_t n =
            SetRecords(first, count, &records, letterSpacing == 0 ? 0 : kLineSpacedOptions);
        // Real advances must be in place before Distribute reads them and before the pen adds them
        // up.
        for (int32_t i = 0; i < n; ++i)
            if (records[size_t(i)].advance == kUseFontAdvance)
                records[size_t(i)].advance = AdvanceOf(records[size_t(i)].glyph);
        std::vector<float> spread;
        if (justified && n > 0) {
            // One position for each record and one more for the end of the line, read below as
            // spread[n].
            spread.assign(size_t(n) + 1, 0.0f);
            justification->Distribute(&records[0].glyph, kRecordStride, &records[0].advance,
                                      kRecordStride, uint16_t(n), justify,
                                      int16_t(justificationPriority), spread.data());
        }
        float pen = 0;
        for (int32_t i = 0; i < n; ++i) {
            const GlyphRecord& r = records[size_t(i)];
            // A deleted glyph takes no place and moves nothing.
            if (r.glyph == kDeletedGlyph) continue;
            // A kept glyph stands at the position its own record was given.
            const float at = spread.empty() ? pen : spread[size_t(i)];
            // The offset moves this glyph alone, since the pen advances without it. With the pen
            // at 1.2 em, an offset of -0.1 em and size 10, the glyph stands at 11 points.
            line->AddGlyph(r.glyph, relative(r.characterEnd), float(size * (at + r.xOffset)),
                           float(r.yOffset * size));
            pen += r.advance;
        }
        endPosition = spread.empty() ? pen : spread[size_t(n)];
    } else if (count) {
        std::vector<float> spread;
        if (justified) {
            spread.assign(count + 1, 0.0f);
            justification->Distribute(&entries[first].glyph, kEntryStride, &entries[first].advance,
                                      kEntryStride, uint16_t(count), justify,
                                      int16_t(justificationPriority), spread.data());
        }
        float pen = 0;
        for (size_t i = 0; i < count; ++i) {
            const TEntry& e = entries[first + i];
            line->AddGlyph(e.glyph, relative(e.characterEnd),
                           float(size * (spread.empty() ? pen : spread[i])), 0);
            pen += e.advance;
        }
        endPosition = spread.empty() ? pen : spread[count];
    }
    // The same correction as in Measured, so the line's end doesn't include spacing after its last
    // glyph.
    if (lastPiece && letterSpacing != 0) endPosition -= letterSpacing;
    // Needed for an empty range too: the closing position is what the line's width is read from.
    line->SetEnd(float(size * endPosition));
    const std::vector<uint16_t>& shown = line->Glyphs();
    // Taken from the finished line, so the next run kerns against the glyph that is really shown
    // and not one that a substitution replaced.
    if (lastGlyph) *lastGlyph = shown.empty() ? 0 : shown.back();
    if (kerningWithPrevious) {
        *kerningWithPrevious = 0;
        if (tables && previousGlyph && !shown.empty())
            *kerningWithPrevious =
                FixedOf(PairAdvance(previousGlyph, shown.front(), kMorphSkipSubstitution) * size);
    }
    return line->AcquireInterface(iid);
}

// ---- the text line ----

XTextLine::XTextLine(IFontHandler* fontHandler, IBasicCharacterStyle* lineStyle,
                     IFontMetric* fontMetric, float slope, uint16_t lineStart,
                     float horizontalScale, float verticalScale)
    : start(lineStart), handler(fontHandler), style(lineStyle), metric(fontMetric),
      caretSlope(slope), h(horizontalScale), v(verticalScale) {
    // Checked before the references are taken, as the destructor doesn't run for a constructor
    // that throws. It also lets the destructor release all three without testing them.
    if (!handler || !style || !metric) ThrowError(kStatusFontNoObject);
    handler->AddRef();
    style->AddRef();
    metric->AddRef();
}

XTextLine::~XTextLine() {
    metric->Release();
    style->Release();
    handler->Release();
}

void XTextLine::AddGlyph(uint16_t glyph, uint16_t characterEnd, float x, float yOffset) {
    if (yOffset != 0 && yOffsets.empty()) yOffsets.assign(glyphs.size(), 0.0f);
    glyphs.push_back(glyph);
    characterEnds.push_back(characterEnd);
    // Glyph i lies between positions i and i + 1, so SetEnd must come after the last glyph;
    // HitTest and GetCaret read that closing position.
    positions.push_back(x);
    if (!yOffsets.empty()) yOffsets.push_back(yOffset);
}

float XTextLine::Points() const {
    return float(style->GetSize() / 65536.0);
}

// Left, top, right and bottom in points. Positions are points already and take only the scale,
// while metrics are ems and need the size too: ascent 0.9, descent 0.2 and leading 0.1 at size 10
// make a height of 12.
float* XTextLine::GetTypographicBounds(float* bounds) {
    if (!bounds) ThrowError(kStatusFontNoObject);
    float a = 0, d = 0, l = 0;
    metric->GetVerticalMetrics(&a, &d, &l);
    const float z = v * Points();
    bounds[0] = (positions.empty() ? 0 : positions.front()) * h;
    bounds[1] = 0;
    bounds[2] = (positions.empty() ? 0 : positions.back()) * h;
    bounds[3] = z * (a + d + l);
    return bounds;
}

// Height is searched over all glyphs, but the sides come from the first glyph's left bearing and
// the last one's right bearing. An empty line answers zeros before front() and back() are reached.
float* XTextLine::GetInkBounds(float* bounds) {
    if (!bounds) ThrowError(kStatusFontNoObject);
    if (glyphs.empty()) {
        std::fill(bounds, bounds + 4, 0.0f);
        return bounds;
    }
    const float g = h * Points();
    const float z = v * Points();
    float left = 0, right = 0;
    metric->GetHMetrics(glyphs.front(), nullptr, &left, nullptr);
    metric->GetHMetrics(glyphs.back(), nullptr, nullptr, &right);
    float lowest = kInkSearchStart;
    float highest = -kInkSearchStart;
    for (uint16_t glyph : glyphs) {
        TGlyphBounds box;
        metric->GetGlyphBounds(glyph, &box);
        lowest = std::min(lowest, box.bottom);
        highest = std::max(highest, box.top);
    }
    bounds[0] = positions.front() * h + g * left;
    // Glyph boxes count upward from the base line and the answer counts downward, hence the signs:
    // ink 0.7 em high at size 10 has its top at -7.
    bounds[1] = -highest * z;
    bounds[2] = positions.back() * h - g * right;
    bounds[3] = -lowest * z;
    return bounds;
}

float XTextLine::GetWidth() {
    return positions.empty() ? 0 : positions.back() * h;
}

float XTextLine::GetAscent() {
    float a = 0;
    metric->GetVerticalMetrics(&a, nullptr, nullptr);
    return a * v * Points();
}

float XTextLine::GetDescent() {
    float d = 0;
    metric->GetVerticalMetrics(nullptr, &d, nullptr);
    return d * v * Points();
}

float XTextLine::GetLeading() {
    float l = 0;
    metric->GetVerticalMetrics(nullptr, nullptr, &l);
    return l * v * Points();
}

// The table gives design units from the glyph's origin: 1024 of 2048 units at size 12 is 6 points,
// before the horizontal scale. False tells the callers to divide the glyph evenly instead.
bool XTextLine::LigatureCarets(uint16_t glyph, int32_t count, std::vector<float>* carets) {
    if (count <= 0) return false;
    TempRef<IAdvancedTypography> typography;
    typography.Attach(
        static_cast<IAdvancedTypography*>(handler->AcquireInterface(IID_IAdvancedTypography)));
    if (!typography) return false;
    TempRef<ITPXLigatureCaret> table;
    table.Attach(
        static_cast<ITPXLigatureCaret*>(typography->AcquireLigatureCaret(IID_ITPXLigatureCaret)));
    if (!table) return false;
    std::vector<int16_t> units(size_t(count), 0);
    if (!table->GetCaretPositions(glyph, count, units.data())) return false;
    const uint16_t unitsPerEm = handler->GetUnitsPerEm();
    if (unitsPerEm == 0) return false;
    carets->clear();
    for (int16_t u : units)
        carets->push_back(Points() / unitsPerEm * u);
    return true;
}

void XTextLine::HitTest(float x, float y, uint16_t* index, void*, void*) {
    if (!index) ThrowError(kStatusFontNoObject);
    // Hits answer characters of the run, as the line's start is one.
    if (glyphs.empty()) {
        *index = start;
        return;
    }
    float b[4];
    GetTypographicBounds(b);
    // A point below the line counts as past its end, whatever its x.
    if (y > b[3] || x >= b[2]) {
        *index = uint16_t(start + characterEnds.back());
        return;
    }
    if (x <= b[0]) {
        *index = start;
        return;
    }
    size_t i = 0;
    // Finds the last glyph starting at or before x. Stopping at the final glyph keeps positions[i
    // + 1] valid, as that is the closing position.
    while (i + 1 < glyphs.size() && positions[i + 1] * h <= x)
        ++i;
    const uint16_t c0 = i ? characterEnds[i - 1] : 0;
    const uint16_t c1 = characterEnds[i];
    const float x0 = positions[i] * h;
    const float x1 = positions[i + 1] * h;
    const int32_t n = c1 > c0 ? c1 - c0 : 0;
    uint16_t hit = c0;
    // A glyph for one character splits at its middle: the left half answers the place before the
    // character, the right half the place after it.
    if (n <= 1) {
        hit = x >= (x0 + x1) / 2 ? c1 : c0;
    } else {
        std::vector<float> carets;
        if (LigatureCarets(glyphs[i], n - 1, &carets)) {
            // The carets as scaled positions, the glyph's own end after them.
            std::vector<float> at;
            for (float c : carets)
                at.push_back(h * (positions[i] + c));
            at.push_back(x1);
            size_t j = 0;
            while (j + 1 < at.size() && at[j] < x)
                ++j;
            const float before = j ? at[j - 1] : x0;
            // Picks the nearer edge of the part that was hit. For a three-character glyph from 0
            // to 30 with carets at 10 and 20, x = 17 gives j = 1 with edges 10 and 20; 17 is past
            // 15, so the hit is c0 + 2.
            hit = uint16_t(c0 + j + (x >= (before + at[j]) / 2 ? 1 : 0));
        } else {
            const float w = x1 - x0;
            // Rounds to the nearest of n even steps. With a width of 30 and n = 3, 17 gives (17 +
            // 5) x 3 / 30 = 2.2, so 2. A glyph without width answers its first character.
            const int32_t k = w > 0 ? int32_t(std::floor((x - x0 + w / (2 * n)) * n / w)) : 0;
            hit = uint16_t(c0 + std::clamp(k, 0, n));
        }
    }
    *index = uint16_t(start + hit);
}

// Inside a glyph of several characters the caret comes from the font's table or an even division;
// between glyphs it depends on their ink. `check` must not be null, though its content is not
// read.
int32_t XTextLine::GetCaret(uint16_t index, int32_t, TCaret* caret, void* check) {
    if (!caret || !check) ThrowError(kStatusFontNoObject);
    // The index is a character of the run, as HitTest answers them.
    const uint16_t local = index > start ? uint16_t(index - start) : 0;
    size_t i = 0;
    // Stops at the glyph that holds the character, or at the glyph count when the index is at or
    // past the line's end.
    while (i < glyphs.size() && characterEnds[i] <= local)
        ++i;
    const uint16_t c0 = i ? characterEnds[i - 1] : 0;
    const float points = Points();
    float x = positions.empty() ? 0 : positions[std::min(i, positions.size() - 1)];
    if (i < glyphs.size() && local != c0) {
        std::vector<float> carets;
        const int32_t n = characterEnds[i] - c0;
        // The first inner caret has index 0. In a glyph for characters 4 to 7, character 5 takes
        // carets[0], or one third of the glyph's width without a table.
        if (LigatureCarets(glyphs[i], n - 1, &carets) && local - c0 - 1 < int32_t(carets.size()))
            x += carets[size_t(local - c0 - 1)];
        else if (n > 0)
            x += (positions[i + 1] - x) * float(local - c0) / float(n);
        x *= h;
    } else if (i > 0 && i <= glyphs.size()) {
        // Between two glyphs the caret stands midway between their ink.
        float leftEdge = positions[i];
        if (i < glyphs.size()) {
            float bearing = 0;
            metric->GetHMetrics(glyphs[i], nullptr, &bearing, nullptr);
            leftEdge = std::max(positions[i] + bearing * points, positions[i]);
        }
        TGlyphBounds box;
        metric->GetGlyphBounds(glyphs[i - 1], &box);
        // Ink that reaches beyond the shared boundary is cut back to it, on both sides. With the
        // boundary at 20, the next ink starting at 21 and the previous ending at 19, the caret
        // stands at 20.
        const float rightEdge = std::min(positions[i - 1] + box.right * points, positions[i]);
        x = (leftEdge * h + rightEdge * h) / 2;
    } else {
        x *= h;
    }
    caret->x = x;
    caret->reserved = 0;
    caret->slope = caretSlope;
    return 1;
}

void XTextLine::Draw(float x, float y, IVLUnknown* target) {
    if (!target) return;
    TempRef<IDrawGlyphs2> draw;
    draw.Attach(static_cast<IDrawGlyphs2*>(target->AcquireInterface(IID_IDrawGlyphs2)));
    if (!draw) return;
    TempRef<IFocus> focus;
    if (h != 1.0f || v != 1.0f) {
        focus.Attach(static_cast<IFocus*>(target->AcquireInterface(kIID_IFocus)));
        if (focus) {
            focus->SaveState();
            TSMatrix scale;
            scale.Scale(FactorOf(h), FactorOf(v));
            focus->ConcatMatrix(scale);
            // The matrix stretches the origin along with the glyphs, so it is divided first: at
            // half width an x of 100 is passed as 200 and lands on 100 again.
            x /= h;
            y /= v;
        }
    }
    try {
        draw->DrawGlyphs(style, x, y, GlyphCount(), glyphs.data(), positions.data(),
                         yOffsets.empty() ? nullptr : yOffsets.data(), 0);
    } catch (...) {
        if (focus) focus->RestoreState();
        throw;
    }
    if (focus) focus->RestoreState();
}

void XTextLine::ShiftGlyphs(float dx) {
    for (float& p : positions)
        p += dx * h;
}

void XTextLine::ExtendEnd(float dx) {
    if (!positions.empty()) positions.back() += dx * h;
}

// ---- the composite line ----

XCompositeLine::~XCompositeLine() {
    for (TSegment& s : segments)
        s.line->Release();
}

// Takes its own reference, released by the destructor; the caller keeps the one it passed. `x` is
// the segment's distance from the composite line's origin.
void XCompositeLine::AddSegment(IVLUnknown* line, float x, int32_t, uint16_t characterCount) {
    if (!line) ThrowError(kStatusFontNoObject);
    auto* segment = static_cast<ILine*>(line->AcquireInterface(IID_ILine));
    if (!segment) ThrowMissingInterface(IID_ILine);
    segments.push_back({segment, x, characterCount});
}

float* XCompositeLine::Union(bool ink, float* bounds) {
    if (!bounds) ThrowError(kStatusFontNoObject);
    std::fill(bounds, bounds + 4, 0.0f);
    bool any = false;
    for (const TSegment& s : segments) {
        float b[4];
        if (ink)
            s.line->GetInkBounds(b);
        else
            s.line->GetTypographicBounds(b);
        // An empty rectangle adds nothing.
        if (b[2] <= b[0] || b[3] <= b[1]) continue;
        b[0] += s.x;
        b[2] += s.x;
        // The first box that isn't empty is copied and not merged with the zeros, which would pull
        // the origin into the result: boxes 10..30 and 30..55 give 10..55, not 0..55. With no such
        // box the zeros remain.
        if (!any) {
            std::copy(b, b + 4, bounds);
            any = true;
            continue;
        }
        bounds[0] = std::min(bounds[0], b[0]);
        bounds[1] = std::min(bounds[1], b[1]);
        bounds[2] = std::max(bounds[2], b[2]);
        bounds[3] = std::max(bounds[3], b[3]);
    }
    return bounds;
}

float* XCompositeLine::GetTypographicBounds(float* bounds) {
    return Union(false, bounds);
}

float* XCompositeLine::GetInkBounds(float* bounds) {
    return Union(true, bounds);
}

// Takes the furthest right end, so segments may be added in any order of x.
float XCompositeLine::GetWidth() {
    float width = 0;
    for (const TSegment& s : segments)
        width = std::max(width, s.x + s.line->GetWidth());
    return width;
}

// Ascent, descent and leading are each maximised separately, so the three may come from different
// segments.
float XCompositeLine::GetAscent() {
    float most = 0;
    for (const TSegment& s : segments)
        most = std::max(most, s.line->GetAscent());
    return most;
}

float XCompositeLine::GetDescent() {
    float most = 0;
    for (const TSegment& s : segments)
        most = std::max(most, s.line->GetDescent());
    return most;
}

float XCompositeLine::GetLeading() {
    float most = 0;
    for (const TSegment& s : segments)
        most = std::max(most, s.line->GetLeading());
    return most;
}

// Segments move only sideways and share one y, so their base lines agree whatever their fonts.
void XCompositeLine::Draw(float x, float y, IVLUnknown* target) {
    for (const TSegment& s : segments)
        s.line->Draw(x + s.x, y, target);
}

} // namespace TPX
