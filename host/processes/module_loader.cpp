#include "host/processes/module_loader.h"

#include "host/files/program_folder.h"

#include <dlfcn.h>
#include <link.h>

#include <string>

bool LoadExtensionModule(const char* name) {
    const std::string path = ProgramFolder() + "/Extensions/" + name + ".vlx";
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;
}

void* LoadModuleFile(const char* path) {
    return path && *path ? dlopen(path, RTLD_NOW | RTLD_GLOBAL) : nullptr;
}

void* ModuleSymbol(void* module, const char* name) {
    if (!module) return nullptr;
    void* symbol = dlsym(module, name);
    if (!symbol) return nullptr;
    // dlsym goes on into the libraries the module links: an entry point found there is the
    // other module's, not this one's.
    link_map* own = nullptr;
    link_map* holder = nullptr;
    Dl_info info;
    if (dlinfo(module, RTLD_DI_LINKMAP, &own) != 0 || !own) return nullptr;
    if (!dladdr1(symbol, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP)) return nullptr;
    return holder == own ? symbol : nullptr;
}
