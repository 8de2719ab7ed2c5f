// The tests' writer of main dictionary files for the spelling engine: a header, word-list blocks
// coded with one leaf code per byte (and optional pair codes), and the tables of the body. Each
// word has its own attribute entry. Also a temporary folder and a request block opened on a file.
#pragma once

#include "text/linguistics/engine/le_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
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
};

// The case class of an entry is bits 5-7 of attribute byte 2. Its dialects: byte 0 bits 1-4 give
// 0x10 to 0x80 (all of them by default); English (language 16) takes them from the group in bits
// 3-5 of byte 6 instead, group 1 (0x80) by default.
inline TEntry Entry(const std::string& word, uint8_t case_class = 0, uint8_t dialect_byte = 0x1E) {
    TEntry e{word, {}};
    e.attributes = {dialect_byte, 0, static_cast<uint8_t>(case_class << 5), 0, 0, 0, 0x08};
    return e;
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
    std::string text_section;
    uint16_t substitution_entries = 0;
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
                record.push_back(static_cast<uint8_t>((attr >> 8) & 7));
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
        size_t max_len = 0;
        for (const TEntry& e : entries)
            max_len = std::max(max_len, e.word.size());
        Put16(header, 488, static_cast<uint32_t>(text_section.size()));
        Put16(header, 490, static_cast<uint32_t>(index.size()));
        Put16(header, 492, static_cast<uint32_t>(attrs.size()));
        Put16(header, 494, static_cast<uint32_t>(affix_section.size()));
        Put16(header, 496, static_cast<uint32_t>(section_h.size()));
        header[501] = key_len;
        Put16(header, 502, static_cast<uint32_t>(blocks.size()));
        Put16(header, 504, static_cast<uint32_t>(max_len));
        Put16(header, 510, static_cast<uint32_t>(subst.size()));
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
        add(attrs);
        add(affix_section);
        add(section_h);
        add(subst);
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
        if (tables_version >= 307 && substitution_entries > 1)
            file.insert(file.end(), substitution_entries - 1u, 3);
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

    LeRequest request{};
    int32_t opened = -1;
};

} // namespace le_test
