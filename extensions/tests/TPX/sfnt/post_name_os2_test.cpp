// Glyph names of 'post' by version, the strings chosen from 'name' and the fields of 'OS/2' by
// version, over tables made here; the standard names come from the module's resources.
#include "core/services/atom_tables.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/sfnt/cmap.h"
#include "extensions/TPX/sfnt/name_table.h"
#include "extensions/TPX/sfnt/os2_table.h"
#include "extensions/TPX/sfnt/post_table.h"
#include "extensions/tests/TPX/sfnt/sfnt_fixture.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

using namespace TPX;
using namespace SfntTest;

namespace {

// The 32 bytes that every version of 'post' begins with. The angle 0xFFF48000 is 16.16 fixed point
// for -11.5 degrees; the last field is the one GetMaxMemType1 returns.
std::vector<uint8_t> PostHeader(uint32_t version) {
    return TBe()
        .u32(version)
        .u32(0xFFF48000)
        .s16(-200)
        .s16(90)
        .u32(1)
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(0x1234)
        .b;
}

// A version 2 'post' table of the index entries and Pascal strings.
std::vector<uint8_t> Post2(const std::vector<uint16_t>& indexes,
                           const std::vector<std::string>& strings) {
    // Index values below 258 refer to the standard list; 258 and up refer to the strings, so 258
    // is strings[0] and 259 is strings[1].
    TBe t;
    t.bytes(PostHeader(kPostVersion2)).u16(uint32_t(indexes.size()));
    for (uint16_t i : indexes)
        t.u16(i);
    for (const std::string& s : strings)
        t.u8(uint32_t(s.size())).text(s);
    return t.b;
}

// Gives each test a registry with the name list and the standard names loaded from the TPX domain,
// and an empty set of tables. Post adds the 'post' table and builds the reader on it.
class SfntPostTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        domains = std::make_unique<TTestDomainList>(TestBuildPath("program/Resources"));
        domain = domains->Add("TPX");
        // Held as a plain pointer, so TearDown has to release it by hand.
        atoms = new Sorvex::XNameAtoms;
        registry = std::make_unique<TGlyphNameRegistry>(atoms);
        // The name list and then the standard names come from the domain's resources, so the
        // domain has to be added first.
        registry->LoadNameList(domain);
        StandardMacGlyphNames(registry.get(), domain);
        tables.Attach(new XTestTables);
    }
    void TearDown() override {
        tables.Clear();
        // The order is the reverse of SetUp. The standard list is loaded for this registry and is
        // dropped before it, and the registry goes before the atoms it was built on.
        ForgetStandardMacGlyphNames();
        registry.reset();
        atoms->Release();
        domains.reset();
        KernelTest::TearDown();
    }
    TempRef<XTTPost> Post(const std::vector<uint8_t>& table, uint16_t glyphs,
                          IFontHandler* handler = nullptr) {
        tables->Set("post", table);
        return TempRef<XTTPost>(new XTTPost(handler, tables.Get(), glyphs, registry.get()));
    }
    // Turns an atom back into text, so that tests can compare names without knowing atom numbers.
    std::string Name(uint32_t atom) {
        std::string out;
        atoms->GetName(&out, atom);
        return out;
    }

    std::unique_ptr<TTestDomainList> domains;
    CDomain* domain = nullptr;
    Sorvex::XNameAtoms* atoms = nullptr;
    std::unique_ptr<TGlyphNameRegistry> registry;
    TempRef<XTestTables> tables;
};

TEST_F(SfntPostTest, StandardListHoldsTheMacintoshOrder) {
    const std::vector<uint32_t>& standard = StandardMacGlyphNames(registry.get(), domain);
    // An assertion and not an expectation, because the lines below index up to 257 and must not
    // run on a shorter list.
    ASSERT_EQ(standard.size(), kMacGlyphOrderSize);
    EXPECT_EQ(Name(standard[0]), ".notdef");
    EXPECT_EQ(Name(standard[1]), ".null");
    EXPECT_EQ(Name(standard[3]), "space");
    EXPECT_EQ(Name(standard[36]), "A");
    EXPECT_EQ(Name(standard[257]), "dcroat");
}

// A registry made where one that went was made (as the heap gives the same block again) takes
// nothing of the standard list loaded for the one that went: its names are its own atoms.
TEST_F(SfntPostTest, AStandardListGoesWithItsRegistry) {
    // Building both registries in this one block gives them the same address for certain, without
    // relying on the heap. A list remembered by address alone would then be mistaken for the
    // second one's.
    alignas(TGlyphNameRegistry) unsigned char place[sizeof(TGlyphNameRegistry)];
    auto* first = new (place) TGlyphNameRegistry(atoms);
    first->LoadNameList(domain);
    StandardMacGlyphNames(first, domain);
    // Placement new needs the destructor called by hand, and it must run before the block is used
    // again.
    first->~TGlyphNameRegistry();
    auto* other = new Sorvex::XNameAtoms;
    // Three extra names move the numbering in the second atom table, so an atom kept from the
    // first would not turn into the right name by chance.
    for (const char* shift : {"one", "two", "three"}) // its atoms differ from the first's
        other->Atomize(shift);
    auto* second = new (place) TGlyphNameRegistry(other);
    second->LoadNameList(domain);
    std::string name;
    // The status is checked together with the name, so an atom unknown to the second table shows
    // up as a failed expectation here. Entry 3 of the standard list is "space".
    EXPECT_EQ(
        ErrorStatusOf([&] { other->GetName(&name, StandardMacGlyphNames(second, domain)[3]); }), 0);
    EXPECT_EQ(name, "space");
    // The registry is destroyed before its atoms are released, as in TearDown.
    second->~TGlyphNameRegistry();
    other->Release();
}

TEST_F(SfntPostTest, Format1NamesByTheStandardList) {
    auto post = Post(PostHeader(kPostVersion1), 258);
    EXPECT_EQ(Name(post->GetGlyphName(3)), "space");
    // Glyph numbers are used directly as list positions: 'A' is 36, and 'a' lies 32 further on at
    // 68.
    EXPECT_EQ(Name(post->GetGlyphName(68)), "a");
    // The table was opened for 258 glyphs, so 257 is the last valid one and 258 fails instead of
    // getting a generic name.
    EXPECT_EQ(ErrorStatusOf([&] { post->GetGlyphName(258); }), static_cast<int32_t>(0x800CE018));
    EXPECT_EQ(post->GetVersion(), int32_t(kPostVersion1));
    // The angle is returned as the raw 16.16 value, not converted to degrees.
    EXPECT_EQ(post->GetItalicAngle(), int32_t(0xFFF48000));
    EXPECT_EQ(post->GetUnderlinePosition(), -200);
    EXPECT_EQ(post->GetUnderlineThickness(), 90);
    EXPECT_TRUE(post->IsFixedPitch());
    EXPECT_EQ(post->GetMaxMemType1(), 0x1234u);
    TempRef<IGlyphNames> names(static_cast<IGlyphNames*>(post->AcquireInterface(IID_IGlyphNames)));
    EXPECT_TRUE(names);
    EXPECT_TRUE(HasPostGlyphNames(tables.Get()));
}

TEST_F(SfntPostTest, Format2NamesByIndexAndOwnStrings) {
    // Glyph 5 points at .notdef: the generic name; glyph 6 past the strings likewise.
    auto post = Post(Post2({0, 1, 3, 258, 259, 0, 300, 68, 40000}, {"7seg", "euro.alt"}), 10);
    const struct {
        uint16_t glyph;
        const char* name;
    } cases[] = {{0, ".notdef"}, {1, ".null"},  {2, "space"}, {3, "_7seg"},  {4, "euro.alt"},
                 {5, "glyph5"},  {6, "glyph6"}, {7, "a"},     {8, "glyph8"}, {9, "glyph9"}};
    for (const auto& c : cases)
        EXPECT_EQ(Name(post->GetGlyphName(c.glyph)), c.name) << c.glyph;
}

// A leading digit or dot gets an underscore before it, except in .notdef and .null. A space
// becomes an underscore, and other unsuitable bytes become two upper-case hex digits, so '-' turns
// into 2D. Names over 31 characters keep their first 26 and end in the glyph number as five
// digits, which keeps long names with a common beginning apart.
TEST_F(SfntPostTest, Format2NamesAreMadeSafeForPostScript) {
    const struct {
        std::string name;
        uint16_t glyph;
        const char* safe;
    } cases[] = {
        {"7seg", 1, "_7seg"},
        {".alt", 1, "_.alt"},
        {"a b", 1, "a_b"},
        {"a-b", 1, "a2Db"},
        {".notdef", 1, ".notdef"},
        {".null", 1, ".null"},
        {"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN", 12, "abcdefghijklmnopqrstuvwxyz00012"},
        {"abcdefghijklmnopqrstuvwxyz01234", 3, "abcdefghijklmnopqrstuvwxyz01234"},
        {"abcdefghijklmnopqrstuvwxyz012345", 3, "abcdefghijklmnopqrstuvwxyz00003"},
        {"\xE9t\xE9", 1, "E9tE9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanGlyphName(c.name, c.glyph), c.safe) << c.name;
    // The same cleaning is applied to names that come out of a table, not just in a direct call.
    auto post = Post(Post2({0, 258, 259}, {"7seg", "a-b"}), 3);
    EXPECT_EQ(Name(post->GetGlyphName(1)), "_7seg");
    EXPECT_EQ(Name(post->GetGlyphName(2)), "a2Db");
}

TEST_F(SfntPostTest, Format2StringsPastTheTableGiveTheGenericName) {
    std::vector<uint8_t> table = Post2({0, 258, 259}, {"first", "second"});
    // This cuts "second" to four of the six bytes its length byte promises. The string before it
    // is whole and keeps its name.
    table.resize(table.size() - 2);
    auto post = Post(table, 3);
    EXPECT_EQ(Name(post->GetGlyphName(1)), "first");
    EXPECT_EQ(Name(post->GetGlyphName(2)), "glyph2");
    // A table that ends inside its index entries fails.
    std::vector<uint8_t> shortIndex = Post2({0, 1, 2, 3}, {});
    // 38 bytes are the 32-byte header, the count and two of the four index entries. Unlike a cut
    // string, this fails when the table is opened.
    shortIndex.resize(38);
    EXPECT_EQ(ErrorStatusOf([&] { Post(shortIndex, 4); }), kStatusFontTableMalformed);
}

TEST_F(SfntPostTest, Format25OffsetsIntoTheStandardList) {
    TBe t;
    // Each signed byte is added to its own glyph number to give the position in the standard list.
    // Glyph 2 with 1 gives 3, "space".
    t.bytes(PostHeader(kPostVersion25)).u16(4).u8(0).u8(0).u8(1).u8(uint8_t(-3));
    auto post = Post(t.b, 6);
    EXPECT_EQ(Name(post->GetGlyphName(0)), ".notdef");
    EXPECT_EQ(Name(post->GetGlyphName(2)), "space");
    // Glyph 3 - 3 = 0: .notdef is glyph 0's only.
    EXPECT_EQ(Name(post->GetGlyphName(3)), "glyph3");
    // Only four offsets are stored, so glyph 5 has none and falls back to the generic name.
    EXPECT_EQ(Name(post->GetGlyphName(5)), "glyph5");
    // With two bytes gone, the table still claims four offsets but holds two, and opening it
    // fails.
    t.b.pop_back();
    t.b.pop_back();
    EXPECT_EQ(ErrorStatusOf([&] { Post(t.b, 6); }), kStatusFontTableMalformed);
}

TEST_F(SfntPostTest, Version3NamesByTheRegistry) {
    // 'A' to glyph 1, space and no-break space to glyph 2.
    const std::vector<uint8_t> cmap = CMapTable({{3, 1,
                                                  Format4({{0x20, 0x20, int16_t(2 - 0x20), 0},
                                                           {0x41, 0x41, int16_t(1 - 0x41), 0},
                                                           {0xA0, 0xA0, int16_t(2 - 0xA0), 0},
                                                           {0xFFFF, 0xFFFF, 1, 0}})}});
    TempRef<ITTTableData> table(MakeTable("cmap", cmap));
    // The first encoding record follows the 4-byte 'cmap' header, hence the offset. The segment
    // deltas are glyph minus character, so 0x20 plus 2 - 0x20 gives glyph 2.
    TempRef<IUnicodeMapping> mapping(static_cast<IUnicodeMapping*>(
        MakeCMap(cmap.data() + 4, 10, table.Get(), nullptr, IID_IUnicodeMapping)));
    TempRef<XTestHandler> handler(new XTestHandler(10, 1000));
    handler->SetMapping(mapping.Get());
    auto post = Post(PostHeader(kPostVersion3), 4, handler.Get());
    EXPECT_EQ(post->GetGlyphName(0), registry->Intern(".notdef"));
    EXPECT_EQ(post->GetGlyphName(1), registry->GlyphNameForUnicode(0x41));
    // Two characters lead to glyph 2, and the name comes from the lower one, 0x20, and not from
    // 0xA0.
    EXPECT_EQ(post->GetGlyphName(2), registry->GlyphNameForUnicode(0x20));
    // No character maps to glyph 3, so there is nothing to look up and the generic name is used.
    EXPECT_EQ(Name(post->GetGlyphName(3)), "glyph3");
    // Version 3 stores no names, so this is false although the reader still supplies some.
    EXPECT_FALSE(HasPostGlyphNames(tables.Get()));
    // Without a Unicode mapping there is nothing to name by.
    TempRef<XTestHandler> bare(new XTestHandler(10, 1000));
    EXPECT_EQ(ErrorStatusOf([&] { Post(PostHeader(kPostVersion3), 4, bare.Get()); }),
              static_cast<int32_t>(0x80041018));
}

TEST_F(SfntPostTest, GlyphByNameGivesTheHighestGlyphOfAName) {
    auto post = Post(Post2({0, 68, 258, 68, 3}, {"x"}), 5);
    // Glyphs 1 and 3 both have index 68, "a", and the higher number is returned.
    EXPECT_EQ(post->GetGlyphByName(registry->Intern("a")), 3);
    EXPECT_EQ(post->GetGlyphByName(registry->Intern("x")), 2);
    // An unknown name gives 0, which is also the number of .notdef, so the result alone does not
    // tell the two apart.
    EXPECT_EQ(post->GetGlyphByName(registry->Intern("nothing")), 0);
    tables->Set("cmap", {});
    TempRef<XTestTables> none(new XTestTables);
    // A font with no 'post' table fails with a different status from a damaged one.
    EXPECT_EQ(ErrorStatusOf([&] { XTTPost p(nullptr, none.Get(), 1, registry.get()); }),
              static_cast<int32_t>(0x80041018));
}

// ---- name ----

struct TNameRecord {
    // One name record before encoding. NameTable works out the length and offset of its text.
    uint16_t platform;
    uint16_t encoding;
    uint16_t language;
    uint16_t nameID;
    std::u16string text; // 16-bit for Unicode records, bytes for the others
};

std::vector<uint8_t> NameTable(const std::vector<TNameRecord>& records) {
    TBe strings;
    TBe t;
    // The third word is where the strings begin: 6 bytes of header plus 12 for each record, 30 for
    // two records.
    t.u16(0).u16(uint32_t(records.size())).u16(uint32_t(6 + 12 * records.size()));
    for (const TNameRecord& r : records) {
        // Platforms 0 and 3 store two bytes a character and the others one. The record's length is
        // in bytes, so "Cut" takes 6 on platform 3.
        const bool wide = r.platform == 3 || r.platform == 0;
        const size_t offset = strings.size();
        for (char16_t c : r.text)
            wide ? strings.u16(c) : strings.u8(c);
        t.u16(r.platform).u16(r.encoding).u16(r.language).u16(r.nameID);
        // The offset counts from the start of the string area, not from the start of the table.
        t.u16(uint32_t(strings.size() - offset)).u16(uint32_t(offset));
    }
    return t.bytes(strings.b).b;
}

class SfntNameTest : public KernelTest {
protected:
    std::u16string Name(const std::vector<uint8_t>& table, uint16_t id, int32_t language = -1) {
        TempRef<XTestTables> tables(new XTestTables);
        tables->Set("name", table);
        TempRef<XTTNameTable> names(new XTTNameTable(tables.Get()));
        CStr out;
        CStr* got = language < 0 ? names->GetName(id, &out)
                                 : names->GetNameForLanguage(id, uint16_t(language), &out);
        if (!got) return u"<none>";
        EXPECT_EQ(got, &out);
        return out.ToUTF16();
    }
};

TEST_F(SfntNameTest, RecordsAreChosenByLanguageAndPlatform) {
    const auto macFirst = NameTable({{1, 0, 0, 4, u"Mac Name"}, {3, 1, 0x409, 4, u"Win Name"}});
    // With both kinds present, the Macintosh record of language 0 wins over the Windows one in
    // English, whichever comes first; the last case here has them the other way round.
    EXPECT_EQ(Name(macFirst, 4), u"Mac Name");
    const auto english = NameTable({{3, 1, 0x409, 4, u"English"}, {3, 1, 0x407, 4, u"Deutsch"}});
    EXPECT_EQ(Name(english, 4), u"English");
    // 2 is the Macintosh code for German and 0x407 the Windows one, so a request by the former
    // still finds the Windows record.
    EXPECT_EQ(Name(english, 4, 2), u"Deutsch");
    EXPECT_EQ(Name(english, 4, 0x409), u"English");
    EXPECT_EQ(Name(english, 5), u"<none>");
    // A Unicode record of language 0 is taken at once; a later language-0 record starts anew.
    const auto languageZero =
        NameTable({{1, 0, 0, 1, u"Mac"}, {3, 1, 0, 1, u"Windows"}, {1, 0, 0, 1, u"Later"}});
    EXPECT_EQ(Name(languageZero, 1), u"Windows");
    const auto windowsLater = NameTable({{3, 1, 0x409, 2, u"Bold"}, {1, 0, 0, 2, u"Mac Bold"}});
    EXPECT_EQ(Name(windowsLater, 2), u"Mac Bold");
}

TEST_F(SfntNameTest, PostScriptNamesAreMadeSafe) {
    // Here a space becomes '-', and other unsuitable characters become lower-case hex: '(' is 28
    // and ')' is 29. CleanGlyphName differs on both points.
    EXPECT_EQ(MakePostScriptName(u"My Font(Bold)"), u"My-Font28Bold29");
    EXPECT_EQ(MakePostScriptName(u"a/b%c{d}\u00E9"), u"a2fb25c7bd7de9");
    const auto table =
        NameTable({{3, 1, 0x409, 6, u"My Font(Bold)"}, {3, 1, 0x409, 4, u"My Font(Bold)"}});
    // Name 6 is the PostScript name and is converted on reading; name 4 with the same text comes
    // back unchanged.
    EXPECT_EQ(Name(table, 6), u"My-Font28Bold29");
    EXPECT_EQ(Name(table, 4), u"My Font(Bold)");
}

TEST_F(SfntNameTest, StringsPastTheTableDoNotQualify) {
    std::vector<uint8_t> table = NameTable({{3, 1, 0x409, 1, u"Good"}, {3, 1, 0x409, 4, u"Cut"}});
    // Only the last character of "Cut" is lost, but the record then reaches past the table and is
    // passed over whole, not returned shortened.
    table.resize(table.size() - 2);
    EXPECT_EQ(Name(table, 1), u"Good");
    EXPECT_EQ(Name(table, 4), u"<none>");
    CStr kept(u"old");
    TempRef<XTestTables> tables(new XTestTables);
    tables->Set("name", table);
    TempRef<XTTNameTable> names(new XTTNameTable(tables.Get()));
    EXPECT_EQ(names->GetName(4, &kept), nullptr);
    // A failed lookup empties the caller's string, so the old text does not survive.
    EXPECT_TRUE(kept.IsEmpty());
    // A table too short for its records fails; one without 'name' is missing.
    const std::vector<uint8_t> claimed = TBe().u16(0).u16(3).u16(42).zeros(30).b;
    tables->Set("name", claimed);
    EXPECT_EQ(ErrorStatusOf([&] { XTTNameTable n(tables.Get()); }), kStatusFontTableMalformed);
    TempRef<XTestTables> none(new XTestTables);
    EXPECT_EQ(ErrorStatusOf([&] { XTTNameTable n(none.Get()); }), static_cast<int32_t>(0x80041018));
}

// ---- OS/2 ----

std::vector<uint8_t> OS2(uint16_t version, size_t length) {
    TBe t;
    // Fields are written in table order, and the resize at the end cuts the full 96 bytes to the
    // wanted length. The fields of version 0 end at 78, the code page ranges at 86 and those added
    // in version 2 at 96.
    t.u16(version).s16(1038).u16(400).u16(5).u16(8);
    // Eleven consecutive values, 100 to 110, let a test tell from the number which field was read:
    // 106 and 107 are the superscript offsets and 110 the family class.
    for (int i = 0; i < 11; ++i)
        t.s16(100 + i);
    for (int i = 0; i < 10; ++i)
        t.u8(i + 1);
    t.u32(0xE00002FF).u32(0x5000203B).u32(0x00000020).u32(0);
    t.text("PfEd").u16(0x40).u16(0x20).u16(0xFFFC).s16(1556).s16(-492).s16(410).u16(1901).u16(483);
    t.u32(0x6000019F).u32(0xDFD70000).s16(1062).s16(1409).u16(0).u16(32).s16(2);
    t.b.resize(length);
    return t.b;
}

TEST(SfntOS2Test, FieldsAreReadByVersion) {
    TempRef<ITTTableData> table(MakeTable("OS/2", OS2(3, 96)));
    TempRef<XTTOS2Table> os2(new XTTOS2Table(table.Get()));
    EXPECT_EQ(os2->GetVersion(), 3);
    EXPECT_EQ(os2->GetAvgCharWidth(), 1038);
    EXPECT_EQ(os2->GetWeightClass(), 400);
    EXPECT_EQ(os2->GetFsType(), 8);
    int16_t x = 0, y = 0;
    os2->GetSuperscriptOffset(&x, &y);
    EXPECT_EQ(x, 106);
    EXPECT_EQ(y, 107);
    EXPECT_EQ(os2->GetFamilyClass(), 110);
    uint8_t panose[10];
    os2->GetPanose(panose);
    EXPECT_EQ(panose[9], 10);
    uint32_t ranges[4];
    os2->GetUnicodeRange(ranges);
    EXPECT_EQ(ranges[1], 0x5000203Bu);
    // The four letters "PfEd" read as one big-endian number: 50, 66, 45, 64 in hex.
    EXPECT_EQ(os2->GetVendorID(), 0x50664564u);
    EXPECT_EQ(os2->GetLastCharIndex(), 0xFFFC);
    EXPECT_EQ(os2->GetTypoDescender(), -492);
    EXPECT_EQ(os2->GetWinDescent(), 483);
    uint32_t pages[2] = {};
    EXPECT_TRUE(os2->GetCodePageRange(pages));
    EXPECT_EQ(pages[1], 0xDFD70000u);
    EXPECT_EQ(os2->GetCapHeight(), 1409);
    EXPECT_EQ(os2->GetBreakChar(), 32);
    EXPECT_EQ(os2->GetMaxContext(), 2);
}

// A table under 78 bytes fails. Versions 1 and 2 that are too short for their own fields are read
// as version 0, as with 80 and 85 bytes, while version 3 with 90 bytes fails.
TEST(SfntOS2Test, ShortTablesFailOrReadAsAnEarlierVersion) {
    const struct {
        uint16_t version;
        size_t length;
        int32_t code;
        uint16_t effective;
    } cases[] = {
        {3, 90, kStatusFontTableMalformed, 0},
        {0, 77, kStatusFontTableMalformed, 0},
        {1, 80, 0, 0},
        {0, 78, 0, 0},
        {1, 86, 0, 1},
        {2, 85, 0, 0},
        {2, 96, 0, 2},
    };
    for (const auto& c : cases) {
        TempRef<ITTTableData> table(MakeTable("OS/2", OS2(c.version, c.length)));
        // The starting values differ from the results expected of a table that opens, so a value
        // that was never assigned is noticed.
        uint16_t effective = 0xFFFF;
        bool pages = true;
        uint16_t breakChar = 0;
        int16_t maxContext = 0;
        const int32_t status = ErrorStatusOf([&] {
            TempRef<XTTOS2Table> os2(new XTTOS2Table(table.Get()));
            effective = os2->GetVersion();
            uint32_t range[2];
            pages = os2->GetCodePageRange(range);
            breakChar = os2->GetBreakChar();
            maxContext = os2->GetMaxContext();
        });
        EXPECT_EQ(status, c.code) << c.version << " " << c.length;
        // When opening fails the lambda stops before it assigns anything, so there are no fields
        // to compare.
        if (c.code != 0) continue;
        EXPECT_EQ(effective, c.effective) << c.version << " " << c.length;
        // The code page ranges came with version 1, and the call returns false below it.
        EXPECT_EQ(pages, c.effective >= 1);
        if (c.effective < 2) {
            // Below version 2 these are defaults. The builder writes 2 for the maximum context, so
            // -1 shows that the bytes were not read.
            EXPECT_EQ(breakChar, 32);
            EXPECT_EQ(maxContext, -1);
        }
    }
}

} // namespace
