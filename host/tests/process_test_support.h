// Pieces the process tests share: the probe program, a private temporary folder, an environment
// variable set for one test and put back afterwards, files read whole, and a count of this
// process's zombies.
#pragma once

#include "testing/test_paths.h"

#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ProcessTest {

// The small program whose exits, signals and output the process tests look at.
inline std::string ProcessProbe() {
    return TestBuildPath("tests/process_probe");
}

class TTempFolder {
public:
    TTempFolder() {
        char templ[] = "/tmp/vorlano-process-test-XXXXXX";
        if (::mkdtemp(templ)) path = templ;
    }
    ~TTempFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    std::string path;
};

class TScopedEnv {
public:
    TScopedEnv(const char* name, const std::string& value) : name(name) {
        if (const char* old = std::getenv(name)) previous = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~TScopedEnv() {
        if (previous)
            ::setenv(name, previous->c_str(), 1);
        else
            ::unsetenv(name);
    }
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* name;
    std::optional<std::string> previous;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The pieces of text between zero bytes (each piece ends with one).
inline std::vector<std::string> SplitAtZero(const std::string& text) {
    std::vector<std::string> pieces;
    size_t at = 0;
    for (size_t zero; (zero = text.find('\0', at)) != std::string::npos; at = zero + 1)
        pieces.push_back(text.substr(at, zero - at));
    return pieces;
}

// Children of this process that ended and were not reaped.
inline int ZombieChildren() {
    int count = 0;
    const std::string self = std::to_string(::getpid());
    DIR* proc = ::opendir("/proc");
    if (!proc) return -1;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string stat = ReadFile(std::string("/proc/") + entry->d_name + "/stat");
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string state, parent;
        fields >> state >> parent;
        if (state == "Z" && parent == self) ++count;
    }
    ::closedir(proc);
    return count;
}

// Writes an executable shell script.
inline bool WriteScript(const std::string& path, const std::string& text) {
    std::ofstream(path) << "#!/bin/sh\n" << text;
    return ::chmod(path.c_str(), 0700) == 0;
}

} // namespace ProcessTest
