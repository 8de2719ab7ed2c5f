// Word 6 formatted disk pages: the grpprl lengths, style indices and copies of their runs, and
// the bounds that keep every answer inside the 512-byte page.
#include "extensions/tests/wordio95/word6_test_support.h"
#include "extensions/wordio95/word6_fib.h"
#include "extensions/wordio95/word6_fkp.h"
#include "extensions/wordio95/word6_sprms.h"

#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace Word6;

class Word6FkpTest : public KernelTest {};

// A character page: runs from 0x400, each 0x10 long, the CHPXs given as (word offset, grpprl).
Word6ChpxPage ChpxPage(const std::vector<std::pair<int, std::vector<uint8_t>>>& runs) {
    Word6ChpxPage page{};
    const int crun = int(runs.size());
    page.bytes[kFkpRunCountAt] = uint8_t(crun);
    for (int i = 0; i <= crun; ++i) {
        const uint32_t fc = 0x400 + 0x10 * uint32_t(i);
        std::memcpy(page.bytes + 4 * i, &fc, 4);
    }
    for (int i = 0; i < crun; ++i) {
        const auto& [b, grpprl] = runs[size_t(i)];
        page.bytes[4 * (crun + 1) + i] = uint8_t(b);
        if (b == 0) continue;
        page.bytes[2 * b] = uint8_t(grpprl.size());
        std::memcpy(page.bytes + 2 * b + 1, grpprl.data(), grpprl.size());
    }
    return page;
}

// A paragraph page: PAPXs given as (word offset, cw, istd, grpprl).
struct TPapx {
    int b, cw;
    uint16_t istd;
    std::vector<uint8_t> grpprl;
};
Word6PapxPage PapxPage(const std::vector<TPapx>& runs) {
    Word6PapxPage page{};
    const int crun = int(runs.size());
    page.bytes[kFkpRunCountAt] = uint8_t(crun);
    for (int i = 0; i < crun; ++i) {
        const TPapx& r = runs[size_t(i)];
        page.bytes[4 * (crun + 1) + kPapxEntryBytes * i] = uint8_t(r.b);
        if (r.b == 0) continue;
        page.bytes[2 * r.b] = uint8_t(r.cw);
        page.bytes[2 * r.b + 1] = uint8_t(r.istd);
        page.bytes[2 * r.b + 2] = uint8_t(r.istd >> 8);
        std::memcpy(page.bytes + 2 * r.b + 3, r.grpprl.data(), r.grpprl.size());
    }
    return page;
}

TEST_F(Word6FkpTest, CharacterPagesDecodeTheirRuns) {
    const Word6ChpxPage page = ChpxPage({{100, {85, 1, 99, 24, 0}}, {0, {}}, {120, {86, 1}}});
    const struct {
        int run;
        int16_t length;
    } cases[] = {{0, 5}, {1, 0}, {2, 2}, {3, 0}, {-1, 0}, {127, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(page.GrpprlLength(c.run), c.length) << c.run;

    uint8_t grpprl[255];
    ASSERT_EQ(page.CopyGrpprl(0, page.GrpprlLength(0), grpprl), 5);
    CWordCharacterStyle style;
    style.ApplyGrpprl(5, grpprl);
    EXPECT_TRUE(style.pair.own.flags & kChpBold);
    EXPECT_EQ(style.pair.own.hps, 24);
    EXPECT_EQ(page.CopyGrpprl(2, 200, grpprl), 2); // no more than the run has

    const Word6ChpxPage empty = ChpxPage({});
    for (int run : {0, 1, 126})
        EXPECT_EQ(empty.GrpprlLength(run), 0);
}

TEST_F(Word6FkpTest, ParagraphPagesDecodeTheirRuns) {
    const Word6PapxPage page =
        PapxPage({{100, 3, 7, {5, 1, 0, 0}}, {110, 1, 9, {}}, {120, 0, 0, {}}, {0, 0, 0, {}}});
    EXPECT_EQ(page.GrpprlLength(0), 4);
    EXPECT_EQ(page.Istd(0), 7);
    EXPECT_EQ(page.GrpprlLength(1), 0); // cw 1: a style index, no grpprl
    EXPECT_EQ(page.Istd(1), 9);
    EXPECT_EQ(page.GrpprlLength(2), -2); // cw 0
    EXPECT_EQ(page.Istd(2), 0);
    EXPECT_EQ(page.GrpprlLength(3), 0); // no PAPX
    EXPECT_EQ(page.GrpprlLength(127), 0);
    EXPECT_EQ(page.Istd(127), 0);
    EXPECT_EQ(page.Istd(4), 0);

    uint8_t grpprl[255];
    ASSERT_EQ(page.CopyGrpprl(0, page.GrpprlLength(0), grpprl), 4);
    CWordParagraphStyle style;
    style.ApplyGrpprl(4, grpprl);
    EXPECT_EQ(style.record.pap.jc, 1);
    EXPECT_EQ(page.CopyGrpprl(2, -2, grpprl), 0);
}

TEST_F(Word6FkpTest, OffsetsAndCountsPastTheRunCountAnswerNothing) {
    // A CHPX at byte 500 claiming 20 bytes; a PAPX at byte 500 claiming 10 words.
    Word6ChpxPage chpx = ChpxPage({{250, {}}});
    chpx.bytes[500] = 20;
    EXPECT_EQ(chpx.GrpprlLength(0), 0);
    chpx.bytes[500] = 10; // bytes 501-510 fit
    EXPECT_EQ(chpx.GrpprlLength(0), 10);
    Word6PapxPage papx = PapxPage({{250, 10, 0, {}}});
    EXPECT_EQ(papx.GrpprlLength(0), 0);
    EXPECT_EQ(papx.Istd(0), 0);
    // A run count whose entries reach past the page: 120 runs of 7-byte entries.
    Word6PapxPage many{};
    many.bytes[kFkpRunCountAt] = 120;
    std::memset(many.bytes, 0xFF, kFkpRunCountAt);
    for (int run : {0, 50, 100, 119}) {
        EXPECT_LE(many.GrpprlLength(run), 508) << run;
        uint8_t out[512];
        EXPECT_LE(many.CopyGrpprl(run, 512, out), 508) << run;
    }
}

TEST_F(Word6FkpTest, AShortPageIsRefused) {
    std::vector<uint8_t> bytes(kFkpBytes - 1, 0);
    Word6ChpxPage page{};
    EXPECT_ERROR_STATUS(ReadFkpPage(*word6_test::Over(bytes).Get(), page.bytes),
                        kWord6ErrorDamaged);
    bytes.push_back(3);
    ReadFkpPage(*word6_test::Over(bytes).Get(), page.bytes);
    EXPECT_EQ(page.RunCount(), 3);
}

} // namespace
