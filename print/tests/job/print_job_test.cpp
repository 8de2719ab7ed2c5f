// The print job: its settings and their record, its loops stepped like an odometer, and a run
// on a user-interface thread that ends quietly when cancelled.
#include "print/tests/job/print_job_fixture.h"

#include "components/values/value_utilities.h"
#include "core/collections/collection_interfaces.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/test_domain_list.h"
#include "host/alerts/alert_log.h"
#include "print/loops/copy_loop.h"
#include "print/loops/cutmarks_loop.h"
#include "print/loops/front_back_loop.h"
#include "print/loops/page_loop.h"
#include "print/loops/spot_sep_loop.h"
#include "print/postscript/transparency_tracker.h"
#include "print/ppd/ppd_parser.h"
#include "print/tests/postscript/ps_focus_fixture.h"
#include "runtime/hooks/application_files.h"
#include "runtime/tests/dispatch_fixture.h"

#include <string>

namespace {

constexpr uint32_t kEnum = 0x8D000;

TEST_F(PrintJobTest, PagesAndCopiesAreSteppedCollatedOrNot) {
    handler->firstPage = 1;
    handler->lastPage = 3;
    // Three pages in two copies. Uncollated, the copies turn fastest and each page comes twice in
    // a row; collated, the pages turn fastest and the whole set is repeated.
    const struct {
        bool collated;
        std::vector<int16_t> pages;
    } cases[] = {
        {false, {1, 1, 2, 2, 3, 3}},
        {true, {1, 2, 3, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        MakeJob();
        job->Prepare(0);
        ASSERT_NE(job->FindLoop(kCPageLoopClassTag), nullptr) << "set-up adds the page loop";
        TSafeObjPtr copies(new CCopyLoop(job, 2, c.collated));
        job->AddLoop(static_cast<CPrintLoop*>(copies.Get()));
        Set(kPropCollatedCopies, kTypeBoolean, c.collated);
        EXPECT_EQ(job->CollatedCopies(), c.collated);
        // The sort comes after both the loop and the setting are in place, because it is the order
        // of the loops that decides which of them turns fastest.
        job->SortLoops(0);
        handler->printed.clear();
        job->DoPrint(0);
        EXPECT_EQ(handler->printed, c.pages) << (c.collated ? "collated" : "uncollated");
        TValue count;
        EXPECT_EQ(Get(kPropPageCount, &count), 0);
        // 3 pages times 2 copies, whichever of the loops is the inner one.
        EXPECT_EQ(count.GetInt32(), 6);
    }
}

TEST_F(PrintJobTest, TheLoopsAreFoundMovedAndRemoved) {
    MakeJob();
    // Two loops of one class with another between them, so that a search by class has something to
    // skip.
    TSafeObjPtr a(new CCopyLoop(job, 2, false));
    TSafeObjPtr b(new CCutmarksLoop(job));
    TSafeObjPtr c(new CCopyLoop(job, 3, false));
    auto* la = static_cast<CPrintLoop*>(a.Get());
    auto* lb = static_cast<CPrintLoop*>(b.Get());
    auto* lc = static_cast<CPrintLoop*>(c.Get());
    job->AddLoop(la);
    job->AddLoop(lb);
    job->AddLoop(lc);
    EXPECT_EQ(job->FindLoop(kCCopyLoopClassTag), la);
    // The second argument is the loop to search after, so the same class can be walked through
    // step by step until null comes back.
    EXPECT_EQ(job->FindLoop(kCCopyLoopClassTag, la), lc);
    EXPECT_EQ(job->FindLoop(kCCopyLoopClassTag, lc), nullptr);
    // MoveLoop puts the first loop in front of the second, or at the end when the second is null.
    // It answers false when the list would stay as it is.
    EXPECT_FALSE(job->MoveLoop(la, lb)) << "already in front of it";
    EXPECT_FALSE(job->MoveLoop(lc, nullptr)) << "already last";
    EXPECT_TRUE(job->MoveLoop(lc, la));
    EXPECT_EQ(job->Loops(), (std::vector<CPrintLoop*>{lc, la, lb}));
    EXPECT_TRUE(job->MoveLoop(lc, nullptr));
    EXPECT_EQ(job->Loops(), (std::vector<CPrintLoop*>{la, lb, lc}));
    EXPECT_TRUE(job->RemoveLoop(lb));
    // A loop that is no longer in the list can be neither removed nor moved. The object itself is
    // still alive here, because b holds it.
    EXPECT_FALSE(job->RemoveLoop(lb));
    EXPECT_FALSE(job->MoveLoop(lb, nullptr));
}

TEST_F(PrintJobTest, TheColourModeIsOneOfThreeAndSeparationsBringTheirLoop) {
    MakeJob();
    // A value other than the three modes throws, and the mode from before stays, as the next line
    // checks.
    EXPECT_EQ(ErrorOf([&] { Set(kPropColourMode, kEnum, 0x70724357); }), kStatusBadColourMode);
    EXPECT_EQ(job->ColourMode(), kPrintColour);
    // The change to separations adds the spot separation loop, and the change to grey below takes
    // it out again, so the mode and the list of loops stay in step.
    EXPECT_EQ(Set(kPropColourMode, kEnum, kPrintSeparations), kStatusFlagChanged);
    EXPECT_NE(job->FindLoop(kCSpotSepLoopClassTag), nullptr);
    EXPECT_EQ(Set(kPropColourMode, kEnum, kPrintSeparations), 0) << "unchanged";
    EXPECT_EQ(Set(kPropColourMode, kEnum, kPrintGrey), kStatusFlagChanged);
    EXPECT_EQ(job->FindLoop(kCSpotSepLoopClassTag), nullptr);
    EXPECT_EQ(Set(kPropCutmarks, kTypeBoolean, 1), kStatusFlagChanged);
    TValue cut;
    EXPECT_EQ(Get(kPropCutmarks, &cut), 0);
    EXPECT_TRUE(cut.GetBoolean());
}

// A job that prints PostScript, which can also separate colours.
class TPostScriptTestJob : public CPrintJob {
public:
    using CPrintJob::CPrintJob;
    bool IsPostScript() override { return true; }
};

TEST_F(PrintJobTest, TheColourModeIsAnsweredWithTheModesAJobWithoutPostScriptOffers) {
    MakeJob();
    // Grey is not the default, so the current value in the record can be told from one that was
    // never set.
    Set(kPropColourMode, kEnum, kPrintGrey);
    TValue answer;
    EXPECT_EQ(Get(kPropColourMode, &answer), 0);
    ASSERT_EQ(answer.Type(), kTypeRecord);
    // TValue and TRecord meet in TSimpleValue, hence the cast by way of it. It is valid only
    // because the type was checked on the line before.
    auto* record = static_cast<TRecord*>(static_cast<TSimpleValue*>(&answer));
    TempRef<TValue> current(record->LookupElement(kElemCurrentValue));
    ASSERT_TRUE(current);
    EXPECT_EQ(static_cast<uint32_t>(current->GetEnumeration()), kPrintGrey);
    TempRef<TValue> possible(record->LookupElement(kElemPossibleValues));
    ASSERT_TRUE(possible);
    ASSERT_EQ(TValueList::CountOf(possible.Get()), 2);
    auto* list = static_cast<TValueList*>(possible.Get());
    std::vector<uint32_t> modes;
    // The elements of the list are counted from 1.
    for (int32_t i = 1; i <= 2; ++i) {
        TempRef<TValue> mode(list->NthElement(i));
        ASSERT_TRUE(mode);
        EXPECT_EQ(mode->Type(), kEnum);
        modes.push_back(static_cast<uint32_t>(mode->GetEnumeration()));
    }
    EXPECT_EQ(modes, (std::vector<uint32_t>{kPrintColour, kPrintGrey}));

    // A PostScript job offers separations too: its answer is the mode alone.
    TSafeObjPtr postScript(new TPostScriptTestJob(driver, handler, message));
    // This job was never given a mode, so it answers the default, colour; the grey set above
    // belongs to the other job.
    auto* psJob = static_cast<CPrintJob*>(postScript.Get());
    TValue plain;
    EXPECT_EQ(psJob->GetProperty(kPropColourMode, &plain, nullptr, false), 0);
    EXPECT_EQ(plain.Type(), kEnum);
    EXPECT_EQ(static_cast<uint32_t>(plain.GetEnumeration()), kPrintColour);
}

TEST_F(PrintJobTest, SettingsThatAreNotARecordAreRefused) {
    TValue number(kTypeInt32, 5u);
    message->SetElement(kParamPrintSettings, &number, true);
    MakeJob();
    // The error is raised when the settings are asked for, not when the job is made, and Prepare
    // meets it too because it reads the same settings.
    EXPECT_EQ(ErrorOf([&] { TempRef<TRecord> s(job->AcquireSettings(0)); }), kStatusRecordExpected);
    EXPECT_EQ(ErrorOf([&] { job->Prepare(0); }), kStatusRecordExpected);
}

TEST_F(PrintJobTest, ASetUpResetsTheSettings) {
    MakeJob();
    // Everything below is moved away from its default first, so that each check after HandleSetup
    // proves a reset.
    job->SetLandscapeDirection(1);
    Set(kPropCollatedCopies, kTypeBoolean, 1);
    Set(kPropBothSides, kTypeBoolean, 1);
    Set(kPropColourMode, kEnum, kPrintGrey);
    job->SetOrientation(true);
    TRect margins(10 * kPt, 10 * kPt, -10 * kPt, -10 * kPt);
    job->SetUserMargins(&margins);
    // The handler has no answers for the page setup in this test, so the job falls back on its
    // defaults, a scale of 1.0 among them.
    job->HandleSetup(0);
    EXPECT_FALSE(job->CollatedCopies());
    EXPECT_FALSE(job->PrintOnBothSides());
    EXPECT_EQ(job->ColourMode(), kPrintColour);
    EXPECT_EQ(job->Scale(), 0x10000);
    // Starts as true, so the false checked below must have been written by PaperMargins. The
    // margins themselves are not wanted, and null may be passed for them.
    bool userSet = true;
    job->PaperMargins(nullptr, &userSet);
    EXPECT_FALSE(userSet);
    EXPECT_FALSE(job->Landscape());
    EXPECT_FALSE(job->AutoScale());
    // Printing on both sides had brought this loop in, and the reset has to take it out along with
    // the flag.
    EXPECT_EQ(job->FindLoop(kCFrontBackLoopClassTag), nullptr);
}

TEST_F(PrintJobTest, TheRecordedSettingsOmitColourAndComeBackEqual) {
    const struct {
        uint32_t mode;
        bool collated, bothSides;
    } cases[] = {
        {kPrintColour, false, false},
        {kPrintGrey, true, false},
        {kPrintSeparations, false, true},
    };
    for (const auto& c : cases) {
        // The recording goes into the message, so every row starts with a new one. It is made
        // before MakeJob, which hands it to the job.
        message->Release();
        message = new TMessage(0, nullptr);
        MakeJob();
        job->Prepare(0);
        Set(kPropColourMode, kEnum, c.mode);
        Set(kPropCollatedCopies, kTypeBoolean, c.collated);
        Set(kPropBothSides, kTypeBoolean, c.bothSides);
        // Writes the settings that differ from their defaults into the message, from where
        // AcquireSettings reads them back.
        job->DoRecording();
        TempRef<TRecord> settings(job->AcquireSettings(0));
        if (c.mode == kPrintColour && !c.collated && !c.bothSides) {
            // Nothing is recorded: the page range was not given either.
            EXPECT_FALSE(settings);
            continue;
        }
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->RecordType(), kRecordTypePrintSettings);
        TempRef<TValue> mode(settings->LookupElement(kPropColourMode));
        // Colour is the default mode and is left out; its absence reads back as colour, so nothing
        // is lost.
        EXPECT_EQ(mode.Get() != nullptr, c.mode != kPrintColour);
        TempRef<TValue> collated(settings->LookupElement(kPropCollatedCopies));
        EXPECT_EQ(collated.Get() != nullptr, c.collated);

        // A new job for the same message reads them back (the order of the two sides is the
        // user's answer, not a recorded setting).
        TValue order(kTypeTag, kOrderFrontFront);
        // The element goes into the record that the message holds, so the job made next sees it
        // when it prepares.
        settings->SetElement(kElemFrontBackOrder, &order, true);
        MakeJob();
        job->Prepare(0);
        EXPECT_EQ(job->ColourMode(), c.mode);
        EXPECT_EQ(job->CollatedCopies(), c.collated);
        EXPECT_EQ(job->PrintOnBothSides(), c.bothSides);
        EXPECT_EQ(job->FindLoop(kCFrontBackLoopClassTag) != nullptr, c.bothSides);
    }
}

TEST_F(PrintJobTest, SingleMessageParametersBecomeTheSettingsRecord) {
    TValue copies(kTypeInt32, 3u);
    TValue grey(kTypeBoolean, 1u);
    TValue first(kTypeInt16, 2u);
    // Each parameter stands alone in the message, without a settings record: the first gives the
    // copies, the second asks for grey and the third gives the first page.
    message->SetElement(0x8692A, &copies, true);
    message->SetElement(0x8686A, &grey, true);
    message->SetElement(0x8694A, &first, true);
    MakeJob();
    // Initialize comes before the settings are read; afterwards the three parameters are found
    // together in one record.
    job->Initialize(kPrintInfoOnly);
    TempRef<TRecord> settings(job->AcquireSettings(0));
    ASSERT_TRUE(settings);
    // The temporary TempRef lives until the end of the full expression, so the element is still
    // held while GetInt32 reads it.
    EXPECT_EQ(TempRef<TValue>(settings->LookupElement(kElemCopies))->GetInt32(), 3);
    EXPECT_EQ(TempRef<TValue>(settings->LookupElement(kElemFirstPage))->GetInt16(), 2);
    EXPECT_EQ(static_cast<uint32_t>(
                  TempRef<TValue>(settings->LookupElement(kPropColourMode))->GetEnumeration()),
              kPrintGrey);
}

TEST_F(PrintJobTest, TheInformationContextGivesTheRunsDictionaryOnDemand) {
    MakeJob();
    IVLUnknown* unknown = job->AcquireInterface(Sorvex::IID_IInfoContext);
    ASSERT_NE(unknown, nullptr);
    auto* context = static_cast<Sorvex::IInfoContext*>(unknown);
    // False asks without creating, so null is a normal answer here and not an error.
    EXPECT_EQ(context->AcquireInfoDict(false), nullptr) << "none until one is asked for";
    Sorvex::IMutableDictionary* made = nullptr;
    // Making the dictionary depends on a collection service that may not be there, so the test
    // accepts either a dictionary or kStatusMissing, and no other error.
    const int32_t error = ErrorOf([&] { made = context->AcquireInfoDict(true); });
    if (error == 0) {
        ASSERT_NE(made, nullptr);
        Sorvex::IMutableDictionary* again = job->AcquireInfoDict(false);
        EXPECT_EQ(again, made) << "one dictionary per job";
        // Each successful call hands out a reference of its own, so the same dictionary is
        // released twice.
        again->Release();
        made->Release();
    } else {
        EXPECT_EQ(error, kStatusMissing) << "only a missing collection service refuses";
    }
    context->Release();
}

TEST_F(PrintJobTest, RecordingIntoTheMessagesOwnRecordKeepsWhatWasRecorded) {
    TRecord settings(kRecordTypePrintSettings);
    TValue copies(kTypeInt32, 2u);
    settings.SetElement(kElemCopies, &copies, true);
    // The message already has a record with 2 copies, and recording has to add the mode to it. A
    // fresh record in its place would lose the copies.
    message->SetElement(kParamPrintSettings, &settings, true);
    MakeJob();
    job->Prepare(0);
    Set(kPropColourMode, kEnum, kPrintGrey);
    job->DoRecording();
    TempRef<TRecord> recorded(job->AcquireSettings(0));
    ASSERT_TRUE(recorded);
    EXPECT_EQ(TempRef<TValue>(recorded->LookupElement(kElemCopies))->GetInt32(), 2);
    TempRef<TValue> mode(recorded->LookupElement(kPropColourMode));
    ASSERT_TRUE(mode);
    EXPECT_EQ(static_cast<uint32_t>(mode->GetEnumeration()), kPrintGrey);
}

TEST_F(PrintJobTest, PrintingOutsideAUserInterfaceThreadIsRefused) {
    MakeJob();
    job->Prepare(0);
    // Prepare works on any thread, but Print checks for a user-interface thread before the first
    // page, so printed stays empty.
    EXPECT_EQ(ErrorOf([&] { job->Print(0); }), kStatusNotUIThread);
    EXPECT_TRUE(handler->printed.empty());
}

// A job that notes how its run ended.
class CEndNotingJob : public CPrintJob {
public:
    using CPrintJob::CPrintJob;
    void EndPrint(uint16_t flags, CException* failure) override {
        ++ends;
        // Noted before the base method is called, so the kind of ending is known even if the base
        // throws. A cancel is told apart by its class, not by an error code.
        endedWith = failure ? (failure->IsA(kCCancelExceptionClassTag) ? 1 : 2) : 0;
        CPrintJob::EndPrint(flags, failure);
    }
    int ends = 0;
    int endedWith = -1; // 0 without a failure, 1 a cancel, 2 another error
};

class PrintRunTest : public PrintJobTest {
protected:
    void SetUp() override {
        PrintJobTest::SetUp();
        // Returns the application and fills in its main thread and loom, which gives these tests
        // the user-interface thread that Print demands.
        app = MakeDispatchProgram(&main, &loom);
    }
    void TearDown() override {
        // The threads stop before the job and handler they may be using are released. The
        // application and the loom go last.
        loom->KillThreads();
        PrintJobTest::TearDown();
        app->Release();
        loom->Release();
    }
    CEndNotingJob* MakeRun() {
        MakeJob();
        // MakeJob has ended any earlier job and made a plain one, which is given up here. The
        // noting job takes its place in job, so TearDown ends and releases it like any other.
        job->Release();
        auto* run = new CEndNotingJob(driver, handler, message);
        job = run;
        handler->BeginUse(0, job, job, true, 0);
        handler->title = "Plan";
        // The range is set before Prepare, which adds the page loop.
        handler->firstPage = 1;
        handler->lastPage = 3;
        run->Prepare(0);
        return run;
    }
    // A member, so it exists before SetUp builds the program, and the English texts that the tests
    // compare are there during the run.
    TEnglishProgramResources resources;
    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;
};

TEST_F(PrintRunTest, ARunPrintsEveryPageAndEndsOnce) {
    CEndNotingJob* run = MakeRun();
    run->Print(0);
    EXPECT_EQ(handler->printed, (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(run->ends, 1);
    EXPECT_EQ(run->endedWith, 0);
    EXPECT_FALSE(run->Printing());
    // Print makes the thread cancelable for the length of the run and has to undo that however the
    // run ends; the cancelled run below checks the same.
    EXPECT_FALSE(main->IsCancelable()) << "the thread's cancel permission is given back";
}

TEST_F(PrintRunTest, ACancelledRunEndsQuietlyWithANoteNamingTheJob) {
    CEndNotingJob* run = MakeRun();
    handler->onPage = [&] {
        // PrintAPage records the page before it calls onPage, so the cancel falls after page 2 was
        // noted and page 3 is never reached.
        if (handler->printed.size() == 2) Cancel();
    };
    // The note about the cancel is written to the standard error stream, so that is captured
    // around the run.
    testing::internal::CaptureStderr();
    // The cancel stops inside Print: EndPrint is given the exception, but the caller sees none.
    EXPECT_EQ(ErrorOf([&] { run->Print(0); }), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(handler->printed, (std::vector<int16_t>{1, 2}));
    EXPECT_EQ(run->ends, 1);
    EXPECT_EQ(run->endedWith, 1);
    EXPECT_NE(said.find("Printing \"Plan\" was cancelled."), std::string::npos) << said;
    EXPECT_FALSE(main->IsCancelable());
}

TEST_F(PrintRunTest, AnotherErrorPassesOnAfterTheRunEndedWithIt) {
    CEndNotingJob* run = MakeRun();
    constexpr int32_t kFailure = static_cast<int32_t>(0x8003B018);
    handler->onPage = [&] { ThrowError(kFailure); };
    // Unlike a cancel, this error comes out of Print again after EndPrint has been called once
    // with it.
    EXPECT_EQ(ErrorOf([&] { run->Print(0); }), kFailure);
    EXPECT_EQ(handler->printed, (std::vector<int16_t>{1}));
    EXPECT_EQ(run->ends, 1);
    EXPECT_EQ(run->endedWith, 2);
}

TEST_F(PrintRunTest, SeparationsOnAPrinterWithoutPostScriptAreCautionedAndFlagged) {
    CEndNotingJob* run = MakeRun();
    Set(kPropColourMode, kEnum, kPrintSeparations);
    // The log is shared by the whole program, so boxes from earlier work have to go before this
    // run is judged.
    ClearHostAlertLog();
    run->Print(0);
    // The question about printing without matching was answered with going on, and the run keeps
    // that answer in its flags.
    EXPECT_NE(run->PrintFlags() & kPrintFlagNoMatching, 0) << "the CMYK profile cannot be matched";
    std::vector<std::string> boxes;
    for (const THostAlertEntry& entry : HostAlertLog())
        if (entry.kind == THostAlertKind::kMessageBox) boxes.push_back(entry.text);
    EXPECT_EQ(boxes, (std::vector<std::string>{"The colours cannot be matched to the printer: the "
                                               "output profile is not an RGB profile. Print "
                                               "without colour matching?"}));
    EXPECT_EQ(run->endedWith, 0) << "going on prints";
}

} // namespace

namespace {

// A driver that counts the default printer's changes, and the maker that makes it.
class CCountingDriver : public CPrintDriver {
public:
    void DefaultPrinterChanged() override { ++changes; }
    int changes = 0;
};

class TCountingMaker final : public CApplication::IPrintDriverMaker {
public:
    CObject* MakePrintDriver() override {
        ++made;
        // The creating reference passes to the application, which gives it up in
        // ReleasePrintDriver.
        return new CCountingDriver;
    }
    void DefaultPrinterChanged(CObject* driver) override {
        // The cast holds because this maker makes no other kind of driver.
        static_cast<CCountingDriver*>(driver)->DefaultPrinterChanged();
    }
    int made = 0;
};

TEST_F(PrintRunTest, TheApplicationMakesItsDriverOnceAndTellsItOfTheDefaultPrinter) {
    // Drops a driver the application may already have, so that the next GetPrintDriver has to ask
    // the maker.
    app->ReleasePrintDriver();
    TCountingMaker maker;
    CApplication::IPrintDriverMaker* before = CApplication::SetPrintDriverMaker(&maker);
    app->SystemSettingChanged(); // no driver yet: nothing to tell
    EXPECT_EQ(maker.made, 0);
    CObject* made = app->GetPrintDriver();
    ASSERT_NE(made, nullptr);
    // The second call gives the same object, and made stays at 1: the application keeps its driver
    // instead of asking again.
    EXPECT_EQ(app->GetPrintDriver(), made);
    EXPECT_EQ(CPrintDriver::Installed(), made) << "no test driver is installed";
    EXPECT_EQ(maker.made, 1);
    app->SystemSettingChanged();
    EXPECT_EQ(static_cast<CCountingDriver*>(made)->changes, 1);
    EXPECT_EQ(GetPrintDefaults(), &gPrintDefaults);
    // The driver goes before the maker that made it is replaced. The maker lives on the stack, so
    // the one from before must be back in place when the test returns.
    app->ReleasePrintDriver();
    CApplication::SetPrintDriverMaker(before);
}

} // namespace

namespace print_job_memory_test {

// The transparency bitmaps of a PostScript print are cut to what the printer's memory takes:
// its description's FreeVM, the usual 300000 bytes when it names none, not cut at all without a
// description or a job.
TEST_F(PrintJobTest, TheBitmapsOfTransparencyFitThePrintersFreeMemory) {
    // A number in FreeVM is taken as it stands, 2500000. A word in its place or a missing key
    // gives the usual budget, and an empty text means no description at all, for which -1 stands
    // for no cutting.
    struct TCase {
        const char* description;
        int32_t budget;
    } cases[] = {
        {"*PPD-Adobe: \"4.3\"\n*FreeVM: \"2500000\"\n", 2500000},
        {"*PPD-Adobe: \"4.3\"\n*FreeVM: \"plenty\"\n", Sorvex::kAlphaBitmapMemoryBudget},
        {"*PPD-Adobe: \"4.3\"\n", Sorvex::kAlphaBitmapMemoryBudget},
        {"", -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.description);
        // This local job hides the fixture's member of the same name, which stays null, so
        // TearDown has no job to end.
        TSafeObjPtr job(new TDescribedJob(driver, handler, message, c.description));
        TVectorStream out(0, false);
        XTestFontManager* fonts = new XTestFontManager;
        // Declared after out, so it is released first and never outlives the stream it writes to.
        TempRef<Sorvex::XPSFocus> focus(new Sorvex::XPSFocus);
        const TRect page(0, 0, 612 << 16, 792 << 16);
        focus->Open(&page, static_cast<CPrintJob*>(job.Get()), fonts, &out, nullptr);
        // The focus holds the font manager from Open on, so the creating reference can go at once.
        fonts->Release();
        EXPECT_EQ(focus->Tracker()->memoryBudget, c.budget);
    }
    TVectorStream out(0, false);
    XTestFontManager* fonts = new XTestFontManager;
    TempRef<Sorvex::XPSFocus> focus(new Sorvex::XPSFocus);
    // Without a job there is no printer to ask, and the budget is -1 just as for a job without a
    // description.
    focus->Open(nullptr, nullptr, fonts, &out, nullptr);
    fonts->Release();
    EXPECT_EQ(focus->Tracker()->memoryBudget, -1);
}

} // namespace print_job_memory_test
