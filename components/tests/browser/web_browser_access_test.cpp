// The web-browser access: the application's web-address message reaches the desktop's browser
// through it, and addresses the launcher refuses start nothing.
#include "components/browser/web_browser_access.h"
#include "core/kernel/message.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/kernel_fixture.h"
#include "host/processes/desktop_launch.h"
#include "runtime/application/application.h"

#include <gtest/gtest.h>

namespace {

class WebBrowserAccess : public KernelTest {};

TEST_F(WebBrowserAccess, TheApplicationsWebAddressReachesTheBrowser) {
    TestChild::TFakeTool browser(HostLaunch::kOpenTool);
    ASSERT_FALSE(browser.Folder().empty());
    auto* application = new CApplication;
    TMessage open(kMsgOpenURL, nullptr);
    TValue address;
    CStr* text = new CStr("https://example.org/a b?c=\"d\"");
    address.Set(text, kTypeCStr);
    text->Release();
    open.SetElement(kElemURL, &address, true);
    EXPECT_EQ(application->Message(&open), 0);
    application->Release();
    EXPECT_EQ(browser.Argument(20000), "https://example.org/a b?c=\"d\"");
}

TEST_F(WebBrowserAccess, RefusedAddressesStartNothing) {
    TestChild::TFakeTool browser(HostLaunch::kOpenTool);
    CWebBrowserAccess* access = CWebBrowserAccess::AcquireInstance();
    for (const char* refused : {"", "javascript:alert(1)", "https://example.org/\nx"})
        EXPECT_FALSE(access->OpenInternetBrowser(CStr(refused))) << refused;
    EXPECT_TRUE(access->OpenInternetBrowser(CStr("http://localhost/")));
    access->Release();
    EXPECT_EQ(browser.Argument(20000), "http://localhost/");
}

} // namespace
