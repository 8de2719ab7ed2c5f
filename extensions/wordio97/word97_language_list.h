// The map from Word's 16-bit language ids to the system's language ids, kept sorted by the
// Word id. Its table is the resource 'rtfL' of the module's resource file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Word97 {

constexpr uint32_t kResTypeLanguageTable = 0x7274664C; // "rtfL"
constexpr int16_t kLanguageTableId = 21025;
constexpr size_t kLanguageEntryBytes = 4;

class CWord97LanguageList {
public:
    // From the table's bytes: a 32-bit count, then count entries of Word id and system id; a
    // table whose count its bytes cannot hold throws kWordErrorMissingResource.
    explicit CWord97LanguageList(std::span<const uint8_t> table);
    // From the module's resource of that number; a missing one throws kWordErrorMissingResource.
    explicit CWord97LanguageList(int16_t resourceNumber);

    // The system language of a Word language id, 0 when the table has none.
    uint16_t Lookup(uint16_t wordLid) const;
    size_t Count() const { return entries.size(); }

private:
    struct TEntry {
        uint16_t word;
        uint16_t system;
    };
    void Load(std::span<const uint8_t> table);
    std::vector<TEntry> entries;
};

} // namespace Word97
