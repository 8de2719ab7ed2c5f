// Writes a small English (United States) spelling dictionary with its language table, to try the
// spelling check by hand: vorlano_sample_dictionary <file>, the file in a "Dictionaries" folder.
// The table names the language by the program's number for it (0x8007, which a new text
// carries and an RTF file's \lang1033 gives).
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.dict>\n", argv[0]);
        return 2;
    }
    le_test::TDictionary d;
    for (const char* word :
         {"a", "an", "and", "are", "as", "at", "be", "brown", "by", "check", "checks", "document",
          "dog", "for", "fox", "from", "has", "in", "is", "it", "jumps", "lazy", "of", "on", "over",
          "quick", "some", "spelling", "that", "the", "this", "to", "with", "word", "words",
          "wrong", "written",
          // Words of the same letters, for the anagrams of Find Words.
          "act", "cat", "god", "listen", "silent", "enlist", "now", "own", "won"})
        d.entries.push_back(le_test::Entry(word));
    d.entries.push_back(le_test::Entry("London", 1));
    d.language_table = {{0x8007, 0x80, "English (United States)"}};
    // The suggestion passes, so that misspellings get their suggestions.
    d.passes = le_test::TDictionary::SuggestionPasses();
    const std::vector<uint8_t> bytes = d.Bytes();
    // The folder is made when it is not there yet.
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(argv[1]).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
