// The engine's entry for the personal dictionaries and the query over the registry's slots.
#include "text/linguistics/engine/le_personal_dict.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_user_dict_scan.h"
#include "text/linguistics/engine/le_utilities.h"
#include "text/linguistics/engine/le_word_preparation.h"
#include "text/linguistics/engine/le_word_table.h"

#include <cstring>
#include <new>

namespace {

// Preset for the positions le_word_find reports, so that a find which sets none can be told from a
// real place in the table.
constexpr uint16_t kNoSlot = LE_WT_EMPTY;
constexpr int kEntryKeyBuffer = LE_UD_KEY_BYTES + 1;

// An added or removed word and what is to be stored with it.
struct TEntryRecord {
    uint16_t client = 0;
    uint16_t slot = 0;
    char word[LE_WORD_BUFFER] = {}; // small letters, without break marks
    uint8_t case_class = 0;
    LeMask case_mask;
    LeMask break_mask;
    uint8_t mark = 0;
    // Borrowed from the caller's request, not copied; it has to stay valid until EditEntry
    // returns.
    const char* annex = nullptr;
    uint16_t annex_len = 0;
    // Needed for a removal too, where the capitals are put back before the word is sought.
    const uint32_t* classes = nullptr;
    // Entries per hundred places of the hash table, rounded down.
    uint16_t fill_ratio = 0;
    LeErrorReport error;
};

const uint32_t* ClassesFor(uint8_t language) {
    // A language without a table of its own uses that of language 0.
    const uint32_t* classes = le_char_table(language);
    return classes ? classes : le_char_table(0);
}

bool IsCompiled(const LeUserDict* dict) {
    return dict->kind == LE_UD_KIND_COMPILED || dict->kind == LE_UD_KIND_COMPILED_PLAIN;
}

void QueryError(LeAltList* query, int16_t code) {
    // The first error stays: a later one does not replace it, but an error does replace a warning.
    if (query->error_code != 0 && query->error_severity >= LE_SEVERITY_ERROR) return;
    query->error_severity = LE_SEVERITY_ERROR;
    query->error_code = code;
}

void QueryWarning(LeAltList* query, int16_t code) {
    // A warning is stored only while no other warning or error is there, so it cannot hide what
    // was reported earlier.
    if (query->error_code != 0 && query->error_severity >= LE_SEVERITY_WARNING) return;
    query->error_severity = LE_SEVERITY_WARNING;
    query->error_code = code;
}

int32_t QueryFail(LeAltList* query, int16_t code) {
    // The return value is LE_FAIL in any case, even when QueryError keeps an older error code in
    // the query.
    QueryError(query, code);
    return LE_FAIL;
}

void CopyReport(LeErrorReport* to, int32_t severity, int16_t code) {
    to->severity = severity;
    to->code = code;
}

bool ClientKnown(uint16_t client) {
    const LeUserRegistry* r = g_user_registry;
    // Clients are numbered from 1. The range is tested before the number is used as an index, and
    // the record must carry the same number as its place.
    return registry_ready && r && client >= 1 && client <= LE_UD_CLIENTS &&
           client <= *r->client_count && r->client_marks[client] == LE_UD_IN_USE &&
           r->clients[client] && r->clients[client]->number == client;
}

// Whether the slot's language is one the query asks for; the look-up alone refuses dictionaries
// of every language for the masks of the languages 1 and 2.
bool LanguageFits(const LeAltList* query, const LeUserDict* dict, bool lookup) {
    // Each language has the bit (language - 1) & 31: language 4 needs bit 3, mask 0x8. A
    // dictionary of language 0 serves every language and fits any mask except 0.
    const uint32_t mask = query->language_mask;
    if (mask != LE_PD_ANY_LANGUAGE) {
        if (dict->language == 0) {
            if (mask == 0) return false;
        } else if ((mask & (1u << ((dict->language - 1) & 31))) == 0) {
            return false;
        }
    }
    // Of the masks with one bit, 1 gives 0 and 2 gives 1 and both are refused, while 4 gives 3 and
    // passes. Searches and the suggestion check call with `lookup` false and so do use such
    // dictionaries.
    if (lookup && dict->language == 0 && (((mask - 1) & 31) == 0 || ((mask - 1) & 31) == 1))
        return false;
    return true;
}

bool SlotEmpty(const LeUserDict* dict) {
    // The two kinds count differently: a compiled dictionary by its stored blocks, a word table by
    // the entry total that EditEntry keeps up to date.
    if (IsCompiled(dict)) return dict->dict.block_count == 0;
    return dict->entry_total == 0;
}

// The selection that the look-ups and searches share (not the language test).
bool Selected(const LeAltList* query, const LeUserDict* dict, uint16_t slot, bool filters) {
    // A client sees only its own slots. One that is being enumerated is passed over, because its
    // order and position belong to the enumeration until that ends.
    if (dict->client_index != query->client || dict->in_enumeration) return false;
    // Slot 0 in the query means all slots of the client; a filter of 0 below likewise means no
    // restriction.
    if (query->slot != 0 && query->slot != slot) return false;
    if (query->need_entries == 1 && SlotEmpty(dict)) return false;
    if (filters) {
        if (query->category_filter != 0 && query->category_filter != dict->category) return false;
        if (query->match_filter != 0 && query->match_filter != dict->match_code) return false;
        if (query->minimum_level != 0 && dict->level < query->minimum_level) return false;
    }
    // One common bit in either pair of masks is enough to leave the dictionary out.
    if ((dict->exclude_a & query->exclusion_a) || (dict->exclude_b & query->exclusion_b))
        return false;
    return true;
}

// Links the query and the word to the slot's work record before a search.
void LinkQuery(LeAltList* query, LeUserDict* dict, uint16_t slot) {
    // The buffer is cleared first, so that a shorter word does not keep the tail of the previous
    // one. The slot's own pool is emptied as well, which makes each search start without earlier
    // candidates.
    std::memset(dict->fold_buffer, 0, sizeof dict->fold_buffer);
    std::memcpy(dict->fold_buffer, query->word, strnlen(query->word, LE_MAX_WORD));
    dict->work.alt_list = query;
    dict->work.user_slot = slot;
    le_pool_reset(&dict->work.alt_count, &dict->work.alt_used, dict->work.pool, dict->work.offsets);
}

bool InPresenceFilter(const LeUserDict* dict, const char* word) {
    const LeCompiledImage* image = dict->image;
    // Without a usable filter the answer is true, which only means that the dictionary has to be
    // searched.
    if (!image || image->filter_bits == 0 || image->exclusion_filter.empty()) return true;
    uint16_t h1 = 0;
    uint32_t h2 = 0;
    le_hash_text(word, 0, static_cast<int>(strnlen(word, LE_MAX_WORD)) - 1, &h1, &h2);
    // The hash is cut to a bit number below filter_bits. With 4096 bits, a hash of 0x12345 becomes
    // 0x345, or 837, which is bit 5 of byte 104.
    uint32_t h = h2 & (image->filter_bits - 1u);
    if (h >= image->filter_bits) h -= image->filter_bits;
    // A filter shorter than its stated size cannot rule the word out, so it too leads to the real
    // search.
    if (h / 8 >= image->exclusion_filter.size()) return true;
    return (image->exclusion_filter[h / 8] & (1u << (h % 8))) != 0;
}

int32_t Lookup(LeAltList* query) {
    const LeUserRegistry* r = g_user_registry;
    bool found = false;
    const auto length = static_cast<int32_t>(strnlen(query->word, LE_MAX_WORD));
    // The look-up does not stop at the first hit: each fitting slot adds its candidates to the
    // same query, until the slots or the room in the list run out.
    for (uint16_t i = 1; i <= *r->slot_count; ++i) {
        if (r->slot_marks[i] != LE_UD_IN_USE) continue;
        LeUserDict* dict = r->slots[i];
        if (!dict || !Selected(query, dict, i, true)) continue;
        // A slot marked as in use whose record does not match its number ends the whole look-up,
        // not just this slot.
        if (le_slot_valid(i) != LE_DONE) return QueryFail(query, LE_UD_SLOT_NOT_IN_USE);
        if (!LanguageFits(query, dict, true)) continue;
        LinkQuery(query, dict, i);
        int32_t answer = LE_NOT_FOUND;
        if (IsCompiled(dict)) {
            // The filter spares the compiled search, but only for queries that ask for
            // dictionaries with entries.
            if (query->need_entries == 1 && !InPresenceFilter(dict, query->word)) continue;
            answer = le_lookup_compiled(query->word, length, dict);
        } else {
            uint16_t at = 0, free_slot = 0;
            answer =
                le_word_find(dict, query->word, &at, &free_slot, LE_FIND_COLLECT, query, nullptr);
            // The table search reports a hit as LE_DONE, the compiled one with the engine's own
            // answers; they are brought to one scale before being judged.
            if (answer == LE_DONE) answer = LE_FOUND;
        }
        // The link to the caller's list is cut before the answer is judged, so neither the
        // `continue` nor the `break` below leaves the slot pointing at it.
        dict->work.alt_list = nullptr;
        if (answer == LE_NOT_FOUND || answer == LE_UD_NOTHING_FOUND) continue;
        // A full list is a success: the candidates gathered so far stand, and no further slot is
        // asked.
        if (answer == LE_UD_LIST_FULL) {
            found = true;
            break;
        }
        found = true;
    }
    if (found) return LE_DONE;
    QueryError(query, LE_UD_NOTHING_FOUND);
    // Finding nothing has its own return value besides the error in the query. AddOrRemove depends
    // on this to tell a new word from a look-up that failed.
    return LE_UD_NOTHING_FOUND;
}

// The pattern, anagram and suggestion searches: every selected slot is prepared for its scan.
// Text dictionaries answer the pattern and anagram searches from their word tables; the
// similarity scans and the compiled dictionaries' searches beyond the exact look-up deliver no
// candidates yet.
int32_t Search(LeAltList* query, int32_t command) {
    const LeUserRegistry* r = g_user_registry;
    const auto length = static_cast<int32_t>(strnlen(query->word, LE_MAX_WORD));
    for (uint16_t i = 1; i <= *r->slot_count; ++i) {
        // Candidates of all slots share one list, so once it is full the remaining slots are not
        // scanned.
        if (query->found >= query->capacity) break;
        if (r->slot_marks[i] != LE_UD_IN_USE) continue;
        LeUserDict* dict = r->slots[i];
        if (!dict || !Selected(query, dict, i, true) || !LanguageFits(query, dict, false)) continue;
        LinkQuery(query, dict, i);
        LeWork* work = &dict->work;
        // The slot's work record gets the limits and the case of the query here, since the scan is
        // handed this record rather than the one of the session.
        work->alt_capacity = query->capacity;
        work->alt_pool_size = LE_POOL_SIZE;
        work->query_case_class = query->case_class;
        work->query_case_mask = query->case_mask;
        dict->dict.max_word_len = LE_MAX_WORD;
        switch (command) {
        case LE_QC_PATTERN:
            work->scan_mode = 5;
            if (!IsCompiled(dict)) le_scan_word_table(query->word, length, dict, work);
            break;
        case LE_QC_ANAGRAM:
            work->scan_mode = 6;
            // Words of fewer letters than the query's answer when the query allows them.
            work->suggest.min_len = query->anagram_param > 0 && query->anagram_param < length
                                        ? query->anagram_param
                                        : static_cast<int16_t>(length);
            if (!IsCompiled(dict)) {
                // The counts of the query's letters have to be in the work record before the scan
                // that receives it.
                le_letter_counts(query->word, work);
                le_scan_word_table(query->word, length, dict, work);
            }
            break;
        default: // the suggestions
            work->scan_mode = 100;
            // Remembered per slot: fetching further suggestions is refused for a selected compiled
            // dictionary without this mark, and EndEnumeration takes it away again.
            if (IsCompiled(dict) && command == LE_QC_SUGGEST_COMPILED) dict->suggestions_ready = 1;
            // Only the suggestion scan can fail the search. The results of the pattern and anagram
            // scans are not looked at, so those two searches end with what was collected.
            if (!IsCompiled(dict) &&
                le_scan_word_table(query->word, length, dict, work) == LE_FAIL) {
                dict->work.alt_list = nullptr;
                return QueryFail(query, LE_UD_NO_MEMORY);
            }
            break;
        }
        dict->work.alt_list = nullptr;
    }
    // A plain suggestion search always ends with this warning, the compiled one only while the
    // list has room. The answer is still LE_DONE, and unlike the look-up an empty result is no
    // error, so `found` has to be read.
    if (command == LE_QC_SUGGEST ||
        (command == LE_QC_SUGGEST_COMPILED && query->found < query->capacity))
        QueryWarning(query, LE_PD_PASSES_ENDED);
    return LE_DONE;
}

int32_t StartEnumeration(LeAltList* query, int32_t command) {
    LeUserDict* dict = le_user_slot(query->slot);
    // An enumeration works on one named slot, which must belong to the asking client.
    if (!dict || dict->client_index != query->client)
        return QueryFail(query, LE_UD_SLOT_NOT_IN_USE);
    if (dict->in_enumeration) return QueryFail(query, LE_PD_IN_ENUMERATION);
    if (IsCompiled(dict)) {
        // Used here for clearing the buffer and pool. The link itself is dropped at once, because
        // NextBatch sets it again for each batch, perhaps with another query.
        LinkQuery(query, dict, query->slot);
        dict->work.alt_list = nullptr;
        dict->image->walk_block = 0;
        dict->image->walk_skip = 0;
    } else {
        if (!dict->word_table) return QueryFail(query, LE_UD_SLOT_NOT_IN_USE);
        if (command == LE_QC_SORTED) {
            // Sorting changes the table's order, so le_word_sort_begin has to come first; its
            // counterpart le_word_sort_end runs in EndEnumeration.
            if (le_word_sort_begin(query->slot) != LE_DONE)
                return QueryFail(query, LE_UD_NO_MEMORY);
            le_word_sort(dict);
        }
        dict->word_table->enum_pos = 0;
        dict->word_table->enum_count = 0;
    }
    // Set last, so a start that fails leaves the slot usable. The command itself is stored,
    // because EndEnumeration must know whether the table was sorted.
    dict->in_enumeration = static_cast<uint8_t>(command);
    return LE_DONE;
}

int32_t EndEnumeration(LeAltList* query, int32_t command) {
    LeUserDict* dict = le_user_slot(query->slot);
    if (!dict || dict->client_index != query->client)
        return QueryFail(query, LE_UD_SLOT_NOT_IN_USE);
    // Ending the compiled suggestions concerns only the slot named in the query and does not need
    // a running enumeration.
    if (command == LE_QC_SUGGEST_COMPILED) {
        dict->suggestions_ready = 0;
        return LE_DONE;
    }
    if (!dict->in_enumeration) return QueryFail(query, LE_PD_IN_ENUMERATION);
    // The table's own order comes back only from a sorted enumeration, whatever ends it.
    if (!IsCompiled(dict) && dict->in_enumeration == LE_QC_SORTED &&
        le_word_sort_end(query->slot) != LE_DONE)
        return QueryFail(query, LE_UD_NO_MEMORY);
    dict->in_enumeration = 0;
    return LE_DONE;
}

int32_t NextBatch(LeAltList* query) {
    LeUserDict* dict = le_user_slot(query->slot);
    if (!dict || dict->client_index != query->client)
        return QueryFail(query, LE_UD_SLOT_NOT_IN_USE);
    if (!dict->in_enumeration) return QueryFail(query, LE_PD_IN_ENUMERATION);
    const int capacity = query->capacity < LE_POOL_MAX ? query->capacity : LE_POOL_MAX;
    if (IsCompiled(dict)) {
        dict->work.alt_list = query;
        dict->work.user_slot = query->slot;
        // The walk takes its limit from the query, so the capacity is lowered to at most
        // LE_POOL_MAX for the call and then put back for the caller.
        const int16_t saved = query->capacity;
        query->capacity = static_cast<int16_t>(capacity);
        const int32_t walked = le_walk_compiled(dict);
        query->capacity = saved;
        dict->work.alt_list = nullptr;
        // A failed walk is noted in the query, yet the batch itself answers LE_DONE.
        if (walked == LE_FAIL) QueryError(query, LE_UD_NOTHING_FOUND);
        return LE_DONE;
    }
    const uint32_t* classes = ClassesFor(dict->language);
    const char hyphen = static_cast<char>(dict->hyphen_char);
    for (int k = 0; k < capacity; ++k) {
        // le_user_dict_query has set `found` to 0, so filling starts at the first candidate. A
        // missing candidate or the end of the table closes the batch early, and `found` then tells
        // how many are valid.
        LeAltCandidate* c = query->candidates[query->found];
        if (!c) break;
        char text[LE_MAX_WORD + 4] = {};
        uint8_t key[kEntryKeyBuffer] = {};
        bool mark = false, annex = false;
        uint32_t annex_offset = 0;
        int32_t length = 0, annex_len = 0;
        if (le_word_next(dict, text, &mark, &annex, &annex_offset, &length, &annex_len, key) !=
            LE_DONE)
            break;
        *c = LeAltCandidate{};
        // The break marks go first, so that the case mask is taken from the bare letters. The
        // capitals must in turn be recorded before the loop below makes them small, as the mask is
        // then the only trace of them.
        le_strip_hyphens(text, c->break_mask.w, hyphen);
        const auto n = static_cast<int>(strnlen(text, LE_MAX_WORD));
        c->case_class = le_case_mask(text, 0, n - 1, c->case_mask.w, classes);
        // A capital and its small letter lie 32 apart in the character set, as with "A" (65) and
        // "a" (97); only characters the language classes as capitals are moved.
        for (int i = 0; i < n; ++i)
            if (le_class(classes, text[i]) & LE_CC_UPPER) text[i] = static_cast<char>(text[i] + 32);
        std::memcpy(c->word, text, static_cast<size_t>(n));
        c->excluded = mark ? 1 : 0;
        // Offset and length count only when the entry has an annex; otherwise both are 0, and
        // Listing takes a length of 0 as nothing to read.
        c->annex_offset = annex ? annex_offset : 0;
        c->annex_len = annex ? static_cast<uint16_t>(annex_len) : 0;
        c->dict_no = query->slot;
        c->language = dict->language;
        std::memcpy(c->key, key, LE_UD_KEY_BYTES);
        ++query->found;
    }
    return LE_DONE;
}

// Adds (mode 2) or removes (mode 3) an entry of a word-table dictionary.
int32_t EditEntry(TEntryRecord* entry, int32_t mode) {
    entry->error = LeErrorReport{};
    // The checks go from client to slot to word, and the first that fails decides the error code.
    // The table is not touched before all have passed.
    if (!ClientKnown(entry->client)) {
        le_record_error(&entry->error, LE_UD_NOT_REGISTERED);
        return LE_FAIL;
    }
    if (le_slot_valid(entry->slot) != LE_DONE) {
        le_record_error(&entry->error, LE_UD_SLOT_NOT_IN_USE);
        return LE_FAIL;
    }
    LeUserDict* dict = le_user_slot(entry->slot);
    // Adding or removing would upset the position, and perhaps the sorted order, of a running
    // enumeration.
    if (dict->in_enumeration) {
        le_record_error(&entry->error, LE_PD_IN_ENUMERATION);
        return LE_FAIL;
    }
    const auto length = strnlen(entry->word, LE_WORD_BUFFER);
    if (length == 0 || length > LE_MAX_WORD) {
        le_record_error(&entry->error, LE_PD_BAD_WORD);
        return LE_FAIL;
    }
    // This mode ends here: client, slot and word were checked, and nothing is changed.
    if (mode == 9) return LE_DONE;
    if (mode != 2 && mode != 3) {
        le_record_error(&entry->error, LE_UD_UNKNOWN_OPERATION);
        return LE_FAIL;
    }
    LeWordTable* table = dict->word_table;
    if (!table || dict->opened_read_only) {
        // Compiled dictionaries are read as they are stored.
        le_record_error(&entry->error, LE_UD_KIND_REFUSED);
        return LE_FAIL;
    }
    if (mode == 2) {
        table->rebuilt = 1;
        // An annex counts only with both a pointer and a length; if either is missing, the word is
        // stored without one.
        const bool annex = entry->annex && entry->annex_len != 0;
        const int32_t added =
            le_word_add(dict, entry->word, entry->mark != 0, annex, annex ? entry->annex : nullptr,
                        annex ? entry->annex_len : 0, entry->break_mask.w, entry->case_mask.w,
                        entry->case_class, entry->slot, nullptr);
        // An empty table would mean a division by zero. With 750 entries in 1000 places the ratio
        // becomes 75.
        if (table->hash_size != 0)
            entry->fill_ratio =
                static_cast<uint16_t>(uint32_t(table->entry_count) * 100 / table->hash_size);
        switch (added) {
        case LE_DONE:
            ++dict->entry_total;
            return LE_DONE;
        // These answers mean that the word was stored but something is worth reporting, so the
        // total rises just as for LE_DONE and the code is kept as a warning.
        case LE_UD_NEARLY_FULL:
        case LE_UD_GROWN:
        case 5157:
        case LE_UD_REPLACEMENT_DROPPED:
            ++dict->entry_total;
            le_record_warning(&entry->error, static_cast<int16_t>(added));
            return LE_DONE;
        default:
            le_record_error(&entry->error, static_cast<int16_t>(added));
            return LE_FAIL;
        }
    }
    char written[LE_WORD_BUFFER] = {};
    std::memcpy(written, entry->word, length);
    // The entry holds small letters while the exact search wants the word as written, so its
    // capitals are rebuilt from the case class and mask first.
    le_restore_capitals(written, static_cast<int>(length), entry->case_class, entry->case_mask.w,
                        LE_CASE_LOWER, entry->classes);
    uint16_t at = kNoSlot, free_slot = kNoSlot;
    if (le_word_find(dict, written, &at, &free_slot, LE_FIND_EXACT, nullptr, nullptr) != LE_DONE ||
        at == kNoSlot) {
        le_record_error(&entry->error, LE_UD_NOTHING_FOUND);
        return LE_FAIL;
    }
    if (le_word_delete(dict, at) != LE_DONE) {
        le_record_error(&entry->error, LE_UD_TOO_MANY_DAMAGED);
        return LE_FAIL;
    }
    // The place gets the mark for deleted entries, which is distinct from LE_WT_EMPTY.
    table->hash[at] = LE_WT_DELETED;
    if (dict->entry_total > 0) --dict->entry_total;
    // No enumeration can be running here, as the check above refused that, and StartEnumeration
    // sets this counter to 0 again.
    table->enum_count = table->entry_count;
    if (table->hash_size != 0)
        entry->fill_ratio =
            static_cast<uint16_t>(uint32_t(table->entry_count) * 100 / table->hash_size);
    table->rebuilt = 1;
    return LE_DONE;
}

// Operations 1 and 2: the word as the entry record stores it.
int32_t AddOrRemove(LeRequest* request, LePersonalRequest* personal, LeSession* session) {
    TEntryRecord entry;
    // Personal has just copied the client number from the request into the work record.
    entry.client = session->work->user_client;
    entry.classes = ClassesFor(personal->language);
    const char hyphen = personal->hyphen_char;
    char text[LE_WORD_BUFFER + 1] = {};
    std::memcpy(text, personal->word, strnlen(personal->word, LE_WORD_BUFFER));
    if (request->trim_punctuation && text[0] != '\0') {
        // `start` and `end` are both inclusive: for "(word)" with the brackets trimmed they are 1
        // and 4, so 4 characters move to the front and the new end is set behind them.
        int16_t start = 0, end = 0;
        uint8_t edges = 0;
        // This case is told by the return value alone; no error is recorded in the personal
        // request.
        if (le_trim_word(text, &start, &end, &edges, entry.classes) != LE_DONE)
            return LE_PD_SINGLE_CHARACTER;
        const int n = end - start + 1;
        std::memmove(text, text + start, static_cast<size_t>(n));
        text[n] = '\0';
    }
    // Break marks do not count towards the longest word: "ta=ble" has 6 characters but 5 letters.
    // The limit also guarantees that the stripped word fits the entry.
    int letters = 0;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p != hyphen) ++letters;
    if (letters > LE_MAX_WORD) {
        le_record_error(&personal->error, LE_PD_BAD_WORD);
        return LE_FAIL;
    }
    le_strip_hyphens(text, entry.break_mask.w, hyphen);
    const auto n = static_cast<int>(strnlen(text, LE_WORD_BUFFER));
    entry.case_class = le_case_mask(text, 0, n - 1, entry.case_mask.w, entry.classes);
    for (int i = 0; i < n; ++i)
        if (le_class(entry.classes, text[i]) & LE_CC_UPPER)
            text[i] = static_cast<char>(text[i] + 32);
    std::memcpy(entry.word, text, static_cast<size_t>(n));
    entry.slot = personal->slot;
    entry.mark = personal->attr_kind;
    if (personal->annex_len != 0) {
        entry.annex = personal->annex;
        entry.annex_len = personal->annex_len;
    }
    // Only an addition is checked for duplicates. An empty word skips the look-up and is refused
    // by EditEntry instead.
    if (personal->op == LE_PD_ADD && n > 0) {
        LeAltList* query = session->alt_list;
        // The session's list is reused between operations, so every filter is set here; one left
        // over could hide the duplicate that is being sought.
        std::memset(query->word, 0, sizeof query->word);
        std::memcpy(query->word, entry.word, static_cast<size_t>(n));
        query->capacity = LE_POOL_MAX;
        query->slot = personal->slot;
        query->client = entry.client;
        query->hyphen_char = hyphen;
        query->break_mask = entry.break_mask;
        query->case_class = entry.case_class;
        query->case_mask = entry.case_mask;
        query->language_mask = LE_PD_ANY_LANGUAGE;
        query->filter = 0;
        query->need_entries = 0;
        query->category_filter = 0;
        query->match_filter = 0;
        query->minimum_level = 0;
        query->exclusion_a = query->exclusion_b = 0;
        const int32_t looked = le_user_dict_query(query, LE_QC_LOOKUP, LE_QM_RUN);
        // Only LE_FAIL stops the addition; LE_UD_NOTHING_FOUND is the normal answer for a new word
        // and is not passed on as an error.
        if (looked == LE_FAIL) {
            CopyReport(&personal->error, query->error_severity, query->error_code);
            return LE_FAIL;
        }
        if (query->error_code != LE_UD_NOTHING_FOUND)
            CopyReport(&personal->error, query->error_severity, query->error_code);
        for (int i = 0; i < query->found; ++i) {
            const LeAltCandidate* c = query->candidates[i];
            // The letters already match, so the case decides. Mixed case is compared letter by
            // letter through the masks, other words by their class alone. The same letters in
            // another case class therefore count as a new entry.
            const bool same = entry.case_class == LE_CASE_MIXED
                                  ? c->case_mask.w[0] == entry.case_mask.w[0] &&
                                        c->case_mask.w[1] == entry.case_mask.w[1]
                                  : c->case_class == entry.case_class;
            if (same) {
                le_record_error(&personal->error, LE_PD_ALREADY_THERE);
                return LE_FAIL;
            }
        }
    }
    const int32_t edited = EditEntry(&entry, personal->op == LE_PD_ADD ? 2 : 3);
    if (edited != LE_DONE) {
        CopyReport(&personal->error, entry.error.severity, entry.error.code);
        return LE_FAIL;
    }
    // The edit may have added or removed an excluding word, so the session's stored answer is
    // worked out anew.
    session->work->any_excluding = static_cast<uint8_t>(le_any_excluding_dict());
    // A warning from a successful edit is passed on, although the answer is LE_DONE.
    if (entry.error.code != 0) CopyReport(&personal->error, entry.error.severity, entry.error.code);
    return LE_DONE;
}

int32_t Listing(LeRequest* request, LePersonalRequest* personal, LeSession* session) {
    LeAltList* query = session->alt_list;
    // The caller's batch size is honoured only up to LE_POOL_MAX.
    const int capacity = personal->batch_size < LE_POOL_MAX ? personal->batch_size : LE_POOL_MAX;
    query->capacity = static_cast<int16_t>(capacity);
    query->slot = personal->slot;
    query->client = session->work->user_client;
    query->language_mask = LE_PD_ANY_LANGUAGE;
    int32_t answer = LE_FAIL;
    switch (personal->op) {
    case LE_PD_LIST_SORTED:
        answer = le_user_dict_query(query, LE_QC_SORTED, LE_QM_RUN);
        break;
    case LE_PD_LIST:
        answer = le_user_dict_query(query, LE_QC_STORED, LE_QM_RUN);
        break;
    case LE_PD_END_SORTED:
        answer = le_user_dict_query(query, LE_QC_SORTED, LE_QM_END);
        break;
    case LE_PD_END_LIST:
        answer = le_user_dict_query(query, LE_QC_STORED, LE_QM_END);
        break;
    default: // the next batch
        query->hyphen_char = personal->hyphen_char;
        // Sorted and stored listings fetch their batches with the same command, because
        // le_user_dict_query accepts only this one for the next batch of an enumeration. The order
        // was fixed when the listing began.
        answer = le_user_dict_query(query, LE_QC_SORTED, LE_QM_NEXT);
        break;
    }
    if (answer != LE_DONE) {
        CopyReport(&personal->error, query->error_severity, query->error_code);
        return LE_FAIL;
    }
    // Starting and ending a listing deliver no words; only a batch goes on to fill the caller's
    // entries.
    if (personal->op != LE_PD_NEXT_BATCH) return LE_DONE;
    LeWork* work = session->work;
    work->alt_capacity = LE_POOL_MAX;
    // The work record is tied to the request's pool and that pool emptied, since the words of a
    // listing go into the entries instead. The counts are written back to the request at the end.
    work->pool = request->alt_pool;
    work->offsets = request->alt_offsets;
    work->alt_count = request->alt_count;
    work->alt_used = request->alt_used;
    le_pool_reset(&work->alt_count, &work->alt_used, work->pool, work->offsets);
    const int count = query->found < capacity ? query->found : capacity;
    for (int i = 0; i < count; ++i) {
        const LeAltCandidate* c = query->candidates[i];
        LePersonalEntry* out = personal->entries ? personal->entries[i] : nullptr;
        // A missing entry ends the batch with an error. Entries before it are already filled, but
        // entry_count is not updated.
        if (!out) {
            le_record_error(&personal->error, LE_UD_NO_MEMORY);
            return LE_FAIL;
        }
        *out = LePersonalEntry{};
        const auto n = static_cast<int>(strnlen(c->word, LE_MAX_WORD));
        std::memcpy(out->word, c->word, static_cast<size_t>(n));
        const LeUserDict* dict = le_user_slot(c->dict_no);
        // Candidates carry small letters, so the capitals are rebuilt with the classes of the
        // dictionary's own language, or those of language 0 if the slot cannot be found.
        le_restore_capitals(out->word, n, c->case_class, c->case_mask.w, LE_CASE_LOWER,
                            ClassesFor(dict ? dict->language : 0));
        out->dict_no = c->dict_no;
        out->excluded = c->excluded;
        out->break_mask[0] = c->break_mask.w[0];
        out->break_mask[1] = c->break_mask.w[1];
        if (c->annex_len != 0) {
            char annex[LE_ANNEX_MAX + 1] = {};
            const int32_t read = le_read_annex(c->dict_no, query->client, c->annex_offset,
                                               c->annex_len, annex, sizeof annex);
            if (read != LE_DONE) {
                le_record_error(&personal->error, static_cast<int16_t>(read));
                return LE_FAIL;
            }
            // The annex is cut to the size of the entry's field; the entry was cleared above, so
            // its last byte stays 0.
            std::memcpy(out->annex, annex, strnlen(annex, sizeof out->annex - 1));
        }
    }
    personal->entry_count = static_cast<uint16_t>(count);
    request->alt_count = work->alt_count;
    request->alt_used = work->alt_used;
    return LE_DONE;
}

int32_t SlotCommand(LePersonalRequest* personal, LeSession* session) {
    // Indexed by the operation's distance from LE_PD_OPEN, so the order here has to match that of
    // the LE_PD_ constants: open, save, save unsorted, close, discard.
    static constexpr int32_t kModes[] = {LE_UD_OPEN, LE_UD_SAVE, LE_UD_SAVE_UNSORTED, LE_UD_CLOSE,
                                         LE_UD_DISCARD};
    // Opening is exempt because its slot number is only given out by the command. For the others a
    // running enumeration must be ended first, as the table may be sorted for it.
    if (personal->op != LE_PD_OPEN) {
        const LeUserDict* dict = le_user_slot(personal->slot);
        if (dict && dict->in_enumeration) {
            le_record_error(&personal->error, LE_PD_IN_ENUMERATION);
            return LE_FAIL;
        }
    }
    auto* command = new (std::nothrow) LeUserDictCommand;
    if (!command) {
        le_record_error(&personal->error, LE_UD_NO_MEMORY);
        return LE_FAIL;
    }
    std::memcpy(command->file_name, personal->name, sizeof command->file_name - 1);
    std::memcpy(command->file_folder, personal->folder, sizeof command->file_folder - 1);
    std::memcpy(command->save_name, personal->name2, sizeof command->save_name - 1);
    std::memcpy(command->save_folder, personal->folder2, sizeof command->save_folder - 1);
    std::memcpy(command->side_folder, personal->path3, sizeof command->side_folder - 1);
    command->requested_kind = personal->kind_wanted;
    command->kind = personal->kind;
    command->table_kb = personal->slot_flags;
    command->language = personal->language;
    command->hyphen_char = personal->hyphen_char;
    command->client = personal->client;
    command->slot_index = personal->slot;
    const int32_t answer = le_user_dict_command(command, kModes[personal->op - LE_PD_OPEN]);
    if (answer != LE_DONE) {
        CopyReport(&personal->error, command->error.severity, command->error.code);
        delete command;
        return LE_FAIL;
    }
    // Copied on success as well, so that a warning reaches the caller.
    CopyReport(&personal->error, command->error.severity, command->error.code);
    if (personal->op == LE_PD_OPEN) {
        personal->slot = command->slot_index;
        if (session) session->work->any_excluding = static_cast<uint8_t>(le_any_excluding_dict());
    } else if (personal->op == LE_PD_CLOSE) {
        // The number is cleared after a close, so the caller does not go on using a slot that may
        // be given to another dictionary.
        personal->slot = 0;
    }
    // The command may settle kind, language and break mark itself, and the caller gets the values
    // it ended with.
    personal->kind_wanted = command->requested_kind;
    personal->kind = command->kind;
    personal->language = command->language;
    personal->hyphen_char = static_cast<char>(command->hyphen_char);
    delete command;
    return LE_DONE;
}

int32_t Client(LePersonalRequest* personal) {
    LeClientRequest client;
    client.client = personal->client;
    const bool registering = personal->op == LE_PD_REGISTER;
    if (le_user_dict_client(&client, registering ? LE_UD_REGISTER : LE_UD_RELEASE) != LE_DONE) {
        le_record_error(&personal->error, client.error_code);
        return LE_FAIL;
    }
    // Only registering hands a number back; after a release the caller's field keeps the old one.
    if (registering) personal->client = client.client;
    return LE_DONE;
}

int32_t Personal(LeRequest* request, LePersonalRequest* personal) {
    // The default is written into the caller's request and so holds for its later calls too. A
    // mark of 0 could never match, since 0 ends the text.
    if (personal->hyphen_char == 0) personal->hyphen_char = '=';
    const uint8_t op = personal->op;
    LeSession* session = request ? le_session_of(request) : nullptr;
    // Adding, removing and listing need the session's work record and candidate list. Slot and
    // client operations also run without a request.
    const bool needs_session = (op >= LE_PD_ADD && op <= LE_PD_END_LIST && op != 3);
    if (needs_session && (!session || !session->work || !session->alt_list)) {
        le_record_error(&personal->error, LE_UD_NOT_REGISTERED);
        return LE_FAIL;
    }
    // This has to happen before the dispatch, because AddOrRemove and Listing read the client from
    // the work record and not from the personal request.
    if (session && session->work &&
        ((op >= LE_PD_ADD && op <= LE_PD_END_LIST && op != 3) || op == LE_PD_OPEN))
        session->work->user_client = personal->client;
    switch (op) {
    case LE_PD_ADD:
    case LE_PD_REMOVE:
        return AddOrRemove(request, personal, session);
    case LE_PD_LIST_SORTED:
    case LE_PD_LIST:
    case LE_PD_NEXT_BATCH:
    case LE_PD_END_SORTED:
    case LE_PD_END_LIST:
        return Listing(request, personal, session);
    case LE_PD_OPEN:
    case LE_PD_SAVE:
    case LE_PD_SAVE_UNSORTED:
    case LE_PD_CLOSE:
    case LE_PD_DISCARD:
        return SlotCommand(personal, session);
    case LE_PD_REGISTER:
    case LE_PD_RELEASE:
        return Client(personal);
    default:
        // An operation that is not listed changes nothing and is not reported as an error.
        return LE_DONE;
    }
}

} // namespace

int32_t le_slot_valid(uint16_t slot) {
    const LeUserRegistry* r = g_user_registry;
    // Slots are numbered from 1 and 0 is never valid. The range is tested before the index is
    // used.
    if (!registry_ready || !r || slot == 0 || slot > LE_UD_SLOTS) return LE_FAIL;
    const LeUserDict* dict = r->slots[slot];
    // A slot counts only if its record exists, carries its own number and is marked as in use; any
    // two of these are not enough.
    return dict && dict->slot_index == slot && r->slot_marks[slot] == LE_UD_IN_USE ? LE_DONE
                                                                                   : LE_FAIL;
}

void le_letter_counts(const char* word, LeWork* work) {
    // The counts of the previous word are cleared first. "banana" then gives 3 for "a", 2 for "n"
    // and 1 for "b".
    std::memset(work->suggest.letter_counts, 0, sizeof work->suggest.letter_counts);
    // The cast keeps letters above 127 from becoming negative indexes where char is signed.
    for (const char* p = word; *p != '\0' && p - word < LE_MAX_WORD; ++p)
        ++work->suggest.letter_counts[static_cast<unsigned char>(*p)];
}

int32_t le_read_annex(uint16_t slot, uint16_t client, uint32_t offset, uint16_t length,
                      char* buffer, int32_t size) {
    if (!ClientKnown(client)) return LE_UD_NOT_REGISTERED;
    LeUserDict* dict = le_user_slot(slot);
    if (!dict || size <= 0) return LE_UD_NOTHING_FOUND;
    buffer[0] = '\0';
    // One byte is kept for the NUL: an annex of 300 bytes read into a buffer of 256 is cut to 255.
    const int32_t n = length < size - 1 ? length : size - 1;
    // An empty annex is a success and leaves an empty string, set just above.
    if (n <= 0) return LE_DONE;
    // A word table keeps its annexes in the side text, where the offset is used as it is. A
    // compiled dictionary has them in its own file, counted from base_offset.
    if (dict->word_table) {
        if (offset > INT32_MAX ||
            le_side_text_read(buffer, n, static_cast<int32_t>(offset), slot) != LE_DONE)
            return LE_UD_NOTHING_FOUND;
        buffer[n] = '\0';
        return LE_DONE;
    }
    if (dict->file == LE_NO_FILE) return LE_UD_NOTHING_FOUND;
    // Added in 64 bits, so a large offset cannot wrap round and pass the limit test below.
    const uint64_t at = uint64_t(dict->base_offset) + offset;
    int32_t read = 0;
    if (at > INT32_MAX || le_file_seek(dict->file, static_cast<int32_t>(at), 0) != LE_DONE ||
        le_file_read(dict->file, n, buffer, &read) != LE_DONE || read != n)
        return LE_UD_NOTHING_FOUND;
    buffer[n] = '\0';
    return LE_DONE;
}

int32_t le_copy_answers(LeRequest* request, bool skip_excluded) {
    LeSession* session = le_session_of(request);
    if (!session || !session->alt_list || !session->work) return LE_FAIL;
    const LeAltList* query = session->alt_list;
    LeWork* work = session->work;
    // The classes of the session's open dictionary come first; those of the request's language
    // serve only when there are none.
    const uint32_t* classes = session->dict && session->dict->char_classes
                                  ? session->dict->char_classes
                                  : ClassesFor(request->language);
    for (int i = 0; i < query->found && i < LE_POOL_MAX; ++i) {
        const LeAltCandidate* c = query->candidates[i];
        // Set before excluded words are skipped, so after the loop the field names the dictionary
        // of the last candidate looked at, even if that one was not copied.
        request->user_dict_id = static_cast<int16_t>(c->dict_no);
        if (skip_excluded && c->excluded) continue;
        char text[LE_WORD_BUFFER] = {};
        const auto n = static_cast<int>(strnlen(c->word, LE_MAX_WORD));
        std::memcpy(text, c->word, static_cast<size_t>(n));
        // The higher of the two case classes wins, so a word stored in small letters can take on
        // the capitals of the query, while a stored form of higher class is not lowered.
        const uint8_t raised =
            c->case_class > work->query_case_class ? c->case_class : work->query_case_class;
        le_restore_capitals(text, n, raised, c->case_mask.w, c->case_class, classes);
        // If the pool refuses a word, copying ends with LE_FAIL and the words added before it stay
        // in the pool.
        if (le_pool_add_work(text, n, work, 1) == LE_FAIL) return LE_FAIL;
    }
    return LE_DONE;
}

void le_user_query_prepare(LeAltList* query, const char* word, int32_t length,
                           const LeRequest* request, const LeWork* work) {
    // The rest of the field stays 0 and so ends the word; `length` must leave room for at least
    // one such byte.
    std::memset(query->word, 0, sizeof query->word);
    if (length > 0) std::memcpy(query->word, word, static_cast<size_t>(length));
    query->capacity = LE_POOL_MAX;
    // Every field that narrows a search is set to "no restriction", so nothing from an earlier use
    // of the list takes part. The report and `found` are reset by le_user_dict_query itself.
    query->slot = 0;
    query->client = work->user_client;
    query->hyphen_char = request->hyphen_char != 0 ? request->hyphen_char : '=';
    query->case_class = work->query_case_class;
    query->case_mask = work->query_case_mask;
    query->break_mask = LeMask{};
    // Language 4 becomes bit 3, mask 0x8, matching the test in LanguageFits; a request without a
    // language asks for all of them.
    query->language_mask =
        request->language == 0 ? 0xFFFFFFFFu : 1u << ((request->language - 1) & 31);
    query->filter = 0;
    query->need_entries = 0;
    query->category_filter = 0;
    query->match_filter = 0;
    query->minimum_level = 0;
    query->exclusion_a = query->exclusion_b = 0;
    query->anagram_param = 0;
}

int32_t le_user_dict_query(LeAltList* query, int32_t command, int32_t mode) {
    // Each call starts with a clean report and an empty list, so the caller has to take the
    // candidates of one batch before asking for the next.
    query->error_severity = 0;
    query->error_code = 0;
    query->found = 0;
    const LeUserRegistry* r = g_user_registry;
    if (!registry_ready || !r) return QueryFail(query, LE_UD_NOT_REGISTERED);
    // A number outside the registered range is reported differently from one inside it whose
    // client is no longer known.
    if (query->client == 0 || query->client > *r->client_count)
        return QueryFail(query, LE_UD_SLOT_NOT_IN_USE);
    if (!ClientKnown(query->client)) return QueryFail(query, LE_UD_NOT_REGISTERED);
    if (*r->slot_count == 0) return QueryFail(query, LE_UD_SLOT_NOT_IN_USE);
    // A slot asked for by name is refused while it is being enumerated. With slot 0 such a slot is
    // silently passed over by Selected instead.
    if (mode == LE_QM_RUN && query->slot != 0) {
        const LeUserDict* dict = le_user_slot(query->slot);
        if (dict && dict->in_enumeration) return QueryFail(query, LE_PD_IN_ENUMERATION);
    }
    switch (mode) {
    case LE_QM_RUN:
        switch (command) {
        case LE_QC_LOOKUP:
            return Lookup(query);
        case LE_QC_PATTERN:
        case LE_QC_SUGGEST:
        case LE_QC_ANAGRAM:
        case LE_QC_SUGGEST_COMPILED:
            return Search(query, command);
        case LE_QC_SORTED:
        case LE_QC_STORED:
            return StartEnumeration(query, command);
        default:
            return QueryFail(query, LE_UD_UNKNOWN_OPERATION);
        }
    case LE_QM_END:
        if (command != LE_QC_SORTED && command != LE_QC_STORED && command != LE_QC_SUGGEST_COMPILED)
            return QueryFail(query, LE_UD_UNKNOWN_OPERATION);
        return EndEnumeration(query, command);
    case LE_QM_NEXT:
        if (command == LE_QC_SORTED) return NextBatch(query);
        if (command == LE_QC_SUGGEST_COMPILED) {
            // All selected compiled dictionaries must have been prepared by an earlier
            // LE_QC_SUGGEST_COMPILED run; the first one that was not ends the call with an error.
            for (uint16_t i = 1; i <= *r->slot_count; ++i) {
                if (r->slot_marks[i] != LE_UD_IN_USE) continue;
                LeUserDict* dict = r->slots[i];
                if (!dict || !IsCompiled(dict) || !Selected(query, dict, i, false) ||
                    !LanguageFits(query, dict, false))
                    continue;
                if (!dict->suggestions_ready) return QueryFail(query, LE_PD_NOT_READY);
            }
            // The compiled dictionaries' suggestion passes add nothing yet.
            QueryWarning(query, LE_PD_PASSES_ENDED);
            return LE_DONE;
        }
        return QueryFail(query, LE_UD_UNKNOWN_OPERATION);
    default:
        return QueryFail(query, LE_PD_UNKNOWN_MODE);
    }
}

int32_t le_personal_dict(LeRequest* request, LePersonalRequest* personal) {
    // Only running out of memory is turned into an error code here; other exceptions pass through
    // to the caller.
    try {
        return Personal(request, personal);
    } catch (const std::bad_alloc&) {
        le_record_error(&personal->error, LE_UD_NO_MEMORY);
        return LE_FAIL;
    }
}
