/*
 * Decides whether one prepared word is right, right after a correction, or unknown, by trying a
 * series of forms from the plainest to the most altered. le_verify_word edits the word inside the
 * request, looks it up, and takes the edit back when the attempt fails, so that the next attempt
 * starts from the same letters. The attempts share the request's word and flags, the session's
 * word bounds, the recorded entries and the pool of alternatives. A correction found early is
 * therefore set aside while a full stop or an apostrophe could still make the word right as
 * written. Dotted abbreviations, joined words, balanced marks and Roman numerals come last, once
 * the simpler forms have failed.
 */
#include "text/linguistics/engine/le_second_stage.h"

#include "text/linguistics/engine/le_after_checks.h"
#include "text/linguistics/engine/le_affix_rules.h"
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_compound.h"
#include "text/linguistics/engine/le_lang15_rules.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_mark_balance.h"
#include "text/linguistics/engine/le_modules.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_verification.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr uint8_t kLangNe = 1;
// For these two languages, and for language 0, found_mask is cleared once a form with its full
// stop, or a dotted form without its stops, has been found.
constexpr uint8_t kLangModuleA = 4;
constexpr uint8_t kLangModuleB = 18;
// Bits of the session's flag word.
constexpr uint16_t kSessionRemark = 0x02;
// Goes with a correction in the pool: code that sets the alternative aside or empties the pool for
// another form clears this bit, and code that brings back a corrected capital sets it again.
constexpr uint16_t kSessionCorrected = 0x04;
constexpr uint16_t kSessionCompound = 0x08;
constexpr uint16_t kSessionMorfoAsked = 0x10;
// Bits of `request_flags`.
constexpr uint32_t kRqElisionRefused = 0x001;
constexpr uint32_t kRqPronounRefused = 0x002;
constexpr uint32_t kRqBareAffix = 0x10;
constexpr uint32_t kRqJoined = 0x800000;
constexpr uint32_t kRqBalancedMarks = 0x20000000;
// Bits of `answer_flags`.
constexpr uint8_t kAfChecked = 0x01;
constexpr uint8_t kAfTypedBreaks = 0x08;
constexpr uint8_t kAfDotted = 0x80;
constexpr uint16_t kChosenNoBreaks = 0x0800;
constexpr uint8_t kCaseNoteReplaced = 0x02;
constexpr uint8_t kEnglishPossessiveDialect = 0x80;
// The capitals pattern is compared within one 32-bit mask word, which leaves room for 32
// characters of letters and full stops plus an ending "s".
constexpr int kLongestDotted = 33;

bool OneOf(uint8_t language, std::initializer_list<uint8_t> list) {
    for (uint8_t l : list)
        if (l == language) return true;
    return false;
}

void EmptyPool(LeWork* work) {
    le_pool_reset(&work->alt_count, &work->alt_used, work->pool, work->offsets);
}

// The result points into the pool, so it must be copied before the pool is reset; TKept::Keep does
// it in that order. An empty list gives an empty string, not null.
const char* FirstAlternative(const LeWork* work) {
    if (work->alt_count <= 0) return "";
    return work->pool + (work->offsets[0] | (work->offsets[1] << 8));
}

int32_t AfterChecks(LeRequest* request) {
    // An outside module's answer takes the word's capitals into account already.
    if (le_module_language(request->language)) return LE_FOUND;
    // For a module language LE_FOUND comes back instead, which lets Combine pass the module's own
    // answer through unchanged.
    return le_after_verify(request);
}

// The affix rules on the prepared word: the word becomes the stem they leave, and the trimmed
// word in the text loses the prefix and the suffix they split off.
int32_t RunAffixRules(const char* text, LeRequest* request, LeSession* session) {
    LeWork* work = session->work;
    const uint32_t* classes = session->dict->char_classes;
    // The word bounds serve two purposes here. On entry they are positions in the text; for the
    // call they are reset to 0 and length - 1, positions in request->word, and are read back as
    // the bounds of the stem. The text positions are kept so that both can be reconciled
    // afterwards.
    const int16_t begin = session->word_begin;
    const int16_t end = session->word_end;
    const int16_t length = request->word_len;
    session->word_begin = 0;
    session->word_end = static_cast<int16_t>(length - 1);
    const int32_t answer = le_affix_rules(request->word, request);
    if (answer == LE_ACCEPT_REMARK) session->flag_word |= kSessionRemark;
    if (request->request_flags & kRqBareAffix) {
        // A bare article or pronoun counts as one entry written in small letters.
        if (work->result_count == 0) {
            // Entry 0 is filled in by hand only when the look-up recorded nothing; otherwise the
            // entry already there is kept and the count is cut to one.
            work->result_case_class[0] = LE_CASE_LOWER;
            work->result_case_mask[0] = LeMask{};
        }
        work->result_count = 1;
    }
    const int16_t stem_begin = session->word_begin;
    const int16_t stem_end = session->word_end;
    // Without a usable stem the word stays whole and the text bounds come back. The range tests
    // also protect the copy below from bounds outside the word. A bare affix with a leading hyphen
    // takes that hyphen in, if there is a character before it.
    if (answer == LE_NOT_FOUND || (request->request_flags & kRqBareAffix) || stem_begin < 0 ||
        stem_end < stem_begin || stem_end >= request->word_len) {
        session->word_begin = begin;
        session->word_end = end;
        if (request->leading_hyphen && (request->request_flags & kRqBareAffix) && begin > 0)
            session->word_begin = static_cast<int16_t>(begin - 1);
        return answer;
    }
    // The stem moves within its own buffer, so it goes through a copy. Writing back all 65 bytes
    // also zeroes everything after the stem, which ends the string.
    char stem[LE_WORD_BUFFER] = {};
    std::memcpy(stem, request->word + stem_begin, static_cast<size_t>(stem_end - stem_begin + 1));
    std::memcpy(request->word, stem, sizeof stem);
    request->word_len = static_cast<int16_t>(stem_end - stem_begin + 1);
    // Stem positions become text positions again. With the word at 1 to 7 in the text, length 7
    // and a stem at 2 to 6, the new bounds are 1 + 2 = 3 and 7 - (6 - 6) = 7, so the two prefix
    // characters fall outside.
    session->word_begin = static_cast<int16_t>(begin + stem_begin);
    session->word_end = static_cast<int16_t>(end - (length - 1 - stem_end));
    // The capitals of each piece as written.
    LeAffix& affix = work->affix;
    const int np = static_cast<int>(strnlen(affix.prefix_text, sizeof affix.prefix_text));
    const int ns = static_cast<int>(strnlen(affix.suffix_text, sizeof affix.suffix_text));
    const int16_t b = session->word_begin, e = session->word_end;
    uint32_t mask[2] = {0, 0};
    // The length is needed because the bounds are computed, not searched for: a piece that would
    // reach before or past the text is not measured. For the stem that means class 0.
    const int text_len = static_cast<int>(strnlen(text, 4 * LE_WORD_BUFFER));
    affix.stem_class = e < text_len ? le_case_mask(text, b, e, affix.stem_mask.w, classes) : 0;
    if (np > 0 && b - np >= 0)
        affix.prefix_class = le_case_mask(text, b - np, b - 1, mask, classes);
    if (ns > 0 && e + ns < text_len)
        affix.suffix_class = le_case_mask(text, e + 1, e + ns, mask, classes);
    if (affix.stem_class == LE_CASE_CAPITALS) {
        affix.stem_mask.w[0] = affix.stem_mask.w[1] = ~0u;
        // A two-character piece such as L' has a single letter, so a capital there reads as an
        // initial. Next to a stem in capitals, as in L'HOMME, it has to count as capitals, or the
        // pieces would seem to disagree.
        if (np == 2 && affix.prefix_class == LE_CASE_INITIAL) affix.prefix_class = LE_CASE_CAPITALS;
        if (ns == 2 && affix.suffix_class == LE_CASE_INITIAL) affix.suffix_class = LE_CASE_CAPITALS;
    }
    if (answer == LE_FOUND && request->use_hyph_dict && np > 0 && request->hyphen_char != 0 &&
        text[session->word_begin] == request->hyphen_char)
        request->request_flags |= LE_RQ_HYPHEN_AT_START;
    return answer;
}

// The answer of a verified word from the look-up's answer and the after-checks' answer.
int32_t Combine(int32_t found, int32_t checked) {
    // A correction on either side wins. Otherwise the after-checks decide, unless they merely
    // agree: 3 with 10 gives 3, 10 with 11 gives 11, and 2 with 11 stays 2.
    if (found == LE_ACCEPT_CORRECTED || checked == LE_ACCEPT_CORRECTED) return LE_ACCEPT_CORRECTED;
    return checked == LE_FOUND ? found : checked;
}

// The first alternative and the flags that stood with it, set aside while a variant is tried.
struct TKept {
    char text[LE_WORD_BUFFER] = {};
    uint32_t request_flags = 0;
    uint16_t work_flags = 0;

    void Keep(const LeRequest* request, LeWork* work) {
        // The text and flags must be saved before the pool is emptied and before the caller clears
        // the flags. The buffer starts zeroed and at most 64 characters are copied, so it stays
        // terminated.
        std::strncpy(text, FirstAlternative(work), LE_MAX_WORD);
        request_flags = request->request_flags;
        work_flags = work->work_flags;
        EmptyPool(work);
    }
    void PutBack(LeRequest* request, LeWork* work) const {
        // Request flags are added to those raised in the meantime, while work_flags goes back to
        // exactly its saved value. The session's corrected bit is not saved here; callers set it
        // again themselves.
        if (text[0] != '\0')
            le_pool_add_work(text, static_cast<int32_t>(std::strlen(text)), work, 1);
        request->request_flags |= request_flags;
        work->work_flags = work_flags;
    }
};

class TWord {
public:
    // Borrows both pointers and owns nothing. Its edits keep word_len and the terminating zero in
    // step, and those that add a character refuse a word of 64, which would leave no room for the
    // zero.
    TWord(LeRequest* request, LeSession* session) : fRequest(request), fSession(session) {}

    // The full stop after the word taken into it.
    bool TakePeriod() {
        // A refusal changes nothing, so GivePeriod may follow only a call that returned true;
        // after a refusal it would cut off a letter. On success the full stop moves from the start
        // of analysis_text_b into the word, and word_end grows with it.
        if (fRequest->word_len >= LE_MAX_WORD) return false;
        fRequest->word[fRequest->word_len++] = '.';
        fRequest->word[fRequest->word_len] = '\0';
        ++fSession->word_end;
        le_drop_first_char(fRequest->analysis_text_b);
        return true;
    }
    void GivePeriod() {
        le_prepend_period(fRequest->analysis_text_b);
        fRequest->word[--fRequest->word_len] = '\0';
        --fSession->word_end;
    }
    bool Prepend(char c) {
        // Unlike TakePeriod, Prepend and Append leave the session's bounds and the analysis texts
        // alone. The caller moves those once the longer form has been accepted, so a failed try
        // needs just DropFirst or DropLast.
        if (fRequest->word_len >= LE_MAX_WORD) return false;
        std::memmove(fRequest->word + 1, fRequest->word,
                     static_cast<size_t>(fRequest->word_len) + 1);
        fRequest->word[0] = c;
        ++fRequest->word_len;
        return true;
    }
    void DropFirst() {
        std::memmove(fRequest->word, fRequest->word + 1, static_cast<size_t>(fRequest->word_len));
        --fRequest->word_len;
    }
    bool Append(char c) {
        if (fRequest->word_len >= LE_MAX_WORD) return false;
        fRequest->word[fRequest->word_len++] = c;
        fRequest->word[fRequest->word_len] = '\0';
        return true;
    }
    void DropLast() { fRequest->word[--fRequest->word_len] = '\0'; }
    void Set(const char* text) {
        std::strncpy(fRequest->word, text, LE_MAX_WORD);
        fRequest->word[LE_MAX_WORD] = '\0';
        fRequest->word_len = static_cast<int16_t>(std::strlen(fRequest->word));
    }
    int32_t Verify() { return le_verify_form(fRequest->word, fRequest->word_len, fRequest); }

private:
    LeRequest* fRequest;
    LeSession* fSession;
};

void DropLastChar(char* text) {
    const size_t n = strnlen(text, LE_MAX_WORD);
    if (n > 0) text[n - 1] = '\0';
}

// Every exit of le_verify_word passes through here, which keeps request->result equal to the
// returned answer.
int32_t Finish(LeRequest* request, int32_t answer) {
    request->result = answer;
    return answer;
}

} // namespace

// Makes room for one character in a 64-position mask: later positions move back by one and the
// last one falls off. Position 0 is the top bit of mask[0]. Inserting a clear bit at 1 into
// 0xA0000000 (positions 0 and 2) gives 0x90000000 (positions 0 and 3). Positions outside 0 to 63
// are ignored.
void le_mask_insert_bit(uint32_t mask[2], int32_t position, bool bit) {
    if (position < 0 || position > 63) return;
    // Position 31 moves over into the second word, so its bit is read before mask[0] changes.
    const uint32_t carry = mask[0] & 1u;
    if (position < 32) {
        const int p = position;
        // Position 0 keeps nothing; it is handled apart because a shift by 32 is undefined.
        const uint32_t keep = p == 0 ? 0 : ~0u << (32 - p); // positions before p
        const uint32_t moved = (mask[0] & ~keep) >> 1;
        mask[0] = (mask[0] & keep) | moved;
        if (bit) mask[0] |= 0x80000000u >> p;
        mask[1] = (mask[1] >> 1) | (carry << 31);
    } else {
        const int p = position - 32;
        const uint32_t keep = p == 0 ? 0 : ~0u << (32 - p);
        mask[1] = (mask[1] & keep) | ((mask[1] & ~keep) >> 1);
        if (bit) mask[1] |= 0x80000000u >> p;
    }
}

void le_drop_first_char(char* text) {
    const size_t n = strnlen(text, LE_MAX_WORD);
    if (n == 0) return;
    std::memmove(text, text + 1, n - 1);
    text[n - 1] = '\0';
}

void le_prepend_period(char* text) {
    size_t n = strnlen(text, LE_MAX_WORD);
    // With 64 characters already there the last one is given up, so that the new first character
    // and the zero still fit in a 65-byte buffer.
    if (n == LE_MAX_WORD) --n;
    std::memmove(text + 1, text, n);
    text[0] = '.';
    text[n + 1] = '\0';
}

// Accepts an abbreviation written with full stops when the dictionary has it in capitals without
// them: U.S.A. leads to a look-up of USA, which goes into the pool as the correction. A final s or
// 's is taken off first and added again to the form looked up.
int32_t le_verify_dotted(const char* word, int32_t length, const uint32_t case_mask[2],
                         LeRequest* request) {
    if (length > kLongestDotted || length <= 0) return LE_NOT_FOUND;
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    const uint32_t* classes = session->dict->char_classes;
    const char* ending = "";
    int32_t rest = length;
    if (length >= 2 && word[length - 2] == '\'' && word[length - 1] == 's') {
        ending = "'s";
        rest -= 2;
    } else if (word[length - 1] == 's') {
        ending = "s";
        rest -= 1;
    }
    uint32_t mask = case_mask[0];
    const auto prefix =
        static_cast<int>(strnlen(work->affix.prefix_text, sizeof work->affix.prefix_text));
    // The case mask counts from the start of the written word, elided prefix included, so the
    // prefix's positions are shifted out to line the mask up with this word.
    if (prefix > 0) mask = prefix < 32 ? mask << prefix : 0;
    if (rest < 2 || rest > 32) return LE_NOT_FOUND;
    // Counted from the end, full stops and other characters must alternate, beginning with a full
    // stop. A.B. passes; AB. fails at the B.
    for (int32_t i = rest - 1; i >= 0; --i) {
        const bool period_place = (rest - 1 - i) % 2 == 0;
        if (period_place != (word[i] == '.')) return LE_NOT_FOUND;
    }
    // Capitals must stand at positions 0, 2, 4 and so on. For U.S.A. rest is 6, the top six mask
    // bits must be 101010, and the shift by 26 drops everything behind them. Since rest is from 2
    // to 32, the shift stays within range.
    if (((mask ^ 0xAAAAAAAAu) >> (32 - rest)) != 0) return LE_NOT_FOUND;
    char dotless[LE_WORD_BUFFER] = {};
    int n = 0;
    for (int32_t i = 0; i < rest; i += 2)
        dotless[n++] = word[i];
    const int letters = n;
    // With this dialect bit a possessive is looked up in two forms, first with a plain s and then
    // with 's; each accepted form is added to the pool.
    const bool two_tries =
        (request->dialect & kEnglishPossessiveDialect) && std::strcmp(ending, "'s") == 0;
    bool taken = false;
    for (int attempt = 0; attempt < (two_tries ? 2 : 1); ++attempt) {
        const char* add = two_tries && attempt == 0 ? "s" : ending;
        char form[LE_WORD_BUFFER] = {};
        std::memcpy(form, dotless, static_cast<size_t>(letters));
        std::strcat(form, add);
        const auto form_len = static_cast<int32_t>(std::strlen(form));
        taken = false;
        const int32_t answer = le_verify_form(form, form_len, request);
        if (answer == LE_NOT_FOUND) continue;
        if (OneOf(request->language, {kLangModuleA, kLangModuleB, 0}) ||
            (session->flag_word & kSessionMorfoAsked))
            work->found_mask = LeMask{};
        if (answer != LE_FOUND) continue;
        int capitals_entry = -1;
        for (int i = 0; i < work->result_count; ++i)
            if (work->result_case_class[i] == LE_CASE_CAPITALS && capitals_entry < 0)
                capitals_entry = i;
        // One set bit for each letter from the top: three letters give 0xE0000000. The form
        // qualifies if entry 0 has all of these as capitals or if some entry is classed as
        // capitals; the latter is preferred as the source of the capitals put back below.
        const uint32_t top = letters >= 32 ? ~0u : ~(~0u >> letters);
        const bool all_capitals =
            work->result_count > 0 && (work->result_case_mask[0].w[0] & top) == top;
        if (!all_capitals && capitals_entry < 0) continue;
        const int from = capitals_entry >= 0 ? capitals_entry : 0;
        le_restore_capitals(form, form_len, work->result_case_class[from],
                            work->result_case_mask[from].w, work->result_case_class[from], classes);
        le_pool_add_work(form, form_len, work, 1);
        session->flag_word |= kSessionCorrected;
        request->answer_flags |= kAfDotted;
        request->request_flags &= ~LE_RQ_CASE_CORRECTED;
        taken = true;
    }
    if (!taken) return LE_NOT_FOUND;
    // Run for its effect on the request; its answer is not used, since leaving out the full stops
    // is already a correction.
    AfterChecks(request);
    return LE_ACCEPT_CORRECTED;
}

// Tries the text first as one word without its hyphens and slashes, then as a compound of separate
// parts. The first way counts as a correction, because the typed joints have to go.
int32_t le_verify_joined(const char* text, LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    char joined[LE_WORD_BUFFER] = {};
    int n = 0;
    int last_joint = -1;
    for (int i = 0; text[i] && i < LE_MAX_WORD; ++i) {
        if (text[i] == '-' || text[i] == '/') {
            // Holds the index in the joined word of the letter after the last joint: for Ab-Cd the
            // joined word is AbCd and the value is 2.
            last_joint = n;
            continue;
        }
        joined[n++] = text[i];
    }
    if (n == 0) return LE_NOT_FOUND;
    const int32_t answer = le_verify_form(joined, n, request);
    const LeAffix& affix = work->affix;
    if (affix.prefix_text[0] == '\0' && affix.suffix_text[0] == '\0' && answer != LE_NOT_FOUND) {
        // An answer other than LE_FOUND that comes with the replaced note does not settle the
        // word. The note and the excluded-word flag are then cleared, so that they do not colour
        // the check of the parts below.
        if (answer == LE_FOUND || !(request->case_notes & kCaseNoteReplaced)) {
            if (answer == LE_FOUND) le_pool_add_work(joined, n, work, 1);
            session->flag_word |= kSessionCorrected;
            request->request_flags |= kRqJoined;
            if (request->language == LE_LANG_CATALAN) {
                le_middle_to_dots(request);
                if (work->query_case_class == LE_CASE_MIXED && last_joint >= 0) {
                    for (int e = 0; e < 2 && e < work->result_count; ++e) {
                        if (work->result_case_class[e] != LE_CASE_MIXED) continue;
                        // The capitals behind the joint move up to where the letters now stand.
                        uint32_t* m = work->result_case_mask[e].w;
                        uint32_t moved[2] = {m[0], m[1]};
                        // Reads from the untouched m and writes to moved, so no bit is carried
                        // twice. With last_joint 2 a capital at 3 moves to 2. The loop ends after
                        // the first mixed entry among the first two.
                        for (int p = last_joint; p < 64; ++p) {
                            const bool bit = le_mask_test(m, p + 1);
                            moved[p / 32] &= ~(0x80000000u >> (p % 32));
                            if (bit) le_mask_set(moved, p);
                        }
                        m[0] = moved[0];
                        m[1] = moved[1];
                        break;
                    }
                }
            }
            AfterChecks(request);
            return LE_ACCEPT_CORRECTED;
        }
        request->case_notes &= static_cast<uint8_t>(~kCaseNoteReplaced);
        request->request_flags &= ~LE_RQ_EXCLUDED_MET;
    }
    // Words made of parts that are words each.
    char trimmed[LE_WORD_BUFFER] = {};
    std::strncpy(trimmed, text, LE_MAX_WORD);
    const int32_t parts = le_verify_compound(trimmed, request);
    if (parts == LE_NOT_FOUND || parts == LE_FAIL) return LE_NOT_FOUND;
    return Combine(parts, AfterChecks(request));
}

int32_t le_verify_word(const char* text, LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    const LeDict* dict = session->dict;
    const uint8_t language = request->language;
    const uint32_t* classes = dict->char_classes;
    TWord word(request, session);
    // A dictionary with an affix section keeps whatever flags and entries were set before this
    // call; without one they are reset, so that nothing from the previous word counts.
    if (work->affix.affix_size == 0) {
        work->work_flags = 0;
        session->flag_word = 0;
        work->result_info[0] = work->result_info[1] = 0;
        work->result_count = 0;
        work->result_variant[0] = work->result_variant[1] = 0;
    }
    work->alt_capacity = LE_POOL_MAX;
    if (language == kLangNe) {
        // More than two letters are required, so something is left to look up: "nevim" is tried as
        // "vim", with ne_pending recording that the prefix is missing.
        if (request->word_len > 2 && std::strncmp(request->word, "ne", 2) == 0) {
            word.DropFirst();
            word.DropFirst();
            work->ne_pending = 1;
        } else {
            work->ne_pending = 0;
            request->prefix_part[0] = '\0';
        }
        if (request->word_len > 3 &&
            std::strcmp(request->word + request->word_len - 3, "-li") == 0) {
            // The four bytes include the terminating zero. A non-empty suffix_part also switches
            // off the later attempts with a full stop.
            std::memcpy(request->suffix_part, "-li", 4);
            request->word_len = static_cast<int16_t>(request->word_len - 3);
            request->word[request->word_len] = '\0';
        } else {
            request->suffix_part[0] = '\0';
        }
    }
    // Words with elided or attached parts go through the language's affix rules, the words of
    // a compound dictionary through the compound analysis.
    int32_t answer = LE_NOT_FOUND;
    // A dictionary with section H goes to the compound analysis even if it has affixes too. For
    // Catalan and Spanish a form already marked as not allowed skips the look-up and keeps
    // LE_NOT_FOUND.
    if (dict->section_h_size == 0 && work->affix.affix_size != 0) {
        if (!((language == LE_LANG_CATALAN || language == LE_LANG_SPANISH) &&
              (request->request_flags & LE_RQ_FORM_NOT_ALLOWED)))
            answer = RunAffixRules(text, request, session);
    } else if (dict->section_h_size != 0) {
        session->compound->state = 0;
        answer = le_verify_compound_word(request);
        if ((session->flag_word & kSessionCompound) &&
            (request->request_flags & LE_RQ_EXCLUDED_MET))
            answer = LE_NOT_FOUND;
    } else {
        answer = word.Verify();
    }
    if (work->user_break_mask.w[0] != 0) request->answer_flags |= kAfTypedBreaks;
    if (language == LE_LANG_FRENCH && (request->request_flags & LE_RQ_FORM_NOT_ALLOWED))
        return Finish(request, LE_NOT_FOUND);
    if (language == kLangNe && work->ne_pending) {
        // The letters go back in reverse order, and there is room because two were removed. The
        // whole word is then looked up and its answer replaces the first, unless the shorter form
        // was found with a non-zero variant or gave some other answer such as a correction.
        word.Prepend('e');
        word.Prepend('n');
        work->ne_pending = 0;
        if ((answer == LE_FOUND && work->result_variant[0] == 0) || answer == LE_NOT_FOUND)
            answer = word.Verify();
    }

    // A found word: its after-checks, unless the full stop or an apostrophe may still make it
    // right as written.
    int kept_case = 0;
    TKept kept;
    char kept_word[LE_WORD_BUFFER] = {};
    bool checked = false;
    if (answer != LE_NOT_FOUND) {
        const int32_t a = AfterChecks(request);
        // Remembers that the word without its full stop passed the after-checks; the attempt with
        // the full stop uses this to drop a mere case correction.
        checked = a != LE_NOT_FOUND;
        const bool period_after = request->add_period && request->suffix_part[0] == '\0';
        // Case 1: the objection is to the capitals or the elision, and a full stop follows. As an
        // abbreviation the word may need no correction, so the correction and its flags wait in
        // kept.
        if ((request->request_flags & (LE_RQ_CASE_CORRECTED | kRqElisionRefused)) && period_after &&
            !(request->answer_flags & kAfChecked)) {
            kept.Keep(request, work);
            request->request_flags &= ~(LE_RQ_CASE_CORRECTED | kRqElisionRefused);
            session->flag_word &= static_cast<uint16_t>(~kSessionCorrected);
            kept_case = 1;
        } else if (language == LE_LANG_GERMAN && request->add_period &&
                   (request->request_flags & kRqBareAffix)) {
            // Case 2: the abbreviation is looked up in small letters, and the spelling is saved
            // for when that fails. Adding 32 turns a capital into its small letter, for instance
            // 65 (A) into 97 (a).
            std::memcpy(kept_word, request->word, LE_WORD_BUFFER);
            for (int i = 0; i < request->word_len; ++i)
                if (le_class(classes, request->word[i]) & LE_CC_UPPER)
                    request->word[i] = static_cast<char>(request->word[i] + 32);
            kept_case = 2;
        } else if ((request->request_flags & LE_RQ_CASE_CORRECTED) && request->leading_apostrophe &&
                   OneOf(language,
                         {LE_LANG_GERMAN, LE_LANG_DUTCH, LE_LANG_GREEK, LE_LANG_ENGLISH, 0})) {
            if (request->answer_flags & kAfChecked) return Finish(request, a);
            kept.Keep(request, work);
            request->request_flags &= ~LE_RQ_CASE_CORRECTED;
            session->flag_word &= static_cast<uint16_t>(~kSessionCorrected);
            kept_case = 3;
        } else {
            // Anything else is final. Below this block a non-zero answer other than LE_NOT_FOUND
            // therefore means that kept_case is 1, 2 or 3.
            return Finish(request, Combine(answer, a));
        }
    }

    // English ordinal numbers.
    if (language == LE_LANG_ENGLISH && answer == LE_NOT_FOUND) {
        char corrected[LE_WORD_BUFFER] = {};
        if (le_english_ordinal(request->word, corrected, 0, request->word_len - 1, classes)) {
            work->work_flags |= 0x01;
            // An ordinal recognised with no corrected text is right as written; otherwise the
            // corrected text becomes the alternative.
            if (corrected[0] == '\0') return Finish(request, LE_FOUND);
            le_pool_add_work(corrected, static_cast<int32_t>(std::strlen(corrected)), work, 1);
            request->request_flags |= LE_RQ_ORDINAL_CORRECTED;
            session->flag_word |= kSessionCorrected;
            return Finish(request, LE_ACCEPT_CORRECTED);
        }
    }

    // The full stop after the word belongs to it (an abbreviation).
    bool pending_period = false;
    if (request->add_period && request->suffix_part[0] == '\0' && word.TakePeriod()) {
        // The flag is taken down for the look-up, and its old value is remembered so that a failed
        // attempt can raise it again.
        pending_period = (request->request_flags & LE_RQ_PERIOD_PENDING) != 0;
        request->request_flags &= ~LE_RQ_PERIOD_PENDING;
        const int32_t found = word.Verify();
        if (found != LE_NOT_FOUND) {
            if (OneOf(language, {kLangModuleA, kLangModuleB, 0}) ||
                (session->flag_word & kSessionMorfoAsked)) {
                work->chosen_flags |= kChosenNoBreaks;
                work->found_mask = LeMask{};
            }
            const int32_t a = AfterChecks(request);
            // The word is acceptable without the full stop, and with it only the capitals differ,
            // so the typed form stands and the alternative is thrown away.
            if ((request->request_flags & LE_RQ_CASE_CORRECTED) && a == LE_FOUND && checked) {
                request->request_flags &= ~LE_RQ_CASE_CORRECTED;
                session->flag_word &= static_cast<uint16_t>(~kSessionCorrected);
                EmptyPool(work);
                return Finish(request, LE_FOUND);
            }
            return Finish(request, a == LE_FOUND ? found : a);
        }
        if (pending_period) {
            request->request_flags |= LE_RQ_PERIOD_PENDING;
            session->flag_word |= kSessionCorrected;
        }
        // The full stop leaves the word before the kept result returns, so that word, bounds and
        // analysis text agree again.
        word.GivePeriod();
        if (kept_case == 1) {
            kept.PutBack(request, work);
            if (kept.request_flags & LE_RQ_CASE_CORRECTED) {
                session->flag_word |= kSessionCorrected;
                return Finish(request, LE_ACCEPT_CORRECTED);
            }
            return Finish(request, LE_ACCEPT_REMARK);
        }
        if (kept_case == 2) {
            word.Set(kept_word);
            return Finish(request, LE_FOUND);
        }
    } else if (kept_case == 1 || kept_case == 2) {
        // Case 1 arrives here only when the word already has 64 characters and could not take the
        // full stop. Case 2 also arrives when a suffix part ruled the attempt out.
        if (kept_case == 1) kept.PutBack(request, work);
        if (kept_case == 2) word.Set(kept_word);
        return Finish(request, kept_case == 1 && (kept.request_flags & LE_RQ_CASE_CORRECTED)
                                   ? LE_ACCEPT_CORRECTED
                                   : LE_FOUND);
    }

    // An apostrophe before the word belongs to it.
    auto put_back_kept = [&]() {
        // Ends case 3: no apostrophe form was accepted, so the case correction is the answer after
        // all. A pending full stop is flagged again because the attempt above took the flag down.
        kept.PutBack(request, work);
        request->request_flags |= LE_RQ_CASE_CORRECTED;
        if (pending_period) request->request_flags |= LE_RQ_PERIOD_PENDING;
        session->flag_word |= kSessionCorrected;
        return Finish(request, LE_ACCEPT_CORRECTED);
    };
    // From here on kept_case is 0 or 3, and with 0 the word has not been found yet.
    if (request->leading_apostrophe &&
        OneOf(language, {LE_LANG_GERMAN, LE_LANG_DUTCH, LE_LANG_GREEK, LE_LANG_ENGLISH, 0}) &&
        word.Prepend('\'')) {
        const int32_t found = word.Verify();
        // The apostrophe may join the word for good only where punctuation is being trimmed. The
        // old correction goes, the word starts one character earlier, and the case mask is
        // measured again because every letter has moved by one position.
        if (found != LE_NOT_FOUND && request->trim_punctuation) {
            request->request_flags &= ~LE_RQ_CASE_CORRECTED;
            session->flag_word &= static_cast<uint16_t>(~kSessionCorrected);
            EmptyPool(work);
            request->leading_apostrophe = 0;
            if (session->word_begin > 0) --session->word_begin;
            work->query_case_class = le_case_mask(text, session->word_begin, session->word_end,
                                                  work->query_case_mask.w, classes);
            const int32_t a = AfterChecks(request);
            DropLastChar(request->analysis_text_a);
            return Finish(request, Combine(found, a));
        }
        word.DropFirst();
        if (found != LE_NOT_FOUND) {
            // Found, but the apostrophe stays outside the word: the answer is noted and given
            // further down, unless a later step settles it first.
            if (answer == LE_NOT_FOUND) answer = LE_FOUND;
        } else if (kept_case == 3) {
            return put_back_kept();
        }
    }
    // An apostrophe after the word belongs to it.
    if (request->trailing_apostrophe &&
        (language == LE_LANG_GREEK || language == LE_LANG_ENGLISH) && word.Append('\'')) {
        // Same procedure as in front, except that the case mask can stay: a character added at the
        // end moves no letter.
        const int32_t found = word.Verify();
        if (found != LE_NOT_FOUND && request->trim_punctuation) {
            request->request_flags &= ~LE_RQ_CASE_CORRECTED;
            session->flag_word &= static_cast<uint16_t>(~kSessionCorrected);
            EmptyPool(work);
            request->trailing_apostrophe = 0;
            ++session->word_end;
            le_drop_first_char(request->analysis_text_b);
            return Finish(request, Combine(found, AfterChecks(request)));
        }
        word.DropLast();
        if (found == LE_NOT_FOUND && kept_case == 3) return put_back_kept();
        if (answer != LE_NOT_FOUND) return Finish(request, answer);
    }
    // Reached when there was no trailing apostrophe to try, or no room for it.
    if (kept_case == 3) return put_back_kept();
    if (answer != LE_NOT_FOUND) return Finish(request, answer);

    // Still not found: an abbreviation written with full stops.
    if (request->add_period && request->suffix_part[0] == '\0' && word.TakePeriod()) {
        // The full stop is taken again for a different question: typed U.S.A with its final stop
        // becomes U.S.A., which is checked as a dotted form of USA. On success the stop stays in
        // the word.
        const int32_t dotted =
            le_verify_dotted(request->word, request->word_len, work->query_case_mask.w, request);
        if (dotted != LE_NOT_FOUND) return Finish(request, dotted);
        word.GivePeriod();
    }
    if (language == LE_LANG_GREEK) {
        const int32_t recovered = le_lang15_rules(request, 0);
        if (recovered != LE_NOT_FOUND) return Finish(request, recovered);
    }
    // A word joined with hyphens or slashes.
    const bool joints = request->hyphen_mask[0] || request->hyphen_mask[1] ||
                        request->slash_mask[0] || request->slash_mask[1];
    // A Portuguese word with a suffix split off is left out, since removing its hyphens would not
    // make a joined word of it.
    if (joints && !(language == LE_LANG_PORTUGUESE && work->affix.suffix_text[0] != '\0')) {
        char joined[LE_WORD_BUFFER];
        // The text goes in as a copy, so that it stays apart from the request's own word buffer
        // while forms are looked up.
        std::memcpy(joined, request->word, LE_WORD_BUFFER);
        const int32_t r = le_verify_joined(joined, request);
        if (r != LE_NOT_FOUND) return Finish(request, r);
    }
    // The word without its quotation marks and brackets, when they balance.
    if (!(request->request_flags & (kRqElisionRefused | kRqPronounRefused))) {
        char bare[LE_WORD_BUFFER + 1] = {};
        char marks[LE_WORD_BUFFER + 1] = {};
        // Worth trying only if the marks check succeeds, something was really removed, and letters
        // remain.
        if (le_check_marks(bare, marks, request) == 0 &&
            std::strncmp(bare, request->word, LE_WORD_BUFFER) != 0 && bare[0] != '\0') {
            char given[LE_WORD_BUFFER];
            std::memcpy(given, request->word, LE_WORD_BUFFER);
            word.Set(bare);
            const int32_t found = word.Verify();
            if (found == LE_FOUND) {
                const bool breaks =
                    request->use_hyph_dict != 0 &&
                    !OneOf(language, {0, LE_LANG_CATALAN, LE_LANG_FRENCH, LE_LANG_SPANISH,
                                      LE_LANG_ITALIAN, LE_LANG_PORTUGUESE, LE_LANG_ENGLISH});
                // The masks describe the bare word and must match the typed one, so a clear bit
                // goes in wherever a mark stood. For (Ab) bits are inserted at 0 and 3, and the
                // capital moves from position 0 to 1. Break positions are moved as well only for
                // languages outside the list, with a hyphenation dictionary in use.
                for (int i = 0, j = 0; given[i] && i < LE_MAX_WORD; ++i) {
                    if (bare[j] != '\0' && given[i] == bare[j]) {
                        ++j;
                        continue;
                    }
                    le_mask_insert_bit(work->result_case_mask[0].w, i, false);
                    if (breaks) le_mask_insert_bit(work->found_mask.w, i, false);
                }
                // The word now takes the form with balanced marks. If that differs from what was
                // typed it is offered as the correction; if not, the after-checks decide.
                word.Set(marks);
                const int32_t a = AfterChecks(request);
                if (std::strcmp(marks, given) != 0) {
                    le_pool_add_work(marks, static_cast<int32_t>(std::strlen(marks)), work, 1);
                    request->request_flags |= kRqBalancedMarks;
                    session->flag_word |= kSessionCorrected;
                    return Finish(request, LE_ACCEPT_CORRECTED);
                }
                if (a != LE_NOT_FOUND) return Finish(request, a);
            } else {
                // The marks return to the word before anything else is decided, so the numeral
                // test below sees the typed form.
                word.Set(given);
                if (found != LE_NOT_FOUND) return Finish(request, found);
            }
        }
    }
    // A Roman numeral.
    bool roman = request->word_len > 0;
    for (int i = 0; i < request->word_len && roman; ++i)
        roman = (le_class(classes, request->word[i]) & LE_CC_ROMAN) != 0;
    if (roman) {
        // No look-up supplied an entry for the numeral, so one is written in small letters without
        // capitals, replacing what earlier attempts left in slot 0.
        work->result_count = 1;
        work->result_case_class[0] = LE_CASE_LOWER;
        work->result_case_mask[0] = LeMask{};
        return Finish(request, AfterChecks(request));
    }
    return Finish(request, LE_NOT_FOUND);
}
