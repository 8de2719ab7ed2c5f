#include "text/linguistics/engine/le_word_table.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_user_dict.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <cstring>
#include <new>

namespace {

// Room for a stored word: 64 characters, the break marks le_insert_hyphens may add, the zero.
constexpr int kStoredWord = 72;
// The largest information index the two base-255 bytes can carry.
constexpr uint32_t kInfoIndexLimit = 255u * 255u;
constexpr uint32_t kNearlyFullPool = 1000;
constexpr uint32_t kLastRoomPool = 100;
constexpr uint16_t kFewInfos = 5;

const uint32_t* ClassesOf(const LeUserDict* dict) {
    const uint32_t* classes = le_char_table(dict->language);
    return classes ? classes : le_char_table(0);
}

struct TSizes {
    uint32_t table_bytes;
    uint16_t hash_bytes, hash_size, pool_size, probe_limit, info_limit, hash_mask;
};

uint16_t MaskFor(uint16_t size) {
    if (size & 0x8000) return 0xFFFF;
    uint16_t top = 1;
    while (static_cast<uint32_t>(top) * 2 <= size)
        top = static_cast<uint16_t>(top * 2);
    return static_cast<uint16_t>(top | (top - 1));
}

TSizes SizesFor(uint16_t table_kb) {
    TSizes s{};
    s.table_bytes = uint32_t(table_kb) * 1024;
    s.hash_bytes = static_cast<uint16_t>(32 * s.table_bytes / 147);
    uint32_t pool = 99 * s.table_bytes / 147;
    s.pool_size = static_cast<uint16_t>(pool > LE_WT_POOL_MAX ? LE_WT_POOL_MAX : pool);
    uint32_t probes = s.hash_bytes / 64 + 10;
    s.probe_limit = static_cast<uint16_t>(probes > LE_WT_PROBE_MAX ? LE_WT_PROBE_MAX : probes);
    s.hash_size = static_cast<uint16_t>(s.hash_bytes / 2);
    s.info_limit = static_cast<uint16_t>(s.hash_size / 4 * 3);
    s.hash_mask = MaskFor(s.hash_size);
    return s;
}

// Walks the probe sequence of a hash pair over a slot array.
class TProbe {
public:
    TProbe(uint16_t h1, uint32_t h2, uint16_t mask, uint16_t size)
        : fMask(mask), fSize(size), fStep(h1 & 0xFF) {
        fSlot = static_cast<uint16_t>(h2 & mask);
        if (fSlot >= size) fSlot = static_cast<uint16_t>(fSlot - size);
    }
    uint16_t Slot() const { return fSlot; }
    void Next() {
        ++fK;
        const uint32_t step = 3 + (2 * fK - 1) * fStep;
        uint32_t next = (fSlot + step) & fMask;
        if (next >= fSize) next -= fSize;
        if (next >= fSize) next %= fSize; // only for a mask wider than twice the size
        if (next == fSlot) next = fSlot != 0 ? fSlot - 1u : 1u;
        fSlot = static_cast<uint16_t>(next);
    }

private:
    uint16_t fMask, fSize;
    uint32_t fStep;
    uint32_t fK = 0;
    uint16_t fSlot;
};

// The word folded for hashing: capitals made small, break marks left out.
int FoldForHash(const char* word, int length, char hyphen, const uint32_t* classes, char* out) {
    int n = 0;
    for (int i = 0; i < length && word[i] != '\0' && n < LE_MAX_WORD + 3; ++i) {
        if (word[i] == hyphen) continue;
        char c = word[i];
        if (le_class(classes, c) & LE_CC_UPPER) c = static_cast<char>(c + 32);
        out[n++] = c;
    }
    out[n] = '\0';
    return n;
}

void HashOf(const char* folded, int n, uint16_t* h1, uint32_t* h2) {
    le_hash_text(folded, 0, n - 1, h1, h2);
}

uint8_t FoldWordByte(uint8_t q) {
    return q < 128 ? static_cast<uint8_t>(q | 0x20) : q;
}

uint8_t FoldEntryByte(uint8_t s, const uint32_t* classes) {
    if (classes[s] & LE_CC_UPPER) s = static_cast<uint8_t>(s + 32);
    return s < 128 ? static_cast<uint8_t>(s | 0x20) : s;
}

// Case-insensitive comparison of a word with an entry text; break marks on either side are
// passed over. 0 when equal.
int CompareFolded(const char* word, const uint8_t* text, int length, uint8_t hyphen,
                  const uint32_t* classes) {
    const auto* w = reinterpret_cast<const uint8_t*>(word);
    int i = 0, j = 0;
    for (;;) {
        const uint8_t q = w[i];
        const bool entry_end = j >= length;
        if (q == 0 && entry_end) return 0;
        if (q != 0 && !entry_end && FoldWordByte(q) == FoldEntryByte(text[j], classes)) {
            ++i;
            ++j;
            continue;
        }
        if (q != 0 && q == hyphen) {
            ++i;
            continue;
        }
        if (!entry_end && text[j] == hyphen) {
            ++j;
            continue;
        }
        const int a = q == 0 ? 0 : FoldWordByte(q);
        const int b = entry_end ? 0 : (text[j] < 128 ? (text[j] | 0x20) : text[j]);
        return a != b ? a - b : (q == 0 ? -1 : 1);
    }
}

// Byte for byte, break marks on either side passed over.
bool SameExact(const char* word, const uint8_t* text, int length, uint8_t hyphen) {
    const auto* w = reinterpret_cast<const uint8_t*>(word);
    int i = 0, j = 0;
    for (;;) {
        while (w[i] != 0 && w[i] == hyphen)
            ++i;
        while (j < length && text[j] == hyphen)
            ++j;
        if (w[i] == 0 || j >= length) return w[i] == 0 && j >= length;
        if (w[i] != text[j]) return false;
        ++i;
        ++j;
    }
}

uint16_t InfoIndexAt(const uint8_t* entry) {
    return static_cast<uint16_t>(entry[0] * 255 + entry[1]);
}

bool SlotUsed(uint16_t value) {
    return value != LE_WT_EMPTY && value != LE_WT_DELETED;
}

// The entry a slot value points to, or null when it lies outside the used pool.
const uint8_t* EntryAt(const LeWordTable* table, uint16_t value) {
    if (!SlotUsed(value) || uint32_t(value) + LE_WT_ENTRY_HEAD > table->pool_used) return nullptr;
    const uint8_t* e = table->pool.data() + value;
    if (uint32_t(value) + LE_WT_ENTRY_HEAD + e[2] > table->pool_used) return nullptr;
    return e;
}

const LeUserEntryInfo* InfoOf(const LeWordTable* table, const uint8_t* entry) {
    const uint16_t index = InfoIndexAt(entry);
    return index < table->infos.size() ? &table->infos[index] : nullptr;
}

void UpdateRoom(LeUserDict* dict, const LeWordTable* table) {
    dict->free_infos = static_cast<uint16_t>(
        table->info_limit > table->entry_count ? table->info_limit - table->entry_count : 0);
    dict->free_pool = static_cast<uint16_t>(table->pool_size - table->pool_used);
    dict->free_pool_copy = dict->free_pool;
    dict->info_limit = table->info_limit;
}

// The stored text of an entry without its break marks, made small for hashing.
int FoldEntry(const LeUserDict* dict, const uint8_t* entry, char* out) {
    char text[kStoredWord] = {};
    const int length = entry[2] < kStoredWord - 1 ? entry[2] : kStoredWord - 1;
    std::memcpy(text, entry + LE_WT_ENTRY_HEAD, static_cast<size_t>(length));
    return FoldForHash(text, length, static_cast<char>(dict->hyphen_char), ClassesOf(dict), out);
}

int32_t Grow(LeUserDict* dict, LeWordTable* table) {
    uint32_t kb = dict->table_kb + LE_WT_GROWTH_KB;
    if (kb > LE_WT_MAX_KB) {
        if (dict->table_kb >= LE_WT_MAX_KB) return LE_FAIL;
        kb = LE_WT_MAX_KB;
    }
    const TSizes s = SizesFor(static_cast<uint16_t>(kb));
    try {
        table->hash_spare.assign(s.hash_size, LE_WT_EMPTY);
        table->pool.resize(s.pool_size, 0);
    } catch (const std::bad_alloc&) {
        table->hash_spare.clear();
        return LE_FAIL;
    }
    char folded[kStoredWord];
    for (uint16_t old = 0; old < table->hash_size; ++old) {
        const uint8_t* entry = EntryAt(table, table->hash[old]);
        if (!entry) continue;
        const int n = FoldEntry(dict, entry, folded);
        uint16_t h1 = 0;
        uint32_t h2 = 0;
        HashOf(folded, n, &h1, &h2);
        TProbe probe(h1, h2, s.hash_mask, s.hash_size);
        bool placed = false;
        for (int k = 0; k < table->probe_limit && !placed; ++k, probe.Next()) {
            if (!SlotUsed(table->hash_spare[probe.Slot()])) {
                table->hash_spare[probe.Slot()] = table->hash[old];
                placed = true;
            }
        }
        if (!placed) {
            // The old table stays as it was; the pool keeps its larger block.
            table->hash_spare.clear();
            return LE_FAIL;
        }
    }
    table->hash.swap(table->hash_spare);
    table->hash_spare.clear();
    table->rebuilt = 1;
    dict->table_kb = static_cast<uint16_t>(kb);
    table->table_bytes = s.table_bytes;
    table->hash_bytes = s.hash_bytes;
    table->hash_size = s.hash_size;
    table->pool_size = s.pool_size;
    table->probe_limit = s.probe_limit;
    table->info_limit = s.info_limit;
    table->hash_mask = s.hash_mask;
    UpdateRoom(dict, table);
    return LE_DONE;
}

// A free information record, taken; LE_UD_TABLE_FULL when none can be had.
int32_t TakeInfo(LeWordTable* table, uint16_t* index) {
    uint32_t chosen = table->info_next;
    if (chosen >= table->info_capacity || table->infos[chosen].in_use) {
        chosen = 0;
        while (chosen < table->info_capacity && table->infos[chosen].in_use)
            ++chosen;
    }
    if (chosen >= table->info_capacity) {
        const uint32_t grown = uint32_t(table->info_capacity) + LE_WT_INFO_GROWTH;
        if (grown > kInfoIndexLimit) return LE_UD_TABLE_FULL;
        try {
            table->infos.resize(grown, LeUserEntryInfo{});
        } catch (const std::bad_alloc&) {
            return LE_UD_TABLE_FULL;
        }
        chosen = table->info_capacity;
        table->info_capacity = static_cast<uint16_t>(grown);
    }
    if (chosen >= kInfoIndexLimit) return LE_UD_TABLE_FULL;
    if (chosen + 1 < table->info_capacity) table->info_next = static_cast<uint16_t>(chosen + 1);
    *index = static_cast<uint16_t>(chosen);
    return LE_DONE;
}

// Fills a candidate of the list from a found entry.
void Collect(const LeUserDict* dict, const LeWordTable* table, const uint8_t* entry,
             LeAltCandidate* candidate) {
    const LeUserEntryInfo* info = InfoOf(table, entry);
    char text[kStoredWord] = {};
    const int length = entry[2] < LE_MAX_WORD + 3 ? entry[2] : LE_MAX_WORD + 3;
    std::memcpy(text, entry + LE_WT_ENTRY_HEAD, static_cast<size_t>(length));
    le_strip_hyphens(text, candidate->break_mask.w, static_cast<char>(dict->hyphen_char));
    const uint32_t* classes = ClassesOf(dict);
    const int n = static_cast<int>(std::strlen(text));
    candidate->case_class = le_case_mask(text, 0, n - 1, candidate->case_mask.w, classes);
    for (int i = 0; i < n; ++i)
        if (le_class(classes, text[i]) & LE_CC_UPPER) text[i] = static_cast<char>(text[i] + 32);
    std::memset(candidate->word, 0, sizeof candidate->word);
    std::memcpy(candidate->word, text, static_cast<size_t>(n));
    candidate->excluded = info && (info->flags & LE_UE_MARKED) ? 1 : 0;
    const bool replacement = info && (info->flags & LE_UE_HAS_REPLACEMENT);
    candidate->annex_offset = replacement ? info->alt_offset : 0;
    candidate->annex_len = replacement ? info->alt_len : 0;
    candidate->dict_no = dict->slot_index;
    candidate->language = dict->language;
    if (info)
        std::memcpy(candidate->key, info->key, sizeof candidate->key);
    else
        std::memset(candidate->key, 0, sizeof candidate->key);
    candidate->exclude_a = dict->exclude_a;
    candidate->exclude_b = dict->exclude_b;
    candidate->match_code = dict->match_code;
    candidate->level = dict->level;
}

LeWordTable* TableOfSlot(uint16_t slot_index) {
    LeUserDict* dict = le_user_slot(slot_index);
    return dict ? dict->word_table : nullptr;
}

} // namespace

int32_t le_word_table_create(LeUserDict* dict) {
    LeWordTable* table = dict->word_table;
    if (!table) return LE_FAIL;
    if (dict->table_kb == 0) dict->table_kb = LE_WT_DEFAULT_KB;
    if (dict->table_kb > LE_WT_MAX_KB) return LE_FAIL;
    const TSizes s = SizesFor(dict->table_kb);
    try {
        table->hash.assign(s.hash_size, LE_WT_EMPTY);
        table->pool.assign(s.pool_size, 0);
        table->infos.assign(s.info_limit, LeUserEntryInfo{});
    } catch (const std::bad_alloc&) {
        table->hash.clear();
        table->pool.clear();
        table->infos.clear();
        return LE_FAIL;
    }
    table->table_bytes = s.table_bytes;
    table->hash_bytes = s.hash_bytes;
    table->hash_size = s.hash_size;
    table->pool_size = s.pool_size;
    table->probe_limit = s.probe_limit;
    table->info_limit = s.info_limit;
    table->hash_mask = s.hash_mask;
    table->info_capacity = s.info_limit;
    table->info_next = 0;
    table->pool_used = 0;
    table->entry_count = 0;
    dict->free_infos = s.info_limit;
    dict->free_pool = s.pool_size;
    dict->free_pool_copy = s.pool_size;
    dict->info_limit = s.info_limit;
    return LE_DONE;
}

int32_t le_word_find(LeUserDict* dict, const char* word, uint16_t* found_slot, uint16_t* free_slot,
                     int32_t mode, LeAltList* list, const uint8_t* key, int32_t* count) {
    *found_slot = LE_WT_EMPTY;
    *free_slot = LE_WT_EMPTY;
    if (count) *count = 0;
    LeWordTable* table = dict->word_table;
    if (!table || table->hash_size == 0) return LE_UD_NOTHING_FOUND;
    const uint32_t* classes = ClassesOf(dict);
    const uint8_t hyphen = dict->hyphen_char;
    const int n =
        FoldForHash(word, LE_MAX_WORD, static_cast<char>(hyphen), classes, dict->fold_buffer);
    uint16_t h1 = 0;
    uint32_t h2 = 0;
    HashOf(dict->fold_buffer, n, &h1, &h2);
    int32_t matches = 0;
    TProbe probe(h1, h2, table->hash_mask, table->hash_size);
    for (int k = 0; k < table->probe_limit; ++k, probe.Next()) {
        const uint16_t slot = probe.Slot();
        const uint16_t value = table->hash[slot];
        if (!SlotUsed(value)) {
            if (*free_slot == LE_WT_EMPTY) *free_slot = slot;
            if (value == LE_WT_EMPTY) break;
            continue;
        }
        const uint8_t* entry = EntryAt(table, value);
        if (!entry) continue;
        const uint8_t* text = entry + LE_WT_ENTRY_HEAD;
        const int length = entry[2];
        if (mode == LE_FIND_EXACT) {
            if (!SameExact(word, text, length, hyphen)) continue;
            const LeUserEntryInfo* info = InfoOf(table, entry);
            const int key_len = dict->entry_key_len <= LE_UD_KEY_BYTES ? dict->entry_key_len : 0;
            if (key_len == 0 || !key ||
                (info && std::memcmp(info->key, key, static_cast<size_t>(key_len)) == 0)) {
                *found_slot = slot;
                if (count) *count = 1;
                return LE_DONE;
            }
            continue;
        }
        if (CompareFolded(word, text, length, hyphen, classes) != 0) continue;
        ++matches;
        *found_slot = slot;
        if (mode == LE_FIND_COUNT) continue;
        if (mode == LE_FIND_COLLECT) {
            if (!list) continue;
            const LeUserEntryInfo* info = InfoOf(table, entry);
            const bool marked = info && (info->flags & LE_UE_MARKED);
            if ((list->filter == 2 && marked) || (list->filter == 1 && !marked)) continue;
            const int capacity = list->capacity < LE_POOL_MAX ? list->capacity : LE_POOL_MAX;
            if (list->found < 0 || list->found >= capacity) return LE_UD_LIST_FULL;
            LeAltCandidate* candidate = list->candidates[list->found];
            if (!candidate) return LE_UD_LIST_FULL;
            Collect(dict, table, entry, candidate);
            ++list->found;
            if (list->found >= capacity) {
                if (count) *count = matches;
                return LE_UD_LIST_FULL;
            }
            continue;
        }
        break;
    }
    if (count) *count = matches;
    return matches > 0 ? LE_DONE : LE_UD_NOTHING_FOUND;
}

int32_t le_word_add(LeUserDict* dict, const char* word, bool mark, bool has_replacement,
                    const char* replacement, int32_t replacement_len, const uint32_t break_mask[2],
                    const uint32_t case_mask[2], uint8_t case_class, uint16_t slot_index,
                    const uint8_t* key) {
    LeWordTable* table = dict->word_table;
    if (!table || table->hash_size == 0) return LE_UD_TABLE_FULL;
    bool dropped = false;
    if (has_replacement && replacement_len != 0 && (!replacement || replacement[0] == '\0')) {
        has_replacement = false;
        dropped = true;
    }
    const int length = static_cast<int>(strnlen(word, LE_MAX_WORD));
    if (length == 0) return LE_DONE;
    bool nearly_full = false;
    bool grown = false;
    if (dict->free_pool >= kNearlyFullPool && dict->free_infos > kFewInfos) {
    } else if (dict->free_pool >= kLastRoomPool && dict->free_infos > kFewInfos) {
        nearly_full = true;
    } else {
        if (Grow(dict, table) != LE_DONE) return LE_UD_TABLE_FULL;
        grown = true;
    }
    // The stored form: capitals restored, break marks put in.
    char stored[kStoredWord] = {};
    std::memcpy(stored, word, static_cast<size_t>(length));
    le_restore_capitals(stored, length, case_class, case_mask, LE_CASE_LOWER, ClassesOf(dict));
    const int stored_len =
        le_insert_hyphens(stored, break_mask, static_cast<char>(dict->hyphen_char));
    if (uint32_t(table->pool_used) + LE_WT_ENTRY_HEAD + stored_len > table->pool_size)
        return LE_UD_TABLE_FULL;
    uint16_t found = 0, free_slot = 0;
    le_word_find(dict, stored, &found, &free_slot, LE_FIND_COUNT, nullptr, nullptr);
    if (free_slot == LE_WT_EMPTY) return LE_UD_TABLE_FULL;
    uint16_t index = 0;
    if (TakeInfo(table, &index) != LE_DONE) return LE_UD_TABLE_FULL;
    LeUserEntryInfo& info = table->infos[index];
    info = LeUserEntryInfo{};
    info.in_use = 1;
    if (mark) {
        info.flags |= LE_UE_MARKED;
        if (LeUserDict* owner = le_user_slot(slot_index))
            ++owner->flagged_count;
        else
            ++dict->flagged_count;
    }
    if (has_replacement) info.flags |= LE_UE_HAS_REPLACEMENT;
    if (dict->entry_key_len > 0 && key) std::memcpy(info.key, key, LE_UD_KEY_BYTES);
    if (has_replacement) {
        uint32_t offset = 0;
        int32_t written = 0;
        const char* text = replacement ? replacement : "";
        const int32_t side = le_side_text_write(text, &offset, &written, dict->slot_index);
        if (side != LE_DONE) {
            info = LeUserEntryInfo{};
            return side;
        }
        info.alt_offset = offset;
        const int32_t kept = replacement_len < written ? replacement_len : written;
        info.alt_len = static_cast<uint16_t>(kept < 0 ? 0 : kept);
    }
    uint8_t* entry = table->pool.data() + table->pool_used;
    entry[0] = static_cast<uint8_t>(index / 255);
    entry[1] = static_cast<uint8_t>(index % 255);
    entry[2] = static_cast<uint8_t>(stored_len);
    std::memcpy(entry + LE_WT_ENTRY_HEAD, stored, static_cast<size_t>(stored_len));
    table->hash[free_slot] = table->pool_used;
    table->pool_used = static_cast<uint16_t>(table->pool_used + LE_WT_ENTRY_HEAD + stored_len);
    ++table->entry_count;
    table->enum_count = table->entry_count;
    UpdateRoom(dict, table);
    if (grown) return LE_UD_GROWN;
    if (nearly_full) return LE_UD_NEARLY_FULL;
    if (dropped) return LE_UD_REPLACEMENT_DROPPED;
    return LE_DONE;
}

int32_t le_word_delete(LeUserDict* dict, uint16_t slot) {
    LeWordTable* table = dict->word_table;
    if (!table || slot >= table->hash_size) return LE_FAIL;
    const uint16_t at = table->hash[slot];
    const uint8_t* entry = EntryAt(table, at);
    if (!entry) return LE_FAIL;
    if (InfoIndexAt(entry) < table->infos.size()) {
        LeUserEntryInfo& info = table->infos[InfoIndexAt(entry)];
        if ((info.flags & LE_UE_MARKED) && dict->flagged_count > 0) --dict->flagged_count;
        info.in_use = 0;
        info.flags = 0;
    }
    const uint32_t size = LE_WT_ENTRY_HEAD + entry[2];
    uint8_t* pool = table->pool.data();
    std::memmove(pool + at, pool + at + size, table->pool_used - at - size);
    for (uint16_t& value : table->hash)
        if (SlotUsed(value) && value > at) value = static_cast<uint16_t>(value - size);
    table->pool_used = static_cast<uint16_t>(table->pool_used - size);
    if (table->entry_count > 0) --table->entry_count;
    UpdateRoom(dict, table);
    return LE_DONE;
}

int32_t le_word_next(LeUserDict* dict, char* text, bool* mark, bool* has_replacement,
                     uint32_t* replacement_offset, int32_t* length, int32_t* replacement_len,
                     uint8_t* key) {
    LeWordTable* table = dict->word_table;
    if (!table || table->enum_count >= dict->entry_total) return LE_FAIL;
    while (table->enum_pos < table->hash_size) {
        const uint8_t* entry = EntryAt(table, table->hash[table->enum_pos++]);
        if (!entry) continue;
        const int n = entry[2] < LE_MAX_WORD + 3 ? entry[2] : LE_MAX_WORD + 3;
        std::memcpy(text, entry + LE_WT_ENTRY_HEAD, static_cast<size_t>(n));
        text[n] = '\0';
        *length = n;
        const LeUserEntryInfo* info = InfoOf(table, entry);
        *mark = info && (info->flags & LE_UE_MARKED);
        *has_replacement = info && (info->flags & LE_UE_HAS_REPLACEMENT);
        *replacement_offset = *has_replacement ? info->alt_offset : 0;
        *replacement_len = *has_replacement ? info->alt_len : 0;
        if (key) {
            if (info)
                std::memcpy(key, info->key, LE_UD_KEY_BYTES);
            else
                std::memset(key, 0, LE_UD_KEY_BYTES);
        }
        ++table->enum_count;
        return LE_DONE;
    }
    return LE_FAIL;
}

uint16_t le_word_places(const LeUserDict* dict) {
    return dict && dict->word_table ? dict->word_table->hash_size : 0;
}

int32_t le_word_candidate_at(const LeUserDict* dict, uint16_t at, LeAltCandidate* candidate,
                             int32_t* stored_len) {
    const LeWordTable* table = dict ? dict->word_table : nullptr;
    if (!table || !candidate || at >= table->hash_size || at >= table->hash.size())
        return LE_NOT_FOUND;
    const uint8_t* entry = EntryAt(table, table->hash[at]);
    if (!entry) return LE_NOT_FOUND;
    Collect(dict, table, entry, candidate);
    if (stored_len) *stored_len = entry[2];
    return LE_DONE;
}

int32_t le_word_next_raw(LeUserDict* dict, uint8_t* bytes, int32_t* size) {
    LeWordTable* table = dict->word_table;
    if (!table || table->enum_count >= dict->entry_total) return LE_FAIL;
    while (table->enum_pos < table->hash_size) {
        const uint8_t* entry = EntryAt(table, table->hash[table->enum_pos++]);
        if (!entry) continue;
        *size = LE_WT_ENTRY_HEAD + entry[2];
        std::memcpy(bytes, entry, static_cast<size_t>(*size));
        ++table->enum_count;
        return LE_DONE;
    }
    return LE_FAIL;
}

int32_t le_word_sort_begin(uint16_t slot_index) {
    LeWordTable* table = TableOfSlot(slot_index);
    if (!table) return LE_FAIL;
    try {
        table->hash_spare = table->hash;
    } catch (const std::bad_alloc&) {
        return LE_FAIL;
    }
    return LE_DONE;
}

int32_t le_word_sort_end(uint16_t slot_index) {
    LeWordTable* table = TableOfSlot(slot_index);
    if (!table || table->hash_spare.size() != table->hash.size()) return LE_FAIL;
    table->hash.swap(table->hash_spare);
    table->hash_spare.clear();
    table->hash_spare.shrink_to_fit();
    return LE_DONE;
}

int32_t le_word_sort(LeUserDict* dict) {
    LeWordTable* table = dict->word_table;
    if (!table) return LE_FAIL;
    std::vector<uint16_t>& h = table->hash;
    size_t n = 0;
    for (size_t i = 0; i < h.size(); ++i)
        if (EntryAt(table, h[i])) h[n++] = h[i];
    for (size_t i = n; i < h.size(); ++i)
        h[i] = LE_WT_EMPTY;
    auto before = [&](uint16_t a, uint16_t b) { // true when a sorts before b
        const uint8_t* ea = table->pool.data() + a;
        const uint8_t* eb = table->pool.data() + b;
        const int la = ea[2], lb = eb[2];
        for (int i = 0; i < la && i < lb; ++i) {
            const uint8_t x = ea[LE_WT_ENTRY_HEAD + i] | 0x20, y = eb[LE_WT_ENTRY_HEAD + i] | 0x20;
            if (x != y) return x < y;
        }
        return la < lb;
    };
    auto sift = [&](size_t root, size_t end) {
        for (;;) {
            size_t child = 2 * root + 1;
            if (child >= end) return;
            if (child + 1 < end && before(h[child], h[child + 1])) ++child;
            if (!before(h[root], h[child])) return;
            std::swap(h[root], h[child]);
            root = child;
        }
    };
    if (n < 2) return LE_DONE;
    for (size_t start = (n - 2) / 2 + 1; start-- > 0;)
        sift(start, n);
    for (size_t end = n - 1; end > 0; --end) {
        std::swap(h[0], h[end]);
        sift(0, end);
    }
    return LE_DONE;
}

int32_t le_side_text_write(const char* text, uint32_t* offset, int32_t* length,
                           uint16_t slot_index) {
    LeWordTable* table = TableOfSlot(slot_index);
    if (!table || table->side_file == LE_NO_FILE) return LE_UD_READ_FAILED;
    int32_t at = 0;
    if (le_file_seek(table->side_file, 0, 2) != LE_DONE ||
        le_file_tell(table->side_file, &at) != LE_DONE)
        return LE_UD_READ_FAILED;
    const auto n = static_cast<int32_t>(strnlen(text, LE_ANNEX_MAX));
    int32_t written = 0;
    if (n > 0 && le_file_write(table->side_file, n, text, &written) != LE_DONE) {
        le_file_close(table->side_file);
        table->side_file = LE_NO_FILE;
        return LE_UD_WRITE_FAILED;
    }
    *offset = static_cast<uint32_t>(at);
    *length = n;
    return LE_DONE;
}

int32_t le_side_text_read(char* buffer, int32_t length, int32_t offset, uint16_t slot_index) {
    if (!buffer) return LE_FAIL;
    if (offset == -1) return LE_DONE;
    LeUserDict* dict = le_user_slot(slot_index);
    if (!dict || length < 0) return LE_UD_READ_FAILED;
    const bool compiled = dict->kind == LE_UD_KIND_COMPILED;
    const int32_t file = compiled           ? dict->file
                         : dict->word_table ? dict->word_table->side_file
                                            : LE_NO_FILE;
    if (file == LE_NO_FILE) return LE_UD_READ_FAILED;
    const int64_t at = int64_t(offset) + (compiled ? dict->base_offset : 0);
    int32_t read = 0;
    if (at > INT32_MAX || le_file_seek(file, static_cast<int32_t>(at), 0) != LE_DONE ||
        le_file_read(file, length, buffer, &read) != LE_DONE || read != length) {
        if (!compiled) {
            le_file_close(file);
            dict->word_table->side_file = LE_NO_FILE;
        }
        return LE_UD_READ_FAILED;
    }
    buffer[length] = '\0';
    return LE_DONE;
}

void le_base255(uint16_t* number, uint8_t* high, uint8_t* low) {
    if (*high == 255 && *low == 255) return;
    if (*number != 0) {
        *high = static_cast<uint8_t>(*number / 255);
        *low = static_cast<uint8_t>(*number % 255);
    } else {
        *number = static_cast<uint16_t>(*high * 255 + *low);
    }
}

int32_t le_word_flush(uint16_t) {
    return LE_DONE;
}

void le_word_table_free(LeUserDict* dict) {
    LeWordTable* table = dict->word_table;
    if (!table) return;
    if (table->side_file != LE_NO_FILE) le_file_close(table->side_file);
    delete table;
    dict->word_table = nullptr;
}
