// The Type 1 and Type 2 charstring decoder over charstrings made here.
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/minips_core.h"
#include "extensions/TPX/psfonts/charstring_decoder.h"
#include "extensions/tests/TPX/psfonts/charstring_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace TPX;
using namespace CharstringBytes;

namespace {

// Records the hooks the tests look at.
class TRecordingDecoder final : public TCharStringDecoder {
public:
    using TCharStringDecoder::TCharStringDecoder;
    void Seac(int32_t, float asb, float adx, float ady, int32_t b, int32_t a) override {
        std::ostringstream s;
        s << asb << ' ' << adx << ' ' << ady << ' ' << b << ' ' << a;
        seacs.push_back(s.str());
    }
    void Flex(int32_t op, TCharPoint p0, TCharPoint p1, TCharPoint, TCharPoint, TCharPoint,
              TCharPoint, TCharPoint p6, float depth) override {
        ++flexes;
        flexOp = op;
        flexStart = p0;
        flexFirst = p1;
        flexEnd = p6;
        flexDepth = depth;
    }
    void Width(int32_t, TCharPoint w) override { widths.push_back(w.x); }
    std::vector<std::string> seacs;
    std::vector<float> widths;
    int flexes = 0;
    int32_t flexOp = 0;
    TCharPoint flexStart, flexFirst, flexEnd;
    float flexDepth = 0;
};

class CharstringDecoderTest : public KernelTest {};

TEST_F(CharstringDecoderTest, ProgramsWithoutAStopOrCutNumbersAreInvalid) {
    for (bool type2 : {false, true}) {
        for (const TBytes& bytes :
             {Cat({N(1), N(2)}), TBytes{255, 0, 1}, TBytes{28, 1}, TBytes{247}, TBytes{12}}) {
            TTestAccess access(type2);
            access.glyphs[0] = bytes;
            TRecordingDecoder decoder(&access);
            EXPECT_EQ(PSCodeOf([&] { access.RunCharstring(0, &decoder); }), MiniPS::kInvalidFont)
                << type2 << ' ' << bytes.size();
        }
    }
}

TEST_F(CharstringDecoderTest, TheFortyNinthOperandOverflows) {
    TTestAccess access(false);
    access.glyphs[0] = TBytes(60, 139);
    TRecordingDecoder decoder(&access);
    EXPECT_EQ(PSCodeOf([&] { access.RunCharstring(0, &decoder); }), MiniPS::kStackOverflow);
    EXPECT_EQ(decoder.OperandCount(), kCharstringStackSize);
}

TEST_F(CharstringDecoderTest, SubroutinesNestTenDeepAndEndcharInsideEndsTheGlyph) {
    for (int nested : {10, 11}) {
        TTestAccess access(false);
        for (int i = 0; i < nested - 1; ++i)
            access.subrs[i] = Cat({N(i + 1), Op(10), Op(11)});
        access.subrs[nested - 1] = Op(11);
        access.glyphs[0] = Cat({N(0), N(500), Op(13), N(0), Op(10), Op(14)});
        TRecordingDecoder decoder(&access);
        EXPECT_EQ(PSCodeOf([&] { access.RunCharstring(0, &decoder); }),
                  nested == 10 ? 0 : MiniPS::kInvalidFont)
            << nested;
    }
    TTestAccess access(false);
    access.subrs[0] = Op(14);
    // Operator 2 after the call would be invalid: the endchar in the subroutine stops first.
    access.glyphs[0] = Cat({N(0), N(500), Op(13), N(0), Op(10), Op(2)});
    TRecordingDecoder decoder(&access);
    EXPECT_EQ(PSCodeOf([&] { access.RunCharstring(0, &decoder); }), 0);
    EXPECT_TRUE(decoder.Ended());
}

TEST_F(CharstringDecoderTest, NumbersOfEachFormat) {
    const struct {
        TBytes bytes;
        bool type2;
        float value;
    } cases[] = {
        {{28, 0xFF, 0xFE}, false, -2},
        {{28, 0xFF, 0xFE}, true, -2},
        {{255, 0x00, 0x01, 0x80, 0x00}, true, 1.5f},
        {{255, 0x00, 0x01, 0x80, 0x00}, false, 98304},
        {{32}, false, -107},
        {{246}, true, 107},
        {{247, 0}, false, 108},
        {{250, 255}, true, 1131},
        {{251, 0}, false, -108},
        {{254, 255}, true, -1131},
    };
    for (const auto& c : cases) {
        TTestAccess access(c.type2);
        access.glyphs[0] = Cat({c.bytes, Op(11)});
        TRecordingDecoder decoder(&access);
        access.RunCharstring(0, &decoder);
        ASSERT_EQ(decoder.OperandCount(), 1);
        EXPECT_EQ(decoder.OperandAt(0), c.value) << c.type2 << ' ' << int(c.bytes[0]);
    }
}

TEST_F(CharstringDecoderTest, Type2PathsNeedAMoveAndWidthsComeFromTheFirstStemOrMove) {
    TTestAccess access(true);
    access.glyphs[0] = Cat({N(10), N(20), Op(5), Op(14)});
    TRecordingDecoder early(&access);
    EXPECT_EQ(PSCodeOf([&] { access.RunCharstring(0, &early); }), MiniPS::kInvalidFont);

    const struct {
        TBytes bytes;
        float width;
    } cases[] = {
        {Cat({N(10), N(0), N(50), Op(1), Op(14)}), 110},
        {Cat({N(0), N(50), Op(1), Op(14)}), 500},
        {Cat({N(7), N(5), N(5), Op(21), Op(14)}), 107},
        {Cat({N(5), Op(22), Op(14)}), 500},
        {Cat({N(-20), Op(14)}), 80},
    };
    for (const auto& c : cases) {
        access.glyphs[1] = c.bytes;
        TRecordingDecoder decoder(&access);
        access.RunCharstring(1, &decoder);
        EXPECT_EQ(decoder.widths, std::vector<float>{c.width});
    }
}

TEST_F(CharstringDecoderTest, Type2EndcharComposesAnAccentOnlyWithoutHints) {
    TTestAccess access(true);
    access.glyphs[0] = Cat({N(0), N(50), Op(1), N(10), N(20), N(65), N(194), Op(14)});
    access.glyphs[1] = Cat({N(10), N(20), N(65), N(194), Op(14)});
    TRecordingDecoder hinted(&access);
    access.RunCharstring(0, &hinted);
    EXPECT_TRUE(hinted.seacs.empty());
    TRecordingDecoder plain(&access);
    access.RunCharstring(1, &plain);
    EXPECT_EQ(plain.seacs, std::vector<std::string>{"0 10 20 65 194"});
}

TEST_F(CharstringDecoderTest, SeacCodesOutsideTheEncodingAreARangeError) {
    TTestAccess access(false);
    access.glyphs[0] = Cat({N(0), N(500), Op(13), N(0), N(0), N(0), N(10), N(65), Op(38)});
    TCharStringMetricCollector decoder(&access);
    EXPECT_EQ(PSCodeOf([&] { access.RunCharstring(0, &decoder); }), MiniPS::kRangeCheck);
    EXPECT_EQ(ErrorStatusOf([&] { RunCharstringReporting(&access, 0, &decoder); }),
              kStatusCharstringFailed);
}

TEST_F(CharstringDecoderTest, Type1FlexCallsFlexOnceAndEndsAtTheGivenPoint) {
    TBytes program = Cat({N(0), N(500), Op(13), N(100), N(100), Op(21)});
    program = Cat({program, N(0), N(1), Op(48)});
    const int moves[7][2] = {{50, 0}, {-50, 10}, {20, 10}, {30, 0}, {30, 0}, {20, -10}, {0, -10}};
    for (const auto& m : moves)
        program = Cat({program, N(m[0]), N(m[1]), Op(21), N(0), N(2), Op(48)});
    program =
        Cat({program, N(50), N(200), N(100), N(3), N(0), Op(48), Op(49), Op(49), Op(65), Op(14)});
    TTestAccess access(false);
    access.glyphs[0] = program;
    TRecordingDecoder decoder(&access);
    access.RunCharstring(0, &decoder);
    EXPECT_EQ(decoder.flexes, 1);
    EXPECT_EQ(decoder.flexOp, 48);
    EXPECT_EQ(decoder.flexStart, (TCharPoint{100, 100}));
    EXPECT_EQ(decoder.flexFirst, (TCharPoint{100, 110})); // the point after the reference point
    EXPECT_EQ(decoder.flexEnd, (TCharPoint{200, 100}));
    EXPECT_EQ(decoder.flexDepth, 50);
    EXPECT_EQ(decoder.CurrentPoint(), (TCharPoint{200, 100}));
}

TEST_F(CharstringDecoderTest, ArithmeticOperators) {
    const struct {
        TBytes bytes;
        std::vector<float> stack;
        int32_t code;
    } cases[] = {
        {Cat({N(1), N(2), N(3), N(3), N(1), Op(62)}), {3, 1, 2}, 0},
        {Cat({N(1), N(2), N(3), N(3), N(-1), Op(62)}), {2, 3, 1}, 0},
        {Cat({N(1), N(2), N(0), N(1), Op(62)}), {}, MiniPS::kRangeCheck},
        {Cat({N(-4), Op(58)}), {}, MiniPS::kUndefinedResult},
        {Cat({N(9), Op(58)}), {3}, 0},
        {Cat({N(7), N(8), N(9), N(1), Op(61)}), {7, 8, 9, 8}, 0},
        {Cat({N(7), N(-1), Op(61)}), {}, MiniPS::kRangeCheck},
        {Cat({N(1), N(2), N(3), N(4), Op(54)}), {1}, 0},
        {Cat({N(1), N(2), N(4), N(3), Op(54)}), {2}, 0},
        {Cat({N(6), N(3), Op(44), N(5), Op(46), Op(60)}), {-5, 2}, 0},
        {Cat({N(42), N(3), Op(52), N(3), Op(53)}), {42}, 0},
        {Cat({N(42), N(32), Op(52)}), {}, MiniPS::kInvalidFont},
        {Cat({Op(49)}), {}, MiniPS::kStackUnderflow},
    };
    for (const auto& c : cases) {
        TTestAccess access(true);
        access.glyphs[0] = Cat({c.bytes, Op(11)});
        TRecordingDecoder decoder(&access);
        EXPECT_EQ(PSCodeOf([&] { access.RunCharstring(0, &decoder); }), c.code);
        if (c.code) continue;
        std::vector<float> stack;
        for (int32_t i = 0; i < decoder.OperandCount(); ++i)
            stack.push_back(decoder.OperandAt(i));
        EXPECT_EQ(stack, c.stack);
    }
}

TEST_F(CharstringDecoderTest, MetricsOfAGlyphAndOfOneThatDrawsNothing) {
    TTestAccess access(false);
    access.glyphs[0] = Cat({N(30), N(500), Op(13), Op(14)});
    access.glyphs[1] = Cat({N(30), N(600), Op(13), N(0), N(-10), Op(21), N(100), N(0), N(50),
                            N(100), N(1), N(3), Op(8), Op(9), Op(14)});
    TCharStringMetricCollector empty(&access);
    access.RunCharstring(0, &empty);
    int16_t width = 0, lsb = 0, bounds[4] = {};
    empty.GetMetrics(&width, &lsb, bounds);
    EXPECT_EQ(width, 500);
    EXPECT_EQ(lsb, 30);
    EXPECT_EQ(std::vector<int16_t>(bounds, bounds + 4), (std::vector<int16_t>{30, 0, 30, 0}));
    TCharStringMetricCollector drawn(&access);
    access.RunCharstring(1, &drawn);
    drawn.GetMetrics(&width, nullptr, bounds);
    EXPECT_EQ(width, 600);
    EXPECT_EQ(std::vector<int16_t>(bounds, bounds + 4), (std::vector<int16_t>{30, -10, 181, 93}));
}

class TTextSink final : public IGlyphOutlineSink {
public:
    void MoveTo(float x, float y) override { text << "M " << x << ' ' << y << '\n'; }
    void LineTo(float x, float y) override { text << "L " << x << ' ' << y << '\n'; }
    void QuadraticTo(float, float, float, float) override { text << "Q\n"; }
    void CubicTo(float a, float b, float c, float d, float e, float f) override {
        text << "C " << a << ' ' << b << ' ' << c << ' ' << d << ' ' << e << ' ' << f << '\n';
    }
    void ClosePath() override { text << "Z\n"; }
    std::ostringstream text;
};

TEST_F(CharstringDecoderTest, TheOutlineAccessMovesOnlyWhereASegmentStartsElsewhere) {
    TTestAccess access(true);
    access.glyphs[0] = Cat({N(0), N(0), Op(21), N(10), N(0), Op(5), N(5), N(5), Op(21), N(0), N(10),
                            N(10), N(0), N(0), N(-10), Op(8), Op(14)});
    TTextSink sink;
    TCharStringGlyphDataAccess decoder(&access, &sink);
    RunCharstringReporting(&access, 0, &decoder);
    EXPECT_EQ(sink.text.str(), "L 10 0\nZ\nM 15 5\nC 15 15 25 15 25 5\nZ\n");
}

} // namespace
