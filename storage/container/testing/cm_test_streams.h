// Handler packages, a session metahandler and an error recorder for the container library's
// tests, fuzz targets and benchmarks: containers in memory buffers or in plain files, numbers high
// byte first, the 24-byte label at the end of the stream.
#pragma once

#include "storage/container/cm_api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cmtest {

// A container held in memory. Bytes below `virtualPrefix` read as zeros and are never stored, so
// that a stream near 4 GB can be simulated.
struct MemoryFile {
    std::vector<unsigned char> bytes;
    uint64_t virtualPrefix = 0;
    bool failWrites = false; // every write comes back short
    int openCount = 0;       // streams currently open on it
};

constexpr const char kMemoryType[] = "MemoryFile";
constexpr const char kPlainFileType[] = "PlainFile"; // reference: a path (const char*)
// A plain file with a copy of the label at offset 4 (in the space a new container reserves at
// its start), read when the end label is missing.
constexpr const char kPlainFileCopyType[] = "PlainFileLabelCopy";
// An embedded container: the stream is the data of a value of another container (reference: the
// CMValue); the package names that value as the parent value.
constexpr const char kValueStreamType[] = "ValueStream";
// A memory container whose numbers are stored low byte first (reference: a MemoryFile).
constexpr const char kMemoryLowFirstType[] = "MemoryFileLowFirst";
// A memory container whose numbers are stored high byte first by number routines of its own,
// which the library calls for each number (the other packages give the library's own routines).
constexpr const char kMemoryOwnNumbersType[] = "MemoryFileOwnNumbers";

// The errors reported since the last Reset, in order, with their error contexts.
struct ErrorLog {
    std::vector<CMErrorNbr> numbers;
    std::vector<CMRefCon> contexts;
    void Reset() {
        numbers.clear();
        contexts.clear();
    }
};
ErrorLog& Errors();

// Update layers: the target handlers find a target by the name that the layer's target reference
// holds; CMOpenNewContainer's target argument is that name (const char*). A target reference
// that holds a container itself (an appended layer's) is read as a stream.
void RegisterTarget(const std::string& name, MemoryFile* file);
constexpr const char kTargetReferenceType[] = "Varnholtia:TargetContainer";

// The session allocator fails once more than this many bytes are live (0: no limit).
void SetAllocationLimit(uint64_t bytes);
uint64_t LiveAllocatedBytes();

// For a child process of a crash test: the n-th write to a plain file from now on kills the
// process with SIGKILL before it is made (0: never).
void KillAtPlainFileWrite(uint64_t n);

// A session whose metahandler answers the three session operations, with both handler packages
// installed.
CMSession NewSession();
CMMetaHandler SessionMetaHandler();
CMMetaHandler MemoryMetaHandler();
CMMetaHandler PlainFileMetaHandler();

} // namespace cmtest
