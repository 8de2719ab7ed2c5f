// The interpreter of Type 1 and Type 2 glyph programs (charstrings). It keeps the machine
// state (operand and result stacks, current point, hint phase, subroutine depth) and reports
// what a program does through virtual hooks; the metric collector and the outline access below
// turn those reports into widths, bounds and outlines.
//
// Charstrings are outside data: every stack, subroutine nesting and accent composition is
// bounded, and each failure throws MiniPS::PSException with a PostScript error code.
#pragma once

#include <cstdint>

namespace MiniPS {
class PSException;
}

namespace TPX {

class IGlyphOutlineSink;
class TCharStringDecoder;

constexpr int32_t kCharstringStackSize = 48;
constexpr int32_t kCharstringTransientSize = 32;
constexpr int32_t kCharstringSubrDepth = 10;
// A charstring that fails, as the owners of a decoder report it (the text is the code).
constexpr int32_t kStatusCharstringFailed = static_cast<int32_t>(0x8313A038);

// Where a decoder reads charstrings, subroutines, widths and multiple-master weights from.
class TCharstringAccess {
public:
    // Sets the decoder's glyph and decodes that glyph's charstring with it.
    virtual void RunCharstring(uint16_t glyph, TCharStringDecoder* decoder) = 0;
    // Decodes local subroutine `index` (a Type 2 source applies its bias).
    virtual void RunSubr(uint16_t glyph, int32_t index, TCharStringDecoder* decoder) = 0;
    // The glyph whose name is the glyph-name atom.
    virtual uint16_t GlyphIndexForName(uint32_t nameId) = 0;
    virtual void RunGlobalSubr(int32_t index, TCharStringDecoder* decoder) = 0;
    virtual float DefaultWidthX(uint16_t glyph) = 0;
    virtual float NominalWidthX(uint16_t glyph) = 0;
    virtual bool IsMultipleMaster() = 0;
    virtual int32_t MasterCount() = 0;
    virtual float WeightAt(int32_t i) = 0;

protected:
    ~TCharstringAccess() = default;
};

struct TCharPoint {
    float x = 0;
    float y = 0;
    bool operator==(const TCharPoint&) const = default;
};

// Hint phases of a glyph.
constexpr int32_t kPhaseFresh = 0;
constexpr int32_t kPhaseAccentPart = 1;
constexpr int32_t kPhaseWidthSet = 2;
constexpr int32_t kPhaseHStems = 3;
constexpr int32_t kPhaseVStems = 4;
constexpr int32_t kPhaseHintMask = 5;
constexpr int32_t kPhaseNoPath = 6;
constexpr int32_t kPhasePathOpen = 7;

class TCharStringDecoder {
public:
    explicit TCharStringDecoder(TCharstringAccess* access);
    TCharStringDecoder(const TCharStringDecoder&) = delete;
    TCharStringDecoder& operator=(const TCharStringDecoder&) = delete;
    virtual ~TCharStringDecoder() = default;

    // False stops the current charstring or subroutine.
    virtual bool Type1Operator(int32_t op);
    // `data` and `remaining` (bytes left after the operator) only for hintmask and cntrmask.
    virtual bool Type2Operator(int32_t op, const uint8_t* data, int32_t* remaining);
    // Throws 17 when the stack is full.
    virtual bool PushNumber(float value);
    virtual void SideBearing(int32_t op, TCharPoint sb);
    virtual void Width(int32_t op, TCharPoint width);
    virtual void ReportDefaultWidth(int32_t op);
    virtual void ReportNominalWidth(int32_t op, float w);
    virtual void Seac(int32_t op, float asb, float adx, float ady, int32_t bchar, int32_t achar);
    virtual void LineTo(int32_t op, TCharPoint from, TCharPoint to);
    virtual void CurveTo(int32_t op, TCharPoint p0, TCharPoint p1, TCharPoint p2, TCharPoint p3);
    virtual void ClosePath(int32_t op);
    virtual void Flex(int32_t op, TCharPoint p0, TCharPoint p1, TCharPoint p2, TCharPoint p3,
                      TCharPoint p4, TCharPoint p5, TCharPoint p6, float depth);
    virtual void HStem(int32_t op, float y, float dy);
    virtual void VStem(int32_t op, float x, float dx);
    virtual void HStem3(int32_t op, float y0, float dy0, float y1, float dy1, float y2, float dy2);
    virtual void VStem3(int32_t op, float x0, float dx0, float x1, float dx1, float x2, float dx2);
    virtual void HintMask(int32_t op, const uint8_t* mask, int32_t stemCount);

    void Reset();
    // Decode one charstring or subroutine body; running out of bytes throws 11.
    void ParseType1(const uint8_t* bytes, int32_t length);
    void ParseType2(const uint8_t* bytes, int32_t length);

    void SetGlyph(uint16_t g) { glyph = g; }
    uint16_t Glyph() const { return glyph; }
    TCharPoint CurrentPoint() const { return current; }
    TCharPoint SideBearingPoint() const { return sideBearing; }
    int32_t Phase() const { return phase; }
    int32_t OperandCount() const { return count; }
    float OperandAt(int32_t i) const { return stack[i]; }
    bool Ended() const { return ended; }

protected:
    TCharstringAccess* access;
    uint16_t glyph = 0;
    float stack[kCharstringStackSize] = {};
    int32_t count = 0;
    float results[kCharstringStackSize] = {};
    int32_t resultCount = 0;
    float transient[kCharstringTransientSize] = {};
    TCharPoint sideBearing;
    TCharPoint current;
    TCharPoint origin;
    int32_t depth = 0;
    int32_t phase = kPhaseFresh;
    bool ended = false;
    bool inFlex = false;
    int32_t stemCount = 0;
    // Set while an accented character's parts are decoded: a part may not compose again.
    bool inSeac = false;

    // The glyphs of an accented character's parts: the glyphs of the source named as the
    // standard encoding names the codes (a code outside 32 to 255 throws 16).
    void AccentParts(int32_t bchar, int32_t achar, uint16_t* base, uint16_t* accent);
    // Decodes the accent, moved by (adx, ady) less the accent's side bearing asb, then the
    // base, and puts the glyph and side bearing back; what Seac does once the codes are found.
    void ComposeAccented(float asb, float adx, float ady, uint16_t base, uint16_t accent);

private:
    void Need(int32_t n) const;
    void EndSubpath();
    void Line(int32_t op, float dx, float dy);
    void Curve(int32_t op, float d1, float d2, float d3, float d4, float d5, float d6);
    bool CallSubr(bool global);
    bool Arithmetic(int32_t op);
    void CallOtherSubr();
    void PushResult(float value);
    int32_t Type2Width(int32_t op, bool present);
    void DeclareStems(int32_t op, int32_t first, bool horizontal);
    void Type2Flex(int32_t op);
};

// The advance width and the bounds of every outline point (control points included).
class TCharStringMetricCollector : public TCharStringDecoder {
public:
    explicit TCharStringMetricCollector(TCharstringAccess* access);

    void Width(int32_t op, TCharPoint width) override;
    void LineTo(int32_t op, TCharPoint from, TCharPoint to) override;
    void CurveTo(int32_t op, TCharPoint p0, TCharPoint p1, TCharPoint p2, TCharPoint p3) override;

    // Each output optional. Bounds x0, y0, x1, y1; a glyph that drew nothing has the side
    // bearing for both x bounds and 0 for both y bounds.
    void GetMetrics(int16_t* width, int16_t* lsb, int16_t bounds[4]) const;

private:
    void Extend(TCharPoint p);

    float advance = 0;
    float xMin = 2147483648.0f;
    float yMin = 2147483648.0f;
    float xMax = -2147483648.0f;
    float yMax = -2147483648.0f;
};

// Sends a decoded outline to an outline receiver: a move before every segment that does not
// start where the last one ended.
class TCharStringGlyphDataAccess : public TCharStringDecoder {
public:
    TCharStringGlyphDataAccess(TCharstringAccess* access, IGlyphOutlineSink* receiver);

    void LineTo(int32_t op, TCharPoint from, TCharPoint to) override;
    void CurveTo(int32_t op, TCharPoint p0, TCharPoint p1, TCharPoint p2, TCharPoint p3) override;
    void ClosePath(int32_t op) override;

private:
    void MoveIfNeeded(TCharPoint start);

    IGlyphOutlineSink* receiver;
    TCharPoint last;
};

// Runs the glyph's charstring through the decoder; a PSException becomes the error 0x8313A038
// whose text is the code in decimal.
void RunCharstringReporting(TCharstringAccess* access, uint16_t glyph, TCharStringDecoder* decoder);
[[noreturn]] void ThrowCharstringFailure(const MiniPS::PSException& failure);

} // namespace TPX
