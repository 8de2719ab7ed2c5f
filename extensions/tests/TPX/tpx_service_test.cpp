// The typography service and the process-wide glyph-name registry over the module's resources
// and glyph lists as the build made them: charset tables and sets, the glyph names of Unicode
// values, style names, the TrueType handler's tables, the factories of the module's classes,
// its start-up action and its end.
#include "core/kernel/resource_spec.h"
#include "core/kernel/temp_ref.h"
#include "core/services/atom_tables.h"
#include "core/services/atoms.h"
#include "core/services/class_factory.h"
#include "core/services/service_registry.h"
#include "core/streams/file_stream.h"
#include "core/strings/str.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/stream_test_medium.h"
#include "print/ppd/ppd_parser.h"
#include "core/tests/test_domain_list.h"
#include "extensions/TPX/font_ordering.h"
#include "extensions/TPX/glyph_names.h"
#include "extensions/TPX/module_services.h"
#include "extensions/TPX/name_atoms_startup.h"
#include "extensions/TPX/ps_font_manager.h"
#include "extensions/TPX/replacement_characters.h"
#include "extensions/TPX/sfnt/font_encoding_mapper.h"
#include "extensions/TPX/sfnt/inverse_mapping.h"
#include "extensions/TPX/sfnt/tt_font_handler.h"
#include "extensions/TPX/tpx_service.h"
#include "extensions/TPX/tt_table_access.h"
#include "extensions/TPX/type1_unicode_mapping.h"
#include "extensions/TPX/win_type_face.h"
#include "extensions/tests/TPX/ghostscript_encodings.h"
#include "extensions/tests/TPX/sfnt/sfnt_fixture.h"
#include "extensions/tests/module_load_fixture.h"
#include "desktop/icons/icon_service.h"
#include "graphics/typography/font_interfaces.h"
#include "host/kernel/os_error_code.h"
#include "host/tests/font_test_support.h"
#include "runtime/application/application.h"
#include "runtime/extensions/domain.h"
#include "text/tests/no_unicode_service.h"
#include "testing/test_paths.h"
#include "transfer/files/file_spec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace TPX;

namespace {

// Compares by text because atom numbers depend on the order in which names were interned. A table
// entry without a glyph is expected to read back as an empty name, as code 0x81 of charset 24 does
// further down.
std::string NameOf(TGlyphNameRegistry* registry, uint32_t atom) {
    std::string name;
    registry->Atoms()->GetName(&name, atom);
    return name;
}

// The program-wide registry's providers of a service withdrawn.
void WithdrawAll(ISorvexServiceRegistry* registry, const TGUID& service) {
    // One service id can have several providers, so the loop runs until none is left. Each turn
    // acquires the provider first, because UnregisterService has to be given the object itself.
    // The break covers a provider that cannot be acquired or is not accepted for removal, either
    // of which would otherwise repeat without end.
    while (registry->IsServiceRegistered(service)) {
        TempRef<IVLUnknown> provider(registry->AcquireService(service, IID_IVLUnknown));
        if (!provider || !registry->UnregisterService(service, provider.Get())) break;
    }
}

// The module's resources and glyph lists as the build made them, its domain the module's own;
// the registry, the services and the domain put back at the end.
class TPXResourcesTest : public KernelTest {
protected:
    // The domain and the resource folder are set up before a test first asks for the glyph-name
    // registry, since the registry reads its glyph list from that folder when it is created.
    void SetUp() override {
        KernelTest::SetUp();
        resourceFolder = TestBuildPath("program/Resources");
        domains = std::make_unique<TTestDomainList>(resourceFolder);
        // gOwnDomain is process-wide, so the old value is kept here. TearDown puts it back before
        // it destroys the domain list that handed out the new one.
        savedDomain = gOwnDomain;
        gOwnDomain = domains->Add("TPX");
        CDomain::SetResourceFolder(resourceFolder);
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        // A failed ASSERT in SetUp skips the test body but still runs TearDown, which is why
        // TearDown checks the registry before using it.
        ASSERT_TRUE(registry);
        // A glyph-name registry left alive would still use the name table and the glyph lists it
        // was created with, and the folder and table set up here would have no effect on it.
        ASSERT_EQ(XPSStandardEncoding::Existing(), nullptr);
        // The glyph names start from a program name table of their own, not from one an
        // earlier test left holding names in other places.
        WithdrawAll(registry.Get(), Sorvex::kNameAtomsServiceId);
    }
    // Users go before what they use: first the service, then the glyph-name registry and the kept
    // glyph-name service, and then the providers in the service registry. Withdrawing the name
    // table earlier would take it from the registry object while that still exists.
    void TearDown() override {
        service.Clear();
        XPSStandardEncoding::DestroyInstance();
        KeepGlyphNameService(nullptr);
        if (registry) {
            WithdrawAll(registry.Get(), Sorvex::kNameAtomsServiceId);
            WithdrawAll(registry.Get(), kFontServiceId);
        }
        registry.Clear();
        CDomain::SetResourceFolder("");
        gOwnDomain = savedDomain;
        domains.reset();
        KernelTest::TearDown();
    }
    // Made on the first call and held by the fixture until TearDown, so each later call in a test
    // gets the same object. The pointer is borrowed and callers don't release it. A test that
    // never calls this runs without a typography service.
    XTPXServiceImpl* Service() {
        if (!service) service.Attach(new XTPXServiceImpl);
        return service.Get();
    }
    // The glyph names of a charset's table.
    std::vector<std::string> TableNames(int32_t charset) {
        int32_t table[kEncodingSize];
        // Entry i belongs to character code i + 32, so callers index the result with code - 32:
        // "A" is code 65 and stands at index 33. The 224 entries cover the codes 32 to 255.
        Service()->GetCharsetTable(charset, table);
        std::vector<std::string> names;
        for (int32_t atom : table)
            names.push_back(NameOf(XPSStandardEncoding::Instance(), uint32_t(atom)));
        return names;
    }
    // The TempRef takes over the reference that CreateCharset returns. The static cast is right
    // because the same interface id is asked for in the call.
    TempRef<ICharset> Charset(int32_t kind) {
        return TempRef<ICharset>(
            static_cast<ICharset*>(Service()->CreateCharset(kind, IID_ICharset)));
    }

    std::string resourceFolder;
    std::unique_ptr<TTestDomainList> domains;
    CDomain* savedDomain = nullptr;
    TempRef<ISorvexServiceRegistry> registry;
    TempRef<XTPXServiceImpl> service;
};

// ---- charsets ----

TEST(CharsetTableTest, ShortTablesEndInNotdefLongOnesStopAt224AndCharset24HasTheEuro) {
    // Doubling stands in for the step from an entry to its atom. It makes each result traceable:
    // entry 5 must come out as 10 and entry 7 as 14, while the filler 1 and the Euro's 99 are odd
    // and cannot be a doubled entry.
    const TCharsetEntryName doubled = [](uint16_t entry) { return uint32_t(entry) * 2; };
    int32_t table[kEncodingSize];
    // Fewer than 224 entries: the rest is ".notdef"; 0 stays no glyph.
    FillCharsetTable({5, 0, 7}, 1, 99, doubled, table);
    EXPECT_EQ(table[0], 10);
    EXPECT_EQ(table[1], 0);
    EXPECT_EQ(table[2], 14);
    for (size_t i = 3; i < size_t(kEncodingSize); ++i)
        ASSERT_EQ(table[i], 1) << i;
    // More than 224: the first 224.
    std::vector<uint16_t> many(300);
    // Entry i holds i + 1, so the table must hold 2 * (i + 1) at index i: 448 at 223, the last one
    // taken, and 322 at 160. No entry is 0, which would mean no glyph.
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = uint16_t(i + 1);
    FillCharsetTable(many, 1, 99, doubled, table);
    EXPECT_EQ(table[223], 448);
    EXPECT_EQ(table[160], 322);
    // Charset 24: "Euro" at entry 160 whatever the entries say.
    FillCharsetTable(many, 24, 99, doubled, table);
    EXPECT_EQ(table[160], 99);
    EXPECT_EQ(table[159], 320);
    // With no entries at all the Euro still has to be there at 160, so it is put in after the
    // ".notdef" filling or is spared by it. The other places hold 1.
    FillCharsetTable({}, 24, 99, doubled, table);
    EXPECT_EQ(table[160], 99);
    EXPECT_EQ(table[0], 1);
}

TEST(CharsetTableTest, ResourcesAreReadNoFurtherThanTheirBytes) {
    // The bytes are a signed 16-bit count and then 16-bit entries, low byte first. In the first
    // case 3, 0 is the count 3, and the last entry 3, 1 is 0x103. The bytes 0xFB, 0xFF give -5,
    // which yields no entries.
    struct Case {
        std::vector<uint8_t> bytes;
        // The largest number of entries to take, or -1 for no limit. With a cap of 2 the first
        // resource, which counts three entries, gives 1 and 2.
        int32_t cap;
        std::vector<uint16_t> expected;
    } cases[] = {
        {{3, 0, 1, 0, 2, 0, 3, 1}, -1, {1, 2, 0x103}},
        {{3, 0, 1, 0, 2, 0, 3, 1}, 2, {1, 2}},
        {{9, 0, 1, 0, 2}, -1, {1}},   // shorter than its count, an odd byte at the end
        {{0xFB, 0xFF, 1, 0}, -1, {}}, // a negative count
        {{1}, -1, {}},                // no count
        {{}, -1, {}},
    };
    for (const Case& c : cases) {
        // An exact copy, so that the sanitizer sees any read past its end.
        const std::vector<uint8_t> copy = c.bytes;
        EXPECT_EQ(ReadCharsetEntries(copy, c.cap), c.expected);
    }
}

TEST(CharsetTableTest, KindsChooseTheirResourceAndCap) {
    // Each row is a kind with its resource id and its cap. Kinds 1, 2 and 3 read the same resource
    // 21533 and differ in the cap alone: 149, 228 and none. Kinds 7 and 8 share both values; what
    // tells them apart is the Euro that CreateCharset adds for kind 8.
    const std::pair<int32_t, std::pair<int16_t, int32_t>> rows[] = {
        {1, {21533, 149}}, {2, {21533, 228}}, {4, {21502, -1}}, {5, {21521, -1}}, {6, {21522, -1}},
        {7, {21523, -1}},  {8, {21523, -1}},  {9, {21539, -1}}, {3, {21533, -1}},
    };
    for (const auto& [kind, expected] : rows)
        EXPECT_EQ(CharsetResourceOf(kind), expected) << kind;
}

TEST(CharsetTableTest, ASetFromAnEmptyResourceHoldsOnlyNotdef) {
    // The identity keeps atoms equal to resource entries, so that the numbers in the checks below
    // can be read straight from the lists.
    const TCharsetEntryName same = [](uint16_t entry) { return uint32_t(entry); };
    TempRef<XSimpleCharset> empty;
    empty.Attach(new XSimpleCharset({}, same));
    EXPECT_EQ(empty->CountCharacters(), 1);
    EXPECT_TRUE(empty->ContainsCharacter(1));
    EXPECT_FALSE(empty->ContainsCharacter(0));
    TempRef<XSimpleCharset> some;
    // Of the five entries 0 is dropped, the second 5 adds nothing and 1 is the ".notdef" that the
    // set holds anyway. This leaves 1, 5 and 9, and the last argument adds 40.
    some.Attach(new XSimpleCharset({0, 5, 5, 1, 9}, same, 40));
    EXPECT_EQ(some->CountCharacters(), 4); // 1, 5, 9 and the extra 40; 0 is no glyph
    EXPECT_TRUE(some->ContainsCharacter(1));
    EXPECT_TRUE(some->ContainsCharacter(40));
    EXPECT_FALSE(some->ContainsCharacter(0));
    // Only its own interfaces.
    EXPECT_EQ(some->AcquireInterface(IID_ITPXService), nullptr);
    TempRef<IVLUnknown> unknown(some->AcquireInterface(IID_IVLUnknown));
    EXPECT_TRUE(unknown);
}

TEST_F(TPXResourcesTest, CharsetsOneAndTwoAreTheStandardEncodings) {
    TempRef<IPS1ByteEncoding> standard(static_cast<IPS1ByteEncoding*>(
        XPSStandardEncoding::Instance()->GetStandardEncoding(1, IID_IPS1ByteEncoding)));
    const std::vector<std::string> one = TableNames(1), two = TableNames(2);
    // The loop starts at 32 because the table has no place for lower codes. The encoding object is
    // asked with the full code, the table with the code less 32.
    for (int32_t code = 32; code < 256; ++code)
        EXPECT_EQ(one[size_t(code - 32)],
                  NameOf(XPSStandardEncoding::Instance(), standard->GetGlyphName(code)))
            << code;
    EXPECT_EQ(one[size_t('A' - 32)], "A");
    EXPECT_EQ(two[size_t(0xE9 - 32)], "eacute");
    // The checks above need no other program and have run by now. The skip leaves out just the
    // comparison with Ghostscript's own encoding vectors.
    if (!HasGhostscript()) GTEST_SKIP() << "Ghostscript is not installed";
    EXPECT_EQ(one, GhostscriptEncodingNames("StandardEncoding"));
    EXPECT_EQ(two, GhostscriptEncodingNames("ISOLatin1Encoding"));
}

TEST_F(TPXResourcesTest, CharsetTwentyFourInternsTheEuroOfTheFurtherList) {
    // An empty Adobe Glyph List: only the encodings' names are known.
    TestChild::TTempFolder lists;
    ASSERT_TRUE(FontTest::WriteFile(lists.path + "/Adobe_Glyph_List_2.txt", {}));
    // The folder has to change before the first Instance() call, which reads the list. The list is
    // an empty file and not an absent one, because a missing file makes the first instance fail.
    CDomain::SetResourceFolder(lists.path);
    TGlyphNameRegistry* glyphs = XPSStandardEncoding::Instance();
    ASSERT_EQ(glyphs->Atoms()->Lookup("Euro"), 0u);
    // The atom the next new name gets.
    const uint32_t probe = glyphs->Intern("probe.before");
    const std::vector<std::string> names = TableNames(24);
    EXPECT_EQ(glyphs->Atoms()->Lookup("Euro"), probe + 1);
    // Index 160 is code 0xC0, where charset 24 has the Euro whatever its list says. The next check
    // finds the Euro again at index 96, code 0x80, and that one comes from the list.
    EXPECT_EQ(names[160], "Euro");
    EXPECT_EQ(names[0x80 - 32], "Euro"); // where code page 1252 has it
    EXPECT_EQ(names[0x8A - 32], "Scaron");
    EXPECT_EQ(names[0x81 - 32], ""); // no glyph
    EXPECT_EQ(names['a' - 32], "a");
}

TEST_F(TPXResourcesTest, CharsetsOneAndTwoTakeTheFirst149And228OfOneResource) {
    // The counts follow from the caps: 149 entries and ".notdef" make 150, 228 and ".notdef" make
    // 229. They hold only if no entry within the caps is 0, repeated or ".notdef" itself.
    TempRef<ICharset> standard = Charset(1), latin = Charset(2);
    ASSERT_TRUE(standard);
    ASSERT_TRUE(latin);
    // With ".notdef", which every set holds.
    EXPECT_EQ(standard->CountCharacters(), 150);
    EXPECT_EQ(latin->CountCharacters(), 229);
    TGlyphNameRegistry* glyphs = XPSStandardEncoding::Instance();
    EXPECT_TRUE(standard->ContainsCharacter(1));
    // "germandbls" and "Aacute" lie on the two sides of the cut: the first is among the 149
    // entries that both sets take, the second comes in with the entries up to 228.
    EXPECT_TRUE(standard->ContainsCharacter(glyphs->Atoms()->Lookup("germandbls")));
    EXPECT_FALSE(standard->ContainsCharacter(glyphs->Atoms()->Lookup("Aacute")));
    EXPECT_TRUE(latin->ContainsCharacter(glyphs->Atoms()->Lookup("Aacute")));
    EXPECT_TRUE(latin->ContainsCharacter(glyphs->Atoms()->Lookup("zcaron")));
    // StandardEncoding's glyphs are the first set.
    const std::vector<std::string> one = TableNames(1);
    for (const std::string& name : one)
        EXPECT_TRUE(standard->ContainsCharacter(glyphs->Atoms()->Lookup(name))) << name;
    // Kind 8 adds the Euro to code page 1252's set, which has it already.
    TempRef<ICharset> cp1252 = Charset(7), withEuro = Charset(8);
    // Equal counts show that adding a glyph already in the set does not count it a second time.
    EXPECT_EQ(cp1252->CountCharacters(), withEuro->CountCharacters());
    EXPECT_TRUE(withEuro->ContainsCharacter(glyphs->Atoms()->Lookup("Euro")));
}

TEST_F(TPXResourcesTest, AMissingCharsetResourceIsAnError) {
    // Kind 9 chooses resource 21539. A resource that cannot be found has to end in an error, not
    // in a set holding just ".notdef", which is what an empty resource gives. The table of charset
    // 17 fails with the same status.
    EXPECT_ERROR_STATUS(Service()->CreateCharset(9, IID_ICharset), 0x8003B018);
    int32_t table[kEncodingSize];
    EXPECT_ERROR_STATUS(Service()->GetCharsetTable(17, table), 0x8003B018);
}

// ---- glyph names ----

TEST_F(TPXResourcesTest, UnicodeValuesGetTheNamesOfTheNewFontsList) {
    TGlyphNameRegistry* glyphs = XPSStandardEncoding::Instance();
    // Name 1 is ".notdef", whatever atom the program's table (which earlier tests may have
    // reached first) gives it.
    EXPECT_EQ(NameOf(glyphs, glyphs->NameOfNumber(1)), ".notdef");
    EXPECT_FALSE(glyphs->newFontsLoaded); // read on first need
    // The lookup itself triggers the reading of the list, which is why the flag is checked on both
    // sides of this line. Asking for any Unicode value's name earlier in the test would spoil the
    // first check.
    EXPECT_EQ(glyphs->GlyphNameForUnicode(0x0041), glyphs->Atoms()->Lookup("A"));
    EXPECT_TRUE(glyphs->newFontsLoaded);
    EXPECT_EQ(NameOf(glyphs, glyphs->GlyphNameForUnicode(0x00E9)), "eacute");
    EXPECT_EQ(NameOf(glyphs, glyphs->GlyphNameForUnicode(0x20AC)), "Euro");
    // Values without a listed name get one made from their hexadecimal digits: "uni" with four
    // digits up to 0xFFFF, and "u" with the digits above that, so 0x1D400 becomes "u1D400".
    EXPECT_EQ(NameOf(glyphs, glyphs->GlyphNameForUnicode(0x4E00)), "uni4E00");
    EXPECT_EQ(NameOf(glyphs, glyphs->GlyphNameForUnicode(0x1D400)), "u1D400");
    // The Adobe Glyph List is read with the registry: several names of one value, in order.
    EXPECT_EQ(NameOf(glyphs, FirstOf(glyphs->aglCodes, uint16_t(0x00C9), 0u)), "Eacute");
    EXPECT_GE(glyphs->aglCodes.count(0x0020), 2u); // space and spacehackarabic
    // The Zapf Dingbats list only when a font asks.
    EXPECT_TRUE(glyphs->zapfCodes.empty());
    // The ordinary font is asked before "ZapfDingbats" on purpose. The Zapf list stays in the
    // registry once it is read, so in the other order zapfCodes would be filled already and its
    // emptiness would tell nothing about this call.
    const TType1GlyphMaps plain = GlyphMapsForType1Font("Times-Roman");
    EXPECT_TRUE(glyphs->zapfCodes.empty());
    EXPECT_EQ(plain.codeToName, &glyphs->aglCodes);
    const TType1GlyphMaps zapf = GlyphMapsForType1Font("ZapfDingbats");
    EXPECT_EQ(zapf.codeToName, &glyphs->zapfCodes);
    // U+2701 and "a1" have to lead to each other through the Zapf maps, while the ordinary maps
    // know no glyph name for U+2701.
    const std::vector<uint32_t> scissors = CandidateGlyphNames(zapf, 0x2701);
    ASSERT_EQ(scissors.size(), 1u);
    EXPECT_EQ(NameOf(glyphs, scissors[0]), "a1");
    EXPECT_EQ(UnicodeValuesOf(zapf, scissors[0]), std::vector<uint16_t>{0x2701});
    EXPECT_TRUE(CandidateGlyphNames(plain, 0x2701).empty());
}

TEST_F(TPXResourcesTest, EveryListedPairMapsBothWaysAsFontToolsGivesIt) {
    const std::string python = FontTest::FontToolsPython();
    if (python.empty()) GTEST_SKIP() << "python3-fonttools is not installed";
    std::string out;
    // The script prints one pair on a line as kind, hexadecimal value and name, such as "N 0041
    // A". N marks the list For New Fonts with one value for a name. L marks the older, larger
    // list, where a name can have several values and gets a line for each.
    ASSERT_TRUE(FontTest::RunProgram(
        {python, "-c",
         "from fontTools import agl\n"
         "for n, u in sorted(agl.AGL2UV.items()): print('N %04X %s' % (u, n))\n"
         "for n, us in sorted(agl.LEGACY_AGL2UV.items()):\n"
         "    for u in us: print('L %04X %s' % (u, n))\n"},
        &out));
    TGlyphNameRegistry* glyphs = XPSStandardEncoding::Instance();
    std::istringstream lines(out);
    int newFonts = 0, legacy = 0;
    for (std::string kind, code, name; lines >> kind >> code >> name;) {
        const uint16_t value = uint16_t(std::stoul(code, nullptr, 16));
        const uint32_t atom = glyphs->Atoms()->Lookup(name);
        if (kind == "N") {
            ++newFonts;
            // Value to name through the list For New Fonts, name to value through the AGL.
            EXPECT_EQ(NameOf(glyphs, glyphs->GlyphNameForUnicode(value)), name) << code;
            ASSERT_NE(glyphs->Atoms()->Lookup(name), 0u) << name;
            // aglNames is a multimap from a name's atom to its values. The whole range is searched
            // because a name may have several values, and the listed one need not be the first.
            bool back = false;
            for (auto [it, end] = glyphs->aglNames.equal_range(glyphs->Atoms()->Lookup(name));
                 it != end; ++it)
                back |= it->second == value;
            EXPECT_TRUE(back) << name;
        } else {
            ++legacy;
            ASSERT_NE(atom, 0u) << name;
            // This is the opposite direction, from a value to all its names. Several names can
            // share a value, as U+0020 has at least two, so it is enough that this name is among
            // them.
            bool there = false;
            for (auto [it, end] = glyphs->aglCodes.equal_range(value); it != end; ++it)
                there |= it->second == atom;
            EXPECT_TRUE(there) << code << " " << name;
        }
    }
    // Without these limits a script that printed nothing, or lines the loop cannot read, would
    // pass with no pair checked at all.
    EXPECT_GT(newFonts, 500);
    EXPECT_GT(legacy, 4000);
}

TEST_F(TPXResourcesTest, AMissingGlyphListFailsTheFirstInstanceAndTheNextTriesAgain) {
    TestChild::TTempFolder empty;
    // SetUp has made sure that no registry exists yet, so the next Instance() call must read its
    // glyph list from this empty folder.
    CDomain::SetResourceFolder(empty.path);
    int32_t status = 0;
    try {
        XPSStandardEncoding::Instance();
    } catch (CException* e) {
        // Exceptions travel as pointers and the handler gives back the reference at its end. The
        // class tag is checked before the downcast to reach the error code. An exception of
        // another class leaves status at 0, and the comparison below then fails.
        if (e->IsA(kCOSErrExceptionClassTag))
            status = static_cast<COSErrException*>(e)->ErrorCode();
        e->Release();
    }
    EXPECT_EQ(status, int32_t(HostError::kFileNotFound));
    // The failed attempt must leave no half-made instance behind. If one stayed, the next
    // Instance() call would return it instead of reading the list from the restored folder.
    EXPECT_EQ(XPSStandardEncoding::Existing(), nullptr);
    CDomain::SetResourceFolder(resourceFolder);
    TGlyphNameRegistry* glyphs = XPSStandardEncoding::Instance();
    ASSERT_NE(glyphs, nullptr);
    EXPECT_EQ(XPSStandardEncoding::Instance(), glyphs);
    EXPECT_FALSE(glyphs->aglCodes.empty());
}

TEST_F(TPXResourcesTest, TheRegistryInternsInTheTableOfTheNameAtomsStartUp) {
    {
        // The start-up first: its table is the registry's.
        TTPXNameAtomsStartupAction action;
        ASSERT_TRUE(action.DoStartup());
        ASSERT_NE(action.Registered(), nullptr);
        // The start-up's object is asked for INameAtoms and the two pointers are compared. Equal
        // pointers show that the registry interns in this very table and not in another one with
        // the same names.
        TempRef<IVLUnknown> table(action.Registered(), Sorvex::IID_INameAtoms);
        EXPECT_EQ(static_cast<IVLUnknown*>(XPSStandardEncoding::Instance()->Atoms()), table.Get());
        // The registry goes first because it interns in the table the action is about to withdraw.
        // The second half of the test also needs a registry made afresh, with no start-up before
        // it.
        XPSStandardEncoding::DestroyInstance();
        EXPECT_TRUE(action.DoShutdown(true));
    }
    // The registry first: the start-up finds its table registered and adds none.
    TGlyphNameRegistry* glyphs = XPSStandardEncoding::Instance();
    TTPXNameAtomsStartupAction action;
    ASSERT_TRUE(action.DoStartup());
    // Null here means that the action registered no table of its own, although DoStartup
    // succeeded. A second table would give the same name two different atoms.
    EXPECT_EQ(action.Registered(), nullptr);
    TempRef<IVLUnknown> shared(Sorvex::AcquireProgramNameAtoms(Sorvex::IID_INameAtoms));
    EXPECT_EQ(shared.Get(), static_cast<IVLUnknown*>(glyphs->Atoms()));
    // The glyph-name service is that table.
    TempRef<IVLUnknown> service(Service()->AcquireGlyphNameService(Sorvex::IID_INameAtoms));
    EXPECT_EQ(service.Get(), shared.Get());
    EXPECT_TRUE(action.DoShutdown(true));
}

// ---- style names ----

TEST_F(TPXResourcesTest, StyleNamesAreClassifiedAndSortedByTheirWords) {
    XTPXServiceImpl* fonts = Service();
    struct Classified {
        const char16_t* name;
        char whole;
        char listed;
        int16_t weight;
    } rows[] = {
        {u"Regular", 2, 0, 400},        {u"Bold", 0, 0, 700}, {u"SemiBold Italic", 0, 1, 600},
        {u"Book Condensed", 1, 1, 400}, {u"Fancy", 0, 0, 0},
    };
    for (const Classified& row : rows) {
        // No row expects -1, so an output that the call leaves unwritten shows up as a failure.
        char whole = -1, listed = -1;
        int16_t weight = -1;
        // The weight comes from the words of the name: "SemiBold Italic" gives 600 although
        // another word follows, and "Fancy", which has no weight word, gives 0.
        fonts->ClassifyStyleNameText(CStr(row.name), &whole, &listed, &weight);
        EXPECT_EQ(whole, row.whole) << CStr(row.name).ToUTF8();
        EXPECT_EQ(listed, row.listed) << CStr(row.name).ToUTF8();
        EXPECT_EQ(weight, row.weight) << CStr(row.name).ToUTF8();
    }
    fonts->ClassifyStyleNameText(CStr(u"Bold"), nullptr, nullptr, nullptr); // every out optional
    struct Compared {
        const char16_t* a;
        int32_t kindA;
        const char16_t* b;
        int32_t kindB;
        // The sign tells the order, negative when a comes first. The size tells how much it
        // counts: 10 where the listed words or the kinds decide, 1 where just the plain string
        // comparison did. The sorting of family members lets differing ranks overrule a 1 but not
        // a 10.
        int32_t result;
    } pairs[] = {
        // None of the listed words and equal kinds: the plain string comparison.
        {u"Alpha", 1, u"Zulu", 1, -1},
        {u"Zulu", 1, u"Alpha", 1, 1},
        {u"Fancy", 3, u"Fancy", 3, 0},
        // Family order, then kind, then the plain-style rank.
        {u"Regular", 1, u"Bold", 1, -10},
        {u"Bold", 1, u"Italic", 1, 10},
        {u"Fancy", 1, u"Fancy", 2, -10},
        {u"Regular", 1, u"Regular Oblique Fancy", 1, -10},
        {u"Roman", 1, u"Fancy", 1, 10}, // a name without any family-order word first
    };
    for (const Compared& c : pairs)
        EXPECT_EQ(fonts->CompareStyleNameTexts(CStr(c.a), c.kindA, CStr(c.b), c.kindB), c.result)
            << CStr(c.a).ToUTF8() << " / " << CStr(c.b).ToUTF8();
    // This word's place at the head of the list is what puts "Regular" before "Bold" in the pairs
    // above.
    EXPECT_EQ(fonts->FamilyOrderWords().front(), u"Regular");
    EXPECT_FALSE(fonts->WeightWords().empty());
}

TEST_F(TPXResourcesTest, StyleNameAtomsAreReadThroughTheProgramsStringTable) {
    Sorvex::IStringAtoms* strings = AcquireStringAtoms();
    // The service gets atoms and needs the texts behind them, so the string table has to be kept
    // before the first comparison. At the end the kept table is cleared before ReleaseStringAtoms
    // gives back what AcquireStringAtoms obtained.
    KeepStringAtoms(strings);
    const CStr alpha(u"Alpha"), zulu(u"Zulu"), bold(u"Bold Italic");
    const uint32_t a = strings->Atomize(&alpha), z = strings->Atomize(&zulu),
                   b = strings->Atomize(&bold);
    // These names hold no listed word and their kinds are equal, so the results are the 1, -1 and
    // 0 of the plain string comparison, as in the test with texts.
    EXPECT_EQ(Service()->CompareStyleNames(a, 2, z, 2), -1);
    EXPECT_EQ(Service()->CompareStyleNames(z, 2, a, 2), 1);
    EXPECT_EQ(Service()->CompareStyleNames(a, 2, a, 2), 0);
    char whole = -1, listed = -1;
    int16_t weight = -1;
    Service()->ClassifyStyleName(b, &whole, &listed, &weight);
    EXPECT_EQ(whole, 0);
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(weight, 700);
    KeepStringAtoms(nullptr);
    ReleaseStringAtoms();
}

// ---- Font ordering ----

// A typeface with a full name only.
class XNamedFace final : public Sorvex::XBase<Sorvex::TInterfaceList<IFontAccess>> {
public:
    explicit XNamedFace(uint32_t full) : fullName(full) {}
    // The names other than the full name are 0, so a sort that looked at another name would find
    // all the faces equal and could not reach the expected order by it.
    uint32_t FamilyAtom() override { return 0; }
    uint32_t TypeFaceAtom() override { return 0; }
    uint32_t FullNameAtom() override { return fullName; }
    uint32_t PostScriptNameAtom() override { return 0; }
    uint32_t NameAtom(uint32_t, int32_t) override { return 0; }

private:
    uint32_t fullName;
};

TEST_F(TPXResourcesTest, TypefacesAndStylesSortInTheServicesOrders) {
    Sorvex::IStringAtoms* strings = AcquireStringAtoms();
    KeepStringAtoms(strings);
    auto atom = [&](const char16_t* text) {
        const CStr s(text);
        return strings->Atomize(&s);
    };
    // Atoms made in the reverse of the names' order: the texts decide.
    std::vector<XNamedFace*> made;
    // The expected order is Alpha, beta, Zeta. It also shows that case is ignored: by character
    // code the small "b" (0x62) would come after the capital "Z" (0x5A).
    for (const char16_t* name : {u"Zeta Sans", u"beta Serif", u"Alpha Mono"})
        made.push_back(new XNamedFace(atom(name)));
    // The sort works on bare pointers and moves just these. The references stay with "made", which
    // keeps its order for the comparisons and releases each face once they are done.
    std::vector<IFontAccess*> faces(made.begin(), made.end());
    SortByFullName(faces, strings);
    EXPECT_EQ(faces[0], made[2]);
    EXPECT_EQ(faces[1], made[1]);
    EXPECT_EQ(faces[2], made[0]);
    EXPECT_TRUE(FullNameBefore(made[2], made[0], strings));
    // An element must not come before itself, since a sort's comparison has to be a strict
    // ordering.
    EXPECT_FALSE(FullNameBefore(made[0], made[0], strings));
    for (XNamedFace* f : made)
        f->Release();

    const uint32_t alpha = atom(u"Alpha"), zulu = atom(u"Zulu"), regular = atom(u"Regular"),
                   fancy = atom(u"Regular Oblique Fancy"), bold = atom(u"Bold");
    struct TCase {
        const char* what;
        // The fields are the face, the style name's atom, the kind, a pointer to a rank kept
        // elsewhere and the member's own rank. The cases give no kept rank and fill in their own,
        // so the sort uses these numbers and does not classify the names.
        TStyleMember a, b;
        bool aFirst;
    };
    const TCase cases[] = {
        // -1 between the names, equal ranks: the names decide.
        {"names", {nullptr, zulu, 1, nullptr, {400}}, {nullptr, alpha, 1, nullptr, {400}}, false},
        // -1 between the names, different ranks: the ranks decide.
        {"ranks", {nullptr, alpha, 1, nullptr, {700}}, {nullptr, zulu, 1, nullptr, {400}}, false},
        // -10: the comparison decides whatever the ranks.
        {"decisive",
         {nullptr, regular, 1, nullptr, {900}},
         {nullptr, fancy, 1, nullptr, {100}},
         true},
    };
    XTPXServiceImpl* service = Service();
    for (const TCase& c : cases) {
        // In the first two cases b must end up first, so the sort really has to swap. The third
        // starts in the right order, and its ranks 900 and 100 would swap it if they were wrongly
        // allowed to overrule the -10.
        std::vector<TStyleMember> members = {c.a, c.b};
        ASSERT_TRUE(SortFamilyMembers(members, service));
        EXPECT_EQ(members[0].styleName, c.aFirst ? c.a.styleName : c.b.styleName) << c.what;
    }
    // Ranks are computed once and kept; equal members are before neither way.
    TStyleMember x{nullptr, bold, 1};
    TStyleMember y{nullptr, bold, 1};
    // The two names are equal, so the comparison has to ask for the ranks. It stores them in the
    // members it was given, which is why the records are passed as changeable objects and x holds
    // 700 afterwards.
    EXPECT_FALSE(StyleBefore(x, y, service));
    EXPECT_FALSE(StyleBefore(y, x, service));
    EXPECT_EQ(x.own.weight, 700);
    x.own.weight = 5; // a kept rank is not computed again
    TStyleMember z{nullptr, bold, 1};
    // The names are still equal, so the ranks decide: the 5 put into x against the 700 computed
    // for z. Had x been classified again, both would be 700 and neither would come first.
    EXPECT_TRUE(StyleBefore(x, z, service));
    // Without a typography service the members keep their order.
    std::vector<TStyleMember> kept = {{nullptr, zulu, 1}, {nullptr, alpha, 1}};
    // The false result tells the caller that no order was made. The members stay where they were
    // and their ranks stay unset.
    EXPECT_FALSE(SortFamilyMembers(kept, nullptr));
    EXPECT_EQ(kept[0].styleName, zulu);
    EXPECT_EQ(kept[0].own.weight, kStyleRankUnset);
    KeepStringAtoms(nullptr);
    ReleaseStringAtoms();
}

// An installed face as the enumeration would give it.
HostFonts::TFaceRecord InstalledFace(const std::string& file, HostFonts::TFontFormat format) {
    // The names and the weight are the same for every record made here, so that faces in these
    // tests differ by their file and format alone.
    HostFonts::TFaceRecord r;
    r.file = file;
    r.format = format;
    r.weight = 400;
    r.family = r.enumeration.faceName = r.enumeration.fullName = "Test Face";
    r.enumeration.styleName = "Regular";
    r.enumeration.weight = 400;
    return r;
}

TEST_F(TPXResourcesTest, TypefacesKeepTheClassOfTheirStyleNameForTheirLife) {
    const char* book = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    Sorvex::IStringAtoms* strings = AcquireStringAtoms();
    KeepStringAtoms(strings);
    {
        // Two faces of one style name: the comparison of the names does not decide, the ranks
        // are needed.
        TempRef<XWinTypeFace> a, b;
        a.Attach(
            CreateTypeFace(1, InstalledFace(book, HostFonts::TFontFormat::kTrueType), nullptr));
        b.Attach(
            CreateTypeFace(2, InstalledFace(book, HostFonts::TFontFormat::kTrueType), nullptr));
        EXPECT_EQ(a->StyleNameClass().weight, kStyleRankUnset) << "not before it is needed";
        // A member record made by a face points to the class kept in that face. The rank computed
        // during the sort therefore lands in the face and outlives the vector, unlike the own rank
        // of a member without a face.
        std::vector<TStyleMember> members = {a->StyleMember(), b->StyleMember()};
        ASSERT_TRUE(SortFamilyMembers(members, Service()));
        // What the service tells of the style name, now kept by both faces.
        int16_t weight = -5;
        // The optional outputs that are not needed are null. The weight starts at -5, which
        // neither the service's answer nor the unset rank of a face should be mistaken for.
        Service()->ClassifyStyleName(a->NameAtom(kNameStyle, 0), nullptr, nullptr, &weight);
        EXPECT_EQ(weight, 400) << "\"Book\"";
        EXPECT_EQ(a->StyleNameClass().weight, weight);
        EXPECT_EQ(b->StyleNameClass().weight, weight);
        // A later sort of new member records uses the kept classes: a rank changed in a face
        // is not computed again, and it orders the members.
        TStyleMember fromA = a->StyleMember();
        fromA.kept->weight = 321;
        // The faces are given in the wrong order, so a has to be moved. Its changed rank 321 is
        // below the 400 of b. If the ranks were computed again, both would be 400 and a would have
        // no reason to come first.
        std::vector<TStyleMember> again = {b->StyleMember(), fromA};
        ASSERT_TRUE(SortFamilyMembers(again, Service()));
        EXPECT_EQ(a->StyleNameClass().weight, 321);
        EXPECT_EQ(again[0].face, static_cast<IFontAccess*>(a.Get())) << "the lower rank first";
        // Without a typography service nothing is classified.
        TempRef<XWinTypeFace> c;
        c.Attach(
            CreateTypeFace(3, InstalledFace(book, HostFonts::TFontFormat::kTrueType), nullptr));
        std::vector<TStyleMember> alone = {c->StyleMember()};
        EXPECT_FALSE(SortFamilyMembers(alone, nullptr));
        EXPECT_EQ(c->StyleNameClass().weight, kStyleRankUnset);
    }
    // The inner block has ended, so the faces are released before the string table that their name
    // atoms belong to is let go.
    KeepStringAtoms(nullptr);
    ReleaseStringAtoms();
}

TEST_F(TPXResourcesTest, TheIconsOfTheFontKindsArePicturesOfTheModule) {
    struct TCase {
        const char* file;
        HostFonts::TFontFormat format;
        int16_t icon;
    } cases[] = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", HostFonts::TFontFormat::kTrueType,
         kIconTrueType},
        {"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
         HostFonts::TFontFormat::kCff, kIconOpenType},
        {"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1", HostFonts::TFontFormat::kType1,
         kIconType1},
    };
    auto* icons = new Sorvex::Win::XIconService;
    for (const TCase& c : cases) {
        TempRef<XWinTypeFace> face;
        face.Attach(CreateTypeFace(1, InstalledFace(c.file, c.format), nullptr));
        // The face fills in the resource's id and domain, and the icon service then loads the
        // picture from just this description. A wrong domain would make it look in other
        // resources, so both parts are checked before the model is made.
        TResSpec spec;
        face->GetIcon(&spec);
        EXPECT_EQ(spec.id, c.icon);
        EXPECT_EQ(spec.domain, gOwnDomain) << "the module's own resources";
        TempRef<Sorvex::ISorvexIconModel> model;
        model.Attach(static_cast<Sorvex::ISorvexIconModel*>(icons->CreateIconModel(
            Sorvex::kSingleIconModel, &spec, nullptr, 1, Sorvex::IID_ISorvexIconModel)));
        ASSERT_TRUE(model) << c.icon;
        TPoint size;
        model->GetSize(&size);
        // Sizes are fixed-point numbers with 16 fraction bits, so 16 << 16 stands for a width or
        // height of 16.
        EXPECT_EQ(size, TPoint(16 << 16, 16 << 16)) << c.icon;
    }
    icons->Release();
}

TEST(FontHandleHolderTest, ASharedHandleIsDeletedOnTheLastReleaseOnly) {
    LOGFONTW request{};
    request.lfHeight = -12;
    THFontSlot slot;
    slot.Put(CreateFontIndirectW(&request));
    THFontHolder* holder = slot.Holder();
    ASSERT_NE(holder, nullptr);
    // The raw handle is copied out because the holder is gone after its last release, while the
    // handle's value is still needed to ask whether the font exists.
    const HFONT font = holder->Handle();
    LOGFONTW out{};
    // GetObjectW returns 0 for a handle that names no object, so it serves as the test of life for
    // the font throughout.
    ASSERT_NE(GetObjectW(font, int32_t(sizeof out), &out), 0);
    holder->AddRef(); // a second instance shares it
    // Storing a new font makes the slot give up its hold on the first one. The reference added
    // above is now the last, so the first font must still exist.
    slot.Put(CreateFontIndirectW(&request));
    EXPECT_NE(GetObjectW(font, int32_t(sizeof out), &out), 0);
    // Release returns the number of references left. At 0 the holder deletes the font, which the
    // next line sees through the copied handle.
    EXPECT_EQ(holder->Release(), 0);
    EXPECT_EQ(GetObjectW(font, int32_t(sizeof out), &out), 0);
}

// ---- TrueType handlers ----

// The table access of an sfnt file read whole; it remembers the tables it was asked for.
class XFileTables final : public Sorvex::XBase<Sorvex::TInterfaceList<ITTTableDataAccess>> {
public:
    explicit XFileTables(const std::vector<uint8_t>& font) {
        // The numbers in an sfnt file have their high byte first, whatever the machine's own byte
        // order, so they are put together byte by byte.
        auto u16 = [&](size_t at) { return uint32_t(font[at] << 8 | font[at + 1]); };
        auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
        // A file shorter than the 12-byte header leaves the map empty, and HasTables then answers
        // false for each tag.
        if (font.size() < 12) return;
        const uint32_t count = u16(4);
        // The directory's records have 16 bytes each and start at 12. The condition asks for the
        // whole record to lie in the file, so record 0 needs 28 bytes. A count larger than the
        // file can hold ends the loop early.
        for (uint32_t i = 0; i < count && 12 + 16 * (i + 1) <= font.size(); ++i) {
            const size_t record = 12 + 16 * i;
            // The first character goes into the lowest byte, to agree with the TableTag values
            // used as keys: "cmap" becomes 0x70616D63. Reading it with u32 would turn the bytes
            // round and no key would be found.
            const uint32_t tag = uint32_t(font[record]) | uint32_t(font[record + 1]) << 8 |
                                 uint32_t(font[record + 2]) << 16 |
                                 uint32_t(font[record + 3]) << 24;
            // The length is the last of a record's four fields, after the tag, the checksum and
            // the offset, so it lies 12 bytes in.
            lengths[tag] = u32(record + 12);
        }
    }
    uint32_t GetFontFormat() override { return 0; }
    // This source hands out no data. It is enough for a test in which the table check is expected
    // to end the matter before any table is read.
    ITTTableData* GetTable(uint32_t) override { return nullptr; }
    ITTTableData* GetTableDirectory() override { return nullptr; }
    bool HasTables(const uint32_t* tags, int32_t count) override {
        // The list is noted before the answer is worked out, so the test sees every tag of the
        // request even when an early one is missing. A later call replaces the list.
        asked.assign(tags, tags + count);
        // Looking up an unknown tag with [] adds it with the length 0, so an absent table and an
        // empty one both count as missing.
        for (int32_t i = 0; i < count; ++i)
            if (lengths[tags[i]] == 0) return false;
        return true;
    }

    std::map<uint32_t, uint32_t> lengths;
    std::vector<uint32_t> asked;
};

TEST_F(TPXResourcesTest, AFontWithoutGlyfGetsNoTrueTypeHandler) {
    const std::string python = FontTest::FontToolsPython();
    if (python.empty()) GTEST_SKIP() << "python3-fonttools is not installed";
    TestChild::TTempFolder folder;
    const std::string font = folder.path + "/cff.otf";
    std::string out;
    // A font with CFF outlines and the other tables of an OpenType font.
    ASSERT_TRUE(FontTest::RunProgram(
        {python, "-c",
         "import sys\n"
         "from fontTools.fontBuilder import FontBuilder\n"
         "from fontTools.pens.t2CharStringPen import T2CharStringPen\n"
         "fb = FontBuilder(1000, isTTF=False)\n"
         "fb.setupGlyphOrder(['.notdef', 'A'])\n"
         "fb.setupCharacterMap({0x41: 'A'})\n"
         "pen = T2CharStringPen(500, None)\n"
         "pen.moveTo((0, 0)); pen.lineTo((500, 0)); pen.lineTo((250, 700)); pen.closePath()\n"
         "cs = pen.getCharString()\n"
         "fb.setupCFF('Probe', {'FullName': 'Probe'}, {'.notdef': cs, 'A': cs}, {})\n"
         "fb.setupHorizontalMetrics({'.notdef': (500, 0), 'A': (500, 0)})\n"
         "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
         "fb.setupNameTable({'familyName': 'Probe', 'styleName': 'Regular'})\n"
         "fb.setupOS2()\n"
         "fb.setupPost()\n"
         "fb.save(sys.argv[1])\n",
         font},
        &out));
    TempRef<XFileTables> cff;
    cff.Attach(new XFileTables(FontTest::ReadFile(font)));
    // These checks show that the font is a proper one apart from "glyf", so the refusal below
    // cannot be blamed on a broken directory. The refusal is a null result and not an error.
    ASSERT_GT(cff->lengths[TableTag("CFF ")], 0u);
    ASSERT_GT(cff->lengths[TableTag("cmap")], 0u);
    EXPECT_EQ(cff->lengths[TableTag("glyf")], 0u);
    EXPECT_EQ(Service()->CreateTrueTypeFontHandler(static_cast<ITTTableDataAccess*>(cff.Get()),
                                                   IID_IVLUnknown),
              nullptr);
    // It was asked for the nine tables of a handler.
    const std::vector<uint32_t> nine = {TableTag("cmap"), TableTag("glyf"), TableTag("head"),
                                        TableTag("hhea"), TableTag("hmtx"), TableTag("loca"),
                                        TableTag("maxp"), TableTag("name"), TableTag("post")};
    // The comparison covers the order too, so the handler has to ask for the tags in exactly this
    // sequence.
    EXPECT_EQ(cff->asked, nine);
    // A TrueType font has them all.
    const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The positive check needs an installed TrueType font. Where it is absent this part is passed
    // over and the test keeps its other results.
    if (std::filesystem::exists(ttf)) {
        TempRef<XFileTables> glyf;
        glyf.Attach(new XFileTables(FontTest::ReadFile(ttf)));
        EXPECT_TRUE(glyf->HasTables(nine.data(), int32_t(nine.size())));
    }
}

TEST_F(TPXResourcesTest, ATableSourceWithoutTableAccessIsRefused) {
    TempRef<IVLUnknown> plain;
    plain.Attach(static_cast<IPSFontManager*>(new XPSFontManager));
    // The flag turns true only for an exception of the expected class that names the expected
    // interface. No exception, or one of another class, for which dynamic_cast gives null, leaves
    // it false.
    bool missing = false;
    try {
        Service()->CreateTrueTypeFontHandler(plain.Get(), IID_IVLUnknown);
    } catch (CException* e) {
        auto* refusal = dynamic_cast<CMissingInterface*>(e);
        missing = refusal && refusal->InterfaceId() == IID_ITTTableDataAccess;
        e->Release();
    }
    EXPECT_TRUE(missing);
    // A null source is a different error from a source lacking the interface: it comes with this
    // status and not as a missing interface.
    EXPECT_ERROR_STATUS(Service()->CreateTrueTypeFontHandler(nullptr, IID_IVLUnknown), 0x80041018);
    // A text object, as the interface asked for.
    TempRef<IVLUnknown> text;
    text.Attach(Service()->CreateText(true, IID_IText));
    EXPECT_NE(text.Get(), nullptr);
    // The replacement characters come from the module's resource.
    TempRef<IUnicodeToUnicode> replacements(static_cast<IUnicodeToUnicode*>(
        Service()->AcquireReplacementCharacters(IID_IUnicodeToUnicode)));
    ASSERT_TRUE(replacements);
    EXPECT_EQ(replacements->GetReplacement(0x2019), 0x0027);
    EXPECT_EQ(replacements->GetReplacement(0x201D), 0x0022);
    // 0xFFFF is the answer for a character without a replacement. The two above it turn a curly
    // quote into its plain ASCII one.
    EXPECT_EQ(replacements->GetReplacement(0x0041), 0xFFFF);
    TempRef<IVLUnknown> typography(Service()->AcquireInterface(IID_ITPXService));
    // The cast goes by way of ITPXService because the pointers have to be compared as the same
    // base of the object.
    EXPECT_EQ(typography.Get(), static_cast<IVLUnknown*>(static_cast<ITPXService*>(Service())));
    EXPECT_EQ(XTPXServiceImpl::Instance(), Service());
}

// ---- factories ----

TEST(TPXFactoryTest, AFactoryAnswersOnlyItsOwnInterfacesAndRefusesAggregation) {
    TempRef<ISorvexClassFactory> factory;
    factory.Attach(new TSorvexClassFactory<XPSFontManager>);
    TempRef<IVLUnknown> unknown(factory->AcquireInterface(IID_IVLUnknown));
    TempRef<IVLUnknown> itself(factory->AcquireInterface(IID_ISorvexClassFactory));
    EXPECT_TRUE(unknown);
    EXPECT_TRUE(itself);
    // An interface the factory lacks gives null, not an exception. The line below uses a service's
    // id in place of an interface id, which must be refused in the same way.
    EXPECT_EQ(factory->AcquireInterface(IID_ISorvexFactoryService), nullptr);
    EXPECT_EQ(factory->AcquireInterface(kFontServiceId), nullptr);
    // Managers made elsewhere in the process may be alive, so the test counts from here and checks
    // differences, not absolute numbers.
    const int32_t living = XPSFontManager::Living();
    TempRef<IVLUnknown> outer;
    outer.Attach(static_cast<IPSFontManager*>(new XPSFontManager));
    EXPECT_ERROR_STATUS(factory->CreateInstance(outer.Get(), IID_IVLUnknown), 0x8003B018);
    EXPECT_EQ(XPSFontManager::Living(), living + 1); // only the outer one
    // Made and asked for what it lacks: gone again.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITPXService), nullptr);
    EXPECT_EQ(XPSFontManager::Living(), living + 1);
    TempRef<IVLUnknown> made(factory->CreateInstance(nullptr, IID_IVLUnknown));
    EXPECT_TRUE(made);
    // The two are the outer object and this one. Neither the refused aggregation nor the request
    // for a missing interface has left an object behind.
    EXPECT_EQ(XPSFontManager::Living(), living + 2);
    // The PostScript focus's questions: before any text no font is downloaded.
    TempRef<IPSFontManager> manager(made.Get(), IID_IPSFontManager);
    EXPECT_FALSE(manager->UsesResources(kPSResourcesNeeded));
    EXPECT_FALSE(manager->UsesResources(kPSResourcesSupplied));
}

// ---- the module's start-up and end ----

// The program's extension manager over a folder of the program's and the module's resources,
// the program-wide registry, and the module's domain put back afterwards.
class TPXStartupTest : public ModuleLoadTest {
protected:
    TPXStartupTest() : ModuleLoadTest("TPX") {}
    void SetUp() override {
        ModuleLoadTest::SetUp();
        savedDomain = gOwnDomain;
        registry.Attach(static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry)));
        ASSERT_TRUE(registry);
    }
    void TearDown() override {
        // The domain and the registry belong to the whole process. Services that a test caused to
        // be registered are withdrawn here, since the next test checks that they are not there.
        gOwnDomain = savedDomain;
        if (registry) {
            WithdrawAll(registry.Get(), kFontServiceId);
            WithdrawAll(registry.Get(), kTPXServiceId);
            WithdrawAll(registry.Get(), kPSFontManagerId);
        }
        registry.Clear();
        ModuleLoadTest::TearDown();
    }
    // The list is a ring with the head as one of its nodes, so the walk ends when it comes back to
    // the head. The null check covers a head that has not been linked yet. Of() leads from a node
    // to the action containing it.
    static bool InList(Sorvex::TStartupAction* action, TDoubleLinked& list) {
        for (TDoubleLinked* node = list.next; node && node != &list; node = node->next)
            if (Sorvex::TStartupAction::Of(node) == action) return true;
        return false;
    }

    CDomain* savedDomain = nullptr;
    TempRef<ISorvexServiceRegistry> registry;
};

TEST_F(TPXStartupTest, APassBeforeTheExtensionsAreOpenRegistersNothing) {
    // Constructing the action links it into the start-up list, as the next line checks, so no
    // separate registration is needed.
    TServiceCreationAction action;
    ASSERT_TRUE(InList(&action, Sorvex::TStartupAction::StartupList()));
    // No extension manager yet, then one whose automatic extensions are not open.
    EXPECT_FALSE(action.DoStartup());
    quib = std::make_unique<CQuib>();
    ASSERT_FALSE(quib->AutomaticExtensionsAreOpen());
    EXPECT_FALSE(action.DoStartup());
    EXPECT_FALSE(registry->IsServiceRegistered(kTPXServiceId));
    // A pass that answers false has to leave the action in the list, so that a later pass can try
    // again once the extensions are open.
    EXPECT_TRUE(InList(&action, Sorvex::TStartupAction::StartupList()));
    EXPECT_EQ(XTPXServiceImpl::Instance(), nullptr);
}

TEST_F(TPXStartupTest, WithoutTheStringTableNothingIsRegistered) {
    quib = std::make_unique<CQuib>();
    // An empty list loads nothing but still brings the manager to the state where the automatic
    // extensions count as open. Without it DoStartup would answer false early and not reach the
    // step that needs the string table.
    quib->LoadExtensions(std::vector<std::string>{});
    ASSERT_TRUE(quib->AutomaticExtensionsAreOpen());
    // A registry whose factories cannot make the string table: the program's took the
    // creators linked so far.
    TempRef<IVLUnknown> drained(registry->AcquireService(kPSFontManagerId, IID_IVLUnknown));
    ASSERT_FALSE(HasPendingCreators());
    ISorvexServiceRegistry* own = MakeServiceRegistry();
    // The exchange returns the registry that was in place. It has to be put back before the
    // replacement is released, or the process would be left with a registry that is gone.
    ISorvexServiceRegistry* program = ExchangeSorvexServiceRegistry(own);
    TServiceCreationAction action;
    EXPECT_ERROR_STATUS(action.DoStartup(), 0x80041018);
    EXPECT_FALSE(own->IsServiceRegistered(kTPXServiceId));
    // The error passes through DoStartup before anything is registered, and the action stays in
    // the list just as after a pass that answered false.
    EXPECT_TRUE(InList(&action, Sorvex::TStartupAction::StartupList()));
    EXPECT_EQ(XTPXServiceImpl::Instance(), nullptr);
    ExchangeSorvexServiceRegistry(program);
    own->Release();
}

TEST_F(TPXStartupTest, TheFontServiceIsWithdrawnOnceTheApplicationIsGone) {
    TFontServiceShutdownAction action;
    ASSERT_TRUE(InList(&action, Sorvex::TStartupAction::ShutdownList()));
    TempRef<IVLUnknown> fonts(registry->AcquireService(kFontServiceId, IID_IVLUnknown));
    ASSERT_TRUE(fonts);
    // Only its being there is looked at.
    CApplication* application = gApplication;
    gApplication = reinterpret_cast<CApplication*>(&action);
    // Both calls on this action get the same argument, so the different results come from
    // gApplication alone: false while it is set, and true once it is null.
    EXPECT_FALSE(action.DoShutdown(false));
    gApplication = nullptr;
    EXPECT_TRUE(registry->IsServiceRegistered(kFontServiceId));
    EXPECT_TRUE(action.DoShutdown(false));
    gApplication = application;
    EXPECT_FALSE(registry->IsServiceRegistered(kFontServiceId));
    // A finished action takes itself out of the shutdown list, while the refused call above did
    // not finish it.
    EXPECT_FALSE(InList(&action, Sorvex::TStartupAction::ShutdownList()));
    // Without a font service there is nothing to withdraw.
    TFontServiceShutdownAction again;
    // Having nothing to do counts as done. The check after it makes sure that the call did not
    // bring a font service into being just to look for one.
    EXPECT_TRUE(again.DoShutdown(true));
    EXPECT_FALSE(registry->IsServiceRegistered(kFontServiceId));
}

TEST_F(TPXStartupTest, TheEndWithdrawsTheFontServiceEvenBeforeTheTypographyService) {
    TempRef<IVLUnknown> manager(registry->AcquireService(kPSFontManagerId, IID_IVLUnknown));
    ASSERT_TRUE(manager);
    TempRef<IVLUnknown> names(Sorvex::AcquireProgramNameAtoms(Sorvex::IID_INameAtoms));
    ASSERT_TRUE(names);
    // These two preconditions make the case: the module ends before its typography service was
    // ever made and with no font service registered.
    ASSERT_EQ(XTPXServiceImpl::Instance(), nullptr);
    ASSERT_FALSE(registry->IsServiceRegistered(kFontServiceId));
    // The font service is made through its factory to be withdrawn.
    const int32_t livingManagers = XPSFontManager::Living();
    TerminateModule();
    // The domain pointer is replaced by a marker for the ended module, so it has to be restored
    // before the module's services are used again below.
    EXPECT_EQ(gOwnDomain, kModuleDomainEnded);
    EXPECT_FALSE(registry->IsServiceRegistered(kFontServiceId));
    EXPECT_TRUE(registry->IsServiceRegistered(kPSFontManagerId));
    EXPECT_TRUE(registry->IsServiceRegistered(Sorvex::kNameAtomsServiceId));
    // The manager and the name table stay registered through the end, and the equal count shows
    // that no further manager was left alive by it.
    EXPECT_EQ(XPSFontManager::Living(), livingManagers);
    // A font service registered before is withdrawn too.
    gOwnDomain = savedDomain;
    TempRef<IVLUnknown> fonts(registry->AcquireService(kFontServiceId, IID_IVLUnknown));
    ASSERT_TRUE(fonts);
    TerminateModule();
    EXPECT_FALSE(registry->IsServiceRegistered(kFontServiceId));
    EXPECT_EQ(gOwnDomain, kModuleDomainEnded);
    // TearDown of this fixture withdraws three services, and the name table is not one of them. It
    // was registered by this test, so it is withdrawn here.
    WithdrawAll(registry.Get(), Sorvex::kNameAtomsServiceId);
}

// ---- the printer's fonts ----

TEST(TPXFontManagerTest, ThePrinterFontsComeFromItsPPDFile) {
    const std::string ppd = "*PPD-Adobe: \"4.3\"\n*Font Courier: Standard \"(002.004S)\" "
                            "Standard ROM\n*NickName: \"Test\"\n*Font Times-Roman: Standard "
                            "\"(001.007S)\" Standard ROM\n";
    auto* stream = new TVectorStream(0, false);
    stream->bytes.assign(ppd.begin(), ppd.end());
    TempRef<XPSFontManager> manager;
    manager.Attach(new XPSFontManager);
    {
        // The parser reads from the stream, so it gets a block of its own and is gone before the
        // stream is released.
        TPPDParser parser(stream);
        manager->TakePrinterFonts(&parser);
    }
    stream->Release();
    // The names come in the order of the file. The NickName line between the two font lines must
    // neither end the list nor add to it.
    EXPECT_EQ(manager->PrinterFonts(), (std::vector<std::string>{"Courier", "Times-Roman"}));
    // Without "LanguageLevel" and "TTRasterizer" the printer is level 1 and takes no Type 42.
    EXPECT_EQ(manager->GetLanguageLevel(), 1);
    EXPECT_EQ(manager->GetTTRasterizer(), -1);
    // The printer's answers are turned into numbers: Type42 gives 1, and Accept68K gives -1, the
    // same as no entry. Levels 2 and 3 are taken as they stand, but "9" falls back to level 1.
    struct TCase {
        const char* lines;
        int32_t level;
        int32_t rasterizer;
    } cases[] = {{"*LanguageLevel: \"3\"\n*TTRasterizer: Type42\n", 3, 1},
                 {"*LanguageLevel: \"2\"\n*TTRasterizer: Accept68K\n", 2, -1},
                 {"*LanguageLevel: \"9\"\n", 1, -1}};
    for (const TCase& c : cases) {
        TempRef<XPSFontManager> other;
        other.Attach(new XPSFontManager);
        const std::string text = std::string("*PPD-Adobe: \"4.3\"\n") + c.lines;
        auto* source = new TVectorStream(0, false);
        source->bytes.assign(text.begin(), text.end());
        {
            TPPDParser parser(source);
            other->TakePrinterFonts(&parser);
        }
        source->Release();
        EXPECT_EQ(other->GetLanguageLevel(), c.level) << c.lines;
        EXPECT_EQ(other->GetTTRasterizer(), c.rasterizer) << c.lines;
    }
    // A printer without a PPD file has no fonts of its own to tell.
    manager->TakePrinterFonts(nullptr);
    // Null replaces the list taken before with an empty one, so the fonts of an earlier printer do
    // not stay behind.
    EXPECT_TRUE(manager->PrinterFonts().empty());
}

// A symbol font reaches the glyphs it names by standard names through their Unicode values too
// (the glyph names and the Adobe Glyph List of the module's registry).
TEST_F(TPXResourcesTest, SymbolFontsReachNamedGlyphsByTheirUnicodeValues) {
    using namespace SfntTest;
    constexpr uint16_t kGlyphs = 4;
    TBe head;
    head.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(0).u16(1000);
    // The last but one value, 0, chooses short glyph offsets of two bytes. "loca" therefore has 2
    // * (4 + 1) = 10 bytes below, and being all zero it makes every glyph empty.
    head.zeros(16).s16(0).s16(-200).s16(1000).s16(800).u16(0).u16(8).s16(2).s16(0).s16(0);
    TBe hhea;
    // The last field is the number of full metrics. It equals the glyph count, so "hmtx" must hold
    // an advance and a bearing for each of the four glyphs.
    hhea.u32(0x00010000).s16(800).s16(-200).s16(90).zeros(24).u16(kGlyphs);
    TBe hmtx;
    for (uint16_t g = 0; g < kGlyphs; ++g)
        hmtx.u16(500).s16(0);
    // Glyph 1 at U+F041 is "A" (standard Macintosh name 36), glyph 2 at U+F042 "alpha", glyph 3
    // at U+F043 a name the glyph list lacks.
    TBe named;
    // After the count comes one name index for each glyph. Indices below 258 choose a standard
    // Macintosh name, and the others count into the strings that follow: 258 is "alpha" and 259
    // "notlist". Each string has its length in front, here 5 and 7.
    named.u32(0x00020000).zeros(28).u16(kGlyphs).u16(0).u16(36).u16(258).u16(259);
    named.u8(5).text("alpha").u8(7).text("notlist");
    const std::vector<uint8_t> unnamed = TBe().u32(0x00030000).zeros(28).b;
    // The glyph is the character plus the delta, modulo 65536. With 1 - 0xF041, U+F041 gives 1 and
    // U+F043 gives 3, and the cast to 16 bits does not change that result. The segment at 0xFFFF
    // is the end mark that the format requires.
    const std::vector<uint8_t> symbols = CMapTable(
        {{3, 0, Format4({{0xF041, 0xF043, int16_t(1 - 0xF041), 0}, {0xFFFF, 0xFFFF, 1, 0}})}});
    // U+0041 straight to glyph 3, then U+F041 (named "A") to glyph 1: the later pair wins.
    const std::vector<uint8_t> both = CMapTable({{3, 0,
                                                  Format4({{0x41, 0x41, int16_t(3 - 0x41), 0},
                                                           {0xF041, 0xF043, int16_t(1 - 0xF041), 0},
                                                           {0xFFFF, 0xFFFF, 1, 0}})}});
    struct TCase {
        const char* what;
        std::vector<uint8_t> post;
        std::vector<uint8_t> cmap;
        std::vector<uint16_t> want;         // glyphs of U+0041, U+03B1, U+F041, U+F043
        std::vector<uint32_t> glyphOneFrom; // characters of glyph 1, best first
    };
    const TCase cases[] = {
        {"named glyphs", named.b, symbols, {1, 2, 1, 3}, {0x41, 0xF041}},
        {"no glyph names: the plain map", unnamed, symbols, {0, 0, 1, 3}, {0xF041}},
        {"a later pair replaces an earlier one", named.b, both, {1, 2, 1, 3}, {0x41, 0xF041}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempRef<XTestTables> t;
        t.Attach(new XTestTables);
        t->Set("head", head.b)
            .Set("maxp", TBe().u32(0x00005000).u16(kGlyphs).b)
            .Set("hhea", hhea.b)
            .Set("hmtx", hmtx.b)
            .Set("post", c.post)
            .Set("name", TBe().u16(0).u16(0).u16(6).b)
            .Set("cmap", c.cmap)
            .Set("glyf", {0, 0})
            .Set("loca", std::vector<uint8_t>(2 * (kGlyphs + 1), 0));
        TempRef<XTTFontHandler> h;
        h.Attach(new XTTFontHandler(t.Get()));
        TempRef<IUnicodeMapping> mapping(
            static_cast<IUnicodeMapping*>(h->AcquireUnicodeMapping(IID_IUnicodeMapping)));
        ASSERT_TRUE(mapping);
        const uint16_t chars[] = {0x41, 0x3B1, 0xF041, 0xF043};
        uint16_t glyphs[4] = {};
        // Passing a counter makes the call go on past characters without a glyph. The case without
        // glyph names needs this: its first two characters map to 0 and the last two must still be
        // reached. Without a counter the mapping stops at the first one.
        int16_t missing = 0;
        mapping->MapCharacters(chars, 4, glyphs, nullptr, &missing);
        EXPECT_EQ(std::vector<uint16_t>(glyphs, glyphs + 4), c.want);
        // The plain character comes before the private-use code among a glyph's characters.
        TempRef<IInverseUnicodeMapping> inverse(static_cast<IInverseUnicodeMapping*>(
            mapping->AcquireInverseMapping(IID_IInverseUnicodeMapping)));
        ASSERT_TRUE(inverse);
        uint32_t from[10] = {};
        // The result is the number of characters written, so just the first n entries are
        // compared.
        const int32_t n = inverse->GetCharacters(1, from, 10);
        EXPECT_EQ(std::vector<uint32_t>(from, from + n), c.glyphOneFrom);
        EXPECT_EQ(inverse->CountCharacters(1), int32_t(c.glyphOneFrom.size()));
        // The glyph of a name the glyph list lacks keeps only its private-use code.
        EXPECT_EQ(inverse->GetCharacters(3, from, 10), 1);
        EXPECT_EQ(from[0], 0xF043u);
    }
}

// A symbol font's mapping: "AB" with B unmapped, and the Unicode blocks of its characters
// (the Adobe Glyph List's additions among them).
TEST_F(TPXResourcesTest, SymbolMappingsStopAtAnUnmappedCharacterAndNameTheirBlocks) {
    using namespace SfntTest;
    // The test needs the Unicode service, so it is skipped and not failed where that service
    // cannot be had.
    if (!TempRef<Sorvex::IUnicodeService>(AcquireUnicodeInterface<Sorvex::IUnicodeService>()))
        GTEST_SKIP() << "the ICU module is not loaded";
    constexpr uint16_t kGlyphs = 3;
    TBe head;
    head.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5).u16(0).u16(1000);
    head.zeros(16).s16(0).s16(-200).s16(1000).s16(800).u16(0).u16(8).s16(2).s16(0).s16(0);
    TBe hhea;
    hhea.u32(0x00010000).s16(800).s16(-200).s16(90).zeros(24).u16(kGlyphs);
    TBe hmtx;
    for (uint16_t g = 0; g < kGlyphs; ++g)
        hmtx.u16(500).s16(0);
    TBe named;
    named.u32(0x00020000).zeros(28).u16(kGlyphs).u16(0).u16(36).u16(258);
    named.u8(5).text("alpha");
    TempRef<XTestTables> t;
    t.Attach(new XTestTables);
    t->Set("head", head.b)
        .Set("maxp", TBe().u32(0x00005000).u16(kGlyphs).b)
        .Set("hhea", hhea.b)
        .Set("hmtx", hmtx.b)
        .Set("post", named.b)
        .Set("name", TBe().u16(0).u16(0).u16(6).b)
        .Set("cmap",
             CMapTable(
                 {{3, 0,
                   Format4({{0xF041, 0xF042, int16_t(1 - 0xF041), 0}, {0xFFFF, 0xFFFF, 1, 0}})}}))
        .Set("glyf", {0, 0})
        .Set("loca", std::vector<uint8_t>(2 * (kGlyphs + 1), 0));
    TempRef<XTTFontHandler> h;
    h.Attach(new XTTFontHandler(t.Get()));
    TempRef<IUnicodeMapping> mapping(
        static_cast<IUnicodeMapping*>(h->AcquireUnicodeMapping(IID_IUnicodeMapping)));
    ASSERT_TRUE(mapping);
    // "A" reaches glyph 1 because the glyph at U+F041 has that name. "B" reaches nothing: the
    // glyph at U+F042 is named "alpha", so it gets U+03B1 and not U+0042.
    const uint16_t ab[] = {0x41, 0x42};
    // The 9 is no glyph of this font, so an entry the call did not write can be told from one it
    // set to 0.
    uint16_t glyphs[2] = {9, 9};
    uint16_t positions[2] = {};
    int16_t missing = -1;
    // With a counter both characters are handled: the second gets glyph 0 and is counted as
    // missing. The call below has no counter, so it returns 1, the number of characters before the
    // one it stopped at.
    EXPECT_EQ(mapping->MapCharacters(ab, 2, glyphs, positions, &missing), 2);
    EXPECT_EQ(glyphs[0], 1);
    EXPECT_EQ(glyphs[1], 0);
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(positions[1], 2);
    glyphs[0] = glyphs[1] = 9;
    EXPECT_EQ(mapping->MapCharacters(ab, 2, glyphs, nullptr, nullptr), 1);
    EXPECT_EQ(glyphs[0], 1);
    EXPECT_EQ(glyphs[1], 9) << "nothing written for the character it stopped at";
    // Basic Latin (bit 0), Greek (bit 7) and the private-use area (bit 60).
    uint32_t ranges[4] = {~0u, ~0u, ~0u, ~0u};
    mapping->GetUnicodeRanges(ranges);
    EXPECT_EQ(ranges[0], (1u << 0) | (1u << 7));
    // Bit 60 lies in the second 32-bit word, as bit 28. All four words start with every bit set,
    // so the call has to clear what does not apply.
    EXPECT_EQ(ranges[1], 1u << (60 - 32));
    EXPECT_EQ(ranges[2], 0u);
    EXPECT_EQ(ranges[3], 0u);
}

// A face's character map and glyph names as the test gives them.
class XPairMapping final : public Sorvex::XBase<Sorvex::TInterfaceList<IUnicodeMapping>> {
public:
    explicit XPairMapping(std::multimap<uint16_t, uint16_t> p) : pairs(std::move(p)) {}
    uint16_t NarrowCodePoint(int32_t, int32_t codePoint) override { return uint16_t(codePoint); }
    // Unlike a font handler's mapping, this one goes through all the characters whether or not a
    // counter is passed, and it ignores the positions. A character stored with glyph 0 counts as
    // unmapped, the same as one that is not stored.
    uint16_t MapCharacters(const uint16_t* chars, uint16_t count, uint16_t* glyphs, uint16_t*,
                           int16_t* missing) override {
        int16_t unmapped = 0;
        for (uint16_t i = 0; i < count; ++i) {
            auto found = pairs.find(chars[i]);
            glyphs[i] = found == pairs.end() ? 0 : found->second;
            unmapped += glyphs[i] == 0;
        }
        if (missing) *missing = unmapped;
        return count;
    }
    void GetUnicodeRanges(uint32_t ranges[4]) override { std::fill(ranges, ranges + 4, 0u); }
    // A new inverse is built on each call by turning every pair round. The caller gets a reference
    // of its own through AcquireInterface, and the local one is dropped on return.
    IVLUnknown* AcquireInverseMapping(const TGUID& iid) override {
        TempRef<XInverseBMPMapping> inverse(new XInverseBMPMapping);
        for (const auto& [character, glyph] : pairs)
            inverse->Add(glyph, character);
        return inverse->AcquireInterface(iid);
    }

private:
    std::multimap<uint16_t, uint16_t> pairs; // character -> glyph
};

class XNamedGlyphs final : public Sorvex::XBase<Sorvex::TInterfaceList<IGlyphNames>> {
public:
    explicit XNamedGlyphs(std::map<uint16_t, uint32_t> n) : names(std::move(n)) {}
    // A glyph without an entry gets 0, which stands for no name. The opposite direction has no
    // data here and answers 0 for every name.
    uint32_t GetGlyphName(uint16_t glyph) override { return FirstOf(names, glyph, 0u); }
    uint16_t GetGlyphByName(uint32_t) override { return 0; }

private:
    std::map<uint16_t, uint32_t> names;
};

// The order of preference among the characters of one glyph.
TEST(InverseBMPMappingTest, CharactersComeInTheirOrderOfPreference) {
    struct TCase {
        const char* what;
        std::vector<uint16_t> added;
        // The limit takes effect after the ordering, not on the order of adding. Of 0xE000,
        // 0xF000, 0xF100, 0x42 and 0x41 the best three are 0x41, 0x42 and 0xF100, although the
        // first two were added last.
        int32_t max;
        // The rows show the groups: characters outside the private-use area, then 0xF100 to
        // 0xF8FF, then the symbol codes 0xF000 to 0xF0FF, then those from 0xE000. Within a group
        // the lower code comes first.
        std::vector<uint32_t> want;
    };
    const TCase cases[] = {
        {"plain, symbol, other private use", {0xF041, 0x41, 0xE041}, 10, {0x41, 0xF041, 0xE041}},
        {"the best one only", {0xF041, 0x41, 0xE041}, 1, {0x41}},
        {"space before no-break space", {0xA0, 0x20}, 10, {0x20, 0xA0}},
        {"the groups, each ascending",
         {0xE100, 0xF0FF, 0xF100, 0x3B1, 0x20, 0xF000, 0x41, 0xF8FF, 0xE000},
         10,
         {0x20, 0x41, 0x3B1, 0xF100, 0xF8FF, 0xF000, 0xF0FF, 0xE000, 0xE100}},
        {"the worst fall out", {0xE000, 0xF000, 0xF100, 0x42, 0x41}, 3, {0x41, 0x42, 0xF100}},
        {"a pair added twice is kept twice", {0x41, 0x41}, 10, {0x41, 0x41}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempRef<XInverseBMPMapping> inverse(new XInverseBMPMapping);
        inverse->Add(3, 0x30); // another glyph's character stays out
        for (uint16_t character : c.added)
            inverse->Add(7, character);
        uint32_t out[10] = {};
        const int32_t n = inverse->GetCharacters(7, out, c.max);
        EXPECT_EQ(std::vector<uint32_t>(out, out + n), c.want);
        // The count ignores the limit and includes repeated pairs, so it can be larger than the
        // number of characters written.
        EXPECT_EQ(inverse->CountCharacters(7), int32_t(c.added.size()));
        EXPECT_EQ(inverse->GetCharacters(8, out, 10), 0);
    }
}

TEST(FontEncodingMapperTest, ReplacesMappedCharactersAndReversesItsPairs) {
    TempRef<XFontEncodingMapper> mapper(new XFontEncodingMapper);
    mapper->AddPair(u'B', 0xF042);
    mapper->AddPair(u'A', 0xF0FF);
    mapper->AddPair(u'A', 0xF041); // replaces the earlier target
    mapper->AddPair(u'Z', 0xF042); // same target as B: Z is later in character order
    // Four calls leave three pairs, for A, B and Z, because a character has one target and the
    // later one wins. Different characters may share a target.
    EXPECT_EQ(mapper->PairCount(), 3u);
    std::u16string text = u"ABC";
    // The text is changed in place, and true means that at least one character was replaced. "C"
    // has no pair and stays. When nothing matches, or the count is 0 or negative, the answer is
    // false and the text is left alone.
    EXPECT_TRUE(mapper->MapCharacters(text.data(), 3));
    EXPECT_EQ(text, (std::u16string{0xF041, 0xF042, u'C'}));
    std::u16string plain = u"xyz";
    EXPECT_FALSE(mapper->MapCharacters(plain.data(), 3));
    EXPECT_EQ(plain, u"xyz");
    EXPECT_FALSE(mapper->MapCharacters(text.data(), 0));
    EXPECT_FALSE(mapper->MapCharacters(text.data(), -1));
    TempRef<IUCS2Mapper> back(
        static_cast<IUCS2Mapper*>(mapper->AcquireInverseMapper(IID_IUCS2Mapper)));
    ASSERT_TRUE(back);
    // U+F041 goes back to "A". U+F042 was the target of both B and Z, and the reverse keeps the
    // later of the two in character order, so the text comes back as "AZC" and not as "ABC".
    EXPECT_TRUE(back->MapCharacters(text.data(), 3));
    EXPECT_EQ(text, u"AZC");
    TempRef<IVLUnknown> again(mapper->AcquireInverseMapper(IID_IVLUnknown));
    EXPECT_EQ(static_cast<IVLUnknown*>(back.Get()), again.Get()) << "made once and kept";
    EXPECT_EQ(mapper->AcquireInverseMapper(IID_IUnicodeMapping), nullptr);
}

TEST_F(TPXResourcesTest, EncodingMapperBuilderAddsWhatEachCodeContributes) {
    if (!TempRef<Sorvex::IUnicodeConversion>(AcquireUnicodeInterface<Sorvex::IUnicodeConversion>()))
        GTEST_SKIP() << "the ICU module is not loaded";
    TGlyphNameRegistry* names = XPSStandardEncoding::Instance();
    const uint32_t space = names->NameOfNumber(2);
    TempRef<SfntTest::XTestHandler> face(new SfntTest::XTestHandler(20, 1000));
    // Character to glyph. Glyph 5 has a single plain character and glyph 6 a single private-use
    // one, while 7, 8 and 10 have two each, so that the builder has to choose. Glyphs 1, 3 and 9
    // have none.
    TempRef<XPairMapping> mapping(new XPairMapping({{0x41, 5},
                                                    {0xF042, 6},
                                                    {0xF045, 7},
                                                    {0xE045, 7},
                                                    {0xF020, 8},
                                                    {0xA0, 8},
                                                    {0xF021, 10},
                                                    {0xA1, 10}}));
    face->SetMapping(mapping.Get());
    TempRef<XNamedGlyphs> glyphNames(new XNamedGlyphs({{8, space}}));
    face->SetNames(glyphNames.Get());
    // A code turns into the character it has in the encoding, so 0x80 becomes U+20AC. Its target
    // is a character by which the face reaches the glyph. Glyph 7 gives U+F045 ahead of U+E045,
    // and glyph 10 gives U+00A1. Glyph 8 gives U+0020 because of its name, although U+0020 is not
    // in the map.
    struct TCase {
        const char* what;
        uint8_t code;
        uint16_t glyph;
        char16_t from; // 0: nothing added
        char16_t to;
    };
    const TCase cases[] = {
        {"the face reaches the glyph already", 0x41, 5, 0, 0},
        {"one character of the glyph", 0x42, 6, u'B', 0xF042},
        {"glyphs 0 and 1", 0x43, 1, 0, 0},
        {"a control code of a low glyph", 0x05, 3, 0, 0},
        {"a glyph without characters", 0x44, 9, 0, 0},
        {"the best of several", 0x45, 7, u'E', 0xF045},
        {"a glyph named space", 0x7E, 8, u'~', 0x20},
        {"several, unnamed: the first", 0x80, 10, 0x20AC, 0xA1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh builder, so the pair count tells what this one code added.
        TFontEncodingMapperBuilder builder(face.Get(), kSymbolMapperEncoding);
        builder.AddCode(c.code, c.glyph);
        TempRef<XFontEncodingMapper> mapper(builder.TakeMapper());
        ASSERT_TRUE(mapper);
        EXPECT_EQ(mapper->PairCount(), c.from ? 1u : 0u);
        if (!c.from) continue;
        char16_t character = c.from;
        EXPECT_TRUE(mapper->MapCharacters(&character, 1));
        EXPECT_EQ(uint32_t(character), uint32_t(c.to));
    }
    // An encoding the service has no converter for adds nothing.
    {
        TFontEncodingMapperBuilder builder(face.Get(), 0x4FF);
        // The same code and glyph add a pair under the symbol encoding above, so the count of 0
        // comes from the encoding alone.
        builder.AddCode(0x42, 6);
        TempRef<XFontEncodingMapper> mapper(builder.TakeMapper());
        EXPECT_EQ(mapper->PairCount(), 0u);
    }
    // Missing objects and services.
    EXPECT_ERROR_STATUS(TFontEncodingMapperBuilder(nullptr, kSymbolMapperEncoding), 0x80041018);
    // This handler is complete except that no mapping was set, which is what the builder must
    // refuse. It gives the same status as a null handler.
    TempRef<SfntTest::XTestHandler> unmapped(new SfntTest::XTestHandler(20, 1000));
    EXPECT_ERROR_STATUS(TFontEncodingMapperBuilder(unmapped.Get(), kSymbolMapperEncoding),
                        0x80041018);
    {
        // The Unicode service is out of reach while this object lives. The face is the one that
        // worked above, so the error can come from nothing but the missing service.
        TNoUnicodeService without;
        EXPECT_ERROR_STATUS(TFontEncodingMapperBuilder(face.Get(), kSymbolMapperEncoding),
                            0x80041018);
    }
}

} // namespace
