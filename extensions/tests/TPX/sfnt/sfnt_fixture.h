// Small fonts for the sfnt table tests: big-endian byte builders, a table access over tables
// made in the test, and a font handler that gives what the table readers ask of one.
#pragma once

#include "core/kernel/exception.h"
#include "core/kernel/interface_impl.h"
#include "core/kernel/temp_ref.h"
#include "graphics/typography/font_handler.h"
#include "extensions/TPX/tt_table_access.h"
#include "extensions/TPX/win_tt_table_access.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace SfntTest {

using namespace TPX;

// Bytes written big-endian, as sfnt tables hold them.
struct TBe {
    // Read directly at the end of a chain, as in TBe().u16(7).b.
    std::vector<uint8_t> b;
    // Keeps the low 8 bits and drops the rest. Returning the builder lets a table be written as
    // one chain.
    TBe& u8(uint32_t v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    // Writes the high byte first: 0x1234 goes out as 0x12, 0x34. Bits above the low 16 are
    // dropped, so a sum or count passed here has to fit.
    TBe& u16(uint32_t v) {
        b.push_back(uint8_t(v >> 8));
        b.push_back(uint8_t(v));
        return *this;
    }
    // The cast goes through 16 bits so that a negative value keeps its two's complement pattern:
    // -200 is written as 0xFF38.
    TBe& s16(int32_t v) { return u16(uint32_t(uint16_t(int16_t(v)))); }
    TBe& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
    TBe& bytes(const std::vector<uint8_t>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    TBe& text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    TBe& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    size_t size() const { return b.size(); }
    // Overwrites two bytes that are already written and does not grow the vector, so at + 1 must
    // be below size(). Format4 uses it to fill in a length known only at the end.
    void PutU16(size_t at, uint32_t v) {
        b[at] = uint8_t(v >> 8);
        b[at + 1] = uint8_t(v);
    }
};

// The array parameter takes four characters and the terminator, so a literal of another length
// does not compile. Empty bytes are passed as a null pointer with size 0. The caller owns the
// returned reference.
inline ITTTableData* MakeTable(const char (&tag)[5], const std::vector<uint8_t>& bytes) {
    return XWinTTTableData::Create(TableTag(tag), bytes.empty() ? nullptr : bytes.data(),
                                   uint32_t(bytes.size()));
}

// Tables by tag.
class XTestTables final : public Sorvex::XBase<Sorvex::TInterfaceList<ITTTableDataAccess>> {
public:
    // Gives back the one reference the map holds on each table; readers that took their own
    // reference keep theirs.
    ~XTestTables() override {
        for (auto& [tag, table] : tables)
            table->Release();
    }
    // Replaces a table already set under the tag. The next GetTable sees the new one, which lets a
    // test change a table under a living handler.
    XTestTables& Set(const char (&tag)[5], const std::vector<uint8_t>& bytes) {
        const uint32_t t = TableTag(tag);
        // The assignment below overwrites a raw pointer, so the old reference has to be given back
        // first or it would leak.
        if (tables.count(t)) tables[t]->Release();
        tables[t] = MakeTable(tag, bytes);
        return *this;
    }
    uint32_t GetFontFormat() override { return TableTag("true"); }
    // Gives null for a tag that was not set. Otherwise the caller gets a reference of its own and
    // must release it.
    ITTTableData* GetTable(uint32_t tag) override {
        auto found = tables.find(tag);
        if (found == tables.end()) return nullptr;
        found->second->AddRef();
        return found->second;
    }
    ITTTableData* GetTableDirectory() override { return nullptr; }
    // An empty list counts as present: with count 0 the loop does not run and the result is true.
    bool HasTables(const uint32_t* tags, int32_t count) override {
        for (int32_t i = 0; i < count; ++i)
            if (!tables.count(tags[i])) return false;
        return true;
    }

private:
    // Raw pointers, each owning one reference.
    std::map<uint32_t, ITTTableData*> tables;
};

// A handler with a glyph count, units per em, a Unicode mapping and glyph names as given.
class XTestHandler final : public Sorvex::XBase<Sorvex::TInterfaceList<IFontHandler>> {
public:
    XTestHandler(uint16_t glyphs, uint16_t upem) : glyphCount(glyphs), unitsPerEm(upem) {}
    ~XTestHandler() override {
        if (mapping) mapping->Release();
        if (names) names->Release();
    }
    // The new mapping is referenced before the old one is released, so setting the same object
    // twice cannot drop its last reference in between. Null clears the mapping.
    void SetMapping(IUnicodeMapping* m) {
        if (m) m->AddRef();
        if (mapping) mapping->Release();
        mapping = m;
    }
    void SetNames(IGlyphNames* n) {
        if (n) n->AddRef();
        if (names) names->Release();
        names = n;
    }
    void Prepare() override {}
    // The style bits are ignored: a styled handler is this handler itself.
    IVLUnknown* AcquireStyledHandler(int32_t, const TGUID& iid) override {
        return AcquireInterface(iid);
    }
    TFontKind* GetFontKind(TFontKind* out) override { return out; }
    uint16_t GetGlyphCount() override { return glyphCount; }
    uint16_t GetMacStyle() override { return 0; }
    IVLUnknown* AcquireTableAccess(const TGUID&) override { return nullptr; }
    // Throws when no mapping was set, unlike AcquireGlyphNames, which answers null in that case.
    IVLUnknown* AcquireUnicodeMapping(const TGUID& iid) override {
        if (!mapping) ThrowError(static_cast<int32_t>(0x80041018));
        return mapping->AcquireInterface(iid);
    }
    IVLUnknown* AcquireGlyphNames(const TGUID& iid) override {
        return names ? names->AcquireInterface(iid) : nullptr;
    }
    IVLUnknown* AcquireGlyphData(const TGUID&) override { return nullptr; }
    CStr* GetName(int32_t, int32_t, CStr*) override { return nullptr; }
    uint32_t GetPostScriptName() override { return 0; }
    uint16_t GetUnitsPerEm() override { return unitsPerEm; }
    IVLUnknown* AcquireFontMetric(bool, float, const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireKerning(const TGUID&) override { return nullptr; }
    IVLUnknown* CreatePSFont(IVLUnknown*, uint32_t, IVLUnknown*, bool, const TGUID&) override {
        return nullptr;
    }

private:
    uint16_t glyphCount;
    uint16_t unitsPerEm;
    IUnicodeMapping* mapping = nullptr;
    IGlyphNames* names = nullptr;
};

// A format 4 segment.
struct TSegment {
    uint16_t start;
    uint16_t end;
    // Added to the code modulo 65536 when rangeOffset is 0: code 0x41 with delta -0x40 gives glyph
    // 1.
    int16_t delta;
    uint16_t rangeOffset; // 0, 0xFFFF, or the offset the test computes
};

// A format 4 subtable of the segments (the last should end at 0xFFFF) and a glyph id array.
inline std::vector<uint8_t> Format4(const std::vector<TSegment>& segments,
                                    const std::vector<uint16_t>& glyphIds = {},
                                    uint16_t language = 0) {
    // The format stores twice the segment count: two segments give 4.
    const uint16_t segX2 = uint16_t(2 * segments.size());
    TBe t;
    // The length is written as 0 and set at the end. The three zeros after segX2 stand where the
    // format keeps its binary search hints.
    t.u16(4).u16(0).u16(language).u16(segX2).u16(0).u16(0).u16(0);
    // The format holds parallel arrays rather than whole segments, hence one loop for each field,
    // with a padding word between the end codes and the start codes.
    for (const TSegment& s : segments)
        t.u16(s.end);
    t.u16(0);
    for (const TSegment& s : segments)
        t.u16(s.start);
    for (const TSegment& s : segments)
        t.s16(s.delta);
    for (const TSegment& s : segments)
        t.u16(s.rangeOffset);
    for (uint16_t g : glyphIds)
        t.u16(g);
    // The length covers the whole subtable and sits at byte 2. Two segments without glyph ids give
    // 14 + 4 + 2 + 4 + 4 + 4 = 32.
    t.PutU16(2, uint32_t(t.size()));
    return t.b;
}

struct TGroup {
    uint32_t start;
    uint32_t end;
    uint32_t glyph;
};

// With nGroups left at its default the true count is written. Another value makes the header claim
// a count that differs from the groups present, while the length still tells the real size.
inline std::vector<uint8_t> Format12(const std::vector<TGroup>& groups, uint32_t nGroups = ~0u) {
    TBe t;
    // The header takes 16 bytes and a group 12, so one group gives a length of 28.
    t.u16(12).u16(0).u32(uint32_t(16 + 12 * groups.size())).u32(0);
    t.u32(nGroups == ~0u ? uint32_t(groups.size()) : nGroups);
    for (const TGroup& g : groups)
        t.u32(g.start).u32(g.end).u32(g.glyph);
    return t.b;
}

inline std::vector<uint8_t> Format6(uint16_t firstCode, const std::vector<uint16_t>& glyphs) {
    TBe t;
    t.u16(6)
        .u16(uint32_t(10 + 2 * glyphs.size()))
        .u16(0)
        .u16(firstCode)
        .u16(uint32_t(glyphs.size()));
    for (uint16_t g : glyphs)
        t.u16(g);
    return t.b;
}

// The format has a fixed size: 6 header bytes and 256 glyph bytes make 262. Missing entries map to
// glyph 0, and entries past 256 are dropped.
inline std::vector<uint8_t> Format0(const std::vector<uint8_t>& glyphs) {
    TBe t;
    t.u16(0).u16(262).u16(0);
    std::vector<uint8_t> array(256, 0);
    for (size_t i = 0; i < glyphs.size() && i < 256; ++i)
        array[i] = glyphs[i];
    t.bytes(array);
    return t.b;
}

struct TCMapEntry {
    uint16_t platform;
    uint16_t encoding;
    std::vector<uint8_t> subtable;
};

// A 'cmap' table of the records in order, each with its own subtable.
inline std::vector<uint8_t> CMapTable(const std::vector<TCMapEntry>& entries) {
    TBe t;
    t.u16(0).u16(uint32_t(entries.size()));
    // Offsets count from the start of the table, so the first subtable follows the header and the
    // 8-byte records: with two entries it lies at 4 + 16 = 20.
    uint32_t offset = uint32_t(4 + 8 * entries.size());
    for (const TCMapEntry& e : entries) {
        t.u16(e.platform).u16(e.encoding).u32(offset);
        offset += uint32_t(e.subtable.size());
    }
    // Must run in the same order as the loop above, since the offsets were summed in that order.
    for (const TCMapEntry& e : entries)
        t.bytes(e.subtable);
    return t.b;
}

} // namespace SfntTest
