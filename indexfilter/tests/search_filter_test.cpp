// The filter server as the search host meets it: the entry points and the count that keeps the
// server loaded, the class factory, the filter's interfaces, and the chunks of document files
// made here (with the document type and label at their start, as the program writes them).
#include "host/kernel/task_memory.h"
#include "indexfilter/filter_server.h"
#include "indexfilter/search_filter_interfaces.h"
#include "indexfilter/tests/filter_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace filter_testing;

// A class identifier that the server must refuse.
inline constexpr TGUID kOtherClass = {
    0x160F7D20, 0x0FE9, 0x4B1F, {0x9A, 0x21, 0xFC, 0xF4, 0xA5, 0xFE, 0xF8, 0x88}};

// The caller owns the one reference returned and must release it. A failure is recorded without
// stopping the test and gives null, so callers check the pointer.
IClassFactory* Factory() {
    void* object = nullptr;
    EXPECT_EQ(DllGetClassObject(CLSID_SearchFilter, IID_IClassFactory, &object), kSOK);
    return static_cast<IClassFactory*>(object);
}

// A filter, its file face, and the chunks it gives.
class SearchFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the factory is made, so that TearDown can compare against it; the count
        // need not start at zero.
        countBefore = ServerCount();
        // The process id keeps test runs that go on at the same time out of each other's folder.
        folder = std::filesystem::temp_directory_path() /
                 ("vorlano-indexfilter-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        IClassFactory* factory = Factory();
        ASSERT_NE(factory, nullptr);
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IFilter, reinterpret_cast<void**>(&filter)),
                  kSOK);
        // The filter lives on without its factory. With the file face fetched next, the fixture
        // holds two references to one object.
        factory->Release();
        ASSERT_EQ(filter->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), kSOK);
    }
    void TearDown() override {
        // This also runs when SetUp stopped halfway, hence the null checks. The file face goes
        // first, so the filter's Release must answer 0; a reference leaked by a test shows up
        // here.
        if (file) file->Release();
        if (filter) {
            EXPECT_EQ(filter->Release(), 0u);
        }
        EXPECT_EQ(ServerCount(), countBefore) << "every object of the server is gone";
        std::filesystem::remove_all(folder);
    }
    std::string Path(const char* name) const { return (folder / name).string(); }
    // Names a file of the folder made with the objects given.
    void LoadDocument(const std::vector<TStoredObject>& objects, const char* name = "doc.vld") {
        WriteFile(Path(name), DocumentFileBytes(objects));
        Load(Path(name));
    }
    void Load(const std::string& path) {
        // Each byte of the path becomes one 16-bit character, so paths must be plain ASCII.
        const std::u16string name(path.begin(), path.end());
        ASSERT_EQ(file->Load(name.c_str(), 0), kSOK);
    }
    HRESULT Init(uint32_t flags = 0) {
        uint32_t answered = 0;
        const HRESULT result = filter->Init(flags, 0, nullptr, &answered);
        // The answered flags are checked only on success; tests of a failing Init use the returned
        // code alone.
        if (result == kSOK) {
            EXPECT_EQ(answered, kIFilterFlagsOleProperties);
        }
        return result;
    }
    // The chunk's whole text through buffers of `size` characters.
    std::u16string ChunkText(uint32_t size = 64) {
        std::u16string text;
        std::vector<char16_t> buffer(size + 1);
        // The limit on calls keeps a filter that never reports the end from hanging the test.
        for (int calls = 0; calls < 10000; ++calls) {
            // GetText takes the room in count and gives back the number of characters written, so
            // it is set anew for each call.
            uint32_t count = size;
            const HRESULT result = filter->GetText(&count, buffer.data());
            if (result == kFilterENoMoreText) break;
            text.append(buffer.data(), count);
            // The last piece arrives together with this code, so the text is appended before the
            // loop ends. With kFilterENoMoreText there is nothing to append.
            if (result == kFilterSLastText) break;
            EXPECT_EQ(result, kSOK);
        }
        return text;
    }
    // Every chunk's text in order, and the code the last GetChunk answered; the chunks number
    // on from `firstId`.
    std::vector<std::u16string> Chunks(HRESULT* end = nullptr, uint32_t firstId = 1) {
        std::vector<std::u16string> texts;
        for (;;) {
            STAT_CHUNK chunk{};
            const HRESULT result = filter->GetChunk(&chunk);
            if (result != kSOK) {
                if (end) *end = result;
                return texts;
            }
            // Checked before the text is added, so the first chunk must carry firstId itself and
            // each later one the next number.
            EXPECT_EQ(chunk.idChunk, firstId + texts.size());
            // The chunk has to be read to its end here, because GetChunk ends the chunks when text
            // is left unread.
            texts.push_back(ChunkText());
        }
    }

    int32_t countBefore = 0;
    std::filesystem::path folder;
    // Two faces of one object, each holding a reference of its own from SetUp until TearDown.
    IFilter* filter = nullptr;
    IPersistFile* file = nullptr;
};

TEST(FilterServer, TheEntryPointsServeOnlyTheFiltersClassAndCountWhatLives) {
    const int32_t before = ServerCount();
    // A pointer that is not null, to show that a refused call clears it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(kOtherClass, IID_IClassFactory, &object), kClassEClassNotAvailable);
    EXPECT_EQ(object, nullptr);
    // A factory that cannot answer the interface asked for is not kept.
    EXPECT_EQ(DllGetClassObject(CLSID_SearchFilter, IID_IFilter, &object), kEUnexpected);
    EXPECT_EQ(ServerCount(), before);
    IClassFactory* factory = Factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(ServerCount(), before + 1);
    // Holds whatever the count was before, since the factory alone keeps the server loaded.
    EXPECT_EQ(DllCanUnloadNow(), kSFalse);
    void* again = nullptr;
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, &again), kSOK);
    EXPECT_EQ(again, factory);
    // The successful QueryInterface added a reference, so one of the two is given back and the
    // factory stays alive for the calls below.
    EXPECT_EQ(factory->Release(), 1u);
    EXPECT_EQ(factory->QueryInterface(IID_IFilter, &again), kENoInterface);
    EXPECT_EQ(again, nullptr);
    // A lock keeps the server after its factory goes.
    EXPECT_EQ(factory->LockServer(1), kSOK);
    EXPECT_EQ(factory->Release(), 0u);
    // The factory and the lock each counted one; with the factory gone, the lock's one is left.
    EXPECT_EQ(ServerCount(), before + 1);
    // Only when nothing else was alive at the start does the answer depend on this test's objects
    // alone.
    if (before == 0) {
        EXPECT_EQ(DllCanUnloadNow(), kSFalse);
    }
    // The lock belongs to the server and not to the factory that set it, so a new factory can undo
    // it. The count goes from before + 1 to before + 2, and then down to before.
    factory = Factory();
    EXPECT_EQ(factory->LockServer(0), kSOK);
    factory->Release();
    EXPECT_EQ(ServerCount(), before);
    if (before == 0) {
        EXPECT_EQ(DllCanUnloadNow(), kSOK);
    }
}

TEST(FilterServer, TheFactoryMakesFiltersButNoAggregates) {
    const int32_t before = ServerCount();
    IClassFactory* factory = Factory();
    ASSERT_NE(factory, nullptr);
    void* object = reinterpret_cast<void*>(1);
    // The factory stands in for an outer object: a pointer that is not null is enough to be
    // refused.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IFilter, &object),
              kClassENoAggregation);
    EXPECT_EQ(object, nullptr);
    // Here a filter is made first and then cannot answer the interface, which gives kEUnexpected
    // as it does for the class object.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), kEUnexpected);
    EXPECT_EQ(ServerCount(), before + 1) << "the filter that answered nothing is gone";
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPersistFile, &object), kSOK);
    EXPECT_EQ(ServerCount(), before + 2);
    // Released before the filter, which shows that a filter does not depend on its factory.
    factory->Release();
    // The pointer was asked for as IPersistFile and must be cast back to just that, since the
    // filter face has another address.
    EXPECT_EQ(static_cast<IPersistFile*>(object)->Release(), 0u);
    EXPECT_EQ(ServerCount(), before);
}

TEST_F(SearchFilterTest, BothFacesAnswerTheSameIdentitiesAndCount) {
    struct {
        const TGUID* iid;
        bool filterFace;
    } cases[] = {{&IID_IFilter, true},
                 {&IID_IPersistFile, false},
                 {&IID_IPersist, false},
                 {&IID_IUnknown, false}};
    // Whichever face is asked, an interface gives the same pointer. IUnknown gives the file face
    // from both, as COM requires one identity for each object.
    for (IUnknown* face : {static_cast<IUnknown*>(filter), static_cast<IUnknown*>(file)})
        for (const auto& c : cases) {
            void* object = nullptr;
            ASSERT_EQ(face->QueryInterface(*c.iid, &object), kSOK);
            EXPECT_EQ(object, c.filterFace ? static_cast<void*>(filter) : static_cast<void*>(file));
            static_cast<IUnknown*>(object)->Release();
        }
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(filter->QueryInterface(IID_IClassFactory, &object), kENoInterface);
    EXPECT_EQ(object, nullptr);
    // The fixture holds two references. One is added through the filter face and given back
    // through the file face, which leaves the two that TearDown releases.
    EXPECT_EQ(filter->AddRef(), 3u) << "one count for both faces";
    EXPECT_EQ(file->Release(), 2u);
}

TEST_F(SearchFilterTest, TheFileFaceKeepsTheNameAndSavesNothing) {
    TGUID id{};
    EXPECT_EQ(file->GetClassID(&id), kSOK);
    EXPECT_TRUE(id == CLSID_SearchFilter);
    EXPECT_EQ(file->IsDirty(), kSFalse);
    char16_t* name = reinterpret_cast<char16_t*>(1);
    EXPECT_EQ(file->GetCurFile(&name), kEFail);
    EXPECT_EQ(name, nullptr);
    // Load only keeps the name, and a second Load replaces the first. The file is not opened until
    // Init.
    ASSERT_EQ(file->Load(u"/first", 0), kSOK);
    ASSERT_EQ(file->Load(u"/some/document.vld", 0), kSOK);
    ASSERT_EQ(file->GetCurFile(&name), kSOK);
    EXPECT_EQ(std::u16string(name), u"/some/document.vld");
    // The name is handed out in task memory, which the caller frees.
    TaskMemFree(name);
    EXPECT_EQ(file->Save(u"/x", 1), kEFail);
    EXPECT_EQ(file->SaveCompleted(u"/x"), kSOK);
    void* value = nullptr;
    EXPECT_EQ(filter->GetValue(&value), kFilterENoValues);
    EXPECT_EQ(filter->BindRegion(FILTERREGION{1, 0, 1}, IID_IUnknown, &value), kENotImpl);
}

TEST_F(SearchFilterTest, WithoutAnOpenFileThereAreNoChunks) {
    STAT_CHUNK chunk{};
    EXPECT_EQ(filter->GetChunk(&chunk), kFilterEAccess) << "before any Init";
    // The two failures differ: with no name Init gives kEFail, with a name that cannot be opened
    // kFilterEAccess. GetChunk answers kFilterEAccess after both.
    EXPECT_EQ(Init(), kEFail) << "no file named";
    EXPECT_EQ(filter->GetChunk(&chunk), kFilterEAccess);
    Load(Path("missing.vld"));
    EXPECT_EQ(Init(), kFilterEAccess);
    EXPECT_EQ(filter->GetChunk(&chunk), kFilterEAccess);
    uint32_t flags = 0;
    // One attribute is announced but the array is null.
    EXPECT_EQ(filter->Init(0, 1, nullptr, &flags), kEInvalidArg);
}

TEST_F(SearchFilterTest, TheChunksComeInObjectOrderWithTheirDescriptions) {
    // Four objects give three chunks: the second object has no text property and takes no chunk
    // number, and only the first text of the third object is used.
    LoadDocument({{TextValue(u"First text\r")},
                  {{"Other:Property", kLowFirstType, PackedValue(CharBytes(u"not text", false))}},
                  {TextValue(u"Second\ue831line\r"), TextValue(u"not the first")},
                  {TextValue(u"Third\ue835")}});
    ASSERT_EQ(Init(), kSOK);
    STAT_CHUNK chunk{};
    ASSERT_EQ(filter->GetChunk(&chunk), kSOK);
    EXPECT_EQ(chunk.idChunk, 1u);
    EXPECT_EQ(chunk.idChunkSource, 1u);
    EXPECT_EQ(chunk.breakType, kChunkEndOfChapter);
    EXPECT_EQ(chunk.flags, kChunkText);
    // The locale comes from the environment of the test run, so only its presence is checked.
    EXPECT_NE(chunk.locale, 0u);
    EXPECT_TRUE(chunk.attribute.guidPropSet == PSGUID_STORAGE);
    EXPECT_EQ(chunk.attribute.psProperty.ulKind, kPrspecPropid);
    EXPECT_EQ(chunk.attribute.psProperty.propid, kPidStgContents);
    EXPECT_EQ(chunk.cwcStartSource, 0u);
    // "First text" and its paragraph end are 11 characters of two bytes each.
    EXPECT_EQ(chunk.cwcLenSource, 22u) << "the source length is counted in bytes";
    EXPECT_EQ(ChunkText(), u"First text\r");
    HRESULT end = 0;
    // Chunk 1 has been read above, so the rest must number on from 2.
    const std::vector<std::u16string> rest = Chunks(&end, 2);
    EXPECT_EQ(rest, (std::vector<std::u16string>{u"Second\nline\r", u"Third\r\r"}));
    EXPECT_EQ(end, kFilterEEndOfChunks);
    EXPECT_EQ(filter->GetChunk(&chunk), kFilterEEndOfChunks) << "ended until the next Init";
    // A second Init reads the file again from its start.
    ASSERT_EQ(Init(), kSOK);
    // The numbering starts again as well: Chunks expects the first identifier to be 1.
    EXPECT_EQ(Chunks().size(), 3u);
}

TEST_F(SearchFilterTest, TextIsHandedOutInPiecesOfTheBuffersSize) {
    LoadDocument({{TextValue(u"0123456789")}, {TextValue(u"more\r")}});
    ASSERT_EQ(Init(), kSOK);
    STAT_CHUNK chunk{};
    ASSERT_EQ(filter->GetChunk(&chunk), kSOK);
    char16_t buffer[8] = {};
    uint32_t count = 0;
    EXPECT_EQ(filter->GetText(&count, buffer), kSOK) << "an empty buffer while text remains";
    EXPECT_EQ(count, 0u);
    struct {
        uint32_t count;
        HRESULT result;
        const char16_t* text;
    } steps[] = {{4, kSOK, u"0123"},
                 {4, kSOK, u"4567"},
                 {4, kFilterSLastText, u"89"},
                 {4, kFilterENoMoreText, u""}};
    for (const auto& s : steps) {
        count = 4;
        EXPECT_EQ(filter->GetText(&count, buffer), s.result);
        EXPECT_EQ(std::u16string(buffer, count), s.text);
    }
    // The first text has been read to its end, so the next chunk is given.
    ASSERT_EQ(filter->GetChunk(&chunk), kSOK);
    EXPECT_EQ(chunk.idChunk, 2u);
}

TEST_F(SearchFilterTest, AChunkLeftUnreadEndsTheChunks) {
    LoadDocument({{TextValue(u"0123456789")}, {TextValue(u"more\r")}});
    ASSERT_EQ(Init(), kSOK);
    STAT_CHUNK chunk{};
    ASSERT_EQ(filter->GetChunk(&chunk), kSOK);
    char16_t buffer[4];
    uint32_t count = 4;
    EXPECT_EQ(filter->GetText(&count, buffer), kSOK);
    // Only 4 of the 10 characters were taken. The second object has text too, but it is not
    // reached.
    EXPECT_EQ(filter->GetChunk(&chunk), kFilterEEndOfChunks);
}

TEST_F(SearchFilterTest, OnlyTheContentsPropertyOrIndexingAsksForText) {
    LoadDocument({{TextValue(u"text\r")}});
    struct {
        uint32_t flags;
        std::vector<FULLPROPSPEC> attributes;
        // With no attributes, flags of 0 or the index flag give the text, while another flag alone
        // gives none. When attributes are listed they decide: the index flag does not bring the
        // text back if the contents property is not among them.
        size_t chunks;
    } cases[] = {
        {0, {}, 1},
        {kIFilterInitApplyIndexAttributes, {}, 1},
        {kIFilterInitCanonParagraphs, {}, 0},
        {0, {FULLPROPSPEC{PSGUID_STORAGE, {kPrspecPropid, {kPidStgContents}}}}, 1},
        // The kind of the specification is not looked at.
        {0, {FULLPROPSPEC{PSGUID_STORAGE, {kPrspecLpwstr, {kPidStgContents}}}}, 1},
        {kIFilterInitApplyIndexAttributes,
         {FULLPROPSPEC{PSGUID_STORAGE, {kPrspecPropid, {kPidStgContents + 1}}}},
         0},
        {0, {FULLPROPSPEC{IID_IFilter, {kPrspecPropid, {kPidStgContents}}}}, 0},
    };
    int i = 0;
    for (const auto& c : cases) {
        // One filter serves all the cases, so each Init must replace the choice made by the one
        // before. Init succeeds even when no chunk will follow.
        uint32_t flags = 0;
        ASSERT_EQ(filter->Init(c.flags, uint32_t(c.attributes.size()),
                               c.attributes.empty() ? nullptr : c.attributes.data(), &flags),
                  kSOK);
        HRESULT end = 0;
        EXPECT_EQ(Chunks(&end).size(), c.chunks) << "case " << i;
        EXPECT_EQ(end, kFilterEEndOfChunks) << "case " << i;
        uint32_t count = 4;
        char16_t buffer[4];
        if (c.chunks == 0) {
            // No chunk was ever given, so there is no text to hand out.
            EXPECT_EQ(filter->GetText(&count, buffer), kFilterENoMoreText);
        }
        ++i;
    }
}

TEST_F(SearchFilterTest, ATextThatDoesNotDecodeGivesWayToTheNextProperty) {
    std::vector<uint8_t> damaged = PackedValue(CharBytes(u"damaged", false));
    // Byte 4 is the first after the header and holds the top 8 bits of the clear code. It turns
    // from 80 to 7F, so the first code reads as 254 and not 256.
    damaged[4] ^= 0xFF; // no clear code first
    LoadDocument(
        {{{kTextProperty, kLowFirstType, damaged},
          {"Varnholtia:ItemData:Second", kHighFirstType, PackedValue(CharBytes(u"good", true))}},
         {{kTextProperty, "Varnholtia:Unicode:LoHi", CharBytes(u"unpacked", false)}}});
    ASSERT_EQ(Init(), kSOK);
    HRESULT end = 0;
    // The damaged value is passed over for the next one of the same object. The second object's
    // type is not a packed one, so it gives no chunk.
    EXPECT_EQ(Chunks(&end), std::vector<std::u16string>{u"good"});
    EXPECT_EQ(end, kFilterEEndOfChunks);
}

// Each filter keeps its own reading state: two of them read their documents turn about.
TEST_F(SearchFilterTest, TwoFiltersReadTheirDocumentsTurnAbout) {
    LoadDocument({{TextValue(u"one A\r")}, {TextValue(u"one B\r")}}, "one.vld");
    WriteFile(Path("two.vld"),
              DocumentFileBytes({{TextValue(u"two A\r")}, {TextValue(u"two B\r")}}));
    IClassFactory* factory = Factory();
    IFilter* second = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IFilter, reinterpret_cast<void**>(&second)),
              kSOK);
    factory->Release();
    IPersistFile* secondFile = nullptr;
    ASSERT_EQ(second->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&secondFile)),
              kSOK);
    const std::string path = Path("two.vld");
    const std::u16string name(path.begin(), path.end());
    ASSERT_EQ(secondFile->Load(name.c_str(), 0), kSOK);
    // The filter keeps the name and its own reference, so the file face can go now; the last
    // Release below then answers 0.
    secondFile->Release();
    uint32_t flags = 0;
    ASSERT_EQ(Init(), kSOK);
    ASSERT_EQ(second->Init(0, 0, nullptr, &flags), kSOK);
    std::vector<std::u16string> texts;
    for (int round = 0; round < 2; ++round)
        for (IFilter* f : {filter, second}) {
            STAT_CHUNK chunk{};
            ASSERT_EQ(f->GetChunk(&chunk), kSOK);
            char16_t buffer[16];
            uint32_t count = 16;
            // The buffer is longer than the text, so one call reads it all. That lets the next
            // round ask for another chunk.
            EXPECT_EQ(f->GetText(&count, buffer), kFilterSLastText);
            texts.emplace_back(buffer, count);
        }
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"one A\r", u"two A\r", u"one B\r", u"two B\r"}));
    EXPECT_EQ(second->Release(), 0u);
}

TEST_F(SearchFilterTest, AnEmptyTextFailsItsChunk) {
    LoadDocument({{TextValue(u"\x01\x02")}, {TextValue(u"after\r")}});
    ASSERT_EQ(Init(), kSOK);
    STAT_CHUNK chunk{};
    // Both characters are dropped in decoding, which leaves a text of length zero. Unlike a value
    // that does not decode, this is not passed over: the chunk fails, and the object after it is
    // not reached.
    EXPECT_EQ(filter->GetChunk(&chunk), kEFail);
    EXPECT_EQ(filter->GetChunk(&chunk), kFilterEEndOfChunks);
}

TEST_F(SearchFilterTest, FilesThatAreNoDocumentsGiveNoChunks) {
    const std::vector<uint8_t> good = DocumentFileBytes({{TextValue(u"text\r")}});
    std::vector<uint8_t> otherType = good;
    otherType[0] = 'X';
    std::vector<uint8_t> labelOnlyAtEnd = good;
    // Clears the type and the label at the start; the label at the end stays whole but is not
    // enough.
    std::fill(labelOnlyAtEnd.begin(), labelOnlyAtEnd.begin() + 32, 0);
    std::vector<uint8_t> tocBeyondEnd = good;
    // Bytes 24 to 27 are the last four of the label copied to the start and hold the offset of the
    // table of contents, high byte first. With 7F on top it points more than two billion bytes
    // into the file.
    tocBeyondEnd[24] = 0x7F;
    std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() / 2));
    std::vector<uint8_t> garbledToc = good;
    const uint32_t tocAt =
        uint32_t(good[24]) << 24 | uint32_t(good[25]) << 16 | uint32_t(good[26]) << 8 | good[27];
    // Changes every third byte of the table but stops before the 24 bytes of the end label, so
    // type, label and offset stay valid.
    for (size_t i = tocAt; i < garbledToc.size() - 24; i += 3)
        garbledToc[i] ^= 0x5A;
    const std::vector<uint8_t> cases[] = {
        {}, {'C', '#', '+', 'D'}, otherType, labelOnlyAtEnd, tocBeyondEnd, cut, garbledToc,
    };
    int i = 0;
    for (const auto& bytes : cases) {
        WriteFile(Path("bad.vld"), bytes);
        Load(Path("bad.vld"));
        // Init succeeds even for an empty file; that a file is no document shows only when chunks
        // are asked for.
        ASSERT_EQ(Init(), kSOK) << "case " << i;
        HRESULT end = 0;
        const std::vector<std::u16string> texts = Chunks(&end);
        EXPECT_TRUE(end == kFilterEEndOfChunks || end == kEFail) << "case " << i;
        // The garbled table is case 6, the last one, and may still give some text; for it only the
        // way the chunks end is checked. The order of the cases matters for this.
        if (i < 6) {
            EXPECT_TRUE(texts.empty()) << "case " << i;
        }
        ++i;
    }
}

} // namespace
