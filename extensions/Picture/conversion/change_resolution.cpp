#include "extensions/Picture/conversion/change_resolution.h"

#include "core/kernel/exception.h"

#include <algorithm>
#include <cstring>

namespace {

int64_t Mul16(int64_t a, int64_t b) {
    return (a * b + 0x8000) >> 16;
}

bool Resampled(int depth) {
    return depth == 1 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

// Scales one row of `sw` pixels to `dw` pixels.
void ScaleRow(const uint8_t* source, uint8_t* destination, int32_t sw, int32_t dw, int depth) {
    if (sw <= 0 || dw <= 0) return;
    const int bytes = depth / 8;
    const auto put = [&](int32_t to, int32_t from) {
        if (depth == 1) {
            const uint8_t bit = (source[from >> 3] >> (7 - (from & 7))) & 1;
            const uint8_t mask = uint8_t(0x80u >> (to & 7));
            if (bit)
                destination[to >> 3] |= mask;
            else
                destination[to >> 3] &= uint8_t(~mask);
        } else {
            std::memcpy(destination + int64_t(to) * bytes, source + int64_t(from) * bytes,
                        size_t(bytes));
        }
    };
    int64_t a = 0, b = 0;
    if (dw > sw) {
        // Enlarging: destination pixel j shows source pixel ceil((j + 1) s / d) - 1.
        int32_t from = -1;
        for (int32_t j = 0; j < dw; ++j) {
            a += sw;
            if (b < a) {
                ++from;
                b += dw;
            }
            put(j, std::clamp(from, 0, sw - 1));
        }
    } else {
        int32_t to = 0;
        for (int32_t i = 0; i < sw && to < dw; ++i) {
            a += dw;
            if (b < a) {
                put(to++, i);
                b += sw;
            }
        }
    }
    if (depth == 1 && dw % 8) destination[dw / 8] &= uint8_t(0xFF00u >> (dw % 8));
}

} // namespace

TChangeResolutionInfo::TChangeResolutionInfo(uint16_t depth)
    : TBitmapConvProcInfo(ScaleAny, depth) {}

int32_t ScaleAny(int message, TBitmapConvProcInfo* base, TConvProcess* process) {
    auto* info = dynamic_cast<TChangeResolutionInfo*>(base);
    if (!info) return 0;
    switch (message) {
    case kConvAttach:
        info->dstDepth = info->srcDepth;
        info->bandWise = 1;
        info->zeroRows = 1;
        info->hScale = kConvScaleByResolution;
        info->vScale = kConvScaleByResolution;
        return 1;
    case kConvBegin: {
        if (!Resampled(info->srcDepth) || info->dstDepth != info->srcDepth)
            ThrowError(kStatusConvBadRequest);
        info->destWidth = int32_t(Mul16(info->width, info->hScale));
        int64_t rows = int64_t(process->SourceHeight()) << 16;
        for (int i = 0; i < process->StageCount() && process->Stage(i) != info; ++i)
            rows = Mul16(rows, process->Stage(i)->vScale);
        info->sourceRows = int32_t(std::min<int64_t>((rows + 0x8000) >> 16, 0x7FFF));
        info->destRows = int32_t(std::min<int64_t>(Mul16(info->sourceRows, info->vScale), 0x7FFF));
        info->stepA = info->stepB = 0;
        info->rowsWritten = info->rowsTaken = 0;
        info->lastRow.assign(size_t(std::max(info->dstRowBytes, 1)), 0);
        info->haveLastRow = false;
        return 0;
    }
    case kConvEnd:
        info->lastRow.clear();
        info->lastRow.shrink_to_fit();
        return 0;
    case kConvConvert:
        break;
    default:
        return 0;
    }
    const int32_t S = info->sourceRows;
    const int32_t D = info->destRows;
    if (S <= 0 || D <= 0 || info->rowsWritten >= D) return -1;
    const int32_t inRows = std::max(info->rows, 0);
    const int64_t inBytes = int64_t(inRows) * info->srcRowBytes;
    uint8_t* copy =
        static_cast<uint8_t*>(process->GetTempBuffer(int32_t(std::max<int64_t>(inBytes, 1))));
    if (inBytes > 0) std::memcpy(copy, info->srcRow, size_t(inBytes));
    const int32_t capacity =
        info->dstRowBytes > 0 ? int32_t(process->BandBufferSize() / info->dstRowBytes) : 0;
    const bool sourceDone = process->RowsRead() >= process->SourceHeight();
    int32_t used = 0;
    int32_t written = 0;
    const auto emit = [&](const uint8_t* row) {
        uint8_t* out = info->dstRow + int64_t(written) * info->dstRowBytes;
        std::memset(out, 0, size_t(info->dstRowBytes));
        ScaleRow(row, out, info->width, info->destWidth, info->srcDepth);
        std::memcpy(info->lastRow.data(), out, size_t(info->dstRowBytes));
        info->haveLastRow = true;
        ++written;
    };
    if (S < D) {
        while (written < capacity && info->rowsWritten + written < D) {
            info->stepA += S;
            if (info->stepB < info->stepA) {
                if (used >= inRows) {
                    if (!sourceDone || !info->haveLastRow) {
                        info->stepA -= S;
                        break;
                    }
                    // The source ended early: the last row fills the rest.
                    std::memcpy(info->dstRow + int64_t(written) * info->dstRowBytes,
                                info->lastRow.data(), size_t(info->dstRowBytes));
                    ++written;
                    info->stepB += D;
                    continue;
                }
                emit(copy + int64_t(used++) * info->srcRowBytes);
                info->stepB += D;
            } else if (info->haveLastRow) {
                std::memcpy(info->dstRow + int64_t(written) * info->dstRowBytes,
                            info->lastRow.data(), size_t(info->dstRowBytes));
                ++written;
            } else {
                info->stepA -= S;
                break;
            }
        }
    } else {
        for (; used < inRows && written < capacity && info->rowsWritten + written < D; ++used) {
            info->stepA += D;
            if (info->stepB < info->stepA) {
                emit(copy + int64_t(used) * info->srcRowBytes);
                info->stepB += S;
            }
        }
    }
    info->rowsTaken += used;
    info->rowsWritten += written;
    return written > 0 ? written : -1;
}

// The colour reductions are completed with the scaling stages; until then they refuse, and the
// chain keeps the rows before them.
int32_t HalftoneSingle248ToSingle1(int, TBitmapConvProcInfo*, TConvProcess*) {
    return 0;
}

int32_t ErrorDitherDirectRGB8ToColor8(int, TBitmapConvProcInfo*, TConvProcess*) {
    return 0;
}

int32_t ScaleDownSingle1ToSingle8(int, TBitmapConvProcInfo*, TConvProcess*) {
    return 0;
}
