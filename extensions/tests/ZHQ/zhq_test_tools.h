// The outside checkers the web export's files are read back with (pngcheck, djpeg, Pillow,
// html5lib), run through the tests' shared runner: the exit status and the output with errors.
#pragma once

#include "core/tests/outside_tools.h"

#include <string>
#include <vector>

namespace ZHQTest {

struct TToolRun {
    int status = -1; // the exit status, -1 when it did not end normally
    std::string output;
};

inline TToolRun RunTool(const std::vector<std::string>& arguments) {
    const HostProcess::TRunResult result = TestChild::RunOutsideTool(arguments);
    TToolRun run;
    if (result.outcome == HostProcess::TRunOutcome::kExited) run.status = result.exitCode;
    run.output = result.output;
    return run;
}

// Runs a Python script given as text with /usr/bin/python3.
inline TToolRun RunPython(const std::string& script, const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"/usr/bin/python3", "-c", script};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunTool(all);
}

} // namespace ZHQTest
