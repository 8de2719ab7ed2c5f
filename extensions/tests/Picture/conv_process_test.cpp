// The bitmap conversion process: its crop flags, row bytes and chain geometry, bands and the
// order rows reach row-wise stages, scratch memory, failures inside stages, the colour and
// inverse tables, and the limits on geometry that comes from outside data.
#include "core/kernel/exception.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/component/pict_module.h"
#include "extensions/Picture/conversion/change_resolution.h"
#include "extensions/Picture/conversion/conv_process.h"
#include "extensions/Picture/conversion/row_converters.h"
#include "extensions/tests/Picture/conv_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace conv_process_test {

using namespace conv_fixture;

// The last two values are the bits of one component and of a whole pixel, so RGB rows take 24 bits
// a pixel against 8 a component. The tests rely on these sums: ten grey pixels need rows of at
// least 10 bytes.
const TPixelType kGrey8{0, 0, 8, 8};
const TPixelType kRGB8{kPixelColor, 0, 8, 24};
const TPixelType kBilevel{0, 0, 1, 1};

class ConvProcessTest : public KernelTest {};

// Crop edges are fractions of the picture in 16.16 fixed point, where 0x10000 is the full extent
// and 0x4000 to 0xC000 the middle half. Each axis is judged by itself. Edges at or beyond the
// picture's own move nothing, and an empty or reversed span counts as no crop.
TEST_F(ConvProcessTest, CropFlagsOnlyForEdgesThatMove) {
    struct Case {
        TRect crop;
        uint32_t flags;
    };
    const Case cases[] = {
        {TRect(0, 0, 0x10000, 0x10000), 0},
        {TRect(-5, -5, 0x20000, 0x20000), 0},
        {TRect(0x8000, 0, 0x8000, 0x10000), 0}, // left not below right
        {TRect(0x9000, 0, 0x8000, 0x10000), 0},
        {TRect(0x4000, 0, 0xC000, 0x10000), kConvCropHorizontal},
        {TRect(0, 0x4000, 0x10000, 0x10000), kConvCropVertical},
        {TRect(0x1000, 0x1000, 0x10000, 0x8000), kConvCropHorizontal | kConvCropVertical},
    };
    for (const Case& c : cases) {
        TConvProcess p(10, 10, 10, kGrey8, 0, &c.crop);
        EXPECT_EQ(p.Flags(), c.flags) << c.crop.left << " " << c.crop.right;
        // Without the horizontal flag the stored edges must be the full width, even where the
        // input was -5 or 0x9000. Reading CropRect without looking at the flag therefore still
        // gives a usable span.
        if (!(c.flags & kConvCropHorizontal)) {
            EXPECT_EQ(p.CropRect().left, 0);
            EXPECT_EQ(p.CropRect().right, 0x10000);
        }
    }
}

TEST_F(ConvProcessTest, RowBytesKeepPackingPadToFourOrRoundToTheAlignment) {
    struct Case {
        int32_t width, srcRowBytes, depth;
        int8_t align;
        int32_t hScale;
        int32_t expected;
    };
    // The last two rows show that an alignment takes precedence over keeping equal rows unchanged:
    // with alignment 8, source rows of 15 bytes become 16 although depth and scale are the same.
    // The second and third rows differ only in the source row bytes, which decide between 8 and 5.
    const Case cases[] = {
        {10, 30, 24, 0, 0x10000, 30}, // equal depths and scale: unchanged
        {10, 10, 8, 0, 0x8000, 8},    // 5 bytes; source 10 is not in [5, 8): padded to 8
        {10, 5, 8, 0, 0x8000, 5},     // packed source rows stay packed
        {3, 12, 32, 0, 0x8000, 8},    // 2 pixels of 4 bytes
        {3, 9, 24, 0, 0x10000, 9},    // same depth, same scale
        {5, 16, 24, 4, 0x10000, 16},  // 15 rounded up to the alignment 4
        {5, 15, 24, 8, 0x10000, 16},  // 15 rounded up to 8
    };
    for (const Case& c : cases) {
        TBitmapConvProcInfo info(PadRows, uint16_t(c.depth));
        info.rowAlignment = c.align;
        info.hScale = c.hScale;
        EXPECT_TRUE(info.SetWidth(c.width, c.srcRowBytes));
        EXPECT_EQ(info.dstRowBytes, c.expected) << c.width << " " << c.srcRowBytes;
    }
    // Products are rounded with 0x8000: 3 × 0.5 is 1.5, rounded to 2 pixels.
    TBitmapConvProcInfo half(PadRows, 8);
    half.hScale = 0x8000;
    half.dstDepth = 8;
    // In fixed point the sum is 0x18000 + 0x8000 = 0x20000, so an exact half goes up to 2 pixels.
    // The source's 2 bytes lie in [2, 4), which counts as packed, so the result is not padded to
    // 4.
    half.SetWidth(3, 2);
    EXPECT_EQ(half.dstRowBytes, 2);
}

TEST_F(ConvProcessTest, WithoutStagesTheDestinationIsTheSource) {
    // Seven RGB pixels need 21 bytes, yet the rows have 24. The padding must survive when no stage
    // repacks the rows, which gives 5 × 24 = 120 bytes in total.
    TConvProcess p(7, 5, 24, kRGB8, 0, nullptr);
    p.FinishSetup(nullptr, nullptr);
    EXPECT_EQ(p.DestWidth(), 7);
    EXPECT_EQ(p.DestHeight(), 5);
    EXPECT_EQ(p.DestRowBytes(), 24);
    EXPECT_EQ(p.DestTotalByteSize(), 120);
    EXPECT_EQ(p.BandBufferSize(), p.RowsPerBand() * 24);
}

TEST_F(ConvProcessTest, AResolutionStageThatIsNotNeededIsRemoved) {
    TConvProcess p(10, 10, 10, kGrey8, 0, nullptr);
    // The stage is added before the destination size is known, so it can only be judged in
    // CalcDestSize. With equal sizes it is taken out there, and the stage behind it moves up to
    // index 0.
    p.AddChangeResolution(8);
    p.AddConversion(InvertBits, kConvDepthUnknown);
    ASSERT_EQ(p.StageCount(), 2);
    p.CalcDestSize(10, 10, 10, 10, 10, nullptr);
    ASSERT_EQ(p.StageCount(), 1);
    EXPECT_EQ(p.Stage(0)->function, InvertBits);

    // Needed: the scales bring the chain to the destination size.
    TConvProcess q(10, 10, 10, kGrey8, 0, nullptr);
    q.AddChangeResolution(8);
    q.CalcDestSize(10, 10, 20, 5, 10, nullptr);
    ASSERT_EQ(q.StageCount(), 1);
    // The scales are destination over source in 16.16: 20 / 10 is 0x20000 and 5 / 10 is 0x8000.
    // They belong to the stage, whose output rows are then 10 × 2 = 20 bytes.
    EXPECT_EQ(q.Stage(0)->hScale, 0x20000);
    EXPECT_EQ(q.Stage(0)->vScale, 0x8000);
    EXPECT_EQ(q.DestWidth(), 10); // the last stage's input width
    EXPECT_EQ(q.Stage(0)->dstRowBytes, 20);
}

TEST_F(ConvProcessTest, APredictorWithAPendingHorizontalCropTakesTheCropBehindIt) {
    const TRect crop(0x4000, 0x4000, 0xC000, 0xC000);
    TConvProcess p(16, 16, 16, kGrey8, 0, &crop);
    ASSERT_EQ(p.Flags(), kConvCropHorizontal | kConvCropVertical);
    p.AddUndoHorDifferencing(UndoHorDifferencingForSingle8, 8);
    // A horizontal predictor sums from the start of the row, so cutting the left edge first would
    // lose the pixels that later sums depend on. The crop becomes a stage of its own behind the
    // predictor. Its flag and edges in the process are reset, or the cut would be made twice. The
    // vertical crop can stay pending because every row is summed by itself.
    EXPECT_EQ(p.Flags(), kConvCropVertical);
    ASSERT_EQ(p.StageCount(), 2);
    EXPECT_EQ(p.Stage(0)->function, UndoHorDifferencingForSingle8);
    EXPECT_EQ(p.Stage(1)->function, CropHorizontal);
    const auto* cropStage = dynamic_cast<const TCropConvInfo*>(p.Stage(1));
    ASSERT_NE(cropStage, nullptr);
    EXPECT_EQ(cropStage->left, 0x4000);
    EXPECT_EQ(cropStage->right, 0xC000);
    EXPECT_EQ(p.CropRect().left, 0);
    EXPECT_EQ(p.CropRect().right, 0x10000);
    EXPECT_EQ(p.CropRect().top, 0x4000);

    // Whole rows reach the predictor: rows of 16 sums, cut to the middle 8, middle 8 rows.
    Bytes source(16 * 16, 1);
    Bytes out;
    TConvProcess run(16, 16, 16, kGrey8, 0, &crop);
    run.AddUndoHorDifferencing(UndoHorDifferencingForSingle8, 8);
    run.AddConversion(new TCollectInfo(&out));
    run.FinishSetup(nullptr, nullptr);
    TStream* s = RowStream(source);
    run.SetSourceStream(s);
    s->Release();
    run.PrepareConversion();
    run.InitializeBand(nullptr);
    run.DoBitmapConversion();
    // The vertical crop acts on the source: 0x4000 to 0xC000 of 16 rows is rows 4 to 11, and
    // SourceHeight itself shrinks to 8. The three stages are the predictor, the crop it brought
    // along and the collector.
    EXPECT_EQ(run.RowsDelivered(), 8);
    EXPECT_EQ(run.StageCount(), 3);
    EXPECT_EQ(run.SourceHeight(), 8);
    ASSERT_EQ(out.size(), 64u);
    // A row of ones sums to 1, 2, 3 and so on. The cut starts at pixel 16 × 0x4000 / 0x10000 = 4,
    // whose sum is 5. Had the crop come first, the rows would start at 1.
    for (int r = 0; r < 8; ++r)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(out[size_t(r * 8 + x)], 5 + x);
}

TEST_F(ConvProcessTest, ARefusedStageKeepsTheChainInOrder) {
    TConvProcess p(4, 1, 4, kGrey8, 0, nullptr);
    EXPECT_TRUE(p.AddConversion(InvertBits, kConvDepthUnknown));
    // No colour map of 256 entries: refused.
    EXPECT_FALSE(p.AddConversion(Color8ToDirectRGB8, 8));
    EXPECT_TRUE(p.AddConversion(PadRows, kConvDepthUnknown));
    // A refusal is a false answer and not an error, and it leaves no gap: PadRows takes the index
    // the refused stage would have had. Removal goes by function and closes the gap in the same
    // way.
    ASSERT_EQ(p.StageCount(), 2);
    EXPECT_EQ(p.Stage(0)->function, InvertBits);
    EXPECT_EQ(p.Stage(1)->function, PadRows);
    p.RemoveConversion(InvertBits);
    ASSERT_EQ(p.StageCount(), 1);
    EXPECT_EQ(p.Stage(0)->function, PadRows);
}

TEST_F(ConvProcessTest, AThirteenthStageIsRefused) {
    TConvProcess p(4, 1, 4, kGrey8, 0, nullptr);
    for (int i = 0; i < kConvMaxStages; ++i)
        ASSERT_TRUE(p.AddConversion(InvertBits, kConvDepthUnknown));
    // A full chain throws, unlike a stage that cannot be used, for which AddConversion answers
    // false. The count shows that the failed call left the chain as it was.
    EXPECT_ERROR_STATUS(p.AddConversion(InvertBits, kConvDepthUnknown), kStatusConvBadRequest);
    EXPECT_EQ(p.StageCount(), kConvMaxStages);
}

TEST_F(ConvProcessTest, OneBitSingleComponentWithoutMapHasNoColourTable) {
    TConvProcess p(8, 1, 1, kBilevel, 0, nullptr);
    EXPECT_EQ(p.GetColorTable(false, 0, 0), nullptr);
    // A grey source gets the standard table of its depth, kept for later calls.
    TConvProcess grey(8, 1, 8, TPixelType{0, 0, 4, 4}, 0, nullptr);
    RColorSet* table = grey.GetColorTable(false, 0, 0);
    ASSERT_NE(table, nullptr);
    // Four bits a pixel give 2^4 = 16 entries. The depth comes from the pixel type, since the
    // arguments ask for neither a component count nor a depth.
    EXPECT_EQ(table->ColorEntries(), 16);
    EXPECT_EQ(grey.GetColorTable(false, 0, 0), table);
}

TEST_F(ConvProcessTest, TheInverseTableIsBuiltOncePerProcess) {
    TConvProcess p(4, 1, 4, TPixelType{kPixelIndexedColor, 0, 8, 8}, 0, nullptr);
    auto* map = new CCPColorMap(4);
    map->SetUp(kColorMapRamp);
    p.SetColorMap(map, nullptr);
    // The test gives up its reference before the table is built, so the process has to hold the
    // map itself.
    map->Release();
    RItem* first = p.GetInverseTable(nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(p.GetInverseTable(nullptr), first);
    // Equal pointers alone would not exclude a rebuild into the same item, so the number of builds
    // is checked as well.
    EXPECT_EQ(p.InverseTableBuilds(), 1);
    ASSERT_EQ(first->Size(), kConvInverseTableBytes);
    Bytes bytes(static_cast<size_t>(kConvInverseTableBytes));
    first->Record()->Read(0, bytes.data(), kConvInverseTableBytes);
    EXPECT_EQ(bytes[0], 8);
    EXPECT_EQ(bytes[4], 4);
    // Black at the cube's origin, the last cube colour (240, 240, 240) nearest to white.
    EXPECT_EQ(bytes[kConvInverseHeaderBytes], 0);
    // The cube has 16 levels a channel and so 16 × 16 × 16 = 4096 cells. Cell 4095 is level 15 in
    // each channel, 15 × 16 = 240, and maps to index 3, the last of the map's four entries.
    EXPECT_EQ(bytes[kConvInverseHeaderBytes + 4095], 3);
}

TEST_F(ConvProcessTest, TemporaryBufferSmallBlockThenAnItemThatOnlyGrows) {
    TConvProcess p;
    // The limit lies between 1023 and 1024 bytes: below it a small block is used and the item
    // stays empty.
    void* small = p.GetTempBuffer(1023);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(p.TempIsSmallBlock());
    EXPECT_EQ(p.TempItemSize(), 0);
    void* big = p.GetTempBuffer(1024);
    ASSERT_NE(big, nullptr);
    EXPECT_FALSE(p.TempIsSmallBlock());
    EXPECT_EQ(p.TempItemSize(), 1024);
    p.UnlockTempBuffer();
    // Once the item exists, even a request for 10 bytes is served from it and its size stays 1024.
    // A buffer taken from the item is unlocked before the next one is asked for.
    void* again = p.GetTempBuffer(10);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(p.TempIsSmallBlock());
    EXPECT_EQ(p.TempItemSize(), 1024);
    p.UnlockTempBuffer();
}

// A stage that records the calls it gets.
struct TLogInfo : TBitmapConvProcInfo {
    // The log belongs to the test and may be shared by several stages, so one list shows the order
    // of calls across the whole chain.
    TLogInfo(std::vector<std::string>* log, const char* name, uint16_t in, uint16_t out)
        : TBitmapConvProcInfo(LogStage, in), log(log), name(name) {
        // The output depth is set apart from the input depth, so that a test can make rows grow,
        // which changes the order in which they are handed over.
        dstDepth = out;
    }
    static int32_t LogStage(int message, TBitmapConvProcInfo* base, TConvProcess* process) {
        auto* info = static_cast<TLogInfo*>(base);
        // Attaching happens while the chain is built, and the answer 1 accepts the stage. It is
        // not logged, so the expected lists hold only calls made during a conversion.
        if (message == kConvAttach) return 1;
        std::string entry = info->name + " " + std::to_string(message);
        if (message == kConvConvert) {
            entry += " rows " + std::to_string(info->rows);
            // A row-wise stage gets one row a call, and its distance from the start of the band
            // buffer gives the row's index. The lower bound of 1 keeps the division defined when
            // the row bytes are 0.
            if (!info->bandWise)
                entry += " at " + std::to_string((info->srcRow - process->BandBuffer()) /
                                                 std::max(info->srcRowBytes, 1));
            // With throwAt 0 the first convert call fails, since the counter is raised to 1 before
            // the comparison; 1 would let one call pass. The entry is logged before the throw,
            // because the push below is then not reached.
            if (info->throwAt >= 0 && ++info->calls > info->throwAt) {
                info->log->push_back(entry + " throws");
                ThrowError(int32_t(0x80001234));
            }
        }
        info->log->push_back(entry);
        return 0;
    }
    std::vector<std::string>* log;
    std::string name;
    int throwAt = -1;
    int calls = 0;
};

TEST_F(ConvProcessTest, BandsReadOnlyTheRemainingRowsAndEmptyBandsCallZeroRowStages) {
    std::vector<std::string> log;
    TConvProcess p(4, 5, 4, kGrey8, 0, nullptr);
    p.SetBandBudget(8); // two rows a band
    auto* a = new TLogInfo(&log, "a", 8, 8);
    a->bandWise = 1;
    p.AddConversion(a);
    auto* b = new TLogInfo(&log, "b", 8, 8);
    b->bandWise = 1;
    b->zeroRows = 1;
    p.AddConversion(b);
    p.FinishSetup(nullptr, nullptr);
    EXPECT_EQ(p.RowsPerBand(), 2);
    TStream* s = RowStream(Bytes(20, 7));
    p.SetSourceStream(s);
    s->Release();
    p.InitializeBand(nullptr);
    // Bands are driven by hand here, so the log has only message 2. DoBitmapConversion would add
    // messages 1 and 3 around the bands. Five rows in bands of two come out as 2, 2 and 1.
    EXPECT_EQ(p.ConvertABand(), 2);
    EXPECT_EQ(p.ConvertABand(), 2);
    EXPECT_EQ(p.ConvertABand(), 1);
    EXPECT_EQ(p.RowsRead(), 5);
    // Nothing left: only the stage that asks for empty bands is called.
    EXPECT_EQ(p.ConvertABand(), 0);
    const std::vector<std::string> expected = {"a 2 rows 2", "b 2 rows 2", "a 2 rows 2",
                                               "b 2 rows 2", "a 2 rows 1", "b 2 rows 1",
                                               "b 2 rows 0"};
    EXPECT_EQ(log, expected);
}

TEST_F(ConvProcessTest, AGrowingRowWiseStageGetsTheLastRowFirst) {
    std::vector<std::string> log;
    TConvProcess p(4, 3, 4, kGrey8, 0, nullptr);
    p.AddConversion(new TLogInfo(&log, "grow", 8, 16));
    p.FinishSetup(nullptr, nullptr);
    TStream* s = RowStream(Bytes(12, 0));
    p.SetSourceStream(s);
    s->Release();
    p.InitializeBand(nullptr);
    EXPECT_EQ(p.ConvertABand(), 3);
    // Rows grow from 4 to 8 bytes. If row 0 were widened in place first, it would cover row 1,
    // which starts at byte 4. Starting with the last row means that each write lands only on rows
    // already converted.
    const std::vector<std::string> expected = {"grow 2 rows 1 at 2", "grow 2 rows 1 at 1",
                                               "grow 2 rows 1 at 0"};
    EXPECT_EQ(log, expected);
    // Shrinking rows go forwards.
    std::vector<std::string> log2;
    TConvProcess q(4, 3, 4, kGrey8, 0, nullptr);
    // Equal depths count as not growing, so the first row can go first.
    q.AddConversion(new TLogInfo(&log2, "keep", 8, 8));
    q.FinishSetup(nullptr, nullptr);
    s = RowStream(Bytes(12, 0));
    q.SetSourceStream(s);
    s->Release();
    q.InitializeBand(nullptr);
    q.ConvertABand();
    const std::vector<std::string> forwards = {"keep 2 rows 1 at 0", "keep 2 rows 1 at 1",
                                               "keep 2 rows 1 at 2"};
    EXPECT_EQ(log2, forwards);
}

TEST_F(ConvProcessTest, AStageThatThrowsEndsEveryStageAndPassesTheFailureOn) {
    std::vector<std::string> log;
    TConvProcess p(4, 4, 4, kGrey8, 0, nullptr);
    p.SetBandBudget(8);
    auto* first = new TLogInfo(&log, "first", 8, 8);
    first->bandWise = 1;
    p.AddConversion(first);
    auto* failing = new TLogInfo(&log, "failing", 8, 8);
    failing->throwAt = 0;
    p.AddConversion(failing);
    p.FinishSetup(nullptr, nullptr);
    TStream* s = RowStream(Bytes(16, 0));
    p.SetSourceStream(s);
    s->Release();
    p.InitializeBand(nullptr);
    EXPECT_ERROR_STATUS(p.DoBitmapConversion(), int32_t(0x80001234));
    // The stage's own status comes out unchanged, and the process remembers that it failed. The
    // row pointers are cleared, so the stage keeps no address in the band buffer after the
    // conversion.
    EXPECT_TRUE(p.Failed());
    EXPECT_EQ(failing->srcRow, nullptr);
    EXPECT_EQ(failing->dstRow, nullptr);
    // Message 1 reaches both stages before any row is read. The band-wise stage takes both rows at
    // once, while the row-wise one throws on its first, so neither its second row nor another band
    // follows. Message 3 still reaches both, including the stage that threw.
    const std::vector<std::string> expected = {"first 1",        "failing 1",
                                               "first 2 rows 2", "failing 2 rows 1 at 0 throws",
                                               "first 3",        "failing 3"};
    EXPECT_EQ(log, expected);
}

TEST_F(ConvProcessTest, AStageThatCannotBeginFailsTheConversionAndEveryStageEnds) {
    std::vector<std::string> log;
    TConvProcess p(4, 2, 8, TPixelType{0, 0, 16, 16}, 0, nullptr);
    p.AddConversion(new TLogInfo(&log, "first", 16, 16));
    // The resolution stage does not resample 12-bit pixels; it is needed for 4 × 2 to 3 × 2.
    p.AddRemoveExtraSamples(12, 4);
    p.AddChangeResolution(12);
    p.AddConversion(new TLogInfo(&log, "last", 12, 12));
    // The width must change here: with equal sizes the resolution stage would be removed, and
    // nothing would refuse to begin.
    p.CalcDestSize(4, 2, 3, 2, 8, nullptr);
    TStream* s = RowStream(Bytes(16, 0));
    p.SetSourceStream(s);
    s->Release();
    p.InitializeBand(nullptr);
    EXPECT_ERROR_STATUS(p.DoBitmapConversion(), kStatusConvBadRequest);
    EXPECT_TRUE(p.Failed());
    // The stage behind the refusing one gets message 3 without ever having had message 1. A
    // stage's end must therefore cope with a begin that never came. No message 2 appears, as no
    // row is converted.
    const std::vector<std::string> expected = {"first 1", "first 3", "last 3"};
    EXPECT_EQ(log, expected);
}

TEST_F(ConvProcessTest, OutsideGeometryThatDoesNotFitIsRefused) {
    // Rows too short for their width.
    TConvProcess shortRows(10, 2, 9, kGrey8, 0, nullptr);
    // The constructor accepts the geometry as given; the refusal comes from FinishSetup, before
    // any row is read.
    EXPECT_ERROR_STATUS(shortRows.FinishSetup(nullptr, nullptr), kStatusConvBadRequest);
    // A pixel no stage can carry.
    TConvProcess wide(1, 1, 64, TPixelType{0, 0, 8, 255}, 200, nullptr);
    EXPECT_ERROR_STATUS(wide.FinishSetup(nullptr, nullptr), kStatusConvBadRequest);
    // A stage that reads more of a row than the rows hold.
    TConvProcess cmyk(10, 2, 10, kGrey8, 0, nullptr);
    // Ten pixels of 32 bits need 40 bytes, but the rows hold 10. Adding the stage succeeds,
    // because the widths along the chain are only compared in FinishSetup.
    cmyk.AddConversion(DirectCMYK8ToDirectRGB8, 32);
    EXPECT_ERROR_STATUS(cmyk.FinishSetup(nullptr, nullptr), kStatusConvBadRequest);
    // A source that delivers less than its rows: the conversion ends with the bad-request code.
    Bytes out;
    TConvProcess cut(4, 4, 4, kGrey8, 0, nullptr);
    cut.AddConversion(new TCollectInfo(&out));
    cut.FinishSetup(nullptr, nullptr);
    // Four rows of 4 bytes need 16 bytes, so the stream ends in the middle of the third row.
    TStream* s = RowStream(Bytes(10, 1));
    cut.SetSourceStream(s);
    s->Release();
    cut.InitializeBand(nullptr);
    EXPECT_ERROR_STATUS(cut.DoBitmapConversion(), kStatusConvBadRequest);
    EXPECT_TRUE(cut.Failed());
    // Rows due without a source.
    TConvProcess none(4, 4, 4, kGrey8, 0, nullptr);
    // A missing source is no error during setup or when the band is initialized. It becomes one
    // only when a band has rows to read.
    none.FinishSetup(nullptr, nullptr);
    none.InitializeBand(nullptr);
    EXPECT_ERROR_STATUS(none.ConvertABand(), kStatusConvBadRequest);
}

TEST_F(ConvProcessTest, AProcessWithoutRowsIsEmpty) {
    std::vector<std::string> log;
    for (uint16_t height : {uint16_t(0), uint16_t(3)}) {
        TConvProcess p(4, height, 4, kGrey8, 0, nullptr);
        p.AddConversion(new TLogInfo(&log, "stage", 8, 8));
        // A destination height of zero with rows in the source.
        p.CalcDestSize(4, int16_t(height), 4, 0, 4, nullptr);
        // No source stream is set, so an attempt to read a row would throw. The empty log shows
        // that the stage gets neither begin nor end when there are no rows.
        p.InitializeBand(nullptr);
        p.DoBitmapConversion();
        EXPECT_FALSE(p.Failed());
        // The band height stays at least 1 even for an empty picture, so it never becomes a zero
        // divisor or step.
        EXPECT_GE(p.RowsPerBand(), 1);
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(ConvProcessTest, BandHeightFollowsTheBudgetAndTheScalingRatio) {
    // 100 rows scaled to 25: the band height is a multiple of 4.
    TConvProcess p(10, 100, 10, kGrey8, 0, nullptr);
    p.AddChangeResolution(8);
    p.SetBandBudget(70);
    p.CalcDestSize(10, 100, 10, 25, 10, nullptr);
    EXPECT_EQ(p.RowsPerBand() % 4, 0);
    // The budget of 70 bytes holds seven rows of 10. The ratio 100 / 25 needs four source rows for
    // each destination row, so seven is cut down to four.
    EXPECT_EQ(p.RowsPerBand(), 4);
    // A budget below one row still reads a row at a time.
    TConvProcess q(100, 3, 100, kGrey8, 0, nullptr);
    q.SetBandBudget(1);
    q.FinishSetup(nullptr, nullptr);
    EXPECT_EQ(q.RowsPerBand(), 1);
}

TEST_F(ConvProcessTest, TheBandBudgetIsThePictureModulesSeventhSetting) {
    TConvProcess p;
    EXPECT_EQ(p.BandBudget(), kConvDefaultBandBudget);
    {
        CPictModule module;
        // The value 100 stands at byte 28, which is 7 × 4, with the low byte first, and comes back
        // as setting 7.
        const uint8_t settings[] = {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0};
        module.LoadSettings(settings, int32_t(sizeof settings), false);
        ASSERT_EQ(module.Setting(7), 100);
        // The process was made before the module, so the budget is looked up when it is asked for
        // and not fixed at construction. A budget set on the process itself then takes precedence
        // over the module's.
        EXPECT_EQ(p.BandBudget(), 100);
        p.SetBandBudget(64);
        EXPECT_EQ(p.BandBudget(), 64);
    }
    // The module's destructor at the end of the inner scope clears the global pointer, so later
    // tests are back at the default budget.
    EXPECT_EQ(CPictModule::sPictModule, nullptr);
}

TEST_F(ConvProcessTest, TheResolutionStageResamplesRowsAndPixels) {
    // Two rows of two pixels enlarged to five rows of four: rows 0, 0, 1, 1, 1.
    const Bytes source = {1, 2, 3, 4};
    Bytes out;
    TConvProcess p(2, 2, 2, kGrey8, 0, nullptr);
    p.AddChangeResolution(8);
    p.AddConversion(new TCollectInfo(&out));
    p.CalcDestSize(2, 2, 4, 5, 2, nullptr);
    TStream* s = RowStream(source);
    p.SetSourceStream(s);
    s->Release();
    p.InitializeBand(nullptr);
    p.DoBitmapConversion();
    const Bytes expected = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4, 3, 3, 4, 4};
    EXPECT_EQ(out, expected);
    // And reduced by sampling, band by band.
    Bytes reduced;
    TConvProcess q(4, 4, 4, kGrey8, 0, nullptr);
    q.SetBandBudget(4);
    q.AddChangeResolution(8);
    q.AddConversion(new TCollectInfo(&reduced));
    q.CalcDestSize(4, 4, 2, 2, 4, nullptr);
    Bytes rows;
    for (int i = 0; i < 16; ++i)
        rows.push_back(uint8_t(i));
    s = RowStream(rows);
    q.SetSourceStream(s);
    s->Release();
    q.InitializeBand(nullptr);
    q.DoBitmapConversion();
    // Halved: pixels and rows are averaged over the elements since the last one written,
    // the first alone: (0), (1 + 2) / 2, then rows 1 and 2 averaged.
    const Bytes averaged = {0, 1, 6, 7};
    EXPECT_EQ(reduced, averaged);
}

TEST_F(ConvProcessTest, TheScreenRepresentationChainOfACMYKSource) {
    TConvProcess p(2, 1, 8, TPixelType{kPixelColor, 0, 8, 32}, 0, nullptr);
    p.AddDirectToScreenRep(4, nullptr, false, 1);
    // No destination size has been calculated yet, so ScaleAny is still in the chain whether or
    // not it will be needed. The reduction to grey comes before it, which leaves one channel to
    // resample instead of three.
    ASSERT_EQ(p.StageCount(), 3);
    EXPECT_EQ(p.Stage(0)->function, DirectCMYK8ToDirectRGB8);
    EXPECT_EQ(p.Stage(1)->function, DirectRGB8ToGray8);
    EXPECT_EQ(p.Stage(2)->function, ScaleAny);
    EXPECT_EQ(p.DestPixelType(), (TPixelType{0, 0, 8, 8}));
    // An RGB source for a palette screen: resampled, then error-diffused into the palette.
    TConvProcess q(2, 1, 6, kRGB8, 0, nullptr);
    q.AddDirectToScreenRep(3, nullptr, true, 2);
    ASSERT_EQ(q.StageCount(), 3);
    EXPECT_EQ(q.Stage(0)->function, InvertBits);
    EXPECT_EQ(q.Stage(1)->function, ScaleAny);
    // The dither has to come last: its output is palette indices, and averaging indices would not
    // give a colour between them.
    EXPECT_EQ(q.Stage(2)->function, ErrorDitherDirectRGB8ToColor8);
    EXPECT_EQ(q.DestPixelType(), (TPixelType{kPixelIndexedColor, 0, 8, 8}));
}

} // namespace conv_process_test
