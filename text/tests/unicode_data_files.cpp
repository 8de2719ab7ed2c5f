/*
 * Reads the Unicode character database and its break tests from a directory fixed at build time
 * into plain structures that tests compare with the program's tables. Both readers take a text
 * file line by line, build the path through the same helper and keep no state between calls. A
 * file that cannot be opened raises no error: the result is simply empty rows or no lines.
 */
#include "text/tests/unicode_data_files.h"

#include <fstream>
#include <sstream>

std::string UnicodeDataFile(const std::string& name) {
    return std::string(VORLANO_UNICODE_DATA_DIR) + "/" + name;
}

std::vector<std::vector<std::string>> UnicodeData() {
    std::vector<std::vector<std::string>> rows(0x10000);
    std::ifstream in(UnicodeDataFile("UnicodeData.txt"));
    std::string line;
    uint32_t rangeFirst = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string field;
        while (std::getline(ss, field, ';'))
            f.push_back(field);
        // Reading by ';' drops an empty last field, so the row is padded to let callers index any
        // of the 15 fields.
        f.resize(15);
        const uint32_t c = static_cast<uint32_t>(std::stoul(f[0], nullptr, 16));
        if (f[1].find(", First>") != std::string::npos) {
            rangeFirst = c;
            continue;
        }
        // A range stands as two rows, First and Last; the Last row is copied to every code point
        // between them, both ends included.
        const uint32_t first = f[1].find(", Last>") != std::string::npos ? rangeFirst : c;
        for (uint32_t k = first; k <= c && k < 0x10000; ++k)
            rows[k] = f;
    }
    return rows;
}

std::vector<TBreakTestLine> ReadBreakTest(const std::string& name) {
    std::vector<TBreakTestLine> lines;
    std::ifstream in(UnicodeDataFile(name));
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t hash = line.find('#');
        const std::string body = line.substr(0, hash);
        if (body.find_first_not_of(" \t") == std::string::npos) continue;
        TBreakTestLine t;
        t.number = number;
        std::istringstream words(body);
        std::string w;
        while (words >> w) {
            // Breaks count UTF-16 units, and the one before any text is dropped: "÷ 0061 × 0308 ÷"
            // gives just {2}.
            if (w == "\xC3\xB7") { // ÷
                if (!t.text.empty()) t.breaks.push_back(static_cast<int32_t>(t.text.size()));
            } else if (w != "\xC3\x97") { // ×
                const uint32_t cp = static_cast<uint32_t>(std::stoul(w, nullptr, 16));
                if (cp > 0xFFFF) {
                    t.bmp = false;
                    // U+1F600 becomes D83D DE00, so text then has more units than classes has
                    // entries.
                    t.text.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
                    t.text.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
                } else {
                    t.text.push_back(static_cast<char16_t>(cp));
                }
            }
        }
        if (hash != std::string::npos) {
            // "× [0.3] NAME (CLASS) ÷ [999.0] NAME (CLASS) ÷ [0.3]": the rule of each
            // boundary in brackets, the class of each character last in parentheses before the
            // next rule.
            const std::string comment = line.substr(hash);
            size_t previousEnd = std::string::npos;
            for (size_t at = comment.find('['); at != std::string::npos;
                 at = comment.find('[', at + 1)) {
                const size_t end = comment.find(']', at);
                if (end == std::string::npos) break;
                // The first bracket has no character before it, so it adds a rule but no class.
                if (previousEnd != std::string::npos) {
                    const std::string name = comment.substr(previousEnd, at - previousEnd);
                    const size_t open = name.rfind('('), close = name.rfind(')');
                    if (open != std::string::npos && close > open)
                        t.classes.push_back(name.substr(open + 1, close - open - 1));
                }
                t.rules.insert(comment.substr(at + 1, end - at - 1));
                previousEnd = end + 1;
            }
        }
        lines.push_back(t);
    }
    return lines;
}
