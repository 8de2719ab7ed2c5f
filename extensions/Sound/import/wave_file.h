// What a waveform-audio file must look like before the sound takes it: a RIFF file of the form
// WAVE whose chunks lie inside the file, with a format chunk that describes samples and a data
// chunk whose bytes are all there. The check reads only chunk headers and the format; it never
// allocates by a size the file gives.
#pragma once

#include <cstdint>

class TStream;

enum class TWaveFileKind : uint8_t {
    kWave,      // a whole waveform file
    kNotWave,   // no RIFF/WAVE file at all
    kTruncated, // a waveform file that ends before its chunks do, or whose chunks do not fit
};

// The most chunks looked at before the file counts as damaged.
constexpr int32_t kLargestWaveChunkCount = 4096;
// The most channels a format may name.
constexpr uint16_t kLargestWaveChannels = 64;

// Whether the first bytes (at least 12) begin a RIFF/WAVE file: what a file type's match is.
bool LooksLikeWave(const uint8_t* bytes, int32_t count);
// Checks the stream's bytes from position 0 to its end.
TWaveFileKind CheckWaveStream(TStream* stream);
