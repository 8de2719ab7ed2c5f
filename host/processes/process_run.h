// Running an outside tool to its end: the tool (gs, pdfinfo, pdftops, ...) starts from an
// argument vector, its output and errors go to files or to memory with a size cap, and a time
// limit per call ends a tool that hangs: past it the tool, and only it, is asked to end, then
// killed and reaped, and the run reports the tool's failure.
#pragma once

#include "host/processes/child_process.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace HostProcess {

class TChild;

// Lets another thread end a run early: Stop kills the tool the run has started, or keeps a run
// that has not started it yet from starting it. A stopper serves one run at a time.
class TRunStopper {
public:
    // Answers whether a tool was running (and has been killed).
    bool Stop();
    bool Stopped() const;
    // Whether a run's tool is attached (started and not yet ended).
    bool Running() const;

    // Used by the run: false when the stopper was stopped before the tool started (the run
    // then kills it); Detach before the child handle goes.
    bool Attach(TChild* child);
    void Detach();

private:
    mutable std::mutex lock;
    TChild* child = nullptr;
    bool stopped = false;
};

// A generous limit for tools that convert whole documents; callers may set their own.
constexpr int kDefaultRunTimeoutMs = 10 * 60 * 1000;
// How long a tool past its limit is given to end on its own before it is killed.
constexpr int kStopGraceMs = 500;
// What memory keeps of one stream unless the caller says otherwise.
constexpr size_t kDefaultCaptureBytes = 1024 * 1024;

enum class TSink : uint8_t {
    kDiscard, // the null device
    kFile,    // a new or emptied file at `path` (a link there is refused, not followed)
    kMemory,  // the first `capBytes` bytes, the rest read and dropped
};

struct TCapture {
    TSink sink = TSink::kDiscard;
    std::string path;
    size_t capBytes = kDefaultCaptureBytes;
};

struct TRunRequest {
    std::vector<std::string> arguments; // the first names the program (FindProgram)
    std::string inputFile;              // standard input; empty: the null device
    TCapture output;
    TCapture errors;
    bool errorsWithOutput = false;        // the errors go where the output goes, in order
    int timeoutMs = kDefaultRunTimeoutMs; // kWaitForever: no limit
    bool lowerPriority = false;
    TRunStopper* stopper = nullptr; // not owned; may end the run from another thread
};

// kStopped: a stopper ended the run (the tool killed, or never started).
enum class TRunOutcome : uint8_t {
    kExited,
    kSignalled,
    kTimedOut,
    kStartFailed,
    kEndUnknown,
    kStopped
};

struct TRunResult {
    TRunOutcome outcome = TRunOutcome::kStartFailed;
    // The tool's exit code, or the failure codes of child_process.h.
    int32_t exitCode = kStartFailedCode;
    // The system's error number of a failed start (or of an input or output file that could not
    // be opened); 0 otherwise.
    int error = 0;
    std::string output; // kMemory captures
    std::string errors;
    bool outputCut = false; // more came than the cap kept
    bool errorsCut = false;

    bool Succeeded() const { return outcome == TRunOutcome::kExited && exitCode == 0; }
};

TRunResult Run(const TRunRequest& request);

} // namespace HostProcess
