// The Apple layout tables: the lookup formats, the ligature, contextual and non-contextual
// subtables of 'morx' and 'mort', their chains and feature flags, the feature names of 'feat',
// the justification of 'just', the access object that offers them, hostile tables, and a font
// file that carries a 'morx' table read by the program's font handler.
#include "core/kernel/exception.h"
#include "core/kernel/temp_ref.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/TPX/layouttables/aat_features.h"
#include "extensions/TPX/layouttables/aat_lookup.h"
#include "extensions/TPX/layouttables/aat_morph.h"
#include "extensions/TPX/layouttables/aat_morph_subtables.h"
#include "extensions/TPX/layouttables/advanced_typography.h"
#include "extensions/TPX/layouttables/justification.h"
#include "extensions/TPX/sfnt/name_table.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "extensions/TPX/win_tt_table_access.h"
#include "extensions/tests/TPX/glyph_runs.h"
#include "extensions/tests/TPX/sfnt/sfnt_fixture.h"
#include "host/fonts/font_face.h"
#include "host/fonts/font_file.h"
#include "host/tests/font_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace aat_tables_test {

using namespace TPX;
using GlyphRunTest::GlyphsOf;
using GlyphRunTest::RunOf;
using SfntTest::TBe;
using SfntTest::XTestTables;
using Bytes = std::vector<uint8_t>;

// The literal does not fit a signed 32-bit integer, so it is cast to compare with what
// ErrorStatusOf returns. The tests expect this status for a table that is present but whose bytes
// do not hold together.
constexpr int32_t kMalformed = static_cast<int32_t>(0x8313A018);
// The status for a table that is not there at all. The tests keep it apart from kMalformed, so a
// font without the table can be told from a font with a damaged one.
constexpr int32_t kMissing = static_cast<int32_t>(0x80041018);

// Glyphs of the small fonts.
constexpr uint16_t kF = 10, kI = 11, kFI = 22, kX = 30, kSwash = 40, kOther = 5;

// ---- builders of the published formats ----

TOTBytes Over(const Bytes& b) {
    // The view is made from a pointer into the vector and its size, so the vector must stay alive
    // and unresized while a reader made from the view is in use. The tests therefore pass named
    // vectors, not temporaries.
    return TOTBytes{b.data(), uint32_t(b.size())};
}

Bytes Padded(Bytes b) {
    // Rounds the size up to a multiple of four and fills with zeros: 10 bytes become 12, while 12
    // stay 12 and an empty vector stays empty. The argument is a copy, so the caller's bytes keep
    // their real length.
    b.resize((b.size() + 3) / 4 * 4);
    return b;
}

// Builds a format 8 lookup: the first glyph, the number of values, then one value per consecutive
// glyph. Lookup8(10, {4, 5}) gives glyph 10 the value 4 and glyph 11 the value 5, in 6 + 4 = 10
// bytes.
Bytes Lookup8(uint16_t first, const std::vector<uint16_t>& values) {
    TBe t;
    t.u16(8).u16(first).u16(uint32_t(values.size()));
    for (uint16_t v : values)
        t.u16(v);
    return t.b;
}

// Format 2 segments {last, first, value} or format 6 entries {glyph, value}.
Bytes SearchLookup(uint16_t format, const std::vector<std::vector<uint16_t>>& units) {
    TBe t;
    // A unit of format 2 is three 16-bit words (6 bytes) and one of format 6 is two (4 bytes). The
    // three zeros after the count are the fields that normally help a binary search, so the tests
    // also show that the reader copes without useful values there.
    t.u16(format).u16(format == 2 ? 6 : 4).u16(uint32_t(units.size())).u16(0).u16(0).u16(0);
    for (const auto& u : units)
        for (uint16_t v : u)
            t.u16(v);
    return t.b;
}

// An extended state table: the class lookup, the states (one entry index per class), the entry
// table, and the further tables (action, component, ligature or substitution tables), each at
// the 32-bit offset its header gives.
Bytes ExtendedStateTable(uint16_t nClasses, const Bytes& classes,
                         const std::vector<std::vector<uint16_t>>& states, const Bytes& entries,
                         const std::vector<Bytes>& more) {
    // The order of the parts is the order of the offsets in the header: classes, states, entries,
    // then the further tables as the kind of subtable expects them. Changing it would make the
    // reader take one table for another.
    std::vector<Bytes> parts = {classes};
    TBe array;
    for (const auto& s : states)
        for (uint16_t e : s)
            array.u16(e);
    parts.push_back(array.b);
    parts.push_back(entries);
    parts.insert(parts.end(), more.begin(), more.end());
    TBe head;
    head.u32(nClasses);
    // The header is the class count and one 32-bit offset per part, and the first part follows it
    // directly. FiLigature has six parts, so the classes start at 4 * 7 = 28. Its 10 class bytes
    // are padded to 12, which puts the states at 40, the entries at 76, the actions at 96, the
    // components at 104 and the ligature at 108.
    uint32_t at = uint32_t(4 * (1 + parts.size()));
    Bytes body;
    for (const Bytes& p : parts) {
        // The offset is written before `at` moves on, so it names the start of this part. Adding
        // the padded size, not the real one, keeps the offsets in step with the body and leaves
        // each part on a four-byte boundary.
        head.u32(at);
        const Bytes padded = Padded(p);
        body.insert(body.end(), padded.begin(), padded.end());
        at += uint32_t(padded.size());
    }
    // The body is collected apart from the header because the offsets have to be complete before
    // the first part can follow them.
    head.bytes(body);
    return head.b;
}

// Packs a signed offset into the low 30 bits of a ligature action and leaves the top two bits free
// for flags. Offset(-10) is 0x3FFFFFF6; the reader has to extend the sign to get -10 back. Callers
// OR in 0x80000000 to mark the last action of a list.
uint32_t Offset(int32_t v) {
    return uint32_t(v) & 0x3FFFFFFF;
}

// Classes: 4 for f, 5 for i; states 0 and 1 start, 2 after an f.
const std::vector<std::vector<uint16_t>> kFiStates = {
    {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 1, 2}};

// The 'morx' ligature subtable body that makes f i into the fi ligature.
Bytes FiLigature() {
    // An entry holds the new state, the flags and the index of the first ligature action. The
    // numbers in kFiStates are indices into this list, so the order of the three entries matters:
    // 0 restarts, 1 takes an f, 2 takes an i that follows an f.
    TBe entries;
    entries.u16(1).u16(0).u16(0);      // to the start
    entries.u16(2).u16(0x8000).u16(0); // f: push
    entries.u16(1).u16(0xA000).u16(0); // i after f: push, act
    TBe actions;
    // Glyphs are popped last first. For i the component index is 11 - 10 = 1, for f it is 10 - 10
    // = 0. Both components are 0, so their sum selects ligature 0, which is kFI. The flag on the
    // second action ends the list and has the ligature stored in the place of the f.
    actions.u32(Offset(-kF)).u32(0x80000000 | Offset(-kF));
    TBe components;
    // One component for f and one for i, at the indices 0 and 1 that the actions compute. A
    // shorter list would send the lookup for i past the component table.
    components.u16(0).u16(0);
    TBe ligatures;
    ligatures.u16(kFI);
    return ExtendedStateTable(6, Lookup8(kF, {4, 5}), kFiStates, entries.b,
                              {actions.b, components.b, ligatures.b});
}

// A contextual subtable: an f is marked; an i after it changes the marked f through lookup 0
// (f to the swash) and, with `currentToo`, the i through lookup 1 (i to x).
Bytes SwashContext(bool markAtEnd = false) {
    // A contextual entry holds the new state, the flags, the lookup index for the marked glyph and
    // the one for the current glyph. The index 0xFFFF means no substitution.
    TBe entries;
    entries.u16(1).u16(0).u16(0xFFFF).u16(0xFFFF);
    entries.u16(2).u16(0x8000).u16(0xFFFF).u16(0xFFFF); // f: mark
    entries.u16(1).u16(0).u16(0).u16(1);                // i after f: mark to swash, i to x
    entries.u16(1).u16(0).u16(0).u16(1);                // end of line after f: both indices
    std::vector<std::vector<uint16_t>> states = kFiStates;
    // Column 3 is the class the machine feeds in at the end of the line, and row 2 is the state
    // after an f. Without this change the cell is 0, and an f that ends the line stays as it is.
    if (markAtEnd) states[2][3] = 3;
    const Bytes swash = SearchLookup(6, {{kF, kSwash}});
    const Bytes toX = Lookup8(kI, {kX});
    TBe table;
    // The substitution table starts with one 32-bit offset per lookup, counted from its own start.
    // Two offsets take 8 bytes, so the swash lookup is at 8; it is 12 + 4 = 16 bytes long, which
    // puts the second lookup at 24.
    table.u32(8).u32(uint32_t(8 + swash.size())).bytes(swash).bytes(toX);
    return ExtendedStateTable(6, Lookup8(kF, {4, 5}), states, entries.b, {table.b});
}

Bytes MorxSubtable(uint32_t type, uint32_t coverage, uint32_t flags, const Bytes& body) {
    TBe t;
    // The length counts the 12-byte header as well, since the reader steps to the next subtable by
    // it. The type sits in the low bits of the same word as the coverage flags, which use the high
    // bits, so the two can be ORed.
    t.u32(uint32_t(12 + body.size())).u32(coverage | type).u32(flags).bytes(body);
    return t.b;
}

// One feature entry of a chain. When a request matches type and setting, the chain's flags are
// ANDed with `disable` and then ORed with `enable`. `disable` is thus a mask of the bits to keep:
// 0xFFFFFFFF clears nothing and 0 clears everything before `enable` is added.
struct TFeature {
    uint16_t type, setting;
    uint32_t enable, disable;
};

Bytes MorxChain(uint32_t defaultFlags, const std::vector<TFeature>& features,
                const std::vector<Bytes>& subtables) {
    // Feature entries come first and the subtables follow directly, because the reader finds the
    // first subtable by stepping over the counted entries.
    TBe body;
    for (const TFeature& f : features)
        body.u16(f.type).u16(f.setting).u32(f.enable).u32(f.disable);
    for (const Bytes& s : subtables)
        body.bytes(s);
    TBe t;
    // The chain length includes its own 16-byte header. A chain with no features and one subtable
    // of 20 bytes says 36, and the next chain starts there.
    t.u32(defaultFlags).u32(uint32_t(16 + body.size())).u32(uint32_t(features.size()));
    t.u32(uint32_t(subtables.size())).bytes(body.b);
    return t.b;
}

// The version decides how the chains are read: 2 stands for the layout built here, 1 for the old
// 'mort' layout, and 3 is expected to be rejected. The parameter lets the tests ask for a version
// that does not fit.
Bytes Morx(const std::vector<Bytes>& chains, uint32_t version = 0x00020000) {
    TBe t;
    t.u32(version).u32(uint32_t(chains.size()));
    for (const Bytes& c : chains)
        t.bytes(c);
    return t.b;
}

// The subtable types that the tests expect to have an effect. Types 0 and 5 appear as plain
// numbers where a test checks that they are stepped over.
constexpr uint32_t kLigature = 2, kContextual = 1, kNonContextual = 4;

// A 'mort' table of one chain whose ligature subtable makes f i into fi, followed by the given
// further subtables (as 'mort' subtables, header included).
Bytes MortFi(const std::vector<Bytes>& more = {}) {
    // The old layout has a header of seven 16-bit words, which is 14 bytes, and its offsets count
    // from the start of that header. With 6 class bytes the states start at 20, the entries at 38,
    // the actions at 50, the components at 58 and the ligature at 62.
    const uint16_t nClasses = 6, header = 14;
    TBe classes;
    // The old class table is the first glyph, the glyph count and one byte per glyph, so f gets
    // class 4 and i class 5 in 6 bytes.
    classes.u16(kF).u16(2).u8(4).u8(5);
    const uint16_t classAt = header, stateAt = uint16_t(classAt + classes.size());
    const uint16_t entryAt = uint16_t(stateAt + 3 * nClasses);
    const uint16_t actionAt = uint16_t(entryAt + 12), componentAt = uint16_t(actionAt + 8);
    const uint16_t ligatureAt = uint16_t(componentAt + 4);
    // In this layout an entry names its new state by the byte offset of the state's row, not by
    // its number. With rows of six one-byte cells from 20 on, state 1 is 26 and state 2 is 32.
    const auto row = [&](int s) { return uint32_t(stateAt + s * nClasses); };
    TBe st;
    st.u16(nClasses).u16(classAt).u16(stateAt).u16(entryAt).u16(actionAt).u16(componentAt);
    st.u16(ligatureAt).bytes(classes.b);
    for (const auto& s : kFiStates)
        for (uint16_t e : s)
            st.u8(e);
    // Each entry is a new state and a flag word. The low bits of that word are the byte offset of
    // the action list, so the last entry holds 0x8000 | 50: push the i, then run the actions at
    // byte 50.
    st.u16(row(1)).u16(0).u16(row(2)).u16(0x8000).u16(row(1)).u16(0x8000 | actionAt);
    // Components at byte 2 × (glyph + offset): f's holds the ligature's offset, i's 0.
    const int32_t offset = componentAt / 2 - kF;
    // An action's offset counts in 16-bit words and is added to the glyph. Here it is 58 / 2 - 10
    // = 19, so f reads its component at 2 * (10 + 19) = 58 and i at 2 * (11 + 19) = 60.
    st.u32(Offset(offset)).u32(0x80000000 | Offset(offset));
    // The sum of the components is itself a byte offset to the ligature: 62 from f plus 0 from i
    // gives 62, where kFI is written.
    st.u16(ligatureAt).u16(0).u16(kFI);
    TBe sub;
    // An old subtable header is 8 bytes: length and coverage in 16 bits each, then the 32-bit
    // flags. The length includes the header, here 8 + 64 = 72.
    sub.u16(uint32_t(8 + st.size())).u16(kLigature).u32(1).bytes(st.b);
    TBe chain;
    Bytes subtables = sub.b;
    for (const Bytes& m : more)
        subtables.insert(subtables.end(), m.begin(), m.end());
    // The old chain header is 12 bytes, with 16-bit counts for features and subtables. The count
    // must include the subtables passed in `more`, or the reader would stop after the ligature
    // one.
    chain.u32(1).u32(uint32_t(12 + subtables.size())).u16(0).u16(uint32_t(1 + more.size()));
    chain.bytes(subtables);
    TBe t;
    t.u32(0x00010000).u32(1).bytes(chain.b);
    return t.b;
}

// A font of the given tables with the access object of its Apple tables.
struct TAATFont {
    TempRef<XTestTables> tables;
    explicit TAATFont(const std::vector<std::pair<const char*, Bytes>>& t) {
        tables.Attach(new XTestTables);
        for (const auto& [tag, bytes] : t) {
            // Copies the tag into an array of four characters and a terminator, the same size as
            // the literal tags given to Set elsewhere. The tag must have at least four characters.
            char name[5] = {tag[0], tag[1], tag[2], tag[3], 0};
            tables->Set(name, bytes);
        }
    }
};

// The glyphs the tag's table makes of the run, with default flags and the options.
std::vector<uint16_t> Morphed(const Bytes& table, const std::vector<uint16_t>& glyphs,
                              int32_t options = 0, const char* tag = "morx",
                              std::vector<GlyphRecord>* out = nullptr) {
    TempRef<XTestTables> tables;
    tables.Attach(new XTestTables);
    if (std::string(tag) == "mort")
        tables->Set("mort", table);
    else
        tables->Set("morx", table);
    TempRef<XTTMetamorphosisTable> morph;
    morph.Attach(new XTTMetamorphosisTable(nullptr, tables.Get(),
                                           std::string(tag) == "mort" ? kTagMort : kTagMorx));
    // The table is not told which chain to start with: CheckFeatures, asked with no requests,
    // fills in the default flags and the starting chain, and Apply takes both over.
    uint32_t flags = 0;
    int32_t chain = 0;
    std::vector<GlyphRecord> records = RunOf(glyphs);
    // With no chain turned on there is nothing to apply. The run comes back as it was and `out` is
    // left untouched.
    if (!morph->CheckFeatures(nullptr, 0, &flags, &chain)) return GlyphsOf(records, glyphs.size());
    // The first count is the glyphs in use, the second the records in the buffer. RunOf makes the
    // buffer, and its size is passed as it is so that Apply knows where it ends.
    const uint16_t n = morph->Apply(records.data(), int32_t(glyphs.size()), int32_t(records.size()),
                                    flags, chain, nullptr, 0, options);
    // A ligature does not shorten the run: absorbed glyphs stay in it as 0xFFFF. The results can
    // therefore be compared position by position.
    EXPECT_EQ(n, glyphs.size()) << "the Apple tables keep the glyph count";
    if (out) *out = records;
    return GlyphsOf(records, glyphs.size());
}

// Adds nothing to the kernel fixture and just gives these tests a suite name of their own.
class AATTablesTest : public KernelTest {};

// ---- lookup tables ----

TEST_F(AATTablesTest, LookupsOfEachFormatMapGlyphsAndAnswerTheDefaultElsewhere) {
    TBe format0;
    // Format 0 has no count: the values run from glyph 0 to the end of the table. These 8 bytes
    // hold the format and three values, so glyph 3 is the first one without a value.
    format0.u16(0).u16(7).u16(8).u16(9);
    // The last segment, 0xFFFF to 0xFFFF, is the customary terminator, and it is included in the
    // unit count. Glyph 30 lies between the last real segment and it and must get the default, not
    // the terminator's 0.
    const Bytes format2 = SearchLookup(2, {{12, 10, 100}, {20, 15, 200}, {0xFFFF, 0xFFFF, 0}});
    const Bytes format6 = SearchLookup(6, {{3, 30}, {9, 90}, {400, 4}});
    const Bytes format8 = Lookup8(50, {1, 2, 3});
    const Bytes empty2 = SearchLookup(2, {});
    const Bytes empty6 = SearchLookup(6, {});
    const struct {
        const char* name;
        Bytes table;
        uint16_t glyph, expected;
    } cases[] = {
        {"format 0 first", format0.b, 0, 7},
        {"format 0 last", format0.b, 2, 9},
        {"format 0 past its values", format0.b, 3, 0xFFFE},
        {"format 2 segment start", format2, 10, 100},
        {"format 2 segment end", format2, 20, 200},
        {"format 2 between segments", format2, 13, 0xFFFE},
        {"format 2 past the terminator's segments", format2, 30, 0xFFFE},
        {"format 2 without segments", empty2, 10, 0xFFFE},
        {"format 6 entry", format6, 9, 90},
        {"format 6 large entry", format6, 400, 4},
        {"format 6 missing", format6, 8, 0xFFFE},
        {"format 6 without entries", empty6, 3, 0xFFFE},
        {"format 8 one below the first", format8, 49, 0xFFFE},
        {"format 8 first", format8, 50, 1},
        {"format 8 last", format8, 52, 3},
        {"format 8 one past the last", format8, 53, 0xFFFE},
    };
    for (const auto& c : cases) {
        // The default 0xFFFE occurs as a value in none of the tables above, so getting it back
        // proves that the glyph was not found. It also differs from 0xFFFF, the mark of a deleted
        // glyph.
        auto lookup = MakeLookupTable(Over(c.table), 0, 0xFFFE);
        EXPECT_EQ(lookup->Lookup(c.glyph), c.expected) << c.name;
    }
}

TEST_F(AATTablesTest, UnknownFormatsAndArraysPastTheTableAreMalformed) {
    // A format 4 table with one segment for the glyphs 10 to 12. The reader does not take this
    // format, so it has to be refused by its number and not read as one of the others.
    TBe format4;
    format4.u16(4).u16(6).u16(1).u16(0).u16(0).u16(0).u16(12).u16(10).u16(16).u16(0);
    Bytes truncated2 = SearchLookup(2, {{12, 10, 100}, {20, 15, 200}});
    // One byte less cuts the value of the second segment in half, so the counted units no longer
    // fit.
    truncated2.resize(truncated2.size() - 1);
    Bytes truncated8 = Lookup8(50, {1, 2, 3});
    // Removes exactly the last value, while the count still says three.
    truncated8.resize(truncated8.size() - 2);
    Bytes huge6 = SearchLookup(6, {{3, 30}});
    // Byte 5 is the low byte of the unit count. 255 units of 4 bytes need 1020 bytes, and the
    // table holds one unit.
    huge6[5] = 0xFF; // a unit count of 255
    const Bytes tooShort = {0x00};
    // The lookup is built but never asked for a glyph, so the error has to come from making it.
    // The last two cases are a table too short for its format number and a table of nothing but an
    // unknown format 10.
    for (const Bytes& bad : {format4.b, truncated2, truncated8, huge6, tooShort, Bytes{0, 10}})
        EXPECT_EQ(ErrorStatusOf([&] { MakeLookupTable(Over(bad), 0, 1); }), kMalformed);
}

TEST_F(AATTablesTest, TheMortClassTableAnswersOutOfBoundsAroundItsGlyphs) {
    TBe t;
    // The first glyph is 100 and the count is 3, so the classes cover 100 to 102. The lookups
    // below take the glyph on each side of that range as well as both of its ends.
    t.u16(100).u16(3).u8(4).u8(5).u8(6);
    TTTmortClassTable classes(Over(t.b), 0);
    EXPECT_EQ(classes.Lookup(99), kClassOutOfBounds);
    EXPECT_EQ(classes.Lookup(100), 4);
    EXPECT_EQ(classes.Lookup(102), 6);
    EXPECT_EQ(classes.Lookup(103), kClassOutOfBounds);
    Bytes shorter = t.b;
    // Two class bytes are left for a count of three. The constructor must notice, because no
    // lookup follows.
    shorter.pop_back();
    EXPECT_EQ(ErrorStatusOf([&] { TTTmortClassTable(Over(shorter), 0); }), kMalformed);
}

// ---- subtables ----

TEST_F(AATTablesTest, AMorxLigatureJoinsFAndIAndLeavesTheAbsorbedGlyphDeleted) {
    // The chain's default flags and the subtable's flags are both 1, so the subtable runs without
    // a feature request.
    const Bytes morx = Morx({MorxChain(1, {}, {MorxSubtable(kLigature, 0, 1, FiLigature())})});
    std::vector<GlyphRecord> records;
    EXPECT_EQ(Morphed(morx, {kF, kI}, 0, "morx", &records), (std::vector<uint16_t>{kFI, 0xFFFF}));
    // The advance of the f no longer fits the new glyph, so the record asks for the font's own
    // advance.
    EXPECT_EQ(records[0].advance, kUseFontAdvance);
    EXPECT_EQ(records[0].characterEnd, 2) << "the ligature ends where its last character does";
    // A glyph an earlier subtable deleted takes no part; other glyphs break the ligature.
    EXPECT_EQ(Morphed(morx, {kF, 0xFFFF, kI}), (std::vector<uint16_t>{kFI, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(Morphed(morx, {kF, kOther, kI}), (std::vector<uint16_t>{kF, kOther, kI}));
    // Both f are pushed, since an f in state 2 takes entry 1 again. The i then acts, and its two
    // actions pop the i and the second f, which leaves the first f alone. The last i meets the
    // start state, where its class does nothing.
    EXPECT_EQ(Morphed(morx, {kOther, kF, kF, kI, kI}),
              (std::vector<uint16_t>{kOther, kF, kFI, 0xFFFF, kI}));
    EXPECT_EQ(Morphed(morx, {kF, kI}, kMorphNoLigatures), (std::vector<uint16_t>{kF, kI}))
        << "ligatures turned off";
}

TEST_F(AATTablesTest, AMortLigatureJoinsFAndIThroughItsByteOffsets) {
    std::vector<GlyphRecord> records;
    EXPECT_EQ(Morphed(MortFi(), {kOther, kF, kI}, 0, "mort", &records),
              (std::vector<uint16_t>{kOther, kFI, 0xFFFF}));
    // The f and i are the characters 1 and 2 of the run, so the ligature ends at 3, counted as one
    // past its last character.
    EXPECT_EQ(records[1].characterEnd, 3);
    // Non-contextual and contextual subtables of a 'mort' chain are passed over.
    TBe noncontextual;
    noncontextual.u16(8 + 14).u16(4).u32(1).u16(2).u16(6).u16(1).u16(0).u16(0).u16(0);
    noncontextual.u16(kOther).u16(kOther).u16(kX);
    EXPECT_EQ(Morphed(MortFi({noncontextual.b}), {kOther, kF, kI}, 0, "mort"),
              (std::vector<uint16_t>{kOther, kFI, 0xFFFF}));
}

TEST_F(AATTablesTest, ContextualSubstitutionChangesTheMarkedAndTheCurrentGlyph) {
    const auto contextual = [](bool markAtEnd) {
        // Builds the same table twice, with the sole difference of what the cell for the end of
        // the line after an f does.
        return Morx({MorxChain(1, {}, {MorxSubtable(kContextual, 0, 1, SwashContext(markAtEnd))})});
    };
    std::vector<GlyphRecord> records;
    // The f is marked and moves the machine to state 2. The i then takes entry 2: lookup 0 turns
    // the marked f into 40 and lookup 1 turns the i into 30. The third glyph is in no class of the
    // table and stays.
    EXPECT_EQ(Morphed(contextual(false), {kF, kI, kOther}, 0, "morx", &records),
              (std::vector<uint16_t>{kSwash, kX, kOther}));
    EXPECT_EQ(records[0].advance, kUseFontAdvance);
    EXPECT_EQ(records[2].advance, 0.5f) << "an unchanged glyph keeps its advance";
    // At the end of the line the marked f changes; the current-glyph index does nothing.
    EXPECT_EQ(Morphed(contextual(true), {kOther, kF}), (std::vector<uint16_t>{kOther, kSwash}));
    // With the cell left at entry 0 the mark is dropped at the end of the line, which shows that
    // the change above came from entry 3.
    EXPECT_EQ(Morphed(contextual(false), {kOther, kF}), (std::vector<uint16_t>{kOther, kF}));
    // The option that turns ligatures off stops contextual subtables too, though this one makes no
    // ligature.
    EXPECT_EQ(Morphed(contextual(false), {kF, kI}, kMorphNoLigatures),
              (std::vector<uint16_t>{kF, kI}));
}

TEST_F(AATTablesTest, NonContextualSubstitutionMapsEveryGlyphItLists) {
    const Bytes morx = Morx(
        {MorxChain(1, {}, {MorxSubtable(kNonContextual, 0, 1, SearchLookup(2, {{kI, kF, kX}}))})});
    std::vector<GlyphRecord> records;
    // The lookup has one segment, 10 to 11, with the value 30, so f and i both become x. The
    // deleted glyph stays 0xFFFF and is not looked up into something else.
    EXPECT_EQ(Morphed(morx, {kF, kOther, 0xFFFF, kI}, kMorphNoLigatures, "morx", &records),
              (std::vector<uint16_t>{kX, kOther, 0xFFFF, kX}))
        << "not turned off with the ligatures";
    EXPECT_EQ(records[0].advance, kUseFontAdvance);
    EXPECT_EQ(records[1].advance, 0.5f);
}

// ---- chains and flags ----

TEST_F(AATTablesTest, ChainsRunTheSubtablesTheirFlagsAndOrientationTurnOn) {
    // The run in this test is a single glyph that the lookup changes, so the result tells directly
    // whether the subtable ran.
    const Bytes toX = SearchLookup(6, {{kOther, kX}});
    // A subtable runs if its flags share a bit with the chain's: 1 & 1 does, 1 & 2 does not. The
    // coverage bit 0x80000000 limits it to vertical text, and 0x20000000 lifts that limit, which
    // is why 0xA0000000 runs here. The bodies of types 0 and 5 are filler, so that case would not
    // give x if the reader took them for real tables.
    const struct {
        const char* name;
        Bytes morx;
        int32_t options;
        std::vector<uint16_t> expected;
    } cases[] = {
        {"flags on", Morx({MorxChain(1, {}, {MorxSubtable(kNonContextual, 0, 1, toX)})}), 0, {kX}},
        {"flags off",
         Morx({MorxChain(1, {}, {MorxSubtable(kNonContextual, 0, 2, toX)})}),
         0,
         {kOther}},
        {"vertical only",
         Morx({MorxChain(1, {}, {MorxSubtable(kNonContextual, 0x80000000, 1, toX)})}),
         0,
         {kOther}},
        {"vertical and all orientations",
         Morx({MorxChain(1, {}, {MorxSubtable(kNonContextual, 0xA0000000, 1, toX)})}),
         0,
         {kX}},
        {"metamorphosis skipped",
         Morx({MorxChain(1, {}, {MorxSubtable(kNonContextual, 0, 1, toX)})}),
         kMorphSkipSubstitution,
         {kOther}},
        {"rearrangement and insertion are stepped over",
         Morx(
             {MorxChain(1, {},
                        {MorxSubtable(0, 0, 1, Bytes(20, 0xEE)), MorxSubtable(5, 0, 1, Bytes(8, 1)),
                         MorxSubtable(kNonContextual, 0, 1, toX)})}),
         0,
         {kX}},
        {"version 1 reads the old layout", MortFi(), 0, {kOther}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Morphed(c.morx, {kOther}, c.options), c.expected) << c.name;
}

TEST_F(AATTablesTest, FeatureRequestsTurnChainsAndSubtablesOn) {
    const Bytes toX = SearchLookup(6, {{kOther, kX}});
    const Bytes toSwash = SearchLookup(6, {{kX, kSwash}, {kOther, kF}});
    // The first chain has no default flags; the second substitutes with flag 1 and, when the
    // feature turns flag 2 on (both entries match, one after the other), also with flag 2.
    const Bytes morx =
        Morx({MorxChain(0, {{1, 0, 1, 0}}, {MorxSubtable(kNonContextual, 0, 1, toSwash)}),
              MorxChain(1, {{7, 2, 2, 0xFFFFFFFF}, {7, 2, 0, 0xFFFFFFFD}},
                        {MorxSubtable(kNonContextual, 0, 1, toX),
                         MorxSubtable(kNonContextual, 0, 2, toSwash)})});
    TempRef<XTestTables> tables;
    tables.Attach(new XTestTables);
    tables->Set("morx", morx);
    TempRef<XTTMetamorphosisTable> morph;
    morph.Attach(new XTTMetamorphosisTable(nullptr, tables.Get(), kTagMorx));
    uint32_t flags = 0;
    // Starts at a value that is no chain, so that the check below proves CheckFeatures has written
    // it.
    int32_t chain = -1;
    ASSERT_TRUE(morph->CheckFeatures(nullptr, 0, &flags, &chain));
    EXPECT_EQ(chain, 1) << "a chain without flags does not start";
    EXPECT_EQ(flags, 1u);
    std::vector<GlyphRecord> records = RunOf({kOther});
    morph->Apply(records.data(), 1, 2, flags, chain, nullptr, 0, 0);
    // With flags 1 just the first subtable of the second chain runs. Had the one with flag 2 run
    // after it, its lookup lists x as going on to the swash.
    EXPECT_EQ(records[0].glyph, kX);
    // Both entries of feature 7 setting 2 apply in order: flag 2 on, then only flag 2 cleared.
    const FeatureSetting request[] = {{7, 2}};
    ASSERT_TRUE(morph->CheckFeatures(request, 1, &flags, &chain));
    EXPECT_EQ(flags, 1u) << "(1 & ~0 | 2) & ~2";
    // A request turns the first chain on, and Apply runs it after the starting chain.
    const FeatureSetting first[] = {{1, 0}};
    ASSERT_TRUE(morph->CheckFeatures(first, 1, &flags, &chain));
    // The entry {1, 0, 1, 0} turns the first chain's flags from 0 into (0 & 0) | 1 = 1. The chain
    // now has a flag set and becomes the starting one.
    EXPECT_EQ(chain, 0);
    records = RunOf({kOther});
    // The flags passed in belong to the starting chain, so Apply is given the request as well in
    // order to work out the flags of the chains after it.
    morph->Apply(records.data(), 1, 2, flags, chain, first, 1, 0);
    EXPECT_EQ(records[0].glyph, kX) << "other to f, then (second chain) f stays";
}

TEST_F(AATTablesTest, TablesOfOtherVersionsOrChainsPastTheirEndAreMalformed) {
    // The base for the damaged tables: a lookup of 8 bytes in a subtable of 20, in a chain of 36,
    // in a table of 44. The edits below count from byte 8, where the chain starts, and each
    // changes the low byte of a 32-bit field.
    const Bytes chain = MorxChain(1, {}, {MorxSubtable(kNonContextual, 0, 1, Lookup8(1, {2}))});
    Bytes longChain = Morx({chain});
    // The chain length is at bytes 4 to 7 of the chain. It becomes 37, so the chain would end at
    // 45 in a table of 44 bytes.
    longChain[8 + 7] += 1; // chain length one past the table
    Bytes shortSubtable = Morx({chain});
    // The subtable follows the 16-byte chain header. A length of 4 is less than its own 12-byte
    // header, and stepping by it would land inside the same subtable.
    shortSubtable[8 + 16 + 3] = 4; // a subtable length below its header
    Bytes manyFeatures = Morx({chain});
    // The feature count. 200 entries of 12 bytes would need 2400 bytes in a chain of 36.
    manyFeatures[8 + 11] = 200;
    Bytes manySubtables = Morx({chain});
    // The subtable count. The chain holds one subtable and ends with it, so a second would start
    // where no bytes are left.
    manySubtables[8 + 15] = 2;
    Bytes badLookup = Morx({MorxChain(1, {}, {MorxSubtable(kNonContextual, 0, 1, {0, 4, 0, 0})})});
    const struct {
        const char* name;
        Bytes table;
        // 0 stands for no error. The row for version 2 expects it and is the control: the same
        // chain is accepted when nothing is damaged, so the other rows fail because of their
        // edits.
        int32_t status;
    } cases[] = {
        {"version 3", Morx({chain}, 0x00030000), kMalformed},
        {"version 2", Morx({chain}, 0x00020000), 0},
        {"shorter than its header", Bytes{0, 2, 0, 0, 0, 0, 0}, kMalformed},
        {"chain past the table", longChain, kMalformed},
        {"subtable shorter than its header", shortSubtable, kMalformed},
        {"feature entries past the chain", manyFeatures, kMalformed},
        {"subtables past the chain", manySubtables, kMalformed},
        {"a lookup of format 4", badLookup, kMalformed},
        {"a chain count past the table", Bytes{0, 2, 0, 0, 0, 0, 0, 9}, kMalformed},
    };
    for (const auto& c : cases) {
        TempRef<XTestTables> tables;
        tables.Attach(new XTestTables);
        tables->Set("morx", c.table);
        // Nothing but the constructor runs here, so the whole structure, down to the format of
        // each lookup, has to be checked before the first glyph is mapped.
        EXPECT_EQ(ErrorStatusOf([&] { XTTMetamorphosisTable(nullptr, tables.Get(), kTagMorx); }),
                  c.status)
            << c.name;
    }
    // A font without the table must give the other status, since a missing table is normal and a
    // damaged one is not.
    TempRef<XTestTables> none;
    none.Attach(new XTestTables);
    EXPECT_EQ(ErrorStatusOf([&] { XTTMetamorphosisTable(nullptr, none.Get(), kTagMorx); }),
              kMissing);
}

// ---- hostile tables ----

TEST_F(AATTablesTest, EveryTruncationOfATableIsRejectedOrReadWithinItsBytes) {
    const Bytes tables[] = {
        Morx({MorxChain(1, {},
                        {MorxSubtable(kLigature, 0, 1, FiLigature()),
                         MorxSubtable(kContextual, 0, 1, SwashContext(true))})}),
        MortFi()};
    for (const Bytes& whole : tables)
        for (size_t n = 0; n < whole.size(); ++n) {
            // A copy of exactly n bytes, so that a read past them is caught by the sanitizers.
            const Bytes cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
            const int32_t status = ErrorStatusOf([&] {
                // Morphed both builds and applies the table, so an error may come from either
                // step. The kind is read from byte 1 of the version, which is 1 for 'mort' and 2
                // for 'morx', and it is read from the whole table because a cut may be empty.
                Morphed(cut, {kF, kI, kF, kOther}, 0, whole[1] == 1 ? "mort" : "morx");
            });
            // Both outcomes are allowed since some cuts may leave a table that still reads. What
            // must not happen is a different error or a read beyond the n bytes.
            EXPECT_TRUE(status == 0 || status == kMalformed) << n << " bytes: " << status;
        }
}

TEST_F(AATTablesTest, StatesThatLoopOrPointOutsideTheTableEndWithoutHanging) {
    // Every entry goes back to state 1 without advancing: the machine moves on after a bounded
    // number of steps at each glyph.
    TBe loop;
    // The flag 0x4000 keeps the machine at the same glyph. The lookup lists no glyph, so every one
    // falls into the class for glyphs outside the table, and each cell of both states leads to
    // this entry.
    loop.u16(1).u16(0x4000).u16(0xFFFF).u16(0xFFFF);
    const Bytes looping = Morx(
        {MorxChain(1, {},
                   {MorxSubtable(kContextual, 0, 1,
                                 ExtendedStateTable(4, Lookup8(0, {}), {{0, 0, 0, 0}, {0, 0, 0, 0}},
                                                    loop.b, {Bytes(4, 0)}))})});
    // The run is long so that a bound for each glyph is tested many times over; a machine that
    // gave up at the first glyph with an error would fail here too.
    std::vector<uint16_t> many(2000, kOther);
    EXPECT_EQ(Morphed(looping, many), many);
    // An entry whose new state lies past the state array.
    TBe away;
    // A row has four 16-bit cells, so state 60000 would start 480000 bytes into the state array.
    away.u16(60000).u16(0).u16(0xFFFF).u16(0xFFFF);
    const Bytes outside = Morx(
        {MorxChain(1, {},
                   {MorxSubtable(kContextual, 0, 1,
                                 ExtendedStateTable(4, Lookup8(0, {}), {{0, 0, 0, 0}, {0, 0, 0, 0}},
                                                    away.b, {Bytes(4, 0)}))})});
    // Two glyphs are used so that, after the first has taken the entry, the machine still has to
    // read a cell of the new state.
    EXPECT_EQ(ErrorStatusOf([&] { Morphed(outside, {kOther, kOther}); }), kMalformed);
    // A ligature action list that pops more glyphs than were pushed stops with the pushed ones.
    TBe entries;
    entries.u16(1).u16(0).u16(0);
    entries.u16(1).u16(0xA000).u16(0); // f: push one, act with three actions
    TBe actions;
    // The actions ask for three glyphs while the stack holds one. The first action pops and
    // deletes the f, the second finds nothing, and the last, which would store a ligature, is not
    // reached. That is why the f ends as 0xFFFF with no new glyph in its place.
    actions.u32(Offset(-kF)).u32(Offset(-kF)).u32(0x80000000 | Offset(-kF));
    const Bytes popping = Morx(
        {MorxChain(1, {},
                   {MorxSubtable(kLigature, 0, 1,
                                 ExtendedStateTable(
                                     6, Lookup8(kF, {4}), {{0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 1, 0}},
                                     entries.b, {actions.b, Bytes(4, 0), Bytes(2, 0)}))})});
    EXPECT_EQ(Morphed(popping, {kOther, kF}), (std::vector<uint16_t>{kOther, 0xFFFF}));
}

// ---- feature names ----

constexpr int16_t kEightBit = 0x200;

// Names that answer "name <id>".
class XIdNames final : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXTTNames>> {
public:
    CStr* GetName(uint16_t nameID, CStr* out) override {
        // Fills the string the caller passes in, or makes a new one if there is none. A new string
        // belongs to the caller, which has to delete it.
        CStr* name = out ? out : new CStr;
        const std::string text = "name " + std::to_string(nameID);
        name->Set(text.data(), int32_t(text.size()), kEightBit);
        return name;
    }
    CStr* GetNameForLanguage(uint16_t nameID, uint16_t, CStr* out) override {
        // The language is ignored, so the tests see which name id was asked for and nothing else.
        return GetName(nameID, out);
    }
    int32_t Reserved(int32_t, int32_t, int32_t, int32_t) override { return 0; }
};

// A font that has names and nothing else. The other methods answer zero or null, so a feature
// table can get its strings from nowhere but AcquireNames.
class XNamedFont final : public Sorvex::XBase<Sorvex::TInterfaceList<ITPXTrueTypeFont>> {
public:
    int32_t GetFontRevision() override { return 0; }
    uint16_t GetHeadFlags() override { return 0; }
    void GetFontBounds(int16_t*, int16_t*, int16_t*, int16_t*) override {}
    uint16_t GetLowestRecPPEM() override { return 0; }
    int32_t GetFontDirectionHint() override { return 0; }
    CStr* GetName(uint16_t, CStr*) override { return nullptr; }
    CStr* GetNameForLanguage(uint16_t, uint16_t, CStr*) override { return nullptr; }
    IVLUnknown* AcquireNames(const TGUID& iid) override {
        TempRef<XIdNames> names;
        names.Attach(new XIdNames);
        // The interface is acquired before the local reference goes at the end of the method, so
        // the reference handed to the caller is what keeps the new object alive.
        return names->AcquireInterface(iid);
    }
    IVLUnknown* AcquireCMap(uint16_t, uint16_t, uint16_t, const TGUID&) override { return nullptr; }
    IVLUnknown* AcquireCMapsIterator(const uint16_t*, const uint16_t*, const TGUID&) override {
        return nullptr;
    }
    IVLUnknown* AcquireTable(uint32_t, const TGUID&) override { return nullptr; }
};

// Feature 1 (non-exclusive, name 256) with settings 0 and 2; feature 3 (exclusive, name 300)
// with settings 1 and 4; feature 9 whose settings lie past the table.
Bytes Feat() {
    TBe t;
    t.u32(0x00010000).u16(3).u16(0).u32(0);
    // A header of 12 bytes and three feature records of 12 bytes each put the first setting at 48.
    // Offsets count from the start of the table.
    const uint32_t settings = 12 + 3 * 12;
    t.u16(1).u16(2).u32(settings).u16(0).u16(256);
    // The settings of feature 1 are two records of 4 bytes, so those of feature 3 start 8 bytes
    // later, at 56. The flag 0x8000 makes the feature exclusive: one of its settings is chosen,
    // and there are no on and off pairs.
    t.u16(3).u16(2).u32(settings + 8).u16(0x8000).u16(300);
    // 100 settings of 4 bytes from 48 on would end at 448, while the table ends at 64. The feature
    // is there to show that asking for its settings gives no name and does not read past the end.
    t.u16(9).u16(100).u32(settings).u16(0).u16(900);
    t.u16(0).u16(257).u16(2).u16(258);
    t.u16(1).u16(301).u16(4).u16(304);
    return t.b;
}

TEST_F(AATTablesTest, FeatureAndSettingNamesComeFromTheNameTable) {
    TempRef<XTestTables> tables;
    tables.Attach(new XTestTables);
    tables->Set("feat", Feat());
    TempRef<XNamedFont> font;
    font.Attach(new XNamedFont);
    TempRef<XTTFeatureTable> feat;
    feat.Attach(new XTTFeatureTable(font.Get(), tables.Get()));
    // Takes over the string it is given: it copies the text and deletes the string. Deleting null
    // does nothing, so an answer without a name needs no case of its own.
    const auto name = [](CStr* s) {
        const std::string text = s ? s->ToUTF8() : "(none)";
        delete s;
        return text;
    };
    EXPECT_EQ(name(feat->GetFeatureName(1, 0, nullptr)), "name 256");
    EXPECT_EQ(name(feat->GetFeatureName(3, 0, nullptr)), "name 300");
    EXPECT_EQ(name(feat->GetFeatureName(2, 0, nullptr)), "(none)");
    const struct {
        uint16_t feature, setting;
        const char* expected;
        // 1 means the setting turns the feature on, 0 off, and -1 that the feature is exclusive
        // and has neither. For feature 1, the odd code 3 is the off side of 2, so it gets the name
        // 258 and 0. For feature 3 the code 3 is looked up as it is and is not found.
        int16_t onOff;
    } cases[] = {
        {1, 2, "name 258", 1}, {1, 3, "name 258", 0}, // the off code finds its on code
        {1, 1, "name 257", 0}, {3, 1, "name 301", -1}, {3, 4, "name 304", -1},
        {3, 3, "(none)", 99},  {3, 5, "(none)", 99}, // exclusive: as given
        {2, 0, "(none)", 99},  {9, 0, "(none)", 99}, // settings outside the table
    };
    for (const auto& c : cases) {
        // 99 is none of the answers, so finding it afterwards shows that a failed request leaves
        // the variable alone.
        int16_t onOff = 99;
        EXPECT_EQ(name(feat->GetSettingName(c.feature, c.setting, 0, &onOff, nullptr)), c.expected)
            << c.feature << "/" << c.setting;
        EXPECT_EQ(onOff, c.onOff) << c.feature << "/" << c.setting;
    }
    Bytes shortTable = Feat();
    // Keeps the header and the three feature records, 48 bytes, and drops all the settings.
    shortTable.resize(12 + 3 * 12);
    Bytes version2 = Feat();
    version2[1] = 2;
    for (const Bytes& bad : {shortTable, version2, Bytes(8, 0)}) {
        tables->Set("feat", bad);
        EXPECT_EQ(ErrorStatusOf([&] { XTTFeatureTable(font.Get(), tables.Get()); }), kMalformed);
    }
}

// ---- justification ----

// A 'just' table: glyphs 1..4 map to the clusters of the given width delta entries (before and
// after grow, before and after shrink limits, grow and shrink flags).
struct TDelta {
    // The limits are 16.16 fixed-point numbers, so 0x8000 is 0.5. They scale with the advance of
    // the glyph. Growth is positive and shrinkage negative.
    int32_t beforeGrow, afterGrow, beforeShrink, afterShrink;
    // The low bits hold the priority, where 0 comes before 1. The bit 0x1000 in the grow flags
    // takes the limit away.
    uint16_t growFlags, shrinkFlags;
};

Bytes Just(const std::vector<TDelta>& deltas) {
    TBe clusters;
    std::vector<uint16_t> offsets;
    for (const TDelta& d : deltas) {
        // Taken before the cluster is written, so it is where the cluster starts. A cluster is 4 +
        // 24 + 24 = 52 bytes, which gives the offsets 0, 52, 104 and so on.
        offsets.push_back(uint16_t(clusters.size()));
        clusters.u32(2);
        // An entry of class 1 stands before the one of class 0, so a reader that took the first
        // entry without looking at its class would find zero limits.
        clusters.u32(1).zeros(20); // another class first
        clusters.u32(0).u32(uint32_t(d.beforeGrow)).u32(uint32_t(d.beforeShrink));
        clusters.u32(uint32_t(d.afterGrow)).u32(uint32_t(d.afterShrink));
        clusters.u16(d.growFlags).u16(d.shrinkFlags);
    }
    // The lookup maps each glyph to the offset of its cluster, and it starts at glyph 1, so glyph
    // 0 and glyphs after the last delta have no limits.
    const Bytes lookup = Lookup8(1, offsets);
    TBe t;
    const uint32_t horizontal = 10;
    t.u32(0x00010000).u16(0).u16(horizontal).u16(0);
    // The header of the horizontal data is three 16-bit offsets, 6 bytes, and the lookup follows
    // it. The middle offset leads to the clusters and counts from the start of the table: for four
    // deltas the lookup is 14 bytes, so it is 10 + 6 + 14 = 30.
    t.u16(0).u16(uint32_t(horizontal + 6 + lookup.size())).u16(0).bytes(lookup).bytes(clusters.b);
    return t.b;
}

TEST_F(AATTablesTest, JustificationLimitsComeFromTheGlyphsOfTheHighestPriority) {
    constexpr int32_t kHalf = 0x8000, kQuarter = 0x4000;
    TempRef<ITTTableData> table;
    table.Attach(SfntTest::MakeTable("just", Just({{kHalf, kHalf, -kQuarter, -kQuarter, 0, 0},
                                                   {kQuarter, 0, 0, 0, 0, 1},
                                                   {kHalf, kHalf, 0, 0, 1, 1},
                                                   {kHalf, kHalf, 0, 0, 0x1000, 0}})));
    TempRef<XTPXAATJustTable> just;
    just.Attach(new XTPXAATJustTable(table.Get()));
    // Glyph and advance lie side by side in one record, so the table has to walk both through the
    // strides it is given and cannot assume packed arrays.
    struct TGlyph {
        uint16_t glyph;
        uint16_t pad;
        float advance;
    };
    const auto limits = [&](const std::vector<TGlyph>& glyphs) {
        // The starting values are ones that no expected result contains, so the comparison also
        // shows that GetLimits sets all four.
        float grow = -1, shrink = -1;
        int16_t growPriority = 7, shrinkPriority = 7;
        // A limit is a share of the glyph's advance. For the glyphs 1, 2 and 3 below, glyph 1 can
        // grow by (0.5 + 0.5) * 0.5 = 0.5 and glyph 2 by 0.25 * 1.0 = 0.25, while glyph 3 has the
        // lower priority 1 and does not count. Only glyph 1 has shrink priority 0, so the shrink
        // limit is (0.25 + 0.25) * 0.5 = 0.25.
        just->GetLimits(&glyphs[0].glyph, 4, &glyphs[0].advance, 4, uint16_t(glyphs.size()), &grow,
                        &growPriority, &shrink, &shrinkPriority);
        return std::tuple{grow, growPriority, shrink, shrinkPriority};
    };
    // Two glyphs of priority 0 (0.5 em and 0.25 em of grow on 0.5 em advances) and one of
    // priority 1: the sums cover the first two.
    EXPECT_EQ(limits({{1, 0, 0.5f}, {2, 0, 1.0f}, {3, 0, 0.5f}}),
              (std::tuple{0.5f + 0.25f, int16_t(0), 0.25f, int16_t(0)}));
    // A later glyph of the winning priority with the unlimited flag: no limit.
    EXPECT_EQ(std::get<0>(limits({{1, 0, 0.5f}, {4, 0, 0.5f}, {1, 0, 0.5f}})),
              kUnlimitedJustification);
    // Deleted and unlisted glyphs take no part; none at all: no limits.
    EXPECT_EQ(limits({{0xFFFF, 0, 1.0f}, {9, 0, 1.0f}}),
              (std::tuple{0.0f, int16_t(-1), 0.0f, int16_t(-1)}));
    EXPECT_EQ(limits({}), (std::tuple{0.0f, int16_t(-1), 0.0f, int16_t(-1)}));

    const std::vector<TGlyph> run = {{1, 0, 0.5f}, {0xFFFF, 0, 0.5f}, {2, 0, 1.0f}};
    // One position more than there are glyphs: the last is where the run ends. The value -1 shows
    // which positions are not written.
    std::vector<float> positions(4, -1);
    // With factor 0 the glyphs keep their advances. The deleted glyph gets no position and its
    // advance of 0.5 is not added, so glyph 2 starts at 0.5 and the run ends at 1.5.
    just->Distribute(&run[0].glyph, 4, &run[0].advance, 4, 3, 0.0, 0, positions.data());
    EXPECT_EQ(positions, (std::vector<float>{0, -1, 0.5f, 1.5f})) << "factor 0: the advances";
    just->Distribute(&run[0].glyph, 4, &run[0].advance, 4, 3, 1.0, 0, positions.data());
    // Factor 1 uses the full growth. Glyph 1 gets 0.25 before and after it, so it stands at 0.25
    // and takes up 1.0 in all. Glyph 2 has 0.25 before it and none after, so it stands at 1.25 and
    // the run ends at 2.25.
    EXPECT_EQ(positions, (std::vector<float>{0.25f, -1, 1.0f + 0.25f, 2.25f}));
    // With no glyphs the pointers may be null. The end position is still written, and it is the
    // first and only one.
    just->Distribute(nullptr, 4, nullptr, 4, 0, 1.0, 0, positions.data());
    EXPECT_EQ(positions[0], 0.0f);
}

TEST_F(AATTablesTest, JustificationTablesThatDoNotHoldTheirPartsAreRejectedOrIgnored) {
    Bytes cut = Just({{0x8000, 0x8000, 0, 0, 0, 0}});
    // The four bytes removed are the grow and shrink flags of the last entry. The constructor
    // accepts the table, and the loss shows when the glyph is asked for.
    cut.resize(cut.size() - 4); // the class-0 entry runs past the end: the glyph has none
    TempRef<ITTTableData> table;
    table.Attach(SfntTest::MakeTable("just", cut));
    TempRef<XTPXAATJustTable> just;
    just.Attach(new XTPXAATJustTable(table.Get()));
    const uint16_t glyph = 1;
    const float advance = 1.0f;
    float grow = 0, shrink = 0;
    int16_t growPriority = 0, shrinkPriority = 0;
    just->GetLimits(&glyph, 0, &advance, 0, 1, &grow, &growPriority, &shrink, &shrinkPriority);
    // The priority was 0 before the call, so -1 is an answer that GetLimits wrote.
    EXPECT_EQ(growPriority, -1);
    Bytes version = Just({});
    // Byte 1 holds the major part of the version, so this table differs from a readable one by its
    // version alone. The other case, 9 bytes, is one short of the header.
    version[1] = 2;
    for (const Bytes& bad : {Bytes(9, 0), version}) {
        TempRef<ITTTableData> t;
        t.Attach(SfntTest::MakeTable("just", bad));
        EXPECT_EQ(ErrorStatusOf([&] { XTPXAATJustTable{t.Get()}; }), kMalformed);
    }
    EXPECT_EQ(ErrorStatusOf([&] { XTPXAATJustTable{nullptr}; }), kMissing);
    // The OpenType table offers no limits.
    TempRef<ITTTableData> jstf;
    jstf.Attach(SfntTest::MakeTable("JSTF", Bytes(12, 0)));
    TempRef<XTPXOTJustTable> ot;
    ot.Attach(new XTPXOTJustTable(jstf.Get()));
    // The variables still hold values from the calls above or their start, and all four must be
    // reset even though this table has nothing to say.
    ot->GetLimits(&glyph, 0, &advance, 0, 1, &grow, &growPriority, &shrink, &shrinkPriority);
    EXPECT_EQ(std::tuple(grow, growPriority, shrink, shrinkPriority),
              std::tuple(0.0f, int16_t(-1), 0.0f, int16_t(-1)));
    TempRef<ITTTableData> shortJstf;
    shortJstf.Attach(SfntTest::MakeTable("JSTF", Bytes(11, 0)));
    // One byte less than the 12 that were accepted above, which fixes the smallest size at 12.
    EXPECT_EQ(ErrorStatusOf([&] { XTPXOTJustTable{shortJstf.Get()}; }), kMalformed);
}

// ---- the access object ----

TEST_F(AATTablesTest, TheAccessPrefersMorxAndKeepsWhatItMadeOrFailedToMake) {
    const Bytes toX =
        Morx({MorxChain(1, {}, {MorxSubtable(kNonContextual, 0, 1, SearchLookup(6, {{kI, kX}}))})});
    TempRef<XNamedFont> font;
    font.Attach(new XNamedFont);
    TAATFont both({{"morx", toX}, {"mort", MortFi()}, {"feat", Feat()}});
    // The same font object is passed twice, because the access takes it once in each of two roles.
    TAATAccess access(font.Get(), both.tables.Get(), font.Get());
    // The method returns the base interface, but the object behind it is the one asked for by id,
    // which makes the cast valid. The id and the type of the cast must match.
    TempRef<ITPXMetamorphosis> morph(
        static_cast<ITPXMetamorphosis*>(access.AcquireMetamorphosis(IID_ITPXMetamorphosis)));
    ASSERT_TRUE(morph);
    std::vector<GlyphRecord> records = RunOf({kF, kI});
    morph->Apply(records.data(), 2, 4, 1, 0, nullptr, 0, 0);
    // The two tables would give different results: 'mort' would join the glyphs into fi and
    // 0xFFFF, 'morx' leaves the f and turns the i into x.
    EXPECT_EQ(GlyphsOf(records, 2), (std::vector<uint16_t>{kF, kX})) << "from 'morx'";
    TempRef<IVLUnknown> again(access.AcquireMetamorphosis(IID_ITPXMetamorphosis));
    // The same object comes back, so the table is parsed once for the life of the access.
    EXPECT_EQ(again.Get(), morph.Get());
    EXPECT_EQ(access.AcquireLigatureCaret(IID_ITPXLigatureCaret), nullptr);
    TempRef<IVLUnknown> feat1(access.AcquireFeatureTable(IID_ITPXFeatureTable));
    TempRef<IVLUnknown> feat2(access.AcquireFeatureTable(IID_ITPXFeatureTable));
    ASSERT_TRUE(feat1 && feat2);
    EXPECT_NE(feat1.Get(), feat2.Get()) << "made anew on every request";
    EXPECT_EQ(access.AcquireJustification(IID_ITPXJustification), nullptr);

    // A malformed 'morx' gives no metamorphosis, now and later; so does a bad 'just'.
    TAATFont bad({{"morx", Morx({}, 0x00030000)}, {"just", Bytes(9, 0)}, {"feat", Bytes(3, 0)}});
    TAATAccess broken(font.Get(), bad.tables.Get(), font.Get());
    // The error does not reach the caller here; it turns into null. The second call checks that a
    // failure is remembered and gives the same answer.
    EXPECT_EQ(broken.AcquireMetamorphosis(IID_ITPXMetamorphosis), nullptr);
    EXPECT_EQ(broken.AcquireMetamorphosis(IID_ITPXMetamorphosis), nullptr);
    EXPECT_EQ(broken.AcquireJustification(IID_ITPXJustification), nullptr);
    EXPECT_EQ(broken.AcquireFeatureTable(IID_ITPXFeatureTable), nullptr);
    TAATFont justOnly({{"just", Just({{0x8000, 0, 0, 0, 0, 0}})}});
    TAATAccess justified(font.Get(), justOnly.tables.Get(), font.Get());
    // The font has a 'just' table and nothing to substitute glyphs with. The lack of one must not
    // keep the other from being offered.
    EXPECT_EQ(justified.AcquireMetamorphosis(IID_ITPXMetamorphosis), nullptr);
    TempRef<IVLUnknown> j(justified.AcquireJustification(IID_ITPXJustification));
    EXPECT_TRUE(j);
}

TEST_F(AATTablesTest, OpenTypeFontsWithJSTFGetJustificationWithoutLimits) {
    TempRef<SfntTest::XTestHandler> handler;
    handler.Attach(new SfntTest::XTestHandler(100, 1000));
    TAATFont jstf({{"JSTF", Bytes(12, 0)}, {"GDEF", Bytes(12, 0)}});
    TOTLayoutAccess access(handler.Get(), jstf.tables.Get(), handler.Get());
    TempRef<ITPXJustification> justification(
        static_cast<ITPXJustification*>(access.AcquireJustification(IID_ITPXJustification)));
    ASSERT_TRUE(justification);
    TAATFont none({{"GDEF", Bytes(12, 0)}});
    TOTLayoutAccess without(handler.Get(), none.tables.Get(), handler.Get());
    EXPECT_EQ(without.AcquireJustification(IID_ITPXJustification), nullptr);
    // A short table's error reaches the caller, once.
    TAATFont bad({{"JSTF", Bytes(11, 0)}});
    TOTLayoutAccess broken(handler.Get(), bad.tables.Get(), handler.Get());
    // Unlike the Apple access, this one lets the error through on the first request. The next
    // request answers null, so the failed attempt has been noted and the table is not read again.
    EXPECT_EQ(ErrorStatusOf([&] { broken.AcquireJustification(IID_ITPXJustification); }),
              kMalformed);
    EXPECT_EQ(broken.AcquireJustification(IID_ITPXJustification), nullptr);
}

// ---- a font file with a 'morx' table ----

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The font file with its OpenType layout tables left out and `extra` added, as a new sfnt.
Bytes WithTables(const Bytes& font, const std::vector<std::pair<std::string, Bytes>>& extra) {
    // Reads big-endian numbers from the file without checking bounds, so the font passed in must
    // be whole. The 32-bit reader is built on this one.
    const auto u16 = [&](size_t at) { return uint32_t(font[at] << 8 | font[at + 1]); };
    const auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    std::vector<std::pair<std::string, Bytes>> tables;
    for (uint32_t k = 0, n = u16(4); k < n; ++k) {
        // The table directory starts after the 12-byte header and has 16 bytes per table: tag,
        // checksum, offset at 8 and length at 12.
        const size_t record = 12 + 16 * size_t(k);
        const std::string tag(font.begin() + std::ptrdiff_t(record),
                              font.begin() + std::ptrdiff_t(record + 4));
        // With these tables gone the font has no OpenType layout left, so the handler has to offer
        // what the added Apple table gives.
        if (tag == "GSUB" || tag == "GPOS" || tag == "GDEF") continue;
        const uint32_t at = u32(record + 8), length = u32(record + 12);
        tables.emplace_back(tag, Bytes(font.begin() + at, font.begin() + at + length));
    }
    tables.insert(tables.end(), extra.begin(), extra.end());
    // An sfnt directory is sorted by tag, and readers may search it on that assumption. The added
    // tables were appended at the end, so they need to be moved to their places.
    std::sort(tables.begin(), tables.end());
    TBe out;
    out.u32(0x00010000).u16(uint32_t(tables.size())).u16(0).u16(0).u16(0);
    // The data starts right after the directory. 12 + 16 * n is a multiple of four, so the first
    // table is aligned without padding.
    uint32_t at = uint32_t(12 + 16 * tables.size());
    for (const auto& [tag, bytes] : tables) {
        // The directory gives the real length, while the next offset moves by the padded one.
        // Checksums are left at zero, so a file made here suits just a reader that does not verify
        // them.
        out.text(tag).u32(0).u32(at).u32(uint32_t(bytes.size()));
        at += uint32_t(Padded(bytes).size());
    }
    // Must go through the tables in the same order as the loop above and pad them the same way, or
    // the offsets in the directory would be off.
    for (const auto& [tag, bytes] : tables)
        out.bytes(Padded(bytes));
    return out.b;
}

TEST_F(AATTablesTest, TheFontHandlerOfAFontWithMorxOffersItsLigaturesAndSubstitutions) {
    const Bytes original = FontTest::ReadFile(kDejaVuSans);
    if (original.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
    HostFonts::TFontStatus status{};
    // The original file is opened just to translate characters into its glyph ids. The tables are
    // copied unchanged, so the ids are the same in the new font.
    auto plainFile = HostFonts::TFontFile::Open(kDejaVuSans, 0, &status);
    ASSERT_TRUE(plainFile);
    auto plain = HostFonts::TFontFace::Open(plainFile, &status);
    ASSERT_TRUE(plain);
    const auto glyph = [&](char32_t c) { return uint16_t(plain->GlyphForCharacter(c)); };
    const uint16_t f = glyph(U'f'), i = glyph(U'i'), fi = glyph(U'\uFB01');
    const uint16_t star = glyph(U'*'), blackStar = glyph(U'\u2605');
    // Glyph 0 stands for a character the font does not have. The tables below would be meaningless
    // with it, so the test stops here.
    ASSERT_TRUE(f && i && fi && star && blackStar);
    // The ligature of the small font over DejaVu's glyph ids, and '*' to a black star.
    TBe entries;
    // The same three entries as in FiLigature: back to the start, push the f, push the i and act.
    // kFiStates refers to them by index, so their order has to be the same.
    entries.u16(1).u16(0).u16(0).u16(2).u16(0x8000).u16(0).u16(1).u16(0xA000).u16(0);
    TBe actions;
    actions.u32(Offset(-f)).u32(0x80000000 | Offset(-f));
    TBe components;
    // The component index is the glyph minus f, so the list must reach as far as i. If i lies
    // three glyphs after f, there are four components and i reads the last. All are zero, so the
    // sum leads to ligature 0.
    components.zeros(2 * size_t(std::max(f, i) - f + 1));
    TBe ligatures;
    ligatures.u16(fi);
    // The lookup spans the range from f to i in one array. The glyphs between them get class 1,
    // the class of glyphs outside the table, so they break a ligature like any other letter.
    std::vector<uint16_t> classes(size_t(std::max(f, i) - std::min(f, i) + 1), 1);
    classes[size_t(f - std::min(f, i))] = 4;
    classes[size_t(i - std::min(f, i))] = 5;
    const Bytes morx = Morx({MorxChain(
        1, {},
        {MorxSubtable(kLigature, 0, 1,
                      ExtendedStateTable(6, Lookup8(std::min(f, i), classes), kFiStates, entries.b,
                                         {actions.b, components.b, ligatures.b})),
         MorxSubtable(kNonContextual, 0, 1, SearchLookup(6, {{star, blackStar}}))})});
    // The new font is written to a folder of its own, so that the clean-up at the end can remove
    // the folder as a whole.
    const std::string folder = ::testing::TempDir() + "aat_tables_test";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/DejaVuSansMorx.ttf";
    ASSERT_TRUE(FontTest::WriteFile(path, WithTables(original, {{"morx", morx}})));
    {
        // The block ends the lives of the file, the table access, the handler and the interfaces
        // before the folder is removed. On Windows a file that is still open could not be deleted.
        auto file = HostFonts::TFontFile::Open(path, 0, &status);
        ASSERT_TRUE(file);
        TempRef<XWinTTTableAccess> tables;
        tables.Attach(new XWinTTTableAccess(file));
        TempRef<XTTFontHandler> handler;
        handler.Attach(new XTTFontHandler(tables.Get()));
        // From here on the test takes the path a program would: the table access over the file,
        // the handler over the access, and the typography interface asked of the handler by its
        // id.
        TempRef<IAdvancedTypography> access(
            static_cast<IAdvancedTypography*>(handler->AcquireInterface(IID_IAdvancedTypography)));
        ASSERT_TRUE(access);
        TempRef<ITPXMetamorphosis> morph(
            static_cast<ITPXMetamorphosis*>(access->AcquireMetamorphosis(IID_ITPXMetamorphosis)));
        ASSERT_TRUE(morph);
        uint32_t flags = 0;
        int32_t chain = 0;
        ASSERT_TRUE(morph->CheckFeatures(nullptr, 0, &flags, &chain));
        std::vector<GlyphRecord> records = RunOf({f, i, star});
        EXPECT_EQ(morph->Apply(records.data(), 3, 6, flags, chain, nullptr, 0, 0), 3);
        // Both subtables have worked on the same run: the ligature took f and i and left 0xFFFF,
        // and the lookup then changed the star, whose place in the run had not moved.
        EXPECT_EQ(GlyphsOf(records, 3), (std::vector<uint16_t>{fi, 0xFFFF, blackStar}));
    }
    std::filesystem::remove_all(folder);
}

} // namespace aat_tables_test
