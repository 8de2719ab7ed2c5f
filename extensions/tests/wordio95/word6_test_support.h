// Helpers of the Word 6/95 tests: streams over bytes and the bytes a stream holds, headers
// written from records, and Python (with its struct module and python3-olefile) run over files
// the tests write, as a reader independent of ours.
#pragma once

#include "extensions/wordio95/word6_fib.h"

#include "core/kernel/ptr_stream.h"
#include "core/kernel/temp_ref.h"
#include "core/tests/stream_test_medium.h"
#include "host/processes/process_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace word6_test {

// A read-only stream over the bytes, which must outlive it.
inline TempRef<TStream> Over(const std::vector<uint8_t>& bytes) {
    TempRef<TStream> stream(new TPtrStream(bytes.data(), int32_t(bytes.size())));
    stream->SetSex(false);
    return stream;
}

// A growable stream that records what is written, low byte first.
inline TempRef<TVectorStream> Growable() {
    TempRef<TVectorStream> stream(new TVectorStream());
    stream->SetSex(false);
    return stream;
}

inline std::vector<uint8_t> Written(TVectorStream& stream) {
    stream.Flush();
    return stream.bytes;
}

inline std::vector<uint8_t> Bytes(const Word6::Word6Fib& fib) {
    TempRef<TVectorStream> stream = Growable();
    EXPECT_EQ(fib.Write(*stream.Get()), Word6::kWord6FibBytes);
    return Written(*stream.Get());
}

inline Word6::Word6Fib FibOf(const std::vector<uint8_t>& bytes) {
    Word6::Word6Fib fib;
    fib.Read(*Over(bytes).Get());
    return fib;
}

// A header that passes every check (10 characters of text at 0x300, the document's end at
// 0x400, no tables), and its stream: the header followed by zeros up to cbMac.
inline Word6::Word6Fib GoodFib() {
    Word6::Word6Fib fib;
    fib.wIdent = Word6::kWord6Ident;
    fib.nFib = 101;
    fib.ccpText = 10;
    fib.fcMin = 0x300;
    fib.fcMac = 0x30A;
    fib.cbMac = 0x400;
    return fib;
}
inline std::vector<uint8_t> StreamOf(const Word6::Word6Fib& fib) {
    std::vector<uint8_t> bytes = Bytes(fib);
    bytes.resize(std::max<size_t>(bytes.size(), fib.cbMac));
    return bytes;
}

inline void Put16(std::vector<uint8_t>& bytes, size_t at, uint16_t v) {
    bytes[at] = uint8_t(v);
    bytes[at + 1] = uint8_t(v >> 8);
}

// Runs the Debian interpreter on a script with arguments; its output, or a failure.
inline bool RunPython(const std::string& script, const std::vector<std::string>& arguments,
                      std::string* output) {
    HostProcess::TRunRequest request;
    request.arguments = {"/usr/bin/python3", "-c", script};
    request.arguments.insert(request.arguments.end(), arguments.begin(), arguments.end());
    request.output.sink = HostProcess::TSink::kMemory;
    request.errors.sink = HostProcess::TSink::kMemory;
    const HostProcess::TRunResult result = HostProcess::Run(request);
    *output = result.output;
    EXPECT_TRUE(result.Succeeded()) << result.errors;
    return result.Succeeded();
}

} // namespace word6_test
