// Bytes as a main dictionary file of the spelling engine: the header checks, the table loader and
// word cache, then verify requests that walk the word-list blocks, alternatives built from the
// letter-pair, substitution and pass tables, pattern and anagram searches, phrases and
// run-together words; with the languages that have rules of their own (elided articles, attached
// pronouns, verb forms, language 15's agreement, English ordinals and articles) their words and
// the word before them, and with German or Dutch asked for, compound words split through the
// head table and its link tables. The first byte picks the language asked for and the cache
// size; the rest is the file.
// With bit 0x40 of that byte the next two bytes give the length of a hyphenation dictionary that
// comes first and is opened with the session, so that the words found take its break points and
// the spellings it gives them where they are broken (compounds join those of their parts).
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_personal_dict.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

// The file the input is written to, in the temporary folder; removed after each input.
const std::string& MainDictionaryFile() {
    static const std::string name =
        "vorlano-le-fuzz-" + std::to_string(std::random_device{}()) + ".dict";
    return name;
}

const std::string& HyphDictionaryFile() {
    static const std::string name = MainDictionaryFile() + ".hyph";
    return name;
}

constexpr uint8_t kWithHyphDictionary = 0x40;

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

int32_t Personal(LeRequest* request, LePersonalRequest* personal, uint8_t op) {
    personal->op = op;
    personal->error = LeErrorReport{};
    return le_personal_dict(request, personal);
}

void PersonalWord(LeRequest* request, LePersonalRequest* personal, uint8_t op, const char* word,
                  size_t length, bool excluded) {
    std::memset(personal->word, 0, sizeof personal->word);
    std::memcpy(personal->word, word,
                length < sizeof personal->word ? length : sizeof personal->word);
    personal->attr_kind = excluded ? 1 : 0;
    Personal(request, personal, op);
}

void ListAll(LeRequest* request, LePersonalRequest* personal, bool sorted) {
    personal->batch_size = 7;
    if (Personal(request, personal, sorted ? LE_PD_LIST_SORTED : LE_PD_LIST) != LE_DONE) return;
    for (int i = 0; i < 1000; ++i)
        if (Personal(request, personal, LE_PD_NEXT_BATCH) != LE_DONE || personal->entry_count == 0)
            break;
    Personal(request, personal, sorted ? LE_PD_END_SORTED : LE_PD_END_LIST);
}

// A personal dictionary beside the main one: words added (accepted, excluded, with breaks and
// capitals, and the file's own last bytes), verified, listed, removed, and with bit 0x01 of the
// first byte saved and read back.
void PersonalDictionaryRequests(LeRequest* request, const uint8_t* tail, size_t tail_size,
                                bool save, const std::string& folder) {
    static LePersonalEntry entries[LE_POOL_MAX];
    static LePersonalEntry* pointers[LE_POOL_MAX];
    for (int i = 0; i < LE_POOL_MAX; ++i)
        pointers[i] = &entries[i];
    LePersonalRequest personal;
    personal.entries = pointers;
    if (Personal(request, &personal, LE_PD_REGISTER) != LE_DONE) return;
    const uint16_t client = personal.client;
    std::snprintf(personal.path3, sizeof personal.path3, "%s", folder.c_str());
    personal.kind_wanted = 2;
    personal.slot_flags = 1;
    if (Personal(request, &personal, LE_PD_OPEN) == LE_DONE) {
        const uint16_t slot = personal.slot;
        static const char* const kWords[] = {"apple", "Xyzzy", "zeb=ra", "McGuffin",
                                             "the",   "a.",    "(q)",    "H=O=U=S=E"};
        for (size_t i = 0; i < sizeof kWords / sizeof kWords[0]; ++i)
            PersonalWord(request, &personal, LE_PD_ADD, kWords[i], std::strlen(kWords[i]),
                         i % 3 == 1);
        for (size_t at = 0; at < tail_size; at += 9)
            PersonalWord(request, &personal, LE_PD_ADD, reinterpret_cast<const char*>(tail + at),
                         tail_size - at < 9 ? tail_size - at : 9, (tail[at] & 1) != 0);
        for (const char* word : {"apple", "xyzzy", "mcguffin", "McGuffin", "zebra", "house"}) {
            request->command = LE_CMD_VERIFY;
            le_dispatch(word, request);
        }
        ListAll(request, &personal, true);
        ListAll(request, &personal, false);
        // The pattern and anagram searches over the dictionary's words.
        for (const char* text : {"h*e", "?a*", "*", "tcah", "zyxwvutsrqponmlkjihgfedcba"}) {
            request->command = LE_CMD_USER_PATTERN;
            le_dispatch(text, request);
            request->anagram_param = 2;
            request->command = LE_CMD_USER_ANAGRAM;
            le_dispatch(text, request);
        }
        PersonalWord(request, &personal, LE_PD_REMOVE, "zeb=ra", 6, false);
        PersonalWord(request, &personal, LE_PD_REMOVE, "nothere", 7, false);
        if (save) {
            personal.kind = 4;
            std::snprintf(personal.folder2, sizeof personal.folder2, "%s", folder.c_str());
            std::snprintf(personal.name2, sizeof personal.name2, "%s.vpd",
                          MainDictionaryFile().c_str());
            personal.slot = slot;
            Personal(request, &personal, LE_PD_SAVE_UNSORTED);
        }
        personal.slot = slot;
        Personal(request, &personal, LE_PD_DISCARD);
        if (save) {
            std::snprintf(personal.folder, sizeof personal.folder, "%s", folder.c_str());
            std::snprintf(personal.name, sizeof personal.name, "%s.vpd",
                          MainDictionaryFile().c_str());
            personal.kind_wanted = 4;
            if (Personal(request, &personal, LE_PD_OPEN) == LE_DONE) {
                ListAll(request, &personal, true);
                Personal(request, &personal, LE_PD_DISCARD);
            }
            std::error_code ignored;
            std::filesystem::remove(folder + MainDictionaryFile() + ".vpd", ignored);
        }
    }
    personal.client = client;
    Personal(request, &personal, LE_PD_RELEASE);
}

// Verifies words of every kind (with their marks, apostrophes, full stops and hyphens), asks for a
// hyphenation and closes the session.
void MainDictionaryRequests(LeRequest* request, const uint8_t* tail, size_t tail_size, bool save,
                            const std::string& folder) {
    // Both spelling variants: the plain one and the one that writes capitals without accents
    // (and the Cyrillic yo).
    for (const uint32_t variant : {128u, 64u}) {
        request->variant = variant;
        for (const char* word :
             {"apple", "Banana.", "(cherry),", "abc=def", "the", "the", "i", "7", "McDonald",
              "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "a-b", "x...", "U.S.A.", "don''t", "(s)he", "'tis",
              "goin'", "xiv", "ho(u)se", "\xE9\xE9n", "\xA1\xEB\xEA\xE0", "e-mail/x", "\"a\"b\"",
              "((a)]", "Dr.)",
              // Compounds: links, joints, numbers, typed hyphens, capitals.
              "Haustor", "arbeitzimmer", "Schifffahrt", "schiffahrt", "Schiffflagge", "STRASSE",
              "GROSSSTADTSTRASSE", "3zimmer", "12-t\xFCrig", "CDU-Mitglied", "Haus-", "-tor",
              "Haus'", "zee\xEBgel", "zeeegel", "auto-eigenaar", "ka\xE9\xE8n", "Ru\xDF-land",
              // Parts whose spelling changes where they are broken.
              "Zucker", "Zuckerdose", "zuckerdose", "Dampfschiffahrt", "DAMPFSCHIFFAHRT",
              "CDU-Schiffahrt", "Zucker-Dose", "Kennenlernen",
              "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}) {
            request->command = LE_CMD_VERIFY;
            le_dispatch(word, request);
        }
    }
    // The language rules: elided and attached pieces, verb forms, ordinals, joined words, and
    // the word before the one verified.
    for (const char* previous : {"", "a", "an", "È'", "¹Ó'", "ÐÁ", "l'"}) {
        std::snprintf(request->previous_word, sizeof request->previous_word, "%s", previous);
        for (const char* word :
             {"l'homme",    "lhomme",        "l'",         "-il",       "vient-il",
              "parle-t-il", "ai-je",         "c'era",      "l'casa",    "grand'mère",
              "portarelo",  "amar-lo",       "fazer-lo",   "partir-no", "dandolo",
              "dámelo",     "cásá",          "col.lecció", "col·lecta", "dell'",
              "'ls",        "21st",          "11st",       "3th",       "hour",
              "well-known", "a-b-c-d-e-f-g", "1-2",        "cur",     "coeur",
              "ÃºÇº",       "Ã¹Ç¹'",         "'¹ÇÇ¾",      "12Ã¹Ç¹",    "Ã¹ÇÏ"}) {
            request->command = LE_CMD_VERIFY;
            le_dispatch(word, request);
        }
    }
    request->previous_word[0] = '\0';
    // Alternatives, all passes in one call and then one pass per call.
    for (const char* word : {"hous", "recieve", "Gardn", "caf\xE8", "teh", "a", "appple"}) {
        request->command = LE_CMD_VERIFY;
        le_dispatch(word, request);
        request->alt_mode_a = 1;
        request->alt_mode_b = 0;
        request->command = LE_CMD_ALT_START;
        le_dispatch("", request);
    }
    request->alt_mode_a = 0;
    request->alt_mode_b = 1;
    request->command = LE_CMD_ALT_START;
    int32_t answer = le_dispatch("", request);
    for (int calls = 0; answer == LE_ALT_MORE && calls < 300; ++calls)
        answer = le_dispatch("", request); // the engine left the follow-up command
    // With the suggestion tables in use: the rules that ask the accent pass.
    for (const char* word : {"dandolo", "DANDOLO", "c\xE1salo", "\xC3\xB9\xC7\xB9", "CASA"}) {
        request->command = LE_CMD_VERIFY;
        le_dispatch(word, request);
    }
    // The last one has many runs between its stars.
    for (const char* pattern :
         {"h*e", "?a*", "*", "a**?b", "l*tt*e", "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b"}) {
        request->command = LE_CMD_PATTERN;
        le_dispatch(pattern, request);
    }
    for (int16_t least : {0, 3}) {
        request->anagram_param = least;
        for (const char* word : {"tcah", "zyxwvutsrqponmlkjihgfedcba"}) {
            request->command = LE_CMD_ANAGRAM;
            le_dispatch(word, request);
        }
    }
    // Phrases joined by hyphens and slashes, and words typed without their space.
    for (const char* phrase : {"big-hous", "apple/pie-cherry", "a-b-c-d-e-f-g-h", "J-1995.", "--x",
                               "Teh-House/x", "-", "hous-", "abc=def-gardn"}) {
        request->command = LE_CMD_ALT_PHRASE;
        le_dispatch(phrase, request);
    }
    for (const char* word : {"bighouse", "1apple", "theapple", "ab", "HouseCat",
                             "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"}) {
        request->command = LE_CMD_SPLIT;
        le_dispatch(word, request);
    }
    PersonalDictionaryRequests(request, tail, tail_size, save, folder);
    request->command = LE_CMD_HYPHENATE;
    request->use_hyph_dict = 1;
    le_dispatch("banana", request);
    request->command = LE_CMD_CLOSE;
    le_dispatch("", request);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t options = data[0];
    const std::string folder = std::filesystem::temp_directory_path().string() + "/";
    size_t main_start = 1;
    const bool with_hyph = (options & kWithHyphDictionary) != 0;
    if (with_hyph) {
        if (size < 3) return 0;
        const size_t hyph_size = std::min<size_t>((size_t(data[1]) << 8) | data[2], size - 3);
        WriteFile(folder + HyphDictionaryFile(), data + 3, hyph_size);
        main_start = 3 + hyph_size;
    }
    WriteFile(folder + MainDictionaryFile(), data + main_start, size - main_start);
    static LeRequest request;
    std::memset(&request, 0, sizeof request);
    request.command = LE_CMD_OPEN;
    // Bits 4 to 6 pick a language with rules of its own (Dutch among them, with its compounds),
    // bit 7 German with its compounds; 0 keeps English or language 0.
    static constexpr uint8_t kRuleLanguages[8] = {0, 5, 9, 12, 8, 3, 15, 11};
    const uint8_t rules = kRuleLanguages[(options >> 4) & 7];
    request.language = (options & 0x80) ? 6 : rules != 0 ? rules : (options & 1) ? 0 : 16;
    request.dialect = (options & 2) ? 16 : 128;
    request.variant = 128;
    std::snprintf(request.dict_folder, sizeof request.dict_folder, "%s", folder.c_str());
    std::snprintf(request.dict_name, sizeof request.dict_name, "%s", MainDictionaryFile().c_str());
    request.trim_punctuation = 1;
    request.use_hyph_dict = (options >> 2) & 1;
    request.cache_size = (options & 8) ? 65536 : 8192;
    if (with_hyph) {
        request.use_hyph_dict = 1;
        std::snprintf(request.hyph_folder, sizeof request.hyph_folder, "%s", folder.c_str());
        std::snprintf(request.hyph_name, sizeof request.hyph_name, "%s",
                      HyphDictionaryFile().c_str());
    }
    const size_t tail_size = size - 1 < 36 ? size - 1 : 36;
    if (le_dispatch("", &request) == LE_DONE)
        MainDictionaryRequests(&request, data + size - tail_size, tail_size, (options & 0x01) != 0,
                               folder);
    std::error_code ignored;
    std::filesystem::remove(folder + MainDictionaryFile(), ignored);
    if (with_hyph) std::filesystem::remove(folder + HyphDictionaryFile(), ignored);
    return 0;
}
