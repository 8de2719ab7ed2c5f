// The program's way to the web browser: one object, which hands an address to the desktop's
// browser. The application opens its web addresses (message 0x670C0) through it.
#pragma once

#include "core/kernel/object.h"

#include <cstdint>

class CStr;

constexpr uint32_t kCWebBrowserAccessClassTag = 0x201842;

class CWebBrowserAccess : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {}
    TClass* Class() const override { return &sClass; }

    // The one object, with a reference for the caller.
    static CWebBrowserAccess* AcquireInstance();
    // Opens an http, https or file address, or a mail address, in the user's program for it;
    // false when the address is refused (another scheme, control characters) or no browser
    // could be started.
    bool OpenInternetBrowser(const CStr& address);

private:
    CWebBrowserAccess() = default;
};
