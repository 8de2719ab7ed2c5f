// Spellings that change where a word is broken ("ck" and "kk", three equal consonants, the Dutch
// diaeresis), the German word written in capitals with "SS" for "ß", the German word that the
// chosen spelling writes apart, and the capitals of a word split into prefix, stem and suffix.
#include "text/linguistics/engine/le_compound.h"

#include "text/linguistics/engine/le_affix_case_fit.h"
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_hyphenation.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_verification.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <algorithm>
#include <cstring>

namespace {

// The flag constants belong to different fields and several share a value: 0x40 is used in
// answer_flags, chosen_flags and work_flags, 0x20 in work_flags and result_info. Each one is
// meaningful only with its own field, so they must not be swapped.
constexpr uint16_t kSessionCorrected = 0x04;
constexpr uint16_t kSessionCompound = 0x08;
constexpr uint32_t kRqCompoundCorrected = 0x200;
constexpr uint8_t kAfApart = 0x01;
constexpr uint8_t kAfVariantDrops = 0x02;
constexpr uint8_t kAfVariantAdds = 0x04;
constexpr uint8_t kAfHyphForm = 0x40;
constexpr uint16_t kChosenChangesAtBreak = 0x40;
constexpr uint16_t kWorkHyphForm = 0x40;
constexpr uint16_t kWorkApart = 0x20;
constexpr uint16_t kWorkAccentLookup = 0x02;
constexpr uint16_t kInfoApart = 0x20;
constexpr uint8_t kCaseNoteCapitalStart = 0x04;
constexpr uint8_t kCaseNoteSmallStart = 0x08;
// Texts here hold one byte per letter, with codes above 0x7F. Where char is signed such a byte is
// negative, so comparisons with these constants first cast the text byte to unsigned char.
constexpr unsigned char kSharpS = 0xDF;
constexpr unsigned char kSmallEAcute = 0xE9;
constexpr unsigned char kCapitalAGrave = 0xC0;
constexpr uint16_t kItalianPronoun = 0x8000;

bool IsVowel(const uint32_t* classes, char c) {
    return (le_class(classes, c) & LE_CC_VOWEL) != 0;
}

// Gives 0 for a letter without an entry, capitals included, and callers must test for that:
// storing the 0 would cut the word short.
char WithDiaeresis(char c) {
    switch (c) {
    case 'a':
        return static_cast<char>(0xE4);
    case 'e':
        return static_cast<char>(0xEB);
    case 'i':
        return static_cast<char>(0xEF);
    case 'o':
        return static_cast<char>(0xF6);
    case 'u':
        return static_cast<char>(0xFC);
    default:
        return 0;
    }
}

// A lookup writes its findings into the session's work record, which is why callers that try
// several forms snapshot and restore that record around it.
int32_t Verify(const char* text, LeRequest* request) {
    return le_verify_form(text, static_cast<int32_t>(strnlen(text, LE_MAX_WORD)), request);
}

// Moves the terminator along with the tail (n - at + 1 bytes). A full text or a position past the
// end leaves the text unchanged.
void Insert(char* text, int at, char c) {
    const auto n = static_cast<int>(strnlen(text, LE_MAX_WORD));
    if (n >= LE_MAX_WORD || at > n) return;
    std::memmove(text + at + 1, text + at, static_cast<size_t>(n - at + 1));
    text[at] = c;
}

// The n - at bytes moved include the terminator. A position at or past the end changes nothing.
void Erase(char* text, int at) {
    const auto n = static_cast<int>(strnlen(text, LE_MAX_WORD));
    if (at >= n) return;
    std::memmove(text + at, text + at + 1, static_cast<size_t>(n - at));
}

// The first offset is stored as two values, low one first: 5 and 1 give 5 + 256 = 261. The result
// points into work->pool, so it must be used or copied before the pool is reset.
const char* FirstAlternative(const LeWork* work) {
    if (work->alt_count <= 0) return nullptr;
    return work->pool + (work->offsets[0] | (work->offsets[1] << 8));
}

void AddAlternative(const char* text, LeWork* work) {
    le_pool_add_work(text, static_cast<int32_t>(strnlen(text, LE_MAX_WORD)), work, 1);
}

bool SameFirstWord(const LeMask& a, const LeMask& b) {
    return a.w[0] != b.w[0];
}

} // namespace

// Tries one change at a time, from left to right, and stops at the first form that verifies. With
// mode set it goes from the form seen at a break to the running form and answers LE_FOUND; without
// it, it goes the other way and answers LE_ACCEPT_CORRECTED. On success the work record keeps what
// the lookup of that form left there; on failure the record is restored and out holds the input
// word.
int32_t le_spelling_at_breaks(const char* word, char* out, const uint32_t breaks[2], bool mode,
                              int32_t length, LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    const uint32_t* classes = session->dict->char_classes;
    const uint8_t language = request->language;
    // The clamp keeps the copy inside base and leaves room for a terminator, so base[i + 1] in the
    // loop reads at worst that terminator.
    length = std::clamp<int32_t>(length, 0, LE_MAX_WORD);
    char base[LE_WORD_BUFFER] = {};
    std::memcpy(base, word, static_cast<size_t>(length));
    base[strnlen(base, LE_MAX_WORD)] = '\0';
    length = static_cast<int32_t>(strnlen(base, LE_MAX_WORD));
    std::memcpy(out, base, LE_WORD_BUFFER);
    const LeEntriesKept kept(work);
    char t[LE_WORD_BUFFER + 1] = {};
    auto found = [&](int32_t answer) {
        std::memcpy(out, t, LE_WORD_BUFFER);
        out[LE_MAX_WORD] = '\0';
        return answer;
    };
    // Each trial starts again from the unchanged word and the caller's entries; otherwise a failed
    // trial's letters and lookup results would leak into the next.
    auto fresh = [&]() {
        std::memcpy(t, base, LE_WORD_BUFFER);
        kept.Restore(work);
    };
    // Read once before the first trial, so the decision rests on the flag as the caller set it
    // even if a lookup changes work_flags.
    const bool wanted = (work->work_flags & kWorkHyphForm) != 0;
    for (int i = 1; i < length; ++i) {
        const char k = base[i];
        const char p = base[i - 1];
        const char next = base[i + 1];
        if (mode) {
            if (language == LE_LANG_DUTCH) {
                // A set bit i means a break after letter i, so the vowel that may regain its
                // diaeresis is the one at i + 1: "geerfd" with bit 1 set becomes "geërfd".
                if (le_mask_test(breaks, i) && next != 0 && IsVowel(classes, next) &&
                    WithDiaeresis(next) != 0) {
                    fresh();
                    t[i + 1] = WithDiaeresis(next);
                    if (Verify(t, request) == LE_FOUND) return found(LE_FOUND);
                } else if (IsVowel(classes, k)) {
                    fresh();
                    Insert(t, i, k);
                    if (Verify(t, request) == LE_FOUND) return found(LE_FOUND);
                }
            } else if (language == LE_LANG_GERMAN && p == 'k' && k == 'k') {
                fresh();
                t[i - 1] = 'c';
                if (Verify(t, request) == LE_FOUND) return found(LE_FOUND);
            } else if (k == p && next == k) {
                fresh();
                Erase(t, i);
                if (Verify(t, request) == LE_FOUND) return found(LE_FOUND);
            }
        } else if (language == LE_LANG_DUTCH) {
            if (le_class(classes, k) & LE_CC_DIAERESIS) {
                fresh();
                // The position is stored in the session before le_drop_accent is called, as the
                // call itself is not given the index i.
                session->compound_position = static_cast<int16_t>(i);
                le_drop_accent(t, 2, request);
                if (Verify(t, request) == LE_FOUND && wanted) return found(LE_ACCEPT_CORRECTED);
            }
            // The doubled vowel lies at i - 2 and i - 1, so i is already the letter after it:
            // "autootje" at i = 5 becomes "autotje". A double e also takes an acute accent, as the
            // single e would otherwise read differently: "cafeetje" becomes "cafétje".
            if (i > 1 && base[i - 2] == p && IsVowel(classes, p)) {
                fresh();
                if (t[i - 2] == 'e') t[i - 2] = static_cast<char>(kSmallEAcute);
                Erase(t, i - 1);
                if (Verify(t, request) == LE_FOUND && wanted) return found(LE_ACCEPT_CORRECTED);
            }
        } else if (!(session->flag_word & kSessionCompound)) {
            if (language == LE_LANG_GERMAN && p == 'c' && k == 'k') {
                fresh();
                t[i - 1] = 'k';
                if (Verify(t, request) == LE_FOUND) return found(LE_ACCEPT_CORRECTED);
            }
            if (k == p) {
                // Only an exact pair is lengthened: "schiffahrt" at i = 5 becomes "schifffahrt".
                // If a third equal letter stands on either side, the word already has its full run
                // and a fourth is not tried.
                const bool run = next == k || (i > 1 && base[i - 2] == k);
                if (!run) {
                    fresh();
                    Insert(t, i, k);
                    if (Verify(t, request) == LE_FOUND) return found(LE_ACCEPT_CORRECTED);
                }
            }
        }
    }
    kept.Restore(work);
    std::memcpy(out, base, LE_WORD_BUFFER);
    return LE_NOT_FOUND;
}

// Takes the first alternative if there is one, else the request's word, and has
// le_spelling_at_breaks look for its other spelling. The result goes to hyph_form, and
// answer_flags tells in which direction the spelling changed. When nothing is found, hyph_form and
// the answer flags stay untouched.
int32_t le_hyph_spelling_form(LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    if (request->use_hyph_dict && (work->work_flags & kWorkHyphForm)) return LE_NOT_FOUND;
    const LeEntriesKept kept(work);
    // The trial lookups may replace the class and mask of the typed capitals, so both are saved by
    // hand and put back after the search, whatever its result.
    const uint8_t query = work->query_case_class;
    const LeMask query_mask = work->query_case_mask;
    const char* first = FirstAlternative(work);
    char source[LE_WORD_BUFFER] = {};
    le_strncpy(source, first ? first : request->word, LE_MAX_WORD);
    const auto length = first ? static_cast<int32_t>(std::strlen(source)) : request->word_len;
    char out[LE_WORD_BUFFER] = {};
    const int32_t r =
        le_spelling_at_breaks(source, out, work->found_mask.w,
                              (work->chosen_flags & kChosenChangesAtBreak) != 0, length, request);
    kept.Restore(work);
    work->query_case_class = query;
    work->query_case_mask = query_mask;
    if (r != LE_FOUND && r != LE_ACCEPT_CORRECTED) return LE_NOT_FOUND;
    std::memcpy(request->hyph_form, out, LE_WORD_BUFFER);
    // The breaks belong to the longer spelling in this case, so the mask is handed to
    // hyph_form_mask and found_mask is emptied, leaving them recorded in one place only.
    if (r == LE_ACCEPT_CORRECTED) {
        request->answer_flags |= kAfVariantAdds;
        request->hyph_form_mask[0] = work->found_mask.w[0];
        request->hyph_form_mask[1] = work->found_mask.w[1];
        work->found_mask = LeMask{};
    } else {
        request->answer_flags |= kAfVariantDrops;
    }
    work->chosen_flags |= kChosenChangesAtBreak;
    request->answer_flags |= kAfHyphForm;
    return LE_FOUND;
}

// The "ß" reading is tried first, and only for a word in capitals; any answer other than
// LE_NOT_FOUND is final. After that, the mark for writing apart is looked for in the first two
// results.
int32_t le_german_sz_check(const char* word, int32_t length, LeRequest* request) {
    LeSession* session = le_session_of(request);
    const LeWork* work = session->work;
    if (work->query_case_class == LE_CASE_CAPITALS) {
        const int32_t r = le_german_caps_ss(word, length, request);
        if (r != LE_NOT_FOUND) return r;
    }
    const bool apart = (work->result_count >= 1 && (work->result_info[0] & kInfoApart)) ||
                       (work->result_count > 1 && (work->result_info[1] & kInfoApart));
    return apart ? le_german_apart_form(word, length, request) : LE_NOT_FOUND;
}

// Each "ss" is replaced by "ß" in a fresh copy of the given word, so a form never holds two
// replacements. Each form goes through a plain lookup, then the apart check, then the compound
// split, and the first success ends the search. The text is compared in small letters, so it must
// come in lowered.
int32_t le_german_caps_ss(const char* word, int32_t length, LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeCompound* comp = session->compound;
    const uint32_t* classes = session->dict->char_classes;
    length = std::clamp<int32_t>(length, 0, LE_MAX_WORD);
    char given[LE_WORD_BUFFER] = {};
    std::memcpy(given, word, static_cast<size_t>(length));
    char saved_word[LE_WORD_BUFFER];
    std::memcpy(saved_word, request->word, LE_WORD_BUFFER);
    const int16_t saved_len = request->word_len;
    // The compound splitter works on request->word, which therefore holds the trial form for a
    // while. Every path that leaves the trial after that point must call this, or the caller's
    // word stays replaced.
    auto give_back = [&]() {
        std::memcpy(request->word, saved_word, LE_WORD_BUFFER);
        request->word_len = std::max<int16_t>(request->word_len, saved_len);
        request->word_len = saved_len;
    };
    // Overlapping pairs are tried separately: "fusssohle" gives "fußsohle" at p = 2 and, if that
    // fails, "fusßohle" at p = 3.
    for (int p = 0; p + 1 < length; ++p) {
        if (given[p] != 's' || given[p + 1] != 's') continue;
        char form[LE_WORD_BUFFER] = {};
        // With "strasse" and p = 4, four letters are copied, "ß" goes to index 4 and the single
        // letter after the pair follows, giving "straße" with n = 6.
        std::memcpy(form, given, static_cast<size_t>(p));
        form[p] = static_cast<char>(kSharpS);
        std::memcpy(form + p + 1, given + p + 2, static_cast<size_t>(length - p - 2));
        const int32_t n = length - 1;
        work->work_flags |= kWorkHyphForm;
        if (le_verify_form(form, n, request) == LE_FOUND) {
            // The lookup counted letters in a form one letter shorter than the written word, so
            // the break mask needs a shift by one.
            le_mask_move(work->found_mask.w, p + 1, 1);
            if (request->answer_flags & kAfHyphForm) {
                char* h = request->hyph_form;
                if (p < LE_MAX_WORD && static_cast<unsigned char>(h[p]) == kSharpS) {
                    // The insertion pushes the "ß" to p + 1, where the next line overwrites it, so
                    // "ß" becomes "ss" in place.
                    Insert(h, p, 's');
                    h[p + 1] = 's';
                    uint32_t m[2] = {request->hyph_form_mask[0], request->hyph_form_mask[1]};
                    le_mask_move(m, std::max(0, p - 1), 1);
                    request->hyph_form_mask[0] = m[0];
                    request->hyph_form_mask[1] = m[1];
                }
            }
            if (request->use_hyph_dict && work->user_break_mask.w[0] != 0 &&
                SameFirstWord(work->user_break_mask, work->found_mask))
                request->request_flags |= LE_RQ_HYPHEN_AT_START;
            return LE_FOUND;
        }
        const bool apart = (work->result_count >= 1 && (work->result_info[0] & kInfoApart)) ||
                           (work->result_count >= 2 && (work->result_info[1] & kInfoApart));
        if (apart) return le_german_apart_form(given, length, request);
        std::memcpy(request->word, form, LE_WORD_BUFFER);
        request->word_len = static_cast<int16_t>(n);
        int32_t r = le_compound_split(request);
        // The split at typed hyphens is a second attempt, made only when the plain split fails and
        // the request recorded a hyphen.
        if (r == LE_NOT_FOUND && (request->hyphen_mask[0] || request->hyphen_mask[1])) {
            r = le_compound_split_hyphen(request);
            if (r == LE_FOUND) work->result_case_class[0] = LE_CASE_LOWER;
        }
        if (r == LE_NOT_FOUND) {
            give_back();
            continue;
        }
        const int32_t ts = comp->tail_start;
        // In capitals, a head ending in "ß" before a tail starting with "s" would show three S in
        // a row, so a hyphen is proposed. "fußsohle" with ts = 3 becomes "fuß-sohle", joint holds
        // 3 and 4, and the found compound turns into a correction.
        if (r == LE_FOUND && work->query_case_class == LE_CASE_CAPITALS && ts > 0 && ts < n &&
            static_cast<unsigned char>(form[ts - 1]) == kSharpS && form[ts] == 's') {
            char out[LE_WORD_BUFFER + 1] = {};
            std::memcpy(out, form, static_cast<size_t>(ts));
            out[ts] = '-';
            std::memcpy(out + ts + 1, form + ts,
                        static_cast<size_t>(std::min(n - ts, LE_MAX_WORD - ts - 1)));
            std::memcpy(comp->corrected, out, LE_WORD_BUFFER);
            comp->corrected[LE_MAX_WORD] = '\0';
            comp->joint[0] = static_cast<int16_t>(ts);
            comp->joint[1] = static_cast<int16_t>(ts + 1);
            request->request_flags |= kRqCompoundCorrected;
            r = LE_ACCEPT_CORRECTED;
        }
        session->flag_word |= kSessionCompound;
        give_back();
        if (r == LE_ACCEPT_CORRECTED) {
            // The proposal must show capitals, so each "ß" is written as "ss" before the capitals
            // are restored: "fuß-sohle" becomes "FUSS-SOHLE". The bound is tested before each
            // letter, also between the two s, so a long word is cut and not overrun.
            char ss[LE_WORD_BUFFER] = {};
            int m = 0;
            for (int i = 0; comp->corrected[i] && m < LE_MAX_WORD; ++i) {
                if (static_cast<unsigned char>(comp->corrected[i]) == kSharpS) {
                    ss[m++] = 's';
                    if (m < LE_MAX_WORD) ss[m++] = 's';
                } else {
                    ss[m++] = comp->corrected[i];
                }
            }
            le_restore_capitals(ss, m, LE_CASE_CAPITALS, work->query_case_mask.w, LE_CASE_CAPITALS,
                                classes);
            std::memcpy(comp->corrected, ss, LE_WORD_BUFFER);
            if (request->request_flags & kRqCompoundCorrected)
                AddAlternative(comp->corrected, work);
            // A "ß" before the joint has grown by one letter, so the joint moves too: from 3 and 4
            // to 4 and 5 in "FUSS-SOHLE", where the hyphen is at index 4.
            if (p < comp->joint[0]) {
                ++comp->joint[0];
                ++comp->joint[1];
            }
        }
        // The split positions refer to the shorter form and are fitted to the written word. A "ß"
        // in the head moves the start of the tail, from 3 to 4 for "fusssohle"; one in the tail
        // affects only the tail's own mask, which counts from tail_start.
        if (work->work_flags & kWorkHyphForm) {
            if (p < comp->head_len) {
                ++comp->tail_start;
                le_mask_move(comp->joint_mask.w, p, 1);
            } else if (p >= comp->tail_start) {
                le_mask_move(comp->tail_mask.w, p - comp->tail_start, 1);
            }
        }
        return r;
    }
    give_back();
    return LE_NOT_FOUND;
}

// Decides whether a word marked for writing apart is corrected or stands as one word. Small
// letters, or a single result, lead to a correction; an initial capital or capitals with a second
// result let the word stand.
int32_t le_german_apart_form(const char* text, int32_t length, LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    const uint32_t* classes = session->dict->char_classes;
    const bool apart = (work->result_count >= 1 && (work->result_info[0] & kInfoApart)) ||
                       (work->result_count >= 2 && (work->result_info[1] & kInfoApart));
    if (!apart) {
        work->found_mask = LeMask{};
        return LE_NOT_FOUND;
    }
    // Without a break in the first mask word there is no place for the space, so the word is
    // reported as corrected without adding an alternative.
    if (work->found_mask.w[0] == 0) {
        request->answer_flags |= kAfApart;
        session->flag_word |= kSessionCorrected;
        work->found_mask = LeMask{};
        return LE_ACCEPT_CORRECTED;
    }
    const uint8_t c = work->query_case_class;
    const bool capital_first = le_mask_test(work->query_case_mask.w, 0);
    // One less than the usual limit, as the space makes the form one letter longer.
    length = std::clamp<int32_t>(length, 0, LE_MAX_WORD - 1);
    if (c == LE_CASE_LOWER || (c == LE_CASE_MIXED && !capital_first) || work->result_count == 1) {
        // The lowest set bit marks the last letter of the first part: "radfahren" with bit 2 set
        // gives "rad", a space and "fahren". If no break exists, or it falls on the last letter,
        // the text is proposed unsplit.
        int at = -1;
        for (int p = 0; p < length && at < 0; ++p)
            if (le_mask_test(work->found_mask.w, p)) at = p;
        char form[LE_WORD_BUFFER + 1] = {};
        if (at < 0 || at + 1 >= length) {
            std::memcpy(form, text, static_cast<size_t>(length));
        } else {
            std::memcpy(form, text, static_cast<size_t>(at + 1));
            form[at + 1] = ' ';
            std::memcpy(form + at + 2, text + at + 1, static_cast<size_t>(length - at - 1));
        }
        form[LE_MAX_WORD] = '\0';
        const auto n = static_cast<int32_t>(std::strlen(form));
        // Earlier alternatives are dropped so that the form written apart becomes the first one,
        // which is the one FirstAlternative hands to later steps.
        le_pool_reset(&work->alt_count, &work->alt_used, work->pool, work->offsets);
        if (c == LE_CASE_INITIAL || (c == LE_CASE_MIXED && capital_first))
            le_restore_capitals(form, n, LE_CASE_INITIAL, work->query_case_mask.w, LE_CASE_INITIAL,
                                classes);
        else if (c == LE_CASE_CAPITALS)
            le_restore_capitals(form, n, LE_CASE_CAPITALS, work->query_case_mask.w,
                                LE_CASE_CAPITALS, classes);
        AddAlternative(form, work);
        if (c == LE_CASE_MIXED) request->request_flags |= LE_RQ_CASE_CORRECTED;
        // With a second result the joined word is also valid with a capital, so it is offered as
        // another alternative: "radfahren" yields "rad fahren" and then "Radfahren".
        if (work->result_count >= 2 && (c == LE_CASE_LOWER || c == LE_CASE_MIXED)) {
            char capital[LE_WORD_BUFFER] = {};
            std::memcpy(capital, text, static_cast<size_t>(length));
            if (le_class(classes, capital[0]) & LE_CC_LOWER)
                le_restore_capitals(capital, length, LE_CASE_INITIAL, work->query_case_mask.w,
                                    LE_CASE_INITIAL, classes);
            AddAlternative(capital, work);
        }
        request->answer_flags |= kAfApart;
        session->flag_word |= kSessionCorrected;
        work->found_mask = LeMask{};
        return LE_ACCEPT_CORRECTED;
    }
    // The word stands as written; with a hyphenation dictionary its break points are that
    // dictionary's.
    request->answer_flags &= static_cast<uint8_t>(~kAfApart);
    work->work_flags &= static_cast<uint16_t>(~kWorkApart);
    LeHyphenator* block = request->use_hyph_dict ? le_hyphenator_of(session) : nullptr;
    if (block && block->pattern_record) {
        char word[LE_WORD_BUFFER] = {};
        std::memcpy(word, text, static_cast<size_t>(std::clamp<int32_t>(length, 0, LE_MAX_WORD)));
        block->command = LE_HY_HYPHENATE;
        // The breaks found so far are replaced only if the hyphenator succeeds; without a block,
        // without a pattern record or on failure they stay.
        if (le_hyphenate(word, block) == LE_DONE) {
            work->found_mask.w[0] = block->breaks[0];
            work->found_mask.w[1] = block->breaks[1];
        }
    }
    return LE_FOUND;
}

// Compares the typed capitals of prefix, stem and suffix with those of the dictionary entry. Steps
// 3 to 8 only collect a target class and mask for each part and mark the parts that need
// correcting; step 9 writes the letters, and step 10 reports a correction if any part was marked.
// The steps depend on order, as later ones may override the targets of earlier ones.
int32_t le_affix_capitals(LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeAffix& affix = work->affix;
    const uint32_t* classes = session->dict->char_classes;
    const uint8_t language = request->language;
    const bool accent_variant =
        (language == LE_LANG_FRENCH || language == LE_LANG_SPANISH) && (request->variant & 0x40);
    // 1. The working text.
    char text[LE_WORD_BUFFER] = {};
    const int prefix_len = static_cast<int>(strnlen(affix.prefix_text, sizeof affix.prefix_text));
    const int suffix_len = static_cast<int>(strnlen(affix.suffix_text, sizeof affix.suffix_text));
    const char* first = FirstAlternative(work);
    // The text is treated as the stem alone from here on. An alternative from an earlier
    // correction may still carry the suffix, which is cut off unless the request flag tested here
    // is set; the cut stops at 0 for a text shorter than the suffix.
    if ((session->flag_word & kSessionCorrected) && first) {
        le_strncpy(text, first, LE_MAX_WORD);
        if (!(request->request_flags & 0x800000)) {
            const auto n = static_cast<int>(std::strlen(text));
            text[std::max(0, n - suffix_len)] = '\0';
        }
    } else {
        std::memcpy(text, request->word, LE_WORD_BUFFER);
        text[LE_MAX_WORD] = '\0';
    }
    const auto text_len = static_cast<int32_t>(std::strlen(text));
    const uint8_t pc = affix.prefix_class;
    const uint8_t xc = affix.suffix_class;
    const uint8_t tc = affix.stem_class;
    const LeMask tm = affix.stem_mask;
    // 2. The typed masks of the affixes.
    uint32_t pm[2] = {0, 0};
    uint32_t xm[2] = {0, 0};
    // Only a mixed class needs the exact positions, so for other classes the masks stay empty.
    // Suffix bits are counted from the start of the suffix: with a word of 9 letters and a suffix
    // of 3, typed bit 7 becomes bit 1.
    if (prefix_len > 0 && pc == LE_CASE_MIXED)
        for (int i = 0; i < prefix_len; ++i)
            if (le_mask_test(work->query_case_mask.w, i)) le_mask_set(pm, i);
    if (suffix_len > 0 && xc == LE_CASE_MIXED) {
        const int from = request->word_len - suffix_len;
        for (int i = 0; i < suffix_len; ++i)
            if (le_mask_test(work->query_case_mask.w, from + i)) le_mask_set(xm, i);
    }
    // 3. An Italian attached pronoun.
    const bool pronoun = language == LE_LANG_ITALIAN && (affix.suffix_features & kItalianPronoun);
    uint8_t e = work->result_count > 0 ? work->result_case_class[0] : 0;
    LeMask em = work->result_count > 0 ? work->result_case_mask[0] : LeMask{};
    // When the second of two entries has class 0, that reading is preferred, so the capital of the
    // first is not demanded.
    if (work->result_count == 2 && work->result_case_class[0] == 1 &&
        work->result_case_class[1] == 0) {
        e = 0;
        em = LeMask{};
    }
    // Later tests distinguish 0, 1 and other values: any nonzero value counts as a sentence start,
    // but only 1 makes a small first letter a mistake.
    const int s = le_sentence_start(request);
    uint8_t np = 0, nt = 0, nx = 0;
    uint32_t npm[2] = {0, 0}, ntm[2] = {0, 0}, nxm[2] = {0, 0};
    bool mark_p = false, mark_t = false, mark_x = false;
    const bool masks_differ = em.w[0] != tm.w[0];
    const bool query_first = le_mask_test(work->query_case_mask.w, 0);
    auto all_bits = [](uint32_t m[2]) { m[0] = m[1] = ~0u; };
    // 4. Entries whose first capital is optional.
    if (e == LE_CASE_OPTIONAL) {
        // There is nothing to correct if the stem is all capitals, has no typed capital in its
        // first mask word, or opens a sentence without a prefix. Setting e to 0 also keeps the
        // optional class out of the comparisons below.
        if (tc == LE_CASE_CAPITALS || tm.w[0] == 0 || (prefix_len == 0 && s != 0)) {
            e = 0;
        } else {
            mark_t = true;
            nt = LE_CASE_OPTIONAL;
            if (prefix_len == 0 && query_first) request->case_notes |= kCaseNoteCapitalStart;
        }
    }
    // 5. The suffix.
    if (suffix_len > 0) {
        // The comparison relies on the numeric order of the case classes, so renumbering them
        // would change the outcome. Here the entry asks for at least as much capitalisation as the
        // typed stem has, and the suffix follows: capitals after a stem in capitals, otherwise
        // small.
        if (masks_differ && e >= tc && e != LE_CASE_OPTIONAL) {
            if (tc == LE_CASE_MIXED) {
                mark_t = true;
                nt = e;
                ntm[0] = em.w[0];
                ntm[1] = em.w[1];
                if (xc > 0) {
                    mark_x = true;
                    nx = 0;
                }
            } else if (tc == LE_CASE_CAPITALS) {
                mark_x = true;
                nx = LE_CASE_CAPITALS;
                all_bits(nxm);
            } else if (tc == LE_CASE_INITIAL) {
                mark_x = true;
                nx = 0;
            }
        } else if (xc == 0) {
            if (tc == LE_CASE_CAPITALS) {
                mark_x = true;
                nx = LE_CASE_CAPITALS;
                all_bits(nxm);
            }
        } else if (!(xc == LE_CASE_INITIAL && pronoun) &&
                   !(tc == LE_CASE_CAPITALS && xc == LE_CASE_CAPITALS)) {
            mark_x = true;
            if (tc == LE_CASE_CAPITALS) {
                nx = LE_CASE_CAPITALS;
                all_bits(nxm);
            } else if (pronoun) {
                nx = LE_CASE_INITIAL;
                le_mask_set(nxm, 0);
            } else {
                nx = 0;
            }
        }
    }
    // 6. The prefix's target class.
    np = (s == 0 && work->query_case_class != LE_CASE_CAPITALS) ? LE_CASE_OPTIONAL : 0;
    // 7. The stem.
    if ((masks_differ && e != LE_CASE_OPTIONAL && e > tc) ||
        (tc == LE_CASE_MIXED && e != LE_CASE_MIXED)) {
        mark_t = true;
        nt = e;
        ntm[0] = em.w[0];
        ntm[1] = em.w[1];
        if ((pc == LE_CASE_CAPITALS && e != LE_CASE_CAPITALS && tc != LE_CASE_CAPITALS) ||
            pc == LE_CASE_MIXED) {
            mark_p = true;
            np = s != 0 ? 0 : LE_CASE_OPTIONAL;
        }
    }
    // 8. The prefix.
    if (prefix_len > 0) {
        // Away from a sentence start the target from step 6 is kept. At a sentence start, a prefix
        // in capitals keeps only its first one, while a mixed prefix goes to small letters for
        // now; step 9 may give it back its first capital.
        if ((pc == LE_CASE_CAPITALS && tc != LE_CASE_CAPITALS) || pc == LE_CASE_MIXED) {
            mark_p = true;
            if (s != 0) {
                if (pc == LE_CASE_CAPITALS) {
                    np = LE_CASE_INITIAL;
                    le_mask_set(npm, 0);
                } else {
                    np = 0;
                }
            }
        }
        if (tc == LE_CASE_MIXED && e == LE_CASE_MIXED && masks_differ) {
            mark_t = true;
            nt = LE_CASE_MIXED;
            ntm[0] = em.w[0];
            ntm[1] = em.w[1];
        }
        if (pc == LE_CASE_LOWER && s == 1) {
            np = LE_CASE_INITIAL;
            npm[0] = npm[1] = 0;
            le_mask_set(npm, 0);
            mark_p = true;
            request->case_notes |= kCaseNoteSmallStart;
        } else if (pc == LE_CASE_INITIAL && s == 0) {
            np = LE_CASE_OPTIONAL;
            npm[0] = npm[1] = 0;
            mark_p = true;
            request->case_notes |= kCaseNoteCapitalStart;
        }
    } else if (tc == LE_CASE_LOWER && nt != LE_CASE_INITIAL && nt != LE_CASE_CAPITALS && s == 1) {
        mark_t = true;
        nt = LE_CASE_INITIAL;
        request->case_notes |= kCaseNoteSmallStart;
    }
    // 9. Rendering.
    if (prefix_len > 0) {
        // An unmarked prefix can still have the optional target from step 6. It is then rendered
        // that way, but does not by itself count as a correction.
        if (mark_p || np == LE_CASE_OPTIONAL) {
            // A mixed prefix typed with a first capital keeps it at a sentence start: "UNter" was
            // set to small letters in step 8 and comes out as "Unter".
            if (npm[0] == 0 && npm[1] == 0 && le_mask_test(pm, 0) && s != 0) {
                np = LE_CASE_INITIAL;
                le_mask_set(npm, 0);
            }
            le_restore_capitals(affix.prefix_text, prefix_len, np, npm, np, classes);
        } else {
            le_restore_capitals(affix.prefix_text, prefix_len, np, npm, pc, classes);
        }
    }
    if (mark_t) {
        if (nt == 0 && le_mask_test(tm.w, 0)) nt = LE_CASE_INITIAL;
        if (accent_variant && (work->work_flags & kWorkAccentLookup) && first) {
            // The alternative lives in the pool, so it has to be copied here, before step 10
            // resets the pool.
            le_strncpy(text, first, LE_MAX_WORD);
        }
        le_restore_capitals(text, static_cast<int>(std::strlen(text)), nt, ntm, tc, classes);
    } else {
        le_restore_capitals(text, text_len, tc, tm.w, tc, classes);
    }
    if (suffix_len > 0) {
        if (mark_x)
            le_restore_capitals(affix.suffix_text, suffix_len, nx, nxm, nx, classes);
        else
            le_restore_capitals(affix.suffix_text, suffix_len, xc, xm, xc, classes);
    }
    // 10. The outcome.
    const auto n = static_cast<int32_t>(std::strlen(text));
    // Only the stem goes into the pool as the new alternative; the prefix and suffix were already
    // rewritten in place in the affix record, so the three have to be read together.
    if (mark_p || mark_t || mark_x) {
        request->request_flags |= LE_RQ_CASE_CORRECTED;
        le_pool_reset(&work->alt_count, &work->alt_used, work->pool, work->offsets);
        if (accent_variant) {
            // The length test comes first, so that the third letter is looked at only if the
            // suffix has one.
            if (suffix_len >= 3 &&
                static_cast<unsigned char>(affix.suffix_text[2]) == kCapitalAGrave)
                le_fold_capital_accents(affix.suffix_text, classes, language);
            le_fold_capital_accents(text, classes, language);
        }
        le_pool_add_work(text, n, work, 0);
        session->flag_word |= kSessionCorrected;
        return LE_ACCEPT_CORRECTED;
    }
    // No capital was corrected here, but an earlier correction still stands, so its alternative is
    // replaced by the rendered stem and request->word keeps what was typed. Without such a
    // correction the rendered stem goes straight into request->word.
    if (session->flag_word & kSessionCorrected) {
        le_pool_reset(&work->alt_count, &work->alt_used, work->pool, work->offsets);
        le_pool_add_work(text, n, work, 0);
    } else {
        std::memcpy(request->word, text, LE_WORD_BUFFER);
    }
    return LE_FOUND;
}
