// The entry points of an extension module, which the extension manager looks up by name in the
// loaded library: `__QuibExtInit` right after loading, with the module's domain (the module keeps
// it as its own `gOwnDomain`, naming itself in resource lookups); `ExtensionInitialize` once
// every module of the start-up set is loaded and its classes registered; `ExtensionTerminate`
// when the module ends. Only the first is needed for resources; the others are optional.
#pragma once

class CDomain;

#define VL_EXTENSION_ENTRY extern "C" __attribute__((visibility("default")))

VL_EXTENSION_ENTRY CDomain* __QuibExtInit(CDomain* domain);
VL_EXTENSION_ENTRY void ExtensionInitialize();
VL_EXTENSION_ENTRY void ExtensionTerminate();
