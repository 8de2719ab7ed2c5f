// The engine's one entry: the set-up that every request goes through, the routing of the
// command, and the copy of the work record's answer back into the request block.
#include "text/linguistics/engine/le_request.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_hyphenation.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_modules.h"
#include "text/linguistics/engine/le_phrase_check.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_session.h"
#include "text/linguistics/engine/le_suggest_commands.h"
#include "text/linguistics/engine/le_verification.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <cstring>
#include <new>

namespace {

// A request dialect of 16 is held in the work record as 255. Any other dialect is stored as its
// low 16 bits.
constexpr uint32_t kDialectAll = 16;
constexpr uint16_t kDialectOfWork = 255;
constexpr uint32_t kSingleVariety = 0x80;

// v & (v - 1) clears the lowest set bit, so 0x40 leaves 0 and passes, while 0x60 leaves 0x40 and
// fails. Zero needs its own test because it would leave 0 as well.
bool SingleBit(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// French may combine bits, but not both of 0x40 and 0x80, nor both of 0x10 and 0x20: 0x50 passes
// if it shares a bit with lang_variants, 0x30 does not. Every other language needs exactly one
// bit, and lang_variants must have it.
bool VariantAllowed(const LeRequest* request, uint16_t variant) {
    if (request->language == LE_LANG_FRENCH) {
        return (variant & request->lang_variants) != 0 && (variant & 0xC0) != 0xC0 &&
               (variant & 0x30) != 0x30;
    }
    return SingleBit(variant) && (variant & request->lang_variants) != 0;
}

// Step 8 of the set-up: the work record's answer goes back into the block.
void CopyBack(LeRequest* request, LeSession* session) {
    const LeWork* work = session->work;
    // scan_mode started as the low 16 bits of the command and may have been changed since, so the
    // caller must set command again before the next request. The value is sign-extended on the way
    // back.
    request->command = static_cast<uint32_t>(static_cast<int32_t>(work->scan_mode));
    request->found_mask[0] = work->found_mask.w[0];
    request->found_mask[1] = work->found_mask.w[1];
    request->alt_count = work->alt_count;
    request->alt_used = work->alt_used;
    // With no affix table the two part texts in the request keep what the earlier steps put there.
    if (work->affix.affix_size != 0) {
        std::memcpy(request->prefix_part, work->affix.prefix_text, sizeof request->prefix_part);
        std::memcpy(request->suffix_part, work->affix.suffix_text, sizeof request->suffix_part);
    }
}

// Tries three sources in turn: a language module, the Morfo session, then the session's own
// hyphenator. le_prepare_word is called for what it leaves in the request and the work record; its
// decided flag is not looked at here.
int32_t Hyphenate(char* text, LeRequest* request, LeSession* session) {
    if (request->use_hyph_dict == 0) return LE_NOT_FOUND;
    // Cleared before the module call, so that a non-empty first byte afterwards means a form was
    // written.
    std::memset(request->hyph_form, 0, sizeof request->hyph_form);
    bool decided = false;
    le_prepare_word(text, request, &decided);
    // The personal dictionaries give no break points yet.
    LeWork* work = session->work;
    const uint32_t* classes = session->dict && session->dict->char_classes
                                  ? session->dict->char_classes
                                  : le_char_table(request->language);
    if (!classes) classes = le_char_table(0);
    if (le_module_language(request->language)) {
        request->command = LE_CMD_HYPHENATE;
        const int32_t answer = le_call_ichu(request, request->word);
        le_restore_capitals(request->word, LE_MAX_WORD, work->query_case_class,
                            work->query_case_mask.w, LE_CASE_LOWER, classes);
        if (request->hyph_form[0] != '\0')
            le_restore_capitals(request->hyph_form, LE_MAX_WORD, work->query_case_class,
                                work->query_case_mask.w, LE_CASE_LOWER, classes);
        // Any module answer other than LE_FAIL counts as found.
        return answer == LE_FAIL ? LE_FAIL : LE_FOUND;
    }
    if (request->language == LE_LANG_MORFO && session->morfo) {
        le_call_morfo(session->morfo, request, work, request->word);
        // The bits are added to found_mask, which CopyBack hands to the caller. The return value
        // is LE_NOT_FOUND even when bits are set, so the mask has to be read for the break points.
        work->found_mask.w[0] |= request->hyphen_mask[0];
        work->found_mask.w[1] |= request->hyphen_mask[1];
        return LE_NOT_FOUND;
    }
    LeHyphenator* block = le_hyphenator_of(session);
    // The Morfo language gets this far only when the session has no morfo object. Clearing
    // use_hyph_dict makes later hyphenation requests return at the first test, unless
    // LE_ST_HYPH_IN_USE is set.
    if (request->language == LE_LANG_MORFO || !block) {
        if (!(request->state & LE_ST_HYPH_IN_USE)) request->use_hyph_dict = 0;
        return LE_NOT_FOUND;
    }
    // Capitals go back before the call, so le_hyphenate sees the word in its restored case.
    le_restore_capitals(request->word, LE_MAX_WORD, work->query_case_class, work->query_case_mask.w,
                        LE_CASE_LOWER, classes);
    block->command = LE_HY_HYPHENATE;
    if (le_hyphenate(request->word, block) == LE_FAIL) return LE_FAIL;
    work->found_mask.w[0] = block->breaks[0];
    work->found_mask.w[1] = block->breaks[1];
    // When the hyphenator reports a changed spelling, that form travels beside the word with its
    // own break mask. Bit 0x40 of chosen_flags picks between answer flags 0x02 and 0x04.
    if (block->changed) {
        request->answer_flags |= (work->chosen_flags & 0x40) ? 0x02 : 0x04;
        request->answer_flags |= LE_AF_HYPH_FORM;
        std::memcpy(request->hyph_form, block->spelling, sizeof request->hyph_form);
        // Ends the text whatever the hyphenator left in the last byte.
        request->hyph_form[LE_MAX_WORD] = '\0';
        request->hyph_form_mask[0] = block->spelling_breaks[0];
        request->hyph_form_mask[1] = block->spelling_breaks[1];
        le_restore_capitals(request->hyph_form, LE_MAX_WORD, work->query_case_class,
                            work->query_case_mask.w, LE_CASE_LOWER, classes);
    }
    return LE_FOUND;
}

bool SplitLanguage(uint8_t language) {
    switch (language) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 8:
    case 9:
    case 12:
    case 15:
    case 16:
        return true;
    default:
        return false;
    }
}

const uint32_t* ClassesOf(const LeRequest* request, const LeSession* session) {
    if (session->dict && session->dict->char_classes) return session->dict->char_classes;
    const uint32_t* table = le_char_table(request->language);
    return table ? table : le_char_table(0);
}

// The length test needs at least six characters unless the form starts with a digit: a five-letter
// form is skipped, but "2days" goes on to the split. The result is LE_ALT_DONE either way, so the
// caller learns of a split from the alternatives.
int32_t SplitRunTogether(char* text, LeRequest* request, LeSession* session) {
    bool decided = false;
    le_prepare_word(text, request, &decided);
    LeWork* work = session->work;
    work->alt_capacity = LE_POOL_MAX;
    const char* form = session->lookup_form;
    const bool digit = (le_class(ClassesOf(request, session), form[0]) & LE_CC_DIGIT) != 0;
    if ((strnlen(form, LE_WORD_BUFFER) > 5 || digit) && SplitLanguage(request->language))
        le_split_run_together(form, work, request);
    return LE_ALT_DONE;
}

int32_t PhraseAlternatives(char* text, LeRequest* request, LeSession* session) {
    LeWork* work = session->work;
    const bool middle_dot = request->language == LE_LANG_CATALAN && work->variant == 64;
    // Done before le_prepare_word so that the preparation sees the converted text. The same flag
    // guards the reverse step at the end, which keeps the two paired.
    if (middle_dot) le_dots_to_middle(request, text);
    bool decided = false;
    le_prepare_word(text, request, &decided);
    work->alt_capacity = LE_POOL_MAX;
    const bool separated = request->hyphen_mask[0] || request->hyphen_mask[1] ||
                           request->slash_mask[0] || request->slash_mask[1];
    // The phrase check needs a hyphen or slash bit and an empty suffix part. Both are read after
    // le_prepare_word has run.
    if (separated && request->suffix_part[0] == '\0') {
        // le_check_phrase gets its own copy of the word, apart from the request that it also
        // receives.
        char phrase[LE_WORD_BUFFER] = {};
        std::memcpy(phrase, request->word, LE_MAX_WORD);
        le_check_phrase(phrase, request);
    }
    if (middle_dot) le_middle_to_dots(request);
    return LE_ALT_DONE;
}

// text is Dispatch's writable, zero-terminated buffer, not the caller's string. It may be empty
// when only request->word is filled.
int32_t Carry(uint32_t command, char* text, LeRequest* request, LeSession* session) {
    bool decided = false;
    switch (command) {
    case LE_CMD_VERIFY: {
        if (text[0] == '\0') return LE_FAIL;
        const int32_t prepared = le_prepare_word(text, request, &decided);
        // A decided preparation is the final answer: both the verification and the repeat check
        // are skipped.
        if (decided) return prepared;
        const int32_t answer = le_verify_word(text, request);
        le_check_repeat(request);
        return answer;
    }
    case LE_CMD_HYPHENATE:
        return Hyphenate(text, request, session);
    case LE_CMD_PATTERN:
    case LE_CMD_ANAGRAM:
        return le_word_search(command, text, request, session);
    case LE_CMD_ALT_START:
    case LE_CMD_ALT_NEXT:
        return le_alternatives(command, text, request, session);
    case LE_CMD_USER_PATTERN:
    case LE_CMD_USER_ANAGRAM:
        return le_user_word_search(command, text, request, session);
    case LE_CMD_SPLIT:
        return SplitRunTogether(text, request, session);
    case LE_CMD_ALT_PHRASE:
        return PhraseAlternatives(text, request, session);
    case LE_CMD_ALT_USER:
        // The personal dictionaries give no alternatives yet.
        le_prepare_word(text, request, &decided);
        // CopyBack turns this into a request command of 0.
        session->work->scan_mode = 0;
        return LE_ALT_DONE;
    default:
        return LE_FAIL;
    }
}

// Open and close are settled first, and those paths, like the not-open errors, return without
// CopyBack, so command stays as the caller set it. Every other command ends in CopyBack, even when
// it is refused.
int32_t Dispatch(const char* text, LeRequest* request) {
    request->request_flags = 0;
    request->analysis_word = 0;
    request->check_flags = 0;
    const uint32_t command = request->command;
    // Must precede the LE_ST_OPEN test, since a request being opened has no session yet.
    if (command == LE_CMD_OPEN) {
        request->state = 0;
        int32_t result = le_open_dictionary(request);
        if (result != LE_DONE) {
            // A failed open still goes through le_close_session, and any result but LE_DONE is
            // reported as LE_FAIL.
            le_close_session(request);
            result = LE_FAIL;
        }
        request->result = result;
        return result;
    }
    if (!(request->state & LE_ST_OPEN)) {
        request->request_flags = LE_RQ_NOT_OPEN;
        request->result = LE_FAIL;
        return LE_FAIL;
    }
    LeSession* session = le_session_of(request);
    if (!session) {
        request->request_flags = LE_RQ_NOT_OPEN;
        request->result = LE_FAIL;
        return LE_FAIL;
    }
    if (command == LE_CMD_CLOSE) {
        le_close_session(request);
        request->result = LE_DONE;
        return LE_DONE;
    }
    LeWork* work = session->work;
    work->scan_mode = static_cast<int16_t>(command & 0xFFFF);
    // The work record is pointed at this request's pool and offsets on each call; CopyBack does
    // not copy them.
    work->pool = request->alt_pool;
    work->offsets = request->alt_offsets;
    work->dialect =
        request->dialect == kDialectAll ? kDialectOfWork : static_cast<uint16_t>(request->dialect);
    work->variant = static_cast<uint16_t>(request->variant & 0xFFFF);
    int32_t result = LE_FAIL;
    const uint16_t variant = work->variant;
    const auto text_len = static_cast<int32_t>(strnlen(text, LE_WORD_BUFFER));
    // Variant 0 and the variant already held in the cache skip the check against lang_variants.
    if (variant != 0 && variant != session->variant_of_cache && !VariantAllowed(request, variant)) {
        request->check_flags |= LE_CK_VARIANT_REFUSED;
    } else if (request->dict_dialects != kSingleVariety &&
               (request->dict_dialects & request->dialect & 0xFFF0) == 0) {
        // The request and the dictionary must share a bit from 0x10 upwards: dialect 0x20 fits
        // dict_dialects 0x30, while 0x0F never fits.
        request->check_flags |= LE_CK_DIALECT_NOT_OFFERED;
    } else {
        if (request->dict_dialects == kSingleVariety) {
            // A dictionary with just this variety overrides whatever dialect was asked for.
            request->dialect = kSingleVariety;
            work->dialect = kSingleVariety;
        } else if (request->dialect & 0x01) {
            request->check_flags |= LE_CK_DIALECT_LOW_BIT;
        }
        const int32_t length =
            text_len > 0 ? text_len : static_cast<int32_t>(strnlen(request->word, LE_WORD_BUFFER));
        // An empty text is measured by request->word instead. A longer word leaves the result at
        // LE_FAIL with no check flag. The buffer is zero-filled and larger than the strnlen limit,
        // so the copied text stays terminated.
        if (length <= LE_MAX_WORD) {
            request->word_len = static_cast<int16_t>(length);
            char buffer[LE_WORD_BUFFER + 2] = {};
            std::memcpy(buffer, text, static_cast<size_t>(text_len));
            result = Carry(command, buffer, request, session);
        }
    }
    request->result = result;
    CopyBack(request, session);
    return result;
}

} // namespace

// A null text is treated as empty. Running out of memory at any depth becomes LE_FAIL with
// LE_ST_NO_MEMORY set, and CopyBack is skipped; other exceptions pass through.
int32_t le_dispatch(const char* text, LeRequest* request) {
    try {
        return Dispatch(text ? text : "", request);
    } catch (const std::bad_alloc&) {
        request->state |= LE_ST_NO_MEMORY;
        request->result = LE_FAIL;
        return LE_FAIL;
    }
}
