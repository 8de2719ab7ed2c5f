// The language chain as the domains and their readers see it: the chain walked for a domain,
// a domain's container made from its module's path, and records that name where they were
// found.
#include "core/kernel/module_resources.h"
#include "core/kernel/resource_spec.h"
#include "core/kernel/storage_item.h"
#include "core/resources/resource_iterator.h"
#include "core/strings/str.h"
#include "host/files/program_folder.h"
#include "desktop/resources/loc_chain_iterator.h"
#include "desktop/resources/win_res_container.h"
#include "runtime/extensions/domain.h"
#include "tests/resources/resource_fixture.h"
#include "transfer/files/file_spec.h"

#include <functional>

namespace {

constexpr uint32_t kDataResourceType = ResType("DATA");

// Drains the chain into UTF-8 codes. Next returns false at the end and the iterator stays there,
// so a caller that wants a second walk has to call Reset first.
std::vector<std::string> Walk(TLocChainIterator& chain) {
    std::vector<std::string> codes;
    CStr code;
    while (chain.Next(code))
        codes.push_back(code.ToUTF8());
    return codes;
}

// Runs the action and turns its outcome into a number: 0 when nothing is thrown, the error code
// for a CErrorException, -1 for another CException. Exceptions are thrown as pointers here, so the
// code is read before Release gives the object up. Anything not thrown as a CException pointer
// passes through to the caller.
int32_t ErrorCodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (CException* e) {
        const auto* error = dynamic_cast<CErrorException*>(e);
        const int32_t code = error ? error->ErrorCode() : -1;
        e->Release();
        return code;
    }
    return 0;
}

// Copies exactly size bytes, so zero bytes inside a resource are kept and the string doesn't
// depend on the resource staying loaded.
std::string ResourceText(const TResourceBytes& b) {
    return std::string(reinterpret_cast<const char*>(b.data), static_cast<size_t>(b.size));
}

TEST_F(ResourceTest, TheChainIsWalkedForADomainAndANullDomainMeansTheMainProgram) {
    std::filesystem::create_directories(folder / "DE");
    // The region part selects no entry of its own: de_AT gives DE, from the folder made above, and
    // then EN.
    PinUILanguage("de_AT");
    CDomain* ext = domains->Add("Ext");
    TLocChainIterator base(nullptr);
    EXPECT_TRUE(base.More());
    EXPECT_EQ(Walk(base), (std::vector<std::string>{"DE", "EN"}));
    EXPECT_FALSE(base.More());
    base.Reset();
    CStr code;
    ASSERT_TRUE(base.Next(code));
    EXPECT_EQ(code.ToUTF8(), "DE");
    TLocChainIterator own(ext);
    EXPECT_EQ(Walk(own), (std::vector<std::string>{"DE", "EN"}));
    // The iterator keeps its container while the domain goes.
    own.Reset();
    // Reset comes before the removal, so the walk below starts at the first language and has to go
    // through the container without its domain.
    domains->Remove(ext);
    EXPECT_EQ(Walk(own), (std::vector<std::string>{"DE", "EN"}));

    // The resource folder for the readers of localized files.
    TDirSpec expected;
    expected.SetNativePath(folder.string());
    EXPECT_TRUE(DomainResFile(BaseDomain())->ResourceFolder() == expected);
}

TEST_F(ResourceTest, ARecordNamesTheDomainItWasFoundThroughElseItsContainer) {
    // The ids differ between the two modules, so an id alone tells which one a record came from: 1
    // and 2 are the main program's, 3 is the extension's.
    Compile("Vorlano.rrc", {{kMainModuleName, "resource 'DATA' 1\n u8 0x61\nend\n"
                                              "resource 'DATA' 2\n u8 0x62\nend\n"}});
    Compile("Ext.rrc", {{"Ext", "resource 'DATA' 3\n u8 0x63\nend\n"}});
    CWinResContainer* main = DomainResFile(BaseDomain());
    TResSpec spec;
    // Asked for through a container, the record reports that container and no domain, although the
    // container belongs to the main program's domain.
    RItem asked(kDataResourceType, 2, main);
    ASSERT_FALSE(asked.IsEmpty());
    asked.GetResourceAccess(&spec);
    EXPECT_EQ(spec.id, 2);
    EXPECT_EQ(spec.file, main);
    EXPECT_EQ(spec.domain, nullptr);

    // The cast picks the overload taking a domain; a bare nullptr would fit the container overload
    // just as well. The null domain is reported back as BaseDomain(), not as null.
    RItem found(kDataResourceType, 1, static_cast<CDomain*>(nullptr));
    found.GetResourceAccess(&spec);
    EXPECT_EQ(spec.id, 1);
    EXPECT_EQ(spec.file, nullptr);
    EXPECT_EQ(spec.domain, BaseDomain());
    // The specification finds the same resource again.
    RItem again;
    again.New(kDataResourceType, spec);
    // Comparing the record pointers, not the bytes, shows that both items share one record.
    EXPECT_EQ(again.Record(), found.Record());

    // A walk over the domains names each record's domain, one over a container the container.
    CDomain* ext = domains->Add("Ext");
    TResourceIterator all(kDataResourceType, false);
    RItem item;
    std::string walked;
    while (all.PlusPlus(item)) {
        item.GetResourceAccess(&spec);
        EXPECT_EQ(spec.domain, all.CurrentDomain()) << spec.id;
        // The suffix is chosen by the reported domain: ids 1 and 2 get m, id 3 gets x, which gives
        // "1m 2m 3x " with the main program walked first.
        walked += std::to_string(spec.id) + (spec.domain == ext ? "x " : "m ");
    }
    EXPECT_EQ(walked, "1m 2m 3x ");
    domains->Remove(ext);
    ext = domains->Add("Ext");
    // The domain is registered during this walk too, yet the record names the container, because
    // the walk was started from one.
    TResourceIterator inFile(kDataResourceType, DomainResFile(ext));
    ASSERT_TRUE(inFile.PlusPlus(item));
    item.GetResourceAccess(&spec);
    EXPECT_EQ(spec.domain, nullptr);
    EXPECT_EQ(spec.file, DomainResFile(ext));
    item = RItem();

    // A domain that went away is named no more: its container is.
    CWinResContainer* extFile = DomainResFile(ext);
    RItem inExt(kDataResourceType, 3, ext);
    ASSERT_FALSE(inExt.IsEmpty());
    domains->Remove(ext);
    inExt.GetResourceAccess(&spec);
    EXPECT_EQ(spec.domain, nullptr);
    EXPECT_EQ(spec.file, extFile);
}

// Reads the whole record into a string sized beforehand. The item must hold a record, because
// Record() is used without a check for an empty item.
std::string ItemText(const RItem& item) {
    std::string s(static_cast<size_t>(item.Size()), '\0');
    item.Record()->Read(0, s.data(), item.Size());
    return s;
}

// Id 3 is in both files and the walk yields it once, from the language file, which is searched
// first. Merging -5 and 3 (e) with 10, 3 and -7 (m) in signed order gives -7m -5e 3e 10m, whatever
// the order in the sources.
TEST_F(ResourceTest, ATypeInTwoFilesIsWalkedInIdOrderEachIdFromTheFirstFile) {
    Compile("EN/Localized.rrc", {{kMainModuleName, "resource 'DATA' -5\n u8 0x65\nend\n"
                                                   "resource 'DATA' 3\n u8 0x65\nend\n"}});
    Compile("Vorlano.rrc", {{kMainModuleName, "resource 'DATA' 10\n u8 0x6D\nend\n"
                                              "resource 'DATA' 3\n u8 0x6D\nend\n"
                                              "resource 'DATA' -7\n u8 0x6D\nend\n"}});
    TResourceIterator walk(kDataResourceType, static_cast<CDomain*>(nullptr), false);
    // The second round repeats the walk after Reset and must give the same text, so nothing of the
    // finished walk may linger in the iterator.
    for (int round = 0; round < 2; ++round) {
        std::string walked;
        RItem item;
        EXPECT_TRUE(walk.More());
        while (walk.PlusPlus(item))
            walked += std::to_string(walk.CurrentResId()) + ItemText(item) + " ";
        EXPECT_EQ(walked, "-7m -5e 3e 10m ") << round;
        EXPECT_FALSE(walk.More());
        EXPECT_EQ(walk.CurrentResId(), 0);
        walk.Reset();
    }
}

// The runtime's own domains over the build's resources and a module folder of the test's.
class DomainResourcesTest : public KernelTest {
protected:
    // The list of domains is static and outlives a test, so it is emptied before use. The process
    // id keeps test processes running at the same time out of one another's folders, and
    // remove_all clears what an earlier run with the same id left.
    void SetUp() override {
        KernelTest::SetUp();
        CDomain::DropAll();
        program = std::filesystem::temp_directory_path() /
                  ("vorlano-domain-" + std::to_string(::getpid())) / "program";
        std::filesystem::remove_all(program.parent_path());
        PinUILanguage("EN");
    }
    // Undoes SetUp in reverse: the domains go before the files they read, and the base class is
    // torn down last.
    void TearDown() override {
        CDomain::DropAll();
        PinUILanguage("");
        std::filesystem::remove_all(program.parent_path());
        KernelTest::TearDown();
    }
    // Compiles the source into a resource file holding one module and stores it under Resources,
    // creating a language folder such as EN when the file name contains one. A failed ASSERT
    // leaves only this method, so the calling test goes on without the file.
    void Write(const std::string& file, const std::string& module, const std::string& source) {
        std::vector<ResComp::TModuleResources> modules{{module, {}}};
        std::vector<std::string> errors;
        std::vector<uint8_t> image;
        ASSERT_TRUE(ResComp::ParseSource(source, module, &modules[0].resources, &errors));
        ASSERT_TRUE(ResComp::WriteResourceFile(modules, &image, &errors));
        const auto path = program / "Resources" / file;
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary that is destroyed at the end of the statement, so the file is
        // flushed and closed before a domain reads it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()),
                   static_cast<std::streamsize>(image.size()));
    }
    // Stands for the folder above Extensions and Resources. Its parent is the folder unique to the
    // process, and that is what gets removed.
    std::filesystem::path program;
};

TEST_F(DomainResourcesTest, AnExtensionReadsTheResourcesFolderBesideItsOwn) {
    Write("Ext.rrc", "Ext", "resource 'DATA' 1\n u8 0x6D\nend\nresource 'DATA' 2\n u8 0x6E\nend\n");
    Write("EN/Localized.rrc", "Ext", "resource 'DATA' 1\n u8 0x65\nend\n");
    // The test creates no Ext.vlx: the path alone supplies the name Ext and leads to the Resources
    // folder beside Extensions.
    CDomain* ext = CDomain::Add((program / "Extensions" / "Ext.vlx").string());
    EXPECT_EQ(ext->Name(), "Ext");
    // Positions count from 1 with the main program's domain first, so the first extension is at 2,
    // which is also the count checked at the end.
    EXPECT_EQ(CDomain::IndexOf(ext), 2);
    TResourceBytes b;
    ASSERT_TRUE(FindResource(ext->ResFile(), kDataResourceType, 1, &b));
    EXPECT_EQ(ResourceText(b), "e"); // the language file first
    // Id 2 is missing from the language file, so the search goes on to Ext.rrc.
    ASSERT_TRUE(FindResource(ext->ResFile(), kDataResourceType, 2, &b));
    EXPECT_EQ(ResourceText(b), "n");
    EXPECT_EQ(ext->ResFile()->FolderPath(), (program / "Resources").string());

    // The main program's resources lie beside the program's folder.
    CWinResContainer* main = CDomain::BaseDomain()->ResFile();
    EXPECT_EQ(main, gAppResFile);
    EXPECT_EQ(main->FolderPath(), ProgramResourceFolder());
    EXPECT_EQ(main->Module(), kMainModuleName);
    EXPECT_EQ(main->Languages(), (std::vector<std::string>{"EN"}));

    // A module whose resource folder has no language folder gets no domain.
    std::filesystem::remove_all(program / "Resources" / "EN");
    // The same path was accepted above while the EN folder existed. The refused call must leave
    // the list as it was, with the main program and the first Ext.
    EXPECT_EQ(ErrorCodeOf([&] { CDomain::Add((program / "Extensions" / "Ext.vlx").string()); }),
              kStatusBadParameter);
    EXPECT_EQ(CDomain::Count(), 2);
}

TEST_F(DomainResourcesTest, ALoadedModulesOtherFilesLieBesideItsResourceFiles) {
    Write("Ext.rrc", "Ext", "resource 'DATA' 1\n u8 0x6D\nend\n");
    // Also creates the EN folder, which the second list.txt needs because an ofstream makes no
    // folders.
    Write("EN/Localized.rrc", "Ext", "resource 'DATA' 2\n u8 0x65\nend\n");
    CDomain* ext = CDomain::AddExtension((program / "Extensions" / "Ext.vlx").string());
    EXPECT_EQ(CDomain::ResourceFolderOf(ext), (program / "Resources").string());
    // Its glyph lists, say: in the language's folder first, else in the resource folder.
    std::ofstream(program / "Resources" / "list.txt") << "x";
    TFileSpec list;
    // Only the copy in the resource folder exists at this point, so the search falls back to it.
    list.SetLocalized(CStr(u"list"), CStr(u"txt"), ext);
    EXPECT_EQ(list.NativePath(), (program / "Resources" / "list.txt").string());
    std::ofstream(program / "Resources" / "EN" / "list.txt") << "x";
    // Both copies exist now and the one in the language's folder wins.
    list.SetLocalized(CStr(u"list"), CStr(u"txt"), ext);
    EXPECT_EQ(list.NativePath(), (program / "Resources" / "EN" / "list.txt").string());
    // The program's own files lie in the program's resource folder.
    EXPECT_EQ(CDomain::ResourceFolderOf(CDomain::BaseDomain()), ProgramResourceFolder());
    EXPECT_EQ(CDomain::ResourceFolderOf(nullptr), ProgramResourceFolder());
}

} // namespace
