// Ghostscript as the system has it: the first `gs` on the search path and the version its own
// `--version` prints (major x 100 + minor). The PDF export and the PDF and PostScript service
// both start from it; each hands in its finder and runner, which tests replace.
#pragma once

#include "host/processes/process_run.h"

#include <cstdint>
#include <string>

namespace HostProcess {

inline constexpr const char* kGhostscriptProgramName = "gs";
// How long asking the program for its version may take.
constexpr int kGhostscriptVersionTimeoutMs = 30 * 1000;

// The version a version text names: the digits before the first full stop count as the whole
// part (each x 100 on top of ten times what came before), the first digit after it as tenths
// and the second as hundredths; the rest is ignored ("8.54" 854, "8.5" 850, "10.00.0" 1000).
// Characters that are no digits end the part they stand in; a whole part beyond 99 versions is
// no version (0).
int32_t GhostscriptVersionOf(const std::string& text);

struct TGhostscriptProgram {
    std::string path; // empty: none found
    int32_t version = 0; // 0: none, or no version could be read
};
using TFindProgram = std::string (*)(const std::string& name);
using TRunProgram = TRunResult (*)(const TRunRequest& request);
// Looks for the program with `find` and asks it for its version with `run`.
TGhostscriptProgram FindGhostscriptProgram(TFindProgram find, TRunProgram run);

} // namespace HostProcess
