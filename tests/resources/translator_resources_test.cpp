// The main program's translator entries as the build compiled them: the product document and
// its template, recognised by extension and by the container file's magic bytes, and the
// plain-text export, offered for what gives a text access.
#include "core/kernel/buffer.h"
#include "core/kernel/token.h"
#include "runtime/application/actors/actor.h"
#include "core/strings/str.h"
#include "storage/container/cm_api.h"
#include "storage/container/testing/cm_test_streams.h"
#include "tests/resources/resource_fixture.h"
#include "transfer/files/file_spec.h"
#include "transfer/translator_registry/translator_registry.h"
#include "word/testing/styled_text_place.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Gives each test a scratch folder and a freshly made registry on top of the program's resources.
// Index turns an entry's name into its registry position, so the tests need not rely on the order
// in which entries are loaded.
class TranslatorResourcesTest : public ProgramResourcesTest {
protected:
    void SetUp() override {
        ProgramResourcesTest::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // folder, which TearDown deletes whole.
        folder =
            std::filesystem::temp_directory_path() / ("vorlano-tran-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        registry = new CTranslators;
    }
    void TearDown() override {
        // Teardown mirrors SetUp: the registry was made after the base fixture was ready, so it
        // goes before the base is taken down.
        registry->Release();
        std::filesystem::remove_all(folder);
        ProgramResourcesTest::TearDown();
    }
    // Positions count from 1, which leaves 0 free to mean that no entry has the name.
    int32_t Index(const char* name) const {
        for (int32_t i = 1; i <= registry->TranslatorCount(); ++i)
            if (registry->Name(i)->ToUTF8() == name) return i;
        return 0;
    }

    std::filesystem::path folder;
    CTranslators* registry = nullptr;
};

TEST_F(TranslatorResourcesTest, TheProgramsEntriesLoadWhole) {
    EXPECT_TRUE(registry->LoadErrors().empty())
        << (registry->LoadErrors().empty() ? "" : registry->LoadErrors().front());
    ASSERT_NE(Index("Vorlano Document"), 0);
    ASSERT_NE(Index("Vorlano Template"), 0);
    ASSERT_NE(Index("Plain Text"), 0);
    EXPECT_EQ(registry->Header(Index("Plain Text")).classId, 0x355842u);
    EXPECT_EQ(registry->Header(Index("Vorlano Document")).classId, 0x1480842u);
    TTextBuffer vlt, vld;
    // The template's extension is recognised in upper case here, while the document's must not
    // count as stationary.
    vlt.SetText(u"VLT");
    vld.SetText(u"vld");
    EXPECT_TRUE(registry->ExtensionIsStationary(&vlt));
    EXPECT_FALSE(registry->ExtensionIsStationary(&vld));
}

TEST_F(TranslatorResourcesTest, AContainerFileMatchesTheDocumentByItsMagic) {
    // Written by the storage code, under a name whose extension says nothing.
    const std::string path = (folder / "written.bin").string();
    CMSession session = cmtest::NewSession();
    ASSERT_NE(session, nullptr);
    // The open call gets a writable copy through data(), so path itself stays const for the size
    // check and the lookup below.
    std::string reference = path;
    CMContainer c = CMOpenNewContainer(session, reference.data(), cmtest::kPlainFileType,
                                       kCMRecycleSpace, 0, 0, nullptr);
    ASSERT_NE(c, nullptr);
    // The container is finished while its session still exists; the file is measured and matched
    // only after both are closed.
    CMFinishContainer(c);
    CMDestroySession(session, 1);
    ASSERT_GE(std::filesystem::file_size(path), 24u) << "no container written";

    TMatchParams params;
    TFileSpec spec;
    spec.Set(path.c_str());
    params.SetFile(spec);
    params.flags = kMatchSourceFile | kMatchTargetKind;
    params.listMask = 0xFFFF;
    // This has to stop the test on failure, because the first element of the match list is read
    // next.
    ASSERT_GE(registry->Lookup(&params), 1);
    EXPECT_EQ(params.bestScore, 100);
    const int32_t first = (*params.matchList)[0];
    // Either entry may come first, so the test does not depend on how the registry orders the two.
    EXPECT_TRUE(first == Index("Vorlano Document") || first == Index("Vorlano Template"));

    // A text file of the same name matches neither.
    const std::string text = (folder / "plain.bin").string();
    std::ofstream(text) << "no container here, only some text of a reasonable length";
    // A fresh parameter block keeps the matches and score of the first lookup out of this one.
    TMatchParams other;
    spec.Set(text.c_str());
    other.SetFile(spec);
    other.flags = kMatchSourceFile | kMatchTargetKind;
    other.listMask = 0xFFFF;
    EXPECT_EQ(registry->Lookup(&other), 0);
}

// The formats an export into a file offers for a token, as File > Export lists them.
std::vector<int32_t> ExportChoices(CTranslators* registry, CObject* object) {
    // Describes the object as a token source with a file as target, collects its match
    // information, then asks the registry. The result holds registry positions comparable with
    // Index, and is empty when nothing matches, since the match list is read only after a positive
    // count.
    TMatchParams p;
    p.flags = kMatchSourceToken | kMatchTargetFile;
    TToken token(object, nullptr);
    p.sourceToken = new TValue(token);
    p.GetMatchInfo();
    p.MoreSources(false);
    p.mode = 1;
    p.listMask = 0xFFFF;
    std::vector<int32_t> found;
    if (registry->Lookup(&p) > 0)
        for (const int32_t i : *p.matchList) found.push_back(i);
    return found;
}

TEST_F(TranslatorResourcesTest, PlainTextIsOfferedForAWordTextAndNotForAnObjectWithoutText) {
    // The text carries behaviours (its print handler); its own flavours decide.
    word_testing::TStyledTextPlace place;
    place.Insert(0, u"ab\rc");
    const std::vector<int32_t> forText = ExportChoices(registry, place.Text());
    EXPECT_NE(std::find(forText.begin(), forText.end(), Index("Plain Text")), forText.end());
    auto* actor = new CActor;
    auto* behavior = new CBehavior;
    // The actor gets a behaviour too, so that merely carrying one is shown not to be enough for
    // the plain-text export.
    behavior->AddTo(actor);
    const std::vector<int32_t> forActor = ExportChoices(registry, actor);
    // If the entry were missing, Index would give 0 and this check would pass for the wrong
    // reason; the check on the text above would fail then.
    EXPECT_EQ(std::find(forActor.begin(), forActor.end(), Index("Plain Text")), forActor.end());
    // The behaviour is detached while the actor is still alive, and then both references are
    // dropped.
    behavior->Remove();
    behavior->Release();
    actor->Release();
}

} // namespace
