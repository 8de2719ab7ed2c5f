// A module the extension tests load: built once per letter (QUIB_MODULE_LETTER). It tells the
// test program, through a function the program exports, when each of its entry points runs.
#include <dlfcn.h>

#include <string>

class CDomain;

namespace {

CDomain* gOwnDomain = nullptr;

void Record(const std::string& event) {
    using TRecordFn = void (*)(const char*);
    if (auto* record = reinterpret_cast<TRecordFn>(dlsym(RTLD_DEFAULT, "QuibTestRecord")))
        record((std::string(QUIB_MODULE_LETTER) + ":" + event).c_str());
}

} // namespace

extern "C" {

// Other modules find this one's symbols once it is loaded globally.
__attribute__((visibility("default"))) const char* QUIB_MODULE_SYMBOL() {
    return QUIB_MODULE_LETTER;
}

__attribute__((visibility("default"))) CDomain* __QuibExtInit(CDomain* domain) {
    gOwnDomain = domain;
    Record("load");
    return domain;
}

__attribute__((visibility("default"))) void ExtensionInitialize() {
    // The modules were loaded globally: each one's symbols are seen by the others.
    std::string seen;
    for (const char* symbol : {"QuibTestModuleA", "QuibTestModuleB", "QuibTestModuleC"})
        if (dlsym(RTLD_DEFAULT, symbol)) seen += symbol[14];
    Record("init(" + seen + ")");
}

__attribute__((visibility("default"))) void ExtensionTerminate() {
    Record("end");
}

} // extern "C"
