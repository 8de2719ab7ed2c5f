/*
 * Maps a regular file read-only and unmaps it again, with the mapped flag telling whether there is
 * anything to unmap.
 */
#include "host/files/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

bool TMappedFile::Open(const std::string& path, size_t largest) {
    // An earlier mapping goes first, so a failed Open leaves the object empty.
    Close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
              static_cast<uint64_t>(info.st_size) <= largest;
    // mmap rejects a length of 0, so an empty file succeeds with data null and size 0.
    if (ok && info.st_size > 0) {
        void* p = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            ok = false;
        } else {
            data = static_cast<const uint8_t*>(p);
            size = static_cast<size_t>(info.st_size);
            mapped = true;
        }
    }
    ::close(fd);
    // The mapping stays valid after its descriptor is closed.
    return ok;
}

void TMappedFile::Close() {
    if (mapped) ::munmap(const_cast<uint8_t*>(data), size);
    data = nullptr;
    size = 0;
    mapped = false;
}
