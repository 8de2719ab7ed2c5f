// The outside programs that tests check files with (pngcheck, djpeg, tiffinfo, Pillow through
// python3, ImageMagick): found at Debian's path or along PATH, run without a shell with their
// output and errors kept together in memory.
#pragma once

#include "host/processes/child_process.h"
#include "host/processes/process_run.h"

#include <string>
#include <unistd.h>
#include <vector>

namespace TestChild {

// Debian's path when the program is there, else the one found along PATH.
inline std::string OutsideProgram(const char* debianPath, const char* name) {
    return ::access(debianPath, X_OK) == 0 ? debianPath : HostProcess::FindProgram(name);
}

// Runs the program (the first argument) for at most a minute.
inline HostProcess::TRunResult RunOutsideTool(std::vector<std::string> arguments) {
    HostProcess::TRunRequest request;
    request.arguments = std::move(arguments);
    request.output.sink = HostProcess::TSink::kMemory;
    request.errorsWithOutput = true;
    request.timeoutMs = 60000;
    return HostProcess::Run(request);
}

} // namespace TestChild
