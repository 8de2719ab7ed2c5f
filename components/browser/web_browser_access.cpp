#include "components/browser/web_browser_access.h"

#include "core/strings/str.h"
#include "host/processes/desktop_launch.h"
#include "runtime/application/application.h"

TClass CWebBrowserAccess::sClass(kCWebBrowserAccessClassTag, kCObjectClassTag, 0,
                                 &CWebBrowserAccess::RegisterClass);

namespace {

CWebBrowserAccess* sInstance = nullptr;

// The application opens its web addresses through the browser access.
void OpenThroughBrowserAccess(const CStr& address) {
    CWebBrowserAccess* access = CWebBrowserAccess::AcquireInstance();
    access->OpenInternetBrowser(address);
    access->Release();
}

struct TInstallBrowserAccess {
    TInstallBrowserAccess() { SetOpenInternetBrowser(&OpenThroughBrowserAccess); }
} sInstallBrowserAccess;

} // namespace

CWebBrowserAccess* CWebBrowserAccess::AcquireInstance() {
    // Kept for the program's life: the program's one object of its kind.
    if (!sInstance) sInstance = new CWebBrowserAccess;
    sInstance->AddRef();
    return sInstance;
}

bool CWebBrowserAccess::OpenInternetBrowser(const CStr& address) {
    if (address.IsEmpty()) return false;
    return HostLaunch::OpenAddress(address.ToUTF8()) == HostLaunch::TLaunchStatus::kLaunched;
}
