/*
 * Parses profile container files from a stream and picks one among several candidates. The head is
 * read first and passed to the directory reader, which turns its big-endian entries into host
 * values. Offsets are added up in 64 bits and compared with the stream's length before anything is
 * read there. A head that does not fit is answered with false, while a damaged directory throws.
 */
#include "graphics/colour_management/profile_container.h"

#include "core/kernel/exception.h"
#include "core/kernel/stream.h"
#include "graphics/colour_management/profile_finder.h"

namespace {

uint32_t BigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint16_t BigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Reads exactly count bytes at position; false when the stream has fewer.
bool ReadExactly(TStream* stream, int64_t position, int32_t count, void* into) {
    // The sum is made in 64 bits, so an offset near 0xFFFFFFFF cannot wrap round and pass. Once it
    // is within the stream's length, the position fits the 32-bit SetPos.
    if (position < 0 || position + count > stream->EoF()) return false;
    stream->SetPos(static_cast<int32_t>(position));
    return stream->ReadMax(count, into) == count;
}

} // namespace

bool ReadProfileContainerHead(TStream* stream, TProfileContainerHead* head) {
    uint8_t bytes[kContainerHeadBytes];
    if (!stream || !ReadExactly(stream, 0, kContainerHeadBytes, bytes)) return false;
    head->headerLength = bytes[0];
    head->version = bytes[1];
    // The count is signed: bytes FF FF give -1, which the directory reader answers with no
    // entries.
    head->count = static_cast<int16_t>(BigEndian16(bytes + 2));
    head->directoryOffset = BigEndian32(bytes + 4);
    return head->headerLength == kContainerHeadLength && head->version <= kContainerNewestVersion;
}

std::vector<TVHProfileHeader> ReadProfileContainerDirectory(TStream* stream,
                                                            const TProfileContainerHead& head) {
    std::vector<TVHProfileHeader> entries;
    if (head.count <= 0) return entries;
    const int64_t fileLength = stream->EoF();
    // With an offset of 8 and a count of 2 the directory ends at 8 + 2 * 288 = 584.
    const int64_t directoryEnd =
        int64_t(head.directoryOffset) + int64_t(head.count) * kContainerEntryBytes;
    if (directoryEnd > fileLength) ThrowError(kErrProfileNotOpenable);
    for (int32_t i = 0; i < head.count; ++i) {
        uint8_t bytes[kContainerEntryBytes];
        const int64_t position = int64_t(head.directoryOffset) + int64_t(i) * kContainerEntryBytes;
        if (!ReadExactly(stream, position, kContainerEntryBytes, bytes))
            ThrowError(kErrProfileNotOpenable);
        TVHProfileHeader entry;
        entry.profileClass = BigEndian32(bytes);
        entry.dataSpace = BigEndian32(bytes + 4);
        entry.unusedSignature = BigEndian32(bytes + 8);
        const uint16_t nameLength = BigEndian16(bytes + 12);
        // The longest name, 128 characters of two bytes from byte 16, ends at byte 272, just where
        // the data offset begins.
        if (nameLength > kContainerNameChars) ThrowError(kErrProfileNotOpenable);
        for (int c = 0; c < nameLength; ++c)
            entry.name.push_back(static_cast<char16_t>(BigEndian16(bytes + 16 + 2 * c)));
        entry.dataOffset = BigEndian32(bytes + 272);
        entry.dataLength = BigEndian32(bytes + 276);
        entry.number = static_cast<int32_t>(BigEndian32(bytes + 280));
        // An entry with a number outside the range is dropped before its data range is checked, so
        // a bad range there does not reject the directory.
        if (entry.number <= kContainerNumberBelow || entry.number >= kContainerNumberAbove)
            continue;
        if (int64_t(entry.dataOffset) + int64_t(entry.dataLength) > fileLength)
            ThrowError(kErrProfileNotOpenable);
        entries.push_back(std::move(entry));
    }
    return entries;
}

int32_t ChooseProfileContainer(const std::vector<TProfileContainerHead>& heads) {
    int32_t chosen = -1;
    for (size_t i = 0; i < heads.size(); ++i) {
        const TProfileContainerHead& head = heads[i];
        if (head.headerLength != kContainerHeadLength || head.version > kContainerNewestVersion)
            continue;
        if (head.version == 0 && head.count < 1) continue;
        if (chosen >= 0) {
            const TProfileContainerHead& best = heads[size_t(chosen)];
            if (head.version < best.version) continue;
            // On equal version and count the earlier candidate stays, so the order of the heads
            // decides ties.
            if (head.version == best.version && head.count <= best.count) continue;
        }
        chosen = static_cast<int32_t>(i);
    }
    return chosen;
}
