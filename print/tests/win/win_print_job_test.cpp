// The printer-side print job: its device modes through set-up, copies made by the printer or
// by a copy loop, papers and sources the printer lists, the printer choice, sizes of the
// user's own and the page setup it saves.
#include "print/tests/win/win_print_fixture.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/strings/str_list.h"
#include "components/kernel/mivo_component.h"
#include "print/loops/copy_loop.h"

#include <string>

namespace {

namespace HP = HostPrinting;

// Runs a call that may throw and reduces the outcome to a number: 0 for no exception, the code of
// a CErrorException, 1 for a range exception and -1 for another CException. The tests in these
// fixtures set a job up as far as the print dialog, change its properties or device mode, and
// compare the job's answers with the fake printers' description. A refused value thus shows up
// either as a status returned by SetProperty or as a number from here.
int32_t JobTestErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (CException* e) {
        const int32_t code = e->IsA(kCErrorExceptionClassTag)
                                 ? static_cast<CErrorException*>(e)->ErrorCode()
                             : e->IsA(kCRangeExceptionClassTag) ? 1
                                                                : -1;
        e->Release();
        return code;
    }
    return 0;
}

class WinPrintJobTest : public WinPrintTest {
protected:
    // A job set up before its dialog with the copies asked for.
    void SetUpJob(int32_t copies, bool collated) {
        // Each call starts with a new job. It stops before the phase after the dialog, so a test
        // can still edit the job device mode and then call that phase itself.
        MakeJob();
        job->Initialize(0);
        TRecord settings(kRecordTypePrintSettings);
        TValue n(kTypeInt32, static_cast<uint32_t>(copies));
        settings.SetElement(kPropCopies, &n, true);
        TValue c(kTypeBoolean, collated ? 1u : 0u);
        settings.SetElement(kPropCollatedCopies, &c, true);
        job->Setup(kPrintPhaseBeforeDialog, &settings, 0);
    }
    // A changed value gives kStatusFlagChanged and an unchanged one 0. A value out of range is
    // thrown, so such calls go through JobTestErrorOf.
    int32_t Set(uint32_t tag, const TValue& value) {
        return job->SetProperty(tag, &value, nullptr);
    }
};

TEST_F(WinPrintJobTest, CopiesGoToThePrinterOrToACopyLoop) {
    // A loop is needed in one case only: collated copies on a printer that cannot collate. The
    // printer then gets 1 copy and the loop runs 3 times; leaving 3 in the device mode as well
    // would make 9.
    const struct {
        bool dropCollate;
        bool collated;
        bool loop;
        int16_t printerCopies;
    } cases[] = {
        {false, true, false, 3},
        {false, false, false, 3},
        {true, true, true, 1},
        {true, false, false, 3},
    };
    for (const auto& c : cases) {
        SetUpJob(3, c.collated);
        EXPECT_EQ(job->Copies(), 3);
        if (c.dropCollate) {
            // Without this field bit the device mode looks like that of a printer that cannot
            // collate. It has to be cleared before the phase that decides on the loop.
            job->JobDevMode().ChangeW()->dmFields &= ~HP::kDmCollate;
            job->JobDevMode().EndChange(false);
        }
        job->Setup(kPrintPhaseAfterDialog, nullptr, 0);
        EXPECT_EQ(job->CopyLoop() != nullptr, c.loop);
        if (c.loop) {
            EXPECT_EQ(static_cast<CCopyLoop*>(job->CopyLoop())->Copies(), 3);
            // With the loop doing the collating, the printer is not to collate as well.
            EXPECT_EQ(job->PrintDevMode().Wide()->dmCollate, HP::kCollateFalse);
        }
        EXPECT_EQ(job->PrintDevMode().Wide()->dmCopies, c.printerCopies);
    }
}

TEST_F(WinPrintJobTest, CopiesAreRangeChecked) {
    SetUpJob(1, false);
    EXPECT_EQ(JobTestErrorOf([&] { Set(kPropCopies, TValue(kTypeInt32, 0u)); }), 1);
    // The device mode holds the copies in 16 signed bits, so 32767 is the largest number and 32768
    // the first refused.
    EXPECT_EQ(JobTestErrorOf([&] { Set(kPropCopies, TValue(kTypeInt32, 32768u)); }), 1);
    EXPECT_EQ(Set(kPropCopies, TValue(kTypeInt32, 32767u)), kStatusFlagChanged);
    // Setting the same value again reports no change.
    EXPECT_EQ(Set(kPropCopies, TValue(kTypeInt32, 32767u)), 0);
    TValue answer;
    EXPECT_EQ(job->GetProperty(kPropCopies, &answer, nullptr, false), 0);
    EXPECT_EQ(answer.GetInt32(), 32767);
}

TEST_F(WinPrintJobTest, APaperOrSourceThePrinterLacksBecomesItsFirst) {
    SetUpJob(1, false);
    // The job device mode is the one in force before the print device mode exists.
    TDevMode& mode = job->JobDevMode();
    TDevMode::TWide* w = mode.ChangeW();
    w->dmPaperSize = 8; // A3: the printer has none
    w->dmPaperWidth = w->dmPaperLength = 0;
    // Source 5 is likewise not among the printer's sources.
    w->dmDefaultSource = 5;
    mode.EndChange(false);
    job->AdjustDevMode(nullptr);
    EXPECT_EQ(mode.Wide()->dmPaperSize, 9) << "the first paper the printer lists: A4";
    const std::vector<int16_t>& bins = job->BinIds();
    // Which source replaces the missing one is left open: it only has to be one the printer lists.
    EXPECT_NE(std::find(bins.begin(), bins.end(), mode.Wide()->dmDefaultSource), bins.end());
    // AdjustDevMode corrects the device mode alone. The job's own paper number and format follow
    // with this call.
    job->UpdateFromDevMode();
    EXPECT_EQ(job->PaperId(), 9);
    EXPECT_EQ(job->PaperFormat(), kIdA4);
}

TEST_F(WinPrintJobTest, ThePrintersListsAreReadOnce) {
    SetUpJob(1, false);
    // The papers stand in the order of the printer's media lines: A4 is 9, Letter is 1.
    EXPECT_EQ(job->PaperIds(), (std::vector<int16_t>{9, 1}));
    EXPECT_EQ(job->PaperNames(), (std::vector<std::u16string>{u"A4", u"Letter"}));
    ASSERT_EQ(job->PaperSizes().size(), 2u);
    // Sizes are 16.16 points. A4 is 210 mm wide, and 210 / 25.4 * 72 is about 595.3.
    EXPECT_NEAR(job->PaperSizes()[0].x / 65536.0, 595.3, 0.2);
    // These are positions in the paper lists counted from zero, unlike the default printer's index
    // below, which counts from one.
    EXPECT_EQ(job->UsablePapers(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(job->BinNames().size(), 3u);
    EXPECT_EQ(job->PrinterNames(),
              (std::vector<std::u16string>{u"Office Laser", u"Hall Laser", u"Photo Printer"}));
    EXPECT_EQ(job->DefaultPrinterIndex(), 1);
    // The limits of custom sizes are read by this call, so it comes before the extents are asked
    // for. The fixture's 7620 hundredths of a millimetre are the 762 tenths expected here.
    job->LoadPaperExtents();
    EXPECT_EQ(job->MinWidth(), TenthMM2Fx(762));
    EXPECT_EQ(job->MaxHeight(), TenthMM2Fx(4572));
    EXPECT_EQ(job->PaperId(), 9);
    EXPECT_EQ(job->DriverScale(), 100);
}

TEST_F(WinPrintJobTest, APaperNameIsReadUpToItsSixtyFourCharacters) {
    TSafeObjPtr held(new TStoredSettings);
    static_cast<TStoredSettings*>(held.Get())->texts[kPropPrinterName] = "Photo Printer";
    MakeJob();
    // This takes the printer from the document, where Initialize in the other tests takes the
    // default.
    job->SetupStandardPrintRecord(held.Get());
    EXPECT_EQ(job->Printer().PrinterName().ToUTF8(), "Photo Printer");
    ASSERT_EQ(job->PaperNames().size(), 2u);
    EXPECT_EQ(job->PaperNames()[1].size(), 64u);
    // The fake printer makes the name from the media keyword: "om_a-paper" gets a capital, and its
    // underscore and hyphen become spaces.
    EXPECT_EQ(job->PaperNames()[1].substr(0, 8), u"Om a pap");
}

TEST_F(WinPrintJobTest, ChoosingAPrinter) {
    SetUpJob(2, false);
    EXPECT_FALSE(job->HasDocuPrinter());
    TValue none(0x8D000, kPrinterNone);
    // The job already uses the default printer, so choosing none changes nothing and gives 0.
    EXPECT_EQ(Set(kPropChoosePrinter, none), 0) << "no document printer to drop";
    TValue answer;
    job->GetProperty(kPropChoosePrinter, &answer, nullptr, false);
    EXPECT_EQ(static_cast<uint32_t>(answer.GetEnumeration()), kPrinterNone);

    CStr* hall = new CStr("Hall Laser");
    TValue name;
    name.AddToList(hall, kCStrClassTag, true);
    hall->Release();
    EXPECT_EQ(Set(kPropPrinterName, name), kStatusFlagChanged);
    EXPECT_TRUE(job->HasDocuPrinter());
    EXPECT_EQ(job->Printer().PrinterName().ToUTF8(), "Hall Laser");
    // Hall Laser has A4 and A5, so the Letter of the former printer must be gone.
    EXPECT_EQ(job->PaperIds(), (std::vector<int16_t>{9, 11})) << "the lists are read anew";
    EXPECT_EQ(job->JobDevMode().Wide()->dmCopies, 1)
        << "page settings only: what is not a page field comes from the new printer";
    EXPECT_EQ(Set(kPropPrinterName, name), 0) << "the current printer again";

    // The same value that was without effect at the start now drops the document's printer and
    // brings back the default.
    EXPECT_EQ(Set(kPropChoosePrinter, none), kStatusFlagChanged);
    EXPECT_FALSE(job->HasDocuPrinter());
    EXPECT_EQ(job->Printer().PrinterName().ToUTF8(), "Office Laser");
}

TEST_F(WinPrintJobTest, AUserSizeKeepsThePaperUpright) {
    SetUpJob(1, false);
    // While the paper is one the printer lists, its width cannot be set on its own.
    EXPECT_EQ(Set(kPropPaperWidth, TValue(kTypeFixed, 300u << 16)), kStatusNotUserPaper);
    // A size of the user's own that no listed paper has.
    TDevMode::TWide* change = job->JobDevMode().ChangeW();
    // 150 by 250 mm lies within the fixture's custom limits and matches no listed paper, so the
    // job keeps it as a user size.
    change->dmPaperSize = HP::kPaperUser;
    change->dmPaperWidth = 1500;
    change->dmPaperLength = 2500;
    job->JobDevMode().EndChange(false);
    job->UpdateFromDevMode();
    ASSERT_EQ(job->PaperId(), HP::kPaperUser);
    TPoint before;
    job->PaperSize(&before);
    ASSERT_FALSE(job->Landscape());
    // A width beyond the height becomes the height, and the orientation turns.
    const Fixed wide = before.y + 20 * kPt;
    EXPECT_EQ(Set(kPropPaperWidth, TValue(kTypeFixed, static_cast<uint32_t>(wide))),
              kStatusFlagChanged);
    const TDevMode::TWide* w = job->JobDevMode().Wide();
    // The old height of 2500 tenths plus 20 points gives about 2570. As that exceeds the height,
    // it becomes the length, the old 2500 becomes the width, and the page is landscape.
    EXPECT_EQ(w->dmPaperLength, Fx2TenthMM(wide));
    EXPECT_EQ(w->dmPaperWidth, Fx2TenthMM(before.y));
    EXPECT_EQ(w->dmOrientation, HP::kOrientLandscape);
    EXPECT_TRUE(job->Landscape());
    // Beyond the printer's largest size.
    EXPECT_EQ(JobTestErrorOf([&] { Set(kPropPaperHeight, TValue(kTypeFixed, 2000u << 16)); }), 1);
}

TEST_F(WinPrintJobTest, TheLandscapeDirectionAndTheDriverScale) {
    EXPECT_EQ(LandscapeDirectionOf(90), 1);
    EXPECT_EQ(LandscapeDirectionOf(270), -1);
    EXPECT_EQ(LandscapeDirectionOf(0), 0);
    // The scale is a 16.16 number: 250 percent is 2.5, which is 0x28000.
    EXPECT_EQ(JobScaleOfDriverScale(250), 0x28000);
    // A tenth of 65536 is 6553.6, cut to 6553, which is 0x1999.
    EXPECT_EQ(JobScaleOfDriverScale(5), 0x1999) << "clamped to 10 percent, 0.1";
    EXPECT_EQ(JobScaleOfDriverScale(100), 0x10000);
    SetUpJob(1, false);
    // The default printer gives the direction that belongs to an angle of 90.
    EXPECT_EQ(job->LandscapeDirection(), 1);
}

TEST_F(WinPrintJobTest, TheUnitsConvert) {
    // 2100 tenths of a millimetre are 2100 * 72 / 254 points, about 595.28, times 65536.
    EXPECT_EQ(TenthMM2Fx(2100), 39011981) << "210 mm";
    // 595 points are 2099.03 tenths of a millimetre, so the whole-point A4 of the paper table
    // comes out one tenth short of 2100.
    EXPECT_EQ(Fx2TenthMM(595 * kPt), 2099);
    EXPECT_EQ(Fx2TenthMM(TenthMM2Fx(2970)), 2970);
}

TEST_F(WinPrintJobTest, ThePageSetupKeepsThePrinterAndTheDeviceMode) {
    TSafeObjPtr held(new TStoredSettings);
    static_cast<TStoredSettings*>(held.Get())->texts[kPropPrinterName] = "Hall Laser";
    MakeJob();
    job->SetupStandardPrintRecord(held.Get());
    job->Setup(kPrintPhaseBeforeDialog, nullptr, 0);
    ASSERT_TRUE(job->HasDocuPrinter());
    // Forgets the tags written during set-up, so the search below sees those of SavePageSetup
    // alone.
    handler->written.clear();
    job->SavePageSetup();
    const auto& w = handler->written;
    const auto at = std::find(w.begin(), w.end(), kPropDriverName);
    ASSERT_NE(at, w.end());
    // The four must follow one another directly and in this order, which is why a slice is
    // compared.
    EXPECT_EQ(std::vector<uint32_t>(at, at + 4),
              (std::vector<uint32_t>{kPropDriverName, kPropPrinterName, kPropDevMode,
                                     kPropPageSettingsOnly}));
    TValue mode;
    ASSERT_EQ(job->GetProperty(kPropDevMode, &mode, nullptr, false), 0);
    EXPECT_EQ(mode.Type(), kTypeDevModeBlock);
    EXPECT_EQ(mode.size, job->JobDevMode().SizeW());
    // The job of the default printer reads its status as it starts.
    MakeJob();
    job->Initialize(0);
    TValue text;
    // The status cannot be set, and the returned code says so, but the text is delivered all the
    // same.
    EXPECT_EQ(job->GetProperty(kPropPrinterStatus, &text, nullptr, false), kStatusCannotChangeNow);
    CStr* status = text.AcquireStr();
    ASSERT_NE(status, nullptr);
    // The printer's reason "toner-low-warning" becomes this text by way of the English resources
    // the fixture loads.
    EXPECT_EQ(status->ToUTF8(), "Toner low");
    // The text was acquired with a reference of its own, which ends here.
    status->Release();
}

} // namespace

namespace {

TEST_F(WinPrintJobTest, WithoutAnyPrinterTheJobStillAnswersThePage) {
    LoadPrinters("");
    MakeJob();
    // The flag asks for page information only. With it the job starts without a printer, where
    // asking the driver for the default printer's name would throw.
    job->Initialize(kPrintInfoOnly);
    EXPECT_FALSE(job->HasDocuPrinter());
    EXPECT_TRUE(job->Printer().PrinterName().IsEmpty());
    // The flag is passed again together with the phase, so this step does without a printer too.
    job->Setup(kPrintPhaseInfoJob | kPrintInfoOnly, nullptr, 0);
    TPaperInfo info;
    job->GetPageInfo(0, &info);
    EXPECT_GT(info.paperSize.x, 0) << "the program's default paper";
    EXPECT_TRUE(job->PrinterNames().empty());
}

} // namespace

namespace {

TEST_F(WinPrintJobTest, TheDialogsReadThePrintersListsAsProperties) {
    SetUpJob(1, false);
    TValue answer;
    EXPECT_EQ(job->GetProperty(kPropCollatedCopies, &answer, nullptr, false), kStatusNotAvailable)
        << "one copy is never collated";
    ASSERT_EQ(job->GetProperty(kPropCurrentPaper, &answer, nullptr, false), 0);
    // The index counts from one, in the order of the usable papers.
    EXPECT_EQ(answer.GetIndex(), 1) << "A4 sorts before Letter";
    const struct {
        uint32_t tag;
        std::vector<std::string> texts;
    } lists[] = {
        {kPropUsablePapers, {"A4", "Letter"}},
        {kPropUsableBins, {"Automatically Select", "Main Tray", "Manual Feed"}},
        {kPropPrinterNames, {"Office Laser", "Hall Laser", "Photo Printer"}},
    };
    for (const auto& l : lists) {
        TValue list;
        ASSERT_EQ(job->GetProperty(l.tag, &list, nullptr, false), 0);
        // The type is checked before the cast, since the payload is read as a string list on the
        // strength of it alone.
        ASSERT_EQ(list.Type(), kCStrListClassTag);
        auto* texts = reinterpret_cast<CStrList*>(list.payload);
        std::vector<std::string> got;
        // The list counts from one and its last position is Count().
        for (int32_t i = 1; i <= texts->Count(); ++i) {
            CStr item;
            texts->GetAt(i, &item);
            got.push_back(item.ToUTF8());
        }
        EXPECT_EQ(got, l.texts) << std::hex << l.tag;
    }
    // Choosing the second usable paper: Letter.
    EXPECT_EQ(Set(kPropCurrentPaper, TValue(kTypeIndex, 2u)), kStatusFlagChanged);
    EXPECT_EQ(job->PaperId(), 1);
    EXPECT_EQ(job->PaperFormat(), kIdLetter);
    // There are two usable papers, so index 3 is refused with an error, not a returned status.
    EXPECT_EQ(JobTestErrorOf([&] { Set(kPropCurrentPaper, TValue(kTypeIndex, 3u)); }),
              kStatusBadParameter);
    answer.Dispose();
    ASSERT_EQ(job->GetProperty(kPropCurrentBin, &answer, nullptr, false), 0);
    // The printer's sources are auto, main and manual with main as its default, hence the second.
    EXPECT_EQ(answer.GetIndex(), 2) << "the main tray";
    EXPECT_EQ(Set(kPropCurrentBin, TValue(kTypeIndex, 3u)), kStatusFlagChanged);
    EXPECT_EQ(job->BinId(), HP::kBinManual);
}

} // namespace

namespace {

TEST_F(WinPrintJobTest, APageOfItsOwnFormatTakesOnlyWhatItChangedFromTheRecord) {
    SetUpJob(1, false);
    // The record device mode that serves as the base below is asked for only after this phase.
    job->Setup(kPrintPhaseAfterDialog, nullptr, 0);
    // The page turns landscape against the record device mode.
    const TDevMode& base = job->RecordDevMode();
    // The bytes are copied, so turning the page's version leaves the base itself untouched.
    std::vector<uint8_t> page(base.WideBytes(), base.WideBytes() + base.SizeW());
    reinterpret_cast<TDevMode::TWide*>(page.data())->dmOrientation = HP::kOrientLandscape;
    TSafeObjPtr held(new TStoredSettings);
    auto* source = static_cast<TStoredSettings*>(held.Get());
    source->blocks[kPropDevMode] = {kTypeDevModeBlock, page};
    TDevMode print(job->JobDevMode());
    // Three device modes take part: the job's, the record's as common base, and the page's. What
    // differs between page and base, here the orientation, goes into the result; the paper is
    // equal in both, so the job's own remains.
    print.ThreeWayMerge(job->RecordDevMode(), source);
    EXPECT_EQ(print.Wide()->dmOrientation, HP::kOrientLandscape);
    EXPECT_EQ(print.Wide()->dmPaperSize, job->JobDevMode().Wide()->dmPaperSize);
}

} // namespace

namespace {

// The program's dialog over the printer's settings, as the tests answer it.
int gDialogChoice = 0; // 0 cancel, 1 a page field, 2 more than the page
// Stands in for the user. False means cancel, and true means the device mode was edited. Letter is
// a page field; the duplex setting of choice 2 is not, and the job must tell the two apart.
bool TestDialog(HostPrinting::TPrinter*, uintptr_t, TDevMode* mode) {
    if (gDialogChoice == 0) return false;
    TDevMode::TWide* w = mode->ChangeW();
    w->dmPaperSize = 1;
    w->dmPaperWidth = w->dmPaperLength = 0;
    if (gDialogChoice == 2) w->dmDuplex = HP::kDuplexHorizontal;
    mode->EndChange(false);
    return true;
}

class AdvancedPropsTest : public WinPrintJobTest {
protected:
    void SetUp() override {
        WinPrintJobTest::SetUp();
        // The member has the same name as the base's saved driver and hides it in this class. The
        // base's functions go on using their own.
        before = SetAdvancedPropsDialog(&TestDialog);
    }
    void TearDown() override {
        // The former dialog is put back before the base takes the job and the driver down.
        SetAdvancedPropsDialog(before);
        WinPrintJobTest::TearDown();
    }
    TAdvancedPropsDialog before = nullptr;
};

TEST_F(AdvancedPropsTest, ThePrintersSettingsChangeThePageOrAllOfTheDeviceMode) {
    SetUpJob(1, false);
    ASSERT_TRUE(job->PageSettingsOnly());
    gDialogChoice = 1;
    // The paper number passes from the edited device mode to the job's format without a further
    // call by the test.
    job->HandleAdvancedProps(0, true);
    EXPECT_EQ(job->JobDevMode().Wide()->dmPaperSize, 1);
    EXPECT_EQ(job->PaperFormat(), kIdLetter);
    EXPECT_TRUE(job->PageSettingsOnly()) << "only the page changed";

    gDialogChoice = 2;
    // The paper is Letter already, so what counts this time is the duplex setting outside the page
    // fields.
    job->HandleAdvancedProps(0, true);
    EXPECT_EQ(job->JobDevMode().Wide()->dmDuplex, HP::kDuplexHorizontal);
    EXPECT_FALSE(job->PageSettingsOnly()) << "the document now keeps all of the device mode";

    gDialogChoice = 0;
    // Cancelling leaves by an exception, so the caller cannot mistake it for accepted settings.
    // The test asks only that something is thrown, not for a certain code.
    EXPECT_NE(JobTestErrorOf([&] { job->HandleAdvancedProps(0, false); }), 0)
        << "anything but OK cancels";
    SetAdvancedPropsDialog(nullptr);
    EXPECT_NE(JobTestErrorOf([&] { job->HandleAdvancedProps(0, false); }), 0)
        << "the printer layer has no dialog of its own";
}

TEST_F(AdvancedPropsTest, TheMessageNeedsAPrinter) {
    gDialogChoice = 1;
    SetUpJob(1, false);
    TMessage query(kMsgAdvancedProps, nullptr);
    // A query asks whether the message would be handled, and 0 is the yes.
    query.MakeQuery();
    EXPECT_EQ(job->Message(&query), 0);
    TMessage show(kMsgAdvancedProps, nullptr);
    EXPECT_EQ(job->Message(&show), 0);
    // Letter instead of the default A4 shows that the dialog ran and its change reached the job.
    EXPECT_EQ(job->PaperId(), 1);
    // The back end is replaced under the existing job, so a new job is made to see that there are
    // no printers.
    LoadPrinters("");
    MakeJob();
    job->Initialize(kPrintInfoOnly);
    TMessage none(kMsgAdvancedProps, nullptr);
    EXPECT_EQ(job->Message(&none), kStatusNotAvailable);
}

} // namespace
