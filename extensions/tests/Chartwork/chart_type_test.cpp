// The chart type base: its settings across a change of kind (between two small kinds made
// here), the colour dictionary's style uses, the category colours, scripting access to the
// series, copying, properties that do not apply, the paste dialog's choice, and its stored form
// in either byte order (a stored chart type is outside data).
#include "chart_fixture.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/token_accessor.h"
#include "core/lists/fixed_list.h"
#include "core/persistence/cluster.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/exception_expect.h"
#include "core/tests/offering_drag.h"
#include "extensions/Chartwork/displayers/displayer.h"
#include "extensions/Chartwork/drawing/chart_focus.h"
#include "extensions/Chartwork/model/chart_module.h"
#include "extensions/Chartwork/model/chart_selection.h"
#include "extensions/Chartwork/model/chart_tables.h"
#include "extensions/Chartwork/model/series_list.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/scaler.h"
#include "extensions/tests/Chartwork/plain_displayer.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr Fixed kOne = 0x10000;
constexpr uint32_t kTypeCluster = 0x63677479; // 'cgty'
constexpr uint32_t kKeyFormName = 0x6E616D65; // 'name'

// A small chart kind with option bits of its own that a change of kind must keep.
template <uint32_t Tag, uint16_t Own>
class TTestKind : public CGType {
public:
    static TClass sClass;
    static void RegisterClass() { gClassList->RegisterClass(&sClass, 0, sizeof(TTestKind), &Make); }
    TClass* Class() const override { return &sClass; }

    explicit TTestKind(CGContents* contents) : CGType(contents, Tag) {}
    explicit TTestKind(const CObject* owner) : CGType(owner, nullptr, Tag) {}
    TTestKind(const RItem& item, TClassInstanceSize size) : CGType(item, size, Tag) {}

    void Init() override {
        CGType::Init();
        SetOptions(static_cast<uint16_t>(Options() | Own));
    }
    using CGType::Init;
    // As every kind: the purpose is checked before the new object is made, so that a refused
    // clone leaves nothing behind.
    CObject* Clone(TClonePB* pb) override {
        if (pb && pb->phase == kClonePassMake && !pb->result) {
            CGCheckCloneMode(pb);
            pb->result = new TTestKind(Contents());
        }
        return CGType::Clone(pb);
    }

private:
    static CObject* Make(const RItem& item, TClassInstanceSize size) {
        return new TTestKind(item, size);
    }
};
template <uint32_t Tag, uint16_t Own>
TClass TTestKind<Tag, Own>::sClass(Tag, kCGTypeClassTag, 0, &TTestKind::RegisterClass);

// Kind A keeps bit 0x0010 as its own, kind B bit 0x0002.
using TKindA = TTestKind<0x7FF5042, kTypeKeptOwn>;
using TKindB = TTestKind<0x7FF5842, kTypeOverlayPossible>;

TValue FixedValue(Fixed f) {
    return TValue(kTypeFixed, static_cast<uint32_t>(f));
}
TValue Boolean(bool on) {
    return TValue(kTypeBoolean, on ? 1u : 0u);
}

class ChartTypeTest : public ChartStylesTest {
protected:
    void SetUp() override {
        ChartStylesTest::SetUp();
        for (int k = 0; k < 2; ++k)
            fills.push_back(NewFill(TDirectColor{kColorRGB, uint16_t(0x1000 * (k + 1)), 0, 0}));
    }
    // A kind installed in the contents and readied.
    template <class Kind>
    Kind* Install() {
        auto* kind = new Kind(contents);
        kind->Init();
        contents->SetType(kind);
        kind->Release();
        return kind;
    }

    std::vector<int16_t> fills;
};

TEST_F(ChartTypeTest, ANewTypeHasItsDefaultsAndMovesOf50And25) {
    TKindA* a = Install<TKindA>();
    EXPECT_EQ(a->GetXMove(), 50.0);
    EXPECT_EQ(a->GetYMove(), 25.0);
    EXPECT_EQ(a->MajorTickLength(), 5 * kOne);
    EXPECT_EQ(a->MinorTickLength(), 3 * kOne);
    EXPECT_EQ(a->MinorTickRatio(), kOne / 2);
    EXPECT_EQ(a->LabelGap(), 6 * kOne);
    EXPECT_EQ(a->Options(), kTypeDefaultOptions | kTypeKeptOwn);
    EXPECT_EQ(a->ExtraWord(), 0x0E07);
    EXPECT_EQ(a->FrameFlags(), kTypeFrameWalls);
    EXPECT_EQ(a->CategoryColours(), nullptr);
}

// A change of kind keeps option bits 0x0002 and 0x0010 of the new type and takes every other
// bit, the depth shift, the tick lengths and the label gap from the old one; a value already in
// the dictionary wins over the new type's own on reading.
TEST_F(ChartTypeTest, SettingsTravelAcrossAChangeOfKind) {
    contents->SetDisplayFlags(kDisplayGraphShown | kDisplay2DDepth);
    TKindA* a = Install<TKindA>();
    const TValue half = FixedValue(kOne / 2);
    ASSERT_EQ(a->SetProperty(kPropCgTypeMoveX, &half, nullptr), kCgChanged);
    EXPECT_EQ(contents->LastViewAction(), kCgChangedRecalc);
    const TValue seven = FixedValue(7 * kOne);
    const TValue two = FixedValue(2 * kOne);
    const TValue on = Boolean(true);
    a->SetProperty(kPropCgTypeMajorTick, &seven, nullptr);
    a->SetProperty(kPropCgTypeLabelGap, &two, nullptr);
    a->SetProperty(kPropCgTypeReversed, &on, nullptr);
    ASSERT_EQ(a->Options(), kTypeDefaultOptions | kTypeKeptOwn | kTypeReversedSeries);
    a->AddCategoryColour(TGColorsAndMore{0, 0, kColourFillCycles});
    a->AddCategoryColour(TGColorsAndMore{0, 0, kColourLineCycles});
    a->AddRef();

    auto* b = new TKindB(contents);
    b->Init();
    contents->SetType(b);
    b->Release();
    EXPECT_EQ(b->Options(), kTypeDefaultOptions | kTypeReversedSeries | kTypeOverlayPossible);
    EXPECT_EQ(b->MoveX(), kOne / 2);
    EXPECT_EQ(b->GetXMove(), 100.0);
    EXPECT_EQ(b->MoveY(), 0x2000);
    EXPECT_EQ(b->MajorTickLength(), 7 * kOne);
    EXPECT_EQ(b->MinorTickLength(), 3 * kOne);
    EXPECT_EQ(b->LabelGap(), 2 * kOne);
    EXPECT_TRUE(b->IsPropInDict(kPropCgTypeMoveX));
    EXPECT_FALSE(b->IsPropInDict(0x16B5FFA));
    // The category colours moved to the new type.
    EXPECT_EQ(a->CategoryColours(), nullptr);
    ASSERT_EQ(b->CountCategoryColours(), 2);
    TGColorsAndMore second;
    ASSERT_TRUE(b->GetCategoryColour(2, &second));
    EXPECT_EQ(second.flags, kColourLineCycles);
    a->Release();

    // The gap the dictionary holds (the old type's, stored on the change) wins over the new
    // type's own.
    auto* c = new TKindA(contents);
    c->Init();
    const TValue nine = FixedValue(9 * kOne);
    c->SetProperty(kPropCgTypeLabelGap, &nine, nullptr);
    ASSERT_EQ(c->LabelGap(), 9 * kOne);
    contents->SetType(c);
    c->Release();
    EXPECT_EQ(c->LabelGap(), 2 * kOne);
    EXPECT_EQ(c->Options(), kTypeDefaultOptions | kTypeReversedSeries | kTypeKeptOwn);
}

// Reading a tag the dictionary lacks writes the member there and keeps it; the first call
// makes the dictionary and writes whatever it is asked.
TEST_F(ChartTypeTest, ADictionaryFunctionWritesWhatTheDictionaryLacks) {
    TKindA* a = Install<TKindA>();
    constexpr uint32_t kTag = 0x16B5FEA;
    Fixed mine = 4 * kOne;
    a->FixedProperty2Dict(kTag, &mine, false);
    EXPECT_TRUE(a->IsPropInDict(kTag));
    EXPECT_EQ(mine, 4 * kOne);
    Fixed other = kOne;
    a->FixedProperty2Dict(kTag, &other, false);
    EXPECT_EQ(other, 4 * kOne) << "the entry wins";
    a->FixedProperty2Dict(kTag, &other, true);
    other = 8 * kOne;
    a->FixedProperty2Dict(kTag, &other, true);
    Fixed back = 0;
    a->FixedProperty2Dict(kTag, &back, false);
    EXPECT_EQ(back, 8 * kOne);
}

// Each holder of a colour (the dictionary's entry and the caller's slot) owns one use of its
// draw style, across store and read.
TEST_F(ChartTypeTest, TheColourDictionaryKeepsStyleUsesBalanced) {
    TKindA* a = Install<TKindA>();
    constexpr uint32_t kTag = 0x16B5FDA;
    const int16_t f0 = fills[0], f1 = fills[1];
    const int32_t u0 = styles->UseCountAt(f0), u1 = styles->UseCountAt(f1);
    int16_t slot = f0;
    a->Property2ColorDict(kTag, &slot, true); // a new entry: one more use of f0
    EXPECT_EQ(styles->UseCountAt(f0), u0 + 1);
    slot = f1;
    a->Property2ColorDict(kTag, &slot, true); // the entry now holds f1
    EXPECT_EQ(styles->UseCountAt(f0), u0);
    EXPECT_EQ(styles->UseCountAt(f1), u1 + 1);
    // A holder of f0 reads the entry: it holds f1 afterwards, its use of f0 given back.
    styles->UseFreeAt(f0, true);
    int16_t reader = f0;
    a->Property2ColorDict(kTag, &reader, false);
    EXPECT_EQ(reader, f1);
    EXPECT_EQ(styles->UseCountAt(f0), u0);
    EXPECT_EQ(styles->UseCountAt(f1), u1 + 2);
    styles->UseFreeAt(f1, false);
}

// The colours of a category hold one use of their draw style; a style index that names no
// style (a damaged or foreign list) is neither used nor given back.
TEST_F(ChartTypeTest, CategoryColoursHoldTheirStyleUses) {
    TKindA* a = Install<TKindA>();
    const int32_t u0 = styles->UseCountAt(fills[0]);
    TGColorsAndMore c;
    c.SetColor(styles, fills[0]);
    c.SetColor(styles, fills[0]);
    EXPECT_EQ(styles->UseCountAt(fills[0]), u0 + 1);
    a->AddCategoryColour(c);
    TGColorsAndMore stray;
    stray.SetColor(styles, 999);
    EXPECT_EQ(stray.GetColor(), 999);
    a->AddCategoryColour(stray);
    a->FlattenExtra(kFlattenTakenOut, nullptr);
    EXPECT_EQ(styles->UseCountAt(fills[0]), u0);
    EXPECT_EQ(a->CategoryColours(), nullptr);
}

// A list of another element size holds no colours of the type: nothing reads past its
// elements.
TEST_F(ChartTypeTest, AListOfAnotherElementSizeHoldsNoColours) {
    TKindA* a = Install<TKindA>();
    auto* foreign = new CFixedList(a, 2, 0, 0, 0, kTypeInt16);
    const int16_t v = 5;
    foreign->InsertBefore(1, &v, true);
    a->ExchangeCategoryColours(foreign, nullptr);
    EXPECT_EQ(a->CountCategoryColours(), 0);
    TGColorsAndMore out;
    EXPECT_FALSE(a->GetCategoryColour(1, &out));
    EXPECT_EQ(a->AddCategoryColour(out), 0);
    EXPECT_ERROR_STATUS(a->CheckStoredColours(), kStatusBadCluster);
}

TEST_F(ChartTypeTest, ScriptsReachTheSeriesByIndexOnly) {
    TKindA* a = Install<TKindA>();
    CGSeries* first = AddSeries({1, 2});
    CGSeries* second = AddSeries({3});
    struct Case {
        uint32_t keyForm;
        int32_t index;
        CGSeries* found; // null with status: refused
        int32_t status;
    };
    const Case cases[] = {{kKeyFormIndex, 1, first, 0},
                          {kKeyFormIndex, -1, second, 0},
                          {kKeyFormName, 1, nullptr, kStatusUnknownPositionKeyword},
                          {kKeyFormIndex, 3, nullptr, kStatusBadTokenPosition}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        TValue key(kTypeInt32, uintptr_t(uint32_t(c.index)));
        TToken result;
        TTokGetElementParams p{};
        p.elementClass = kCGSeriesClassTag;
        p.keyForm = c.keyForm;
        p.keyData = &key;
        p.result = &result;
        if (!c.found) {
            EXPECT_ERROR_STATUS(a->TokenAccessor(kTokRequestGetElement, &p), c.status);
            continue;
        }
        ASSERT_EQ(a->TokenAccessor(kTokRequestGetElement, &p), 0);
        EXPECT_EQ(result.Object(), c.found);
    }
    // The chart type itself, by its class.
    TValue key(kTypeInt32, uintptr_t{1});
    TToken result;
    TTokGetElementParams p{};
    p.elementClass = kCGTypeClassTag;
    p.keyForm = kKeyFormIndex;
    p.keyData = &key;
    p.result = &result;
    ASSERT_EQ(a->TokenAccessor(kTokRequestGetElement, &p), 0);
    EXPECT_EQ(result.Object(), a);
}

TEST_F(ChartTypeTest, ACloneCopiesTheSettingsAndRefusesOtherPurposes) {
    TKindA* a = Install<TKindA>();
    const TValue seven = FixedValue(7 * kOne);
    a->SetProperty(kPropCgTypeMinorTick, &seven, nullptr);
    a->AddCategoryColour(TGColorsAndMore{0, 0, kColourFillCycles});
    TClonePB pb;
    auto* copy = dynamic_cast<TKindA*>(a->Clone(&pb));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->MinorTickLength(), 7 * kOne);
    EXPECT_EQ(copy->Options(), a->Options());
    EXPECT_EQ(copy->ExtraWord(), 0x0E07);
    EXPECT_EQ(copy->CountCategoryColours(), 1);
    EXPECT_NE(copy->CategoryColours(), a->CategoryColours());
    copy->Release();
    for (const uint32_t purpose : {0x777u, 0x51041u}) {
        TClonePB refused;
        refused.value1 = purpose;
        EXPECT_ERROR_STATUS(a->Clone(&refused), kStatusCgCloneRefused);
    }
}

// A property that does not apply to the display mode or the kind is refused and changes
// nothing: no undo state is asked for and the member stays.
TEST_F(ChartTypeTest, APropertyThatDoesNotApplyIsRefusedAndChangesNothing) {
    contents->SetDisplayFlags(kDisplayGraphShown | kDisplay2D);
    TKindA* a = Install<TKindA>();
    const TValue half = FixedValue(kOne / 2);
    const TValue on = Boolean(true);
    struct Case {
        uint32_t tag;
        const TValue* value;
    };
    for (const Case c : {Case{kPropCgTypeMoveX, &half}, Case{kPropCgTypeMoveY, &half},
                         Case{kPropCgTypeSwapped, &on}, Case{kPropCgTypeOverlayShown, &on}}) {
        SCOPED_TRACE(c.tag);
        const int32_t asked = contents->WantChanges();
        EXPECT_EQ(a->SetProperty(c.tag, c.value, nullptr), kStatusPropertyRefused);
        EXPECT_EQ(contents->WantChanges(), asked);
        TValue out;
        EXPECT_EQ(a->GetProperty(c.tag, &out, nullptr, true), kStatusPropertyRefused);
    }
    EXPECT_EQ(a->MoveX(), 0x4000);
    EXPECT_EQ(a->MoveY(), 0x2000);
    EXPECT_EQ(a->Options(), kTypeDefaultOptions | kTypeKeptOwn);
    EXPECT_EQ(contents->DisplayFlags() & kDisplayOverlayShown, 0);
    // In the depth mode the shift applies, clamped to 3.0.
    contents->SetDisplayFlags(kDisplayGraphShown | kDisplay2DDepth);
    const TValue big = FixedValue(9 * kOne);
    EXPECT_EQ(a->SetProperty(kPropCgTypeMoveX, &big, nullptr), kCgChanged);
    EXPECT_EQ(contents->LastViewAction(), kCgChangedRecalc);
    EXPECT_EQ(a->MoveX(), 3 * kOne);
}

// The paste dialog: full without paste flag 0x0002; none with 0x0002 and 0x0200 unless 0x0020
// or 0x0400; otherwise the short one. Step 1 adds the two flags to the message.
TEST_F(ChartTypeTest, APasteWithFlags0202ShowsNoDialog) {
    TKindA* a = Install<TKindA>();
    struct Case {
        uint32_t flags;
        bool shown;
    };
    for (const Case c : {Case{0x0202, false}, Case{0x0000, true}, Case{0x0002, true},
                         Case{0x0222, true}, Case{0x0602, true}, Case{0x0200, true}}) {
        SCOPED_TRACE(c.flags);
        TMessage message(0x16B5804, nullptr, 0, 0);
        uint32_t flags = c.flags;
        EXPECT_EQ(a->CGOpenPasteDialog(&message, &flags, 1, 0), c.shown);
        int32_t at = 0;
        EXPECT_EQ(message.FindKeyed(kElemCgPasteFirst, &at) != nullptr, c.shown);
        EXPECT_EQ(a->CGOpenPasteDialog(&message, &flags, 4, 0), c.shown);
        if (!c.shown) continue;
        // Step 2 reads the flags back from the parameters.
        TValue off = Boolean(false);
        message.SetElement(kElemCgPasteSecond, &off, true);
        a->CGOpenPasteDialog(&message, &flags, 2, 0);
        EXPECT_EQ(flags & kCgPasteSecondFlag, 0u);
    }
    EXPECT_TRUE(a->CGOpenPasteDialog(nullptr, nullptr, 5, kElemCgPasteSecond));
    EXPECT_FALSE(a->CGOpenPasteDialog(nullptr, nullptr, 5, 0x16B5857));
}

TEST_F(ChartTypeTest, TheValueRangeOfAnAxisCoversTheSeriesWithValues) {
    TKindA* a = Install<TKindA>();
    double lo = 0, hi = 0;
    EXPECT_FALSE(a->CheckMinMaxValue(&lo, &hi, 0, kListTagSeriesY, nullptr, 1));
    EXPECT_TRUE(std::isinf(lo) && lo > 0);
    EXPECT_TRUE(std::isinf(hi) && hi < 0);
    AddSeries({3, std::nullopt, -2});
    AddSeries({7});
    EXPECT_TRUE(a->CheckMinMaxValue(&lo, &hi, 2, kListTagSeriesY, nullptr, 1));
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 7);
    EXPECT_TRUE(a->CheckMinMaxValue(&lo, &hi, 1, kListTagSeriesY, nullptr, 1));
    EXPECT_EQ(hi, 3);
}

// A plot rectangle narrower or lower than 6.0 becomes the 6.0 square around its centre before
// the scales are computed; both scales stay positive and the fit is marked as changed.
TEST_F(ChartTypeTest, ASmallPlotBecomesTheSquareOfSixAroundItsCentre) {
    TKindA* a = Install<TKindA>();
    TGViewCache cache;
    cache.graphContainerRect = TRect(10 * kOne, 0, 14 * kOne, 50 * kOne);
    cache.SetStateFlags(kCacheRecalculated, true);
    TRect plot;
    double sx = 0, sy = 0;
    a->CalcScalings(&cache, a->GetDispRect(nullptr), &plot, &sx, &sy);
    EXPECT_EQ(plot.left, 9 * kOne);
    EXPECT_EQ(plot.right, 15 * kOne);
    EXPECT_EQ(plot.top, 22 * kOne);
    EXPECT_EQ(plot.bottom, 28 * kOne);
    EXPECT_EQ(sx, 6.0 / 200.0);
    EXPECT_EQ(sy, 6.0 / 200.0);
    EXPECT_EQ(cache.StateFlags() & kCacheRecalculated, 0);
    // The margins shrink the graph container first.
    cache.graphContainerRect = TRect(0, 0, 400 * kOne, 200 * kOne);
    cache.extras.marginLeft = 20 * kOne;
    cache.extras.marginBottom = 40 * kOne;
    a->CalcScalings(&cache, a->GetDispRect(nullptr), &plot, &sx, &sy);
    EXPECT_EQ(plot.left, 20 * kOne);
    EXPECT_EQ(plot.bottom, 160 * kOne);
    EXPECT_EQ(sx, 380.0 / 200.0);
    EXPECT_EQ(sy, 160.0 / 200.0);
}

// Fitting the chart into its view: the design square of ±100 centred in the graph container,
// stretched in the flat modes, kept square in the 3D modes; the contents that keeps its plot
// rectangle keeps its graph rectangle.
TEST_F(ChartTypeTest, TheChartIsFittedIntoItsViewAsAPlainRectangle) {
    TKindA* a = Install<TKindA>();
    struct Case {
        uint16_t mode;
        double sx, sy;
        Fixed offsetX, offsetY;
        TRect graph;
    };
    const Case cases[] = {
        {kDisplay2D, 2.0, 1.0, 200 * kOne, 100 * kOne, TRect(0, 0, 400 * kOne, 200 * kOne)},
        {kDisplay3D, 1.0, 1.0, 200 * kOne, 100 * kOne,
         TRect(100 * kOne, 0, 300 * kOne, 200 * kOne)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        contents->SetDisplayFlags(static_cast<uint16_t>(kDisplayGraphShown | c.mode));
        TGViewCache cache;
        cache.graphContainerRect = TRect(0, 0, 400 * kOne, 200 * kOne);
        cache.extras.marginTop = 5 * kOne;
        cache.SetStateFlags(kCacheDrew | kCacheRecalculated, false);
        TGDisplayFit fit;
        a->CalcDisplaySize(&cache, &fit, true);
        EXPECT_EQ(cache.extras.marginTop, 0) << "the margins are cleared";
        EXPECT_EQ(cache.StateFlags() & (kCacheDrew | kCacheRecalculated),
                  kCacheDrew | kCacheRecalculated);
        EXPECT_EQ(fit.scaleX, c.sx);
        EXPECT_EQ(fit.scaleY, c.sy);
        EXPECT_EQ(fit.offsetX, c.offsetX);
        EXPECT_EQ(fit.offsetY, c.offsetY);
        TRect graph;
        cache.GetGraphRect(contents, &graph);
        EXPECT_EQ(graph.left, c.graph.left);
        EXPECT_EQ(graph.top, c.graph.top);
        EXPECT_EQ(graph.right, c.graph.right);
        EXPECT_EQ(graph.bottom, c.graph.bottom);
    }
    contents->SetDisplayFlags(kDisplayGraphShown | kDisplay2D | kDisplayFreePlacement);
    const TRect own = contents->GraphRect();
    TGViewCache cache;
    cache.graphContainerRect = TRect(0, 0, 400 * kOne, 200 * kOne);
    TGDisplayFit fit;
    a->CalcDisplaySize(&cache, &fit, true);
    EXPECT_EQ(contents->GraphRect().right, own.right);
    EXPECT_EQ(fit.scaleX, (double(own.right) - own.left) / (200.0 * kOne));
}

// The kind answers its class tag (with the display mode for undo); changing either is the
// contents' to do, and its answer comes back unchanged.
TEST_F(ChartTypeTest, TheKindAndTheDisplayModeAreTheContents) {
    contents->SetDisplayFlags(kDisplayGraphShown | kDisplay2DDepth);
    TKindA* a = Install<TKindA>();
    TValue out;
    ASSERT_EQ(a->GetProperty(kPropCgTypeKind, &out, nullptr, false), 0);
    EXPECT_EQ(out.Type(), kTypeTag);
    EXPECT_EQ(out.payload, TKindA::sClass.tag);
    TValue mode;
    ASSERT_EQ(a->GetProperty(kPropCgTypeDisplayMode, &mode, nullptr, true), 0);
    EXPECT_EQ(mode.payload, 0x32444465u); // '2DDe'
    TValue undo;
    ASSERT_EQ(a->GetProperty(kPropCgTypeKind, &undo, nullptr, true), 0);
    ASSERT_EQ(undo.Type(), kTypeRecord);
    auto* record = static_cast<TRecord*>(static_cast<TSimpleValue*>(&undo));
    TValue* kind = record->LookupElement(kPropCgTypeKind);
    TValue* saved = record->LookupElement(kPropCgTypeDisplayMode);
    ASSERT_TRUE(kind && saved);
    EXPECT_EQ(kind->payload, TKindA::sClass.tag);
    EXPECT_EQ(saved->payload, mode.payload);
    kind->Release();
    saved->Release();
    const int32_t direct = contents->SetProperty(kPropCgTypeDisplayMode, &mode, nullptr);
    EXPECT_EQ(a->SetProperty(kPropCgTypeDisplayMode, &mode, nullptr), direct);
}

// Through the message its class registers, a chart type (of any kind) takes a displayer or a
// data series dragged onto it.
TEST_F(ChartTypeTest, ADraggedDisplayerOrSeriesIsTaken) {
    TKindB* b = Install<TKindB>();
    const struct {
        std::vector<uint32_t> offered;
        int32_t typeIndex;
    } cases[] = {
        {{0x1234, 0x16AC042}, 1}, {{kCGSeriesClassTag, 0x16AC042}, 0}, {{0x1234}, -1}, {{}, -1}};
    for (const auto& c : cases) {
        TActaDropTestResult result;
        result.verdict = 7;
        EXPECT_EQ(SendDropTest(b, c.offered, &result), 0u);
        EXPECT_EQ(result.typeIndex, c.typeIndex) << c.offered.size();
        EXPECT_EQ(result.verdict, c.typeIndex < 0 ? 7 : 18) << c.offered.size();
    }
}

TEST_F(ChartTypeTest, TheDefaultViewAndTheElementClasses) {
    TKindA* a = Install<TKindA>();
    TValue view;
    ASSERT_EQ(a->GetProperty(kPropCgTypeDefaultView, &view, nullptr, true), 0);
    ASSERT_EQ(view.Type(), kTypeRecord);
    auto* record = static_cast<TRecord*>(static_cast<TSimpleValue*>(&view));
    for (const auto& [element, value] :
         {std::pair{0x16A89DAu, 0}, {0x16A89CAu, 500}, {0x16A8A2Au, 150}, {0x16A8A3Au, 200}}) {
        TValue* e = record->LookupElement(element);
        ASSERT_NE(e, nullptr) << element;
        EXPECT_EQ(static_cast<int16_t>(e->payload), value) << element;
        e->Release();
    }
    TValue classes;
    ASSERT_EQ(a->GetProperty(kPropCgTypeElementClasses, &classes, nullptr, true), 0);
    auto* list = static_cast<TValueList*>(static_cast<TSimpleValue*>(&classes));
    ASSERT_EQ(list->ElementCount(), 4);
    TValue* second = list->NthElement(2);
    EXPECT_EQ(second->payload, kCGSeriesClassTag);
    second->Release();
    // Asked about a series' part, the classes are the series'.
    TGSel sel;
    sel.part = kCGSeriesClassTag;
    TValue* part = sel.NewValue();
    TValue one;
    ASSERT_EQ(a->GetProperty(kPropCgTypeElementClasses, &one, part, true), 0);
    EXPECT_EQ(one.payload, kCGSeriesClassTag);
    part->Release();
}

TEST_F(ChartTypeTest, PlaneNormalsAndTheLongestSeries) {
    TKindA* a = Install<TKindA>();
    struct Case {
        uint8_t plane;
        TGVector normal;
    };
    for (const Case& c :
         {Case{2, {0, 1, 0}}, Case{3, {1, 0, 0}}, Case{4, {-1, 0, 0}}, Case{5, {0, -1, 0}},
          Case{6, {0, 0, -1}}, Case{1, {0, 0, 1}}, Case{9, {0, 0, 1}}}) {
        TGVector n{7, 7, 7};
        a->GetPlaneVector(&n, c.plane);
        EXPECT_TRUE(n.Equal(c.normal)) << int(c.plane);
    }
    TGVector move;
    a->GetXYMove(&move);
    EXPECT_TRUE(move.Equal(TGVector{50.0, 25.0, 0}));
    EXPECT_EQ(a->MaxNumOfSeriesValues(2, 1), 0);
    AddSeries({1, 2});
    AddSeries({1, 2, 3, 4});
    AddSeries({1, 2, 3}, 2);
    EXPECT_EQ(a->MaxNumOfSeriesValues(0, 1), 0);
    EXPECT_EQ(a->MaxNumOfSeriesValues(1, 1), 2);
    EXPECT_EQ(a->MaxNumOfSeriesValues(2, 1), 4);
    EXPECT_EQ(a->MaxNumOfSeriesValues(1, 2), 3);
    EXPECT_EQ(a->MaxNumOfSeriesValues(3, 3), 4);
}

// ---- the stored form ----

class ChartTypeStoreTest : public StoredClusterTest {
protected:
    TKindA* NewType() {
        return NewHead<TKindA>(kTypeCluster, [](CObject* placeholder) {
            auto* t = new TKindA(placeholder);
            t->Init();
            return t;
        });
    }
};

TEST_F(ChartTypeStoreTest, TheTypeComesBackInEitherByteOrder) {
    TKindA* type = NewType();
    type->SetOptions(0x812B);
    type->SetSettingByte(0xC5);
    type->AddCategoryColour(TGColorsAndMore{3, 4, kColourFillCycles});
    type->AddCategoryColour(TGColorsAndMore{5, -1, kColourLineCycles});
    const std::vector<uint8_t> lo = Rewritten(type);
    bool unexpected = false;
    const std::vector<uint8_t> hi = cluster_byte_order::ToHiLo(
        lo, container->DocuClassList(), [](uint32_t, uint8_t*, size_t) {}, &unexpected);
    EXPECT_FALSE(unexpected);
    auto* list = dynamic_cast<TKindA*>(*cluster)->CategoryColours();
    ASSERT_NE(list, nullptr);
    const RItem data = list->DataItem();
    const std::vector<uint8_t> elements = ItemBytes(data);
    std::vector<uint8_t> turned = elements;
    for (size_t at = 0; at + 2 <= turned.size(); at += 2)
        cluster_byte_order::Reverse(&turned[at], 2);
    for (const bool highFirst : {false, true}) {
        SCOPED_TRACE(highFirst);
        ReopenWithData(highFirst ? hi : lo, data, highFirst ? turned : elements, highFirst);
        auto* back = dynamic_cast<TKindA*>(*cluster);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Options(), 0xC52B);
        EXPECT_EQ(back->SettingByte(), 0xC5);
        EXPECT_EQ(back->MajorTickLength(), 5 * kOne);
        EXPECT_EQ(back->MinorTickLength(), 3 * kOne);
        EXPECT_EQ(back->MinorTickRatio(), kOne / 2);
        EXPECT_EQ(back->LabelGap(), 6 * kOne);
        EXPECT_EQ(back->MoveX(), 0x4000);
        EXPECT_EQ(back->MoveY(), 0x2000);
        EXPECT_EQ(back->ExtraWord(), 0x0E07);
        EXPECT_EQ(back->FrameFlags(), kTypeFrameWalls);
        ASSERT_EQ(back->CountCategoryColours(), 2);
        TGColorsAndMore c;
        ASSERT_TRUE(back->GetCategoryColour(2, &c));
        EXPECT_EQ(c.textStyle, 5);
        EXPECT_EQ(c.colour, -1);
        EXPECT_EQ(c.flags, kColourLineCycles);
    }
}

// Stored settings are outside data: a negative length or a depth shift beyond 3.0 read from a
// cluster comes back within what the properties allow.
TEST_F(ChartTypeStoreTest, StoredSettingsOutOfRangeComeBackWithinTheirRange) {
    auto* chart = new CGContents();
    chart->SetDisplayFlags(kDisplayGraphShown | kDisplay2DDepth);
    TKindA* type = NewHead<TKindA>(kTypeCluster, [chart](CObject* placeholder) {
        auto* t = new TKindA(placeholder);
        t->SetNextActor(chart);
        return t;
    });
    const TValue tick = FixedValue(0x7ABC1234);
    const TValue shift = FixedValue(0x2ABCD);
    type->SetProperty(kPropCgTypeMajorTick, &tick, nullptr);
    type->SetProperty(kPropCgTypeMoveX, &shift, nullptr);
    ASSERT_EQ(type->MajorTickLength(), 0x7ABC1234);
    ASSERT_EQ(type->MoveX(), 0x2ABCD);
    std::vector<uint8_t> stored = Rewritten(type);
    type->SetNextActor(nullptr);
    chart->Release();
    // The two values, low byte first, replaced by a negative length and a shift of 32767.
    auto replace = [&stored](std::vector<uint8_t> from, std::vector<uint8_t> to) {
        const auto at = std::search(stored.begin(), stored.end(), from.begin(), from.end());
        ASSERT_NE(at, stored.end());
        std::copy(to.begin(), to.end(), at);
    };
    replace({0x34, 0x12, 0xBC, 0x7A}, {0x00, 0x00, 0x00, 0x80});
    replace({0xCD, 0xAB, 0x02, 0x00}, {0xFF, 0xFF, 0xFF, 0x7F});
    Reopen(stored, false);
    auto* back = dynamic_cast<TKindA*>(*cluster);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->MajorTickLength(), 0);
    EXPECT_EQ(back->MoveX(), 3 * kOne);
    EXPECT_EQ(back->GetXMove(), 600.0);
}

// The category colours' structure turns field by field between the byte orders.
TEST_F(ChartTypeStoreTest, CategoryColoursTurnFieldByField) {
    std::vector<uint8_t> written;
    const std::vector<uint8_t> read =
        RecordsReadHighByteFirst(kTGColorsAndMoreTag, sizeof(TGColorsAndMore), {2, 2, 2}, &written);
    EXPECT_EQ(read, written);
}

// A stored chart type is outside data: a category colour list of another element type
// refuses the cluster through the reading status.
TEST_F(ChartTypeStoreTest, AColourListOfAForeignTypeRefusesTheCluster) {
    TKindA* type = NewType();
    auto* foreign = new CFixedList(type, 4, 0, 0, 0, kTypeInt32);
    const int32_t v = 0x7FFF7FFF;
    foreign->InsertBefore(1, &v, true);
    type->ExchangeCategoryColours(foreign, nullptr);
    Reopen(Rewritten(type), false);
    EXPECT_ERROR_STATUS(*cluster, kStatusBadCluster);
}

} // namespace

namespace {

// A displayer that keeps what it was made with and every text drawing asked of it.
constexpr uint32_t kShowDisplayerTag = 0x7FF6042;
struct TExtrasCall {
    CGSeries* series;
    uint16_t how;
};
class TShowDisplayer : public TPlainDisplayer {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(TShowDisplayer), nullptr);
        const int32_t maker = RegisterMaker(kShowDisplayerTag, &Make);
        gConstructorList->AddParameter(maker, 0x3C037, kTypeObjectPtr, 0, 4, 0);
        gConstructorList->AddParameter(maker, 0x16A8817, kTypeCGContentsRef, 0, 4, 0);
    }
    TClass* Class() const override { return &sClass; }
    TShowDisplayer(const CObject* owner, CGContents* chart, uint32_t flags)
        : TPlainDisplayer(owner, flags), owner(owner), chart(chart) {}
    void DrawAllExtrasForSeries(CGFocus*, uint16_t how) override {
        if (calls) calls->push_back({Series(), how});
    }
    const CObject* owner;
    CGContents* chart;
    std::vector<TExtrasCall>* calls = nullptr;

private:
    static CObject* Make(uintptr_t owner, uintptr_t chart) {
        return new TShowDisplayer(reinterpret_cast<CObject*>(owner),
                                  reinterpret_cast<CGContents*>(chart), 0);
    }
};
TClass TShowDisplayer::sClass(kShowDisplayerTag, kCGDisplayerClassTag, 0,
                              &TShowDisplayer::RegisterClass);

// A kind that draws its overlay group.
class TOverlayKind : public TKindB {
public:
    using TKindB::TKindB;
    bool PrepareForOverlayUnderlay(bool, CGFocus*) override { return true; }
};

class ChartTypeDrawTest : public ChartTypeTest {
protected:
    // A series of the group drawn by a displayer of the flags that logs into calls.
    CGSeries* Shown(int group, uint32_t flags) {
        CGSeries* series = AddSeries({1, 2}, group);
        TempRef<TShowDisplayer> d(new TShowDisplayer(nullptr, contents, flags));
        d->calls = &calls;
        series->SetDisplay(d.Get(), true);
        return series;
    }
    std::vector<TExtrasCall> calls;
};

} // namespace

// The kind's default displayer comes from the chart module's table and is made through the
// constructor registry for the contents; without a module, or a displayer named, there is none.
TEST_F(ChartTypeDrawTest, TheDefaultDisplayerOfTheKindIsMadeForTheContents) {
    TKindA* a = Install<TKindA>();
    EXPECT_EQ(a->GetValidDisplayer(), nullptr) << "no chart module";
    TempRef<CGModule> module(new CGModule);
    ASSERT_EQ(CGModule::sCGModule, module.Get());
    EXPECT_EQ(a->GetValidDisplayer(), nullptr) << "the kind is not in the table";
    TGGraphTypeRecord plain;
    plain.tag = TKindB::sClass.tag;
    module->AddGraphType(std::move(plain));
    TGGraphTypeRecord shown;
    shown.tag = TKindA::sClass.tag;
    shown.displayer = kShowDisplayerTag;
    module->AddGraphType(std::move(shown));
    TempRef<CGDisplayer> made(a->GetValidDisplayer());
    ASSERT_NE(made.Get(), nullptr);
    EXPECT_EQ(made->Class()->tag, kShowDisplayerTag);
    EXPECT_EQ(static_cast<TShowDisplayer*>(made.Get())->chart, contents);
    EXPECT_EQ(static_cast<TShowDisplayer*>(made.Get())->owner, static_cast<CObject*>(contents));
    auto* b = new TKindB(contents);
    b->Init();
    contents->SetType(b);
    b->Release();
    EXPECT_EQ(b->GetValidDisplayer(), nullptr) << "a kind whose entry names no displayer";
}

// The axes may shift left when every series looked at is drawn by a displayer that can; with
// the overlay group in use every series is looked at.
TEST_F(ChartTypeDrawTest, ShiftingLeftNeedsEverySeriesDisplayerToAllowIt) {
    contents->SetDisplayFlags(kDisplayGraphShown | kDisplay2D);
    Shown(1, kDispCanShiftLeft);
    Shown(1, kDispCanShiftLeft);
    Shown(2, 0);
    // Kind A has no overlay group; kind B has one, in use since it holds a series.
    struct Case {
        bool overlayKind;
        int16_t count;
        uint16_t set;
        bool answer;
    };
    const Case cases[] = {
        {false, 0, 1, true}, {false, 2, 1, true}, {false, 3, 3, false}, {false, 2, 3, true},
        {true, 2, 1, false}, {true, 1, 1, false}, {true, 2, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.count << " of set " << c.set << " overlay " << c.overlayKind);
        CGType* type = c.overlayKind ? static_cast<CGType*>(Install<TKindB>())
                                     : static_cast<CGType*>(Install<TKindA>());
        EXPECT_EQ(type->OverlayInUse(), c.overlayKind);
        EXPECT_EQ(type->CheckCanShiftLeft(c.count, c.set), c.answer);
    }
}

// The series' texts: the main group flat (and the overlay group when the kind draws it), or
// only the main group as 3D texts in full 3D.
TEST_F(ChartTypeDrawTest, TheTextsOfEverySeriesAreDrawnByTheirDisplayers) {
    contents->SetDisplayFlags(kDisplayGraphShown | kDisplay2D);
    TKindB* b = Install<TKindB>();
    CGSeries* m1 = Shown(1, 0);
    CGSeries* m2 = Shown(1, 0);
    CGSeries* o1 = Shown(2, 0);
    CGFocus focus(nullptr, contents, nullptr, kCGFocusModeChart, kCGFocusFlagsDraw, nullptr);
    b->DisplayText(&focus);
    ASSERT_EQ(calls.size(), 2u) << "the base draws no overlay group";
    EXPECT_EQ(calls[0].series, m1);
    EXPECT_EQ(calls[1].series, m2);
    EXPECT_EQ(calls[1].how, kDisplayerExtrasFlat);

    auto* overlay = new TOverlayKind(contents);
    overlay->Init();
    contents->SetType(overlay);
    overlay->Release();
    calls.clear();
    overlay->DisplayText(&focus);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].series, o1);
    EXPECT_EQ(calls[2].how, kDisplayerExtrasFlat);

    contents->SetDisplayFlags(kDisplayGraphShown | kDisplay3D);
    calls.clear();
    overlay->DisplayText(&focus);
    ASSERT_EQ(calls.size(), 2u) << "full 3D: the main group only";
    EXPECT_EQ(calls[0].how, kDisplayerExtrasFull3D);
    EXPECT_EQ(calls[1].how, kDisplayerExtrasFull3D);
}

TEST_F(ChartTypeDrawTest, ANewSeriesIsSelected) {
    TKindA* a = Install<TKindA>();
    CGSeries* series = AddSeries({1});
    CGSelection* selection = contents->GetSelection(1, nullptr);
    ASSERT_NE(selection, nullptr);
    a->NewSeriesCreated(selection, series, true);
    a->NewSeriesCreated(selection, series, true);
    ASSERT_EQ(selection->Tokens().size(), 1u);
    EXPECT_EQ(selection->Tokens()[0].Object(), series);
    EXPECT_EQ(selection->Tokens()[0].PartCode(), nullptr) << "the series as a whole";
}

// Asked about a series, the chart answers for a series; the axes may shift by half a category
// only with series and without tick marks on the positions the shift moves.
TEST_F(ChartTypeDrawTest, SeriesPartsAndTheAxisShiftAnswerAsTheChartIs) {
    contents->SetDisplayFlags(kDisplayGraphShown | kDisplay2D);
    TKindA* a = Install<TKindA>();
    TGSel sel;
    sel.part = kCGSeriesClassTag;
    TValue* part = sel.NewValue();
    TValue types;
    ASSERT_EQ(a->GetProperty(kPropCgTypeTransferTypes, &types, part, false), 0);
    EXPECT_EQ(types.Type(), kTypeTag);
    EXPECT_EQ(types.payload, kCGSeriesClassTag);
    TValue classes;
    ASSERT_EQ(a->GetProperty(kPropCgTypeClassTags, &classes, part, false), 0);
    if (classes.Type() == kTypeValueList) {
        auto* list = static_cast<TValueList*>(static_cast<TSimpleValue*>(&classes));
        ASSERT_GE(list->ElementCount(), 1);
        TValue* first = list->NthElement(1);
        EXPECT_EQ(first->payload, kCGSeriesClassTag);
        first->Release();
    } else {
        EXPECT_EQ(classes.Type(), kTypeTag);
        EXPECT_EQ(classes.payload, kCGSeriesClassTag);
    }
    part->Release();

    EXPECT_EQ(a->GetProperty(kPropCgTypeAxesShiftable, nullptr, nullptr, false),
              kStatusPropertyRefused)
        << "no series";
    AddSeries({1, 2});
    auto* shown = new CGScaler(contents, contents, kListTagSeriesY, 0x16B582A);
    shown->PrepareScalerForPositions(2, 0);
    a->PutScaler(shown);
    auto* unused = new CGScaler(contents, contents, kListTagSeriesY, 0x16B581A);
    unused->PrepareScalerForPositions(2, 0);
    unused->Position(0).flags |= 0x0100;
    unused->Position(1).flags |= 0x0100;
    a->PutScaler(unused);
    unused->Release(); // only the dictionary holds it: not in use
    struct Case {
        uint16_t mode;
        int position;
        uint32_t ticks;
        int32_t answer;
    };
    const Case cases[] = {
        {kDisplay2D, 0, 0, 0},
        {kDisplay2D, 0, 0x0100, kStatusPropertyRefused},
        {kDisplay2D, 0, 0x4000, kStatusPropertyRefused},
        {kDisplay2D, 1, 0x0100, 0},
        {kDisplay3D, 0, 0x0100, 0},
        {kDisplay3D, 1, 0x1000, kStatusPropertyRefused},
        {kDisplay2DDepth, 1, 0x0800, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " position " << c.position);
        contents->SetDisplayFlags(static_cast<uint16_t>(kDisplayGraphShown | c.mode));
        shown->Position(0).flags = 0;
        shown->Position(1).flags = 0;
        shown->Position(c.position).flags = c.ticks;
        EXPECT_EQ(a->GetProperty(kPropCgTypeAxesShiftable, nullptr, nullptr, false), c.answer);
    }
    shown->Release();
}

// Fitted through a focus, the chart fits into the focus's view cache as the plain fit does.
TEST_F(ChartTypeDrawTest, AFocusFitsTheChartIntoItsViewCache) {
    contents->SetDisplayFlags(kDisplayGraphShown | kDisplay2D);
    TKindA* a = Install<TKindA>();
    TGViewCache plainCache;
    plainCache.graphContainerRect = TRect(0, 0, 400 * kOne, 200 * kOne);
    TGDisplayFit plain;
    a->CalcDisplaySize(&plainCache, &plain, true);
    CGFocus focus(nullptr, contents, nullptr, kCGFocusModeChart, kCGFocusFlagsDraw, nullptr);
    focus.ViewCache()->graphContainerRect = plainCache.graphContainerRect;
    TGDisplayFit fit;
    a->CalcDisplaySize(&focus, true, &fit);
    EXPECT_EQ(fit.scaleX, plain.scaleX);
    EXPECT_EQ(fit.offsetX, plain.offsetX);
    EXPECT_EQ(fit.offsetY, plain.offsetY);
    EXPECT_EQ(focus.ViewCache()->drawRect.right, plainCache.drawRect.right);
    EXPECT_TRUE(focus.ViewCache()->StateFlags() & kCacheRecalculated);
    a->CalcDisplaySize(static_cast<CGFocus*>(nullptr), true);
}
