/*
 * Reads the compressed word list block by block and either looks one form up exactly or filters
 * the words as possible alternatives. A block search picks where to start; the scan loads a block,
 * has its codes expanded to bytes and rebuilds each word from the beginning of the one before.
 * Exact matches go into the work record's result arrays, while other modes test each word and hand
 * it to le_accept_candidate. The early ends and the key cursor rely on ascending word order. The
 * work record keeps the loaded block and the cursor between calls.
 */
#include "text/linguistics/engine/le_word_list_scan.h"
#include "text/linguistics/engine/le_verification.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_dictionary_tables.h"
#include "text/linguistics/engine/le_entry_info.h"
#include "text/linguistics/engine/le_files.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_word_compare.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kKeySize = 4;
// Pairs nest no deeper than this, and one code expands to no more bytes than this: a
// dictionary beyond either is unreadable.
constexpr int kPairDepth = 64;
constexpr int kExpansionLimit = 4096;
// The longest word a block may hold; its base for the next word is capped at 63.
constexpr int kLongestWord = 255;
// A head byte gives the number of characters to drop in six bits, so it cannot count back from
// more than 63.
constexpr int kBaseCap = 63;

// Decodes the byte stream of one block: codes of code_width bits, leaves and pairs expanded.
class TBlockStream {
public:
    // Only the first limit bytes of the block are read as codes, so that the entry points behind
    // them are not taken for text.
    TBlockStream(const LeDict* dict, const uint8_t* block, uint32_t limit)
        : fDict(dict), fBlock(block), fLimit(limit) {}

    // Starts reading at the code with the given 0-based number, skipping `skip` bytes of it.
    bool StartAt(uint32_t code_number, uint32_t skip) {
        // All codes have the same width, so the place of a code is a product. An entry point can
        // fall inside the text of a code; skip drops the bytes before it.
        fBit = code_number * fDict->code_width;
        fDepth = 0;
        fPending = 0;
        fPendingAt = 0;
        fEnded = false;
        for (uint32_t i = 0; i < skip; ++i) {
            uint8_t b = 0;
            if (!Next(&b)) return false;
        }
        return true;
    }

    // The next byte; false at the end of the block's words or on a damaged block.
    bool Next(uint8_t* byte) {
        // This is a loop because a code can expand to no bytes at all.
        while (fPendingAt >= fPending) {
            if (fEnded || !Refill()) return false;
        }
        *byte = fBuffer[fPendingAt++];
        return true;
    }

    bool Damaged() const { return fDamaged; }

private:
    bool ReadCode(uint32_t* code) {
        const uint32_t width = fDict->code_width;
        // The sum rounds up to whole bytes: the second code of 9 bits ends at bit 18, and (9 + 9 +
        // 7) / 8 asks for 3 bytes.
        if ((fBit + width + 7) / 8 > fLimit) return false;
        uint32_t value = 0;
        for (uint32_t i = 0; i < width; ++i, ++fBit)
            value = (value << 1) | ((fBlock[fBit / 8] >> (7 - fBit % 8)) & 1);
        *code = value;
        return true;
    }

    // Expands the next code of the stream into fBuffer.
    bool Refill() {
        uint32_t code = 0;
        // Code 0 here is the regular end of the words; inside an expansion it is damage.
        if (!ReadCode(&code) || code == 0) {
            fEnded = true;
            return false;
        }
        fPending = 0;
        fPendingAt = 0;
        uint32_t stack[kPairDepth];
        int depth = 0;
        stack[depth++] = code;
        int steps = 0;
        while (depth > 0) {
            const uint32_t c = stack[--depth];
            // The step limit also stops a pair that leads back to itself.
            if (++steps > kExpansionLimit || c == 0) return Damage();
            const auto last_leaf =
                static_cast<uint32_t>(fDict->last_leaf < 0 ? 0 : fDict->last_leaf);
            if (2 * c + 1 >= fDict->code_table_size || c >= fDict->length_table_size)
                return Damage();
            const uint8_t* entry = fDict->code_table + 2 * c;
            if (c <= last_leaf) {
                const uint32_t offset = entry[0] + 256u * entry[1];
                const uint32_t length = fDict->length_table[c];
                if (offset + length > fDict->fragment_pool_size ||
                    fPending + length > sizeof fBuffer)
                    return Damage();
                if (length > 0)
                    std::memcpy(fBuffer + fPending, fDict->fragment_pool + offset, length);
                fPending += length;
            } else {
                // Three bytes hold two codes of 12 bits: entry[1] = 0x12, entry[0] = 0x34 and a
                // length byte of 0x56 give left 0x123 and right 0x456. The left one is pushed
                // last, so it is expanded first and the text comes out in order.
                const uint32_t v = entry[1] * 65536u + entry[0] * 256u + fDict->length_table[c];
                if (depth + 2 > kPairDepth) return Damage();
                stack[depth++] = v & 0xFFF; // the right code waits
                stack[depth++] = v >> 12;
            }
        }
        return true;
    }

    bool Damage() {
        fDamaged = true;
        fEnded = true;
        return false;
    }

    const LeDict* fDict;
    const uint8_t* fBlock;
    uint32_t fLimit;
    uint32_t fBit = 0;
    uint8_t fBuffer[kExpansionLimit];
    uint32_t fPending = 0;
    uint32_t fPendingAt = 0;
    int fDepth = 0;
    bool fEnded = false;
    bool fDamaged = false;
};

// One entry-point group of a block.
struct TEntryPoint {
    // A 1 means that no byte is skipped; a 0 makes the exact look-up leave the block.
    uint8_t skip_plus_one;
    uint32_t code_number; // 1-based; 0 ends the list
    uint8_t prefix_base;
};

// What a word of a non-exact scan leads to.
enum class TAction { kPassed, kAccepted, kEndFound, kEndFailed };

// Anagram queries shorter than this are scanned key by key.
constexpr int kAnagramKeyed = 25;
constexpr uint8_t kKindNeverOffered = 18;
// Written over the zero that ended the key list once the words have passed its last key.
constexpr uint8_t kKeyListDone = 255;
// Pass kinds whose words the scan filters by their last letters or tests for transpositions.
constexpr int16_t kKindHead = 2;
constexpr int16_t kKindShortHead = 7;
constexpr int16_t kKindPlainSubstitute = 8;

int CompareWords(const uint8_t* a, int a_len, const char* query, int q_len) {
    const int n = a_len < q_len ? a_len : q_len;
    for (int i = 0; i < n; ++i) {
        // Both sides are unsigned because the list is ordered by byte value; a signed char would
        // put bytes from 128 on before the plain letters.
        const int d = int(a[i]) - int(static_cast<unsigned char>(query[i]));
        if (d != 0) return d;
    }
    if (a_len == q_len) return 0;
    // A beginning sorts before the longer word: "car" against "cart" gives -116.
    return a_len < q_len ? -int(static_cast<unsigned char>(query[a_len])) : int(a[q_len]);
}

// Reads a block into the work record's buffer unless it holds it already.
bool LoadBlock(int16_t block, const LeDict* dict, LeWork* work) {
    if (work->current_block == block) return true;
    // The number is forgotten before the read, so that a failed or short read does not leave it
    // standing for changed bytes.
    work->current_block = -1;
    if (work->block_buffer.size() != dict->block_size || dict->block_size == 0) return false;
    // Worked out in 64 bits, since the seek takes only 32 and a place beyond them must be refused,
    // not wrapped.
    const uint64_t offset = dict->block_base + uint64_t(block) * dict->block_size;
    if (offset > INT32_MAX || le_file_seek(dict->file, static_cast<int32_t>(offset), 0) != LE_DONE)
        return false;
    int32_t read = 0;
    if (le_file_read(dict->file, dict->block_size, work->block_buffer.data(), &read) != LE_DONE ||
        read != dict->block_size)
        return false;
    work->current_block = block;
    return true;
}

bool CarriesEntryPoints(const LeDict* dict) {
    if (dict->format_version == 6) return true;
    if (dict->format_version < 6) return false;
    return (dict->format_flags & 0x01) != 0;
}

void RecordEntry(const LeDict* dict, LeWork* work, const uint32_t mask[2],
                 const uint8_t* attributes, int16_t attr_no_plus_one, uint8_t dialect_flags,
                 uint8_t extra_position) {
    if (work->result_count >= LE_MAX_ENTRIES) return;
    const int i = work->result_count;
    work->result_case_class[i] = attributes ? static_cast<uint8_t>(attributes[2] >> 5) : 0;
    work->result_case_mask[i].w[0] = mask[0];
    work->result_case_mask[i].w[1] = mask[1];
    work->result_flags[i] = dialect_flags;
    work->result_attr_no[i] = attr_no_plus_one;
    work->result_info[i] = 0;
    work->result_variant[i] = 0;
    le_record_entry_info(extra_position, dict->language, i, attributes, dict, work);
    ++work->result_count;
}

bool UsesKeyCursor(const LeWork* work, int32_t length) {
    const int16_t mode = work->scan_mode;
    return work->suggest.key_cursor &&
           (mode >= LE_SCAN_SUGGEST || (mode == LE_SCAN_ANAGRAM && length < kAnagramKeyed));
}

// Whether the entry is ever offered as an alternative in the session's dialect.
bool Offered(const uint8_t* a, uint8_t language, uint16_t dialect) {
    if (!a) return true;
    if ((a[1] & 0x01) || (a[2] & 0x1F) == kKindNeverOffered || (a[4] & 0x80)) return false;
    if (language == LE_LANG_GERMAN && (a[5] & 0x01) && (a[2] >> 5) == 0) return false;
    // The low three bits of byte 0 name dialects in which the word is held back: binary 100
    // against a dialect of 110 shares a bit, so the word is not offered.
    return (a[0] & 0x07 & dialect) == 0;
}

int CompareKey(const uint8_t* a, const uint8_t* b) {
    return std::memcmp(a, b, kKeySize);
}

// The modes other than the exact look-up, word by word.
struct TScanState {
    const LeDict* dict;
    LeWork* work;
    const char* query;
    int32_t length;

    // The first four characters of a word, padded with spaces.
    static void KeyOf(const uint8_t* w, int len, uint8_t key[kKeySize]) {
        for (int i = 0; i < kKeySize; ++i)
            key[i] = i < len ? w[i] : ' ';
    }

    // Called with the block after the one in question: if the current key sorts above that block's
    // key, no word before it can carry the current key. Equal keys do not count, as such words may
    // already begin in the block before. The last block has no successor, so it is not skipped.
    bool KeyBeyondBlock(int block) const {
        if (block >= dict->block_count || dict->block_index_size < uint32_t(block + 1) * kKeySize)
            return false;
        const uint8_t* cursor = work->suggest.key_cursor;
        return cursor[0] != 0 && CompareKey(cursor, dict->block_index + kKeySize * block) > 0;
    }

    bool Matches(const uint8_t* w, int len, const uint8_t* a) const {
        const char* word = reinterpret_cast<const char*>(w);
        const LeSuggestWork& s = work->suggest;
        switch (work->scan_mode) {
        case LE_SCAN_PATTERN:
            return le_wildcard_match(word, len, query, length) != 0;
        case LE_SCAN_ANAGRAM:
            return le_letter_counts_fit(word, len, s.letter_counts) != 0;
        default:
            break;
        }
        const uint8_t* key = s.key_cursor;
        if (key) {
            for (int i = 1; i < kKeySize; ++i)
                if (key[i] != ' ' && (i >= len || key[i] != w[i])) return false;
        }
        if (a && (a[2] >> 5) == LE_CASE_CAPITALS && work->query_case_class == LE_CASE_LOWER)
            return false;
        const auto* q = reinterpret_cast<const uint8_t*>(query);
        auto last_agree = [&](int n) {
            for (int i = 1; i <= n; ++i)
                if (len < i || length < i || w[len - i] != q[length - i]) return false;
            return true;
        };
        auto similar = [&] {
            return le_similar(dict, work, word, len, query, length, s.sim_limits[0],
                              s.sim_limits[1], s.sim_limits[2], s.sim_limits[3], s.len_window);
        };
        // The checks of the last letters come first because they are cheap and spare the recursive
        // search.
        switch (s.pass_kind) {
        case kKindHead:
            return (s.fixed_head != 0 || last_agree(1)) && similar();
        case kKindShortHead:
            if (length > 6 && last_agree(3)) return similar();
            if (s.fixed_head < 2 && !last_agree(s.fixed_head == 0 ? 2 : 1)) return false;
            return similar();
        case kKindPlainSubstitute:
            return le_transposition_fit(0, dict, work, word, len, query, length);
        default:
            return similar();
        }
    }

    // Tells what one decoded word means for the scan. The length, dialect and key tests run before
    // the recursive comparison, which is the last filter in front of the gate.
    TAction Offer(const uint8_t* w, int len, int kept, const uint8_t* a, int16_t attr_no_plus_one,
                  const uint32_t mask[2], int block, uint8_t extra_position) {
        // No alternative is longer than a word may be.
        if (len > LE_MAX_WORD) return TAction::kPassed;
        if (!le_dialect_fits(a, dict->language, work->dialect)) return TAction::kPassed;
        const int16_t mode = work->scan_mode;
        LeSuggestWork& s = work->suggest;
        if (mode == LE_SCAN_ANAGRAM && (len < s.min_len || len > length)) return TAction::kPassed;
        if (mode >= LE_SCAN_SUGGEST && std::abs(len - length) > s.len_window)
            return TAction::kPassed;
        if (UsesKeyCursor(work, length)) {
            uint8_t key[kKeySize];
            KeyOf(w, len, key);
            if (s.key_cursor[0] == 0) return TAction::kEndFound;
            // Only a word that keeps fewer than four characters can bring a new key. The cursor
            // moves forward only, so the key list must be in ascending order.
            if (kept < kKeySize) {
                while (CompareKey(s.key_cursor, key) < 0) {
                    s.key_cursor += kKeySize;
                    if (s.key_cursor[0] == 0) {
                        work->suggest.key_list[s.key_cursor - s.key_list] = kKeyListDone;
                        return TAction::kEndFound;
                    }
                    // The next key lies beyond the first key of the following block, so the scan
                    // ends here with the cursor already on it.
                    if (KeyBeyondBlock(block + 1)) return TAction::kEndFound;
                }
            }
            if (CompareKey(key, s.key_cursor) < 0) return TAction::kPassed;
        }
        if (!Offered(a, dict->language, work->dialect)) return TAction::kPassed;
        if (!Matches(w, len, a)) return TAction::kPassed;
        std::memcpy(s.candidate, w, static_cast<size_t>(len));
        s.candidate[len] = '\0';
        const uint8_t entry_class = a ? static_cast<uint8_t>(a[2] >> 5) : 0;
        // The candidate's entry must stand alone at index 0 when the gate is asked; a refusal sets
        // the count back to 0.
        work->result_count = 0;
        RecordEntry(dict, work, mask, a, attr_no_plus_one, le_dialect_flags(a, dict->language),
                    extra_position);
        const int32_t accepted =
            le_accept_candidate(dict, work, s.candidate, len, entry_class, mask);
        if (accepted == LE_FAIL) return TAction::kEndFailed;
        if (accepted != LE_FOUND) {
            work->result_count = 0;
            return TAction::kPassed;
        }
        work->result_count = 1;
        if (work->alt_count >= work->alt_capacity || work->alt_used + len >= work->alt_pool_size)
            return TAction::kEndFound;
        return TAction::kAccepted;
    }
};

} // namespace

uint8_t le_dialect_flags(const uint8_t* attributes, uint8_t language) {
    // No attributes means no restriction: every dialect bit is set.
    if (!attributes) return 0xFF;
    if (language != LE_LANG_ENGLISH) return static_cast<uint8_t>((attributes[0] & 0xFE) << 3);
    uint8_t flags = 0;
    const int group = (attributes[6] >> 3) & 0x07;
    const int restrict = attributes[0] >> 3;
    switch (group) {
    case 1:
        flags = 0x80;
        break;
    case 2:
    case 3:
        // Group 3 with restriction 1 keeps 0x90 and gains 0x20, giving 0xB0; group 2 without a
        // restriction gives 0x60.
        flags = group == 3 ? 0x90 : 0;
        if (restrict != 1) flags |= 0x40;
        if (restrict != 2) flags |= 0x20;
        break;
    case 4:
        flags = 0x10;
        break;
    default:
        break;
    }
    return flags;
}

namespace {

uint8_t EnglishKindBits(const uint8_t* attributes) {
    // The word cache keeps the same table for the flags it records, so a change here is needed
    // there too.
    switch (attributes[2] & 0x1F) {
    case 2:
    case 6:
    case 9:
        return 0x08;
    case 12:
        return 0x04;
    case 13:
        return 0x02;
    case 19:
        return 0x01;
    default:
        return 0;
    }
}

} // namespace

bool le_dialect_fits(const uint8_t* attributes, uint8_t language, uint16_t dialect) {
    if (!attributes) return true;
    const uint8_t low = static_cast<uint8_t>(dialect & 0xFF);
    if (language != LE_LANG_ENGLISH) return (le_dialect_flags(attributes, language) & low) != 0;
    if ((le_dialect_flags(attributes, language) & low) == 0) return false;
    // An English entry must share a dialect bit and, if its kind has one, a kind bit: flags 0x80
    // with kind 12 fit a dialect of 0x84 but not one of 0x80.
    const uint8_t kinds = EnglishKindBits(attributes);
    return kinds == 0 || (kinds & low) != 0;
}

// Answers the first block to scan and, in count, how many follow it. With block keys aaaa, care,
// care and dogs, the key care is hit at block 2, stepping back ends at block 0, and count becomes
// 2, so blocks 0 to 2 are scanned.
int16_t le_find_block_range(const char* word, int first, int last, int16_t* count,
                            const LeDict* dict) {
    *count = 0;
    if (dict->block_count <= 0 || !dict->block_index) return 0;
    const int key_len = dict->key_len;
    char key[kKeySize];
    std::memset(key, ' ', sizeof key);
    for (int i = 0; i < key_len && first + i <= last; ++i)
        key[i] = word[first + i];
    const int blocks = dict->block_count;
    if (dict->block_index_size < uint32_t(blocks) * kKeySize) return 0;
    auto key_of = [&](int b) {
        return reinterpret_cast<const char*>(dict->block_index + kKeySize * b);
    };
    auto compare = [&](int b) { return std::memcmp(key, key_of(b), static_cast<size_t>(key_len)); };
    int low = 0;
    int high = blocks;
    int result = -1;
    // Without a hit, low ends as the last block whose key sorts below the sought one, or as 0, and
    // no further block is counted.
    while (high - low > 1) {
        const int probe = (low + high) / 2;
        const int c = compare(probe);
        if (c == 0) {
            result = probe;
            break;
        }
        if (c < 0)
            high = probe;
        else
            low = probe;
    }
    if (result < 0) result = low;
    // Words with this key may already begin at the end of the block before the first equal one.
    while (result > 0 && compare(result) == 0)
        --result;
    int n = 0;
    while (result + n + 1 < blocks && compare(result + n + 1) == 0)
        ++n;
    *count = static_cast<int16_t>(n);
    return static_cast<int16_t>(result);
}

int32_t le_scan_guarded(const char* word, int32_t length, int16_t first, int16_t count,
                        const LeDict* dict, LeWork* work) {
    // An empty word passes in one mode only. Work on a user dictionary is an error here, told
    // apart from a mere miss by LE_FAIL.
    if (work->scan_mode != LE_SCAN_EMPTY_WORD && length <= 0) return LE_NOT_FOUND;
    if (work->user_dict_work) return LE_FAIL;
    return le_scan_word_list(word, length, first, count, dict, work);
}

int32_t le_scan_word_list(const char* word, int32_t length, int16_t first, int16_t count,
                          const LeDict* dict, LeWork* work) {
    const int16_t mode = work->scan_mode;
    if (mode != LE_SCAN_EXACT && mode != LE_SCAN_PATTERN && mode != LE_SCAN_ANAGRAM &&
        mode < LE_SCAN_SUGGEST)
        return LE_NOT_FOUND;
    if (dict->code_width < 9 || dict->code_width > 12 || first < 0) return LE_NOT_FOUND;
    if (length < 0 || length > LE_MAX_WORD) return LE_NOT_FOUND;
    // The suggestion scans decode every word of their blocks: an entry point skips words that
    // share fewer letters with the query, and a candidate may share none beyond the key.
    const bool entry_points = CarriesEntryPoints(dict) && mode == LE_SCAN_EXACT;
    const bool keyed = UsesKeyCursor(work, length);
    TScanState state{dict, work, word, length};
    bool found = false;
    // The count leaves out the first block, so the upper bound is included.
    for (int block = first; block <= first + count && block < dict->block_count; ++block) {
        // Every word of this block sorts below the current key: on to the next block.
        if (keyed && state.KeyBeyondBlock(block + 1)) continue;
        if (!LoadBlock(static_cast<int16_t>(block), dict, work))
            return found ? LE_FOUND : LE_NOT_FOUND;
        const uint8_t* data = work->block_buffer.data();
        const uint32_t size = dict->block_size;
        uint32_t limit = size;
        uint8_t t = 0;
        int group = 0;
        int compare_limit = 0;
        uint32_t groups = 0;
        if (entry_points) {
            t = data[size - 1];
            // The groups lie backwards in front of the last byte; the list ends at a zero A.
            while (3 * (groups + 1) + 1 <= size && data[size - 2 - 3 * groups] != 0)
                ++groups;
            // The ending group takes three bytes like the others: with a block of 512 bytes, two
            // groups and the end, the codes have 512 - 1 - 9 = 502 bytes.
            const bool terminated = 3 * (groups + 1) + 1 <= size;
            limit = size - 1 - 3 * (groups + (terminated ? 1 : 0));
            compare_limit =
                t < 5 ? (length + 1 < 4 ? length + 1 : 4) : (length + 1 < 5 ? length + 1 : 5);
        }
        auto entry_at = [&](int g) {
            TEntryPoint e{};
            if (uint32_t(g) >= groups || 3u * (g + 1) + 1 > size) return e;
            const uint32_t top = size - 2 - 3u * g;
            e.skip_plus_one = data[top];
            // The number has ten bits: bytes 0x2C and 0x0D give 0x2C + (1 << 8) = 300, and the
            // upper six bits of 0x0D give a prefix base of 3.
            e.code_number = data[top - 1] | (uint32_t(data[top - 2] & 0x03) << 8);
            e.prefix_base = static_cast<uint8_t>(data[top - 2] >> 2);
            return e;
        };
        TBlockStream stream(dict, data, limit);
        stream.StartAt(0, 0);
        uint8_t current[kLongestWord + 1];
        int current_len = 0;
        int base = 0;
        bool previous_caps = false;
        uint32_t mask[2] = {0, 0};
        bool passed = false;
        // A word is stored as a head byte, its new letters, a byte below 8 as their end, and two
        // bytes with the attribute number and a position. Running out of codes ends the block, not
        // the scan.
        for (;;) {
            uint8_t head = 0;
            if (!stream.Next(&head)) break;
            const int drop = head & 0x3F;
            // The kept characters must be there: a damaged block ends the scan.
            if (drop > base || base - drop > current_len) return found ? LE_FOUND : LE_NOT_FOUND;
            // After "walking" with base 7, a drop of 3 keeps "walk", and the letters that follow
            // complete the new word.
            const int kept = base - drop;
            const bool caps = (head & 0x40) != 0;
            if (!previous_caps) {
                mask[0] = mask[1] = 0;
            } else {
                // Only the bits of the kept prefix stay.
                for (int p = kept; p < 64; ++p)
                    mask[p / 32] &= ~(0x80000000u >> (p % 32));
            }
            if (head & 0x80)
                mask[0] |= 0x80000000u;
            else
                mask[0] &= ~0x80000000u;
            current_len = kept;
            uint8_t b = 0;
            bool ok = true;
            for (;;) {
                if (!stream.Next(&b)) {
                    ok = false;
                    break;
                }
                if (b < 8) break;
                if (current_len >= kLongestWord) {
                    ok = false;
                    break;
                }
                // Stored capitals become small letters for the comparison, and the mask remembers
                // where they stood. The class test must see the stored byte, before 32 is added.
                if (caps && (le_class(dict->char_classes, static_cast<char>(b)) & LE_CC_UPPER)) {
                    b = static_cast<uint8_t>(b + 32);
                    le_mask_set(mask, current_len);
                }
                current[current_len++] = b;
            }
            uint8_t k = 0, l = 0;
            if (!ok || !stream.Next(&k) || !stream.Next(&l)) break;
            // With k = 0x0A and l = 5 this is 2 * 256 + 5 - 1 = 516, and the upper bits of k leave
            // 1 as the position. Two zeros give -1, no attributes.
            const int attr_no = (k & 7) * 256 + l - 1;
            const uint8_t* attributes = nullptr;
            if (attr_no >= 0) {
                if (uint32_t(attr_no + 1) * LE_ATTR_ENTRY > dict->attr_table_size)
                    return found ? LE_FOUND : LE_NOT_FOUND; // damaged block
                attributes = dict->attr_table + LE_ATTR_ENTRY * attr_no;
            }
            previous_caps = caps;
            // A word of 70 letters leaves a base of 63, so a drop of 3 keeps 60.
            base = current_len < kBaseCap ? current_len : kBaseCap;
            if (mode != LE_SCAN_EXACT) {
                const TAction action =
                    state.Offer(current, current_len, kept, attributes,
                                static_cast<int16_t>(attr_no + 1), mask, block,
                                static_cast<uint8_t>(k >> 3));
                if (action == TAction::kAccepted) found = true;
                // This end also covers a key list that ran out, so LE_FOUND does not prove that
                // the call accepted a word.
                if (action == TAction::kEndFound) return LE_FOUND;
                if (action == TAction::kEndFailed) return LE_NOT_FOUND;
                continue;
            }
            const int difference = CompareWords(current, current_len, word, length);
            // Each word keeping fewer than T characters owns the next group, whether the jump is
            // taken or not, so group must be counted up here in either case.
            if (entry_points && kept < t) {
                const TEntryPoint e = entry_at(group++);
                int compared = 0;
                while (compared < current_len && compared < length &&
                       current[compared] == static_cast<uint8_t>(word[compared]))
                    ++compared;
                // Every word up to the entry point shares the first T characters of this one: the
                // jump is taken only when the query shares fewer, so it cannot pass the query.
                if (difference < 0 && compared <= compare_limit && compared < t) {
                    if (e.skip_plus_one == 0 || e.code_number == 0) break; // on to the next block
                    if (!stream.StartAt(e.code_number - 1, e.skip_plus_one - 1u)) break;
                    // The word there was packed against the words jumped over, so its base comes
                    // from the entry point.
                    base = e.prefix_base;
                    continue;
                }
            }
            // The first word above the query ends the scan, later blocks included.
            if (difference > 0) {
                passed = true;
                break;
            }
            // A match does not end the scan: the same spelling can follow with other attributes.
            if (difference != 0) continue;
            if (!le_dialect_fits(attributes, dict->language, work->dialect)) continue;
            RecordEntry(dict, work, mask, attributes, static_cast<int16_t>(attr_no + 1),
                        le_dialect_flags(attributes, dict->language), static_cast<uint8_t>(k >> 3));
            found = true;
        }
        if (passed) break;
    }
    return found ? LE_FOUND : LE_NOT_FOUND;
}
