/*
 * Parses stored records into a table by key and answers which values fit the modifiers and click
 * count. AddResource widens the excluded sets once at load, so Lookup tests each record by itself
 * without ranking. Matches keep their stored order, and several can fit at once.
 */
#include "runtime/modification_tables/modification_table.h"

#include <cstring>

bool TModificationTable::AddResource(const uint8_t* data, size_t size) {
    if (!data || size < kModificationHeaderSize) return false;
    uint32_t key;
    uint16_t count;
    std::memcpy(&key, data, 4);
    std::memcpy(&count, data + 4, 2);
    // Dividing the remaining bytes bounds the count before a record is read: 26 bytes hold (26 -
    // 6) / 10 = 2 records, so a count of 3 is refused.
    if (count > (size - kModificationHeaderSize) / kModificationRecordSize) return false;
    std::vector<TModificationRecord> records(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = data + kModificationHeaderSize + i * kModificationRecordSize;
        std::memcpy(&records[i].required, r, 2);
        std::memcpy(&records[i].excluded, r + 2, 2);
        records[i].minimumCount = static_cast<int8_t>(r[4]);
        std::memcpy(&records[i].value, r + 6, 4);
    }
    // A record also excludes what a more specific record (requiring all it requires) adds.
    const std::vector<TModificationRecord> given = records;
    for (size_t j = 0; j < records.size(); ++j) {
        const uint16_t mine = given[j].required;
        // A record that requires nothing gains no exclusions, so it can match beside more specific
        // ones.
        if (!mine) continue;
        for (size_t i = 0; i < given.size(); ++i) {
            if (i == j || (given[i].required & mine) != mine) continue;
            // With records requiring 0x01 and 0x03, the first gains 0x02, so modifiers 0x03 no
            // longer match it.
            records[j].excluded |= static_cast<uint16_t>(given[i].required & ~mine);
        }
    }
    byKey[key] = std::move(records);
    return true;
}

int32_t TModificationTable::Lookup(uint32_t key, uint8_t modifiers, int16_t count,
                                   uint32_t* out) const {
    const auto* records = Records(key);
    if (!records) return 0;
    int32_t written = 0;
    for (const TModificationRecord& r : *records) {
        const uint8_t required = static_cast<uint8_t>(r.required & 0xFF);
        if ((modifiers & required) != required) continue;
        if (modifiers & r.excluded) continue;
        if (count < r.minimumCount) continue;
        // Without `out` the matches are only counted.
        if (out) out[written] = r.value;
        ++written;
    }
    return written;
}

int32_t TModificationTable::CountRecords(uint32_t key) const {
    const auto* records = Records(key);
    return records ? static_cast<int32_t>(records->size()) : 0;
}

// The pointer survives the adding of other keys; Clear ends it.
const std::vector<TModificationRecord>* TModificationTable::Records(uint32_t key) const {
    auto at = byKey.find(key);
    return at == byKey.end() ? nullptr : &at->second;
}
