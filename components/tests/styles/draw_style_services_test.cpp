// What a document's draw styles tell printing (whether colour is used, which styles stand for
// distinct spot colours) and the repairs they make when an older document is read or converted.
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/styles/pattern_fill.h"
#include "components/styles/std_draw_style_service.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/drop_types.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/types_array.h"
#include "core/tests/exception_expect.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/lists/ind_list.h"
#include "storage/documents/docu_chain_targeteer.h"
#include "storage/documents/docu_service_mgr.h"
#include "core/kernel/value.h"
#include "core/lists/list.h"
#include "core/lists/list32.h"
#include "core/persistence/cluster.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "core/tests/test_domain_list.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"
#include "storage/documents/mivo_document_save.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Patterned entries built by Fill carry these eight bytes as their kTypePattern8 element, so the
// conversion test and the version one test start from the same pattern.
constexpr uint8_t kCheckedPattern[8] = {0x99, 0x66, 0x99, 0x66, 0x99, 0x66, 0x99, 0x66};

// Builds the entries of fills and lines directly, as a stored document holds them.
class TStyleEntries {
public:
    // Takes the address of the fixture's list pointer, not the list. Several tests release the
    // list and make another, or replace it by the one read back, and the entries must then go into
    // the current one.
    explicit TStyleEntries(CDrawStyleList** list) : list(list) {}
    // Writes just the elements asked for, so a test can build an entry in which a property is
    // missing altogether. nonPrinting has three states: -1 leaves the element out, 0 stores an
    // explicit false and 1 stores true. A null colour leaves the colour out. The result is the
    // index of the new entry.
    int16_t Fill(const TDirectColor* colour, const char* name = nullptr, int nonPrinting = -1,
                 uint32_t styleClass = kCFillStyleClassTag, bool pattern = false) {
        TTaggedMallocAccess a(0);
        const uint8_t flag = nonPrinting > 0 ? 1 : 0;
        if (nonPrinting >= 0) a.SetTypedData(kFillPropNonPrinting, kTypeBoolean, &flag, 1);
        if (pattern) a.SetTypedData(kFillTriggerPattern, kTypePattern8, kCheckedPattern, 8);
        if (colour) a.SetTypedData(kFillPropColor, kTypeDirectColor, colour, kColorRecordBytes);
        return Add(styleClass, name, a);
    }
    // A fill of 0 stands for no fill: the property is then left out and no use is counted.
    // Otherwise the entry refers to the fill by its index, so that fill has to be added first.
    int16_t Line(int16_t fill, Fixed width, const char* name = nullptr) {
        TTaggedMallocAccess a(0);
        if (fill) {
            // The property written above is a bare index in a buffer, so the use it stands for is
            // counted by hand. The use counts checked after reading a version one document include
            // it.
            a.SetTypedData(kLinePropFill, kTypeDrawStyleIndex, &fill, sizeof fill);
            (*list)->UseFreeAt(fill, true); // the line's use of its fill
        }
        a.SetTypedData(kLinePropWidth, kTypeLineWidth, &width, sizeof width);
        return Add(kCLineStyleClassTag, name, a);
    }

private:
    int16_t Add(uint32_t styleClass, const char* name, TTaggedMallocAccess& a) {
        // Every class but the line class goes under the fill root, which covers pattern fills as
        // well as colour fills.
        const int16_t base = styleClass == kCLineStyleClassTag ? kLineRootIndex : kFillRootIndex;
        if (!name)
            return static_cast<int16_t>(
                (*list)->AddStyleElement(styleClass, base, nullptr, a.Buffer(), a.BufferSize()));
        // Each char is widened to one UTF-16 unit, which is right for plain ASCII names like those
        // used here. The string is a named local because its address is passed to the call below.
        const CStr n(std::u16string(name, name + std::strlen(name)).c_str());
        return static_cast<int16_t>(
            (*list)->AddStyleElement(styleClass, base, &n, a.Buffer(), a.BufferSize()));
    }
    CDrawStyleList** list;
};

const TDirectColor kRed{kColorRGB, 0xFFFF, 0, 0};
const TDirectColor kRGBWhite{kColorRGB, 0xFFFF, 0xFFFF, 0xFFFF};
// White exists in two forms here, as RGB components and as a colour of the document. The tests try
// both, since each has to count as no colour.
const TDirectColor kPaper{kColorDocument, kDocumentColorWhite};
const TDirectColor kBlack{kColorDocument, kDocumentColorBlack};
const TDirectColor kGrey{kColorGrey, 0x8000};
const TDirectColor kClear{kColorTransparent, 0};

// Gives each test an empty list belonging to a fresh document. The fixture holds one reference to
// the document, to the list and, once a test has made it, to the spot colour list.
class DrawStyleServicesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        // The class is registered and the document made before the list, whose constructor is
        // given that document.
        CDrawStyleList::RegisterClass();
        document = new CMivoDocument;
        styles = new CDrawStyleList(nullptr, document);
    }
    void TearDown() override {
        // Stays null in tests that ask for no spot colours. Releasing it here rather than in the
        // test also covers a test that an ASSERT ends early.
        if (spots) spots->Release();
        // The list goes before the document it was made for.
        styles->Release();
        document->Release();
        KernelTest::TearDown();
    }
    CMivoDocument* document = nullptr;
    CDrawStyleList* styles = nullptr;
    CList32* spots = nullptr;
    // The address is taken while styles is still null. That does no harm, because the pointer is
    // read when an entry is added, after SetUp has filled it.
    TStyleEntries entries{&styles};
    TEnglishProgramResources resources;
};

// A named fill needs a use beyond its name before its colour counts: "Red" gives false with no
// extra use and true with one. An unnamed red counts without any. Grey counts as a colour, whereas
// black, both whites and transparent do not.
TEST_F(DrawStyleServicesTest, ColourIsUsedOnlyByAFillThatPaintsOne) {
    const struct {
        const char* what;
        const TDirectColor* colour;
        const char* name;
        int extraUses;
        bool colours;
    } cases[] = {
        {"black", &kBlack, nullptr, 0, false},      {"RGB white", &kRGBWhite, nullptr, 0, false},
        {"paper", &kPaper, nullptr, 0, false},      {"transparent", &kClear, nullptr, 0, false},
        {"unnamed red", &kRed, nullptr, 0, true},   {"named red, unused", &kRed, "Red", 0, false},
        {"named red, used", &kRed, "Red", 1, true}, {"grey", &kGrey, nullptr, 0, true},
    };
    for (const auto& c : cases) {
        // Each case needs a list of its own. UsesColors answers for the whole list, so the red of
        // one case would make the later ones true as well.
        styles->Release();
        styles = new CDrawStyleList(nullptr, document);
        // A black fill is present in every case, so the answer has to come from looking past an
        // entry without colour.
        entries.Fill(&kBlack);
        const int16_t fill = entries.Fill(c.colour, c.name);
        for (int k = 0; k < c.extraUses; ++k)
            styles->UseFreeAt(fill, true);
        EXPECT_EQ(styles->UsesColors(), c.colours) << c.what;
    }
}

// The steps build on one another, since each call changes the list the next one meets. The list
// holds style indices, counted from 1, and keeps one index for each distinct colour: the three
// reds share a single place.
TEST_F(DrawStyleServicesTest, SpotColoursListEachColourOnceByItsBestStyle) {
    const int16_t white = entries.Fill(&kRGBWhite);
    const int16_t paper = entries.Fill(&kPaper);
    const int16_t unnamedRed = entries.Fill(&kRed);
    const int16_t namedRed = entries.Fill(&kRed, "Signal");
    const int16_t otherRed = entries.Fill(&kRed, "Alarm");
    const int16_t grey = entries.Fill(&kGrey);
    // Passing null makes a new list, which the fixture keeps and releases in TearDown. Later calls
    // pass it back in and get the same pointer returned.
    spots = styles->AddToSpotColors(nullptr, white);
    ASSERT_NE(spots, nullptr) << "the list is made even when nothing goes in";
    EXPECT_EQ(spots->Count(), 0) << "white is no colour";
    EXPECT_EQ(styles->AddToSpotColors(spots, paper), spots);
    EXPECT_EQ(spots->Count(), 0) << "nor is the paper";
    styles->AddToSpotColors(spots, unnamedRed);
    styles->AddToSpotColors(spots, unnamedRed);
    ASSERT_EQ(spots->Count(), 1) << "an index goes in once";
    styles->AddToSpotColors(spots, namedRed);
    ASSERT_EQ(spots->Count(), 1);
    EXPECT_EQ(spots->At(1), namedRed) << "a named style beats an unnamed one";
    // Two named fills of one priority: the one with more uses stays.
    styles->AddToSpotColors(spots, otherRed);
    EXPECT_EQ(spots->At(1), namedRed) << "equal uses: the listed one stays";
    // Both named reds were level until now. One more use for "Alarm" tips the balance, and it
    // takes over the place of "Signal" at position 1. The count of 2 after grey is added confirms
    // that it replaced the entry rather than joining it.
    styles->UseFreeAt(otherRed, true);
    styles->AddToSpotColors(spots, otherRed);
    EXPECT_EQ(spots->At(1), otherRed) << "more uses win";
    styles->AddToSpotColors(spots, grey);
    ASSERT_EQ(spots->Count(), 2);
    // The list answers each element's colour and name through its filter.
    TListFilterData ask;
    TValue colour;
    ask.code = kFilterGetElementProperty;
    ask.list = spots;
    // The filter is asked by position in the spot list, not by style index, so the position of the
    // style is looked up first. It must be above 0 for the request to mean an element.
    ask.index = spots->Find(otherRed, 0);
    ask.tag = 0x7D02A;
    ask.value = &colour;
    ASSERT_NE(spots->Filter(), nullptr);
    ASSERT_GT(ask.index, 0);
    ASSERT_TRUE(spots->Filter()(&ask));
    EXPECT_EQ(ask.result, 0);
    TDirectColor answered;
    // The payload is read as an address below, which makes sense only for a direct colour, so a
    // wrong type has to stop the test here.
    ASSERT_EQ(colour.Type(), kTypeDirectColor);
    // Copies just the stored record, kColorRecordBytes long, into the TColor part of the answer.
    std::memcpy(static_cast<TColor*>(&answered), reinterpret_cast<const void*>(colour.payload),
                kColorRecordBytes);
    EXPECT_TRUE(answered == kRed);
}

// The second standard line of old documents: hidden and of width 0.
TEST_F(DrawStyleServicesTest, ConvertingFromBeforeHairlinesMakesTheHiddenLineOnePixelWide) {
    const struct {
        uint16_t source;
        int nonPrinting;
        Fixed width;
        bool hairline;
    } cases[] = {
        {0x300, 1, 0, true},        // an old format: repaired
        {0x400, 1, 0, false},       // already of the hairline format
        {0x300, 0, 0, false},       // a printing line is left alone
        {0x300, 1, 0x10000, false}, // a line with a width too
    };
    for (const auto& c : cases) {
        styles->Release();
        styles = new CDrawStyleList(nullptr, document);
        const int16_t fill = entries.Fill(&kBlack, nullptr, c.nonPrinting);
        const int16_t line = entries.Line(fill, c.width);
        // The repair concerns the second standard line, so the entry has to be registered in that
        // role before the conversion.
        styles->SetStandardStyle(kStdLine2, line);
        // The pair gives the source format first and the target format second.
        uint16_t formats[2] = {c.source, 0x400};
        styles->FlattenExtra(kFlattenConvertFormat, formats);
        const Fixed expected = c.hairline ? kLineWidthPixel : c.width;
        EXPECT_EQ(styles->LineStyleAt(line)->Width(), expected) << c.source << " " << c.width;
    }
}

TEST_F(DrawStyleServicesTest, TheOldCheckedLineFillBecomesLightBlue) {
    // The first round leaves the entry exactly as old documents had it and expects the conversion.
    // The second adds one more element and expects the entry to be left alone.
    for (const bool extraElement : {false, true}) {
        styles->Release();
        styles = new CDrawStyleList(nullptr, document);
        const int16_t none = entries.Fill(&kClear, "None");
        styles->SetStandardStyle(kStdFill3, none);
        // With no colour given, the entry holds the non-printing flag and the pattern and nothing
        // else.
        const int16_t checked = entries.Fill(nullptr, nullptr, 1, kCPatternFillClassTag, true);
        // Fixes the layout the conversion is tried on: the checked fill comes directly after the
        // third standard fill.
        ASSERT_EQ(checked, none + 1);
        if (extraElement) {
            // The block ends this access to the style's own data before the line is added and the
            // conversion runs.
            TStyleOwnData own(styles->FillStyleAt(checked));
            const uint8_t yes = 1;
            own.Get()->SetTypedData(0x145E19A, kTypeBoolean, &yes, 1);
        }
        const int16_t line = entries.Line(checked, 0);
        styles->SetStandardStyle(kStdLine2, line);
        styles->ConvertOldLineFillPattern();
        CFillStyle* fill = styles->FillStyleAt(checked);
        TValue pattern;
        // An untouched fill still answers with its stored pattern, while a converted one answers
        // with an enumeration that says there is none. The type is compared first, because the
        // payload is a code only for an enumeration.
        ASSERT_EQ(fill->GetStyleProp(kFillTriggerPattern, &pattern, false), 0);
        EXPECT_EQ(pattern.Type() == kTypeEnumeration &&
                      static_cast<uint32_t>(pattern.payload) == kCodeNoPattern,
                  !extraElement)
            << "only the exact old entry is converted";
        if (!extraElement) {
            const TDirectColor blue{kColorRGB, 0x6666, 0x9999, 0xCCCC};
            EXPECT_TRUE(fill->FillColor() == blue);
        }
    }
}

// Draw styles stored in their document's cluster, read back as a document of a given version.
class StoredDrawStyleRepairsTest : public StyleClusterTest {
protected:
    void SetUp() override {
        StyleClusterTest::SetUp();
        CDrawStyleList::RegisterClass();
        CMivoDocument* d = document;
        // The list is made as the head object of the cluster, which is where ReadBack looks for it
        // afterwards.
        list = NewHead<CDrawStyleList>(
            kClusterType, [d](CObject* placeholder) { return new CDrawStyleList(placeholder, d); });
    }
    // Stores the cluster, then reads the bytes back as a document of the given version. The
    // version is set after flattening and before reopening, so it is in place when the repairs run
    // on reading. Returns null if the head is not a draw style list. Callers put the result into
    // list, since entries adds through that pointer.
    CDrawStyleList* ReadBack(int version) {
        gClassList->FlattenCluster(&cluster);
        document->SetDocuVersion(kProductCodeName, version, 0);
        Reopen(StoredBytes(), false);
        return dynamic_cast<CDrawStyleList*>(static_cast<CObject*>(*cluster));
    }
    TEnglishProgramResources resources;
    CDrawStyleList* list = nullptr;
    TStyleEntries entries{&list};
};

// Both rounds store document colour 4 beside the red. Read as version 2 the index comes back as 0,
// read as version 3 it is still 4, and the red survives in both.
TEST_F(StoredDrawStyleRepairsTest, DocumentsBeforeVersionThreeLoseTheirFillsDocumentColours) {
    for (const int version : {2, 3}) {
        const int16_t fill = entries.Fill(&kRed);
        {
            TStyleOwnData own(list->FillStyleAt(fill));
            const int16_t docuColor = 4;
            own.Get()->SetTypedData(kFillPropDocuColor, kTypeDocColor, &docuColor, 2);
        }
        CDrawStyleList* read = ReadBack(version);
        ASSERT_NE(read, nullptr);
        // The next round has to add its fill to the list just read, not to the one that was
        // stored.
        list = read;
        EXPECT_EQ(read->FillStyleAt(fill)->OwnDocuColorIndex(), version < 3 ? 0 : 4) << version;
        EXPECT_TRUE(read->FillStyleAt(fill)->FillColor() == kRed) << "the colour itself stays";
        // Gives up a use of this round's fill before the next round adds its own.
        list->UseFreeAt(fill, false);
    }
}

// Before storing, the fill has three uses: its name, the line and the shape. Version 1 splits it
// in two. The line moves to a hidden copy with two uses, the line and the copy's name, and the
// original keeps two, the shape and its own name, and now prints. Version 2 leaves everything as
// it was.
TEST_F(StoredDrawStyleRepairsTest, VersionOneGivesHiddenLinesAHiddenFillOfTheirOwn) {
    for (const int version : {1, 2}) {
        // A hidden pattern fill that a line and a shape both paint with.
        const int16_t hidden = entries.Fill(&kRed, "Mesh", 1, kCPatternFillClassTag, true);
        const int16_t line = entries.Line(hidden, 0x10000);
        list->UseFreeAt(hidden, true); // the shape's use
        CDrawStyleList* read = nullptr;
        // An exception of the program is caught by pointer, so it is reported with its error code
        // and class tag and then released by hand. The code is given as 0 if the exception is not
        // a CErrorException.
        try {
            read = ReadBack(version);
        } catch (CException* e) {
            auto* error = dynamic_cast<CErrorException*>(e);
            ADD_FAILURE() << std::hex << (error ? error->ErrorCode() : 0) << " " << e->Class()->tag;
            e->Release();
            return;
        }
        ASSERT_NE(read, nullptr);
        list = read;
        CLineStyle* outline = read->LineStyleAt(line);
        ASSERT_NE(outline, nullptr);
        if (version >= 2) {
            EXPECT_EQ(outline->FillIndex(), hidden) << "a newer document is read as it is";
            EXPECT_TRUE(read->FillStyleAt(hidden)->NonPrinting());
            continue;
        }
        const int16_t copy = outline->FillIndex();
        ASSERT_NE(copy, hidden) << "the line paints with a copy of its own";
        ASSERT_NE(read->FillStyleAt(copy), nullptr);
        EXPECT_TRUE(read->FillStyleAt(copy)->NonPrinting()) << "the line stays hidden";
        EXPECT_FALSE(read->FillStyleAt(hidden)->NonPrinting()) << "the shape prints";
        EXPECT_EQ(read->UseCountAt(copy), 2) << "the line's use and the copy's name";
        EXPECT_EQ(read->UseCountAt(hidden), 2) << "the shape's use and the name";
        CStr name;
        ASSERT_TRUE(read->StyleAt(hidden, 0)->Name(&name));
        EXPECT_EQ(std::u16string(name.ToUTF16()), u"Mesh (print)") << "the fill that prints";
        ASSERT_TRUE(read->StyleAt(copy, 0)->Name(&name));
        EXPECT_EQ(std::u16string(name.ToUTF16()), u"Mesh (screen)") << "the hidden copy";
    }
}

TEST_F(DrawStyleServicesTest, TheChainOffersEachDocumentsFillAndLineHierarchies) {
    entries.Fill(&kRed, "Signal");
    // Without a fill the line adds nothing to the fill side, so the list has exactly one named
    // style of each kind.
    entries.Line(0, 0x10000, "Rule");
    // Makes the fixture's document the whole chain, so index 1 is valid below and index 2 is
    // already past the end.
    gDocuChainTargeteer.SetTargetPiece(document, nullptr);
    ASSERT_EQ(gDocuChainTargeteer.ChainCount(), 1);
    for (const bool line : {false, true}) {
        const uint32_t id = line ? kLineHierarchyServiceId : kFillHierarchyServiceId;
        CDocuServiceMgr* service = CDocuServiceMgr::First();
        // Walks the registered services by id. The walk ends with null if none matches, which the
        // next assertion catches.
        while (service && service->Id() != id)
            service = service->Next();
        ASSERT_NE(service, nullptr) << line;
        const TValue first(kTypeIndex, 1u), beyond(kTypeIndex, 2u);
        TValue token;
        ASSERT_EQ(service->GetProperty(kPropListToken, &token, &first, false), 0) << line;
        const TToken* named = TToken::Verify(&token);
        ASSERT_NE(named, nullptr);
        // Both services name the same list object; the part code is what tells the fill hierarchy
        // from the line hierarchy.
        EXPECT_EQ(named->Object(), styles);
        ASSERT_NE(named->PartCode(), nullptr);
        EXPECT_EQ(static_cast<uint32_t>(named->PartCode()->payload),
                  line ? kLineHierarchyPart : kFillHierarchyPart);
        TDocuServicePB pb;
        // Documents are counted from 1 along the chain.
        pb.document = 1;
        ASSERT_EQ((line ? LineStyleHierarchyProvider
                        : FillStyleHierarchyProvider)(kDocuServiceMakeList, &pb),
                  0);
        // Holds the list that the provider made, so that it is released at the end of each round.
        TempRef<CObject> hierarchy(pb.result);
        auto* subset = dynamic_cast<CIndList*>(hierarchy.Get());
        ASSERT_NE(subset, nullptr);
        EXPECT_EQ(subset->Count(), 1) << "the named style of the kind";
        TValue none;
        EXPECT_LT(service->GetProperty(kPropListToken, &none, &beyond, false), 0);
        EXPECT_EQ(FillStyleHierarchyProvider(5, &pb), 4) << "other requests: their number - 1";
    }
    // The targeteer is global and outlasts the test, so it must let go of the document before
    // TearDown releases it.
    gDocuChainTargeteer.SetTargetPiece(nullptr, nullptr);
}

// A drag offering the given types.
class TStyleDrag : public IDropTypes {
public:
    // The order of the types matters: a drop test answers with a position in this list, counted
    // from 0.
    explicit TStyleDrag(std::initializer_list<uint32_t> offered) {
        for (uint32_t t : offered)
            types.AddType(TTypeInfo{t, 0, 0});
    }
    // Points into the drag itself, so the drag has to outlive any use of the list.
    const TTypesArray* DropTypes() const override { return &types; }

private:
    TTypesArray types;
};

// The drag offers line, fill and general draw style at positions 0, 1 and 2. A place among the
// fills picks 1, one among the lines picks 0 and the list as a whole picks 2. An index without an
// entry, 0x700, gives -1 and a verdict of 0, yet the call itself still succeeds.
TEST_F(DrawStyleServicesTest, ADropTakesTheKindOfItsPlace) {
    const int16_t fill = entries.Fill(&kRed);
    const int16_t line = entries.Line(fill, 0x10000);
    TStyleDrag drag{kCLineStyleClassTag, kCFillStyleClassTag, kCDrawStyleClassTag};
    const struct {
        const char* place;
        int32_t position; // 0: the list itself
        int32_t typeIndex;
    } cases[] = {{"fill root", kFillRootIndex, 1},
                 {"a fill", fill, 1},
                 {"line root", kLineRootIndex, 0},
                 {"a line", line, 0},
                 {"the list", 0, 2},
                 {"nothing there", 0x700, -1}};
    for (const auto& c : cases) {
        // A token without a part means the list itself, so position 0 makes no part value.
        TempRef<TValue> part(c.position ? new TValue(0x1464000, static_cast<uint32_t>(c.position))
                                        : nullptr);
        TToken place(styles, part.Get());
        TActaDropTestResult result;
        EXPECT_EQ(styles->DropTest(&place, &drag, &result), 0);
        EXPECT_EQ(result.typeIndex, c.typeIndex) << c.place;
        EXPECT_EQ(result.verdict, c.typeIndex >= 0 ? 40 : 0) << c.place;
    }
}

TEST_F(DrawStyleServicesTest, TheDataOfANamedStyleIsItsDrawingStyleText) {
    const int16_t named = entries.Fill(&kRed, "Signal");
    const int16_t unnamed = entries.Fill(&kRed);
    // Makes a token for any index without checking it, which lets the test ask about 0x700, where
    // there is no style.
    auto tokenOf = [this](int32_t index) {
        TToken token;
        styles->MakeStyleToken(index, &token);
        return token;
    };
    // Through the message, as the program asks.
    TMessage ask(0x7D024, styles);
    TToken token = tokenOf(named);
    // The token travels as an element of the message, and the answer comes back as another element
    // of the same message.
    ask.AddElement(0x3B017, &token, true);
    EXPECT_EQ(styles->Message(&ask), 0);
    TempRef<TValue> answer(ask.LookupElement(0x7D067));
    ASSERT_NE(answer.Get(), nullptr);
    TempRef<CStr> text(answer->AcquireStr());
    ASSERT_NE(text.Get(), nullptr);
    EXPECT_EQ(text->ToUTF16(), u"Drawing StyleSignal");
    TValue out;
    const TToken bare = tokenOf(unnamed);
    // A style without a name has no text to give, which is a different error from a style that
    // does not exist, tested next.
    EXPECT_ERROR_STATUS(styles->GetData(&bare, nullptr, &out), static_cast<int32_t>(0x8007D078));
    const TToken missing = tokenOf(0x700);
    EXPECT_ERROR_STATUS(styles->GetData(&missing, nullptr, &out), static_cast<int32_t>(0x8007D048));
    // The third argument of the request can name the wanted type. A type that cannot be supplied
    // fails with the same status as an unnamed style, even though this style has a name.
    const TValue numbers(kTypeTag, 0x35800u);
    EXPECT_ERROR_STATUS(styles->GetData(&token, &numbers, &out), static_cast<int32_t>(0x8007D078));
    const TValue strings(kTypeTag, 0xC8042u);
    EXPECT_EQ(styles->GetData(&token, &strings, &out), 0);
}

// PropertyInfo returns the kind of a property and, if given a value, also fills in its default.
// ConvertValue goes by the property tag, not by the type of the value alone.
TEST(StdDrawStyleServiceTest, KnowsColourAndLinePropertiesAndTheirValueForms) {
    CStdDrawStyleService service;
    const struct {
        uint32_t tag;
        int16_t kind;
    } cases[] = {
        {kFillPropColor, kDrawServiceColorProperty},   {kLinePropWidth, kDrawServiceLineProperty},
        {kLinePropFramePos, kDrawServiceLineProperty}, {kLinePropJoin, kDrawServiceLineProperty},
        {kLinePropMiter, kDrawServiceLineProperty},    {kLinePropCaps, kDrawServiceLineProperty},
        {kLinePropDash, kDrawServiceLineProperty},     {kFillPropTint, kDrawServiceOtherProperty}};
    for (const auto& c : cases)
        EXPECT_EQ(service.PropertyInfo(c.tag, nullptr), c.kind) << c.tag;
    // The colour's default is no colour: ten zero bytes.
    TValue defaults;
    ASSERT_EQ(service.PropertyInfo(kFillPropColor, &defaults), kDrawServiceColorProperty);
    ASSERT_EQ(defaults.Type(), kTypeDirectColor);
    const uint8_t zero[kColorRecordBytes] = {};
    // The payload is the address of a colour record, so the bytes behind it are compared and not
    // the payload.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(defaults.payload), zero, sizeof zero), 0);
    // A line width kept as a length becomes a fixed number; other tags keep their values.
    TValue width(kTypeLineWidth, static_cast<uintptr_t>(0x20000));
    // Only the type changes; the number stays 0x20000.
    EXPECT_EQ(service.ConvertValue(nullptr, kLinePropWidth, &width), 0);
    EXPECT_EQ(width.Type(), kTypeFixed);
    EXPECT_EQ(width.GetFixed(), 0x20000);
    // The same type and number under the tint tag has to come through unchanged, and the call
    // still reports success.
    TValue tint(kTypeLineWidth, static_cast<uintptr_t>(0x20000));
    EXPECT_EQ(service.ConvertValue(nullptr, kFillPropTint, &tint), 0);
    EXPECT_EQ(tint.Type(), kTypeLineWidth);
}

} // namespace
