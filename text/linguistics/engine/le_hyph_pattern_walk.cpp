// The walk over the pattern tables of a hyphenation dictionary: the group index, the compressed
// entries of a group read token by token, the candidate breaks of a core with their context
// sequences, changed spellings, the decision cache and the vowel rule. Malformed pattern data
// ends a walk quietly; nothing here reads outside the tables.
#include "text/linguistics/engine/le_hyphenation.h"

#include "text/linguistics/engine/le_char_classes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kDropBits = 0x3F;
constexpr uint8_t kCapitalFlag = 0x80;
constexpr char kEdge = ' ';
constexpr int32_t kWalkDone = 0;
constexpr int32_t kWalkRespelled = 2;

// How many data bytes follow the kind byte. The walk reads them for unmatched entries too, so a
// wrong count here would make it take data for the next entry's header.
int DataBytesOf(uint8_t kind) {
    switch (kind) {
    case LE_HY_KIND_BREAK:
    case LE_HY_KIND_NO_BREAK:
    case LE_HY_KIND_BREAK_2:
    case LE_HY_KIND_JOINT:
        return 0;
    case LE_HY_KIND_PREFIX:
    case LE_HY_KIND_SUFFIX:
        return 2;
    default:
        return 4;
    }
}

// Where a kind-4 or kind-5 entry replaces the core: characters s up to (not including) u.
void StretchOf(int32_t letters_before_divider, int32_t position, int32_t* s, int32_t* u) {
    // The sizes follow the order of a three-character key: it covers position - 1 to position + 1,
    // and the e further characters alternate, a left one first. With e = 5 and position 6 the key
    // covers 5 to 7 and the rest are 4, 8, 3, 9 and 2, so s = 2 and u = 10. s is negative when the
    // stretch takes in the edge before the core.
    const int32_t e = letters_before_divider;
    *s = position - (e + 1) / 2 - 1;
    *u = position + e / 2 + 2;
}

// The core's first s characters, the replacement, then the core from u on (at most 63).
void BuildSpelling(const char* core, int32_t n, int32_t s, int32_t u, const char* replacement,
                   char* out) {
    // Both ends are clamped, so a stretch reaching over the core's edges only removes what is
    // there. Core "abcdef" with s = 2, u = 4 and "xyz" gives "abxyzef". out must hold LE_MAX_WORD
    // characters, the closing zero byte among them.
    std::string text(core, static_cast<size_t>(std::clamp(s, 0, n)));
    text += replacement;
    if (std::min(u, n) < n) text.append(core + std::max(0, std::min(u, n)), core + n);
    if (text.size() > static_cast<size_t>(LE_MAX_WORD - 1)) text.resize(LE_MAX_WORD - 1);
    std::memcpy(out, text.c_str(), text.size() + 1);
}

uint32_t ShiftRight(uint32_t v, int32_t s) {
    return s >= 32 ? 0 : (s <= 0 ? v : v >> s);
}

// The reading of one group's entries from the compressed pattern data.
class TGroupReader {
public:
    // Each byte of pattern_data is a token for a run of text_table: letter_table tells where the
    // run starts, byte_table how long it is. A group may begin inside a run, at the 1-based byte
    // group_skip. The bounds are those le_hyph_find_group stored last, so that call must come
    // first.
    explicit TGroupReader(const LeHyphTables* t) : t(t) {
        token = t->group_start;
        byte = t->group_skip == 0 ? 0 : t->group_skip - 1u;
        Expand();
    }
    // The next byte of the group; false at its end or at malformed data.
    bool Next(uint8_t* out) {
        while (true) {
            if (!valid) return false;
            // The group ends where the next one begins, which may be inside a token. With
            // group_len 2 and next_skip 2 the reader gives the rest of the first token, the whole
            // second one and two bytes of the third.
            if (tokens_read == t->group_len && byte == t->next_skip) return false;
            if (byte < count) {
                *out = t->text_table[first + byte];
                ++byte;
                return true;
            }
            ++token;
            ++tokens_read;
            byte = 0;
            Expand();
        }
    }

private:
    void Expand() {
        valid = false;
        // Tokens are counted from 1. Running past the data is also how the last group normally
        // ends, as no successor marks its end.
        if (token < 1 || token > t->pattern_data.size()) return;
        const uint8_t c = t->pattern_data[token - 1];
        if (c == 0) return;
        first = t->letter_table[c];
        count = t->byte_table[c];
        if (first + count > t->text_table.size()) return;
        valid = true;
    }

    const LeHyphTables* t;
    uint32_t token = 0;
    uint32_t tokens_read = 0;
    uint32_t byte = 0;
    uint32_t first = 0;
    uint32_t count = 0;
    bool valid = false;
};

// The comparison of an entry's letters with the text: -1 the entry sorts before the text (no
// match, the walk goes on), 0 a match, 1 the walk ends.
int ComparePrefix(const uint8_t* letters, int32_t n, const char* text, int32_t length) {
    // Relies on the entries of a group being in ascending byte order. Past its end the text reads
    // as 0, below any letter, so a longer entry ends the walk: against "ab", "aa" gives -1, "ab"
    // gives 0, and "abc" or "b" gives 1.
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t c = i < length ? static_cast<uint8_t>(text[i]) : 0;
        if (letters[i] < c) return -1;
        if (letters[i] > c) return 1;
    }
    return 0;
}

} // namespace

int32_t le_hyph_open_tables(LeHyphenator* block) {
    if (block->name[0] == '\0') {
        block->errors |= LE_HY_ERR_NO_TABLES;
        return LE_FAIL;
    }
    if (block->pattern_record) return LE_DONE;
    block->pattern_record = new (std::nothrow) LeHyphTables;
    if (!block->pattern_record) {
        block->load_state |= LE_HY_LS_NO_MEMORY;
        return LE_FAIL;
    }
    if (le_hyph_load_patterns(block) == LE_DONE) {
        block->classes = le_char_table(block->language);
        if (!block->classes) block->classes = le_char_table(0);
        return LE_DONE;
    }
    // A record that failed to load must go: a non-null pattern_record counts as open tables, and
    // the next open would answer success without loading.
    le_hyph_release_tables(block);
    block->errors |= LE_HY_ERR_NO_TABLES;
    return LE_FAIL;
}

int32_t le_hyph_release_tables(LeHyphenator* block) {
    delete block->pattern_record;
    block->pattern_record = nullptr;
    return LE_DONE;
}

// Finds the key by binary search and leaves the group's bounds in the tables for the next
// TGroupReader. The index must be sorted by key as unsigned bytes. On answer 0 the bounds of the
// earlier group are still there, so the caller must not walk.
int32_t le_hyph_find_group(const uint8_t key[3], LeHyphenator* block) {
    LeHyphTables* t = block->pattern_record;
    if (!t || t->index.empty()) return 0;
    auto compare = [&](const LeHyphIndexEntry& e) {
        for (int i = 0; i < 3; ++i)
            if (e.key[i] != key[i]) return e.key[i] < key[i] ? -1 : 1;
        return 0;
    };
    size_t low = 0, high = t->index.size();
    size_t found = high;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const int c = compare(t->index[middle]);
        if (c == 0) {
            found = middle;
            break;
        }
        // low is set to middle, not past it, so a range of one entry would never shrink. middle
        // equals low only then, and that entry was just compared, so the key is absent.
        if (middle == low) break;
        if (c < 0)
            low = middle;
        else
            high = middle;
    }
    if (found == t->index.size()) return 0;
    const LeHyphIndexEntry& e = t->index[found];
    t->group_start = e.offset;
    t->group_skip = e.flag_length;
    if (found + 1 == t->index.size()) {
        t->group_len = LE_HY_LAST_GROUP;
    } else {
        const LeHyphIndexEntry& next = t->index[found + 1];
        t->group_len = next.offset - e.offset;
        t->next_skip = static_cast<uint8_t>(next.flag_length - 1);
    }
    return 1;
}

// Decodes the group's entries in turn and compares them with text until one sorts after it.
// Matches are left in the tables as flags, masks and lengths, which callers clear beforehand; the
// returned value only tells whether a kind-4 spelling stopped the walk. position_or_capital is the
// candidate position in context mode and the core's capital flag in word mode.
int32_t le_hyph_walk(const char* text, int32_t length, int32_t position_or_capital,
                     int32_t core_length, const char* padded_core, LeHyphenator* block) {
    LeHyphTables* t = block->pattern_record;
    if (!t || length < 1) return kWalkDone;
    const uint16_t mode = block->command;
    TGroupReader reader(t);
    uint8_t letters[LE_HY_MAX_LETTERS + 1] = {};
    int32_t previous = 0;
    bool first_entry = true;
    uint8_t b = 0;
    while (reader.Next(&b)) {
        // Header.
        const int32_t drop = b & kDropBits;
        // An entry stores only what differs from the one before: if that had 4 letters and drop is
        // 1, three stay in place and new ones are written from index 3.
        int32_t kept = first_entry ? 0 : previous - drop;
        if (first_entry && t->group_skip == 0 && drop != 0) return kWalkDone;
        if (kept < 0) return kWalkDone;
        const bool capital = (b & kCapitalFlag) != 0;
        first_entry = false;
        // Letters, up to the kind byte.
        uint8_t kind = 0;
        bool have_kind = false;
        while (reader.Next(&b)) {
            if (b < LE_HY_KIND_LIMIT) {
                kind = b;
                have_kind = true;
                break;
            }
            if (kept >= LE_HY_MAX_LETTERS) return kWalkDone;
            letters[kept++] = b;
        }
        if (!have_kind) return kWalkDone;
        // Comparison.
        int32_t compared = kept;
        int32_t divider = -1;
        bool matched = false;
        switch (mode) {
        case LE_HY_MODE_CONTEXT: {
            if (kind == LE_HY_KIND_RESPELL || kind == LE_HY_KIND_RESPELL_MASK) {
                // The letters here are context, a space, then the replacement. A space within the
                // context stands for a word edge, so the search runs from the end and takes the
                // last space as the divider.
                for (int32_t i = kept - 1; i >= 0; --i)
                    if (letters[i] == kEdge) {
                        divider = i;
                        break;
                    }
                if (divider >= 0) compared = divider;
            }
            const int c = ComparePrefix(letters, compared, text, length);
            if (c > 0) return kWalkDone;
            matched = c == 0;
            break;
        }
        case LE_HY_MODE_WORDS: {
            if (kind == LE_HY_KIND_JOINT) {
                const int c = ComparePrefix(letters, kept, text, length);
                if (c > 0) return kWalkDone;
                matched = c == 0;
                break;
            }
            // A whole-word entry must agree in length and in the capital flag. A longer entry that
            // begins with the text ends the walk if its flag agrees and is passed over if not.
            bool not_matching = capital != (position_or_capital != 0);
            const int32_t n = std::min(kept, length);
            const int c = ComparePrefix(letters, n, text, length);
            if (c > 0) return kWalkDone;
            if (c < 0) {
                not_matching = true;
            } else if (kept > length) {
                if (!not_matching) return kWalkDone;
            } else if (kept < length) {
                not_matching = true;
            }
            matched = !not_matching;
            break;
        }
        case LE_HY_MODE_PREFIX:
        case LE_HY_MODE_SUFFIX: {
            const int c = ComparePrefix(letters, kept, text, length);
            if (c > 0) return kWalkDone;
            matched = c == 0;
            break;
        }
        default:
            return kWalkDone;
        }
        // Data bytes.
        t->data_acc = 0;
        const int data_bytes = DataBytesOf(kind);
        for (int i = 0; i < data_bytes; ++i) {
            if (!reader.Next(&b)) return kWalkDone;
            t->data_acc = (t->data_acc << 8) | b;
        }
        if (matched) {
            switch (kind) {
            case LE_HY_KIND_BREAK:
            case LE_HY_KIND_BREAK_2:
                t->kind2_seen = 1;
                break;
            case LE_HY_KIND_NO_BREAK:
                t->kind1_seen = 1;
                break;
            case LE_HY_KIND_TOGGLE:
                t->toggle_found = 1;
                t->toggle_mask = t->data_acc;
                break;
            case LE_HY_KIND_RESPELL:
            case LE_HY_KIND_RESPELL_MASK: {
                if (mode != LE_HY_MODE_CONTEXT || divider < 0) break;
                t->match_len = static_cast<int16_t>(divider);
                const int32_t tail = kept - divider - 1;
                std::memcpy(t->replacement, letters + divider + 1, static_cast<size_t>(tail));
                t->replacement[tail] = '\0';
                int32_t s = 0, u = 0;
                StretchOf(divider, position_or_capital, &s, &u);
                // A stretch that starts exactly at the core's first character or stops exactly at
                // its end is left alone; one that took in the edge mark has s below 0 or u above
                // core_length and passes.
                if (s == 0 || u == core_length) break;
                // Kind 4 returns with data_acc, match_len and replacement still filled, because
                // le_hyph_try_context builds the spelling from them. Kind 5 writes the spelling
                // here and the walk goes on.
                if (kind == LE_HY_KIND_RESPELL) {
                    // A changed spelling met while one is hyphenated is not followed further.
                    if (block->respell_depth > 0) break;
                    return kWalkRespelled;
                }
                if (s < 0) s = 0;
                if (padded_core && s <= core_length) {
                    const int32_t pad = t->window / 2 - 1;
                    BuildSpelling(padded_core + std::max(pad, 0), core_length, s, u, t->replacement,
                                  block->spelling);
                    block->changed = 1;
                    // The mask counts from the start of the stretch: 0x40000000 is its position 1,
                    // and with s = 3 it becomes 0x08000000, position 4 of the spelling.
                    block->spelling_breaks[0] = ShiftRight(t->data_acc, s);
                }
                break;
            }
            case LE_HY_KIND_SPELLING_I:
            case LE_HY_KIND_SPELLING_H:
                if (t->hyph_byte == (kind == LE_HY_KIND_SPELLING_I ? 'i' : 'h')) {
                    block->spelling_breaks[0] = t->data_acc;
                    t->spelling_found = 1;
                }
                break;
            case LE_HY_KIND_JOINT:
                if (mode == LE_HY_MODE_WORDS && (kept >= length || text[kept] != '-') &&
                    kept <= 29) {
                    t->joint_found = 1;
                    t->joint_len = static_cast<int16_t>(kept);
                    // The text starts after the key, so with a three-character key and kept = 2
                    // the first part has 5 characters, and 1 << 27 is position 4, its last one.
                    // The limit of 29 keeps the shift from going negative.
                    t->joint_mask = 1u << (29 - kept);
                }
                break;
            case LE_HY_KIND_PREFIX:
            case LE_HY_KIND_SUFFIX:
                if (mode == (kind == LE_HY_KIND_PREFIX ? LE_HY_MODE_PREFIX : LE_HY_MODE_SUFFIX)) {
                    t->affix_mask = static_cast<uint16_t>(t->data_acc);
                    // Counts only the letters after the key. 0 is a match too, so callers store -1
                    // beforehand to recognise a miss.
                    t->match_len = static_cast<int16_t>(kept);
                }
                break;
            default:
                break;
            }
        }
        if (data_bytes > 0) t->data_acc = 0;
        previous = std::min(kept, LE_HY_MAX_LETTERS);
    }
    return kWalkDone;
}

// Lays out the characters around a candidate in the order the entries use, walks the group already
// found, and hyphenates a kind-4 spelling anew. For core "abcdefg" and position 3, orientation 1
// follows the key "cd" with e, b, f, a, g; orientation 0 follows "cde" with b, f, a, g.
int32_t le_hyph_try_context(const char* padded_core, int32_t core_length, int32_t position,
                            int32_t orientation, char* context, LeHyphenator* block) {
    LeHyphTables* t = block->pattern_record;
    const int32_t w = t->window;
    const int32_t pad = std::max(w / 2 - 1, 0);
    const int32_t padded_length = core_length + 2 * pad;
    // Places beyond the padding read as word edges too.
    auto at = [&](int32_t p) {
        const int32_t q = pad + p;
        return q >= 0 && q < padded_length ? padded_core[q] : kEdge;
    };
    const int32_t count = 2 * (w / 2 + 1);
    // L1 = core[position - 1], R1 = core[position]; the sequence goes on R2, L2, R3, L3, ...
    int32_t right = orientation == 1 ? position + 1 : position + 2;
    int32_t left = position - 2;
    bool right_next = orientation == 1;
    for (int32_t k = 0; k < count; ++k) {
        if (right_next)
            context[k] = at(right++);
        else
            context[k] = at(left--);
        right_next = !right_next;
    }
    context[count] = '\0';
    if (le_hyph_walk(context, w, position, core_length, padded_core, block) != kWalkRespelled)
        return 0;
    // A changed spelling that is hyphenated anew.
    int32_t s = 0, u = 0;
    StretchOf(t->match_len, position, &s, &u);
    // Read before the nested le_hyphenate, whose own walks overwrite data_acc.
    uint32_t mask = t->data_acc;
    if (s < 0) {
        mask = -s >= 32 ? 0 : mask << -s;
        s = 0;
    }
    char respelled[LE_WORD_BUFFER] = {};
    BuildSpelling(padded_core + pad, core_length, s, u, t->replacement, respelled);
    // The word's own case and separators stay those of the word being hyphenated.
    const uint8_t case_class = block->case_class;
    uint32_t case_mask[2], hyphens_at[2];
    std::memcpy(case_mask, block->case_mask, sizeof case_mask);
    std::memcpy(hyphens_at, block->hyphens_at, sizeof hyphens_at);
    block->command = LE_HY_HYPHENATE;
    ++block->respell_depth;
    le_hyphenate(respelled, block);
    --block->respell_depth;
    block->case_class = case_class;
    std::memcpy(block->case_mask, case_mask, sizeof case_mask);
    std::memcpy(block->hyphens_at, hyphens_at, sizeof hyphens_at);
    // Set only now, since the nested call clears these fields on entry. Its breaks become those of
    // the spelling, while the word's own breaks become the entry's mask alone, replacing those
    // found at earlier positions.
    block->changed = 1;
    std::memcpy(block->spelling, respelled, sizeof respelled);
    block->spelling_breaks[0] = block->breaks[0];
    block->breaks[0] = ShiftRight(mask, s);
    return kWalkRespelled;
}

int32_t le_hyph_apply_patterns(const char* padded_core, int32_t core_length, LeHyphenator* block) {
    LeHyphTables* t = block->pattern_record;
    if (!t) return 1;
    const int32_t w = t->window;
    std::vector<char> context(static_cast<size_t>(w) + 3, 0);
    block->command = LE_HY_MODE_CONTEXT;
    const int32_t pad = std::max(w / 2 - 1, 0);
    // With left_min 2, right_min 3 and a core of 8, i runs from 2 to 6: at least left_min
    // characters stay before a break and right_min - 1 after it.
    const int32_t bound = core_length - t->right_min + 2;
    for (int32_t i = t->left_min; i < bound; ++i) {
        t->kind1_seen = t->kind2_seen = 0;
        const auto char_at = [&](int32_t p) {
            const int32_t q = pad + p;
            return q >= 0 && q < core_length + 2 * pad ? static_cast<uint8_t>(padded_core[q])
                                                       : static_cast<uint8_t>(kEdge);
        };
        const uint8_t two[3] = {char_at(i - 1), char_at(i), 0};
        if (le_hyph_find_group(two, block) &&
            le_hyph_try_context(padded_core, core_length, i, 1, context.data(), block) ==
                kWalkRespelled)
            return 1;
        const uint8_t three[3] = {two[0], two[1], char_at(i + 1)};
        if (le_hyph_find_group(three, block) &&
            le_hyph_try_context(padded_core, core_length, i, 0, context.data(), block) ==
                kWalkRespelled)
            return 1;
        block->command = LE_HY_MODE_CONTEXT;
        // The flags gather what both groups said about position i. The break after core[i - 1] is
        // set when exactly one of them was raised; both or neither leave it alone.
        if ((t->kind1_seen != 0) != (t->kind2_seen != 0)) le_mask_set(block->breaks, i - 1);
    }
    return 1;
}

int32_t le_hyph_cache(const char* text, int32_t length, int32_t operation, LeHyphenator* block) {
    LeHyphTables* t = block->pattern_record;
    if (!t || length < 1) return 0;
    uint16_t h1 = 0;
    uint32_t h2 = 0;
    le_hash_text(text, 0, length - 1, &h1, &h2);
    // The text itself is not kept, only 15 bits of h1 and three bits of the length: length 13 puts
    // 1 in the key's top bit and 2 in the value's low two bits.
    const auto key = static_cast<uint16_t>((h1 & 0x7FFF) | ((length & 1) << 15));
    const uint32_t slot = h2 & 0xFF;
    const auto length_bits = static_cast<uint16_t>((length >> 1) & 3);
    if (operation == LE_HY_CACHE_LOOKUP) {
        if (t->cache_keys[slot] != key || (t->cache_values[slot] & 3) != length_bits) return 0;
        block->breaks[0] = static_cast<uint32_t>(t->cache_values[slot] & ~3u) << 16;
        return 1;
    }
    if (operation == LE_HY_CACHE_STORE) {
        // Length bits take the value's low two places, so only positions 0 to 13 fit. A core with
        // a later break or a changed spelling is not stored.
        if ((block->breaks[0] & 0x3FFFF) != 0 || block->changed != 0) return 0;
        t->cache_keys[slot] = key;
        t->cache_values[slot] = static_cast<uint16_t>(length_bits | (block->breaks[0] >> 16));
        return 1;
    }
    return 0;
}

// Removes breaks that would leave a piece without a vowel. For "anstra" with breaks after n and t,
// the piece "st" has none, so the breaks on both its sides go. y counts as a vowel, and so does
// punctuation after the first character.
int32_t le_hyph_vowel_rule(const char* core, int32_t length, LeHyphenator* block) {
    const uint32_t* classes = block->classes ? block->classes : le_char_table(0);
    const int32_t n = std::min(length, LE_MAX_WORD);
    if (n <= 0 || !classes) return 0;
    auto voices = [&](int32_t i) {
        const uint32_t k = le_class(classes, core[i]);
        return core[i] == 'y' || (k & LE_CC_VOWEL) != 0 || (i >= 1 && (k & LE_CC_PUNCT) != 0);
    };
    auto clear = [&](int32_t p) {
        if (p >= 0 && p < 32) block->breaks[0] &= ~(0x80000000u >> p);
    };
    bool voiced = voices(0);
    int32_t previous = -1;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const bool has_break = i < 32 && le_mask_test(block->breaks, i);
        if (has_break || core[i] == '-') {
            if (!voiced) {
                clear(i);
                clear(previous >= 0 ? previous : 0);
            }
            if (has_break) previous = i;
            voiced = false;
        }
        voiced = voiced || voices(i + 1);
    }
    if (!voiced) clear(previous >= 0 ? previous : 0);
    // Nothing follows the last character, so places from n - 1 on are cleared in both words of the
    // mask.
    for (int32_t p = std::max(n - 1, 0); p < 64; ++p)
        if (p < 32)
            block->breaks[0] &= ~(0x80000000u >> p);
        else
            block->breaks[1] &= ~(0x80000000u >> (p - 32));
    return 0;
}
