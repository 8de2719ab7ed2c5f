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

// Verifies words of every kind (with their marks, apostrophes, full stops and hyphens), asks for a
// hyphenation and closes the session.
void MainDictionaryRequests(LeRequest* request) {
    // Both spelling variants: the plain one and the one that writes capitals without accents
    // (and the Cyrillic yo).
    for (const uint32_t variant : {128u, 64u}) {
        request->variant = variant;
        for (const char* word : {"apple",
                                 "Banana.",
                                 "(cherry),",
                                 "abc=def",
                                 "the",
                                 "the",
                                 "i",
                                 "7",
                                 "McDonald",
                                 "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzz",
                                 "a-b",
                                 "x...",
                                 "U.S.A.",
                                 "don''t",
                                 "(s)he",
                                 "'tis",
                                 "goin'",
                                 "xiv",
                                 "ho(u)se",
                                 "\xE9\xE9n",
                                 "\xA1\xEB\xEA\xE0",
                                 "e-mail/x",
                                 "\"a\"b\"",
                                 "((a)]",
                                 "Dr.)",
                                 // Compounds: links, joints, numbers, typed hyphens, capitals.
                                 "Haustor",
                                 "arbeitzimmer",
                                 "Schifffahrt",
                                 "schiffahrt",
                                 "Schiffflagge",
                                 "STRASSE",
                                 "GROSSSTADTSTRASSE",
                                 "3zimmer",
                                 "12-t\xFCrig",
                                 "CDU-Mitglied",
                                 "Haus-",
                                 "-tor",
                                 "Haus'",
                                 "zee\xEBgel",
                                 "zeeegel",
                                 "auto-eigenaar",
                                 "ka\xE9\xE8n",
                                 "Ru\xDF-land",
                                 // Parts whose spelling changes where they are broken.
                                 "Zucker",
                                 "Zuckerdose",
                                 "zuckerdose",
                                 "Dampfschiffahrt",
                                 "DAMPFSCHIFFAHRT",
                                 "CDU-Schiffahrt",
                                 "Zucker-Dose",
                                 "Kennenlernen",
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
    for (const char* pattern : {"h*e", "?a*", "*", "a**?b", "l*tt*e"}) {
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
    if (le_dispatch("", &request) == LE_DONE) MainDictionaryRequests(&request);
    std::error_code ignored;
    std::filesystem::remove(folder + MainDictionaryFile(), ignored);
    if (with_hyph) std::filesystem::remove(folder + HyphDictionaryFile(), ignored);
    return 0;
}
