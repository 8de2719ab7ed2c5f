// The PostScript file printer behind the printing system's printers: always listed, the default
// where the system names none, and one whose documents only go to files.
#include "host/printing/fake_printers.h"
#include "host/printing/file_printer.h"
#include "host/printing/print_document.h"
#include "host/printing/printer.h"
#include "host/printing/printer_status.h"
#include "host/tests/process_test_support.h"
#include "printer_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace file_printer_test {

using namespace HostPrinting;

// A printing system that cannot be reached.
class TUnreachable final : public IPrinterBackEnd {
public:
    // Like the other methods here, this fails at once and leaves its outputs untouched, so any
    // printer a caller still lists must have come from the file printer wrapped around it.
    uint32_t ListPrinters(std::vector<std::string>*, std::string*) override {
        return HostError::kServerUnavailable;
    }
    uint32_t DescribePrinter(const std::string&, TPrinterDescription*) override {
        return HostError::kServerUnavailable;
    }
    uint32_t DriverDataFile(const std::string&, std::string*, bool*) override {
        return HostError::kServerUnavailable;
    }
    uint32_t StartJob(const std::string&, const TJobRequest&,
                      std::unique_ptr<ISpoolJob>*) override {
        return HostError::kServerUnavailable;
    }
    uint32_t JobState(const std::string&, int32_t, TJobState*) override {
        return HostError::kServerUnavailable;
    }
};

class FilePrinterTest : public testing::Test {
protected:
    // Builds a fake printing system from a description in text, where an empty one means a system
    // without printers. The jobs folder is made before the fake that is given its path, and making
    // it again is harmless, so a test may call this several times.
    std::shared_ptr<TFakePrinters> System(const std::string& description) {
        std::filesystem::create_directories(temporary.path + "/jobs");
        std::shared_ptr<TFakePrinters> fake;
        int32_t line = -1;
        // On failure the message shows the line of the description that was at fault, or -1 if
        // none was reported.
        EXPECT_EQ(TFakePrinters::Make(description, temporary.path, temporary.path + "/jobs", &fake,
                                      &line),
                  0u)
            << line;
        return fake;
    }
    ProcessTest::TTempFolder temporary;
};

TEST_F(FilePrinterTest, TheFilePrinterFollowsTheSystemsPrintersAndIsDefaultOnlyWithoutOne) {
    // The cases are: no printers at all, a printer that is not marked as default, and one that is.
    // In the second, Laser is listed first, yet the file printer is the default because the system
    // named none.
    struct Case {
        const char* description;
        std::vector<std::string> names;
        std::string defaultName;
    } const cases[] = {
        {"", {kFilePrinterName}, kFilePrinterName},
        {"[Laser]\nmedia = iso_a4_210x297mm 0 0 0 0\n",
         {"Laser", kFilePrinterName},
         kFilePrinterName},
        {"[Laser]\ndefault = yes\nmedia = iso_a4_210x297mm 0 0 0 0\n",
         {"Laser", kFilePrinterName},
         "Laser"},
    };
    for (const Case& c : cases) {
        // Names the failing case by its description, since all of them share the same checks.
        SCOPED_TRACE(c.description);
        TWithFilePrinter printers(System(c.description));
        std::vector<std::string> names;
        std::string defaultName;
        ASSERT_EQ(printers.ListPrinters(&names, &defaultName), 0u);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(defaultName, c.defaultName);
    }
    // An unreachable system must not make the listing fail: the error is absorbed and the file
    // printer stands alone as the default.
    TWithFilePrinter alone(std::make_shared<TUnreachable>());
    std::vector<std::string> names;
    std::string defaultName;
    ASSERT_EQ(alone.ListPrinters(&names, &defaultName), 0u) << "no printing system to ask";
    EXPECT_EQ(names, std::vector<std::string>{kFilePrinterName});
    EXPECT_EQ(defaultName, kFilePrinterName);
}

TEST_F(FilePrinterTest, TheFilePrintersDocumentsGoToTheFileNamedAndNeverToAQueue) {
    // Installs the wrapper for the general functions such as DefaultPrinterName and
    // TPrinter::Open. The second wrapper further down is asked directly, to see what the back end
    // itself answers.
    PrinterTest::TScopedBackEnd scoped(std::make_shared<TWithFilePrinter>(System("")));
    std::u16string name;
    // The fake system is empty, so the default that comes back can only be the file printer.
    ASSERT_EQ(DefaultPrinterName(&name), 0u);
    EXPECT_EQ(name, u"PostScript File");
    std::unique_ptr<TPrinter> printer;
    ASSERT_EQ(TPrinter::Open(name, &printer), 0u);
    TPrinterInfo info;
    ASSERT_EQ(printer->Info(&info), 0u);
    // The port is what tells the file printer from others, so an ordinary device address must not
    // match.
    EXPECT_TRUE(IsFilePrinterPort(kFilePrinterPort));
    EXPECT_FALSE(IsFilePrinterPort("usb://fake/laser"));

    TWithFilePrinter printers(System(""));
    TPrinterDescription description;
    ASSERT_EQ(printers.DescribePrinter(kFilePrinterName, &description), 0u);
    EXPECT_EQ(description.port, kFilePrinterPort);
    EXPECT_TRUE(description.passThrough);
    // Asserted first because media[0] is read next; the default medium must be the first in the
    // list.
    ASSERT_EQ(description.media.size(), 2u);
    EXPECT_EQ(description.defaultMedia, description.media[0].name);
    std::unique_ptr<ISpoolJob> job;
    // Starting a spool job is refused and the job pointer stays null, so a document for this
    // printer has no way into a queue.
    EXPECT_EQ(printers.StartJob(kFilePrinterName, TJobRequest(), &job), HostError::kNotSupported);
    EXPECT_FALSE(job);
    std::string path;
    bool temporaryFile = true;
    EXPECT_EQ(printers.DriverDataFile(kFilePrinterName, &path, &temporaryFile),
              HostError::kFileNotFound);
}

TEST_F(FilePrinterTest, TheFilePrinterMakesNoCopiesOfItsOwnAndTheSystemsPrintersDo) {
    // One system holds both kinds of printer, so the same checks show that the wrapper limits its
    // own printer and leaves Laser alone.
    PrinterTest::TScopedBackEnd scoped(
        std::make_shared<TWithFilePrinter>(System("[Laser]\nmedia = iso_a4_210x297mm 0 0 0 0\n")));
    struct Case {
        const char16_t* name;
        bool copies;
    } const cases[] = {{u"PostScript File", false}, {u"Laser", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copies);
        std::unique_ptr<TPrinter> printer;
        ASSERT_EQ(TPrinter::Open(c.name, &printer), 0u);
        TDeviceMode mode{};
        ASSERT_EQ(printer->DefaultDeviceMode(&mode, sizeof mode), 0u);
        // The field bits tell which settings a printer supports: the file printer must offer
        // neither copies nor collation in its default mode.
        EXPECT_EQ((mode.dmFields & kDmCopies) != 0, c.copies);
        EXPECT_EQ((mode.dmFields & kDmCollate) != 0, c.copies);
        // A document's stored copies do not come back through a merge either.
        TDeviceMode stored = mode;
        // The stored mode asks for three collated copies whatever the printer offers. After the
        // merge the copies bit must be gone for the file printer and still set for Laser.
        stored.dmFields |= kDmCopies | kDmCollate;
        stored.dmCopies = 3;
        TDeviceMode merged{};
        ASSERT_EQ(printer->MergeDeviceMode(&stored, sizeof stored, &merged, sizeof merged), 0u);
        EXPECT_EQ((merged.dmFields & kDmCopies) != 0, c.copies);
    }
}

} // namespace file_printer_test
