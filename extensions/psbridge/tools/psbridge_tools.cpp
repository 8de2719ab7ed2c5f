/*
 * Finds the outside programs, runs them and turns the way they end into exit codes, messages and
 * thrown errors. Searches and runs go through Find and RunRequest, which look at the hooks on
 * every call, so that a test can replace the system without any change to the callers. RunTool
 * translates a TToolRun into a process request and may give up the run permission while it waits;
 * for the PDF tools, CheckPDFToolExit then makes an error of the exit code and messages that
 * RunTool gave back.
 */
#include "extensions/psbridge/tools/psbridge_tools.h"

#include "core/kernel/exception.h"
#include "core/kernel/os_error.h"
#include "extensions/psbridge/psbridge_interfaces.h"
#include "host/processes/child_process.h"
#include "host/processes/ghostscript_program.h"
#include "runtime/application/threads/loom.h"

#include <cerrno>

namespace Psbridge {

namespace {

TToolHooks& Hooks() {
    // A static inside the function is built at first use, so it is ready even for a call made
    // while another file's statics are initialized.
    static TToolHooks hooks;
    return hooks;
}

std::string Find(const std::string& name) {
    return Hooks().find ? Hooks().find(name) : HostProcess::FindProgram(name);
}

HostProcess::TRunResult RunRequest(const HostProcess::TRunRequest& request) {
    return Hooks().run ? Hooks().run(request) : HostProcess::Run(request);
}

// The exit codes of the PDF tools that mean something of their own.
constexpr int32_t kToolExitOpenFailed = 1;
constexpr int32_t kToolExitProtected = 4;
// What Poppler's tools say of a document they cannot open without its password.
constexpr const char* kToolSaysPassword = "Incorrect password";

// Runs the request with the run permission given up, when asked and when held. Taking it back
// may throw what another thread stored for this one (a cancel), so it is done here and never
// in a destructor.
HostProcess::TRunResult RunLettingOthersRun(const HostProcess::TRunRequest& request, bool wanted) {
    // Null when giving up was not asked for, when there is no loom or when this thread does not
    // hold the permission; nothing is then taken back below.
    CThread* held =
        wanted && gLoom && gLoom->HoldsRunPermission() ? gLoom->SuspendRunPermission() : nullptr;
    HostProcess::TRunResult answer;
    try {
        answer = RunRequest(request);
    } catch (...) {
        // The permission is taken back before the error travels on, since the callers held it when
        // they made the call.
        if (held) gLoom->ResumeRunPermission(held);
        throw;
    }
    if (held) gLoom->ResumeRunPermission(held);
    return answer;
}

} // namespace

void CheckDescription(const TWinGhostscript& description) {
    if (description.version == 0 || description.executablePath.empty())
        ThrowError(kStatusBadDescription);
}

// Every tool starts out as missing, so one that the search does not find stays refused without
// further code.
TToolStatus::TToolStatus()
    : ghostscriptStatus(Sorvex::kPsbridgeNoGhostscript), pdfinfoStatus(Sorvex::kPsbridgeNoPDFTool),
      pdftopsStatus(Sorvex::kPsbridgeNoPDFTool), interpreterStatus(Sorvex::kPsbridgeNoInterpreter) {
}

int32_t FindGhostscript(TWinGhostscript* out) {
    *out = TWinGhostscript();
    const HostProcess::TGhostscriptProgram found =
        HostProcess::FindGhostscriptProgram(&Find, &RunRequest);
    if (found.version <= 0) return Sorvex::kPsbridgeNoGhostscript;
    out->version = found.version;
    out->executablePath = found.path;
    // `out` is already filled in at this point: version 805 is reported together with
    // kPsbridgeOldGhostscript, while 810 gives 0.
    return found.version < kOldestGhostscript ? Sorvex::kPsbridgeOldGhostscript : 0;
}

std::string FindPDFInfo() {
    return Find(kPDFInfoProgram);
}

std::string FindPDFToPS() {
    return Find(kPDFToPSProgram);
}

std::string GhostscriptIncludeOption(const TWinGhostscript& description) {
    std::string path;
    for (const std::string* folder :
         {&description.libraryFolder, &description.fontsFolder, &description.resourceFolder}) {
        // Skipping empty folders avoids stray colons: "/a", an empty fonts folder and "/c" give
        // "-I/a:/c".
        if (folder->empty()) continue;
        if (!path.empty()) path += ':';
        path += *folder;
    }
    return path.empty() ? path : "-I" + path;
}

std::string FileArgument(const std::string& path) {
    // "./-x.pdf" names the same file as "-x.pdf", and a lone "-", which many tools take for a
    // standard stream, becomes "./-". An absolute path starts with '/' and passes unchanged.
    return !path.empty() && path[0] == '-' ? "./" + path : path;
}

int32_t RunTool(const TToolRun& run, std::string* messages) {
    HostProcess::TRunRequest request;
    request.arguments = run.arguments;
    // An output file takes precedence over `capture`; with neither, the request keeps its default
    // sink.
    if (!run.outputFile.empty()) {
        request.output.sink = HostProcess::TSink::kFile;
        request.output.path = run.outputFile;
    } else if (run.capture) {
        request.output.sink = HostProcess::TSink::kMemory;
        request.output.capBytes = kInfoOutputBytes;
    }
    request.errors.sink = HostProcess::TSink::kMemory;
    request.errors.capBytes = kToolMessageBytes;
    request.timeoutMs = run.timeoutMs;
    request.lowerPriority = run.lowerPriority;
    request.stopper = run.stopper;
    HostProcess::TRunResult answer = RunLettingOthersRun(request, run.letOthersRun);
    // Handed over before the outcome is judged, so the caller has the messages and output even
    // when the start failure below throws.
    if (messages) *messages = answer.errors;
    if (run.capture) *run.capture = std::move(answer.output);
    if (answer.outcome == HostProcess::TRunOutcome::kStartFailed)
        ThrowErrno(answer.error != 0 ? answer.error : ENOENT);
    // A run that ended in another way than by exiting must not pass for a success, so a code of 0
    // is replaced.
    if (answer.outcome != HostProcess::TRunOutcome::kExited && answer.exitCode == 0)
        return HostProcess::kEndUnknownCode;
    return answer.exitCode;
}

void CheckPDFToolExit(int32_t exitCode, const std::string& messages) {
    if (exitCode == 0) return;
    // Must come before the plain test for the same code: exit 1 with the password message means
    // protected, exit 1 without it means the open failed. A caller that passes no messages gets
    // the latter for every 1.
    if (exitCode == kToolExitOpenFailed && messages.find(kToolSaysPassword) != std::string::npos)
        ThrowError(Sorvex::kPsbridgeToolProtected);
    if (exitCode == kToolExitOpenFailed) ThrowError(Sorvex::kPsbridgeToolOpenFailed);
    if (exitCode == kToolExitProtected) ThrowError(Sorvex::kPsbridgeToolProtected);
    ThrowError(Sorvex::kPsbridgeToolFailed);
}

TToolHooks SetToolHooks(const TToolHooks& hooks) {
    // Copied before the assignment, so that passing the answer to a later call puts the earlier
    // hooks back.
    const TToolHooks before = Hooks();
    Hooks() = hooks;
    return before;
}

} // namespace Psbridge
