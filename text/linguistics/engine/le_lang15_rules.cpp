// Language 15: the recovery of words that were not found (capitals, leading digits, a second
// accent, elided endings and beginnings) and the agreement of a found word with the word before
// it.
#include "text/linguistics/engine/le_lang15_rules.h"

#include "text/linguistics/engine/le_after_checks.h"
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_suggest_candidates.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_verification.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <cstring>

namespace {

constexpr char kApostrophe = '\'';
constexpr unsigned char kFinalSigma = 0xFD;
constexpr unsigned char kSigma = 0xCF;
constexpr uint16_t kSessionCorrected = 0x04;
constexpr uint16_t kSessionCapsForm = 0x40;
constexpr uint32_t kRqFormNotAllowed = 0x1000000;
constexpr uint16_t kInfoDigitsPrefix = 0x10;
constexpr uint16_t kInfoVowelElision = 0x200;

// The flags a and b are read against kInfoVowelElision in the found word's result_info[0]. With
// that bit set, a form with a answers LE_NOT_FOUND, and a remark goes with it when b is false.
// With the bit clear, a form with b answers LE_NOT_FOUND with a remark, while a form with a alone
// goes on to the vowel test.
struct TElided {
    const char* text;
    bool a;
    bool b;
    uint16_t code; // 0: none
};

// The elided forms, in the order they are looked for.
constexpr TElided kElided[] = {
    {"\xCF\x27", false, false, 9},          {"\xC8\x27", false, false, 10},
    {"\xB9\xCD\x27", true, false, 0},       {"\xB9\xD3\x27", true, true, 11},
    {"\xBC\xC4\x27", false, false, 13},     {"\xC6\xB9\xD0\x27", true, false, 14},
    {"\xC6\xB9\xC3\x27", true, true, 14},   {"\xC8\xBE\xD0\x27", true, false, 16},
    {"\xC8\xBE\xC3\x27", true, true, 16},   {"\xCD\xB9\xCE\x27", false, false, 18},
    {"\xBD\xC4\x27", false, false, 19},     {"\xBE\xCD\x27", true, false, 20},
    {"\xBE\xD3\x27", true, true, 20},       {"\xD2\xCF\xD0\xBE\xCE\x27", false, false, 22},
    {"\xC8\xBF\xCF\x27", false, false, 23}, {"\xB9\xC7\xC7\x27", false, false, 24},
    {"\xC8\x27", false, false, 0},          {"\xC9\x27", false, false, 25},
    {"\xC3\x27", false, false, 26},         {"\xD0\x27", false, false, 27},
    {"\xBE\xC5\xC9\x27", false, false, 28},
};
// Index of the last row of kElided, whose flags are both false and whose code is 28; a previous
// word that matches no row borrows them. le_lang15_elision_check also names rows by number, so
// adding, removing or moving rows means changing those numbers too.
constexpr int kUnknownElided = 20;
constexpr int kEntryNoted = 2;

struct TShortWord {
    const char* text;
    uint16_t code;
};
constexpr TShortWord kShortWords[] = {{"\xD0\xC1", 3}, {"\xBD\xBE", 4}, {"\xC8\xC1", 5}};
constexpr const char* kEndings[] = {"\xCB\xD1", "\xBE", "\xBF", "\xB9",    "\xBA",
                                    "\xCB",     "\xCC", "\xC4", "\xB9\xC4"};
constexpr const char* kBeginnings[] = {"\xBE\xC5", "\xBF", "\xBE", "\xC2", "\xBA"};

// Stops at LE_MAX_WORD, so a text with no terminator within that many bytes still gets a length.
int Len(const char* s) {
    return static_cast<int>(strnlen(s, LE_MAX_WORD));
}

const uint32_t* ClassesOf(const LeRequest* request) {
    return le_session_of(request)->dict->char_classes;
}

bool Vowel(const LeRequest* request, char c) {
    return (le_class(ClassesOf(request), c) & LE_CC_VOWEL) != 0;
}

bool Accented(uint32_t k) {
    return (k & (LE_CC_ACUTE | LE_CC_GRAVE)) != 0;
}

// Code 0 raises the remark flag but leaves whatever analysis_word already holds.
int32_t Remark(LeRequest* request, uint16_t code, int32_t answer) {
    request->request_flags |= LE_RQ_REMARK;
    if (code != 0) request->analysis_word = code;
    return answer;
}

// Verification gets a zero-filled copy cut at LE_MAX_WORD, so a caller can pass request->word
// itself without its being changed through the form pointer.
int32_t VerifyText(const char* text, LeRequest* request) {
    char form[LE_WORD_BUFFER] = {};
    le_strncpy(form, text, LE_MAX_WORD);
    return le_verify_form(form, Len(form), request);
}

char AfterPrevious(const LeRequest* request) {
    const LeSession* session = le_session_of(request);
    return session->previous ? session->previous->following[0] : '\0';
}

} // namespace

int32_t le_lang15_rules(LeRequest* request, int32_t mode) {
    return mode != 0 ? le_lang15_after(request) : le_lang15_not_found(request);
}

// 0 can stand for "none" because a second accent is at index 1 or later: with accents at 1 and 4
// the answer is 4, and with a single accent at 0 the count stops at 1.
int32_t le_lang15_second_accent_pos(const char* text, const uint32_t* classes) {
    int seen = 0;
    for (int i = 0; text[i] && i < LE_MAX_WORD; ++i)
        if (Accented(le_class(classes, text[i])) && ++seen == 2) return i;
    return 0;
}

int32_t le_lang15_caps_form(LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    const uint8_t q = work->query_case_class;
    if (!(q == LE_CASE_CAPITALS || (q == LE_CASE_INITIAL && request->variant == 64)))
        return LE_NOT_FOUND;
    if (!session->dict->letter_pairs) return LE_NOT_FOUND; // no accent pass without its tables
    // Only the low 16 bits of the answer are taken as the count. However many variants there are,
    // result_count is set to 1 below.
    const int count =
        le_accent_variants(request->word, request->word_len, session->dict, work) & 0xFFFF;
    if (count == 0) return LE_NOT_FOUND;
    work->work_flags |= 0x02;
    work->result_count = 1;
    session->flag_word |= kSessionCapsForm;
    return LE_FOUND;
}

int32_t le_lang15_leading_digits(LeRequest* request) {
    LeWork* work = le_session_of(request)->work;
    const uint32_t* classes = ClassesOf(request);
    int digits = 0;
    while (digits < request->word_len && (le_class(classes, request->word[digits]) & LE_CC_DIGIT))
        ++digits;
    // Something must stand after the digits: "12" alone and a word without leading digits both end
    // here, before anything is changed.
    if (digits == 0 || digits == request->word_len) return LE_NOT_FOUND;
    // The capitals pass reads request->word and word_len directly, so the word has to be shortened
    // in place. The copy puts it back before either of the returns below.
    char kept[LE_WORD_BUFFER];
    std::memcpy(kept, request->word, sizeof kept);
    const int16_t kept_len = request->word_len;
    // The + 1 carries the terminator along: for "12ab" three bytes move and word_len goes from 4
    // to 2.
    std::memmove(request->word, request->word + digits,
                 static_cast<size_t>(request->word_len - digits) + 1);
    request->word_len = static_cast<int16_t>(request->word_len - digits);
    int32_t found = VerifyText(request->word, request);
    if (found == LE_NOT_FOUND) found = le_lang15_caps_form(request);
    std::memcpy(request->word, kept, sizeof kept);
    request->word_len = kept_len;
    // A remainder that was found counts only if its result carries kInfoDigitsPrefix. The test
    // comes after the restore, so the word is whole again on both answers.
    if (found == LE_NOT_FOUND || !(work->result_info[0] & kInfoDigitsPrefix)) return LE_NOT_FOUND;
    work->work_flags = static_cast<uint16_t>(work->work_flags & ~0x01);
    work->result_info[0] = static_cast<uint16_t>(work->result_info[0] & ~0x01);
    return found;
}

int32_t le_lang15_second_accent(LeRequest* request) {
    const char* word = request->word;
    for (int i = 0; i < request->word_len; ++i)
        if (word[i] == '/' || word[i] == '-' ||
            (request->hyphen_char != 0 && word[i] == request->hyphen_char))
            return LE_NOT_FOUND;
    const int p = le_lang15_second_accent_pos(word, ClassesOf(request));
    if (p == 0) return LE_NOT_FOUND;
    char plain[LE_WORD_BUFFER] = {};
    le_strncpy(plain, word, LE_MAX_WORD);
    // Lowering the byte by 1 strips the second accent only; the first stays in the form that is
    // verified, and so would a third.
    plain[p] = static_cast<char>(static_cast<unsigned char>(plain[p]) - 1);
    return VerifyText(plain, request) == LE_FOUND ? LE_FOUND : LE_NOT_FOUND;
}

// The apostrophe is looked for in the text after the word, not in the word itself. Endings are
// tried in the order of kEndings and the first that verifies ends the search, so reordering the
// list can change which form is accepted.
int32_t le_lang15_elided_end(LeRequest* request) {
    if (request->analysis_text_b[0] != kApostrophe) return LE_NOT_FOUND;
    for (const char* ending : kEndings) {
        char form[LE_WORD_BUFFER] = {};
        le_strncpy(form, request->word, LE_MAX_WORD);
        if (Len(form) + Len(ending) > LE_MAX_WORD) break;
        std::strcat(form, ending);
        if (VerifyText(form, request) == LE_FOUND) return LE_FOUND;
    }
    return LE_NOT_FOUND;
}

int32_t le_lang15_elided_start(LeRequest* request) {
    if (request->analysis_text_a[0] != kApostrophe) return LE_NOT_FOUND;
    for (const char* beginning : kBeginnings) {
        char form[LE_WORD_BUFFER] = {};
        le_strncpy(form, beginning, LE_MAX_WORD);
        if (Len(form) + request->word_len > LE_MAX_WORD) break;
        le_strncat(form, request->word, static_cast<size_t>(request->word_len));
        // An answer that is neither LE_FOUND nor LE_NOT_FOUND also ends the search and is handed
        // back, but le_lang15_not_found accepts LE_FOUND alone.
        const int32_t found = VerifyText(form, request);
        if (found != LE_NOT_FOUND) return found;
    }
    return LE_NOT_FOUND;
}

int32_t le_lang15_not_found(LeRequest* request) {
    const int n = request->word_len;
    // A word ending in kSigma is tried with kFinalSigma instead. An apostrophe after the word
    // prevents this, because the elided endings are then appended and the byte is no longer the
    // last one.
    const bool sigma = n > 0 && static_cast<unsigned char>(request->word[n - 1]) == kSigma &&
                       request->analysis_text_b[0] != kApostrophe;
    if (sigma) request->word[n - 1] = static_cast<char>(kFinalSigma);
    // The digits are tried first but weigh last: their answer counts only when the four recoveries
    // below have failed. Those run in order, and the first LE_FOUND skips the rest.
    const int32_t kept = le_lang15_leading_digits(request);
    bool found =
        le_lang15_caps_form(request) == LE_FOUND || le_lang15_second_accent(request) == LE_FOUND ||
        le_lang15_elided_end(request) == LE_FOUND || le_lang15_elided_start(request) == LE_FOUND;
    if (!found) found = kept == LE_FOUND;
    // The byte goes back before le_after_verify, so that step sees the word as it was given.
    if (sigma) request->word[n - 1] = static_cast<char>(kSigma);
    return found ? le_after_verify(request) : LE_NOT_FOUND;
}

int32_t le_lang15_elision_check(LeRequest* request) {
    const LeWork* work = le_session_of(request)->work;
    const char* previous = request->previous_word;
    const int p = Len(previous);
    const bool mark = AfterPrevious(request) == kApostrophe;
    const char first = request->word[0];
    const bool vowel = Vowel(request, first);
    bool noted = false;
    // B9 CD is recognised with its apostrophe in previous_word or in the text after it. Before
    // anything but a vowel, D0 or B0 it gets remark 11 at once. Before D0 or B0, noted makes the
    // answer LE_ACCEPT_REMARK without a code, provided kInfoVowelElision is clear.
    if (std::strcmp(previous, kElided[kEntryNoted].text) == 0 ||
        (mark && p == 2 && std::memcmp(previous, kElided[kEntryNoted].text, 2) == 0)) {
        noted = true;
        const auto c = static_cast<unsigned char>(first);
        if (!vowel && c != 0xD0 && c != 0xB0) return Remark(request, 11, LE_ACCEPT_REMARK);
    }
    int entry = -1;
    for (int i = 0; i < static_cast<int>(sizeof kElided / sizeof kElided[0]) && entry < 0; ++i) {
        const int e = Len(kElided[i].text);
        if (std::strcmp(previous, kElided[i].text) == 0) entry = i;
        // The apostrophe may stand outside previous_word, so the last byte of the longer text is
        // left out of the comparison. For B9 D3 against B9 D3 27, p is 2 and e is 3, so k is 2 and
        // the form matches. Lengths more than 1 apart fail one of the two limits on k.
        const int k = (e > p ? e : p) - 1;
        if (entry < 0 && mark && k > 0 && k <= e && k <= p &&
            std::memcmp(previous, kElided[i].text, static_cast<size_t>(k)) == 0)
            entry = i;
    }
    const bool known = entry >= 0;
    if (!known) entry = kUnknownElided;
    const TElided& form = kElided[entry];
    // Rows 5, 7 and 11 get 15, 17 and 21 here, not the 14, 16 and 20 of the table, which serve
    // when the bit is clear. Row 2 raises the flag without a code.
    if ((work->result_info[0] & kInfoVowelElision) && form.a) {
        if (!form.b) {
            request->request_flags |= LE_RQ_REMARK;
            if (entry == 5) request->analysis_word = 15;
            if (entry == 7) request->analysis_word = 17;
            if (entry == 11) request->analysis_word = 21;
        }
        return LE_NOT_FOUND;
    }
    // Each row with b also has a, so b can be true here only when kInfoVowelElision is clear.
    if (form.b) {
        request->request_flags |= LE_RQ_REMARK;
        if (entry == 3) request->analysis_word = 11;
        if (entry == 6) request->analysis_word = 14;
        if (entry == 8) request->analysis_word = 16;
        if (entry == 12) request->analysis_word = 20;
        return LE_NOT_FOUND;
    }
    // From here the vowel decides. A known form before a vowel passes without a remark; before
    // another letter it gets its own code, yet the answer is still LE_FOUND. An unknown form in
    // that last case gets 28.
    if (known && vowel) return LE_FOUND;
    if (!known && vowel) return LE_ACCEPT_REMARK;
    if (noted) return LE_ACCEPT_REMARK;
    return Remark(request, form.code, LE_FOUND);
}

// An empty previous word counts as one that does not end in a vowel, so it gets remark 1 as well.
int32_t le_lang15_vowel_before(LeRequest* request) {
    const int p = Len(request->previous_word);
    if (p == 0 || !Vowel(request, request->previous_word[p - 1]))
        return Remark(request, 1, LE_ACCEPT_REMARK);
    return LE_FOUND;
}

int32_t le_lang15_short_words(LeRequest* request) {
    const LeWork* work = le_session_of(request)->work;
    for (const TShortWord& w : kShortWords)
        if (std::strcmp(request->previous_word, w.text) == 0 && !(work->result_variant[0] & 0x01))
            return Remark(request, w.code, LE_ACCEPT_REMARK);
    return LE_FOUND;
}

// The checks report through request_flags and analysis_word. Their answers only decide whether the
// short words are looked at, and the function itself returns LE_FOUND whatever they say. Since r
// starts as the request's result, a result other than LE_FOUND reaches that check even with no
// apostrophe nearby.
int32_t le_lang15_after(LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    int32_t r = request->result;
    const int p = Len(request->previous_word);
    if ((p > 0 && request->previous_word[p - 1] == kApostrophe) ||
        AfterPrevious(request) == kApostrophe)
        r = le_lang15_elision_check(request);
    // When apostrophes make both checks run, this answer replaces the earlier one, though the
    // remark flag raised by the first check stays.
    if (request->analysis_text_a[0] == kApostrophe) r = le_lang15_vowel_before(request);
    if (r != LE_FOUND) le_lang15_short_words(request);
    if (request->request_flags & kRqFormNotAllowed) {
        const uint32_t* classes = ClassesOf(request);
        char plain[LE_WORD_BUFFER] = {};
        le_strncpy(plain, request->word, LE_MAX_WORD);
        const int n = Len(plain);
        // All accents go here, unlike in le_lang15_second_accent, which keeps the first.
        for (int i = 0; i < n; ++i)
            if (Accented(le_class(classes, plain[i])))
                plain[i] = static_cast<char>(static_cast<unsigned char>(plain[i]) - 1);
        if (n > 0 && static_cast<unsigned char>(plain[n - 1]) == kFinalSigma)
            plain[n - 1] = static_cast<char>(kSigma);
        // The pool is reset before the plain form is added, so the form does not queue behind
        // earlier candidates.
        le_pool_reset(&work->alt_count, &work->alt_used, work->pool, work->offsets);
        le_pool_add_work(plain, n, work, 1);
        session->flag_word |= kSessionCorrected;
    }
    return LE_FOUND;
}
