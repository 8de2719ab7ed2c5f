/*
 * Runs the pattern, anagram and alternatives commands: each prepares the request's word, sets the
 * session's work record for one kind of scan and hands over to a search routine. The words found
 * gather in the pool of that record, and its count decides between several of the answers.
 * Starting the alternatives resets the pass state and continuing them does not, so a continuation
 * only makes sense after a start. The scan mode also tells whether a search can go on: it is
 * cleared once the alternatives are exhausted or the pool is full.
 */
#include "text/linguistics/engine/le_suggest_commands.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_personal_dict.h"
#include "text/linguistics/engine/le_modules.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_suggest.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_word_list_scan.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <cstring>

namespace {

// Languages that only the outside module "IChu" serves (0 among them).
bool ModuleLanguage(uint8_t language) {
    return language == 0 || language == 4 || language == 18;
}

// Value of the work record's variant that, together with Catalan, switches the dot conversions of
// le_alternatives on.
constexpr uint16_t kVariantMiddleDot = 64;

} // namespace

int32_t le_word_search(uint32_t command, char* text, LeRequest* request, LeSession* session) {
    if (ModuleLanguage(request->language)) return LE_NOT_FOUND;
    LeWork* work = session->work;
    const LeDict* dict = session->dict;
    le_suggest_attach(session);
    bool decided = false;
    // A pattern keeps its wildcards: they are no punctuation to trim.
    const uint32_t trim = request->trim_punctuation;
    if (command == LE_CMD_PATTERN) request->trim_punctuation = 0;
    le_prepare_word(text, request, &decided);
    // The request gets its own setting back, so switching the trimming off lasts for this one
    // preparation.
    request->trim_punctuation = trim;
    work->alt_capacity = LE_POOL_MAX;
    // The search works on a local copy, so the pattern preparation cannot alter the word held in
    // the request.
    char word[LE_WORD_BUFFER] = {};
    std::memcpy(word, request->word, LE_MAX_WORD);
    if (command == LE_CMD_PATTERN) {
        int16_t min_len = 0, max_len = 0;
        le_pattern_prepare(word, &min_len, &max_len, LE_MAX_WORD);
        work->scan_mode = LE_SCAN_PATTERN;
        return le_pattern_search(word, static_cast<int32_t>(std::strlen(word)), dict, work);
    }
    work->scan_mode = LE_SCAN_ANAGRAM;
    work->suggest.min_len = request->anagram_param;
    // Words left from an earlier search would otherwise stand among the answers of this one.
    le_pool_reset(&work->alt_count, &work->alt_used, work->pool, work->offsets);
    return le_anagram_search(word, static_cast<int32_t>(std::strlen(word)), work, dict);
}

int32_t le_user_word_search(uint32_t command, char* text, LeRequest* request, LeSession* session) {
    LeWork* work = session->work;
    LeAltList* query = session->alt_list;
    bool decided = false;
    const uint32_t trim = request->trim_punctuation;
    if (command == LE_CMD_USER_PATTERN) request->trim_punctuation = 0;
    le_prepare_word(text, request, &decided);
    request->trim_punctuation = trim;
    le_pool_reset(&work->alt_count, &work->alt_used, work->pool, work->offsets);
    work->scan_mode = 0;
    // Without a query list or a registered client there is nothing to ask; the pool is already
    // empty here, so no old words remain with the answer.
    if (!query || work->user_client == 0) return LE_NOT_FOUND;
    // The dictionaries keep their words in small letters; the query asks in them too.
    const uint32_t* classes = session->dict && session->dict->char_classes
                                  ? session->dict->char_classes
                                  : le_char_table(request->language);
    char lower[LE_WORD_BUFFER] = {};
    const auto n = static_cast<int>(strnlen(request->word, LE_MAX_WORD));
    for (int i = 0; i < n; ++i) {
        const char c = request->word[i];
        // Only letters classed as capitals move, by the fixed distance of 32: 'A' (65) becomes 'a'
        // (97), while digits and wildcards stay as they are.
        lower[i] = le_class(classes, c) & LE_CC_UPPER ? static_cast<char>(c + 32) : c;
    }
    le_user_query_prepare(query, lower, n, request, work);
    query->anagram_param = command == LE_CMD_USER_ANAGRAM ? request->anagram_param : 0;
    request->answer_flags |= LE_AF_FROM_USER_DICT;
    const int32_t asked = command == LE_CMD_USER_ANAGRAM ? LE_QC_ANAGRAM : LE_QC_PATTERN;
    if (le_user_dict_query(query, asked, LE_QM_RUN) != LE_DONE || query->found <= 0)
        return LE_NOT_FOUND;
    // Words a personal dictionary marks as wrong are no answers.
    if (le_copy_answers(request, true) != LE_DONE) return LE_FAIL;
    // The query may have found words that the copy then left out, so the pool count decides and
    // not query->found.
    return work->alt_count > 0 ? LE_FOUND : LE_NOT_FOUND;
}

int32_t le_alternatives(uint32_t command, char* text, LeRequest* request, LeSession* session) {
    LeWork* work = session->work;
    const LeDict* dict = session->dict;
    le_suggest_attach(session);
    const bool middle_dot = dict->language == LE_LANG_CATALAN && work->variant == kVariantMiddleDot;
    if (command == LE_CMD_ALT_START) {
        if (middle_dot) le_dots_to_middle(request, text);
        bool decided = false;
        le_prepare_word(text, request, &decided);
        // Makes le_suggest begin with its first pass; the continuation command skips this block
        // and resumes from the pass reached before.
        work->suggest.current_pass = LE_PASS_NOT_STARTED;
    }
    work->alt_capacity = LE_POOL_MAX;
    work->scan_mode = static_cast<int16_t>(LE_CMD_ALT_NEXT);
    // The personal dictionaries' suggestions are not served yet.
    if (session->last_start_command == LE_CMD_ALT_USER) {
        work->scan_mode = 0;
        return LE_ALT_DONE;
    }
    if (ModuleLanguage(request->language)) {
        const int32_t found = le_call_ichu(request, session->lookup_form);
        // A full pool is reported before the module's own answer is looked at; otherwise 0 and
        // LE_FAIL both end the list, and other values promise more.
        if (work->alt_count >= LE_POOL_MAX) return LE_ALT_FULL;
        return found != 0 && found != LE_FAIL ? LE_ALT_MORE : LE_ALT_DONE;
    }
    if (middle_dot) le_dots_to_middle(request, session->lookup_form);
    // Both mode switches together give the stepwise user mode; mode b alone is stepwise, mode a
    // alone asks for all, and neither is the normal case.
    const int32_t mode = request->alt_mode_b && request->alt_mode_a ? LE_SUGGEST_STEPWISE_USER
                         : request->alt_mode_b                      ? LE_SUGGEST_STEPWISE
                         : request->alt_mode_a                      ? LE_SUGGEST_ALL
                                                                    : LE_SUGGEST_NORMAL;
    const int32_t more = le_suggest(session->lookup_form, mode, dict, work);
    if (middle_dot) le_middle_to_dots(request);
    // The follow-up command continues the search where it stopped; a finished one has none.
    if (!more || work->alt_count >= LE_POOL_MAX) work->scan_mode = 0;
    // Full outranks more: when le_suggest could go on but the pool has reached LE_POOL_MAX, the
    // answer is LE_ALT_FULL and the scan mode is already 0.
    if (work->alt_count >= LE_POOL_MAX) return LE_ALT_FULL;
    return more ? LE_ALT_MORE : LE_ALT_DONE;
}
