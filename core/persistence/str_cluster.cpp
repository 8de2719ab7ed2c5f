// What a string keeps in an object cluster: its encoding and second word are persistent fields;
// its text follows as an entry of its own, since the text lies outside the object.
#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"

void CStr::FlattenExtra(int16_t phase, void* parameterBlock) {
    CObject::FlattenExtra(phase, parameterBlock);
    // Only these two phases hand over the cluster's parameter block.
    if (phase != kFlattenWriteExtra && phase != kFlattenReadExtra) return;
    auto* pb = static_cast<TFEFlattenPB*>(parameterBlock);
    if (!pb || !pb->stream) return;
    TStream& s = *pb->stream;
    if (phase == kFlattenWriteExtra) {
        s << kCStrClassTag;
        s.WritePackedUInt32(static_cast<uint32_t>(length));
        WriteText(&s);
        return;
    }
    // The fields gave the encoding; the constructed string holds no text yet. Eight-bit texts
    // are stored in the one eight-bit encoding that every reader shares.
    uint16_t stored = encoding;
    if (stored != 0 && stored != static_cast<uint16_t>(kStrEncodingUTF16))
        stored = static_cast<uint16_t>(kStrEncoding8Bit);
    encoding = 0;
    if (pb->FindAdditionalData(kCStrClassTag)) {
        const uint32_t n = pb->ReadEntryLength();
        if (n > 0 && stored == 0) ThrowError(kStatusBadCluster); // text without an encoding
        ReadText(&s, static_cast<int32_t>(n), static_cast<int16_t>(stored));
    }
    // Whatever the fields said, a string without text has no encoding.
    if (length == 0) encoding = 0;
}
