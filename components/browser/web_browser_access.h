// The program's way to the web browser and the mail program: one shared object, which hands an
// address to the desktop's launcher for it. The application opens its web addresses (message
// 0x670C0) through it, and so do the hyperlink commands.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

class CStr;

constexpr uint32_t kCWebBrowserAccessClassTag = 0x201842;
// No program to open the address with.
constexpr int32_t kStatusNoBrowser = static_cast<int32_t>(0x80201818);
// An address that is not handed on (another scheme, control characters, a leading "-").
constexpr int32_t kStatusAddressRefused = static_cast<int32_t>(0x80201828);

class CWebBrowserAccess : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The shared object, with a reference for the caller; made when there is none.
    static CWebBrowserAccess* AcquireInstance();
    // Opens the address; nothing for a null or empty one; a refusal or failure is thrown.
    void OpenInternetBrowser(const CStr* address);
    // Opens a "mailto:" address (the scheme in any case) in the mail program and an http,
    // https or file address in the browser, the address one argument of the launcher; answers
    // 0, kStatusNoBrowser without a launcher, kStatusAddressRefused for an address that is not
    // handed on.
    int32_t OpenWinInternetBrowser(const CStr* address);

private:
    CWebBrowserAccess() = default;
    ~CWebBrowserAccess() override;
};
