// The outside checkers the web export's files are read back with (pngcheck, djpeg, Pillow,
// html5lib): each runs as a child process in the test's own folder, its output caught.
#pragma once

#include "core/tests/child_process.h"

#include <string>
#include <vector>

namespace ZHQTest {

struct TToolRun {
    int status = -1; // the exit status, -1 when it did not end normally
    std::string output;
};

inline TToolRun RunTool(const std::vector<std::string>& arguments, const std::string& folder) {
    const std::string outputFile = folder + "/tool-output.txt";
    TestChild::TChild child = TestChild::Start(arguments, {}, outputFile, true, folder);
    const int waited = TestChild::Wait(child, 60000);
    TToolRun run;
    if (waited >= 0 && WIFEXITED(waited)) run.status = WEXITSTATUS(waited);
    run.output = TestChild::ReadFile(outputFile);
    return run;
}

// Runs a Python script given as text with /usr/bin/python3.
inline TToolRun RunPython(const std::string& script, const std::vector<std::string>& arguments,
                          const std::string& folder) {
    std::vector<std::string> all = {"/usr/bin/python3", "-c", script};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunTool(all, folder);
}

} // namespace ZHQTest
