#include "platform/host/module_loader.h"

#include <dlfcn.h>

#include <string>

namespace {

// The folder that holds this library.
std::string ProgramFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&LoadExtensionModule), &info) || !info.dli_fname)
        return ".";
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

bool LoadExtensionModule(const char* name) {
    const std::string path = ProgramFolder() + "/Extensions/" + name + ".vlx";
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) != nullptr;
}
