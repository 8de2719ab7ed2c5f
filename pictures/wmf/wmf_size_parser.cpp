#include "pictures/wmf/wmf_size_parser.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/numeric/integer_helpers.h"
#include "pictures/wmf/wmf_records.h"

#include <cstdint>

using namespace WMF;

namespace {

// Where the frame lies in the enhanced header, 0.01 mm in 16.16 points, points per inch.
constexpr int32_t kEMFFrameOffset = 24;
constexpr int32_t kEMFSizeHeaderBytes = 88;
// The size of a metafile without a window extent: this many units at its scales.
constexpr int32_t kDefaultExtent = 100;

int32_t Positive(int32_t v) {
    return v < 0 ? Wrap(-int64_t{v}) : v;
}

} // namespace

void TWMFSizeParser::GetSizeOfEMF(TStream* s, TRect* size) {
    const bool wasSwapped = s->Swapped();
    s->SetSex(false);
    s->SetPos(0);
    uint8_t header[kEMFSizeHeaderBytes];
    try {
        s->Read(kEMFSizeHeaderBytes, header);
    } catch (...) {
        s->SetSex(wasSwapped);
        throw;
    }
    s->SetSex(wasSwapped);
    int32_t frame[4];
    for (int i = 0; i < 4; ++i) {
        const uint8_t* p = header + kEMFFrameOffset + 4 * i;
        frame[i] = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                           uint32_t(p[3]) << 24);
    }
    *size = TRect(0, 0, Wrap(int64_t{Wrap(int64_t{frame[2]} - frame[0])} * kHundredthMillimetre),
                  Wrap(int64_t{Wrap(int64_t{frame[3]} - frame[1])} * kHundredthMillimetre));
}

bool TWMFSizeParser::GetSizeOfOldWMF(TStream* s, TRect* size) {
    *size = TRect();
    const bool wasSwapped = s->Swapped();
    s->SetSex(false);
    s->SetPos(0);
    uint32_t key = 0;
    try {
        *s >> key;
        if (key == kPlaceableKey) {
            s->SetPos(0);
            TPlaceableHeader& p = placeable;
            int16_t units = 0;
            *s >> p.key >> p.handle >> p.box[0] >> p.box[1] >> p.box[2] >> p.box[3] >> units >>
                p.reserved >> p.checksum;
            p.unitsPerInch = uint16_t(units);
            s->SetSex(wasSwapped);
            // Without units per inch a unit is taken as a point.
            const int32_t perInch = units != 0 ? int32_t(units) << 16 : kPointsPerInch;
            const int32_t w =
                MulDivRound(int32_t(int16_t(p.box[2] - p.box[0])) << 16, kPointsPerInch, perInch);
            const int32_t h =
                MulDivRound(int32_t(int16_t(p.box[3] - p.box[1])) << 16, kPointsPerInch, perInch);
            *size = TRect(0, 0, w, h);
            return true;
        }
    } catch (...) {
        s->SetSex(wasSwapped);
        throw;
    }
    s->SetSex(wasSwapped);
    s->SetPos(0);
    CException* failure = nullptr;
    try {
        ReadWMFData(s, kMetaFilePlain);
    } catch (CException* e) {
        // A walk that ends in an error still leaves the state it reached; a cancel passes on.
        if (e->IsA(kCCancelExceptionClassTag)) throw;
        failure = e;
    }
    if (failure) failure->Release();
    const int32_t w = windowExt[0] ? Wrap(int64_t{windowExt[0]} * xScale)
                                   : Wrap(int64_t{xScale} * kDefaultExtent);
    const int32_t h = windowExt[1] ? Wrap(int64_t{windowExt[1]} * yScale)
                                   : Wrap(int64_t{yScale} * kDefaultExtent);
    *size = TRect(0, 0, Positive(w), Positive(h));
    return false;
}
