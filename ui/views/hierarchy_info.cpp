/*
 * Builds and walks a single heap block of tagged records. Append grows the block and writes at its
 * old end, and Next steps a caller-held cursor through it; both rely on totalSize being the exact
 * end of the records.
 */
#include "ui/views/hierarchy_info.h"

#include "core/kernel/exception.h"
#include "core/kernel/memory.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kHeadBytes = 4;
constexpr uint16_t kRecordHeadBytes = 6; // size and tag

} // namespace

THierachyInfo* THierachyInfo::Make() {
    auto* info = static_cast<THierachyInfo*>(SiMalloc(kHeadBytes));
    info->totalSize = kHeadBytes;
    info->count = 0;
    return info;
}

THierachyInfo* THierachyInfo::Append(THierachyInfo* info, uint32_t tag, const void* payload,
                                     uint16_t bytes) {
    const uint32_t recordSize = kRecordHeadBytes + uint32_t{bytes};
    const uint32_t total = info->totalSize + recordSize;
    // Checked before the block is touched, so a refused record leaves it as it was; 8 payload
    // bytes on an empty block give 4 + 14 = 18.
    if (total > 0xFFFF) ThrowError(kStatusBadParameter);
    info = static_cast<THierachyInfo*>(SiReAlloc(info, total));
    auto* at = reinterpret_cast<uint8_t*>(info) + info->totalSize;
    const auto size16 = static_cast<uint16_t>(recordSize);
    std::memcpy(at, &size16, 2);
    std::memcpy(at + 2, &tag, 4);
    if (bytes) std::memcpy(at + kRecordHeadBytes, payload, bytes);
    info->totalSize = static_cast<uint16_t>(total);
    ++info->count;
    return info;
}

bool THierachyInfo::Next(uint16_t* cursor, uint32_t* tag, void* payload, uint16_t room) const {
    const auto* base = reinterpret_cast<const uint8_t*>(this);
    const uint16_t at = *cursor ? *cursor : kHeadBytes;
    if (at + kRecordHeadBytes > totalSize) return false;
    uint16_t size;
    std::memcpy(&size, base + at, 2);
    // A size under 6 would make the payload length below wrap around.
    if (size < kRecordHeadBytes || at + size > totalSize) return false;
    std::memcpy(tag, base + at + 2, 4);
    // A payload longer than the room is cut, yet the cursor still passes the whole record.
    std::memcpy(payload, base + at + kRecordHeadBytes,
                std::min<uint16_t>(room, static_cast<uint16_t>(size - kRecordHeadBytes)));
    *cursor = static_cast<uint16_t>(at + size);
    return true;
}

void FreeHierachyInfo(THierachyInfo* info) {
    Free(info);
}
