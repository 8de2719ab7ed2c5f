/*
 * Finds the program's paths by asking the dynamic loader which module holds a function of this
 * code, and the kernel which executable is running.
 */
#include "host/files/program_folder.h"

#include <climits>
#include <dlfcn.h>
#include <unistd.h>

std::string ProgramFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ProgramFolder), &info) || !info.dli_fname) return ".";
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string ProgramLibraryFile() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&ProgramLibraryFile), &info) || !info.dli_fname) return {};
    return info.dli_fname;
}

// "/opt/app/bin" gives "/opt/app/Resources", "/bin" gives "/Resources" and "." gives
// "../Resources".
std::string ResourceFolderBeside(const std::string& folder) {
    const size_t slash = folder.rfind('/');
    const std::string above = slash == std::string::npos ? std::string("..")
                              : slash == 0               ? std::string("")
                                                         : folder.substr(0, slash);
    return above + "/Resources";
}

std::string ProgramResourceFolder() {
    return ResourceFolderBeside(ProgramFolder());
}

std::string ProgramFile() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no terminating zero and cuts a long target silently, so a result that fills
    // the buffer counts as a failure.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return {};
    return std::string(path, static_cast<size_t>(n));
}
