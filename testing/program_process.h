#pragma once

// What the tests and benchmarks that start the program read of its process in /proc.

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

// Whether the process has a handler of its own for the signal (its caught signals): the program
// catches SIGTERM once its main loop runs.
inline bool ProcessCatchesSignal(int pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    return false;
}

// The resident set of the process in kB (0 when it cannot be read).
inline long ProcessResidentKB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}
