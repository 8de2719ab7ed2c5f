#include "core/kernel/ptr_stream.h"

#include "core/kernel/memory.h"

#include <algorithm>
#include <cstring>

TClass TPtrStream::sClass(kTPtrStreamClassTag, kTStreamClassTag, 0, &TStream::RegisterClass);

TPtrStream::TPtrStream(void* block, int32_t size, bool writable)
    : TPtrStream(block, size, nullptr, writable) {}

TPtrStream::TPtrStream(const void* block, int32_t size)
    : TPtrStream(const_cast<void*>(block), size, nullptr, false) {}

TPtrStream::TPtrStream(void* block, int32_t size, IVLUnknown* o, bool writable)
    : TStream(TNoBuffer{}), owner(o) {
    flags = static_cast<uint16_t>(flags | kStreamThroughBuffer | (writable ? kStreamWritable : 0));
    if (owner) owner->AddRef();
    SetPtr(block, size);
}

TPtrStream::~TPtrStream() {
    try {
        Close();
    } catch (CException* e) {
        e->Release();
    }
}

void TPtrStream::SetPtr(void* block, int32_t size) {
    // The block is the whole stream, read from its start: no position to keep (a cluster
    // reader points one stream at each short cluster in turn).
    if (block && size > 0)
        ReplaceBuffer(block, size);
    else
        ReplaceBuffer(nullptr, 0);
    length = bufferSize;
    readEnd = std::min(bufferSize, limit);
    if (IsWritable()) {
        writeEnd = readEnd;
        state = 2;
    } else {
        state = 1;
    }
}

void TPtrStream::Close() {
    if (IsClosed()) return;
    TStream::Close();
    if (owner) {
        IVLUnknown* o = owner;
        owner = nullptr;
        o->Release();
    }
}

int32_t TPtrStream::BSRead(int32_t count, int32_t position, void* destination) {
    if (position != 0) return 0;
    const int32_t n = std::min(count, bufferSize);
    if (destination != buffer && n > 0) std::memcpy(destination, buffer, static_cast<size_t>(n));
    return n;
}
