/*
 * Decides whether a stream holds a whole RIFF/WAVE file by walking its chunk headers.
 * CheckWaveStream tests the 12-byte header first, then steps from chunk to chunk, with each read
 * going through ReadAt, which keeps it inside the stream's length. The stream's position is moved
 * along the way and not put back.
 */
#include "extensions/Sound/import/wave_file.h"

#include "core/kernel/stream.h"

#include <cstring>

namespace {

constexpr int32_t kRiffHeaderBytes = 12;
constexpr int32_t kChunkHeaderBytes = 8;
constexpr int32_t kFormatBytes = 16;

uint32_t ReadLE32(const uint8_t* p) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by
    // 24 would reach the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t ReadLE16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

// The array type admits only four-character literals, so the space in "fmt " is required.
bool Is(const uint8_t* p, const char (&id)[5]) {
    return std::memcmp(p, id, 4) == 0;
}

// Reads exactly `count` bytes at `at`; false when the stream has fewer.
bool ReadAt(TStream* stream, int64_t at, int32_t count, uint8_t* out, int64_t end) {
    if (at < 0 || at + count > end) return false;
    stream->SetPos(int32_t(at));
    return stream->ReadMax(count, out) == count;
}

} // namespace

bool LooksLikeWave(const uint8_t* bytes, int32_t count) {
    return bytes && count >= kRiffHeaderBytes && Is(bytes, "RIFF") && Is(bytes + 8, "WAVE");
}

TWaveFileKind CheckWaveStream(TStream* stream) {
    if (!stream) return TWaveFileKind::kNotWave;
    const int64_t end = stream->EoF();
    uint8_t header[kRiffHeaderBytes];
    if (!ReadAt(stream, 0, kRiffHeaderBytes, header, end)) {
        // A file that begins as RIFF but stops inside the header is a damaged one.
        const int32_t have = int32_t(end < 4 ? end : 4);
        uint8_t start[4] = {};
        if (have == 4 && ReadAt(stream, 0, 4, start, end) && Is(start, "RIFF"))
            return TWaveFileKind::kTruncated;
        return TWaveFileKind::kNotWave;
    }
    if (!LooksLikeWave(header, kRiffHeaderBytes)) return TWaveFileKind::kNotWave;
    // The RIFF size counts the bytes after its own field; the chunks lie within it.
    const int64_t riffEnd = int64_t(ReadLE32(header + 4)) + 8;
    // The sum is 64 bits wide: a size field of 0xFFFFFFFF gives 4294967303, beyond the end,
    // instead of wrapping to 7. Bytes after riffEnd are accepted and not looked at.
    if (riffEnd > end || riffEnd < kRiffHeaderBytes) return TWaveFileKind::kTruncated;
    bool format = false;
    bool data = false;
    int64_t at = kRiffHeaderBytes;
    // Fewer than 8 bytes left over end the walk without an error.
    for (int32_t n = 0; at + kChunkHeaderBytes <= riffEnd; ++n) {
        if (n >= kLargestWaveChunkCount) return TWaveFileKind::kTruncated;
        uint8_t chunk[kChunkHeaderBytes];
        if (!ReadAt(stream, at, kChunkHeaderBytes, chunk, end)) return TWaveFileKind::kTruncated;
        const int64_t size = ReadLE32(chunk + 4);
        const int64_t body = at + kChunkHeaderBytes;
        // The pad byte is not counted here, so a last chunk of 5 bytes may end the file without
        // one; the next position is then riffEnd + 1 and the loop stops.
        if (body + size > riffEnd) return TWaveFileKind::kTruncated;
        if (Is(chunk, "fmt ")) {
            uint8_t described[kFormatBytes];
            // A longer format chunk is accepted, but only its first 16 bytes are read.
            if (size < kFormatBytes || !ReadAt(stream, body, kFormatBytes, described, end))
                return TWaveFileKind::kTruncated;
            const uint16_t channels = ReadLE16(described + 2);
            const uint32_t rate = ReadLE32(described + 4);
            const uint16_t blockAlign = ReadLE16(described + 12);
            if (channels == 0 || channels > kLargestWaveChannels || rate == 0 || blockAlign == 0)
                return TWaveFileKind::kTruncated;
            format = true;
        } else if (Is(chunk, "data")) {
            // Samples before their format describe nothing.
            if (!format) return TWaveFileKind::kTruncated;
            data = true;
        }
        // Chunks are padded to an even length.
        at = body + size + (size & 1);
    }
    return format && data ? TWaveFileKind::kWave : TWaveFileKind::kTruncated;
}
