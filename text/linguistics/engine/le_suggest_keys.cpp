/*
 * Turns a dictionary's letter-pair table into four-byte keys and scans the word blocks those keys
 * cover. TPairWalk decodes the table with a bounds check on each read, le_build_pair_keys keeps
 * the keys a word's letters can form, and le_scan_keys turns each stored key into a block range,
 * scans it and empties the list. The list and its cursor live in the work record, so a nearly full
 * list has to be scanned before more keys are added. The distance score and the wildcard rewriting
 * stand apart from this path.
 */
#include "text/linguistics/engine/le_suggest_keys.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_word_list_scan.h"

#include <cstdlib>
#include <cstring>

namespace {

// Marks an entry of three bytes, whose third and fourth letters follow directly instead of being
// looked up.
constexpr uint8_t kLiteralEntry = 255;
// A letter byte of 0 keeps what the previous entry of the same pair left in that place.
constexpr uint8_t kSameLetter = 0;
// Stands in for a dropped star, so the pattern keeps its length and no characters have to move.
constexpr uint8_t kRemovedStar = 1;
// The key scans store this many keys before they scan and empty the list.
constexpr int kKeysBeforeScan = LE_KEY_LIST_MAX - 1;

int CompareKey(const uint8_t* a, const uint8_t* b) {
    return std::memcmp(a, b, LE_KEY_SIZE);
}

} // namespace

TPairWalk::TPairWalk(const LeDict* dict)
    : fTable(dict->letter_pairs), fSize(dict->letter_pairs_size) {
    // A missing table, or one too short for its three header values, stays unusable and the walk
    // visits nothing.
    if (!fTable || fSize < 6) return;
    fA = le_be16(fTable);
    fB = le_be16(fTable + 2);
    fC = le_be16(fTable + 4);
    fUsable = fB > 1;
}

// Tests from the back, so only trailing spaces are padding: "abc " has length 3, and "ab d" has 4.
// The least answer is 1.
int TPairWalk::KeyLength(const uint8_t key[LE_KEY_SIZE]) {
    if (key[3] != ' ') return 4;
    if (key[2] != ' ') return 3;
    if (key[1] != ' ') return 2;
    return 1;
}

// Offsets are 64 bits wide and signed, so one that falls below zero through a small header value
// is refused instead of wrapping round.
bool TPairWalk::Byte(int64_t offset, uint8_t* out) const {
    if (offset < 0 || offset >= int64_t(fSize)) return false;
    *out = fTable[offset];
    return true;
}

// The pairs lie in four columns of fB bytes: first letters, second letters, high bytes and low
// bytes of the entry positions. With fA 7 and fB 3, pair 1 reads offsets 6, 9, 12 and 15. A pair
// ends where the next one starts.
bool TPairWalk::Pair(int k, uint8_t* first, uint8_t* second, int32_t* start, int32_t* end) const {
    // Stored positions count from one: high byte 1 and low byte 5 give 261, hence offset 260.
    auto bound = [&](int j, int32_t* value) {
        uint8_t high = 0, low = 0;
        if (!Byte(int64_t(fA) - 1 + 2 * fB + j, &high) || !Byte(int64_t(fA) - 1 + 3 * fB + j, &low))
            return false;
        *value = ((high << 8) | low) - 1;
        return true;
    };
    if (!Byte(int64_t(fA) - 2 + k, first) || !Byte(int64_t(fA) - 2 + fB + k, second)) return false;
    if (!bound(k - 1, start)) return false;
    // The last pair has no successor to bound it, so end keeps the caller's value and must not be
    // used.
    if (k < fB && !bound(k, end)) return false;
    return true;
}

// Changes the key in place, so entries build on each other: after "abcd", an entry with third
// letter 0 and fourth 'e' gives "abce". On failure neither the key nor the position has moved.
bool TPairWalk::Entry(int32_t* at, uint8_t key[LE_KEY_SIZE]) const {
    uint8_t x = 0, third = 0, fourth = 0;
    if (!Byte(*at, &x)) return false;
    if (x == kLiteralEntry) {
        if (!Byte(int64_t(*at) + 1, &third) || !Byte(int64_t(*at) + 2, &fourth)) return false;
        *at += 3;
    } else {
        // A one-byte entry is an index from 1 to 254 into two letter tables that lie 256 bytes
        // apart; 0 is no valid index.
        if (x == 0 || !Byte(int64_t(fC) - 2 + x, &third) || !Byte(int64_t(fC) + 254 + x, &fourth))
            return false;
        *at += 1;
    }
    if (third != kSameLetter) key[2] = third;
    if (fourth != kSameLetter) key[3] = fourth;
    return true;
}

// Neither sorts nor looks for duplicates; the keys keep the order in which they were added, and
// le_scan_keys relies on that order.
bool le_add_key(LeWork* work, const uint8_t key[LE_KEY_SIZE]) {
    LeSuggestWork& s = work->suggest;
    if (s.key_count >= LE_KEY_LIST_MAX) return false;
    std::memcpy(s.key_list + LE_KEY_SIZE * s.key_count, key, LE_KEY_SIZE);
    ++s.key_count;
    return true;
}

// Pads the prefix to the lowest and highest possible key and looks both up. For "ab" these are
// "ab" with two 0 bytes and "ab" with two 0xFF bytes. If the low one starts at block 10 and the
// high one at 12 with a count of 1, the result is 10 with count 3.
int16_t le_key_block_range(const uint8_t* key, int n, const LeDict* dict, int16_t* count) {
    char low[LE_KEY_SIZE], high[LE_KEY_SIZE];
    for (int i = 0; i < LE_KEY_SIZE; ++i) {
        low[i] = static_cast<char>(i < n ? key[i] : 0);
        high[i] = static_cast<char>(i < n ? key[i] : 0xFF);
    }
    const int last = dict->key_len > 0 ? dict->key_len - 1 : 0;
    int16_t low_count = 0, high_count = 0;
    const int16_t first = le_find_block_range(low, 0, last, &low_count, dict);
    const int16_t high_first = le_find_block_range(high, 0, last, &high_count, dict);
    const int end = high_first + high_count;
    *count = static_cast<int16_t>(end > first ? end - first : 0);
    return first;
}

int32_t le_build_pair_keys(const char* word, int32_t length, LeWork* work, const LeDict* dict) {
    uint16_t counts[256] = {};
    for (int32_t i = 0; i < length; ++i)
        ++counts[static_cast<uint8_t>(word[i])];
    work->suggest.key_count = 0;
    bool failed = false;
    TPairWalk(dict).Walk([&](uint8_t, uint8_t) { return LePairWalk::kGo; },
                         [&](const uint8_t* key, int) {
                             // Tests mere presence first, which rejects keys before the per-key
                             // count table has to be cleared.
                             if (!counts[key[0]] || !counts[key[1]]) return LePairWalk::kGo;
                             for (int i = 2; i < LE_KEY_SIZE; ++i)
                                 if (key[i] != ' ' && !counts[key[i]]) return LePairWalk::kGo;
                             // A key may use each letter no more often than the word has it.
                             uint16_t used[256] = {};
                             for (int i = 0; i < LE_KEY_SIZE && key[i] != ' '; ++i)
                                 if (++used[key[i]] > counts[key[i]]) return LePairWalk::kGo;
                             // Scanning one key early leaves a place for the zero key that
                             // le_scan_keys writes behind the last one.
                             if (work->suggest.key_count >= kKeysBeforeScan &&
                                 le_scan_keys(work, dict, word, length) != LE_FOUND) {
                                 failed = true;
                                 return LePairWalk::kStop;
                             }
                             le_add_key(work, key);
                             return LePairWalk::kGo;
                         });
    if (failed) return LE_FAIL;
    return le_scan_keys(work, dict, word, length);
}

// LE_FOUND means only that no scan failed, even with an empty list or no matching word; the pool
// count tells whether there are answers.
int32_t le_scan_keys(LeWork* work, const LeDict* dict, const char* word, int32_t length) {
    LeSuggestWork& s = work->suggest;
    uint8_t* list = s.key_list;
    const int n = s.key_count;
    std::memset(list + LE_KEY_SIZE * n, 0, LE_KEY_SIZE);
    s.key_cursor = list;
    int32_t answer = LE_FOUND;
    for (int i = 0; i < n; ++i) {
        const uint8_t* key = list + LE_KEY_SIZE * i;
        // Keys are expected in rising order: after "abcb", a later "abaa" is skipped, while a key
        // equal to the cursor is scanned again.
        if (CompareKey(key, s.key_cursor) < 0) continue;
        s.key_cursor = key;
        int16_t count = 0;
        const int16_t first = le_key_block_range(key, TPairWalk::KeyLength(key), dict, &count);
        if (le_scan_guarded(word, length, first, count, dict, work) == LE_FAIL) {
            answer = LE_FAIL;
            break;
        }
        // A full pool ends the scan without a failure, and the keys not yet reached are dropped
        // with the list.
        if (work->alt_count >= work->alt_capacity) break;
    }
    s.key_count = 0;
    s.key_cursor = nullptr;
    return answer;
}

// Lower is closer, and equal words go below zero: "cat" against itself scores -3. With a and u
// classed as vowels, "cat" and "cut" differ by two vowels of weight 2, so p is 4 and the score is
// 2 * 4 - 1 = 7.
int16_t le_word_distance(const uint32_t* classes, const char* a, const char* b) {
    auto count = [&](const char* text, int16_t counts[256]) {
        int n = 0;
        for (; text[n]; ++n) {
            uint8_t c = static_cast<uint8_t>(text[n]);
            // Only the letter counts skip the double; the length returned includes it, so "letter"
            // and "leter" still differ by one in length.
            if (text[n + 1] == text[n]) continue; // a doubled letter counts once
            if (classes[c] & LE_CC_UPPER) c = static_cast<uint8_t>(c + 32);
            ++counts[c];
        }
        return n;
    };
    int16_t ca[256] = {}, cb[256] = {};
    const int la = count(a, ca), lb = count(b, cb);
    int p = 0;
    for (int c = 0; c < 256; ++c)
        p += ((classes[c] & LE_CC_VOWEL) ? 2 : 3) * std::abs(ca[c] - cb[c]);
    int longest = 0;
    for (int i = 0; i < la; ++i) {
        for (int j = 0; j < lb; ++j) {
            int run = 0;
            while (i + run < la && j + run < lb && a[i + run] == b[j + run])
                ++run;
            if (run > longest) longest = run;
        }
    }
    // An empty word counts as a different ending, which also keeps the index from falling to -1.
    const bool last_differs = la == 0 || lb == 0 || a[la - 1] != b[lb - 1];
    return static_cast<int16_t>((last_differs ? 16 : 0) + 2 * p + 4 * std::abs(la - lb) - longest);
}

// Moves question marks outwards past stars and merges neighbouring stars, in place. "*?*a" first
// becomes "?**a", then '?', the removed mark, '*' and 'a'; from the right, "*a?*" becomes "*a*?".
// The answer is 1 in each case, and readers of the pattern must expect removed marks in it.
int32_t le_normalize_wildcards(char* pattern, int32_t length) {
    int lo = 0, hi = length;
    // Each round works from both ends of the part between the last stopping points inwards.
    for (int round = 0; round < LE_MAX_WORD * 2 && lo < hi; ++round) {
        int i = lo;
        for (; i < hi; ++i) {
            if (pattern[i] != '*') continue;
            if (i + 1 >= hi) break;
            if (pattern[i + 1] == '?') {
                pattern[i] = '?';
                pattern[i + 1] = '*';
            } else if (pattern[i + 1] == '*') {
                pattern[i] = static_cast<char>(kRemovedStar);
            } else {
                break;
            }
        }
        // The left side has run through the whole part, so nothing is left for the right side to
        // settle.
        if (i >= hi - 1) return 1;
        const int left_stop = i;
        int j = hi - 1;
        for (; j > left_stop; --j) {
            if (pattern[j] != '*') continue;
            if (pattern[j - 1] == '?') {
                pattern[j] = '?';
                pattern[j - 1] = '*';
            } else if (pattern[j - 1] == '*' && j - 1 > left_stop) {
                pattern[j] = static_cast<char>(kRemovedStar);
            } else {
                break;
            }
        }
        if (j <= left_stop + 1) return 1;
        // The stars at both stopping points are settled, so the next round takes only what lies
        // strictly between them.
        lo = left_stop + 1;
        hi = j;
    }
    return 1;
}
