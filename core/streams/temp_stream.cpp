#include "core/streams/temp_stream.h"

#include "core/kernel/memory.h"
#include "core/streams/file_stream.h"

#include <algorithm>
#include <cstring>

TClass TTempStream::sClass(kTTempStreamClassTag, kTStreamClassTag, 0, &TStream::RegisterClass);

TTempStream::TTempStream() {
    flags |= kStreamWritable | kStreamMayGrow;
    length = 0;
    purge.record.order = 0;
    purge.record.callback = &PurgeCallback;
    purge.stream = this;
    gMemManager.Install(&purge.record);
    purgeInstalled = true;
}

TTempStream::~TTempStream() {
    if (purgeInstalled) gMemManager.Deinstall(&purge.record);
    purgeInstalled = false;
    try {
        Close();
    } catch (CException* e) {
        e->Release();
    }
}

int32_t TTempStream::BlockCount() const {
    int32_t n = 0;
    if (blocks) {
        const TBlock* b = blocks;
        do {
            ++n;
            b = b->next;
        } while (b != blocks);
    }
    return n;
}

int32_t TTempStream::PurgeCallback(TPurgeMemory* handler, TPurgeMemoryInfo* info) {
    TTempStream* self = reinterpret_cast<TPurge*>(handler)->stream;
    if (self->busy) {
        self->purgeRequested = true;
        return 0;
    }
    if (info->level == kPurgeQuery) return self->dataEnd;
    try {
        return self->SwitchToFile();
    } catch (CException* e) {
        e->Release(); // a purge pass cannot fail; the data stay in memory
        return 0;
    }
}

// The block holding `position`, walking from the last block used.
TTempStream::TBlock* TTempStream::BlockAt(int32_t position, int32_t* blockStart) {
    if (!blocks || position < 0 || position >= allocated) return nullptr;
    if (!cursorBlock) {
        cursorBlock = blocks;
        cursorBlockStart = 0;
    }
    while (position < cursorBlockStart) {
        cursorBlock = cursorBlock->previous;
        cursorBlockStart -= blockSize;
    }
    while (position >= cursorBlockStart + blockSize) {
        cursorBlock = cursorBlock->next;
        cursorBlockStart += blockSize;
    }
    *blockStart = cursorBlockStart;
    return cursorBlock;
}

void TTempStream::FreeBlocks(TBlock* from) {
    if (!blocks || !from) return;
    TBlock* last = blocks->previous;
    if (from == blocks) {
        blocks = nullptr;
    } else {
        blocks->previous = from->previous;
        from->previous->next = blocks;
    }
    for (TBlock* b = from;;) {
        TBlock* next = b->next;
        Free(b);
        allocated -= blockSize;
        if (b == last) break;
        b = next;
    }
    cursorBlock = nullptr;
}

void TTempStream::BSWrite(int32_t count, int32_t position, const void* source) {
    if (!file) {
        busy = true;
        bool needFile = false;
        CException* kept = nullptr;
        try {
            if (!blocks) blockSize = bufferSize > 0 ? bufferSize : kStreamDefaultBufferSize;
            const int64_t end = static_cast<int64_t>(position) + count;
            while (allocated < end) {
                auto* b = static_cast<TBlock*>(
                    Malloc(static_cast<uint32_t>(sizeof(TBlock) + blockSize), 0));
                if (!b) {
                    needFile = true;
                    break;
                }
                if (!blocks) {
                    blocks = b->next = b->previous = b;
                } else {
                    b->next = blocks;
                    b->previous = blocks->previous;
                    blocks->previous->next = b;
                    blocks->previous = b;
                }
                allocated += blockSize;
            }
            if (!needFile) {
                const auto* from = static_cast<const uint8_t*>(source);
                int32_t at = position, left = count;
                while (left > 0) {
                    int32_t blockStart = 0;
                    TBlock* b = BlockAt(at, &blockStart);
                    const int32_t inBlock = at - blockStart;
                    const int32_t n = std::min(left, blockSize - inBlock);
                    std::memcpy(b->Data() + inBlock, from, static_cast<size_t>(n));
                    from += n;
                    at += n;
                    left -= n;
                }
                dataEnd = std::max(dataEnd, position + count);
            }
        } catch (CException* e) {
            kept = e;
        }
        busy = false;
        if (needFile || purgeRequested) {
            try {
                SwitchToFile();
            } catch (CException* e) {
                if (kept)
                    e->Release();
                else
                    kept = e;
            }
        }
        if (kept) throw kept;
        if (!needFile) return;
    }
    file->SetPos(position);
    file->Write(count, source);
}

int32_t TTempStream::BSRead(int32_t count, int32_t position, void* destination) {
    if (file) {
        file->SetPos(position);
        return file->ReadMax(count, destination);
    }
    const int32_t n = std::min(count, dataEnd - position);
    if (n <= 0) return 0;
    auto* to = static_cast<uint8_t*>(destination);
    int32_t at = position, left = n;
    while (left > 0) {
        int32_t blockStart = 0;
        TBlock* b = BlockAt(at, &blockStart);
        const int32_t inBlock = at - blockStart;
        const int32_t k = std::min(left, blockSize - inBlock);
        std::memcpy(to, b->Data() + inBlock, static_cast<size_t>(k));
        to += k;
        at += k;
        left -= k;
    }
    return n;
}

int32_t TTempStream::BSEoF() {
    return file ? file->EoF() : dataEnd;
}

void TTempStream::BSSetEoF(int32_t newLength) {
    if (file) file->SetEoF(newLength);
    dataEnd = std::min(dataEnd, newLength);
    if (!blocks) return;
    int32_t blockStart = 0;
    TBlock* holding = newLength < allocated ? BlockAt(newLength, &blockStart) : nullptr;
    if (!holding) return;
    FreeBlocks(blockStart == newLength   ? holding
               : holding->next == blocks ? nullptr
                                         : holding->next);
}

int32_t TTempStream::SwitchToFile() {
    if (!purgeInstalled) return 0;
    gMemManager.Deinstall(&purge.record);
    purgeInstalled = false;
    TStream* f = TFilePath::CreateTempFile(std::string(), kPermReadWriteOnly);
    const int32_t total = dataEnd;
    try {
        int32_t written = 0;
        if (blocks) {
            TBlock* b = blocks;
            do {
                const int32_t n = std::min(blockSize, total - written);
                if (n <= 0) break;
                f->Write(n, b->Data());
                written += n;
                b = b->next;
            } while (b != blocks);
        }
    } catch (...) {
        f->Release();
        throw;
    }
    FreeBlocks(blocks);
    allocated = dataEnd = 0;
    purgeRequested = false;
    file = f;
    return total > 0 ? total : 1;
}

void TTempStream::Close() {
    if (IsClosed()) return;
    CException* kept = nullptr;
    try {
        TStream::Close();
    } catch (CException* e) {
        kept = e;
    }
    if (file) {
        TStream* f = file;
        file = nullptr;
        f->Release(); // closing it deletes the temporary file
    }
    FreeBlocks(blocks);
    allocated = dataEnd = 0;
    if (kept) throw kept;
}
