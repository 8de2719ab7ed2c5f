#include "text/linguistics/engine/le_word_preparation.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_utilities.h"

#include <cstring>
#include <utility>

namespace {

constexpr unsigned char kMiddleDot = 0xB7;
constexpr unsigned char kDutchIj = 0xFD;
constexpr int kListWord = 67;

const uint32_t* ClassesOf(const LeRequest* request) {
    const LeSession* session = le_session_of(request);
    if (session && session->dict && session->dict->char_classes) return session->dict->char_classes;
    const uint32_t* table = le_char_table(request->language);
    return table ? table : le_char_table(0);
}

char Lower(char c, const uint32_t* classes) {
    return (le_class(classes, c) & LE_CC_UPPER) ? static_cast<char>(c + 32) : c;
}

char Upper(char c, const uint32_t* classes) {
    return (le_class(classes, c) & LE_CC_LOWER) ? static_cast<char>(c - 32) : c;
}

void CopyLimited(char* out, const char* from, int count) {
    if (count < 0) count = 0;
    if (count > LE_MAX_WORD) count = LE_MAX_WORD;
    std::memcpy(out, from, static_cast<size_t>(count));
    out[count] = '\0';
}

bool IsL(char c) {
    return c == 'l' || c == 'L';
}

// Adds a one-character answer to the pool as the single alternative.
void SingleAlternative(LeRequest* request, LeWork* work, char letter) {
    work->alt_capacity = LE_POOL_MAX;
    le_pool_add_work(&letter, 1, work, 1);
    request->alt_count = work->alt_count;
}

} // namespace

uint8_t le_case_mask(const char* text, int first, int last, uint32_t mask[2],
                     const uint32_t* classes) {
    mask[0] = mask[1] = 0;
    int capitals = 0;
    int lower = 0;
    bool first_capital = false;
    bool letter_seen = false;
    for (int i = first; i <= last; ++i) {
        const uint32_t k = le_class(classes, text[i]);
        if (k & LE_CC_UPPER) {
            le_mask_set(mask, i - first);
            ++capitals;
            if (!letter_seen) first_capital = true;
            letter_seen = true;
        } else if (k & LE_CC_LETTER) {
            ++lower;
            letter_seen = true;
        }
    }
    if (first_capital && capitals == 1) return LE_CASE_INITIAL;
    if (lower > 0 && capitals > 0) return LE_CASE_MIXED;
    if (capitals > 0) return LE_CASE_CAPITALS;
    return LE_CASE_LOWER;
}

void le_restore_capitals(char* text, int length, uint8_t case_class, const uint32_t mask[2],
                         uint8_t dict_class, const uint32_t* classes) {
    uint8_t c = case_class;
    if (dict_class != LE_CASE_MIXED && c < dict_class) c = dict_class;
    switch (c) {
    case LE_CASE_LOWER:
        break;
    case LE_CASE_INITIAL:
        for (int i = 0; i < length && text[i]; ++i) {
            if (le_class(classes, text[i]) & LE_CC_LETTER) {
                text[i] = Upper(text[i], classes);
                break;
            }
        }
        break;
    case LE_CASE_CAPITALS:
        for (int i = 0; i < length && text[i]; ++i)
            text[i] = Upper(text[i], classes);
        break;
    default:
        for (int i = 0; i < length && i < 64 && text[i]; ++i)
            if (le_mask_test(mask, i)) text[i] = Upper(text[i], classes);
        break;
    }
}

void le_compare_form(char* out, const LeRequest* request) {
    const LeSession* session = le_session_of(request);
    const LeAffix* affix = session && session->work ? &session->work->affix : nullptr;
    const uint32_t* classes = ClassesOf(request);
    char form[3 * LE_WORD_BUFFER] = {};
    const char* prefix = affix && affix->prefix_text[0] ? affix->prefix_text
                         : request->language == 1       ? request->prefix_part
                                                        : "";
    const char* suffix = affix && affix->suffix_text[0] ? affix->suffix_text
                         : request->language == 1       ? request->suffix_part
                                                        : "";
    // The prefix (at most 9 characters), the word and the suffix (at most 13), each cut.
    size_t used = 0;
    for (const auto& [part, most] :
         {std::pair<const char*, size_t>{prefix, 9}, {request->word, LE_MAX_WORD}, {suffix, 13}}) {
        const size_t n = strnlen(part, most);
        std::memcpy(form + used, part, n);
        used += n;
    }
    form[used] = '\0';
    int n = 0;
    for (; form[n] && n < LE_MAX_WORD; ++n)
        out[n] = Lower(form[n], classes);
    out[n] = '\0';
}

int32_t le_in_word_list(const char* word, const char* list) {
    if (!word[0]) return 0;
    const char* p = list;
    while (*p) {
        while (*p == ' ' || *p == '\r' || *p == '\n')
            ++p;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\r' && *p != '\n')
            ++p;
        const size_t n = static_cast<size_t>(p - start);
        if (n > 0 && n <= kListWord && n == std::strlen(word) && std::memcmp(start, word, n) == 0)
            return 1;
    }
    return 0;
}

void le_check_repeat(LeRequest* request) {
    LeSession* session = le_session_of(request);
    if (!session || !session->previous) return;
    LePreviousWord* previous = session->previous;
    char form[LE_WORD_BUFFER];
    le_compare_form(form, request);
    if (request->analysis_text_a[0] == '\0' && previous->following[0] == '\0') {
        if (std::strncmp(request->previous_word, form, LE_WORD_BUFFER) == 0) {
            request->request_flags |= LE_RQ_REPEATED;
            const LeTable& list = session->text_section;
            if (list.size() > 1 &&
                le_in_word_list(form, reinterpret_cast<const char*>(list.data())))
                request->request_flags &= ~LE_RQ_REPEATED;
            if (request->language == LE_LANG_GERMAN &&
                previous->case_class != session->work->query_case_class)
                request->request_flags &= ~LE_RQ_REPEATED;
        }
    }
    if (request->analysis_text_b[0] != '\0')
        CopyLimited(previous->following, request->analysis_text_b,
                    static_cast<int>(strnlen(request->analysis_text_b, LE_MAX_WORD)));
    else
        previous->following[0] = '\0';
    std::memcpy(request->previous_word, form, LE_WORD_BUFFER);
    std::memcpy(previous->form, form, LE_WORD_BUFFER);
    previous->work_flags = session->work->work_flags;
    previous->case_class = session->work->query_case_class;
}

void le_dots_to_middle(const LeRequest* request, char* text) {
    if (request->variant != 64) return;
    const int n = static_cast<int>(std::strlen(text));
    for (int i = 1; i + 1 < n; ++i)
        if (text[i] == '.' && IsL(text[i - 1]) && IsL(text[i + 1]))
            text[i] = static_cast<char>(kMiddleDot);
}

void le_middle_to_dots(LeRequest* request) {
    LeSession* session = le_session_of(request);
    if (!session || session->work->variant != 64) return;
    LeWork* work = session->work;
    for (int a = 0; a < work->alt_count; ++a) {
        char* s = work->pool + (work->offsets[2 * a] | (work->offsets[2 * a + 1] << 8));
        const int n = static_cast<int>(std::strlen(s));
        for (int i = 1; i + 1 < n; ++i)
            if (static_cast<unsigned char>(s[i]) == kMiddleDot && IsL(s[i - 1]) && IsL(s[i + 1]))
                s[i] = '.';
    }
}

int32_t le_analyse_word(char* text, LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    const LeDict* dict = session->dict;
    const uint32_t* classes = ClassesOf(request);
    const uint8_t language = request->language;
    std::memset(request->word, 0, sizeof request->word);
    std::memset(request->analysis_text_a, 0, sizeof request->analysis_text_a);
    std::memset(request->analysis_text_b, 0, sizeof request->analysis_text_b);
    request->answer_flags = 0;
    request->case_notes = 0;
    work->work_flags = 0;

    int32_t result = LE_NOT_FOUND;
    int16_t first = 0;
    int16_t last = static_cast<int16_t>(request->word_len - 1);
    uint8_t edges = 0;
    bool keep = false;
    if (request->trim_punctuation) {
        request->trailing_hyphen = 0;
        request->leading_hyphen = 0;
        if (le_trim_word(text, &first, &last, &edges, classes) == LE_FAIL) {
            const char letter = text[first];
            if (language == LE_LANG_17 && (letter == 'N' || letter == 'T') &&
                (edges & LE_EDGE_APOSTROPHE_BEFORE)) {
                request->request_flags |= LE_RQ_CASE_CORRECTED;
                request->word[0] = letter;
                request->word[1] = '\0';
                request->word_len = 1;
                SingleAlternative(request, work, Lower(letter, classes));
                return LE_ACCEPT_PREPARED;
            }
            if (language == LE_LANG_ENGLISH && letter == 'i' && !(edges & LE_EDGE_PERIOD_AFTER)) {
                if (first == last) {
                    request->request_flags |= LE_RQ_CASE_CORRECTED;
                    request->word[0] = 'i';
                    request->word[1] = '\0';
                    request->word_len = 1;
                    SingleAlternative(request, work, 'I');
                    return LE_ACCEPT_PREPARED;
                }
                keep = true;
            }
            if (!keep && ((edges & LE_EDGE_PERIOD_AFTER) || edges == 0))
                result = LE_ACCEPT_PREPARED;
        }
    }
    // The trim flags.
    request->add_period = (edges & LE_EDGE_PERIOD_AFTER) ? 1 : 0;
    if (edges & LE_EDGE_CUT) request->request_flags |= LE_RQ_DOUBLED_MARK;
    request->trailing_hyphen = (edges & LE_EDGE_HYPHEN_AFTER) ? 1 : 0;
    request->trailing_apostrophe =
        !request->trailing_hyphen && (edges & LE_EDGE_APOSTROPHE_AFTER) ? 1 : 0;
    request->leading_hyphen = (edges & LE_EDGE_HYPHEN_BEFORE) ? 1 : 0;
    request->leading_apostrophe =
        !request->leading_hyphen && (edges & LE_EDGE_APOSTROPHE_BEFORE) ? 1 : 0;
    if (result != LE_ACCEPT_PREPARED) result = LE_NOT_FOUND;

    // Apostrophes around the word.
    if (request->leading_apostrophe && request->trailing_apostrophe) {
        request->leading_apostrophe = request->trailing_apostrophe = 0;
    } else if (request->leading_apostrophe) {
        if (language != LE_LANG_GERMAN && language != LE_LANG_DUTCH && language != LE_LANG_GREEK &&
            language != LE_LANG_ENGLISH)
            request->leading_apostrophe = 0;
    } else if (request->trailing_apostrophe) {
        if (language == LE_LANG_GREEK || language == LE_LANG_ENGLISH) {
        } else if (language == LE_LANG_SPANISH) {
            request->trailing_apostrophe = 0;
        } else if (language == LE_LANG_FRENCH || language == LE_LANG_GERMAN ||
                   language == LE_LANG_ITALIAN) {
            ++last;
        } else {
            const char end = Lower(text[last], classes);
            if ((end == 's' && dict->section_h_size != 0) || end == 'z' || end == 'x')
                ++last;
            else
                request->trailing_apostrophe = 0;
        }
    }

    // Break points typed by the user.
    const char hyphen = request->hyphen_char;
    if (hyphen != '\0') {
        if (text[first] == hyphen) {
            while (first <= last && text[first] == hyphen)
                ++first;
            if (request->use_hyph_dict) request->request_flags |= LE_RQ_HYPHEN_AT_START;
        }
        while (last >= first && text[last] == hyphen)
            --last;
        int out = first;
        for (int i = first; i <= last; ++i) {
            if (text[i] == hyphen && i > first) {
                le_mask_set(work->user_break_mask.w, out - 1 - first);
                continue;
            }
            text[out++] = text[i];
        }
        const int removed = last + 1 - out;
        std::memmove(text + out, text + last + 1, std::strlen(text + last + 1) + 1);
        last = static_cast<int16_t>(last - removed);
    }
    if (last < first) last = static_cast<int16_t>(first - 1);
    CopyLimited(request->analysis_text_a, text, first);
    CopyLimited(request->analysis_text_b, text + last + 1,
                static_cast<int>(std::strlen(text + last + 1)));
    session->word_begin = first;
    session->word_end = last;

    work->query_case_class = le_case_mask(text, first, last, work->query_case_mask.w, classes);
    int letters = 0;
    bool wildcard = false;
    bool capital_accent = false;
    int n = 0;
    for (int i = first; i <= last && n < LE_MAX_WORD; ++i) {
        const char c = text[i];
        const uint32_t k = le_class(classes, c);
        if (k & LE_CC_LETTER) ++letters;
        if (c == '?' || c == '*') wildcard = true;
        if (c == '\'') work->work_flags |= 0x04;
        if ((k & LE_CC_UPPER) &&
            (k & (LE_CC_ACUTE | LE_CC_GRAVE | LE_CC_CIRCUMFLEX | LE_CC_DIAERESIS)) &&
            (k & LE_CC_VOWEL) &&
            !(language == LE_LANG_SPANISH && (request->variant & 0x40) && (k & LE_CC_DIAERESIS)))
            capital_accent = true;
        if (language == LE_LANG_CATALAN && i > first && i < last && IsL(text[i - 1]) &&
            IsL(text[i + 1]) &&
            ((c == '.' && (request->variant & 0x80)) ||
             (static_cast<unsigned char>(c) == kMiddleDot && (request->variant & 0x40)))) {
            request->request_flags |= LE_RQ_FORM_NOT_ALLOWED;
            return LE_NOT_FOUND;
        }
        request->word[n++] = Lower(c, classes);
    }
    request->word[n] = '\0';
    if (language == LE_LANG_DUTCH) {
        for (int i = 0; i < n; ++i) {
            if (static_cast<unsigned char>(request->word[i]) != kDutchIj || n >= LE_MAX_WORD)
                continue;
            std::memmove(request->word + i + 2, request->word + i + 1, static_cast<size_t>(n - i));
            request->word[i] = 'i';
            request->word[i + 1] = 'j';
            ++n;
            if (work->query_case_class == LE_CASE_INITIAL ||
                work->query_case_class == LE_CASE_MIXED) {
                work->query_case_class = LE_CASE_MIXED;
                work->query_case_mask.w[0] |= 0x40000000u;
            }
        }
    }
    if (capital_accent &&
        ((language == LE_LANG_SPANISH && (request->variant & 0x40)) ||
         (language == LE_LANG_GREEK &&
          (work->query_case_class == LE_CASE_CAPITALS ||
           ((request->variant & 0x40) && (le_class(classes, text[first]) & LE_CC_UPPER)))))) {
        request->request_flags |= LE_RQ_FORM_NOT_ALLOWED;
        return LE_NOT_FOUND;
    }
    request->word_len = static_cast<int16_t>(n);
    le_check_doubled_marks(request, classes);
    uint32_t hyphens[2], slashes[2], dashes[2], ellipses[2];
    le_mark_separators(request->word, 0, n, hyphens, slashes, dashes, ellipses);
    request->hyphen_mask[0] = hyphens[0];
    request->hyphen_mask[1] = hyphens[1];
    request->slash_mask[0] = slashes[0];
    request->slash_mask[1] = slashes[1];
    request->dash_mask[0] = dashes[0];
    request->dash_mask[1] = dashes[1];
    request->ellipsis_mask[0] = ellipses[0];
    request->ellipsis_mask[1] = ellipses[1];
    if (request->command == LE_CMD_PATTERN && wildcard) return LE_PATTERN_WORD;
    if (result == LE_NOT_FOUND && letters < 2 && !keep && !wildcard) {
        uint16_t check = 0;
        uint32_t slot = 0;
        const LeTable& set = session->affix_section;
        if (set.empty() || le_hash_probe(request->word, 0, n - 1, &check, &slot,
                                         static_cast<uint32_t>(set.size()), set.data()) != LE_FOUND)
            result = LE_ACCEPT_PREPARED;
    }
    if (language == LE_LANG_FRENCH && (request->variant & 0x40) && capital_accent) {
        request->request_flags |= LE_RQ_FORM_NOT_ALLOWED;
        return LE_NOT_FOUND;
    }
    return result;
}

int32_t le_prepare_word(char* text, LeRequest* request, bool* decided) {
    *decided = true;
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    le_pool_reset(&work->alt_count, &work->alt_used, work->pool, work->offsets);
    request->alt_count = request->alt_used = 0;
    work->result_count = 0;
    work->result_case_class[0] = work->result_case_class[1] = 0;
    work->result_case_mask[0] = work->result_case_mask[1] = LeMask{};
    work->user_break_mask = LeMask{};
    work->found_mask = LeMask{};
    request->found_mask[0] = request->found_mask[1] = 0;
    request->hyph_form_mask[0] = request->hyph_form_mask[1] = 0;
    session->flag_word = 0;
    const bool dialect_changed =
        session->dialect_of_cache != 0 && session->dialect_of_cache != work->dialect;
    const bool variant_changed =
        session->variant_of_cache != 0 && session->variant_of_cache != work->variant;
    if ((dialect_changed || variant_changed) && request->cache_size != 0)
        for (LeTable& block : session->cache_blocks)
            std::memset(block.data(), 0, block.size());
    session->dialect_of_cache = work->dialect;
    int32_t result = LE_NOT_FOUND;
    if (text[0] != '\0') {
        request->result = LE_NOT_FOUND;
        work->affix = LeAffix{work->affix.affix_size};
        session->variant_of_cache = work->variant;
        result = le_analyse_word(text, request);
        if (work->scan_mode == static_cast<int16_t>(LE_CMD_VERIFY)) {
            if (result == LE_ACCEPT_PREPARED) {
                le_check_repeat(request);
                return (request->request_flags & LE_RQ_CASE_CORRECTED) ? LE_ACCEPT_CORRECTED
                                                                       : LE_ACCEPT_PREPARED;
            }
            if (result == LE_PATTERN_WORD) return LE_NOT_FOUND;
            if (request->leading_hyphen && request->trailing_hyphen && work->affix.affix_size == 0)
                return LE_NOT_FOUND;
        }
        if (result == LE_ACCEPT_CORRECTED && (work->work_flags & 0x01)) return result;
    }
    *decided = false;
    if (result == LE_NOT_FOUND) {
        le_pool_reset(&work->alt_count, &work->alt_used, work->pool, work->offsets);
    }
    std::memset(request->hyph_form, 0, sizeof request->hyph_form);
    const uint32_t command = request->command;
    if (command == LE_CMD_ALT_START || command == LE_CMD_SPLIT || command == LE_CMD_ALT_USER) {
        session->last_start_command = static_cast<uint8_t>(command);
        if (request->language == LE_LANG_SPANISH || request->language == LE_LANG_ITALIAN) {
            std::strncat(request->word, work->affix.suffix_text,
                         static_cast<size_t>(LE_MAX_WORD - request->word_len));
            request->word_len = static_cast<int16_t>(std::strlen(request->word));
            work->affix.suffix_text[0] = '\0';
        }
        if (request->language == LE_LANG_PORTUGUESE && work->affix.replacement_suffix[0] != '\0')
            std::memcpy(work->affix.suffix_text, work->affix.replacement_suffix,
                        sizeof work->affix.suffix_text);
        if (request->leading_hyphen && request->trailing_hyphen && work->affix.affix_size == 0)
            request->request_flags |= LE_RQ_HYPHENS_AROUND;
        std::memcpy(session->lookup_form, request->word, LE_WORD_BUFFER);
        if (request->add_period) {
            const size_t n = strnlen(session->lookup_form, sizeof session->lookup_form - 1);
            if (n + 1 < sizeof session->lookup_form) {
                session->lookup_form[n] = '.';
                session->lookup_form[n + 1] = '\0';
            }
        }
    }
    return result;
}
