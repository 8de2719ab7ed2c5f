// The service's record of the tools and the converters it makes: every missing tool refuses a
// converter with its own error (checked in a fixed order), and only the kinds and interfaces
// there are are made. The system is replaced by a finder and runner of the test's own.
#include "core/kernel/temp_ref.h"
#include "core/streams/temp_stream.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/psbridge/service/psbridge_service.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace Sorvex;

// What the fake system has: the programs found, and the version gs says it is.
std::set<std::string> gInstalled;
std::string gVersion;
int gLookups = 0;

std::string FakeFind(const std::string& name) {
    ++gLookups;
    return gInstalled.count(name) ? "/opt/fake/" + name : std::string();
}

HostProcess::TRunResult FakeRun(const HostProcess::TRunRequest& request) {
    HostProcess::TRunResult result;
    result.outcome = HostProcess::TRunOutcome::kExited;
    result.exitCode = 0;
    if (request.arguments.size() == 2 && request.arguments[1] == "--version")
        result.output = gVersion;
    return result;
}

class PsbridgeService : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        saved = Psbridge::SetToolHooks({&FakeFind, &FakeRun});
        gInstalled = {"gs", "pdfinfo", "pdftops"};
        gVersion = "10.00.0\n";
        gLookups = 0;
    }
    void TearDown() override {
        Psbridge::SetToolHooks(saved);
        KernelTest::TearDown();
    }
    // The code that CheckTools throws with a new service, 0 for none.
    static int32_t Problem() {
        TempRef<XWinPsbridgeService> service(new XWinPsbridgeService);
        return ErrorStatusOf([&] { service->CheckTools(true); });
    }

    Psbridge::TToolHooks saved;
};

TEST_F(PsbridgeService, EachMissingToolHasItsErrorInOrder) {
    const struct {
        std::set<std::string> installed;
        const char* version;
        int32_t problem;
    } cases[] = {
        {{"gs", "pdfinfo", "pdftops"}, "10.00.0", 0},
        {{"gs", "pdfinfo", "pdftops"}, "8.10", 0},
        {{"gs", "pdftops"}, "10.00.0", kPsbridgeNoPDFTool},
        {{"gs", "pdfinfo"}, "10.00.0", kPsbridgeNoPDFTool},
        {{"pdfinfo", "pdftops"}, "10.00.0", kPsbridgeNoGhostscript},
        {{"gs", "pdfinfo", "pdftops"}, "8.00", kPsbridgeOldGhostscript},
        {{"gs", "pdfinfo", "pdftops"}, "no version", kPsbridgeNoGhostscript},
        // pdftops is checked before Ghostscript.
        {{"pdfinfo"}, "10.00.0", kPsbridgeNoPDFTool},
    };
    for (const auto& c : cases) {
        gInstalled = c.installed;
        gVersion = c.version;
        EXPECT_EQ(uint32_t(Problem()), uint32_t(c.problem)) << c.version << " " << c.installed.size();
    }
}

TEST_F(PsbridgeService, TheRecordKeepsTheVersionAndIsBuiltOncePerService) {
    gVersion = "8.00";
    TempRef<XWinPsbridgeService> service(new XWinPsbridgeService);
    EXPECT_EQ(service->Status().ghostscriptVersion, 800);
    EXPECT_EQ(uint32_t(service->Status().ghostscriptStatus), uint32_t(kPsbridgeOldGhostscript));
    const int lookups = gLookups;
    gVersion = "10.0";
    EXPECT_ERROR_STATUS(service->CheckTools(false), kPsbridgeOldGhostscript);
    EXPECT_EQ(gLookups, lookups);
    // A new service looks again.
    EXPECT_EQ(Problem(), 0);
    EXPECT_GT(gLookups, lookups);
}

TEST_F(PsbridgeService, ConvertersOfTheKindsAndInterfacesThereAre) {
    TempRef<XWinPsbridgeService> service(new XWinPsbridgeService);
    TempRef<TStream> source(new TTempStream);
    for (const int32_t kind : {0, 5, -1}) {
        EXPECT_EQ(service->AcquireConverter(source.Get(), kind, IID_IVLUnknown), nullptr) << kind;
    }
    EXPECT_EQ(service->AcquireConverter(source.Get(), kPSToPDF, IID_IPDFStream2Raster), nullptr);
    const struct {
        int32_t kind;
        const TGUID* iid;
    } made[] = {{kPSToPDF, &IID_IStream2Stream},
                {kPDFToRaster, &IID_IPDFStream2Raster},
                {kPSToRaster, &IID_IPSStream2Raster}};
    for (const auto& m : made) {
        TempRef<IVLUnknown> converter(service->AcquireConverter(source.Get(), m.kind, *m.iid));
        EXPECT_NE(converter.Get(), nullptr) << m.kind;
    }
    // The fake pdftops is no file: the EPS converter refuses it.
    EXPECT_ERROR_STATUS(service->AcquireConverter(source.Get(), kPDFToEPS, IID_IPDFStream2Stream),
                        kPsbridgeNoPDFTool);
    // A missing tool refuses even the kinds there are none of.
    gInstalled = {"gs", "pdftops"};
    TempRef<XWinPsbridgeService> lacking(new XWinPsbridgeService);
    EXPECT_ERROR_STATUS(lacking->AcquireConverter(source.Get(), 5, IID_IVLUnknown),
                        kPsbridgeNoPDFTool);
    EXPECT_ERROR_STATUS(lacking->AcquirePDFAccess(source.Get()), kPsbridgeNoPDFTool);
}

} // namespace
