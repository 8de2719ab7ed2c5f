// The extension manager: descriptors read from each module's resources, providers resolved,
// duplicates dropped, the initialisation order, the test-built modules A, B and C loaded and
// started in that order, errors reported, and termination with dependents first.
#include "runtime/extensions/extension_manager.h"

#include "core/kernel/exception.h"
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/handle.h"
#include "core/strings/str.h"
#include "core/strings/unicode_conversion.h"
#include "core/kernel/value.h"
#include "core/services/domain_services.h"
#include "core/services/service_registry.h"
#include "host/alerts/alert_log.h"
#include "runtime/application/application.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/extensions/quib_descriptor.h"
#include "runtime/tests/extensions/quib_descriptor_bytes.h"
#include "tools/rescomp/resource_compiler.h"
#include "testing/test_paths.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Drives CQuib with resource files written on the spot into a private folder and checks what it
// reports, lists and starts. A test writes descriptors with Module, passes module names to Load,
// and then reads the error reports, the CDomain list and gEvents, which the built test libraries
// fill through QuibTestRecord. Most tests name libraries of which only the resource file exists;
// the tests of loading and starting take real ones from the build tree, with their resources still
// coming from the private folder. The reporter, the resource folder and gEvents outlive a single
// test, so SetUp prepares them and TearDown ends the manager before putting them back.
std::vector<std::string> gEvents;

} // namespace

// The test modules report their entry points here.
extern "C" __attribute__((visibility("default"))) void QuibTestRecord(const char* event) {
    // C linkage and default visibility let a library loaded at run time find this function by its
    // plain name. The text is copied, so the caller's pointer need not outlive the call.
    gEvents.emplace_back(event);
}

namespace {

constexpr uint32_t kTypeQuib = ResType("Quib");
constexpr uint32_t kTypeTest = ResType("Test");
// The unit of the version numbers below: 3 * kV is 0x00030000. A need written {"Unicode", kV, kV}
// is met by the program's part, which is declared with 3 * kV and kV.
constexpr int32_t kV = 0x00010000;

// Comparing whole vectors of these checks the number and the order of the reports as well as their
// content.
struct TReport {
    int32_t status;
    // Empty for failures found after the scan, when needs are matched with providers; errors in
    // reading a module's resources give the file name.
    std::string file;
    bool operator==(const TReport& o) const { return status == o.status && file == o.file; }
};

class ExtensionTest : public KernelTest {
protected:
    // The folder, the reporter and the program's own resource file must all be in place before a
    // test makes a CQuib, so no manager is made here.
    void SetUp() override {
        KernelTest::SetUp();
        // Process number and test name together keep test programs running at the same time, and
        // the tests within one program, out of each other's folders.
        folder = std::filesystem::temp_directory_path() /
                 ("vorlano-quib-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        // Resources open only while a language folder is there, even though Module writes its
        // files beside it and not into it. One test removes it to make opening fail.
        std::filesystem::create_directories(folder / "EN");
        CDomain::SetResourceFolder(folder.string());
        CQuib::SetErrorReporter(
            [](int32_t status, const std::string& file, void* context) {
                // A lambda without captures is needed for a plain function pointer, so the vector
                // to fill travels as the context.
                static_cast<std::vector<TReport>*>(context)->push_back({status, file});
            },
            &reports);
        // The program's own module offers the part "Unicode".
        Module("Vorlano", {{1, QuibDescriptorBytes("Vorlano", kV, kV)},
                           {5, QuibDescriptorBytes("Unicode", 3 * kV, kV)}});
        gEvents.clear();
    }
    void TearDown() override {
        // The manager goes first: its end runs the modules' end code, which still records events,
        // and the reporter holds the address of this fixture's vector, so it is taken away before
        // the vector dies.
        quib.reset();
        CQuib::SetErrorReporter(nullptr, nullptr);
        CDomain::SetResourceFolder("");
        std::filesystem::remove_all(folder);
        gEvents.clear();
        KernelTest::TearDown();
    }

    // The resource file of a module, holding its descriptors by id and other resources of
    // type 'Test' by id.
    void Module(const std::string& name, const std::map<int16_t, std::vector<uint8_t>>& quibs,
                const std::map<int16_t, std::vector<uint8_t>>& others = {},
                uint32_t othersType = kTypeTest) {
        // The name serves both as the module's name and as the file's: Module("A", ...) writes
        // A.rrc, which is found for A.vlx. Descriptor 1 is the module's main one; those with other
        // ids offer further parts.
        std::vector<ResComp::TModuleResources> modules{{name, {}}};
        for (const auto& [id, bytes] : quibs)
            modules.front().resources.push_back({kTypeQuib, id, bytes, name});
        for (const auto& [id, bytes] : others)
            modules.front().resources.push_back({othersType, id, bytes, name});
        std::vector<uint8_t> image;
        std::vector<std::string> errors;
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(ResComp::WriteResourceFile(modules, &image, &errors));
        // An earlier file of the same name is replaced, which lets a test describe D1 anew for
        // each case. The stream closes when the helper returns, so the bytes are on disk before
        // Load reads them.
        std::ofstream out(folder / (name + ".rrc"), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()),
                  static_cast<std::streamsize>(image.size()));
    }
    // The chain A -> B -> C; C needs `cNeeds`.
    void Chain(const std::string& cNeeds = "Unicode") {
        // B asks for CPart, which is not C's main name but its second descriptor, so the chain
        // holds only if needs are matched against parts too.
        Module("A", {{1, QuibDescriptorBytes("A", kV, kV, {{"B", kV, kV}})}});
        Module("B", {{1, QuibDescriptorBytes("B", kV, kV, {{"CPart", kV, kV}})}});
        Module("C", {{1, QuibDescriptorBytes("C", kV, kV, {{cNeeds, kV, kV}})},
                     {2, QuibDescriptorBytes("CPart", kV, kV)}});
    }
    static std::string Built(const std::string& letter) {
        // The path leads to the build tree, yet the descriptors come from the test's folder:
        // resources are found by the module's name, not beside the library.
        return TestBuildPath(std::string("tests/quib_modules/") + letter + ".vlx");
    }
    void Load(const std::vector<std::string>& names, bool built = false) {
        std::vector<std::string> files;
        // Without `built` the path names a library that does not exist. Its resource file is
        // enough for tests of descriptors, lists and resource lookup.
        for (const std::string& name : names)
            files.push_back(built ? Built(name) : (folder / (name + ".vlx")).string());
        // The new manager is constructed before the assignment destroys an old one, so a test that
        // loads again resets `quib` first; otherwise two would live at once.
        quib = std::make_unique<CQuib>();
        quib->LoadExtensions(files);
    }
    // The main names of the domains still listed, in list order.
    static std::vector<std::string> Listed() {
        // Slots count from 1 and the first is the program's own domain, hence the start at 2.
        // Removed modules leave null slots, which are passed over.
        std::vector<std::string> names;
        for (int32_t i = 2; i <= CDomain::Count(); ++i)
            if (CDomain* d = CDomain::At(i)) names.push_back(QuibNameText(d->MainName()));
        return names;
    }
    // Searches by the name taken from the file, not by the descriptor's main name that Listed
    // gives. Two files D1 and D2 that both declare "Dup" can be told apart only here. The
    // program's slot is searched as well.
    static CDomain* Named(const std::string& name) {
        for (int32_t i = 1; i <= CDomain::Count(); ++i)
            if (CDomain* d = CDomain::At(i); d && d->Name() == name) return d;
        return nullptr;
    }

    std::filesystem::path folder;
    // Load does not clear this, so it gathers the reports of all loads within one test.
    std::vector<TReport> reports;
    std::unique_ptr<CQuib> quib;
};

TEST_F(ExtensionTest, ChainStartsProvidersFirstWhateverTheScanOrderAndEndsDependentsFirst) {
    Chain();
    // The same events are expected for all three orders, so the order of the files must not show
    // in the result.
    const std::vector<std::vector<std::string>> orders = {
        {"A", "B", "C"}, {"C", "B", "A"}, {"B", "A", "C"}};
    for (const auto& order : orders) {
        gEvents.clear();
        Load(order, true);
        EXPECT_TRUE(reports.empty());
        EXPECT_TRUE(quib->AutomaticExtensionsAreOpen());
        // Every library is loaded, globally, before any starts.
        EXPECT_EQ(gEvents, (std::vector<std::string>{"C:load", "B:load", "A:load", "C:init(ABC)",
                                                     "B:init(ABC)", "A:init(ABC)"}))
            << order[0] << order[1] << order[2];
        CDomain* a = Named("A");
        CDomain* b = Named("B");
        CDomain* c = Named("C");
        ASSERT_TRUE(a && b && c);
        EXPECT_EQ(a->ImportList(), std::vector<CDomain*>{b});
        EXPECT_EQ(b->ImportList(), std::vector<CDomain*>{c});
        // C asks for Unicode, a part of the program's own module, so its provider is the base
        // domain.
        EXPECT_EQ(c->ImportList(), std::vector<CDomain*>{quib->BaseDomain()});
        // Only B imports C directly; A reaches it through B and does not count.
        EXPECT_EQ(c->UserCount(), 1);
        EXPECT_EQ(c->Flags(), 0x0036);
        EXPECT_NE(c->LookupCodeExport("ExtensionInitialize"), nullptr);
        // At quit each module ends once, its dependents before it.
        gEvents.clear();
        // The pointers a, b and c are not used after this point, since the manager's end ends
        // their modules.
        quib.reset();
        EXPECT_EQ(gEvents, (std::vector<std::string>{"A:end", "B:end", "C:end"}));
        // The domain list is reached through static calls and not through the manager, so each
        // round empties it, after the manager has gone, before the next one begins.
        CDomain::DropAll();
    }
}

TEST_F(ExtensionTest, AMissingProviderRemovesTheChainPassByPass) {
    // No module offers "Nowhere". C falls first and takes CPart with it, then B fails for want of
    // CPart, then A for want of B: one report each.
    Chain("Nowhere");
    Load({"A", "B", "C"}, true);
    // C is reported without a file name; B and A lose their provider and follow.
    EXPECT_EQ(reports, (std::vector<TReport>{{kStatusQuibPartNotFound, ""},
                                             {kStatusQuibPartNotFound, ""},
                                             {kStatusQuibPartNotFound, ""}}));
    EXPECT_TRUE(Listed().empty());
    // Not even a load event, although the libraries are real: needs are settled before any library
    // is opened.
    EXPECT_TRUE(gEvents.empty());
    // The slots stay: indexes held elsewhere keep their meaning.
    EXPECT_EQ(CDomain::Count(), 4);
}

TEST_F(ExtensionTest, DuplicatesKeepTheNewestTheEarlierOfEqualsGoesAndTheProgramWins) {
    struct TCase {
        int32_t first, second;
        const char* kept; // the file name kept, or "" for none
    };
    // The higher version stays wherever it stands: 0x00060001 wins as first and as second. With
    // equal versions the later file, D2, stays.
    const TCase cases[] = {
        {0x00060001, 0x00060000, "D1"},
        {0x00060000, 0x00060001, "D2"},
        {0x00060000, 0x00060000, "D2"},
    };
    for (const TCase& c : cases) {
        Module("D1", {{1, QuibDescriptorBytes("Dup", c.first, 0)}});
        Module("D2", {{1, QuibDescriptorBytes("Dup", c.second, 0)}});
        Load({"D1", "D2"});
        EXPECT_EQ(Listed(), std::vector<std::string>{"Dup"});
        // Both files declare "Dup", so the list above looks the same whichever survived; the file
        // name shows which it was.
        EXPECT_NE(Named(c.kept), nullptr) << c.first << " " << c.second;
        // Dropping a duplicate is no error.
        EXPECT_TRUE(reports.empty());
        quib.reset();
        CDomain::DropAll();
    }
    // A module offering the program's own part is dropped, and one whose main name is another's
    // part goes too.
    Module("U",
           {{1, QuibDescriptorBytes("U", kV, kV)}, {3, QuibDescriptorBytes("Unicode", 9 * kV, 0)}});
    Module("P", {{1, QuibDescriptorBytes("CPart", kV, kV)}});
    Module("C", {{1, QuibDescriptorBytes("C", kV, kV)}, {2, QuibDescriptorBytes("CPart", kV, kV)}});
    // U offers Unicode as 9 * kV against the program's 3 * kV and still goes, so the version does
    // not count against the program. P and C both offer CPart as kV, and the earlier of equals, P,
    // goes.
    Load({"U", "P", "C"});
    EXPECT_EQ(Listed(), std::vector<std::string>{"C"});
}

TEST_F(ExtensionTest, ADependentOfARemovedDuplicateResolvesAgainstTheSurvivor) {
    Module("A", {{1, QuibDescriptorBytes("A", kV, kV, {{"Dup", 2, 1}})}});
    Module("D1", {{1, QuibDescriptorBytes("Dup", 1, 0)}});
    Module("D2", {{1, QuibDescriptorBytes("Dup", 2, 0)}});
    // A stands between the two copies. D1 carries version 1 and D2 version 2, so D1 is dropped,
    // and A must be tied to the copy scanned after it.
    Load({"D1", "A", "D2"});
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(Listed(), (std::vector<std::string>{"A", "Dup"}));
    EXPECT_EQ(Named("A")->ImportList(), std::vector<CDomain*>{Named("D2")});
}

TEST_F(ExtensionTest, DescriptorErrorsReportTheFileAndTheOthersLoad) {
    Chain();
    // Only id 2 is present, so the module has a part but no main descriptor.
    Module("NoMain", {{2, QuibDescriptorBytes("Part", kV, kV)}});
    Module("Bad", {{1, QuibDescriptorBytes("Bad", kV, kV, {}, 2)}});
    // The program's Unicode is declared with 3 * kV and kV. Old asks with 5 * kV and 4 * kV, both
    // above the first; New asks with zeros, below the second. The one is reported as too old a
    // provider, the other as an incompatible one.
    Module("Old", {{1, QuibDescriptorBytes("Old", kV, kV, {{"Unicode", 5 * kV, 4 * kV}})}});
    Module("New", {{1, QuibDescriptorBytes("New", kV, kV, {{"Unicode", 0, 0}})}});
    // Faulty modules are mixed in between the good ones, so a scan that stopped at the first error
    // would lose B and A.
    std::vector<std::string> files{(folder / "NoMain.vlx").string(),
                                   Built("C"),
                                   (folder / "Bad.VLX").string(),
                                   Built("B"),
                                   (folder / "Old.vlx").string(),
                                   (folder / "New.vlx").string(),
                                   Built("A")};
    quib = std::make_unique<CQuib>();
    quib->LoadExtensions(files);
    // Descriptor errors come first, during the scan, with the file name as it was given, capital
    // ending included. Old and New fail only when providers are matched, so they follow without a
    // name.
    EXPECT_EQ(reports, (std::vector<TReport>{{kStatusQuibNoMainDescriptor, "NoMain.vlx"},
                                             {kStatusQuibBadDescriptor, "Bad.VLX"},
                                             {kStatusQuibProviderTooOld, ""},
                                             {kStatusQuibProviderIncompatible, ""}}));
    EXPECT_EQ(Listed(), (std::vector<std::string>{"C", "B", "A"}));
    // Three loads and three starts: the failures around them cost the chain nothing.
    EXPECT_EQ(gEvents.size(), 6u);
}

TEST_F(ExtensionTest, AModuleWhoseResourcesCannotBeOpenedIsReportedAndTheOthersLoad) {
    Chain();
    // Made by hand and not through Load, because the folder has to change between the manager's
    // construction and the loading.
    quib = std::make_unique<CQuib>();
    // The resource folder loses its languages once the program's own resources are open: no
    // module's resources open any more, which is reported per file, as a missing descriptor is.
    std::filesystem::remove_all(folder / "EN");
    // C has a library and a resource file, Lost has neither, yet both fail alike.
    quib->LoadExtensions({Built("C"), (folder / "Lost.vlx").string()});
    EXPECT_EQ(reports, (std::vector<TReport>{{kStatusBadParameter, "C.vlx"},
                                             {kStatusBadParameter, "Lost.vlx"}}));
    EXPECT_TRUE(Listed().empty());
    EXPECT_TRUE(gEvents.empty());
    // True although nothing was loaded: it says that the loading is over, not that it succeeded.
    EXPECT_TRUE(quib->AutomaticExtensionsAreOpen());
}

TEST_F(ExtensionTest, WithoutModulesOnlyTheProgramsDomainIsThere) {
    // An empty list and the scan of a folder that does not exist must come to the same: no files
    // and no error.
    for (const std::vector<std::string>& files :
         {std::vector<std::string>{}, CQuib::ScanExtensionsFolder((folder / "none").string())}) {
        Load(files);
        EXPECT_TRUE(quib->AutomaticExtensionsAreOpen());
        EXPECT_EQ(CDomain::Count(), 1);
        EXPECT_EQ(QuibNameText(quib->BaseDomain()->MainName()), "Vorlano");
        EXPECT_TRUE(reports.empty());
        quib.reset();
    }
}

TEST_F(ExtensionTest, TheManagerLoadsTheUnicodeModuleInsteadOfItsStandIn) {
    // Set aside so that the test sees the manager's own switch; given back at the end.
    const bool before = SetUnicodeModuleStandIn(true);
    quib = std::make_unique<CQuib>();
    EXPECT_FALSE(SetUnicodeModuleStandIn(false)) << "off while the manager lives";
    quib.reset();
    EXPECT_TRUE(SetUnicodeModuleStandIn(before)) << "given back at its end";
}

TEST_F(ExtensionTest, TheFolderScanTakesModuleFilesInAnyCase) {
    const std::filesystem::path ext = folder / "Extensions";
    // A folder with the right ending, to show that only files are taken.
    std::filesystem::create_directories(ext / "Sub.vlx");
    // The hidden file, the other ending and the bare "vlx" without a dot must be left out. b.vlx
    // is made before A.VLX, but the result is expected in the order A, b, c.
    for (const char* name : {"b.vlx", "A.VLX", "c.Vlx", ".hidden.vlx", "notes.txt", "vlx"})
        std::ofstream(ext / name) << "x";
    const std::vector<std::string> found = CQuib::ScanExtensionsFolder(ext.string());
    EXPECT_EQ(found, (std::vector<std::string>{(ext / "A.VLX").string(), (ext / "b.vlx").string(),
                                               (ext / "c.Vlx").string()}));
    EXPECT_TRUE(CQuib::ScanExtensionsFolder((folder / "none").string()).empty());
}

} // namespace

namespace {

// The domain that supplied the resource, and the resource's file, of MakeResItem's answer.
struct TSupplied {
    // Both stay null when nothing was found, which is what the table of cases expects for an
    // unknown resource.
    CDomain* domain = nullptr;
    CWinResContainer* file = nullptr;
};

TSupplied Supplied(CDomain* asked, int16_t id) {
    TSupplied result;
    // The item comes with a reference that is given back below, after domain and file have been
    // read from it.
    Sorvex::IItemRecord* item = asked->MakeResItem(kTypeTest, id);
    if (!item) return result;
    result.domain = ResourceDomainOfItem(item);
    int16_t found = 0;
    EXPECT_TRUE(ResourceOfItem(item, &result.file, &found));
    // The item must still carry the id asked for, also when an imported domain supplied it.
    EXPECT_EQ(found, id);
    item->Release();
    return result;
}

TEST_F(ExtensionTest, ResourcesAreFoundInTheDomainThenInItsImportsInOrder) {
    // A needs B and C; B needs C. Resource 1 is A's own and B's; 2 is B's and C's; 3 only
    // C's; 4 nobody's.
    Module("A", {{1, QuibDescriptorBytes("A", kV, kV, {{"B", kV, kV}, {"C", kV, kV}})}},
           {{1, {0xA1}}});
    Module("B", {{1, QuibDescriptorBytes("B", kV, kV, {{"C", kV, kV}})}},
           {{1, {0xB1}}, {2, {0xB2}}});
    Module("C", {{1, QuibDescriptorBytes("C", kV, kV)}}, {{2, {0xC2}}, {3, {0xC3}}});
    Load({"A", "B", "C"});
    ASSERT_TRUE(reports.empty());
    CDomain* a = Named("A");
    CDomain* b = Named("B");
    CDomain* c = Named("C");
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(a->ImportList(), (std::vector<CDomain*>{b, c}));
    // Asked for 2, A has none of its own and B comes before C in its imports, so B supplies it.
    // Asked for 1, C finds nothing although A and B have it: the search runs towards providers,
    // never back to users.
    const struct {
        CDomain* asked;
        int16_t id;
        CDomain* supplier;
    } cases[] = {
        {a, 1, a}, {a, 2, b}, {a, 3, c}, {a, 4, nullptr}, {b, 1, b},
        {b, 2, b}, {b, 3, c}, {c, 1, nullptr}, {c, 2, c},
    };
    for (const auto& k : cases) {
        const TSupplied got = Supplied(k.asked, k.id);
        EXPECT_EQ(got.domain, k.supplier) << k.asked->Name() << " " << k.id;
        // The container must be the supplier's own, not that of the domain that was asked.
        EXPECT_EQ(got.file, k.supplier ? k.supplier->ResFile() : nullptr)
            << k.asked->Name() << " " << k.id;
    }
    // A resource item made through a domain finds the same.
    RItem item(kTypeTest, 3, a);
    EXPECT_EQ(ResourceDomainOfItem(item.Record()), c);
}

TEST_F(ExtensionTest, TheDomainIteratorSkipsEmptySlots) {
    Module("X", {{1, QuibDescriptorBytes("X", kV, kV)}});
    Module("NoMain", {{2, QuibDescriptorBytes("Part", kV, kV)}});
    Module("Y", {{1, QuibDescriptorBytes("Y", kV, kV)}});
    Load({"X", "NoMain", "Y"});
    // The program has slot 1, X 2, NoMain 3 and Y 4. NoMain has no main descriptor and is removed,
    // which leaves the gap the iterator has to cross.
    ASSERT_EQ(CDomain::Count(), 4);
    ASSERT_EQ(CDomain::At(3), nullptr); // the removed module's slot stays empty
    for (const bool extensionsOnly : {false, true}) {
        std::vector<std::string> names;
        // With true the program's own domain is left out and the walk yields extensions only.
        TDomainIterator it(extensionsOnly);
        CDomain* d = nullptr;
        while (it.PlusPlus(&d))
            names.push_back(QuibNameText(d->MainName()));
        EXPECT_EQ(names, extensionsOnly ? (std::vector<std::string>{"X", "Y"})
                                        : (std::vector<std::string>{"Vorlano", "X", "Y"}));
        EXPECT_FALSE(it.PlusPlus(&d)); // stays at the end
    }
}

} // namespace

namespace {

// A descriptor whose name area holds the display name as a flattened string behind the name.
std::vector<uint8_t> WithDisplayName(std::vector<uint8_t> bytes, const char* display) {
    CStr text(display);
    // The buffer gets its full size first, because the handle writes through a plain pointer to
    // its memory and cannot make it grow.
    std::vector<uint8_t> flat(static_cast<size_t>(text.FlattenSize(0)));
    void* block = flat.data();
    THandle at(&block, 0);
    text.Flatten(&at, static_cast<int32_t>(flat.size()), 0);
    // Bytes 18 and 19 hold the length of the name area, low byte first, and the area itself begins
    // at byte 20. The flattened text goes in at its end, so what follows moves back.
    const size_t area = static_cast<size_t>(bytes[18] | (bytes[19] << 8));
    bytes.insert(bytes.begin() + 20 + static_cast<std::ptrdiff_t>(area), flat.begin(), flat.end());
    // The length has to grow along with the insertion, or a reader would take the display name for
    // the data behind the area. An area of 0x10 bytes and a text of 0xF8 give 0x108, stored as 08
    // 01.
    const size_t grown = area + flat.size();
    bytes[18] = static_cast<uint8_t>(grown & 0xFF);
    bytes[19] = static_cast<uint8_t>(grown >> 8);
    return bytes;
}

// Takes over the caller's reference and gives it back once the text is copied, so it can wrap an
// Acquire call directly. Null becomes "(none)", which keeps a missing name apart from an empty
// one.
std::string Text(CStr* s) {
    if (!s) return "(none)";
    std::string text = s->ToUTF8();
    s->Release();
    return text;
}

TEST_F(ExtensionTest, ADomainIsNamedByItsFileAndItsDescriptorsDisplayName) {
    Module("A", {{1, WithDisplayName(QuibDescriptorBytes("A", kV, kV), "Alpha Tools")}});
    Module("B", {{1, QuibDescriptorBytes("B", kV, kV)}});
    Load({"A", "B"});
    ASSERT_TRUE(reports.empty());
    CDomain* a = Named("A");
    CDomain* b = Named("B");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(QuibNameText(a->MainName()), "A"); // the display name leaves the name alone
    EXPECT_EQ(Text(a->AcquireNameProperty(CDomain::kPropDomainName)), "A.vlx");
    EXPECT_EQ(Text(a->AcquireNameProperty(CDomain::kPropDomainFileName)), "A.vlx");
    // A tag that is neither of the two name properties yields no string; GetProperty answers the
    // same tag with a negative status at the end of this test.
    EXPECT_EQ(Text(a->AcquireNameProperty(0x7D02A)), "(none)");
    EXPECT_EQ(Text(a->AcquireDisplayName()), "Alpha Tools");
    // Without a display name there is none: the main name does not step in.
    EXPECT_EQ(Text(b->AcquireDisplayName()), "(none)");
    EXPECT_EQ(Text(quib->BaseDomain()->AcquireNameProperty(CDomain::kPropDomainFileName)),
              "libvorlano.so");
    // The same names as the domain's properties.
    const std::vector<std::tuple<CDomain*, uint32_t, int32_t, std::string>> cases = {
        {a, CDomain::kPropDomainName, 0, "A.vlx"},
        {a, CDomain::kPropDomainFileName, 0, "A.vlx"},
        {b, CDomain::kPropDomainFileName, 0, "B.vlx"},
        {quib->BaseDomain(), CDomain::kPropDomainName, 0, "libvorlano.so"},
    };
    for (const auto& [domain, tag, status, name] : cases) {
        TValue value;
        EXPECT_EQ(domain->GetProperty(tag, &value, nullptr, false), status) << name;
        EXPECT_EQ(Text(value.AcquireStr()), name);
    }
    EXPECT_TRUE(a->IsA(kCDomainClassTag));
    TValue none;
    EXPECT_LT(a->GetProperty(0x7D02A, &none, nullptr, false), 0);
}

// A service that notes the domains it is told to forget.
class TDomainKeeper final : public ISorvexDomainKeeper {
public:
    // A successful answer carries a reference the caller must release; that is why the counts can
    // be checked at the end.
    IVLUnknown* AcquireInterface(const TGUID& iid) override {
        if (iid != IID_IVLUnknown && iid != IID_ISorvexDomainKeeper) return nullptr;
        AddRef();
        return this;
    }
    int32_t AddRef() override { return ++count; }
    // Reaching zero deletes nothing: the keeper is a member of TDomainServices, and the count is
    // only a tally for the test to read.
    int32_t Release() override { return --count; }
    // The name is copied now because the domain is ending and its pointer must not be kept.
    void ForgetDomain(CDomain* domain) override { forgotten.push_back(domain->Name()); }
    int32_t count = 1;
    std::vector<std::string> forgotten;
};

// The two keepers registered in the program's service registry while it lives (without one,
// only the icon service), and the translator list's rebuilds counted.
class TDomainServices {
public:
    explicit TDomainServices(bool withInventory) : inventory(withInventory) {
        // The registry's reference is held for the object's whole life and released last in the
        // destructor.
        registry = static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
        registry->RegisterService(kIconCursorServiceId, &icons);
        if (inventory) registry->RegisterService(kGlobalInventoryServiceId, &inventories);
        // The counter is static and would otherwise carry over from an earlier object.
        sRebuilds = 0;
        previousRebuild = CQuib::SetTranslatorListRebuild([] { ++sRebuilds; });
    }
    // Puts the former rebuild function back and takes the keepers out of the registry while they
    // still exist, since members are destroyed only after this body has run.
    ~TDomainServices() {
        CQuib::SetTranslatorListRebuild(previousRebuild);
        registry->UnregisterService(kIconCursorServiceId, &icons);
        if (inventory) registry->UnregisterService(kGlobalInventoryServiceId, &inventories);
        registry->Release();
    }
    TDomainKeeper icons, inventories;
    // Static because the rebuild function is a plain function pointer, so its lambda can capture
    // no object.
    static int sRebuilds;

private:
    bool inventory;
    ISorvexServiceRegistry* registry = nullptr;
    CQuib::TTranslatorListRebuild previousRebuild = nullptr;
};

int TDomainServices::sRebuilds = 0;

TEST_F(ExtensionTest, AnEndingDomainIsForgottenByTheServicesAndItsTranslatorsGo) {
    for (const char* name : {"X", "Y", "Z"})
        Module(name, {{1, QuibDescriptorBytes(name, kV, kV)}});
    {
        // The services are registered before loading and outlive the manager, which is reset
        // inside the block, so every ending domain finds them.
        TDomainServices services(true);
        Load({"X", "Y", "Z"});
        ASSERT_TRUE(reports.empty());
        // Resource records held past their module's end: the closed files no longer answer.
        Sorvex::IItemRecord* held[2] = {AcquireResourceItem(Named("X")->ResFile(), kTypeQuib, 1),
                                        AcquireResourceItem(Named("Y")->ResFile(), kTypeQuib, 1)};
        for (Sorvex::IItemRecord* record : held) {
            ASSERT_NE(record, nullptr);
            EXPECT_GT(record->Size(), 0);
        }
        // A module that ends while the program goes on: every service, and the list rebuilt.
        quib->RemoveDomain(Named("X"), false);
        EXPECT_EQ(services.icons.forgotten, std::vector<std::string>{"X"});
        EXPECT_EQ(services.inventories.forgotten, std::vector<std::string>{"X"});
        EXPECT_EQ(TDomainServices::sRebuilds, 1);
        EXPECT_EQ(held[0]->Size(), 0) << "the resource container closed";
        // Y's container is untouched by the end of X.
        EXPECT_GT(held[1]->Size(), 0);
        // At the program's end the icons only.
        quib->RemoveDomain(Named("Y"), true);
        EXPECT_EQ(services.icons.forgotten, (std::vector<std::string>{"X", "Y"}));
        EXPECT_EQ(services.inventories.forgotten, std::vector<std::string>{"X"});
        EXPECT_EQ(TDomainServices::sRebuilds, 1);
        EXPECT_EQ(held[1]->Size(), 0) << "closed at the end as well";
        // The records outlive the containers they came from; only now are the test's references
        // given back.
        for (Sorvex::IItemRecord* record : held)
            record->Release();
        quib.reset();
        // Every reference given back: the test's and the registry's are left.
        EXPECT_EQ(services.icons.count, 2);
        EXPECT_EQ(services.inventories.count, 2);
    }
    {
        // An inventory service that is not registered is not made for it.
        TDomainServices services(false);
        Load({"Z"});
        // The inventory keeper is absent this time; the icons are still told and the list is still
        // rebuilt once, counted from the zero set by the new services object.
        quib->RemoveDomain(Named("Z"), false);
        EXPECT_EQ(services.icons.forgotten, std::vector<std::string>{"Z"});
        EXPECT_EQ(TDomainServices::sRebuilds, 1);
        quib.reset();
    }
}

// Caution 700 of the program: entries 1 to 11 silent, 12 the module's failure.
std::vector<uint8_t> Cautions() {
    std::vector<uint8_t> bytes;
    // Words are stored low byte first.
    auto put16 = [&](uint16_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto str = [&](const std::u16string& text) {
        // The length byte counts the 0x8000 word and two bytes for each character, but not itself:
        // "OK" gives 6 and takes 7 bytes in all, an empty text gives 2 and takes 3. Past 126
        // characters the length no longer fits the byte.
        bytes.push_back(static_cast<uint8_t>(2 + 2 * text.size())); // short texts only
        put16(0x8000);
        for (char16_t c : text)
            put16(c);
    };
    const std::u16string text = u"Module \\0007D01A: \\0003B017";
    put16(12);
    for (int n = 1; n <= 11; ++n) {
        // An entry's size includes the size word: three words make 6 bytes and three empty texts
        // 9, together 15.
        put16(15);
        put16(0x08);
        put16(0x8000);
        str(u"");
        str(u"");
        str(u"");
    }
    // The same sum with real texts: 6 for the words, 3 + 54 for the 27 characters of the message,
    // 3 + 4 for "OK" and 3 for the empty one give 73.
    put16(static_cast<uint16_t>(6 + 3 + 2 * text.size() + 3 + 4 + 3));
    put16(0);
    put16(0x8000);
    str(text);
    str(u"OK");
    str(u"");
    return bytes;
}

TEST_F(ExtensionTest, AFailedModuleIsCautionedWithItsFileAndTheErrorsText) {
    // Replaces the program's resource file from SetUp, so it must be written before the manager is
    // made. The caution goes in as an extra resource beside the main descriptor.
    Module("Vorlano", {{1, QuibDescriptorBytes("Vorlano", kV, kV)}}, {{700, Cautions()}},
           ResType("Caut"));
    // No descriptor at all, so X fails in the scan; Y has one and fails only when its provider is
    // sought.
    Module("X", {});
    Module("Y", {{1, QuibDescriptorBytes("Y", kV, kV, {{"Missing", kV, kV}})}});
    // The table is emptied so that the two texts entered here are the only ones; ResetErrorTexts
    // undoes this at the end.
    CException::ClearErrorTexts();
    CException::EnterErrorText(kStatusQuibNoMainDescriptor, 16, CStr("no descriptor"));
    CException::EnterErrorText(kStatusQuibPartNotFound, 16, CStr("no provider"));
    // The application is there before loading begins and is released only after the manager has
    // gone.
    auto* app = new CApplication;
    ClearHostAlertLog();
    Load({"X", "Y"});
    std::vector<std::string> shown;
    // Only message boxes count; other kinds of entry in the log are passed over.
    for (const THostAlertEntry& entry : HostAlertLog())
        if (entry.kind == THostAlertKind::kMessageBox) shown.push_back(entry.text);
    // X by the file's name given; Y, failing after the scan, by its domain's name.
    ASSERT_EQ(shown.size(), 2u);
    // rfind with position 0 can match only at the start, so this tests the beginning of the text;
    // the error's own text is looked for anywhere behind it.
    EXPECT_EQ(shown[0].rfind("Module X.vlx: ", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find("no descriptor"), std::string::npos) << shown[0];
    EXPECT_EQ(shown[1].rfind("Module Y.vlx: ", 0), 0u) << shown[1];
    EXPECT_NE(shown[1].find("no provider"), std::string::npos) << shown[1];
    // The reporter hears of the same two failures as the message boxes. Y's report has no file
    // name, although its caution shows one.
    EXPECT_EQ(reports, (std::vector<TReport>{{kStatusQuibNoMainDescriptor, "X.vlx"},
                                             {kStatusQuibPartNotFound, ""}}));
    EXPECT_TRUE(Listed().empty());
    quib.reset();
    app->Release();
    CException::ResetErrorTexts();
    ClearHostAlertLog();
}

} // namespace
