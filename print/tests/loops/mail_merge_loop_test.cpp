// The mail-merge loop over a stand-in for the calculation: the records a range of first and last
// record prints, records passed over and the stop of the records, the defaults of the loop's
// two flags, its properties and recorded settings, the records dialog, and the registration
// that adds the loop to a job of a document that uses mail merge.
#include "print/tests/job/print_job_fixture.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "print/loops/mail_merge_loop.h"
#include "print/loops/page_loop.h"
#include "runtime/application/application.h"
#include "runtime/hooks/ask_user_service.h"
#include "storage/documents/document.h"

#include <set>
#include <string>
#include <vector>

namespace {

// What the stand-in's formulas answer: a field over `records` rows (the loop's VLMAILMERGE),
// optional cycles that a condition passes over and a cycle that stops the records.
struct TMergeSource {
    int32_t records = 0;
    std::set<int32_t> passedOver;
    std::set<int32_t> empty; // rows without a value
    // Cycle 0 returns before the comparison with this number, so 0 means that the records are
    // never stopped.
    int32_t stopAt = 0;
    bool found = true; // what the check for mail merge answers
    bool printEach = false;
    bool untilStopped = false;
    std::vector<int32_t> calculated; // the cycle of every recalculation
};

// The two functions below are handed over by address and have no fixture to reach, so their
// answers go through this pointer. SetUp points it at the fixture's source and TearDown clears it;
// outside that span both functions would read through null.
TMergeSource* sMergeSource = nullptr;

bool MergeSourceCheck(CDocument*, bool* printEach, bool* untilStopped) {
    if (!sMergeSource->found) return false;
    *printEach = sMergeSource->printEach;
    *untilStopped = sMergeSource->untilStopped;
    return true;
}

// Answers through the static flags of the loop, and only raises them: nothing here lowers a flag
// left from an earlier cycle. With 6 records, cycle 2 passed over and cycle 4 empty, cycle 2
// raises sDontPrintThis and sPrintNext, cycle 4 only sPrintNext, cycle 6 sPrintThis and
// sPrintNext, and cycle 7 none.
bool MergeSourceRecalc(CObject*, bool) {
    TMergeSource& s = *sMergeSource;
    const int32_t cycle = CMailMergeLoop::sPrintCycle;
    s.calculated.push_back(cycle);
    // Cycle 0 is the calculation outside mail merge. It is noted, since the tests look for it at
    // the end of a run, but it raises nothing.
    if (cycle == 0) return true;
    // Stands ahead of the two exits on the number of records, so a source without records can
    // still stop the run.
    if (cycle == s.stopAt) CMailMergeLoop::sPrintStop = true;
    if (s.records == 0) return true;
    if (cycle > s.records) return true;
    const bool filled = !s.empty.count(cycle) && !s.passedOver.count(cycle);
    if (s.passedOver.count(cycle)) CMailMergeLoop::sDontPrintThis = true;
    if (filled) {
        CMailMergeLoop::sPrintThis = true;
        CMailMergeLoop::sPrintNext = true;
    } else if (cycle < s.records) {
        CMailMergeLoop::sPrintNext = true;
    }
    return true;
}

// A job that tells whether it can end its output between records.
class TMergeJob final : public CPrintJob {
public:
    TMergeJob(CPrintDriver* driver, CPrintHandler* handler, TMessage* message, bool separate)
        : CPrintJob(driver, handler, message), separate(separate) {}
    // The status is the same whether or not the job offers separate output; only the boolean put
    // into the list tells the two apart. A call without an output value gets just the status, and
    // one with a parameter goes to the base class.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag == kPropJobMakesCopies && !parameter) {
            if (out) out->AddToList(kTypeBoolean, separate ? 1u : 0u, true);
            return kStatusCannotChangeNow;
        }
        return CPrintJob::GetProperty(tag, out, parameter, flag);
    }
    void EndPrint(uint16_t flags, CException* failure) override {
        // Compared with the whole mask, so an end that carries just some of its bits is not
        // counted.
        if ((flags & kPrintEndRecordJob) == kPrintEndRecordJob) ++recordJobsEnded;
        CPrintJob::EndPrint(flags, failure);
    }
    bool separate;
    int recordJobsEnded = 0;
};

class MailMergeLoopTest : public PrintJobTest {
protected:
    void SetUp() override {
        PrintJobTest::SetUp();
        sMergeSource = &source;
        TMailMergeCalculation fake;
        fake.checkForMailMerge = &MergeSourceCheck;
        fake.doMailMerge = &MergeSourceRecalc;
        before = CMailMergeLoop::SetCalculation(fake);
    }
    // The loop goes first, while its job and the calculation it ran with are still there. The
    // cycle is a static that outlives the test, and a test that ended halfway through its records
    // would leave it at a record's number.
    void TearDown() override {
        loop.Clear();
        CMailMergeLoop::SetCalculation(before);
        sMergeSource = nullptr;
        CMailMergeLoop::sPrintCycle = 0;
        PrintJobTest::TearDown();
    }
    // Builds a new job and a loop on it, giving up the previous pair in order: the old loop, then
    // the handler's use of the old job, then the job itself. The loop is not added to the job, so
    // the tests call its methods themselves.
    CMailMergeLoop* MakeLoop(bool printEach, bool untilStopped, bool separate = false) {
        loop.Clear();
        if (job) {
            handler->EndUse(0);
            job->Release();
        }
        job = new TMergeJob(driver, handler, message, separate);
        handler->BeginUse(0, job, job, true, 0);
        loop.Attach(new CMailMergeLoop(job, printEach, untilStopped));
        return Loop();
    }
    CMailMergeLoop* Loop() { return loop.Get(); }
    TMergeJob* Job() { return static_cast<TMergeJob*>(job); }
    // The cycles the loop prints, in order.
    std::vector<int32_t> Walk() {
        std::vector<int32_t> cycles;
        // Running until Next refuses also takes the loop through its end, where it returns to
        // cycle 0. The limit of 100 makes a loop that never ends fail the comparison instead of
        // hanging the test.
        for (bool on = Loop()->First(0); on && cycles.size() < 100; on = Loop()->Next(0))
            cycles.push_back(CMailMergeLoop::sPrintCycle);
        return cycles;
    }
    static void SetBound(CMailMergeLoop* loop, uint32_t tag, int32_t value) {
        TValue v(kTypeInt32, static_cast<uint32_t>(value));
        loop->SetProperty(tag, &v, nullptr);
    }

    TMergeSource source;
    TMailMergeCalculation before;
    TempRef<CMailMergeLoop> loop;
};

TEST_F(MailMergeLoopTest, TheBoundsChooseTheRecordsPrinted) {
    const struct {
        const char* name;
        int32_t records, first, last; // 0: not set
        std::vector<int32_t> printed;
    } cases[] = {
        // clang-format off
        {"first 3, last 5 of 10", 10, 3, 5, {3, 4, 5}},
        {"first 5, last 3: nothing", 10, 5, 3, {}},
        {"every record", 4, 0, 0, {1, 2, 3, 4}},
        {"first beyond the records", 3, 5, 0, {}},
        {"last beyond the records", 3, 2, 9, {2, 3}},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        source.records = c.records;
        MakeLoop(false, false);
        // A 0 leaves the bound untouched, so the loop's own "not set" applies. Both bounds go in
        // as properties, and 5 with 3 prints nothing; a pair in that order given through the
        // settings has its last record raised instead.
        if (c.first) SetBound(Loop(), kElemMailMergeFirst, c.first);
        if (c.last) SetBound(Loop(), kElemMailMergeLast, c.last);
        EXPECT_EQ(Walk(), c.printed);
        EXPECT_EQ(CMailMergeLoop::sPrintCycle, 0) << "the run ends outside mail merge";
        if (!source.calculated.empty()) {
            EXPECT_EQ(source.calculated.back(), 0) << "the formulas are calculated back";
        }
        source.calculated.clear();
    }
}

TEST_F(MailMergeLoopTest, PassedOverAndEmptyRecordsAreNotCountedAndTheNextFollows) {
    source.records = 6;
    source.passedOver = {2};
    source.empty = {4};
    MakeLoop(false, false);
    EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 3, 5, 6}));
    // The count of the printed records is what the last record bounds: the fourth printed
    // record is cycle 6.
    source.calculated.clear();
    MakeLoop(false, false);
    // The bounds count printed records, not cycles: of 1, 3, 5, 6 the second and third are chosen,
    // which are cycles 3 and 5.
    SetBound(Loop(), kElemMailMergeFirst, 2);
    SetBound(Loop(), kElemMailMergeLast, 3);
    EXPECT_EQ(Walk(), (std::vector<int32_t>{3, 5}));
}

TEST_F(MailMergeLoopTest, AStopOnTheSecondCycleEndsTheRunAndResetsTheCycle) {
    // Formulas of the second kind: every cycle prints until one says stop.
    source.stopAt = 2;
    // The source has no records here, so it raises no flag but the stop, and cycle 1 prints on the
    // strength of the two constructor arguments alone.
    MakeLoop(true, true);
    ASSERT_TRUE(Loop()->First(0));
    EXPECT_EQ(CMailMergeLoop::sPrintCycle, 1);
    EXPECT_FALSE(Loop()->Next(0));
    EXPECT_EQ(CMailMergeLoop::sPrintCycle, 0);
    // Cycle 2 has to be calculated for its stop to be seen, but it is not printed; the 0 is the
    // calculation back outside mail merge.
    EXPECT_EQ(source.calculated, (std::vector<int32_t>{1, 2, 0}));
}

TEST_F(MailMergeLoopTest, EveryCycleOfTheSecondKindWithoutAStopPrintsOnlyTheFirstRecord) {
    MakeLoop(true, false);
    EXPECT_EQ(Loop()->FirstRecord(), 1);
    EXPECT_EQ(Loop()->LastRecord(), 1);
    EXPECT_EQ(Walk(), (std::vector<int32_t>{1}));
    // With the stop function the records go on until it ends them.
    source.stopAt = 4;
    MakeLoop(true, true);
    EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(MailMergeLoopTest, TheBoundsAreProperties) {
    MakeLoop(false, false);
    TValue out;
    EXPECT_EQ(Loop()->GetProperty(kElemMailMergeFirst, &out, nullptr, false), 0);
    EXPECT_TRUE(out.IsEmpty()) << "a bound not set answers nothing";
    TValue three(kTypeInt32, 3u);
    EXPECT_EQ(Loop()->SetProperty(kElemMailMergeFirst, &three, nullptr), kStatusFlagChanged);
    EXPECT_EQ(Loop()->SetProperty(kElemMailMergeFirst, &three, nullptr), 0) << "unchanged";
    out.Dispose();
    EXPECT_EQ(Loop()->GetProperty(kElemMailMergeFirst, &out, nullptr, false), 0);
    EXPECT_EQ(out.GetInt32(), 3);
    TValue none;
    EXPECT_EQ(Loop()->SetProperty(kElemMailMergeFirst, &none, nullptr), kStatusFlagChanged);
    EXPECT_EQ(Loop()->FirstRecord(), kMailMergeNoFirst);
    out.Dispose();
    EXPECT_EQ(Loop()->GetProperty(kPropLoopPanel, &out, nullptr, false), 0);
    EXPECT_EQ(out.GetTag(), kMailMergePanelTag);
}

TEST_F(MailMergeLoopTest, SeparateJobsAreOfferedOnlyByAJobThatCanEndItsOutput) {
    {
        SCOPED_TRACE("a job without the choice");
        MakeLoop(false, false, false);
        TValue yes(kTypeBoolean, 1u);
        TValue out;
        EXPECT_EQ(Loop()->GetProperty(kElemMailMergeSeparateJobs, &out, nullptr, false),
                  kStatusNotAvailable);
        EXPECT_EQ(Loop()->SetProperty(kElemMailMergeSeparateJobs, &yes, nullptr),
                  kStatusNotAvailable);
        // The settings are a second way in for the choice, and Setup must ignore it there as well:
        // SeparateJobs stays -1, where 0 and 1 are off and on.
        TRecord options(kRecordTypePrintSettings);
        options.SetElement(kElemMailMergeSeparateJobs, &yes, true);
        EXPECT_FALSE(Loop()->Setup(0, &options, 0));
        EXPECT_EQ(Loop()->SeparateJobs(), -1);
        // The record still holds the yes put in above, so recording has to remove the element, not
        // just leave it unwritten.
        Loop()->RecordParameters(0, &options);
        EXPECT_FALSE(TempRef<TValue>(options.LookupElement(kElemMailMergeSeparateJobs)));
    }
    {
        SCOPED_TRACE("a job that offers it");
        source.records = 3;
        MakeLoop(false, false, true);
        EXPECT_EQ(Loop()->SeparateJobs(), 0);
        TValue yes(kTypeBoolean, 1u);
        EXPECT_EQ(Loop()->SetProperty(kElemMailMergeSeparateJobs, &yes, nullptr),
                  kStatusFlagChanged);
        EXPECT_EQ(Walk(), (std::vector<int32_t>{1, 2, 3}));
        // First ends no record's job, and neither does the last Next, which finds no record: the
        // two Next calls that reach records 2 and 3 make the count.
        EXPECT_EQ(Job()->recordJobsEnded, 2) << "each record after the first starts a job";
        TRecord options(kRecordTypePrintSettings);
        Loop()->RecordParameters(0, &options);
        TempRef<TValue> kept(options.LookupElement(kElemMailMergeSeparateJobs));
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->GetBoolean());
    }
}

TEST_F(MailMergeLoopTest, TheSettingsGiveTheBoundsAndRecordThem) {
    MakeLoop(false, false, true);
    TRecord options(kRecordTypePrintSettings);
    TValue first(kTypeInt32, 4u), last(kTypeInt32, 2u), yes(kTypeBoolean, 1u);
    options.SetElement(kElemMailMergeFirst, &first, true);
    options.SetElement(kElemMailMergeLast, &last, true);
    options.SetElement(kElemMailMergeSeparateJobs, &yes, true);
    // Nothing in the pass after the dialog, nor in a later pass.
    EXPECT_FALSE(Loop()->Setup(kPrintPhaseAfterDialog, &options, 0));
    EXPECT_FALSE(Loop()->Setup(0, &options, 1));
    EXPECT_EQ(Loop()->FirstRecord(), kMailMergeNoFirst);
    EXPECT_FALSE(Loop()->Setup(kPrintPhaseBeforeDialog, &options, 0));
    EXPECT_EQ(Loop()->FirstRecord(), 4);
    // The 2 of the settings is raised to 4, which leaves a range of a single record rather than an
    // empty one.
    EXPECT_EQ(Loop()->LastRecord(), 4) << "the last record is never below the first";
    EXPECT_EQ(Loop()->SeparateJobs(), 1);
    TRecord recorded(kRecordTypePrintSettings);
    Loop()->RecordParameters(0, &recorded);
    EXPECT_EQ(TempRef<TValue>(recorded.LookupElement(kElemMailMergeFirst))->GetInt32(), 4);
    EXPECT_EQ(TempRef<TValue>(recorded.LookupElement(kElemMailMergeLast))->GetInt32(), 4);
    // The record already holds the bounds from the call before, so this one must take them out
    // again.
    Loop()->RecordParameters(kPrintRecordWithoutRange, &recorded);
    for (uint32_t tag : {kElemMailMergeFirst, kElemMailMergeLast, kElemMailMergeSeparateJobs})
        EXPECT_FALSE(TempRef<TValue>(recorded.LookupElement(tag))) << std::hex << tag;
}

// The records dialog: answers with the texts the test types.
class TRecordsDialog final : public IAskUserService {
public:
    // Installs itself as the global service for its own lifetime; the destructor puts the previous
    // one back.
    TRecordsDialog() : previous(gAskUserService) { gAskUserService = this; }
    ~TRecordsDialog() override { gAskUserService = previous; }
    TRecordsDialog(const TRecordsDialog&) = delete;
    TRecordsDialog& operator=(const TRecordsDialog&) = delete;
    void AskUser(uint32_t question, CObject*, TRecord* record) override {
        asked.push_back(question);
        offered = TempRef<TValue>(record->LookupElement(kElemMailMergeSeparateJobs)).Get() != 0;
        shownFirst = Text(record, kElemMailMergeFirst);
        Put(record, kElemMailMergeFirst, first);
        Put(record, kElemMailMergeLast, last);
        TValue on(kTypeBoolean, separate ? 1u : 0u);
        // Written whether or not the loop offered the element, which lets the end of the dialog
        // test show that a yes nobody offered is ignored.
        record->SetElement(kElemMailMergeSeparateJobs, &on, true);
    }
    // "(none)" marks a missing element or one without a string, which keeps it apart from an empty
    // text.
    static std::u16string Text(TRecord* record, uint32_t tag) {
        TempRef<TValue> v(record->LookupElement(tag));
        TempRef<CStr> s(v ? v->AcquireStr() : nullptr);
        return s ? s->ToUTF16() : u"(none)";
    }
    static void Put(TRecord* record, uint32_t tag, const std::u16string& text) {
        TSafeObjPtr s(new CStr(text.c_str()));
        TValue v(s.Get(), kCStrClassTag);
        record->SetElement(tag, &v, true);
    }
    std::u16string first, last, shownFirst;
    bool separate = false;
    bool offered = false;
    std::vector<uint32_t> asked;

private:
    IAskUserService* previous;
};

TEST_F(MailMergeLoopTest, TheRecordsDialogSetsTheBounds) {
    TempRef<CApplication> app(new CApplication);
    TRecordsDialog dialog;
    MakeLoop(false, false, true);
    SetBound(Loop(), kElemMailMergeFirst, 2);
    // Only before the print dialog, in the first pass, and when the job runs its dialogs.
    EXPECT_FALSE(Loop()->RunJobDialog(kPrintPhaseAfterDialog, true, 0));
    EXPECT_FALSE(Loop()->RunJobDialog(kPrintPhaseBeforeDialog, true, 1));
    EXPECT_FALSE(Loop()->RunJobDialog(kPrintPhaseBeforeDialog, false, 0));
    EXPECT_TRUE(dialog.asked.empty());
    // The rows run on one loop and build on each other. Spaces around a number are ignored, an
    // empty text removes the bound, and "many" leaves the last record as the row before left it,
    // which is not set.
    const struct {
        std::u16string first, last;
        int32_t wantFirst, wantLast;
    } answers[] = {
        {u"3", u" 7 ", 3, 7},
        {u"", u"", kMailMergeNoFirst, kMailMergeNoLast},
        {u"2", u"many", 2, kMailMergeNoLast}, // a text that is no number changes nothing
    };
    for (const auto& a : answers) {
        dialog.first = a.first;
        dialog.last = a.last;
        dialog.separate = true;
        EXPECT_FALSE(Loop()->RunJobDialog(kPrintPhaseBeforeDialog, true, 0));
        EXPECT_EQ(Loop()->FirstRecord(), a.wantFirst);
        EXPECT_EQ(Loop()->LastRecord(), a.wantLast);
    }
    EXPECT_EQ(dialog.asked, std::vector<uint32_t>(3, kAskMailMergeRecords));
    EXPECT_EQ(dialog.shownFirst, u"") << "the dialog showed the bound last set";
    EXPECT_TRUE(dialog.offered);
    EXPECT_EQ(Loop()->SeparateJobs(), 1);
    // Without the choice the record offers none.
    MakeLoop(false, false, false);
    Loop()->RunJobDialog(kPrintPhaseBeforeDialog, true, 0);
    EXPECT_FALSE(dialog.offered);
    EXPECT_EQ(Loop()->SeparateJobs(), -1);
}

TEST_F(MailMergeLoopTest, AJobOfADocumentThatUsesMailMergeGetsTheOutermostLoop) {
    // A handler without a document: no loop.
    CPrintJob* made = MakeJob();
    // The source would answer that mail merge is used, so the missing document alone keeps the
    // loop out.
    made->Prepare(0);
    EXPECT_FALSE(made->FindLoop(kCMailMergeLoopClassTag));
    // The document's handler: the check decides.
    TSafeObjPtr document(new CDocument);
    TSafeObjPtr docHandler(new CPrintHandler(nullptr));
    auto* own = static_cast<CPrintHandler*>(docHandler.Get());
    own->AddTo(static_cast<CDocument*>(document.Get()));
    for (bool found : {false, true}) {
        SCOPED_TRACE(found);
        source.found = found;
        TempRef<CPrintJob> docJob(driver->CreateJob(own, message));
        own->BeginUse(0, docJob.Get(), docJob.Get(), true, 0);
        docJob->Prepare(0);
        auto* merge = static_cast<CMailMergeLoop*>(docJob->FindLoop(kCMailMergeLoopClassTag));
        EXPECT_EQ(merge != nullptr, found);
        if (merge) {
            EXPECT_EQ(docJob->Loops().front(), merge) << "the records enclose every other loop";
            EXPECT_EQ(merge->SortOrder(), kLoopOrderMailMerge);
            EXPECT_EQ(merge->Document(), document.Get());
            EXPECT_TRUE(docJob->FindLoop(kCPageLoopClassTag));
        }
        // The handler's use ends before docJob gives up its reference at the end of the pass, and
        // leaves the handler free for the job of the next one.
        own->EndUse(0);
    }
    own->Remove();
}

} // namespace
