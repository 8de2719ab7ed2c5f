// TTempStream: a growable scratch stream that keeps its bytes in memory blocks and moves them
// into a temporary file when the memory manager asks for memory or a block cannot be had.
#pragma once

#include "core/kernel/memory_manager.h"
#include "core/kernel/stream.h"

constexpr uint32_t kTTempStreamClassTag = 0xC8842;

class TTempStream : public TStream {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    TTempStream();
    ~TTempStream() override;

    void Close() override;
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    void BSWrite(int32_t count, int32_t position, const void* source) override;
    int32_t BSEoF() override;
    void BSSetEoF(int32_t length) override;

    // Moves the data into a temporary file; answers a positive count when it did, 0 when the
    // data were in a file already.
    int32_t SwitchToFile();
    bool InFile() const { return file != nullptr; }
    int32_t BlockCount() const;

private:
    struct TBlock {
        TBlock* next;
        TBlock* previous;
        uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    };
    // The purge record first, so that the callback finds the stream from it.
    struct TPurge {
        TPurgeMemory record;
        TTempStream* stream;
    };
    static int32_t PurgeCallback(TPurgeMemory* handler, TPurgeMemoryInfo* info);
    TBlock* BlockAt(int32_t position, int32_t* blockStart);
    void FreeBlocks(TBlock* from);
    bool PurgeInstalled() const { return purgeInstalled; }

    TStream* file = nullptr;
    TPurge purge{};
    int32_t allocated = 0;    // bytes held in blocks
    int32_t dataEnd = 0;      // end of the bytes written into the blocks
    TBlock* blocks = nullptr; // first block of the circular list
    int32_t blockSize = 0;
    TBlock* cursorBlock = nullptr;
    int32_t cursorBlockStart = 0;
    bool busy = false;
    bool purgeRequested = false;
    bool purgeInstalled = false;
};
