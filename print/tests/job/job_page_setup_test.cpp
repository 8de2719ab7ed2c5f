// The page setup of a print job: the scale's limits, the automatic scale, landscape, guessed
// paper formats, margins, the cut marks' border, and handlers that may not be changed.
#include "print/tests/job/print_job_fixture.h"

#include "components/kernel/mivo_component.h"
#include "core/numeric/fixed_point.h"
#include "print/loops/cutmarks_loop.h"

namespace {

constexpr uint32_t kEnum = 0x8D000;
// SetProperty answers this when something changed and 0 when the value was already the same, so
// the tests below can tell the two apart.
constexpr int32_t kChanged = 0x3C028;

using PageSetupTest = PrintJobTest;

// A job whose handler gives it an A4 page.
CPrintJob* A4Job(PageSetupTest* test, TTestPrintHandler* handler, CPrintJob* job) {
    (void)test;
    // The answer has to be in place before HandleSetup, which reads the handler's properties into
    // the job.
    handler->Answer(kPropPaperFormat, kEnum, kIdA4);
    job->HandleSetup(0);
    return job;
}

TEST_F(PageSetupTest, TheScaleKeepsToItsLimitsAndARefusalChangesNothing) {
    MakeJob();
    // Both limits are themselves allowed: 0x1999 is just under 0.1 and 0xA0000 is 10.0 in 16.16.
    // One unit further out on either side, 0x1998 or 0xA0001, is refused, and so is zero.
    const struct {
        Fixed scale;
        bool accepted;
    } cases[] = {
        {0x1999, true},  {0xA0000, true},  {0x10000, true},
        {0x1998, false}, {0xA0001, false}, {0, false},
    };
    for (const auto& c : cases) {
        const Fixed before = job->Scale();
        CException* thrown = nullptr;
        // ErrorOf would keep just a code. The exception is caught here because the range it
        // carries is checked below, and it is released at the end of the row.
        try {
            Set(kPropScale, kTypePrintScale, static_cast<uint32_t>(c.scale));
        } catch (CException* e) {
            thrown = e;
        }
        EXPECT_EQ(thrown == nullptr, c.accepted) << std::hex << c.scale;
        if (c.accepted) {
            EXPECT_EQ(job->Scale(), c.scale);
        } else {
            EXPECT_EQ(job->Scale(), before) << "nothing changes";
            auto* range = dynamic_cast<CRangeException*>(thrown);
            ASSERT_NE(range, nullptr);
            EXPECT_EQ(range->Minimum().Type(), kTypePrintScale) << "the error names the scale";
            EXPECT_EQ(range->Minimum().GetFixed(), kPrintScaleMin);
            EXPECT_EQ(range->Maximum().GetFixed(), kPrintScaleMax);
        }
        if (thrown) thrown->Release();
    }
}

TEST_F(PageSetupTest, TheAutomaticScaleIsCutToAWholePercentAndOffResetsIt) {
    MakeJob();
    A4Job(this, handler, job);
    handler->fittingScale = 0x9126; // 0.567
    // Switching the setting on works out the scale at once: 0x9126 is about 0.56699, and the part
    // below a whole percent is dropped, not rounded, so 56.7 percent becomes 56.
    EXPECT_EQ(Set(kPropAutoScale, kTypeBoolean, 1), kChanged);
    EXPECT_EQ(job->Scale(), FxDiv(56, 100)) << "0.56";
    TValue automatic;
    EXPECT_EQ(Get(kPropAutoScale, &automatic), 0);
    EXPECT_TRUE(automatic.GetBoolean());
    // Switching it off goes back to 1.0 and does not keep the 0.56 worked out before.
    EXPECT_EQ(Set(kPropAutoScale, kTypeBoolean, 0), kChanged);
    EXPECT_EQ(job->Scale(), 0x10000);
    // Past the largest scale the automatic one stops there.
    handler->fittingScale = 0x140000;
    Set(kPropAutoScale, kTypeBoolean, 1);
    EXPECT_EQ(job->Scale(), kPrintScaleMax);
}

TEST_F(PageSetupTest, WithoutALandscapeDirectionLandscapeCannotBeSet) {
    MakeJob();
    A4Job(this, handler, job);
    // Direction 0 means that the printer cannot turn the page.
    job->SetLandscapeDirection(0);
    TValue turned;
    // This status still comes with a value: the property can be read but not changed, so turned is
    // filled in and may be checked.
    EXPECT_EQ(Get(kPropLandscape, &turned), kStatusCannotChangeNow);
    EXPECT_FALSE(turned.GetBoolean());
    EXPECT_EQ(Set(kPropLandscape, kTypeBoolean, 1), kStatusPrintReadOnly);
    EXPECT_FALSE(job->Landscape());
    job->SetLandscapeDirection(1);
    EXPECT_EQ(Get(kPropLandscape, &turned), 0);
    EXPECT_EQ(Set(kPropLandscape, kTypeBoolean, 1), kChanged);
    TValue printed;
    // The printed size can be read but is not settable. It follows the orientation, so the 595 x
    // 842 points of A4 come back as 842 x 595.
    EXPECT_EQ(Get(kPropPrintedPaperSize, &printed), kStatusCannotChangeNow);
    const TPoint size = Block<TPoint>(printed);
    EXPECT_EQ(size.x, 842 * kPt) << "turned";
    EXPECT_EQ(size.y, 595 * kPt);
}

TEST_F(PageSetupTest, APaperSizeOfFormatNoneIsGuessedUprightOnly) {
    // A format is recognised up to 2 points off in each direction: 597 x 844 and 593 x 840 both
    // pass for A4 at 595 x 842, while 598 is 3 points off and stays unknown although its height
    // matches exactly.
    const struct {
        TPoint size;
        uint32_t format;
    } cases[] = {
        {{597 * kPt, 844 * kPt}, kIdA4}, {{593 * kPt, 840 * kPt}, kIdA4},
        {{844 * kPt, 597 * kPt}, 0}, // turned: the format stays unknown
        {{598 * kPt, 842 * kPt}, 0},     {{612 * kPt, 792 * kPt}, kIdLetter},
    };
    for (const auto& c : cases) {
        MakeJob();
        // The handler gives a size and no paper format, which is what makes the job guess one. The
        // new answer replaces that of the row before.
        handler->AnswerBlock(kPropPortraitPaperSize, kTypePoint, c.size);
        job->HandleSetup(0);
        EXPECT_EQ(job->PaperFormat(), c.format) << c.size.x / kPt << " x " << c.size.y / kPt;
        TPoint size;
        job->PaperSize(&size);
        EXPECT_EQ(size.x, c.size.x) << "the size is the handler's";
    }
}

TEST_F(PageSetupTest, TheSizesOfFormatNoneHaveNoValue) {
    MakeJob();
    job->HandleSetup(0);
    // The handler was given no answers, so the format is 0, and the loop below expects neither a
    // size nor the format itself to be available.
    ASSERT_EQ(job->PaperFormat(), 0u);
    for (uint32_t tag : {kPropPrintedPaperSize, kPropPortraitPaperSize, kPropPaperWidth,
                         kPropPaperHeight, kPropPaperFormat, kPropPrintableSize}) {
        TValue v;
        EXPECT_EQ(Get(tag, &v), kStatusNotAvailable) << std::hex << tag;
    }
}

TEST_F(PageSetupTest, AMarginSetToItsValueOnlyMarksTheMarginsAsTheUsers) {
    MakeJob();
    A4Job(this, handler, job);
    // Margins are offsets from their own edges, so right and bottom are negative when they point
    // into the page.
    const TRect printer(18 * kPt, 18 * kPt, -18 * kPt, -18 * kPt);
    job->SetPaperFormat(kIdA4, nullptr, &printer);
    TValue left;
    EXPECT_EQ(Get(kPropMarginLeft, &left), 0);
    EXPECT_EQ(left.Type(), kTypeHorizontalLength);
    EXPECT_EQ(static_cast<Fixed>(left.payload), 18 * kPt);
    // The answer is 0 because the length is the same, yet the margins now count as the user's,
    // which the flag read below shows.
    EXPECT_EQ(Set(kPropMarginLeft, kTypeHorizontalLength, 18 * kPt), 0);
    bool userSet = false;
    TRect margins;
    job->PaperMargins(&margins, &userSet);
    EXPECT_TRUE(userSet);
    EXPECT_EQ(margins.left, 18 * kPt);
    // The right margin is given as a distance and stored negated.
    EXPECT_EQ(Set(kPropMarginRight, kTypeHorizontalLength, 30 * kPt), kChanged);
    job->PaperMargins(&margins, &userSet);
    EXPECT_EQ(margins.right, -30 * kPt);
    TValue right;
    // Reading turns the sign back, so the caller gets the distance that was set: 30 goes in, -30
    // is stored, 30 comes out.
    Get(kPropMarginRight, &right);
    EXPECT_EQ(static_cast<Fixed>(right.payload), 30 * kPt);
    // Switching the mark off brings the printer's margins back.
    EXPECT_EQ(Set(kPropUserMarginsSet, kTypeBoolean, 0), kChanged);
    job->PaperMargins(&margins, &userSet);
    EXPECT_FALSE(userSet);
    EXPECT_EQ(margins.right, -18 * kPt);
}

TEST_F(PageSetupTest, TurnedMarginsComeBackAsTheyWere) {
    MakeJob();
    A4Job(this, handler, job);
    // Four different widths, so that a side put in the wrong place shows up in the comparison.
    const TRect in(10 * kPt, 20 * kPt, -30 * kPt, -40 * kPt);
    for (int direction : {1, -1}) {
        job->SetLandscapeDirection(direction);
        job->SetOrientation(true);
        TRect shown, back;
        // True turns upright margins to the turned page and false undoes it. The pair must cancel
        // out for both landscape directions.
        job->RotateMargins(in, &shown, true);
        job->RotateMargins(shown, &back, false);
        EXPECT_EQ(back.left, in.left) << direction;
        EXPECT_EQ(back.top, in.top) << direction;
        EXPECT_EQ(back.right, in.right) << direction;
        EXPECT_EQ(back.bottom, in.bottom) << direction;
        // A margin that moves to another side also has to take that side's sign, or it would point
        // out of the paper.
        EXPECT_GT(shown.left, 0);
        EXPECT_LT(shown.right, 0);
        job->SetOrientation(false);
    }
}

TEST_F(PageSetupTest, CutMarksTakeTwentyEightPointsOnEachSideOfTheClientArea) {
    MakeJob();
    A4Job(this, handler, job);
    TRect plain;
    job->CalcClientArea(&plain);
    EXPECT_EQ(plain.right - plain.left, 595 * kPt);
    EXPECT_EQ(Set(kPropCutmarks, kTypeBoolean, 1), kChanged);
    TRect marked;
    job->CalcClientArea(&marked);
    // 28 points at the left and 28 at the right make 56, and the height loses the same.
    EXPECT_EQ((plain.right - plain.left) - (marked.right - marked.left), 56 * kPt);
    EXPECT_EQ((plain.bottom - plain.top) - (marked.bottom - marked.top), 56 * kPt);
    TPoint printable;
    job->GetPrintSize(0, &printable, nullptr, nullptr);
    // The printable size leaves the same border out: 595 - 56 = 539 points.
    EXPECT_EQ(printable.x, (595 - 56) * kPt);
}

TEST_F(PageSetupTest, AReadOnlyHandlerRefusesChanges) {
    MakeJob(true);
    A4Job(this, handler, job);
    // Reading still works on a read-only handler; the status tells the caller that the value
    // cannot be changed at the moment.
    for (uint32_t tag : {kPropScale, kPropUserMarginsSet, kPropMarginLeft, kPropMarginBottom}) {
        TValue v;
        EXPECT_EQ(Get(tag, &v), kStatusCannotChangeNow) << std::hex << tag;
    }
    const Fixed before = job->Scale();
    // 2.0 lies well within the scale's limits, so nothing but the read-only state can be the
    // reason for the refusal.
    EXPECT_EQ(Set(kPropScale, kTypePrintScale, 0x20000), kStatusPrintReadOnly);
    EXPECT_EQ(job->Scale(), before);
    EXPECT_EQ(Set(kPropMarginLeft, kTypeHorizontalLength, 5 * kPt), kStatusPrintReadOnly);
    EXPECT_EQ(Set(kPropUserMarginsSet, kTypeBoolean, 1), kStatusPrintReadOnly);
    EXPECT_EQ(Set(kPropLandscape, kTypeBoolean, 1), kStatusPrintReadOnly);
}

TEST_F(PageSetupTest, AUserSizeCanBeSetOnlyForTheUsersFormat) {
    MakeJob();
    A4Job(this, handler, job);
    // The width of a named format belongs to the format and cannot be set by itself.
    EXPECT_EQ(Set(kPropPaperWidth, kTypeHorizontalLength, 500 * kPt), kStatusPrintReadOnly);
    const TPoint size(400 * kPt, 600 * kPt);
    job->SetPaperFormat(kPaperCustom, &size, nullptr);
    EXPECT_EQ(Set(kPropPaperWidth, kTypeHorizontalLength, 500 * kPt), kChanged);
    TPoint now;
    job->PaperSize(&now);
    EXPECT_EQ(now.x, 500 * kPt);
    // A size the printer reports without an id is guessed.
    const TPoint letter(612 * kPt, 792 * kPt);
    // Format 0 with a size asks for a guess, and 612 x 792 is exactly the Letter row of the
    // fixture's table.
    job->SetPaperFormat(0, &letter, nullptr);
    EXPECT_EQ(job->PaperFormat(), kIdLetter);
    const TPoint turned(792 * kPt, 612 * kPt);
    job->SetPaperFormat(0, &turned, nullptr);
    // The turned size matches no upright row. Here that makes it the custom format, whereas
    // HandleSetup leaves the format at 0 in the same case.
    EXPECT_EQ(job->PaperFormat(), kPaperCustom);
}

TEST_F(PageSetupTest, ThePageSetupIsWrittenBackToTheHandlerInItsOrder) {
    MakeJob();
    A4Job(this, handler, job);
    // Tags written before this point are dropped, so the list holds just what SavePageSetup
    // writes.
    handler->written.clear();
    job->SavePageSetup();
    EXPECT_EQ(handler->written,
              (std::vector<uint32_t>{kPropPaperFormat, kPropPortraitPaperSize, kPropUserMargins,
                                     kPropLandscape, kPropAutoScale, kPropScale, kPropCutmarks}));
}

} // namespace
