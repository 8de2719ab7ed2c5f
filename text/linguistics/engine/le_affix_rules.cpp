// Elided articles and attached pronouns: the word split into prefix, stem and suffix, each piece
// verified, and the agreement rules of each language applied.
#include "text/linguistics/engine/le_affix_rules.h"

#include "text/linguistics/engine/le_affix_case_fit.h"
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_suggest_candidates.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_verification.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr uint16_t kSessionCorrected = 0x04;
constexpr uint32_t kCapitalsVariant = 0x40;
constexpr uint16_t kFrenchVerbEnding = 0x8000;
constexpr uint16_t kSideMarkPrefix = 0x100;
constexpr uint16_t kSideMarkSuffix = 0x200;
constexpr unsigned char kMiddleDot = 0xB7;
constexpr unsigned char kEAcute = 0xE9;
constexpr int kLongestPrefix = 9;
constexpr int kLongestSuffix = 12;

bool OneOf(uint8_t language, std::initializer_list<uint8_t> list) {
    for (uint8_t l : list)
        if (l == language) return true;
    return false;
}

int Len(const char* s) {
    // Counting stops at LE_MAX_WORD bytes, so longer text is measured, and compared by EndsWith,
    // as if it ended there.
    return static_cast<int>(strnlen(s, LE_MAX_WORD));
}

bool EndsWith(const char* s, const char* ending) {
    const int n = Len(s), k = Len(ending);
    return n >= k && std::memcmp(s + n - k, ending, static_cast<size_t>(k)) == 0;
}

const uint32_t* ClassesOf(const LeRequest* request) {
    return le_session_of(request)->dict->char_classes;
}

bool Vowel(const LeRequest* request, char c) {
    return (le_class(ClassesOf(request), c) & LE_CC_VOWEL) != 0;
}

int32_t Verify(const char* text, LeRequest* request) {
    // Verification gets a zero-filled copy of its own, so the caller's text stays unchanged
    // whatever happens to the form.
    char form[LE_WORD_BUFFER] = {};
    le_strncpy(form, text, LE_MAX_WORD);
    return le_verify_form(form, Len(form), request);
}

// The language's own verification of a piece: Catalan retries a full stop between two l as the
// middle dot.
int32_t VerifyPiece(const char* text, LeRequest* request) {
    if (request->language != LE_LANG_CATALAN) return Verify(text, request);
    // le_catalan_geminate writes its middle dots into the form it is given; with this copy the
    // caller's piece keeps its full stops.
    char form[LE_WORD_BUFFER] = {};
    le_strncpy(form, text, LE_MAX_WORD);
    return le_catalan_geminate(form, Len(form), request);
}

void AddAlternative(const char* text, LeRequest* request) {
    LeSession* session = le_session_of(request);
    le_pool_add_work(text, Len(text), session->work, 1);
    session->flag_word |= kSessionCorrected;
}

// The second suffix the Italian and French rules keep while they try shorter ones.
struct TSpare {
    char text[13] = {};
    uint16_t features = 0;
    int16_t end = 0;
    bool filled() const { return text[0] != '\0'; }
};

int32_t SplitClitic(const char* text, LeRequest* request, TSpare* spare, int16_t saved_end,
                    bool* split);

// Decides what follows when the text after an elided prefix did not verify. LE_DONE lets
// le_affix_rules go on and look for an attached pronoun in rest, while LE_GO_ON, the answer for
// languages without a rule here, ends the search there as not found.
int32_t ElidedStemMissing(const char* rest, LeRequest* request) {
    LeWork* work = le_session_of(request)->work;
    LeAffix& affix = work->affix;
    // The remark is noted before the language rules run; the Italian branch takes it back when the
    // joined spelling turns out to be a word.
    if (!Vowel(request, rest[0]) && rest[0] != 'h') request->request_flags |= LE_RQ_ELISION_REFUSED;
    switch (request->language) {
    case LE_LANG_ITALIAN: {
        if ((affix.prefix_features & 0x0201) == 0x0201) return LE_DONE;
        if (Len(affix.prefix_text) != 2 || affix.prefix_text[1] != '\'') return LE_NOT_FOUND;
        // Tries the word without its apostrophe: l'atte has the prefix l' and the rest atte, which
        // join to latte. If that verifies, it becomes the alternative and the prefix side is
        // cleared, because the corrected word has no article any more.
        char joined[LE_WORD_BUFFER] = {};
        joined[0] = affix.prefix_text[0];
        le_strncpy(joined + 1, rest, LE_MAX_WORD - 1);
        if (Verify(joined, request) != LE_FOUND) return LE_NOT_FOUND;
        AddAlternative(joined, request);
        le_clear_affix_side(request, 1);
        request->request_flags &= ~LE_RQ_ELISION_REFUSED;
        request->request_flags |= LE_RQ_APOSTROPHE_RESTORED;
        return LE_ACCEPT_CORRECTED;
    }
    case LE_LANG_FRENCH:
    case LE_LANG_SPANISH:
        if ((request->variant & kCapitalsVariant) && work->query_case_class != LE_CASE_LOWER &&
            le_capital_accent_lookup(rest, Len(rest), request) == LE_FOUND)
            return LE_FOUND;
        return LE_DONE;
    default:
        return LE_GO_ON;
    }
}

// Cuts after the first apostrophe within the first nine bytes and looks the piece up with the
// apostrophe included: l'amico gives the prefix l', the rest amico and a word_begin of 2. The
// split flag is set as soon as the prefix is known, so if the rest fails, the caller goes on with
// rest instead of the whole word.
int32_t SplitElidedPrefix(const char* word, char* rest, LeRequest* request, bool* split) {
    LeSession* session = le_session_of(request);
    LeAffix& affix = session->work->affix;
    char prefix[kLongestPrefix + 1] = {};
    int n = 0;
    while (n < kLongestPrefix && word[n] != '\0') {
        prefix[n] = word[n];
        if (word[n++] == '\'') break;
    }
    if (request->language == LE_LANG_CATALAN && n != 2) return LE_NOT_FOUND;
    uint16_t features = 0;
    if (le_affix_lookup(prefix, n, request, &features) != LE_FOUND) return LE_NOT_FOUND;
    *split = true;
    // Nothing follows the prefix, so the word is an affix standing alone and gets a remark rather
    // than a verification of empty text.
    if (word[n] == '\0') {
        request->request_flags |= LE_RQ_BARE_AFFIX;
        return LE_ACCEPT_REMARK;
    }
    le_strncpy(rest, word + n, LE_MAX_WORD);
    session->word_begin = static_cast<int16_t>(n);
    session->work->work_flags |= LE_WF_PREFIX_SPLIT | LE_WF_PREFIX_SIDE;
    for (uint16_t& m : affix.side_marks)
        m |= kSideMarkPrefix;
    std::memcpy(affix.prefix_text, prefix, sizeof affix.prefix_text);
    affix.prefix_features = features;
    const int32_t found = VerifyPiece(rest, request);
    if (found == LE_FOUND) {
        // Two known pieces must still agree: the prefix features need a bit in common with the
        // mask. le_italian_elision_check adds the Italian letter rules and answers LE_FOUND at
        // once for other languages.
        if (affix.prefix_features & affix.prefix_mask)
            return le_italian_elision_check(rest, request);
        request->request_flags |= LE_RQ_ELISION_REFUSED;
        return LE_ACCEPT_REMARK;
    }
    if (request->language == LE_LANG_CATALAN) return found;
    return ElidedStemMissing(rest, request);
}

// Treats a Spanish stem that is no word as it stands, which is common because a pronoun can bring
// an accent or cost a final s: vamos and nos give vámonos. Accent variants of the stem come first,
// then, if feature bit 0x01 permits, the stem with an s. The stem is changed in place to the form
// that le_es_clitic_check judges, and LE_NEXT_SUFFIX asks SplitClitic for a shorter suffix.
int32_t RepairSpanish(char* stem, LeRequest* request, uint16_t features, uint8_t notes[3]) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeAffix& affix = work->affix;
    // The accent pass needs the suggestion tables; without them it offers nothing.
    auto accent_pass = [&](const char* text) -> int {
        if (!session->dict->letter_pairs) return 0;
        // The pool is emptied before a pass, so that first_alternative reads the results of this
        // pass and not those of an earlier one.
        le_pool_reset(&work->alt_count, &work->alt_used, work->pool, work->offsets);
        return le_accent_variants(text, Len(text), session->dict, work) & 0xFFFF;
    };
    auto first_alternative = [&](char* out) {
        std::memset(out, 0, LE_WORD_BUFFER);
        // An offset is stored in two bytes, low byte first: 0x2C and 0x01 point to byte 300 of the
        // pool.
        if (work->alt_count > 0)
            le_strncpy(out, work->pool + (work->offsets[0] | (work->offsets[1] << 8)),
                         LE_MAX_WORD);
    };
    // Joined before the stem is altered, so that le_es_clitic_check can still see the word as it
    // was written, pronoun included.
    char text[LE_WORD_BUFFER] = {};
    le_strncpy(text, stem, LE_MAX_WORD);
    le_strncat(text, affix.suffix_text, static_cast<size_t>(LE_MAX_WORD - Len(text)));
    const int count = accent_pass(stem);
    if (count == 0) {
        if (!(features & 0x01)) return LE_NEXT_SUFFIX;
        char with_s[LE_WORD_BUFFER] = {};
        // One byte less than the limit is copied, which leaves room for the added s.
        le_strncpy(with_s, stem, LE_MAX_WORD - 1);
        std::strcat(with_s, "s");
        notes[0] = notes[1] = 1;
        // The form with s is taken as it is when it verifies; otherwise the first of its accent
        // variants replaces the stem, and without any variant this suffix is given up.
        if (Verify(with_s, request) == LE_FOUND) {
            std::memcpy(stem, with_s, LE_WORD_BUFFER);
        } else if (accent_pass(with_s) == 0) {
            return LE_NEXT_SUFFIX;
        } else {
            first_alternative(stem);
        }
        notes[2] = 1;
        return le_es_clitic_check(stem, work->result_flags[0], notes, text, request);
    }
    notes[2] = 1;
    char first[LE_WORD_BUFFER];
    first_alternative(first);
    if ((features & 0x01) && EndsWith(first, "s")) notes[0] = 1;
    // A single variant goes straight to the pronoun check. Several are verified one by one, and
    // the first that the check does not answer with LE_NOT_FOUND decides.
    if (count <= 1) {
        std::memcpy(stem, first, LE_WORD_BUFFER);
        return le_es_clitic_check(stem, work->result_flags[0], notes, text, request);
    }
    // Each alternative in turn, with the suffix as it was.
    char alternatives[LE_POOL_MAX][LE_WORD_BUFFER] = {};
    const int k = count < LE_POOL_MAX ? count : LE_POOL_MAX;
    // The pool belongs to the shared work record and adding an alternative writes to it, so the
    // forms are copied out before any of them is judged.
    for (int i = 0; i < k && i < work->alt_count; ++i) {
        const int at = work->offsets[2 * i] | (work->offsets[2 * i + 1] << 8);
        le_strncpy(alternatives[i], work->pool + at, LE_MAX_WORD);
    }
    char suffix[sizeof affix.suffix_text];
    std::memcpy(suffix, affix.suffix_text, sizeof suffix);
    for (int i = 0; i < k; ++i) {
        std::memcpy(stem, alternatives[i], LE_WORD_BUFFER);
        if (Verify(stem, request) != LE_FOUND) continue;
        const int32_t r = le_es_clitic_check(stem, work->result_flags[0], notes, text, request);
        if (r != LE_NOT_FOUND) return r;
        std::memcpy(affix.suffix_text, suffix, sizeof suffix);
    }
    return LE_NEXT_SUFFIX;
}

// The low seven feature bits select the rule as one whole value: 2, 4 and 32 have rules, and a
// combination such as 36 is not found. The stem may be left rewritten, even when the answer is
// LE_NOT_FOUND.
int32_t RepairPortuguese(char* stem, LeRequest* request, uint16_t features) {
    LeAffix& affix = le_session_of(request)->work->affix;
    if (features & 0x18) return LE_NOT_FOUND;
    char with[LE_WORD_BUFFER] = {};
    auto found_with = [&](const char* tail) {
        std::memset(with, 0, sizeof with);
        // Three bytes are kept free for the tail that is added next.
        le_strncpy(with, stem, LE_MAX_WORD - 3);
        std::strcat(with, tail);
        return Verify(with, request) == LE_FOUND;
    };
    // The stem is read at the moment of the call, so it must already hold the corrected form that
    // is to be joined with the suffix.
    auto offer = [&](uint32_t flags) {
        request->request_flags |= flags;
        le_join_suffix_alt(stem, affix.suffix_text, request);
        return LE_ACCEPT_CORRECTED;
    };
    const char* x = affix.suffix_text;
    const bool shape = (x[0] && x[1] == 'l' && x[2] == 'o') || (x[0] && x[1] && x[2] == 'a');
    switch (features & 0x7F) {
    case 2:
        return found_with("s") && (affix.suffix_mask & 0x0100) ? LE_FOUND : LE_NOT_FOUND;
    case 4: {
        // The order of the tries matters, because le_portuguese_verb_stem may rewrite the stem.
        // For fá, the first try is fás; the verb rule then turns the stem into fa and tries far;
        // if both fail, the last try reads the changed stem and finds faz.
        if (found_with("s")) return LE_FOUND;
        const int32_t v = le_portuguese_verb_stem(stem, request);
        if (v == LE_FOUND) return LE_FOUND;
        if (v == LE_ACCEPT_CORRECTED) return offer(LE_RQ_ACCENT_CHANGED);
        return found_with("z") ? LE_FOUND : LE_NOT_FOUND;
    }
    case 32:
        break;
    default:
        return LE_NOT_FOUND;
    }
    const int n = Len(stem);
    if (n == 0) return LE_NOT_FOUND;
    const auto last = static_cast<unsigned char>(stem[n - 1]);
    if (last == 'r') {
        if (shape) {
            // The pronoun was attached to an infinitive that kept its r. With far-lo, far becomes
            // faz, which has to verify; the z is cut, the final a gets its accent, and fá-lo is
            // offered. With dir-lo the same steps give di-lo, where no accent is added.
            stem[n - 1] = 'z';
            if (Verify(stem, request) != LE_FOUND) return LE_NOT_FOUND;
            stem[n - 1] = '\0';
            if (EndsWith(stem, "fa") || EndsWith(stem, "di") || EndsWith(stem, "tra")) {
                if (stem[n - 2] == 'a') stem[n - 2] = static_cast<char>(0xE1);
                return offer(LE_RQ_FINAL_DROPPED | LE_RQ_ACCENT_CHANGED);
            }
            request->request_flags |= LE_RQ_PRONOUN_REFUSED;
            return LE_ACCEPT_REMARK;
        }
        return EndsWith(stem, "far") || EndsWith(stem, "dir") || EndsWith(stem, "trar")
                   ? LE_FOUND
                   : LE_NOT_FOUND;
    }
    const bool e_acute_after_qu = last == kEAcute && EndsWith(stem, "qu\xE9");
    if (last == 0xE1 || last == 0xED || last == 0xEA || last == 0xF4 || last == 'i' ||
        e_acute_after_qu) {
        if (shape) {
            // Here an accented stem meets a pronoun of the l form. An answer of
            // LE_ACCEPT_CORRECTED means that the stem now holds the better spelling, which is why
            // it can be offered at once.
            const int32_t v = le_portuguese_verb_stem(stem, request);
            if (v == LE_FOUND) return LE_FOUND;
            if (v == LE_ACCEPT_CORRECTED) return offer(0);
            return found_with("z") ? LE_FOUND : LE_NOT_FOUND;
        }
        if (e_acute_after_qu) {
            // The infinitive is rebuilt: qué becomes que and then querer, which must verify before
            // it is offered. The stem keeps its n letters and gains three, hence the length test
            // ahead of strcat.
            stem[n - 1] = 'e';
            if (n + 3 > LE_MAX_WORD) return LE_NOT_FOUND;
            std::strcat(stem, "rer");
            if (Verify(stem, request) != LE_FOUND) return LE_NOT_FOUND;
            return offer(LE_RQ_VERB_CORRECTED);
        }
        if (last == 0xEA && (EndsWith(stem, "faz\xEA") || EndsWith(stem, "traz\xEA") ||
                             EndsWith(stem, "diz\xEA"))) {
            // Overwrites the z and cuts the vowel, so fazê becomes far and dizê becomes dir.
            stem[n - 2] = 'r';
            stem[n - 1] = '\0';
            return offer(LE_RQ_VERB_CORRECTED);
        }
        if (le_portuguese_verb_stem(stem, request) == LE_FOUND) return offer(LE_RQ_VERB_CORRECTED);
        return LE_NOT_FOUND;
    }
    return LE_NOT_FOUND;
}

// Chooses the repair for a stem that did not verify; SplitClitic has already stored the suffix and
// its features in affix. LE_NEXT_SUFFIX sends the loop there on to a shorter suffix, and any other
// answer ends it.
int32_t RepairStem(char* stem, LeRequest* request, uint16_t features, uint8_t notes[3]) {
    LeAffix& affix = le_session_of(request)->work->affix;
    switch (request->language) {
    case LE_LANG_SPANISH:
        return RepairSpanish(stem, request, features, notes);
    case LE_LANG_ITALIAN: {
        const int n = Len(stem);
        // An Italian infinitive loses its final e before a pronoun. For dirlo the stem is dir, and
        // dire is verified in its place; the suffix mask must also be non-zero. On success the
        // suffix is joined to the stem again.
        if (n > 0 && stem[n - 1] == 'r') {
            char with_e[LE_WORD_BUFFER] = {};
            le_strncpy(with_e, stem, LE_MAX_WORD - 1);
            std::strcat(with_e, "e");
            if (Verify(with_e, request) == LE_FOUND && affix.suffix_mask != 0) {
                le_strncat(stem, affix.suffix_text, static_cast<size_t>(LE_MAX_WORD - n));
                return LE_FOUND;
            }
            return LE_GO_ON;
        }
        le_strncat(stem, affix.suffix_text, static_cast<size_t>(LE_MAX_WORD - n));
        return LE_NEXT_SUFFIX;
    }
    case LE_LANG_FRENCH:
        if ((request->variant & kCapitalsVariant) &&
            le_session_of(request)->work->query_case_class != LE_CASE_LOWER &&
            le_capital_accent_lookup(stem, Len(stem), request) == LE_FOUND)
            return LE_FOUND;
        return LE_GO_ON;
    case LE_LANG_PORTUGUESE:
        return RepairPortuguese(stem, request, features);
    default:
        return LE_GO_ON;
    }
}

// The stem is a known word, and this decides whether the suffix may follow it. The result starts
// as LE_FOUND and drops to a remark if the prefix does not agree; a language then hands that
// result on or gives a verdict of its own.
int32_t CheckStemWithSuffix(char* stem, LeRequest* request, uint8_t notes[3], TSpare* spare,
                            bool prefix_split) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeAffix& affix = work->affix;
    int32_t result = LE_FOUND;
    if (prefix_split) {
        if (!(affix.prefix_features & affix.prefix_mask)) {
            request->request_flags |= LE_RQ_ELISION_REFUSED;
            result = LE_ACCEPT_REMARK;
        } else {
            work->work_flags |= LE_WF_PREFIX_SPLIT;
        }
    }
    const uint16_t f = affix.suffix_features;
    switch (request->language) {
    case LE_LANG_CATALAN:
        if (!(f & affix.suffix_mask)) {
            request->request_flags |= LE_RQ_PRONOUN_REFUSED;
            return LE_ACCEPT_REMARK;
        }
        return result;
    case LE_LANG_FRENCH:
        return le_french_inversion(stem, affix.suffix_text, request, result);
    case LE_LANG_SPANISH: {
        if ((f & 0x01) && EndsWith(stem, "s")) notes[0] = 1;
        char text[LE_WORD_BUFFER] = {};
        le_strncpy(text, stem, LE_MAX_WORD);
        le_strncat(text, affix.suffix_text, static_cast<size_t>(LE_MAX_WORD - Len(text)));
        return le_es_clitic_check(stem, work->result_flags[0], notes, text, request);
    }
    case LE_LANG_ITALIAN:
        if (affix.suffix_mask != 0) {
            // The final e was kept before the pronoun: direlo is split into dire and lo, cut to
            // dir, and dirlo is offered.
            if (EndsWith(stem, "re")) {
                char cut[LE_WORD_BUFFER] = {};
                le_strncpy(cut, stem, LE_MAX_WORD);
                cut[Len(cut) - 1] = '\0';
                le_join_suffix_alt(cut, affix.suffix_text, request);
                request->request_flags |= LE_RQ_FINAL_DROPPED;
                return LE_ACCEPT_CORRECTED;
            }
            if (EndsWith(stem, "r")) return LE_FOUND;
            if (prefix_split) {
                request->request_flags |= LE_RQ_ELISION_REFUSED;
                return LE_ACCEPT_REMARK;
            }
            return result;
        }
        // With an empty mask the suffix is not accepted yet. One of three or more letters is kept
        // in spare with its features and word end; when a shorter one comes later, the spare is
        // put back into affix and that shorter suffix's stem is offered as an alternative. In both
        // cases the search goes on.
        if (Len(affix.suffix_text) >= 3) {
            le_strncpy(spare->text, affix.suffix_text, sizeof spare->text - 1);
            spare->features = f;
            spare->end = session->word_end;
        } else if (spare->filled()) {
            std::memset(affix.suffix_text, 0, sizeof affix.suffix_text);
            std::memcpy(affix.suffix_text, spare->text, sizeof spare->text);
            affix.suffix_features = spare->features;
            work->work_flags |= LE_WF_SUFFIX_SPLIT;
            session->word_end = spare->end;
            AddAlternative(stem, request);
        }
        return LE_NEXT_SUFFIX;
    case LE_LANG_PORTUGUESE:
        session->word_end = static_cast<int16_t>(Len(stem) - 1);
        return le_pt_clitic_check(stem, request);
    default:
        return result;
    }
}

// Looks for an attached pronoun at the end of text, longest suffix first, so that a compound
// pronoun is met before its own tail: parle-t-il is tried at -t-il before -il. A known suffix is
// stored in affix, then the stem is verified and handed to CheckStemWithSuffix, or to RepairStem
// if it fails. LE_GO_ON or LE_NEXT_SUFFIX at the end means that no suffix settled the matter.
int32_t SplitClitic(const char* text, LeRequest* request, TSpare* spare, int16_t saved_end,
                    bool* split) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeAffix& affix = work->affix;
    const uint8_t language = request->language;
    const int n = Len(text);
    const int cap =
        OneOf(language, {LE_LANG_ITALIAN, LE_LANG_SPANISH, LE_LANG_CATALAN}) ? 8 : kLongestSuffix;
    const int longest = n < cap ? n : cap;
    int32_t result = LE_GO_ON;
    for (int k = longest; k >= 1; --k) {
        const char first = text[n - k];
        // In these languages the pronoun carries its own mark, so a cut is tried just where the
        // suffix would begin with it; Spanish and Italian pronouns are joined without one and can
        // begin at any letter.
        if ((language == LE_LANG_FRENCH || language == LE_LANG_PORTUGUESE) && first != '-')
            continue;
        if (language == LE_LANG_CATALAN && first != '-' && first != '\'') continue;
        char suffix[kLongestSuffix + 1] = {};
        std::memcpy(suffix, text + n - k, static_cast<size_t>(k));
        // Portuguese alone goes on to a suffix of one byte; elsewhere the answer so far is final.
        if (k == 1 && language != LE_LANG_PORTUGUESE) return result;
        uint16_t features = 0;
        if (le_affix_lookup(suffix, k, request, &features) != LE_FOUND) continue;
        char stem[LE_WORD_BUFFER + kLongestSuffix] = {};
        std::memcpy(stem, text, static_cast<size_t>(n - k));
        // A stem of one letter ends the search except in French, which needs it for a-t-il.
        if (n - k == 1 && language != LE_LANG_FRENCH) return LE_NOT_FOUND;
        *split = true;
        // Counted from saved_end rather than from word_end, because an earlier turn of the loop
        // may already have moved word_end.
        session->word_end = static_cast<int16_t>(saved_end - k);
        work->work_flags |= LE_WF_SUFFIX_SPLIT;
        if (language == LE_LANG_FRENCH && affix.suffix_text[0] != '\0')
            le_strncpy(spare->text, affix.suffix_text, sizeof spare->text - 1);
        std::memset(affix.suffix_text, 0, sizeof affix.suffix_text);
        std::memcpy(affix.suffix_text, suffix, static_cast<size_t>(k));
        affix.suffix_features = features;
        // The suffix takes up the whole text, so there is no stem to verify and the word is a bare
        // pronoun.
        if (n - k == 0) {
            if (language == LE_LANG_PORTUGUESE) request->request_flags |= LE_RQ_ELISION_REFUSED;
            request->request_flags |= LE_RQ_BARE_AFFIX;
            return LE_ACCEPT_REMARK;
        }
        uint8_t notes[3] = {};
        const int32_t found = VerifyPiece(stem, request);
        if (found == LE_FOUND) {
            // The mask bit 0x80 refuses the pronoun although both pieces are known, and this comes
            // before the general check of the stem.
            if (language == LE_LANG_PORTUGUESE && (affix.suffix_mask & 0x80)) {
                request->request_flags |= LE_RQ_PRONOUN_REFUSED;
                return LE_ACCEPT_REMARK;
            }
            result = (request->request_flags & LE_RQ_EXCLUDED_MET)
                         ? LE_NOT_FOUND
                         : CheckStemWithSuffix(stem, request, notes, spare,
                                               (work->work_flags & LE_WF_PREFIX_SPLIT) != 0 ||
                                                   affix.prefix_text[0] != '\0');
            // Outside Italian a verified stem settles the search. Italian stops at a found word or
            // a remark, but goes on to shorter suffixes for as long as a spare suffix is held.
            if (language != LE_LANG_ITALIAN) return result;
            if (result == LE_FOUND || result == LE_ACCEPT_REMARK) return result;
            if (spare->filled()) continue;
            return result;
        }
        if (language == LE_LANG_CATALAN) return LE_GO_ON;
        result = RepairStem(stem, request, features, notes);
        if (result != LE_NEXT_SUFFIX) return result;
    }
    return result;
}

void CatalanRestore(LeRequest* request) {
    if (request->language == LE_LANG_CATALAN) le_middle_to_dots(request);
}

// A word written without its apostrophe: the letter before the rest is an elided article.
int32_t MissingApostrophe(const char* word, const char* rest, bool prefix_split,
                          LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeAffix& affix = work->affix;
    if (prefix_split) {
        // The prefix was split off but no word came of it. The joined spelling is tried here when
        // the prefix is one letter with an apostrophe and at least two letters follow it.
        if (Len(affix.prefix_text) != 2 || affix.prefix_text[1] != '\'' || Len(rest) < 2)
            return LE_NOT_FOUND;
        char joined[LE_WORD_BUFFER] = {};
        joined[0] = affix.prefix_text[0];
        le_strncpy(joined + 1, rest, LE_MAX_WORD - 1);
        le_strncat(joined, affix.suffix_text, static_cast<size_t>(LE_MAX_WORD - Len(joined)));
        if (Verify(joined, request) != LE_FOUND) return LE_NOT_FOUND;
        AddAlternative(joined, request);
        CatalanRestore(request);
        le_clear_affix_side(request, 1);
        request->request_flags |= LE_RQ_APOSTROPHE_RESTORED;
        return LE_ACCEPT_CORRECTED;
    }
    if (request->add_period) return LE_NOT_FOUND;
    const int n = Len(word);
    // Begins the opposite case, a missing apostrophe: lamico is read as l' and amico. The first
    // letter must be one that can be elided, and the length test guarantees at least two letters
    // after it.
    if (n <= 2 || !std::strchr("cdjlmnstv", word[0])) return LE_NOT_FOUND;
    // The prefix text is filled in below before it has proved right, because the lookup and
    // le_affix_fit read it from affix; a failure after that point therefore has to clear the
    // prefix side again.
    auto fail = [&]() {
        le_clear_affix_side(request, 1);
        return LE_NOT_FOUND;
    };
    affix.prefix_text[0] = word[0];
    affix.prefix_text[1] = '\'';
    affix.prefix_text[2] = '\0';
    uint8_t stem_class = work->query_case_class;
    LeMask stem_mask = work->query_case_mask;
    // The case data describe the whole word, so they are adapted to the part after the first
    // letter. A capital first letter belongs to the article, which leaves amico in small letters
    // for Lamico.
    if (stem_class == LE_CASE_INITIAL) {
        stem_class = LE_CASE_LOWER;
    } else if (stem_class == LE_CASE_MIXED) {
        // Bit 30 stands for the second letter. If it is the one capital in the first mask word,
        // bit 31 aside, as in lAmico with 0x40000000, the remaining part counts as a word with a
        // capital initial.
        if ((stem_mask.w[0] & 0x7FFFFFFFu) == 0x40000000u) {
            stem_class = LE_CASE_INITIAL;
        }
        // The mask moves up by one letter as a single 64-bit value: the top bit of the second word
        // is carried into the lowest bit of the first. It has to be read before the second word is
        // shifted.
        stem_mask.w[0] = (stem_mask.w[0] << 1) | (stem_mask.w[1] >> 31);
        stem_mask.w[1] <<= 1;
    }
    affix.stem_class = stem_class;
    affix.stem_mask = stem_mask;
    const char* tail = word + 1;
    if (Verify(tail, request) != LE_FOUND) return fail();
    uint16_t features = 0;
    if (le_affix_lookup(affix.prefix_text, 2, request, &features) != LE_FOUND) return fail();
    affix.prefix_features = features;
    if (!(features & affix.prefix_mask)) return fail();
    if (le_affix_fit(tail, n - 1, session->dict, &affix) != LE_FOUND) {
        request->answer_flags &= static_cast<uint8_t>(~LE_AF_FROM_USER_DICT);
        return fail();
    }
    if (request->language == LE_LANG_ITALIAN) {
        // Italian is stricter about the first letters: the rest must begin with a vowel or h, an i
        // followed by a vowel as in ieri is refused, and c' asks for a letter of the e and i
        // class.
        const char c = tail[0];
        if (!Vowel(request, c) && c != 'h') return fail();
        if (c == 'i' && Vowel(request, tail[1])) return fail();
        if (word[0] == 'c' && !(le_class(ClassesOf(request), c) & LE_CC_E_I)) return fail();
    }
    AddAlternative(tail, request);
    CatalanRestore(request);
    // The article is one letter here, so the stem begins one place further on; the apostrophe is
    // not in the written word and is not counted.
    ++session->word_begin;
    request->request_flags |= LE_RQ_APOSTROPHE_RESTORED;
    return LE_ACCEPT_CORRECTED;
}

// A known affix such as l' standing alone gets a remark. Failing that, an Italian word that
// verifies with its apostrophe, such as po', is found. Otherwise the apostrophe moves from the end
// of the word to the front of analysis_text_b, and LE_DONE lets le_affix_rules go on with the
// shorter word.
int32_t TrailingApostrophe(LeRequest* request) {
    LeSession* session = le_session_of(request);
    const int32_t found = Verify(request->word, request);
    uint16_t features = 0;
    if (le_affix_lookup(request->word, request->word_len, request, &features) == LE_FOUND) {
        session->work->work_flags |= LE_WF_PREFIX_SPLIT;
        request->request_flags |= LE_RQ_BARE_AFFIX;
        return LE_ACCEPT_REMARK;
    }
    if (found == LE_FOUND && request->language == LE_LANG_ITALIAN) return LE_FOUND;
    if (request->word_len > 0 && request->word[request->word_len - 1] == '\'') {
        request->word[--request->word_len] = '\0';
        --session->word_end;
        size_t n = strnlen(request->analysis_text_b, LE_MAX_WORD);
        // A text that already fills LE_MAX_WORD gives up its last byte, so that the new apostrophe
        // and the closing zero still fit: n bytes move to index 1 and the zero goes to n + 1.
        if (n == LE_MAX_WORD) --n;
        std::memmove(request->analysis_text_b + 1, request->analysis_text_b, n);
        request->analysis_text_b[0] = '\'';
        request->analysis_text_b[n + 1] = '\0';
    }
    return LE_DONE;
}

// Handles a word that stood directly after a hyphen, or in Catalan after an apostrophe, by looking
// it up with that mark in front: il becomes -il. Until the lookup succeeds nothing in the request
// changes, so the caller can go on with the word after LE_NOT_FOUND.
int32_t JoinedClitic(LeRequest* request) {
    LeSession* session = le_session_of(request);
    const char mark =
        request->language == LE_LANG_CATALAN && request->leading_apostrophe ? '\'' : '-';
    if (request->word_len >= LE_MAX_WORD) return LE_NOT_FOUND;
    char text[LE_WORD_BUFFER] = {};
    text[0] = mark;
    le_strncpy(text + 1, request->word, LE_MAX_WORD - 1);
    uint16_t features = 0;
    if (le_affix_lookup(text, Len(text), request, &features) != LE_FOUND) return LE_NOT_FOUND;
    session->work->work_flags |= LE_WF_SUFFIX_SPLIT;
    request->request_flags |= LE_RQ_BARE_AFFIX;
    // The word has grown by the mark, so its end moves by one, and the mark is taken off the end
    // of analysis_text_a to keep it from appearing twice.
    ++session->word_end;
    std::memcpy(request->word, text, LE_WORD_BUFFER);
    request->word_len = static_cast<int16_t>(Len(text));
    const int a = Len(request->analysis_text_a);
    if (a > 0 && request->analysis_text_a[a - 1] == mark) request->analysis_text_a[a - 1] = '\0';
    return LE_ACCEPT_REMARK;
}

} // namespace

int32_t le_affix_lookup(const char* text, int32_t length, const LeRequest* request,
                        uint16_t* features) {
    const LeSession* session = le_session_of(request);
    const LeTable& table = session->affix_section;
    // A slot takes four bytes and its first two hold the features, so a smaller section has no
    // entry to probe. When nothing is found, the caller's features are left as they were.
    if (table.size() < 4 || length <= 0) return LE_NOT_FOUND;
    uint16_t check = 0;
    uint32_t slot = 0;
    if (le_hash_probe(text, 0, length - 1, &check, &slot, static_cast<uint32_t>(table.size()),
                      table.data()) != LE_FOUND)
        return LE_NOT_FOUND;
    *features = le_be16(table.data() + 4 * slot);
    return LE_FOUND;
}

// Side 1 is the prefix, and any other value means the suffix. The text, the side marks and one
// work flag are cleared; the features stay, and so does LE_WF_PREFIX_SPLIT, so a caller that needs
// those reset must do it itself.
void le_clear_affix_side(LeRequest* request, int side) {
    LeWork* work = le_session_of(request)->work;
    LeAffix& affix = work->affix;
    const uint16_t bit = side == 1 ? kSideMarkPrefix : kSideMarkSuffix;
    for (uint16_t& m : affix.side_marks)
        m = static_cast<uint16_t>(m & ~bit);
    if (side == 1) {
        work->work_flags = static_cast<uint16_t>(work->work_flags & ~LE_WF_PREFIX_SIDE);
        std::memset(affix.prefix_text, 0, sizeof affix.prefix_text);
    } else {
        work->work_flags = static_cast<uint16_t>(work->work_flags & ~LE_WF_SUFFIX_SPLIT);
        std::memset(affix.suffix_text, 0, sizeof affix.suffix_text);
    }
}

int32_t le_join_suffix_alt(const char* stem, const char* suffix, LeRequest* request) {
    char joined[LE_WORD_BUFFER] = {};
    le_strncpy(joined, stem, LE_MAX_WORD);
    // The space left after the stem limits the suffix, so an overlong spelling is cut at
    // LE_MAX_WORD rather than refused.
    le_strncat(joined, suffix, static_cast<size_t>(LE_MAX_WORD - Len(joined)));
    AddAlternative(joined, request);
    return LE_DONE;
}

// Judges a French stem and pronoun in two stages: first the suffix mask and features must share a
// bit, then, for suffixes marked as verb endings, the last letter of the stem must allow the
// pronoun. A pair that passes hands back the caller's result, so an earlier remark about the
// prefix is not lost.
int32_t le_french_inversion(const char* stem, const char* suffix, LeRequest* request,
                            int32_t result) {
    const LeWork* work = le_session_of(request)->work;
    const LeAffix& affix = work->affix;
    const uint16_t f = affix.suffix_features;
    // Just the first hyphen goes, so -t-il is compared as t-il and the inner hyphen stays part of
    // the name.
    const char* pronoun = suffix[0] == '-' ? suffix + 1 : suffix;
    auto refuse = [&]() {
        request->request_flags |= LE_RQ_PRONOUN_REFUSED;
        return LE_ACCEPT_REMARK;
    };
    if (!(f & affix.suffix_mask)) {
        // A word in capitals may use LA for là, so these mask bits let it pass although the
        // features share no bit with the mask.
        if (std::strcmp(pronoun, "la") == 0 && request->language == LE_LANG_FRENCH &&
            (request->variant & kCapitalsVariant) && work->query_case_class == LE_CASE_CAPITALS &&
            (affix.suffix_mask & 0x1A00))
            return LE_FOUND;
        return refuse();
    }
    if (!(f & kFrenchVerbEnding)) return result;
    auto is = [&](const char* p) { return std::strcmp(pronoun, p) == 0; };
    const int n = Len(stem);
    const auto last = n > 0 ? static_cast<unsigned char>(stem[n - 1]) : 0;
    bool accepted = false;
    // Examples of the pairs: prend-il, parlent-ils, a-t-elle, parles-tu, ai-je and allez-y pass,
    // while parle-il is refused because an e asks for the t between the vowels.
    switch (last) {
    case 'd':
    case 't':
        accepted = is("il") || is("elle") || is("on") ||
                   ((is("ils") || is("elles")) && EndsWith(stem, "nt"));
        break;
    case 'a':
    case 'c':
    case 'e':
        accepted = is("t-il") || is("t-elle") || is("t-on");
        break;
    case 's':
        accepted = is("je") || is("tu") || is("y") || is("en") || is("y-en");
        break;
    case 'x':
        accepted = is("je") || is("tu");
        break;
    case 'i':
        accepted = is("je") && EndsWith(stem, "ai");
        break;
    case kEAcute:
        accepted = is("je");
        break;
    case 'z':
        accepted = is("y") || is("en") || is("y-en");
        break;
    default:
        break;
    }
    return accepted ? result : refuse();
}

// Checks the letters around an Italian elision once both pieces are known. LE_FOUND accepts, and a
// refusal sets LE_RQ_ELISION_REFUSED and answers with a remark. A word that met an exclusion is
// not found at all.
int32_t le_italian_elision_check(const char* rest, LeRequest* request) {
    if (request->language != LE_LANG_ITALIAN) return LE_FOUND;
    if (request->request_flags & LE_RQ_EXCLUDED_MET) return LE_NOT_FOUND;
    const LeAffix& affix = le_session_of(request)->work->affix;
    auto refuse = [&]() {
        request->request_flags |= LE_RQ_ELISION_REFUSED;
        return LE_ACCEPT_REMARK;
    };
    const char c = rest[0];
    const char* p = affix.prefix_text;
    // For a first letter that is i, or neither a vowel nor h, the second letter decides: l'ieri is
    // refused because a vowel follows the i, while l'inverno passes.
    if ((!Vowel(request, c) && c != 'h') || c == 'i')
        return rest[1] != '\0' && Vowel(request, rest[1]) ? refuse() : LE_FOUND;
    // The feature bit 0x0040 refuses the remaining elisions, apart from the three prefixes named
    // here.
    if ((affix.prefix_features & 0x0040) && std::strcmp(p, "grand'") != 0 &&
        std::strcmp(p, "d'") != 0 && std::strcmp(p, "senz'") != 0)
        return refuse();
    // Must come before the test of c', ch' and finch', which may stand before letters of this
    // class: c'era passes here, while c'ama goes on and is refused.
    if (le_class(ClassesOf(request), c) & LE_CC_E_I) return LE_FOUND;
    if (std::strcmp(p, "c'") == 0 || std::strcmp(p, "ch'") == 0 || std::strcmp(p, "finch'") == 0)
        return refuse();
    return LE_FOUND;
}

// A Spanish word has at most one acute accent, so a second one is marked in the work flags, as is
// any grave, circumflex or diaeresis. With such a mark a word that was not found stays so and no
// pronoun is split off; otherwise LE_DONE lets the search go on.
int32_t le_spanish_accents(const char* word, LeRequest* request, int32_t result) {
    LeWork* work = le_session_of(request)->work;
    const uint32_t* classes = ClassesOf(request);
    int acute = 0;
    bool other = false;
    for (int i = 0; word[i] && i < LE_MAX_WORD; ++i) {
        const uint32_t k = le_class(classes, word[i]);
        if (k & LE_CC_ACUTE) ++acute;
        if (k & (LE_CC_GRAVE | LE_CC_CIRCUMFLEX | LE_CC_DIAERESIS)) {
            work->work_flags |= 0x04;
            other = true;
        }
    }
    if (acute > 1) work->work_flags |= 0x08;
    if (!other && acute <= 1) return LE_DONE;
    return result == LE_NOT_FOUND ? result : LE_DONE;
}

// Verifies the word as written and, if that fails, with the full stop between two l replaced:
// col.legi becomes col·legi. The change is made in the caller's buffer and stays there even if the
// second try fails too.
int32_t le_catalan_geminate(char* word, int32_t length, LeRequest* request) {
    int32_t found = le_verify_form(word, length, request);
    if (found == LE_FOUND) return found;
    bool changed = false;
    // The bounds leave out the first and last letter, so both neighbours exist. Setting bit 0x20
    // makes L and l compare alike.
    for (int i = 1; i + 1 < length; ++i)
        if (word[i] == '.' && (word[i - 1] | 0x20) == 'l' && (word[i + 1] | 0x20) == 'l') {
            word[i] = static_cast<char>(kMiddleDot);
            changed = true;
        }
    if (changed) found = le_verify_form(word, length, request);
    return found;
}

// Uses the break mask to place the middle dot: with the bit set at the first l of colla, the word
// becomes col·la. The mask counts from the start of the whole word, hence the added word_begin.
int32_t le_catalan_geminate_marked(char* word, int32_t length, LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    int p = -1;
    for (int i = 1; i < length - 1 && p < 0; ++i)
        if (le_mask_test(work->user_break_mask.w, session->word_begin + i) && word[i] == 'l' &&
            word[i + 1] == 'l')
            p = i;
    char dotted[LE_WORD_BUFFER + 1] = {};
    std::memcpy(dotted, word, static_cast<size_t>(length));
    int n = length;
    if (p >= 0 && n < LE_MAX_WORD) {
        // Opens a gap after the first l. For colla, p is 2 and n is 5, so the two bytes la move
        // from index 3 to 4, the dot goes to 3 and the length becomes 6.
        std::memmove(dotted + p + 2, dotted + p + 1, static_cast<size_t>(n - p - 1));
        dotted[p + 1] = static_cast<char>(kMiddleDot);
        dotted[++n] = '\0';
    }
    if (request->variant & kCapitalsVariant)
        for (int i = 1; i + 1 < n; ++i)
            if (dotted[i] == '.' && dotted[i - 1] == 'l' && dotted[i + 1] == 'l')
                dotted[i] = static_cast<char>(kMiddleDot);
    if (p < 0) return le_verify_form(dotted, n, request);
    const int32_t found = le_verify_form(dotted, n, request);
    if (found != LE_FOUND) return found;
    request->answer_flags |= 0x02;
    le_mask_set(work->found_mask.w, p);
    return LE_FOUND;
}

// Turns the accented stem that precedes -lo or -la back into a verb and checks it with an added r:
// falá becomes fala, and falar must verify. LE_FOUND accepts, and LE_ACCEPT_CORRECTED means that
// stem now holds a better spelling. The stem is rewritten in place and is not restored on failure.
int32_t le_portuguese_verb_stem(char* stem, LeRequest* request) {
    const LeAffix& affix = le_session_of(request)->work->affix;
    const int n = Len(stem);
    // Two bytes are kept free for the longest ending that is added to stem below.
    if (n == 0 || n + 2 > LE_MAX_WORD) return LE_NOT_FOUND;
    const auto x = static_cast<unsigned char>(stem[n - 1]);
    const bool fazer_like =
        EndsWith(stem, "faz\xEA") || EndsWith(stem, "traz\xEA") || EndsWith(stem, "diz\xEA");
    bool que = false;
    if (x == 0xE1) {
        stem[n - 1] = 'a';
    } else if (x == 0xED && n >= 2 && Vowel(request, stem[n - 2])) {
        stem[n - 1] = 'i';
    } else if (x == 0xF4) {
        stem[n - 1] = 'o';
    } else if (x == 0xEA) {
        // These verbs shorten before the pronoun: fazê is cut to fa and then becomes fá, while
        // dizê becomes di because no a is left to take an accent.
        if (fazer_like && (affix.suffix_mask & 0x20)) {
            stem[n - 2] = '\0';
            if (n >= 3 && stem[n - 3] == 'a') stem[n - 3] = static_cast<char>(0xE1);
            request->request_flags |= LE_RQ_VERB_CORRECTED;
            return LE_ACCEPT_CORRECTED;
        }
        stem[n - 1] = 'e';
    } else if (x == kEAcute && EndsWith(stem, "qu\xE9")) {
        // From qué the plain que is made. With mask bit 0x20 it grows to querê and is offered
        // without a further check; otherwise quer has to verify and the é is put back afterwards.
        stem[n - 1] = 'e';
        que = true;
        if (affix.suffix_mask & 0x20) {
            std::strcat(stem, "r\xEA");
            request->request_flags |= LE_RQ_VERB_CORRECTED;
            return LE_ACCEPT_CORRECTED;
        }
    } else {
        // A stem without one of the accents above may come from a verb in z: fa is accepted as fá
        // if faz verifies. Without that mask bit or that word, the stem is accepted unchanged.
        if (affix.suffix_mask & 0x04) {
            char with_z[LE_WORD_BUFFER] = {};
            le_strncpy(with_z, stem, LE_MAX_WORD - 1);
            std::strcat(with_z, "z");
            if (Verify(with_z, request) == LE_FOUND) {
                if (x == 'e') stem[n - 1] = static_cast<char>(0xEA);
                if (x == 'o') stem[n - 1] = static_cast<char>(0xF4);
                if (x == 'a') stem[n - 1] = static_cast<char>(0xE1);
                return LE_ACCEPT_CORRECTED;
            }
        }
        return LE_FOUND;
    }
    char with_r[LE_WORD_BUFFER] = {};
    le_strncpy(with_r, stem, LE_MAX_WORD - 1);
    std::strcat(with_r, "r");
    if (Verify(with_r, request) != LE_FOUND) return LE_NOT_FOUND;
    if (que) {
        stem[Len(stem) - 1] = static_cast<char>(kEAcute);
        return LE_ACCEPT_CORRECTED;
    }
    return LE_FOUND;
}

// Runs the whole search in a fixed order: old marks are cleared, a lone affix is handled, the
// whole word is verified, then a prefix is split off, then a pronoun, and at last a missing or
// needless apostrophe is considered. The first step with a verdict ends the search. The order
// protects ordinary words, since one that verifies as a whole is never cut into pieces.
int32_t le_affix_rules(const char* word_in, LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeAffix& affix = work->affix;
    const uint8_t language = request->language;
    le_clear_affix_side(request, 1);
    le_clear_affix_side(request, 0);
    // The rules below add request flags one by one, so the marks of an earlier run must go first
    // or they would show up in this answer.
    request->request_flags &= ~(0x1u | 0x2u | 0x4u | 0x10u | 0x400u | 0x1000u | 0x2000u);
    affix.affix_notes = static_cast<uint8_t>(affix.affix_notes & ~0x80);
    affix.affix_state = 0;
    std::memset(affix.replacement_suffix, 0, sizeof affix.replacement_suffix);
    affix.replacement_features = 0;
    for (uint16_t& m : affix.side_marks)
        m = 0;
    affix.prefix_features = affix.suffix_features = 0;
    TSpare spare;
    char word[LE_WORD_BUFFER] = {};
    le_strncpy(word, word_in, LE_MAX_WORD);
    if (request->trailing_apostrophe) {
        const int32_t r = TrailingApostrophe(request);
        if (r != LE_DONE) return r;
        // TrailingApostrophe may have shortened the word in the request, and the local copy is cut
        // to match.
        word[request->word_len < LE_MAX_WORD ? request->word_len : LE_MAX_WORD] = '\0';
    }
    if (OneOf(language, {LE_LANG_FRENCH, LE_LANG_PORTUGUESE, LE_LANG_CATALAN}) &&
        (request->leading_hyphen || (language == LE_LANG_CATALAN && request->leading_apostrophe))) {
        const int32_t r = JoinedClitic(request);
        if (r != LE_NOT_FOUND) return r;
    }
    work->alt_capacity = LE_POOL_MAX;
    int32_t result = LE_NOT_FOUND;
    {
        char whole[LE_WORD_BUFFER] = {};
        // The Catalan check may write middle dots into its buffer, so it works on a copy and the
        // later steps still see the word as written.
        std::memcpy(whole, word, sizeof whole);
        const int n = Len(whole);
        if (language == LE_LANG_CATALAN)
            result = !work->user_break_mask.empty() ? le_catalan_geminate_marked(whole, n, request)
                                                    : le_catalan_geminate(whole, n, request);
        else
            result = le_verify_form(whole, n, request);
    }
    if (result == LE_FOUND || result == LE_ACCEPT_CORRECTED) return result;
    const bool pending = (work->work_flags & LE_WF_APOSTROPHE) != 0;
    char rest[LE_WORD_BUFFER] = {};
    bool prefix_split = false;
    if (language == LE_LANG_SPANISH) {
        const int32_t r = le_spanish_accents(word, request, result);
        if (r != LE_DONE) return r;
    } else if (language != LE_LANG_PORTUGUESE && pending) {
        const int32_t r = SplitElidedPrefix(word, rest, request, &prefix_split);
        // LE_DONE and LE_NOT_FOUND both go on to the pronouns; prefix_split then tells whether
        // they are sought in rest or in the whole word.
        if (r != LE_DONE && r != LE_NOT_FOUND) return r == LE_GO_ON ? LE_NOT_FOUND : r;
        result = r;
    }
    const int16_t saved_end = session->word_end;
    const char* piece = prefix_split ? rest : word;
    bool suffix_split = false;
    bool to_apostrophe = false;
    const bool no_hyphen = request->hyphen_mask[0] == 0;
    // French and Portuguese need a hyphen for a pronoun, and Catalan needs a hyphen or an
    // apostrophe; without one the costly search for a suffix is left out.
    if ((language == LE_LANG_FRENCH || language == LE_LANG_PORTUGUESE) && no_hyphen) {
        // no attached pronoun without a hyphen
    } else if (language == LE_LANG_CATALAN && !pending && no_hyphen) {
        to_apostrophe = true;
    } else {
        const int32_t r = SplitClitic(piece, request, &spare, saved_end, &suffix_split);
        if (r != LE_GO_ON && r != LE_NEXT_SUFFIX) return r;
        result = r;
    }
    if (!to_apostrophe) {
        if (language == LE_LANG_FRENCH && spare.filled()) {
            std::memset(affix.suffix_text, 0, sizeof affix.suffix_text);
            std::memcpy(affix.suffix_text, spare.text, sizeof spare.text);
        }
        // SplitClitic leaves its last try in affix and in word_end. When no pronoun was accepted,
        // these two languages take both back, so the answer does not describe a split that failed.
        if (language == LE_LANG_SPANISH || language == LE_LANG_ITALIAN) {
            le_clear_affix_side(request, 0);
            session->word_end = saved_end;
        }
        if (!OneOf(language, {LE_LANG_FRENCH, LE_LANG_CATALAN, LE_LANG_ITALIAN}))
            return LE_NOT_FOUND;
    }
    // Reached by French, Catalan and Italian, the languages for which an elided article without
    // its apostrophe is still worth a try.
    const int32_t r = MissingApostrophe(word, rest, prefix_split, request);
    return r == LE_GO_ON || r == LE_NEXT_SUFFIX ? LE_NOT_FOUND : r;
}
