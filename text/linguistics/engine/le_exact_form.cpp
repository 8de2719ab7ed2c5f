// The exact look-up of one word form in the main dictionary, and the retry of a Cyrillic word
// written with yo as the dictionary writes it.
#include "text/linguistics/engine/le_hyphenation.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_word_cache.h"
#include "text/linguistics/engine/le_word_list_scan.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <cstring>

namespace {

// Both are single bytes of the word's character set, so swapping one for the other keeps the
// length and every index.
constexpr unsigned char kYo = 0xA1;
constexpr unsigned char kYe = 0xE5;
// Two bits in one mask: the test against it succeeds when either of them is set.
constexpr uint16_t kNoHyphenation = 0x0C00;
constexpr uint16_t kWrittenApart = 0x20;
constexpr uint32_t kAllYe = 0x80;

bool HyphenatingLanguage(uint8_t language) {
    switch (language) {
    case 0:
    case LE_LANG_GERMAN:
    case 7:
    case 10:
    case LE_LANG_DUTCH:
    case 13:
    case LE_LANG_17:
        return true;
    default:
        return false;
    }
}

} // namespace

// Answers LE_FOUND once the scan has found the form; the hyphenation work after that does not
// change the answer. The entries stay in the work record's result arrays, where le_yo_variant
// reads them after its call.
int32_t le_verify_exact_form(const char* word, int32_t /*position*/, LeRequest* request) {
    LeSession* session = le_session_of(request);
    const LeDict* dict = session->dict;
    LeWork* work = session->work;
    const auto length = static_cast<int32_t>(strnlen(word, LE_WORD_BUFFER));
    if (length > dict->max_word_len) return LE_NOT_FOUND;
    work->scan_mode = LE_SCAN_EXACT;
    work->result_count = 0;
    work->chosen_flags = 0;
    int16_t count = 0;
    const int16_t first = le_find_block_range(word, 0, length - 1, &count, dict);
    if (le_scan_guarded(word, length, first, count, dict, work) != LE_FOUND) return LE_NOT_FOUND;
    // Cleared again after the scan, so the flags are 0 unless the loop finds an entry with a
    // fitting case class.
    work->chosen_flags = 0;
    for (int i = 0; i < work->result_count; ++i) {
        const uint8_t c = work->result_case_class[i];
        // The first fitting entry wins. Besides an equal case class, an entry of class 4 serves a
        // query of class 0, but not the other way round.
        if (c == work->query_case_class || (c == 4 && work->query_case_class == 0)) {
            work->chosen_flags = work->result_info[i];
            break;
        }
    }
    if (request->use_hyph_dict == 0 || !HyphenatingLanguage(request->language)) return LE_FOUND;
    if (work->chosen_flags & kNoHyphenation) {
        // Entries that must not be broken carry no break points.
        work->found_mask = LeMask{};
        if (LeHyphenator* block = le_hyphenator_of(session)) {
            block->breaks[0] = block->breaks[1] = 0;
            block->spelling_breaks[0] = block->spelling_breaks[1] = 0;
        }
        return LE_FOUND;
    }
    // A German word written apart in the chosen spelling is broken only as one of several
    // entries, or when its query starts with or is written in capitals.
    if (request->language == LE_LANG_GERMAN && (work->chosen_flags & kWrittenApart) &&
        (work->result_count < 2 ||
         (work->query_case_class != LE_CASE_INITIAL && work->query_case_class != LE_CASE_CAPITALS)))
        return LE_FOUND;
    // Looks at the first entry only, which need not be the one whose flags were chosen above.
    const bool capital_first = work->result_count > 0 &&
                               work->result_case_class[0] == LE_CASE_INITIAL &&
                               work->query_case_class == LE_CASE_INITIAL;
    le_hyphenate_found_form(word, length, capital_first, request);
    return LE_FOUND;
}

// Works in place, so a caller that still needs the original passes a copy. *position ends as the
// index of the last replacement and is left untouched when the answer is 0.
int32_t le_yo_to_ye(char* text, int32_t* position) {
    int32_t count = 0;
    for (int32_t i = 0; text[i] && i < LE_MAX_WORD; ++i) {
        if (static_cast<unsigned char>(text[i]) != kYo) continue;
        text[i] = static_cast<char>(kYe);
        *position = i;
        ++count;
    }
    return count;
}

// Looks the word up with every yo turned into ye. The result is the word as it stands, a corrected
// spelling put into the pool, or the failure of the look-up.
int32_t le_yo_variant(const char* word, int32_t length, LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    if (length < 0 || length > LE_MAX_WORD) return LE_NOT_FOUND;
    char copy[LE_WORD_BUFFER];
    std::memcpy(copy, word, static_cast<size_t>(length));
    copy[length] = '\0';
    int32_t last = -1;
    const int32_t replaced = le_yo_to_ye(copy, &last);
    if (replaced == 0) return LE_NOT_FOUND;
    const int32_t found = le_verify_exact_form(copy, 0, request);
    if (found != LE_FOUND) return found;
    if ((request->variant & 0xFFFF) != kAllYe) {
        // The entry keeps the place of its yo as a distance from the word's end.
        const int distance = work->result_count > 0 ? work->result_variant[0] : 0;
        // With length 6 and distance 2 the yo belongs at index 4. A distance of 0, or one larger
        // than the length, gives -1 for no known place.
        const int place = distance > 0 && distance <= length ? length - distance : -1;
        // The word's only yo stands where the entry has it, so nothing needs correcting. With two
        // or more, the spelling differs from the entry, which records a single place.
        if (replaced == 1 && place == last) return LE_FOUND;
        if (place >= 0) copy[place] = static_cast<char>(kYo);
    }
    // The copy now holds ye throughout, or one yo put back at the entry's place, and is offered as
    // the correction.
    le_pool_add_work(copy, length, work, 1);
    request->request_flags |= LE_RQ_FORM_NOT_ALLOWED;
    return LE_ACCEPT_CORRECTED;
}
