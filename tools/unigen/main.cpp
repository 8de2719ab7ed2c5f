// vorlano_unigen: a build-time tool that makes the program's Unicode character tables and its
// built-in encodings from the Unicode character database and the C library's converters, and
// writes them as resources of the main program:
//   'UnBr' 800 line breaks, 801 word breaks, 802 line breaks of static texts;
//   'UnAl' 800 the alias list; 'UnCc' 800 character types, 801 character range classes,
//   3000 the characters that vertical Japanese text moves in their cells;
//   'UnMp' 801 upper case, 802 simplification (accents removed); 'UnCm' 800 composition;
//   'UnSr' 256 collation weights; 'ScUn' 0x100 (Mac Roman), 0x200 (Windows Western) and 0x301
//   (Shift_JIS as code page 932).
#include "tools/unigen/ucd.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <memory>
#include <set>
#include <sstream>

using namespace UniGen;

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "vorlano_unigen: %s\n", message.c_str());
    return 1;
}

// ---- encodings through iconv ----

class TConverter {
public:
    TConverter(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~TConverter() {
        if (Ok()) iconv_close(cd);
    }
    bool Ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
    // The converted bytes, or false when the converter refuses the input.
    bool Convert(const std::vector<uint8_t>& input, std::vector<uint8_t>* output) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        std::vector<char> in(input.begin(), input.end());
        char buffer[16];
        char* inp = in.data();
        size_t inLeft = in.size();
        char* outp = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1) || inLeft != 0) return false;
        if (iconv(cd, nullptr, nullptr, &outp, &outLeft) == size_t(-1)) return false;
        output->assign(buffer, outp);
        return true;
    }

private:
    iconv_t cd;
};

// One UTF-16 unit decoded from bytes, or 0xFFFD.
uint16_t Decode(TConverter* c, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    if (!c->Convert(bytes, &out) || out.size() != 2) return 0xFFFD;
    return uint16_t(out[0] | out[1] << 8);
}

// The code of a character (high byte first for two bytes), 0 when refused.
uint16_t Encode(TConverter* c, uint16_t u) {
    std::vector<uint8_t> out;
    if (!c->Convert({uint8_t(u), uint8_t(u >> 8)}, &out) || out.empty() || out.size() > 2) return 0;
    return out.size() == 1 ? out[0] : uint16_t(out[0] << 8 | out[1]);
}

struct TEncoding {
    void Set(int i, const char* name, bool two, uint16_t first, uint16_t last, uint8_t length) {
        id = i, iconvName = name, doubleByte = two, letterFirst = first, letterLast = last;
        wordLength = length;
    }
    int id = 0;
    const char* iconvName = "";
    bool doubleByte = false;
    uint16_t letterFirst = 0, letterLast = 0;
    uint8_t wordLength = 0;
    // What the stored table gives: the UTF-16 value of each byte and of each lead/trail pair,
    // and the reverse table built from them.
    std::array<uint16_t, 256> single{};
    std::vector<std::pair<int, int>> leads, trails;
    std::map<uint16_t, uint16_t> pairs; // lead << 8 | trail -> UTF-16
    std::vector<uint16_t> reverse = std::vector<uint16_t>(kBMP);
    std::array<bool, 256> dense{};
    std::vector<uint16_t> iconvCode = std::vector<uint16_t>(kBMP); // what iconv encodes
};

constexpr uint16_t kLeadByte = 0xFFFF;
constexpr uint16_t kUnmapped = 0xFFFD;
constexpr uint16_t kReplacementByte = '?';

bool Ranges(const std::array<bool, 256>& in, std::vector<std::pair<int, int>>* out) {
    for (int b = 0; b < 256; ++b) {
        if (!in[b]) continue;
        if (!out->empty() && out->back().second == b - 1)
            out->back().second = b;
        else
            out->push_back({b, b});
    }
    return out->size() < 256;
}

bool MakeEncoding(TEncoding* e, std::string* error) {
    TConverter toUnicode("UTF-16LE", e->iconvName), fromUnicode(e->iconvName, "UTF-16LE");
    if (!toUnicode.Ok() || !fromUnicode.Ok()) {
        *error = std::string("iconv has no converter for ") + e->iconvName;
        return false;
    }
    std::array<bool, 256> lead{}, trail{};
    for (int b = 0; b < 256; ++b) {
        e->single[b] = Decode(&toUnicode, {uint8_t(b)});
        if (e->doubleByte && e->single[b] == kUnmapped) {
            // A lead byte is one that starts some pair.
            for (int t = 0x40; t < 256 && !lead[b]; ++t)
                lead[b] = Decode(&toUnicode, {uint8_t(b), uint8_t(t)}) != kUnmapped;
        }
    }
    if (e->doubleByte) {
        for (int b = 0; b < 256; ++b) {
            if (!lead[b]) continue;
            e->single[b] = kLeadByte;
            for (int t = 0; t < 256; ++t)
                if (Decode(&toUnicode, {uint8_t(b), uint8_t(t)}) != kUnmapped) trail[t] = true;
        }
        if (!Ranges(lead, &e->leads) || !Ranges(trail, &e->trails)) {
            *error = "too many byte ranges";
            return false;
        }
        for (int l = 0; l < 256; ++l)
            for (int t = 0; t < 256; ++t)
                if (lead[l] && trail[t])
                    e->pairs[uint16_t(l << 8 | t)] = Decode(&toUnicode, {uint8_t(l), uint8_t(t)});
    }
    // The reverse table as the reader enters it: bytes, then pairs in ascending order; a
    // character met again takes the later code on a dense page and keeps the first on a
    // sparse one.
    std::vector<std::pair<uint16_t, uint16_t>> entries; // character, code
    for (int b = 0; b < 256; ++b)
        if (e->single[b] != kUnmapped && e->single[b] != kLeadByte)
            entries.push_back({e->single[b], uint16_t(b)});
    for (const auto& [code, u] : e->pairs)
        if (u != kUnmapped) entries.push_back({u, code});
    std::array<std::set<uint16_t>, 256> perPage;
    for (const auto& [u, code] : entries)
        perPage[u >> 8].insert(u);
    // Pages with many codes are dense, at most 128 of them (the page index's limit), the
    // fullest first.
    std::vector<int> order(256);
    for (int h = 0; h < 256; ++h)
        order[size_t(h)] = h;
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return perPage[a].size() > perPage[b].size(); });
    for (int k = 0; k < 256; ++k)
        e->dense[order[size_t(k)]] = k < 127 && perPage[order[size_t(k)]].size() > 32;
    for (const auto& [u, code] : entries)
        if (u != 0 && (e->dense[u >> 8] || !e->reverse[u])) e->reverse[u] = code;
    for (int u = 1; u < kBMP; ++u)
        if (u < 0xD800 || u > 0xDFFF) e->iconvCode[u] = Encode(&fromUnicode, uint16_t(u));
    return true;
}

// A reverse table's own characters: those with a code, and the printable ASCII range.
bool ReverseOwn(const TEncoding& e, uint32_t c) {
    return (c >= 0x20 && c <= 0x7E) || e.reverse[c] != 0;
}

void WriteEncoding(const TEncoding& e, TBytes* out) {
    const std::string name = e.iconvName;
    out->U8(unsigned(name.size()));
    for (char ch : name)
        out->U8(uint8_t(ch));
    out->U16(0); // flags: scored
    out->U16(e.letterFirst);
    out->U16(e.letterLast);
    out->U8(e.wordLength);
    out->U8(0);
    out->U8(0); // no further bytes
    out->U8(e.doubleByte ? 2 : 1);
    if (e.doubleByte) {
        for (const auto* list : {&e.leads, &e.trails}) {
            out->U8(unsigned(list->size()));
            for (const auto& [first, last] : *list) {
                out->U8(unsigned(first));
                out->U8(unsigned(last));
            }
        }
    }
    out->U16(kReplacementByte);
    int denseCount = 0;
    for (bool d : e.dense)
        denseCount += d;
    out->U8(unsigned(denseCount));
    for (int h = 0; h < 256; ++h)
        if (e.dense[h]) out->U8(unsigned(h));
    int identity = 0;
    while (identity < 255 && e.single[identity] == identity)
        ++identity;
    out->U8(unsigned(identity));
    out->U8(unsigned(256 - identity));
    for (int b = identity; b < 256; ++b)
        out->U16(e.single[b]);
    if (e.doubleByte) {
        out->U16(unsigned(e.pairs.size()));
        for (const auto& [code, u] : e.pairs)
            out->U16(u);
    }
}

// ---- the alias list ----

// Keeps the candidate pairs that change no table they are applied to in a way the data do not
// give: the break classes stay as they are, the reverse tables encode as iconv does.
std::vector<TAliasGroup> SafeAliases(const std::vector<std::pair<uint16_t, uint16_t>>& candidates,
                                     const std::vector<const TByteTable*>& classTables,
                                     const std::vector<const TEncoding*>& encodings) {
    std::vector<TAliasGroup> groups;
    std::set<uint16_t> used;
    for (const auto& [a, b] : candidates) {
        if (a == b || used.count(a) || used.count(b)) continue;
        bool safe = true;
        for (const TByteTable* t : classTables) {
            const bool ownA = t->Own(a), ownB = t->Own(b);
            if (ownA != ownB && t->value[a] != t->value[b]) safe = false;
        }
        for (const TEncoding* e : encodings) {
            const bool ownA = ReverseOwn(*e, a), ownB = ReverseOwn(*e, b);
            if (ownA && !ownB && e->reverse[a] != e->iconvCode[b]) safe = false;
            if (ownB && !ownA && e->reverse[b] != e->iconvCode[a]) safe = false;
        }
        if (!safe) continue;
        used.insert(a);
        used.insert(b);
        groups.push_back({a, {b}});
    }
    return groups;
}

// ---- delta mappers ----

void WriteDeltas(const std::vector<int32_t>& target, TBytes* out) {
    std::vector<int> delta(kBMP);
    for (int c = 0; c < kBMP; ++c)
        delta[c] = target[c] < 0 ? 0 : (target[c] - c) & 0xFFFF;
    std::vector<bool> covered(kBMP);
    struct TRecord {
        int first, last, delta;
    };
    std::vector<TRecord> ranges, alternating, pairs;
    for (int c = 0; c < kBMP; ++c) {
        if (!delta[c] || covered[c]) continue;
        int run = 1;
        while (c + run < kBMP && delta[c + run] == delta[c] && !covered[c + run])
            ++run;
        int alt = 1;
        while (c + 2 * alt < kBMP && delta[c + 2 * alt] == delta[c] && !covered[c + 2 * alt])
            ++alt;
        if (run >= 3 && run >= alt) {
            ranges.push_back({c, c + run - 1, delta[c]});
            for (int k = 0; k < run; ++k)
                covered[c + k] = true;
        } else if (alt >= 3) {
            alternating.push_back({c, c + 2 * (alt - 1), delta[c]});
            for (int k = 0; k < alt; ++k)
                covered[c + 2 * k] = true;
        } else {
            pairs.push_back({c, c, delta[c]});
            covered[c] = true;
        }
    }
    for (const auto* list : {&ranges, &alternating}) {
        out->U16(unsigned(list->size()));
        for (const TRecord& r : *list) {
            out->U16(unsigned(r.first));
            out->U16(unsigned(r.last));
            out->U16(unsigned(r.delta));
        }
    }
    out->U16(unsigned(pairs.size()));
    for (const TRecord& r : pairs) {
        out->U16(unsigned(r.first));
        out->U16(unsigned((r.first + r.delta) & 0xFFFF));
    }
}

// The full canonical decomposition of a BMP character.
void Decompose(const TCharData& data, uint32_t c, std::vector<uint32_t>* out) {
    if (c < kBMP && !data.canonical[c].empty()) {
        for (uint32_t d : data.canonical[c])
            Decompose(data, d, out);
    } else {
        out->push_back(c);
    }
}

// ---- the composer ----

bool WriteComposer(const TCharData& data, TBytes* out, std::string* error) {
    // Rules by combining character: {base, result}.
    std::map<uint16_t, std::vector<std::pair<uint16_t, uint16_t>>> rules;
    const std::set<uint32_t> excluded(data.exclusions.begin(), data.exclusions.end());
    for (uint32_t c = 0; c < kBMP; ++c) {
        const auto& d = data.canonical[c];
        if (d.size() != 2 || excluded.count(c) || d[0] >= kBMP || d[1] >= kBMP) continue;
        if (data.combining[d[0]] != 0) continue; // a non-starter decomposition
        rules[uint16_t(d[1])].push_back({uint16_t(d[0]), uint16_t(c)});
    }
    // Hangul syllables: leading consonant and vowel, then the trailing consonant.
    constexpr int kSBase = 0xAC00, kLBase = 0x1100, kVBase = 0x1161, kTBase = 0x11A7;
    constexpr int kLCount = 19, kVCount = 21, kTCount = 28;
    for (int v = 0; v < kVCount; ++v)
        for (int l = 0; l < kLCount; ++l)
            rules[uint16_t(kVBase + v)].push_back(
                {uint16_t(kLBase + l), uint16_t(kSBase + (l * kVCount + v) * kTCount)});
    for (int t = 1; t < kTCount; ++t)
        for (int lv = 0; lv < kLCount * kVCount; ++lv)
            rules[uint16_t(kTBase + t)].push_back(
                {uint16_t(kSBase + lv * kTCount), uint16_t(kSBase + lv * kTCount + t)});

    TBytes blocks;
    int count = 0;
    std::map<uint16_t, int> blockOf;
    for (const auto& [mark, list] : rules) {
        blocks.U8(2);
        blocks.U16(unsigned(list.size()));
        for (const auto& [base, result] : list) {
            blocks.U16(base);
            blocks.U16(result);
        }
        blockOf[mark] = ++count;
    }
    std::map<int, int> pageBlock;
    std::map<int, std::vector<uint16_t>> pages;
    for (const auto& [mark, block] : blockOf)
        pages[mark >> 8].push_back(mark);
    for (const auto& [page, marks] : pages) {
        const int first = marks.front() & 0xFF, last = marks.back() & 0xFF;
        if (last - first + 1 <= 2 * int(marks.size())) {
            blocks.U8(5);
            blocks.U8(unsigned(first));
            blocks.U8(unsigned(last - first + 1));
            for (int low = first; low <= last; ++low) {
                auto found = blockOf.find(uint16_t(page << 8 | low));
                blocks.U8(found == blockOf.end() ? 0 : unsigned(found->second));
            }
        } else {
            blocks.U8(4);
            blocks.U8(unsigned(marks.size()));
            for (uint16_t m : marks) {
                blocks.U8(m & 0xFF);
                blocks.U8(unsigned(blockOf[m]));
            }
        }
        pageBlock[page] = ++count;
    }
    const int highest = pages.rbegin()->first;
    blocks.U8(6);
    blocks.U8(unsigned(highest + 1));
    for (int h = 0; h <= highest; ++h)
        blocks.U8(pageBlock.count(h) ? unsigned(pageBlock[h]) : 0);
    ++count;
    if (count > 255) {
        *error = "the composer needs more than 255 blocks";
        return false;
    }
    out->U8(unsigned(count));
    out->Append(blocks);
    return true;
}

// ---- collation ----

struct TCollationElement {
    uint32_t primary, secondary;
    bool upper; // an upper-case tertiary weight
};

// The tertiary weights of upper-case letters and their variants.
bool UpperTertiary(uint32_t t) {
    return (t >= 0x08 && t <= 0x0C) || t == 0x1D || t == 0x1E;
}

bool WriteSorting(const std::string& folder, TBytes* out, std::string* error) {
    std::ifstream in(folder + "/allkeys.txt");
    if (!in) {
        *error = "cannot read " + folder + "/allkeys.txt";
        return false;
    }
    struct TKey {
        std::vector<uint32_t> chars;
        std::vector<TCollationElement> elements;
    };
    std::vector<TKey> keys;
    std::set<uint32_t> primaries;
    std::set<std::pair<uint32_t, bool>> secondaries;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const size_t semi = line.find(';');
        if (line.empty() || line[0] == '@' || semi == std::string::npos) continue;
        TKey key;
        std::istringstream cps(line.substr(0, semi));
        std::string cp;
        bool bmp = true;
        while (cps >> cp) {
            key.chars.push_back(uint32_t(std::stoul(cp, nullptr, 16)));
            bmp = bmp && key.chars.back() < kBMP && key.chars.back() != 0xFFFF;
        }
        if (!bmp || key.chars.empty() || key.chars.size() > 2) continue;
        // Elements [.pppp.ssss.tttt] or [*pppp.ssss.tttt]; an element without a primary weight
        // adds its secondary weight (an accent) to the element before it.
        for (size_t at = line.find('[', semi); at != std::string::npos;
             at = line.find('[', at + 1)) {
            const uint32_t p = uint32_t(std::stoul(line.substr(at + 2, 4), nullptr, 16));
            const uint32_t s = uint32_t(std::stoul(line.substr(at + 7, 4), nullptr, 16));
            const uint32_t t = uint32_t(std::stoul(line.substr(at + 12, 4), nullptr, 16));
            if (p != 0) {
                key.elements.push_back({p, s, UpperTertiary(t)});
            } else if (s != 0 && !key.elements.empty()) {
                key.elements.back().secondary = std::max(key.elements.back().secondary, s);
            }
        }
        for (const TCollationElement& e : key.elements) {
            primaries.insert(e.primary);
            secondaries.insert({e.secondary, e.upper});
        }
        keys.push_back(key);
    }
    // Primary weights become ranks below (U+3400 << 8), where the characters that the file
    // leaves out (the unified ideographs) follow by their code; secondary weights with the
    // case of the tertiary weight become ranks in the low byte, so that texts that differ
    // only in accents or in case differ only there.
    std::map<uint32_t, uint32_t> primaryRank;
    std::map<std::pair<uint32_t, bool>, uint32_t> secondaryRank;
    for (uint32_t p : primaries)
        primaryRank[p] = uint32_t(primaryRank.size() + 1);
    for (const auto& s : secondaries)
        secondaryRank[s] = uint32_t(std::min<size_t>(secondaryRank.size() + 1, 255));
    if (primaryRank.size() >= 0x340000) {
        *error = "too many primary weights";
        return false;
    }
    auto weight = [&](const TCollationElement& e) {
        return primaryRank[e.primary] << 8 | secondaryRank[{e.secondary, e.upper}];
    };
    std::map<uint32_t, const TKey*> singles;
    std::map<uint32_t, std::vector<const TKey*>> contractions;
    for (const TKey& k : keys) {
        if (k.chars.size() == 1)
            singles[k.chars[0]] = &k;
        else if (k.elements.size() == 1)
            contractions[k.chars[0]].push_back(&k);
    }
    TBytes records;
    int count = 0;
    for (const auto& [c, key] : singles) {
        const auto& e = key->elements;
        auto chains = contractions.find(c);
        if (chains != contractions.end() && e.size() == 1 && chains->second.size() < 256) {
            records.U8(3);
            records.U16(c);
            records.U32(weight(e[0]));
            records.U8(unsigned(chains->second.size()));
            for (const TKey* k : chains->second) {
                records.U16(k->chars[1]);
                records.U32(weight(k->elements[0]));
            }
        } else if (e.empty()) {
            records.U8(1);
            records.U16(c);
        } else if (e.size() == 1) {
            records.U8(0);
            records.U16(c);
            records.U32(weight(e[0]));
        } else {
            records.U8(2);
            records.U16(c);
            records.U32(weight(e[0]));
            records.U32(weight(e[1]));
        }
        ++count;
    }
    if (count > 0xFFFF) {
        *error = "too many collation records";
        return false;
    }
    out->U16(unsigned(count));
    out->Append(records);
    return true;
}

// ---- character types and ranges ----

uint8_t TypeOfCategory(const std::string& category) {
    if (category[0] == 'L') return 4;
    if (category == "Nd") return 5;
    if (category == "Zl" || category == "Zp") return 3;
    if (category == "Zs") return 1;
    if (category == "Pd") return 23;
    return 0;
}

// The character range classes by which text is split into runs of one encoding: 2 for the
// characters that need a double-byte encoding (the scripts of East Asia and the wide and
// full-width forms), 1 for the scripts that single-byte encodings hold, 3 for the characters
// that go with any encoding (digits, punctuation, spaces and marks that no script owns), 0
// for the rest (other scripts, pictographs shown as emoji, private and unassigned ones).
uint8_t RangeClassOf(const TCharData& data, uint32_t c) {
    static const std::set<std::string> kDoubleByteScripts = {"Han",    "Hiragana", "Katakana",
                                                             "Hangul", "Bopomofo", "Yi"};
    static const std::set<std::string> kSingleByteScripts = {"Latin",  "Greek",  "Cyrillic",
                                                             "Hebrew", "Arabic", "Thai"};
    const std::string& category = data.category[c];
    const std::string& script = data.script[c];
    if (category == "Cn" || category == "Co" || category == "Cs") return 0;
    if (data.emojiPresentation[c]) return 0;
    if (kDoubleByteScripts.count(script) || data.wide[c]) return 2;
    if (kSingleByteScripts.count(script)) return 1;
    if (script == "Common" || script == "Inherited") return 3;
    return 0;
}

// The ideographic comma and full stop, their full-width forms and the small kana: the
// characters that vertical text moves within their cells (class 0).
constexpr uint16_t kVerticalMoved[] = {0x3001, 0x3002, 0xFF0C, 0xFF0E, 0x3041, 0x3043, 0x3045,
                                       0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E,
                                       0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3,
                                       0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6};

void WriteResource(std::ostream& out, const char* type, int id, const TBytes& bytes) {
    out << "resource '" << type << "' " << id << '\n';
    for (size_t i = 0; i < bytes.b.size(); i += 32) {
        out << "  u8";
        for (size_t j = i; j < std::min(bytes.b.size(), i + 32); ++j)
            out << ' ' << unsigned(bytes.b[j]);
        out << '\n';
    }
    out << "end\n";
}

void WriteBreakFinder(const TBreakMachine& m, TBytes* out) {
    m.classes.Write(out, m.classCount, false);
    out->U8(unsigned(m.stateCount));
    out->b.insert(out->b.end(), m.rows.begin(), m.rows.end());
}

} // namespace

int main(int argc, char** argv) {
    std::string output, folder;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "-o") output = argv[i + 1];
        if (option == "--data") folder = argv[i + 1];
    }
    if (output.empty() || folder.empty()) {
        std::fprintf(stderr, "usage: vorlano_unigen --data <unicode data folder> -o <file.vrs>\n");
        return 2;
    }
    std::string error;
    auto data = std::make_unique<TCharData>();
    if (!ReadCharData(folder, data.get(), &error)) return Fail(error);
    auto line = std::make_unique<TBreakMachine>(), word = std::make_unique<TBreakMachine>();
    if (!BuildLineBreaker(folder, *data, line.get(), &error)) return Fail(error);
    if (!BuildWordBreaker(folder, *data, word.get(), &error)) return Fail(error);

    std::vector<TEncoding> encodings(3);
    encodings[0].Set(0x100, "MACINTOSH", false, 0x41, 0x17F, 5);
    encodings[1].Set(0x200, "CP1252", false, 0x41, 0x17F, 5);
    encodings[2].Set(0x301, "CP932", true, 0x3041, 0x30FF, 127);
    for (TEncoding& e : encodings)
        if (!MakeEncoding(&e, &error)) return Fail(error);

    // Alias candidates: characters that are canonically one another, and characters that a
    // converter encodes as the code of another character.
    std::vector<std::pair<uint16_t, uint16_t>> candidates;
    for (uint32_t c = 0; c < kBMP; ++c)
        if (data->canonical[c].size() == 1 && data->canonical[c][0] < kBMP)
            candidates.push_back({uint16_t(c), uint16_t(data->canonical[c][0])});
    for (const TEncoding& e : encodings) {
        std::map<uint16_t, uint16_t> byCode;
        for (int u = 1; u < kBMP; ++u)
            if (e.reverse[u]) byCode[e.reverse[u]] = uint16_t(u);
        for (int u = 1; u < kBMP; ++u)
            if (e.iconvCode[u] && !e.reverse[u] && byCode.count(e.iconvCode[u]))
                candidates.push_back({byCode[e.iconvCode[u]], uint16_t(u)});
    }
    const std::vector<TAliasGroup> aliases =
        SafeAliases(candidates, {&line->classes, &word->classes},
                    {&encodings[0], &encodings[1], &encodings[2]});

    TBytes lineBytes, wordBytes, aliasBytes;
    WriteBreakFinder(*line, &lineBytes);
    WriteBreakFinder(*word, &wordBytes);
    WriteAliases(aliases, &aliasBytes);

    TByteTable types, ranges, vertical;
    for (int c = 0; c < kBMP; ++c) {
        types.value[c] = TypeOfCategory(data->category[c]);
        ranges.value[c] = RangeClassOf(*data, uint32_t(c));
    }
    vertical.value.fill(1);
    for (uint16_t c : kVerticalMoved)
        vertical.value[c] = 0;
    TBytes typeBytes, rangeBytes, verticalBytes;
    for (auto [table, bytes] : {std::pair{&types, &typeBytes}, std::pair{&ranges, &rangeBytes},
                                std::pair{&vertical, &verticalBytes}}) {
        table->Plan();
        table->Write(bytes, -1, true);
    }

    std::vector<int32_t> upper(kBMP, -1), simple(kBMP, -1);
    for (int c = 0; c < kBMP; ++c) {
        if (data->upper[c]) upper[c] = data->upper[c];
        std::vector<uint32_t> d;
        Decompose(*data, uint32_t(c), &d);
        bool marks = d.size() >= 2 && d[0] < kBMP && data->combining[d[0]] == 0;
        for (size_t k = 1; k < d.size() && marks; ++k)
            marks = d[k] < kBMP && data->category[d[k]] == "Mn";
        if (marks) simple[c] = int32_t(d[0]);
    }
    TBytes upperBytes, simpleBytes, composerBytes, sortingBytes;
    WriteDeltas(upper, &upperBytes);
    WriteDeltas(simple, &simpleBytes);
    if (!WriteComposer(*data, &composerBytes, &error)) return Fail(error);
    if (!WriteSorting(folder, &sortingBytes, &error)) return Fail(error);

    std::ofstream out(output);
    out << "# Made by vorlano_unigen from the Unicode character database. Do not edit.\n";
    WriteResource(out, "UnBr", 800, lineBytes);
    WriteResource(out, "UnBr", 801, wordBytes);
    // Static texts break their lines by the same rules as the text component.
    WriteResource(out, "UnBr", 802, lineBytes);
    WriteResource(out, "UnAl", 800, aliasBytes);
    WriteResource(out, "UnCc", 800, typeBytes);
    WriteResource(out, "UnCc", 801, rangeBytes);
    WriteResource(out, "UnCc", 3000, verticalBytes);
    WriteResource(out, "UnMp", 801, upperBytes);
    WriteResource(out, "UnMp", 802, simpleBytes);
    WriteResource(out, "UnCm", 800, composerBytes);
    WriteResource(out, "UnSr", 256, sortingBytes);
    for (const TEncoding& e : encodings) {
        TBytes bytes;
        WriteEncoding(e, &bytes);
        WriteResource(out, "ScUn", e.id, bytes);
    }
    std::printf("vorlano_unigen: line breaks %d classes, %d states; word breaks %d classes, %d "
                "states; %zu aliases\n",
                line->classCount, line->stateCount, word->classCount, word->stateCount,
                aliases.size());
    return out ? 0 : 1;
}
