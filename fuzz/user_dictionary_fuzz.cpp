// Bytes as a user dictionary of the spelling engine: opened into a registry slot as a plain or
// marked word list, a compiled dictionary or a file of unknown kind; then words are added and
// looked up, a text dictionary is saved and read back, a compiled one walked to its end, and
// everything is closed again. The first byte picks the kind, the language, the table size and
// the number of key bytes; the rest is the file.
#include "text/linguistics/engine/le_personal_dict.h"
#include "text/linguistics/engine/le_records.h"
#include "text/linguistics/engine/le_user_dict.h"
#include "text/linguistics/engine/le_user_dict_scan.h"
#include "text/linguistics/engine/le_word_list_scan.h"
#include "text/linguistics/engine/le_word_table.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// The run's own folder, removed when the process ends (never destroyed before that).
const std::string& Folder() {
    static const std::string* folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("vorlano-ud-fuzz-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path);
        auto* name = new std::string(path.string() + "/");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
        return name;
    }();
    return *folder;
}

constexpr uint8_t kKinds[] = {LE_UD_KIND_DETECT,   LE_UD_KIND_PLAIN,          LE_UD_KIND_MARKED,
                              LE_UD_KIND_COMPILED, LE_UD_KIND_COMPILED_PLAIN, LE_UD_KIND_NEW,
                              LE_UD_KIND_6,        LE_UD_KIND_MARKED};

void Command(LeUserDictCommand* command, uint16_t client, uint16_t slot, int32_t operation) {
    command->client = client;
    command->slot_index = slot;
    command->error = LeErrorReport{};
    le_user_dict_command(command, operation);
}

void TextRequests(uint16_t slot, LeUserDictCommand* command, uint16_t client) {
    LeUserDict* dict = le_user_slot(slot);
    if (!dict) return;
    const uint32_t none[2] = {0, 0};
    const uint32_t breaks[2] = {0x40000000u, 0};
    for (const char* word : {"apple", "zebra", "abc", "", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}) {
        if (le_word_add(dict, word, word[0] == 'z', word[0] == 'a', "replacement", 11, breaks, none,
                        1, slot, reinterpret_cast<const uint8_t*>("keykeykeykey")) == LE_DONE)
            ++dict->entry_total;
    }
    LeAltList list;
    LeAltCandidate candidates[LE_POOL_MAX];
    for (int i = 0; i < LE_POOL_MAX; ++i)
        list.candidates[i] = &candidates[i];
    uint16_t found = 0, free_slot = 0;
    for (int mode = 0; mode <= 3; ++mode)
        le_word_find(dict, "Apple", &found, &free_slot, mode, &list, nullptr);
    // The pattern and anagram scans over the table, a small capacity filling up on the way.
    for (const int16_t capacity : {int16_t{2}, int16_t{LE_POOL_MAX}}) {
        list.capacity = capacity;
        dict->work.alt_list = &list;
        list.found = 0;
        dict->work.scan_mode = LE_SCAN_PATTERN;
        le_scan_word_table("a*e*", 4, dict, &dict->work);
        list.found = 0;
        dict->work.scan_mode = LE_SCAN_ANAGRAM;
        dict->work.suggest.min_len = 2;
        le_letter_counts("zebraple", &dict->work);
        le_scan_word_table("zebraple", 8, dict, &dict->work);
        dict->work.alt_list = nullptr;
    }
    list.capacity = LE_POOL_MAX;
    if (found != LE_WT_EMPTY && le_word_delete(dict, found) == LE_DONE) {
        dict->word_table->hash[found] = LE_WT_DELETED;
        --dict->entry_total;
    }
    // Saved sorted as a marked list, then as a plain list in table order.
    std::snprintf(command->save_folder, sizeof command->save_folder, "%s", Folder().c_str());
    std::snprintf(command->save_name, sizeof command->save_name, "saved.txt");
    command->kind = LE_UD_KIND_MARKED;
    Command(command, client, slot, LE_UD_SAVE);
    command->kind = LE_UD_KIND_PLAIN;
    Command(command, client, slot, LE_UD_SAVE_UNSORTED);
}

void CompiledRequests(uint16_t slot) {
    LeUserDict* dict = le_user_slot(slot);
    if (!dict || !dict->image) return;
    LeAltList list;
    LeAltCandidate candidates[LE_POOL_MAX];
    for (int i = 0; i < LE_POOL_MAX; ++i)
        list.candidates[i] = &candidates[i];
    dict->work.alt_list = &list;
    for (const char* word : {"apple", "a", "zzzzzzzz", "abc=def"}) {
        list.found = 0;
        le_lookup_compiled(word, static_cast<int32_t>(std::strlen(word)), dict);
    }
    dict->image->walk_block = 0;
    dict->image->walk_skip = 0;
    for (int batches = 0; batches < 10000; ++batches) {
        list.found = 0;
        if (le_walk_compiled(dict) != LE_DONE) break;
    }
    dict->work.alt_list = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t options = data[0];
    const std::string& folder = Folder();
    {
        std::ofstream out(folder + "dictionary", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    LeClientRequest client;
    if (le_user_dict_client(&client, LE_UD_REGISTER) != LE_DONE) return 0;
    LeUserDictCommand command;
    std::snprintf(command.file_folder, sizeof command.file_folder, "%s", folder.c_str());
    std::snprintf(command.file_name, sizeof command.file_name, "dictionary");
    std::snprintf(command.side_folder, sizeof command.side_folder, "%s", folder.c_str());
    command.requested_kind = kKinds[options & 7];
    command.kind = command.requested_kind;
    command.language = (options & 0x08) ? 2 : 16;
    command.table_kb = (options & 0x10) ? 1 : 0;
    command.entry_key_len = (options & 0x20) ? 4 : 0;
    command.read_limit = (options & 0x40) ? 700 : 0;
    Command(&command, client.client, 0, LE_UD_OPEN);
    const uint16_t slot = command.slot_index;
    if (slot != 0) {
        if (command.requested_kind == LE_UD_KIND_COMPILED ||
            command.requested_kind == LE_UD_KIND_COMPILED_PLAIN)
            CompiledRequests(slot);
        else
            TextRequests(slot, &command, client.client);
        Command(&command, client.client, slot, LE_UD_DISCARD);
    }
    le_user_dict_client(&client, LE_UD_RELEASE);
    // The saved copy read back as a text dictionary.
    if (slot != 0 && std::filesystem::exists(folder + "saved.txt")) {
        le_user_dict_client(&client, LE_UD_REGISTER);
        LeUserDictCommand again;
        std::snprintf(again.file_folder, sizeof again.file_folder, "%s", folder.c_str());
        std::snprintf(again.file_name, sizeof again.file_name, "saved.txt");
        std::snprintf(again.side_folder, sizeof again.side_folder, "%s", folder.c_str());
        again.requested_kind = LE_UD_KIND_DETECT;
        again.language = command.language;
        Command(&again, client.client, 0, LE_UD_OPEN);
        if (again.slot_index != 0) Command(&again, client.client, again.slot_index, LE_UD_DISCARD);
        le_user_dict_client(&client, LE_UD_RELEASE);
    }
    std::error_code ignored;
    std::filesystem::remove(folder + "saved.txt", ignored);
    std::filesystem::remove(folder + "dictionary", ignored);
    return 0;
}
