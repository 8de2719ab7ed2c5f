/*
 * Makes the candidate keys for each kind of suggestion pass and ranks the alternatives that the
 * scans find. le_find_substitutions lists where the dictionary's substitution patterns occur in
 * the query, and le_apply_pass stores the limits of the pass; the generators read both from
 * work->suggest. A generator walks the dictionary's keys with TPairWalk, first filtering on the
 * first two letters and then testing the whole key, and adds those that could start a wanted word.
 * The caller scans the collected keys, except after le_accent_variants, which scans its own.
 * Generators return LE_FOUND even when they added no key.
 */
#include "text/linguistics/engine/le_suggest_candidates.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_suggest_keys.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_word_compare.h"
#include "text/linguistics/engine/le_word_list_scan.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

constexpr uint8_t kHitsEnd = 255;
constexpr uint32_t kAccentClasses = LE_CC_ACUTE | LE_CC_DIAERESIS | LE_CC_GRAVE | LE_CC_CIRCUMFLEX;

// The query's first characters: its zero and what follows stand in as zeros.
struct TQuery {
    uint8_t q[LE_WORD_BUFFER + 4] = {};
    int len = 0;
    explicit TQuery(const char* text) {
        while (len < LE_MAX_WORD && text[len]) {
            q[len] = static_cast<uint8_t>(text[len]);
            ++len;
        }
    }
    uint8_t operator[](int i) const { return q[i]; }
    const char* c_str() const { return reinterpret_cast<const char*>(q); }
};

// A set of letters.
struct TLetters {
    bool has[256] = {};
    void Add(uint8_t c) { has[c] = true; }
    bool operator()(uint8_t c) const { return has[c]; }
};

// A key has a shape when its letters equal the given ones; a space in the key stands for the
// query's end.
bool Shape(const uint8_t* key, std::initializer_list<uint8_t> letters) {
    int i = 0;
    for (uint8_t c : letters) {
        const uint8_t k = key[i++];
        if (k != c && !(k == ' ' && c == 0)) return false;
    }
    return true;
}

// Passes the four limits on in their stored order; callers choose between key_limits and
// sim_limits.
bool KeyTest(const LeDict* dict, LeWork* work, const uint8_t* key, int n, const TQuery& q,
             const uint8_t limits[4]) {
    return le_key_fits(dict, work, reinterpret_cast<const char*>(key), n, q.c_str(), q.len,
                       limits[0], limits[1], limits[2], limits[3]) == LE_FOUND;
}

// A key that le_add_key does not accept ends the walk.
LePairWalk Take(LeWork* work, const uint8_t* key) {
    return le_add_key(work, key) ? LePairWalk::kGo : LePairWalk::kStop;
}

// The head filter of the head and vowel generators.
LePairWalk HeadFilter(int h, uint8_t first, uint8_t second, const TQuery& q) {
    if (h >= 1) {
        if (first < q[0]) return LePairWalk::kSkipPair;
        if (first > q[0]) return LePairWalk::kStop;
    }
    if (h >= 2) {
        if (second < q[1]) return LePairWalk::kSkipPair;
        if (second > q[1]) return LePairWalk::kStop;
    }
    if (h == 1 && second == q[1]) return LePairWalk::kSkipPair;
    return LePairWalk::kGo;
}

struct THit {
    int at;
    int entry;
};

// Visits the hits until the closing pair of 255s or until f returns false. Hits are stored as
// distances from the word's end, so the place is qlen less the stored byte, and qlen must be the
// length of the word as it now stands.
template <typename F>
void ForEachHit(const LeWork* work, int qlen, F&& f) {
    const uint8_t* hits = work->suggest.subst_hits;
    for (int i = 0; i + 1 < LE_SUBST_HITS_SIZE; i += 2) {
        if (hits[i] == kHitsEnd && hits[i + 1] == kHitsEnd) return;
        if (!f(THit{qlen - hits[i], hits[i + 1]})) return;
    }
}

// Hits are listed from the front of the word on, so the first one has the lowest place. Without
// hits the result is -1.
int FirstHitAt(const LeWork* work, int qlen) {
    int first = -1;
    ForEachHit(work, qlen, [&](THit h) {
        first = h.at;
        return false;
    });
    return first;
}

// Whether the key's letters from p on are the hit's replacement followed by the query after
// its pattern.
bool KeyMatchesHit(const LeDict* dict, const uint8_t* key, int n, const TQuery& q, THit hit,
                   bool to_replacement_end) {
    const int plen = le_subst_pattern_len(dict, hit.entry);
    const int rlen = le_subst_replacement_len(dict, hit.entry);
    const uint8_t* repl = le_subst_replacement(dict, hit.entry);
    int k = hit.at;
    for (int i = 0; i < rlen; ++i, ++k) {
        // A key that ends inside the replacement has shown no difference, so it counts as a match.
        if (k >= n) return true;
        if (key[k] != repl[i]) return false;
    }
    if (to_replacement_end) return true;
    for (int i = hit.at + plen; k < n; ++i, ++k)
        if (key[k] != q[i]) return false;
    return true;
}

// The allowed first and second letters of the substitution generators.
void HitLetters(const LeDict* dict, const LeWork* work, const TQuery& q, TLetters* f, TLetters* s) {
    ForEachHit(work, q.len, [&](THit h) {
        if (h.entry >= dict->subst_count) return true;
        const uint8_t* repl = le_subst_replacement(dict, h.entry);
        const int rlen = le_subst_replacement_len(dict, h.entry);
        const int plen = le_subst_pattern_len(dict, h.entry);
        if (h.at == 0) {
            if (rlen > 0) f->Add(repl[0]);
            s->Add(rlen >= 2 ? repl[1] : q[plen]);
        } else if (h.at == 1) {
            f->Add(q[0]);
            if (rlen > 0) s->Add(repl[0]);
        } else {
            // Hits come in order of place, so the rest lie beyond the first two letters as well.
            return false;
        }
        return true;
    });
}

int32_t Substitute(const char* query, const LeDict* dict, LeWork* work, bool plain) {
    const TQuery q(query);
    const int first_hit = FirstHitAt(work, q.len);
    // Without a hit on the first two letters, a substitution cannot change them, and this
    // generator has nothing to add.
    if (!plain && first_hit != 0 && first_hit != 1) return LE_FOUND;
    TLetters f, s;
    // The plain form also wants keys that lack one of the first letters or carry a full stop,
    // hence q[1] as a first letter and q[2] or a stop as a second.
    if (plain) {
        f.Add(q[0]);
        f.Add(q[1]);
        s.Add(q[1]);
        s.Add(q[2]);
        s.Add('.');
    }
    HitLetters(dict, work, q, &f, &s);
    TPairWalk(dict).Walk(
        [&](uint8_t a, uint8_t b) {
            return f(a) && s(b) ? LePairWalk::kGo : LePairWalk::kSkipPair;
        },
        [&](const uint8_t* key, int n) {
            bool matched = false;
            ForEachHit(work, q.len, [&](THit h) {
                if (h.at > 1) return false;
                if (h.entry < dict->subst_count && (h.at == 0 || key[0] == q[0]) &&
                    KeyMatchesHit(dict, key, n, q, h, false))
                    matched = true;
                return !matched;
            });
            if (matched) {
                // A matching key is taken without a further test in the plain form or when it is
                // of full size; a shorter one must also pass the key limits.
                if (plain || n == LE_KEY_SIZE ||
                    KeyTest(dict, work, key, n, q, work->suggest.key_limits))
                    return Take(work, key);
                return LePairWalk::kGo;
            }
            if (!plain) return LePairWalk::kGo;
            // One query letter left out.
            if (q.len == n + 1) {
                for (int skip = 0; skip < q.len; ++skip) {
                    bool equal = true;
                    for (int i = 0, j = 0; i < n && equal; ++i, ++j) {
                        if (j == skip) ++j;
                        equal = key[i] == q[j];
                    }
                    if (equal) return Take(work, key);
                }
            }
            // Equal once the full stops are skipped.
            int i = 0, j = 0;
            while (i < n && j < q.len) {
                if (key[i] == q[j]) {
                    ++i;
                    ++j;
                } else if (key[i] == '.') {
                    ++i;
                } else if (q[j] == '.') {
                    ++j;
                } else {
                    break;
                }
            }
            // The whole key must be used up, while query letters may remain, as a key holds only
            // the start of a word. "u.s" fits the query "us", but "us." does not, because the
            // query ends before the key's stop.
            return i == n ? Take(work, key) : LePairWalk::kGo;
        });
    return LE_FOUND;
}

// Without a class table no letter is a vowel, so the vowel rules fall away and the substitution
// hits alone decide.
bool IsVowel(const LeDict* dict, uint8_t c) {
    return dict->char_classes && (dict->char_classes[c] & LE_CC_VOWEL) != 0;
}

bool IsSmallVowel(const LeDict* dict, uint8_t c) {
    return dict->char_classes && (dict->char_classes[c] & LE_CC_VOWEL) &&
           !(dict->char_classes[c] & LE_CC_UPPER);
}

} // namespace

// Lists each place where a pattern occurs, overlapping ones included, in ascending order of place;
// the readers that stop early depend on this order. Without a substitution table the list is just
// its end mark.
void le_find_substitutions(const char* query, int32_t length, const LeDict* dict, LeWork* work) {
    uint8_t* hits = work->suggest.subst_hits;
    int used = 0;
    for (int j = 0; j < length && dict->subst_table; ++j) {
        // A hit names its entry in one byte, and 255 ends the list.
        for (int s = 0; s < dict->subst_count && s < kHitsEnd && used + 4 <= LE_SUBST_HITS_SIZE;
             ++s) {
            const int plen = le_subst_pattern_len(dict, s);
            if (plen == 0 || j + plen > length ||
                std::memcmp(query + j, le_subst_pattern(dict, s), static_cast<size_t>(plen)) != 0)
                continue;
            // Counting from the end keeps a hit valid when letters in front of it are taken off:
            // place 2 of a 5-letter word is stored as 3, which gives place 0 once two letters are
            // gone.
            hits[used++] = static_cast<uint8_t>(length - j);
            hits[used++] = static_cast<uint8_t>(s);
        }
    }
    hits[used] = kHitsEnd;
    hits[used + 1] = kHitsEnd;
}

// A missing table or a row out of range gives zeros in all columns.
void le_pass_values(const LeDict* dict, int row, uint8_t values[LE_PASS_VALUES]) {
    std::memset(values, 0, LE_PASS_VALUES);
    const int n = dict->pass_count;
    if (!dict->pass_table || row < 0 || row >= n) return;
    // The table is stored column by column: with 20 passes, column 4 of row 3 is byte 83.
    for (int c = 0; c < LE_PASS_VALUES; ++c)
        values[c] = dict->pass_table[c * n + row];
}

// Columns 3 to 6 form sim_limits, and columns 8, 9, 10 and 6 form key_limits, so column 6 serves
// both. The generators and le_accent_variants depend on what was stored last.
void le_apply_pass(LeWork* work, int row, const uint8_t values[LE_PASS_VALUES]) {
    LeSuggestWork& s = work->suggest;
    s.pass_row = static_cast<int16_t>(row);
    s.pass_kind = values[1];
    s.fixed_head = values[2];
    for (int i = 0; i < 4; ++i)
        s.sim_limits[i] = values[3 + i];
    s.len_window = values[7];
    s.key_limits[0] = values[8];
    s.key_limits[1] = values[9];
    s.key_limits[2] = values[10];
    s.key_limits[3] = values[6];
}

int32_t le_keys_head(const char* query, const LeDict* dict, LeWork* work) {
    const TQuery q(query);
    const int h = work->suggest.fixed_head;
    const uint8_t* limits = work->suggest.key_limits;
    TPairWalk(dict).Walk(
        [&](uint8_t a, uint8_t b) { return HeadFilter(h, a, b, q); },
        [&](const uint8_t* k, int n) {
            // A key with the query's own first three letters offers nothing new when no head is
            // fixed.
            if (h == 0 && k[0] == q[0] && k[1] == q[1] && k[2] == q[2]) return LePairWalk::kGo;
            // A fixed head of 3 or 4 also ties the third and fourth letters to the query's, while
            // a head of exactly 2 wants a different third letter.
            if ((h >= 3 && k[2] != q[2]) || (h >= 4 && k[3] != q[3]) || (h == 2 && k[2] == q[2]))
                return LePairWalk::kGo;
            if (h >= 1)
                return KeyTest(dict, work, k, n, q, limits) ? Take(work, k) : LePairWalk::kGo;
            // With no fixed head, only keys with another first letter are wanted from here on.
            if (k[0] == q[0]) return LePairWalk::kSkipPair;
            // For "house" these are a letter put in front (xhou), the first letter replaced (xous)
            // and the first letter missing (ouse). The form for three-letter keys compares one
            // letter less.
            const bool shaped =
                Shape(k + 1, {q[0], q[1], q[2]}) || Shape(k + 1, {q[1], q[2], q[3]}) ||
                (n == 3 && Shape(k + 1, {q[1], q[2]})) || Shape(k, {q[1], q[2], q[3], q[4]});
            if (shaped)
                return KeyTest(dict, work, k, n, q, limits) ? Take(work, k) : LePairWalk::kGo;
            // In each shape above, the key's second letter is q[0], q[1] or q[2]. With any other,
            // no key of this pair can fit, so the whole pair is skipped.
            if (k[1] != q[0] && k[1] != q[1] && k[1] != q[2]) return LePairWalk::kSkipPair;
            return LePairWalk::kGo;
        });
    return LE_FOUND;
}

int32_t le_keys_swap_double(const char* query, const LeDict* dict, LeWork* work) {
    const TQuery q(query);
    const uint8_t* limits = work->suggest.key_limits;
    TPairWalk(dict).Walk(
        [&](uint8_t a, uint8_t b) {
            // The shapes below begin with the query's first two letters exchanged, or with its
            // first letter followed by q[0], q[1] or q[2]; other pairs need not be walked.
            const bool walked =
                (a == q[1] && b == q[0]) || (a == q[0] && (b == q[0] || b == q[1] || b == q[2]));
            return walked ? LePairWalk::kGo : LePairWalk::kSkipPair;
        },
        [&](const uint8_t* k, int n) {
            const bool shortkey = n < 4;
            // For a query "abcde" the shapes cover doubled letters (aabc, abbc, abcc), dropped
            // ones (abce, abde, acde), exchanged neighbours (abdc, acbd, bacd) and the unchanged
            // start abcd. The short forms do the same for keys under four letters.
            const bool shaped =
                Shape(k, {q[0], q[0], q[1], q[2]}) || Shape(k, {q[0], q[1], q[1], q[2]}) ||
                Shape(k, {q[0], q[1], q[2], q[2]}) || Shape(k, {q[0], q[1], q[2], q[4]}) ||
                Shape(k, {q[0], q[1], q[2], q[3]}) || Shape(k, {q[0], q[1], q[3], q[2]}) ||
                Shape(k, {q[0], q[1], q[3], q[4]}) || Shape(k, {q[0], q[2], q[1], q[3]}) ||
                (shortkey && Shape(k, {q[0], q[2], q[1]})) || Shape(k, {q[1], q[0], q[2], q[3]}) ||
                (n == 2 && Shape(k, {q[1], q[0]})) || (shortkey && Shape(k, {q[1], q[0], q[2]})) ||
                Shape(k, {q[0], q[2], q[3], q[4]}) ||
                (q[0] == q[2] && Shape(k, {q[1], q[2], q[3], q[4]}));
            if (shaped && KeyTest(dict, work, k, n, q, limits)) return Take(work, k);
            return LePairWalk::kGo;
        });
    return LE_FOUND;
}

int32_t le_keys_substitute(const char* query, const LeDict* dict, LeWork* work) {
    return Substitute(query, dict, work, false);
}

int32_t le_keys_substitute_plain(const char* query, const LeDict* dict, LeWork* work) {
    return Substitute(query, dict, work, true);
}

int32_t le_keys_vowel_start(const char* query, const LeDict* dict, LeWork* work) {
    const TQuery q(query);
    const bool vowel_start = IsVowel(dict, q[0]);
    const int first_hit = FirstHitAt(work, q.len);
    // Needs either a vowel to exchange at the start or a substitution on the first letter.
    if (first_hit != 0 && !vowel_start) return LE_FOUND;
    TLetters f, s;
    // Offers the other small vowels as first letter, with the second one unchanged.
    if (vowel_start) {
        for (int c = 0; c < 256; ++c)
            if (c != q[0] && IsSmallVowel(dict, static_cast<uint8_t>(c)))
                f.Add(static_cast<uint8_t>(c));
        s.Add(q[1]);
    }
    ForEachHit(work, q.len, [&](THit h) {
        // Skips entries out of range and stops at the first hit beyond the first letter.
        if (h.at != 0 || h.entry >= dict->subst_count) return h.at == 0;
        const uint8_t* repl = le_subst_replacement(dict, h.entry);
        const int rlen = le_subst_replacement_len(dict, h.entry);
        const int plen = le_subst_pattern_len(dict, h.entry);
        if (rlen > 0) f.Add(repl[0]);
        s.Add(rlen >= 2 ? repl[1] : q[plen]);
        // When a one-letter pattern is followed by a vowel, that vowel may change along with it.
        if (plen == 1 && IsVowel(dict, q[1])) {
            for (int c = 0; c < 256; ++c)
                if (c != q[1] && IsSmallVowel(dict, static_cast<uint8_t>(c)))
                    s.Add(static_cast<uint8_t>(c));
        }
        return true;
    });
    const int h = work->suggest.fixed_head;
    // Tests against sim_limits, unlike the other generators here, which use key_limits.
    const uint8_t* limits = work->suggest.sim_limits;
    TPairWalk(dict).Walk(
        [&](uint8_t a, uint8_t b) {
            const LePairWalk filter = HeadFilter(h, a, b, q);
            if (filter != LePairWalk::kGo) return filter;
            return f(a) && s(b) ? LePairWalk::kGo : LePairWalk::kSkipPair;
        },
        [&](const uint8_t* k, int n) {
            if (h == 0 && k[0] == q[0] && k[1] == q[1] && k[2] == q[2]) return LePairWalk::kGo;
            // An exchange of vowels goes straight to the key test. Any other key must show a hit's
            // replacement, though the letters after it are left to that test.
            if (!(IsVowel(dict, k[0]) && vowel_start)) {
                bool matched = false;
                ForEachHit(work, q.len, [&](THit hit) {
                    if (hit.at > 1) return false;
                    if (hit.entry < dict->subst_count && (hit.at == 0 || k[0] == q[0]) &&
                        KeyMatchesHit(dict, k, n, q, hit, true))
                        matched = true;
                    return !matched;
                });
                if (!matched) return LePairWalk::kGo;
            }
            return KeyTest(dict, work, k, n, q, limits) ? Take(work, k) : LePairWalk::kGo;
        });
    return LE_FOUND;
}

uint8_t le_fold_accent(uint8_t language, uint8_t c, const uint32_t* classes) {
    if (language == LE_LANG_GREEK) {
        // A Greek letter of the acute or grave class has its plain form one code below. Code 1 is
        // left alone, since 0 would end the word.
        if (c != 1 && classes && (classes[c] & (LE_CC_ACUTE | LE_CC_GRAVE)))
            return static_cast<uint8_t>(c - 1);
        return c;
    }
    // Only the small letters listed are folded; capitals and other codes come back unchanged.
    switch (c) {
    case 0xE1:
    case 0xE2:
    case 0xE4:
        return 'a';
    case 0xE8:
    case 0xE9:
    case 0xEA:
    case 0xEB:
        return 'e';
    case 0xEC:
    case 0xED:
    case 0xEE:
    case 0xEF:
        return 'i';
    case 0xF2:
    case 0xF3:
    case 0xF4:
    case 0xF6:
        return 'o';
    case 0xF9:
    case 0xFA:
    case 0xFB:
    case 0xFC:
        return 'u';
    default:
        return c; // à among them
    }
}

// Folds the accents of the query, then collects and scans keys that differ from the folded form by
// accents. It overwrites subst_hits, so a caller that needs the query's own hits has to find them
// again. The result is the number of alternatives now in the pool, not of those added.
int32_t le_accent_variants(const char* query, int32_t length, const LeDict* dict, LeWork* work) {
    const uint32_t* classes = dict->char_classes;
    if (!classes || length <= 0 || length > LE_MAX_WORD) return work->alt_count;
    // In this case a letter whose only accent class is the diaeresis counts as unaccented: it is
    // not folded, and exchanging it for the plain letter is no accent variant.
    const bool keep_diaeresis = dict->language == LE_LANG_SPANISH && (work->variant & 0x40) &&
                                work->scan_mode == LE_SCAN_EXACT;
    auto accent_of = [&](uint8_t c) {
        uint32_t k = classes[c] & kAccentClasses;
        if (keep_diaeresis) k &= ~LE_CC_DIAERESIS;
        return k;
    };
    char folded[LE_WORD_BUFFER] = {};
    for (int i = 0; i < length; ++i) {
        const auto c = static_cast<uint8_t>(query[i]);
        folded[i] =
            static_cast<char>(accent_of(c) ? le_fold_accent(dict->language, c, classes) : c);
    }
    const TQuery q(folded);
    // The one-letter substitutions that put an accent on or take one off.
    LeSuggestWork& sw = work->suggest;
    int used = 0;
    TLetters f, s;
    f.Add(q[0]);
    s.Add(q[1]);
    bool any = false;
    for (int j = 0; j < length; ++j) {
        for (int e = 0; e < dict->subst_count && e < kHitsEnd && used + 4 <= LE_SUBST_HITS_SIZE;
             ++e) {
            const uint8_t p = le_subst_pattern(dict, e)[0];
            const uint8_t r = le_subst_replacement(dict, e)[0];
            // Takes entries that exchange one letter for one letter, where the two differ in
            // accent. The comparison is with the folded letter, not the one typed.
            if (le_subst_pattern_len(dict, e) != 1 || le_subst_replacement_len(dict, e) != 1 ||
                p != q[j] || accent_of(p) == accent_of(r))
                continue;
            sw.subst_hits[used++] = static_cast<uint8_t>(length - j);
            sw.subst_hits[used++] = static_cast<uint8_t>(e);
            if (j == 0) f.Add(r);
            if (j == 1) s.Add(r);
            any = true;
        }
    }
    sw.subst_hits[used] = kHitsEnd;
    sw.subst_hits[used + 1] = kHitsEnd;
    if (!any) return work->alt_count;
    sw.key_count = 0;
    TPairWalk(dict).Walk(
        [&](uint8_t a, uint8_t b) {
            return LePairWalk::kGo;
            (void)a;
            (void)b;
        },
        [&](const uint8_t* k, int n) {
            if (!f(k[0]) || !s(k[1])) return LePairWalk::kGo;
            if (n <= 2) return Take(work, k);
            // Counts how many differences on the third and fourth letters a hit accounts for. With
            // "cafe" and e replaced by é, the key "café" has one, and it is taken because its
            // third letter equals the query's. With none, both letters must be equal.
            int explained = 0;
            ForEachHit(work, q.len, [&](THit h) {
                if ((h.at == 2 || h.at == 3) && h.at < n &&
                    le_subst_replacement(dict, h.entry)[0] == k[h.at])
                    ++explained;
                return true;
            });
            const bool third = k[2] == q[2];
            const bool fourth = n < 4 || k[3] == q[3];
            bool take = false;
            if (explained == 0)
                take = third && fourth;
            else if (explained == 1)
                take = n < 4 || third || k[3] == q[3];
            else
                take = true;
            return take ? Take(work, k) : LePairWalk::kGo;
        });
    // Outside a suggestion run, the scan borrows a suggestion mode and the values of the first
    // accent row. The old mode is put back afterwards, but the pass values stay as set here.
    const int16_t mode = work->scan_mode;
    if (mode < LE_SCAN_SUGGEST) {
        work->work_flags |= LE_WF_ACCENT_PASS;
        work->scan_mode = LE_SCAN_SUGGEST + 1;
        for (int row = 0; row < dict->pass_count; ++row) {
            uint8_t values[LE_PASS_VALUES];
            le_pass_values(dict, row, values);
            if (values[1] == LE_PASS_ACCENTS) {
                le_apply_pass(work, row, values);
                break;
            }
        }
    }
    if (!sw.compiled_scan) le_scan_keys(work, dict, folded, length);
    // The keys have been used; cleared so that they are not scanned again with another pass.
    sw.key_count = 0;
    work->scan_mode = mode;
    if (mode == LE_SCAN_EXACT) work->work_flags &= static_cast<uint16_t>(~LE_WF_ACCENT_PASS);
    return work->alt_count & 0xFFFF;
}

// The list holds pairs of zero-terminated strings, the wrong form and then the right one. In teh,
// 0, the, 0 the right form starts at 4 and the next pair at 8. The comparison is exact, and the
// first match ends the search.
int32_t le_known_misspelling(const char* query, const LeDict* dict, LeWork* work) {
    const uint8_t* list = dict->misspellings;
    const uint32_t size = dict->misspellings_size;
    if (!list || size == 0) return LE_NOT_FOUND;
    uint32_t at = 0;
    while (at < size) {
        const auto* wrong = reinterpret_cast<const char*>(list + at);
        const size_t wrong_len = strnlen(wrong, size - at);
        // No terminator before the end of the list: the pair is broken off and the search stops.
        if (at + wrong_len >= size) break;
        const uint32_t right_at = at + static_cast<uint32_t>(wrong_len) + 1;
        const auto* right = reinterpret_cast<const char*>(list + right_at);
        const size_t right_len = right_at < size ? strnlen(right, size - right_at) : 0;
        if (right_at + right_len >= size) break; // an unterminated pair is no pair
        if (std::strcmp(wrong, query) == 0)
            return le_pool_add_work(right, static_cast<int32_t>(right_len), work, 1);
        at = right_at + static_cast<uint32_t>(right_len) + 1;
    }
    return LE_NOT_FOUND;
}

int16_t le_alternative_score(const uint32_t* classes, const char* query, const char* alternative) {
    // The same letter score ranks the candidates of the user dictionaries.
    return le_word_distance(classes, query, alternative);
}

// Sorts the alternatives from first to last, both included, by ascending score, so the closest
// comes first. Bounds outside the pool are drawn in; a range of one entry or a missing class table
// leaves the order as it is.
int32_t le_rank_alternatives(const char* query, int32_t first, int32_t last, const LeDict* dict,
                             LeWork* work) {
    if (work->suggest.compiled_scan) return LE_FOUND;
    if (first < 0) first = 0;
    if (last >= work->alt_count) last = work->alt_count - 1;
    if (last >= LE_POOL_MAX) last = LE_POOL_MAX - 1;
    if (first >= last || !dict->char_classes) return LE_FOUND;
    char full[3 * LE_WORD_BUFFER] = {};
    // The alternatives are compared with the whole word, so the affixes go back around the query.
    // The field widths allow at most 9, 64 and 13 characters.
    std::snprintf(full, sizeof full, "%.9s%.64s%.13s", work->affix.prefix_text, query,
                  work->affix.suffix_text);
    int16_t* scores = work->suggest.score_list;
    // An offset is two bytes, the low one first: 0x2C and 0x01 give 300.
    auto offset = [&](int i) { return work->offsets[2 * i] | (work->offsets[2 * i + 1] << 8); };
    for (int i = first; i <= last; ++i)
        scores[i] = le_alternative_score(dict->char_classes, full, work->pool + offset(i));
    // Each turn carries the highest remaining score to the end, so the next may stop one earlier.
    // Equal scores are not exchanged and keep the order in which they were found.
    for (int pass = first; pass < last; ++pass) {
        for (int i = first; i < last - (pass - first); ++i) {
            if (scores[i + 1] >= scores[i]) continue;
            std::swap(scores[i], scores[i + 1]);
            // Only the offsets move with the scores; the texts in the pool stay where they are.
            std::swap(work->offsets[2 * i], work->offsets[2 * i + 2]);
            std::swap(work->offsets[2 * i + 1], work->offsets[2 * i + 3]);
        }
    }
    return LE_FOUND;
}
