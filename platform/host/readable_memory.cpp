#include "platform/host/readable_memory.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr size_t kProbesPerCall = 64;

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

// Probes one byte at each address; the kernel reads them in order and stops at the first
// page it cannot read.
bool ProbeBytes(const iovec* remote, size_t count) {
    thread_local char sink[kProbesPerCall]; // the probed bytes are not looked at
    iovec local{sink, count};
    const ssize_t got = process_vm_readv(getpid(), &local, 1, remote, count, 0);
    if (got == static_cast<ssize_t>(count)) return true;
    if (got >= 0 || errno == EFAULT) return false;
    for (size_t i = 0; i < count; ++i)
        if (!ProbeThroughPipe(remote[i].iov_base)) return false;
    return true;
}

} // namespace

bool HostRangesReadable(const TMemoryRange* ranges, size_t count) {
    // Readability belongs to whole pages: one byte of every page touched is probed.
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    iovec probes[kProbesPerCall];
    size_t pending = 0;
    for (size_t r = 0; r < count; ++r) {
        if (ranges[r].length == 0) continue;
        if (!ranges[r].address) return false;
        const auto start = reinterpret_cast<uintptr_t>(ranges[r].address);
        const uintptr_t end = start + ranges[r].length;
        if (end < start) return false;
        for (uintptr_t at = start; at < end && at >= start; at = (at / page + 1) * page) {
            probes[pending++] = {reinterpret_cast<void*>(at), 1};
            if (pending == kProbesPerCall) {
                if (!ProbeBytes(probes, pending)) return false;
                pending = 0;
            }
        }
    }
    return pending == 0 || ProbeBytes(probes, pending);
}

bool HostIsReadable(const void* address, size_t length) {
    const TMemoryRange range{address, length};
    return HostRangesReadable(&range, 1);
}
