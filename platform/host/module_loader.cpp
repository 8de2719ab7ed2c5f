#include "platform/host/module_loader.h"

#include "platform/host/program_folder.h"

#include <dlfcn.h>

#include <string>

bool LoadExtensionModule(const char* name) {
    const std::string path = ProgramFolder() + "/Extensions/" + name + ".vlx";
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;
}
