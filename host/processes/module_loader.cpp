#include "host/processes/module_loader.h"

#include "host/files/program_folder.h"

#include <dlfcn.h>

#include <string>

bool LoadExtensionModule(const char* name) {
    const std::string path = ProgramFolder() + "/Extensions/" + name + ".vlx";
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;
}

void* LoadModuleFile(const char* path) {
    return path && *path ? dlopen(path, RTLD_NOW | RTLD_GLOBAL) : nullptr;
}

void* ModuleSymbol(void* module, const char* name) {
    return module ? dlsym(module, name) : nullptr;
}
