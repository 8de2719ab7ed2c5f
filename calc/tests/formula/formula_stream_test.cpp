// The stored forms: token sizes, the walk over stored tokens, and the byte-order conversion of
// code and tokens (old formats included), which must come back unchanged when done twice.
#include "calc/formula/formula_code.h"
#include "calc/formula/formula_parser.h"
#include "calc/interpreter/interpreter.h"
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/tests/exception_expect.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A token byte holds the kind in its upper six bits and the variant in the lower two: 0x2D is kind
// 11, variant 1. The size counts data the case leaves out, so {0x04} measures 11 with one byte
// present. Tokens with a length add it: 0x0C 3 is 2 + 3 = 5, 0x10 with length 2 is 3 + 2 * 2 = 7
// because its units take two bytes, and 0x2D has eight bytes before the length, 1 + 8 + 1 + 3 =
// 13.
TEST(FormulaStream, ExamineTokenSizes) {
    struct {
        Bytes token;
        int size;
        int kind;
    } cases[] = {
        {{0x00}, 1, 0},
        {{0x01, 5}, 2, 0},
        {{0x02, 0, 1}, 3, 0},
        {{0x03, 0, 0, 0, 1}, 5, 0},
        {{0x04}, 11, 1},
        {{0x05}, 9, 1},
        {{0x0C, 3}, 5, 3},
        {{0x10, 2, 0}, 7, 4},
        {{0x20, 1}, 2, 8},
        {{0x24, 1}, 2, 9},
        {{0x2C, 4}, 6, 11},
        {{0x2D, 0, 0, 0, 0, 0, 0, 0, 0, 3}, 13, 11},
        {{TokenByte(36, 0)}, 1, 36},
    };
    for (const auto& k : cases) {
        int size = 0, kind = 0, variant = 0;
        EXPECT_EQ(CFormulaParser::ExamineToken(k.token.data(), &size, &kind, &variant), k.size);
        EXPECT_EQ(size, k.size);
        EXPECT_EQ(kind, k.kind);
    }
}

TempRef<TTempStream> StreamOf(const Bytes& bytes, bool highFirst = false) {
    TempRef<TTempStream> s(new TTempStream);
    s->SetSex(highFirst);
    if (!bytes.empty()) s->Write(static_cast<int32_t>(bytes.size()), bytes.data());
    s->SetPos(0);
    return s;
}

TEST(FormulaStream, GetSizeInfoChecksAndMeasures) {
    // The tokens take 2 + 2 + 1 + 2 + 3 = 10 bytes. The largest function number, 3, stands after
    // 0x24 and the largest reference index, 9, after 0x20.
    const Bytes tokens = {0x01, 7, 0x24, 3, TokenByte(36, 0), 0x20, 9, 0x0C, 1, 'x'};
    auto s = StreamOf(tokens);
    int32_t length = static_cast<int32_t>(tokens.size());
    int maxFunction = 0, maxReference = 0;
    EXPECT_TRUE(CFormulaParser::GetSizeInfo(s.Get(), &length, &maxFunction, &maxReference));
    EXPECT_EQ(maxFunction, 3);
    EXPECT_EQ(maxReference, 9);
    s->SetPos(0);
    // One byte less cuts the last token, 0x0C 1 'x', before its 'x'.
    length = static_cast<int32_t>(tokens.size()) - 1;
    EXPECT_FALSE(CFormulaParser::GetSizeInfo(s.Get(), &length, &maxFunction, &maxReference))
        << "the tokens do not end there";
    // Measuring stops at the first invalid token.
    const Bytes bad = {0x01, 7, 0x08, 0x01, 1};
    auto b = StreamOf(bad);
    // A length of -100 goes in and the size of the whole tokens before the failure comes out: 0x01
    // 7 counts 2, then 0x08 ends the walk.
    length = -100;
    EXPECT_FALSE(CFormulaParser::GetSizeInfo(b.Get(), &length, &maxFunction, &maxReference));
    EXPECT_EQ(length, 2);
    // A text that runs past the end.
    auto t = StreamOf({0x10, 0xFF, 0xFF, 'a', 0});
    length = -100;
    EXPECT_FALSE(CFormulaParser::GetSizeInfo(t.Get(), &length, &maxFunction, &maxReference));
    EXPECT_EQ(length, 0);
    for (uint8_t invalid : {uint8_t{196}, uint8_t{0x08}, uint8_t{0x14}, uint8_t{0x28},
                            uint8_t{0x30}, uint8_t{0x38}, uint8_t{0x3C}, uint8_t{0x60}}) {
        auto i = StreamOf({invalid});
        // The length matches the one byte in the stream, so the refusal comes from the token
        // itself.
        length = 1;
        EXPECT_FALSE(CFormulaParser::GetSizeInfo(i.Get(), &length, &maxFunction, &maxReference))
            << int(invalid);
    }
}

// Converts through a stream in the given order; answers the converted bytes.
template <class Convert>
Bytes Converted(const Bytes& stored, bool highFirst, Convert convert) {
    auto s = StreamOf(stored, highFirst);
    Bytes out(stored.size() + 16, 0xEE);
    TVListEleConvPB pb{s.Get(), out.data(), static_cast<int32_t>(stored.size())};
    EXPECT_EQ(ErrorStatusOf([&] { convert(&pb, static_cast<int32_t>(stored.size())); }), 0);
    // left starts as the stored size and has to end at 0, as conversion reorders bytes without
    // changing how many there are. The 16 spare bytes are cut off afterwards.
    EXPECT_EQ(pb.left, 0);
    out.resize(stored.size());
    return out;
}

// Every multi-byte field reversed: the stored form of the other byte order.
Bytes Other(std::initializer_list<std::pair<Bytes, bool>> fields) {
    Bytes all;
    for (const auto& [bytes, swap] : fields)
        if (swap)
            all.insert(all.end(), bytes.rbegin(), bytes.rend());
        else
            all.insert(all.end(), bytes.begin(), bytes.end());
    return all;
}

const bool kMachineHighFirst = std::endian::native == std::endian::big;

TEST(FormulaStream, CodeAndTokensConvertBetweenByteOrdersAndBack) {
    // Code: every operand kind, in the machine's order and in the other one.
    const Bytes code = {43, 5, 44, 0x34, 0x12, 45, 1, 2,  3, 4, 41, 1, 2, 3, 4, 5, 6,
                        7,  8, 46, 9,    0,    48, 1, 53, 1, 1, 2,  0, 5, 0, 6, 0, 57,
                        1,  0, 2,  0,    42,   1,  0, 2,  0, 3, 0,  4, 0, 5, 0, 0, 50};
    // Only fields wider than a byte are marked for reversal: 44 has one of two bytes, 45 one of
    // four, 41 one of eight. 53 is followed by two single bytes and then 16-bit fields, each
    // reversed on its own, so 2, 0, 5, 0 becomes 0, 2, 0, 5.
    const Bytes swapped =
        Other({{{43, 5, 44}, false}, {{0x34, 0x12}, true}, {{45}, false},
               {{1, 2, 3, 4}, true}, {{41}, false},        {{1, 2, 3, 4, 5, 6, 7, 8}, true},
               {{46}, false},        {{9, 0}, true},       {{48, 1, 53, 1, 1}, false},
               {{2, 0}, true},       {{5, 0}, true},       {{6, 0}, true},
               {{57}, false},        {{1, 0}, true},       {{2, 0}, true},
               {{42}, false},        {{1, 0}, true},       {{2, 0}, true},
               {{3, 0}, true},       {{4, 0}, true},       {{5, 0}, true},
               {{0, 50}, false}});
    auto code_ = [](TVListEleConvPB* pb, int32_t n) { CInterpreter::EleConv(pb, n, false); };
    EXPECT_EQ(Converted(code, kMachineHighFirst, code_), code);
    // The stream is told it holds the order the machine lacks, so the conversion has to swap; the
    // pass after it reads in the machine's own order and has to leave the bytes alone.
    const Bytes read = Converted(swapped, !kMachineHighFirst, code_);
    EXPECT_EQ(read, code);
    EXPECT_EQ(Converted(read, kMachineHighFirst, code_), code) << "and again unchanged";

    const Bytes tokens = {0x00, 0x01,
                          9,    0x02,
                          0x34, 0x12,
                          0x03, 1,
                          2,    3,
                          4,    0x05,
                          1,    2,
                          3,    4,
                          5,    6,
                          7,    8,
                          0x0C, 2,
                          'a',  'b',
                          0x10, 1,
                          0,    0x41,
                          0,    0x20,
                          1,    0x24,
                          2,    TokenByte(36, 1)};
    // The characters after 0x0C are single bytes and keep their order. After 0x10 the length and
    // the character are separate 16-bit fields, so 1, 0, 0x41, 0 turns into 0, 1, 0, 0x41 and not
    // into one reversed block.
    const Bytes otherTokens = Other({{{0x00, 0x01, 9, 0x02}, false},
                                     {{0x34, 0x12}, true},
                                     {{0x03}, false},
                                     {{1, 2, 3, 4}, true},
                                     {{0x05}, false},
                                     {{1, 2, 3, 4, 5, 6, 7, 8}, true},
                                     {{0x0C, 2, 'a', 'b', 0x10}, false},
                                     {{1, 0}, true},
                                     {{0x41, 0}, true},
                                     {{0x20, 1, 0x24, 2, TokenByte(36, 1)}, false}});
    auto tokens_ = [](TVListEleConvPB* pb, int32_t n) { CFormulaParser::EleConv(pb, n, false); };
    EXPECT_EQ(Converted(otherTokens, !kMachineHighFirst, tokens_), tokens);
    EXPECT_EQ(Converted(tokens, kMachineHighFirst, tokens_), tokens) << "and again unchanged";
}

TEST(FormulaStream, OldFormatOperandsAreWider) {
    // Old code: 16-bit reference indexes and function numbers.
    const Bytes code = {48, 1, 0, 52, 2, 3, 0, 50};
    const Bytes other = {48, 0, 1, 52, 2, 0, 3, 50};
    auto old = [](TVListEleConvPB* pb, int32_t n) { CInterpreter::EleConv(pb, n, true); };
    // code has its low bytes first, so it is the native form only on a low-first machine;
    // elsewhere the two trade places.
    const Bytes machine = kMachineHighFirst ? other : code;
    const Bytes foreign = kMachineHighFirst ? code : other;
    EXPECT_EQ(Converted(foreign, !kMachineHighFirst, old), machine);
    // Old tokens: a reference of 4 bytes copied, a 4-byte field and a byte for variant 1.
    const Bytes tokens = {0x21, 'a', 'b', 'c', 'd', 1, 2, 3, 4, 7, 0x24, 5, 0};
    // 0x21 is kind 8, variant 1: 'a' to 'd' are copied as they stand, 1, 2, 3, 4 is one reversed
    // field and 7 a single byte. The function number after 0x24 takes two bytes here and one in
    // the current format.
    const Bytes otherTokens = {0x21, 'a', 'b', 'c', 'd', 4, 3, 2, 1, 7, 0x24, 0, 5};
    auto oldTokens = [](TVListEleConvPB* pb, int32_t n) { CFormulaParser::EleConv(pb, n, true); };
    EXPECT_EQ(Converted(otherTokens, !kMachineHighFirst, oldTokens),
              kMachineHighFirst ? otherTokens : tokens);
}

TEST(FormulaStream, InvalidStoredFormsFailClearly) {
    // The codes given as one byte up to 255 are refused at once; the others end before their
    // operands do: 44 lacks one of its two bytes, 53 stops after its first 16-bit field and 45
    // lacks all four bytes.
    const Bytes codes[] = {{8}, {16}, {25}, {33}, {60}, {255}, {44, 1}, {53, 1, 1, 5, 0}, {45}};
    for (const auto& c : codes) {
        auto s = StreamOf(c);
        Bytes out(c.size());
        TVListEleConvPB pb{s.Get(), out.data(), static_cast<int32_t>(c.size())};
        EXPECT_NE(ErrorStatusOf(
                      [&] { CInterpreter::EleConv(&pb, static_cast<int32_t>(c.size()), false); }),
                  0)
            << int(c[0]);
    }
    // 0x03 has one of its four bytes, 0x0C announces 5 characters with one present, and 0x10
    // announces 9 with none. 0x08, 0x38 and 196 are refused by GetSizeInfo as well.
    const Bytes tokens[] = {{0x08}, {196}, {0x03, 1}, {0x0C, 5, 'a'}, {0x10, 9, 0}, {0x38}};
    for (const auto& t : tokens) {
        auto s = StreamOf(t);
        Bytes out(t.size());
        TVListEleConvPB pb{s.Get(), out.data(), static_cast<int32_t>(t.size())};
        EXPECT_NE(ErrorStatusOf(
                      [&] { CFormulaParser::EleConv(&pb, static_cast<int32_t>(t.size()), false); }),
                  0)
            << int(t[0]);
    }
}

} // namespace
