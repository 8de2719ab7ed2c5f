/*
 * Decides by comparing bytes whether a dictionary word or its first letters can stand for a query.
 * The tests for patterns and letter counts need nothing but their arguments; the looser
 * comparisons also read the work record, above all the list of substitution hits found for the
 * query. The edit searches run along equal text, then try the possible differences in turn by
 * recursion, paying from budgets passed by value, so that going back restores them by itself.
 * Their step counter is not restored: it bounds the whole search.
 */
#include "text/linguistics/engine/le_word_compare.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_dictionary_tables.h"
#include "text/linguistics/engine/le_records.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr char kAnyOne = '?';
constexpr char kAnyRun = '*';
constexpr uint8_t kHitsEnd = 255;
constexpr uint8_t kPlaceEnd = 1;
constexpr uint8_t kPlaceInside = 2;
constexpr uint8_t kPlaceWhole = 4;
// The edit searches give up after this many steps: a word of 64 doubled letters must not make
// them walk every way of skipping them.
constexpr int kStepLimit = 20000;

const uint8_t* U(const char* s) {
    return reinterpret_cast<const uint8_t*>(s);
}

// Without a class table no character counts as a vowel, so letter edits are paid from the d
// budget.
bool IsVowel(const LeDict* dict, uint8_t c) {
    return dict->char_classes && (dict->char_classes[c] & LE_CC_VOWEL) != 0;
}

// Table texts fill four bytes, padded with spaces, and have no terminator: "ph  " gives 2, a full
// field gives 4.
int SpaceFreeLength(const uint8_t* p) {
    int n = 0;
    while (n < 4 && p[n] != ' ')
        ++n;
    return n;
}

// The place a substitution covers in a query of length ql.
uint8_t PlaceOf(int at, int pattern_len, int ql) {
    if (at == 0 && pattern_len == ql) return kPlaceWhole;
    if (at + pattern_len == ql) return kPlaceEnd;
    return kPlaceInside;
}

// One way through the substitution hits of the work record: pairs (distance from the query's
// end, entry) up to the pair 255, 255.
template <typename F>
bool ForEachHit(const LeWork* work, F&& f) {
    const uint8_t* hits = work->suggest.subst_hits;
    for (int i = 0; i + 1 < LE_SUBST_HITS_SIZE; i += 2) {
        if (hits[i] == kHitsEnd && hits[i + 1] == kHitsEnd) break;
        if (f(int(hits[i]), int(hits[i + 1]))) return true;
    }
    return false;
}

// The try of a substitution hit at query place P, the word aligned so that word index wi stands
// against query index qi: the word holds the replacement where the query holds the pattern.
struct TSubstTry {
    int word_at;
    int word_after;
    int query_after;
};

// For the query "fone", the word "phone" and an entry from f to ph, the hit has d = 4, so at = 0.
// The word holds "ph" at 0, and the search goes on at word index 2 and query index 1, where "one"
// meets "one".
bool SubstitutionFits(const LeDict* dict, const LeWork* work, const uint8_t* w, int wl,
                      const uint8_t* q, int ql, int wi, int qi, int d, int s, TSubstTry* out) {
    if (s >= dict->subst_count) return false;
    const int at = ql - d;
    const int plen = le_subst_pattern_len(dict, s);
    const int rlen = le_subst_replacement_len(dict, s);
    // The first difference must lie inside the pattern; a pattern that ends before it explains
    // nothing.
    if (at < 0 || at > qi || at + plen <= qi || plen == 0) return false;
    // The term wi - qi carries over the shift that earlier skipped letters left between the two
    // texts.
    const int word_at = at + (wi - qi);
    if (word_at < 0 || word_at + rlen > wl) return false;
    // The text before the difference must agree in both.
    if (std::memcmp(w + word_at, q + at, static_cast<size_t>(qi - at)) != 0) return false;
    if (std::memcmp(w + word_at, le_subst_replacement(dict, s), static_cast<size_t>(rlen)) != 0)
        return false;
    if (!work->user_dict_work && !(le_subst_class(dict, s) & PlaceOf(at, plen, ql))) return false;
    *out = {word_at, word_at + rlen, at + plen};
    return true;
}

// The bounded edit search of le_similar over absolute positions of both texts.
struct TSimilar {
    const LeDict* dict;
    const LeWork* work;
    const uint8_t* w;
    int wl;
    const uint8_t* q;
    int ql;
    bool transpose = true;
    bool took_transpose = false;
    int steps = 0;

    // A repeat at index 1 is free only in a text shorter than limit; from index 2 on the length
    // does not matter.
    bool FreeDouble(const uint8_t* t, int tl, int i, uint8_t limit) const {
        return i > 0 && t[i] == t[i - 1] && (i > 1 || tl < limit);
    }

    // The value win is the largest difference allowed between the remaining lengths, and each
    // skipped letter lowers it by one. Once the step limit is passed, every further call fails at
    // once and the recursion unwinds.
    bool Run(int wi, int qi, int b, int c, int d, int e, int win) {
        if (++steps > kStepLimit) return false;
        while (wi < wl && qi < ql && w[wi] == q[qi]) {
            ++wi;
            ++qi;
        }
        if (wi == wl && qi == ql) return true;
        if (std::abs((wl - wi) - (ql - qi)) > win) return false;
        const bool hw = wi < wl, hq = qi < ql;
        const bool swap =
            hw && hq && wi + 1 < wl && qi + 1 < ql && w[wi] == q[qi + 1] && w[wi + 1] == q[qi];
        const uint8_t wmin = work->suggest.double_min_word, qmin = work->suggest.double_min_query;
        // With b spent, only unpaid moves are left: swapping two neighbours and skipping repeated
        // letters.
        if (b == 0) {
            if (swap && Run(wi + 2, qi + 2, b, c, d, e, win)) return true;
            if (hw && FreeDouble(w, wl, wi, wmin) && Run(wi + 1, qi, b, c, d, e, win - 1))
                return true;
            return hq && FreeDouble(q, ql, qi, qmin) && Run(wi, qi + 1, b, c, d, e, win - 1);
        }
        if (hw && hq) {
            // A vowel against a vowel is paid from c alone and does not fall back on d; any other
            // pair is paid from d.
            if (IsVowel(dict, w[wi]) && IsVowel(dict, q[qi])) {
                if (c > 0 && Run(wi + 1, qi + 1, b - 1, c - 1, d, e, win)) return true;
            } else if (d > 0 && Run(wi + 1, qi + 1, b - 1, c, d - 1, e, win)) {
                return true;
            }
        }
        // Both transpositions are free: "hte" reaches "the" by stepping over two letters in each
        // text, and the second form swaps the outer letters of three, as in "cba" for "abc".
        if (transpose && work->suggest.pass_kind != 4) {
            if (swap) {
                took_transpose = true;
                if (Run(wi + 2, qi + 2, b, c, d, e, win)) return true;
            }
            if (wi + 2 < wl && qi + 2 < ql && w[wi] == q[qi + 2] && w[wi + 1] == q[qi + 1] &&
                w[wi + 2] == q[qi]) {
                took_transpose = true;
                if (Run(wi + 3, qi + 3, b, c, d, e, win)) return true;
            }
        }
        // The word has a letter the query lacks. A letter that counts as a free repeat is not
        // tried as a paid move too.
        if (hw) {
            if (FreeDouble(w, wl, wi, wmin)) {
                if (Run(wi + 1, qi, b, c, d, e, win - 1)) return true;
            } else if (IsVowel(dict, w[wi])) {
                if (c > 0 && Run(wi + 1, qi, b - 1, c - 1, d, e, win - 1)) return true;
            } else if (d > 0 && Run(wi + 1, qi, b - 1, c, d - 1, e, win - 1)) {
                return true;
            }
        }
        // The query has a letter too many. Unlike above, a vowel may also be paid from d when c is
        // spent or that way fails.
        if (hq) {
            if (FreeDouble(q, ql, qi, qmin)) {
                if (Run(wi, qi + 1, b, c, d, e, win - 1)) return true;
            } else {
                if (IsVowel(dict, q[qi]) && c > 0 && Run(wi, qi + 1, b - 1, c - 1, d, e, win - 1))
                    return true;
                if (d > 0 && Run(wi, qi + 1, b - 1, c, d - 1, e, win - 1)) return true;
            }
        }
        // A substitution costs one of b and one of e, whatever its length, and leaves win as it
        // is. It may start before the present difference, so the search resumes from the places
        // SubstitutionFits gives.
        if (e > 0) {
            return ForEachHit(work, [&](int dist, int s) {
                TSubstTry t{};
                return SubstitutionFits(dict, work, w, wl, q, ql, wi, qi, dist, s, &t) &&
                       Run(t.word_after, t.query_after, b - 1, c, d, e - 1, win);
            });
        }
        return false;
    }
};

// The key test: a key (a word's first letters) against the query's beginning.
struct TKeyFit {
    const LeDict* dict;
    const LeWork* work;
    const uint8_t* k;
    int kl;
    const uint8_t* q;
    int ql;
    int steps = 0;

    // A vowel, repeat or substitution move sets no_d, and a move of another letter sets no_a, so
    // vowel moves and other letter moves do not mix in one key. Swaps set neither and are free.
    bool Run(int ki, int qi, int a, int v, int d, int e, bool no_d, bool no_a) {
        if (++steps > kStepLimit) return false;
        while (ki < kl && qi < ql && k[ki] == q[qi]) {
            ++ki;
            ++qi;
        }
        // Success needs the key used up, not the query, because the key stands for the beginning
        // of many words. A key of fewer than four letters ends in spaces, which the end of the
        // query satisfies.
        if (ki >= kl) return true;
        if (k[ki] == ' ' && qi >= ql) return true;
        // Even the moves that do not lower a need it above 0.
        if (a <= 0) return false;
        const bool hk = ki < kl, hq = qi < ql;
        if (hk && hq) {
            // Here a vowel pair can be paid from d if v is spent or no_a is set, which the search
            // over whole words does not allow.
            if (IsVowel(dict, k[ki]) && IsVowel(dict, q[qi]) && v > 0 && !no_a) {
                if (Run(ki + 1, qi + 1, a - 1, v - 1, d, e, true, no_a)) return true;
            } else if (d > 0 && !no_d && Run(ki + 1, qi + 1, a, v, d - 1, e, no_d, true)) {
                return true;
            }
            if (ki + 1 < kl && qi + 1 < ql && k[ki] == q[qi + 1] && k[ki + 1] == q[qi] &&
                Run(ki + 2, qi + 2, a, v, d, e, no_d, no_a))
                return true;
            if (ki + 2 < kl && qi + 2 < ql && k[ki] == q[qi + 2] && k[ki + 1] == q[qi + 1] &&
                k[ki + 2] == q[qi] && Run(ki + 3, qi + 3, a, v, d, e, no_d, no_a))
                return true;
        }
        if (hk) {
            if (ki > 0 && k[ki] == k[ki - 1]) {
                if (Run(ki + 1, qi, a, v, d, e, true, no_a)) return true;
            } else if (IsVowel(dict, k[ki])) {
                if (v > 0 && !no_a && Run(ki + 1, qi, a - 1, v - 1, d, e, true, no_a)) return true;
            } else if (d > 0 && !no_d && Run(ki + 1, qi, a, v, d - 1, e, no_d, true)) {
                return true;
            }
        }
        if (hq) {
            if (qi > 0 && q[qi] == q[qi - 1]) {
                if (v > 0 && Run(ki, qi + 1, a, v - 1, d, e, true, no_a)) return true;
            } else if (IsVowel(dict, q[qi])) {
                if (v > 0 && !no_a && Run(ki, qi + 1, a - 1, v - 1, d, e, true, no_a)) return true;
            } else if (d > 0 && !no_d && Run(ki, qi + 1, a, v, d - 1, e, no_d, true)) {
                return true;
            }
        }
        if (e > 0 && !no_a) {
            return ForEachHit(work, [&](int dist, int s) {
                TSubstTry t{};
                return SubstitutionFits(dict, work, k, kl, q, ql, ki, qi, dist, s, &t) &&
                       Run(t.word_after, t.query_after, a - 1, v, d, e - 1, true, no_a);
            });
        }
        return false;
    }
};

} // namespace

const uint8_t* le_subst_pattern(const LeDict* dict, int s) {
    return dict->subst_table + LE_SUBST_ENTRY * s;
}

const uint8_t* le_subst_replacement(const LeDict* dict, int s) {
    return dict->subst_table + LE_SUBST_ENTRY * s + 4;
}

int le_subst_pattern_len(const LeDict* dict, int s) {
    return SpaceFreeLength(le_subst_pattern(dict, s));
}

int le_subst_replacement_len(const LeDict* dict, int s) {
    return SpaceFreeLength(le_subst_replacement(dict, s));
}

uint8_t le_subst_class(const LeDict* dict, int s) {
    // The descriptor keeps class bytes from the second entry on; the first may go anywhere.
    if (s <= 0 || s > LE_MAX_SUBST_CLASSES) return kPlaceEnd | kPlaceInside | kPlaceWhole;
    return dict->subst_classes[s - 1];
}

int32_t le_wildcard_match(const char* text, int32_t text_len, const char* pattern,
                          int32_t pattern_len) {
    if (text_len < 0 || pattern_len < 0) return 0;
    // The head up to the first "*".
    int head = 0;
    while (head < pattern_len && pattern[head] != kAnyRun) {
        if (head >= text_len) return 0;
        if (pattern[head] != kAnyOne && pattern[head] != text[head]) return 0;
        ++head;
    }
    if (head == pattern_len) return text_len == pattern_len ? 1 : 0;
    // The tail back to the last "*".
    int star = pattern_len - 1;
    int tail = 0;
    while (star > head && pattern[star] != kAnyRun) {
        // The tail must not run into the head: "ab*ba" fails on "aba", since after the last a the
        // next place would be 1, below head = 2.
        const int t = text_len - 1 - tail;
        if (t < head) return 0;
        if (pattern[star] != kAnyOne && pattern[star] != text[t]) return 0;
        --star;
        ++tail;
    }
    if (head + tail > text_len) return 0;
    if (star == head) return 1;
    // The middle between the first and the last "*": its runs between "*"s, in order, each at the
    // first place from where the one before ended on (a later place leaves the runs after it no
    // more room), so that no pattern takes more than a pass per run over the word. A "?" matches
    // any one character wherever it stands in a run, its first place too.
    const int middle_end = text_len - tail;
    int at = head;
    int run = head + 1;
    // With "a*bc*d" on "abxbcd", at starts at 1 and middle_end is 5; "bc" fails at 1 and 2, fits
    // at 3, and at ends on 5. An empty run, from two stars together, fits at once.
    while (run < star) {
        int run_end = run;
        while (run_end < star && pattern[run_end] != kAnyRun)
            ++run_end;
        const int length = run_end - run;
        bool found = length == 0;
        for (; !found && at + length <= middle_end; ++at) {
            if (pattern[run] != kAnyOne && text[at] != pattern[run]) continue;
            int k = 1;
            while (k < length && (pattern[run + k] == kAnyOne || pattern[run + k] == text[at + k]))
                ++k;
            found = k == length;
        }
        if (!found) return 0;
        // The loop stepped past the run's first place.
        if (length > 0) at += length - 1;
        run = run_end + 1;
    }
    return 1;
}

// Only a surplus fails: counts made from "stone" admit "nest" but not "tent", whose second t is
// too many. Missing letters pass, so the length has to be checked elsewhere.
int32_t le_letter_counts_fit(const char* word, int32_t length, const uint16_t counts[256]) {
    uint16_t seen[256] = {};
    for (int32_t i = length - 1; i >= 0; --i) {
        const uint8_t c = U(word)[i];
        if (++seen[c] > counts[c]) return 0;
    }
    return 1;
}

bool le_similar(const LeDict* dict, const LeWork* work, const char* word, int32_t word_len,
                const char* query, int32_t query_len, int b, int c, int d, int e, int w) {
    if (word_len < 0 || query_len < 0) return false;
    TSimilar s{dict, work, U(word), word_len, U(query), query_len};
    if (s.Run(0, 0, b, c, d, e, w)) return true;
    if (!s.took_transpose) return false;
    // Turning transpositions off leaves a part of the same search, so the second run can only
    // succeed where the first used up its steps; hence the fresh counter.
    s.transpose = false;
    s.steps = 0;
    return s.Run(0, 0, b, c, d, e, w);
}

bool le_transposition_fit(int32_t start, const LeDict* dict, const LeWork* work, const char* word,
                          int32_t word_len, const char* query, int32_t query_len) {
    if (word_len < 0 || query_len < 0) return false;
    const uint8_t* w = U(word);
    const uint8_t* q = U(query);
    int head = 0;
    while (head < word_len && head < query_len && w[head] == q[head])
        ++head;
    // When the whole word is a beginning of the query, no difference was found inside it, so the
    // comparison starts over from start, kept within the word.
    if (head == word_len) head = start < 0 ? 0 : (start > word_len ? word_len : start);
    // A substitution of the table after the head explains the whole difference.
    const bool substituted = ForEachHit(work, [&](int d, int s) {
        if (s >= dict->subst_count) return false;
        const int at = query_len - d;
        if (at < head) return false;
        const int plen = le_subst_pattern_len(dict, s), rlen = le_subst_replacement_len(dict, s);
        if (at + rlen > word_len || at + plen > query_len) return false;
        if (std::memcmp(w + at, le_subst_replacement(dict, s), static_cast<size_t>(rlen)) != 0)
            return false;
        const int rest = word_len - at - rlen;
        return rest == query_len - at - plen &&
               std::memcmp(w + at + rlen, q + at + plen, static_cast<size_t>(rest)) == 0;
    });
    if (substituted) return true;
    // One letter too many in the query.
    if (query_len == word_len + 1) {
        for (int skip = head; skip < query_len; ++skip) {
            if (std::memcmp(w + head, q + head, static_cast<size_t>(skip - head)) == 0 &&
                std::memcmp(w + skip, q + skip + 1, static_cast<size_t>(word_len - skip)) == 0)
                return true;
        }
    }
    // Full stops may stand in either text.
    int wi = head, qi = head;
    // Equal texts are accepted here at the latest.
    while (wi < word_len || qi < query_len) {
        if (wi < word_len && qi < query_len && w[wi] == q[qi]) {
            ++wi;
            ++qi;
        } else if (wi < word_len && w[wi] == '.') {
            ++wi;
        } else if (qi < query_len && q[qi] == '.') {
            ++qi;
        } else {
            return false;
        }
    }
    return true;
}

int32_t le_key_fits(const LeDict* dict, const LeWork* work, const char* key, int32_t key_len,
                    const char* query, int32_t query_len, int a, int v, int d, int e) {
    if (key_len < 0 || query_len < 0) return LE_NOT_FOUND;
    TKeyFit fit{dict, work, U(key), key_len, U(query), query_len};
    return fit.Run(0, 0, a, v, d, e, false, false) ? LE_FOUND : LE_NOT_FOUND;
}
