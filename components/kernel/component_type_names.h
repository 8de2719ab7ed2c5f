// The names of the application's component types, as components ask them (for the class name
// a reader that lacks a kind shows in its placeholder). The application installs the answer;
// until then no type has a name.
#pragma once

#include <cstdint>

class CStr;

// A new string with the type's name (the caller's), or null for a type without one.
using TComponentClassNameCall = CStr* (*)(int32_t type);
// Installs the answer; answers the one it replaces.
TComponentClassNameCall SetComponentClassNameCall(TComponentClassNameCall call);
CStr* GetComponentClassName(int32_t type);
