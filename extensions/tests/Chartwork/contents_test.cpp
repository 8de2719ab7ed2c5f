// The chart contents: a new chart's defaults, its dimension, change notices, the calculation
// interface, its views and the per-container layout records.
#include "chart_fixture.h"

#include "core/kernel/exception.h"
#include "core/kernel/token.h"
#include "core/lists/object_list.h"
#include "extensions/Chartwork/model/calc_interface.h"
#include "extensions/Chartwork/model/reference_list.h"
#include "extensions/Chartwork/model/store_per_view.h"
#include "storage/documents/mivo_document_save.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

// Fixed keeps 16 bits of fraction, so F(100) is 0x640000 and F(-100) is -6553600. The product is
// formed as an int, so v must stay within -32768 to 32767; 32768 would already overflow.
constexpr Fixed F(int v) {
    return v * 65536;
}

using ContentsTest = ChartTest;

// A series whose format conversion fails, or counts the conversions it was asked for.
class TConvertingSeries : public CGSeries {
public:
    TConvertingSeries(CGContents* contents, bool fails) : CGSeries(contents), fails(fails) {}
    // The throw stands before the count and before the base call, so a failing series neither
    // counts the conversion nor runs the base's handling of it. Phases other than the format
    // conversion go straight to the base, whatever the fails flag says.
    void FlattenExtra(int16_t phase, void* parameterBlock) override {
        if (phase == kFlattenConvertFormat) {
            if (fails) ThrowError(kStatusBadCluster);
            ++conversions;
        }
        CGSeries::FlattenExtra(phase, parameterBlock);
    }
    bool fails;
    // Counts the conversions that got past the throw, so it stays 0 on a series made to fail.
    int conversions = 0;
};

// The flags are compared as a whole, so one extra bit set by the constructor fails the test as
// surely as a bit left out. The graph is 200 units wide and high around the origin, while the
// title and legend rectangles start with empty edges.
TEST_F(ContentsTest, ANewChartHasItsDefaults) {
    EXPECT_EQ(contents->TitlePlace(), 2);
    EXPECT_EQ(contents->LegendPlace(), 4);
    EXPECT_EQ(contents->DisplayFlags(), 0x0180);
    const TRect& g = contents->GraphRect();
    const std::array<Fixed, 4> expected{F(-100), F(-100), F(100), F(100)};
    // The four edges are copied into arrays so that one comparison covers them all and a failure
    // prints them together.
    EXPECT_EQ((std::array<Fixed, 4>{g.left, g.top, g.right, g.bottom}), expected);
    EXPECT_EQ(contents->LegendRect().right, 0);
    EXPECT_EQ(contents->TitleRect().bottom, 0);
}

// In these rows the rule's four flags stand for 2D, 2D with depth, one-layer 3D and full 3D, in
// that order. A dimension that is allowed stays; otherwise the nearest allowed one is taken. Full
// 3D with the first two allowed falls back to 2D with depth, and 2D with the last two allowed
// rises to one-layer 3D. With nothing allowed, no dimension bit is left.
TEST_F(ContentsTest, TheDimensionStaysOneTheTypeAllows) {
    struct TCase {
        uint16_t before;
        TGDimensionRule allowed;
        uint16_t after;
    };
    const TCase cases[] = {
        {kDisplay3D, {true, true, false, false}, kDisplay2DDepth},
        {kDisplay3D, {false, false, false, false}, 0},
        {kDisplay2D, {false, false, true, true}, kDisplay3DOneLayer},
        {kDisplay2DDepth, {true, false, false, true}, kDisplay2D},
        {kDisplay3DOneLayer, {false, false, false, true}, kDisplay3D},
        {kDisplay2D, {true, true, true, true}, kDisplay2D},
    };
    for (const TCase& c : cases) {
        // A flag outside the dimension mask is set along with the dimension, so that the last
        // check in the loop can show that validation touches the dimension bits alone.
        contents->SetDisplayFlags(static_cast<uint16_t>(kDisplayGraphShown | c.before));
        contents->ValidateDimension(c.allowed);
        EXPECT_EQ(contents->DisplayFlags() & kDisplayDimensions, c.after) << c.before;
        EXPECT_TRUE(contents->DisplayFlags() & kDisplayGraphShown);
    }
    // The last row leaves the chart in 2D, so both calls really change the dimension. Do2D still
    // answers false, so its result cannot be read as a sign of success or change.
    EXPECT_TRUE(contents->Do3D());
    EXPECT_EQ(contents->DisplayFlags() & kDisplayDimensions, kDisplay3D);
    EXPECT_FALSE(contents->Do2D());
    EXPECT_EQ(contents->DisplayFlags() & kDisplayDimensions, kDisplay2D);
}

// The key is the tag together with the variant flag: registering the same tag with the other flag
// adds a second kind and does not overwrite the first. A pair that was not registered answers 0.
TEST_F(ContentsTest, ValueListKindsKeepTheVariantApart) {
    EXPECT_EQ(contents->GetKindForValueList(0x16C1A15, false), 0u);
    contents->RegisterValueListTypeAndKind(0x16C1A15, 0x11, false);
    contents->RegisterValueListTypeAndKind(0x16C1A15, 0x22, true);
    EXPECT_EQ(contents->GetKindForValueList(0x16C1A15, false), 0x11u);
    EXPECT_EQ(contents->GetKindForValueList(0x16C1A15, true), 0x22u);
}

// The status is both input and output. Its value on entry decides whether the chart is marked, and
// the caller finds a different value in it afterwards. The harmless status has to come first,
// because the edited flag and the change count stay set once the layout status has raised them.
TEST_F(ContentsTest, ChangeResultsMarkTheChartOrOnlyRewriteTheStatus) {
    int32_t status = kCgNoDisplayerGroups;
    contents->IChanged(&status, nullptr, nullptr);
    EXPECT_EQ(status, kCgNoSmallTextPart);
    EXPECT_FALSE(contents->DisplayFlags() & kDisplayEdited) << "no dirty mark";
    EXPECT_EQ(contents->ChangeCount(), 0) << "no notice";

    status = kCgChangedLayout;
    contents->IChanged(&status, nullptr, nullptr);
    EXPECT_EQ(status, kCgChanged);
    EXPECT_TRUE(contents->DisplayFlags() & kDisplayEdited);
    EXPECT_EQ(contents->ChangeCount(), 1);
}

// Entering section 3 needs no document, but going back to 0 throws, so the two directions have
// different preconditions.
TEST_F(ContentsTest, LeavingASectionWithoutADocumentIsRefused) {
    contents->SetSectionIndex(3, 0);
    EXPECT_EQ(contents->SectionIndex(), 3);
    try {
        contents->SetSectionIndex(0, 0);
        FAIL() << "the section entry was left without a document";
    } catch (CException* e) {
        // The exception is caught by pointer and the catcher has to give it back, so the code is
        // read before Release. The cast relies on the thrown object being a CErrorException.
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusCgNoDocument);
        e->Release();
    }
}

// ---- calculation ----

TEST_F(ContentsTest, AFormulaValueRecalculatesTheSeriesAndMarksTheChart) {
    CGSeries* series = AddSeries({1.0, 2.0});
    // The number that AddReference answers is the index the calculation interface later takes to
    // find this series and list.
    const int32_t entry = contents->ReferenceList()->AddReference(series, kListTagSeriesY);
    CGCalcInterface* calc = contents->CalcInterface();
    EXPECT_EQ(calc, contents->CalcInterface()) << "made once";
    TValueList list;
    Doubles(&list, {4.0, 5.0, 6.0});
    EXPECT_EQ(calc->SetFormulaValue(static_cast<uint32_t>(entry), &list, nullptr, nullptr, 0), 1);
    CGValueList* y = series->ValueList(kListTagSeriesY);
    // Two values become three, so the formula's list replaces the old one in full and sets the new
    // count.
    ASSERT_EQ(y->Count(), 3);
    double v = 0;
    // Positions in a value list start at 1, so 3 is the last of the three values.
    y->GetDirectNumAt(3, &v, 0);
    EXPECT_EQ(v, 6.0);
    EXPECT_TRUE(contents->DisplayFlags() & kDisplayEdited);
    // One notice goes out for the whole list, not one for each of its values.
    EXPECT_EQ(contents->ChangeCount(), 1);
}

// Entries count from 1, so 0 lies before the first and entry + 1 just after the last. The call
// still answers 1 for them, so a caller cannot tell from the result whether a list was found; the
// change count shows it.
TEST_F(ContentsTest, IndexesOutsideTheListChangeNothing) {
    CGSeries* series = AddSeries({1.0});
    const int32_t entry = contents->ReferenceList()->AddReference(series, kListTagSeriesY);
    CGCalcInterface* calc = contents->CalcInterface();
    TValueList list;
    Doubles(&list, {9.0});
    for (uint32_t index : {0u, static_cast<uint32_t>(entry + 1), 1000u})
        EXPECT_EQ(calc->SetFormulaValue(index, &list, nullptr, nullptr, 0), 1) << index;
    EXPECT_EQ(contents->ChangeCount(), 0);
    EXPECT_EQ(calc->GetFormulaAddr(0), 0);
    // A removed series takes the value but leaves the chart unmarked.
    series->SetObjectFlags(static_cast<uint16_t>(series->ObjectFlags() | kSelRemoved));
    EXPECT_EQ(calc->SetFormulaValue(static_cast<uint32_t>(entry), &list, nullptr, nullptr, 0), 1);
    double v = 0;
    series->ValueList(kListTagSeriesY)->GetDirectNumAt(1, &v, 0);
    EXPECT_EQ(v, 9.0);
    EXPECT_EQ(contents->ChangeCount(), 0);
}

// The first argument is a mask of the flags the caller wants to know. With a frozen type, asking
// for 2 gives 2, but asking for 1 gives 0, so the frozen state does not leak into other questions.
TEST_F(ContentsTest, OwnerFlagsAnswerFrozenOnlyWhenAsked) {
    auto* type = new CGType(contents, kCGTypeClassTag);
    contents->SetType(type);
    // The contents keep their own reference to the type, so the one from new is given back here
    // and the type is reached through GetType from then on.
    type->Release();
    CGCalcInterface* calc = contents->CalcInterface();
    EXPECT_EQ(calc->OwnerFlags(2, 0), 0u);
    contents->GetType()->SetOptions(kTypeFrozen);
    EXPECT_EQ(calc->OwnerFlags(2, 0), 2u);
    EXPECT_EQ(calc->OwnerFlags(1, 0), 0u);
}

// ---- views and layout records ----

TEST_F(ContentsTest, TheViewsFilterKeepsOpenOrPlainViewsOrNone) {
    // These are made-up addresses with no view behind them. The test therefore also relies on
    // inserting, filtering and removing views without looking into them; what is known about a
    // view comes from the second argument of InsertView.
    auto* plain = reinterpret_cast<CView*>(uintptr_t{0x10});
    auto* open = reinterpret_cast<CView*>(uintptr_t{0x20});
    contents->InsertView(plain, 0);
    contents->InsertView(open, 1);
    // The flag follows the number of views: it is set with the second one and goes when removal
    // leaves a single view.
    EXPECT_TRUE(contents->DisplayFlags() & kDisplaySeveralViews);
    EXPECT_EQ(contents->ViewsPassing(nullptr, 0).size(), 2u);
    EXPECT_EQ(contents->ViewsPassing(nullptr, kCgViewsOpenOnly), std::vector<CView*>{open});
    EXPECT_EQ(contents->ViewsPassing(nullptr, kCgViewsPlainOnly), std::vector<CView*>{plain});
    // A filter of 0 lets both views through, but an unknown filter lets none through.
    EXPECT_TRUE(contents->ViewsPassing(nullptr, 0x1234).empty());
    contents->RemoveView(open);
    EXPECT_FALSE(contents->DisplayFlags() & kDisplaySeveralViews);
    // The last invented address is taken out too, so that none is left in the chart when the
    // fixture is torn down.
    contents->RemoveView(plain);
}

TEST_F(ContentsTest, RecordsBeyondTheContainersComeFromTheContents) {
    TGStorePerView record;
    // The odd kind is put in first to show that the call overwrites the record even though no
    // container 5 was installed.
    record.kind = 7;
    contents->GetStoreForView(5, &record);
    EXPECT_EQ(record.kind, kStoreKindPlain);
    EXPECT_EQ(record.graph.left, F(-100));

    // Two containers of one chart keep two records.
    EXPECT_EQ(contents->InstallInContainer(), 1);
    // Containers are numbered from 1 in the order they are installed, and the same numbers select
    // their records below.
    EXPECT_EQ(contents->InstallInContainer(), 2);
    TGStorePerView second;
    contents->GetStoreForView(2, &second);
    // The record is a local copy, so the new rectangle reaches the chart through
    // ReplaceStoreForView. Passing null for the contents keeps the setter from writing the chart's
    // own rectangle as well.
    second.SetGraphRect(nullptr, TRect(0, 0, F(50), F(40)));
    contents->ReplaceStoreForView(2, second);
    TGStorePerView a, b;
    contents->GetStoreForView(1, &a);
    contents->GetStoreForView(2, &b);
    EXPECT_EQ(a.graph.right, F(100));
    EXPECT_EQ(b.graph.right, F(50));
    EXPECT_EQ(contents->GraphRect().right, F(100)) << "the contents' own rectangle stays";
}

TEST_F(ContentsTest, RecordSettersWriteTheContentsAndOutsideFreePlacementTheRecord) {
    TGStorePerView record;
    const TRect r(F(1), F(2), F(3), F(4));
    record.SetTitleRect(contents, r);
    EXPECT_EQ(record.title.bottom, F(4));
    EXPECT_EQ(contents->TitleRect().bottom, F(4));
    contents->SetDisplayFlags(contents->DisplayFlags() | kDisplayFreePlacement);
    // The legend is used for this half because the title was already written to the record above
    // and could not show that nothing is stored. Outside free placement one call writes both
    // places; with free placement it writes the contents alone.
    record.SetLegendRect(contents, r);
    EXPECT_EQ(record.legend.bottom, 0) << "free placement keeps the contents' rectangles only";
    EXPECT_EQ(contents->LegendRect().bottom, F(4));
}

TEST_F(ContentsTest, TheComponentSizeOutsideFreePlacementIs504By432Points) {
    const TPoint size = contents->GetComponentSize();
    // 504 is 0x1F8 and 432 is 0x1B0, each moved up by 16 bits.
    EXPECT_EQ(size.x, 0x1F80000);
    EXPECT_EQ(size.y, 0x1B00000);
    contents->SetDisplayFlags(static_cast<uint16_t>(contents->DisplayFlags() |
                                                    kDisplayFreePlacement | kDisplayTitleShown));
    // In free placement the size reaches to the farthest edges of the parts. The title ends at 300
    // by 20 and the graph at 100 by 100, which gives 300 by 100. It is measured from the origin,
    // not from the graph's left edge at -100.
    contents->SetTitleRect(TRect(0, 0, F(300), F(20)));
    const TPoint free = contents->GetComponentSize();
    EXPECT_EQ(free.x, F(300));
    EXPECT_EQ(free.y, F(100));
}

// Two single bytes and three rectangles of four 32-bit edges make 2 + 3 * 16 = 50 bytes. The graph
// starts at byte 2, the title at 18 and the legend at 34.
TEST(StorePerView, TheRecordIs50BytesInEitherByteOrder) {
    TGStorePerView record;
    record.kind = kStoreKindOpen;
    record.graph = TRect(F(-1), F(2), F(3), F(4));
    record.title = TRect(1, 2, 3, 4);
    // The left edge has four different bytes, so its first stored byte reveals the order, and the
    // -1 shows that a negative edge survives the round trip.
    record.legend = TRect(0x01020304, 0, 0, -1);
    for (bool high : {false, true}) {
        std::array<uint8_t, kGStorePerViewBytes> bytes{};
        record.Write(bytes.data(), high);
        EXPECT_EQ(bytes[0], kStoreKindOpen);
        EXPECT_EQ(bytes[1], 0);
        // The legend's left edge, first byte, in the order asked.
        EXPECT_EQ(bytes[34], high ? 0x01 : 0x04);
        TGStorePerView back;
        ASSERT_TRUE(back.Read(bytes.data(), bytes.size(), high));
        EXPECT_EQ(back.kind, record.kind);
        for (auto field : {&TGStorePerView::graph, &TGStorePerView::title, &TGStorePerView::legend})
            EXPECT_EQ(std::memcmp(&(back.*field), &(record.*field), sizeof(TRect)), 0);
        // A buffer of 49 bytes is refused, so callers must check the answer before using the
        // record.
        EXPECT_FALSE(back.Read(bytes.data(), bytes.size() - 1, high)) << "a short record";
    }
}

// A record kept high byte first (":HiLo"): kind 1 and a graph of (-100, -100, 100, 100).
TEST(StorePerView, AHighByteFirstFixtureReads) {
    // Each edge is a big-endian 16.16 number in the order left, top, right, bottom. FF 9C 00 00
    // has the signed upper half 0xFF9C, which is -100; 00 64 00 00 is 100; and the legend's 00 10
    // 00 00 is 16.
    const uint8_t hilo[kGStorePerViewBytes] = {
        1,    0,                                                           // kind, second
        0xFF, 0x9C, 0, 0, 0xFF, 0x9C, 0, 0, 0, 0x64, 0, 0, 0, 0x64, 0, 0,  // graph
        0,    0,    0, 0, 0,    0,    0, 0, 0, 0,    0, 0, 0, 0,    0, 0,  // title
        0,    0,    0, 0, 0,    0,    0, 0, 0, 0x10, 0, 0, 0, 0x20, 0, 0}; // legend
    TGStorePerView record;
    ASSERT_TRUE(record.Read(hilo, sizeof hilo, true));
    EXPECT_EQ(record.kind, kStoreKindPlain);
    EXPECT_EQ(record.graph.left, F(-100));
    EXPECT_EQ(record.graph.bottom, F(100));
    EXPECT_EQ(record.legend.right, F(16));
}

} // namespace

namespace {

// A full clone loses only the several-views flag, since that describes the views of the source. A
// clone of a piece also loses free placement, title and legend.
TEST_F(ContentsTest, AClonesFlagsShowOnlyTheGraphWhenPartial) {
    contents->SetDisplayFlags(static_cast<uint16_t>(kDisplayNewChart | kDisplaySeveralViews |
                                                    kDisplayFreePlacement | kDisplayTitleShown |
                                                    kDisplayLegendShown));
    contents->SetReserved(5, 6);
    struct TCase {
        bool partial;
        uint16_t flags;
    };
    for (const TCase c :
         {TCase{false, static_cast<uint16_t>(kDisplayNewChart | kDisplayFreePlacement |
                                             kDisplayTitleShown | kDisplayLegendShown)},
          TCase{true, kDisplayNewChart}}) {
        // The block holds just the address of the selection, so the selection is declared first
        // and outlives the clone call.
        TToken selection(contents, nullptr);
        TClonePB pb;
        if (c.partial) {
            pb.value1 = kClonePurposePiece;
            pb.element = &selection;
        }
        auto* copy = static_cast<CGContents*>(contents->Clone(&pb));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->DisplayFlags(), c.flags) << c.partial;
        EXPECT_EQ(copy->ReservedB(), 6u);
        EXPECT_EQ(copy->GraphRect().right, F(100));
        // The piece purpose is found in the block after both clones, although the full one was not
        // given it. A caller that uses the block again has to set the purpose anew.
        EXPECT_EQ(pb.value1, kClonePurposePiece);
        copy->Release();
    }
    TClonePB refused;
    // A purpose that the contents do not know is refused by an exception, not by a null result.
    refused.value1 = 0x777;
    try {
        contents->Clone(&refused);
        FAIL() << "a clone of an unexpected status went ahead";
    } catch (CException* e) {
        EXPECT_EQ(static_cast<CErrorException*>(e)->ErrorCode(), kStatusCgCloneRefused);
        e->Release();
    }
}

TEST_F(ContentsTest, AFormatConversionSkipsASeriesThatFails) {
    auto* failing = new TConvertingSeries(contents, true);
    auto* converting = new TConvertingSeries(contents, false);
    contents->AddSeries(failing, 1);
    contents->AddSeries(converting, 1);
    // The count is taken after the series are added, so notices raised by adding them do not
    // disturb the comparison.
    const int32_t changes = contents->ChangeCount();
    // The pair is the version converted from and the version converted to. Going from 0x400 to
    // 0x2FF crosses the border below 0x300 and converts; 0x2FF to 0x200 starts below it already,
    // and 0x300 to 0x400 goes upwards.
    TDocuFormatConversion older{0x400, 0x2FF};
    contents->FlattenExtra(kFlattenConvertFormat, &older);
    EXPECT_EQ(converting->conversions, 1);
    EXPECT_EQ(contents->ChangeCount(), changes + 1) << "the chart is marked changed";
    for (const TDocuFormatConversion other :
         {TDocuFormatConversion{0x2FF, 0x200}, TDocuFormatConversion{0x300, 0x400}}) {
        // The phase call takes a pointer that is not const, so the constant loop value is copied
        // first.
        TDocuFormatConversion f = other;
        contents->FlattenExtra(kFlattenConvertFormat, &f);
    }
    EXPECT_EQ(converting->conversions, 1) << "only a conversion to before series data converts";
    // The test's own references are given back last, because the conversion count is still read
    // through one of them above.
    failing->Release();
    converting->Release();
}

TEST_F(ContentsTest, DefaultNumberFormatsByCode) {
    contents->SetDefaultFormats(7, 8);
    const std::pair<const char*, int32_t> names[] = {
        {"Perc", 1},  {"tSec", 3},  {"dSec", 5},  {"tMin", 7},  {"dMin", 9},
        {"tHou", 11}, {"dHou", 13}, {"tDay", 15}, {"dDay", 17}, {"dWee", 19},
        {"dWeI", 21}, {"dMon", 23}, {"dQua", 25}, {"dYea", 27}, {"Pi  ", 29},
    };
    for (const auto& [code, name] : names) {
        // The first letter goes into the highest byte, so "Perc" becomes 0x50657263. The casts to
        // uint8_t keep a char with its top bit set from spreading its sign over the other bytes.
        const uint32_t tag = (uint32_t(uint8_t(code[0])) << 24) |
                             (uint32_t(uint8_t(code[1])) << 16) |
                             (uint32_t(uint8_t(code[2])) << 8) | uint8_t(code[3]);
        EXPECT_EQ(CGContents::DefaultPicFormatName(tag), name) << code;
    }
    EXPECT_EQ(CGContents::DefaultPicFormatName(0x41424344), 0);
    EXPECT_EQ(contents->DefaultPicFormat(0, 0x41424344), 1) << "an unknown code";
    EXPECT_EQ(contents->DefaultPicFormat(0, 0x74536563), 1) << "a named format the document lacks";
    // 3 is the name that the table gives for "tSec", so the same lookup that just fell back to 1
    // now finds format 12.
    contents->SetNamedFormat(3, 12);
    EXPECT_EQ(contents->DefaultPicFormat(0, 0x74536563), 12);
    // Percent answers 8, the second of the defaults set at the top, without any named format being
    // set for it. The code 0 answers the first one, 7.
    EXPECT_EQ(contents->DefaultPicFormat(0, 0x50657263), 8);
    EXPECT_EQ(contents->DefaultPicFormat(0, 0), 7);
}

} // namespace
