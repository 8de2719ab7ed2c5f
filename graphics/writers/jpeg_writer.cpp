// The JPEG writer over libjpeg. No C++ exception crosses libjpeg's C frames: its error exit
// leaves by a long jump to the step that called it, a failing stream is noted by the destination
// and thrown after the compressor is gone, and the pixels are fetched between the codec's calls.
#include "graphics/writers/jpeg_writer.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "runtime/application/threads/loom.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace Sorvex {

namespace {

constexpr int32_t kDestinationBufferSize = 4096;

struct TJPEGError {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void LeaveByJump(j_common_ptr info) {
    longjmp(reinterpret_cast<TJPEGError*>(info->err)->jump, 1);
}
void NoMessage(j_common_ptr) {}

// libjpeg's destination: its buffer goes to the stream whenever it is full and at the end. The
// first failure of the stream is kept; from then on the bytes are dropped.
struct TJPEGDestination {
    jpeg_destination_mgr base;
    TStream* stream = nullptr;
    CException* failure = nullptr;
    uint8_t buffer[kDestinationBufferSize];

    void Put(size_t count) {
        if (failure || count == 0) return;
        try {
            stream->Write(static_cast<int32_t>(count), buffer);
        } catch (CException* e) {
            failure = e;
        }
    }
};

void StartDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<TJPEGDestination*>(info->dest);
    d->base.next_output_byte = d->buffer;
    d->base.free_in_buffer = kDestinationBufferSize;
}
boolean EmptyDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<TJPEGDestination*>(info->dest);
    d->Put(kDestinationBufferSize);
    d->base.next_output_byte = d->buffer;
    d->base.free_in_buffer = kDestinationBufferSize;
    return TRUE;
}
void TermDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<TJPEGDestination*>(info->dest);
    d->Put(kDestinationBufferSize - d->base.free_in_buffer);
}

// Rows between two looks at the time slice.
constexpr int32_t kJPEGRowsPerSliceCheck = 5;

// One write; the compressor is destroyed once, by the destructor, on every path.
struct TJPEGWrite {
    jpeg_compress_struct info;
    TJPEGError error;
    TJPEGDestination destination;
    bool created = false;
    std::vector<uint8_t> row;

    ~TJPEGWrite() {
        if (created) jpeg_destroy_compress(&info);
        if (destination.failure) destination.failure->Release();
    }
    // The stream's kept exception, else the codec's refusal.
    [[noreturn]] void ThrowFailure() {
        if (CException* e = destination.failure) {
            destination.failure = nullptr;
            throw e;
        }
        ThrowError(kStatusJPEGCodecFailed);
    }
};

// The steps that call libjpeg; no object with a destructor lives in their frames.
bool StartJPEG(TJPEGWrite* w, int32_t width, int32_t height, int32_t quality) {
    if (setjmp(w->error.jump)) return false;
    w->info.image_width = static_cast<JDIMENSION>(width);
    w->info.image_height = static_cast<JDIMENSION>(height);
    w->info.input_components = 3;
    w->info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&w->info);
    jpeg_set_quality(&w->info, quality, TRUE);
    jpeg_start_compress(&w->info, TRUE);
    return true;
}

bool WriteJPEGRow(TJPEGWrite* w) {
    if (setjmp(w->error.jump)) return false;
    JSAMPROW rows = w->row.data();
    jpeg_write_scanlines(&w->info, &rows, 1);
    return true;
}

bool FinishJPEG(TJPEGWrite* w) {
    if (setjmp(w->error.jump)) return false;
    jpeg_finish_compress(&w->info);
    return true;
}

} // namespace

int32_t WriteJPEG(TStream* stream, IOffscreenIterator* iterator, int32_t quality) {
    if (!stream || !iterator) ThrowError(kStatusJPEGNothingToWrite);
    const int32_t width = iterator->Width();
    const int32_t height = iterator->Height();
    if (width <= 0 || height <= 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
        ThrowError(kStatusJPEGCodecFailed);
    const int32_t start = stream->GetPos();
    auto w = std::make_unique<TJPEGWrite>();
    w->row.resize(static_cast<size_t>(width) * 3);
    w->info.err = jpeg_std_error(&w->error.base);
    w->error.base.error_exit = LeaveByJump;
    w->error.base.output_message = NoMessage;
    jpeg_create_compress(&w->info);
    w->created = true;
    w->destination.stream = stream;
    w->destination.base.init_destination = StartDestination;
    w->destination.base.empty_output_buffer = EmptyDestination;
    w->destination.base.term_destination = TermDestination;
    w->info.dest = &w->destination.base;
    if (!StartJPEG(w.get(), width, height, std::clamp(quality, 0, 100))) w->ThrowFailure();
    iterator->Reset();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = w->row.data();
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            iterator->NextPixel(&pixel);
            *out++ = static_cast<uint8_t>(pixel >> 16);
            *out++ = static_cast<uint8_t>(pixel >> 8);
            *out++ = static_cast<uint8_t>(pixel);
        }
        if (!WriteJPEGRow(w.get()) || w->destination.failure) w->ThrowFailure();
        if (y % kJPEGRowsPerSliceCheck == 0) YieldIfTimeSliceOver();
    }
    if (!FinishJPEG(w.get()) || w->destination.failure) w->ThrowFailure();
    return stream->GetPos() - start;
}

int32_t ThumbnailScale(int32_t width, int32_t height) {
    constexpr int64_t kSide = int64_t{kThumbnailSide} << 16;
    constexpr int32_t kStep = 0x28F;
    auto axis = [&](int32_t extent) -> int64_t {
        if (extent <= 0) return 0;
        int64_t scale = (kSide << 16) / extent;
        if ((int64_t{extent} * scale >> 16) > kSide) scale -= kStep;
        return scale;
    };
    const int64_t x = axis(width);
    const int64_t y = axis(height);
    int64_t scale = x && y ? std::min(x, y) : (x ? x : y);
    if (scale == 0) scale = 0x10000;
    return static_cast<int32_t>(std::min<int64_t>(scale, INT32_MAX));
}

} // namespace Sorvex
