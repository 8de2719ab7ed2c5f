#include "tools/unigen/ucd.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace UniGen {

namespace {

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

std::vector<std::string> Split(const std::string& s, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!s.empty() && s.back() == separator) parts.emplace_back();
    return parts;
}

// "0041" or "0041..005A" into first and last.
bool ParseRange(const std::string& text, uint32_t* first, uint32_t* last) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    const size_t dots = t.find("..");
    try {
        *first = uint32_t(std::stoul(t.substr(0, dots), nullptr, 16));
        *last = dots == std::string::npos ? *first
                                          : uint32_t(std::stoul(t.substr(dots + 2), nullptr, 16));
    } catch (...) {
        return false;
    }
    return *first <= *last;
}

bool Open(const std::string& path, std::ifstream* in, std::string* error) {
    in->open(path);
    if (!*in) *error = "cannot read " + path;
    return bool(*in);
}

// Calls `take` with the range and the fields of every "range ; value" line of the file.
template <class Take>
bool ForEachRange(const std::string& path, std::string* error, Take take) {
    std::ifstream in;
    if (!Open(path, &in, error)) return false;
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const std::vector<std::string> f = Split(line, ';');
        uint32_t first, last;
        if (f.size() < 2 || !ParseRange(f[0], &first, &last)) continue;
        take(first, std::min(last, uint32_t(kBMP - 1)), Trim(f[1]));
    }
    return true;
}

// The code points that a file of several properties ("range ; property" lines, one property
// a line) gives the named property.
bool ReadFlag(const std::string& path, const std::string& property, std::array<bool, kBMP>* flags,
              std::string* error) {
    return ForEachRange(path, error, [&](uint32_t first, uint32_t last, const std::string& v) {
        if (v != property) return;
        for (uint32_t c = first; c <= last; ++c)
            (*flags)[c] = true;
    });
}

} // namespace

bool ReadProperty(const std::string& path, const std::string& defaultValue,
                  std::array<std::string, kBMP>* values, std::string* error) {
    values->fill(defaultValue);
    return ForEachRange(path, error, [&](uint32_t first, uint32_t last, const std::string& v) {
        for (uint32_t c = first; c <= last; ++c)
            (*values)[c] = v;
    });
}

bool ReadCharData(const std::string& folder, TCharData* data, std::string* error) {
    data->category.fill("Cn");
    std::ifstream in;
    if (!Open(folder + "/UnicodeData.txt", &in, error)) return false;
    std::string line;
    uint32_t rangeFirst = 0;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = Split(line, ';');
        if (f.size() < 15) continue;
        const uint32_t c = uint32_t(std::stoul(f[0], nullptr, 16));
        if (f[1].find(", First>") != std::string::npos) {
            rangeFirst = c;
            continue;
        }
        uint32_t first = c;
        if (f[1].find(", Last>") != std::string::npos) first = rangeFirst;
        for (uint32_t k = first; k <= c && k < kBMP; ++k) {
            data->category[k] = f[2];
            data->combining[k] = uint8_t(std::stoul(f[3]));
        }
        if (c >= kBMP) continue;
        if (!f[12].empty()) {
            const uint32_t u = uint32_t(std::stoul(f[12], nullptr, 16));
            if (u < kBMP) data->upper[c] = uint16_t(u);
        }
        if (!f[5].empty() && f[5][0] != '<') {
            std::istringstream d(f[5]);
            std::string part;
            while (d >> part)
                data->canonical[c].push_back(uint32_t(std::stoul(part, nullptr, 16)));
        }
    }

    std::ifstream ex;
    if (!Open(folder + "/CompositionExclusions.txt", &ex, error)) return false;
    while (std::getline(ex, line)) {
        line = Trim(line.substr(0, line.find('#')));
        if (!line.empty()) data->exclusions.push_back(uint32_t(std::stoul(line, nullptr, 16)));
    }

    if (!ReadFlag(folder + "/emoji/emoji-data.txt", "Extended_Pictographic", &data->extPict,
                  error) ||
        !ReadFlag(folder + "/emoji/emoji-data.txt", "Emoji_Presentation", &data->emojiPresentation,
                  error) ||
        !ReadProperty(folder + "/Scripts.txt", "Unknown", &data->script, error))
        return false;
    std::array<std::string, kBMP> values;
    if (!ReadProperty(folder + "/EastAsianWidth.txt", "N", &values, error)) return false;
    for (int c = 0; c < kBMP; ++c) {
        data->wide[c] = values[c] == "F" || values[c] == "W";
        data->eastAsian[c] = data->wide[c] || values[c] == "H";
    }
    return true;
}

void TByteTable::Plan() {
    // The most common value of each page is its default; a page with many characters off it
    // is dense, so that it answers with one indexed load.
    // The page index holds at most 128 dense pages: the pages with most exceptions win.
    constexpr int kDenseAbove = 24;
    constexpr int kMostDense = 128;
    std::array<int, 256> pageCounts{}, off{};
    for (int h = 0; h < 256; ++h) {
        std::array<int, 256> counts{};
        for (int l = 0; l < 256; ++l)
            ++counts[value[(h << 8) | l]];
        const int best = int(std::max_element(counts.begin(), counts.end()) - counts.begin());
        pageDefault[h] = uint8_t(best);
        off[h] = h == 0 ? 256 + 1 : 256 - counts[best];
    }
    std::vector<int> order(256);
    for (int h = 0; h < 256; ++h)
        order[size_t(h)] = h;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return off[a] > off[b]; });
    for (int k = 0; k < 256; ++k)
        dense[order[size_t(k)]] = k < kMostDense && off[order[size_t(k)]] > kDenseAbove;
    for (int h = 0; h < 256; ++h)
        if (!dense[h]) ++pageCounts[pageDefault[h]];
    defaultValue =
        uint8_t(std::max_element(pageCounts.begin(), pageCounts.end()) - pageCounts.begin());
}

void TByteTable::Write(TBytes* out, int classCount, bool singles) const {
    out->U8(defaultValue);
    if (classCount >= 0) out->U8(unsigned(classCount));
    int denseCount = 0;
    for (int h = 0; h < 256; ++h)
        denseCount += dense[h];
    out->U8(unsigned(denseCount));
    for (int h = 0; h < 256; ++h)
        if (dense[h]) out->U8(unsigned(h));

    // Runs of sparse pages whose default is not the table's.
    std::vector<std::array<uint8_t, 3>> pageRanges;
    for (int h = 0; h < 256; ++h) {
        if (dense[h] || pageDefault[h] == defaultValue) continue;
        if (!pageRanges.empty() && pageRanges.back()[1] == h - 1 &&
            pageRanges.back()[2] == pageDefault[h])
            pageRanges.back()[1] = uint8_t(h);
        else
            pageRanges.push_back({uint8_t(h), uint8_t(h), pageDefault[h]});
    }
    out->U8(unsigned(pageRanges.size()));
    for (const auto& r : pageRanges) {
        out->U8(r[0]);
        out->U8(r[1]);
        out->U8(r[2]);
    }

    // Runs of characters that differ from what their page answers.
    struct TRun {
        uint32_t first, last;
        uint8_t v;
    };
    std::vector<TRun> runs;
    for (uint32_t c = 0; c < kBMP; ++c) {
        const uint8_t base = dense[c >> 8] ? defaultValue : pageDefault[c >> 8];
        if (value[c] == base) continue;
        if (!runs.empty() && runs.back().last == c - 1 && runs.back().v == value[c])
            runs.back().last = c;
        else
            runs.push_back({c, c, value[c]});
    }
    std::vector<TRun> ranges, single;
    for (const TRun& r : runs)
        (singles && r.first == r.last ? single : ranges).push_back(r);
    out->U16(unsigned(ranges.size()));
    for (const TRun& r : ranges) {
        out->U16(r.first);
        out->U16(r.last);
        out->U8(r.v);
    }
    if (singles) {
        out->U16(unsigned(single.size()));
        for (const TRun& r : single) {
            out->U16(r.first);
            out->U8(r.v);
        }
    }
}

void WriteAliases(const std::vector<TAliasGroup>& groups, TBytes* out) {
    out->U16(unsigned(groups.size()));
    for (const TAliasGroup& g : groups) {
        out->U16(g.first);
        out->U16(unsigned(g.paired.size()));
        for (uint16_t d : g.paired)
            out->U16(d);
    }
}

} // namespace UniGen
