// The help documents: each help file with what its information file says (version, base
// name, title, order, hidden), the first of one base name kept, the list sorted by order and
// then by title; the help behaviour's open-help message and its shared lookup.
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/lists/list.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "desktop/services/win_help.h"
#include "transfer/files/file_finder.h"
#include "transfer/tests/fixed_folder_sources.h"
#include "transfer/tests/transfer_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes real files into a temporary folder of its own, so that AddHelpFile reads them from disk
// as it would read installed help.
class HelpDocumentsTest : public KernelTest {
protected:
    // A help file, and beside it an information file with the given entries (none: no file).
    TFileSpec HelpFile(const std::string& name, const std::string& entries, bool info = true) {
        // The name gives both files: "Manual" makes Manual.html and Manual.hinfo. The entries go
        // into the dictionary as they stand, without escaping, so they must be well-formed XML
        // already.
        const fs::path html = fs::path(folder.path) / (name + ".html");
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before anything reads it.
        std::ofstream(html) << "<html><body>" << name << "</body></html>";
        if (info) {
            std::ofstream(fs::path(html).replace_extension(".hinfo"))
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                << entries << "</dict>\n</plist>\n";
        }
        TFileSpec file;
        file.SetNativePath(html.string());
        return file;
    }
    // Builds the entries and leaves out the key of each argument at its "absent" value: an empty
    // base name or title, a negative order, hidden false. Entries(1, "", "Untitled order")
    // therefore holds just the version and the title. The version is written in every case.
    static std::string Entries(int version, const std::string& base, const std::string& title,
                               int order = -1, bool hidden = false) {
        std::string s = "<key>VLHelpDocPListVersion</key><integer>" + std::to_string(version) +
                        "</integer>\n";
        if (!base.empty()) s += "<key>VLHelpDocBaseName</key><string>" + base + "</string>\n";
        if (!title.empty()) s += "<key>VLHelpDocTitle</key><string>" + title + "</string>\n";
        // An order of 0 is a real value and is written; only a negative one leaves the key out.
        if (order >= 0)
            s += "<key>VLHelpDocOrder</key><integer>" + std::to_string(order) + "</integer>\n";
        if (hidden) s += "<key>VLHelpDocHidden</key><true/>\n";
        return s;
    }
    static std::vector<std::string> Titles(const std::vector<CWinHelp::TDocument>& documents) {
        std::vector<std::string> titles;
        for (const CWinHelp::TDocument& d : documents)
            titles.push_back(d.title.ToUTF8());
        return titles;
    }

    TransferTest::TTempFolder folder;
};

// Four files go through the same list: complete information, a version that is not read, no
// information file, and information without an order or a base name. None is hidden and the base
// names differ, so all four stay, in the order they were added.
TEST_F(HelpDocumentsTest, AnInformationFileGivesTitleBaseNameAndOrderOnlyInItsOwnVersion) {
    std::vector<CWinHelp::TDocument> list;
    CWinHelp::AddHelpFile(HelpFile("Manual", Entries(1, "Manual", "The Manual", 10)), &list);
    // The order 3 and the base name "Other" written here must not come through.
    CWinHelp::AddHelpFile(HelpFile("Later", Entries(2, "Other", "Ignored", 3)), &list);
    CWinHelp::AddHelpFile(HelpFile("Bare", "", false), &list);
    CWinHelp::AddHelpFile(HelpFile("NoOrder", Entries(1, "", "Untitled order")), &list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].title.ToUTF8(), "The Manual");
    EXPECT_EQ(list[0].baseName.ToUTF8(), "Manual");
    EXPECT_EQ(list[0].order, 10);
    // Another version is read as no information at all: the file's name and no order.
    EXPECT_EQ(list[1].title.ToUTF8(), "Later");
    EXPECT_EQ(list[1].baseName.ToUTF8(), "Later");
    EXPECT_EQ(list[1].order, kHelpNoOrder);
    EXPECT_EQ(list[2].title.ToUTF8(), "Bare");
    EXPECT_EQ(list[2].order, kHelpNoOrder);
    // Version 1 without an order key orders as 0; the missing base name is the file's name.
    EXPECT_EQ(list[3].order, 0);
    EXPECT_EQ(list[3].baseName.ToUTF8(), "NoOrder");
}

// "Guide" and "GUIDE" count as one base name, so the comparison ignores case and the later file is
// dropped. "Secret" has a base name of its own and is left out only because it is hidden.
TEST_F(HelpDocumentsTest, HiddenDocumentsAndRepeatedBaseNamesAreNotListed) {
    std::vector<CWinHelp::TDocument> list;
    CWinHelp::AddHelpFile(HelpFile("First", Entries(1, "Guide", "First Guide")), &list);
    CWinHelp::AddHelpFile(HelpFile("Second", Entries(1, "GUIDE", "Second Guide")), &list);
    CWinHelp::AddHelpFile(HelpFile("Secret", Entries(1, "Secret", "Secret", 1, true)), &list);
    EXPECT_EQ(Titles(list), std::vector<std::string>{"First Guide"});
}

// Traced: "Ten" has order 10, "b" has none, "Zeta" and "Alpha" share 5. The two fives come first
// and their titles decide between them, then the ten, and the document without an order goes last.
TEST_F(HelpDocumentsTest, DocumentsSortByOrderThenTitleKeepingEqualOnesInPlace) {
    std::vector<CWinHelp::TDocument> list;
    CWinHelp::AddHelpFile(HelpFile("a", Entries(1, "a", "Ten", 10)), &list);
    CWinHelp::AddHelpFile(HelpFile("b", "", false), &list);
    CWinHelp::AddHelpFile(HelpFile("c", Entries(1, "c", "Zeta", 5)), &list);
    CWinHelp::AddHelpFile(HelpFile("d", Entries(1, "d", "Alpha", 5)), &list);
    CWinHelp::SortDocuments(&list);
    EXPECT_EQ(Titles(list), (std::vector<std::string>{"Alpha", "Zeta", "Ten", "b"}));
}

TEST_F(HelpDocumentsTest, AnInformationFileThatIsNoPropertyListFailsTheAdd) {
    std::vector<CWinHelp::TDocument> list;
    // The helper would close the tags itself, so it writes only the HTML file here and the
    // unfinished property list is put beside it by hand.
    const TFileSpec file = HelpFile("Broken", "", false);
    std::ofstream(fs::path(file.NativePath()).replace_extension(".hinfo")) << "<plist><dict>";
    bool threw = false;
    try {
        CWinHelp::AddHelpFile(file, &list);
    } catch (CException* e) {
        threw = true;
        // Exceptions are thrown as counted pointers, and whoever catches one without throwing it
        // on releases it.
        e->Release();
    }
    EXPECT_TRUE(threw);
    // The failure comes before anything is entered, so the caller's list stays as it was.
    EXPECT_TRUE(list.empty());
}

// A help behaviour that records which document it was asked to open.
class TRecordingHelp final : public CSorvexHelp {
public:
    // OpenHelp ends in this virtual call, so overriding it shows the chosen index without opening
    // a document.
    void OpenHelpFile(int32_t index) override { opened.push_back(index); }
    std::vector<int32_t> opened;
};

// Points the file finder at a temporary folder through fixed sources. Only the program folder is
// created there; the module path names a file that does not exist, and no help folder is made, so
// a lookup has nothing to list.
class HelpBehaviourTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        sources.module = folder.path + "/build/program/libvorlano.so";
        fs::create_directories(folder.path + "/build/program");
        previous = CFileFinder::SetFolderSources(&sources);
    }
    void TearDown() override {
        // The lookup is shared by all help behaviours and outlives each of them. Released here, it
        // cannot carry a list built from this test's folder into the next test.
        CSorvexHelp::ReleaseLookup();
        CFileFinder::SetFolderSources(previous);
        KernelTest::TearDown();
    }
    TransferTest::TTempFolder folder;
    TransferTest::TFixedFolderSources sources;
    IFolderSources* previous = nullptr;
};

// A message without an index element opens document 1, one with the index 2 opens document 2, and
// one with the query bit is answered with 0 but opens nothing, which leaves exactly {1, 2} in the
// record.
TEST_F(HelpBehaviourTest, TheOpenMessageOpensTheIndexedDocumentAndAQueryOpensNothing) {
    TempRef<TRecordingHelp> help(new TRecordingHelp);
    TempRef<TMessage> plain(new TMessage(kMsgOpenHelp, nullptr));
    EXPECT_EQ(help->OpenHelp(plain.Get()), 0);
    TempRef<TMessage> second(new TMessage(kMsgOpenHelp, nullptr));
    TValue index(kTypeIndex, 2u);
    second->SetElement(kElemHelpIndex, &index, true);
    EXPECT_EQ(help->OpenHelp(second.Get()), 0);
    TempRef<TMessage> query(new TMessage(kMsgOpenHelp | kMsgQueryBit, nullptr));
    EXPECT_EQ(help->OpenHelp(query.Get()), 0);
    EXPECT_EQ(help->opened, (std::vector<int32_t>{1, 2}));
}

TEST_F(HelpBehaviourTest, HelpBehavioursShareOneLookupThatFindsNothingWithoutTheFolder) {
    TempRef<TRecordingHelp> one(new TRecordingHelp);
    TempRef<TRecordingHelp> two(new TRecordingHelp);
    // Two separate behaviours return the same pointer, so the list is built once and not for each
    // behaviour.
    EXPECT_EQ(one->HelpLookup(), two->HelpLookup());
    TValue count;
    // A status of zero or more is success; the count itself comes back in the value.
    ASSERT_GE(one->GetProperty(kPropListCount, &count, nullptr, false), 0);
    EXPECT_EQ(count.GetInt32(), 0);
    EXPECT_EQ(one->GetProperty(kPropHelpObject, &count, nullptr, false), 0);
    // The help object property answers with the behaviour that was asked, so the value now holds
    // an object in place of the count.
    EXPECT_EQ(count.ObjectPayload(), one.Get());
    EXPECT_EQ(one->GetProperty(0x7D01A, &count, nullptr, false), kStatusRefused);
}

} // namespace
