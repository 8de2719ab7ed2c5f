#pragma once

// What the tests and benchmarks that start the program read of its process in /proc.

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

// Whether the signal is set in one of the signal lists of the process's status (the line
// starting with `list`, a mask in hex).
inline bool ProcessSignalListed(int pid, const std::string& list, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(list, 0) == 0)
            return (std::stoull(line.substr(list.size()), nullptr, 16) >> (signal - 1) & 1) != 0;
    return false;
}

// Whether the process has a handler of its own for the signal (its caught signals): the program
// catches SIGTERM once its main loop runs.
inline bool ProcessCatchesSignal(int pid, int signal) {
    return ProcessSignalListed(pid, "SigCgt:", signal);
}

// Whether the process ignores the signal (its ignored signals).
inline bool ProcessIgnoresSignal(int pid, int signal) {
    return ProcessSignalListed(pid, "SigIgn:", signal);
}

// The resident set of the process in kB (0 when it cannot be read).
inline long ProcessResidentKB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// The ids of the process's threads as they are now, its main thread (the process's own id)
// among them; empty when the process has ended.
inline std::vector<int> ProcessThreads(int pid) {
    std::vector<int> threads;
    DIR* tasks = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
    if (!tasks) return threads;
    while (const dirent* entry = ::readdir(tasks))
        if (const int id = std::atoi(entry->d_name); id > 0) threads.push_back(id);
    ::closedir(tasks);
    return threads;
}

// The name a thread of the process bears now; empty when it has ended.
inline std::string ProcessThreadName(int pid, int thread) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) +
                       "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Whether one of the process's threads bears that name now.
inline bool ProcessHasThreadNamed(int pid, const std::string& name) {
    for (const int thread : ProcessThreads(pid))
        if (ProcessThreadName(pid, thread) == name) return true;
    return false;
}

// Whether the process has a file mapped whose path holds `part` (a library it has loaded).
inline bool ProcessMapsFile(int pid, const std::string& part) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(part) != std::string::npos) return true;
    return false;
}
