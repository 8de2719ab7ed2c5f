#include "text/linguistics/engine/le_verification.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_word_cache.h"
#include "text/linguistics/engine/le_word_list_scan.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <cstring>

namespace {

constexpr uint16_t kVerifiedInDictionary = 0x40;
constexpr uint16_t kKnownToTheCache = 0x20;
constexpr uint16_t kEnteredInCache = 0x01;
constexpr uint16_t kCachedAsNotFound = 0x200;
// Bit 0x04 of the session's second byte: the cache knew a form as wrong.
constexpr uint16_t kCachedAsUnknown = 0x0400;
constexpr uint16_t kOfferedChange = 0x04;

void SortEntriesByClass(LeWork* work) {
    for (int i = 0; i < work->result_count; ++i) {
        for (int j = i + 1; j < work->result_count; ++j) {
            if (work->result_case_class[j] >= work->result_case_class[i]) continue;
            std::swap(work->result_case_class[i], work->result_case_class[j]);
            std::swap(work->result_case_mask[i], work->result_case_mask[j]);
            std::swap(work->result_flags[i], work->result_flags[j]);
            std::swap(work->result_attr_no[i], work->result_attr_no[j]);
            std::swap(work->result_info[i], work->result_info[j]);
            std::swap(work->result_variant[i], work->result_variant[j]);
        }
    }
}

bool HasHyphen(const char* word, int32_t length) {
    return std::memchr(word, '-', static_cast<size_t>(length)) != nullptr;
}

} // namespace

int32_t le_verify_exact_form(const char* word, int32_t /*position*/, LeRequest* request) {
    LeSession* session = le_session_of(request);
    const LeDict* dict = session->dict;
    LeWork* work = session->work;
    const auto length = static_cast<int32_t>(std::strlen(word));
    if (length > dict->max_word_len) return LE_NOT_FOUND;
    work->scan_mode = LE_SCAN_EXACT;
    work->result_count = 0;
    work->chosen_flags = 0;
    int16_t count = 0;
    const int16_t first = le_find_block_range(word, 0, length - 1, &count, dict);
    if (le_scan_guarded(word, length, first, count, dict, work) != LE_FOUND) return LE_NOT_FOUND;
    for (int i = 0; i < work->result_count; ++i) {
        const uint8_t c = work->result_case_class[i];
        if (c == work->query_case_class || (c == 4 && work->query_case_class == 0)) {
            work->chosen_flags = work->result_info[i];
            break;
        }
    }
    return LE_FOUND;
}

int32_t le_verify_form(const char* form, int32_t length, LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    const LeDict* dict = session->dict;
    for (int i = 0; i < LE_MAX_ENTRIES; ++i) {
        work->result_case_class[i] = 0;
        work->result_case_mask[i] = LeMask{};
        work->result_flags[i] = 0;
        work->result_attr_no[i] = 0;
        work->result_info[i] = 0;
        work->result_variant[i] = 0;
    }
    work->result_count = 0;
    // No user dictionaries are open yet: the word cache and the main dictionary answer.
    if (length > dict->max_word_len) return LE_NOT_FOUND;
    uint16_t flags = 0;
    int32_t outcome = LE_NOT_FOUND;
    const bool cached = request->cache_size != 0 && length <= LE_CACHE_LONGEST &&
                        !(request->use_hyph_dict != 0 && dict->section_h_size != 0);
    bool asked = false;
    if (cached) {
        bool single = false;
        if (le_cache_lookup(form, length, &single, request) == LE_FOUND) {
            flags |= kKnownToTheCache;
            if (work->result_attr_no[0] == 0) {
                session->flag_word |= kCachedAsUnknown;
                work->result_count = 0;
                asked = true; // the cache knows the form as wrong
            } else if (single) {
                outcome = LE_FOUND;
                asked = true;
            } else {
                for (int i = 0; i < work->result_count && !asked; ++i) {
                    const uint8_t c =
                        work->result_case_class[i] == 4 ? 0 : work->result_case_class[i];
                    if (c == work->query_case_class) {
                        work->chosen_flags = work->result_info[i];
                        outcome = LE_FOUND;
                        asked = true;
                    }
                }
            }
        }
    }
    bool from_dictionary = false;
    if (!asked && le_verify_exact_form(form, 0, request) == LE_FOUND) {
        flags |= kVerifiedInDictionary;
        outcome = LE_FOUND;
        from_dictionary = true;
        if (work->result_count > 1) {
            bool matched = false;
            for (int i = 0; i < work->result_count && !matched; ++i)
                matched = work->result_case_class[i] == work->query_case_class;
            if (!matched) {
                if (work->result_info[0] & 0x01)
                    work->chosen_flags = work->result_info[1];
                else if (work->result_info[1] & 0x01)
                    work->chosen_flags = work->result_info[0];
            }
        }
    }
    if (cached && from_dictionary && length < LE_CACHE_LONGEST + 1) {
        // Each entry found goes into the cache; a single one carries the single-entry note.
        for (int i = 0; i < work->result_count; ++i) {
            if (le_cache_store(form, length, work->result_case_class[i], i, work->result_count == 1,
                               request) != LE_FOUND)
                break;
            flags |= kEnteredInCache;
        }
    }
    // A form is entered as wrong only when its blocks were read: a failed read proves nothing.
    if (cached && !asked && outcome == LE_NOT_FOUND && work->current_block >= 0) {
        work->result_attr_no[0] = work->result_attr_no[1] = 0;
        if (le_cache_store(form, length, 0, 0, false, request) == LE_FOUND)
            flags |= kCachedAsNotFound;
    }
    if (outcome == LE_FOUND && work->result_count >= 2) SortEntriesByClass(work);
    if (outcome == LE_FOUND && request->language == LE_LANG_GERMAN && work->result_count >= 2 &&
        !(work->result_info[0] & 0x20) && (work->result_info[1] & 0x20) &&
        le_mask_test(work->query_case_mask.w, 0) && work->query_case_class == LE_CASE_MIXED) {
        work->result_count = 1;
        work->result_case_class[0] = LE_CASE_INITIAL;
    }
    session->flag_word = static_cast<uint16_t>(session->flag_word + flags);
    return outcome;
}

int32_t le_resolve_replacement(LeRequest* request, int32_t /*entry*/, uint32_t* /*flags*/) {
    // Replacements come from user dictionaries, which are not open yet: none applies.
    request->request_flags |= LE_RQ_EXCLUDED_MET;
    return LE_NOT_FOUND;
}

int32_t le_case_fits(const char* word, int32_t length, uint8_t w, const uint32_t wm[2], uint8_t e,
                     const uint32_t em[2]) {
    const bool hyphen = HasHyphen(word, length);
    if (w >= LE_CASE_MIXED) {
        if (e < w) return LE_FAIL;
        if (wm[0] == em[0] && wm[1] == em[1]) return LE_DONE;
        if (hyphen && ((wm[0] ^ em[0]) & 0x7FFFFFFFu) == 0 && wm[1] == em[1] &&
            (wm[0] & 0x80000000u))
            return LE_DONE;
        return LE_FAIL;
    }
    if (e <= w) return LE_DONE;
    if (w == LE_CASE_CAPITALS && e == LE_CASE_MIXED)
        return hyphen || (wm[0] == em[0] && wm[1] == em[1]) ? LE_DONE : LE_FAIL;
    return LE_FAIL;
}

int32_t le_sentence_start(const LeRequest* request) {
    const LeSession* session = le_session_of(request);
    const uint32_t* classes = session->dict->char_classes;
    const LePreviousWord* previous = session->previous;
    const char* marks = previous->following;
    const auto marks_len = static_cast<int>(std::strlen(marks));
    const auto prev_len = static_cast<int>(strnlen(request->previous_word, LE_WORD_BUFFER));
    if (prev_len == 0 || (prev_len == 1 && marks[0] == '.')) return 2;
    if (std::strncmp(previous->form, request->previous_word, LE_WORD_BUFFER) != 0) return 2;
    int answer = 0;
    const char* before = request->analysis_text_a;
    const auto before_len = static_cast<int>(std::strlen(before));
    const bool marks_end =
        marks_len > 0 && (le_class(classes, marks[marks_len - 1]) & LE_CC_SENTENCE_END);
    const bool before_ends =
        before_len > 0 && (le_class(classes, before[before_len - 1]) & LE_CC_SENTENCE_END);
    if (marks_end || before_ends) {
        answer = (before_len == 0 ||
                  (le_class(classes, before[0]) & (LE_CC_MAY_OPEN | LE_CC_SENTENCE_END)))
                     ? 1
                     : 2;
        if (marks_len >= 3 && marks[marks_len - 1] == '.' && marks[marks_len - 3] == '.')
            answer = 2;
        if (request->leading_apostrophe && request->language != LE_LANG_ENGLISH) answer = 0;
    } else {
        answer = 0;
        for (int i = 0; i + 1 < marks_len; ++i)
            if (le_class(classes, marks[i]) & LE_CC_SENTENCE_END) answer = 2;
    }
    if ((previous->work_flags & 0x0C) == 0x0C && marks[0] == '.') answer = 2;
    if (request->leading_hyphen || (le_class(classes, request->word[0]) & LE_CC_DIGIT)) answer = 0;
    return answer;
}

int32_t le_check_case(char* form, LeRequest* request) {
    if (request->answer_flags & 0x01) return LE_FOUND;
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    const uint32_t* classes = session->dict->char_classes;
    const int s = le_sentence_start(request);
    const uint8_t q = work->query_case_class;
    const bool q0 = le_mask_test(work->query_case_mask.w, 0);
    const auto length = static_cast<int32_t>(std::strlen(form));
    for (int i = 0; i < work->result_count; ++i) {
        uint8_t& e = work->result_case_class[i];
        if (e == LE_CASE_OPTIONAL) {
            if ((q == LE_CASE_INITIAL || q == LE_CASE_MIXED) && s == 0) {
                work->result_case_mask[i] = LeMask{};
                if (q0) request->case_notes |= 0x04;
            }
            e = LE_CASE_LOWER;
        }
        if ((q == LE_CASE_LOWER || q == LE_CASE_MIXED) && e == LE_CASE_LOWER && s == 1) {
            e = LE_CASE_INITIAL;
            le_mask_set(work->result_case_mask[i].w, 0);
            if (!q0) request->case_notes |= 0x08;
        }
    }
    for (int i = 0; i < work->result_count; ++i) {
        const uint8_t e = work->result_case_class[i];
        if (le_case_fits(form, length, q, work->query_case_mask.w, e,
                         work->result_case_mask[i].w) != LE_DONE)
            continue;
        if (request->leading_hyphen && q == LE_CASE_MIXED && e == LE_CASE_MIXED &&
            work->query_case_mask.w[0] != work->result_case_mask[i].w[0])
            continue;
        if (request->language == LE_LANG_DUTCH && form[0] == '\'' && e == LE_CASE_LOWER &&
            q == LE_CASE_INITIAL)
            continue;
        le_restore_capitals(form, length, q, work->query_case_mask.w, e, classes);
        return LE_FOUND;
    }
    if (work->result_count == 0) return LE_NOT_FOUND;
    if (request->language == LE_LANG_GERMAN && (request->request_flags & LE_RQ_CASE_DATA_LOCKED))
        return LE_NOT_FOUND;
    // The form as the dictionary writes it becomes the alternative.
    int pick = -1;
    for (int i = 0; i < work->result_count && pick < 0; ++i)
        if (work->result_case_class[i] == q &&
            (q == LE_CASE_LOWER || work->result_case_mask[i].w[0] == work->query_case_mask.w[0]))
            pick = i;
    uint8_t render_class = 0;
    if (pick < 0) {
        pick = 0;
        for (int i = 1; i < work->result_count; ++i)
            if (work->result_case_class[i] < work->result_case_class[pick]) pick = i;
        render_class = work->result_case_class[pick];
        if (q0 && render_class == LE_CASE_LOWER) render_class = LE_CASE_INITIAL;
    } else {
        render_class = work->result_case_class[pick];
    }
    char corrected[LE_WORD_BUFFER];
    std::memcpy(corrected, form, static_cast<size_t>(length) + 1);
    for (int i = 0; i < length; ++i)
        if (le_class(classes, corrected[i]) & LE_CC_UPPER)
            corrected[i] = static_cast<char>(corrected[i] + 32);
    le_restore_capitals(corrected, length, render_class, work->result_case_mask[pick].w,
                        render_class, classes);
    le_pool_add_work(corrected, length, work, 1);
    request->request_flags |= LE_RQ_CASE_CORRECTED;
    session->flag_word |= kOfferedChange;
    return LE_ACCEPT_CORRECTED;
}

int32_t le_verify_word(const char* /*text*/, LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    work->alt_capacity = LE_POOL_MAX;
    if (work->affix.affix_size == 0) {
        work->work_flags = 0;
        session->flag_word = 0;
        work->result_count = 0;
    }
    int32_t answer = le_verify_form(request->word, request->word_len, request);
    if (!work->user_break_mask.empty() && work->user_break_mask.w[0] != 0)
        request->answer_flags |= 0x08;
    if (answer == LE_NOT_FOUND && request->add_period && request->suffix_part[0] == '\0' &&
        request->word_len < LE_MAX_WORD) {
        // An abbreviation: the full stop after the word belongs to it.
        char dotted[LE_WORD_BUFFER + 1];
        std::memcpy(dotted, request->word, static_cast<size_t>(request->word_len));
        dotted[request->word_len] = '.';
        dotted[request->word_len + 1] = '\0';
        if (le_verify_form(dotted, request->word_len + 1, request) == LE_FOUND) {
            std::memcpy(request->word, dotted, sizeof dotted - 1);
            request->word[LE_MAX_WORD] = '\0';
            request->word_len = static_cast<int16_t>(request->word_len + 1);
            const auto b_len = std::strlen(request->analysis_text_b);
            if (b_len > 0)
                std::memmove(request->analysis_text_b, request->analysis_text_b + 1, b_len);
            answer = LE_FOUND;
        }
    }
    if (answer == LE_FOUND) {
        char form[LE_WORD_BUFFER];
        std::memcpy(form, request->word, LE_WORD_BUFFER);
        answer = le_check_case(form, request);
    }
    request->result = answer;
    return answer;
}
