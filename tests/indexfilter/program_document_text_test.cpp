// Documents saved by the program read through the desktop-search filter, loaded as the search
// host loads it (its entry points looked up in the built server): each text of the document
// comes out as one chunk, and a damaged file gives none.
#include "components/component_list/component_list.h"
#include "core/tests/child_process.h"
#include "indexfilter/filter_server.h"
#include "indexfilter/search_filter_interfaces.h"
#include "storage/tests/document_file_fixture.h"
#include "testing/test_paths.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_thread.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each test saves a document, closes it, and then reads the file back from disk through the loaded
// server or the command. The library handle and its two entry points are set in SetUp and stay
// valid until TearDown closes the library.
class ProgramDocumentTextTest : public DocumentFileTest {
protected:
    ProgramDocumentTextTest() : DocumentFileTest("indexed.vld", "C#+D", 0x6D042) {}
    void SetUp() override {
        DocumentFileTest::SetUp();
        // RTLD_NOW resolves the functions the library needs here, so a missing one fails this call
        // and dlerror can name it. RTLD_LOCAL keeps the library's names out of global lookup, so
        // the tests reach it only through this handle.
        server = dlopen(TestBuildPath("program/indexfilter.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(server, nullptr) << dlerror();
        getClassObject =
            reinterpret_cast<TServerGetClassObject>(dlsym(server, kServerGetClassObjectName));
        canUnloadNow =
            reinterpret_cast<TServerCanUnloadNow>(dlsym(server, kServerCanUnloadNowName));
        ASSERT_NE(getClassObject, nullptr);
        ASSERT_NE(canUnloadNow, nullptr);
        // A lookup through a handle also searches the libraries that the server depends on, so
        // null means that none of them shows this name either.
        EXPECT_EQ(dlsym(server, "CMOpenContainer"), nullptr) << "the server exports two names";
    }
    void TearDown() override {
        if (server) {
            // By COM's convention this answers kSOK only when no object of the server is still in
            // use, so it also checks that Chunks gave back every reference. It has to be asked
            // before dlclose, which can unmap the code those objects run.
            EXPECT_EQ(canUnloadNow(), kSOK);
            dlclose(server);
        }
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        DocumentFileTest::TearDown();
    }
    // A new text of the document holding `chars`.
    static void AddText(CMivoDocument* document, const std::u16string& chars) {
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        const RClusterItem item =
            list->CreateComponent(document, kCWordContentsClassTag, 0, nullptr, nullptr, nullptr);
        auto* text = static_cast<CWordContents*>(item.ClusterHead());
        text->SetAutoDelete(false);
        CTextBlockList* blocks = text->TextBlocks();
        // The same temporary position is passed as the start and the end of the range, so nothing
        // is replaced and the characters go in at the front of the text.
        int32_t at = blocks->NewTPAt(0, kTPTemporary);
        blocks->ReplaceRange(chars.data(), static_cast<int32_t>(chars.size()), at, at);
        blocks->DisposeTP(&at);
    }
    // The chunks the filter gives for the file at `path`, and the last code of GetChunk.
    std::vector<std::u16string> Chunks(const std::string& path, HRESULT* end) {
        std::vector<std::u16string> texts;
        // The references form a chain: the factory makes an object seen as IPersistFile, which
        // loads the path, and the same object is then read as an IFilter. Each reference is
        // released once the next one has done its work.
        IClassFactory* factory = nullptr;
        EXPECT_EQ(getClassObject(CLSID_SearchFilter, IID_IClassFactory,
                                 reinterpret_cast<void**>(&factory)),
                  kSOK);
        if (!factory) return texts;
        IPersistFile* file = nullptr;
        EXPECT_EQ(
            factory->CreateInstance(nullptr, IID_IPersistFile, reinterpret_cast<void**>(&file)),
            kSOK);
        factory->Release();
        IFilter* filter = nullptr;
        EXPECT_EQ(file->QueryInterface(IID_IFilter, reinterpret_cast<void**>(&filter)), kSOK);
        // Each byte of the path becomes one UTF-16 unit, which holds for ASCII paths such as the
        // fixture's are expected to be.
        const std::u16string name(path.begin(), path.end());
        EXPECT_EQ(file->Load(name.c_str(), 0), kSOK);
        // The filter pointer is a second reference to the same object, so the loaded document
        // stays readable after this release.
        file->Release();
        uint32_t flags = 0;
        EXPECT_EQ(filter->Init(kIFilterInitApplyIndexAttributes, 0, nullptr, &flags), kSOK);
        // Any code but kSOK ends the loop and stays in *end, so the caller can tell a normal end
        // of chunks from an error.
        for (;;) {
            STAT_CHUNK chunk{};
            *end = filter->GetChunk(&chunk);
            if (*end != kSOK) break;
            std::u16string text;
            // Longer texts need several GetText calls: the 14 units of "Hello, search\r" take at
            // least two, so the joining of pieces is tested too.
            char16_t buffer[7];
            for (;;) {
                // The count goes in as the room in the buffer and comes back as the units written,
                // so it must be set again before each call.
                uint32_t count = 7;
                const HRESULT result = filter->GetText(&count, buffer);
                // This code brings no characters, so it is checked before the append;
                // kFilterSLastText comes with the final piece, so it is checked after.
                if (result == kFilterENoMoreText) break;
                text.append(buffer, count);
                if (result == kFilterSLastText) break;
            }
            // The source length is in bytes, two to a UTF-16 unit: a text of 20 units must report
            // 40.
            EXPECT_EQ(chunk.cwcLenSource, 2 * text.size());
            texts.push_back(text);
        }
        // A count of zero shows that this was the last reference, which the unload check in
        // TearDown relies on.
        EXPECT_EQ(filter->Release(), 0u);
        return texts;
    }

    void* server = nullptr;
    TServerGetClassObject getClassObject = nullptr;
    TServerCanUnloadNow canUnloadNow = nullptr;
};

TEST_F(ProgramDocumentTextTest, EachTextOfASavedDocumentIsAChunk) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    // A longer text, so that its packed form uses the coder's table and wider codes.
    std::u16string longer;
    // Each pass adds 21 units, 8400 in all, with the letter running from A to Z and round again.
    for (int i = 0; i < 400; ++i)
        longer += u"Paragraph " + std::u16string(1, char16_t(u'A' + i % 26)) + u" of many.\r";
    AddText(document, u"Hello, search\r");
    // Two-byte and three-byte UTF-8 characters are mixed here with U+E831, the unit that stands
    // for a line break.
    AddText(document, u"Gr\u00fc\u00dfe\u2014\u4e2d\u6587\ue831line\r");
    AddText(document, longer);
    Save(document);
    Close();
    HRESULT end = 0;
    const std::vector<std::u16string> chunks = Chunks(Path(), &end);
    EXPECT_EQ(end, kFilterEEndOfChunks);
    // Every text ends with its paragraph end; the line break comes out as a line feed.
    ASSERT_EQ(chunks.size(), 3u);
    // Only the first 14 units are compared, the full length of the inserted text, so anything the
    // chunk holds after it does not matter.
    EXPECT_EQ(chunks[0].substr(0, 14), u"Hello, search\r");
    EXPECT_EQ(chunks[1].substr(0, 14), u"Gr\u00fc\u00dfe\u2014\u4e2d\u6587\nline\r");
    EXPECT_EQ(chunks[2].substr(0, longer.size()), longer);
}

TEST_F(ProgramDocumentTextTest, ADamagedDocumentGivesNoChunks) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    AddText(document, u"Text that is lost\r");
    Save(document);
    Close();
    const auto size = std::filesystem::file_size(Path());
    // The front half stays in place, so the file still exists and can be opened. Chunks expects
    // Load and Init to succeed even now; the damage must show as an immediate end of chunks.
    std::filesystem::resize_file(Path(), size / 2);
    HRESULT end = 0;
    EXPECT_TRUE(Chunks(Path(), &end).empty());
    EXPECT_EQ(end, kFilterEEndOfChunks);
}

// The command that stands where a search host stands prints the texts, a line end after each
// paragraph; it says why when it cannot read a file.
TEST_F(ProgramDocumentTextTest, TheCommandPrintsTheTextsOfADocument) {
    CMivoDocument* document = NewDocument();
    document->Initialize(nullptr, nullptr);
    AddText(document, u"First words\rand more\r");
    AddText(document, u"Caf\u00e9 \u4e2d\r");
    Save(document);
    Close();
    const std::string command = TestBuildPath("program/vldtotext");
    const std::string output = folder.path + "/out.txt", errors = folder.path + "/errors.txt";
    // Exit status 0 means the texts were printed, 1 that the document could not be read, and 2
    // that the arguments or the filter library were unusable.
    struct {
        std::vector<std::string> arguments;
        int status;
        std::string printed;
        std::string said;
    } cases[] = {
        {{Path()}, 0, "First words\nand more\n", ""},
        {{folder.path + "/missing.vld"}, 1, "", "cannot read"},
        {{}, 2, "", "usage"},
        {{"--filter", folder.path + "/none.so", Path()}, 2, "", "does not load"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {command};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // With AddressSanitizer, a leak report at exit would change the exit status and add to the
        // error output, both of which are compared below.
        const TestChild::TChild child = TestChild::Start(
            arguments, {{"ASAN_OPTIONS", "detect_leaks=0"}}, output, false, "", errors);
        const int status = TestChild::Wait(child, 60000);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        const std::string printed = TestChild::ReadFile(output);
        EXPECT_EQ(printed.substr(0, c.printed.size()), c.printed);
        EXPECT_NE(TestChild::ReadFile(errors).find(c.said), std::string::npos) << c.said;
        if (c.status == 0) {
            // The second text is searched for as UTF-8: U+00E9 becomes C3 A9 and U+4E2D becomes E4
            // B8 AD.
            EXPECT_NE(printed.find("Caf\xc3\xa9 \xe4\xb8\xad\n"), std::string::npos) << printed;
        }
    }
}

} // namespace
