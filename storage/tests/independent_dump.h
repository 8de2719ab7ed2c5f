// Test support: what the independent reader tools/cfdump sees in a container file. Its JSON
// dump is handed to a small Python script whose printed lines are the answer.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

// Runs `cfdump --json` (the reader's path) on the file and the script on its output; the
// script is written beside the file. Empty when either cannot run.
inline std::string IndependentDumpOf(const char* cfdump, const std::string& path,
                                     const std::string& script) {
    const std::string scriptPath = path + ".py";
    std::ofstream(scriptPath) << script;
    const std::string command =
        std::string("python3 ") + cfdump + " --json '" + path + "' | python3 '" + scriptPath + "'";
    std::string out;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}
