// Two small streams that carry pixels between the framework and the drawing layer:
// TDynBitmapStream shows a banded framework bitmap as a 24-bit BMP file through the component
// object model's IStream, producing the rows band by band as the reader asks (never more than
// one band at a time); TGDIBitmapBitsStream is the pixel stream of an offscreen world's bitmap,
// delivering its rows top first, locking about 64 KB of rows at a time.
#pragma once

#include "core/kernel/stream.h"
#include "core/streams/com_stream_interface.h"

#include <cstdint>
#include <memory>

struct TDynBitmapInfo;

namespace HostGraphics {
class TBitmap;
}

namespace Sorvex::Win {

constexpr uint32_t kBMPFileHeaderBytes = 14;
constexpr uint32_t kBMPInfoHeaderBytes = 40;
constexpr uint32_t kBMPHeaderBytes = kBMPFileHeaderBytes + kBMPInfoHeaderBytes;
// The rows locked at a time by the bits stream come to about this many bytes.
constexpr int32_t kBitsStreamChunkBytes = 65536;

class TDynBitmapStream final : public IStream {
public:
    // Over the banded bitmap, which must outlive the stream. A size whose file would not fit in
    // 32 bits throws 0x8003B018.
    explicit TDynBitmapStream(TDynBitmapInfo* info);

    HRESULT QueryInterface(const TGUID& iid, void** object) override;
    uint32_t AddRef() override { return ++refCount; }
    uint32_t Release() override;
    HRESULT Read(void* buffer, uint32_t count, uint32_t* read) override;
    HRESULT Write(const void*, uint32_t, uint32_t*) override { return kENotImpl; }
    HRESULT Seek(int64_t move, uint32_t origin, uint64_t* newPosition) override;
    HRESULT SetSize(uint64_t) override { return kENotImpl; }
    HRESULT CopyTo(IStream*, uint64_t, uint64_t*, uint64_t*) override { return kENotImpl; }
    HRESULT Commit(uint32_t) override { return kENotImpl; }
    HRESULT Revert() override { return kENotImpl; }
    HRESULT LockRegion(uint64_t, uint64_t, uint32_t) override { return kENotImpl; }
    HRESULT UnlockRegion(uint64_t, uint64_t, uint32_t) override { return kENotImpl; }
    HRESULT Stat(STATSTG* record, uint32_t flags) override;
    HRESULT Clone(IStream**) override { return kENotImpl; }

    // The bytes of the whole file.
    uint32_t FileSize() const { return fileSize; }

private:
    ~TDynBitmapStream() = default;
    void StartBands();
    // Steps to the next band; false when there is none.
    bool NextBand();
    uint8_t HeaderByte(uint32_t position) const;

    int32_t refCount = 1;
    TDynBitmapInfo* info;
    uint8_t headers[kBMPHeaderBytes] = {};
    uint32_t fileSize = 0;
    uint32_t position = 0;
    uint32_t bandStart = 0;
    uint32_t bandSize = 0;
    bool firstBand = true;
};

class TGDIBitmapBitsStream final : public TStream {
public:
    explicit TGDIBitmapBitsStream(std::shared_ptr<HostGraphics::TBitmap> bitmap);
    ~TGDIBitmapBitsStream() override;

    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    // The stream announces no end.
    int32_t BSEoF() override { return kStreamNoLimit; }

    int32_t RowsPerChunk() const { return rowsPerChunk; }
    // The rows fetched by the last lock (for tests).
    int32_t LastChunkRows() const { return lastChunkRows; }

private:
    std::shared_ptr<HostGraphics::TBitmap> bitmap;
    int32_t height = 0;
    int32_t width = 0;
    int32_t bytesPerPixel = 0;
    uint8_t* chunk = nullptr;
    int32_t chunkSize = 0;
    int32_t chunkFilled = 0;
    int32_t rowsPerChunk = 1;
    int32_t nextRow = 0;
    int32_t chunkOffset = 0;
    int32_t lastChunkRows = 0;
};

} // namespace Sorvex::Win
