// The registry of user dictionaries: client registration, and the slot commands that open,
// close, discard and save a user dictionary.
#include "text/linguistics/engine/le_user_dict.h"

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_user_dict_compiled.h"
#include "text/linguistics/engine/le_user_dict_scan.h"
#include "text/linguistics/engine/le_user_dict_text.h"
#include "text/linguistics/engine/le_word_table.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Owned here: le_registry_create sets the pointer and the flag together once all tables exist, and
// le_registry_free clears both. The lookups test both before they touch a table.
LeUserRegistry* g_user_registry = nullptr;
bool registry_ready = false;

namespace {

// Slots and clients are numbered from 1, so entry 0 of each table stays unused and the number 0
// can mean none.
constexpr int kSlotEntries = LE_UD_SLOTS + 1;
constexpr int kClientEntries = LE_UD_CLIENTS + 1;

// Keeps the first failure: once the result is LE_FAIL, later calls leave the code alone. The
// request's result must have been reset beforehand.
void ClientError(LeClientRequest* request, int16_t code) {
    if (request->result < LE_FAIL) {
        request->result = LE_FAIL;
        request->error_code = code;
    }
}

// Records the code and returns LE_FAIL, so a caller can leave in one statement; an error already
// in the report is kept.
int32_t Fail(LeUserDictCommand* command, int16_t code) {
    le_record_error(&command->error, code);
    return LE_FAIL;
}

// Cuts the text to fit and ends it with a zero in each case: a field of 8 bytes keeps at most 7
// characters. The size must be at least 1.
void CopyText(char* out, size_t size, const char* text) {
    const size_t n = strnlen(text, size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// The mark, the record and the number inside the record must all agree, so a client number that
// was released is refused.
bool ClientRegistered(uint16_t client) {
    if (!registry_ready || !g_user_registry) return false;
    const LeUserRegistry* r = g_user_registry;
    return client >= 1 && client <= LE_UD_CLIENTS && client <= *r->client_count &&
           r->client_marks[client] == LE_UD_IN_USE && r->clients[client] &&
           r->clients[client]->number == client;
}

// Frees everything of a slot and its number.
void le_close_slot(uint16_t slot_index) {
    LeUserRegistry* r = g_user_registry;
    // Without a registry, or for a number outside the table, there is nothing to free and the call
    // does nothing.
    if (!r || slot_index == 0 || slot_index > LE_UD_SLOTS) return;
    LeUserDict* dict = r->slots[slot_index];
    if (dict) {
        delete dict->image;
        // A handle supplied by the caller remains the caller's to close; only a file opened for
        // this slot is closed here.
        if (dict->file != LE_NO_FILE && !dict->file_given) le_file_close(dict->file);
        if (dict->word_table) {
            // The name is part of the table about to be freed, so it is copied first; the file is
            // removed only after the table has been released.
            const bool side = dict->word_table->side_name[0] != '\0';
            char name[sizeof dict->word_table->side_name];
            std::memcpy(name, dict->word_table->side_name, sizeof name);
            le_word_table_free(dict);
            if (side) le_file_remove(dict->side_folder, name);
        }
        le_scratch_words(&dict->work.buffers, 0, false);
        delete dict;
        r->slots[slot_index] = nullptr;
    }
    // The mark is cleared even when the slot has no record, which Open relies on when the record
    // could not be allocated.
    r->slot_marks[slot_index] = 0;
    // The count is the highest number in use, not the number of open slots. With slots 1 and 3
    // open, closing 3 lowers it from 3 to 1, whereas closing 1 leaves it at 3.
    while (*r->slot_count > 0 && r->slot_marks[*r->slot_count] != LE_UD_IN_USE)
        --*r->slot_count;
}

// Builds the slot record with its descriptor and work record; null when memory runs out.
LeUserDict* le_alloc_slot() {
    LeUserDict* dict = new (std::nothrow) LeUserDict;
    if (!dict) return nullptr;
    if (!le_scratch_words(&dict->work.buffers, LE_WORD_BUFFER, true)) {
        delete dict;
        return nullptr;
    }
    // The work record points into arrays of the same slot record, so a slot must stay where it was
    // allocated and not be copied by value.
    dict->work.pool = dict->pool;
    dict->work.offsets = dict->offsets;
    dict->work.alt_capacity = LE_POOL_MAX;
    dict->work.alt_pool_size = LE_POOL_SIZE;
    dict->work.user_dict_work = 1;
    dict->work.current_block = -1;
    return dict;
}

void le_copy_slot_settings(LeUserDict* dict, const LeUserDictCommand* command) {
    CopyText(dict->file_folder, sizeof dict->file_folder, command->file_folder);
    CopyText(dict->file_name, sizeof dict->file_name, command->file_name);
    CopyText(dict->side_folder, sizeof dict->side_folder, command->side_folder);
    // Both kinds are provisional: Open sets them again after detection may have replaced the
    // requested one.
    dict->kind = command->requested_kind;
    dict->kind_in_use = command->kind;
    dict->table_kb = command->table_kb;
    dict->language = command->language;
    // One bit for each language, with 0 standing for all of them: language 1 gives bit 0 and
    // language 18 gives bit 17. The mask keeps the shift below 32, so language 33 shares bit 0
    // with language 1.
    dict->language_bit =
        command->language == 0 ? 0xFFFFFFFFu : 1u << ((command->language - 1) & 31);
    dict->hyphen_char = command->hyphen_char != 0 ? command->hyphen_char : '=';
    dict->level = command->level;
    dict->match_code = command->match_code;
    dict->tag = command->tag;
    dict->category = command->category;
    // A key length beyond the limit becomes 0 instead of being cut to the limit.
    dict->entry_key_len = command->entry_key_len <= LE_UD_KEY_BYTES ? command->entry_key_len : 0;
    dict->client_index = command->client;
    dict->slot_index = command->slot_index;
    dict->busy = 0;
    dict->flagged_count = 0;
    dict->file_given = command->handle_given != 0;
    // The offset counts only for a handle the caller supplied; a file opened by name starts at 0.
    dict->base_offset = command->handle_given ? command->file_offset : 0;
}

// Creates the slot's side file of replacement texts under a name no file has.
int32_t OpenSideFile(LeUserDict* dict, LeUserDictCommand* command) {
    LeWordTable* table = dict->word_table;
    char name[8] = {};
    if (le_make_unique_name(dict->side_folder, name) != LE_DONE)
        return Fail(command, LE_UD_NO_SIDE_NAME);
    int32_t file = LE_NO_FILE;
    if (le_file_open(dict->side_folder, name, &file, LE_OPEN_CREATE) != LE_DONE)
        return Fail(command, LE_UD_OPEN_FAILED);
    // The name is stored as soon as the file exists, so that le_close_slot deletes it even if
    // reopening for reading and writing fails.
    std::memcpy(table->side_name, name, sizeof name);
    le_file_close(file);
    if (le_file_open(dict->side_folder, name, &file, LE_OPEN_READ_WRITE) != LE_DONE)
        return Fail(command, LE_UD_OPEN_FAILED);
    table->side_file = file;
    return LE_DONE;
}

// Reserves a slot, fills it from the command and loads the dictionary by kind. Failures after the
// slot is reserved go through le_close_slot, which copes with a partly built record, so no mark,
// file or memory stays behind.
int32_t Open(LeUserDictCommand* command) {
    LeUserRegistry* r = g_user_registry;
    uint16_t slot = 0;
    // A number above the highest one comes first, and gaps are searched only when the count has
    // reached the limit. With slots 1 and 3 open the next one is 4, not 2.
    if (*r->slot_count < LE_UD_SLOTS) {
        slot = static_cast<uint16_t>(*r->slot_count + 1);
    } else {
        for (uint16_t i = 1; i <= *r->slot_count && slot == 0; ++i)
            if (r->slot_marks[i] != LE_UD_IN_USE) slot = i;
    }
    if (slot == 0) return Fail(command, LE_UD_NO_FREE_SLOT);
    // The mark and the count are set before the allocation, so from here on le_close_slot can undo
    // the reservation.
    r->slot_marks[slot] = LE_UD_IN_USE;
    if (slot > *r->slot_count) *r->slot_count = slot;
    LeUserDict* dict = le_alloc_slot();
    if (!dict) {
        le_close_slot(slot);
        return Fail(command, LE_UD_NO_MEMORY);
    }
    r->slots[slot] = dict;
    // Has to come before the settings are copied: le_user_slot accepts a slot only if its record
    // carries its own number, and le_build_exclusion_filter finds the slot through the command.
    command->slot_index = slot;
    le_copy_slot_settings(dict, command);
    if (command->requested_kind == LE_UD_KIND_DETECT) {
        if (le_user_dict_detect_kind(command) != LE_DONE) {
            le_close_slot(slot);
            command->slot_index = 0;
            return LE_FAIL;
        }
    }
    // Detection works on the command, so the slot takes its kinds from there again before the
    // switch chooses a loader.
    dict->kind = command->requested_kind;
    dict->kind_in_use = command->kind;
    dict->opened_read_only = 0;
    int32_t answer = LE_DONE;
    switch (dict->kind) {
    case LE_UD_KIND_NEW:
    case LE_UD_KIND_PLAIN:
    case LE_UD_KIND_MARKED:
        dict->word_table = new (std::nothrow) LeWordTable;
        if (!dict->word_table || le_word_table_create(dict) != LE_DONE) {
            answer = Fail(command, LE_UD_NO_MEMORY);
            break;
        }
        answer = OpenSideFile(dict, command);
        // A new dictionary starts with an empty table and side file; the other two kinds read
        // their text into them.
        if (answer == LE_DONE && dict->kind != LE_UD_KIND_NEW) {
            answer = le_user_dict_load_text(command);
            // Loading may settle the language, so the caller gets the slot's value back.
            command->language = dict->language;
        }
        break;
    case LE_UD_KIND_COMPILED:
    case LE_UD_KIND_COMPILED_PLAIN:
        dict->image = new (std::nothrow) LeCompiledImage;
        if (!dict->image) {
            answer = Fail(command, LE_UD_NO_MEMORY);
            break;
        }
        if (le_user_dict_load_compiled(dict, command->handle_given != 0, command->file_handle) !=
            LE_DONE) {
            answer = Fail(command, LE_UD_OPEN_FAILED);
            break;
        }
        // The filter is built after loading because it needs the image and the flagged count; the
        // plain compiled kind goes without one.
        if (dict->kind == LE_UD_KIND_COMPILED && le_build_exclusion_filter(command) != LE_DONE)
            answer = Fail(command, LE_UD_NO_MEMORY);
        break;
    default:
        answer = Fail(command, LE_UD_KIND_REFUSED);
        break;
    }
    // The common way out for loading failures: the slot is released and the command's slot number
    // set to 0, so the caller holds no number of a freed slot.
    if (answer != LE_DONE) {
        le_close_slot(slot);
        command->slot_index = 0;
        return LE_FAIL;
    }
    command->slot_index = slot;
    command->flagged_count = dict->flagged_count;
    return LE_DONE;
}

// Closes, discards or saves an open slot after checking that its number, mark and record agree. A
// busy slot is refused for each of these operations, since closing would free a record still in
// use.
int32_t CloseOrSave(LeUserDictCommand* command, int32_t operation) {
    const uint16_t slot = command->slot_index;
    if (slot == 0 || slot > LE_UD_SLOTS) return Fail(command, LE_UD_BEYOND_TABLE);
    LeUserRegistry* r = g_user_registry;
    LeUserDict* dict = r->slots[slot];
    if (r->slot_marks[slot] != LE_UD_IN_USE || !dict || dict->slot_index != slot)
        return Fail(command, LE_UD_SLOT_NOT_IN_USE);
    if (dict->busy) return Fail(command, LE_UD_BUSY);
    if (dict->kind == LE_UD_KIND_COMPILED || dict->kind == LE_UD_KIND_COMPILED_PLAIN) {
        // Saving leaves a compiled dictionary open and unchanged; closing frees the slot.
        if (operation == LE_UD_CLOSE || operation == LE_UD_DISCARD) le_close_slot(slot);
        return LE_DONE;
    }
    LeWordTable* table = dict->word_table;
    if (!table) return Fail(command, LE_UD_SLOT_NOT_IN_USE);
    // Clearing the mark lets the close below go through without the unsaved check; for this one
    // kind it happens on a plain close or save too.
    if (operation == LE_UD_DISCARD || dict->kind == LE_UD_KIND_6) table->rebuilt = 0;
    // A text dictionary takes its language from the command on each of these operations, and
    // before saving.
    dict->language = command->language;
    if (operation == LE_UD_CLOSE || operation == LE_UD_DISCARD) {
        // A close with changes pending is refused and leaves the slot open, so the caller can
        // still save or discard.
        if (operation == LE_UD_CLOSE && table->rebuilt) return Fail(command, LE_UD_UNSAVED);
        le_close_slot(slot); // closes and deletes the side file
        return LE_DONE;
    }
    // Without a text kind of its own the command writes the slot's kind.
    if (command->kind != LE_UD_KIND_PLAIN && command->kind != LE_UD_KIND_MARKED)
        command->kind =
            dict->kind_in_use == LE_UD_KIND_PLAIN || dict->kind_in_use == LE_UD_KIND_MARKED
                ? dict->kind_in_use
                : dict->kind;
    // Only the plain save sorts; the unsorted one goes straight to writing the table as it stands.
    if (operation == LE_UD_SAVE) {
        if (le_word_sort_begin(slot) != LE_DONE) return Fail(command, LE_UD_NO_MEMORY);
        le_word_sort(dict);
    }
    const int32_t saved = le_user_dict_save_text(command);
    // The sort is ended whether or not the text was written, so a failed save does not leave the
    // table in its sorting state.
    if (operation == LE_UD_SAVE && le_word_sort_end(slot) != LE_DONE)
        return Fail(command, LE_UD_NO_MEMORY);
    return saved == LE_DONE ? LE_DONE : LE_FAIL;
}

} // namespace

// The first error stays, since later ones are often only its consequences; a report of lower
// severity is replaced.
void le_record_error(LeErrorReport* report, int16_t code) {
    if (report->code != 0 && report->severity >= LE_SEVERITY_ERROR) return;
    report->severity = LE_SEVERITY_ERROR;
    report->code = code;
}

// Fills an empty report or replaces one below warning severity, so the first warning stands and
// can still give way to an error.
void le_record_warning(LeErrorReport* report, int16_t code) {
    if (report->code != 0 && report->severity >= LE_SEVERITY_WARNING) return;
    report->severity = LE_SEVERITY_WARNING;
    report->code = code;
}

// Builds the registry all or nothing. The zeroed tables mean that no slot or client is in use, and
// the globals are set only once each allocation has succeeded. A failure returns LE_UD_NO_MEMORY
// and not LE_FAIL.
int32_t le_registry_create() {
    auto* r = static_cast<LeUserRegistry*>(std::calloc(1, sizeof(LeUserRegistry)));
    if (!r) return LE_UD_NO_MEMORY;
    r->slots = static_cast<LeUserDict**>(std::calloc(kSlotEntries, sizeof(LeUserDict*)));
    r->slot_count = static_cast<uint16_t*>(std::calloc(1, sizeof(uint16_t)));
    r->slot_marks = static_cast<uint16_t*>(std::calloc(kSlotEntries, sizeof(uint16_t)));
    r->client_count = static_cast<uint16_t*>(std::calloc(1, sizeof(uint16_t)));
    r->client_marks = static_cast<uint16_t*>(std::calloc(kClientEntries, sizeof(uint16_t)));
    r->clients =
        static_cast<LeUserDictClient**>(std::calloc(kClientEntries, sizeof(LeUserDictClient*)));
    if (!r->slots || !r->slot_count || !r->slot_marks || !r->client_count || !r->client_marks ||
        !r->clients) {
        // Freeing a null pointer does nothing, so the tables that were not obtained need no test
        // of their own.
        std::free(r->slots);
        std::free(r->slot_count);
        std::free(r->slot_marks);
        std::free(r->client_count);
        std::free(r->client_marks);
        std::free(r->clients);
        std::free(r);
        return LE_UD_NO_MEMORY;
    }
    g_user_registry = r;
    registry_ready = true;
    return LE_DONE;
}

// Closes the slots while the global pointer is still set, because le_close_slot reaches the tables
// through it. Only then are the clients and tables freed. A second call finds a null pointer and
// frees nothing.
void le_registry_free() {
    LeUserRegistry* r = g_user_registry;
    if (r) {
        // Runs over the whole table and not up to the slot count, which shrinks while slots are
        // being closed.
        for (int i = 1; i < kSlotEntries; ++i)
            if (r->slots[i]) le_close_slot(static_cast<uint16_t>(i));
        for (int i = 1; i < kClientEntries; ++i)
            std::free(r->clients[i]);
        std::free(r->slots);
        std::free(r->slot_count);
        std::free(r->slot_marks);
        std::free(r->client_count);
        std::free(r->client_marks);
        std::free(r->clients);
        std::free(r);
    }
    g_user_registry = nullptr;
    registry_ready = false;
}

// Gives the record only when the registry is ready and the slot's mark, pointer and own number
// agree; otherwise null, so callers can pass a number unchecked.
LeUserDict* le_user_slot(uint16_t slot_index) {
    const LeUserRegistry* r = g_user_registry;
    if (!registry_ready || !r || slot_index == 0 || slot_index > LE_UD_SLOTS) return nullptr;
    if (r->slot_marks[slot_index] != LE_UD_IN_USE) return nullptr;
    LeUserDict* dict = r->slots[slot_index];
    return dict && dict->slot_index == slot_index ? dict : nullptr;
}

// Registers or releases a client. The first registration creates the registry and the release of
// the last client frees it, so slot commands work only between the two.
int32_t le_user_dict_client(LeClientRequest* request, int32_t operation) {
    // The old result is cleared first, because ClientError writes a code only while no failure
    // stands.
    request->result = 0;
    request->error_code = 0;
    std::memset(request->cleared, 0, sizeof request->cleared);
    if (operation != LE_UD_REGISTER && operation != LE_UD_RELEASE) {
        ClientError(request, LE_UD_UNKNOWN_OPERATION);
        return LE_FAIL;
    }
    if (operation == LE_UD_REGISTER) {
        if (!registry_ready || !g_user_registry) {
            if (le_registry_create() != LE_DONE) {
                ClientError(request, LE_UD_NO_MEMORY);
                return LE_FAIL;
            }
            *g_user_registry->client_count = 0;
        }
        LeUserRegistry* r = g_user_registry;
        uint16_t number = 0;
        // Numbers are given out as for slots: one above the highest while there is room, then the
        // first gap.
        if (*r->client_count < LE_UD_CLIENTS) {
            number = static_cast<uint16_t>(*r->client_count + 1);
        } else {
            for (uint16_t i = 1; i <= *r->client_count && number == 0; ++i)
                if (r->client_marks[i] != LE_UD_IN_USE) number = i;
        }
        if (number == 0) {
            ClientError(request, LE_UD_OPEN_FAILED);
            return LE_FAIL;
        }
        r->client_marks[number] = LE_UD_IN_USE;
        auto* client = static_cast<LeUserDictClient*>(std::calloc(1, sizeof(LeUserDictClient)));
        if (!client) {
            // Takes back the mark set before the allocation; the count has not been raised yet, so
            // nothing else needs undoing.
            r->client_marks[number] = 0;
            ClientError(request, LE_UD_NO_MEMORY);
            return LE_FAIL;
        }
        client->number = number;
        client->options[0] = request->options[0];
        // The second option is kept only when the first is set; otherwise it is stored as 0
        // whatever the request holds.
        client->options[1] = request->options[0] != 0 ? request->options[1] : 0;
        r->clients[number] = client;
        if (number > *r->client_count) *r->client_count = number;
        request->client = number;
        return LE_DONE;
    }
    if (!registry_ready || !g_user_registry) {
        ClientError(request, LE_UD_NO_REGISTRY);
        return LE_FAIL;
    }
    LeUserRegistry* r = g_user_registry;
    const uint16_t number = request->client;
    if (number == 0 || number > *r->client_count) {
        ClientError(request, LE_UD_BEYOND_TABLE);
        return LE_FAIL;
    }
    if (r->client_marks[number] != LE_UD_IN_USE) {
        ClientError(request, LE_UD_NOT_REGISTERED);
        return LE_FAIL;
    }
    // A client cannot leave while it still owns an open dictionary, because closing that slot
    // needs a registered client.
    for (int i = 1; i <= *r->slot_count; ++i) {
        if (r->slot_marks[i] == LE_UD_IN_USE && r->slots[i] &&
            r->slots[i]->client_index == number) {
            ClientError(request, LE_UD_UNSAVED);
            return LE_FAIL;
        }
    }
    r->client_marks[number] = 0;
    std::free(r->clients[number]);
    r->clients[number] = nullptr;
    // Drops the free numbers at the end of the table: if clients 1 and 2 were in use and 1 has
    // already left, releasing 2 brings the count to 0.
    while (*r->client_count > 0 && r->client_marks[*r->client_count] != LE_UD_IN_USE)
        --*r->client_count;
    // Must stay the last step, since it frees the registry that r points to. A later registration
    // builds a new one.
    if (*r->client_count == 0) le_registry_free();
    return LE_DONE;
}

// The client is checked before the operation, so an unregistered caller gets LE_UD_NOT_REGISTERED
// even with an unknown operation.
int32_t le_user_dict_command(LeUserDictCommand* command, int32_t operation) {
    if (!ClientRegistered(command->client)) return Fail(command, LE_UD_NOT_REGISTERED);
    switch (operation) {
    case LE_UD_OPEN:
        return Open(command);
    case LE_UD_CLOSE:
    case LE_UD_DISCARD:
    case LE_UD_SAVE:
    case LE_UD_SAVE_UNSORTED:
        return CloseOrSave(command, operation);
    default:
        return Fail(command, LE_UD_UNKNOWN_OPERATION);
    }
}

// Answers 1 as soon as one open slot has flagged words. Marks and records are tested as well
// because the count may span closed slots.
int32_t le_any_excluding_dict() {
    const LeUserRegistry* r = g_user_registry;
    if (!registry_ready || !r) return 0;
    for (int i = 1; i <= *r->slot_count; ++i)
        if (r->slot_marks[i] == LE_UD_IN_USE && r->slots[i] && r->slots[i]->flagged_count != 0)
            return 1;
    return 0;
}

// Walks the compiled dictionary in batches and sets one filter bit for each excluded word.
// Different words can share a bit, so a set bit only means that a word may be excluded, while a
// clear bit rules it out for the words walked.
int32_t le_build_exclusion_filter(LeUserDictCommand* command) {
    LeUserDict* dict = le_user_slot(command->slot_index);
    if (!dict || !dict->image) return LE_FAIL;
    LeCompiledImage* image = dict->image;
    // With no flagged word or no filter there is nothing to build, and that counts as success.
    if (dict->flagged_count == 0 || image->filter_bits == 0) return LE_DONE;
    LeAltList* list = new (std::nothrow) LeAltList;
    if (!list) return LE_FAIL;
    LeAltCandidate candidates[LE_UD_BATCH];
    list->capacity = LE_UD_BATCH;
    for (int i = 0; i < LE_UD_BATCH; ++i)
        list->candidates[i] = &candidates[i];
    // The walk receives only the dictionary, so it finds the batch through the work record. The
    // candidates live on this function's stack and must not be reachable after it returns.
    dict->work.alt_list = list;
    image->walk_block = 0;
    image->walk_skip = 0;
    int32_t answer = LE_DONE;
    for (;;) {
        // Emptied before each batch, so a walk that adds nothing shows as 0 and ends the loop.
        list->found = 0;
        const int32_t walked = le_walk_compiled(dict);
        for (int i = 0; i < list->found; ++i) {
            if (!candidates[i].excluded) continue;
            const char* word = candidates[i].word;
            uint16_t h1 = 0;
            uint32_t h2 = 0;
            le_hash_text(word, 0, static_cast<int>(strnlen(word, LE_MAX_WORD)) - 1, &h1, &h2);
            // The mask picks a bit evenly only if filter_bits is a power of two. With 1024 bits, a
            // hash of 5003 gives 907, which is bit 3 of byte 113.
            uint32_t h = h2 & (image->filter_bits - 1u);
            if (h >= image->filter_bits) h -= image->filter_bits;
            image->exclusion_filter[h / 8] |= static_cast<uint8_t>(1u << (h % 8));
        }
        // Tested after the batch has been entered, so words delivered together with a final answer
        // still reach the filter.
        if (walked != LE_DONE || list->found == 0) break;
    }
    // The walk ends past the last block; a later enumeration starts afresh.
    image->walk_block = 0;
    image->walk_skip = 0;
    image->walk_mode = 0;
    // The pointer is cleared before the list goes, so later work on this slot cannot reach freed
    // memory through it.
    dict->work.alt_list = nullptr;
    delete list;
    return answer;
}
