// The web-browser access: the application's web-address message reaches the desktop's browser
// through it, and addresses the launcher refuses start nothing.
#include "components/browser/web_browser_access.h"
#include "core/kernel/message.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "host/processes/desktop_launch.h"
#include "runtime/application/application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class WebBrowserAccess : public KernelTest {};

TEST_F(WebBrowserAccess, TheApplicationsWebAddressReachesTheBrowser) {
    // The fake tool is set up before the message is sent, so that the launch finds it in place of
    // a real browser.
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
    // The space and the quotes of the address must arrive unchanged within a single argument.
    EXPECT_EQ(browser.Argument(20000), "https://example.org/a b?c=\"d\"");
}

// The same refusal shows in two ways: OpenWinInternetBrowser returns the status,
// OpenInternetBrowser throws it. The accepted address comes last, and its arrival proves that the
// fake tool does record a start.
TEST_F(WebBrowserAccess, RefusedAddressesStartNothing) {
    TestChild::TFakeTool browser(HostLaunch::kOpenTool);
    CWebBrowserAccess* access = CWebBrowserAccess::AcquireInstance();
    for (const char* refused : {"javascript:alert(1)", "https://example.org/\nx", "-x"}) {
        const CStr address(refused);
        EXPECT_EQ(access->OpenWinInternetBrowser(&address), kStatusAddressRefused) << refused;
        EXPECT_ERROR_STATUS(access->OpenInternetBrowser(&address), kStatusAddressRefused);
    }
    // An empty or missing address opens nothing and throws nothing.
    const CStr empty("");
    access->OpenInternetBrowser(&empty);
    access->OpenInternetBrowser(nullptr);
    const CStr local("http://localhost/");
    access->OpenInternetBrowser(&local);
    access->Release();
    EXPECT_EQ(browser.Argument(20000), "http://localhost/");
}

// Each acquire is matched by a release of its own, even though both calls answer the same object.
TEST_F(WebBrowserAccess, TheSharedInstanceLivesWhileItIsHeld) {
    CWebBrowserAccess* first = CWebBrowserAccess::AcquireInstance();
    CWebBrowserAccess* second = CWebBrowserAccess::AcquireInstance();
    EXPECT_EQ(first, second);
    second->Release();
    first->Release();
}

TEST_F(WebBrowserAccess, AMailAddressGoesToTheMailLauncher) {
    TestChild::TFakeTool mail(HostLaunch::kMailTool);
    CWebBrowserAccess* access = CWebBrowserAccess::AcquireInstance();
    // The capitals show that the scheme is recognised whatever its case and that the address is
    // passed on as written.
    const CStr address("MAILTO:a@b");
    EXPECT_EQ(access->OpenWinInternetBrowser(&address), 0);
    access->Release();
    EXPECT_EQ(mail.Argument(20000), "MAILTO:a@b");
}

TEST_F(WebBrowserAccess, WithoutALauncherTheAddressFailsClearly) {
    const char* old = std::getenv("PATH");
    // A copy is needed because setenv may invalidate the text getenv pointed to.
    const std::string saved = old ? old : "";
    setenv("PATH", "/nonexistent-vorlano-path", 1);
    CWebBrowserAccess* access = CWebBrowserAccess::AcquireInstance();
    const CStr address("https://example.org/");
    const int32_t status = access->OpenWinInternetBrowser(&address);
    access->Release();
    // PATH is put back before the status is checked. A PATH that was not set is removed again
    // rather than set to an empty text, which would be a different state.
    if (old)
        setenv("PATH", saved.c_str(), 1);
    else
        unsetenv("PATH");
    EXPECT_EQ(status, kStatusNoBrowser);
}

} // namespace
