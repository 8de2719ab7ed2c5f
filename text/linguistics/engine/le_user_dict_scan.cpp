#include "text/linguistics/engine/le_user_dict_scan.h"

#include "text/linguistics/engine/le_files.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_user_dict.h"
#include "text/linguistics/engine/le_word_compare.h"
#include "text/linguistics/engine/le_word_list_scan.h"
#include "text/linguistics/engine/le_word_table.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kNewCharsTaken = 128;
constexpr int kSortPrefix = 4;
constexpr uint8_t kPlainTextBelow = 17;  // kind 5: a text starting below this is empty
constexpr uint8_t kPlainFlagsBelow = 16; // kind 7: characters are 16 or more
constexpr uint8_t kFlagExtraByte = 0x01;
constexpr uint8_t kFlagCaseMask = 0x02;
constexpr uint8_t kFlagBreakMask = 0x04;
constexpr uint8_t kFlagAnnex = 0x08;
constexpr uint8_t kFlagExcluded = 0x10;
constexpr uint8_t kFlagKey = 0x20;

struct TRecord {
    char word[LE_WORD_BUFFER] = {};
    int length = 0;
    uint8_t case_class = 0;
    uint8_t flags = 0;
    uint32_t case_mask[2] = {0, 0};
    uint32_t break_mask[2] = {0, 0};
    uint32_t annex_offset = 0;
    uint16_t annex_len = 0;
    uint8_t key[LE_UD_KEY_BYTES] = {};
};

// Reads block b into the work record's buffer unless it is there already.
bool ReadBlock(LeUserDict* dict, LeWork* work, int b) {
    if (work->current_block == b) return true;
    const LeDict& d = dict->dict;
    const uint64_t at = uint64_t(d.block_base) + uint64_t(b) * d.block_size;
    int32_t read = 0;
    if (at > INT32_MAX || work->block_buffer.size() < d.block_size ||
        le_file_seek(dict->file, static_cast<int32_t>(at), 0) != LE_DONE ||
        le_file_read(dict->file, d.block_size, work->block_buffer.data(), &read) != LE_DONE ||
        read != d.block_size) {
        // Nothing valid is left in the buffer.
        work->current_block = -1;
        return false;
    }
    work->current_block = b;
    return true;
}

// Decodes the block in the work record's buffer into the image's decode buffer; answers the
// number of bytes decoded.
int Decode(LeUserDict* dict, const LeWork* work) {
    LeCompiledImage* image = dict->image;
    const uint8_t* block = work->block_buffer.data();
    const uint32_t size = dict->dict.block_size;
    uint32_t n = le_be16(block);
    if (n > image->decode_buffer.size()) n = static_cast<uint32_t>(image->decode_buffer.size());
    const uint32_t bits = size * 8;
    uint32_t bit = 16;
    uint8_t* out = image->decode_buffer.data();
    const LeCodeNode* tree = image->tree.data();
    uint32_t decoded = 0;
    while (decoded < n) {
        uint32_t node = image->tree_root;
        while (node > LE_CODE_LEAVES - 1) { // inner nodes lie above the leaves, children below
            if (bit >= bits) return static_cast<int>(decoded);
            const bool one = (block[bit / 8] >> (7 - bit % 8)) & 1;
            ++bit;
            const uint32_t next = one ? tree[node].second_child : tree[node].first_child;
            if (next >= node) return static_cast<int>(decoded);
            node = next;
        }
        if (node == LE_CODE_LEAVES - 1) break; // the end-of-block symbol
        out[decoded++] = static_cast<uint8_t>(node);
    }
    return static_cast<int>(decoded);
}

// Parses the record at *pos of the decoded bytes, continuing the previous word. false when the
// record does not end inside the decoded bytes.
bool NextRecord(const uint8_t* d, int n, int* pos, bool plain, int key_len, char* previous,
                int* previous_len, TRecord* r) {
    int p = *pos;
    if (p >= n) return false;
    const uint8_t head = d[p++];
    r->case_class = head >> 6;
    const int drop = head & 0x3F;
    char chars[kNewCharsTaken + 1];
    int count = 0;
    bool empty = false;
    if (!plain) {
        if (p >= n) return false;
        empty = d[p] < kPlainTextBelow;
        while (p < n && d[p] != 0) {
            if (count < kNewCharsTaken) chars[count++] = static_cast<char>(d[p]);
            ++p;
        }
        if (p >= n) return false;
        ++p; // the 0 byte
    } else {
        if (p >= n) return false;
        empty = d[p] <= kPlainFlagsBelow;
        while (p < n && d[p] >= kPlainFlagsBelow) {
            if (count < kNewCharsTaken) chars[count++] = static_cast<char>(d[p]);
            ++p;
        }
    }
    if (p >= n) return false;
    r->flags = d[p++];
    const uint8_t f = plain ? (r->flags & 0x0F) : r->flags;
    r->flags = f;
    auto need = [&](int bytes) { return p + bytes <= n; };
    r->case_mask[0] = r->case_mask[1] = 0;
    r->break_mask[0] = r->break_mask[1] = 0;
    r->annex_offset = 0;
    r->annex_len = 0;
    std::memset(r->key, 0, sizeof r->key);
    if (f & kFlagCaseMask) {
        if (!need(8)) return false;
        r->case_mask[0] = le_be32(d + p);
        r->case_mask[1] = le_be32(d + p + 4);
        p += 8;
    }
    if (f & kFlagBreakMask) {
        if (!need(8)) return false;
        r->break_mask[0] = le_be32(d + p);
        r->break_mask[1] = le_be32(d + p + 4);
        p += 8;
    }
    if (f & kFlagAnnex) {
        if (!need(6)) return false;
        r->annex_offset = le_be32(d + p);
        r->annex_len = le_be16(d + p + 4);
        p += 6;
    }
    if (!plain && (f & kFlagKey)) {
        if (!need(key_len)) return false;
        std::memcpy(r->key, d + p, static_cast<size_t>(key_len));
        p += key_len;
    }
    if (f & kFlagExtraByte) {
        if (!need(1)) return false;
        ++p;
    }
    *pos = p;
    // The word: the previous one without its last characters, then the new ones.
    int keep = *previous_len > drop ? *previous_len - drop : 0;
    std::memcpy(r->word, previous, static_cast<size_t>(keep));
    int length = keep;
    if (!empty) {
        for (int i = 0; i < count && length < LE_MAX_WORD; ++i)
            r->word[length++] = chars[i];
    }
    r->word[length] = '\0';
    r->length = length;
    if (!empty) {
        std::memcpy(previous, r->word, static_cast<size_t>(length) + 1);
        *previous_len = length;
    }
    return true;
}

uint8_t Fold(uint8_t c) {
    return c < 128 ? static_cast<uint8_t>(c | 0x20) : c;
}

// Case-insensitive equality, the hyphen character passed over wherever it stands.
bool SameWord(const char* a, int la, const char* b, int lb, char hyphen) {
    int i = 0, j = 0;
    for (;;) {
        while (i < la && a[i] == hyphen)
            ++i;
        while (j < lb && b[j] == hyphen)
            ++j;
        if (i >= la || j >= lb) return i >= la && j >= lb;
        if (Fold(static_cast<uint8_t>(a[i])) != Fold(static_cast<uint8_t>(b[j]))) return false;
        ++i;
        ++j;
    }
}

void Deliver(const LeUserDict* dict, const TRecord& r, bool plain, LeAltCandidate* c) {
    std::memset(c->word, 0, sizeof c->word);
    std::memcpy(c->word, r.word, static_cast<size_t>(r.length));
    c->dict_no = dict->slot_index;
    c->exclude_a = dict->exclude_a;
    c->exclude_b = dict->exclude_b;
    c->excluded = !plain && (r.flags & kFlagExcluded) ? 1 : 0;
    c->case_class = r.case_class;
    c->language = dict->language;
    c->match_code = dict->match_code;
    c->level = dict->level;
    c->case_mask.w[0] = r.case_mask[0];
    c->case_mask.w[1] = r.case_mask[1];
    c->break_mask.w[0] = r.break_mask[0];
    c->break_mask.w[1] = r.break_mask[1];
    c->annex_offset = r.annex_offset;
    c->annex_len = r.annex_len;
    std::memset(c->key, 0, sizeof c->key);
    if (!plain) std::memcpy(c->key, r.key, dict->entry_key_len);
}

int32_t Scan(const char* query, int32_t query_len, int16_t first, int16_t count, LeUserDict* dict,
             LeWork* work, bool plain) {
    LeCompiledImage* image = dict->image;
    LeAltList* list = work->alt_list;
    if (!image || !list) return LE_NOT_FOUND;
    const bool walking = work->scan_mode == LE_SCAN_EXACT && image->walk_mode == 1;
    if (!walking && query_len <= 0) return LE_NOT_FOUND;
    if (work->scan_mode != LE_SCAN_EXACT) {
        // The pattern, anagram and similarity searches come with the suggestion searches.
        return LE_NOT_FOUND;
    }
    const int capacity = list->capacity < LE_POOL_MAX ? list->capacity : LE_POOL_MAX;
    const int key_len = dict->entry_key_len <= LE_UD_KEY_BYTES ? dict->entry_key_len : 0;
    const char hyphen = static_cast<char>(dict->hyphen_char);
    const int last = first + (count > 0 ? count : 0);
    for (int b = first; b <= last; ++b) {
        if (b < 0 || b >= dict->dict.block_count) return LE_NOT_FOUND;
        if (!ReadBlock(dict, work, b)) return LE_NOT_FOUND;
        const int n = Decode(dict, work);
        const uint8_t* d = image->decode_buffer.data();
        char previous[LE_WORD_BUFFER] = {};
        int previous_len = 0;
        int pos = 0;
        int index = 0;
        TRecord r;
        while (NextRecord(d, n, &pos, plain, key_len, previous, &previous_len, &r)) {
            const int at = index++;
            if (walking) {
                if (at < image->walk_skip) continue;
                ++image->walk_skip;
            } else {
                const int prefix = std::min(query_len, std::min(r.length, kSortPrefix));
                // Words are sorted: the rest of the dictionary lies beyond the query.
                if (std::memcmp(r.word, query, static_cast<size_t>(prefix)) > 0)
                    return list->found > 0 ? LE_FOUND : LE_NOT_FOUND;
                const bool flagged = !plain && (r.flags & kFlagExcluded);
                if (r.length != query_len || r.word[0] != query[0] ||
                    (flagged && list->filter == 2))
                    continue;
                if (!SameWord(r.word, r.length, query, query_len, hyphen)) continue;
            }
            if (list->found < 0 || list->found >= capacity || !list->candidates[list->found])
                return LE_UD_LIST_FULL;
            Deliver(dict, r, plain, list->candidates[list->found]);
            ++list->found;
            if (list->found >= capacity) return LE_UD_LIST_FULL;
        }
        image->walk_skip = 0;
    }
    return list->found > 0 ? LE_FOUND : LE_NOT_FOUND;
}

} // namespace

int32_t le_scan_word_table(const char* query, int32_t query_len, LeUserDict* dict, LeWork* work) {
    LeAltList* list = work ? work->alt_list : nullptr;
    if (!dict || !dict->word_table || !list || query_len <= 0) return LE_DONE;
    const int16_t mode = work->scan_mode;
    // The similarity matches over the word table come with the suggestion searches.
    if (mode != LE_SCAN_PATTERN && mode != LE_SCAN_ANAGRAM) return LE_DONE;
    // A pattern's length bounds: its letters and "?" count, a "*" lets it grow to any length.
    int shortest = 0;
    bool open = false;
    for (int i = 0; i < query_len; ++i) {
        if (query[i] == '*')
            open = true;
        else
            ++shortest;
    }
    const int longest = open ? LE_MAX_WORD : shortest;
    const int capacity = list->capacity < LE_POOL_MAX ? list->capacity : LE_POOL_MAX;
    bool added = false;
    const uint16_t places = le_word_places(dict);
    for (uint16_t at = 0; at < places; ++at) {
        if (list->found < 0 || list->found >= capacity || !list->candidates[list->found])
            return LE_UD_LIST_FULL;
        LeAltCandidate* c = list->candidates[list->found];
        int32_t stored = 0;
        if (le_word_candidate_at(dict, at, c, &stored) != LE_DONE) continue;
        const auto n = static_cast<int32_t>(strnlen(c->word, LE_MAX_WORD));
        bool fits = false;
        if (mode == LE_SCAN_PATTERN)
            fits = stored >= shortest && stored <= longest &&
                   le_wildcard_match(c->word, n, query, query_len) != 0;
        else
            fits = stored >= work->suggest.min_len && stored <= query_len &&
                   le_letter_counts_fit(c->word, n, work->suggest.letter_counts) != 0;
        if (!fits || (c->excluded && list->filter == 2)) continue;
        added = true;
        if (++list->found >= capacity) return LE_UD_LIST_FULL;
    }
    return added ? LE_UD_CANDIDATES : LE_DONE;
}

int32_t le_scan_compiled(const char* query, int32_t query_len, int16_t first, int16_t count,
                         LeUserDict* dict, LeWork* work) {
    return Scan(query, query_len, first, count, dict, work, false);
}

int32_t le_scan_compiled_plain(const char* query, int32_t query_len, int16_t first, int16_t count,
                               LeUserDict* dict, LeWork* work) {
    return Scan(query, query_len, first, count, dict, work, true);
}

int32_t le_lookup_compiled(const char* query, int32_t query_len, LeUserDict* dict) {
    if (!dict || !dict->image) return LE_NOT_FOUND;
    if (query_len > dict->dict.max_word_len) return LE_UD_NOTHING_FOUND;
    LeWork* work = &dict->work;
    work->chosen_flags = 0;
    work->result_count = 0;
    dict->image->walk_mode = 0;
    work->scan_mode = LE_SCAN_EXACT;
    if (query_len <= 0) return LE_NOT_FOUND;
    int16_t count = 0;
    const int16_t first = le_find_block_range(query, 0, query_len - 1, &count, &dict->dict);
    if (dict->kind == LE_UD_KIND_COMPILED_PLAIN)
        return le_scan_compiled_plain(query, query_len, first, count, dict, work);
    return le_scan_compiled(query, query_len, first, count, dict, work);
}

int32_t le_walk_compiled(LeUserDict* dict) {
    if (!dict || !dict->image) return LE_FAIL;
    LeCompiledImage* image = dict->image;
    LeWork* work = &dict->work;
    if (image->walk_block >= dict->dict.block_count) return LE_FAIL;
    work->chosen_flags = 0;
    work->result_count = 0;
    work->scan_mode = LE_SCAN_EXACT;
    image->walk_mode = 1;
    const bool plain = dict->kind == LE_UD_KIND_COMPILED_PLAIN;
    int32_t answer = LE_NOT_FOUND;
    while (image->walk_block < dict->dict.block_count) {
        const auto block = static_cast<int16_t>(image->walk_block);
        answer = Scan("", 0, block, 0, dict, work, plain);
        if (answer == LE_UD_LIST_FULL) {
            image->walk_mode = 0;
            return LE_DONE;
        }
        image->walk_skip = 0;
        ++image->walk_block;
    }
    image->walk_mode = 0;
    return answer;
}
