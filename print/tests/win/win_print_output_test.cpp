// The printer-side job's output: the pass-through stream's records and cancel checks, the
// document and its pages over the fake printers, the page geometry and scale, the PostScript
// focus of each page on a printer that takes pass-through, and cancelling while it spools.
#include "print/tests/win/win_print_fixture.h"

#include "core/kernel/temp_ref.h"
#include "core/numeric/integer_helpers.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "graphics/focus/focus_interfaces.h"
#include "host/printing/print_document.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/tests/postscript/ps_focus_fixture.h"
#include "print/ppd/ppd_parser.h"
#include "print/win/win_ps_stream.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

namespace HP = HostPrinting;
namespace HG = HostGraphics;

// The factory below is registered and removed under this id. While nothing is registered for it,
// BeginPrint on a PostScript printer fails with kStatusMissing, as one of the tests shows.
constexpr TGUID kFontManagerClass = {
    0x97EDECFE, 0xC81D, 0x11D7, {0x96, 0xE5, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// Runs f and gives its outcome as a number the tests can compare: 0 when nothing was thrown, 1 for
// a cancel, the error's own code for an error exception, and -1 for another kind of exception.
int32_t OutputErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (CException* e) {
        // The cancel class is asked first, so a cancel reads as 1 whatever else the exception
        // answers to. The code is taken before the Release below, after which e must not be
        // touched.
        const int32_t code = e->IsA(kCCancelExceptionClassTag) ? 1
                             : e->IsA(kCErrorExceptionClassTag)
                                 ? static_cast<CErrorException*>(e)->ErrorCode()
                                 : -1;
        e->Release();
        return code;
    }
    return 0;
}

// Reads in binary, so line ends arrive unchanged and sizes can be compared byte for byte. A file
// that can't be opened gives an empty string, not a failure.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A job whose pauses cancel once armed: the user's cancel as the program sees it.
class TCancellingJob : public CWinPrintJob {
public:
    using CWinPrintJob::CWinPrintJob;
    void Pause() override {
        // Counted before the cancel, so a pause that cancels is counted too.
        ++pauses;
        if (cancelling) Cancel();
    }
    // Acts only at the moment of a pause. Setting it back to false stops further cancels but
    // doesn't withdraw one that is already pending.
    bool cancelling = false;
    // Runs on for the job's whole life, so tests compare differences and not totals.
    int32_t pauses = 0;
};

// The font manager the typography extension makes, registered for the test's life.
class TFontManagerFactory {
public:
    TFontManagerFactory() {
        factories.Attach(AcquireSorvexFactoryService());
        TempRef<ISorvexClassFactory> factory;
        factory.Attach(new TSorvexClassFactory<XTestFontManager>);
        factories->RegisterFactory(kFontManagerClass, factory.Get(), nullptr);
    }
    // Unregisters in every case, so a test that takes the class out itself has to register it
    // again before the fixture goes.
    ~TFontManagerFactory() { factories->UnregisterFactory(kFontManagerClass); }
    // Public because a test reaches through it to remove the factory and put it back.
    TempRef<ISorvexFactoryService> factories;
};

// ---- the pass-through stream ----

class WinPSStreamTest : public ::testing::Test {
protected:
    // Leaves each test inside an open page of an open document on a printer with zero margins, so
    // a stream can be written to straight away. The jobs folder is made before the fake printers
    // that are given its path.
    void SetUp() override {
        ASSERT_FALSE(temporary.path.empty());
        jobs = temporary.path + "/jobs";
        std::filesystem::create_directories(jobs);
        int32_t line = 0;
        ASSERT_EQ(HP::TFakePrinters::Make("[Office Laser]\nmedia = iso_a4_210x297mm 0 0 0 0\n",
                                          temporary.path, jobs, &fake, &line),
                  0u);
        context.printer =
            std::make_shared<HP::TPrinterOutput>(fake, "Office Laser", HP::TJobRequest{}, true);
        int32_t number = 0;
        ASSERT_EQ(HP::StartDocument(context, u"Stream", nullptr, &number), 0u);
        ASSERT_EQ(HP::StartPage(context), 0u);
    }
    void TearDown() override {
        // A test that has ended its document itself leaves nothing to abort here.
        if (context.printer->DocumentOpen()) HP::AbortDocument(context);
    }

    ProcessTest::TTempFolder temporary;
    std::string jobs;
    std::shared_ptr<HP::TFakePrinters> fake;
    HG::TDeviceContext context;
};

TEST_F(WinPSStreamTest, AWriteGoesInRecordsOfAtMost32000BytesEachBehindItsLength) {
    // The letters repeat every 26 bytes, and 32000 is 20 more than a multiple of 26. The second
    // record therefore starts with 'u' and not 'a', so swapped or repeated records would change
    // the text compared at the end.
    std::string bytes(70000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    // The count belongs to the class and not to one stream, so only its growth from here on says
    // anything about this stream.
    const int64_t buffers = CWinPSStream::BuffersMade();
    TempRef<CWinPSStream> stream;
    stream.Attach(new CWinPSStream(&context, nullptr));
    EXPECT_EQ(stream->StreamFlags() & kWinPSStreamMode, kWinPSStreamMode);
    stream->BSWrite(static_cast<int32_t>(bytes.size()), 0, bytes.data());
    EXPECT_EQ(context.printer->RecordSizes(), (std::vector<int32_t>{32000, 32000, 6000}));
    // One buffer served the three records.
    EXPECT_EQ(CWinPSStream::BuffersMade(), buffers + 1);
    // The stream only writes: it never reports an end, and a read delivers nothing.
    EXPECT_EQ(stream->BSEoF(), 0);
    char none = 0;
    EXPECT_EQ(stream->BSRead(1, 0, &none), 0);
    ASSERT_EQ(HP::EndDocument(context), 0u);
    // The document holds exactly the 70000 bytes written, so the length in front of each record
    // doesn't end up in the printed data.
    EXPECT_EQ(FileText(fake->DocumentPath(1)), bytes);
}

TEST_F(WinPSStreamTest, BytesWrittenThroughTheStreamReachThePrinterWhenItCloses) {
    TempRef<CWinPSStream> stream;
    stream.Attach(new CWinPSStream(&context, nullptr));
    // Write goes through the stream's buffer, unlike BSWrite in the test above, whose records were
    // there as soon as it returned. "%!PS" and the line end make the 5 bytes of the single record
    // expected below.
    stream->Write(5, "%!PS\n");
    EXPECT_TRUE(context.printer->RecordSizes().empty()); // still buffered
    stream.Clear();                                      // closed on the way out
    EXPECT_EQ(context.printer->RecordSizes(), std::vector<int32_t>{5});
}

// ---- documents and pages ----

class WinPrintOutputTest : public WinPrintTest {
protected:
    void SetUp() override {
        WinPrintTest::SetUp();
        // Made after the paper table is read: the registry would answer its resources.
        fonts.emplace();
        // The chooser is program-wide state, so the previous one is kept and put back in TearDown.
        before = SetPrintFileChooser(&ChooseFile);
        // Set anew for each test because the string is static and one test empties it.
        sChosen = temporary.path + "/out.ps";
    }
    void TearDown() override {
        SetPrintFileChooser(before);
        // Only a job from Job(true) is held here. Its use, begun in Job, is ended before the
        // reference is given up, and both happen while the base fixture's handler is still there.
        if (cancelling) {
            handler->EndUse(0);
            cancelling->Release();
        }
        WinPrintTest::TearDown();
        // Goes after the base fixture, so the font manager class stays registered while that is
        // torn down.
        fonts.reset();
    }
    // Takes the place of the file dialog. It is handed over as a plain function, which is why the
    // answer and the count are static. An empty sChosen plays the user who picks no file: the call
    // is counted, the path is left alone and false comes back.
    static bool ChooseFile(const CStr*, CStr* path) {
        ++sAsked;
        if (sChosen.empty()) return false;
        *path = CStr(sChosen.c_str());
        return true;
    }
    // A job of the printer-side driver, or one whose pauses may cancel.
    CWinPrintJob* Job(bool mayCancel = false) {
        if (mayCancel) {
            // The subclass is made directly, so its use is begun here by hand, and TearDown ends
            // it with the same first argument. Initialize comes only after the handler knows the
            // job.
            cancelling = new TCancellingJob(driver, handler, message);
            handler->BeginUse(0, cancelling, cancelling, false, 0);
            cancelling->Initialize(0);
            return cancelling;
        }
        MakeJob();
        job->Initialize(0);
        return job;
    }
    // n is the job's number at the fake printers, counted from 1. A missing record reads as an
    // empty string, so a search in it finds nothing.
    std::string JobRecord(int32_t n) { return FileText(JobsPath() + std::to_string(n) + ".job"); }
    std::string JobDocument(int32_t n) { return FileText(JobsPath() + std::to_string(n) + ".ps"); }
    std::string JobsPath() { return temporary.path + "/jobs/"; }
    // A whole run without a failure: each page is closed empty with the focus that its OpenPage
    // gave, and the null at the end says that no exception ended the run.
    void PrintPages(CWinPrintJob* printing, int32_t pages) {
        printing->BeginPrint(0);
        for (int32_t page = 0; page < pages; ++page) {
            IFocus* focus = printing->OpenPage(0);
            printing->ClosePage(0, focus);
        }
        printing->EndPrint(0, nullptr);
    }

    static inline std::string sChosen;
    // Not reset by the fixture; the test that counts the questions sets it to 0 first.
    static inline int32_t sAsked = 0;
    TPrintFileChooser before = nullptr;
    // Null unless the test asked for Job(true). The fixture owns this reference and releases it in
    // TearDown.
    TCancellingJob* cancelling = nullptr;
    // Optional so that registration can wait until the base SetUp has run, which a plain member's
    // constructor would not do.
    std::optional<TFontManagerFactory> fonts;
};

TEST_F(WinPrintOutputTest, TheDocumentIsNamedByTheTitleAndItsPagesShareIt) {
    handler->title = "Quarterly report";
    CWinPrintJob* printing = Job();
    ASSERT_TRUE(printing->IsPostScript());
    printing->BeginPrint(0);
    EXPECT_TRUE(printing->FontManager());
    IFocus* first = printing->OpenPage(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(gCurrentWinPrintJob, printing);
    EXPECT_EQ(printing->DocumentNumber(), 1);
    // The state reads 2 while the page is open and is back at 0 once the page is closed.
    EXPECT_EQ(printing->PageState(), 2);
    printing->ClosePage(0, first);
    EXPECT_EQ(printing->PageState(), 0);
    IFocus* second = printing->OpenPage(0);
    EXPECT_EQ(printing->DocumentNumber(), 1); // the same document
    printing->ClosePage(0, second);
    printing->EndPrint(0, nullptr);
    EXPECT_EQ(gCurrentWinPrintJob, nullptr);
    EXPECT_FALSE(printing->DeviceContext());
    const std::string record = JobRecord(1);
    EXPECT_NE(record.find("title: Quarterly report"), std::string::npos) << record;
    EXPECT_NE(record.find("state: completed"), std::string::npos) << record;
    // A document for each page would have left a second record here.
    EXPECT_FALSE(std::filesystem::exists(JobsPath() + "2.job"));
    // Each page is one PostScript page of its own.
    const std::string ps = JobDocument(1);
    size_t pages = 0;
    // Counts the word anywhere in the document, so a total of 2 also shows that nothing outside
    // the two page ends contains it.
    for (size_t at = ps.find("showpage"); at != std::string::npos; at = ps.find("showpage", at + 1))
        ++pages;
    EXPECT_EQ(pages, 2u) << ps.substr(0, 300);
    EXPECT_NE(ps.find("%%Title: Quarterly report\n"), std::string::npos);
}

TEST_F(WinPrintOutputTest, PrintToFileAsksForTheFileAndSendsNoJob) {
    // Other tests may have raised the static count before this one.
    sAsked = 0;
    CWinPrintJob* printing = Job();
    const TValue on(kTypeBoolean, 1u);
    printing->SetProperty(kPropPrintToFile, &on, nullptr);
    PrintPages(printing, 1);
    EXPECT_EQ(sAsked, 1);
    EXPECT_EQ(printing->OutputFile().ToUTF8(), sChosen);
    const std::string ps = FileText(sChosen);
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // file's first line.
    EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0\n", 0), 0u) << ps.substr(0, 300);
    EXPECT_NE(ps.find("%%Page: 1 1\n"), std::string::npos);
    EXPECT_NE(ps.find("restore showpage\n%%Trailer\n%%DocumentSuppliedResources:"),
              std::string::npos);
    EXPECT_NE(ps.find("\n%%Pages: 1\n%%EOF\n"), std::string::npos);
    // The marker with its line end is 6 bytes long. If the last one starts 6 bytes before the end,
    // nothing follows it.
    EXPECT_EQ(ps.size() - ps.rfind("%%EOF\n"), 6u); // the file's one end, at its end
    EXPECT_FALSE(std::filesystem::exists(JobsPath() + "1.job"));
}

TEST_F(WinPrintOutputTest, NoFileChosenCancelsTheRun) {
    // Makes ChooseFile return false. The question comes when the first page opens, not in
    // BeginPrint, so the cancel surfaces from OpenPage and no job stays current.
    sChosen.clear();
    CWinPrintJob* printing = Job();
    const TValue on(kTypeBoolean, 1u);
    printing->SetProperty(kPropPrintToFile, &on, nullptr);
    printing->BeginPrint(0);
    EXPECT_EQ(OutputErrorOf([&] { printing->OpenPage(0); }), 1);
    EXPECT_EQ(gCurrentWinPrintJob, nullptr);
}

TEST_F(WinPrintOutputTest, ASecondJobWhileOneIsOpenIsRefused) {
    CWinPrintJob* printing = Job();
    printing->BeginPrint(0);
    IFocus* focus = printing->OpenPage(0);
    TempRef<CWinPrintJob> other;
    other.Attach(static_cast<CWinPrintJob*>(driver->CreateJob(handler, message)));
    other->Initialize(0);
    // The second job is turned away at its first page. The first job remains current and must
    // still be able to close its page and end normally.
    EXPECT_EQ(OutputErrorOf([&] { other->OpenPage(0); }),
              static_cast<int32_t>(kStatusPrintJobBusy));
    EXPECT_EQ(gCurrentWinPrintJob, printing);
    printing->ClosePage(0, focus);
    printing->EndPrint(0, nullptr);
}

TEST_F(WinPrintOutputTest, ThePageFollowsThePrintableAreaAndTheMarkComesFirst) {
    CWinPrintJob* printing = Job();
    printing->BeginPrint(0);
    IFocus* focus = printing->OpenPage(0);
    const HG::TDeviceContext& context = *printing->DeviceContext();
    const int32_t dpi = HG::DeviceCaps(context, HG::kCapsLogPixelsX);
    const int32_t offsetX = HG::DeviceCaps(context, HG::kCapsPhysicalOffsetX);
    const int32_t offsetY = HG::DeviceCaps(context, HG::kCapsPhysicalOffsetY);
    // With an offset of zero the matrix check below would hold even if the offset were ignored.
    ASSERT_GT(offsetX, 0);
    // Pixels per point in 16.16, then the offset in points. At 600 dpi this is 8.3333, or 546133,
    // and an offset of 100 pixels becomes 12 points, or 786432. The products need 64 bits, since
    // shifting even a small offset by 32 bits overflows an int32_t.
    const Fixed resX = RoundedQuotient(int64_t{dpi} * 0x10000, 72);
    const Fixed offX = RoundedQuotient(int64_t{offsetX} * 0x10000 * 0x10000, resX);
    const Fixed offY = RoundedQuotient(int64_t{offsetY} * 0x10000 * 0x10000, resX);
    TRect client;
    printing->CalcClientArea(&client);
    EXPECT_EQ(printing->ClientPageSize(),
              TPoint(client.right - client.left, client.bottom - client.top));
    // The paper is given relative to the client area's corner, so its own corner lies at minus the
    // client area's offset.
    const TRect paper = printing->ClientPaperRect();
    EXPECT_EQ(paper.left, -client.left);
    EXPECT_EQ(paper.top, -client.top);
    // The focus maps the page's (0, 0) to the client area's corner on the printable area.
    TSMatrix ctm;
    TempRef<Sorvex::IFocusCTM> matrix(focus, Sorvex::kIID_IFocusCTM);
    matrix->GetCTM(&ctm);
    // The client area is measured from the paper's edge and the device from the printable area, so
    // the offset is subtracted. The tolerance of 2 is in units of 1/65536 point and only absorbs
    // rounding.
    EXPECT_NEAR(ctm.tx, client.left - offX, 2);
    EXPECT_NEAR(ctm.ty, client.top - offY, 2);
    // The mark was drawn before any PostScript of the page, with a null pen and white brush.
    const auto& marks = context.printer->Marks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].left, 100);
    EXPECT_EQ(marks[0].top, 100);
    EXPECT_EQ(marks[0].right, 102);
    EXPECT_EQ(marks[0].bottom, 102);
    EXPECT_EQ(marks[0].pen, HP::kPenNull);
    EXPECT_EQ(marks[0].brush, HP::kWhiteBrush);
    // No pass-through record had been sent when the mark was drawn.
    EXPECT_EQ(marks[0].records, 0u);
    printing->ClosePage(0, focus);
    printing->EndPrint(0, nullptr);
}

TEST_F(WinPrintOutputTest, SeparationsSetTheFocusOptions) {
    CWinPrintJob* printing = Job();
    const TValue separations(kTypeEnumeration, kPrintSeparations);
    ASSERT_GE(printing->SetProperty(kPropColourMode, &separations, nullptr), 0);
    ASSERT_EQ(printing->ColourMode(), kPrintSeparations);
    printing->BeginPrint(0);
    IFocus* focus = printing->OpenPage(0);
    // Compared with the whole mask, so every bit of the option must be set. The colour mode has to
    // be chosen before the page opens.
    EXPECT_EQ(focus->GetFlags() & kFocusOptionsSeparations, kFocusOptionsSeparations);
    printing->ClosePage(0, focus);
    printing->EndPrint(0, nullptr);
}

TEST_F(WinPrintOutputTest, TheDriversOwnScaleIsTakenOutOfThePageScale) {
    struct Case {
        bool driverScales;
        Fixed expected;
    };
    // The job's scale is 0x8000, one half, both times. When the driver already scales by 50
    // percent, half divided by half leaves 0x10000 for the page; otherwise the page takes the full
    // 0x8000.
    for (const Case& c : {Case{true, 0x10000}, Case{false, 0x8000}}) {
        CWinPrintJob* printing = Job();
        TRecord settings(kRecordTypePrintSettings);
        printing->Setup(kPrintPhaseBeforeDialog, &settings, 0);
        TDevMode& mode = printing->JobDevMode();
        ASSERT_TRUE(mode.Valid());
        if (c.driverScales) {
            TDevMode::TWide* wide = mode.ChangeW();
            ASSERT_TRUE(wide);
            // The value counts only when its bit in dmFields is set, so both are written.
            wide->dmFields |= HP::kDmScale;
            wide->dmScale = 50;
        }
        printing->UpdateFromDevMode();
        printing->SetScale(0x8000);
        EXPECT_EQ(printing->PageFactor(), c.expected) << c.driverScales;
    }
}

TEST_F(WinPrintOutputTest, APrinterWithoutAPPDFileGivesNoParserAndStillPrints) {
    const std::string notPPD = temporary.path + "/office.txt";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the printers are loaded. The same bytes serve again below under another name, which
    // leaves the name as the only difference.
    std::ofstream(notPPD) << "*PPD-Adobe: \"4.3\"\n*Font Courier: Standard \"(001.004)\"\n";
    // Replacing zero characters inserts the line before the "[Hall" heading, so it falls into the
    // section above that heading.
    LoadPrinters(
        std::string(kWinPrinters)
            .replace(std::string(kWinPrinters).find("[Hall"), 0, "ppd = " + notPPD + "\n\n"));
    driver->DefaultPrinterChanged();
    CWinPrintJob* printing = Job();
    EXPECT_EQ(printing->AcquirePPDParser(), nullptr);
    PrintPages(printing, 1);
    EXPECT_NE(JobRecord(1).find("state: completed"), std::string::npos);
    // The same file named as a PPD file gives a parser.
    const std::string ppd = temporary.path + "/office.PPD";
    std::filesystem::copy_file(notPPD, ppd);
    LoadPrinters(std::string(kWinPrinters)
                     .replace(std::string(kWinPrinters).find("[Hall"), 0, "ppd = " + ppd + "\n\n"));
    driver->DefaultPrinterChanged();
    printing = Job();
    // The caller owns the parser it gets, hence the unique_ptr.
    std::unique_ptr<TPPDParser> parser(printing->AcquirePPDParser());
    EXPECT_TRUE(parser);
}

TEST_F(WinPrintOutputTest, APrinterWithoutPassThroughGetsNoPostScript) {
    LoadPrinters("[Plain]\ndefault = yes\npostscript = no\nmedia = iso_a4_210x297mm 0 0 0 0\n");
    driver->DefaultPrinterChanged();
    CWinPrintJob* printing = Job();
    EXPECT_FALSE(printing->IsPostScript());
    printing->BeginPrint(0);
    EXPECT_FALSE(printing->FontManager());
    // The page is drawn through the display focus, which needs a page surface that this
    // printer's context lacks: the run fails cleanly and the document is aborted.
    CException* failure = nullptr;
    try {
        // Both calls stand in one try, so the test doesn't depend on which of them raises the
        // failure.
        printing->ClosePage(0, printing->OpenPage(0));
    } catch (CException* e) {
        failure = e;
    }
    ASSERT_TRUE(failure);
    EXPECT_TRUE(printing->DeviceContext()->printer->Marks().empty());
    EXPECT_TRUE(printing->DeviceContext()->printer->RecordSizes().empty());
    // The failure is passed on so that the run ends as an abort, and it is released only
    // afterwards.
    printing->EndPrint(0, failure);
    failure->Release();
    EXPECT_EQ(gCurrentWinPrintJob, nullptr);
    EXPECT_NE(JobRecord(1).find("state: canceled"), std::string::npos) << JobRecord(1);
}

TEST_F(WinPrintOutputTest, WithoutAFontManagerAPostScriptPrinterIsRefused) {
    fonts->factories->UnregisterFactory(kFontManagerClass);
    CWinPrintJob* printing = Job();
    EXPECT_EQ(OutputErrorOf([&] { printing->BeginPrint(0); }),
              static_cast<int32_t>(kStatusMissing));
    // Registered again because the fixture's factory object will unregister the class when it is
    // destroyed.
    TempRef<ISorvexClassFactory> factory;
    factory.Attach(new TSorvexClassFactory<XTestFontManager>);
    fonts->factories->RegisterFactory(kFontManagerClass, factory.Get(), nullptr);
}

// ---- the abort check and cancelling ----

TEST_F(WinPrintOutputTest, TheAbortCheckPausesOnlyForSpoolingAndAFullDisk) {
    auto* printing = static_cast<TCancellingJob*>(Job(true));
    struct Case {
        int32_t code;
        bool pauses;
    };
    // Codes 0 and -4 pause exactly once and the others not at all, yet each answers true, because
    // nothing has been cancelled so far.
    for (const Case& c :
         {Case{0, true}, Case{-4, true}, Case{1, false}, Case{-1, false}, Case{-3, false}}) {
        const int32_t pauses = printing->pauses;
        EXPECT_TRUE(printing->AbortCheck(c.code)) << c.code;
        EXPECT_EQ(printing->pauses - pauses, c.pauses ? 1 : 0) << c.code;
    }
    // A cancel answers false and stays pending until it is raised.
    printing->cancelling = true;
    // The job is armed, but code 3 doesn't pause, so no cancel happens. Code 0 on the next line
    // does pause and is the one that cancels.
    EXPECT_TRUE(printing->AbortCheck(3));
    EXPECT_FALSE(printing->AbortCheck(0));
    printing->cancelling = false;
    EXPECT_FALSE(printing->AbortCheck(3));
    // CheckAbort raises the pending cancel once and clears it, so the second call passes.
    EXPECT_EQ(OutputErrorOf([&] { printing->CheckAbort(); }), 1);
    EXPECT_EQ(OutputErrorOf([&] { printing->CheckAbort(); }), 0);
}

TEST_F(WinPrintOutputTest, APendingCancelIsRaisedByTheStreamBeforeAndAfterAPiece) {
    auto* printing = static_cast<TCancellingJob*>(Job(true));
    printing->BeginPrint(0);
    IFocus* focus = printing->OpenPage(0);
    const HG::TDeviceContext* context = printing->DeviceContext();
    // Opening the page may already have sent records, so later counts are compared with this one.
    const size_t records = context->printer->RecordSizes().size();
    TempRef<CWinPSStream> stream;
    stream.Attach(new CWinPSStream(context, printing));
    // Pending before: nothing is sent, also for a write of nothing.
    printing->cancelling = true;
    // Code 0 pauses, and the pause makes the cancel pending. The flag is then cleared so that no
    // later pause adds another.
    EXPECT_FALSE(printing->AbortCheck(0));
    printing->cancelling = false;
    EXPECT_EQ(OutputErrorOf([&] { stream->BSWrite(0, 0, nullptr); }), 1);
    EXPECT_EQ(OutputErrorOf([&] { stream->BSWrite(0, 0, nullptr); }), 0);
    EXPECT_EQ(context->printer->RecordSizes().size(), records);
    // Caught while the first piece spools: raised after it, the rest is not sent.
    printing->cancelling = true;
    // 40000 bytes would make records of 32000 and 8000. The cancel arrives with the first, so the
    // count grows by one and not by two.
    const std::string bytes(40000, 'x');
    EXPECT_EQ(OutputErrorOf([&] { stream->BSWrite(40000, 0, bytes.data()); }), 1);
    EXPECT_EQ(context->printer->RecordSizes().size(), records + 1);
    printing->cancelling = false;
    // The stream refers to the job's device context, so it is closed before EndPrint takes that
    // context away.
    stream.Clear();
    CException* cancel = &gCancelException;
    printing->EndPrint(0, cancel);
    EXPECT_EQ(gCurrentWinPrintJob, nullptr);
    EXPECT_FALSE(printing->DeviceContext());
    EXPECT_EQ(printing->DocumentNumber(), 0);
    (void)focus;
    EXPECT_NE(JobRecord(1).find("state: canceled"), std::string::npos) << JobRecord(1);
}

TEST_F(WinPrintOutputTest, ACancelWhileSpoolingSurfacesAtTheNextPageAndAbortsTheDocument) {
    auto* printing = static_cast<TCancellingJob*>(Job(true));
    printing->BeginPrint(0);
    IFocus* focus = printing->OpenPage(0);
    // Armed only after the page is open, so the cancel can't come from opening it.
    printing->cancelling = true;
    // The page's PostScript spools when it closes: the check stops it.
    CException* failure = nullptr;
    try {
        printing->ClosePage(0, focus);
    } catch (CException* e) {
        failure = e;
    }
    // Disarmed before EndPrint, so that ending the run doesn't bring a cancel of its own.
    printing->cancelling = false;
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->IsA(kCCancelExceptionClassTag));
    printing->EndPrint(0, failure);
    failure->Release();
    EXPECT_EQ(gCurrentWinPrintJob, nullptr);
    EXPECT_NE(JobRecord(1).find("state: canceled"), std::string::npos) << JobRecord(1);
}

TEST_F(WinPrintOutputTest, ACancelledPrintToFileLeavesTheOldFileWhole) {
    // The temporary stream closes here, so the old text is on disk before the job starts.
    std::ofstream(sChosen) << "the old file";
    auto* printing = static_cast<TCancellingJob*>(Job(true));
    const TValue on(kTypeBoolean, 1u);
    printing->SetProperty(kPropPrintToFile, &on, nullptr);
    printing->BeginPrint(0);
    IFocus* focus = printing->OpenPage(0);
    printing->cancelling = true;
    EXPECT_EQ(OutputErrorOf([&] { printing->ClosePage(0, focus); }), 1);
    printing->cancelling = false;
    printing->EndPrint(0, &gCancelException);
    EXPECT_EQ(FileText(sChosen), "the old file");
    size_t files = 0;
    // Counts names that begin with "out.ps", which would include a partial file with an added
    // suffix. The untouched old file alone gives 1.
    for (const auto& entry : std::filesystem::directory_iterator(temporary.path))
        files += entry.path().filename().string().rfind("out.ps", 0) == 0;
    EXPECT_EQ(files, 1u); // no partial file beside it
}

TEST_F(WinPrintOutputTest, AnErrorWhileEndingIsRaisedAfterTheBaseJobEnded) {
    auto* printing = static_cast<TCancellingJob*>(Job(true));
    printing->BeginPrint(0);
    ASSERT_TRUE(printing->Printing());
    IFocus* focus = printing->OpenPage(0);
    printing->ClosePage(0, focus);
    // Cancelled while the document ends: the base job has ended when the error comes.
    printing->cancelling = true;
    // No failure is passed in, so the 1 comes from the cancel during the ending itself. The checks
    // below show that the job was fully taken down all the same.
    EXPECT_EQ(OutputErrorOf([&] { printing->EndPrint(0, nullptr); }), 1);
    printing->cancelling = false;
    EXPECT_FALSE(printing->Printing());
    EXPECT_EQ(gCurrentWinPrintJob, nullptr);
    EXPECT_FALSE(printing->DeviceContext());
}

} // namespace
