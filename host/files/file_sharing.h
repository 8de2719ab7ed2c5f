// Files opened with an access and a sharing, as the program's permission numbers ask: open
// file description locks on bytes far beyond any data record who reads, who writes and what each
// open forbids others, so that a forbidden open among our processes fails with a sharing
// violation (HostError::kSharingErrno). The locks go with the last descriptor of the open, also
// when its process ends. Read-only is the lack of write permission on the file.
#pragma once

#include <cstdint>
#include <string>

namespace HostFile {

struct TShareMode {
    bool read = false;  // this open reads
    bool write = false; // this open writes
    bool othersRead = false;
    bool othersWrite = false;
};

// The access and sharing of a permission number: 0 and 51 read and write, exclusive; 1 read,
// shared for both; 3 read and write, shared for both; 33 read, shared for reading; 35 read and
// write, shared for reading. Any other number answers false (no access).
bool ShareModeForPermission(int permission, TShareMode* mode);

enum class TDisposition {
    kCreateNew,        // fails with EEXIST when the file exists
    kCreateAlways,     // an existing file is emptied, after the sharing check
    kOpenExisting,     // fails with ENOENT when it is missing
    kOpenAlways,       // made when missing
    kTruncateExisting, // must exist; emptied
};

// Opens path with the access and sharing of mode; answers the descriptor, or -1 with the error
// number in *error: HostError::kSharingErrno when another open forbids this one or this one
// forbids another, EACCES for write access to a read-only file, EISDIR for a folder.
int OpenShared(const std::string& path, const TShareMode& mode, TDisposition disposition,
               int* error);

// Takes the update lock of a file that each write replaces whole (a key store): an exclusive
// open file description lock on "<path>.lock" beside it, so that one process at a time reads,
// changes and writes the file. Waits while another holds it, at most `waitMs` milliseconds.
// Answers the descriptor, whose close lets go of the lock (so does the end of the process), or
// -1 with the error number in *error (HostError::kSharingErrno when the wait ran out).
int LockForUpdate(const std::string& path, int waitMs, int* error);

} // namespace HostFile
