#include "host/processes/ghostscript_program.h"

namespace HostProcess {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr int32_t kLargestVersion = 1000000;
constexpr size_t kVersionTextBytes = 256;

} // namespace

int32_t GhostscriptVersionOf(const std::string& text) {
    int32_t version = 0;
    size_t at = 0;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        version = version * 10 + (text[at] - '0') * 100;
        if (version > kLargestVersion) return 0;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (at < text.size() && IsDigit(text[at])) {
            version += (text[at] - '0') * 10;
            ++at;
            if (at < text.size() && IsDigit(text[at])) version += text[at] - '0';
        }
    }
    return version;
}

TGhostscriptProgram FindGhostscriptProgram(TFindProgram find, TRunProgram run) {
    TGhostscriptProgram found;
    const std::string program = find(kGhostscriptProgramName);
    if (program.empty()) return found;
    TRunRequest request;
    request.arguments = {program, "--version"};
    request.output.sink = TSink::kMemory;
    request.output.capBytes = kVersionTextBytes;
    request.timeoutMs = kGhostscriptVersionTimeoutMs;
    const TRunResult answer = run(request);
    if (!answer.Succeeded()) return found;
    found.version = GhostscriptVersionOf(answer.output);
    if (found.version > 0) found.path = program;
    return found;
}

} // namespace HostProcess
