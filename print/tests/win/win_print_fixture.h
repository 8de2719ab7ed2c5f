// What the printer-side print tests share: printers of the fake back end (two of one driver,
// one of another), the printer-side driver installed as the program's with a paper table of
// the tests' rows, and the program's English resources for the status texts.
#pragma once

#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "host/printing/fake_printers.h"
#include "host/printing/file_printer.h"
#include "host/tests/printing/printer_test_support.h"
#include "host/tests/process_test_support.h"
#include "print/tests/job/print_job_fixture.h"
#include "print/win/dev_mode.h"
#include "print/win/win_print_driver.h"
#include "print/win/win_print_job.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

// Describes three printers in the text format TFakePrinters reads, and the expected values of the
// tests are tied to it. Office Laser is the default and shares its driver with Hall Laser, which
// lists A5 in place of Letter; Photo Printer has another driver, refuses PostScript and has a
// paper name longer than 64 characters. The custom limits are in hundredths of a millimetre: 7620
// is read back as a least width of 762 tenths, 45720 as a greatest height of 4572. Changing a
// line, or the order of the printers, papers or sources, changes what the tests must expect.
inline constexpr char kWinPrinters[] = R"([Office Laser]
default = yes
driver = Fake PostScript
port = usb://fake/laser
comment = Second floor
reasons = toner-low-warning
duplex = yes
resolutions = 300 600
default-resolution = 600
media = iso_a4_210x297mm 420 500 300 700
media = na_letter_8.5x11in 635 635 635 635
default-media = iso_a4_210x297mm
sources = auto main manual
default-source = main
custom = 7620 12700 30480 45720

[Hall Laser]
driver = Fake PostScript
media = iso_a4_210x297mm 420 420 420 420
media = iso_a5_148x210mm 420 420 420 420
sources = main
custom = 7620 12700 30480 45720

[Photo Printer]
driver = Photo Inkjet
colour = yes
postscript = no
media = na_letter_8.5x11in 0 0 0 0
media = om_a-paper-whose-name-runs-on-far-beyond-what-a-paper-list-can-hold-in-it_100x150mm 0 0 0 0
sources = auto
)";

// Owns the driver, handler, message and the current job by hand-counted references, which TearDown
// gives back. Derived fixtures call this SetUp before their own work and this TearDown after it.
class WinPrintTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        ASSERT_FALSE(temporary.path.empty());
        LoadPrinters(kWinPrinters);
        driver = new CWinPrintDriver;
        {
            // A resource folder that does not exist leaves LoadPaperFormats nothing to read, so
            // the table consists of the rows added below. The inner block ends the replacement as
            // soon as that is done.
            TTestDomainList none("/nonexistent/Resources");
            driver->LoadPaperFormats();
        }
        // The last braces hold the device mode's paper numbers for the format: 9 is A4, 1 is
        // Letter. A5, number 11, has no row here.
        driver->AddPaperFormat({kIdA4, 595 * kPt, 842 * kPt, {9}});
        driver->AddPaperFormat({kIdLetter, 612 * kPt, 792 * kPt, {1}});
        // The driver that was installed is handed back and remembered, so that TearDown can
        // install it again.
        before = CPrintDriver::Install(driver);
        handler = new TTestPrintHandler;
        message = new TMessage(0, nullptr);
    }
    void TearDown() override {
        // The handler must still exist when the use of the job ends, so the job goes first.
        if (job) {
            handler->EndUse(0);
            job->Release();
        }
        message->Release();
        handler->Release();
        // Our driver comes back from Install with the reference of its installation. That one is
        // released here, and the one from new three lines below.
        CPrintDriver* mine = CPrintDriver::Install(before);
        if (before) before->Release();
        if (mine) mine->Release();
        driver->Release();
        // The printers go after the job and the driver that read them.
        backEnd.reset();
        KernelTest::TearDown();
    }
    // The printers the text describes; with `filePrinter` the "PostScript File" printer too.
    void LoadPrinters(const std::string& text, bool filePrinter = false) {
        const std::string jobs = temporary.path + "/jobs";
        std::filesystem::create_directories(jobs);
        std::shared_ptr<HostPrinting::TFakePrinters> fake;
        int32_t line = -1;
        // Zero means the text was understood; otherwise the number of the offending line goes into
        // the message. A failure leaves this function early, with the previous back end still in
        // place.
        ASSERT_EQ(HostPrinting::TFakePrinters::Make(text, temporary.path, jobs, &fake, &line), 0u)
            << "line " << line;
        // The old back end is destroyed before the next is built, so the two never overlap.
        backEnd.reset();
        if (filePrinter)
            backEnd = std::make_unique<PrinterTest::TScopedBackEnd>(
                std::make_shared<HostPrinting::TWithFilePrinter>(fake));
        else
            backEnd = std::make_unique<PrinterTest::TScopedBackEnd>(fake);
    }
    CWinPrintJob* MakeJob() {
        // A test may call this again for a fresh job, so the earlier one is ended and released
        // first. The fixture owns the result, and callers do not release it.
        if (job) {
            handler->EndUse(0);
            job->Release();
        }
        job = static_cast<CWinPrintJob*>(driver->CreateJob(handler, message));
        handler->BeginUse(0, job, job, false, 0);
        return job;
    }

    // Declared first, so of this class's members it is destroyed last, after the back end that
    // uses the folder.
    ProcessTest::TTempFolder temporary;
    std::unique_ptr<PrinterTest::TScopedBackEnd> backEnd;
    TEnglishProgramResources resources;
    CWinPrintDriver* driver = nullptr;
    CPrintDriver* before = nullptr;
    TTestPrintHandler* handler = nullptr;
    TMessage* message = nullptr;
    CWinPrintJob* job = nullptr;
};

// A document that stores a printer, a device mode and page properties, asked with a parameter.
class TStoredSettings : public CObject {
public:
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        // Only a call with a parameter reaches the stored values. The maps are then asked in turn:
        // texts, blocks, scalars.
        if (!parameter) return CObject::GetProperty(tag, out, parameter, flag);
        if (const auto text = texts.find(tag); text != texts.end()) {
            // With no place for the answer, a 0 still tells that the property is stored.
            if (out) {
                CStr* made = new CStr(text->second.c_str());
                out->AddToList(made, kCStrClassTag, true);
                // Gives up the reference from new; the value keeps the one it took for itself.
                made->Release();
            }
            return 0;
        }
        if (const auto block = blocks.find(tag); block != blocks.end()) {
            // The size passes through 16 signed bits, so a stored block must stay below 32768
            // bytes.
            if (out)
                out->AddToList(block->second.first, block->second.second.data(),
                               static_cast<int16_t>(block->second.second.size()), false, true);
            return 0;
        }
        if (const auto scalar = scalars.find(tag); scalar != scalars.end()) {
            if (out) out->AddToList(scalar->second.first, scalar->second.second, true);
            return 0;
        }
        return kStatusRefused;
    }
    std::map<uint32_t, std::string> texts;
    // Each entry pairs the value's type with its bytes.
    std::map<uint32_t, std::pair<uint32_t, std::vector<uint8_t>>> blocks;
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> scalars;
};
