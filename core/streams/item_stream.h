// TItemStream: a stream over the data of a storage item; TTempItemStream: a scope holder of one
// that comes from, and goes back to, a spare stream kept for reuse.
#pragma once

#include "core/kernel/stream.h"

namespace Sorvex {
class IItemRecord;
}

constexpr uint32_t kTItemStreamClassTag = 0xCC842;

class TItemStream : public TStream {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }

    // Over the record, or over a new empty memory item when none is given.
    TItemStream();
    explicit TItemStream(Sorvex::IItemRecord* record);
    explicit TItemStream(const RItem* item);
    ~TItemStream() override;

    // Closes, then opens on the record (a new empty memory item when null): writable and
    // growable; high byte first when the item's data are not stored low byte first.
    void Open(Sorvex::IItemRecord* record);
    void Open(const RItem* item);
    void Close() override;
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    void BSWrite(int32_t count, int32_t position, const void* source) override;
    int32_t BSEoF() override { return itemLength; }
    void BSSetEoF(int32_t length) override;

    // Flushes and answers the item (with a reference) in *out.
    void BufferItem(RItem* out);
    void PreferFileAccess() { preferFileAccess = true; }
    void SetUrgency(int16_t allocFlags) { growFlags = allocFlags; }

    // A stream on the record: the spare one when there is one, else a new one.
    static TItemStream* AcquireTempStream(Sorvex::IItemRecord* record);
    static TItemStream* AcquireTempStream(const RItem* item);
    // Drops the caller's reference; the last one keeps the closed stream as the spare. Never
    // throws: flush first to learn of a failing write.
    static void FreeTempStream(TItemStream* stream);
    static TItemStream* sTempStream;

private:
    void Unlock(bool written);
    void CheckRecord() const;

    Sorvex::IItemRecord* record = nullptr;
    int32_t itemLength = 0;
    THandle access;
    int8_t lockState = 0; // 0 unlocked, 1 locked for reading, -1 for writing
    bool preferFileAccess = false;
    int16_t growFlags = 0;
};

// Holds a stream from the spare for one scope.
class TTempItemStream {
public:
    explicit TTempItemStream(Sorvex::IItemRecord* record)
        : stream(TItemStream::AcquireTempStream(record)) {}
    explicit TTempItemStream(const RItem* item) : stream(TItemStream::AcquireTempStream(item)) {}
    ~TTempItemStream() { TItemStream::FreeTempStream(stream); }
    TTempItemStream(const TTempItemStream&) = delete;
    TTempItemStream& operator=(const TTempItemStream&) = delete;

    TItemStream* operator->() const { return stream; }
    TItemStream& operator*() const { return *stream; }
    TItemStream* Get() const { return stream; }

private:
    TItemStream* stream;
};
