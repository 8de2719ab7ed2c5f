// Views of an EPS picture's PostScript that repair or decode it without copying it: the stream
// with the header's deferred bounding box replaced by the trailer's value, the stream with an
// EPSF version inserted into a header line that lacks one (so that PostScript tools treat it as
// an encapsulated picture), and the decoded bytes of a Photoshop resource block carried in
// hexadecimal comment lines.
#pragma once

#include "core/kernel/stream.h"
#include "core/numeric/fixed_geometry.h"
#include "core/streams/stream_kinds.h"
#include "extensions/Picture/conversion/pict_export.h"

#include <cstdint>
#include <string>

class TBoundingBoxInfo;

// The bytes inserted into a header line: " EPSF-" and the version with one decimal.
constexpr int32_t kEPSFInsertLength = 9;

class VL_PICT_EXPORT CBoundingBoxStream : public TStream {
public:
    // The span the header deferred and the trailer's value text come from the scanner's record.
    CBoundingBoxStream(TStream* source, const TBoundingBoxInfo* info);
    ~CBoundingBoxStream() override;
    void Flush() override;
    void Close() override;
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    int32_t BSEoF() override { return length; }

private:
    TStream* source;
    int32_t start;
    int32_t end;
    std::string text;
    int32_t length;
};

class VL_PICT_EXPORT CInsertEPSFInHeaderStream : public TStream {
public:
    CInsertEPSFInHeaderStream(TStream* source, int32_t position, Fixed version);
    ~CInsertEPSFInHeaderStream() override;
    void Flush() override;
    void Close() override;
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    int32_t BSEoF() override { return length; }
    const char* Inserted() const { return text; }

private:
    TStream* source;
    int32_t at;
    char text[kEPSFInsertLength + 1] = {};
    int32_t length;
};

class VL_PICT_EXPORT CPSHexSubStream : public TSubStream {
public:
    // The window [start, start + length) of the source, decoded; byteLimit the bytes the data
    // holds, -1 while unknown.
    CPSHexSubStream(TStream* source, bool releaseSource, bool unused, int32_t start, int32_t length,
                    int32_t byteLimit);
    int32_t BSRead(int32_t count, int32_t position, void* destination) override;
    int32_t BSEoF() override;

private:
    // Decodes up to `count` bytes into `out` (null: dropped); answers how many came. The data's
    // early end fixes the limit.
    int32_t Decode(int32_t count, uint8_t* out);

    TStream* hexSource;
    int32_t windowStart;
    int32_t windowEnd;
    int32_t sourcePos;
    int32_t decoded = 0;
    int32_t limit;
    bool percentSeen = false;
};
