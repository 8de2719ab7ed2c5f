/*
 * Judges a text of several words part by part and turns the outcome into alternatives for the
 * whole phrase. le_check_phrase runs a TPhraseCheck, which cuts the text at spaces, hyphens and
 * slashes and verifies the parts in order. It then offers the rejoined phrase or, with exactly one
 * wrong part, the phrase rebuilt around the suggestions for that part. le_split_run_together feeds
 * the same check with one word cut in two at successive positions. Case data, pool counts, scan
 * mode and command are shared through the work record and the request, so they are saved and
 * restored around these steps.
 */
#include "text/linguistics/engine/le_phrase_check.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_modules.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_suggest.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_verification.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <cstring>

namespace {

// Room for 63 characters and the closing zero; Cut drops what a longer part has beyond that.
constexpr int kPartText = 64;
constexpr uint16_t kStopBit = 0x40;
constexpr uint8_t kEnglishVariantStop = 0x20;
constexpr uint16_t kVariantCapitalAccent = 0x40;
// The inserted space moves later capitals up one position, so the last letter of a 63-character
// form goes from position 62 to 63.
constexpr int32_t kRunTogetherLongest = 63;

struct TPhrasePart {
    char text[kPartText] = {};
    uint8_t case_class = 0;
    // Positions count from the first character of the part, not of the phrase.
    LeMask mask;
    int16_t start = 0;
    int16_t end = 0;
    // Kept as a string so that Append can take it; the last part holds a zero byte here, which
    // appends nothing.
    char separator[2] = {};
};

// The pool as the phrase check found it, put back when the check gives nothing of its own.
struct TSavedPool {
    // Text and offsets are copied from the request, while the two counts below come from the work
    // record.
    char pool[LE_POOL_SIZE] = {};
    uint8_t offsets[2 * LE_POOL_MAX] = {};
    int16_t used = 0;
    int16_t count = 0;
};

// Prefers the dictionary's own table, then the language's, then that of language 0. The dictionary
// may be null here, because le_split_run_together tests only the session.
const uint32_t* ClassesOf(const LeRequest* request, const LeSession* session) {
    if (session->dict && session->dict->char_classes) return session->dict->char_classes;
    const uint32_t* table = le_char_table(request->language);
    return table ? table : le_char_table(0);
}

// The two cases of a letter lie 32 apart in this character set; a character not classed as a
// capital comes back unchanged.
char Lower(char c, const uint32_t* classes) {
    return (le_class(classes, c) & LE_CC_UPPER) ? static_cast<char>(c + 32) : c;
}

char Upper(char c, const uint32_t* classes) {
    return (le_class(classes, c) & LE_CC_LOWER) ? static_cast<char>(c - 32) : c;
}

void EmptyPool(LeWork* work) {
    le_pool_reset(&work->alt_count, &work->alt_used, work->pool, work->offsets);
}

// Puts the saved pool back when it held anything and gives its counts to the work record and the
// request; a split asks again, so its command stays.
void le_restore_pool(const TSavedPool& saved, LeRequest* request, LeWork* work) {
    // With nothing saved the pool stays as it is, and the work record's present counts still go to
    // the request below.
    if (saved.count > 0) {
        std::memcpy(request->alt_pool, saved.pool, sizeof request->alt_pool);
        std::memcpy(request->alt_offsets, saved.offsets, sizeof request->alt_offsets);
        work->alt_count = saved.count;
        work->alt_used = saved.used;
    }
    request->alt_count = work->alt_count;
    request->alt_used = work->alt_used;
    if (request->command == LE_CMD_SPLIT) work->scan_mode = static_cast<int16_t>(LE_CMD_SPLIT);
}

// For these languages CheckPart switches the command to verification and leaves out the capitals
// check, and OneWrongPart asks le_call_ichu once instead of repeating le_suggest.
bool ModuleLanguage(uint8_t language) {
    return language == 0 || language == 4 || language == 18;
}

// The bits of positions first..first+count-1 of `mask`, moved to start at position 0.
LeMask ShareOf(const LeMask& mask, int first, int count) {
    // For a part of 4 characters that begins at position 4, bits 4 to 7 of the phrase become bits
    // 0 to 3 of the part.
    LeMask share;
    for (int i = 0; i < count; ++i)
        if (le_mask_test(mask.w, first + i)) le_mask_set(share.w, i);
    return share;
}

bool HasCapitalAccent(const char* text, const uint32_t* classes) {
    for (const char* p = text; *p; ++p) {
        const uint32_t k = le_class(classes, *p);
        if ((k & LE_CC_UPPER) &&
            (k & (LE_CC_ACUTE | LE_CC_GRAVE | LE_CC_CIRCUMFLEX | LE_CC_DIAERESIS)))
            return true;
    }
    return false;
}

// The first string of the pool, copied into a part's text.
void TakeFirstAlternative(const LeWork* work, char* text) {
    // An empty pool leaves the text as it was, so callers can use this after a check that may or
    // may not have added a string.
    if (work->alt_count <= 0) return;
    // Offsets are stored as two bytes, low byte first: 5 and 1 give 5 + 256 = 261.
    const int offset = work->offsets[0] | (work->offsets[1] << 8);
    if (offset >= LE_POOL_SIZE) return;
    const size_t n = strnlen(work->pool + offset, static_cast<size_t>(LE_POOL_SIZE - offset));
    const size_t take = n < kPartText - 1 ? n : kPartText - 1;
    std::memcpy(text, work->pool + offset, take);
    text[take] = '\0';
}

// Appends `piece` to `out` (a text of at most LE_MAX_WORD characters); false when it overflows.
bool Append(char* out, size_t* length, const char* piece) {
    const size_t n = std::strlen(piece);
    // The test comes before the copy, so a refused piece leaves both the text and its length
    // unchanged.
    if (*length + n > LE_MAX_WORD) return false;
    std::memcpy(out + *length, piece, n);
    *length += n;
    out[*length] = '\0';
    return true;
}

class TPhraseCheck {
public:
    // The initialisers build on one another in the order of the member declarations: request_,
    // session_, then work_, dict_ and classes_. Reordering the members would read session_ before
    // it is set.
    TPhraseCheck(const char* text, LeRequest* request)
        : text_(text), request_(request), session_(le_session_of(request)), work_(session_->work),
          dict_(session_->dict), classes_(ClassesOf(request, session_)) {}

    int32_t Run();

private:
    // Ends the check with `answer`, the pool as it was found.
    int32_t Stop(int32_t answer) {
        le_restore_pool(saved_, request_, work_);
        return answer;
    }
    bool Cut();
    // 1 right, 0 wrong, -1 capitals wrong, or the answer that ends the check (11).
    int32_t CheckPart(TPhrasePart& part, bool* ended);
    int32_t OneWrongPart();
    void AllRight();

    const char* text_;
    LeRequest* request_;
    LeSession* session_;
    LeWork* work_;
    const LeDict* dict_;
    const uint32_t* classes_;
    TSavedPool saved_;
    // The capitals of the whole text including its prefix, kept because CheckPart overwrites the
    // work record's mask with that of each part; OneWrongPart needs it for the prefix.
    LeMask saved_mask_;
    TPhrasePart parts_[LE_PHRASE_MAX_PARTS + 1];
    int count_ = 0;
    bool too_many_ = false;
    int wrong_ = 0;
    int wrong_index_ = 0;
};

// Fills parts_ from the text and restores each part's capitals from the case mask. Returns false
// for two empty parts in a row, or for a single empty one when splitting. Too many parts returns
// true with too_many_ set, so Run must test both. "new york" gives "new" with a space as separator
// and "york" with a zero byte.
bool TPhraseCheck::Cut() {
    const bool split = request_->command == LE_CMD_SPLIT;
    // The case mask counts from the start of the prefix, so with a prefix of 2 characters a part
    // starting at 4 takes its bits from 6 on.
    const int shift =
        static_cast<int>(strnlen(request_->prefix_part, sizeof request_->prefix_part));
    const size_t length = strnlen(text_, LE_WORD_BUFFER + 1);
    TPhrasePart current;
    int n = 0;
    bool previous_empty = false;
    // The loop runs one step past the last character, so that the closing zero ends the last part
    // like a separator.
    for (size_t i = 0; i <= length; ++i) {
        const char c = i < length ? text_[i] : '\0';
        // This skip comes before the separator test, so the request's hyphen character neither
        // ends a part nor enters its text.
        if (c == request_->hyphen_char && c != '\0') continue;
        const bool ends = c == ' ' || c == '-' || c == '/' || c == '\0';
        if (!ends) {
            if (n < kPartText - 1) current.text[n++] = c;
            continue;
        }
        const bool empty = n == 0;
        if ((empty && previous_empty) || (empty && split)) return false;
        previous_empty = empty;
        if (count_ >= LE_PHRASE_MAX_PARTS) {
            too_many_ = true;
            return true;
        }
        current.text[n] = '\0';
        current.separator[0] = c;
        current.end = static_cast<int16_t>(i);
        current.start = static_cast<int16_t>(i - static_cast<size_t>(n));
        current.mask = ShareOf(work_->query_case_mask, shift + current.start, n);
        for (int k = 0; k < n; ++k)
            if (le_mask_test(current.mask.w, k)) current.text[k] = Upper(current.text[k], classes_);
        // Only the case class is wanted; the mask that le_case_mask writes is thrown away, since
        // the part already has its own.
        uint32_t scratch[2] = {};
        current.case_class = n > 0 ? le_case_mask(current.text, 0, n - 1, scratch, classes_) : 0;
        parts_[count_++] = current;
        current = TPhrasePart{};
        n = 0;
        if (c == '\0') break;
    }
    return true;
}

// Leaves the request's command and the work record's case data changed; Run puts the command back
// after each call. When ended is set, the return value is the answer of the whole check.
int32_t TPhraseCheck::CheckPart(TPhrasePart& part, bool* ended) {
    *ended = false;
    const uint8_t language = request_->language;
    // Numbers and initials are accepted before any look-up, so they leave the verification results
    // of the previous part in place.
    if (le_is_number(language, part.text, classes_)) return 1;
    if (language != LE_LANG_CATALAN && language != LE_LANG_FRENCH && language != LE_LANG_ITALIAN &&
        le_is_initial(part.text, classes_))
        return 1;
    if (ModuleLanguage(language)) request_->command = LE_CMD_VERIFY;
    // Verification gets a lower-case form, so the capitals have to reach it through these two
    // fields.
    work_->query_case_class = part.case_class;
    work_->query_case_mask = part.mask;
    char form[LE_WORD_BUFFER] = {};
    const auto length = static_cast<int32_t>(std::strlen(part.text));
    for (int i = 0; i < length; ++i)
        form[i] = Lower(part.text[i], classes_);
    const int32_t verified = le_verify_form(form, length, request_);
    // The second test looks at the high byte of chosen_flags: 0x40 there is bit 0x4000 of the
    // whole value.
    if ((work_->result_info[0] & kStopBit) || ((work_->chosen_flags >> 8) & kStopBit)) {
        *ended = true;
        return LE_NOT_FOUND;
    }
    bool right =
        verified == LE_FOUND || verified == LE_ACCEPT_CORRECTED || verified == LE_ACCEPT_REMARK;
    // Under this variant bit a capital carrying an accent makes the part wrong, even though its
    // form was found.
    if ((language == LE_LANG_FRENCH || language == LE_LANG_SPANISH) &&
        (request_->variant & kVariantCapitalAccent) && HasCapitalAccent(part.text, classes_))
        right = false;
    if (!right) return 0;
    request_->result = LE_NOT_FOUND;
    request_->previous_word[0] = 'E';
    // An outside module's answer takes the part's capitals into account already.
    if (ModuleLanguage(language)) return 1;
    // Splitting is stricter: ended is set first, so each return in this block refuses the whole
    // split, and it is cleared only once the part has passed.
    if (request_->command == LE_CMD_SPLIT) {
        *ended = true;
        if (language == LE_LANG_ENGLISH && (work_->result_variant[0] & kEnglishVariantStop))
            return LE_NOT_FOUND;
        if (part.case_class == LE_CASE_LOWER && work_->result_case_class[0] >= 1 &&
            work_->result_case_class[0] <= 3)
            return LE_NOT_FOUND;
        work_->scan_mode = static_cast<int16_t>(LE_CMD_SPLIT);
        for (int i = 0; i < length; ++i)
            part.text[i] = Lower(part.text[i], classes_);
        // The corrected spelling is taken out of the pool and the pool emptied, so that
        // le_accept_candidate starts without it.
        if (le_check_case(part.text, request_) == LE_ACCEPT_CORRECTED) {
            TakeFirstAlternative(work_, part.text);
            EmptyPool(work_);
        }
        const int32_t gate = le_accept_candidate(dict_, work_, part.text,
                                                 static_cast<int32_t>(std::strlen(part.text)),
                                                 part.case_class, part.mask.w);
        if (gate != LE_FOUND) return LE_NOT_FOUND;
        TakeFirstAlternative(work_, part.text);
        EmptyPool(work_);
        *ended = false;
        return 1;
    }
    const int32_t capitals = le_check_case(part.text, request_);
    if (capitals == LE_ACCEPT_CORRECTED) {
        // A capitals error that can be corrected counts as right: the part takes the corrected
        // text, which AllRight or OneWrongPart then joins into the phrase.
        TakeFirstAlternative(work_, part.text);
        EmptyPool(work_);
        request_->request_flags = 0;
    } else if (capitals == LE_NOT_FOUND) {
        return -1;
    }
    return 1;
}

// Collects suggestions for the part at wrong_index_, then replaces them in the pool by whole
// phrases. For "new yrok city" the head is "new ", and the suggestion "york" becomes "new york
// city".
int32_t TPhraseCheck::OneWrongPart() {
    const uint8_t language = request_->language;
    const bool module = ModuleLanguage(language);
    TPhrasePart& wrong = parts_[wrong_index_];
    work_->scan_mode = static_cast<int16_t>(LE_CMD_ALT_START);
    // Both passes go back to the start, so the suggestions begin afresh for this part and do not
    // continue an earlier word's.
    work_->suggest.current_pass = LE_PASS_NOT_STARTED;
    work_->suggest.last_pass = LE_PASS_NOT_STARTED;
    if (module) request_->command = LE_CMD_ALT_START;
    EmptyPool(work_);
    work_->affix.prefix_text[0] = '\0';
    work_->affix.suffix_text[0] = '\0';
    work_->query_case_class = wrong.case_class;
    work_->query_case_mask = wrong.mask;
    char form[LE_WORD_BUFFER] = {};
    const auto length = static_cast<int32_t>(std::strlen(wrong.text));
    for (int i = 0; i < length; ++i)
        form[i] = Lower(wrong.text[i], classes_);
    le_suggest_attach(session_);
    const int32_t mode = request_->alt_mode_a ? LE_SUGGEST_ALL : LE_SUGGEST_NORMAL;
    // Each run adds what one more pass finds; a module or a pass that finds nothing ends it.
    for (int runs = 0; runs < 256 && work_->alt_count < LE_POOL_MAX; ++runs) {
        const int32_t more =
            module ? le_call_ichu(request_, form) : le_suggest(form, mode, dict_, work_);
        if (!more || more == LE_FAIL || module) break;
        work_->scan_mode = static_cast<int16_t>(LE_CMD_ALT_NEXT);
        if (module) request_->command = LE_CMD_ALT_NEXT;
    }
    // Decided on the suggestions for the part, before phrases that are too long are left out
    // below.
    const int32_t outcome = work_->alt_count >= LE_POOL_MAX ? LE_ALT_FULL : LE_ALT_DONE;
    // The alternatives of the wrong part, each put back into the phrase in its place.
    char head[LE_WORD_BUFFER] = {};
    size_t head_length = 0;
    // One byte longer than the request's field, so the copy ends in a zero even when the prefix
    // fills the field.
    char prefix[sizeof request_->prefix_part + 1] = {};
    std::memcpy(prefix, request_->prefix_part, sizeof request_->prefix_part);
    for (int i = 0; prefix[i]; ++i)
        if (le_mask_test(saved_mask_.w, i)) prefix[i] = Upper(prefix[i], classes_);
    std::memcpy(request_->prefix_part, prefix, sizeof request_->prefix_part);
    bool fits = Append(head, &head_length, prefix);
    for (int i = 0; i < wrong_index_ && fits; ++i)
        fits = Append(head, &head_length, parts_[i].text) &&
               Append(head, &head_length, parts_[i].separator);
    // The phrases go into a pool of their own, because the loop is still reading the suggestions
    // from the work record's pool.
    char pool[LE_POOL_SIZE] = {};
    uint8_t offsets[2 * LE_POOL_MAX] = {};
    int16_t count = 0;
    int16_t used = 0;
    le_pool_reset(&count, &used, pool, offsets);
    for (int a = 0; a < work_->alt_count && fits; ++a) {
        const int offset = work_->offsets[2 * a] | (work_->offsets[2 * a + 1] << 8);
        if (offset >= LE_POOL_SIZE) break;
        char alternative[LE_WORD_BUFFER] = {};
        std::strncpy(alternative, work_->pool + offset, LE_MAX_WORD);
        char line[LE_WORD_BUFFER] = {};
        size_t n = 0;
        bool ok = Append(line, &n, head) && Append(line, &n, alternative) &&
                  Append(line, &n, wrong.separator);
        for (int i = wrong_index_ + 1; i < count_ && ok; ++i) {
            ok = Append(line, &n, parts_[i].text);
            if (ok && i + 1 < count_) ok = Append(line, &n, parts_[i].separator);
        }
        // The first phrase that is too long or is refused by the pool ends the loop; those already
        // added are kept.
        if (!ok || le_pool_add(line, static_cast<int32_t>(n), &count, &used, LE_POOL_MAX,
                               LE_POOL_SIZE, pool, offsets) == LE_FAIL)
            break;
    }
    std::memcpy(request_->alt_pool, pool, sizeof pool);
    std::memcpy(request_->alt_offsets, offsets, sizeof offsets);
    work_->alt_count = count;
    work_->alt_used = used;
    request_->alt_count = count;
    request_->alt_used = used;
    work_->scan_mode = static_cast<int16_t>(LE_CMD_ALT_PHRASE);
    if (module) request_->command = LE_CMD_ALT_PHRASE;
    return outcome;
}

// Offers the phrase joined from its parts, with any capitals corrected by CheckPart, after the
// alternatives that were there before.
void TPhraseCheck::AllRight() {
    char joined[LE_WORD_BUFFER] = {};
    size_t n = 0;
    for (int i = 0; i < count_; ++i)
        if (!Append(joined, &n, parts_[i].text) || !Append(joined, &n, parts_[i].separator)) break;
    EmptyPool(work_);
    // The earlier alternatives go back first, so that the joined phrase is added to them and does
    // not replace them.
    if (saved_.count > 0) {
        std::memcpy(request_->alt_pool, saved_.pool, sizeof saved_.pool);
        std::memcpy(request_->alt_offsets, saved_.offsets, sizeof saved_.offsets);
        work_->alt_count = saved_.count;
        work_->alt_used = saved_.used;
    }
    le_pool_add_work(joined, static_cast<int32_t>(n), work_, 1);
    request_->alt_count = work_->alt_count;
    request_->alt_used = work_->alt_used;
    work_->scan_mode = static_cast<int16_t>(LE_CMD_ALT_PHRASE);
    if (ModuleLanguage(request_->language)) request_->command = LE_CMD_ALT_PHRASE;
}

// LE_ALT_DONE alone does not mean that something was added: too many parts or a second wrong part
// give it too, with the pool as found.
int32_t TPhraseCheck::Run() {
    saved_mask_ = work_->query_case_mask;
    std::memcpy(saved_.pool, request_->alt_pool, sizeof saved_.pool);
    std::memcpy(saved_.offsets, request_->alt_offsets, sizeof saved_.offsets);
    saved_.used = work_->alt_used;
    saved_.count = work_->alt_count;
    EmptyPool(work_);
    if (!Cut()) return Stop(LE_NOT_FOUND);
    if (too_many_) return Stop(LE_ALT_DONE);
    const uint32_t command = request_->command;
    bool wrong_remembered = false;
    for (int i = 0; i < count_; ++i) {
        bool ended = false;
        const int32_t verdict = CheckPart(parts_[i], &ended);
        // CheckPart may have switched the command to verification; the next part and the tests
        // below need the caller's.
        request_->command = command;
        if (ended) return Stop(verdict);
        if (verdict == 1) continue;
        // A split needs both halves right, so it never reaches the suggestions of OneWrongPart.
        if (command == LE_CMD_SPLIT) return Stop(LE_NOT_FOUND);
        if (++wrong_ > 1) return Stop(LE_ALT_DONE);
        // A part wrong only in its capitals is the part whose alternatives are asked for too.
        if (!wrong_remembered) {
            wrong_index_ = i;
            wrong_remembered = true;
        }
    }
    int32_t answer = LE_ALT_DONE;
    if (wrong_ == 1) {
        answer = OneWrongPart();
        request_->command = command;
    } else {
        AllRight();
        request_->command = command;
    }
    if (command == LE_CMD_SPLIT) work_->scan_mode = static_cast<int16_t>(LE_CMD_SPLIT);
    return answer;
}

} // namespace

// Accepts digits only, with one closing period in the languages listed. There "12." counts as a
// number, while a lone "." keeps its period and fails, as does an empty text.
int32_t le_is_number(uint8_t language, const char* text, const uint32_t* classes) {
    size_t n = strnlen(text, LE_WORD_BUFFER);
    const bool period_allowed = language == LE_LANG_GERMAN || language == 7 || language == 10 ||
                                language == 13 || language == LE_LANG_17 || language == 0;
    if (period_allowed && n > 1 && text[n - 1] == '.') --n;
    if (n == 0) return 0;
    for (size_t i = 0; i < n; ++i)
        if (!(le_class(classes, text[i]) & LE_CC_DIGIT)) return 0;
    return 1;
}

// Accepts "J" and "J." but not "Jo". The comparisons stop at the closing zero, so a one-letter
// text is not read past its end.
int32_t le_is_initial(const char* text, const uint32_t* classes) {
    if (!(le_class(classes, text[0]) & LE_CC_UPPER)) return 0;
    return text[1] == '\0' || (text[1] == '.' && text[2] == '\0') ? 1 : 0;
}

int32_t le_check_phrase(const char* text, LeRequest* request) {
    LeSession* session = le_session_of(request);
    // Must come before the check is built, since its constructor reads through the session without
    // testing it.
    if (!session || !session->work || !session->dict) return LE_NOT_FOUND;
    TPhraseCheck check(text, request);
    return check.Run();
}

// Tries each allowed cut of the form as a phrase of two words. The return value is that of the
// last cut; alternatives from earlier cuts stay in the pool.
int32_t le_split_run_together(const char* form, LeWork* work, LeRequest* request) {
    const auto length = static_cast<int>(strnlen(form, LE_WORD_BUFFER));
    if (length < 3 || length > kRunTogetherLongest) return LE_NOT_FOUND;
    const LeSession* session = le_session_of(request);
    if (!session) return LE_NOT_FOUND;
    const uint32_t* classes = ClassesOf(request, session);
    const uint8_t case_class = work->query_case_class;
    const LeMask mask = work->query_case_mask;
    const bool digit = (le_class(classes, form[0]) & LE_CC_DIGIT) != 0;
    // Each half needs 3 characters, but a leading digit may stand alone before at least 2: "5km"
    // is tried as "5 km", while a form of 5 letters has no allowed cut.
    const int first = digit ? 1 : 3;
    const int rest = digit ? 2 : 3;
    if (length - first < rest) return LE_NOT_FOUND;
    int32_t result = LE_NOT_FOUND;
    for (int split = first; split <= length - rest; ++split) {
        char text[LE_WORD_BUFFER + 1] = {};
        std::memcpy(text, form, static_cast<size_t>(split));
        text[split] = ' ';
        std::memcpy(text + split + 1, form + split, static_cast<size_t>(length - split));
        if (case_class != LE_CASE_LOWER) {
            LeMask moved;
            // Capitals behind the cut move up by one for the inserted space: in "newYork" cut at
            // 3, bit 3 becomes bit 4, the Y of "new York".
            for (int p = 0; p < 63; ++p)
                if (le_mask_test(mask.w, p)) le_mask_set(moved.w, p < split ? p : p + 1);
            work->query_case_mask = moved;
        }
        result = le_check_phrase(text, request);
        // The check leaves the case data of the last part it verified, so the word's own is put
        // back before the next cut.
        work->query_case_class = case_class;
        work->query_case_mask = mask;
        if (result == LE_NOT_FOUND && request->alt_count > work->alt_count) {
            work->alt_count = request->alt_count;
            work->alt_used = request->alt_used;
        }
    }
    return result;
}
