// Embedded objects of Word 97 documents: made from their storage in the document's object pool
// through the import translators (a translator of the test's own, which notes what it is given)
// or from their presentation picture, sized by the presentation; without the pool or the object
// the alternative picture stands in; the presentation's height raises the line. Over documents
// of the fixture writer with pools written here, and the LibreOffice document with an embedded
// spreadsheet.
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "extensions/tests/wordio97/word97_fixture.h"
#include "extensions/tests/wordio97/word97_translator_fixture.h"
#include "extensions/wordio97/word97_objects.h"
#include "extensions/wordio97/word97_ranges.h"
#include "extensions/wordio97/word97_reader.h"
#include "extensions/wordio97/word97_text_access.h"
#include "host/compound_files/compound_file.h"
#include "runtime/application/application.h"
#include "transfer/ole/ole_embedded.h"
#include "transfer/ole/ole_manager.h"
#include "transfer/ole/ole_storage.h"
#include "transfer/tests/translator_fixture.h"
#include "transfer/translator_registry/translator_registry.h"
#include "word/word_text_access.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace Word97;
using namespace Word97Fixture;

constexpr uint32_t kObjectTranslatorClass = 0x7E97842;
constexpr int32_t kPt = 0x10000;
constexpr uint32_t kObjectId = 77;
const uint32_t kOptionTags[] = {kElemImportStyleSheet, kElemImportCharFormat, kElemImportParaFormat,
                                kElemImportFormulas, kElemImportFormats};

// What the test's translator was given, and what it refuses.
struct TSeen {
    std::vector<std::string> starts;     // the first four bytes of each file
    std::map<uint32_t, uintptr_t> flags; // the request's options, of the last file taken
    std::vector<std::string> refused;    // files starting so are refused
    CObject* made = nullptr;             // the object it answers
} sSeen;

class CObjectTranslator : public CTranslator {
public:
    static TClass sClass;
    static void RegisterClass() {
        gConstructorList->RegisterConstructor(sClass.tag,
                                              reinterpret_cast<TGenericFunction>(&Make));
        RegisterMessageMethod(&sClass, kMsgTranslate, &Translate);
    }
    TClass* Class() const override { return &sClass; }
    static CObject* Make() { return new CObjectTranslator; }
    static uintptr_t Translate(CObject*, TMessage* message) {
        TValue* file = message->LookupParameter(kElemTranslateFile);
        if (!file) return StatusAnswer(kStatusRefused);
        std::ifstream in(reinterpret_cast<const TFileSpec*>(file->payload)->NativePath(),
                         std::ios::binary);
        file->Release();
        std::string start(4, '\0');
        in.read(start.data(), 4);
        sSeen.starts.push_back(start);
        for (const std::string& refused : sSeen.refused)
            if (start.compare(0, refused.size(), refused) == 0) return StatusAnswer(kStatusRefused);
        sSeen.flags.clear();
        for (const uint32_t tag : kOptionTags)
            if (TValue* flag = message->LookupParameter(tag)) {
                sSeen.flags[tag] = flag->payload;
                flag->Release();
            }
        TToken made(sSeen.made, nullptr);
        message->SetElement(kElemTranslateResult, &made, true);
        return 0;
    }
};
TClass CObjectTranslator::sClass(kObjectTranslatorClass, kCTranslatorClassTag, 0,
                                 &CObjectTranslator::RegisterClass);

std::string Le16(uint16_t v) {
    return std::string{char(v & 0xFF), char(v >> 8)};
}
std::string Le32(uint32_t v) {
    return Le16(uint16_t(v)) + Le16(uint16_t(v >> 16));
}
// A metafile presentation of the size in hundredths of a millimetre: the picture's header and
// a memory metafile of 12 words.
std::string Presentation(uint16_t width, uint16_t height) {
    std::string s = Le16(8) + Le16(width) + Le16(height) + Le16(0);
    std::string metafile = Le16(1) + Le16(9) + Le16(0x300) + Le32(12) + Le16(0) + Le32(3) + Le16(0);
    metafile.resize(24, '\0');
    return s + metafile;
}

// A picture with the OLE flag (its fcPic the object's id) in a paragraph of at-least 10 pt.
TDoc ObjectDoc() {
    TDoc doc;
    doc.main = u"a\x01\r";
    doc.paraSprms = {0x12, 0x64, 200, 0, 0, 0};
    doc.charRuns = {
        {1, {}}, {2, {0x55, 0x08, 0x01, 0x0A, 0x08, 0x01, 0x03, 0x6A, 77, 0, 0, 0}}, {3, {}}};
    // An empty picture at 10 in "Data", the alternative.
    doc.hasData = true;
    doc.data = std::vector<uint8_t>(10, 0);
    const std::vector<uint8_t> picf = Picf(kPicfEmpty, kPicfBytes, 600, 300, 0, 0);
    doc.data.insert(doc.data.end(), picf.begin(), picf.end());
    return doc;
}

class Word97EmbeddedObjectTest : public Word97TranslatorTest {
protected:
    void SetUp() override {
        Word97TranslatorTest::SetUp();
        sSeen = TSeen{};
        sSeen.made = made = new CObject;
        manager = static_cast<COleMgr*>(gApplication->AcquireOleManager());
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        // The registry from before comes back, also when there was none.
        if (registry) {
            CTranslators::ReplaceInstance(previousRegistry);
            registry->Release();
        }
        if (manager) manager->Release();
        made->Release();
        sSeen = TSeen{};
        Word97TranslatorTest::TearDown();
    }
    // From here on the import translators are the test's own: one for native data, compound
    // files and metafiles each, taking a file and giving a token.
    void UseObjectTranslator() {
        registry = new CTranslators(true);
        TransferTest::TTranResource entries(kObjectTranslatorClass);
        const uint16_t kind = kMatchSourceFile | kMatchTargetToken;
        for (const auto& [name, magic] : {std::pair<std::u16string, std::string>{u"Native", "NATI"},
                                          {u"Compound", "\xD0\xCF\x11\xE0"},
                                          {u"Metafile", std::string("\x01\x00\x09\x00", 4)}})
            entries.Add(TransferTest::TTranEntry(kind, name)
                            .Magic(0, magic)
                            .Types(kDetailTargetTypes, {kEmbeddedImportTargetType}));
        const std::vector<uint8_t> bytes = entries.Bytes();
        registry->AddResourceData(bytes.data(), int32_t(bytes.size()), "test");
        ASSERT_TRUE(registry->LoadErrors().empty());
        previousRegistry = CTranslators::ReplaceInstance(registry);
    }
    // A compound file whose "ObjectPool" holds object 77 with these streams (none: no object);
    // without a pool at all when `pool` is false.
    COleStorage* Compound(const std::map<std::string, std::string>& streams, bool pool = true) {
        const std::string path = temp.path + "/pool" + std::to_string(++files) + ".ole";
        TFileSpec spec;
        spec.SetNativePath(path);
        {
            TempRef<COleStorage> root(manager->CreateOleStorage(spec));
            if (pool) {
                IStorage* objectPool = nullptr;
                EXPECT_EQ(root->Storage()->CreateStorage(kObjectPoolName, kOleCreateElementMode, 0,
                                                         0, &objectPool),
                          kSOK);
                TempRef<COleStorage> objects(new COleStorage(manager, objectPool));
                objectPool->Release();
                if (!streams.empty()) {
                    IStorage* inner = nullptr;
                    EXPECT_EQ(objects->Storage()->CreateStorage(u"_77", kOleCreateElementMode, 0, 0,
                                                                &inner),
                              kSOK);
                    TempRef<COleStorage> object(new COleStorage(manager, inner));
                    inner->Release();
                    for (const auto& [name, bytes] : streams) {
                        TempRef<CStr> text(CStr::Create(name.c_str()));
                        TempRef<COleStream> stream(object->OpenOleStream(*text.Get(), true));
                        stream->Write(int32_t(bytes.size()), bytes.data());
                    }
                }
            }
        }
        return manager->OpenOleStorage(spec);
    }
    // The reader of the translated object document, its compound file replaced by `compound`
    // (null: none).
    TWord97HeaderHandler* ReaderWith(CWord97& translator, COleStorage* compound) {
        EXPECT_EQ(Translate(translator, Write(Build(ObjectDoc()), "object.doc")), 0);
        TWord97HeaderHandler* reader = translator.Reader();
        EXPECT_NE(reader, nullptr);
        if (!reader) return nullptr;
        reader->SetStorage(compound);
        return reader;
    }
    struct TAnswer {
        int32_t status = 0;
        CObject* object = nullptr;
        int32_t typeAfter = 0;
        int32_t width = 0, height = 0;
    };
    // The answer of the floating-object range of the object, with the alternative picture at 10.
    static TAnswer Ask(TWord97HeaderHandler* reader) {
        TAnswer a;
        auto* access = new XWord97MainTextAccess(reader);
        auto* floaters = static_cast<XWord97FloatingObjectRangeIterator*>(
            access->AcquireRangeIterator(kFloatingObjectRangeKind, IID_ISorvexTextRangeIterator));
        floaters->Place({kObjectOle, kObjectId, true, 10, kStoryMain, 0});
        XWord97FloatingObjectRange* range = floaters->Ranges().At(0);
        TValue answer;
        a.status = range->GetProperty(kPropRangeObject, &answer, nullptr, false);
        if (TToken::IsToken(&answer)) a.object = static_cast<TToken*>(&answer)->Object();
        a.typeAfter = range->Object().type;
        TValue size;
        if (range->GetProperty(kPropRangeSize, &size, nullptr, false) == 0) {
            int32_t rect[4] = {};
            std::memcpy(rect, reinterpret_cast<const void*>(size.payload), sizeof rect);
            a.width = rect[2];
            a.height = rect[3];
        }
        floaters->Release();
        access->Release();
        return a;
    }

    COleMgr* manager = nullptr;
    CObject* made = nullptr;
    CTranslators* registry = nullptr;
    CTranslators* previousRegistry = nullptr;
    int files = 0;
};

// 100 mm by 50 mm: 283.46 pt by 141.73 pt.
constexpr uint16_t kPresentationWidth = 10000, kPresentationHeight = 5000;
const Fixed kPresentationPointsX = Fixed((int64_t{10000} * 100 * kPt + 1764) / 3528);
const Fixed kPresentationPointsY = Fixed((int64_t{5000} * 100 * kPt + 1764) / 3528);

// The object's own data go to the translators first, its presentation picture next; the size
// is the presentation's. The request carries the reader's options and the sheet's two.
TEST_F(Word97EmbeddedObjectTest, AnObjectOfThePoolIsImportedThroughTheTranslators) {
    UseObjectTranslator();
    const std::string meta = Presentation(kPresentationWidth, kPresentationHeight);
    const struct TCase {
        const char* what;
        std::map<std::string, std::string> streams;
        std::vector<std::string> refused;
        std::string takenStart; // the file the translator took
    } cases[] = {
        {"native data",
         {{kOleNativeStreamName, Le32(8) + "NATIVE!!"}, {kOleMetafileStreamName, meta}},
         {},
         "NATI"},
        {"the storage itself",
         {{"Workbook", "cells"}, {kOleMetafileStreamName, meta}},
         {},
         "\xD0\xCF\x11\xE0"},
        {"the presentation, the storage refused",
         {{"Workbook", "cells"}, {kOleMetafileStreamName, meta}},
         {"\xD0\xCF\x11\xE0"},
         std::string("\x01\x00\x09\x00", 4)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        sSeen.starts.clear();
        sSeen.refused = c.refused;
        CWord97 translator;
        TempRef<COleStorage> compound(Compound(c.streams));
        TWord97HeaderHandler* reader = ReaderWith(translator, compound.Get());
        ASSERT_NE(reader, nullptr);
        reader->SetOptions(kTextImportStyleSheet | kTextImportParaFormat);
        const TAnswer a = Ask(reader);
        ASSERT_EQ(a.status, 0);
        EXPECT_EQ(a.object, made);
        EXPECT_EQ(a.typeAfter, kObjectOle);
        ASSERT_FALSE(sSeen.starts.empty());
        EXPECT_EQ(sSeen.starts.back(), c.takenStart);
        EXPECT_EQ(a.width, kPresentationPointsX);
        EXPECT_EQ(a.height, kPresentationPointsY);
        const std::map<uint32_t, uintptr_t> options = {{kElemImportStyleSheet, 1},
                                                       {kElemImportCharFormat, 0},
                                                       {kElemImportParaFormat, 1},
                                                       {kElemImportFormulas, 1},
                                                       {kElemImportFormats, 1}};
        EXPECT_EQ(sSeen.flags, options);
    }
}

// What the pool does not give: without a compound file nothing is made; without the pool, or
// without the object in it, or when no translator takes it, the alternative picture stands in.
TEST_F(Word97EmbeddedObjectTest, WithoutItsObjectTheAlternativePictureStandsIn) {
    UseObjectTranslator();
    sSeen.refused = {"\xD0\xCF\x11\xE0"};
    const struct TCase {
        const char* what;
        bool compound, pool;
        std::map<std::string, std::string> streams;
        int32_t typeAfter;
    } cases[] = {
        {"no compound file", false, false, {}, kObjectOle},
        {"no pool", true, false, {}, kObjectInlinePicture},
        {"no object in the pool", true, true, {}, kObjectInlinePicture},
        {"refused, no presentation", true, true, {{"Workbook", "cells"}}, kObjectInlinePicture},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CWord97 translator;
        TempRef<COleStorage> compound(c.compound ? Compound(c.streams, c.pool) : nullptr);
        TWord97HeaderHandler* reader = ReaderWith(translator, compound.Get());
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->ObjectPool() != nullptr, c.pool);
        const TAnswer a = Ask(reader);
        EXPECT_EQ(a.typeAfter, c.typeAfter);
        EXPECT_NE(a.object, made);
        if (c.typeAfter == kObjectOle) {
            EXPECT_EQ(a.status, kStatusNotMade);
            EXPECT_EQ(a.object, nullptr);
        }
        // This test program has no picture component: the alternative's use shows in the
        // range's kind (the picture made of it is the inline pictures' own).
    }
}

// The presentation's height is the object's for the line height; without the object, 0.
TEST_F(Word97EmbeddedObjectTest, ThePresentationsHeightRaisesTheLine) {
    const std::string meta = Presentation(kPresentationWidth, kPresentationHeight);
    const struct TCase {
        const char* what;
        bool compound;
        std::map<std::string, std::string> streams;
        int32_t height;
    } cases[] = {
        {"with the presentation", true, {{kOleMetafileStreamName, meta}}, kPresentationPointsY},
        {"a presentation of another mapping mode",
         true,
         {{kOleMetafileStreamName, Le16(1) + meta.substr(2)}},
         0},
        {"no object", true, {}, 0},
        {"no compound file", false, {}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CWord97 translator;
        TempRef<COleStorage> compound(c.compound ? Compound(c.streams) : nullptr);
        TWord97HeaderHandler* reader = ReaderWith(translator, compound.Get());
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(ObjectHeight(*reader, kStoryMain, 1, 1, kObjectId, true), c.height);
        // Beside 10 pt at least, a line of the object's height asks for single spacing.
        auto* access = new XWord97MainTextAccess(reader);
        ASSERT_TRUE(access->NextRun());
        EXPECT_EQ(access->WantsSingleLineSpacing(), c.height > 0);
        access->Release();
    }
}

TEST(Word97EmbeddedObjectNameTest, TheNameIsAnUnderscoreAndTheIdInDecimal) {
    EXPECT_EQ(EmbeddedObjectName(0), u"_0");
    EXPECT_EQ(EmbeddedObjectName(77), u"_77");
    EXPECT_EQ(EmbeddedObjectName(0xFFFFFFFFu), u"_4294967295");
}

// LibreOffice's embedded spreadsheet: its pool holds the object under its id; no translator of
// the program takes a workbook as an object, so its alternative picture stands in; a translator
// that takes the storage gives the object, sized by what it answers (it has no presentation).
TEST_F(Word97EmbeddedObjectTest, LibreOfficesEmbeddedSpreadsheetComesFromThePool) {
    const std::string path = std::string(VORLANO_WORDIO97_DATA_DIR) + "/embedded_object.doc";
    CWord97 translator;
    ASSERT_EQ(Translate(translator, path), 0);
    TWord97HeaderHandler* reader = translator.Reader();
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(reader->ObjectPool(), nullptr);
    auto* access = new XWord97MainTextAccess(reader);
    auto* floaters = static_cast<XWord97FloatingObjectRangeIterator*>(
        access->AcquireRangeIterator(kFloatingObjectRangeKind, IID_ISorvexTextRangeIterator));
    while (access->NextRun()) {
    }
    ASSERT_EQ(floaters->Ranges().Count(), 1);
    const TWord97Object object = floaters->Ranges().At(0)->Object();
    floaters->Release();
    access->Release();
    EXPECT_EQ(object.type, kObjectOle);
    EXPECT_EQ(object.id, 0x7FFFFFFFu);
    EXPECT_TRUE(object.alternative);
    // The object as the program's translators leave it, then through the test's translator.
    for (bool own : {false, true}) {
        SCOPED_TRACE(own);
        if (own) UseObjectTranslator();
        auto* again = new XWord97MainTextAccess(reader);
        auto* ranges = static_cast<XWord97FloatingObjectRangeIterator*>(
            again->AcquireRangeIterator(kFloatingObjectRangeKind, IID_ISorvexTextRangeIterator));
        ranges->Place(object);
        XWord97FloatingObjectRange* range = ranges->Ranges().At(0);
        TValue answer;
        const int32_t status = range->GetProperty(kPropRangeObject, &answer, nullptr, false);
        EXPECT_EQ(range->Object().type, own ? kObjectOle : kObjectInlinePicture);
        if (own) {
            ASSERT_EQ(status, 0);
            ASSERT_TRUE(TToken::IsToken(&answer));
            EXPECT_EQ(static_cast<TToken*>(&answer)->Object(), made);
            EXPECT_EQ(sSeen.starts, std::vector<std::string>{"\xD0\xCF\x11\xE0"});
            // No presentation, and an object that answers no size: 100 pt square.
            TValue size;
            ASSERT_EQ(range->GetProperty(kPropRangeSize, &size, nullptr, false), 0);
            int32_t rect[4] = {};
            std::memcpy(rect, reinterpret_cast<const void*>(size.payload), sizeof rect);
            EXPECT_EQ(rect[2], kSizeQueryDefault);
            EXPECT_EQ(rect[3], kSizeQueryDefault);
        }
        ranges->Release();
        again->Release();
    }
}

} // namespace
