// A file mapped read-only into memory: the bytes stay addressable until the mapping is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TMappedFile {
public:
    TMappedFile() = default;
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;
    ~TMappedFile() { Close(); }

    // Maps the whole file; false when it cannot be opened, is no regular file or is larger
    // than `largest` bytes. An empty file maps to no bytes and answers true.
    bool Open(const std::string& path, size_t largest);
    void Close();

    const uint8_t* Data() const { return data; }
    size_t Size() const { return size; }

private:
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool mapped = false;
};
