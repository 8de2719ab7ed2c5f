// The printer-side print job on CUPS, against an IPP printer (ippeveprinter) on the loopback
// interface reached by its URI: the printers, papers and trays the job reads are those the
// printer reports to ipptool, and the settings of a device mode reach the job's options.
#include "print/tests/win/win_print_fixture.h"

#include "host/printing/cups_printers.h"
#include "host/printing/print_document.h"
#include "host/printing/printer.h"
#include "host/tests/printing/ipp_printer_support.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "print/postscript/ps_focus_interfaces.h"
#include "print/tests/postscript/ps_focus_fixture.h"
#include "graphics/focus/focus_interfaces.h"
#include "graphics/values/matrix.h"

#include <png.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <thread>
#include <chrono>
#include <vector>

namespace {

namespace HP = HostPrinting;

// Runs the print driver's job against a CUPS printer that the fixture starts itself and adds to
// the back end by URI. The base fixture first sets up the driver and handler with fake printers,
// then SetUp swaps the back end and tells the driver to look again. From there the tests go two
// ways: they compare what the job lists with what ipptool reads from the same printer, or they
// print through WinPrintRealOutputTest and examine the job, the kept document or the file that
// comes out.
class WinPrintCupsTest : public WinPrintTest {
protected:
    void SetUp() override {
        // The base comes first because the printer below is started in its temporary folder and
        // the driver told of the change is made there.
        WinPrintTest::SetUp();
        // Start answers with a text: empty when the printer runs, "missing" when a program it
        // needs is not installed, which skips the test, and another text for a failure, which the
        // assertion then shows.
        const std::string problem = ipp.Start(temporary.path, true, true);
        if (problem == "missing") GTEST_SKIP() << "ippeveprinter, dbus-daemon or env is missing";
        ASSERT_EQ(problem, "");
        auto cups = std::make_shared<HP::TCupsBackEnd>(false);
        cups->AddPrinterByUri(PrinterTest::kPrinterName, ipp.Uri(), true);
        // In a single assignment the new scoped back end would be built while the old one still
        // lived, and the old one's destructor would run last. Resetting first keeps the two
        // lifetimes apart.
        backEnd.reset(); // the fake printers go first, then these come
        backEnd = std::make_unique<PrinterTest::TScopedBackEnd>(cups);
        // The driver keeps the default printer it has read until it is told of a change, so
        // without this call it would go on with the fake one.
        driver->DefaultPrinterChanged();
    }
    // The values of a printer attribute as ipptool reports them.
    std::set<std::string> IppValues(const std::string& attribute) {
        const std::string program = PrinterTest::Program("ipptool");
        // An empty set stands for a missing ipptool, and the caller skips its comparison on it.
        if (program.empty()) return {};
        const std::string test = temporary.path + "/attributes.test";
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // written out and closed before ipptool is started on it. ipptool itself replaces $uri
        // with the URI from its command line.
        std::ofstream(test) << "{\n OPERATION Get-Printer-Attributes\n"
                               " GROUP operation-attributes-tag\n"
                               " ATTR charset attributes-charset utf-8\n"
                               " ATTR naturalLanguage attributes-natural-language en\n"
                               " ATTR uri printer-uri $uri\n"
                               " ATTR keyword requested-attributes "
                            << attribute
                            << "\n"
                               " STATUS successful-ok\n DISPLAY "
                            << attribute << "\n}\n";
        HostProcess::TRunRequest request;
        // With -c ipptool prints comma-separated values: a header line, then the values.
        request.arguments = {program, "-c", ipp.Uri(), test};
        request.output.sink = HostProcess::TSink::kMemory;
        request.timeoutMs = 20000;
        const HostProcess::TRunResult run = HostProcess::Run(request);
        std::set<std::string> values;
        std::istringstream lines(run.output);
        std::string line;
        std::getline(lines, line); // the header names the attribute
        // A line such as "main,manual" in quotes splits at the comma into a piece with a leading
        // quote and one with a trailing quote. Stripping the quotes from both leaves main and
        // manual. The set drops repeated values and makes the order irrelevant.
        while (std::getline(lines, line)) {
            std::string value;
            std::istringstream parts(line);
            // A list of several values stands in quotes.
            while (std::getline(parts, value, ',')) {
                value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
                if (!value.empty()) values.insert(value);
            }
        }
        return values;
    }

    // As a member of the derived class it is destroyed before the members of the base, so the
    // printer goes before the temporary folder it was started in.
    PrinterTest::TIppPrinter ipp;
};

TEST_F(WinPrintCupsTest, ThePrintersPapersAndTraysAreThoseThePrinterReports) {
    MakeJob();
    job->Initialize(0);
    EXPECT_EQ(job->PrinterNames(), (std::vector<std::u16string>{u"Test Printer"}));
    // The index counts from one, so the sole printer is number 1.
    EXPECT_EQ(job->DefaultPrinterIndex(), 1);
    EXPECT_EQ(job->Printer().PrinterName().ToUTF8(), "Test Printer");

    const std::set<std::string> media = IppValues("media-supported");
    const std::set<std::string> sources = IppValues("media-source-supported");
    // The checks above need no ipptool. The ones below compare against its answer and would say
    // nothing with an empty set.
    if (media.empty()) GTEST_SKIP() << "ipptool is not installed";
    HP::TPrinter* open = job->Printer().OpenPrinter();
    ASSERT_NE(open, nullptr);
    std::set<std::string> read;
    for (const HP::TPaper& paper : open->Capabilities().papers)
        read.insert(paper.media);
    std::set<std::string> named;
    // rfind with position 0 tests for a prefix. The custom_ names describe limits of custom sizes
    // rather than papers with a name, so they are left out of the comparison.
    for (const std::string& m : media)
        if (m.rfind("custom_", 0) != 0) named.insert(m);
    EXPECT_EQ(read, named);
    // The sets above hide repeats, but the job's lists are vectors, so comparing the counts also
    // catches a paper listed twice.
    EXPECT_EQ(job->PaperIds().size(), named.size());
    EXPECT_EQ(job->PaperNames().size(), named.size());
    EXPECT_EQ(job->BinIds().size(), sources.size());
}

TEST_F(WinPrintCupsTest, ADeviceModesSettingsReachTheJobsOptions) {
    MakeJob();
    job->Initialize(0);
    TRecord settings(kRecordTypePrintSettings);
    TValue two(kTypeInt32, 2u);
    settings.SetElement(kPropCopies, &two, true);
    // The copies must be in the settings record before this phase, which takes them into the job.
    // The device mode is then edited as a dialog would do it, and the phase after the dialog
    // settles what is printed.
    job->Setup(kPrintPhaseBeforeDialog, &settings, 0);
    TDevMode& mode = job->JobDevMode();
    TDevMode::TWide* w = mode.ChangeW();
    ASSERT_NE(w, nullptr);
    w->dmPaperSize = 9;
    // With width and length at zero, paper number 9 alone names the size, and it must come out as
    // the A4 media keyword below.
    w->dmPaperWidth = w->dmPaperLength = 0;
    w->dmOrientation = HP::kOrientLandscape;
    w->dmDuplex = HP::kDuplexVertical;
    mode.EndChange(false);
    job->Setup(kPrintPhaseAfterDialog, nullptr, 0);
    // A copy loop would send the pages twice by itself, so its absence goes together with the
    // copies option of 2 expected further down.
    EXPECT_EQ(job->CopyLoop(), nullptr) << "the printer makes the copies";
    // The context is made from the print device mode, the one that exists after the last phase,
    // and its printer carries the options the device mode was turned into.
    TPrinterDC context = job->Printer().CreateDCA(job->PrintDevMode());
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->printer);
    const auto& options = context->printer->Settings().options;
    // Looks for the exact pair of name and value, so an option present with another value counts
    // as absent.
    auto has = [&](const char* option, const char* value) {
        return std::find(options.begin(), options.end(),
                         std::pair<std::string, std::string>(option, value)) != options.end();
    };
    EXPECT_TRUE(has("copies", "2"));
    // In IPP the orientation value 4 is landscape and 3 is portrait.
    EXPECT_TRUE(has("orientation-requested", "4"));
    EXPECT_TRUE(has("media", "iso_a4_210x297mm"));
    EXPECT_TRUE(has("sides", "two-sided-short-edge")) << "turned on the long edge of the page";
}

// ---- real output ----

constexpr TGUID kFontManagerClassId = {
    0x97EDECFE, 0xC81D, 0x11D7, {0x96, 0xE5, 0x00, 0x0A, 0x95, 0x8A, 0x2D, 0xE0}};

// A file that cannot be opened gives an empty string, so the prefix checks of the callers fail
// instead of passing. Binary mode keeps the bytes as they were written.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each search starts one character after the last hit, so overlapping occurrences would be counted
// too: "aa" is found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A job whose pauses cancel once armed.
class TCancelAtJob : public CWinPrintJob {
public:
    using CWinPrintJob::CWinPrintJob;
    // The test that arms this expects the exception to leave ClosePage, so the cancel strikes
    // while a page is being closed.
    void Pause() override {
        if (cancelling) Cancel();
    }
    bool cancelling = false;
};

// Holds its job in its own member instead of the base's, since the job must be a TCancelAtJob. The
// base's pointer stays null in these tests, and both the end of use and the release are done here.
class WinPrintRealOutputTest : public WinPrintCupsTest {
protected:
    void SetUp() override {
        WinPrintCupsTest::SetUp();
        // A skip in the base's SetUp only returns from that function, so it has to be asked for
        // here before going on.
        if (IsSkipped()) return;
        factories.Attach(AcquireSorvexFactoryService());
        // The job needs a font manager from the class factories, and the test one is registered
        // under the class id above. The service is kept in a member so that TearDown can take the
        // registration back.
        TempRef<ISorvexClassFactory> factory;
        factory.Attach(new TSorvexClassFactory<XTestFontManager>);
        factories->RegisterFactory(kFontManagerClassId, factory.Get(), nullptr);
        sFile = temporary.path + "/printed.ps";
        // The previous chooser comes back from the call and is put in place again by TearDown.
        chooserBefore = SetPrintFileChooser(&Choose);
    }
    void TearDown() override {
        // The reference is empty when SetUp stopped at a skip, because TearDown runs even then.
        if (factories) factories->UnregisterFactory(kFontManagerClassId);
        factories.Clear();
        SetPrintFileChooser(chooserBefore);
        // The use ends while handler and job both still exist. The base's TearDown releases the
        // handler and the driver, so this has to come before it.
        if (printing) {
            handler->EndUse(0);
            printing->Release();
        }
        WinPrintCupsTest::TearDown();
    }
    static bool Choose(const CStr*, CStr* path) {
        *path = CStr(sFile.c_str());
        return true;
    }
    // Does for a TCancelAtJob what MakeJob does for a job of the driver, with Prepare added. It
    // overwrites the pointer TearDown releases, so a test calls it once.
    TCancelAtJob* Job() {
        printing = new TCancelAtJob(driver, handler, message);
        handler->BeginUse(0, printing, printing, false, 0);
        printing->Prepare(0);
        return printing;
    }
    // Prints the pages, each with a black square of an inch at the page's (0, 0), placed by
    // the focus's transformation as the painting code places what it draws.
    void Print(int32_t pages) {
        printing->BeginPrint(0);
        for (int32_t page = 0; page < pages; ++page) {
            IFocus* focus = printing->OpenPage(0);
            // The focus is asked for two of its interfaces: one writes PostScript, the other gives
            // the transformation in force on the page.
            TempRef<Sorvex::IPSFocus> writer(focus, Sorvex::IID_IPSFocus);
            TempRef<Sorvex::IFocusCTM> matrix(focus, Sorvex::kIID_IFocusCTM);
            TSMatrix ctm;
            matrix->GetCTM(&ctm);
            // The 2 is the number of values that follow; they take the places of ^0 and ^1.
            // PostScript's unit is 1/72 inch, so 72 by 72 is one inch square, and gsave with
            // grestore keeps the shift from outlasting the square.
            writer->WriteFixed("gsave ^0 ^1 translate 0 g 0 0 72 72 rectfill grestore\n", 2, ctm.tx,
                               ctm.ty);
            printing->ClosePage(0, focus);
        }
        printing->EndPrint(0, nullptr);
    }
    HP::TJobState WaitForEnd(int32_t number) {
        HP::TPrinter* open = printing->Printer().OpenPrinter();
        HP::TJobState state = HP::TJobState::kUnknown;
        // Polls up to 200 times with 50 ms between, about ten seconds plus the time of the
        // requests. When time runs out the last state seen is returned, and without a printer it
        // is kUnknown, so the caller's comparison fails in both cases.
        for (int i = 0; i < 200 && open; ++i) {
            open->JobState(number, &state);
            if (state == HP::TJobState::kCompleted || state == HP::TJobState::kCanceled ||
                state == HP::TJobState::kAborted)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return state;
    }

    // Static because Choose is given away as a plain function and has no object to read it from.
    // SetUp writes it anew for each test.
    static inline std::string sFile;
    TPrintFileChooser chooserBefore = nullptr;
    TempRef<ISorvexFactoryService> factories;
    TCancelAtJob* printing = nullptr;
};

TEST_F(WinPrintRealOutputTest, TwoPagesArriveAsOneJobOfPostScript) {
    handler->title = "Two pages";
    Job();
    ASSERT_TRUE(printing->IsPostScript());
    printing->BeginPrint(0);
    IFocus* focus = printing->OpenPage(0);
    // The number is taken while the first page is open and serves later to find the job on the
    // printer.
    const int32_t number = printing->DocumentNumber();
    printing->ClosePage(0, focus);
    printing->ClosePage(0, printing->OpenPage(0));
    printing->EndPrint(0, nullptr);
    // The document is looked for only once the printer has finished the job.
    EXPECT_EQ(WaitForEnd(number), HP::TJobState::kCompleted);
    const std::string kept = ipp.KeptDocument(number);
    ASSERT_FALSE(kept.empty()) << "kept as PostScript";
    const std::string ps = ReadAll(kept);
    EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0\n", 0), 0u);
    // The colon matters: the header comment %%Pages: has an s in that place and is not counted.
    EXPECT_EQ(Count(ps, "%%Page: "), 2u);
    EXPECT_EQ(Count(ps, "showpage"), 2u);
}

TEST_F(WinPrintRealOutputTest, ACancelMidJobEndsItCanceled) {
    Job();
    printing->BeginPrint(0);
    IFocus* focus = printing->OpenPage(0);
    const int32_t number = printing->DocumentNumber();
    // The first page goes through unhindered, so the cancel below hits a job that already has a
    // page.
    printing->ClosePage(0, focus);
    focus = printing->OpenPage(0);
    printing->cancelling = true;
    CException* failure = nullptr;
    try {
        printing->ClosePage(0, focus);
    } catch (CException* e) {
        failure = e;
    }
    // Disarmed before EndPrint, so that a pause during the ending cannot cancel a second time.
    printing->cancelling = false;
    ASSERT_TRUE(failure);
    // EndPrint is given the exception to tell it the print failed. The test caught it and so
    // releases it, but only after that call.
    printing->EndPrint(0, failure);
    failure->Release();
    EXPECT_EQ(WaitForEnd(number), HP::TJobState::kCanceled);
}

// Counts the pages Ghostscript renders and finds the first dark pixel of the first page.
struct TRendered {
    // True only when Ghostscript succeeded and also printed nothing at all.
    bool ok = false;
    std::string errors;
    int32_t pages = 0;
    uint32_t width = 0, height = 0;
    // Remains -1 when no dark pixel was found or the first page could not be read.
    int32_t darkX = -1, darkY = -1;
};

// The folder must exist and hold no page images yet, since the pages are counted by the files
// found in it.
TRendered Render(const std::string& ps, const std::string& folder, int32_t dpi) {
    TRendered out;
    const std::string pattern = folder + "/page-%d.png";
    HostProcess::TRunRequest render;
    render.arguments = {"gs",
                        "-q",
                        "-dSAFER",
                        "-dNOPAUSE",
                        "-dBATCH",
                        "-sDEVICE=png16m",
                        "-r" + std::to_string(dpi),
                        "-sOutputFile=" + pattern,
                        ps};
    render.errors.sink = HostProcess::TSink::kMemory;
    render.output.sink = HostProcess::TSink::kMemory;
    render.timeoutMs = 60000;
    const HostProcess::TRunResult result = HostProcess::Run(render);
    out.errors = result.errors + result.output;
    // With -q a good run is silent, so text on either stream counts as a failure.
    out.ok = result.Succeeded() && out.errors.empty();
    // Ghostscript numbers the files from 1, so the count stops at the first number that has no
    // file.
    while (std::filesystem::exists(folder + "/page-" + std::to_string(out.pages + 1) + ".png"))
        ++out.pages;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (out.pages == 0 || !png_image_begin_read_from_file(&image, (folder + "/page-1.png").c_str()))
        return out;
    // The format is set between the two reading steps, because the buffer size depends on it. Gray
    // takes one byte per pixel, which is why a pixel stands at y * width + x.
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return out;
    out.width = image.width;
    out.height = image.height;
    // Rows are read from the top and each from the left, so the hit is the top left corner of the
    // topmost dark shape. The inner break leaves the row and the darkY condition ends the outer
    // loop.
    for (uint32_t y = 0; y < image.height && out.darkY < 0; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
            if (pixels[y * image.width + x] < 64) {
                out.darkX = static_cast<int32_t>(x);
                out.darkY = static_cast<int32_t>(y);
                break;
            }
    return out;
}

TEST_F(WinPrintRealOutputTest, PrintToFileGivesPostScriptGhostscriptRenders) {
    if (PrinterTest::Program("gs").empty() || PrinterTest::Program("ps2pdf").empty())
        GTEST_SKIP() << "Ghostscript is not installed";
    Job();
    const TValue on(kTypeBoolean, 1u);
    printing->SetProperty(kPropPrintToFile, &on, nullptr);
    // Margins of an inch and a half on the left, an inch at the top.
    const TRect margins(108 << 16, 72 << 16, -(72 << 16), -(72 << 16));
    // The values are 16.16 points: 108 is an inch and a half, 72 an inch.
    printing->SetUserMargins(&margins);
    Print(2);
    ASSERT_TRUE(std::filesystem::exists(sFile));
    const std::string pages = temporary.path + "/pages";
    std::filesystem::create_directories(pages);
    // At 72 dpi a pixel is a point, so pixel positions compare directly with the job's sizes once
    // the 16 fraction bits are shifted out.
    constexpr int32_t kDpi = 72;
    const TRendered rendered = Render(sFile, pages, kDpi);
    EXPECT_TRUE(rendered.ok) << rendered.errors;
    EXPECT_EQ(rendered.pages, 2);
    // The page image is the job's paper, and the square stands where the margins put it.
    TPoint paper;
    printing->PaperSize(&paper);
    // One pixel of tolerance covers a paper size that is not a whole number of points.
    EXPECT_NEAR(rendered.width, static_cast<uint32_t>(paper.x >> 16), 1u);
    EXPECT_NEAR(rendered.height, static_cast<uint32_t>(paper.y >> 16), 1u);
    TRect client;
    printing->CalcClientArea(&client);
    EXPECT_EQ(client.left, 108 << 16);
    EXPECT_EQ(client.top, 72 << 16);
    // The square is drawn at the page's (0, 0), so its corner should be near pixel (108, 72): this
    // shows that the margins reached the transformation and not just CalcClientArea.
    EXPECT_NEAR(rendered.darkX, client.left >> 16, 2);
    EXPECT_NEAR(rendered.darkY, client.top >> 16, 2);
    HostProcess::TRunRequest convert;
    convert.arguments = {PrinterTest::Program("ps2pdf"), sFile, temporary.path + "/printed.pdf"};
    convert.errors.sink = HostProcess::TSink::kMemory;
    convert.timeoutMs = 60000;
    const HostProcess::TRunResult converted = HostProcess::Run(convert);
    EXPECT_TRUE(converted.Succeeded()) << converted.errors;
    // A PDF file begins with this mark. ps2pdf thus confirms the same PostScript a second time.
    EXPECT_EQ(ReadAll(temporary.path + "/printed.pdf").rfind("%PDF-", 0), 0u);
}

} // namespace
