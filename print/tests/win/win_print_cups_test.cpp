// The printer-side print job on CUPS, against an IPP printer (ippeveprinter) on the loopback
// interface reached by its URI: the printers, papers and trays the job reads are those the
// printer reports to ipptool, and the settings of a device mode reach the job's options.
#include "print/tests/win/win_print_fixture.h"

#include "host/printing/cups_printers.h"
#include "host/printing/print_document.h"
#include "host/printing/printer.h"
#include "host/tests/printing/ipp_printer_support.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace {

namespace HP = HostPrinting;

class WinPrintCupsTest : public WinPrintTest {
protected:
    void SetUp() override {
        WinPrintTest::SetUp();
        const std::string problem = ipp.Start(temporary.path, true, true);
        if (problem == "missing") GTEST_SKIP() << "ippeveprinter, dbus-daemon or env is missing";
        ASSERT_EQ(problem, "");
        auto cups = std::make_shared<HP::TCupsBackEnd>(false);
        cups->AddPrinterByUri(PrinterTest::kPrinterName, ipp.Uri(), true);
        backEnd.reset(); // the fake printers go first, then these come
        backEnd = std::make_unique<PrinterTest::TScopedBackEnd>(cups);
        driver->DefaultPrinterChanged();
    }
    // The values of a printer attribute as ipptool reports them.
    std::set<std::string> IppValues(const std::string& attribute) {
        const std::string program = PrinterTest::Program("ipptool");
        if (program.empty()) return {};
        const std::string test = temporary.path + "/attributes.test";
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
        request.arguments = {program, "-c", ipp.Uri(), test};
        request.output.sink = HostProcess::TSink::kMemory;
        request.timeoutMs = 20000;
        const HostProcess::TRunResult run = HostProcess::Run(request);
        std::set<std::string> values;
        std::istringstream lines(run.output);
        std::string line;
        std::getline(lines, line); // the header names the attribute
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

    PrinterTest::TIppPrinter ipp;
};

TEST_F(WinPrintCupsTest, ThePrintersPapersAndTraysAreThoseThePrinterReports) {
    MakeJob();
    job->Initialize(0);
    EXPECT_EQ(job->PrinterNames(), (std::vector<std::u16string>{u"Test Printer"}));
    EXPECT_EQ(job->DefaultPrinterIndex(), 1);
    EXPECT_EQ(job->Printer().PrinterName().ToUTF8(), "Test Printer");

    const std::set<std::string> media = IppValues("media-supported");
    const std::set<std::string> sources = IppValues("media-source-supported");
    if (media.empty()) GTEST_SKIP() << "ipptool is not installed";
    HP::TPrinter* open = job->Printer().OpenPrinter();
    ASSERT_NE(open, nullptr);
    std::set<std::string> read;
    for (const HP::TPaper& paper : open->Capabilities().papers)
        read.insert(paper.media);
    std::set<std::string> named;
    for (const std::string& m : media)
        if (m.rfind("custom_", 0) != 0) named.insert(m);
    EXPECT_EQ(read, named);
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
    job->Setup(kPrintPhaseBeforeDialog, &settings, 0);
    TDevMode& mode = job->JobDevMode();
    TDevMode::TWide* w = mode.ChangeW();
    ASSERT_NE(w, nullptr);
    w->dmPaperSize = 9;
    w->dmPaperWidth = w->dmPaperLength = 0;
    w->dmOrientation = HP::kOrientLandscape;
    w->dmDuplex = HP::kDuplexVertical;
    mode.EndChange(false);
    job->Setup(kPrintPhaseAfterDialog, nullptr, 0);
    EXPECT_EQ(job->CopyLoop(), nullptr) << "the printer makes the copies";
    TPrinterDC context = job->Printer().CreateDCA(job->PrintDevMode());
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->printer);
    const auto& options = context->printer->Settings().options;
    auto has = [&](const char* option, const char* value) {
        return std::find(options.begin(), options.end(),
                         std::pair<std::string, std::string>(option, value)) != options.end();
    };
    EXPECT_TRUE(has("copies", "2"));
    EXPECT_TRUE(has("orientation-requested", "4"));
    EXPECT_TRUE(has("media", "iso_a4_210x297mm"));
    EXPECT_TRUE(has("sides", "two-sided-short-edge")) << "turned on the long edge of the page";
}

} // namespace
