/*
 * Turns the callbacks of a charstring decoder into the bytes of a Type 1 glyph program and adds
 * the result to a font. ConvertGlyph resets the per-glyph state and runs the source charstring
 * with the converter as its receiver; the drawing and hint methods then steer by `state`, so that
 * side bearing and width come first and pending hints precede the segment they apply to. The
 * builder underneath keeps two points, the exact one and the one the rounded numbers add up to,
 * and writes the difference between them. Hint sets that change after the start become subroutines
 * of the font, called by number.
 */
#include "extensions/TPX/psfonts/type1_charstring_converter.h"

#include "extensions/TPX/psfonts/tt_type1_charstrings.h"
#include "extensions/TPX/psfonts/type1_font.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace TPX {

namespace {

// Type 1 operator codes (escaped ones as 32 + the second byte).
constexpr int32_t kOpHStem = 1;
constexpr int32_t kOpVStem = 3;
constexpr int32_t kOpVMoveTo = 4;
constexpr int32_t kOpRLineTo = 5;
constexpr int32_t kOpHLineTo = 6;
constexpr int32_t kOpVLineTo = 7;
constexpr int32_t kOpRRCurveTo = 8;
constexpr int32_t kOpClosePath = 9;
constexpr int32_t kOpCallSubr = 10;
constexpr int32_t kOpReturn = 11;
constexpr int32_t kOpHsbw = 13;
constexpr int32_t kOpEndChar = 14;
constexpr int32_t kOpRMoveTo = 21;
constexpr int32_t kOpHMoveTo = 22;
constexpr int32_t kOpVHCurveTo = 30;
constexpr int32_t kOpHVCurveTo = 31;
constexpr int32_t kOpSeac = 38;
constexpr int32_t kOpSbw = 39;
constexpr int32_t kOpDiv = 44;
constexpr int32_t kEscapedBase = 32;
constexpr uint8_t kEscapeByte = 12;
// The Type 2 operators the converter names when it runs a hint mask itself.
constexpr int32_t kType2HintMask = 19;
constexpr int32_t kType2CntrMask = 20;
// The standard subroutines of flex and hint replacement.
constexpr int32_t kFlexStartSubr = 1;
constexpr int32_t kFlexPointSubr = 2;
constexpr int32_t kFlexEndSubr = 0;
constexpr int32_t kHintReplacementSubr = 4;
// Rounding that lets a value just below a half round up, as the written programs expect.
constexpr double kRoundingBias = 0.50001;
constexpr int32_t kBitsPerMaskByte = 8;

bool DrawsNothing(int32_t code) {
    return (code >= 0 && code <= kOpVMoveTo) || code == kOpHsbw || code == kOpSbw;
}

// Whether the two curves of a flex qualify along one axis (x: a vertical flex).
bool QualifiesAsFlex(float a0, float a1, float a2, float a3, float a4, float a5, float a6) {
    // The ends must be level and the joint must share its coordinate with both neighbouring
    // control points. The comparison is exact, so the slightest difference turns the flex into two
    // plain curves.
    if (a6 != a0 || a2 != a3 || a3 != a4) return false;
    const float extent = std::fabs(a3 - a0);
    // The sign mirrors a joint below the ends, so one range test serves both directions. For 0,
    // -2, -10, -10, -10, 0, 0 the extent is 10, `first` is 2 and `last` is 0, which qualifies.
    const float sign = a3 < a0 ? -1.0f : 1.0f;
    const float first = (a1 - a0) * sign;
    const float last = (a5 - a0) * sign;
    return first >= 0 && first <= extent && last >= 0 && last <= extent &&
           extent <= kLargestFlexHeight;
}

} // namespace

// ---- the builder ----

TType1CharstringBuilder::TType1CharstringBuilder(int32_t d)
    : divisor(d >= 1 && d <= kLargestConverterDivisor ? d : kConverterDivisor),
      divisorAsFloat(float(divisor)) {}

void TType1CharstringBuilder::Clear() {
    bytes.clear();
    current = {};
    emitted = {};
    drawn = false;
}

int32_t TType1CharstringBuilder::Scaled(float value) const {
    // The sum is taken in double and floored, so halves go up for either sign: at divisor 5, 0.3
    // becomes 1.5 and then 2, while -0.3 becomes -1.5 and then -1.
    const double s = std::floor(double(value) * divisorAsFloat + kRoundingBias);
    // Values from outside data may be huge or not numbers: they are bounded, never undefined.
    if (!std::isfinite(s)) return 0;
    // The bounds are tested before the cast because converting an out-of-range double to int32_t
    // is undefined behaviour.
    if (s >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (s <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(s);
}

void TType1CharstringBuilder::WriteScaled(int32_t s) {
    // With divisor 5, a scaled 10 is written as the integer 2, while 7 is written as "7 5 div",
    // which is 1.4.
    if (s % divisor == 0) {
        AppendCharstringNumber(&bytes, s / divisor);
        return;
    }
    AppendCharstringNumber(&bytes, s);
    AppendCharstringNumber(&bytes, divisor);
    WriteOperator(kOpDiv);
}

void TType1CharstringBuilder::WriteNumber(float value, TNumberMode mode) {
    // Relative modes advance the exact point first and then write its distance from the emitted
    // point, not `value` itself. Two steps of 0.3 at divisor 5 are written as 0.4 and 0.2, which
    // add up to 0.6; rounding them separately would give 0.8.
    float n = value;
    switch (mode) {
    case TNumberMode::AbsoluteX:
        current.x = value;
        break;
    case TNumberMode::AbsoluteY:
        current.y = value;
        break;
    case TNumberMode::RelativeX:
        current.x += value;
        n = current.x - emitted.x;
        break;
    case TNumberMode::RelativeY:
        current.y += value;
        n = current.y - emitted.y;
        break;
    case TNumberMode::Plain:
        break;
    }
    const int32_t s = Scaled(n);
    WriteScaled(s);
    // The emitted point advances by what the reader of the charstring will compute, not by the
    // value asked for. The remainder stays as the gap between the two points and goes into the
    // next number on that axis.
    const float written = float(s) / divisorAsFloat;
    switch (mode) {
    case TNumberMode::AbsoluteX:
        emitted.x = written;
        break;
    case TNumberMode::AbsoluteY:
        emitted.y = written;
        break;
    case TNumberMode::RelativeX:
        emitted.x += written;
        break;
    case TNumberMode::RelativeY:
        emitted.y += written;
        break;
    case TNumberMode::Plain:
        break;
    }
}

void TType1CharstringBuilder::WriteOperator(int32_t code) {
    if (code < kEscapedBase) {
        bytes.push_back(uint8_t(code));
    } else {
        // An escaped code takes two bytes: seac, 38 here, becomes 12 and 6.
        bytes.push_back(kEscapeByte);
        bytes.push_back(uint8_t(code - kEscapedBase));
    }
    // The flag stays set until Clear. It is what allows MoveTo to leave out a move that rounds to
    // nothing.
    if (!DrawsNothing(code)) drawn = true;
}

void TType1CharstringBuilder::MoveTo(TCharPoint point, bool closeFirst, bool force) {
    // Both distances start at the emitted point rather than the exact one, so a move also takes up
    // rounding left by earlier numbers.
    const int32_t sx = Scaled(point.x - emitted.x);
    const int32_t sy = Scaled(point.y - emitted.y);
    // Returning here skips the closepath too, so an open subpath simply goes on. A gap of 0.05 at
    // divisor 5 scales to 0 and is dropped; `emitted` stays where it is, so later numbers still
    // account for the gap.
    if (sx == 0 && sy == 0 && drawn && !force) {
        current = point;
        return;
    }
    if (closeFirst) WriteOperator(kOpClosePath);
    // When both distances are zero, this branch still writes "0 hmoveto", so a forced move always
    // gets its operator.
    if (sy == 0) {
        WriteScaled(sx);
        WriteOperator(kOpHMoveTo);
    } else if (sx == 0) {
        WriteScaled(sy);
        WriteOperator(kOpVMoveTo);
    } else {
        WriteScaled(sx);
        WriteScaled(sy);
        WriteOperator(kOpRMoveTo);
    }
    emitted.x += float(sx) / divisorAsFloat;
    emitted.y += float(sy) / divisorAsFloat;
    current = point;
}

void TType1CharstringBuilder::AppendBytes(const std::vector<uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

// ---- the converter ----

TType1CharstringConverter::TType1CharstringConverter(TCharstringAccess* source, TType1Font* target,
                                                     int32_t divisor)
    : TCharStringDecoder(source), font(target), glyphBuilder(divisor), hintBuilder(divisor) {}

void TType1CharstringConverter::ConvertGlyph(uint16_t glyph, uint32_t nameId) {
    // The decoder and the per-glyph members must be reset before the run, since the callbacks read
    // them from the first operator on. `partGlyphs` is left alone because it collects over all
    // conversions.
    Reset();
    width = {};
    glyphBuilder.Clear();
    stems.clear();
    // Hints belong to their glyph: a set of the glyph before is never taken as in effect.
    lastHintSet.clear();
    state = kNothingWritten;
    hintsPending = false;
    access->RunCharstring(glyph, this);
    // A glyph that draws nothing, such as a space, has not triggered the side bearing yet, so it
    // is written here together with any stems. Otherwise, stems declared after the last segment
    // are still waiting to be written.
    if (state == kNothingWritten) {
        StartGlyph(false);
    } else if (hintsPending) {
        HintMask(kOpEndChar, nullptr, int32_t(stems.size()));
    }
    // A charstring that stopped without endchar leaves its subpath open.
    if (state == kSubpathOpen) {
        glyphBuilder.WriteOperator(kOpClosePath);
        state = kWritten;
    }
    // An accented character already ends with seac, which finishes the charstring by itself, so no
    // endchar follows it.
    if (state != kAccentWritten) glyphBuilder.WriteOperator(kOpEndChar);
    const std::vector<uint8_t>& bytes = glyphBuilder.Bytes();
    // The glyph is added last, so an exception thrown during the run leaves the font without a
    // partial glyph.
    font->AddGlyph(nameId, bytes.data(), int32_t(bytes.size()));
}

void TType1CharstringConverter::StartGlyph(bool force) {
    // Stems collected before the first drawing go through HintMask, which builds their bytes and
    // calls back here with `force` set. That second call skips this branch and writes the side
    // bearing, after which HintMask appends the stems; without `force` the two would call each
    // other endlessly.
    if (!force && !stems.empty()) {
        HintMask(kType2HintMask, nullptr, int32_t(stems.size()));
        state = kWritten;
        return;
    }
    const TCharPoint sb = SideBearingPoint();
    if (sb.y == 0 && width.y == 0) {
        // Absolute mode sets both points to the side bearing, because hsbw and sbw put the current
        // point there and the first move is measured from it. The width is written plainly, as it
        // moves nothing.
        glyphBuilder.WriteNumber(sb.x, TNumberMode::AbsoluteX);
        glyphBuilder.WriteNumber(width.x, TNumberMode::Plain);
        glyphBuilder.WriteOperator(kOpHsbw);
    } else {
        glyphBuilder.WriteNumber(sb.x, TNumberMode::AbsoluteX);
        glyphBuilder.WriteNumber(sb.y, TNumberMode::AbsoluteY);
        glyphBuilder.WriteNumber(width.x, TNumberMode::Plain);
        glyphBuilder.WriteNumber(width.y, TNumberMode::Plain);
        glyphBuilder.WriteOperator(kOpSbw);
    }
    state = kWritten;
}

void TType1CharstringConverter::BeginSegment(int32_t op, TCharPoint start) {
    // Hints must be settled before the move, so that the new set is in effect when the segment
    // begins. On the first segment StartGlyph writes the stems along with the side bearing.
    if (state == kNothingWritten) {
        StartGlyph(false);
    } else if (hintsPending) {
        HintMask(op, nullptr, int32_t(stems.size()));
    }
    if (state == kSubpathOpen) {
        // A segment that goes on from the end of the last one needs no move.
        if (!(start == segmentEnd)) glyphBuilder.MoveTo(start, true);
    } else {
        // A new subpath always starts with a move, so that it never runs on from the last.
        glyphBuilder.MoveTo(start, false, true);
    }
    state = kSubpathOpen;
}

void TType1CharstringConverter::EndSegment(TCharPoint end) {
    // The exact end is kept for the equality test in BeginSegment, and the builder's exact point
    // is reset to it so that float sums cannot drift. The emitted point is not touched.
    segmentEnd = end;
    glyphBuilder.SetCurrent(end);
}

void TType1CharstringConverter::Width(int32_t, TCharPoint vector) {
    // The width is held until StartGlyph writes it, so it has to arrive before the first segment
    // or hint mask of the glyph.
    width = vector;
}

void TType1CharstringConverter::Seac(int32_t, float asb, float adx, float ady, int32_t bchar,
                                     int32_t achar) {
    uint16_t base = 0, accent = 0;
    // The character codes go into the seac operands, while the glyph indices found here go into
    // `partGlyphs` for the caller, who must see that both parts reach the font.
    AccentParts(bchar, achar, &base, &accent);
    if (state == kNothingWritten) StartGlyph(false);
    glyphBuilder.WriteNumber(asb, TNumberMode::Plain);
    glyphBuilder.WriteNumber(adx, TNumberMode::Plain);
    glyphBuilder.WriteNumber(ady, TNumberMode::Plain);
    glyphBuilder.WriteNumber(float(bchar), TNumberMode::Plain);
    glyphBuilder.WriteNumber(float(achar), TNumberMode::Plain);
    glyphBuilder.WriteOperator(kOpSeac);
    partGlyphs.push_back(base);
    partGlyphs.push_back(accent);
    state = kAccentWritten;
}

void TType1CharstringConverter::LineTo(int32_t op, TCharPoint from, TCharPoint to) {
    BeginSegment(op, from);
    // An axis-aligned line writes one operand. Any rounding remainder on the other axis waits for
    // the next number written there.
    if (to.x == from.x) {
        glyphBuilder.WriteNumber(to.y - from.y, TNumberMode::RelativeY);
        glyphBuilder.WriteOperator(kOpVLineTo);
    } else if (to.y == from.y) {
        glyphBuilder.WriteNumber(to.x - from.x, TNumberMode::RelativeX);
        glyphBuilder.WriteOperator(kOpHLineTo);
    } else {
        glyphBuilder.WriteNumber(to.x - from.x, TNumberMode::RelativeX);
        glyphBuilder.WriteNumber(to.y - from.y, TNumberMode::RelativeY);
        glyphBuilder.WriteOperator(kOpRLineTo);
    }
    EndSegment(to);
}

void TType1CharstringConverter::WriteCurve(TCharPoint p0, TCharPoint p1, TCharPoint p2,
                                           TCharPoint p3) {
    TType1CharstringBuilder& b = glyphBuilder;
    // A curve that starts horizontal and ends vertical needs four operands instead of six. From
    // (0,0) through (10,0) and (20,10) to (20,20) it is written as "10 10 10 10 hvcurveto"; the
    // next branch is the mirror case.
    if (p1.y == p0.y && p3.x == p2.x) {
        b.WriteNumber(p1.x - p0.x, TNumberMode::RelativeX);
        b.WriteNumber(p2.x - p1.x, TNumberMode::RelativeX);
        b.WriteNumber(p2.y - p1.y, TNumberMode::RelativeY);
        b.WriteNumber(p3.y - p2.y, TNumberMode::RelativeY);
        b.WriteOperator(kOpHVCurveTo);
    } else if (p1.x == p0.x && p3.y == p2.y) {
        b.WriteNumber(p1.y - p0.y, TNumberMode::RelativeY);
        b.WriteNumber(p2.x - p1.x, TNumberMode::RelativeX);
        b.WriteNumber(p2.y - p1.y, TNumberMode::RelativeY);
        b.WriteNumber(p3.x - p2.x, TNumberMode::RelativeX);
        b.WriteOperator(kOpVHCurveTo);
    } else {
        b.WriteNumber(p1.x - p0.x, TNumberMode::RelativeX);
        b.WriteNumber(p1.y - p0.y, TNumberMode::RelativeY);
        b.WriteNumber(p2.x - p1.x, TNumberMode::RelativeX);
        b.WriteNumber(p2.y - p1.y, TNumberMode::RelativeY);
        b.WriteNumber(p3.x - p2.x, TNumberMode::RelativeX);
        b.WriteNumber(p3.y - p2.y, TNumberMode::RelativeY);
        b.WriteOperator(kOpRRCurveTo);
    }
}

void TType1CharstringConverter::CurveTo(int32_t op, TCharPoint p0, TCharPoint p1, TCharPoint p2,
                                        TCharPoint p3) {
    BeginSegment(op, p0);
    WriteCurve(p0, p1, p2, p3);
    EndSegment(p3);
}

void TType1CharstringConverter::ClosePath(int32_t op) {
    if (hintsPending) HintMask(op, nullptr, int32_t(stems.size()));
    glyphBuilder.WriteOperator(kOpClosePath);
    // Leaving the open state makes the next segment begin with a forced move, even if it starts at
    // the same point.
    state = kWritten;
}

void TType1CharstringConverter::Flex(int32_t op, TCharPoint p0, TCharPoint p1, TCharPoint p2,
                                     TCharPoint p3, TCharPoint p4, TCharPoint p5, TCharPoint p6,
                                     float depth) {
    BeginSegment(op, p0);
    const bool vertical = QualifiesAsFlex(p0.x, p1.x, p2.x, p3.x, p4.x, p5.x, p6.x);
    const bool horizontal = QualifiesAsFlex(p0.y, p1.y, p2.y, p3.y, p4.y, p5.y, p6.y);
    if (!vertical && !horizontal) {
        WriteCurve(p0, p1, p2, p3);
        // The exact joint is restored between the halves, because the second curve's distances are
        // taken from p3.
        glyphBuilder.SetCurrent(p3);
        WriteCurve(p3, p4, p5, p6);
        EndSegment(p6);
        return;
    }
    font->SetUsesFlex(true);
    // The reference point lies level with the ends, in line with the joint. If both axes qualify,
    // the horizontal form is used.
    const TCharPoint reference = horizontal ? TCharPoint{p3.x, p0.y} : TCharPoint{p0.x, p3.y};
    TType1CharstringBuilder& b = glyphBuilder;
    b.WriteNumber(float(kFlexStartSubr), TNumberMode::Plain);
    b.WriteOperator(kOpCallSubr);
    // Seven points are passed, each followed by its subroutine call. The call is made even when
    // the move rounds to nothing, so the count stays at seven.
    for (const TCharPoint& point : {reference, p1, p2, p3, p4, p5, p6}) {
        b.MoveTo(point, false);
        b.WriteNumber(float(kFlexPointSubr), TNumberMode::Plain);
        b.WriteOperator(kOpCallSubr);
    }
    b.WriteNumber(depth, TNumberMode::Plain);
    // The end point is given in absolute coordinates, so both points of the builder are set from
    // it instead of being advanced.
    b.WriteNumber(p6.x, TNumberMode::AbsoluteX);
    b.WriteNumber(p6.y, TNumberMode::AbsoluteY);
    b.WriteNumber(float(kFlexEndSubr), TNumberMode::Plain);
    b.WriteOperator(kOpCallSubr);
    EndSegment(p6);
}

void TType1CharstringConverter::AddStem(float position, float size, bool horizontal) {
    // The first stem after output has begun starts a new set, and `hintsPending` keeps the stems
    // that follow from clearing it again. Before any output, stems just accumulate.
    if (state != kNothingWritten && !hintsPending) {
        stems.clear();
        hintsPending = true;
    }
    stems.push_back({position, size, horizontal});
}

void TType1CharstringConverter::HStem(int32_t, float y, float dy) {
    AddStem(y, dy, true);
}

void TType1CharstringConverter::VStem(int32_t, float x, float dx) {
    AddStem(x, dx, false);
}

void TType1CharstringConverter::HintMask(int32_t op, const uint8_t* mask, int32_t n) {
    // Counter masks are left out of the output, and a count beyond the stems collected is ignored,
    // which keeps the indexing below in range.
    if (op == kType2CntrMask || n < 0 || size_t(n) > stems.size()) return;
    std::vector<uint8_t> all;
    if (!mask) {
        // A null mask selects every stem, with one byte for each eight begun: 8 stems take 1 byte
        // and 9 take 2.
        all.assign(size_t(n > 0 ? ((n - 1) >> 3) + 1 : 0), 0xFF);
        mask = all.data();
    }
    const TCharPoint sb = SideBearingPoint();
    hintBuilder.Clear();
    for (int32_t i = 0; i < n; ++i) {
        // Bits run from the highest down, so stem 10 is tested with 0x20 in byte 1.
        if (!(mask[i / kBitsPerMaskByte] & (0x80 >> (i % kBitsPerMaskByte)))) continue;
        const TStem& stem = stems[size_t(i)];
        // Type 1 stems are measured from the side bearing point, so its coordinate is taken off.
        hintBuilder.WriteNumber(stem.position - (stem.horizontal ? sb.y : sb.x),
                                TNumberMode::Plain);
        hintBuilder.WriteNumber(stem.width, TNumberMode::Plain);
        hintBuilder.WriteOperator(stem.horizontal ? kOpHStem : kOpVStem);
    }
    std::vector<uint8_t> text = hintBuilder.Bytes();
    hintsPending = false;
    // The first set stands directly in the glyph, after the side bearing. Later sets need hint
    // replacement through a subroutine.
    if (state == kNothingWritten) {
        lastHintSet = text;
        StartGlyph(true);
        glyphBuilder.AppendBytes(text);
        return;
    }
    // A set identical to the one in effect needs no new subroutine. The comparison comes before
    // the return operator is appended, so both sides hold bare stems.
    if (text == lastHintSet) return;
    font->SetUsesHintReplacement(true);
    lastHintSet = text;
    text.push_back(uint8_t(kOpReturn));
    const int32_t k = font->AddSubr(text.data(), int32_t(text.size()));
    // A negative number means no subroutine is available, so the call is left out and the outline
    // goes on without the new hints.
    if (k < 0) return;
    glyphBuilder.WriteNumber(float(k), TNumberMode::Plain);
    glyphBuilder.WriteNumber(float(kHintReplacementSubr), TNumberMode::Plain);
    glyphBuilder.WriteOperator(kOpCallSubr);
}

} // namespace TPX
