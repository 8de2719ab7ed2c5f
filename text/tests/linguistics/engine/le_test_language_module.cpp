// A small outside language module for the engine's tests: it knows a few words of its own,
// offers alternatives and break points for them, and, as a morphology module, hyphenates and
// respells a few words. It notes its stop in its data folder, so that a test can see it.
#include "text/linguistics/engine/le_modules.h"
#include "text/linguistics/engine/le_request.h"

#include <cstdio>
#include <cstring>
#include <string>

#ifndef LE_TEST_BARE_MODULE

namespace {

bool Known(const char* text) {
    return std::strcmp(text, "kalo") == 0 || std::strcmp(text, "nero") == 0;
}

void AddAlternative(LeRequest* request, const char* text) {
    const int at = request->alt_used;
    const int n = static_cast<int>(std::strlen(text));
    if (request->alt_count >= LE_POOL_MAX || at + n + 1 > LE_POOL_SIZE) return;
    std::memcpy(request->alt_pool + at, text, static_cast<size_t>(n) + 1);
    request->alt_offsets[2 * request->alt_count] = static_cast<uint8_t>(at & 0xFF);
    request->alt_offsets[2 * request->alt_count + 1] = static_cast<uint8_t>(at >> 8);
    ++request->alt_count;
    request->alt_used = static_cast<int16_t>(at + n + 1);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t IChu(LeRequest* request,
                                                               const char* text) {
    switch (request->command) {
    case LE_CMD_OPEN:
        // The module tells the engine the varieties it serves, as a dictionary's header would.
        request->dict_dialects = 0x80;
        request->lang_variants = 0x80;
        return std::strcmp(request->word, "refuse") == 0 ? LE_FAIL : LE_DONE;
    case LE_CMD_CLOSE:
        return LE_DONE;
    case LE_CMD_VERIFY:
        return Known(text) ? LE_FOUND : LE_NOT_FOUND;
    case LE_CMD_HYPHENATE:
        request->found_mask[0] = 0x40000000u; // after the second letter
        request->found_mask[1] = 0;
        return LE_FOUND;
    case LE_CMD_ALT_START:
    case LE_CMD_ALT_NEXT:
        if (std::strcmp(text, "kalp") != 0) return 0;
        AddAlternative(request, "kalo");
        AddAlternative(request, "kali");
        return 1;
    default:
        return LE_FAIL;
    }
}

extern "C" __attribute__((visibility("default"))) int32_t Morfo(LeMorfoRecord* record) {
    switch (record->command) {
    case 1:
        return std::strcmp(record->data_name, "refuse.dat") == 0 ? 0 : 1;
    case 2: {
        const std::string marker = std::string(record->data_folder) + "stopped";
        if (FILE* f = std::fopen(marker.c_str(), "w")) std::fclose(f);
        return 1;
    }
    case 3: {
        const std::string word(record->word);
        if (word == "backen") {
            record->result = LE_ACCEPT_CORRECTED;
            record->alt_count = 1;
            std::strcpy(record->alternative, "bakken");
            record->answer_kind[0] = 0;
            record->answer_kind[1] = 0;
            record->answer_count = 2;
            record->found_mask[0] = 0x20000000u;
        } else if (word == "haus" || word == "abk" || word == "abkx") {
            record->result = LE_FOUND;
            record->found_mask[0] = 0x40000000u;
            record->module_flags = word == "abk" ? 0x200000u : word == "abkx" ? 0x200001u : 0;
            record->answer_count = 1;
        }
        return 1;
    }
    default:
        return 0;
    }
}

#endif

#ifdef LE_TEST_BARE_MODULE
extern "C" __attribute__((visibility("default"))) int32_t LeTestNothing() {
    return 0;
}
#endif
