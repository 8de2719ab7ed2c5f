/*
 * Runs a dictionary's suggestion passes in table order for a word, and searches the main
 * dictionary by pattern or by a set of letters. For each pass le_suggest reads a row of the pass
 * table, adjusts it to the word and language, stores it with le_apply_pass and lets RunPass make
 * and scan the candidate keys. The place reached, the working word and the number of ranked
 * alternatives stay in work->suggest, so a caller that got 1 can call again with the same word to
 * go on. The pattern search and long anagram queries scan one range of blocks through ScanBetween
 * instead.
 */
#include "text/linguistics/engine/le_suggest.h"

#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_suggest_candidates.h"
#include "text/linguistics/engine/le_suggest_keys.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_word_list_scan.h"

#include <algorithm>
#include <cstring>

namespace {

// The language whose words may carry the negating prefix "ne".
constexpr uint8_t kLanguageNe = 1;
constexpr char kNe[] = "ne";
// Pattern characters.
constexpr char kAnyOne = '?';
constexpr char kAnyRun = '*';
// le_pattern_prepare drops characters of this value after normalization and closes the gaps they
// leave.
constexpr char kRemovedStar = 1;
constexpr int kPatternNormalized = 126;
// Anagram queries longer than this scan the blocks between their lowest and highest letter.
constexpr int kAnagramKeyed = 24;
// Pass value columns the driver adjusts.
constexpr int kColumnVowels = 4;
// le_apply_pass copies this column to sim_limits[3] and to key_limits[3], so adjusting it changes
// both sets of limits.
constexpr int kColumnSubstitutions = 6;
// Zero in this column bars the pass for words of three letters or fewer. The driver reads it
// itself; le_apply_pass does not store it.
constexpr int kColumnShortWords = 11;

bool PoolFull(const LeWork* work) {
    return work->alt_count >= work->alt_capacity;
}

// Generates the keys of the current pass and scans them; false when a scan failed. A hit in the
// known misspellings sets *answered.
bool RunPass(const char* word, int32_t length, const LeDict* dict, LeWork* work, int16_t kind,
             bool* answered) {
    switch (kind) {
    case LE_PASS_SWAP_DOUBLE:
        le_keys_swap_double(word, dict, work);
        break;
    case LE_PASS_SUBSTITUTE:
        le_keys_substitute(word, dict, work);
        break;
    case LE_PASS_MISSPELLINGS:
        // With user_dict_work set, the misspelling list is passed over and the row acts as an
        // accent pass. Otherwise the lookup needs no keys, so the function returns without a scan.
        if (!work->user_dict_work) {
            if (le_known_misspelling(word, dict, work) == LE_FOUND) *answered = true;
            return true;
        }
        [[fallthrough]];
    case LE_PASS_ACCENTS:
        if (dict->language != kLanguageNe && dict->language != LE_LANG_SECOND) {
            le_accent_variants(word, length, dict, work);
            // The accent pass scanned with hits of its own: the later passes need the query's.
            le_find_substitutions(word, length, dict, work);
        }
        // le_accent_variants scans its own keys, so le_scan_keys must not follow here.
        return true;
    case LE_PASS_VOWEL_START:
        le_keys_vowel_start(word, dict, work);
        break;
    case LE_PASS_SUBSTITUTE_PLAIN:
        le_keys_substitute_plain(word, dict, work);
        break;
    case LE_PASS_HEAD:
    case LE_PASS_SHORT_HEAD:
        le_keys_head(word, dict, work);
        break;
    default:
        return true;
    }
    // A scan that finds nothing is still a success; only LE_FAIL makes le_suggest give up.
    return le_scan_keys(work, dict, word, length) != LE_FAIL;
}

// Ranks only the alternatives added since the last call. Those ranked earlier keep their places in
// front, so results of an earlier pass stay ahead of later ones whatever their scores.
void RankFrom(const char* word, const LeDict* dict, LeWork* work) {
    LeSuggestWork& s = work->suggest;
    if (s.ranked < work->alt_count)
        le_rank_alternatives(word, s.ranked, work->alt_count - 1, dict, work);
    s.ranked = work->alt_count;
}

// The scan range of a key made of the lowest letter and `fill`, the highest and `top`.
void ScanBetween(const uint8_t low[LE_KEY_SIZE], const uint8_t high[LE_KEY_SIZE], const char* query,
                 int32_t length, const LeDict* dict, LeWork* work) {
    const int last = dict->key_len > 0 ? dict->key_len - 1 : 0;
    int16_t low_count = 0, high_count = 0;
    const int16_t first =
        le_find_block_range(reinterpret_cast<const char*>(low), 0, last, &low_count, dict);
    const int16_t high_first =
        le_find_block_range(reinterpret_cast<const char*>(high), 0, last, &high_count, dict);
    // If the high key's blocks end before the low key's first block, end falls back to first and
    // the count is zero, never negative.
    const int end = std::max<int>(high_first + high_count, first);
    work->suggest.key_cursor = nullptr;
    le_scan_guarded(query, length, first, static_cast<int16_t>(end - first), dict, work);
}

} // namespace

void le_suggest_attach(LeSession* session) {
    // The descriptor borrows these pointers. The session must outlive their use, and a table that
    // is resized or replaced needs another attach.
    LeDict* dict = session->dict;
    dict->letter_pairs = session->letter_pairs.data();
    dict->letter_pairs_size = static_cast<uint32_t>(session->letter_pairs.size());
    dict->subst_table = session->substitutions.data();
    dict->pass_table = session->pass_table.data();
    dict->misspellings = session->section_m.data();
    dict->misspellings_size = static_cast<uint32_t>(session->section_m.size());
}

int32_t le_suggest(const char* word, int32_t mode, const LeDict* dict, LeWork* work) {
    if (work->alt_count > work->alt_capacity) return 0;
    LeSuggestWork& s = work->suggest;
    // Longer words are cut to LE_MAX_WORD letters. The copy is made anew on each call, but the
    // substitution hits come from pass 0, so a resumed call has to bring the same word.
    const auto length = static_cast<int16_t>(strnlen(word, LE_MAX_WORD));
    std::memcpy(s.word, word, static_cast<size_t>(length));
    s.word[length] = '\0';
    s.word_len = length;
    const int16_t start_count = work->alt_count;
    // Set up once per search. A resumed call keeps last_pass, which an earlier call may have
    // lowered, and ranked.
    if (s.current_pass == LE_PASS_NOT_STARTED) {
        s.last_pass = dict->pass_count;
        s.returned_once = 0;
        s.ne_toggle = 0;
        s.ranked = work->alt_count;
    }
    const int passes = dict->pass_count;
    while (true) {
        const int next = s.current_pass == LE_PASS_NOT_STARTED ? 0 : s.current_pass + 1;
        if (next >= s.last_pass || next >= passes) break;
        s.key_count = 0;
        // Stored before the pass runs, so that a call returning from inside it resumes with the
        // following pass.
        s.current_pass = static_cast<uint8_t>(next);
        uint8_t values[LE_PASS_VALUES];
        le_pass_values(dict, next, values);
        if (next == 0) le_find_substitutions(s.word, s.word_len, dict, work);
        const int16_t pass_start = work->alt_count;
        do {
            if (dict->language == kLanguageNe) {
                if (s.ne_toggle) {
                    // The pass runs once more for the word with its prefix.
                    char with[LE_WORD_BUFFER + 2] = "ne";
                    std::memcpy(with + 2, s.word,
                                static_cast<size_t>(std::min<int>(s.word_len, LE_MAX_WORD - 2)));
                    std::memcpy(s.word, with, LE_WORD_BUFFER);
                    s.word[LE_MAX_WORD] = '\0';
                    s.word_len = static_cast<int16_t>(strnlen(s.word, LE_MAX_WORD));
                    s.ne_toggle = 0;
                } else if (s.word_len > 2 && std::strncmp(s.word, kNe, 2) == 0) {
                    // Moves the letters after the prefix together with the terminator: for a word
                    // of 5 letters, 4 bytes. The toggle then makes the loop run again, and that
                    // second turn puts the prefix back before the pass ends.
                    std::memmove(s.word, s.word + 2, static_cast<size_t>(s.word_len - 1));
                    s.word_len = static_cast<int16_t>(s.word_len - 2);
                    s.ne_toggle = 1;
                }
            }
            // A 2 is kept only for words of nine letters or more while the pool is empty. In pass
            // 14 a 1, including one just lowered from 2, becomes 0.
            if ((work->alt_count > 0 || s.word_len < 9) && values[kColumnVowels] == 2)
                values[kColumnVowels] = 1;
            if (next == 14 && values[kColumnVowels] == 1) values[kColumnVowels] = 0;
            const int16_t kind = values[1];
            // Outside English and French, a swap pass gets 3. Other kinds except the plain
            // substitution get 1 in rows below 12 and 2 in rows 12 and 13, but a zero stays zero.
            if (dict->language != LE_LANG_ENGLISH && dict->language != LE_LANG_FRENCH) {
                if (kind == LE_PASS_SWAP_DOUBLE)
                    values[kColumnSubstitutions] = 3;
                else if (kind != LE_PASS_SUBSTITUTE_PLAIN && values[kColumnSubstitutions] != 0 &&
                         next < 14)
                    values[kColumnSubstitutions] = next < 12 ? 1 : 2;
            }
            // Must follow the adjustments above, since the generators read the stored limits and
            // not this array.
            le_apply_pass(work, next, values);
            // Short-head passes run for words of 2 to 6 letters and plain substitutions for up to
            // 4. The length is that of the working word, so it may count without the prefix.
            const bool runs = !(kind == LE_PASS_SHORT_HEAD && (s.word_len < 2 || s.word_len > 6)) &&
                              !(kind == LE_PASS_SUBSTITUTE_PLAIN && s.word_len > 4) &&
                              (values[kColumnShortWords] != 0 || s.word_len > 3);
            if (runs) {
                bool answered = false;
                if (!RunPass(s.word, s.word_len, dict, work, kind, &answered)) return 0;
                if (answered) {
                    s.returned_once = 1;
                    return 1;
                }
            }
        } while (s.ne_toggle && dict->language == kLanguageNe);
        // LE_SUGGEST_ALL goes straight to the next pass while there is room, and its alternatives
        // are ranked together at the end.
        if (!(mode == LE_SUGGEST_ALL && !PoolFull(work))) {
            RankFrom(s.word, dict, work);
            if (PoolFull(work)) return 0;
            if ((mode == LE_SUGGEST_NORMAL || mode == LE_SUGGEST_STEPWISE) && start_count == 0 &&
                work->alt_count > 0 && !s.returned_once) {
                // The first hits of a search that began this call with an empty pool limit how far
                // it goes on: found in pass 2, passes up to 8 may run; found in pass 6, up to 10.
                const int last = next > 4 ? next + 4 : 8;
                s.last_pass = static_cast<uint8_t>(std::min(passes, last + 1));
            }
            // Normal mode stops once, at the first new alternatives; the next call then runs
            // through the remaining passes. The stepwise modes stop after each pass, with or
            // without hits.
            if (mode != LE_SUGGEST_ALL && !s.returned_once && work->alt_count > start_count) {
                s.returned_once = 1;
                return 1;
            }
            if (mode == LE_SUGGEST_STEPWISE || mode == LE_SUGGEST_STEPWISE_USER) return 1;
        }
        (void)pass_start;
        if (next + 1 >= passes) break;
    }
    RankFrom(s.word, dict, work);
    return 0;
}

// Both lengths are counted before normalization: "a*b?" gives a minimum of 3 and a maximum of
// LE_MAX_WORD, while "ab?" gives 3 for both. The pattern is rewritten in place. If no zero lies
// within limit, the terminator can land at pattern[limit], so the buffer needs limit + 1 bytes.
int32_t le_pattern_prepare(char* pattern, int16_t* min_len, int16_t* max_len, int32_t limit) {
    const int length = static_cast<int>(strnlen(pattern, static_cast<size_t>(limit)));
    int plain = 0;
    bool star = false;
    for (int i = 0; i < length; ++i) {
        if (pattern[i] == kAnyRun)
            star = true;
        else
            ++plain;
    }
    *min_len = static_cast<int16_t>(plain);
    *max_len = static_cast<int16_t>(star ? LE_MAX_WORD : plain);
    const int head = std::min(length, kPatternNormalized);
    le_normalize_wildcards(pattern, head);
    int out = 0;
    for (int i = 0; i < length; ++i)
        if (i >= head || pattern[i] != kRemovedStar) pattern[out++] = pattern[i];
    pattern[out] = '\0';
    return 1;
}

int32_t le_pattern_search(const char* pattern, int32_t length, const LeDict* dict, LeWork* work) {
    int plain = 0;
    for (int i = 0; i < length; ++i)
        plain += pattern[i] != kAnyRun;
    if (plain > dict->max_word_len) return LE_FAIL;
    work->scan_mode = LE_SCAN_PATTERN;
    uint8_t low[LE_KEY_SIZE], high[LE_KEY_SIZE];
    // Builds the lowest and the highest key the pattern can match. A '?' becomes 1 or 0xFF, the
    // first star within key_len makes the rest wild, and places past the pattern's end are spaces.
    // With a key_len of 4, "ab*" gives a, b, 1, 1 and a, b, 0xFF, 0xFF.
    for (int pass = 0; pass < 2; ++pass) {
        uint8_t* key = pass == 0 ? low : high;
        const uint8_t wild = pass == 0 ? 1 : 0xFF;
        bool filling = false;
        for (int i = 0; i < LE_KEY_SIZE; ++i) {
            if (i < dict->key_len && !filling && i < length && pattern[i] == kAnyRun)
                filling = true;
            if (filling)
                key[i] = wild;
            else if (i >= length)
                key[i] = ' ';
            else
                key[i] = pattern[i] == kAnyOne ? wild : static_cast<uint8_t>(pattern[i]);
        }
    }
    const int last = dict->key_len > 0 ? dict->key_len - 1 : 0;
    if (high[last] == 0xFF) high[last] = 0xFE;
    // Emptied before the scan, so that the count tested below speaks for this search alone.
    le_pool_reset(&work->alt_count, &work->alt_used, work->pool, work->offsets);
    ScanBetween(low, high, pattern, length, dict, work);
    return work->alt_count > 0 ? LE_FOUND : LE_NOT_FOUND;
}

int32_t le_anagram_search(const char* word, int32_t length, LeWork* work, const LeDict* dict) {
    LeSuggestWork& s = work->suggest;
    // Only a search whose shortest answer is longer than every word of the dictionary is in
    // vain: words of fewer letters than the query's may still be made of them.
    const int32_t shortest = s.min_len > 0 && s.min_len < length ? s.min_len : length;
    if (shortest > dict->max_word_len) return LE_FAIL;
    // Counts how often each byte occurs in the query, so that repeated letters are told apart from
    // single ones.
    std::memset(s.letter_counts, 0, sizeof s.letter_counts);
    uint8_t lowest = 0xFF, highest = 0;
    for (int i = 0; i < length; ++i) {
        const auto c = static_cast<uint8_t>(word[i]);
        ++s.letter_counts[c];
        lowest = std::min(lowest, c);
        highest = std::max(highest, c);
    }
    // An answer begins with one of the query's letters, so its first byte lies between the lowest
    // and the highest. With 'a' and 't' the range runs from the keys of 'a' to the last ones of
    // 't'.
    if (length > kAnagramKeyed) {
        const uint8_t low[LE_KEY_SIZE] = {lowest, 0, 0, 0};
        const uint8_t high[LE_KEY_SIZE] = {highest, 0xFF, 0xFF, 0xFF};
        ScanBetween(low, high, word, length, dict, work);
    } else {
        le_build_pair_keys(word, length, work, dict);
    }
    return work->alt_count > 0 ? LE_FOUND : LE_NOT_FOUND;
}
