// The small records of a character style that are stored in its own record: tracking and
// baseline offset (TTrackInfo) and the hyphenation settings. Both are registered as value types
// whose managers swap their numbers when a document of the other byte order is read.
#pragma once

#include <cstdint>

constexpr uint32_t kTypeTrackInfo = 0x149C940;   // TTrackInfo, 6 bytes
constexpr uint32_t kTypeHyphenation = 0x14AC040; // THyphenationInfo, 6 bytes
// Fields of the two records.
constexpr uint32_t kFieldTrackAmount = 0x149C815;
constexpr uint32_t kFieldTrackRelative = 0x149C825;
constexpr uint32_t kFieldTrackSpare = 0x149C835;
constexpr uint32_t kFieldHyphenate = 0x14AC015;
constexpr uint32_t kFieldHyphenCount = 0x14AC025;
constexpr uint32_t kFieldHyphenFewest = 0x14AC035;
constexpr uint32_t kFieldHyphenMinWord = 0x14AC045;

#pragma pack(push, 2)
// A relative amount is a 16.16 fraction (for tracking, of the average character width), an
// absolute one 16.16 points.
struct TTrackInfo {
    int32_t amount = 0;
    uint8_t relative = 1;
    uint8_t spare = 0;
    bool operator==(const TTrackInfo& o) const {
        return amount == o.amount && relative == o.relative;
    }
};
struct THyphenationInfo {
    uint8_t hyphenate = 1;
    uint8_t count = 2;
    int16_t fewest = 2;  // the fewest characters on each side of a hyphenation point
    int16_t minWord = 5; // the shortest word hyphenated
    bool operator==(const THyphenationInfo&) const = default;
};
#pragma pack(pop)
static_assert(sizeof(TTrackInfo) == 6 && sizeof(THyphenationInfo) == 6);

uint32_t TrackInfoTypeManager(int32_t operation, void* parameters);
uint32_t HyphenationTypeManager(int32_t operation, void* parameters);
