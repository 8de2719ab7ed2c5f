// The hyphenator of the engine's own languages: a word is cut into prefix, core and suffix by the
// dictionary's prefix and suffix lists, the core is broken by the patterns, whole-word entries
// and the vowel rule, and the pieces' breaks are put together again, with the breaks of the
// spelling that the word takes when it is hyphenated. Also the probe of the dictionary's hashed
// word list.
#include "text/linguistics/engine/le_hyphenation.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int32_t kShortWord = 3;
constexpr int32_t kCachedCore = 10;
constexpr int kExceptionProbes = 51;
constexpr uint16_t kHashModulus = 32749;
constexpr uint16_t kHashLimit = 32748;

using TMask = uint64_t;

// Position 0 is the top bit of m[0] and position 32 the top bit of m[1]; a set bit is a break
// after that character.
TMask Load(const uint32_t m[2]) {
    return (TMask(m[0]) << 32) | m[1];
}
void Store(TMask v, uint32_t m[2]) {
    m[0] = static_cast<uint32_t>(v >> 32);
    m[1] = static_cast<uint32_t>(v);
}
TMask Bit(int32_t p) {
    return p >= 0 && p < 64 ? TMask(1) << (63 - p) : 0;
}
// A 16-bit pattern whose top bit stands for position p.
TMask Pattern16(uint16_t pattern, int32_t p) {
    // Pattern 0x4000 holds position 1, so with p = 5 it gives position 6. The guard keeps the
    // shift below 64, where it would be undefined.
    if (p < 0 || p >= 64) return 0;
    return (TMask(pattern) << 48) >> p;
}
TMask ShiftRight(TMask v, int32_t s) {
    return s >= 64 ? 0 : (s <= 0 ? v : v >> s);
}

bool IsVowel(const uint32_t* classes, char c) {
    return (le_class(classes, c) & LE_CC_VOWEL) != 0;
}
bool IsCapital(const uint32_t* classes, char c) {
    return (le_class(classes, c) & LE_CC_UPPER) != 0;
}
char Lower(const uint32_t* classes, char c) {
    return IsCapital(classes, c) ? static_cast<char>(c + 32) : c;
}

bool UsesPrefixes(uint8_t language) {
    return language == 3 || language == 5 || language == 9;
}
bool UsesSuffixes(uint8_t language) {
    return language == 3 || language == 5 || language == 8 || language == 9 || language == 12;
}
// None of these languages uses prefixes or suffixes, so where the joint rule applies the core is
// the whole word and joint_mask needs no shift.
bool UsesJoints(uint8_t language) {
    return language == 6 || language == 7 || language == 10 || language == 11 || language == 13;
}

// A hyphen or slash that the word holds as a break of its own.
bool OwnSeparator(const char* w, int32_t i) {
    // Reads the character after i, so i must not be past the end. In a run such as "a--b" only the
    // last separator counts: index 1 is refused, index 2 taken.
    const char c = w[i], next = w[i + 1];
    if (c == '-') return next != '/' && next != '-';
    if (c == '/') return next != '-' && next != '/';
    return false;
}

// Looks the group of key up and walks `text` from `from` on in the block's current mode.
void WalkGroup(const char* text, int32_t length, int32_t from, int32_t key_length, int32_t capital,
               LeHyphenator* block) {
    // Expects from to equal key_length, as the group's entries hold only what follows the key. A
    // text no longer than its key finds nothing, since the walk refuses an empty rest.
    if (length < key_length) return;
    const uint8_t key[3] = {static_cast<uint8_t>(text[0]), static_cast<uint8_t>(text[1]),
                            key_length == 3 ? static_cast<uint8_t>(text[2]) : uint8_t{0}};
    if (le_hyph_find_group(key, block))
        le_hyph_walk(text + from, length - from, capital, 0, nullptr, block);
}

int32_t Hyphenate(const char* word, LeHyphenator* block) {
    LeHyphTables* t = block->pattern_record;
    const uint8_t language = block->language;
    const uint32_t* classes = block->classes ? block->classes : le_char_table(0);
    // Step 3: the word as typed, and its work copy in small letters.
    char typed[LE_WORD_BUFFER + 1] = {};
    char lower[LE_WORD_BUFFER + 1] = {};
    const auto length0 = static_cast<int32_t>(strnlen(word, LE_WORD_BUFFER + 1));
    std::memcpy(typed, word, static_cast<size_t>(length0));
    block->case_class = le_case_mask(typed, 0, length0 - 1, block->case_mask, classes);
    // Step 4.
    for (int32_t i = 0; i < length0; ++i) {
        if (i + 1 < length0 && OwnSeparator(typed, i)) le_mask_set(block->hyphens_at, i);
        // A word with a period or colon gets no breaks at all, so hyphens noted before the mark
        // was reached are dropped again.
        if (typed[i] == '.' || typed[i] == ':') {
            block->word_flags |= LE_HY_WF_PERIOD;
            block->hyphens_at[0] = block->hyphens_at[1] = 0;
            return LE_DONE;
        }
        lower[i] = Lower(classes, typed[i]);
    }
    int32_t n = length0;
    // Step 5.
    if (language == 16 && t->hyph_byte == 'i' && n >= 2 && typed[n - 2] == '\'' &&
        (typed[n - 1] == 's' || typed[n - 1] == 'S')) {
        n -= 2;
        typed[n] = lower[n] = '\0';
        if (n < kShortWord) return LE_DONE;
    }
    // Step 6: the prefix list.
    int32_t prefix_end = 0;
    uint16_t prefix_pattern = 0;
    if (UsesPrefixes(language)) {
        block->command = LE_HY_MODE_PREFIX;
        t->affix_mask = 0;
        t->data_acc = 0;
        // -1 stands for no match, as 0 is a real one: the prefix is then just the key. The
        // three-character key is tried second, so its match replaces that of the two-character
        // key.
        t->match_len = -1;
        WalkGroup(lower, n, 2, 2, 0, block);
        if (t->match_len != -1) {
            prefix_end = t->match_len + 2;
            prefix_pattern = t->affix_mask;
        }
        t->match_len = -1;
        WalkGroup(lower, n, 3, 3, 0, block);
        if (t->match_len != -1) {
            prefix_end = t->match_len + 3;
            prefix_pattern = t->affix_mask;
        }
    }
    // Step 7: the suffix list, walked over the reversed word.
    int32_t suffix_start = n;
    bool suffix = false;
    uint16_t suffix_pattern = 0;
    if (UsesSuffixes(language)) {
        block->command = LE_HY_MODE_SUFFIX;
        char reversed[LE_WORD_BUFFER + 1] = {};
        // Reversing turns the suffix search into the same walk from the front. With n = 10, a key
        // of 2 and match_len 1 the suffix has 3 characters and starts at 7.
        for (int32_t i = 0; i < n; ++i)
            reversed[i] = lower[n - 1 - i];
        const bool last_capital = n >= 1 && IsCapital(classes, typed[n - 1]);
        for (const int32_t key_length : {2, 3}) {
            t->affix_mask = 0;
            t->data_acc = 0;
            t->match_len = -1;
            WalkGroup(reversed, n, key_length, key_length, 0, block);
            if (t->match_len == -1) continue;
            const int32_t suffix_length = t->match_len + key_length;
            const int32_t start = n - suffix_length;
            // A suffix may not overlap the prefix. This keeps core_length from going negative; it
            // can still be 0.
            if (start < prefix_end) continue;
            const char before = start >= 1 ? lower[start - 1] : '\0';
            bool take = true;
            const int32_t shortest = key_length == 2 ? 3 : 4;
            if (language == 8 && n >= shortest && (before == 'b' || before == 'g' || last_capital))
                take = false;
            if (language == 9 && n >= shortest && (before == 's' || last_capital)) take = false;
            // The answer 1 means that the word is not in the hashed list; a listed word keeps its
            // ending in the core.
            if (take && (language == 8 || language == 9))
                take = le_hyph_exception(key_length == 2 ? typed : lower, block) == 1;
            if (!take) continue;
            suffix = true;
            suffix_start = start;
            suffix_pattern = t->affix_mask;
        }
    }
    // Step 8: the core.
    const int32_t core_length = suffix_start - prefix_end;
    char core[LE_WORD_BUFFER + 1] = {};
    std::memcpy(core, lower + prefix_end, static_cast<size_t>(core_length));
    if (t->hyph_byte == 'i' && (block->hyphens_at[0] | block->hyphens_at[1]) != 0) {
        std::memcpy(block->breaks, block->hyphens_at, sizeof block->breaks);
        std::memcpy(block->spelling_breaks, block->hyphens_at, sizeof block->breaks);
        block->word_flags |= LE_HY_WF_OWN_HYPHENS;
        return LE_DONE;
    }
    if (block->word_flags & LE_HY_WF_NO_BREAKS) return LE_DONE;
    // Step 9: the core between its word-edge marks.
    const int32_t pad = std::max(t->window / 2 - 1, 0);
    if (core_length + 3 * pad >= LE_MAX_WORD) return LE_FAIL;
    char padded[LE_WORD_BUFFER + 1] = {};
    std::memset(padded, ' ', static_cast<size_t>(core_length + 2 * pad));
    std::memcpy(padded + pad, core, static_cast<size_t>(core_length));
    const bool first_capital = IsCapital(classes, typed[prefix_end]);
    auto joint_rule = [&] {
        return UsesJoints(language) && block->changed == 0 && block->hyphens_at[0] == 0 &&
               (language != 6 || first_capital);
    };
    // Where the word's own breaks go in: the suffix break and pattern (step 12).
    auto add_suffix = [&](TMask* m) {
        if (!suffix) return;
        const char first = typed[suffix_start];
        const char second = suffix_start + 1 < n ? lower[suffix_start + 1] : '\0';
        bool at_start = true;
        if (language == 5 && (IsVowel(classes, second) || second == 'y')) at_start = false;
        if (language == 3 && first == '\'') at_start = false;
        if (first == '-') at_start = false;
        // The break before the suffix sits on the character ahead of it. With suffix_start 7 and
        // pattern 0x4000 the marks fall on positions 6 and 8.
        if (at_start) *m |= Bit(suffix_start - 1);
        *m |= Pattern16(suffix_pattern, suffix_start);
    };
    TMask m = 0;
    // So short a core is not broken itself; only the prefix and suffix lists contribute.
    if (core_length < kShortWord) {
        // Step 10.
        m = Pattern16(prefix_pattern, 0);
        if (suffix) {
            add_suffix(&m);
            if (t->left_min > 1 || ((language == 3 || language == 9) && prefix_end == 0))
                m &= ~Bit(0);
        }
        Store(m, block->breaks);
        block->spelling_breaks[0] = block->breaks[0];
        return LE_DONE;
    }
    // Step 11: the core's breaks.
    bool cached = false;
    // A hit fills breaks[0] with the joint break already in it, so the joint state of an earlier
    // word is cleared to keep it from being added below. Decisions are stored before the vowel
    // rule, which therefore runs on hits too.
    if (core_length > kCachedCore && le_hyph_cache(core, core_length, LE_HY_CACHE_LOOKUP, block)) {
        t->joint_found = 0;
        t->joint_mask = 0;
        t->data_acc = 0;
        cached = true;
    }
    if (!cached) {
        t->toggle_found = 0;
        t->spelling_found = 0;
        le_hyph_apply_patterns(padded, core_length, block);
        // The context walks may have raised these flags; from here on they must speak for
        // whole-word entries only.
        t->toggle_found = 0;
        t->spelling_found = 0;
        // Whole words and first parts.
        t->joint_found = 0;
        t->data_acc = 0;
        block->command = LE_HY_MODE_WORDS;
        int32_t k = 3;
        const int32_t capital = first_capital ? 1 : 0;
        WalkGroup(core, core_length, 2, 2, capital, block);
        if (t->joint_found) k = 2;
        t->joint_found = 0;
        WalkGroup(core, core_length, 3, 3, capital, block);
        if (t->toggle_found) {
            k = 3;
            t->joint_found = 0;
        } else if (t->joint_found) {
            k = 3;
        }
        // The walk places joint_mask for a three-character key. With a two-character key and 3
        // more letters it gives position 5, while the first part ends at 4, so the mask moves one
        // place up.
        if (k == 2) {
            t->joint_found = 1;
            t->joint_mask <<= 1;
        }
        if (joint_rule()) {
            // rest is where the second part starts. If that part is not in the hashed list, the
            // joint break is set and the breaks directly beside it are cleared; otherwise
            // joint_mask is emptied so that the step after the vowel rule cannot bring it back.
            const int32_t rest = std::min<int32_t>(t->joint_len + k, core_length);
            if (t->joint_found && rest >= 0 && le_hyph_exception(core + rest, block) == 1) {
                block->breaks[0] &= ~((t->joint_mask << 1) | (t->joint_mask >> 1));
                block->breaks[0] |= t->joint_mask;
            } else {
                t->joint_mask = 0;
            }
        }
        // The entry flips breaks rather than replacing them: breaks 0x50000000 with mask
        // 0x30000000 become 0x60000000, so positions 1 and 3 turn into 1 and 2.
        if (t->toggle_found) block->breaks[0] ^= t->toggle_mask;
        if (core_length > kCachedCore) le_hyph_cache(core, core_length, LE_HY_CACHE_STORE, block);
    }
    if (language != 1 && !t->toggle_found) {
        le_hyph_vowel_rule(core, core_length, block);
        // The vowel rule may have removed the joint break, so it is set again.
        if (joint_rule()) block->breaks[0] |= t->joint_mask;
    }
    // Step 12: back to the word's own positions.
    m = ShiftRight(Load(block->breaks), prefix_end) | Pattern16(prefix_pattern, 0);
    if (prefix_end == 0 && (language == 3 || language == 9)) m &= ~Bit(0);
    add_suffix(&m);
    Store(m, block->breaks);
    // Step 13: the breaks of the spelling.
    TMask sm = Load(block->spelling_breaks);
    if (block->changed == 0 && t->spelling_found == 0) {
        sm = m;
        if (IsVowel(classes, lower[prefix_end])) sm &= ~Bit(0);
        if (n >= 1 && IsVowel(classes, lower[n - 1])) sm &= ~Bit(n - 1);
        // Of two breaks around a single vowel only the second stays: with breaks at 3 and 4 and a
        // vowel at 4, position 3 is cleared.
        for (int32_t i = 1; i + 1 < n; ++i)
            if ((sm & Bit(i)) && (sm & Bit(i + 1)) && IsVowel(classes, lower[i + 1])) sm &= ~Bit(i);
    }
    // Step 14: the word's own hyphens and slashes.
    for (int32_t i = 0; i + 1 < n; ++i) {
        if (!OwnSeparator(typed, i)) continue;
        bool take = !suffix;
        if (suffix && language != 5)
            take = i >= suffix_start || (language == 3 && i < suffix_start - 1);
        if (suffix && language == 5) take = !IsVowel(classes, lower[i + 1]) && lower[i + 1] != 'y';
        if (take) {
            m |= Bit(i);
            sm |= Bit(i);
        }
    }
    // Step 15.
    if (language == 5 && prefix_end == 2) {
        m &= ~Bit(2);
        sm &= ~Bit(2);
    }
    Store(m, block->breaks);
    Store(sm, block->spelling_breaks);
    // Step 16.
    if (language == 16 && m != sm) {
        block->changed = 1;
        if (block->spelling[0] == '\0') std::memcpy(block->spelling, typed, sizeof block->spelling);
    }
    // Step 17.
    le_restore_capitals(block->spelling, LE_MAX_WORD, block->case_class, block->case_mask,
                        LE_CASE_LOWER, classes);
    return LE_DONE;
}

} // namespace

// Clears the earlier outcome, then runs the step that command names; an unknown command fails.
// Hyphenating leaves a walk mode in command, so a caller must set it again before each call.
// le_hyph_try_context re-enters here with the same block.
int32_t le_hyphenate(const char* word, LeHyphenator* block) {
    if (!block) return LE_FAIL;
    block->errors = 0;
    block->word_flags = 0;
    block->load_state = 0;
    int32_t result = LE_FAIL;
    switch (block->command) {
    case LE_HY_OPEN:
        result = le_hyph_open_tables(block);
        break;
    case LE_HY_CLOSE:
        result = le_hyph_release_tables(block);
        break;
    case LE_HY_HYPHENATE: {
        std::memset(block->breaks, 0, sizeof block->breaks);
        std::memset(block->spelling_breaks, 0, sizeof block->spelling_breaks);
        std::memset(block->hyphens_at, 0, sizeof block->hyphens_at);
        std::memset(block->spelling, 0, sizeof block->spelling);
        block->changed = 0;
        const auto length = word ? static_cast<int32_t>(strnlen(word, LE_WORD_BUFFER + 1)) : 0;
        if (!block->pattern_record) {
            block->errors |= LE_HY_ERR_NO_TABLES;
        } else if (length < kShortWord) {
            result = LE_DONE;
        } else if (length >= LE_WORD_BUFFER) {
            block->errors |= LE_HY_ERR_LONG_WORD;
        } else {
            // These flags live in the tables and outlast a word, and a cached core skips the place
            // where they are otherwise cleared.
            block->pattern_record->spelling_found = 0;
            block->pattern_record->toggle_found = 0;
            result = Hyphenate(word, block);
        }
        break;
    }
    default:
        break;
    }
    block->result = result;
    return result;
}

int32_t le_hyph_exception(const char* word, const LeHyphenator* block) {
    const LeHyphTables* t = block ? block->pattern_record : nullptr;
    if (!word || word[0] == '\'') return 0;
    const auto n = static_cast<int32_t>(strnlen(word, LE_WORD_BUFFER));
    const uint32_t* classes = block && block->classes ? block->classes : le_char_table(0);
    if (n < 2 || IsCapital(classes, word[n - 1])) return 0;
    // Without a usable list no word is listed, so suffixes and joints are not held back by it.
    if (!t || t->extra_size == 0 || t->extra_table.size() < t->extra_size) return 1;
    const uint32_t mask = t->extra_size - 1u;
    uint16_t h = static_cast<uint8_t>(word[0]);
    uint32_t x = h;
    for (int32_t i = 1; i < n; ++i) {
        const auto c = static_cast<uint8_t>(word[i]);
        // Computes (h * 256 + c) modulo 32749 without a division by it: 32768 leaves 19, so each
        // 128 in h adds 19. With h = 200 and c = 97 this gives 19 + 18432 + 97 = 18548, which is
        // 51297 - 32749. One subtraction is enough, as v stays below twice the modulus.
        uint32_t v = (h / 128u) * 19u + (((static_cast<uint32_t>(h) * 256u) & 0x7FFFu) | c);
        v &= 0xFFFF;
        if (v > kHashLimit) v -= kHashModulus;
        h = static_cast<uint16_t>(v);
        x ^= h;
    }
    x &= mask;
    if (x == 0) return 0;
    const uint32_t k = h & 0x7Fu;
    // May wrap around, which unsigned arithmetic allows: the first addition of 2k brings it back
    // to 3 + k. For k = 5 the steps are 8, 18, 28 and so on.
    uint32_t d = 3u - k;
    const auto low = static_cast<uint8_t>(h & 0xFF);
    for (int probe = 0; probe <= kExceptionProbes; ++probe) {
        // A slot holds just the low byte of a word's hash, and a zero byte ends the search. The
        // mask keeps x within the table, whose size was checked above.
        const uint8_t at = t->extra_table[x];
        if (at == low) return 0;
        if (at == 0) return 1;
        d += 2u * k;
        x = (x + d) & mask;
    }
    return 1;
}

LeHyphenator* le_hyphenator_of(const LeSession* session) {
    return session ? static_cast<LeHyphenator*>(session->hyphenator) : nullptr;
}

int32_t le_open_hyphenator(LeRequest* request, LeSession* session) {
    auto* block = new (std::nothrow) LeHyphenator;
    if (!block) {
        request->state |= LE_ST_NO_MEMORY;
        return LE_FAIL;
    }
    block->command = LE_HY_OPEN;
    block->language = request->language;
    std::memcpy(block->folder, request->hyph_folder, sizeof block->folder);
    block->folder[sizeof block->folder - 1] = '\0';
    std::memcpy(block->name, request->hyph_name, sizeof block->name);
    block->name[sizeof block->name - 1] = '\0';
    if (le_hyphenate("", block) != LE_DONE) {
        request->state |= LE_ST_HYPH_OPEN_FAILED;
        // Deleting the block alone is enough, because a failed open leaves pattern_record null.
        delete block;
        request->use_hyph_dict = 0;
        return LE_DONE;
    }
    session->hyphenator = block;
    request->state |= LE_ST_HYPH_IN_USE;
    return LE_DONE;
}

void le_close_hyphenator(LeSession* session) {
    LeHyphenator* block = le_hyphenator_of(session);
    if (!block) return;
    // The block holds its tables by a plain pointer, so deleting it first would lose them.
    le_hyph_release_tables(block);
    delete block;
    session->hyphenator = nullptr;
}
