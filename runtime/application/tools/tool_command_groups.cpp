/*
 * Builds the sorted list of tool-command group ids from the bytes of template resources and holds
 * it in one function-local vector that readers share. CollectToolCmdGroups passes each resource
 * through ToolCmdGroupOfTemplate and sorts what is accepted; LoadToolCmdGroups chooses between
 * that scan and the ids stored in the cache item. Both routes end in SetToolCmdGroupList, which
 * adds the closing 0, so the cached bytes hold the ids without it. Until that has run, readers see
 * a list with just the 0.
 */
#include "runtime/application/tools/tool_command_groups.h"

#include "core/kernel/exception.h"
#include "core/kernel/handle.h"
#include "core/kernel/memory.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/resources/resource_iterator.h"

#include <algorithm>
#include <cstring>

namespace {

// Where a template's flag word and its header after the fixed words lie.
constexpr int32_t kGroupFlagWordAt = 6;
constexpr int32_t kGroupHeaderAt = 16;
constexpr uint16_t kGroupFlagHasOrder = 0x10;

// The function-local static is built on first use, so a call during static initialization also
// finds a list with its closing 0.
std::vector<uint32_t>& ToolCmdGroupStore() {
    static std::vector<uint32_t> list{0};
    return list;
}

uint32_t GroupWord(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A packed unsigned 32-bit number at `at`, within `size`; false past the end.
bool GroupPacked(const uint8_t* bytes, int32_t size, int32_t* at, uint32_t* value) {
    if (*at >= size) return false;
    const uint8_t first = bytes[*at];
    if (first < 0x80 || first == 0xFF) {
        *value = first == 0xFF ? kPackedNone : first;
        *at += 1;
        return true;
    }
    // Two bytes with the high part first, unlike GroupWord: 0x81 0x05 gives 0x01 << 8 | 0x05 =
    // 261.
    if (first < 0xC0) {
        if (*at + 2 > size) return false;
        *value = uint32_t(first & 0x3F) << 8 | bytes[*at + 1];
        *at += 2;
        return true;
    }
    // First bytes 0xC0 to 0xFE head a four-byte number of 30 bits, again high part first.
    if (*at + 4 > size) return false;
    *value = uint32_t(first & 0x3F) << 24 | uint32_t(bytes[*at + 1]) << 16 |
             uint32_t(bytes[*at + 2]) << 8 | bytes[*at + 3];
    *at += 4;
    return true;
}

// Skips a block whose length comes first; false when it passes the end.
bool SkipGroupBlock(const uint8_t* bytes, int32_t size, int32_t* at) {
    uint32_t length = 0;
    if (!GroupPacked(bytes, size, at, &length)) return false;
    // Comparing with what is left, instead of adding to *at first, keeps a huge length from
    // overflowing the signed position.
    if (length > static_cast<uint32_t>(size - *at)) return false;
    *at += static_cast<int32_t>(length);
    return true;
}

} // namespace

bool ToolCmdGroupOfTemplate(const uint8_t* bytes, int32_t size, TToolCmdGroupEntry* out) {
    if (!bytes || size < kGroupHeaderAt) return false;
    if (GroupWord(bytes) != kToolCmdGroupRecord || GroupWord(bytes + 12) != kToolCmdGroupTag)
        return false;
    TToolCmdGroupEntry entry;
    entry.command = GroupWord(bytes + 8);
    const uint16_t flags =
        static_cast<uint16_t>(bytes[kGroupFlagWordAt] | bytes[kGroupFlagWordAt + 1] << 8);
    // Without this flag nothing after the fixed words is read, and the entry keeps
    // kToolCmdGroupNoOrder.
    if (flags & kGroupFlagHasOrder) {
        int32_t at = kGroupHeaderAt;
        if (!SkipGroupBlock(bytes, size, &at)) return false;
        // Optional parts lie before the order: flag bits 1 and 4 announce a block, bits 2 and 8 a
        // four-byte word, in the sequence 1, 2, 4, 8. With flags 0x12 and a length byte of 3 at
        // 16, the leading block ends at 20, the word at 24, and the order is bytes 24 and 25.
        for (int pair = 0; pair < 2; ++pair) {
            const uint16_t block = static_cast<uint16_t>(1u << (2 * pair));
            const uint16_t word = static_cast<uint16_t>(2u << (2 * pair));
            if ((flags & block) && !SkipGroupBlock(bytes, size, &at)) return false;
            if (flags & word) {
                if (at + 4 > size) return false;
                at += 4;
            }
        }
        if (at + 2 > size) return false;
        // The order is signed: bytes FF FF give -1, which sorts before 0.
        entry.order = static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8);
    }
    *out = entry;
    return true;
}

// Entries (command 7, order 32000), (5, 10), (3, 10) give 3, 5, 7. Duplicate commands are kept.
std::vector<uint32_t> SortToolCmdGroups(std::vector<TToolCmdGroupEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TToolCmdGroupEntry& a, const TToolCmdGroupEntry& b) {
                         if (a.order != b.order) return a.order < b.order;
                         return a.command < b.command;
                     });
    std::vector<uint32_t> ids;
    ids.reserve(entries.size());
    for (const TToolCmdGroupEntry& e : entries)
        ids.push_back(e.command);
    return ids;
}

std::vector<uint32_t> CollectToolCmdGroups() {
    std::vector<TToolCmdGroupEntry> entries;
    ForEachResourceBytes(kResTypeTemplate, [&](const uint8_t* bytes, int32_t size) {
        TToolCmdGroupEntry entry;
        if (ToolCmdGroupOfTemplate(bytes, size, &entry)) entries.push_back(entry);
    });
    return SortToolCmdGroups(std::move(entries));
}

void LoadToolCmdGroups(RItem* cacheItem) {
    if (!cacheItem || cacheItem->IsEmpty()) {
        SetToolCmdGroupList(CollectToolCmdGroups());
        return;
    }
    RItem value = *cacheItem;
    if (!value.SelectValue(kToolCmdGroupValue, kToolCmdGroupValue, false)) {
        const std::vector<uint32_t> ids = CollectToolCmdGroups();
        // Starts again from the cache item, so that the second selection does not depend on what
        // the failed one left in the copy.
        value = *cacheItem;
        if (!value.SelectValue(kToolCmdGroupValue, kToolCmdGroupValue, true))
            ThrowError(kStatusMissing);
        const auto bytes = static_cast<int32_t>(ids.size() * sizeof(uint32_t));
        value.SetSize(bytes, kAllocThrow);
        if (bytes > 0) {
            THandle at;
            value.Lock(&at, true);
            std::memcpy(at.Lock(), ids.data(), static_cast<size_t>(bytes));
            value.Unlock(&at);
        }
        SetToolCmdGroupList(ids);
        return;
    }
    const int32_t size = value.Size();
    // Whole ids only: a value of 10 bytes gives 2 ids, and its last 2 bytes are ignored.
    std::vector<uint32_t> ids(static_cast<size_t>(std::max(size, 0)) / sizeof(uint32_t));
    if (!ids.empty()) {
        THandle at;
        value.Lock(&at, false);
        std::memcpy(ids.data(), at.Lock(), ids.size() * sizeof(uint32_t));
        value.Unlock(&at);
    }
    SetToolCmdGroupList(std::move(ids));
}

const std::vector<uint32_t>& ToolCmdGroupList() {
    return ToolCmdGroupStore();
}

// Callers pass the ids without the closing 0. A reference from ToolCmdGroupList stays valid and
// shows the new list, but iterators and element pointers taken earlier do not survive.
void SetToolCmdGroupList(std::vector<uint32_t> ids) {
    ids.push_back(0);
    ToolCmdGroupStore() = std::move(ids);
}
