// Ghostscript as the PDF export runs it: where the program is (the first `gs` on the search
// path), which version it is (from its own `--version`), the argument vector of one conversion
// of a PostScript file into a PDF file, and the run itself. The program is started from the
// argument vector, never through a shell, so no path or option is ever split or interpreted.
// Tests put their own finder and runner in place of the system's.
#pragma once

#include "host/processes/process_run.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Pdfwriter {

// No usable Ghostscript, one older than 8.10, and a run that failed without saying why.
constexpr int32_t kStatusGhostscriptMissing = static_cast<int32_t>(0x81C0E018);
constexpr int32_t kStatusGhostscriptTooOld = static_cast<int32_t>(0x81C0E088);
constexpr int32_t kStatusGhostscriptFailed = static_cast<int32_t>(0x81C0E058);
// The oldest version used (8.10, as version numbers count: major x 100 + minor).
constexpr int32_t kOldestGhostscript = 810;
// From this version on Ghostscript no longer knows the old `.setpdfwrite` operator (9.50).
constexpr int32_t kGhostscriptWithoutSetPDFWrite = 950;
// How much of Ghostscript's messages is kept for the error text.
constexpr size_t kGhostscriptMessageBytes = 64 * 1024;

// The quality presets 1 to 6; the last one passes no preset.
constexpr int16_t kPresetDefault = 1;
constexpr int16_t kPresetNone = 6;

// One Ghostscript installation: version 0 means none was found.
struct TGhostscriptInstallation {
    int32_t version = 0;
    std::string programPath;
    std::string libraryFolder;
    std::string fontsFolder;
    std::string resourceFolder;
};

// The version a version text names: the digits before the first full stop count as the whole
// part (each x 100 on top of ten times what came before), the first digit after it as tenths
// and the second as hundredths; the rest is ignored ("8.54" 854, "8.5" 850, "10.00.0" 1000).
// Characters that are no digits end the part they stand in.
int32_t GhostscriptVersionOf(const std::string& text);

// Looks for the program and asks it for its version: 0 with `out` filled in, or
// kStatusGhostscriptMissing (not found, or no version could be read) or
// kStatusGhostscriptTooOld (`out` still filled in).
int32_t FindGhostscript(TGhostscriptInstallation* out);

// The include folders as one search path (empty when the installation names none: the Debian
// program knows its own).
std::string GhostscriptIncludePath(const TGhostscriptInstallation& installation);

// The arguments of one conversion: the program, then quiet, no pauses, batch, the include path,
// the preset, the PDF device, the output file, and the PostScript file after "-f".
std::vector<std::string> GhostscriptPDFArguments(const TGhostscriptInstallation& installation,
                                                 int16_t preset, const std::string& postScript,
                                                 const std::string& pdf);

// What stands in for the system in tests: the program finder and the tool runner.
using TProgramFinder = std::string (*)(const std::string& name);
using TToolRunner = HostProcess::TRunResult (*)(const HostProcess::TRunRequest& request);
struct TGhostscriptHooks {
    TProgramFinder find = nullptr;
    TToolRunner run = nullptr;
};
// Installs hooks (null members: the system's) and answers those they replace.
TGhostscriptHooks SetGhostscriptHooks(const TGhostscriptHooks& hooks);

// Runs the arguments with Ghostscript's messages (standard output and errors together, capped)
// in the result's output, without a time limit (a long document may take long).
HostProcess::TRunResult RunGhostscript(const std::vector<std::string>& arguments);

} // namespace Pdfwriter
