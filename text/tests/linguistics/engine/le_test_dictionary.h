// The tests' writer of main dictionary files for the spelling engine: a header, word-list blocks
// coded with one leaf code per byte (and optional pair codes), and the tables of the body. Each
// word has its own attribute entry. Also a temporary folder, a request block opened on a file,
// user dictionaries and the word lists of older formats.
#pragma once

#include "text/linguistics/engine/le_char_classes.h"
#include "text/linguistics/engine/le_personal_dict.h"
#include "text/linguistics/engine/le_request.h"
#include "text/linguistics/engine/le_utilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace le_test {

class TTempFolder {
public:
    TTempFolder() {
        std::random_device seed;
        const auto base = std::filesystem::temp_directory_path();
        for (int i = 0; i < 100 && path.empty(); ++i) {
            auto candidate = base / ("vorlano-le-" + std::to_string(seed()));
            std::error_code error;
            if (std::filesystem::create_directory(candidate, error))
                path = candidate.string() + "/";
        }
    }
    ~TTempFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    std::string path; // with its final separator
};

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

struct TEntry {
    std::string word; // as the dictionary writes it (capitals kept)
    std::array<uint8_t, 7> attributes{};
    uint8_t extra_position = 0; // the 5-bit extra position of the word record (0 for none)
};

// The case class of an entry is bits 5-7 of attribute byte 2. Its dialects: byte 0 bits 1-4 give
// 0x10 to 0x80 (all of them by default); English (language 16) takes them from the group in bits
// 3-5 of byte 6 instead, group 1 (0x80) by default.
inline TEntry Entry(const std::string& word, uint8_t case_class = 0, uint8_t dialect_byte = 0x1E) {
    TEntry e{word, {}, 0};
    e.attributes = {dialect_byte, 0, static_cast<uint8_t>(case_class << 5), 0, 0, 0, 0x08};
    return e;
}

// An entry whose attribute bytes 1, 3, 4, 5 and 6 carry information and features (the case
// class and the dialects as Entry gives them; byte 6 keeps English dialect group 1).
inline TEntry InfoEntry(const std::string& word, uint8_t case_class, uint8_t b1, uint8_t b3,
                        uint8_t b4, uint8_t b5, uint8_t b6_low = 0) {
    TEntry e = Entry(word, case_class);
    e.attributes[1] = b1;
    e.attributes[3] = b3;
    e.attributes[4] = b4;
    e.attributes[5] = b5;
    e.attributes[6] = static_cast<uint8_t>(0x08 | (b6_low & 0x07));
    return e;
}

// An entry of a compound dictionary (one with a head table): whether the word may stand at the
// head and at the tail of a compound, its link class (its text in section I), its class of
// alternative links (section K), how three equal consonants meet after it (1 or 2), whether no
// link may follow it, and further information bits: `changes_at_break` (its spelling changes
// where it is broken), `after_digits` (it may follow a number), `tail_hyphen` (as a tail it
// asks for a hyphen at the joint), `apart` (German: written apart).
struct TCompoundPart {
    bool head = false;
    bool tail = false;
    uint8_t link_class = 0;
    uint8_t link_value = 0;
    uint8_t triple = 0;
    bool no_link = false;
    bool changes_at_break = false;
    bool after_digits = false;
    bool tail_hyphen = false;
    bool apart = false;
    bool tail_noun = false; // a tail that keeps its own capital (information 0x08)
};

inline TEntry CompoundEntry(const std::string& word, uint8_t case_class, const TCompoundPart& p) {
    TEntry e = Entry(word, case_class);
    uint8_t b1 = p.head ? 64 : 0;
    if (p.tail) b1 |= static_cast<uint8_t>((p.tail_noun ? 1 : 2) << 3);
    e.attributes[1] = b1;
    e.attributes[3] = p.tail_hyphen ? 2 : 0;
    e.attributes[4] = static_cast<uint8_t>(((p.link_class & 0x3F) << 1) | (p.no_link ? 1 : 0) |
                                           (p.changes_at_break ? 0x80 : 0));
    e.attributes[5] = static_cast<uint8_t>(((p.link_value & 0x1F) << 3) | ((p.triple & 3) << 1) |
                                           (p.apart ? 1 : 0));
    e.attributes[6] = static_cast<uint8_t>(0x08 | (p.after_digits ? 0x04 : 0));
    return e;
}

// The head table of a compound dictionary: the check value of each head (in small letters) at
// the slot its running hash gives, probed onwards past taken slots.
inline std::vector<uint8_t> HeadTable(const std::vector<std::string>& heads, size_t size) {
    std::vector<uint8_t> table(size, 0);
    for (const std::string& head : heads) {
        uint32_t h = 0, companion = 0;
        for (char ch : head) {
            const auto c = static_cast<uint8_t>(ch);
            const uint8_t lower = (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c;
            h = (((h << 8) & 0x7FFF) | lower) + ((h >> 7) & 0x1FF) * 19;
            if (h > 32748) h -= 32749;
            companion ^= h;
        }
        const auto v = static_cast<int64_t>(h & 0xFF);
        const auto n = static_cast<int64_t>(size);
        int64_t slot = static_cast<int64_t>(companion & 0x7FFF) % n;
        int64_t step = 3 - v;
        for (int probe = 0; probe < 50 && v != 0; ++probe) {
            if (table[static_cast<size_t>(slot)] == 0 || table[static_cast<size_t>(slot)] == v) {
                table[static_cast<size_t>(slot)] = static_cast<uint8_t>(v);
                break;
            }
            slot = ((slot + step) % n + n) % n;
            step += 2 * v;
        }
    }
    return table;
}

// The affix section of a dictionary with elided and attached forms: a hash table of 4-byte
// entries (feature bits, then the form's 15-bit check value), probed as the engine probes it.
inline std::vector<uint8_t> AffixTable(const std::vector<std::pair<std::string, uint16_t>>& forms,
                                       uint32_t entries = 64) {
    std::vector<uint8_t> table(4u * entries, 0);
    for (const auto& [text, features] : forms) {
        uint16_t h1 = 0;
        uint32_t h2 = 0;
        le_hash_text(text.c_str(), 0, static_cast<int>(text.size()) - 1, &h1, &h2);
        uint32_t index = h2 & (entries - 1);
        const uint32_t k = h1 & 7;
        uint32_t step = 3 + k;
        for (int probe = 0; probe < 11; ++probe) {
            uint8_t* e = table.data() + 4 * index;
            if ((e[0] | e[1] | e[2] | e[3]) == 0) {
                e[0] = static_cast<uint8_t>(features >> 8);
                e[1] = static_cast<uint8_t>(features);
                e[2] = static_cast<uint8_t>(h1 >> 8);
                e[3] = static_cast<uint8_t>(h1);
                break;
            }
            index += step;
            step += 2 * k;
            while (index > entries - 1)
                index -= entries;
        }
    }
    return table;
}

// Link texts of 4 bytes each (at most 3 characters), as sections I and K hold them.
inline std::vector<uint8_t> LinkTexts(const std::vector<std::string>& texts) {
    std::vector<uint8_t> out;
    for (const std::string& t : texts) {
        for (size_t i = 0; i < 4; ++i)
            out.push_back(i < t.size() && i < 3 ? static_cast<uint8_t>(t[i]) : 0);
    }
    return out;
}

struct TDictionary {
    uint8_t language = 16;
    uint8_t header_language = 16;
    uint16_t version = 7;
    uint16_t tables_version = 307;
    uint16_t block_size = 64;
    uint8_t key_len = 3;
    uint16_t code_width = 9;
    uint16_t dialects = 0x80;
    std::string variety = "   ";
    bool entry_points = false;
    bool pair_codes = false; // code 257 stands for the bytes of codes 2 and 1 ("\x01\x00")
    std::vector<TEntry> entries;
    std::vector<uint8_t> cache_records; // packed 6-byte records
    std::vector<uint8_t> affix_section;
    std::vector<uint8_t> section_h;
    std::vector<uint8_t> section_i, section_j, section_k; // head links, word analysis, link table
    std::string text_section;
    uint16_t substitution_entries = 0;
    // Substitution entries (pattern as written in a query, replacement as the dictionary has
    // it), written sorted by pattern in place of the blank ones, each allowed inside and at the end
    // of a word.
    std::vector<std::pair<std::string, std::string>> substitutions;
    // Known misspellings and their corrections.
    std::vector<std::pair<std::string, std::string>> misspellings;
    // The suggestion passes, one row of 13 values each (see Pass); with any, the letter-pair
    // table of the words' beginnings is written too.
    std::vector<std::array<uint8_t, 13>> passes;
    uint16_t limit_712 = 0;
    uint16_t value_714 = 0;
    // The file's kind (6 spelling, 7 hyphenation) and its language table: the region, the
    // encoding of the names and the entries (none written when empty).
    uint16_t kind = 6;
    uint16_t region = 0;
    uint16_t name_encoding = 0;
    struct TLanguage {
        uint16_t language;
        uint16_t dialect;
        std::string name;
    };
    std::vector<TLanguage> language_table;

    // Words that begin afresh in one block when it carries entry points (one group each).
    static constexpr size_t kMaxOwners = 7;

    static void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        b[at] = static_cast<uint8_t>(v >> 8);
        b[at + 1] = static_cast<uint8_t>(v);
    }
    static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        Put16(b, at, v >> 16);
        Put16(b, at + 2, v & 0xFFFF);
    }
    static bool Upper(uint8_t c) {
        return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
    }
    static uint8_t Lower(uint8_t c) { return Upper(c) ? static_cast<uint8_t>(c + 32) : c; }

    // The word records of one block and the positions at which each record starts.
    struct TBlock {
        std::vector<uint8_t> bytes;
        std::vector<size_t> starts;
        std::vector<size_t> kept;
        std::vector<size_t> bases; // the length the record's drop count refers to
        std::string first_word;
    };

    std::vector<TBlock> Blocks(std::vector<TEntry>* sorted_out) const {
        std::vector<TEntry> sorted = entries;
        auto lower = [](const std::string& s) {
            std::string r = s;
            for (char& c : r)
                c = static_cast<char>(Lower(static_cast<uint8_t>(c)));
            return r;
        };
        std::stable_sort(sorted.begin(), sorted.end(), [&](const TEntry& a, const TEntry& b) {
            const std::string la = lower(a.word), lb = lower(b.word);
            return std::lexicographical_compare(
                la.begin(), la.end(), lb.begin(), lb.end(),
                [](char x, char y) { return uint8_t(x) < uint8_t(y); });
        });
        const size_t ep_room = entry_points ? 1 + 3 * (kMaxOwners + 1) : 0;
        const size_t codes_room = (block_size - ep_room) * 8 / code_width - 1; // code 0 at the end
        std::vector<TBlock> blocks;
        TBlock block;
        std::string previous;
        std::vector<bool> previous_mask(256, false);
        bool previous_caps = false;
        size_t owners = 0;
        for (size_t n = 0; n < sorted.size(); ++n) {
            const std::string& w = sorted[n].word;
            const std::string lw = lower(w);
            std::vector<bool> mask(256, false);
            for (size_t i = 0; i < w.size(); ++i)
                mask[i] = Upper(uint8_t(w[i]));
            for (int attempt = 0; attempt < 2; ++attempt) {
                const bool fresh = block.bytes.empty();
                const size_t base = fresh ? 0 : std::min<size_t>(previous.size(), 63);
                size_t kept = 0;
                if (!fresh) {
                    const std::string lp = lower(previous);
                    while (kept < base && kept < lw.size() && lp[kept] == lw[kept])
                        ++kept;
                    // Inherited capitals must agree with this word's, else those characters are
                    // written anew.
                    for (size_t p = 1; p < kept; ++p) {
                        const bool inherited = previous_caps && previous_mask[p];
                        if (inherited != mask[p]) {
                            kept = p;
                            break;
                        }
                    }
                }
                bool caps = false;
                for (size_t p = std::max<size_t>(kept, 1); p < w.size(); ++p)
                    caps |= mask[p];
                std::vector<uint8_t> record;
                record.push_back(
                    static_cast<uint8_t>((base - kept) | (caps ? 0x40 : 0) | (mask[0] ? 0x80 : 0)));
                for (size_t p = kept; p < w.size(); ++p) {
                    record.push_back(static_cast<uint8_t>(caps && mask[p] ? w[p] : lw[p]));
                }
                record.push_back(1);
                const uint32_t attr = static_cast<uint32_t>(n) + 1;
                record.push_back(
                    static_cast<uint8_t>(((attr >> 8) & 7) | (sorted[n].extra_position << 3)));
                record.push_back(static_cast<uint8_t>(attr & 0xFF));
                const bool owner = kept == 0;
                if (block.bytes.size() + record.size() <= codes_room &&
                    !(entry_points && owner && owners == kMaxOwners)) {
                    owners += owner;
                    if (fresh) block.first_word = lw;
                    block.starts.push_back(block.bytes.size());
                    block.kept.push_back(kept);
                    block.bases.push_back(base);
                    block.bytes.insert(block.bytes.end(), record.begin(), record.end());
                    previous = w;
                    previous_mask = mask;
                    previous_caps = caps;
                    break;
                }
                blocks.push_back(block);
                block = TBlock{};
                owners = 0;
            }
        }
        if (!block.bytes.empty()) blocks.push_back(block);
        if (sorted_out) *sorted_out = sorted;
        return blocks;
    }

    // A row of the suggestion pass table: kind, letters kept from the query, the similarity
    // limits (paid moves, vowel moves, other moves, substitutions), the length window, the key
    // limits (paid, vowel, other moves) and whether the pass also serves words of 3 letters.
    static std::array<uint8_t, 13> Pass(uint8_t kind, uint8_t head, std::array<uint8_t, 4> sim,
                                        uint8_t window, std::array<uint8_t, 3> key,
                                        uint8_t short_words = 1) {
        return {0,      kind,   head,   sim[0], sim[1],      sim[2], sim[3],
                window, key[0], key[1], key[2], short_words, 0};
    }
    // Passes that find dropped, doubled, swapped and wrong letters, wrong accents and known
    // misspellings.
    static std::vector<std::array<uint8_t, 13>> SuggestionPasses() {
        return {Pass(5, 0, {0, 0, 0, 0}, 0, {0, 0, 0}), Pass(2, 4, {2, 1, 1, 1}, 1, {1, 1, 1}),
                Pass(2, 3, {2, 1, 1, 1}, 1, {1, 1, 1}), Pass(2, 2, {2, 1, 1, 1}, 1, {1, 1, 1}),
                Pass(1, 0, {1, 1, 1, 0}, 1, {1, 1, 1}), Pass(4, 0, {1, 1, 0, 1}, 0, {1, 1, 0}),
                Pass(2, 1, {2, 1, 1, 0}, 1, {1, 1, 1}), Pass(2, 0, {2, 1, 1, 0}, 1, {2, 1, 1}),
                Pass(3, 0, {2, 1, 1, 1}, 1, {1, 1, 1}), Pass(6, 0, {2, 1, 1, 1}, 1, {2, 1, 1})};
    }

    // The letter-pair table: every four-letter beginning of the words (lower case, padded with
    // spaces), grouped by their first two letters, with a closing pair of 0xFF letters. Third
    // and fourth letters go through the code table, or literally once its 254 codes are used.
    std::vector<uint8_t> LetterPairs() const {
        std::vector<std::string> keys;
        for (const TEntry& e : entries) {
            std::string k;
            for (size_t i = 0; i < 4; ++i)
                k.push_back(i < e.word.size() ? static_cast<char>(Lower(uint8_t(e.word[i]))) : ' ');
            keys.push_back(k);
        }
        std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
            return std::lexicographical_compare(
                a.begin(), a.end(), b.begin(), b.end(),
                [](char x, char y) { return uint8_t(x) < uint8_t(y); });
        });
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        std::vector<std::string> pairs;
        for (const std::string& k : keys)
            if (pairs.empty() || pairs.back() != k.substr(0, 2)) pairs.push_back(k.substr(0, 2));
        pairs.push_back("\xFF\xFF");
        const uint32_t b = static_cast<uint32_t>(pairs.size());
        const uint32_t a = 7, c = 7 + 4 * b;
        std::vector<uint8_t> t(c + 509, 0);
        Put16(t, 0, a);
        Put16(t, 2, b);
        Put16(t, 4, c);
        std::vector<std::string> codes;
        std::vector<uint8_t> body;
        const uint32_t entries_at = static_cast<uint32_t>(t.size());
        for (uint32_t k = 1; k <= b; ++k) {
            const std::string& pair = pairs[k - 1];
            t[a - 2 + k] = uint8_t(pair[0]);
            t[a - 2 + b + k] = uint8_t(pair[1]);
            const uint32_t bound = entries_at + static_cast<uint32_t>(body.size()) + 1;
            t[a - 1 + 2 * b + (k - 1)] = static_cast<uint8_t>(bound >> 8);
            t[a - 1 + 3 * b + (k - 1)] = static_cast<uint8_t>(bound);
            std::vector<std::string> rest;
            for (const std::string& key : keys)
                if (key.substr(0, 2) == pair) rest.push_back(key.substr(2));
            if (k == b) rest.push_back("  ");
            for (const std::string& r : rest) {
                auto at = std::find(codes.begin(), codes.end(), r);
                if (at == codes.end() && codes.size() < 254) {
                    codes.push_back(r);
                    at = codes.end() - 1;
                }
                if (at != codes.end()) {
                    const uint32_t x = static_cast<uint32_t>(at - codes.begin()) + 1;
                    t[c - 2 + x] = uint8_t(r[0]);
                    t[c + 254 + x] = uint8_t(r[1]);
                    body.push_back(static_cast<uint8_t>(x));
                } else {
                    body.insert(body.end(), {255, uint8_t(r[0]), uint8_t(r[1])});
                }
            }
        }
        t.insert(t.end(), body.begin(), body.end());
        return t;
    }

    std::vector<uint8_t> PassTable() const {
        const size_t n = passes.size();
        std::vector<uint8_t> t(13 * n, 0);
        for (size_t row = 0; row < n; ++row)
            for (size_t col = 0; col < 13; ++col)
                t[col * n + row] = passes[row][col];
        return t;
    }

    std::vector<uint8_t> EncodeBlock(const TBlock& block) const {
        std::vector<uint8_t> out(block_size, 0);
        std::vector<uint32_t> codes;
        std::vector<size_t> code_of_byte(block.bytes.size() + 1, 0);
        for (size_t i = 0; i < block.bytes.size(); ++i) {
            code_of_byte[i] = codes.size();
            if (pair_codes && i + 1 < block.bytes.size() && block.bytes[i] == 1 &&
                block.bytes[i + 1] == 0) {
                codes.push_back(257);
                ++i;
                continue;
            }
            codes.push_back(block.bytes[i] + 1u);
        }
        codes.push_back(0);
        size_t bit = 0;
        for (uint32_t c : codes) {
            for (int k = code_width - 1; k >= 0; --k, ++bit)
                if ((c >> k) & 1) out[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
        }
        if (entry_points) {
            // T = 1: every word that begins afresh owns a group pointing at the next such word.
            out[block_size - 1] = 1;
            std::vector<size_t> owners;
            for (size_t i = 0; i < block.starts.size(); ++i)
                if (block.kept[i] == 0) owners.push_back(i);
            size_t g = 0;
            for (size_t o = 0; o < owners.size() && g < kMaxOwners; ++o, ++g) {
                const size_t top = block_size - 2 - 3 * g;
                if (o + 1 < owners.size()) {
                    const size_t target = owners[o + 1];
                    const uint32_t code_number =
                        static_cast<uint32_t>(code_of_byte[block.starts[target]]) + 1;
                    out[top] = 1;
                    out[top - 1] = static_cast<uint8_t>(code_number & 0xFF);
                    out[top - 2] =
                        static_cast<uint8_t>(((code_number >> 8) & 3) | (block.bases[target] << 2));
                } else {
                    out[top] = 0; // on to the next block
                }
            }
        }
        return out;
    }

    std::vector<uint8_t> Bytes() const {
        std::vector<TEntry> sorted;
        const std::vector<TBlock> blocks = Blocks(&sorted);
        std::vector<uint8_t> header(1024, 0);
        header[0] = 'C';
        Put16(header, 384, kind);
        header[386] = entry_points ? 1 : 0;
        header[387] = header_language;
        Put16(header, 388, version);
        Put16(header, 392, block_size);
        const uint32_t header_blocks = (1024 + block_size - 1) / block_size;
        Put16(header, 394, header_blocks);
        for (int i = 0; i < 3; ++i)
            header[405 + i] = static_cast<uint8_t>(variety[i]);
        Put16(header, 478, dialects);
        // Tables.
        std::vector<uint8_t> fragment(256);
        for (int i = 0; i < 256; ++i)
            fragment[i] = static_cast<uint8_t>(i);
        const uint32_t codes = 1u << code_width;
        std::vector<uint8_t> code_table(2 * codes, 0), length_table(codes, 0);
        const uint32_t last_leaf = 256;
        Put16(code_table, 0, codes - last_leaf - 1);
        for (uint32_t c = 1; c <= last_leaf; ++c) {
            code_table[2 * c] = static_cast<uint8_t>((c - 1) & 0xFF);
            code_table[2 * c + 1] = static_cast<uint8_t>((c - 1) >> 8);
            length_table[c] = 1;
        }
        {
            const uint32_t v = (2u << 12) | 1u; // pair 257: codes 2 and 1
            code_table[2 * 257 + 1] = static_cast<uint8_t>(v >> 16);
            code_table[2 * 257] = static_cast<uint8_t>((v >> 8) & 0xFF);
            length_table[257] = static_cast<uint8_t>(v & 0xFF);
        }
        std::vector<uint8_t> index;
        for (const TBlock& b : blocks) {
            std::string key = b.first_word.substr(0, 4);
            key.resize(4, ' ');
            index.insert(index.end(), key.begin(), key.end());
        }
        std::vector<uint8_t> attrs;
        for (const TEntry& e : sorted)
            attrs.insert(attrs.end(), e.attributes.begin(), e.attributes.end());
        std::vector<uint8_t> subst(8u * substitution_entries, ' ');
        if (!substitutions.empty()) {
            auto sorted_subst = substitutions;
            std::sort(sorted_subst.begin(), sorted_subst.end());
            subst.assign(8u * sorted_subst.size(), ' ');
            for (size_t i = 0; i < sorted_subst.size(); ++i) {
                std::copy(sorted_subst[i].first.begin(), sorted_subst[i].first.end(),
                          subst.begin() + long(8 * i));
                std::copy(sorted_subst[i].second.begin(), sorted_subst[i].second.end(),
                          subst.begin() + long(8 * i + 4));
            }
        }
        const size_t subst_count = subst.size() / 8;
        std::vector<uint8_t> section_m;
        for (const auto& [wrong, right] : misspellings) {
            section_m.insert(section_m.end(), wrong.begin(), wrong.end());
            section_m.push_back(0);
            section_m.insert(section_m.end(), right.begin(), right.end());
            section_m.push_back(0);
        }
        const std::vector<uint8_t> pairs = passes.empty() ? std::vector<uint8_t>{} : LetterPairs();
        const std::vector<uint8_t> pass_table = PassTable();
        size_t max_len = 0;
        for (const TEntry& e : entries)
            max_len = std::max(max_len, e.word.size());
        Put16(header, 488, static_cast<uint32_t>(text_section.size()));
        Put16(header, 490, static_cast<uint32_t>(index.size()));
        Put16(header, 492, static_cast<uint32_t>(attrs.size()));
        Put16(header, 494, static_cast<uint32_t>(affix_section.size()));
        Put16(header, 496, static_cast<uint32_t>(section_h.size()));
        Put16(header, 498, static_cast<uint32_t>(section_i.size()));
        Put16(header, 506, static_cast<uint32_t>(section_k.size()));
        Put16(header, 508, static_cast<uint32_t>(section_j.size()));
        header[501] = key_len;
        Put16(header, 502, static_cast<uint32_t>(blocks.size()));
        Put16(header, 504, static_cast<uint32_t>(max_len));
        Put16(header, 510, static_cast<uint32_t>(subst.size()));
        Put16(header, 512, static_cast<uint32_t>(pairs.size()));
        Put16(header, 514, static_cast<uint32_t>(section_m.size()));
        Put16(header, 516, static_cast<uint32_t>(pass_table.size()));
        Put16(header, 518, static_cast<uint32_t>(fragment.size()));
        Put16(header, 520, static_cast<uint32_t>(code_table.size()));
        Put16(header, 522, static_cast<uint32_t>(length_table.size()));
        Put16(header, 524, code_width);
        Put32(header, 526, static_cast<uint32_t>(cache_records.size()));
        Put16(header, 700, tables_version);
        Put16(header, 712, limit_712);
        Put16(header, 714, value_714);
        if (!language_table.empty()) {
            size_t at = 800;
            Put16(header, at, region);
            Put16(header, at + 2, name_encoding);
            at += 4;
            for (const TLanguage& l : language_table) {
                if (at + 5 + l.name.size() > 1020) break;
                Put16(header, at, l.language);
                Put16(header, at + 2, l.dialect);
                std::copy(l.name.begin(), l.name.end(), header.begin() + at + 4);
                at += 4 + l.name.size() + 1;
            }
            Put16(header, at, 0);
        }
        std::vector<uint8_t> file = header;
        file.resize(size_t(header_blocks) * block_size, 0);
        for (const TBlock& b : blocks) {
            const std::vector<uint8_t> coded = EncodeBlock(b);
            file.insert(file.end(), coded.begin(), coded.end());
        }
        auto add = [&](const std::vector<uint8_t>& part) {
            file.insert(file.end(), part.begin(), part.end());
        };
        add(cache_records);
        add(fragment);
        add(code_table);
        add(length_table);
        add(index);
        add(pairs);
        add(attrs);
        add(affix_section);
        add(section_h);
        add(section_i);
        add(section_j);
        add(section_k);
        add(subst);
        add(section_m);
        add(pass_table);
        file.insert(file.end(), text_section.begin(), text_section.end());
        if (tables_version >= 308) {
            for (int c = 0; c < 256; ++c) {
                uint32_t k = 0;
                if (c >= 'a' && c <= 'z') k = 0x20000000;
                if (c >= 'A' && c <= 'Z') k = 0x40000000;
                if (c == ' ' || c == '.' || c == ',')
                    k = 0x1000400 | (c == '.' ? 0xA00000 : 0x200000);
                for (int s = 24; s >= 0; s -= 8)
                    file.push_back(static_cast<uint8_t>(k >> s));
            }
        }
        if (tables_version >= 307 && subst_count > 1) file.insert(file.end(), subst_count - 1, 3);
        return file;
    }

    void Write(const std::string& path) const { WriteFile(path, Bytes()); }
};

// The tests' writer of hyphenation dictionary files: groups of entries under their two- or
// three-letter keys, front-coded and sorted, expanded through a token table in which token t
// stands for the single byte t - 1 (so byte 255 cannot be written), and a hashed word list.
struct THyphEntry {
    std::string letters;
    uint8_t kind = 0;
    uint32_t data = 0;
    bool capital = false;
};

struct THyphDictionary {
    // A changed spelling where a word is broken between the key's two letters: the key's first
    // letter and the two letters after it are written `replacement`, broken after the
    // replacement's letter `break_after` (from 0).
    static THyphEntry Respelling(const std::string& replacement, int break_after) {
        return {" " + replacement, 5, 0x80000000u >> break_after, false};
    }
    uint8_t language = 16;
    uint16_t file_kind = 7;
    uint16_t format = 3;
    uint16_t version = 1;
    uint8_t hyph_byte = 0;
    uint16_t left_min = 2;
    uint16_t right_min = 2;
    uint16_t window = 4;
    // Keys of two letters have "" as their third character.
    std::vector<std::pair<std::string, std::vector<THyphEntry>>> groups;
    std::vector<std::string> word_list; // entries of the hashed word list
    uint16_t word_list_size = 0;        // a power of two; 0 without a list

    static int DataBytes(uint8_t kind) {
        if (kind == 0 || kind == 1 || kind == 2 || kind == 8) return 0;
        return kind == 9 || kind == 10 ? 2 : 4;
    }
    // The slot and check byte under which the engine probes for a word.
    static void Hash(const std::string& w, uint32_t mask, uint32_t* x, uint16_t* h) {
        uint16_t v = static_cast<uint8_t>(w[0]);
        uint32_t s = v;
        for (size_t i = 1; i < w.size(); ++i) {
            uint32_t n = (v / 128u) * 19u + (((uint32_t(v) * 256u) & 0x7FFFu) | uint8_t(w[i]));
            n &= 0xFFFF;
            if (n > 32748) n -= 32749;
            v = static_cast<uint16_t>(n);
            s ^= v;
        }
        *x = s & mask;
        *h = v;
    }
    std::vector<uint8_t> WordList() const {
        std::vector<uint8_t> table(word_list_size, 0);
        if (word_list_size == 0) return table;
        const uint32_t mask = word_list_size - 1u;
        for (const std::string& w : word_list) {
            uint32_t x = 0;
            uint16_t h = 0;
            Hash(w, mask, &x, &h);
            const uint32_t k = h & 0x7F;
            uint32_t d = 3u - k;
            for (int probe = 0; probe <= 51 && table[x] != 0; ++probe) {
                d += 2u * k;
                x = (x + d) & mask;
            }
            table[x] = static_cast<uint8_t>(h & 0xFF);
        }
        return table;
    }
    // The decoded bytes of one group.
    static std::vector<uint8_t> GroupBytes(std::vector<THyphEntry> entries) {
        std::sort(entries.begin(), entries.end(), [](const THyphEntry& a, const THyphEntry& b) {
            return std::lexicographical_compare(
                a.letters.begin(), a.letters.end(), b.letters.begin(), b.letters.end(),
                [](char x, char y) { return uint8_t(x) < uint8_t(y); });
        });
        std::vector<uint8_t> out;
        std::string previous;
        bool first = true;
        for (const THyphEntry& e : entries) {
            size_t kept = 0;
            if (!first)
                while (kept < previous.size() && kept < e.letters.size() &&
                       previous[kept] == e.letters[kept])
                    ++kept;
            const size_t drop = first ? 0 : previous.size() - kept;
            out.push_back(static_cast<uint8_t>(drop | (e.capital ? 0x80 : 0)));
            out.insert(out.end(), e.letters.begin() + static_cast<std::ptrdiff_t>(kept),
                       e.letters.end());
            out.push_back(e.kind);
            for (int i = DataBytes(e.kind) - 1; i >= 0; --i)
                out.push_back(static_cast<uint8_t>(e.data >> (8 * i)));
            previous = e.letters;
            first = false;
        }
        return out;
    }
    std::vector<uint8_t> Bytes() const {
        auto sorted = groups;
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            std::string ka = a.first, kb = b.first;
            ka.resize(3, '\0');
            kb.resize(3, '\0');
            return std::lexicographical_compare(
                ka.begin(), ka.end(), kb.begin(), kb.end(),
                [](char x, char y) { return uint8_t(x) < uint8_t(y); });
        });
        std::vector<uint8_t> tokens, keys, targets;
        for (const auto& [key, entries] : sorted) {
            const uint32_t position = static_cast<uint32_t>(tokens.size()) + 1;
            for (uint8_t b : GroupBytes(entries))
                tokens.push_back(static_cast<uint8_t>(b + 1));
            for (size_t i = 0; i < 3; ++i)
                keys.push_back(i < key.size() ? static_cast<uint8_t>(key[i]) : 0);
            targets.push_back(static_cast<uint8_t>(position >> 8));
            targets.push_back(static_cast<uint8_t>(position));
            targets.push_back(static_cast<uint8_t>(((position >> 16) & 1) << 7 | 1));
        }
        std::vector<uint8_t> text(256);
        for (int i = 0; i < 256; ++i)
            text[i] = static_cast<uint8_t>(i);
        std::vector<uint8_t> letters(512, 0), lengths(256, 0);
        for (int t = 1; t < 256; ++t) {
            letters[2 * t] = static_cast<uint8_t>(t - 1);
            lengths[t] = 1;
        }
        std::vector<uint8_t> list = WordList();
        std::vector<uint8_t> header(1024, 0);
        header[0] = 'C';
        TDictionary::Put16(header, 384, file_kind);
        header[387] = language;
        TDictionary::Put16(header, 388, format);
        TDictionary::Put16(header, 390, version);
        header[713] = hyph_byte;
        TDictionary::Put16(header, 714, left_min);
        TDictionary::Put16(header, 716, right_min);
        TDictionary::Put16(header, 718, window);
        TDictionary::Put16(header, 724, static_cast<uint32_t>(text.size()));
        TDictionary::Put16(header, 726, static_cast<uint32_t>(tokens.size() & 0xFFFF));
        TDictionary::Put16(header, 728, tokens.size() > 0xFFFF ? 1 : 0);
        TDictionary::Put16(header, 732, static_cast<uint32_t>(sorted.size()));
        TDictionary::Put16(header, 736, static_cast<uint32_t>(list.size()));
        std::vector<uint8_t> file = header;
        for (const auto* part : {&text, &letters, &lengths, &list, &keys, &targets, &tokens})
            file.insert(file.end(), part->begin(), part->end());
        return file;
    }
    void Write(const std::string& path) const { WriteFile(path, Bytes()); }
};

// A zeroed request block set up as the linguistic service sets it up before an open.
inline void PrepareOpen(LeRequest* request, const std::string& folder, const std::string& name,
                        uint8_t language) {
    std::memset(request, 0, sizeof *request);
    request->command = LE_CMD_OPEN;
    request->language = language;
    request->dialect = 128;
    request->variant = 128;
    std::snprintf(request->dict_folder, sizeof request->dict_folder, "%s", folder.c_str());
    std::snprintf(request->dict_name, sizeof request->dict_name, "%s", name.c_str());
    request->trim_punctuation = 1;
    request->alt_mode_a = 1;
    request->cache_size = 8192;
}

// Opens a session on a request block and closes it at the end.
class TSession {
public:
    TSession(const std::string& folder, const std::string& name, uint8_t language) {
        PrepareOpen(&request, folder, name, language);
        opened = le_dispatch("", &request);
    }
    ~TSession() {
        if (request.state & LE_ST_OPEN) {
            request.command = LE_CMD_CLOSE;
            le_dispatch("", &request);
        }
    }
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    int32_t Verify(const std::string& text) {
        request.command = LE_CMD_VERIFY;
        request.trim_punctuation = 1;
        return le_dispatch(text.c_str(), &request);
    }
    std::string Alternative(int i) const {
        return std::string(request.alt_pool + le_alt_offset(request, i));
    }
    // Sends one command with its text; answers the result.
    int32_t Ask(uint32_t command, const std::string& text) {
        request.command = command;
        return le_dispatch(text.c_str(), &request);
    }
    // The alternatives the last request left in the pool, in order.
    std::vector<std::string> Alternatives() const {
        std::vector<std::string> out;
        for (int i = 0; i < request.alt_count; ++i)
            out.push_back(Alternative(i));
        return out;
    }

    // A session that also opens the hyphenation dictionary `hyph_name` of the same folder.
    TSession(const std::string& folder, const std::string& name, uint8_t language,
             const std::string& hyph_name) {
        PrepareOpen(&request, folder, name, language);
        request.use_hyph_dict = 1;
        std::snprintf(request.hyph_folder, sizeof request.hyph_folder, "%s", folder.c_str());
        std::snprintf(request.hyph_name, sizeof request.hyph_name, "%s", hyph_name.c_str());
        opened = le_dispatch("", &request);
    }

    LeRequest request{};
    int32_t opened = -1;
};

// One entry of a compiled user dictionary, as its record carries it.
struct TUserEntry {
    std::string word; // as stored (small letters; the hyphen character where the file has it)
    uint8_t case_class = 0;
    bool flagged = false;
    bool with_case_mask = false;
    uint32_t case_mask[2] = {0, 0};
    bool with_break_mask = false;
    uint32_t break_mask[2] = {0, 0};
    bool with_annex = false;
    uint32_t annex_offset = 0;
    uint16_t annex_len = 0;
    std::vector<uint8_t> key; // entry_key_len bytes when present
    bool extra_byte = false;
};

// The tests' writer of compiled user dictionaries: a 1024-byte header, blocks of records that
// continue the previous word, coded with the code tree that the engine builds from the stored
// symbol counts, the letter-pair table, the block index, the 256-byte table and the counts.
struct TCompiledUserDictionary {
    uint8_t language = 16;
    bool plain = false; // kind 7 records
    uint16_t block_size = 64;
    uint8_t key_len = 3;
    uint8_t entry_key_len = 0;
    uint16_t max_word_len = 64;
    uint8_t category = 0;
    uint8_t tag = 0;
    size_t per_block = 8;            // entries per block
    size_t base_offset = 0;          // bytes before the dictionary in its file
    bool text_mark_at_38 = false;    // the refused marker
    std::vector<TUserEntry> entries; // in dictionary order
    static constexpr size_t kHeaderBytes = 1024;

    static void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        b[at] = static_cast<uint8_t>(v >> 8);
        b[at + 1] = static_cast<uint8_t>(v);
    }
    static void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
        Put16(b, at, v >> 16);
        Put16(b, at + 2, v & 0xFFFF);
    }

    size_t FlaggedCount() const {
        size_t n = 0;
        for (const TUserEntry& e : entries)
            n += e.flagged ? 1 : 0;
        return n;
    }

    // The decoded bytes of each block.
    std::vector<std::vector<uint8_t>> Records() const {
        std::vector<std::vector<uint8_t>> blocks;
        std::string previous;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i % per_block == 0) {
                blocks.emplace_back();
                previous.clear();
            }
            std::vector<uint8_t>& out = blocks.back();
            const TUserEntry& e = entries[i];
            size_t common = 0;
            while (common < previous.size() && common < e.word.size() &&
                   previous[common] == e.word[common])
                ++common;
            const size_t drop = previous.size() - common;
            out.push_back(static_cast<uint8_t>((e.case_class << 6) | (drop & 0x3F)));
            const std::string added = e.word.substr(common);
            out.insert(out.end(), added.begin(), added.end());
            if (!plain) out.push_back(0);
            uint8_t f = 0;
            if (e.extra_byte) f |= 0x01;
            if (e.with_case_mask) f |= 0x02;
            if (e.with_break_mask) f |= 0x04;
            if (e.with_annex) f |= 0x08;
            if (!plain && e.flagged) f |= 0x10;
            if (!plain && !e.key.empty()) f |= 0x20;
            out.push_back(f);
            auto put32 = [&](uint32_t v) {
                for (int k = 3; k >= 0; --k)
                    out.push_back(static_cast<uint8_t>(v >> (8 * k)));
            };
            if (e.with_case_mask) {
                put32(e.case_mask[0]);
                put32(e.case_mask[1]);
            }
            if (e.with_break_mask) {
                put32(e.break_mask[0]);
                put32(e.break_mask[1]);
            }
            if (e.with_annex) {
                put32(e.annex_offset);
                out.push_back(static_cast<uint8_t>(e.annex_len >> 8));
                out.push_back(static_cast<uint8_t>(e.annex_len));
            }
            if (!plain && !e.key.empty()) out.insert(out.end(), e.key.begin(), e.key.end());
            if (e.extra_byte) out.push_back(0xEE);
            if (!added.empty()) previous = e.word;
        }
        return blocks;
    }

    std::vector<uint8_t> Bytes() const {
        const auto blocks = Records();
        // One run of counts over every byte value from 0 to the largest one used.
        std::array<uint32_t, 256> used{};
        for (const auto& b : blocks)
            for (uint8_t c : b)
                ++used[c];
        int largest = 0;
        for (int v = 0; v < 256; ++v)
            if (used[v]) largest = v;
        std::vector<uint8_t> counts = {0, static_cast<uint8_t>(largest)};
        for (int v = 0; v <= largest; ++v)
            counts.push_back(static_cast<uint8_t>(std::min<uint32_t>(used[v], 255)));
        counts.push_back(0);
        std::vector<LeCodeNode> tree(LE_CODE_NODES, LeCodeNode{});
        for (int v = 0; v <= largest; ++v)
            tree[v].count = counts[2 + v];
        tree[256].count = 1;
        const int root = le_build_code_tree(tree.data());
        std::vector<std::vector<bool>> code(257);
        std::vector<std::pair<int, std::vector<bool>>> stack = {{root, {}}};
        while (!stack.empty()) {
            auto [node, bits] = stack.back();
            stack.pop_back();
            if (node <= 256) {
                code[node] = bits;
                continue;
            }
            auto zero = bits, one = bits;
            zero.push_back(false);
            one.push_back(true);
            stack.push_back({tree[node].first_child, zero});
            stack.push_back({tree[node].second_child, one});
        }
        std::vector<uint8_t> words;
        std::vector<uint8_t> index;
        for (size_t n = 0; n < blocks.size(); ++n) {
            std::vector<uint8_t> block(block_size, 0);
            Put16(block, 0, static_cast<uint32_t>(blocks[n].size()));
            size_t bit = 16;
            for (uint8_t c : blocks[n]) {
                for (bool b : code[c]) {
                    if (bit / 8 >= block_size) {
                        ADD_FAILURE() << "block " << n << " does not fit";
                        return {};
                    }
                    if (b) block[bit / 8] |= static_cast<uint8_t>(0x80 >> (bit % 8));
                    ++bit;
                }
            }
            words.insert(words.end(), block.begin(), block.end());
            std::string first = entries[n * per_block].word.substr(0, key_len);
            first.resize(4, ' ');
            index.insert(index.end(), first.begin(), first.end());
        }
        const std::vector<uint8_t> pairs = {0, 1, 0, 2, 0, 3};
        std::vector<uint8_t> byte_table(256);
        for (int i = 0; i < 256; ++i)
            byte_table[i] = static_cast<uint8_t>(255 - i);
        std::vector<uint8_t> header(kHeaderBytes, ' ');
        std::memcpy(header.data() + 414, "#HEADER COMP START", 18);
        if (text_mark_at_38) std::memcpy(header.data() + 38, "#HEADER COMP START", 18);
        header[387] = language;
        Put16(header, 392, block_size);
        Put16(header, 490, static_cast<uint32_t>(index.size()));
        header[501] = key_len;
        Put16(header, 502, static_cast<uint32_t>(blocks.size()));
        Put16(header, 504, max_word_len);
        Put16(header, 512, static_cast<uint32_t>(pairs.size()));
        const auto words_at = static_cast<uint32_t>(kHeaderBytes);
        const uint32_t pairs_at = words_at + static_cast<uint32_t>(words.size());
        const uint32_t index_at = pairs_at + static_cast<uint32_t>(pairs.size());
        const uint32_t table_at = index_at + static_cast<uint32_t>(index.size());
        const uint32_t counts_at = table_at + 256;
        Put32(header, 700, words_at);
        Put32(header, 708, pairs_at);
        Put32(header, 716, index_at);
        Put32(header, 724, table_at);
        Put32(header, 732, counts_at);
        Put32(header, 740, counts_at + static_cast<uint32_t>(counts.size()));
        const auto flagged = static_cast<uint8_t>(FlaggedCount());
        if (plain) {
            Put32(header, 748, 0x01020304);
            header[757] = flagged;
        } else {
            header[749] = flagged;
            header[761] = category;
            header[763] = entry_key_len;
            header[769] = tag;
        }
        std::vector<uint8_t> file(base_offset, 0x5A);
        const std::vector<uint8_t>* parts[] = {&header, &words,      &pairs,
                                               &index,  &byte_table, &counts};
        for (const std::vector<uint8_t>* part : parts)
            file.insert(file.end(), part->begin(), part->end());
        return file;
    }

    void Write(const std::string& path) const { WriteFile(path, Bytes()); }
};

// A client of the personal dictionaries on a session's request block, and the operations of
// the engine's personal-dictionary entry; the client is released at the end.
class TPersonalDictionaries {
public:
    explicit TPersonalDictionaries(LeRequest* session) : request(session) {
        for (int i = 0; i < LE_POOL_MAX; ++i)
            pointers[i] = &entries[i];
        personal.entries = pointers;
        registered = Run(LE_PD_REGISTER);
        client = personal.client;
    }
    ~TPersonalDictionaries() {
        for (uint16_t slot : opened)
            Op(LE_PD_DISCARD, slot);
        personal.client = client;
        Run(LE_PD_RELEASE);
    }
    TPersonalDictionaries(const TPersonalDictionaries&) = delete;
    TPersonalDictionaries& operator=(const TPersonalDictionaries&) = delete;

    int32_t Run(uint8_t op) {
        personal.op = op;
        personal.client = client;
        personal.error = LeErrorReport{};
        return le_personal_dict(request, &personal);
    }
    int32_t Op(uint8_t op, uint16_t slot) {
        personal.slot = slot;
        return Run(op);
    }
    // Opens a dictionary (kind 2 new, 4 a marked list file) with its side file in folder.
    uint16_t Open(const std::string& folder, uint8_t kind, const std::string& name = "") {
        personal = LePersonalRequest{};
        personal.entries = pointers;
        std::snprintf(personal.folder, sizeof personal.folder, "%s", folder.c_str());
        std::snprintf(personal.name, sizeof personal.name, "%s", name.c_str());
        std::snprintf(personal.path3, sizeof personal.path3, "%s", folder.c_str());
        personal.kind_wanted = kind;
        personal.slot_flags = 10;
        personal.hyphen_char = '=';
        if (Run(LE_PD_OPEN) != LE_DONE) return 0;
        opened.push_back(personal.slot);
        return personal.slot;
    }
    int32_t Word(uint8_t op, uint16_t slot, const std::string& word, bool excluded = false) {
        std::memset(personal.word, 0, sizeof personal.word);
        // A word of 65 characters fills the field without an end byte.
        std::memcpy(personal.word, word.data(), std::min<size_t>(word.size(), LE_WORD_BUFFER));
        personal.attr_kind = excluded ? 1 : 0;
        return Op(op, slot);
    }
    // Every word of a listing: the word with "=" at its breaks and its mark "+" or "-".
    std::vector<std::string> List(uint16_t slot, bool sorted, uint8_t batch = 3) {
        std::vector<std::string> out;
        personal.batch_size = batch;
        if (Op(sorted ? LE_PD_LIST_SORTED : LE_PD_LIST, slot) != LE_DONE) return {"failed"};
        while (Op(LE_PD_NEXT_BATCH, slot) == LE_DONE && personal.entry_count != 0) {
            for (int i = 0; i < personal.entry_count; ++i) {
                char text[2 * LE_WORD_BUFFER] = {};
                std::memcpy(text, entries[i].word, strnlen(entries[i].word, LE_MAX_WORD));
                le_insert_hyphens(text, entries[i].break_mask, '=');
                out.push_back(std::string(text) + (entries[i].excluded ? "-" : "+"));
            }
        }
        Op(sorted ? LE_PD_END_SORTED : LE_PD_END_LIST, slot);
        return out;
    }
    int16_t Code() const { return personal.error.code; }
    int32_t Severity() const { return personal.error.severity; }
    void Forget(uint16_t slot) {
        opened.erase(std::remove(opened.begin(), opened.end(), slot), opened.end());
    }

    LeRequest* request;
    LePersonalRequest personal;
    LePersonalEntry entries[LE_POOL_MAX];
    LePersonalEntry* pointers[LE_POOL_MAX] = {};
    std::vector<uint16_t> opened;
    int32_t registered = -1;
    uint16_t client = 0;
};

// Word lists of the older formats that personal dictionaries import: "=" in a word stands for
// the list's own break mark.
struct TWordList {
    // NUL-separated words of a version 3 user dictionary, 0x1F at the breaks.
    static std::vector<uint8_t> Dictionary3(const std::vector<std::string>& words) {
        std::vector<uint8_t> out;
        for (const std::string& w : words) {
            for (const char c : w)
                out.push_back(c == '=' ? 0x1F : static_cast<uint8_t>(c));
            out.push_back(0);
        }
        return out;
    }
    // NUL-separated words of a version 3 exception list, each with its break positions (from
    // 1) after a byte 0x01.
    static std::vector<uint8_t>
    Hyphenation3(const std::vector<std::pair<std::string, std::vector<int8_t>>>& words) {
        std::vector<uint8_t> out;
        for (const auto& [w, positions] : words) {
            out.insert(out.end(), w.begin(), w.end());
            if (!positions.empty()) {
                out.push_back(0x01);
                for (const int8_t p : positions)
                    out.push_back(static_cast<uint8_t>(p));
            }
            out.push_back(0);
        }
        return out;
    }
    // One word per line, each line ended by `end` (the last one too unless lastEnded is false).
    static std::vector<uint8_t> Lines(const std::vector<std::string>& words, const std::string& end,
                                      bool lastEnded = true) {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < words.size(); ++i) {
            for (const char c : words[i])
                out.push_back(c == '=' ? 0x1F : static_cast<uint8_t>(c));
            if (lastEnded || i + 1 < words.size()) out.insert(out.end(), end.begin(), end.end());
        }
        return out;
    }
    // Length-prefixed words, ended by a length 0 when asked for.
    static std::vector<uint8_t> Counted(const std::vector<std::string>& words, bool ended) {
        std::vector<uint8_t> out;
        for (const std::string& w : words) {
            out.push_back(static_cast<uint8_t>(w.size()));
            for (const char c : w)
                out.push_back(c == '=' ? 0x1F : static_cast<uint8_t>(c));
        }
        if (ended) out.push_back(0);
        return out;
    }
};

} // namespace le_test
