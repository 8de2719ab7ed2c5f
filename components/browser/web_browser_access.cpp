#include "components/browser/web_browser_access.h"

#include "core/kernel/exception.h"
#include "core/strings/str.h"
#include "host/processes/desktop_launch.h"
#include "runtime/application/application.h"

TClass CWebBrowserAccess::sClass(kCWebBrowserAccessClassTag, kCObjectClassTag, 0,
                                 &CWebBrowserAccess::RegisterClass);

namespace {

CWebBrowserAccess* sInstance = nullptr; // not counted: the instance clears it when it goes

// The application opens its web addresses through the browser access.
void OpenThroughBrowserAccess(const CStr& address) {
    CWebBrowserAccess* access = CWebBrowserAccess::AcquireInstance();
    try {
        access->OpenInternetBrowser(&address);
    } catch (...) {
        access->Release();
        throw;
    }
    access->Release();
}

struct TInstallBrowserAccess {
    TInstallBrowserAccess() { SetOpenInternetBrowser(&OpenThroughBrowserAccess); }
} sInstallBrowserAccess;

} // namespace

CWebBrowserAccess::~CWebBrowserAccess() {
    if (sInstance == this) sInstance = nullptr;
}

CWebBrowserAccess* CWebBrowserAccess::AcquireInstance() {
    if (sInstance) {
        sInstance->AddRef();
        return sInstance;
    }
    sInstance = new CWebBrowserAccess;
    return sInstance;
}

void CWebBrowserAccess::OpenInternetBrowser(const CStr* address) {
    if (!address || address->IsEmpty()) return;
    const int32_t status = OpenWinInternetBrowser(address);
    if (status < 0) ThrowError(status);
}

int32_t CWebBrowserAccess::OpenWinInternetBrowser(const CStr* address) {
    if (!address || address->IsEmpty()) return 0;
    const std::string text = address->ToUTF8();
    // A leading "-" would reach the launcher as one of its options.
    if (text.front() == '-') return kStatusAddressRefused;
    switch (HostLaunch::OpenAddress(text)) {
    case HostLaunch::TLaunchStatus::kLaunched:
        return 0;
    case HostLaunch::TLaunchStatus::kLauncherMissing:
        return kStatusNoBrowser;
    case HostLaunch::TLaunchStatus::kRefused:
        return kStatusAddressRefused;
    default:
        // A launcher that could not be started reports nothing more, as a failed start of
        // the desktop's program does.
        return 0;
    }
}
