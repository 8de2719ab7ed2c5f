// Bytes as a hyphenation dictionary file of the spelling engine: the header checks and the table
// loader, then words hyphenated through the pattern walk (prefix and suffix lists, context
// patterns, whole-word entries, changed spellings, the decision cache) and probes of the hashed
// word list. The first byte picks the engine language; the rest is the file.
#include "text/linguistics/engine/le_hyphenation.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

const std::string& HyphenationFile() {
    static const std::string name =
        "vorlano-le-fuzz-" + std::to_string(std::random_device{}()) + ".hyph";
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string folder = std::filesystem::temp_directory_path().string() + "/";
    {
        std::ofstream out(folder + HyphenationFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    static LeHyphenator block;
    block = LeHyphenator{};
    std::snprintf(block.folder, sizeof block.folder, "%s", folder.c_str());
    std::snprintf(block.name, sizeof block.name, "%s", HyphenationFile().c_str());
    // The language the file names passes the header check; the first byte may ask another.
    const size_t language_at = 1 + LE_HY_HDR_LANGUAGE;
    block.language = (data[0] & 0x80) || size <= language_at ? (data[0] & 0x1F) : data[language_at];
    block.command = LE_HY_OPEN;
    if (le_hyphenate("", &block) == LE_DONE) {
        for (const char* word :
             {"hyphenation", "Hyphenation", "HYPHENATION", "anticonstitutionnellement", "re-entry",
              "and/or", "it's", "Donaudampfschifffahrt", "abc", "ab", "x.y",
              "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq", "a--b-c", "'tis",
              "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz"}) {
            block.command = LE_HY_HYPHENATE;
            le_hyphenate(word, &block);
            block.command = LE_HY_HYPHENATE;
            le_hyphenate(word, &block); // the second time through the decision cache
            le_hyph_exception(word, &block);
        }
    }
    block.command = LE_HY_CLOSE;
    le_hyphenate("", &block);
    std::error_code ignored;
    std::filesystem::remove(folder + HyphenationFile(), ignored);
    return 0;
}
