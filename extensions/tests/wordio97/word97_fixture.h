// Small Word 97 documents written byte by byte for the reader's tests and fuzz seeds: a FIB, the
// stories' text in one piece, one page of run exceptions and one of paragraph exceptions, and a
// table stream with the piece table, bin tables, a font and the note and header tables.
#pragma once

#include "extensions/wordio97/word97_objects.h"
#include "extensions/wordio97/word97_reader.h"
#include "host/compound_files/compound_file.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Word97Fixture {

using Word97::TWord97Streams;

inline void Set16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    Set16(b, at, uint16_t(v));
    Set16(b, at + 2, uint16_t(v >> 16));
}
inline void Put16(std::vector<uint8_t>& b, uint16_t v) {
    Set16(b, b.size(), v);
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Set32(b, b.size(), v);
}

// OfficeArt records of a drawing group: a record, records one after another, a shape with its
// picture index and text-box id, a picture entry, and a group of clusters with one drawing.
inline std::vector<uint8_t> Rec(uint16_t type, uint16_t instance,
                                const std::vector<uint8_t>& body) {
    std::vector<uint8_t> r;
    Put32(r, uint32_t(type) << 16 | uint32_t(instance & 0xFFF) << 4 | 0xF);
    Put32(r, uint32_t(body.size()));
    r.insert(r.end(), body.begin(), body.end());
    return r;
}
inline std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline std::vector<uint8_t> Shape(uint32_t id, uint16_t type, uint16_t pictureIndex,
                                  uint32_t textBoxId) {
    std::vector<uint8_t> sp;
    Put32(sp, id);
    Put32(sp, 0);
    std::vector<uint8_t> opt;
    Put16(opt, 0x4104); // the picture, a blip property
    Put32(opt, pictureIndex);
    Put16(opt, 0x0080);
    Put32(opt, textBoxId);
    return Rec(0xF004, 0, Cat({Rec(0xF00A, type, sp), Rec(0xF00B, 2, opt)}));
}
inline std::vector<uint8_t> Bse(uint8_t type, uint32_t size, uint32_t offset) {
    std::vector<uint8_t> b(Word97::kBseBytes, 0);
    b[0] = type;
    b[1] = type;
    b[20] = uint8_t(size);
    b[21] = uint8_t(size >> 8);
    b[28] = uint8_t(offset);
    b[29] = uint8_t(offset >> 8);
    return Rec(0xF007, type, b);
}
// A group whose Dgg has `clusters` (drawing id, last id) and one drawing of id 1 with shapes.
inline std::vector<uint8_t> Group(const std::vector<std::pair<uint32_t, uint32_t>>& clusters,
                                  const std::vector<uint8_t>& shapes,
                                  const std::vector<uint8_t>& store = {}) {
    std::vector<uint8_t> dgg;
    Put32(dgg, 3000);
    Put32(dgg, uint32_t(clusters.size()) + 1);
    Put32(dgg, 2);
    Put32(dgg, 1);
    for (auto [d, last] : clusters) {
        Put32(dgg, d);
        Put32(dgg, last);
    }
    std::vector<uint8_t> dg;
    Put32(dg, 2);
    Put32(dg, 1025);
    std::vector<uint8_t> all = Rec(0xF000, 0, Cat({Rec(0xF001, 1, store), Rec(0xF006, 0, dgg)}));
    all.push_back(0); // the label before the first drawing
    return Cat({all, Rec(0xF002, 0, Cat({Rec(0xF008, 1, dg), Rec(0xF003, 0, shapes)}))});
}

// The PICF of an inline picture with the bytes that follow it.
inline std::vector<uint8_t> Picf(uint16_t mm, uint32_t lcb, int16_t dxaGoal, int16_t dyaGoal,
                                 int16_t mx, int16_t my, const std::vector<uint8_t>& after = {}) {
    std::vector<uint8_t> p(Word97::kPicfBytes, 0);
    Set32(p, 0, lcb);
    Set16(p, 4, uint16_t(Word97::kPicfBytes));
    Set16(p, 6, mm);
    Set16(p, 28, uint16_t(dxaGoal));
    Set16(p, 30, uint16_t(dyaGoal));
    Set16(p, 32, uint16_t(mx));
    Set16(p, 34, uint16_t(my));
    p.insert(p.end(), after.begin(), after.end());
    return p;
}

// A shape anchored at a main-text character, with its rectangle in twips.
struct TAnchorSpec {
    int32_t cp = 0;
    uint32_t shapeId = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct TDoc {
    std::u16string main, footnotes, headers, endnotes, textBoxes;
    // The text boxes' limits in their story (one more than the boxes).
    std::vector<int32_t> textBoxCps;
    bool complex = true;
    bool eightBit = false;
    uint16_t prm = 0;
    // Character runs by their end CP with their modifiers; the rest of the text has none.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> charRuns;
    std::vector<int32_t> footnoteRefs, footnoteTextCps, endnoteRefs, endnoteTextCps;
    bool footnoteAuto = true;
    // The document properties (DOP); none when empty.
    std::vector<uint8_t> dop;
    size_t footnoteRefPad = 0;
    std::vector<int32_t> headerCps;
    size_t headerPad = 0;
    std::u16string font;
    uint8_t fontCharset = 0;
    bool extendedFonts = false;
    uint32_t textBoxTableBytes = 0;
    size_t tailPadding = 512;
    // The "Data" stream, the main text's shape anchors and the drawing group.
    bool hasData = false;
    std::vector<uint8_t> data;
    std::vector<TAnchorSpec> anchors;
    std::vector<uint8_t> drawing;
    // Bytes appended to "WordDocument" after the pages (pictures of the store), and where.
    std::vector<uint8_t> wordTail;
    uint32_t* wordTailAt = nullptr;
    // Modifiers of every paragraph.
    std::vector<uint8_t> paraSprms;
    // Paragraphs by their end CP with their own modifiers (a table's cells and rows); the
    // paragraphs after the last end the text's paragraph ends make, with paraSprms.
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> paraRuns;
    // Section limits (CPs of the main text, the first 0), and the modifiers of every section
    // (none: no exceptions).
    std::vector<int32_t> sectionCps;
    std::vector<uint8_t> sectionSprms;
    // The style sheet's bytes (none: the file has no style sheet).
    std::vector<uint8_t> styleSheet;
    // The main text's field table: with fields, one entry per field character 19, 20 and 21
    // of the main text, the begins taking these types in turn (a missing one 0).
    bool fields = false;
    std::vector<uint8_t> fieldTypes;
    // Bytes appended to the field table, so that it is no longer whole entries.
    size_t fieldTablePad = 0;
};

constexpr uint32_t kTextAt = 1024;

// Writes a FIB pair and appends the table's bytes to the table stream.
inline void AddTable(std::vector<uint8_t>& word, std::vector<uint8_t>& table, uint32_t fibAt,
                     const std::vector<uint8_t>& bytes) {
    Set32(word, fibAt, uint32_t(table.size()));
    Set32(word, fibAt + 4, uint32_t(bytes.size()));
    table.insert(table.end(), bytes.begin(), bytes.end());
}

// A formatted disk page over runs given by their end FCs; `papx` pages carry the paragraph
// form of the entries.
inline std::vector<uint8_t> Page(uint32_t firstFc, const std::vector<uint32_t>& ends,
                                 const std::vector<std::vector<uint8_t>>& grpprls, bool papx) {
    std::vector<uint8_t> page(512, 0);
    const size_t crun = ends.size();
    Set32(page, 0, firstFc);
    for (size_t i = 0; i < crun; ++i)
        Set32(page, 4 * (i + 1), ends[i]);
    size_t free = 510;
    const size_t entries = 4 * (crun + 1);
    for (size_t i = 0; i < crun; ++i) {
        const std::vector<uint8_t>& g = grpprls[i];
        if (!papx && g.empty()) continue;
        const size_t body = papx ? 1 + 2 + g.size() + (g.size() % 2) : 1 + g.size();
        free = (free - body) & ~size_t(1);
        if (papx) {
            page[free] = uint8_t(1 + (g.size() + 1) / 2);
            Set16(page, free + 1, 0);
            std::copy(g.begin(), g.end(), page.begin() + long(free) + 3);
            page[entries + 13 * i] = uint8_t(free / 2);
        } else {
            page[free] = uint8_t(g.size());
            std::copy(g.begin(), g.end(), page.begin() + long(free) + 1);
            page[entries + i] = uint8_t(free / 2);
        }
    }
    page.resize(512);
    page[511] = uint8_t(crun);
    return page;
}

inline TWord97Streams Build(const TDoc& doc) {
    const std::u16string all =
        doc.main + doc.footnotes + doc.headers + doc.endnotes + doc.textBoxes;
    const uint32_t unit = doc.eightBit ? 1 : 2;
    const uint32_t textBytes = uint32_t(all.size()) * unit;
    auto fcOf = [&](int32_t cp) { return kTextAt + uint32_t(cp) * unit; };
    std::vector<uint8_t> word(kTextAt, 0);
    for (char16_t c : all) {
        if (doc.eightBit)
            word.push_back(uint8_t(c));
        else
            Put16(word, c);
    }
    word.resize((word.size() + 511) / 512 * 512, 0);
    const uint32_t papPage = uint32_t(word.size() / 512);
    const uint32_t chpPage = papPage + 1;

    std::vector<uint32_t> paraEnds;
    std::vector<std::vector<uint8_t>> paraGrpprls;
    for (const auto& [end, g] : doc.paraRuns) {
        paraEnds.push_back(fcOf(end));
        paraGrpprls.push_back(g);
    }
    const size_t from = doc.paraRuns.empty() ? 0 : size_t(doc.paraRuns.back().first);
    for (size_t i = from; i < all.size(); ++i)
        if (all[i] == u'\r') paraEnds.push_back(fcOf(int32_t(i) + 1));
    if (paraEnds.empty() || paraEnds.back() != fcOf(int32_t(all.size())))
        paraEnds.push_back(fcOf(int32_t(all.size())));
    paraGrpprls.resize(paraEnds.size(), doc.paraSprms);
    std::vector<uint32_t> charEnds;
    std::vector<std::vector<uint8_t>> charGrpprls;
    for (const auto& [end, g] : doc.charRuns) {
        charEnds.push_back(fcOf(end));
        charGrpprls.push_back(g);
    }
    if (charEnds.empty() || charEnds.back() < fcOf(int32_t(all.size()))) {
        charEnds.push_back(fcOf(int32_t(all.size())));
        charGrpprls.emplace_back();
    }
    const std::vector<uint8_t> pap = Page(kTextAt, paraEnds, paraGrpprls, true);
    const std::vector<uint8_t> chp = Page(kTextAt, charEnds, charGrpprls, false);
    word.insert(word.end(), pap.begin(), pap.end());
    word.insert(word.end(), chp.begin(), chp.end());
    word.resize(word.size() + doc.tailPadding, 0);
    if (doc.wordTailAt) *doc.wordTailAt = uint32_t(word.size());
    word.insert(word.end(), doc.wordTail.begin(), doc.wordTail.end());
    const uint32_t sepxAt = doc.sectionSprms.empty() ? 0xFFFFFFFF : uint32_t(word.size());
    if (!doc.sectionSprms.empty()) {
        Put16(word, uint16_t(doc.sectionSprms.size()));
        word.insert(word.end(), doc.sectionSprms.begin(), doc.sectionSprms.end());
    }

    Set16(word, 0, Word97::kWordIdent);
    Set16(word, 2, 193);
    Set16(word, 6, 0x409);
    Set16(word, 0x0A, doc.complex ? Word97::kFibFlagComplex : 0);
    Set32(word, 0x18, kTextAt);
    Set32(word, 0x1C, kTextAt + textBytes);
    Set16(word, 0x20, 14);
    Set16(word, 0x3E, 22);
    Set32(word, 0x40, uint32_t(word.size()));
    Set32(word, 0x4C, uint32_t(doc.main.size()));
    Set32(word, 0x50, uint32_t(doc.footnotes.size()));
    Set32(word, 0x54, uint32_t(doc.headers.size()));
    Set32(word, 0x60, uint32_t(doc.endnotes.size()));
    Set32(word, 0x64, uint32_t(doc.textBoxes.size()));
    Set16(word, 0x98, 93);

    std::vector<uint8_t> table;
    if (doc.complex) {
        std::vector<uint8_t> clx{2};
        Put32(clx, 4 * 2 + 8);
        Put32(clx, 0);
        Put32(clx, uint32_t(all.size()));
        Put16(clx, 0);
        Put32(clx, doc.eightBit ? (kTextAt * 2) | Word97::kFc8BitFlag : kTextAt);
        Put16(clx, doc.prm);
        AddTable(word, table, 0x1A2, clx);
    }
    auto bin = [&](uint32_t page) {
        std::vector<uint8_t> b;
        Put32(b, kTextAt);
        Put32(b, kTextAt + textBytes);
        Put32(b, page);
        return b;
    };
    if (!doc.styleSheet.empty()) AddTable(word, table, 0xA2, doc.styleSheet);
    AddTable(word, table, 0xFA, bin(chpPage));
    AddTable(word, table, 0x102, bin(papPage));
    if (!doc.font.empty()) {
        std::vector<uint8_t> sttb;
        if (doc.extendedFonts) Put16(sttb, 0xFFFF);
        Put16(sttb, 1);
        Put16(sttb, 0);
        const size_t at = sttb.size();
        sttb.resize(at + 40, 0);
        sttb[at] = uint8_t(41 + 2 * doc.font.size());
        sttb[at + 4] = doc.fontCharset;
        for (char16_t c : doc.font)
            Put16(sttb, c);
        Put16(sttb, 0);
        AddTable(word, table, 0x112, sttb);
    }
    auto notes = [&](uint32_t refAt, uint32_t textAt, const std::vector<int32_t>& refs,
                     const std::vector<int32_t>& texts, size_t pad) {
        if (refs.empty()) return;
        std::vector<uint8_t> r;
        for (int32_t cp : refs)
            Put32(r, uint32_t(cp));
        Put32(r, uint32_t(doc.main.size()));
        for (size_t i = 0; i < refs.size(); ++i)
            Put16(r, doc.footnoteAuto ? 1 : 0);
        r.resize(r.size() + pad, 0);
        AddTable(word, table, refAt, r);
        std::vector<uint8_t> t;
        for (int32_t cp : texts)
            Put32(t, uint32_t(cp));
        AddTable(word, table, textAt, t);
    };
    if (!doc.dop.empty()) AddTable(word, table, 0x192, doc.dop);
    notes(0xAA, 0xB2, doc.footnoteRefs, doc.footnoteTextCps, doc.footnoteRefPad);
    notes(0x20A, 0x212, doc.endnoteRefs, doc.endnoteTextCps, 0);
    if (!doc.headerCps.empty()) {
        std::vector<uint8_t> h;
        for (int32_t cp : doc.headerCps)
            Put32(h, uint32_t(cp));
        h.resize(h.size() + doc.headerPad, 0);
        AddTable(word, table, 0xF2, h);
    }
    if (!doc.anchors.empty()) {
        std::vector<uint8_t> spa;
        for (const TAnchorSpec& a : doc.anchors)
            Put32(spa, uint32_t(a.cp));
        Put32(spa, uint32_t(doc.main.size()));
        for (const TAnchorSpec& a : doc.anchors) {
            const size_t at = spa.size();
            Put32(spa, a.shapeId);
            Put32(spa, uint32_t(a.left));
            Put32(spa, uint32_t(a.top));
            Put32(spa, uint32_t(a.right));
            Put32(spa, uint32_t(a.bottom));
            spa.resize(at + 26, 0);
        }
        AddTable(word, table, 0x1DA, spa);
    }
    if (!doc.drawing.empty()) AddTable(word, table, 0x22A, doc.drawing);
    if (doc.fields) {
        std::vector<uint8_t> cps, flds;
        size_t begins = 0;
        for (size_t i = 0; i < doc.main.size(); ++i) {
            const char16_t c = doc.main[i];
            if (c < 0x13 || c > 0x15) continue;
            Put32(cps, uint32_t(i));
            flds.push_back(uint8_t(c));
            uint8_t flt = 0;
            if (c == 0x13 && begins < doc.fieldTypes.size()) flt = doc.fieldTypes[begins];
            if (c == 0x13) ++begins;
            flds.push_back(flt);
        }
        Put32(cps, uint32_t(doc.main.size()));
        cps.insert(cps.end(), flds.begin(), flds.end());
        cps.resize(cps.size() + doc.fieldTablePad, 0);
        AddTable(word, table, 0x11A, cps);
    }
    if (doc.sectionCps.size() > 1) {
        std::vector<uint8_t> sed;
        for (int32_t cp : doc.sectionCps)
            Put32(sed, uint32_t(cp));
        for (size_t i = 0; i + 1 < doc.sectionCps.size(); ++i) {
            Put16(sed, 0);
            Put32(sed, sepxAt);
            Put16(sed, 0);
            Put32(sed, 0);
        }
        AddTable(word, table, 0xCA, sed);
    }
    if (!doc.textBoxCps.empty()) {
        std::vector<uint8_t> txbx;
        for (int32_t cp : doc.textBoxCps)
            Put32(txbx, uint32_t(cp));
        txbx.resize(txbx.size() + 22 * (doc.textBoxCps.size() - 1), 0);
        AddTable(word, table, 0x25A, txbx);
    }
    if (doc.textBoxTableBytes)
        AddTable(word, table, 0x25A, std::vector<uint8_t>(doc.textBoxTableBytes));
    table.push_back(0); // a table stream is never empty

    TWord97Streams s;
    s.word = std::move(word);
    s.table0 = std::move(table);
    s.hasTable0 = true;
    s.hasData = doc.hasData;
    s.data = doc.data;
    return s;
}

// Changes the length byte of the first font entry.
inline void SetFontEntryLength(TWord97Streams& s, int cbFfnM1) {
    const uint32_t fc = uint32_t(s.word[0x112]) | uint32_t(s.word[0x113]) << 8 |
                        uint32_t(s.word[0x114]) << 16 | uint32_t(s.word[0x115]) << 24;
    const bool extended = s.table0[fc] == 0xFF && s.table0[fc + 1] == 0xFF;
    s.table0[fc + (extended ? 6 : 4)] = uint8_t(cbFfnM1);
}

inline void WriteCompoundFile(const std::string& path, const TWord97Streams& s) {
    std::shared_ptr<HostCompound::TStorage> root;
    if (HostCompound::CreateFile(path, &root) != HostCompound::TResult::kOk)
        throw std::runtime_error("cannot create " + path);
    auto put = [&](const char16_t* name, const std::vector<uint8_t>& bytes) {
        std::shared_ptr<HostCompound::TStream> stream;
        if (root->CreateStream(name, &stream) != HostCompound::TResult::kOk ||
            stream->Write(0, bytes.data(), bytes.size()) != HostCompound::TResult::kOk)
            throw std::runtime_error("cannot write a stream");
    };
    put(u"WordDocument", s.word);
    if (s.hasTable0) put(u"0Table", s.table0);
    if (s.hasTable1) put(u"1Table", s.table1);
    if (s.hasData) put(u"Data", s.data);
    if (root->Finish() != HostCompound::TResult::kOk) throw std::runtime_error("cannot finish");
}

} // namespace Word97Fixture
