// The modification tables ('MoMo' resources): which value a mouse action of a tool means under
// which modifier keys. The drawing tools ask them when they create, edit or hit-test objects.
// A resource holds a key and records of required modifiers, excluded modifiers, a minimum
// click count and the value; when the table is loaded, a record gains in its excluded set the
// modifiers that a more specific record of the same resource requires, so the most specific
// record wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// Sizes of the stored form: key (32) and record count (16), then 10-byte records.
constexpr size_t kModificationHeaderSize = 6;
constexpr size_t kModificationRecordSize = 10;
// The resource type.
constexpr uint32_t kModificationResourceType = 0x4D6F4D6F; // 'MoMo'

struct TModificationRecord {
    uint16_t required = 0; // only the low 8 bits are compared
    uint16_t excluded = 0;
    int8_t minimumCount = 0;
    uint32_t value = 0;
};

class TModificationTable {
public:
    // Adds one resource's records under its key, replacing what the key held. False (nothing
    // added) when the bytes do not hold the header or the records the count announces.
    bool AddResource(const uint8_t* data, size_t size);
    // Writes the value of every record that matches into `out`, which holds as many values as
    // the key has records; answers how many were written (0 for an unknown key).
    int32_t Lookup(uint32_t key, uint8_t modifiers, int16_t count, uint32_t* out) const;
    int32_t CountRecords(uint32_t key) const;
    const std::vector<TModificationRecord>* Records(uint32_t key) const;
    void Clear() { byKey.clear(); }

private:
    std::unordered_map<uint32_t, std::vector<TModificationRecord>> byKey;
};
