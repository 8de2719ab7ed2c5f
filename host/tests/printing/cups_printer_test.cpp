// The printer layer on CUPS, against an IPP printer (ippeveprinter) that each test starts on the
// loopback interface, reached by its URI alone: no CUPS server is asked. ippeveprinter announces
// itself on a message bus, so the test gives it a private one.
#include "host/processes/child_process.h"
#include "host/processes/process_run.h"
#include "host/printing/cups_printers.h"
#include "host/printing/printer.h"

#include "ipp_printer_support.h"
#include "printer_test_support.h"
#include "host/tests/process_test_support.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

using namespace HostPrinting;
using HostGraphics::DeviceCaps;
using HostGraphics::TDeviceContext;
using PrinterTest::kPrinterName;
using PrinterTest::kStartLimit;
using PrinterTest::PassDocument;
using PrinterTest::PostScriptPages;
using PrinterTest::TClosedPort;
using PrinterTest::TIppPrinter;
using PrinterTest::TScopedBackEnd;
using ProcessTest::ReadFile;
using ProcessTest::TTempFolder;

// Each test gets its own folder, printer process and back end. Begin starts the printer and
// installs a back end that knows it by URI, then opens it through the general printer layer.
// A4Context makes device contexts from that open printer, and WaitForEnd follows a job there.
// Begin has to run first, because both helpers go through the printer it opened.
class CupsPrinterTest : public ::testing::Test {
protected:
    // GTEST_SKIP and the ASSERT macros return from this function alone, so a skip here does not
    // end the test that called it. That is why tests look at IsSkipped() straight afterwards,
    // before they use the printer.
    void Begin(bool takesPostScript = true) {
        ASSERT_FALSE(temporary.path.empty());
        const std::string problem = printer.Start(temporary.path, takesPostScript);
        // Start reports its problem as text: an empty string is success, and "missing" means a
        // needed program is not installed, which skips the test. Any other text fails it and shows
        // up in the message.
        if (problem == "missing")
            GTEST_SKIP() << "ippeveprinter, dbus-daemon or env is not installed";
        ASSERT_EQ(problem, "");
        auto cups = std::make_shared<TCupsBackEnd>(false);
        // The last argument makes this the default printer, which the expected default index of 0
        // relies on. The error test below passes false and finds no default.
        cups->AddPrinterByUri(kPrinterName, printer.Uri(), true);
        installed = std::make_unique<TScopedBackEnd>(cups);
        ASSERT_EQ(TPrinter::Open(u"Test Printer", &opened), 0u);
    }

    // A device context for A4 at the resolution, portrait.
    void A4Context(int16_t dpi, TDeviceContext* context) {
        // The mode is zeroed and dmFields names just the paper and the resolution, so those are
        // the two settings asked for here. Paper code 9 is A4.
        TDeviceMode mode{};
        mode.dmSize = kDeviceModeSize;
        mode.dmFields = kDmPaperSize | kDmPrintQuality;
        mode.dmPaperSize = 9;
        mode.dmPrintQuality = dpi;
        ASSERT_EQ(opened->CreateContext(&mode, context), 0u);
    }

    // Polls every 50 ms until the job is completed, cancelled or aborted. When kStartLimit runs
    // out it returns the last state seen, so a stuck job fails the caller's comparison instead of
    // hanging the test.
    TJobState WaitForEnd(int32_t job) {
        TJobState state = TJobState::kUnknown;
        const auto until = std::chrono::steady_clock::now() + kStartLimit;
        while (std::chrono::steady_clock::now() < until) {
            EXPECT_EQ(opened->JobState(job, &state), 0u);
            if (state == TJobState::kCompleted || state == TJobState::kCanceled ||
                state == TJobState::kAborted) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return state;
    }

    // Members are destroyed in reverse order: the open printer, the installed back end, the
    // printer process, then the folder. The folder therefore outlasts the printer that was started
    // on it, so keep this order.
    TTempFolder temporary;
    TIppPrinter printer;
    std::unique_ptr<TScopedBackEnd> installed;
    std::unique_ptr<TPrinter> opened;
};

// Returns null when the printer offers no paper with that code. The pointer leads into the
// printer's own capabilities, so it must not be used after the printer is gone.
const TPaper* PaperOf(const TPrinter& printer, int16_t code) {
    for (const TPaper& paper : printer.Capabilities().papers) {
        if (paper.code == code) return &paper;
    }
    return nullptr;
}

TEST_F(CupsPrinterTest, PapersTraysAndDeviceCapsComeFromThePrinter) {
    Begin();
    if (IsSkipped()) return;
    std::vector<std::u16string> names;
    int32_t defaultIndex = -1;
    ASSERT_EQ(ListPrinters(&names, &defaultIndex), 0u);
    EXPECT_EQ(names, std::vector<std::u16string>{u"Test Printer"});
    EXPECT_EQ(defaultIndex, 0);
    TPrinterInfo info;
    ASSERT_EQ(opened->Info(&info), 0u);
    const std::string uri = printer.Uri();
    // Widening the URI character by character is enough because it is plain ASCII.
    EXPECT_EQ(info.portName, std::u16string(uri.begin(), uri.end()));
    EXPECT_FALSE(info.driverName.empty());
    EXPECT_EQ(info.status, 0u);

    const TPaper* a4 = PaperOf(*opened, 9);
    const TPaper* letter = PaperOf(*opened, 1);
    // This has to be an ASSERT, since both pointers are dereferenced below.
    ASSERT_TRUE(a4 && letter);
    EXPECT_EQ(a4->name, u"A4");
    // Paper sizes are in tenths of a millimetre and margins in hundredths: 2100 is 210 mm, while a
    // left margin of 340 is 3.4 mm.
    EXPECT_EQ(a4->width, 2100);
    EXPECT_EQ(a4->length, 2970);
    EXPECT_EQ(a4->left, 340);
    EXPECT_EQ(a4->top, 635);
    EXPECT_EQ(letter->width, 2159);
    EXPECT_EQ(letter->length, 2794);
    std::vector<int16_t> bins;
    for (const TBin& bin : opened->Capabilities().bins)
        bins.push_back(bin.code);
    // The comparison covers the order of the trays as well as their codes.
    EXPECT_EQ(bins, (std::vector<int16_t>{kBinAuto, kBinUpper, kBinManual, kBinUser}));

    TDeviceMode mode{};
    ASSERT_EQ(opened->DefaultDeviceMode(&mode, sizeof mode), 0u);
    EXPECT_EQ(mode.dmPaperSize, 1); // the printer's default medium
    EXPECT_EQ(mode.dmDefaultSource, kBinUpper);

    // A4 at 300 and 600 dots per inch: margins 3.4 mm at the sides, 6.35 mm top and bottom.
    const struct {
        int16_t dpi;
        int32_t width, height, offsetX, offsetY, horzRes, vertRes;
    } cases[] = {{300, 2480, 3508, 40, 75, 2400, 3358}, {600, 4961, 7016, 80, 150, 4801, 6716}};
    // At 300 dots per inch, 210 mm / 25.4 * 300 = 2480.3, which gives 2480, and a side margin of
    // 3.4 mm gives 40. The printable width is what both margins leave: 2480 - 2 * 40 = 2400. The
    // height works the same way: 3508 - 2 * 75 = 3358.
    for (const auto& c : cases) {
        TDeviceContext context;
        A4Context(c.dpi, &context);
        EXPECT_EQ(DeviceCaps(context, HostGraphics::kCapsLogPixelsX), c.dpi);
        EXPECT_EQ(DeviceCaps(context, HostGraphics::kCapsPhysicalWidth), c.width);
        EXPECT_EQ(DeviceCaps(context, HostGraphics::kCapsPhysicalHeight), c.height);
        EXPECT_EQ(DeviceCaps(context, HostGraphics::kCapsPhysicalOffsetX), c.offsetX);
        EXPECT_EQ(DeviceCaps(context, HostGraphics::kCapsPhysicalOffsetY), c.offsetY);
        EXPECT_EQ(DeviceCaps(context, HostGraphics::kCapsHorzRes), c.horzRes);
        EXPECT_EQ(DeviceCaps(context, HostGraphics::kCapsVertRes), c.vertRes);
        EXPECT_TRUE(PassThroughSupported(context));
    }
    std::u16string path;
    // A printer reached by URI has no driver file to hand out, and the layer reports that as an
    // error rather than as an empty path.
    EXPECT_EQ(opened->DriverDataFile(&path), HostError::kFileNotFound);
}

TEST_F(CupsPrinterTest, AJobOfSeveralPagesSpoolsExactlyTheBytesWritten) {
    Begin();
    if (IsSkipped()) return;
    TDeviceContext context;
    A4Context(600, &context);
    int32_t number = 0;
    // The title holds quotes, a command substitution and backticks. It must travel as plain text;
    // if a shell expanded it, touch would create a file named x, which is looked for below.
    ASSERT_EQ(StartDocument(context, u"Report \"Q3\"; $(touch x) & `id`", nullptr, &number), 0u);
    const std::string document = PostScriptPages(3);
    ASSERT_EQ(PassDocument(context, document, 90), 0u);
    ASSERT_EQ(EndDocument(context), 0u);
    // EndDocument returning does not mean the printer has finished, so the kept file is read only
    // after the job has reached its end.
    EXPECT_EQ(WaitForEnd(number), TJobState::kCompleted);
    const std::string kept = printer.KeptDocument(number);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(ReadFile(kept), document);
    EXPECT_FALSE(std::filesystem::exists(temporary.path + "/x"));

    // Ghostscript renders every page of what the printer kept.
    HostProcess::TRunRequest render;
    render.arguments = {"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=bbox", kept};
    // The bbox device draws nothing and writes its bounding boxes to standard error, so that
    // stream is captured.
    render.errors.sink = HostProcess::TSink::kMemory;
    render.timeoutMs = 60000;
    const HostProcess::TRunResult result = HostProcess::Run(render);
    ASSERT_TRUE(result.Succeeded()) << result.errors;
    size_t pages = 0;
    // Ghostscript writes one such line per page. The ++at steps past the match just found; without
    // it, find would return the same position forever. The %%HiResBoundingBox lines do not contain
    // the searched text and are not counted.
    for (size_t at = 0; (at = result.errors.find("%%BoundingBox:", at)) != std::string::npos; ++at)
        ++pages;
    EXPECT_EQ(pages, 3u);
}

TEST_F(CupsPrinterTest, AJobCancelledBetweenPiecesEndsCanceled) {
    Begin();
    if (IsSkipped()) return;
    TDeviceContext context;
    A4Context(300, &context);
    int checks = 0;
    // The check answers true for the first three calls and false on the fourth, when checks
    // reaches 4. The job has been started by then, so the cancellation falls in the middle of the
    // document.
    ASSERT_EQ(SetAbortCheck(context, [&](int32_t) { return ++checks < 4; }), 0u);
    int32_t number = 0;
    ASSERT_EQ(StartDocument(context, u"Cancelled", nullptr, &number), 0u);
    EXPECT_EQ(PassDocument(context, PostScriptPages(5), 120), HostError::kPrintCancelled);
    EXPECT_EQ(AbortDocument(context), 0u);
    TJobState state = TJobState::kUnknown;
    // The state is asked once, without waiting: after AbortDocument returns, the printer must
    // already hold the job as cancelled.
    ASSERT_EQ(opened->JobState(number, &state), 0u);
    EXPECT_EQ(state, TJobState::kCanceled);
}

TEST_F(CupsPrinterTest, PrintToFileReachesNoQueue) {
    Begin();
    if (IsSkipped()) return;
    TDeviceContext context;
    A4Context(300, &context);
    const std::string path = temporary.path + "/printed.ps";
    const std::u16string path16(path.begin(), path.end());
    int32_t number = 0;
    // Passing a path sends the output to that file; the other tests pass null and reach the
    // printer.
    ASSERT_EQ(StartDocument(context, u"To a file", &path16, &number), 0u);
    const std::string document = PostScriptPages(2);
    ASSERT_EQ(PassDocument(context, document, 200), 0u);
    ASSERT_EQ(EndDocument(context), 0u);
    EXPECT_EQ(ReadFile(path), document);
    // The printer's spool folder is fresh for this test, so a single file in it would show that
    // something was sent.
    EXPECT_TRUE(std::filesystem::is_empty(printer.spool));
    TJobState state = TJobState::kUnknown;
    EXPECT_NE(opened->JobState(1, &state), 0u); // the printer has no job at all
}

TEST_F(CupsPrinterTest, ARefusedJobGivesTheSystemsError) {
    Begin(false); // a printer that takes no PostScript
    if (IsSkipped()) return;
    TDeviceContext context;
    A4Context(300, &context);
    int32_t number = 0;
    // The refusal may come when the job is started or only once data has been sent. In the second
    // case the result of PassDocument is ignored and the one from EndDocument is judged.
    uint32_t error = StartDocument(context, u"Refused", nullptr, &number);
    if (error == 0) {
        PassDocument(context, PostScriptPages(1), 100);
        error = EndDocument(context);
    }
    // The format is refused, by name or as a value the printer does not take.
    EXPECT_TRUE(error == HostError::kInvalidDataType || error == HostError::kNotSupported) << error;
    AbortDocument(context);
    // The number stays 0 if no job was ever created, and then there is no state to ask for.
    if (number > 0) {
        TJobState state = TJobState::kUnknown;
        opened->JobState(number, &state);
        EXPECT_NE(state, TJobState::kCompleted);
    }
}

// Needs no printer program, so it does not use the fixture and is not skipped where ippeveprinter
// is absent. Connections go to a port where nothing answers.
TEST(CupsPrinterErrorsTest, NoServerAndUnknownPrintersGiveTheSystemsErrors) {
    TClosedPort closed;
    ASSERT_GT(closed.port, 0);
    {
        // The inner scope removes this back end before the second one is installed below.
        TScopedBackEnd installed(
            std::make_shared<TCupsBackEnd>(true, "127.0.0.1:" + std::to_string(closed.port)));
        std::vector<std::u16string> names;
        int32_t defaultIndex = 0;
        EXPECT_EQ(ListPrinters(&names, &defaultIndex), HostError::kServerUnavailable);
        std::u16string name;
        EXPECT_EQ(DefaultPrinterName(&name), HostError::kServerUnavailable);
        // The profile string has no way to report an error, so failure gives its three
        // comma-separated fields, all empty.
        EXPECT_EQ(DefaultPrinterProfileString(), u",,");
        std::unique_ptr<TPrinter> printer;
        EXPECT_EQ(TPrinter::Open(u"Anything", &printer), HostError::kServerUnavailable);
    }
    auto uriOnly = std::make_shared<TCupsBackEnd>(false);
    uriOnly->AddPrinterByUri(
        "Gone", "ipp://127.0.0.1:" + std::to_string(closed.port) + "/ipp/print", false);
    TScopedBackEnd installed(uriOnly);
    std::unique_ptr<TPrinter> printer;
    // The two errors differ: a name that was not added is rejected as invalid, while a known name
    // whose printer does not answer gives the server error.
    EXPECT_EQ(TPrinter::Open(u"Nobody", &printer), HostError::kInvalidPrinterName);
    EXPECT_EQ(TPrinter::Open(u"Gone", &printer), HostError::kServerUnavailable);
    std::u16string name;
    // The only printer was added with false as its last argument, so there is no default, and that
    // is reported as not found rather than as an unreachable server.
    EXPECT_EQ(DefaultPrinterName(&name), HostError::kFileNotFound);
}

} // namespace
