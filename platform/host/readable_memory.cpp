#include "platform/host/readable_memory.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Where reading our own memory through the kernel is not permitted, writing it into a pipe
// probes the same way: the kernel answers EFAULT for an unreadable page.
bool ProbeThroughPipe(const void* address) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    const bool readable = write(fds[1], address, 1) == 1;
    close(fds[0]);
    close(fds[1]);
    return readable;
}

bool ProbeByte(const void* address) {
    char byte;
    iovec local{&byte, 1};
    iovec remote{const_cast<void*>(address), 1};
    const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (got == 1) return true;
    if (got < 0 && errno == EFAULT) return false;
    return ProbeThroughPipe(address);
}

} // namespace

bool HostIsReadable(const void* address, size_t length) {
    if (length == 0) return true;
    if (!address) return false;
    const auto start = reinterpret_cast<uintptr_t>(address);
    const uintptr_t end = start + length;
    if (end < start) return false;
    // Readability belongs to whole pages: one byte of every page touched is probed.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    for (uintptr_t at = start; at < end && at >= start; at = (at / page + 1) * page)
        if (!ProbeByte(reinterpret_cast<const void*>(at))) return false;
    return true;
}
