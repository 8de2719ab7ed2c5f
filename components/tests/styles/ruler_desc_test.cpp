// Ruler descriptions: a new description's name and defaults, the grid fraction of the 'Rule'
// resource read in either byte order and cut short anywhere, refused settings and deletions,
// the program's own descriptions, the notice rulers re-validate on, references to descriptions
// (their text, their stored use, the document preferences that hold them) and the list saved
// with its document and reopened.
#include "components/styles/ruler_desc.h"

#include "components/styles/unit_list.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/collections/property_dict.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/storage_item.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/type_registry.h"
#include "core/kernel/value.h"
#include "core/lists/ind_list.h"
#include "core/streams/item_stream.h"
#include "core/streams/temp_stream.h"
#include "core/strings/str.h"
#include "core/tests/exception_expect.h"
#include "core/tests/test_domain_list.h"
#include "runtime/hooks/application_files.h"
#include "storage/documents/docu_service_mgr.h"
#include "storage/testing/memory_cluster_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class RulerDescTest : public StyleClusterTest {
protected:
    void SetUp() override {
        StyleClusterTest::SetUp();
        list = NewHead<CRulerDescList>(
            kClusterType, [](CObject* placeholder) { return new CRulerDescList(placeholder); });
        document->SetRulerDescListItem(cluster);
        CObject* placeholder = nullptr;
        unitCluster = RClusterItem(container, &placeholder, kClusterType, 1);
        units = new CUnitList(placeholder);
        unitCluster.SetClusterHead(units, &placeholder);
        units->Release();
        document->SetUnitListItem(unitCluster);
        units->InitList(kResDefaultUnits);
    }
    void TearDown() override {
        // A document lets its lists go as it closes, before its container does; the fixture's
        // document is never closed.
        list->ForgetDocument(document);
        units->ForgetDocument(document);
        document->SetRulerDescListItem(RClusterItem());
        document->SetUnitListItem(RClusterItem());
        unitCluster = RClusterItem();
        StyleClusterTest::TearDown();
    }
    int32_t Add(const char* name, int16_t unit = 0, int16_t per = 100, int16_t sub = 10,
                int32_t grid = 0x20000, int16_t lines = 1) {
        return list->AddDescription(CStr(name), unit, per, sub, grid, lines);
    }
    std::string NameOf(int32_t index) {
        CStr name;
        CRulerDesc* desc = list->DescAt(index);
        return desc && desc->Name(&name) ? name.ToUTF8() : std::string();
    }
    // Reads a 'Rule' stream of these bytes, stored in that byte order.
    int32_t Read(const std::vector<uint8_t>& bytes, bool highByteFirst) {
        TempRef<TTempStream> stream(new TTempStream);
        if (!bytes.empty()) stream->Write(static_cast<int32_t>(bytes.size()), bytes.data());
        stream->SetPos(0);
        stream->SetSex(highByteFirst);
        return list->ReadDescriptions(stream.Get());
    }

    TEnglishProgramResources resources;
    CRulerDescList* list = nullptr;
    CUnitList* units = nullptr;
    RClusterItem unitCluster;
};

// A 'Rule' stream: the encoding, the count, then per record a name (packed length and UTF-16
// text) and the six numbers, each in the given byte order.
struct TRuleRecord {
    std::u16string name;
    int16_t numbers[6];
};
std::vector<uint8_t> RuleBytes(const std::vector<TRuleRecord>& records, int16_t count,
                               bool highByteFirst) {
    std::vector<uint8_t> b;
    auto put16 = [&](uint16_t v) {
        if (highByteFirst) {
            b.push_back(static_cast<uint8_t>(v >> 8));
            b.push_back(static_cast<uint8_t>(v));
        } else {
            b.push_back(static_cast<uint8_t>(v));
            b.push_back(static_cast<uint8_t>(v >> 8));
        }
    };
    put16(0x8000);
    put16(static_cast<uint16_t>(count));
    for (const TRuleRecord& r : records) {
        b.push_back(static_cast<uint8_t>(r.name.size() * 2));
        for (char16_t c : r.name)
            put16(c);
        for (int16_t n : r.numbers)
            put16(static_cast<uint16_t>(n));
    }
    return b;
}

TEST_F(RulerDescTest, ANewDescriptionIsNamedAndHasTheDefaults) {
    const int32_t made = list->CreateStyle(kCRulerDescClassTag, 0, nullptr, nullptr, nullptr);
    ASSERT_GT(made, 0);
    EXPECT_EQ(NameOf(made), "Ruler");
    CRulerDesc* desc = list->DescAt(made);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->UnitIndex(), 0);
    EXPECT_EQ(desc->UnitsPerDiv(), 100);
    EXPECT_EQ(desc->SubDivs(), 10);
    EXPECT_EQ(desc->GridSpacing(), 0x20000);
    EXPECT_EQ(desc->GridLines(), 1);
    // Its kind's name, and the list's title.
    TValue kind;
    ASSERT_EQ(desc->GetProperty(kStylePropDifference, &kind, nullptr, false), 0);
    TempRef<CStr> kindName(kind.AcquireStr());
    EXPECT_EQ(kindName->ToUTF8(), "ruler description");
    TValue title;
    ASSERT_EQ(list->GetProperty(0x6A03A, &title, nullptr, false), 0);
    TempRef<CStr> titleText(title.AcquireStr());
    EXPECT_EQ(titleText->ToUTF8(), "Ruler descriptions");
}

TEST_F(RulerDescTest, TheGridFractionGivesTheSpacing) {
    const struct {
        int16_t a, b;
        int32_t spacing;
    } cases[] = {{3, 3, 0x10000},    {1, 3, 0x5555},
                 {1, 0, 0x7FFFFFFF}, {-1, 0, static_cast<int32_t>(0x80000001)},
                 {0, 0, 0x10000},    {5, 2, 0x28000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + "/" + std::to_string(c.b));
        EXPECT_EQ(RulerGridSpacing(c.a, c.b), c.spacing);
    }
}

TEST_F(RulerDescTest, RuleStreamsReadTheSameInEitherByteOrder) {
    const std::vector<TRuleRecord> records = {{u"Tenths", {2, 1, 10, 1, 3, 2}},
                                              {u"Halves", {0, 50, 2, 3, 3, 1}}};
    for (const bool highByteFirst : {false, true}) {
        SCOPED_TRACE(highByteFirst ? ":HiLo" : ":LoHi");
        const int32_t first = list->Elements() ? list->Elements()->Count() + 1 : 1;
        ASSERT_EQ(Read(RuleBytes(records, 2, highByteFirst), highByteFirst), 2);
        CRulerDesc* tenths = list->DescAt(first);
        CRulerDesc* halves = list->DescAt(first + 1);
        ASSERT_NE(tenths, nullptr);
        ASSERT_NE(halves, nullptr);
        EXPECT_EQ(NameOf(first), "Tenths");
        EXPECT_EQ(tenths->UnitIndex(), 2);
        EXPECT_EQ(tenths->UnitsPerDiv(), 1);
        EXPECT_EQ(tenths->SubDivs(), 10);
        EXPECT_EQ(tenths->GridSpacing(), 0x5555);
        EXPECT_EQ(tenths->GridLines(), 2);
        EXPECT_EQ(NameOf(first + 1), "Halves");
        EXPECT_EQ(halves->GridSpacing(), 0x10000);
        // The described unit holds a use of it: the unit list's inch is used once more.
        EXPECT_GE(units->UseCountAt(2), 2);
    }
}

TEST_F(RulerDescTest, AStreamCutShortEndsTheReadingWithTheDescriptionsReadSoFar) {
    const std::vector<TRuleRecord> records = {{u"One", {0, 10, 10, 1, 1, 1}},
                                              {u"Two", {0, 20, 4, 1, 1, 1}}};
    const std::vector<uint8_t> whole = RuleBytes(records, 2, false);
    const size_t firstEnds = 4 + 1 + 6 + 12;
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t read;
    } cases[] = {
        {"a count beyond the stream", RuleBytes(records, 40, false), 2},
        {"a name running past the end", {whole.begin(), whole.begin() + firstEnds + 3}, 1},
        {"numbers cut short", {whole.begin(), whole.end() - 1}, 1},
        {"no records", {whole.begin(), whole.begin() + 4}, 0},
        {"no count", {whole.begin(), whole.begin() + 3}, 0},
        {"a negative count", RuleBytes(records, -3, false), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t before = list->Elements() ? list->Elements()->Count() : 0;
        EXPECT_EQ(Read(c.bytes, false), c.read);
        EXPECT_EQ((list->Elements() ? list->Elements()->Count() : 0) - before, c.read);
    }
}

TEST_F(RulerDescTest, TheProgramsDescriptionsFillANewList) {
    list->InitList(kResDefaultRulerDescs);
    const struct {
        const char* name;
        int16_t unit, per, sub;
        int32_t grid;
        int16_t lines;
    } expected[] = {{"Points", 1, 50, 10, 0x50000, 1},
                    {"Inches", 2, 1, 8, 0x40000, 1},
                    {"Centimetres", 3, 1, 10, 0x20000, 1},
                    {"Millimetres", 4, 10, 10, 0xA0000, 5},
                    {"Picas", 5, 1, 12, 0x20000, 1}};
    for (int32_t i = 1; i <= 5; ++i) {
        const auto& e = expected[i - 1];
        SCOPED_TRACE(e.name);
        CRulerDesc* desc = list->DescAt(i);
        ASSERT_NE(desc, nullptr);
        EXPECT_EQ(NameOf(i), e.name);
        EXPECT_EQ(desc->UnitIndex(), e.unit);
        EXPECT_EQ(desc->UnitsPerDiv(), e.per);
        EXPECT_EQ(desc->SubDivs(), e.sub);
        EXPECT_EQ(desc->GridSpacing(), e.grid);
        EXPECT_EQ(desc->GridLines(), e.lines);
    }
    // Id 0: an inheriting list, filled by none.
    CRulerDescList empty(document);
    empty.InitList(0);
    EXPECT_TRUE(empty.SectionFlags() & 0x0002);
    EXPECT_TRUE(!empty.Elements() || empty.Elements()->Count() == 0);
}

TEST_F(RulerDescTest, CountsBelowOneAreRefusedAndChangeNothing) {
    const int32_t d = Add("Grid", 0, 12, 4, 0x30000, 2);
    for (const uint32_t tag : {kRulerPropUnitsPerDiv, kRulerPropSubDivs, kRulerPropGridLines}) {
        for (const int32_t bad : {0, -1}) {
            const TValue value(kTypeInt16, static_cast<uint16_t>(static_cast<int16_t>(bad)));
            EXPECT_EQ(list->DescAt(d)->SetProperty(tag, &value, nullptr), kStatusStyleNotHere);
        }
    }
    CRulerDesc* desc = list->DescAt(d);
    EXPECT_EQ(desc->UnitsPerDiv(), 12);
    EXPECT_EQ(desc->SubDivs(), 4);
    EXPECT_EQ(desc->GridLines(), 2);
    // Good values change the description and reach the cache.
    const TValue six(kTypeInt16, 6u);
    EXPECT_GE(desc->SetProperty(kRulerPropSubDivs, &six, nullptr), 0);
    EXPECT_EQ(list->DescAt(d)->SubDivs(), 6);
    TValue out;
    ASSERT_EQ(list->DescAt(d)->GetProperty(kRulerPropSubDivs, &out, nullptr, false), 0);
    EXPECT_EQ(out.GetInt32(), 6);
}

TEST_F(RulerDescTest, TheUnitIsAUnitOfTheDocumentHoldingAUseOfIt) {
    const int32_t d = Add("Plain");
    const int32_t inchUses = units->UseCountAt(2);
    const TValue inch(kTypeUnitRef, 2u);
    EXPECT_GE(list->DescAt(d)->SetProperty(kRulerPropUnit, &inch, nullptr), 0);
    EXPECT_EQ(list->DescAt(d)->UnitIndex(), 2);
    EXPECT_EQ(units->UseCountAt(2), inchUses + 1);
    // Another unit: the inch's use goes back.
    const TValue cm(kTypeUnitRef, 3u);
    const int32_t cmUses = units->UseCountAt(3);
    EXPECT_GE(list->DescAt(d)->SetProperty(kRulerPropUnit, &cm, nullptr), 0);
    EXPECT_EQ(units->UseCountAt(2), inchUses);
    EXPECT_EQ(units->UseCountAt(3), cmUses + 1);
    // The unit answers as a token of the unit list.
    TValue token;
    ASSERT_EQ(list->DescAt(d)->GetProperty(kRulerPropUnit, &token, nullptr, false), 0);
    EXPECT_EQ(CStyleList::ResolveToken(&token), units->UnitAt(3));
}

TEST_F(RulerDescTest, ADescriptionInUseOrShownByARulerIsKeptUnlessForced) {
    const int32_t shown = Add("Shown");
    const int32_t used = Add("Used");
    const int32_t free = Add("Free");
    // A ruler shows it: refused even with its name's use alone.
    CObject ruler;
    list->DescAt(shown)->AddObserver(&ruler);
    ASSERT_EQ(list->UseCountAt(shown), 1);
    EXPECT_EQ(list->DeleteStyle(shown, false), kStatusRulerDescInUse);
    list->DescAt(shown)->RemoveObserver(&ruler);
    // A piece uses it besides its name.
    list->UseFreeAt(used, true);
    EXPECT_EQ(list->DeleteStyle(used, false), kStatusRulerDescInUse);
    EXPECT_NE(list->DescAt(used), nullptr);
    // Otherwise, or forced, it goes.
    EXPECT_GE(list->DeleteStyle(free, false), 0);
    EXPECT_EQ(list->DescAt(free), nullptr);
    list->UseFreeAt(used, false);
    // Forced, a description a ruler shows goes too.
    list->DescAt(shown)->AddObserver(&ruler);
    EXPECT_GE(list->DeleteStyle(shown, true), 0);
    EXPECT_EQ(list->DescAt(shown), nullptr);
    // An empty list throws.
    CRulerDescList empty(document);
    EXPECT_ERROR_STATUS(empty.DeleteStyle(1, false), kStatusStyleNotHere);
}

TEST_F(RulerDescTest, AnInvalidatedDescriptionReadsItsPropertiesAgain) {
    const int32_t d = Add("Cached", 0, 10, 5);
    CRulerDesc* desc = list->DescAt(d);
    ASSERT_EQ(desc->SubDivs(), 5);
    // Its own data changed behind the cache: the old value until invalidated.
    {
        TStyleOwnData own(desc);
        const int16_t four = 4;
        own.Get()->SetTypedData(kRulerPropSubDivs, kTypeInt16, &four, sizeof four);
    }
    EXPECT_EQ(desc->SubDivs(), 5);
    desc->Invalidate(0, kInvalNoDocuReport);
    EXPECT_EQ(desc->SubDivs(), 4);
}

TEST_F(RulerDescTest, AReferenceReadsAsTheNameAndIsMadeFromIt) {
    const int32_t d = Add("Metric");
    EXPECT_EQ(TTypeRegistrator::TypeKind(kTypeRulerDescRef), 0x14A0880u);
    const TValue reference(kTypeRulerDescRef, static_cast<uint32_t>(d));
    TempRef<TValue> text(reference.Convert(kTypeCStr, list));
    ASSERT_TRUE(text);
    TempRef<CStr> name(text->AcquireStr());
    ASSERT_TRUE(name);
    EXPECT_EQ(name->ToUTF8(), "Metric");
    EXPECT_TRUE(reference.Equal(*text.Get(), 0, list));
    TempRef<TValue> back(text->Convert(kTypeRulerDescRef, list));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->payload & kStyleIndexMask, static_cast<uintptr_t>(d));
    TempRef<CStr> otherName(new CStr(u"Imperial"));
    const TValue other(otherName.Get(), kTypeCStr);
    EXPECT_FALSE(reference.Equal(other, 0, list));
    // A reference that names no description has no text and reads no property.
    const TValue nothing(kTypeRulerDescRef, 99u);
    bool refused = false;
    try {
        TempRef<TValue> none(nothing.Convert(kTypeCStr, list));
    } catch (CException* e) {
        refused = true; // the conversion's own error
        e->Release();
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(list->DescAt(99), nullptr);
    TValue property;
    EXPECT_LT(list->GetStyleProperty(99, kRulerPropSubDivs, &property, false), 0);
}

TEST_F(RulerDescTest, AStoredReferenceHoldsAUseUntilItIsLetGo) {
    const int32_t d = Add("Stored");
    const int32_t uses = list->UseCountAt(d);
    auto* stream = new TTempStream;
    TValue(kTypeRulerDescRef, static_cast<uint32_t>(d)).Flatten(stream, 0, document);
    EXPECT_EQ(list->UseCountAt(d), uses + 1);
    std::vector<uint8_t> bytes(static_cast<size_t>(stream->EoF()));
    stream->SetPos(0);
    stream->Read(static_cast<int32_t>(bytes.size()), bytes.data());
    stream->Release();
    THandle handle(bytes.data());
    TCloneFlattenedBlock release{};
    release.data = &handle;
    release.length = static_cast<int32_t>(bytes.size());
    release.destination = document;
    TTypeRegistrator::LookupManager(kTypeRulerDescRef)(kOpReleaseFlattened, &release);
    EXPECT_EQ(list->UseCountAt(d), uses);
}

TEST_F(RulerDescTest, TheDocumentPreferencesServeTheirDescriptionsProperties) {
    list->InitList(kResDefaultRulerDescs);
    // The preferences lie in a cluster of the document whose descriptions they serve from.
    CObject* placeholder = nullptr;
    RClusterItem prefsCluster(container, &placeholder, kClusterType, 1);
    TempRef<CPropertyDict> prefs(new CPropertyDict(placeholder, true));
    prefsCluster.SetClusterHead(prefs.Get(), &placeholder);
    ASSERT_EQ(RulerDescListOf(prefs.Get()), list);
    const TValue ofH(kTypeElementTag, kDocuPrefRulerDescH);
    // No entry yet: the first description's properties.
    TValue sub;
    ASSERT_EQ(gDocumentPrefFilters.CallFilter(prefs.Get(), kFilterGet, kRulerPropSubDivs, &sub,
                                              &ofH, false),
              0);
    EXPECT_EQ(sub.GetInt32(), 10);
    // Written through the preference: the document's rulers show a variant of their own.
    const TValue four(kTypeInt16, 4u);
    TValue written(four);
    EXPECT_GT(gDocumentPrefFilters.CallFilter(prefs.Get(), kFilterSet, kRulerPropSubDivs, &written,
                                              &ofH, false),
              0);
    TValue again;
    ASSERT_EQ(gDocumentPrefFilters.CallFilter(prefs.Get(), kFilterGet, kRulerPropSubDivs, &again,
                                              &ofH, false),
              0);
    EXPECT_EQ(again.GetInt32(), 4);
    EXPECT_EQ(list->DescAt(1)->SubDivs(), 10); // the named description is left as it was
    TValue held;
    ASSERT_EQ(prefs->GetDictProperty(kDocuPrefRulerDescH, &held), 0);
    EXPECT_EQ(held.Type(), kTypeRulerDescRef);
    // The other ruler's preference still reads the first description.
    const TValue ofV(kTypeElementTag, kDocuPrefRulerDescV);
    TValue vertical;
    ASSERT_EQ(gDocumentPrefFilters.CallFilter(prefs.Get(), kFilterGet, kRulerPropSubDivs, &vertical,
                                              &ofV, false),
              0);
    EXPECT_EQ(vertical.GetInt32(), 10);
    // Other operations are refused.
    TValue other;
    EXPECT_EQ(RulerDescPrefFilter(prefs.Get(), 5, kDocuPrefRulerDescH, &other, nullptr, false,
                                  kDocuPrefRulerDescH, 0),
              kStatusBadParameter);
}

TEST_F(RulerDescTest, TheDocumentChainOffersTheListThroughItsService) {
    CDocuServiceMgr* service = CDocuServiceMgr::First();
    while (service && service->Id() != kRulerDescsDocuServiceId)
        service = service->Next();
    ASSERT_NE(service, nullptr);
    TDocuServicePB pb{};
    EXPECT_EQ(service->Proc()(7, &pb), 6); // any other step s answers s - 1
    pb.document = 99;                      // beyond the chain
    EXPECT_LT(service->Proc()(kDocuServiceMakeList, &pb), 0);
}

TEST_F(RulerDescTest, TheListIsSavedWithItsDocumentAndReopenedEqual) {
    const int32_t inch = Add("Inch grid", 2, 1, 8, RulerGridSpacing(1, 3), 4);
    const int32_t plain = Add("Plain");
    gClassList->FlattenCluster(&cluster);
    const std::vector<uint8_t> stored = StoredBytes();
    Reopen(stored, false);
    auto* read = dynamic_cast<CRulerDescList*>(*cluster);
    ASSERT_NE(read, nullptr);
    list = read;
    EXPECT_EQ(read->StyleRefType(), kTypeRulerDescRef);
    CRulerDesc* desc = read->DescAt(inch);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(NameOf(inch), "Inch grid");
    EXPECT_EQ(desc->UnitIndex(), 2);
    EXPECT_EQ(desc->SubDivs(), 8);
    EXPECT_EQ(desc->GridSpacing(), 0x5555);
    EXPECT_EQ(desc->GridLines(), 4);
    EXPECT_EQ(NameOf(plain), "Plain");
    // Read as its cluster's head, it answers for the document's descriptions again.
    EXPECT_EQ(document->ObjectResp(kRespRulerDescs), read);
    EXPECT_EQ(Rewritten(read), stored);
}

} // namespace

namespace {

// What a ruler's double click away from its zero mark sends: a select message (0x7D134) with a
// style token of the ruler's description in this list.
int32_t AskToOpen(CRulerDescList* list, int32_t index) {
    TToken token;
    list->MakeStyleToken(index, &token);
    TMessage message(0x7D134, nullptr, 0, 1);
    message.SetElement(kElemDirectObject, &token, true);
    return static_cast<int32_t>(list->Message(&message));
}

} // namespace

// The list has no description editor to open: the ruler's request is answered quietly, never as
// an error of the component it is not addressed to.
TEST_F(RulerDescTest, ARulersRequestToOpenItsDescriptionIsAnsweredQuietly) {
    list->InitList(kResDefaultRulerDescs);
    for (const int32_t index : {0, 1, 5}) {
        SCOPED_TRACE(index);
        int32_t status = -1;
        EXPECT_NO_THROW(status = AskToOpen(list, index));
        EXPECT_GE(status, 0);
    }
}
