// The files of one conversion: a private folder (mode 0700, removed with all in it when the
// conversion ends, on every path) that holds the copy of a source that is no file and what the
// tool writes; and the moves of bytes between streams and those files, each bounded.
#pragma once

#include "host/processes/job_folder.h"

#include <cstdint>
#include <string>

class TStream;

namespace Psbridge {

// The most a tool's output file may hold to be read back.
constexpr int64_t kMostOutputBytes = 0x7FFFFFFF;

class TConversionFiles {
public:
    // Makes the folder; its failure throws the system's error.
    TConversionFiles();
    // The path of `name` in the folder.
    std::string PathOf(const std::string& name) const;
    // The file the source stands for: its own file when it is a file stream (flushed first),
    // else a copy in the folder under `copyName` of its bytes from the start (or, with
    // fromCurrent, from its current position) to its end.
    std::string InputOf(TStream* source, const std::string& copyName, bool fromCurrent = false);

private:
    HostProcess::TJobFolder folder;
};

// Copies the stream's bytes from its current position to its end into a new file; failures
// throw.
void CopyStreamToFile(TStream* source, const std::string& path);
// Appends the file's bytes to the stream at its position; a missing file or one larger than
// `most` throws kStatusToolOutput.
void AppendFileToStream(const std::string& path, TStream* destination,
                        int64_t most = kMostOutputBytes);
// A new memory stream with the file's bytes (at most `most`), or a throw as above.
TStream* MemoryStreamOfFile(const std::string& path, int64_t most);
// The length of the file, -1 when there is none.
int64_t FileLength(const std::string& path);

// A tool's output that is missing or too large.
constexpr int32_t kStatusToolOutput = static_cast<int32_t>(0x83151848);

} // namespace Psbridge
