// The export service's start-up and shut-down: it waits for the application, enters itself in
// the application's objects, the service registry and the application's property lookups, and
// leaves all three again.
#include "extensions/tests/pdfwriter/pdfwriter_fixture.h"

#include "core/kernel/message.h"
#include "core/services/service_registry.h"
#include "runtime/application/application.h"
#include "runtime/tests/dispatch_fixture.h"

namespace {

using namespace Pdfwriter;

class ExportServiceStartupTest : public KernelTest {};

TEST_F(ExportServiceStartupTest, StartsWithTheApplicationAndLeavesEverythingAtShutDown) {
    TempRef<ISorvexServiceRegistry> registry(static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
    ASSERT_TRUE(registry);
    ASSERT_EQ(gApplication, nullptr);
    {
        CPDFExportService::TMyStartupAction action;
        EXPECT_FALSE(action.DoStartup()); // no application yet: tried again later
        EXPECT_EQ(action.Service(), nullptr);

        CMainThread* main = nullptr;
        CLoom* loom = nullptr;
        CApplication* app = MakeDispatchProgram(&main, &loom);
        ASSERT_EQ(gApplication, app);
        EXPECT_TRUE(action.DoStartup());
        CPDFExportService* service = action.Service();
        ASSERT_NE(service, nullptr);
        EXPECT_EQ(app->RegisteredObject(kCPDFExportServiceClassTag), service);
        EXPECT_NE(action.LookupKey(), 0);
        EXPECT_EQ(app->PropertyProvider(kPropMethodsProvider), static_cast<IVLProperty*>(service));
        {
            TempRef<IVLUnknown> found(
                registry->AcquireService(kPDFExportServiceId, IID_IConverterService));
            EXPECT_EQ(static_cast<IConverterService*>(found.Get()),
                      static_cast<IConverterService*>(service));
        }

        // With nothing selected the menus' query of the export message finds it disabled, and
        // the export itself fails with the selection targeteer's answer.
        {
            TMsgHandler handler = TMsgReg::Lookup(kMsgExportPDF);
            ASSERT_NE(handler, nullptr);
            // The menus look the query up by its own tag.
            TMessage query(kMsgExportPDF | kMsgQueryBit, nullptr);
            TMsgHandler asked = TMsgReg::Lookup(query.MessageTag());
            ASSERT_NE(asked, nullptr) << "the menus cannot ask whether the export is available";
            EXPECT_ERROR_STATUS(asked(&query, query.MessageTag()), kStatusNotAvailable);
            TMessage message(kMsgExportPDF, nullptr);
            EXPECT_ERROR_STATUS(handler(&message, kMsgExportPDF), kStatusNotAvailable);
        }

        EXPECT_TRUE(action.DoShutdown(false));
        EXPECT_EQ(action.Service(), nullptr);
        EXPECT_EQ(action.LookupKey(), 0);
        EXPECT_EQ(app->PropertyProvider(kPropMethodsProvider), nullptr);
        EXPECT_EQ(app->RegisteredObject(kCPDFExportServiceClassTag), nullptr);
        EXPECT_FALSE(registry->IsServiceRegistered(kPDFExportServiceId));
        EXPECT_TRUE(action.DoShutdown(true)); // nothing left to do

        loom->KillThreads();
        app->Release();
        loom->Release();
    }
}

TEST_F(ExportServiceStartupTest, TheExportMessageWithoutAServiceIsRefused) {
    // Without the module's start-up the message that the menus send finds no service.
    TMsgHandler handler = TMsgReg::Lookup(kMsgExportPDF);
    ASSERT_NE(handler, nullptr);
    TMessage message(kMsgExportPDF, nullptr);
    EXPECT_ERROR_STATUS(handler(&message, kMsgExportPDF), kStatusNotAvailable);
}

} // namespace
