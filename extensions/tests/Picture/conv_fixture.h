// Helpers of the tests, benchmarks and fuzz target of bitmap conversions: a stream over given
// bytes, a last stage that collects the rows it is given packed, a chain runner, and a small
// bitmap reader whose rows are given bytes.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/storage_item.h"
#include "core/streams/item_stream.h"
#include "extensions/Picture/conversion/conv_process.h"
#include "extensions/Picture/readers/bitmap_reader.h"
#include "extensions/Picture/readers/cp_color_map.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace conv_fixture {

using Bytes = std::vector<uint8_t>;

// A readable stream over a copy of the bytes, one reference for the caller.
inline TStream* RowStream(const Bytes& bytes) {
    RItem item;
    item.New(int32_t(bytes.size()), 0);
    if (!bytes.empty()) item.Record()->Write(0, bytes.data(), int32_t(bytes.size()));
    auto* s = new TItemStream(&item);
    s->SetPos(0);
    return s;
}

// The last stage: band-wise, it appends each row's packed bytes (width × depth) to `out`.
struct TCollectInfo : TBitmapConvProcInfo {
    explicit TCollectInfo(Bytes* out);
    Bytes* out;
    std::vector<int32_t> bandRows;
};

inline int32_t CollectRows(int message, TBitmapConvProcInfo* base, TConvProcess*) {
    auto* info = static_cast<TCollectInfo*>(base);
    if (message == kConvAttach) {
        info->bandWise = 1;
        return 1;
    }
    if (message != kConvConvert) return 0;
    info->bandRows.push_back(info->rows);
    const int64_t packed =
        std::min<int64_t>((int64_t(info->width) * info->srcDepth + 7) / 8, info->srcRowBytes);
    for (int32_t r = 0; r < info->rows; ++r) {
        const uint8_t* row = info->srcRow + int64_t(r) * info->srcRowBytes;
        info->out->insert(info->out->end(), row, row + packed);
    }
    return 0;
}

inline TCollectInfo::TCollectInfo(Bytes* o)
    : TBitmapConvProcInfo(CollectRows, kConvDepthUnknown), out(o) {}

// Runs a process over the source bytes: `build` adds the stages, the collector comes last.
// Answers the collected bytes.
inline Bytes RunChain(uint16_t width, uint16_t height, int32_t rowBytes, const TPixelType& type,
                      const Bytes& source, const std::function<void(TConvProcess&)>& build,
                      int32_t budget = 0) {
    Bytes out;
    TConvProcess process(width, height, rowBytes, type, 0, nullptr);
    if (budget) process.SetBandBudget(budget);
    if (build) build(process);
    process.AddConversion(new TCollectInfo(&out));
    process.FinishSetup(nullptr, nullptr);
    TStream* s = RowStream(source);
    process.SetSourceStream(s);
    s->Release();
    process.PrepareConversion();
    process.InitializeBand(nullptr);
    process.DoBitmapConversion();
    return out;
}

// A bitmap reader whose rows are given bytes, with what the tests watch.
class TTestRowsReader : public CBitmapReader {
public:
    uint16_t GetInfoFlags() override { return 0; }
    void ReadHeader(int level) override {
        ++headerReads;
        if (failHeader) ThrowError(kStatusPictNoData);
        if (ReadLevel() >= level) return;
        SetGeometry(width, height, type, rowBytes);
        SetColorSpace(space);
        SetReadLevel(uint8_t(level));
    }
    TStream* SetupUnpacker() override {
        ReadHeader(kBitmapReadHeader);
        return RowStream(rows);
    }
    CCPColorMap* GetColorMap() override { return map; }
    void SetUpDynInfo(TTIFFDynBitmapInfo2*) override {}
    TConvProcess* CreateConvProcessForPS(IFocus*, TDirectColor*, uint32_t, int16_t, const TRect*,
                                         CPictContents*) override {
        return nullptr;
    }
    using CBitmapReader::Dispose;

    uint16_t width = 0;
    uint16_t height = 0;
    TPixelType type;
    int32_t rowBytes = 0;
    int16_t space = 1;
    Bytes rows;
    CCPColorMap* map = nullptr;
    bool failHeader = false;
    int headerReads = 0;
};

} // namespace conv_fixture
