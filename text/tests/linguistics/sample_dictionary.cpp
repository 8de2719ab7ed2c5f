// Writes a small English (United States) spelling dictionary with its language table, to try the
// spelling check by hand: vorlano_sample_dictionary <file>, the file in a "Dictionaries" folder.
// The table names the language as the program's texts carry it (0x8009, as an RTF file's
// \lang1033 gives it).
#include "text/tests/linguistics/engine/le_test_dictionary.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.dict>\n", argv[0]);
        return 2;
    }
    le_test::TDictionary d;
    for (const char* word :
         {"a",    "an",    "and",    "are",      "as",     "at",   "be",   "brown",
          "by",   "check", "checks", "document", "dog",    "for",  "fox",  "from",
          "has",  "in",    "is",     "it",       "jumps",  "lazy", "of",   "on",
          "over", "quick", "some",   "spelling", "that",   "the",  "this", "to",
          "with", "word",  "words",  "wrong",    "written"})
        d.entries.push_back(le_test::Entry(word));
    d.entries.push_back(le_test::Entry("London", 1));
    d.language_table = {{0x8009, 0x80, "English (United States)"}};
    d.Write(argv[1]);
    return 0;
}
