// The checks that a verified word passes last, the verification of words joined by hyphens or
// slashes, and English ordinal numbers.
#include "text/linguistics/engine/le_after_checks.h"

#include "text/linguistics/engine/le_affix_rules.h"
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_lang15_rules.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_verification.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <cstring>

namespace {

// The first three are bits of the session's flag_word; the kAf values belong to answer_flags, the
// kRq values to request_flags and kWf to work_flags. A value means something only in its own word:
// 0x08 is kSessionFromCompound in one and kRqTypedHyphen in another.
constexpr uint16_t kSessionCapitalsNote = 0x02;
constexpr uint16_t kSessionCorrected = 0x04;
constexpr uint16_t kSessionFromCompound = 0x08;
constexpr uint8_t kAfCheckedParts = 0x10;
constexpr uint8_t kAfBreakSpelling = 0x02;
constexpr uint8_t kAfBreakOther = 0x04;
constexpr uint8_t kCaseNoteCompound = 0x01;
constexpr uint32_t kRqTypedHyphen = 0x08;
constexpr uint32_t kRqHyphenAfter = 0x40;
constexpr uint32_t kRqHyphenRemark = 0x80;
constexpr uint32_t kRqCompoundApplied = 0x200;
constexpr uint32_t kRqLigature = 0x1000000;
// Has the same value as LE_WF_PREFIX_SPLIT of the affix rules and is read from the same flags
// word, so the two names stand for one bit and cannot be changed separately.
constexpr uint16_t kWfCapitalsNote = 0x01;
constexpr unsigned char kMiddleDot = 0xB7;
constexpr unsigned char kLigAE = 198, kLigOE = 215, kLigae = 230, kLigoe = 247;
constexpr uint8_t kLangTwo = 2;

int Len(const char* s) {
    return static_cast<int>(strnlen(s, LE_MAX_WORD));
}

// Offsets into the pool are stored as two bytes, low byte first. The result points into the pool
// itself, so callers copy it before they change the text; with no alternatives it is an empty
// string, not null.
const char* FirstAlternative(const LeWork* work) {
    if (work->alt_count <= 0) return "";
    return work->pool + (work->offsets[0] | (work->offsets[1] << 8));
}

bool IsL(char c) {
    return c == 'l' || c == 'L';
}

// The case class of a text whose capitals the mask gives.
uint8_t ClassOfMask(const uint32_t mask[2], int length) {
    // The order of the tests settles the one-letter word: a single capital of length 1 is
    // LE_CASE_INITIAL, because LE_CASE_CAPITALS needs more than one letter. A lone capital at
    // position 2 of a five-letter word falls through to LE_CASE_MIXED.
    int capitals = 0;
    for (int p = 0; p < length; ++p)
        capitals += le_mask_test(mask, p);
    if (capitals == 0) return LE_CASE_LOWER;
    if (capitals == length && length > 1) return LE_CASE_CAPITALS;
    if (capitals == 1 && le_mask_test(mask, 0)) return LE_CASE_INITIAL;
    return LE_CASE_MIXED;
}

// The capitals of one verified part as a mask of its own letters.
LeMask PartMask(uint8_t case_class, const LeMask& mask, int length) {
    // The stored mask is consulted only for LE_CASE_MIXED; the other classes describe their
    // capitals completely, so their masks are rebuilt from the class and the length. A lower-case
    // part gives an empty mask.
    LeMask m;
    if (case_class == LE_CASE_CAPITALS) {
        for (int p = 0; p < length; ++p)
            le_mask_set(m.w, p);
    } else if (case_class == LE_CASE_INITIAL) {
        le_mask_set(m.w, 0);
    } else if (case_class == LE_CASE_MIXED) {
        m = mask;
    }
    return m;
}

} // namespace

// Swaps one byte for one byte, so the length stays the same and the texts behind it in the
// alternatives pool keep their offsets. The loop starts at 1 and stops one short of the end
// because a dot counts only with an l on both sides.
void le_catalan_undot(const LeRequest* request, char* text) {
    if (request->language != LE_LANG_CATALAN || request->variant != 64) return;
    const int n = Len(text);
    for (int i = 1; i + 1 < n; ++i)
        if (static_cast<unsigned char>(text[i]) == kMiddleDot && IsL(text[i - 1]) &&
            IsL(text[i + 1]))
            text[i] = '.';
}

// Answers 1 for a wrong ending too, so callers must look at `out` to tell the cases apart: "21st"
// gives 1 and an empty `out`, "21th" gives 1 and "21st". The correction is written in lower case
// whatever the input's capitals.
int32_t le_english_ordinal(const char* word, char* out, int32_t first, int32_t last,
                           const uint32_t* classes) {
    out[0] = '\0';
    // Both positions are inclusive; a span longer than LE_MAX_WORD is refused so that the copy
    // below fits its buffer.
    if (first < 0 || last < first || last - first >= LE_MAX_WORD) return 0;
    char text[LE_WORD_BUFFER] = {};
    int n = 0;
    for (int i = first; i <= last && word[i]; ++i) {
        char c = word[i];
        if (le_class(classes, c) & LE_CC_UPPER) c = static_cast<char>(c + 32);
        text[n++] = c;
    }
    int digits = 0;
    while (digits < n && (le_class(classes, text[digits]) & LE_CC_DIGIT))
        ++digits;
    if (digits == 0 || n - digits != 2) return 0;
    const char* written = text + digits;
    if (std::strcmp(written, "th") != 0 && std::strcmp(written, "st") != 0 &&
        std::strcmp(written, "nd") != 0 && std::strcmp(written, "rd") != 0)
        return 0;
    const char units = text[digits - 1];
    // A one-digit number has no tens digit and takes '0', so that "1st" passes the test below. A
    // tens digit of '1' forces "th": 11, 12, 13 and also 111.
    const char tens = digits >= 2 ? text[digits - 2] : '0';
    const char* right = "th";
    if (tens != '1') {
        if (units == '1') right = "st";
        if (units == '2') right = "nd";
        if (units == '3') right = "rd";
    }
    if (std::strcmp(written, right) != 0) {
        std::memcpy(out, text, static_cast<size_t>(digits));
        // Three bytes: the two letters of the ending and the terminator.
        std::memcpy(out + digits, right, 3);
    }
    return 1;
}

// Both answers are one past the end of what was found, which leaves 0 free for "none". In "coeur"
// the pair is at 1 and 2, so `pair` becomes 3 and the pair starts at `pair` - 2. When there are
// several, the last one wins.
int32_t le_find_ligatures(const char* text, int32_t* pair) {
    *pair = 0;
    int32_t ligature = 0;
    const int n = Len(text);
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == kLigAE || c == kLigOE || c == kLigae || c == kLigoe) ligature = i + 1;
        const char lower = static_cast<char>(c | 0x20);
        if (i + 1 < n && (lower == 'o' || lower == 'a') && (text[i + 1] | 0x20) == 'e')
            *pair = i + 2;
    }
    return ligature;
}

// Turns the last letter pair into its ligature and the last ligature into its letter pair, then
// answers LE_ACCEPT_CORRECTED. `text` must be a full LE_WORD_BUFFER array, since the whole buffer
// is copied back. It also rewrites the query's case mask and class and moves `word_end`, so
// anything that needs the capitals as typed has to run first.
int32_t le_french_ligatures(char* text, LeRequest* request, int32_t result) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    const uint8_t note = work->result_variant[0];
    // When the request's variant and the first entry's note share bit 0x10 or 0x20, the spelling
    // stands and the caller's result passes through with nothing changed.
    if (((request->variant & 0x10) && (note & 0x10)) ||
        ((request->variant & 0x20) && (note & 0x20)))
        return result;
    int32_t pair = 0;
    const int32_t ligature = le_find_ligatures(text, &pair);
    if (ligature == 0 && pair == 0) return result;
    request->request_flags |= kRqLigature;
    const uint32_t* classes = session->dict->char_classes;
    // Position i of `text` is looked up in the query's mask at i + shift. After a split-off prefix
    // of two characters, letter 0 of the text is therefore bit 2 of the mask.
    const int shift = work->affix.prefix_text[0] != '\0' ? Len(work->affix.prefix_text) : 0;
    // Each letter keeps its capital: a pair takes that of its first letter, a ligature gives its
    // own to both letters.
    char out[LE_WORD_BUFFER] = {};
    LeMask mask;
    int m = 0;
    const int n = Len(text);
    for (int i = 0; i < n && m < LE_MAX_WORD; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool capital = (le_class(classes, text[i]) & LE_CC_UPPER) ||
                             le_mask_test(work->query_case_mask.w, i + shift);
        // The extra ++i skips the second letter of the pair, so "oeuvre" with `pair` 2 shrinks
        // from six characters to five.
        if (pair != 0 && i == pair - 2) {
            const bool o = (c | 0x20) == 'o';
            out[m] = static_cast<char>(o ? kLigoe : kLigae);
            if (capital) le_mask_set(mask.w, m + shift);
            ++m;
            ++i;
            continue;
        }
        // Two characters are written here, hence the test that m + 1 still fits; without that room
        // the ligature is copied unchanged.
        if (ligature != 0 && i == ligature - 1 && m + 1 < LE_MAX_WORD) {
            const bool o = c == kLigOE || c == kLigoe;
            out[m] = o ? 'o' : 'a';
            out[m + 1] = 'e';
            if (capital) {
                le_mask_set(mask.w, m + shift);
                le_mask_set(mask.w, m + 1 + shift);
            }
            m += 2;
            continue;
        }
        out[m] = static_cast<char>(c);
        if (capital) le_mask_set(mask.w, m + shift);
        ++m;
    }
    // The capitals are already recorded in the mask, so the text can go to lower case here and
    // have them put back below.
    for (int i = 0; i < m; ++i)
        if (le_class(classes, out[i]) & LE_CC_UPPER) out[i] = static_cast<char>(out[i] + 32);
    // The change in length moves the end of the word: one less for a pair that was joined, one
    // more for a ligature that was split.
    session->word_end = static_cast<int16_t>(session->word_end + (m - n));
    work->query_case_mask = mask;
    work->query_case_class = ClassOfMask(mask.w, m + shift);
    // `own` is the same mask moved back by the prefix length, because `out` holds the text without
    // that shift.
    LeMask own;
    for (int p = 0; p < m; ++p)
        if (le_mask_test(mask.w, p + shift)) le_mask_set(own.w, p);
    le_restore_capitals(out, m, ClassOfMask(own.w, m), own.w, ClassOfMask(own.w, m), classes);
    std::memcpy(text, out, LE_WORD_BUFFER);
    return LE_ACCEPT_CORRECTED;
}

// Only the first entry counts, and 0x200 takes precedence over 0x40. The spelling bit set here is
// read again by le_after_verify when it judges typed hyphens. The result is handed back unchanged.
int32_t le_compound_part_notes(LeWork* work, LeRequest* request, int32_t result) {
    if (work->result_info[0] & 0x200)
        request->answer_flags |= kAfBreakOther;
    else if (work->result_info[0] & 0x40)
        request->answer_flags |= kAfBreakSpelling;
    return result;
}

// Each part is cut out, given its own capitals as the query and sent through le_verify_form; then
// the parts' masks, break points and corrections are put together as one result entry for the
// whole word. The first part that fails ends the work with LE_NOT_FOUND, and then no joined entry
// is written.
int32_t le_verify_compound(const char* word, LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    const uint32_t* classes = session->dict->char_classes;
    const uint8_t language = request->language;
    // The loop overwrites the query's class and mask for every part it looks at, so the whole
    // word's values are saved here and put back on every way out.
    const uint8_t kept_class = work->query_case_class;
    const LeMask kept_mask = work->query_case_mask;
    struct TPart {
        char text[LE_WORD_BUFFER] = {};
        char alternative[LE_WORD_BUFFER] = {};
        int32_t result = LE_NOT_FOUND;
        int length = 0;
        LeMask mask;
        char separator = 0;
    };
    TPart parts[LE_MAX_COMPOUND_PARTS];
    int count = 0;
    int32_t answer = LE_FOUND;
    bool corrected = false;
    bool previous_digits = false;
    const int n = Len(word);
    int i = 0;
    const bool compounding = language == 0 || language == 4 || language == LE_LANG_GERMAN ||
                             language == 7 || language == 10 || language == LE_LANG_DUTCH ||
                             language == 13 || language == LE_LANG_17;
    // The bound includes n so that a separator at the very end still yields one more part. That
    // part is empty, and so "word-" is refused.
    while (i <= n) {
        // Reached only when a separator follows the last part allowed: six parts pass, a seventh
        // makes the whole word unknown.
        if (count == LE_MAX_COMPOUND_PARTS) {
            answer = LE_NOT_FOUND;
            break;
        }
        TPart& part = parts[count];
        const int start = i;
        while (i < n && word[i] != '-' && word[i] != '/') {
            // The request's `hyphen_char` is left out of the part's text; 0 means that there is no
            // such character to drop.
            if (word[i] != request->hyphen_char || request->hyphen_char == 0)
                part.text[part.length++] = word[i];
            ++i;
        }
        part.separator = i < n ? word[i] : 0;
        ++i;
        ++count;
        if (part.length == 0) {
            part.result = LE_NOT_FOUND;
            answer = LE_NOT_FOUND;
            break;
        }
        // The part's capitals are those of its letters in the whole word.
        LeMask written;
        for (int k = 0; k < part.length; ++k) {
            if (le_mask_test(kept_mask.w, start + k) ||
                (le_class(classes, part.text[k]) & LE_CC_UPPER))
                le_mask_set(written.w, k);
            if (le_class(classes, part.text[k]) & LE_CC_UPPER)
                part.text[k] = static_cast<char>(part.text[k] + 32);
        }
        work->query_case_mask = written;
        work->query_case_class = ClassOfMask(written.w, part.length);
        const bool last_part = part.separator == 0;
        const bool capital_first = le_mask_test(written.w, 0);
        // A capital with a period is taken as an initial without a look-up, as are both parts of
        // "J.-P.". A bare capital at the end passes as well when the request says that a period is
        // to be added.
        if (capital_first && ((part.length == 2 && part.text[1] == '.') ||
                              (last_part && part.length == 1 && request->add_period))) {
            part.result = LE_FOUND;
            part.mask = written;
        } else {
            // A part's own correction is kept with the part, not among the word's
            // alternatives: the word gets the parts joined again.
            const int16_t count_before = work->alt_count;
            const int16_t used_before = work->alt_used;
            part.result = le_verify_form(part.text, part.length, request);
            const bool digits = le_all_digits(part.text, classes) != 0;
            // A part made up of digits that the look-up does not know is accepted in these
            // languages only; elsewhere the LE_NOT_FOUND stays and ends the loop below.
            if (part.result == LE_NOT_FOUND && (le_class(classes, part.text[0]) & LE_CC_DIGIT) &&
                digits) {
                if (language == LE_LANG_GERMAN || language == 7 || language == 10 ||
                    language == 13 || language == LE_LANG_ENGLISH)
                    part.result = LE_FOUND;
                work->result_count = 0;
                // This note decides between "a" and "an" in le_after_verify: 0x01 objects to "a"
                // before numbers such as 8, 80, 11 or 18, while 0x02, given to numbers of three
                // digits or more, raises neither remark.
                if (language == LE_LANG_ENGLISH) {
                    if (part.length >= 3 && (le_class(classes, part.text[2]) & LE_CC_DIGIT))
                        work->result_variant[0] = 0x02;
                    else if (part.text[0] == '8' || std::strncmp(part.text, "11", 2) == 0 ||
                             std::strncmp(part.text, "18", 2) == 0)
                        work->result_variant[0] = 0x01;
                }
            }
            if (part.result != LE_NOT_FOUND && work->result_count > 0) {
                // The capitals the dictionary gives the part: the entry that fits best.
                int pick = 0;
                for (int e = 0; e < work->result_count; ++e)
                    if (work->result_case_class[e] == work->query_case_class) {
                        pick = e;
                        break;
                    }
                part.mask = PartMask(work->result_case_class[pick], work->result_case_mask[pick],
                                     part.length);
            }
            // `count_before` is the index of the first alternative that this part added, so it is
            // the part's own best correction. It must be copied out before the count is set back.
            if (part.result == LE_ACCEPT_CORRECTED && work->alt_count > count_before) {
                const int at =
                    work->offsets[2 * count_before] | (work->offsets[2 * count_before + 1] << 8);
                le_strncpy(part.alternative, work->pool + at, LE_MAX_WORD);
            }
            // Setting both counters back drops the part's alternatives; the next part's
            // corrections may then take the same place in the pool.
            work->alt_count = count_before;
            work->alt_used = used_before;
            if (compounding) le_compound_part_notes(work, request, part.result);
            // `previous_digits` still describes the part before this one, as it is updated only
            // after this test. Work flag 0x4000 therefore refuses a part that follows a number.
            const bool stop = (request->request_flags & LE_RQ_BARE_AFFIX) ||
                              ((work->work_flags & 0x4000) && previous_digits) ||
                              part.result == LE_NOT_FOUND;
            previous_digits = digits;
            if (stop) {
                answer = LE_NOT_FOUND;
                break;
            }
        }
        if (part.result == LE_ACCEPT_CORRECTED) corrected = true;
        if (last_part) break;
    }
    work->query_case_class = kept_class;
    work->query_case_mask = kept_mask;
    if (answer == LE_NOT_FOUND) return LE_NOT_FOUND;
    // The parts' capitals and break points, one after the other behind their separators.
    LeMask merged, breaks;
    // `at` counts positions in the word by the lengths of the looked-up parts, `j` those in the
    // corrected text; the two drift apart once a correction changes a part's length. Masks go by
    // `at`.
    int at = 0;
    char joined[LE_WORD_BUFFER] = {};
    int j = 0;
    for (int p = 0; p < count; ++p) {
        const TPart& part = parts[p];
        for (int k = 0; k < part.length; ++k)
            if (le_mask_test(part.mask.w, k)) le_mask_set(merged.w, at + k);
        const char* text = part.alternative[0] ? part.alternative : part.text;
        for (int k = 0; text[k] && j < LE_MAX_WORD; ++k)
            joined[j++] = text[k];
        at += part.length;
        if (part.separator) {
            // No break is marked between two digits. "well-known" gets bit 4, the place of its
            // hyphen, while "10-20" gets none.
            const bool digits_around =
                (le_class(classes, part.text[part.length - 1]) & LE_CC_DIGIT) && p + 1 < count &&
                (le_class(classes, parts[p + 1].text[0]) & LE_CC_DIGIT);
            if (!digits_around) le_mask_set(breaks.w, at);
            if (j < LE_MAX_WORD) joined[j++] = part.separator;
            ++at;
        }
    }
    request->case_notes |= kCaseNoteCompound;
    // The entries left from the last part are replaced by a single one that describes the whole
    // word, which is what le_after_verify compares the capitals with.
    work->result_count = 1;
    work->result_case_mask[0] = merged;
    work->result_case_class[0] = ClassOfMask(merged.w, at);
    if (request->use_hyph_dict) {
        // Added to the mask rather than assigned, so the break points already found stay.
        work->found_mask.w[0] |= breaks.w[0];
        work->found_mask.w[1] |= breaks.w[1];
    }
    if (corrected) {
        le_pool_add_work(joined, j, work, 1);
        session->flag_word |= kSessionCorrected;
        return LE_ACCEPT_CORRECTED;
    }
    return LE_FOUND;
}

// Later steps may override the result of earlier ones, so their order matters: article, language
// rules, typed hyphens, outer hyphens, capitals, ligatures. Some hyphen and Dutch cases return at
// once and skip the rest. The last line lets the capitals' answer win over everything before it.
int32_t le_after_verify(LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    const LeDict* dict = session->dict;
    const uint8_t language = request->language;
    int32_t result = LE_FOUND;
    int b = 0;
    // The first entry written with the same kind of capitals as the query supplies the note for
    // the article; without a match, entry 0 does.
    for (int i = 0; i < work->result_count; ++i)
        if (work->result_case_class[i] == work->query_case_class) {
            b = i;
            break;
        }
    if (language == LE_LANG_ENGLISH && work->result_count > 0) {
        const uint8_t note = work->result_variant[b];
        // "a" is questioned when the note has bit 0x01, "an" only when the note is entirely 0, so
        // a word with any other note passes after either. The remark replaces the request flags
        // gathered so far instead of joining them.
        if (std::strcmp(request->previous_word, "a") == 0 && (note & 0x01)) {
            request->analysis_word = LE_REMARK_A_BEFORE_AN;
            request->request_flags = LE_RQ_REMARK;
        } else if (std::strcmp(request->previous_word, "an") == 0 && note == 0) {
            request->analysis_word = LE_REMARK_AN_BEFORE_A;
            request->request_flags = LE_RQ_REMARK;
        }
    }
    if (language == LE_LANG_GREEK) result = le_lang15_rules(request, 1);
    // The hyphenation of the verified form is the hyphenation dictionary's; without it the
    // found mask keeps what the look-ups gave. Typed hyphen marks are judged only when the
    // caller asked for break points.
    const LeMask& given = work->user_break_mask;
    if (request->use_hyph_dict && !given.empty() && !(request->answer_flags & kAfCheckedParts)) {
        // A mark at position 0 is wrong in itself; any other must coincide with a break point of
        // the found mask. Break points without a typed mark are no objection here.
        bool wrong = le_mask_test(given.w, 0);
        for (int p = 1; p < 64 && !wrong; ++p)
            wrong = le_mask_test(given.w, p) && !le_mask_test(work->found_mask.w, p);
        if (wrong) request->request_flags |= kRqTypedHyphen;
    }
    if (language == LE_LANG_CATALAN) {
        le_catalan_undot(request, request->word);
        for (int a = 0; a < work->alt_count; ++a)
            le_catalan_undot(request,
                             work->pool + (work->offsets[2 * a] | (work->offsets[2 * a + 1] << 8)));
    } else if (request->use_hyph_dict && (request->answer_flags & kAfBreakSpelling) &&
               !(request->answer_flags & kAfCheckedParts) && given.w[0] != work->found_mask.w[0]) {
        request->request_flags |= kRqTypedHyphen;
    }
    if (language != LE_LANG_ENGLISH) {
        const bool has_h = dict->section_h_size != 0;
        const bool has_affixes = work->affix.affix_size != 0;
        if ((work->affix.affix_notes & 0x80) && (work->work_flags & LE_WF_PREFIX_SIDE))
            request->request_flags |= kRqHyphenRemark;
        // Applies to a word with the prefix-split bit but neither the suffix-split nor the
        // prefix-side bit, and not to one that came from compound analysis. LE_RQ_BARE_AFFIX set
        // here also makes the capitals check below run although a prefix is present.
        if ((work->work_flags & kWfCapitalsNote) && !(session->flag_word & kSessionFromCompound) &&
            !(work->work_flags & (LE_WF_SUFFIX_SPLIT | LE_WF_PREFIX_SIDE))) {
            request->request_flags |= LE_RQ_BARE_AFFIX;
            session->flag_word |= kSessionCapitalsNote;
            result =
                (session->flag_word & kSessionCorrected) ? LE_ACCEPT_CORRECTED : LE_ACCEPT_REMARK;
        }
        if (request->leading_hyphen) {
            // The second entry is consulted only when there is one; either of the first two may
            // carry the 0x40A bits.
            const bool compound_kind = (session->flag_word & kSessionFromCompound) ||
                                       (work->result_info[0] & 0x40A) ||
                                       (work->result_count > 1 && (work->result_info[1] & 0x40A));
            if (has_h && compound_kind) {
                // After a leading hyphen a compound piece may not begin with a capital of its own:
                // an initial capital, or mixed capitals of another class than the first entry's,
                // is answered as a case correction. The word is added only if no correction exists
                // yet, so an earlier one stays first.
                const uint8_t q = work->query_case_class;
                if (q == LE_CASE_INITIAL ||
                    (q == LE_CASE_MIXED && work->result_case_class[0] != q)) {
                    request->request_flags |= LE_RQ_CASE_CORRECTED;
                    if (!(session->flag_word & kSessionCorrected)) {
                        le_pool_add_work(request->word, request->word_len, work, 1);
                        session->flag_word |= kSessionCorrected;
                    }
                    return LE_ACCEPT_CORRECTED;
                }
                // A word all in capitals does not return here; it goes on to the later checks as
                // LE_FOUND.
                if (q != LE_CASE_CAPITALS) {
                    if (!(request->request_flags & kRqHyphenRemark))
                        request->request_flags &= ~LE_RQ_BARE_AFFIX;
                    return LE_FOUND;
                }
                result = LE_FOUND;
            } else {
                request->request_flags |= kRqHyphenRemark;
                result = LE_ACCEPT_REMARK;
            }
        }
        if (request->trailing_hyphen) {
            if (has_h && (session->flag_word & kSessionFromCompound)) {
                if (has_affixes) {
                    request->request_flags |= kRqHyphenAfter;
                    result = (session->flag_word & kSessionCorrected) ? LE_ACCEPT_CORRECTED
                                                                      : LE_ACCEPT_REMARK;
                } else if (!(session->flag_word & kSessionCorrected) &&
                           (request->request_flags & kRqHyphenAfter)) {
                    result = LE_ACCEPT_REMARK;
                } else if ((session->flag_word & kSessionCorrected) &&
                           (request->request_flags & kRqCompoundApplied)) {
                    // The tail start of the compound analysis decides once the engine has it.
                }
            } else {
                // Outside compounds, a trailing hyphen earns a remark when the dictionary has
                // affixes for the word or the language is 2; otherwise the word counts as found. A
                // correction made earlier outranks both, which is why it is tested last.
                if (has_affixes || language == kLangTwo) {
                    request->request_flags |= kRqHyphenAfter;
                    result = LE_ACCEPT_REMARK;
                } else {
                    result = LE_FOUND;
                }
                if (session->flag_word & kSessionCorrected) result = LE_ACCEPT_CORRECTED;
            }
            // The bare-affix flag survives a trailing hyphen only together with the remark about
            // that hyphen.
            if (!(request->request_flags & kRqHyphenAfter))
                request->request_flags &= ~LE_RQ_BARE_AFFIX;
        }
    }
    // In Dutch the initial "ij" is capitalised as a unit. For "Ijsland" the query's mask is 1; an
    // entry of class LE_CASE_MIXED with mask 3 differs from it, and "IJsland" is added as the
    // correction.
    if (language == LE_LANG_DUTCH && request->word[0] == 'i' && request->word[1] == 'j' &&
        work->result_count > 0 && work->result_case_class[0] != work->query_case_class &&
        work->query_case_class != LE_CASE_CAPITALS) {
        LeMask m = work->result_case_mask[0];
        // The second capital is added only if the entry itself begins with one, so a word that the
        // dictionary writes in lower case is not forced into "IJ".
        const bool raised = le_mask_test(m.w, 0);
        if (raised) le_mask_set(m.w, 1);
        if (raised && m.w[0] != work->query_case_mask.w[0] &&
            work->query_case_class == LE_CASE_INITIAL) {
            work->result_case_mask[0] = m;
            work->result_case_class[0] = LE_CASE_MIXED;
            char form[LE_WORD_BUFFER] = {};
            le_strncpy(form, request->word, LE_MAX_WORD);
            const uint32_t* classes = dict->char_classes;
            le_restore_capitals(form, Len(form), LE_CASE_MIXED, m.w, LE_CASE_MIXED, classes);
            le_pool_add_work(form, Len(form), work, 1);
            request->request_flags |= LE_RQ_CASE_CORRECTED;
            session->flag_word |= kSessionCorrected;
            return LE_ACCEPT_CORRECTED;
        }
    }
    // Capitals: the form as written against the entries found. With an elided or attached
    // piece the capitals of the pieces are the affix rules' own and stand as they are.
    const LeAffix& affix = work->affix;
    auto check_capitals = [&](char* form) -> int32_t {
        if ((affix.prefix_text[0] == '\0' && affix.suffix_text[0] == '\0') ||
            (request->request_flags & LE_RQ_BARE_AFFIX))
            return le_check_case(form, request);
        return LE_FOUND;
    };
    char form[LE_WORD_BUFFER] = {};
    // Once a correction exists, the capitals are judged on the first alternative, since that is
    // the form the answer offers. The check works on a copy, so neither the pool nor the request's
    // word is touched directly.
    le_strncpy(form,
                 (session->flag_word & kSessionCorrected) && work->alt_count > 0
                     ? FirstAlternative(work)
                     : request->word,
                 LE_MAX_WORD);
    // Must come before the ligature step, which rewrites the query's case mask and class.
    const int32_t capitals = check_capitals(form);
    if (language == LE_LANG_FRENCH && (result == LE_FOUND || result == LE_ACCEPT_CORRECTED) &&
        work->result_count > 0 && (work->result_variant[0] & 0x30)) {
        if (session->word_begin != 0 && affix.prefix_text[0] != '\0' && work->alt_count > 0) {
            char text[LE_WORD_BUFFER] = {};
            le_strncpy(text, FirstAlternative(work), LE_MAX_WORD);
            result = le_french_ligatures(text, request, result);
        } else {
            char text[LE_WORD_BUFFER] = {};
            le_strncpy(text, request->word, LE_MAX_WORD);
            const int32_t r = le_french_ligatures(text, request, result);
            // The new spelling is added only when the ligature step is what turned the result into
            // a correction; if it was LE_ACCEPT_CORRECTED already, the list stays as it is.
            if (r == LE_ACCEPT_CORRECTED && r != result) {
                le_pool_add_work(text, Len(text), work, 1);
                session->flag_word |= kSessionCorrected;
            }
            result = r;
        }
    }
    return capitals == LE_FOUND ? result : capitals;
}
