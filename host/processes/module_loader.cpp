#include "host/processes/module_loader.h"

#include "host/files/program_folder.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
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

void* LoadLibraryInFolder(const char* folder, const char* path) {
    if (!folder || !*folder || !path || !*path) return nullptr;
    char* root = realpath(folder, nullptr);
    if (!root) return nullptr;
    const std::string base = root;
    std::free(root);
    const std::string wanted = path[0] == '/' ? std::string(path) : base + "/" + path;
    char* resolved = realpath(wanted.c_str(), nullptr);
    if (!resolved) return nullptr;
    const std::string file = resolved;
    std::free(resolved);
    if (file.size() <= base.size() + 1 || file.compare(0, base.size(), base) != 0 ||
        file[base.size()] != '/')
        return nullptr;
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void FreeLibraryFile(void* library) {
    if (library) dlclose(library);
}
