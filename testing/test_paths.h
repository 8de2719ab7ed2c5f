#pragma once

// Paths of the checkout and of the build tree, as the tests find them at run time. ctest hands
// them over in the environment (cmake/VorlanoTesting.cmake) rather than as compile definitions,
// so that no object depends on the folder of the checkout and a clone in another folder takes
// every object from the compiler cache. A test program started by hand, without them, finds
// the build tree above its own folder and the checkout that tree was configured from.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

// The path named by the environment variable `variable`, with `relative` appended when it is
// not empty. A variable that is not set is an error of the test's set-up, reported by name.
inline std::string TestEnvironmentPath(const char* variable, std::string_view relative = {}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(std::string("the test's environment does not set ") + variable +
                                 " (run the test through ctest)");
    std::string path(value);
    if (!relative.empty()) {
        path += '/';
        path += relative;
    }
    return path;
}

// A file or folder of the build tree, relative to its root: VORLANO_BUILD_DIR, or, for a program
// started by hand, the folder above the program's own (test, fuzz and benchmark programs lie
// one folder below the build tree's root).
inline std::string TestBuildPath(std::string_view relative) {
    const char* value = std::getenv("VORLANO_BUILD_DIR");
    std::string path;
    if (value != nullptr && *value != '\0') {
        path = value;
    } else {
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error)
            throw std::runtime_error("the build tree is unknown: VORLANO_BUILD_DIR is not set");
        path = self.parent_path().parent_path().string();
    }
    if (!relative.empty()) {
        path += '/';
        path += relative;
    }
    return path;
}

// A file or folder of the checkout, relative to its root: VORLANO_SOURCE_DIR, or, for a program
// started by hand, the checkout that its build tree was configured from (the source folder that
// CMake notes in the tree's cache).
inline std::string TestSourcePath(std::string_view relative) {
    const char* value = std::getenv("VORLANO_SOURCE_DIR");
    std::string path;
    if (value != nullptr && *value != '\0') {
        path = value;
    } else {
        constexpr std::string_view kSourceEntry = "CMAKE_HOME_DIRECTORY:INTERNAL=";
        std::ifstream cache(TestBuildPath("CMakeCache.txt"));
        for (std::string line; path.empty() && std::getline(cache, line);)
            if (line.compare(0, kSourceEntry.size(), kSourceEntry) == 0)
                path = line.substr(kSourceEntry.size());
        if (path.empty())
            throw std::runtime_error("the checkout is unknown: VORLANO_SOURCE_DIR is not set and "
                                     "the build tree names no source folder");
    }
    if (!relative.empty()) {
        path += '/';
        path += relative;
    }
    return path;
}
