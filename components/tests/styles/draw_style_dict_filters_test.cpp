// A dictionary's default fill and line styles held as draw-style indexes and served through
// the dictionary filters.
#include "components/styles/draw_style_dict_filters.h"
#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/collections/property_dict.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/token.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"
#include "runtime/hooks/application_files.h"
#include "graphics/values/colour.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

namespace {

// Call and the line case pass this as the registered key, and Held looks the same key up in the
// dictionary itself. A filter that stored its entry under another tag would therefore show up as
// Held() answering 0.
constexpr uint32_t kFilteredKey = 0x164527A; // a key a module registers for the filters
// Stands for a tag the filters have to turn away, whether it is asked for directly or named by a
// tag parameter.
constexpr uint32_t kOtherTag = 0x7D04A;

constexpr uint32_t kDictClusterType = 0x64696374; // 'dict'

// The dictionary lies in a cluster of the document whose draw styles it serves from.
class DrawStyleDictFilterTest : public KernelTest, protected TStoredListCluster {
protected:
    // The class is registered before objects are made, and the list exists before the dictionary
    // because the filters look for the styles of the dictionary's document.
    void SetUp() override {
        KernelTest::SetUp();
        CDrawStyleList::RegisterClass();
        OpenCluster();
        styles = new CDrawStyleList(nullptr, document);
        // The three fills have the same colour but must be separate entries. Fill runs once per
        // pass, and a later case expects the references of neighbouring standards to differ.
        for (TStandardDrawStyle which : {kStdFill1, kStdFill2, kStdFill3})
            styles->SetStandardStyle(which, Fill(red));
        dict = NewHead<CPropertyDict>(kDictClusterType,
                                      [](CObject* at) { return new CPropertyDict(at, true); });
    }
    // Undoes SetUp backwards: the list goes before the cluster closes. The dictionary is the
    // cluster's head, so it gets no Release here.
    void TearDown() override {
        styles->Release();
        CloseCluster();
        KernelTest::TearDown();
    }
    // The tagged buffer dies with this call, so the list must have taken over the elements when
    // AddStyleElement returns. The index comes back wider and is cut to the 16 bits that holders
    // keep.
    int16_t Fill(const TDirectColor& colour) {
        TTaggedMallocAccess a(0);
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
        return static_cast<int16_t>(
            styles->AddStyleElement(kCFillStyleClassTag, -2, nullptr, a.Buffer(), a.BufferSize()));
    }
    int16_t Line() {
        TTaggedMallocAccess a(0);
        const Fixed width = 0x10000;
        a.SetTypedData(kLinePropWidth, 0x1494800, &width, sizeof width);
        return static_cast<int16_t>(
            styles->AddStyleElement(kCLineStyleClassTag, -3, nullptr, a.Buffer(), a.BufferSize()));
    }
    // Operation 0 reads, 1 changes and 2 stores the default as an entry of the dictionary. While
    // there is no entry, extra picks the standard style that is used.
    int32_t Call(int operation, uint32_t tag, TValue* value, uint32_t extra = 0,
                 const TValue* parameter = nullptr) {
        return FillStyleDictFilter(dict, operation, tag, value, parameter, false, kFilteredKey,
                                   extra);
    }
    // Reads the entry past the filter. A result of 0 means that no entry exists, which cannot be
    // mistaken for a held style because index 0 is no style.
    int16_t Held() {
        TValue v;
        if (dict->GetDictProperty(kFilteredKey, &v) != 0) return 0;
        EXPECT_EQ(v.Type(), kTypeDrawStyleIndex);
        return static_cast<int16_t>(v.payload);
    }

    CDrawStyleList* styles = nullptr;
    CPropertyDict* dict = nullptr; // the cluster's head
    const TDirectColor red{kColorRGB, 0xFFFF, 0, 0};
    const TDirectColor blue{kColorRGB, 0, 0, 0xFFFF};
};

TEST_F(DrawStyleDictFilterTest, OnlyTheKeyOrATagParameterNamingItIsServed) {
    TValue out;
    EXPECT_EQ(Call(0, kOtherTag, &out), kStatusRefused);
    const uint32_t other = kOtherTag;
    const TValue namingOther(kTypeElementTag, &other, sizeof other, false);
    EXPECT_EQ(Call(2, kFillPropColor, &out, 0, &namingOther), kStatusRefused);
    // Checked between the refused and the accepted operation 2, so it shows that a refusal leaves
    // no entry behind.
    EXPECT_EQ(Held(), 0);
    const TValue naming(kTypeElementTag, &kFilteredKey, sizeof kFilteredKey, false);
    EXPECT_EQ(Call(2, kFillPropColor, &out, 0, &naming), 0);
    EXPECT_EQ(Held(), styles->StandardStyle(kStdFill1));
    // -1 and 3 lie directly outside the accepted range 0 to 2. The tag is the right one here, so
    // the operation alone is at fault.
    for (int operation : {-1, 3, 7})
        EXPECT_EQ(Call(operation, kFilteredKey, &out), kStatusBadParameter) << operation;
}

TEST_F(DrawStyleDictFilterTest, AnEmptyDictionaryReadsTheStandardStyleChosenByExtra) {
    TValue read[3];
    // The number serves as extra, as array position and as enumerator, which needs the three
    // standard fills to have the values 0, 1 and 2.
    for (uint32_t low : {0u, 1u, 2u}) {
        ASSERT_EQ(Call(0, kFilteredKey, &read[low], low), 0);
        // The key itself reads as the style's own reference.
        TValue expected;
        const int16_t standard = styles->StandardStyle(static_cast<TStandardDrawStyle>(low));
        ASSERT_EQ(styles->GetFillStyleProp(standard, kFillPropSelf, &expected, false), 0);
        EXPECT_TRUE(read[low].Equal(expected)) << low;
    }
    // Without this the loop would prove little: if the references compared equal, a filter that
    // ignored extra would pass it too.
    EXPECT_FALSE(read[0].Equal(read[1]));
    EXPECT_FALSE(read[1].Equal(read[2]));
}

TEST_F(DrawStyleDictFilterTest, ChangingAPropertyKeepsTheNewStyleInTheDictionary) {
    const int16_t standard = styles->StandardStyle(kStdFill1);
    const int32_t usesBefore = styles->UseCountAt(standard);
    TValue colour(kTypeDirectColor, &blue, kColorRecordBytes, false);
    const TValue naming(kTypeElementTag, &kFilteredKey, sizeof kFilteredKey, false);
    EXPECT_GT(Call(1, kFillPropColor, &colour, 0, &naming), 0);
    const int16_t held = Held();
    ASSERT_NE(held, 0);
    // The dictionary has to hold a new style. Recolouring the standard one in place would change
    // whatever else uses it.
    EXPECT_NE(held, standard);
    EXPECT_EQ(styles->UseCountAt(standard), usesBefore) << "the standard style keeps its uses";
    TValue read;
    ASSERT_EQ(Call(0, kFillPropColor, &read, 0, &naming), 0);
    EXPECT_EQ(read.Type(), kTypeDirectColor);
    TValue back;
    // Reads the colour straight from the held index, to show that the filter answered from the
    // entry and not from the standard style.
    ASSERT_EQ(styles->GetFillStyleProp(held, kFillPropColor, &back, false), 0);
    EXPECT_TRUE(read.Equal(back));
}

TEST_F(DrawStyleDictFilterTest, MakingTheDefaultExplicitStoresTheStandardStyleOnce) {
    ASSERT_EQ(Call(2, kFilteredKey, nullptr, 1), 0);
    EXPECT_EQ(Held(), styles->StandardStyle(kStdFill2));
    // Extra 2 would pick the third fill for an empty dictionary, but the entry made with extra 1
    // is there already and wins.
    ASSERT_EQ(Call(2, kFilteredKey, nullptr, 2), 0);
    EXPECT_EQ(Held(), styles->StandardStyle(kStdFill2)) << "an entry stays";
}

TEST_F(DrawStyleDictFilterTest, LinesUseTheLineStandardsAndNothingServesWithoutDocumentStyles) {
    const int16_t line1 = Line(), line2 = Line();
    styles->SetStandardStyle(kStdLine1, line1);
    styles->SetStandardStyle(kStdLine2, line2);
    TValue out;
    EXPECT_EQ(LineStyleDictFilter(dict, 2, kFilteredKey, &out, nullptr, false, kFilteredKey, 5), 0);
    EXPECT_EQ(Held(), line2);
    // Made outside a cluster, this dictionary has no document to take styles from. It belongs to
    // the test, which releases it below.
    CPropertyDict* loose = new CPropertyDict(nullptr, true);
    EXPECT_EQ(FillStyleDictFilter(loose, 0, kFilteredKey, &out, nullptr, false, kFilteredKey, 0),
              kStatusRefused);
    loose->Release();
}

} // namespace

namespace {

// The document preference filters serve the default fill and line of new drawing objects and
// the lines of layers and text rules: a dictionary of the group that keeps none of its own
// answers the standard styles of its document's style list; other tags go past them.
TEST_F(DrawStyleDictFilterTest, TheDocumentPreferenceFiltersServeTheStandardFillAndLines) {
    const int16_t first = Line();
    const int16_t second = Line();
    styles->SetStandardStyle(kStdLine1, first);
    styles->SetStandardStyle(kStdLine2, second);
    // Three of the line tags expect the first standard line and one the second, so the two lines
    // must be separate entries for a mix-up to be seen.
    const struct {
        uint32_t tag;
        int16_t style;
    } cases[] = {{kDictKeyFillStyle, styles->DefaultFillStyle()},
                 {kDictKeyLineStyle, first},
                 {0x14E686A, second},
                 {0x15E08EA, first},
                 {0x15E0AFA, first}};
    for (const auto& c : cases) {
        // The preference reads as the style's own reference.
        TValue out;
        ASSERT_GE(gDocumentPrefFilters.CallFilter(dict, 0, c.tag, &out, nullptr, false), 0)
            << std::hex << c.tag;
        TValue expected;
        // References are compared in the form the matching getter gives, so a fill index goes to
        // the fill getter and the others to the line getter.
        if (c.tag == kDictKeyFillStyle) {
            ASSERT_EQ(styles->GetFillStyleProp(c.style, kFillPropSelf, &expected, false), 0);
        } else {
            ASSERT_EQ(styles->GetLineStyleProp(c.style, kLinePropSelf, &expected, false), 0);
        }
        EXPECT_TRUE(out.Equal(expected)) << std::hex << c.tag;
    }
    TValue out;
    EXPECT_EQ(gDocumentPrefFilters.CallFilter(dict, 0, kOtherTag, &out, nullptr, false),
              kStatusRefused);
}

} // namespace
