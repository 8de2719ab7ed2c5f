// The base print handler: its page range, the print message and a whole run, the dialog
// states, the automatic page values and a temporary information job.
#include "print/tests/job/print_job_fixture.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/token_accessor.h"
#include "print/loops/cutmarks_loop.h"
#include "runtime/application/actors/actor.h"
#include "ui/views/windows/window.h"

#include <string>
#include <vector>

namespace {

// The owner of a handler, answering the prepare message as the test says.
class CPrepareAnsweringOwner : public CActor {
public:
    static TClass sClass;
    // The class's register function, passed to sClass below, ties the prepare message to
    // OnPrepare, so the message reaches the owner through its class and not through a virtual
    // method.
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgPreparePrint, &OnPrepare); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t OnPrepare(CObject* self, TMessage*) {
        auto* owner = static_cast<CPrepareAnsweringOwner*>(self);
        ++owner->asked;
        // The answer passes through uint32_t so that a negative status such as 0x8003B018 is
        // widened to uintptr_t with zeros and not with copies of its sign bit.
        return static_cast<uint32_t>(owner->answer);
    }
    int32_t answer = 0;
    int asked = 0;
};
TClass CPrepareAnsweringOwner::sClass(0x7E5E042, kCActorClassTag, 0,
                                      &CPrepareAnsweringOwner::RegisterClass);

// A handler that notes the runs, their ends and the print calls it gets.
class TNotingHandler : public TTestPrintHandler {
public:
    void Print(uint16_t flags, TMessage* message, CPrintDriver* driver,
               uint32_t setupKey) override {
        // The flags are noted even when runForReal is off, so a test can read what PrintMsg
        // decided without starting a run.
        printFlags.push_back(flags);
        if (runForReal) TTestPrintHandler::Print(flags, message, driver, setupKey);
    }
    void PrintDone(uint16_t flags, CException* failure) override {
        // The note is made before the base method is called, so events keeps the order in which
        // the calls arrived even if the base method throws.
        events.push_back(failure ? "done with failure" : "done");
        TTestPrintHandler::PrintDone(flags, failure);
    }
    void EndUse(uint16_t flags) override {
        events.push_back("end use");
        TTestPrintHandler::EndUse(flags);
    }
    bool runForReal = false;
    std::vector<uint16_t> printFlags;
    std::vector<std::string> events;
};

// A driver whose jobs note on it how often they were made and prepared.
class CNotingDriver : public CPrintDriver {
public:
    // Defined below CNotingJob, because making a job needs that class complete while the job's
    // Prepare needs this one.
    CPrintJob* CreateJob(CPrintHandler* handler, TMessage* message) override;
    int made = 0;
    int prepared = 0;
};

class CNotingJob : public CPrintJob {
public:
    using CPrintJob::CPrintJob;
    void Prepare(uint16_t flags) override {
        // The cast holds because CNotingDriver::CreateJob is the one place that makes these jobs.
        // Counting comes before the base Prepare, so an attempt that throws is counted too.
        ++static_cast<CNotingDriver*>(Driver())->prepared;
        CPrintJob::Prepare(flags);
    }
};

CPrintJob* CNotingDriver::CreateJob(CPrintHandler* handler, TMessage* message) {
    ++made;
    return new CNotingJob(this, handler, message);
}

class BasePrintHandlerTest : public PrintJobTest {
protected:
    void SetUp() override {
        PrintJobTest::SetUp();
        // These stand beside the handler and driver of PrintJobTest, which stay in place; a test
        // that calls MakeJob works with those and not with these two.
        noting = new TNotingHandler;
        notingDriver = new CNotingDriver;
    }
    void TearDown() override {
        // The test's own references go first, while the kernel that the base TearDown closes is
        // still up.
        notingDriver->Release();
        noting->Release();
        PrintJobTest::TearDown();
    }
    TNotingHandler* noting = nullptr;
    CNotingDriver* notingDriver = nullptr;
};

TEST_F(BasePrintHandlerTest, TheBasePageRangeIsOnePage) {
    // For kind 2 the base handler takes the first page alone and answers 1: an open range becomes
    // 1 to 1, and 3 to 7 becomes 3 to 3. For kind 1 it answers 0 and leaves the range as it was,
    // open ends included.
    const struct {
        int16_t kind, first, last;
        int32_t answer;
        int16_t wantFirst, wantLast;
    } cases[] = {
        {2, INT16_MIN, INT16_MAX, 1, 1, 1},
        {2, 3, 7, 1, 3, 1},
        {1, INT16_MIN, INT16_MAX, 0, INT16_MIN, INT16_MAX},
        {1, 4, 9, 0, 4, 9},
    };
    CPrintHandler base(nullptr);
    for (const auto& c : cases) {
        TPageRangeInfo info;
        info.kind = c.kind;
        info.firstPage = c.first;
        info.lastPage = c.last;
        EXPECT_EQ(base.CPrintHandler::GetPageRangeInfo(&info), c.answer) << c.kind;
        EXPECT_EQ(info.firstPage, c.wantFirst);
        EXPECT_EQ(info.lastPage, c.wantLast);
        EXPECT_EQ(info.kind, c.kind);
    }
}

TEST_F(BasePrintHandlerTest, AQueryPrintsNothingAndTheMessageMayChooseTheDialog) {
    TempRef<TMessage> query(new TMessage(kMsgPrint, nullptr));
    // A query asks for nothing to be done, so Print must not be reached although the dialog
    // argument is true.
    query->MakeQuery();
    EXPECT_EQ(noting->PrintMsg(query.Get(), notingDriver, true), 0);
    EXPECT_TRUE(noting->printFlags.empty());
    // Without the element the caller's dialog argument decides. With it the element wins in both
    // directions: 0 takes the dialog away from a caller that asked for it, and 1 brings it to one
    // that did not.
    const struct {
        int choice; // -1 none, else the boolean 0x86817
        bool dialog;
        uint16_t flags;
    } cases[] = {
        {-1, true, kPrintRunDialog},
        {-1, false, 0},
        {0, true, 0},
        {1, false, kPrintRunDialog},
    };
    for (const auto& c : cases) {
        // The handler is shared by the rows, so the flags of the row before have to go or the size
        // check below would count them.
        noting->printFlags.clear();
        TempRef<TMessage> print(new TMessage(kMsgPrint, nullptr));
        if (c.choice >= 0) {
            TValue choice(kTypeBoolean, static_cast<uint32_t>(c.choice));
            print->SetElement(kParamPrintDialogChoice, &choice, true);
        }
        EXPECT_EQ(noting->PrintMsg(print.Get(), notingDriver, c.dialog), 0);
        ASSERT_EQ(noting->printFlags.size(), 1u);
        EXPECT_EQ(noting->printFlags[0], c.flags) << c.choice << " " << c.dialog;
    }
}

TEST_F(BasePrintHandlerTest, ThePrintMessageReachesTheHandlerThroughItsClass) {
    // Message is given no driver, so the test's own one is installed for the handler to find.
    CPrintDriver* before = CPrintDriver::Install(notingDriver);
    TempRef<TMessage> print(new TMessage(kMsgPrint, nullptr));
    // A false choice makes the expected flags 0, which shows that the message's element was read
    // on this way in as well.
    TValue choice(kTypeBoolean, 0u);
    print->SetElement(kParamPrintDialogChoice, &choice, true);
    EXPECT_EQ(noting->Message(print.Get()), 0);
    EXPECT_EQ(noting->printFlags, (std::vector<uint16_t>{0}));
    // Install keeps a reference to the driver it is given and hands back the one before with the
    // reference it held. Both pointers are therefore released here, and notingDriver still has the
    // reference that TearDown drops.
    CPrintDriver* mine = CPrintDriver::Install(before);
    if (before) before->Release();
    mine->Release();
}

TEST_F(BasePrintHandlerTest, DialogStatesAreKeptResetOrMarked) {
    // Step 4 adds 0x80 to what is there, so 2 then 4 gives 0x82, and step 3 after that clears
    // both. Step 5 takes a 1 back to 0, and step 6 leaves a 2 standing.
    const struct {
        std::vector<int> steps;
        int status;
    } cases[] = {
        {{2, 4}, 0x82}, {{2, 4, 3}, 0}, {{1}, 1}, {{1, 5}, 0}, {{2, 6}, 2}, {{4}, 0x80},
    };
    for (const auto& c : cases) {
        // Steps build on the state before them, so every row needs a fresh handler that starts at
        // 0.
        CPrintHandler base(nullptr);
        for (int step : c.steps)
            base.SetDialogStatus(step);
        EXPECT_EQ(base.DialogStatus(), c.status) << c.steps.size();
    }
}

TEST_F(BasePrintHandlerTest, AutoValuesAddMarginsAndAdornmentAndScaleByTheSmallerQuotient) {
    MakeJob();
    job->Prepare(0);
    // Cut marks are switched on so that there is an adornment to add: 28 points on each side, 56
    // in each direction.
    Set(kPropCutmarks, kTypeBoolean, 1);
    TPoint page;
    handler->PageSize(-1, &page);
    ASSERT_GT(page.x, 0);
    // Margins: left and top in, right and bottom out.
    const TRect margins(10 * kPt, 20 * kPt, -30 * kPt, -40 * kPt);
    TPoint paper;
    // The qualified call goes past the override in TTestPrintHandler, which could answer with
    // fittingScale. No scale is asked for in this direction, so the pointer may be null.
    handler->CPrintHandler::CalcAutoValues(margins, true, &paper, nullptr);
    // The margins add 10 + 30 = 40 points across and 20 + 40 = 60 down, on top of the 56 for the
    // cut marks.
    EXPECT_EQ(paper.x, page.x + 56 * kPt + 40 * kPt);
    EXPECT_EQ(paper.y, page.y + 56 * kPt + 60 * kPt);
    TPoint offered(400 * kPt, 500 * kPt);
    int32_t scale = 0;
    handler->CPrintHandler::CalcAutoValues(margins, false, &offered, &scale);
    // Going the other way, margins and adornment come off the offered paper: 400 - 40 - 56 leaves
    // 304 points across and 500 - 60 - 56 leaves 384 down. The products are 64-bit because 304 *
    // 0x10000 * 0x10000 does not fit in 32 bits.
    const int64_t width = (400 - 40 - 56) * int64_t{kPt};
    const int64_t height = (500 - 60 - 56) * int64_t{kPt};
    const auto rounded = [](int64_t n, int64_t d) {
        // Adding half the divisor rounds the 16.16 quotient to the nearest unit, where a plain
        // division would cut it and could miss the expected scale by one.
        return static_cast<int32_t>((n * 0x10000 + d / 2) / d);
    };
    // The smaller of the two quotients is the one at which the page fits both ways.
    EXPECT_EQ(scale, std::min(rounded(width, page.x), rounded(height, page.y)));
    EXPECT_EQ(offered, TPoint(400 * kPt, 500 * kPt)) << "the offered size stays";
}

TEST_F(BasePrintHandlerTest, PrintSizeOnAnIdleHandlerUsesATemporaryJobAndLeavesItIdle) {
    CPrintDriver* before = CPrintDriver::Install(notingDriver);
    noting->Answer(kPropPaperFormat, kTypeEnumeration, kIdA4);
    TPoint size;
    TRect adorn;
    EXPECT_EQ(noting->GetPrintSize(0, &size, nullptr, &adorn), 0);
    EXPECT_EQ(notingDriver->made, 1);
    TPaperFormat a4;
    ASSERT_TRUE(notingDriver->GetPaperFormat(kIdA4, &a4));
    // The expected size comes from notingDriver's own table, since the rows added in
    // PrintJobTest::SetUp went to the other driver.
    EXPECT_EQ(size, TPoint(a4.width, a4.height));
    EXPECT_EQ(adorn, TRect());
    EXPECT_EQ(noting->Job(), nullptr);
    // The temporary job ends with PrintDone alone. EndUse is not among the events, unlike at the
    // end of a real run, which the next test shows.
    EXPECT_EQ(noting->events, (std::vector<std::string>{"done"}));
    CPrintDriver* mine = CPrintDriver::Install(before);
    if (before) before->Release();
    mine->Release();
}

TEST_F(BasePrintHandlerTest, APrepareErrorStopsTheRunBeforePrepareAndStillEndsIt) {
    constexpr int32_t kRefused = static_cast<int32_t>(0x8003B018);
    // A refusal from the owner comes back as the thrown error before the job's Prepare is called.
    // The not-handled status is no refusal: Prepare is counted once and the run then fails in
    // Print, because this fixture has no user-interface thread.
    const struct {
        int32_t answer;
        int32_t thrown;
        int prepared;
    } cases[] = {
        {kRefused, kRefused, 0},
        {kStatusNotHandled, 0, 1}, // not handled: the run goes on (and fails off the UI thread)
    };
    for (const auto& c : cases) {
        TempRef<CPrepareAnsweringOwner> owner(new CPrepareAnsweringOwner);
        owner->answer = c.answer;
        auto* printing = new TNotingHandler;
        printing->runForReal = true;
        owner->AttachBehavior(printing);
        printing->Release(); // the chain holds it
        // The driver is passed in directly, so nothing has to be installed for this run.
        const int32_t error = ErrorOf([&] { printing->Print(0, message, notingDriver, 0); });
        EXPECT_EQ(owner->asked, 1);
        if (c.thrown) {
            EXPECT_EQ(error, c.thrown);
        } else {
            EXPECT_EQ(error, kStatusNotUIThread) << "the run went on to the job's Print";
        }
        EXPECT_EQ(notingDriver->prepared, c.prepared);
        // Both rows end alike, whether the failure came before or after Prepare: first PrintDone
        // with the exception, then EndUse.
        EXPECT_EQ(printing->events, (std::vector<std::string>{"done with failure", "end use"}));
        EXPECT_EQ(printing->Job(), nullptr);
        EXPECT_TRUE(printing->ReadOnly());
        owner->DetachBehavior(printing);
        // The driver outlives the row, so its count is reset; asked needs no reset because each
        // row has a new owner.
        notingDriver->prepared = 0;
    }
}

} // namespace
