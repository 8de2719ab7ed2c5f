// The outside programs of the PDF and PostScript service: where Ghostscript (`gs`), `pdfinfo`
// and `pdftops` are (found on the search path; Ghostscript's version from its own `--version`),
// what a Ghostscript installation is described by, and how one tool runs. Every tool starts from
// an argument vector, never through a shell, so that no file name is split or interpreted; its
// run time is bounded and what it prints is captured with a size cap. Tests put their own
// finder and runner in place of the system's.
#pragma once

#include "host/processes/process_run.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Psbridge {

inline constexpr const char* kPDFInfoProgram = "pdfinfo";
inline constexpr const char* kPDFToPSProgram = "pdftops";
// The oldest Ghostscript used (8.10: major x 100 + minor).
constexpr int32_t kOldestGhostscript = 810;
// Time limits: a pdfinfo query, a conversion of one page or document.
constexpr int kInfoTimeoutMs = 60 * 1000;
constexpr int kConversionTimeoutMs = 5 * 60 * 1000;
// What is kept of a tool's own messages, and the most pdfinfo may print.
constexpr size_t kToolMessageBytes = 16 * 1024;
constexpr size_t kInfoOutputBytes = 256 * 1024;
// Refused argument: a copy of a description without version or program.
constexpr int32_t kStatusBadDescription = static_cast<int32_t>(0x8003B018);

// One Ghostscript installation; version 0 means none.
struct TWinGhostscript {
    int32_t version = 0;
    std::string executablePath;
    std::string libraryFolder;
    std::string fontsFolder;
    std::string resourceFolder;
};
// Throws kStatusBadDescription unless the description names a version and a program: what a
// converter or a PDF access must be given.
void CheckDescription(const TWinGhostscript& description);

// The state of every tool, as the service records it when it first needs them.
struct TToolStatus {
    int32_t ghostscriptStatus;
    int32_t ghostscriptVersion = 0;
    int32_t pdfinfoStatus;
    int32_t pdftopsStatus;
    int32_t interpreterStatus;
    TToolStatus();
};

// Looks for Ghostscript and asks it for its version: 0 with `out` filled in,
// kPsbridgeNoGhostscript (none, or no version), or kPsbridgeOldGhostscript (`out` filled in).
int32_t FindGhostscript(TWinGhostscript* out);
// The full path of pdfinfo or pdftops, or empty.
std::string FindPDFInfo();
std::string FindPDFToPS();

// The include option of every Ghostscript command: "-I" and the non-empty folders joined by
// ':'; empty when the installation names none (the system's program knows its own).
std::string GhostscriptIncludeOption(const TWinGhostscript& description);

// A file name as an argument that no tool can take for an option: a relative name that begins
// with '-' gets "./" in front.
std::string FileArgument(const std::string& path);

// How one tool runs.
struct TToolRun {
    std::vector<std::string> arguments; // the first is the program's full path
    std::string outputFile;             // where the standard output goes; empty: discarded
    std::string* capture = nullptr;     // or: the first kInfoOutputBytes of it, here
    int timeoutMs = kConversionTimeoutMs;
    bool lowerPriority = false;
    // Other program threads may run while the tool does.
    bool letOthersRun = false;
    // Lets another thread end the run early (the run then answers kStoppedCode).
    HostProcess::TRunStopper* stopper = nullptr;
};
// Runs the tool to its end and answers its exit code (a tool stopped at its time limit or by a
// signal answers a negative or >128 code, a failure). A tool that cannot be started throws
// the system's error. A thread that let the others run takes the run permission back before it
// answers, and an exception stored for it meanwhile (a cancel) is thrown then.
int32_t RunTool(const TToolRun& run, std::string* messages = nullptr);
// Nothing for 0; 1 throws kPsbridgeToolOpenFailed, 4 kPsbridgeToolProtected, any other
// kPsbridgeToolFailed. Poppler's tools end a document they need a password for with 1 and say
// so in their messages: given those, that is kPsbridgeToolProtected too.
void CheckPDFToolExit(int32_t exitCode, const std::string& messages = {});

// What stands in for the system in tests: the program finder and the tool runner.
using TProgramFinder = std::string (*)(const std::string& name);
using TToolRunner = HostProcess::TRunResult (*)(const HostProcess::TRunRequest& request);
struct TToolHooks {
    TProgramFinder find = nullptr;
    TToolRunner run = nullptr;
};
// Installs hooks (null members: the system's) and answers those they replace.
TToolHooks SetToolHooks(const TToolHooks& hooks);

} // namespace Psbridge
