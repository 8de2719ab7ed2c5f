// TOLESorvexStream: an IStream (core/streams/com_stream_interface.h) over one of the program's
// streams, through which picture encoders and decoders read and write the program's streams.
#pragma once

#include "core/streams/com_stream_interface.h"

class TStream;

// Lives by its reference count (1 at first) and keeps one reference to its stream. The logical
// position may lie beyond the end of the data: the gap is filled with zero bytes by the next
// write. No program exception leaves it: a failure of the stream answers S_FALSE.
class TOLESorvexStream final : public IStream {
public:
    // A null stream throws 0x80041018.
    explicit TOLESorvexStream(TStream* stream);

    HRESULT QueryInterface(const TGUID& iid, void** object) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT Read(void* buffer, uint32_t count, uint32_t* read) override;
    HRESULT Write(const void* buffer, uint32_t count, uint32_t* written) override;
    HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) override;
    HRESULT SetSize(uint64_t size) override;
    HRESULT CopyTo(IStream* target, uint64_t count, uint64_t* read, uint64_t* written) override;
    HRESULT Commit(uint32_t flags) override;
    HRESULT Revert() override;
    HRESULT LockRegion(uint64_t offset, uint64_t count, uint32_t lockType) override;
    HRESULT UnlockRegion(uint64_t offset, uint64_t count, uint32_t lockType) override;
    HRESULT Stat(STATSTG* record, uint32_t flags) override;
    HRESULT Clone(IStream** clone) override;

    uint32_t Gap() const { return gap; }

private:
    ~TOLESorvexStream();
    // Writes the gap as zero bytes at the end of the stream.
    void FillGap();

    uint32_t refCount = 1;
    TStream* stream;
    uint32_t gap = 0;
};
