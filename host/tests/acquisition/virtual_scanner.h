#pragma once

// SANE's "test" backend as a virtual scanner for the tests: the process's configuration folder
// (made once, removed at the process's end), whose dll.conf names only "test" and whose
// test.conf sets the scanners' options, written anew for each scanner and put in place through
// SANE_CONFIG_DIR for the scope's life (the earlier value comes back after it). One scanner
// lives at a time: they share the folder. What the process's listings of the network found is
// forgotten at the start and at the end, so that no test sees another's scanners.

#include "host/acquisition/image_acquisition.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

class TVirtualScanner {
public:
    // `options`: lines of test.conf (for example "mode Color"), after the defaults below;
    // `devices` virtual scanners, or none.
    explicit TVirtualScanner(const std::string& options = {}, int devices = 2) {
        if (++Live() > 1) ADD_FAILURE() << "a second virtual scanner while one lives";
        const std::string& folder = Folder();
        if (folder.empty()) ADD_FAILURE() << "no configuration folder for the virtual scanners";
        // No devices: no backend at all (the test backend cannot be set to none).
        std::ofstream(folder + "/dll.conf") << (devices > 0 ? "test\n" : "");
        std::ofstream(folder + "/test.conf")
            << "number_of_devices " << devices << "\n"
            << "mode Gray\ndepth 8\nresolution 50\ntest-picture \"Grid\"\n"
            << "tl_x 0.0\ntl_y 0.0\nbr_x 20.0\nbr_y 10.0\n"
            << options << "\n";
        KeepBackendLoaded();
        acquisition::ResetSourceListing();
        if (const char* old = std::getenv("SANE_CONFIG_DIR")) previous = std::string(old);
        ::setenv("SANE_CONFIG_DIR", folder.c_str(), 1);
    }
    ~TVirtualScanner() {
        // The network's listing (on a thread of its own) has ended before the configuration
        // goes.
        acquisition::ResetSourceListing();
        if (previous)
            ::setenv("SANE_CONFIG_DIR", previous->c_str(), 1);
        else
            ::unsetenv("SANE_CONFIG_DIR");
        std::error_code error;
        if (!Folder().empty()) {
            std::filesystem::remove(Folder() + "/dll.conf", error);
            std::filesystem::remove(Folder() + "/test.conf", error);
        }
        --Live();
    }
    TVirtualScanner(const TVirtualScanner&) = delete;
    TVirtualScanner& operator=(const TVirtualScanner&) = delete;

    // How long a test waits for the network's listing at most: a bound against a hang only,
    // far above what a listing of the virtual scanners takes on a loaded machine.
    static constexpr uint32_t kListingWaitMs = 60000;
    // The scanner library's file, as the picture module's resources name it.
    static constexpr const char* kLibrary = "libsane.so.1";
    // Whether the scanner library is installed here.
    static bool Available() {
        void* manager = acquisition::LoadSourceManager(kLibrary);
        acquisition::FreeSourceManager(manager);
        return manager != nullptr;
    }

    // The process's configuration folder for the virtual scanners, made at the first call; one
    // for the process's life because the test backend, kept loaded, looks for its configuration
    // where it first found it (a folder of another name would leave the next scanners with the
    // first one's options, or none). Empty when it cannot be made.
    static const std::string& Folder() {
        struct TFolder {
            std::string path;
            TFolder() {
                char name[] = "/tmp/vorlano-sane-XXXXXX";
                if (::mkdtemp(name)) path = name;
            }
            ~TFolder() {
                std::error_code error;
                if (!path.empty()) std::filesystem::remove_all(path, error);
            }
        };
        static const TFolder folder;
        return folder.path;
    }

    // The test backend stays loaded for the test program's life (SANE unloads it at every
    // exit): its reader thread's buffers stay where the leak checker sees them, and its code
    // keeps its name in a report. The backend lies in the "sane" folder beside the library.
    static void KeepBackendLoaded() {
        static void* const backend = [] {
            void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
            void* symbol = library ? ::dlsym(library, "sane_init") : nullptr;
            Dl_info info = {};
            void* kept = nullptr;
            if (symbol && ::dladdr(symbol, &info) && info.dli_fname) {
                const std::filesystem::path beside =
                    std::filesystem::path(info.dli_fname).parent_path() / "sane" /
                    "libsane-test.so.1";
                kept = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
            }
            if (library) ::dlclose(library);
            return kept;
        }();
        (void)backend;
    }

private:
    // The scanners alive.
    static int& Live() {
        static int live = 0;
        return live;
    }
    std::optional<std::string> previous;
};
