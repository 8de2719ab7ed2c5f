/*
 * Exercises the import of embedded OLE objects, with real compound files on disk and a translator
 * that records what it is handed. A test builds a pool file from stream names and bytes, imports
 * storage "_1" and checks the result token, the size and the recorded file starts. The translator
 * and the tests share one global record, sTranslated, which SetUp clears and tests change to
 * refuse files or swap the imported object. SetUp also installs a translator registry of its own,
 * which TearDown must undo. TMPDIR points at a private folder, so that temporary files left behind
 * can be found.
 */
#include "transfer/ole/ole_embedded.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "host/compound_files/compound_file.h"
#include "runtime/application/application.h"
#include "transfer/files/file_spec.h"
#include "transfer/ole/ole_manager.h"
#include "transfer/ole/ole_storage.h"
#include "transfer/tests/transfer_test_support.h"
#include "transfer/tests/translator_fixture.h"
#include "transfer/translator_registry/translator_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace TransferTest;

namespace {

constexpr uint32_t kEmbedTranslatorClass = 0x7E59842;
constexpr uint32_t kSizedObjectClass = 0x7E5A042;

// What the translator was given, and what it is to refuse.
struct TTranslated {
    std::vector<std::string> starts;   // the first four bytes of each file it was given
    std::vector<std::string> names;    // the file names, without the folder
    // Compared over the entry's own length, so a short entry refuses more files than a long one. A
    // refused file still counts in starts and names.
    std::vector<std::string> refused;  // files starting so are refused
    std::vector<std::string> elements; // the root's elements of each compound file it was given
    // Borrowed: the fixture owns the object and releases it in TearDown. A test may point this at
    // plain to import an object without a size answer.
    CObject* made = nullptr;           // the object the import makes
} sTranslated;

// The registry entries made in SetUp name this class by its tag, so a file that matches one of
// them is handed to Translate. The instance holds no state; tests steer it through sTranslated.
class CEmbedTranslator : public CTranslator {
public:
    static TClass sClass;
    // Registers the constructor under the class tag, so that a translator can be made from the tag
    // in the registry entries, and the handler for kMsgTranslate.
    static void RegisterClass() {
        gConstructorList->RegisterConstructor(sClass.tag,
                                              reinterpret_cast<TGenericFunction>(&Make));
        RegisterMessageMethod(&sClass, kMsgTranslate, &Translate);
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make() { return new CEmbedTranslator; }
    // Records the file first and decides afterwards, which lets a test count refused attempts too.
    // Success is a return of 0 with the token for sTranslated.made in the message; a missing
    // parameter or a refused start gives kStatusRefused and sets no result.
    static uintptr_t Translate(CObject*, TMessage* message) {
        TValue* file = message->LookupParameter(kElemTranslateFile);
        if (!file) return StatusAnswer(kStatusRefused);
        const auto* spec = reinterpret_cast<const TFileSpec*>(file->payload);
        // The path becomes a string of its own before the value that carries the spec is released;
        // spec is not used after that.
        const std::string path = spec->NativePath();
        file->Release();
        const std::string bytes = ReadFile(path);
        // substr stops at the end of the data, so a file shorter than four bytes is recorded with
        // what it has.
        sTranslated.starts.push_back(bytes.substr(0, 4));
        sTranslated.names.push_back(std::filesystem::path(path).filename());
        std::shared_ptr<HostCompound::TStorage> root;
        if (HostCompound::OpenFile(path, &root) == HostCompound::TResult::kOk) {
            std::vector<HostCompound::TElement> elements;
            root->Elements(&elements);
            for (const auto& e : elements)
                sTranslated.elements.push_back(std::string(e.name.begin(), e.name.end()));
        }
        // The comparison goes by length and not up to a zero byte, which matters for a metafile's
        // start, 01 00 09 00.
        for (const std::string& refused : sTranslated.refused)
            if (bytes.compare(0, refused.size(), refused) == 0) return StatusAnswer(kStatusRefused);
        // The target has to be present, but its value plays no part in which object is made.
        TValue* target = message->LookupParameter(kElemTranslateTargetToken);
        if (!target) return StatusAnswer(kStatusRefused);
        target->Release();
        TToken made(sTranslated.made, nullptr);
        message->SetElement(kElemTranslateResult, &made, true);
        return 0;
    }
};
TClass CEmbedTranslator::sClass(kEmbedTranslatorClass, kCTranslatorClassTag, 0,
                                &CEmbedTranslator::RegisterClass);

// An imported object that answers the size query with the size it is given.
class CSizedObject : public CObject {
public:
    static TClass sClass;
    // No constructor is registered here, unlike for the translator, because the fixture makes this
    // object itself with new.
    static void RegisterClass() { RegisterMessageMethod(&sClass, kMsgDesiredSize, &Desired); }
    TClass* Class() const override { return &sClass; }
    // Writes the third point of the layout record. The cast of self rests on the handler being
    // registered under this class's sClass. Without a record in the message nothing is written.
    static uintptr_t Desired(CObject* self, TMessage* message) {
        TValue* block = message->LookupParameter(kElemLayoutRecord);
        if (!block) return 0;
        auto* record = reinterpret_cast<TPoint*>(block->payload);
        block->Release();
        record[2] = static_cast<CSizedObject*>(self)->size; // min, max, then the wanted size
        return 0;
    }
    // Fixed-point width and height. SetUp starts it at 300 x 150 and a test may change it between
    // imports.
    TPoint size;
};
TClass CSizedObject::sClass(kSizedObjectClass, kCObjectClassTag, 0, &CSizedObject::RegisterClass);

// Low byte first: 0x0300 gives 00 03. The braces list two characters, so the string is two long
// even where one of them is zero.
std::string Le16(uint16_t v) {
    return std::string{char(v & 0xFF), char(v >> 8)};
}
// Low word first, so the bytes run from least to most significant: 1000, which is 0x3E8, gives E8
// 03 00 00.
std::string Le32(uint32_t v) {
    return Le16(uint16_t(v)) + Le16(uint16_t(v >> 16));
}
// High byte first, as a PICT stores its numbers: 100 gives 00 64. Working on the unsigned value
// keeps the sign out of the shift.
std::string Be16(int16_t v) {
    const uint16_t u = static_cast<uint16_t>(v);
    return std::string{char(u >> 8), char(u & 0xFF)};
}

// A metafile picture: its header, then a memory metafile of `words` words as its header says
// (the bytes behind it as many as the size asks, unless `actualBytes` says otherwise).
std::string MetafilePicture(uint16_t mode, uint16_t width, uint16_t height, uint32_t words,
                            int64_t actualBytes = -1) {
    // Eight bytes of picture header. The importer has to strip them, as the translator is expected
    // to see a file that begins with the metafile's own 01 00 09 00.
    std::string s = Le16(mode) + Le16(width) + Le16(height) + Le16(0);
    // This header takes 18 bytes, or 9 words, so a picture with a whole header needs `words` to be
    // 9 or more.
    std::string metafile =
        Le16(1) + Le16(9) + Le16(0x300) + Le32(words) + Le16(0) + Le32(3) + Le16(0);
    // Declared and stored length are kept apart so that a test can make them disagree: 400 words
    // declare 800 bytes, while actualBytes of 24 stores 24.
    const size_t total = actualBytes >= 0 ? static_cast<size_t>(actualBytes) : 2 * size_t{words};
    // Fills up with 'm' and ends with 6 zero bytes. For 12 words the total is 24, and 18 + 6
    // reaches it at once, so no 'm' is written.
    while (metafile.size() < total)
        metafile.push_back(metafile.size() + 6 >= total ? 0 : 'm');
    // Cuts into the header when the total is below 18: 5 words leave 10 bytes.
    metafile.resize(total);
    return s + metafile;
}

// Two bytes, then the frame as top, left, bottom, right, so PICTDATA stands at offset 10. The
// registry entry looks for it at 522, so the file the importer writes must have 512 bytes in front
// of the picture.
std::string Pict(int16_t top, int16_t left, int16_t bottom, int16_t right) {
    return Be16(100) + Be16(top) + Be16(left) + Be16(bottom) + Be16(right) + "PICTDATA";
}

// A four-byte length and then the data: "NATIVE" gives 06 00 00 00 and six characters. The case
// with a false length builds its stream by hand instead.
std::string Native(const std::string& data) {
    return Le32(static_cast<uint32_t>(data.size())) + data;
}

// A scope that points the temporary folder at a folder of the test's own.
class TTempDirScope {
public:
    explicit TTempDirScope(const std::string& folder) {
        const char* before = std::getenv("TMPDIR");
        // An unset variable is told apart from an empty one, so that the destructor can unset it
        // again.
        hadBefore = before != nullptr;
        // Copied, because the text that getenv points to may change with the setenv below.
        if (before) previous = before;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TTempDirScope() {
        if (hadBefore)
            ::setenv("TMPDIR", previous.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    bool hadBefore = false;
    std::string previous;
};

// Holds one reference each to the application, the registry, the manager and the two objects, and
// TearDown gives them back.
class OleEmbeddedTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // The record is global and outlives a test; without this, files refused or recorded by one
        // test would show up in the next.
        sTranslated = TTranslated{};
        application = new CApplication;
        registry = new CTranslators(true);
        TTranResource entries(kEmbedTranslatorClass);
        // The four entries below differ in name and magic and lead to the same translator, so the
        // recorded start tells which kind of file was offered.
        const uint16_t kind = kMatchSourceFile | kMatchTargetToken;
        entries.Add(TTranEntry(kind, u"Native")
                        .Magic(0, "NATI")
                        .Types(kDetailTargetTypes, {kEmbeddedImportTargetType}));
        entries.Add(TTranEntry(kind, u"Compound")
                        .Magic(0, "\xD0\xCF\x11\xE0")
                        .Types(kDetailTargetTypes, {kEmbeddedImportTargetType}));
        // The length is given because the magic contains zero bytes; the bare literal would end
        // after its first byte.
        entries.Add(TTranEntry(kind, u"Metafile")
                        .Magic(0, std::string("\x01\x00\x09\x00", 4))
                        .Types(kDetailTargetTypes, {kEmbeddedImportTargetType}));
        entries.Add(TTranEntry(kind, u"Pict")
                        .Magic(522, "PICTDATA")
                        .Types(kDetailTargetTypes, {kEmbeddedImportTargetType}));
        const std::vector<uint8_t> bytes = entries.Bytes();
        registry->AddResourceData(bytes.data(), static_cast<int32_t>(bytes.size()), "test");
        ASSERT_TRUE(registry->LoadErrors().empty());
        previousRegistry = CTranslators::ReplaceInstance(registry);
        made = new CSizedObject;
        made->size = TPoint(IntToFixed(300), IntToFixed(150));
        plain = new CObject;
        sTranslated.made = made;
        // A reference of the test's own, given back before the application is released.
        manager = static_cast<COleMgr*>(application->AcquireOleManager());
    }
    void TearDown() override {
        // Covers the tests that do not look for leftovers themselves. The streamed front() is
        // evaluated only when the expectation fails, and then the list has an entry.
        EXPECT_TRUE(TempLeftovers().empty()) << TempLeftovers().front();
        manager->Release();
        // The old registry goes back before the test's own is released, so that no released
        // registry stays installed.
        CTranslators::ReplaceInstance(previousRegistry);
        registry->Release();
        made->Release();
        plain->Release();
        application->Release();
        KernelTest::TearDown();
    }

    // An "ObjectPool" file whose storage "_1" holds the streams.
    COleStorage* Pool(const std::map<std::string, std::string>& streams) {
        const std::string path = folder / ("pool" + std::to_string(++pools) + ".ole");
        {
            // root, inner and the streams live in this block, so their references are gone when
            // the file is opened again below.
            TempRef<COleStorage> root(manager->CreateOleStorage(SpecOf(path)));
            IStorage* object = nullptr;
            // EXPECT and not ASSERT, which would return without a value from a function that has
            // to return one.
            EXPECT_EQ(root->Storage()->CreateStorage(u"_1", kOleCreateElementMode, 0, 0, &object),
                      kSOK);
            TempRef<COleStorage> inner(new COleStorage(manager, object));
            object->Release();
            for (const auto& [name, bytes] : streams) {
                TempRef<CStr> text(CStr::Create(name.c_str()));
                TempRef<COleStream> stream(inner->OpenOleStream(*text.Get(), true));
                stream->Write(static_cast<int32_t>(bytes.size()), bytes.data());
            }
        }
        return manager->OpenOleStorage(SpecOf(path));
    }
    // Opens the embedded object's own storage, which the size query takes directly; the import
    // takes the pool and a name. The caller owns the result.
    COleStorage* Object(COleStorage* pool) {
        TempRef<CStr> name(CStr::Create("_1"));
        return pool->OpenSubStorage(*name.Get());
    }
    // Imports "_1" with plain as the target. size may be null; otherwise it brings the room to fit
    // into and comes back with the object's size.
    bool Import(COleStorage* pool, TPoint* size, TToken* result) {
        TToken target(plain, nullptr);
        TempRef<CStr> name(CStr::Create("_1"));
        return ImportOleEmbeddedObject(pool, result, name.Get(), &target, size, nullptr);
    }
    // Goes by the prefixes of the importer's temporary names: EmbObj for native data, ScreenRep
    // for a metafile picture. Pool files lie in the other folder and are not counted.
    std::vector<std::string> TempLeftovers() const {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(temp.path)) {
            const std::string name = entry.path().filename();
            // rfind from position 0 can match at the start alone, so this tests for a prefix.
            if (name.rfind("EmbObj", 0) == 0 || name.rfind("ScreenRep", 0) == 0)
                left.push_back(name);
        }
        if (left.empty()) left.push_back("");
        return left.front().empty() ? std::vector<std::string>{} : left;
    }

    TTempFolder folder;
    TTempFolder temp;
    // Has to follow temp: members are built in order, so the path is there to be read, and
    // destroyed in reverse, so TMPDIR is restored before the folder object goes.
    TTempDirScope tempScope{temp.path};
    CApplication* application = nullptr;
    CTranslators* registry = nullptr;
    CTranslators* previousRegistry = nullptr;
    COleMgr* manager = nullptr;
    CSizedObject* made = nullptr;
    CObject* plain = nullptr;
    int pools = 0;
};

TEST_F(OleEmbeddedTest, NativeDataIsTriedBeforeTheMetafile) {
    TempRef<COleStorage> pool(Pool({{kOleNativeStreamName, Native("NATIVE-DATA")},
                                    {kOleMetafileStreamName, MetafilePicture(8, 3528, 1764, 12)}}));
    TToken result;
    // Zero in both directions sets no limit, so the size comes back unscaled: 3528 becomes
    // 0x640000, which is 100 in 16.16 fixed point, and 1764 becomes 0x320000, which is 50.
    TPoint size(0, 0);
    ASSERT_TRUE(Import(pool.Get(), &size, &result));
    EXPECT_EQ(result.Object(), made);
    EXPECT_EQ(sTranslated.starts, std::vector<std::string>{"NATI"});
    EXPECT_EQ(sTranslated.names.front().rfind("EmbObj", 0), 0u) << sTranslated.names.front();
    // The presentation's size, kept as it is in 0 x 0.
    EXPECT_EQ(size, TPoint(0x640000, 0x320000));

    // Refused native data: the metafile's picture is imported.
    sTranslated.starts.clear();
    sTranslated.names.clear();
    sTranslated.refused = {"NATI"};
    TToken second;
    ASSERT_TRUE(Import(pool.Get(), nullptr, &second));
    // The refused attempt is recorded as well, so the metafile stands at index 1.
    ASSERT_EQ(sTranslated.starts.size(), 2u);
    EXPECT_EQ(sTranslated.starts[1], std::string("\x01\x00\x09\x00", 4)) << "the bare metafile";
    EXPECT_EQ(sTranslated.names[1].rfind("ScreenRep", 0), 0u) << sTranslated.names[1];
}

TEST_F(OleEmbeddedTest, AStorageWithoutNativeDataGoesWholeAsACompoundFile) {
    TempRef<COleStorage> pool(Pool({{"CONTENTS", "inner data"}}));
    TToken result;
    ASSERT_TRUE(Import(pool.Get(), nullptr, &result));
    // One entry in the list: the storage was offered whole, under the compound file signature, and
    // nothing was tried before it.
    EXPECT_EQ(sTranslated.starts, std::vector<std::string>{"\xD0\xCF\x11\xE0"});
}

TEST_F(OleEmbeddedTest, BadPresentationsAreRefusedAndTheNextIsTried) {
    sTranslated.refused = {"\xD0\xCF\x11\xE0"}; // the storage itself is no import
    struct TCase {
        const char* what;
        std::map<std::string, std::string> streams;
        bool imported;
        std::string importedStart;
    };
    const std::string goodMeta = MetafilePicture(8, 100, 100, 12);
    // 5 words are fewer than the header's 9; 400 words declare 800 bytes where 24 are stored;
    // 0x40000000 words would be 0x80000000 bytes, one more than a signed 32-bit number holds. A
    // PICT file begins with zeros, from the 512 bytes in front of the picture. In the last case a
    // stream of 8 bytes claims 1000 bytes of data, and the PICT is taken instead.
    const std::vector<TCase> cases = {
        {"mapping mode 1, then PRINT",
         {{kOleMetafileStreamName, MetafilePicture(1, 100, 100, 12)},
          {kOlePrintMetafileStreamName, goodMeta}},
         true,
         std::string("\x01\x00\x09\x00", 4)},
        {"a header of 5 words",
         {{kOleMetafileStreamName, MetafilePicture(8, 100, 100, 5)}},
         false,
         ""},
        {"more words than the stream has",
         {{kOleMetafileStreamName, MetafilePicture(8, 100, 100, 400, 24)}},
         false,
         ""},
        {"above the largest size",
         {{kOleMetafileStreamName, MetafilePicture(8, 100, 100, 0x40000000, 24)}},
         false,
         ""},
        {"a PICT", {{kOlePictStreamName, Pict(0, 0, 50, 80)}}, true, std::string(4, '\0')},
        {"a native length beyond its stream",
         {{kOleNativeStreamName, Le32(1000) + "NATV"}, {kOlePictStreamName, Pict(0, 0, 5, 5)}},
         true,
         std::string(4, '\0')},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        sTranslated.starts.clear();
        TempRef<COleStorage> pool(Pool(c.streams));
        TToken result;
        EXPECT_EQ(Import(pool.Get(), nullptr, &result), c.imported);
        if (c.imported) {
            // back() below needs an entry. The last start is the accepted one, because the import
            // ends at its first success.
            ASSERT_FALSE(sTranslated.starts.empty());
            EXPECT_EQ(sTranslated.starts.back(), c.importedStart);
        }
        // Checked per case, so that a leftover file is reported under the case that left it.
        EXPECT_TRUE(TempLeftovers().empty());
    }
}

TEST_F(OleEmbeddedTest, ThePresentationGivesTheSize) {
    struct TCase {
        const char* what;
        std::map<std::string, std::string> streams;
        bool sized;
        TPoint size;
    };
    // Metafile sizes go by 35.28 units to the point, so 7056 is 200, or 0xC80000. A frame gives
    // right minus left and bottom minus top: (10, 20, 60, 100) is 80 wide and 50 high. An empty
    // frame passes the question on to the print picture. The frame (50, 50, 10, 10) comes to -40
    // both ways and gives no size.
    const std::vector<TCase> cases = {
        {"width 3528",
         {{kOleMetafileStreamName, MetafilePicture(8, 3528, 7056, 12)}},
         true,
         TPoint(0x640000, 0xC80000)},
        {"mapping mode 1, then PRINT",
         {{kOleMetafileStreamName, MetafilePicture(1, 3528, 3528, 12)},
          {kOlePrintMetafileStreamName, MetafilePicture(8, 1764, 1764, 12)}},
         true,
         TPoint(0x320000, 0x320000)},
        {"a PICT frame",
         {{kOlePictStreamName, Pict(10, 20, 60, 100)}},
         true,
         TPoint(IntToFixed(80), IntToFixed(50))},
        {"an empty PICT frame, then PRNTPICT",
         {{kOlePictStreamName, Pict(0, 0, 0, 0)}, {kOlePrintPictStreamName, Pict(0, 0, 7, 9)}},
         true,
         TPoint(IntToFixed(9), IntToFixed(7))},
        {"a PICT frame of negative size",
         {{kOlePictStreamName, Pict(50, 50, 10, 10)}},
         false,
         TPoint()},
        {"an empty PICT frame", {{kOlePictStreamName, Pict(0, 0, 0, 0)}}, false, TPoint()},
        {"a truncated PICT", {{kOlePictStreamName, Be16(3)}}, false, TPoint()},
        {"nothing", {{"CONTENTS", "x"}}, false, TPoint()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempRef<COleStorage> pool(Pool(c.streams));
        TempRef<COleStorage> object(Object(pool.Get()));
        // No sized case expects -1, so a size left unwritten cannot pass for an answer.
        TPoint size(-1, -1);
        EXPECT_EQ(GetOleEmbeddedObjectSize(object.Get(), &size), c.sized);
        if (c.sized) {
            EXPECT_EQ(size, c.size);
        }
    }
}

TEST_F(OleEmbeddedTest, TheNaturalSizeIsFittedOnlyShrinking) {
    struct TCase {
        TPoint natural, given, fitted;
    };
    const auto P = [](int x, int y) { return TPoint(IntToFixed(x), IntToFixed(y)); };
    // One factor serves both directions, the smaller of given to natural, and it does not exceed
    // 1. 400 x 200 into 200 x 200 has 0.5 and 1, so 200 x 100; 100 x 400 into 300 x 200 is bound
    // by its height, so 50 x 200. A given length of zero or below sets no limit: -5 x 100 goes by
    // the height alone.
    const std::vector<TCase> cases = {
        {P(400, 200), P(200, 200), P(200, 100)}, {P(400, 200), P(0, 0), P(400, 200)},
        {P(100, 400), P(300, 200), P(50, 200)},  {P(50, 50), P(300, 300), P(50, 50)},
        {P(400, 200), P(-5, 100), P(200, 100)},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FitObjectSize(c.natural, c.given), c.fitted);
}

TEST_F(OleEmbeddedTest, WithoutAPresentationSizeTheImportedObjectIsAsked) {
    TempRef<COleStorage> pool(Pool({{kOleNativeStreamName, Native("NATIVE")}}));
    // The object answers 300 x 150, fitted into 200 x 0.
    TToken result;
    // The height of 0 sets no limit, so the width decides: 150 * 200 / 300 is 100.
    TPoint size(IntToFixed(200), 0);
    ASSERT_TRUE(Import(pool.Get(), &size, &result));
    EXPECT_EQ(size, TPoint(IntToFixed(200), IntToFixed(100)));
    // An answer of width 0 becomes 20 points.
    made->size = TPoint(0, IntToFixed(60));
    // Set back to no limit, because the import before wrote its answer here.
    size = TPoint(0, 0);
    ASSERT_TRUE(Import(pool.Get(), &size, &result));
    EXPECT_EQ(size, TPoint(IntToFixed(20), IntToFixed(60)));
    // An object that does not answer is 100 x 100.
    sTranslated.made = plain;
    size = TPoint(0, 0);
    ASSERT_TRUE(Import(pool.Get(), &size, &result));
    EXPECT_EQ(size, TPoint(IntToFixed(100), IntToFixed(100)));
}

TEST_F(OleEmbeddedTest, NothingToImportAnswersFalse) {
    sTranslated.refused = {"NATI", "\xD0\xCF\x11\xE0", std::string("\x01\x00\x09\x00", 4),
                           std::string(4, '\0')};
    TempRef<COleStorage> pool(Pool({{kOleNativeStreamName, Native("NATIVE")},
                                    {kOleMetafileStreamName, MetafilePicture(8, 10, 10, 12)},
                                    {kOlePictStreamName, Pict(0, 0, 10, 10)}}));
    TToken result;
    TPoint size(0, 0);
    EXPECT_FALSE(Import(pool.Get(), &size, &result));
    // Three and not four: a storage that has a native stream is not offered whole as a compound
    // file as well.
    EXPECT_EQ(sTranslated.starts.size(), 3u) << "native data, the metafile and the PICT";
    TToken target(plain, nullptr);
    // The pool holds "_1" alone, so this name finds no storage.
    TempRef<CStr> absent(CStr::Create("_9"));
    EXPECT_FALSE(
        ImportOleEmbeddedObject(pool.Get(), &result, absent.Get(), &target, &size, nullptr));
    EXPECT_FALSE(ImportOleEmbeddedObject(nullptr, &result, absent.Get(), &target, &size, nullptr));
    EXPECT_FALSE(
        ImportOleEmbeddedObject(pool.Get(), nullptr, absent.Get(), &target, &size, nullptr));
    EXPECT_FALSE(
        ImportOleEmbeddedObject(pool.Get(), &result, absent.Get(), nullptr, &size, nullptr));
}

// Without the test's translators (a registry made anew, or none to be had where the program's
// resources are missing, as in the fuzz target, which found the files left behind), the import
// fails and its temporary files still go.
TEST_F(OleEmbeddedTest, WithoutARegistryTheTemporaryFilesGoToo) {
    TempRef<COleStorage> pool(Pool({{kOleNativeStreamName, Native("NATIVE")},
                                    {kOleMetafileStreamName, MetafilePicture(8, 10, 10, 12)}}));
    // The fixture still holds its reference, which lets the end of the test install the same
    // registry again.
    EXPECT_EQ(CTranslators::ReplaceInstance(nullptr), registry);
    bool threw = false;
    try {
        CTranslators::List(); // kept by the class until ReleaseInstance
    } catch (CException* e) {
        threw = true;
        // Exceptions are thrown as counted pointers here, so whoever catches one has to release
        // it.
        e->Release();
    }
    TToken result;
    TPoint size(0, 0);
    EXPECT_FALSE(Import(pool.Get(), &size, &result));
    EXPECT_TRUE(TempLeftovers().empty()) << (threw ? "no registry" : "an empty registry");
    // Drops whatever List left installed before the fixture's registry returns, which is the state
    // TearDown starts from.
    CTranslators::ReleaseInstance();
    CTranslators::ReplaceInstance(registry);
}

} // namespace
