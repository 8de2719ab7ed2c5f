// The outside tools the JPEG tests compare with (libjpeg-turbo's cjpeg and djpeg, exiftool,
// Pillow); a test whose tool is missing is skipped with a message.
#pragma once

#include "core/tests/child_process.h"
#include "host/processes/process_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace jpeg_tools {

// The program's path, or empty when it is not installed.
inline std::string Find(const std::string& name) {
    const std::string system = "/usr/bin/" + name;
    if (::access(system.c_str(), X_OK) == 0) return system;
    return HostProcess::FindProgram(name);
}

// Runs the tool; its standard output (whole) in *output. False when it failed.
inline bool Run(const std::vector<std::string>& arguments, std::string* output,
                const std::string& input = {}) {
    HostProcess::TRunRequest request;
    request.arguments = arguments;
    request.inputFile = input;
    request.output.sink = HostProcess::TSink::kMemory;
    request.output.capBytes = size_t(64) << 20;
    request.timeoutMs = 60000;
    const HostProcess::TRunResult result = HostProcess::Run(request);
    if (output) *output = result.output;
    return result.Succeeded() && !result.outputCut;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> AsBytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

} // namespace jpeg_tools

#define REQUIRE_TOOL(path, name)                                                                   \
    const std::string path = jpeg_tools::Find(name);                                               \
    if (path.empty()) GTEST_SKIP() << name << " is not installed (tools/setup installs it)"
