// A writer of small Word 6 documents for the import's tests: the "WordDocument" stream with its
// header, 8-bit text from 0x300, one character and one paragraph page, the style sheet, the font
// table, the section table with its properties, the field, note and header story tables, the
// document properties and, when asked, a piece table; and a compound file holding it.
#pragma once

#include "extensions/tests/wordio95/word6_test_support.h"
#include "extensions/wordio95/word6_fib.h"
#include "host/compound_files/compound_file.h"

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace word6_test {

using TBytes = std::vector<uint8_t>;

struct TCharRun {
    uint32_t cpEnd = 0; // the run ends before this CP (across the stories)
    TBytes grpprl;      // Word 6 modifiers
};
struct TParaRun {
    uint32_t cpEnd = 0;
    uint16_t istd = 0;
    TBytes grpprl;
};
struct TStyleSpec {
    int sgc = 1; // 1 paragraph, 2 character, 0 empty slot
    uint16_t istdBase = 0xFFF;
    std::string name;
    TBytes papx; // the paragraph style's modifiers
    TBytes chpx; // the character modifiers
};
struct TFieldMark {
    uint32_t cp = 0; // within the main text (or the header story)
    uint8_t ch = 0;  // 19, 20 or 21
    uint8_t flt = 0;
};

struct TWord6Doc {
    std::string main = "Hello Word 6.\r";
    std::string footnotes;             // the footnote story (each note ends with a paragraph mark)
    std::string headers;               // the header story
    std::string endnotes;              // the end-note story, after the headers
    std::vector<TCharRun> chars;       // in order; empty: one run without properties
    std::vector<TParaRun> paras;       // in order; empty: one run of style 0
    TBytes sepx;                       // the section's modifiers
    std::vector<uint32_t> sectionEnds; // more sections, all with sepx: their end CPs before ccpText
    std::vector<TStyleSpec> styles{{1, 0xFFF, "Normal", {}, {}}};
    std::vector<std::string> fonts{"Times New Roman", "Arial"};
    std::vector<uint8_t> fontCharsets; // per font, 0 (Windows Latin) for the rest
    std::vector<TFieldMark> fields;
    std::vector<TFieldMark> headerFields;  // their CPs within the header story
    std::vector<uint32_t> footnoteRefs;    // main-text CPs of the references
    std::vector<uint32_t> footnoteTextCps; // starts of the notes in their story, then its end
    std::vector<bool> ownMarks;            // per reference: its own marker, not numbered
    std::vector<uint32_t> endnoteRefs;
    std::vector<uint32_t> endnoteTextCps;
    std::vector<uint32_t> headerCps;     // the header story table's positions
    bool pieces = false;                 // a piece table instead of the text at fcMin
    TBytes data;                         // bytes placed after the pages, at DataAt (pictures)
    uint16_t ident = Word6::kWord6Ident; // kWord6IdentWide: two bytes per character
    int16_t nFib = 101;
    uint16_t chse = 0;                      // 256: the Macintosh character set
    uint8_t wideHigh = 0;                   // the high byte of a double-byte document's characters
    std::map<uint32_t, uint16_t> wideUnits; // double-byte units given whole, by their CP
};

inline void Add16(TBytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Add32(TBytes& b, uint32_t v) {
    Add16(b, uint16_t(v));
    Add16(b, uint16_t(v >> 16));
}
inline void Set32At(TBytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Where the document's data bytes lie: after its text and its two pages.
inline uint32_t DataAt(const TWord6Doc& d) {
    const size_t width = d.ident == Word6::kWord6IdentWide ? 2 : 1;
    const size_t text =
        0x300 + width * (d.main.size() + d.footnotes.size() + d.headers.size() + d.endnotes.size());
    return uint32_t((text + 511) / 512 * 512 + 2 * 512);
}

// The document stream.
inline TBytes BuildWord6(const TWord6Doc& d) {
    constexpr uint32_t kFcMin = 0x300;
    const std::string text = d.main + d.footnotes + d.headers + d.endnotes;
    const uint32_t total = uint32_t(text.size());
    const uint32_t width = d.ident == Word6::kWord6IdentWide ? 2 : 1;
    TBytes b(kFcMin, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto unit = width == 2 ? d.wideUnits.find(uint32_t(i)) : d.wideUnits.end();
        const uint8_t c = uint8_t(text[i]);
        b.push_back(unit != d.wideUnits.end() ? uint8_t(unit->second) : c);
        if (width == 2)
            b.push_back(unit != d.wideUnits.end() ? uint8_t(unit->second >> 8)
                        : c < 0x20                ? 0
                                                  : d.wideHigh);
    }
    Word6::Word6Fib fib;
    fib.wIdent = d.ident;
    fib.nFib = d.nFib;
    fib.lid = 0x409;
    fib.chse = d.chse;
    fib.fcMin = kFcMin;
    fib.fcMac = kFcMin + width * total;
    fib.ccpText = uint32_t(d.main.size());
    fib.ccpFtn = uint32_t(d.footnotes.size());
    fib.ccpHdd = uint32_t(d.headers.size());
    fib.ccpEdn = uint32_t(d.endnotes.size());
    auto padPage = [&] { b.resize((b.size() + 511) / 512 * 512, 0); };

    // The character page.
    padPage();
    const uint32_t chpPage = uint32_t(b.size() / 512);
    {
        std::vector<TCharRun> runs = d.chars;
        if (runs.empty()) runs.push_back({total, {}});
        TBytes page(512, 0);
        const size_t n = runs.size();
        size_t top = 511;
        uint32_t cp = 0;
        for (size_t j = 0; j < n; ++j) {
            Set32At(page, 4 * j, kFcMin + width * cp);
            cp = runs[j].cpEnd;
            uint8_t offset = 0;
            if (!runs[j].grpprl.empty()) {
                top = (top - 1 - runs[j].grpprl.size()) & ~size_t(1);
                page[top] = uint8_t(runs[j].grpprl.size());
                std::copy(runs[j].grpprl.begin(), runs[j].grpprl.end(),
                          page.begin() + long(top + 1));
                offset = uint8_t(top / 2);
            }
            page[4 * (n + 1) + j] = offset;
        }
        Set32At(page, 4 * n, kFcMin + width * cp);
        page[511] = uint8_t(n);
        b.insert(b.end(), page.begin(), page.end());
    }
    // The paragraph page.
    const uint32_t papPage = uint32_t(b.size() / 512);
    {
        std::vector<TParaRun> runs = d.paras;
        if (runs.empty()) runs.push_back({total, 0, {}});
        TBytes page(512, 0);
        const size_t n = runs.size();
        size_t top = 511;
        uint32_t cp = 0;
        for (size_t j = 0; j < n; ++j) {
            Set32At(page, 4 * j, kFcMin + width * cp);
            cp = runs[j].cpEnd;
            const size_t length = runs[j].grpprl.size() + (runs[j].grpprl.size() & 1);
            top = (top - 3 - length) & ~size_t(1);
            page[top] = uint8_t((2 + length) / 2);
            page[top + 1] = uint8_t(runs[j].istd);
            page[top + 2] = uint8_t(runs[j].istd >> 8);
            std::copy(runs[j].grpprl.begin(), runs[j].grpprl.end(), page.begin() + long(top + 3));
            page[4 * (n + 1) + 7 * j] = uint8_t(top / 2);
        }
        Set32At(page, 4 * n, kFcMin + width * cp);
        page[511] = uint8_t(n);
        b.insert(b.end(), page.begin(), page.end());
    }

    b.insert(b.end(), d.data.begin(), d.data.end());
    // The tables, each at an even position after the pages.
    auto place = [&](const TBytes& table, uint32_t& fc, int32_t& lcb) {
        if (b.size() & 1) b.push_back(0);
        fc = uint32_t(b.size());
        lcb = int32_t(table.size());
        b.insert(b.end(), table.begin(), table.end());
    };
    {
        TBytes bte;
        Add32(bte, kFcMin);
        Add32(bte, kFcMin + width * total);
        Add16(bte, uint16_t(chpPage));
        place(bte, fib.fcPlcfbteChpx, fib.lcbPlcfbteChpx);
        fib.cpnBteChp = 1;
        TBytes pap;
        Add32(pap, kFcMin);
        Add32(pap, kFcMin + width * total);
        Add16(pap, uint16_t(papPage));
        place(pap, fib.fcPlcfbtePapx, fib.lcbPlcfbtePapx);
        fib.cpnBtePap = 1;
    }
    {
        // The section's properties, then its table.
        if (b.size() & 1) b.push_back(0);
        const uint32_t fcSepx = uint32_t(b.size());
        Add16(b, uint16_t(d.sepx.size()));
        b.insert(b.end(), d.sepx.begin(), d.sepx.end());
        std::vector<uint32_t> ends = d.sectionEnds;
        ends.push_back(fib.ccpText);
        TBytes sed;
        Add32(sed, 0);
        for (uint32_t end : ends)
            Add32(sed, end);
        for (size_t i = 0; i < ends.size(); ++i) {
            Add16(sed, 0);
            Add32(sed, fcSepx);
            Add16(sed, 0);
            Add32(sed, 0);
        }
        place(sed, fib.fcPlcfsed, fib.lcbPlcfsed);
    }
    {
        TBytes stsh;
        Add16(stsh, 14);
        const uint16_t stshi[7] = {uint16_t(d.styles.size()), 8, 1, 0, 0, 0, 0};
        for (uint16_t v : stshi)
            Add16(stsh, v);
        for (const TStyleSpec& s : d.styles) {
            TBytes std;
            if (s.sgc != 0) {
                Add16(std, 0);
                Add16(std, uint16_t(s.sgc | (s.istdBase << 4)));
                Add16(std, uint16_t((s.sgc == 1 ? 2 : 1)));
                Add16(std, 0);
                std.push_back(uint8_t(s.name.size()));
                std.insert(std.end(), s.name.begin(), s.name.end());
                std.push_back(0);
                auto upx = [&](const TBytes& bytes, bool withIstd) {
                    if (std.size() & 1) std.push_back(0);
                    Add16(std, uint16_t(bytes.size() + (withIstd ? 2 : 0)));
                    if (withIstd) Add16(std, 0);
                    std.insert(std.end(), bytes.begin(), bytes.end());
                };
                if (s.sgc == 1) upx(s.papx, true);
                upx(s.chpx, false);
            }
            Add16(stsh, uint16_t(std.size()));
            stsh.insert(stsh.end(), std.begin(), std.end());
            if (std.size() & 1) stsh.push_back(0);
        }
        place(stsh, fib.fcStshf, fib.lcbStshf);
        fib.fcStshfOrig = fib.fcStshf;
        fib.lcbStshfOrig = fib.lcbStshf;
    }
    {
        TBytes ffn;
        Add16(ffn, 0);
        for (size_t i = 0; i < d.fonts.size(); ++i) {
            const std::string& name = d.fonts[i];
            ffn.push_back(uint8_t(6 + name.size()));
            ffn.push_back(0x16); // TrueType, variable pitch
            Add16(ffn, 400);
            ffn.push_back(i < d.fontCharsets.size() ? d.fontCharsets[i] : 0);
            ffn.push_back(0);
            ffn.insert(ffn.end(), name.begin(), name.end());
            ffn.push_back(0);
        }
        ffn[0] = uint8_t(ffn.size());
        ffn[1] = uint8_t(ffn.size() >> 8);
        place(ffn, fib.fcSttbfffn, fib.lcbSttbfffn);
    }
    // A field table: the marks' CPs and the story's end, then each mark's character and flags.
    auto fieldTable = [&](const std::vector<TFieldMark>& marks, uint32_t storyEnd, uint32_t& fc,
                          int32_t& lcb) {
        if (marks.empty()) return;
        TBytes plc;
        for (const TFieldMark& f : marks)
            Add32(plc, f.cp);
        Add32(plc, storyEnd);
        for (const TFieldMark& f : marks) {
            plc.push_back(f.ch);
            plc.push_back(f.flt);
        }
        place(plc, fc, lcb);
    };
    fieldTable(d.fields, fib.ccpText, fib.fcPlcffldMom, fib.lcbPlcffldMom);
    fieldTable(d.headerFields, fib.ccpHdd, fib.fcPlcffldHdr, fib.lcbPlcffldHdr);
    // A note table: the references with their descriptors, then the notes' starts.
    auto notes = [&](const std::vector<uint32_t>& refCps, const std::vector<uint32_t>& textCps,
                     const std::vector<bool>& own, uint32_t& refFc, int32_t& refLcb,
                     uint32_t& textFc, int32_t& textLcb) {
        if (refCps.empty()) return;
        TBytes refs;
        for (uint32_t cp : refCps)
            Add32(refs, cp);
        Add32(refs, fib.ccpText);
        for (size_t i = 0; i < refCps.size(); ++i)
            Add16(refs, i < own.size() && own[i] ? 0 : 1);
        place(refs, refFc, refLcb);
        TBytes texts;
        for (uint32_t cp : textCps)
            Add32(texts, cp);
        Add32(texts, textCps.empty() ? 0 : textCps.back() + 1);
        place(texts, textFc, textLcb);
    };
    notes(d.footnoteRefs, d.footnoteTextCps, d.ownMarks, fib.fcPlcffndRef, fib.lcbPlcffndRef,
          fib.fcPlcffndTxt, fib.lcbPlcffndTxt);
    notes(d.endnoteRefs, d.endnoteTextCps, {}, fib.fcPlcfendRef, fib.lcbPlcfendRef,
          fib.fcPlcfendTxt, fib.lcbPlcfendTxt);
    if (!d.headerCps.empty()) {
        TBytes plc;
        for (uint32_t cp : d.headerCps)
            Add32(plc, cp);
        place(plc, fib.fcPlcfhdd, fib.lcbPlcfhdd);
    }
    {
        TBytes dop(84, 0);
        dop[10] = uint8_t(720 & 0xFF);
        dop[11] = uint8_t(720 >> 8);
        place(dop, fib.fcDop, fib.lcbDop);
    }
    if (d.pieces) {
        // Two pieces: the first character of the text, then the rest.
        TBytes clx;
        clx.push_back(2);
        Add32(clx, 4 * 3 + 8 * 2);
        Add32(clx, 0);
        Add32(clx, 1);
        Add32(clx, total);
        for (uint32_t fc : {kFcMin, kFcMin + width}) {
            Add16(clx, 0);
            Add32(clx, fc);
            Add16(clx, 0);
        }
        place(clx, fib.fcClx, fib.lcbClx);
        fib.flagsLow |= Word6::kFibLowComplex;
    }
    fib.cbMac = uint32_t(b.size());
    const TBytes header = Bytes(fib);
    std::copy(header.begin(), header.end(), b.begin());
    return b;
}

// A compound file holding the document stream.
inline void WriteWord6File(const std::string& path, const TBytes& word) {
    std::shared_ptr<HostCompound::TStorage> root;
    if (HostCompound::CreateFile(path, &root) != HostCompound::TResult::kOk)
        throw std::runtime_error("cannot create " + path);
    std::shared_ptr<HostCompound::TStream> stream;
    if (root->CreateStream(u"WordDocument", &stream) != HostCompound::TResult::kOk ||
        stream->Write(0, word.data(), word.size()) != HostCompound::TResult::kOk)
        throw std::runtime_error("cannot write the document stream");
    if (root->Finish() != HostCompound::TResult::kOk) throw std::runtime_error("cannot finish");
}

} // namespace word6_test
