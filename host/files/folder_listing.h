// What a folder holds and what a file is: listings as the program's file finder expects them
// ("." and ".." first, then the entries), attributes (folder, read-only, hidden), size and
// last-write time, and changes to the read-only attribute and the last-write time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace HostFile {

// Attribute bits, with the values the program's file finder knows.
constexpr uint32_t kAttributeReadOnly = 0x01;
constexpr uint32_t kAttributeHidden = 0x02; // a name that begins with a dot
constexpr uint32_t kAttributeFolder = 0x10;
constexpr uint32_t kAttributeNormal = 0x80; // none of the others

struct TFileEntry {
    std::string name; // the last component only
    uint32_t attributes = 0;
    int64_t size = 0;
    int64_t lastWrite = 0; // nanoseconds since 1970-01-01 UTC
};

// The entries of folder: "." and ".." first, then the others in the order the system gives
// (symbolic links as what they lead to; a dangling link as itself). False with the error number
// when the folder cannot be read.
bool ListFolder(const std::string& folder, std::vector<TFileEntry>* entries, int* error);
// The entry of one path (its name the last component).
bool GetEntry(const std::string& path, TFileEntry* entry, int* error);
// Read-only takes away every write permission; clearing it gives the owner's back.
bool SetReadOnly(const std::string& path, bool readOnly, int* error);
bool SetLastWrite(const std::string& path, int64_t nanoseconds, int* error);
// Whether path names a regular file of at most `largest` bytes that lies inside folder, both
// taken after their symbolic links: never a folder, device, pipe or socket, and never a file a
// link leads out of the folder to.
bool IsRegularFileInside(const std::string& folder, const std::string& path, int64_t largest);

} // namespace HostFile
