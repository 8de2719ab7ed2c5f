// A file descriptor with one owner, closed when the owner goes: the process layers hold their
// pipes, files and folders through it so that every path, also an early return, closes them.
#pragma once

#include <unistd.h>

namespace HostProcess {

class TOwnedDescriptor {
public:
    explicit TOwnedDescriptor(int fd = -1) : fd(fd) {}
    ~TOwnedDescriptor() { Reset(); }
    TOwnedDescriptor(TOwnedDescriptor&& other) noexcept : fd(other.Release()) {}
    TOwnedDescriptor& operator=(TOwnedDescriptor&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    TOwnedDescriptor(const TOwnedDescriptor&) = delete;
    TOwnedDescriptor& operator=(const TOwnedDescriptor&) = delete;

    int Get() const { return fd; }
    bool Valid() const { return fd >= 0; }
    // Closes what is held and holds `other` instead.
    void Reset(int other = -1) {
        if (fd >= 0) ::close(fd);
        fd = other;
    }
    // Gives the descriptor up without closing it.
    int Release() {
        const int held = fd;
        fd = -1;
        return held;
    }

private:
    int fd;
};

} // namespace HostProcess
