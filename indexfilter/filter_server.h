// The desktop-search filter's server: its class, the count of its live objects and locks that
// decides whether it may be unloaded, and its two entry points (the only names it exports).
#pragma once

#include "indexfilter/search_filter_interfaces.h"

#include <cstdint>

// The class of the filter object.
inline constexpr TGUID CLSID_SearchFilter = {
    0x160F7D20, 0x0FE9, 0x4B1F, {0x9A, 0x21, 0xFC, 0xF4, 0xA5, 0xFE, 0xF8, 0x87}};

// The live factories and filters and the outstanding locks of the server.
void RaiseServerCount();
void LowerServerCount();
int32_t ServerCount();

extern "C" {
// A class factory for the filter's class, asked for `iid`.
HRESULT DllGetClassObject(const TGUID& classId, const TGUID& iid, void** object);
// kSOK when nothing of the server is alive any more, else kSFalse.
HRESULT DllCanUnloadNow();
}
