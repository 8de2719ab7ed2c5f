/*
 * Interprets Type 1 and Type 2 charstrings and turns them into absolute outline, width and hint
 * events. A parse loop pushes numbers on one operand stack and passes each operator to its
 * format's dispatcher, which moves the current point and calls hooks such as LineTo, CurveTo and
 * Width. Subroutines and accent parts run by handing the same decoder to the access object, so
 * stack, point and phase carry over between nested programs. Phase records how far a glyph has got
 * and is compared by order, so the order of its values matters. Two derived classes use the hooks
 * to measure a glyph or to send its outline to a sink.
 */
#include "extensions/TPX/psfonts/charstring_decoder.h"

#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/minips_core.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace TPX {

using MiniPS::ThrowPS;

namespace {

constexpr int32_t kStatusMissingService = static_cast<int32_t>(0x80041018);
constexpr int32_t kStandardEncodingNumber = 1;
constexpr int32_t kFirstEncodedCode = 32;
constexpr int32_t kLastEncodedCode = 255;
// Stands in for the depth operand in the flex forms that carry none; only kFlex supplies its own.
constexpr float kDefaultFlexDepth = 50.0f;

// Type 1 operator codes; escaped operators are 32 + their second byte.
enum : int32_t {
    kHStem = 1,
    kVStem = 3,
    kVMoveTo = 4,
    kRLineTo = 5,
    kHLineTo = 6,
    kVLineTo = 7,
    kRRCurveTo = 8,
    kClosePath = 9,
    kCallSubr = 10,
    kReturn = 11,
    kEscape = 12,
    kHsbw = 13,
    kEndChar = 14,
    kClearStack = 15,
    kBlend = 16,
    kHStemHM = 18,
    kHintMask = 19,
    kCntrMask = 20,
    kRMoveTo = 21,
    kHMoveTo = 22,
    kVStemHM = 23,
    kRCurveLine = 24,
    kRLineCurve = 25,
    kVVCurveTo = 26,
    kHHCurveTo = 27,
    // Lies among the operator codes but introduces a two-byte number, so the parse loops consume
    // it before dispatch.
    kShortInt = 28,
    kCallGSubr = 29,
    kVHCurveTo = 30,
    kHVCurveTo = 31,
    kDotSection = 32,
    kVStem3 = 33,
    kHStem3 = 34,
    kAnd = 35,
    kOr = 36,
    kNot = 37,
    kSeac = 38,
    kSbw = 39,
    kReserved40 = 40,
    kAbs = 41,
    kAdd = 42,
    kSub = 43,
    kDiv = 44,
    kReserved45 = 45,
    kNeg = 46,
    kEq = 47,
    kCallOtherSubr = 48,
    kPop = 49,
    kDrop = 50,
    kPut = 52,
    kGet = 53,
    kIfElse = 54,
    kRandom = 55,
    kMul = 56,
    kSqrt = 58,
    kDup = 59,
    kExch = 60,
    kIndex = 61,
    kRoll = 62,
    kSetCurrentPoint = 65,
    kHFlex = 66,
    kFlex = 67,
    kHFlex1 = 68,
    kFlex1 = 69,
};

// Float to integer as the programs mean it (truncation), held inside the 32-bit range so
// that an absurd operand cannot make the conversion undefined.
int32_t Truncate(float v) {
    // NaN is the one value unequal to itself; it becomes 0 instead of reaching the cast.
    if (!(v == v)) return 0;
    // 2147483520 is the largest float below 2^31, so anything from there up is pinned to
    // INT32_MAX.
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Truncates toward zero and saturates: -3.7 gives -3, 40000 gives 32767 and NaN gives 0.
int16_t ToInt16(double v) {
    if (!(v == v)) return 0;
    if (v >= 32767.0) return INT16_MAX;
    if (v <= -32768.0) return INT16_MIN;
    return static_cast<int16_t>(v);
}

// Draws again while the result is zero, so callers get a value above 0 and up to about 1.
float RandomValue() {
    constexpr float kScale = 1.0f / 32767.0f;
    float v = 0;
    while (v == 0)
        v = float(std::rand() & 0x7FFF) * kScale;
    return v;
}

TCharPoint Add(TCharPoint p, float dx, float dy) {
    return {p.x + dx, p.y + dy};
}

} // namespace

TCharStringDecoder::TCharStringDecoder(TCharstringAccess* source) : access(source) {
    Reset();
}

// Returns the per-glyph state to its start. It leaves transient and inSeac alone, and
// ComposeAccented depends on that: it calls Reset twice while inSeac must stay set. Old stack
// values remain in memory but are out of reach once count is 0.
void TCharStringDecoder::Reset() {
    glyph = 0;
    count = 0;
    resultCount = 0;
    sideBearing = {};
    current = {};
    origin = {};
    depth = 0;
    phase = kPhaseFresh;
    ended = false;
    inFlex = false;
    stemCount = 0;
}

// Checks the operand count without removing anything. Callers then read their operands in place,
// and the count is dropped afterwards.
void TCharStringDecoder::Need(int32_t n) const {
    if (count < n) ThrowPS(MiniPS::kStackUnderflow);
}

// The constant true lets the parse loops assign the result to the same flag that operators use to
// stop them.
bool TCharStringDecoder::PushNumber(float value) {
    if (count >= kCharstringStackSize) ThrowPS(MiniPS::kStackOverflow);
    stack[count++] = value;
    return true;
}

// Results form a second stack, filled by CallOtherSubr and drained by the pop operator, last value
// first.
void TCharStringDecoder::PushResult(float value) {
    if (resultCount >= kCharstringStackSize) ThrowPS(MiniPS::kStackOverflow);
    results[resultCount++] = value;
}

// Runs one program until an operator returns false. Reaching the end of the bytes first is an
// invalid font, so an empty or negative length throws at once.
void TCharStringDecoder::ParseType1(const uint8_t* bytes, int32_t length) {
    const uint8_t* p = bytes;
    const uint8_t* const end = bytes + (length > 0 ? length : 0);
    for (;;) {
        if (p >= end) ThrowPS(MiniPS::kInvalidFont);
        const uint8_t v = *p++;
        bool more = true;
        if (v >= 32 && v <= 246) {
            // One-byte form: 32 gives -107, 139 gives 0 and 246 gives 107.
            more = PushNumber(float(int32_t(v) - 139));
        } else if (v >= 247 && v <= 254) {
            if (p >= end) ThrowPS(MiniPS::kInvalidFont);
            const int32_t w = *p++;
            // Two-byte form continues where the one-byte range stops: 247,0 gives 108 and 250,255
            // gives 1131, while 251,0 gives -108 and 254,255 gives -1131.
            const int32_t n = v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108;
            more = PushNumber(float(n));
        } else if (v == 255) {
            if (end - p < 4) ThrowPS(MiniPS::kInvalidFont);
            // Assembled as unsigned so that a high first byte does not shift into a sign bit. Type
            // 1 takes the result as a whole integer, unlike the 16.16 reading in ParseType2.
            const uint32_t n =
                uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            p += 4;
            more = PushNumber(float(static_cast<int32_t>(n)));
        } else if (v == kShortInt) {
            if (end - p < 2) ThrowPS(MiniPS::kInvalidFont);
            const int16_t n = static_cast<int16_t>(uint16_t(p[0]) << 8 | p[1]);
            p += 2;
            more = PushNumber(float(n));
        } else if (v == kEscape) {
            if (p >= end) ThrowPS(MiniPS::kInvalidFont);
            // Adding 32 puts escaped operators above the one-byte codes: bytes 12,12 become 44,
            // which is kDiv.
            more = Type1Operator(32 + *p++);
        } else {
            more = Type1Operator(v);
        }
        // Ends this program only. When it was a subroutine, CallSubr decides from the ended flag
        // whether the calling loop goes on.
        if (!more) return;
    }
}

// Same loop as ParseType1 except for two things: prefix 255 introduces a fixed-point number, and
// the mask operators are followed by raw data bytes that must be skipped.
void TCharStringDecoder::ParseType2(const uint8_t* bytes, int32_t length) {
    const uint8_t* p = bytes;
    const uint8_t* const end = bytes + (length > 0 ? length : 0);
    for (;;) {
        if (p >= end) ThrowPS(MiniPS::kInvalidFont);
        const uint8_t v = *p++;
        bool more = true;
        if (v >= 32 && v <= 246) {
            more = PushNumber(float(int32_t(v) - 139));
        } else if (v >= 247 && v <= 254) {
            if (p >= end) ThrowPS(MiniPS::kInvalidFont);
            const int32_t w = *p++;
            const int32_t n = v <= 250 ? (v - 247) * 256 + w + 108 : -(v - 251) * 256 - w - 108;
            more = PushNumber(float(n));
        } else if (v == 255) {
            if (end - p < 4) ThrowPS(MiniPS::kInvalidFont);
            const uint32_t n =
                uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            p += 4;
            // The 32 bits are 16.16 fixed point: 0x00018000 is 98304, and 98304 / 65536 is 1.5.
            // Dividing as double delays rounding to float until the end.
            more = PushNumber(float(double(static_cast<int32_t>(n)) / 65536.0));
        } else if (v == kShortInt) {
            if (end - p < 2) ThrowPS(MiniPS::kInvalidFont);
            const int16_t n = static_cast<int16_t>(uint16_t(p[0]) << 8 | p[1]);
            p += 2;
            more = PushNumber(float(n));
        } else if (v == kEscape) {
            if (p >= end) ThrowPS(MiniPS::kInvalidFont);
            more = Type2Operator(32 + *p++, nullptr, nullptr);
        } else if (v == kHintMask || v == kCntrMask) {
            // The operator subtracts the mask bytes it used from remaining, and p is set from what
            // is left. With 10 bytes left and a 2-byte mask, remaining becomes 8 and p moves to
            // end - 8. The clamp keeps p from moving backwards or past the end.
            int32_t remaining = int32_t(end - p);
            more = Type2Operator(v, p, &remaining);
            remaining = std::clamp(remaining, int32_t(0), int32_t(end - p));
            p = end - remaining;
        } else {
            more = Type2Operator(v, nullptr, nullptr);
        }
        if (!more) return;
    }
}

// Closes a contour only if something was drawn in it, so two moves in a row cause no ClosePath.
// The new phase also tells Type 2 path operators that a move has taken place.
void TCharStringDecoder::EndSubpath() {
    if (phase == kPhasePathOpen) ClosePath(kClosePath);
    phase = kPhaseNoPath;
}

// The current point is updated before the hook runs, so a hook that reads it sees the end of the
// line.
void TCharStringDecoder::Line(int32_t op, float dx, float dy) {
    const TCharPoint from = current;
    current = Add(current, dx, dy);
    LineTo(op, from, current);
}

// Each pair is relative to the point before it, not to the start. From (10,10), deltas 1 2 3 4 5 6
// give (11,12), (14,16) and (19,22).
void TCharStringDecoder::Curve(int32_t op, float d1, float d2, float d3, float d4, float d5,
                               float d6) {
    const TCharPoint p0 = current;
    const TCharPoint p1 = Add(p0, d1, d2);
    const TCharPoint p2 = Add(p1, d3, d4);
    const TCharPoint p3 = Add(p2, d5, d6);
    current = p3;
    CurveTo(op, p0, p1, p2, p3);
}

// Takes the index from the top of the stack and leaves the rest as operands for the subroutine.
// The index is passed on as read, with no bias added here. The depth limit stops a subroutine that
// keeps calling itself.
bool TCharStringDecoder::CallSubr(bool global) {
    if (count < 1) ThrowPS(MiniPS::kStackUnderflow);
    const int32_t index = Truncate(stack[--count]);
    if (depth >= kCharstringSubrDepth) ThrowPS(MiniPS::kInvalidFont);
    ++depth;
    if (global)
        access->RunGlobalSubr(index, this);
    else
        access->RunSubr(glyph, index, this);
    --depth;
    // An endchar inside a subroutine must stop every enclosing program, so the ended flag is
    // handed up as a stop.
    return !ended;
}

// Path and hint operators read from the bottom of the stack, and a break leads to the clearing of
// the stack at the end. Cases that return early keep the operands: arithmetic and othersubr calls
// for later operators, callsubr and return for the program on the other side of the call.
bool TCharStringDecoder::Type1Operator(int32_t op) {
    float* s = stack;
    switch (op) {
    case kHStem:
        Need(2);
        // Stem positions are relative to the side bearing point, so it is added here and the hook
        // gets absolute coordinates.
        HStem(op, sideBearing.y + s[0], s[1]);
        break;
    case kVStem:
        Need(2);
        VStem(op, sideBearing.x + s[0], s[1]);
        break;
    case kVMoveTo:
        Need(1);
        EndSubpath();
        // A move calls no hook of its own; the start of a contour shows up as the first point of
        // the next line or curve.
        current.y += s[0];
        break;
    case kRLineTo:
        Need(2);
        phase = kPhasePathOpen;
        Line(op, s[0], s[1]);
        break;
    case kHLineTo:
        Need(1);
        phase = kPhasePathOpen;
        Line(op, s[0], 0);
        break;
    case kVLineTo:
        Need(1);
        phase = kPhasePathOpen;
        Line(op, 0, s[0]);
        break;
    case kRRCurveTo:
        Need(6);
        phase = kPhasePathOpen;
        Curve(op, s[0], s[1], s[2], s[3], s[4], s[5]);
        break;
    case kClosePath:
        EndSubpath();
        break;
    case kCallSubr:
        return CallSubr(false);
    case kReturn:
        return false;
    case kHsbw:
    case kSbw: {
        const bool full = op == kSbw;
        Need(full ? 4 : 2);
        // The long form has operands sbx, sby, wx, wy and the short one sbx, wx. Origin shifts an
        // accent part to its place.
        sideBearing = Add(origin, s[0], full ? s[1] : 0);
        current = sideBearing;
        // Only the outer glyph reports metrics. The parts of an accented character run in
        // kPhaseAccentPart and stay silent, so they do not overwrite the composite's width.
        if (phase == kPhaseFresh) {
            SideBearing(op, sideBearing);
            Width(op, full ? TCharPoint{s[2], s[3]} : TCharPoint{s[1], 0});
        }
        if (phase <= kPhaseAccentPart) phase = kPhaseWidthSet;
        break;
    }
    case kEndChar:
        EndSubpath();
        ended = true;
        count = 0;
        return false;
    case kClearStack:
    case kDotSection:
        break;
    case kRMoveTo:
        Need(2);
        EndSubpath();
        current = Add(current, s[0], s[1]);
        break;
    case kHMoveTo:
        Need(1);
        EndSubpath();
        current.x += s[0];
        break;
    case kVHCurveTo:
        Need(4);
        phase = kPhasePathOpen;
        Curve(op, 0, s[0], s[1], s[2], s[3], 0);
        break;
    case kHVCurveTo:
        Need(4);
        phase = kPhasePathOpen;
        Curve(op, s[0], 0, s[1], s[2], 0, s[3]);
        break;
    case kVStem3:
        Need(6);
        VStem3(op, sideBearing.x + s[0], s[1], sideBearing.x + s[2], s[3], sideBearing.x + s[4],
               s[5]);
        break;
    case kHStem3:
        Need(6);
        HStem3(op, sideBearing.y + s[0], s[1], sideBearing.y + s[2], s[3], sideBearing.y + s[4],
               s[5]);
        break;
    case kSeac: {
        Need(5);
        // A composite must be requested before any drawing or moving, because its outline comes
        // wholly from the two parts.
        if (phase > kPhaseWidthSet) ThrowPS(MiniPS::kInvalidFont);
        const float asb = s[0], adx = s[1], ady = s[2];
        const int32_t bchar = Truncate(s[3]), achar = Truncate(s[4]);
        count = 0;
        Seac(op, asb, adx, ady, bchar, achar);
        return false;
    }
    case kCallOtherSubr:
        CallOtherSubr();
        // Skips the clearing below: CallOtherSubr has removed its own arguments, and anything
        // beneath them is still needed.
        return true;
    case kSetCurrentPoint:
        Need(2);
        // Sets the point outright and touches neither phase nor contour, so a path that is open
        // stays open.
        current = {s[0], s[1]};
        break;
    case kReserved40:
    case kReserved45:
        ThrowPS(MiniPS::kInvalidFont);
    default:
        if (Arithmetic(op)) return true;
        ThrowPS(MiniPS::kInvalidFont);
    }
    count = 0;
    return true;
}

// Handles the optional width that may precede the operands of the first stack-clearing operator.
// The caller judges from the operand count whether one is present, and gets back the index of its
// first real operand. Phase is not advanced here; the caller must do that, or a later operator
// could take a width again.
int32_t TCharStringDecoder::Type2Width(int32_t op, bool present) {
    if (phase > kPhaseAccentPart) return 0;
    // Type 2 has no side bearing operator, so the glyph starts at origin.
    sideBearing = origin;
    current = origin;
    if (phase == kPhaseFresh) {
        if (present)
            ReportNominalWidth(op, stack[0]);
        else
            ReportDefaultWidth(op);
    }
    // An accent part skips its width operand as well, although it was not reported.
    return present ? 1 : 0;
}

// Each stem is given relative to the far edge of the one before. Operands 10 20 30 5 give a stem
// at 10 of width 20, then one at 30 + 30 = 60 of width 5. The running edge restarts at 0 on each
// call. stemCount grows across calls, since it fixes the length of later masks.
void TCharStringDecoder::DeclareStems(int32_t op, int32_t first, bool horizontal) {
    float edge = 0;
    for (int32_t i = first; i + 1 < count; i += 2) {
        ++stemCount;
        if (horizontal)
            HStem(op, edge + stack[i], stack[i + 1]);
        else
            VStem(op, edge + stack[i], stack[i + 1]);
        edge += stack[i] + stack[i + 1];
    }
}

// Expands all four flex forms to six dx,dy pairs, so that one loop can build the points.
void TCharStringDecoder::Type2Flex(int32_t op) {
    const float* s = stack;
    float d[12] = {};
    float flexDepth = kDefaultFlexDepth;
    switch (op) {
    case kHFlex: {
        Need(7);
        // The fifth pair undoes the only vertical step, s[2], so the curve ends at its starting
        // height.
        const float v[12] = {s[0], 0, s[1], s[2], s[3], 0, s[4], 0, s[5], -s[2], s[6], 0};
        std::copy(v, v + 12, d);
        break;
    }
    case kFlex:
        Need(13);
        std::copy(s, s + 12, d);
        flexDepth = s[12];
        break;
    case kHFlex1: {
        Need(9);
        // The last dy is the negated sum of the other vertical steps, which also brings the end
        // back to the starting height.
        const float v[12] = {s[0], s[1], s[2], s[3], s[4], 0,
                             s[5], 0,    s[6], s[7], s[8], -(s[1] + s[3] + s[7])};
        std::copy(v, v + 12, d);
        break;
    }
    default: { // flex1
        Need(11);
        std::copy(s, s + 10, d);
        float dx = 0, dy = 0;
        for (int32_t i = 0; i < 10; i += 2) {
            dx += s[i];
            dy += s[i + 1];
        }
        // The single last operand runs along the longer axis, and the other axis returns to its
        // start. If the first five pairs sum to (50,3) and the operand is 10, the last pair is
        // (10,-3). Equal sums count as vertical.
        if (std::fabs(dy) < std::fabs(dx)) {
            d[10] = s[10];
            d[11] = -dy;
        } else {
            d[10] = -dx;
            d[11] = s[10];
        }
        break;
    }
    }
    // Drawing is valid only after a move; earlier phases mean that no contour has been started.
    if (phase < kPhaseNoPath) ThrowPS(MiniPS::kInvalidFont);
    phase = kPhasePathOpen;
    TCharPoint p[7];
    p[0] = current;
    for (int32_t i = 1; i < 7; ++i)
        p[i] = Add(p[i - 1], d[2 * i - 2], d[2 * i - 1]);
    current = p[6];
    Flex(op, p[0], p[1], p[2], p[3], p[4], p[5], p[6], flexDepth);
}

// Operands are read from the bottom, after a possible width. Here n is the count on entry and
// stays fixed while helpers run. Only the mask operators use data and remaining.
bool TCharStringDecoder::Type2Operator(int32_t op, const uint8_t* data, int32_t* remaining) {
    const float* s = stack;
    const int32_t n = count;
    auto pathOp = [this] {
        if (phase < kPhaseNoPath) ThrowPS(MiniPS::kInvalidFont);
        phase = kPhasePathOpen;
    };
    switch (op) {
    case kHStem:
    case kHStemHM:
    case kVStem:
    case kVStemHM: {
        const bool horizontal = op == kHStem || op == kHStemHM;
        // Stems come in pairs, so an odd count means a width stands first.
        const int32_t first = Type2Width(op, n % 2 == 1);
        if (n - first < 2) ThrowPS(MiniPS::kStackUnderflow);
        // Horizontal stems must precede vertical ones. Several operators of the same kind may
        // follow each other, since only a later phase is refused.
        if (phase > (horizontal ? kPhaseHStems : kPhaseVStems)) ThrowPS(MiniPS::kInvalidFont);
        phase = horizontal ? kPhaseHStems : kPhaseVStems;
        DeclareStems(op, first, horizontal);
        break;
    }
    case kHintMask:
    case kCntrMask: {
        // Operands still on the stack at a mask are vertical stems whose operator was left out.
        // They must be counted before the mask length is worked out.
        if (phase <= kPhaseAccentPart && n > 0) {
            DeclareStems(op, Type2Width(op, n % 2 == 1), false);
        } else if ((phase == kPhaseHStems || phase == kPhaseVStems) && n >= 2) {
            DeclareStems(op, 0, false);
        }
        // Taking the maximum lets a mask appear between path operators without dropping back from
        // an open contour.
        phase = std::max(phase, kPhaseHintMask);
        count = 0;
        if (stemCount == 0) ThrowPS(MiniPS::kInvalidFont);
        if (!data || !remaining) ThrowPS(MiniPS::kUnregistered);
        // One bit per stem, rounded up to whole bytes: 8 stems take 1 byte and 9 take 2.
        const int32_t bytes = (stemCount + 7) / 8;
        if (*remaining < bytes) ThrowPS(MiniPS::kInvalidFont);
        HintMask(op, data, stemCount);
        *remaining -= bytes;
        return true;
    }
    case kVMoveTo:
    case kHMoveTo: {
        // One operand is the move itself, so a second one means a width comes first. EndSubpath
        // then moves the phase past the point where a width is accepted.
        const int32_t first = Type2Width(op, n > 1);
        if (n - first < 1) ThrowPS(MiniPS::kStackUnderflow);
        EndSubpath();
        if (op == kVMoveTo)
            current.y += s[first];
        else
            current.x += s[first];
        break;
    }
    case kRMoveTo: {
        const int32_t first = Type2Width(op, n > 2);
        if (n - first < 2) ThrowPS(MiniPS::kStackUnderflow);
        EndSubpath();
        current = Add(current, s[first], s[first + 1]);
        break;
    }
    case kRLineTo:
        Need(2);
        pathOp();
        for (int32_t i = 0; i + 1 < n; i += 2)
            Line(op, s[i], s[i + 1]);
        break;
    case kHLineTo:
    case kVLineTo: {
        Need(1);
        pathOp();
        bool horizontal = op == kHLineTo;
        // Directions alternate with each operand, starting with the axis the operator names.
        for (int32_t i = 0; i < n; ++i, horizontal = !horizontal) {
            if (horizontal)
                Line(op, s[i], 0);
            else
                Line(op, 0, s[i]);
        }
        break;
    }
    case kRRCurveTo:
        Need(6);
        pathOp();
        for (int32_t i = 0; i + 5 < n; i += 6)
            Curve(op, s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
        break;
    case kRCurveLine: {
        Need(8);
        pathOp();
        int32_t i = 0;
        // Loops while a curve and the closing line both still fit. With 14 operands, curves start
        // at 0 and 6 and the line uses 12 and 13.
        for (; n - i >= 8; i += 6)
            Curve(op, s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
        Line(op, s[i], s[i + 1]);
        break;
    }
    case kRLineCurve: {
        Need(8);
        pathOp();
        int32_t i = 0;
        // Stops when exactly the curve's six operands are left. With 10 operands, lines start at 0
        // and 2 and the curve at 4.
        for (; n - i >= 8; i += 2)
            Line(op, s[i], s[i + 1]);
        Curve(op, s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
        break;
    }
    case kVVCurveTo:
    case kHHCurveTo: {
        Need(4);
        pathOp();
        const bool vertical = op == kVVCurveTo;
        int32_t i = 0;
        // An odd count puts one cross-axis delta in front, for the first curve only. For
        // kHHCurveTo that is dy, hence s[1] is passed before s[0].
        if (n % 2 == 1) {
            if (n < 5) ThrowPS(MiniPS::kStackUnderflow);
            if (vertical)
                Curve(op, s[0], s[1], s[2], s[3], 0, s[4]);
            else
                Curve(op, s[1], s[0], s[2], s[3], s[4], 0);
            i = 5;
        }
        for (; i + 3 < n; i += 4) {
            if (vertical)
                Curve(op, 0, s[i], s[i + 1], s[i + 2], 0, s[i + 3]);
            else
                Curve(op, s[i], 0, s[i + 1], s[i + 2], s[i + 3], 0);
        }
        break;
    }
    case kVHCurveTo:
    case kHVCurveTo: {
        Need(4);
        pathOp();
        bool vertical = op == kVHCurveTo;
        for (int32_t i = 0; n - i >= 4; vertical = !vertical) {
            // Curves alternate between vertical and horizontal starts and normally end along the
            // other axis. Five remaining operands mean the last curve has an extra delta that lets
            // it end at a slant: 9 operands split into 4 and 5.
            const bool lastOne = n - i == 5;
            const float tail = lastOne ? s[i + 4] : 0;
            if (vertical)
                Curve(op, 0, s[i], s[i + 1], s[i + 2], s[i + 3], tail);
            else
                Curve(op, s[i], 0, s[i + 1], s[i + 2], tail, s[i + 3]);
            i += lastOne ? 5 : 4;
        }
        break;
    }
    case kCallSubr:
        return CallSubr(false);
    case kCallGSubr:
        return CallSubr(true);
    case kReturn:
        return false;
    case kEndChar: {
        // Zero or four operands carry no width; one or five do, with the width first.
        const int32_t first = Type2Width(op, n != 0 && n != 4);
        // Four operands request an accented composite. The test works because Type2Width leaves
        // the phase as it was, so a fresh glyph still counts as fresh. An accent part is in
        // another phase and ignores these operands.
        if (n - first >= 4 && phase == kPhaseFresh) {
            const float adx = s[first], ady = s[first + 1];
            const int32_t bchar = Truncate(s[first + 2]), achar = Truncate(s[first + 3]);
            count = 0;
            Seac(op, 0, adx, ady, bchar, achar);
        }
        EndSubpath();
        ended = true;
        count = 0;
        return false;
    }
    case kDotSection:
        break;
    case kHFlex:
    case kFlex:
    case kHFlex1:
    case kFlex1:
        Type2Flex(op);
        break;
    case kReserved40:
    case kReserved45:
        ThrowPS(MiniPS::kInvalidFont);
    default:
        if (Arithmetic(op)) return true;
        ThrowPS(MiniPS::kInvalidFont);
    }
    count = 0;
    return true;
}

// Operators shared by both formats. They work at the top of the stack and leave what is below for
// the next operator. A false return means the code is not known here, which both callers treat as
// an invalid font.
bool TCharStringDecoder::Arithmetic(int32_t op) {
    float* s = stack;
    auto top = [this](int32_t fromTop) -> float& { return stack[count - 1 - fromTop]; };
    switch (op) {
    case kBlend: {
        Need(1);
        const int32_t n = Truncate(s[--count]);
        if (!access->IsMultipleMaster()) ThrowPS(MiniPS::kInvalidFont);
        const int32_t k = access->MasterCount();
        if (n < 0 || k < 1) ThrowPS(MiniPS::kRangeCheck);
        // Computed in 64 bits so that a huge n cannot wrap and pass the check; after it, n * k
        // fits in 32 bits.
        if (int64_t(n) * k > count) ThrowPS(MiniPS::kStackUnderflow);
        const int32_t base = count - n * k;
        for (int32_t i = 0; i < n; ++i) {
            float v = s[base + i];
            // The n first-master values come first, then k - 1 deltas for each. With n = 2 and k =
            // 3, value 0 uses the deltas at base + 2 and + 3, value 1 those at + 4 and + 5. Weight
            // 0 is not used, because the deltas are relative to the first master.
            for (int32_t j = 1; j < k; ++j)
                v += access->WeightAt(j) * s[base + n + i * (k - 1) + (j - 1)];
            s[base + i] = v;
        }
        count = base + n;
        return true;
    }
    case kAnd:
    case kOr:
    case kAdd:
    case kSub:
    case kDiv:
    case kEq:
    case kMul:
    case kExch: {
        Need(2);
        const float a = top(1), b = top(0);
        if (op == kExch) {
            top(1) = b;
            top(0) = a;
            return true;
        }
        float r = 0;
        switch (op) {
        case kAnd:
            r = (a != 0 && b != 0) ? 1.0f : 0.0f;
            break;
        case kOr:
            r = (a != 0 || b != 0) ? 1.0f : 0.0f;
            break;
        case kAdd:
            r = a + b;
            break;
        case kSub:
            r = a - b;
            break;
        case kDiv:
            r = a / b;
            break;
        case kEq:
            r = a == b ? 1.0f : 0.0f;
            break;
        default:
            r = a * b;
            break;
        }
        --count;
        top(0) = r;
        return true;
    }
    case kNot:
    case kAbs:
    case kNeg:
    case kSqrt: {
        Need(1);
        float& a = top(0);
        if (op == kNot)
            a = a == 0 ? 1.0f : 0.0f;
        else if (op == kAbs)
            a = std::fabs(a);
        else if (op == kNeg)
            a = -a;
        else {
            if (a < 0) ThrowPS(MiniPS::kUndefinedResult);
            a = std::sqrt(a);
        }
        return true;
    }
    case kPop:
        if (resultCount < 1) ThrowPS(MiniPS::kStackUnderflow);
        if (count >= kCharstringStackSize) ThrowPS(MiniPS::kStackOverflow);
        s[count++] = results[--resultCount];
        return true;
    case kDrop:
        Need(1);
        --count;
        return true;
    case kIfElse: {
        Need(4);
        // All four are copied before count drops, as the result overwrites the lowest slot.
        // Operands 10 20 1 2 leave 10, because 1 <= 2.
        const float s1 = top(3), s2 = top(2), c1 = top(1), c2 = top(0);
        count -= 3;
        top(0) = c1 <= c2 ? s1 : s2;
        return true;
    }
    case kRandom:
        if (count >= kCharstringStackSize) ThrowPS(MiniPS::kStackOverflow);
        s[count++] = RandomValue();
        return true;
    case kDup:
        Need(1);
        if (count >= kCharstringStackSize) ThrowPS(MiniPS::kStackOverflow);
        s[count] = s[count - 1];
        ++count;
        return true;
    case kIndex: {
        Need(1);
        const int32_t i = Truncate(top(0));
        if (i < 0) ThrowPS(MiniPS::kRangeCheck);
        if (i > count - 2) ThrowPS(MiniPS::kStackUnderflow);
        // Index 0 means the element just below the index operand. For 7 8 9 1, count is 4 and s[1]
        // is fetched, leaving 7 8 9 8.
        top(0) = s[count - 2 - i];
        return true;
    }
    case kRoll: {
        Need(2);
        const int32_t n = Truncate(top(1));
        int32_t j = Truncate(top(0));
        if (n < 1) ThrowPS(MiniPS::kRangeCheck);
        count -= 2;
        if (n > count) ThrowPS(MiniPS::kStackUnderflow);
        // Brings j into 0 to n - 1, so negative and oversized rolls work. Rolling 1 2 3 by 1 gives
        // 3 1 2; rolling by -1 becomes 2 and gives 2 3 1.
        j %= n;
        if (j < 0) j += n;
        float* first = s + count - n;
        std::rotate(first, first + (n - j), first + n);
        return true;
    }
    case kPut: {
        Need(2);
        const int32_t index = Truncate(top(0));
        if (index < 0 || index >= kCharstringTransientSize) ThrowPS(MiniPS::kInvalidFont);
        // The index is on top with the value beneath it.
        transient[index] = top(1);
        count -= 2;
        return true;
    }
    case kGet: {
        Need(1);
        const int32_t index = Truncate(top(0));
        if (index < 0 || index >= kCharstringTransientSize) ThrowPS(MiniPS::kInvalidFont);
        top(0) = transient[index];
        return true;
    }
    default:
        return false;
    }
}

// The subroutine number is on top, the argument count below it and the arguments below that.
// Nothing is executed as PostScript: known numbers are imitated here, and their output waits in
// results for pop operators.
void TCharStringDecoder::CallOtherSubr() {
    Need(2);
    const int32_t number = Truncate(stack[--count]);
    const int32_t n = Truncate(stack[--count]);
    if (n < 0) ThrowPS(MiniPS::kInvalidFont);
    if (count < n) ThrowPS(MiniPS::kStackUnderflow);
    const float* args = stack + count - n;
    const bool mm = access->IsMultipleMaster();
    // Replaces earlier results with the arguments, pushed in reverse so that pops restore their
    // order: a b c is stored as c b a and popped as a, b, c.
    auto passThrough = [&] {
        resultCount = 0;
        for (int32_t i = n - 1; i >= 0; --i)
            PushResult(args[i]);
    };
    auto require = [&](int32_t wanted) {
        if (n != wanted) ThrowPS(MiniPS::kInvalidFont);
    };
    auto transientIndex = [](float v) {
        const int32_t i = Truncate(v);
        if (i < 0 || i >= kCharstringTransientSize) ThrowPS(MiniPS::kInvalidFont);
        return i;
    };
    switch (number) {
    case 0:
        if (n != 3) {
            passThrough();
            break;
        }
        // A complete flex has eight recorded points, or 16 numbers: the start from number 1 and
        // one for each of seven calls to number 2.
        if (!inFlex || resultCount != 16) ThrowPS(MiniPS::kInvalidFont);
        {
            phase = kPhasePathOpen;
            TCharPoint p[8];
            for (int32_t i = 0; i < 8; ++i)
                p[i] = {results[2 * i], results[2 * i + 1]};
            const float flexDepth = args[0], x = args[1], y = args[2];
            // Point 1 is the flex reference point, which is not on either curve, so it is left
            // out.
            Flex(kCallOtherSubr, p[0], p[2], p[3], p[4], p[5], p[6], p[7], flexDepth);
            // The recorded points are dropped, then y is pushed before x. Two pops put x and then
            // y on the stack, the order kSetCurrentPoint reads.
            resultCount = 0;
            PushResult(y);
            PushResult(x);
            inFlex = false;
        }
        break;
    case 1:
        if (n != 0) {
            passThrough();
            break;
        }
        if (inFlex) ThrowPS(MiniPS::kInvalidFont);
        resultCount = 0;
        PushResult(current.x);
        PushResult(current.y);
        inFlex = true;
        // The moves inside a flex only mark points. With this phase EndSubpath does not close the
        // contour they interrupt; number 0 sets the phase back to open.
        phase = kPhaseNoPath;
        break;
    case 2:
        if (n != 0) {
            passThrough();
            break;
        }
        if (!inFlex) ThrowPS(MiniPS::kInvalidFont);
        // Tested for both coordinates at once, so a point is never half recorded.
        if (resultCount + 2 > kCharstringStackSize) ThrowPS(MiniPS::kStackOverflow);
        PushResult(current.x);
        PushResult(current.y);
        break;
    case 14:
    case 15:
    case 16:
    case 17:
    case 18: {
        if (!mm) {
            passThrough();
            break;
        }
        // Indexed by number - 14: these five calls return 1, 2, 3, 4 and 6 blended values.
        static constexpr int32_t kResults[] = {1, 2, 3, 4, 6};
        const int32_t r = kResults[number - 14];
        const int32_t k = access->MasterCount();
        // The argument count must fit exactly. Number 15 with two masters needs 4 arguments: two
        // base values, then one delta for each.
        if (k < 1 || int64_t(r) * k != n) ThrowPS(MiniPS::kInvalidFont);
        if (resultCount + r > kCharstringStackSize) ThrowPS(MiniPS::kStackOverflow);
        float blended[6] = {};
        for (int32_t i = 0; i < r; ++i) {
            float v = args[i];
            for (int32_t j = 1; j < k; ++j)
                v += access->WeightAt(j) * args[r + i * (k - 1) + (j - 1)];
            blended[i] = v;
        }
        // Reversed so that the first value is popped first.
        for (int32_t i = r - 1; i >= 0; --i)
            PushResult(blended[i]);
        break;
    }
    case 19: {
        if (!mm || n != 1) {
            passThrough();
            break;
        }
        const int32_t k = access->MasterCount();
        const int32_t i = Truncate(args[0]);
        // Compared against the size minus k, since i + k could overflow for a large i.
        if (i < 0 || k < 0 || i > kCharstringTransientSize - k) ThrowPS(MiniPS::kInvalidFont);
        for (int32_t j = 0; j < k; ++j)
            transient[i + j] = access->WeightAt(j);
        break;
    }
    case 20:
    case 21:
    case 22:
    case 23: {
        require(2);
        const float a = args[0], b = args[1];
        const float r = number == 20 ? a + b : number == 21 ? a - b : number == 22 ? a * b : a / b;
        PushResult(r);
        break;
    }
    case 24:
        require(2);
        // Here the value comes first and the index second.
        transient[transientIndex(args[1])] = args[0];
        break;
    case 25:
        require(1);
        PushResult(transient[transientIndex(args[0])]);
        break;
    case 27:
        require(4);
        PushResult(args[2] <= args[3] ? args[0] : args[1]);
        break;
    case 28:
        PushResult(RandomValue());
        break;
    default: // 3 (hint replacement) and every unknown number
        // For number 3 this returns the subroutine number it was given, so a following pop and
        // callsubr run that subroutine with its hints.
        passThrough();
        break;
    }
    // Done last because args points into the stack and the cases above read from it in place.
    count -= n;
}

// Does nothing by default, like the other empty hooks, so a derived class replaces only the events
// it needs.
void TCharStringDecoder::SideBearing(int32_t, TCharPoint) {}
void TCharStringDecoder::Width(int32_t, TCharPoint) {}

void TCharStringDecoder::ReportDefaultWidth(int32_t op) {
    Width(op, {access->DefaultWidthX(glyph), 0});
}

// The operand is a difference from the nominal width: nominal 500 with operand -20 reports 480.
void TCharStringDecoder::ReportNominalWidth(int32_t op, float w) {
    Width(op, {access->NominalWidthX(glyph) + w, 0});
}

void TCharStringDecoder::Seac(int32_t, float asb, float adx, float ady, int32_t bchar,
                              int32_t achar) {
    uint16_t base = 0, accent = 0;
    AccentParts(bchar, achar, &base, &accent);
    ComposeAccented(asb, adx, ady, base, accent);
}

// Maps each code to a glyph name through the standard encoding, then to a glyph index in this
// font, because the font's own encoding may differ. Codes outside 32 to 255 raise a range check.
void TCharStringDecoder::AccentParts(int32_t bchar, int32_t achar, uint16_t* base,
                                     uint16_t* accent) {
    if (bchar < kFirstEncodedCode || bchar > kLastEncodedCode || achar < kFirstEncodedCode ||
        achar > kLastEncodedCode)
        ThrowPS(MiniPS::kRangeCheck);
    TGlyphNameRegistry* registry = XPSStandardEncoding::Instance();
    if (!registry) ThrowError(kStatusMissingService);
    TempRef<IPS1ByteEncoding> encoding(static_cast<IPS1ByteEncoding*>(
        registry->GetStandardEncoding(kStandardEncodingNumber, IID_IPS1ByteEncoding)));
    if (!encoding) ThrowError(kStatusMissingService);
    *base = access->GlyphIndexForName(encoding->GetGlyphName(bchar));
    *accent = access->GlyphIndexForName(encoding->GetGlyphName(achar));
}

// Runs the accent and then the base through this same decoder, so both outlines reach the same
// hooks. Reset wipes the outer glyph's state, hence the local copies.
void TCharStringDecoder::ComposeAccented(float asb, float adx, float ady, uint16_t base,
                                         uint16_t accent) {
    // An accent part that composes again could name itself and never end.
    if (inSeac) ThrowPS(MiniPS::kInvalidFont);
    const uint16_t savedGlyph = glyph;
    const TCharPoint savedSb = sideBearing;
    const TCharPoint savedOrigin = origin;
    const int32_t savedDepth = depth;
    inSeac = true;
    try {
        Reset();
        // Subtracting asb cancels the side bearing the accent adds itself. With side bearing 50,
        // asb 30 and adx 200, origin.x is 220, and the accent's own 30 puts it at 250, which is 50
        // + 200.
        origin = {adx + savedSb.x - asb, ady + savedSb.y};
        phase = kPhaseAccentPart;
        access->RunCharstring(accent, this);
        // Clears what the accent left behind. Its ended flag in particular would make the base
        // stop after its first subroutine call.
        Reset();
        origin = savedOrigin;
        phase = kPhaseAccentPart;
        access->RunCharstring(base, this);
    } catch (...) {
        // Reset does not clear this flag, so without this step the decoder would refuse later
        // composites after one failure.
        inSeac = false;
        throw;
    }
    inSeac = false;
    // Depth must be restored because an enclosing CallSubr may still decrement it. The ended flag
    // stays as the base part left it.
    sideBearing = savedSb;
    glyph = savedGlyph;
    depth = savedDepth;
}

// Passes a line on as a cubic with its control points on the ends, so a class that handles only
// CurveTo still receives lines.
void TCharStringDecoder::LineTo(int32_t op, TCharPoint from, TCharPoint to) {
    CurveTo(op, from, from, to, to);
}

void TCharStringDecoder::CurveTo(int32_t, TCharPoint, TCharPoint, TCharPoint, TCharPoint) {}
void TCharStringDecoder::ClosePath(int32_t) {}

// The default ignores the flex depth and draws two curves that meet at p3.
void TCharStringDecoder::Flex(int32_t op, TCharPoint p0, TCharPoint p1, TCharPoint p2,
                              TCharPoint p3, TCharPoint p4, TCharPoint p5, TCharPoint p6, float) {
    CurveTo(op, p0, p1, p2, p3);
    CurveTo(op, p3, p4, p5, p6);
}

void TCharStringDecoder::HStem(int32_t, float, float) {}
void TCharStringDecoder::VStem(int32_t, float, float) {}

void TCharStringDecoder::HStem3(int32_t op, float y0, float dy0, float y1, float dy1, float y2,
                                float dy2) {
    HStem(op, y0, dy0);
    HStem(op, y1, dy1);
    HStem(op, y2, dy2);
}

void TCharStringDecoder::VStem3(int32_t op, float x0, float dx0, float x1, float dx1, float x2,
                                float dx2) {
    VStem(op, x0, dx0);
    VStem(op, x1, dx1);
    VStem(op, x2, dx2);
}

void TCharStringDecoder::HintMask(int32_t, const uint8_t*, int32_t) {}

TCharStringMetricCollector::TCharStringMetricCollector(TCharstringAccess* source)
    : TCharStringDecoder(source) {}

void TCharStringMetricCollector::Width(int32_t, TCharPoint width) {
    advance = width.x;
}

// Grows the box by one point. Moves alone never get here, so a glyph without segments leaves the
// box at its initial state.
void TCharStringMetricCollector::Extend(TCharPoint p) {
    xMin = std::min(xMin, p.x);
    yMin = std::min(yMin, p.y);
    xMax = std::max(xMax, p.x);
    yMax = std::max(yMax, p.y);
}

void TCharStringMetricCollector::LineTo(int32_t, TCharPoint from, TCharPoint to) {
    Extend(from);
    Extend(to);
}

// Control points are included, so the box encloses the curve but can be larger than its true
// extent.
void TCharStringMetricCollector::CurveTo(int32_t, TCharPoint p0, TCharPoint p1, TCharPoint p2,
                                         TCharPoint p3) {
    Extend(p0);
    Extend(p1);
    Extend(p2);
    Extend(p3);
}

// Each output may be null and is then skipped. Bounds are in the order xMin, yMin, xMax, yMax and
// rounded outward: -0.5 to 10.2 becomes -1 to 11. Width and side bearing are truncated instead.
void TCharStringMetricCollector::GetMetrics(int16_t* width, int16_t* lsb, int16_t bounds[4]) const {
    if (width) *width = ToInt16(advance);
    if (lsb) *lsb = ToInt16(sideBearing.x);
    if (!bounds) return;
    double x0 = std::floor(double(xMin)), x1 = std::ceil(double(xMax));
    double y0 = std::floor(double(yMin)), y1 = std::ceil(double(yMax));
    // A minimum above the maximum means nothing was drawn; the result is an empty box at the side
    // bearing and height 0.
    if (xMin > xMax) x0 = x1 = sideBearing.x;
    if (yMin > yMax) y0 = y1 = 0;
    bounds[0] = ToInt16(x0);
    bounds[1] = ToInt16(y0);
    bounds[2] = ToInt16(x1);
    bounds[3] = ToInt16(y1);
}

TCharStringGlyphDataAccess::TCharStringGlyphDataAccess(TCharstringAccess* source,
                                                       IGlyphOutlineSink* sink)
    : TCharStringDecoder(source), receiver(sink) {}

// The decoder reports no moves, so a gap between the last end point and the next start is what
// triggers one. Exact comparison works within a contour, because each segment starts from the
// stored end of the one before.
void TCharStringGlyphDataAccess::MoveIfNeeded(TCharPoint start) {
    if (start.x != last.x || start.y != last.y) receiver->MoveTo(start.x, start.y);
}

void TCharStringGlyphDataAccess::LineTo(int32_t, TCharPoint from, TCharPoint to) {
    MoveIfNeeded(from);
    receiver->LineTo(to.x, to.y);
    last = to;
}

void TCharStringGlyphDataAccess::CurveTo(int32_t, TCharPoint p0, TCharPoint p1, TCharPoint p2,
                                         TCharPoint p3) {
    MoveIfNeeded(p0);
    receiver->CubicTo(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
    last = p3;
}

void TCharStringGlyphDataAccess::ClosePath(int32_t) {
    receiver->ClosePath();
}

// Reports the PostScript error under one common status, with its numeric code as text.
void ThrowCharstringFailure(const MiniPS::PSException& failure) {
    ThrowErrorNaming(kStatusCharstringFailed, std::to_string(failure.Code()).c_str());
}

// Converts PSException only; other exceptions reach the caller unchanged.
void RunCharstringReporting(TCharstringAccess* source, uint16_t glyph,
                            TCharStringDecoder* decoder) {
    try {
        source->RunCharstring(glyph, decoder);
    } catch (const MiniPS::PSException& failure) {
        ThrowCharstringFailure(failure);
    }
}

} // namespace TPX
