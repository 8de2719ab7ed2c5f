/*
 * Decides whether a form is a known word, whether its capitals are acceptable, and which spellings
 * go to the list of alternatives. le_verify_form asks its sources from the personal dictionaries
 * to the cache and the main dictionary, then tries spelling fallbacks, and leaves the entries it
 * met in the parallel result_ arrays of LeWork. le_check_case reads and adjusts those arrays, so
 * it has to run after them, and it needs the query's case class and mask in the same LeWork.
 * le_accept_candidate filters a proposed word, gives it the query's capitals and affixes and adds
 * it to the pool. Bits in the session's flag_word and in the request carry side results between
 * the steps.
 */
#include "text/linguistics/engine/le_verification.h"

#include "text/linguistics/engine/le_affix_case_fit.h"
#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_entry_info.h"
#include "text/linguistics/engine/le_hyphenation.h"
#include "text/linguistics/engine/le_languages.h"
#include "text/linguistics/engine/le_modules.h"
#include "text/linguistics/engine/le_personal_dict.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_word_cache.h"
#include "text/linguistics/engine/le_word_list_scan.h"
#include "text/linguistics/engine/le_word_preparation.h"

#include <cstring>

namespace {

// This bit and the cache and change bits below are gathered in the local flags of le_verify_form
// and reach session->flag_word only at its last return; the early returns leave them out.
constexpr uint16_t kVerifiedInDictionary = 0x40;
constexpr uint16_t kKnownToTheCache = 0x20;
constexpr uint16_t kSessionCompoundWord = 0x08;
// Tested against chosen_flags; a single one of these four bits is enough to keep a form the cache
// knew from being hyphenated.
constexpr uint16_t kUnbrokenKinds = 0x0C0C;
constexpr uint16_t kEnteredInCache = 0x01;
constexpr uint16_t kCachedAsNotFound = 0x200;
// Bit 0x04 of the session's second byte: the cache knew a form as wrong.
constexpr uint16_t kCachedAsUnknown = 0x0400;
constexpr uint16_t kOfferedChange = 0x04;
// Same value as kCapitalsVariant; the language decides which meaning applies. This one is compared
// with the whole variant number, while the capitals one is tested as a single bit.
constexpr uint32_t kYoVariant = 0x40;
constexpr uint32_t kCapitalsVariant = 0x40;
constexpr unsigned char kYo = 0xA1;
constexpr uint32_t kRqYoWritten = 0x04;
constexpr uint8_t kLangNePrefix = 1;
// A bit of work_flags, not of flag_word, where the same value is kCachedAsNotFound. While it is
// set, le_accept_candidate neither checks the affixes nor joins them to the stem.
constexpr uint16_t kAccentPassRunning = 0x200;
constexpr unsigned char kGreekFinalSigma = 0xFD;
constexpr unsigned char kGreekFinalCapital = 0xAF;

// Gates two steps of le_verify_form: keeping certain kinds of entry out of the cache, and
// hyphenating forms that the cache already knew.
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

// Exchange sort into ascending case class: classes 3, 1, 2 become 1, 3, 2 and then 1, 2, 3. The
// eight arrays describe one entry per index, so they must be swapped together; an array added to
// the set has to be added here too.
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
            std::swap(work->result_aux_a[i], work->result_aux_a[j]);
            std::swap(work->result_aux_b[i], work->result_aux_b[j]);
        }
    }
}

// The personal dictionaries' hits of a form, kept for the capitals check after the main
// dictionary was asked.
struct TUserHits {
    int count = 0;
    // True when the one hit has mixed capitals and the query has not. le_verify_form returns to
    // such a hit only after its other look-ups have failed.
    bool capitals_only = false;
    bool own_breaks = false; // a hit carries break points of its own
    uint8_t case_class[LE_MAX_ENTRIES] = {};
    LeMask case_mask[LE_MAX_ENTRIES];
};

// A hit of these languages decides without the main dictionary even without its own breaks.
bool UserHitsFinal(uint8_t language) {
    switch (language) {
    case 0:
    case 1:
    case 3:
    case 5:
    case 8:
    case 9:
    case 12:
        return true;
    default:
        return false;
    }
}

// Looks the form up in the session's client's personal dictionaries: 10 an accepted hit, 11 no
// hit (or capitals only, or an excluded one without a replacement that applies), 2 an excluded
// hit whose replacement was offered.
int32_t AskUserDictionaries(const char* form, int32_t length, LeRequest* request, TUserHits* hits) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    LeAltList* query = session->alt_list;
    // Without a query record, a client number or a ready registry the personal dictionaries are
    // passed over, which the caller cannot tell from a plain miss.
    if (!query || work->user_client == 0 || !registry_ready) return LE_NOT_FOUND;
    le_user_query_prepare(query, form, length, request, work);
    if (le_user_dict_query(query, LE_QC_LOOKUP, LE_QM_RUN) != LE_DONE || query->found <= 0)
        return LE_NOT_FOUND;
    // Set before the hits are judged, so it also stands after a capitals-only miss. le_verify_form
    // relies on that later, and clears it if the main dictionary finds the form itself.
    request->answer_flags |= LE_AF_FROM_USER_DICT;
    // The result_ arrays and TUserHits hold LE_MAX_ENTRIES entries, so further hits are not
    // copied. The search for excluded hits below has its own limit and still looks at them.
    const int count = query->found < LE_MAX_ENTRIES ? query->found : LE_MAX_ENTRIES;
    work->result_count = static_cast<int16_t>(count);
    int mixed = 0;
    for (int i = 0; i < count; ++i) {
        const LeAltCandidate* hit = query->candidates[i];
        work->result_case_class[i] = hit->case_class;
        work->result_case_mask[i] = hit->case_mask;
        if (!hit->break_mask.empty()) hits->own_breaks = true;
        hits->case_class[i] = hit->case_class;
        hits->case_mask[i] = hit->case_mask;
        if (hit->case_class == LE_CASE_MIXED) ++mixed;
    }
    hits->count = count;
    // For example, one entry with a capital inside the word and a query all in lower case: the
    // answer is a miss for now, but hits keeps the entry's class and mask.
    if (count == 1 && mixed == 1 && work->query_case_class != LE_CASE_MIXED) {
        hits->capitals_only = true;
        if (query->candidates[0]->excluded) request->request_flags |= LE_RQ_EXCLUDED_MET;
        return LE_NOT_FOUND;
    }
    bool excluded = false;
    // One excluded hit outweighs accepted ones: with an accepted and an excluded hit and no
    // replacement that applies, the answer is LE_NOT_FOUND. The first replacement that does apply
    // ends the search.
    for (int i = 0; i < query->found && i < LE_POOL_MAX; ++i) {
        if (!query->candidates[i]->excluded) continue;
        excluded = true;
        uint32_t flags = 0;
        const int32_t resolved = le_resolve_replacement(request, i, &flags);
        if (resolved != LE_NOT_FOUND) return resolved;
    }
    return excluded ? LE_NOT_FOUND : LE_FOUND;
}

// Whether a personal dictionary of the client holds the word, in that case class, as excluded.
// The look-up has its own query record: the scan that offers the word may be using the
// session's.
bool ExcludedByUser(const char* word, int32_t length, uint8_t case_class, uint16_t client) {
    // The length is checked before the copy, which has to fit query.word together with its NUL.
    if (!registry_ready || length <= 0 || length > LE_MAX_WORD) return false;
    LeAltList query;
    // The query holds pointers into this local array, so both must live until the results have
    // been read.
    LeAltCandidate candidates[LE_POOL_MAX];
    for (int i = 0; i < LE_POOL_MAX; ++i)
        query.candidates[i] = &candidates[i];
    std::memcpy(query.word, word, static_cast<size_t>(length));
    query.word[length] = '\0';
    query.client = client;
    query.language_mask = LE_PD_ANY_LANGUAGE;
    query.filter = 1; // marked entries only
    if (le_user_dict_query(&query, LE_QC_LOOKUP, LE_QM_RUN) != LE_DONE) return false;
    // An optional-case candidate is looked for as lower case, so an excluded lower-case entry
    // blocks it, while an excluded entry of another class does not.
    const uint8_t wanted = case_class == LE_CASE_OPTIONAL ? LE_CASE_LOWER : case_class;
    for (int i = 0; i < query.found; ++i)
        if (candidates[i].excluded && candidates[i].case_class == wanted) return true;
    return false;
}

} // namespace

// Answers LE_FOUND, LE_NOT_FOUND, or LE_ACCEPT_CORRECTED when a different spelling was put into
// the pool. An outside module or morfo may give an answer of its own, which is passed on. The
// query's case class and mask must be set beforehand.
int32_t le_verify_form(const char* form, int32_t length, LeRequest* request) {
    LeSession* session = le_session_of(request);
    LeWork* work = session->work;
    const LeDict* dict = session->dict;
    const uint8_t language = request->language;
    // Entries are cleared to the end, because later steps read elements 0 and 1 of some arrays
    // without looking at result_count first.
    for (int i = 0; i < LE_MAX_ENTRIES; ++i) {
        work->result_case_class[i] = 0;
        work->result_case_mask[i] = LeMask{};
        work->result_flags[i] = 0;
        work->result_attr_no[i] = 0;
        work->result_info[i] = 0;
        work->result_variant[i] = 0;
        work->result_aux_a[i] = 0;
        work->result_aux_b[i] = 0;
    }
    work->result_count = 0;
    const bool morfo = language == LE_LANG_MORFO && session->morfo != nullptr;
    uint16_t flags = 0;
    int32_t outcome = LE_NOT_FOUND;
    // The personal dictionaries are asked first, then an outside module or the main dictionary.
    TUserHits hits;
    // Means that the cache and the main dictionary need not be asked any more. It does not mean
    // found: it is also set when the cache knows the form as wrong.
    bool asked = false;
    if (length > 0 && length <= LE_MAX_WORD) {
        const int32_t user = AskUserDictionaries(form, length, request, &hits);
        if (user == LE_FOUND) {
            le_word_features(form, length, dict, work);
            // For the remaining languages a hit without breaks goes on with outcome already
            // LE_FOUND, so that morfo can still be asked when the hyphenation dictionary is in
            // use.
            if (hits.own_breaks || UserHitsFinal(language)) return LE_FOUND;
            outcome = LE_FOUND;
            asked = true; // the main dictionary is not asked
        } else if (user != LE_NOT_FOUND) {
            // A replacement for an excluded word is already in the pool, so no other source may
            // accept the form.
            return user;
        }
    }
    // A form longer than the main dictionary's words is not in it; a personal dictionary that
    // writes it with other capitals may still know it.
    // The languages of an outside module have no main dictionary: the module answers.
    if (le_module_language(language)) return asked ? outcome : le_call_ichu(request, form);
    const bool too_long = length > dict->max_word_len || length <= 0;
    if (too_long && !asked && !hits.capitals_only) {
        // The main dictionary's longest word does not bind this module, so it still gets a try at
        // longer forms within the engine's own word limit.
        if (morfo && length > 0 && length < LE_MAX_WORD)
            return le_call_morfo(session->morfo, request, work, form);
        return LE_NOT_FOUND;
    }
    // A form gets here only through a personal hit, accepted or with other capitals. Marking it as
    // asked keeps it away from the cache and the main dictionary.
    if (too_long) asked = true;
    // The cache is left out when break points are wanted and the dictionary has an H section, so
    // that the look-up itself runs each time.
    const bool cached = request->cache_size != 0 && length <= LE_CACHE_LONGEST &&
                        !(request->use_hyph_dict != 0 && dict->section_h_size != 0);
    if (cached && !asked) {
        bool single = false;
        if (le_cache_lookup(form, length, &single, request) == LE_FOUND) {
            flags |= kKnownToTheCache;
            // Attribute number 0 in the first entry is the mark of a form stored as wrong; the
            // store near the end of this function writes that mark.
            if (work->result_attr_no[0] == 0) {
                session->flag_word |= kCachedAsUnknown;
                work->result_count = 0;
                asked = true; // the cache knows the form as wrong
            } else if (single) {
                // A single entry is taken without comparing its case class with the query's.
                outcome = LE_FOUND;
                asked = true;
            } else {
                for (int i = 0; i < work->result_count && !asked; ++i) {
                    // An entry of class 4 counts as class 0 here. When no entry matches the
                    // query's class, asked stays false and the main dictionary decides, though the
                    // form remains noted as known to the cache.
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
        // The main dictionary knows the form itself, so the answer is no longer credited to the
        // personal dictionary that had it only with other capitals.
        if (hits.capitals_only)
            request->answer_flags &= static_cast<uint8_t>(~LE_AF_FROM_USER_DICT);
        flags |= kVerifiedInDictionary;
        outcome = LE_FOUND;
        from_dictionary = true;
        if (work->result_count > 1) {
            bool matched = false;
            for (int i = 0; i < work->result_count && !matched; ++i)
                matched = work->result_case_class[i] == work->query_case_class;
            if (!matched) {
                // No entry has the query's class, so the flags come from the entry beside the one
                // with bit 0x01: with info 0x01 and 0x00, chosen_flags becomes 0x00.
                // le_accept_candidate refuses a word whose chosen flags carry that bit.
                if (work->result_info[0] & 0x01)
                    work->chosen_flags = work->result_info[1];
                else if (work->result_info[1] & 0x01)
                    work->chosen_flags = work->result_info[0];
            }
        }
    }
    if (language == LE_LANG_SECOND && !too_long) {
        if ((request->variant & 0xFFFF) == kYoVariant && outcome == LE_FOUND &&
            work->result_variant[0] != 0 && work->result_variant[0] <= length) {
            // The dictionary writes this letter as yo: that spelling is offered.
            char written[LE_WORD_BUFFER];
            std::memcpy(written, form, static_cast<size_t>(length));
            written[length] = '\0';
            // The stored number counts back from the end of the word: with length 6 and number 2,
            // index 4 is overwritten. The check for 1 to length above keeps the index inside the
            // word.
            written[length - work->result_variant[0]] = static_cast<char>(kYo);
            le_pool_add_work(written, length, work, 1);
            outcome = LE_ACCEPT_CORRECTED;
            flags |= kOfferedChange;
            request->request_flags |= kRqYoWritten;
        } else if (outcome == LE_NOT_FOUND) {
            // Tried only after a miss; it may accept the form as written or put a corrected
            // spelling into the pool, and only the latter counts as an offered change.
            const int32_t yo = le_yo_variant(form, length, request);
            if (yo != LE_NOT_FOUND) {
                flags |= kVerifiedInDictionary;
                if (yo == LE_ACCEPT_CORRECTED) flags |= kOfferedChange;
                outcome = yo;
                from_dictionary = true;
            }
        }
    }
    if (cached && from_dictionary && outcome == LE_FOUND && length < LE_CACHE_LONGEST + 1) {
        // In these languages a form with one of the 0x260 bits in its first two entries is not
        // cached, so it goes to the main dictionary again next time.
        const bool unbroken_kind = HyphenatingLanguage(language) &&
                                   ((work->result_info[0] | work->result_info[1]) & 0x260) != 0;
        // Each entry found goes into the cache; a single one carries the single-entry note.
        for (int i = 0; i < work->result_count && !unbroken_kind; ++i) {
            // The loop ends at the first entry that cannot be stored; the ones before it stay in
            // the cache.
            if (le_cache_store(form, length, work->result_case_class[i], i, work->result_count == 1,
                               request) != LE_FOUND)
                break;
            flags |= kEnteredInCache;
        }
    }
    // With use_hyph_dict on, the cache is consulted only if the dictionary has no H section, so
    // this step runs for such dictionaries alone.
    if (request->use_hyph_dict != 0 && HyphenatingLanguage(language) && outcome != LE_NOT_FOUND &&
        !(session->flag_word & kSessionCompoundWord) && !(work->chosen_flags & kUnbrokenKinds) &&
        (flags & kKnownToTheCache)) {
        // A form the cache knew gets its break points from the hyphenation dictionary here; the
        // main dictionary's look-up hyphenates the forms it finds itself.
        le_hyphenate_found_form(
            form, length, work->result_count > 0 && work->result_case_class[0] == LE_CASE_INITIAL,
            request);
    }
    if ((!cached || !from_dictionary) && outcome == LE_NOT_FOUND && !too_long) {
        const uint8_t q = work->query_case_class;
        const bool vowel_first = (le_class(dict->char_classes, form[0]) & LE_CC_VOWEL) != 0;
        // Such a query has no capital vowel that could have lost its accent. With the capitals
        // variant, French and Spanish skip the accent look-up for it: a lone capital B is skipped,
        // a lone capital E is not.
        const bool plain_query = q == LE_CASE_LOWER || (q == LE_CASE_INITIAL && !vowel_first);
        const bool accented_capitals =
            (language == LE_LANG_FRENCH || language == LE_LANG_SPANISH) &&
            (request->variant & kCapitalsVariant);
        if (!(accented_capitals && plain_query) &&
            le_capital_accent_lookup(form, length, request) == LE_FOUND)
            outcome = LE_FOUND;
    }
    if (language == LE_LANG_DUTCH && outcome != LE_FOUND && !too_long) {
        // A word written with accents that the dictionary writes without them.
        char plain[LE_WORD_BUFFER];
        std::memcpy(plain, form, static_cast<size_t>(length));
        plain[length] = '\0';
        le_drop_accent(plain, 3, request);
        // If no accent was dropped, the spelling is the one already looked up, and a second
        // look-up could only miss again.
        if (std::memcmp(plain, form, static_cast<size_t>(length)) != 0 &&
            le_verify_exact_form(plain, 0, request) == LE_FOUND) {
            le_pool_add_work(plain, length, work, 1);
            outcome = LE_ACCEPT_CORRECTED;
            flags |= kOfferedChange;
            work->work_flags |= 0x02;
        }
    }
    // A personal dictionary that writes the word with other capitals still knows it.
    if (outcome == LE_NOT_FOUND && hits.capitals_only &&
        (request->answer_flags & LE_AF_FROM_USER_DICT)) {
        bool replaced = false;
        if (request->request_flags & LE_RQ_EXCLUDED_MET) {
            uint32_t replacement_flags = 0;
            // Entry 0 is the right one, since capitals_only is set only when there was exactly one
            // hit.
            replaced =
                le_resolve_replacement(request, 0, &replacement_flags) == LE_ACCEPT_CORRECTED;
            flags = static_cast<uint16_t>(flags | replacement_flags);
        }
        // The bit is read afresh because le_resolve_replacement clears it when the replacement's
        // class does not fit or its text is empty.
        if (!(request->request_flags & LE_RQ_EXCLUDED_MET) || replaced) {
            // The saved hits are put back, since the look-ups in between may have written other
            // entries into the result_ arrays.
            work->result_count = hits.count;
            for (int i = 0; i < hits.count; ++i) {
                work->result_case_class[i] = hits.case_class[i];
                work->result_case_mask[i] = hits.case_mask[i];
            }
            outcome = replaced ? LE_ACCEPT_CORRECTED : LE_FOUND;
            asked = true;
        }
    }
    // Asked for forms still unknown, and for accepted ones too when break points are wanted. Its
    // positive answer returns at once, past the sorting and the update of flag_word.
    if (morfo &&
        (outcome == LE_NOT_FOUND || ((outcome == LE_FOUND || outcome == LE_ACCEPT_CORRECTED) &&
                                     request->use_hyph_dict != 0))) {
        outcome = le_call_morfo(session->morfo, request, work, form);
        if (outcome != LE_NOT_FOUND) return outcome;
    }
    // A form is entered as wrong only when its blocks were read: a failed read proves nothing.
    if (cached && !asked && outcome == LE_NOT_FOUND && work->current_block >= 0) {
        // Writes the zero mark that the cache branch above reads as wrong.
        work->result_attr_no[0] = work->result_attr_no[1] = 0;
        if (le_cache_store(form, length, 0, 0, false, request) == LE_FOUND)
            flags |= kCachedAsNotFound;
    } else if (outcome == LE_FOUND && work->result_count >= 2) {
        // The lowest class comes first. The German rule below depends on this order, and
        // le_check_case takes the first entry that fits.
        SortEntriesByClass(work);
    }
    // Applies to a query with mixed capitals whose first letter is a capital, when the second
    // entry has bit 0x20 and the first has not. Only the first entry is kept, and it is then
    // treated as a word with an initial capital.
    if (outcome == LE_FOUND && language == LE_LANG_GERMAN && work->result_count >= 2 &&
        !(work->result_info[0] & 0x20) && (work->result_info[1] & 0x20) &&
        le_mask_test(work->query_case_mask.w, 0) && work->query_case_class == LE_CASE_MIXED) {
        work->result_count = 1;
        work->result_case_class[0] = LE_CASE_INITIAL;
    }
    session->flag_word = static_cast<uint16_t>(session->flag_word + flags);
    return outcome;
}

// Puts the replacement text of an excluded entry into the pool. LE_RQ_EXCLUDED_MET stays set after
// success, and also when there is no entry, no annex or a failed read; it is cleared only when the
// replacement does not suit the query's capitals or is empty.
int32_t le_resolve_replacement(LeRequest* request, int32_t entry, uint32_t* flags) {
    request->request_flags |= LE_RQ_EXCLUDED_MET;
    LeSession* session = le_session_of(request);
    LeAltList* query = session ? session->alt_list : nullptr;
    if (!query || entry < 0 || entry >= query->found || entry >= LE_POOL_MAX) return LE_NOT_FOUND;
    const LeAltCandidate* hit = query->candidates[entry];
    if (!hit || hit->annex_len == 0) return LE_NOT_FOUND;
    char text[LE_ANNEX_MAX + 1] = {};
    if (le_read_annex(hit->dict_no, query->client, hit->annex_offset, hit->annex_len, text,
                      sizeof text) != LE_DONE)
        return LE_NOT_FOUND;
    LeWork* work = session->work;
    const uint8_t q = work->query_case_class;
    // Relies on the numeric order of the case classes: the query must have at least the class of
    // the entry.
    bool applies = q >= hit->case_class;
    // A query with mixed capitals must match the entry's mask exactly, except at the last hit,
    // which serves as the fallback. Of three hits, entries 0 and 1 need equal masks and entry 2
    // does not.
    if (applies && q == LE_CASE_MIXED && entry != query->found - 1)
        applies = hit->case_mask.w[0] == work->query_case_mask.w[0] &&
                  hit->case_mask.w[1] == work->query_case_mask.w[1];
    // An annex can be far longer than a word, so no more than LE_MAX_WORD bytes of it are offered.
    const auto n = static_cast<int32_t>(strnlen(text, LE_MAX_WORD));
    if (!applies || n == 0) {
        request->request_flags &= ~LE_RQ_EXCLUDED_MET;
        return LE_NOT_FOUND;
    }
    uint32_t mask[2] = {0, 0};
    le_case_mask(text, 0, n - 1, mask, session->dict->char_classes);
    request->case_notes |= 0x02;
    *flags |= kOfferedChange;
    le_pool_add(text, n, &work->alt_count, &work->alt_used, work->alt_capacity, work->alt_pool_size,
                work->pool, work->offsets);
    return LE_ACCEPT_CORRECTED;
}

// Answers 1 for a sentence start, 0 for a place inside a sentence and 2 when the context does not
// settle it. le_check_case corrects capitals on 0 and 1 only, so 2 is the cautious answer.
int32_t le_sentence_start(const LeRequest* request) {
    const LeSession* session = le_session_of(request);
    const uint32_t* classes = session->dict->char_classes;
    const LePreviousWord* previous = session->previous;
    const char* marks = previous->following;
    const auto marks_len = static_cast<int>(std::strlen(marks));
    const auto prev_len = static_cast<int>(strnlen(request->previous_word, LE_WORD_BUFFER));
    if (prev_len == 0 || (prev_len == 1 && marks[0] == '.')) return 2;
    // The marks kept in the session belong to previous->form; if the request names another
    // previous word, they say nothing about this place.
    if (std::strncmp(previous->form, request->previous_word, LE_WORD_BUFFER) != 0) return 2;
    int answer = 0;
    const char* before = request->analysis_text_a;
    const auto before_len = static_cast<int>(std::strlen(before));
    const bool marks_end =
        marks_len > 0 && (le_class(classes, marks[marks_len - 1]) & LE_CC_SENTENCE_END);
    const bool before_ends =
        before_len > 0 && (le_class(classes, before[before_len - 1]) & LE_CC_SENTENCE_END);
    if (marks_end || before_ends) {
        // A sentence end counts as a start only if the text before the word is empty or begins
        // with an opening or sentence-ending character. Marks of a single full stop and no text
        // before give 1.
        answer = (before_len == 0 ||
                  (le_class(classes, before[0]) & (LE_CC_MAY_OPEN | LE_CC_SENTENCE_END)))
                     ? 1
                     : 2;
        // Dots in the last and the third-last place, as in an ellipsis, may or may not end a
        // sentence.
        if (marks_len >= 3 && marks[marks_len - 1] == '.' && marks[marks_len - 3] == '.')
            answer = 2;
        if (request->leading_apostrophe && request->language != LE_LANG_ENGLISH) answer = 0;
    } else {
        answer = 0;
        // Looks for a sentence end followed by other marks, such as a full stop before a closing
        // bracket. The last mark is left out because marks_end has already tested it.
        for (int i = 0; i + 1 < marks_len; ++i)
            if (le_class(classes, marks[i]) & LE_CC_SENTENCE_END) answer = 2;
    }
    if ((previous->work_flags & 0x0C) == 0x0C && marks[0] == '.') answer = 2;
    // Has to come last: a leading hyphen or digit overrides whatever the marks suggested.
    if (request->leading_hyphen || (le_class(classes, request->word[0]) & LE_CC_DIGIT)) answer = 0;
    return answer;
}

// On LE_FOUND form may have been rewritten in place with the query's capitals. On
// LE_ACCEPT_CORRECTED form is left alone and the dictionary's spelling is in the pool.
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
        // A reference on purpose: the changed classes stay in LeWork for the fitting loop below
        // and for later readers.
        uint8_t& e = work->result_case_class[i];
        if (e == LE_CASE_OPTIONAL) {
            if ((q == LE_CASE_INITIAL || q == LE_CASE_MIXED) && s == 0) {
                work->result_case_mask[i] = LeMask{};
                if (q0) request->case_notes |= 0x04;
            }
            // Turned to lower case before the next test, so at a sentence start an optional entry
            // also goes on to an initial capital.
            e = LE_CASE_LOWER;
        }
        // For example, a lower-case query and entry with s equal to 1: the entry becomes initial,
        // bit 0 is set in its mask and note 0x08 records the capital that the text lacks.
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
        // After a leading hyphen a fit between two mixed patterns is not enough; the first 32 mask
        // bits must be equal.
        if (request->leading_hyphen && q == LE_CASE_MIXED && e == LE_CASE_MIXED &&
            work->query_case_mask.w[0] != work->result_case_mask[i].w[0])
            continue;
        if (request->language == LE_LANG_DUTCH && form[0] == '\'' && e == LE_CASE_LOWER &&
            q == LE_CASE_INITIAL)
            continue;
        le_restore_capitals(form, length, q, work->query_case_mask.w, e, classes);
        // The hyphenated copy of the form needs the same capitals, or the two spellings would
        // differ.
        if (request->hyph_form[0] != '\0')
            le_restore_capitals(request->hyph_form,
                                static_cast<int>(strnlen(request->hyph_form, LE_MAX_WORD)), q,
                                work->query_case_mask.w, e, classes);
        return LE_FOUND;
    }
    if (work->result_count == 0) return LE_NOT_FOUND;
    if (request->language == LE_LANG_GERMAN && (request->request_flags & LE_RQ_CASE_DATA_LOCKED))
        return LE_NOT_FOUND;
    // The form as the dictionary writes it becomes the alternative.
    int pick = -1;
    // Looks first for an entry of the query's own class; for classes other than lower case the
    // first mask word must agree too.
    for (int i = 0; i < work->result_count && pick < 0; ++i)
        if (work->result_case_class[i] == q &&
            (q == LE_CASE_LOWER || work->result_case_mask[i].w[0] == work->query_case_mask.w[0]))
            pick = i;
    uint8_t render_class = 0;
    if (pick < 0) {
        // Otherwise the lowest class is taken, the earlier entry on a tie. A lower-case choice
        // still keeps a capital first letter that the query had.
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
    // The capitals are removed first so that only those of the chosen entry are put back. This
    // relies on each capital lying 32 below its small letter: 65 becomes 97.
    for (int i = 0; i < length; ++i)
        if (le_class(classes, corrected[i]) & LE_CC_UPPER)
            corrected[i] = static_cast<char>(corrected[i] + 32);
    le_restore_capitals(corrected, length, render_class, work->result_case_mask[pick].w,
                        render_class, classes);
    const uint8_t language = request->language;
    const bool capitals_variant = (request->variant & kCapitalsVariant) != 0;
    // French and Spanish lose accents on capitals only with the variant bit. Greek loses them in
    // an all-capitals query regardless, and otherwise needs the bit and a capital first letter.
    if (((language == LE_LANG_FRENCH || language == LE_LANG_SPANISH) && capitals_variant) ||
        (language == LE_LANG_GREEK && (q == LE_CASE_CAPITALS || (capitals_variant && q0))))
        le_fold_capital_accents(corrected, classes, language);
    le_pool_add_work(corrected, length, work, 1);
    request->request_flags |= LE_RQ_CASE_CORRECTED;
    session->flag_word |= kOfferedChange;
    return LE_ACCEPT_CORRECTED;
}

// Works on a copy, so word itself is unchanged. LE_NOT_FOUND means that a filter refused the
// candidate; otherwise the pool's own answer is returned.
int32_t le_accept_candidate(const LeDict* dict, LeWork* work, const char* word, int32_t length,
                            uint8_t case_class, const uint32_t case_mask[2]) {
    if (length < 0 || length > LE_MAX_WORD) return LE_NOT_FOUND;
    const uint32_t* classes = dict->char_classes;
    const uint8_t language = dict->language;
    const LeAffix& affix = work->affix;
    // Has room for the stem with both affixes, and starts zeroed so that the copied stem is
    // terminated.
    char text[LE_WORD_BUFFER + sizeof affix.prefix_text + sizeof affix.suffix_text + 2] = {};
    std::memcpy(text, word, static_cast<size_t>(length));
    const uint8_t q = work->query_case_class;
    // A word that the user's personal dictionaries exclude is never offered.
    if (work->any_excluding && work->user_client != 0 &&
        ExcludedByUser(text, length, case_class, work->user_client))
        return LE_NOT_FOUND;
    // Candidates from personal dictionary work skip the language filters, the affixes and the
    // query's capitals; only their own case class shapes them.
    if (work->user_dict_work) {
        if (case_class != LE_CASE_LOWER)
            le_restore_capitals(text, length, case_class, case_mask, case_class, classes);
        const int32_t added = le_pool_add_work(text, length, work, 1);
        return added == LE_FAIL ? LE_FAIL : added;
    }
    if (language == LE_LANG_SECOND && work->variant == kYoVariant && work->result_variant[0] != 0 &&
        work->result_variant[0] <= length)
        text[length - work->result_variant[0]] = static_cast<char>(kYo);
    const uint16_t chosen = work->chosen_flags;
    if ((chosen & 0x40) && work->user_break_mask.w[0] == 0) return LE_NOT_FOUND;
    // An entry marked with one or both of the bits 0x10 and 0x20 must have each one that the
    // request asks for: with variant 0x10, an entry with 0x20 is refused, while one with 0x30 or
    // with neither passes.
    if (language == LE_LANG_FRENCH && (work->result_variant[0] & 0x30) &&
        (((work->variant & 0x10) && !(work->result_variant[0] & 0x10)) ||
         ((work->variant & 0x20) && !(work->result_variant[0] & 0x20))))
        return LE_NOT_FOUND;
    // Bit 0x01 refuses the word in whatever case, bit 0x20 only in lower or optional case, so a
    // word with an initial capital gets past the latter.
    if ((chosen & 0x01) ||
        ((chosen & 0x20) && (case_class == LE_CASE_LOWER || case_class == LE_CASE_OPTIONAL)))
        return LE_NOT_FOUND;
    if (language == kLangNePrefix && work->ne_pending) {
        if (work->result_variant[0] == 0 || length + 2 > LE_MAX_WORD) return LE_NOT_FOUND;
        // The NUL moves along with the word, and the areas overlap, which is why memmove is
        // needed. A word of 5 letters becomes 7; the limit was checked beforehand.
        std::memmove(text + 2, text, static_cast<size_t>(length) + 1);
        text[0] = 'n';
        text[1] = 'e';
        length += 2;
    }
    const bool split = affix.prefix_text[0] != '\0' || affix.suffix_text[0] != '\0';
    uint8_t render = case_class == LE_CASE_OPTIONAL ? LE_CASE_LOWER : case_class;
    if (split && !(work->work_flags & kAccentPassRunning)) {
        if (le_affix_masks_fit(dict, work) != LE_FOUND ||
            le_affix_fit(text, length, dict, &affix) != LE_FOUND)
            return LE_NOT_FOUND;
        // The prefix length is also the index of the stem's first letter in the query: after a
        // prefix of 3 letters, capitals at 3 and 4 make a lower-case stem start with a capital.
        const auto p = static_cast<int>(strnlen(affix.prefix_text, sizeof affix.prefix_text));
        if (q == LE_CASE_MIXED && render == LE_CASE_LOWER &&
            le_mask_test(work->query_case_mask.w, p) &&
            le_mask_test(work->query_case_mask.w, p + 1))
            render = LE_CASE_INITIAL;
    }
    // With affixes cut off, the query's mask no longer lines up with the stem, so the stem's own
    // class and mask are used.
    if (affix.affix_size != 0 && split)
        le_restore_capitals(text, length, affix.stem_class, affix.stem_mask.w, render, classes);
    else
        le_restore_capitals(text, length, q, case_mask, render, classes);
    const bool capitals_variant = (work->variant & kCapitalsVariant) != 0;
    const bool first_capital = le_mask_test(work->query_case_mask.w, 0);
    if (((language == LE_LANG_FRENCH || language == LE_LANG_SPANISH) && capitals_variant) ||
        (language == LE_LANG_GREEK &&
         (q == LE_CASE_CAPITALS || (capitals_variant && first_capital))))
        le_fold_capital_accents(text, classes, language);
    // Tests word, not text, because the last letter of text may have been changed by the capitals
    // step.
    if (language == LE_LANG_GREEK && q == LE_CASE_CAPITALS && length > 0 &&
        static_cast<unsigned char>(word[length - 1]) == kGreekFinalSigma)
        text[length - 1] = static_cast<char>(kGreekFinalCapital);
    if (affix.affix_size != 0 && split && !(work->work_flags & kAccentPassRunning)) {
        char joined[sizeof text] = {};
        // One byte longer than the affix arrays and zeroed, so strlen finds an end even if an
        // array is full.
        char prefix[sizeof affix.prefix_text + 1] = {};
        char suffix[sizeof affix.suffix_text + 1] = {};
        std::memcpy(prefix, affix.prefix_text, sizeof affix.prefix_text);
        std::memcpy(suffix, affix.suffix_text, sizeof affix.suffix_text);
        const auto np = static_cast<int>(std::strlen(prefix));
        const auto ns = static_cast<int>(std::strlen(suffix));
        auto plain = [](uint8_t c) { return c == LE_CASE_OPTIONAL ? LE_CASE_LOWER : c; };
        // Each affix is written in its own class, with optional taken as lower case, independently
        // of how the stem was rendered.
        le_restore_capitals(prefix, np, plain(affix.prefix_class), case_mask,
                            plain(affix.prefix_class), classes);
        le_restore_capitals(suffix, ns, plain(affix.suffix_class), case_mask,
                            plain(affix.suffix_class), classes);
        std::memcpy(joined, prefix, static_cast<size_t>(np));
        std::memcpy(joined + np, text, static_cast<size_t>(length));
        std::memcpy(joined + np + length, suffix, static_cast<size_t>(ns));
        // Length has to grow with the join, as the pool is given it: 2 and 3 affix letters around
        // a stem of 5 make 10.
        length += np + ns;
        std::memcpy(text, joined, sizeof text);
    }
    // Mode 1 compares with the whole pool, so a spelling reached by two routes is recognised as a
    // duplicate.
    return le_pool_add_work(text, length, work, 1);
}
