// An axis: its set-up, the choice of its scaling, its number acceptance, its state per view,
// copying and destruction; its stored form in either byte order, and stored forms that name a
// scaling of another class, too many positions or no axis.
#include "chart_fixture.h"
#include "chart_document_fixture.h"
#include "fake_formula_service.h"

#include "components/styles/draw_style_list.h"
#include "components/styles/draw_styles.h"
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/class_list.h"
#include "core/kernel/constructor_list.h"
#include "core/kernel/value_list.h"
#include "calc/calculator/calc_interface.h"
#include "core/kernel/temp_ref.h"
#include "storage/documents/mivo_document.h"
#include "components/styles/style_index_list.h"
#include "text/styles/char_style.h"
#include "text/styles/text_styles.h"
#include "core/number_text/arithmetic.h"
#include "core/strings/str.h"
#include "extensions/Chartwork/model/formula_links.h"
#include "extensions/Chartwork/model/module_document.h"
#include "extensions/Chartwork/model/reference_list.h"
#include "runtime/application/threads/semaphore.h"
#include "word/small_text.h"
#include "core/persistence/cluster.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/exception_expect.h"
#include "extensions/Chartwork/model/view_cache.h"
#include "extensions/Chartwork/types/scaling.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Registered by TTestScaling::RegisterClass and then handed to ScalerInit or SetScaling, so the
// axis has to find the class by tag, as it does for the built-in scalings.
constexpr uint32_t kTestScalingTag = 0x7E57042;
constexpr uint32_t kMainY = 0x16B582A;
constexpr uint32_t kAxisCluster = 0x63676178; // 'cgax'
// The literal has its top bit set and does not fit a positive int32_t; as a status it is a
// negative number with the same bits.
constexpr int32_t kRefused = static_cast<int32_t>(0x80050818);

// A scaling of a class of its own, counting the live ones.
class TTestScaling : public CGScalingLinear {
public:
    // Class() returns this object's address, so the tag read through a scaling's Class() is
    // kTestScalingTag although the base is the linear scaling.
    static TClass sClass;
    static void RegisterClass();
    TClass* Class() const override { return &sClass; }
    TTestScaling(const CObject* owner, CGContents* contents, CGScaler* axis)
        : CGScalingLinear(owner, contents, axis) {
        // Counted here and in the destructor only, so a scaling that an axis drops without
        // destroying leaves the count too high.
        ++sLive;
        // Made while the chart's semaphore is requested (held by the thread running, when a
        // loom runs threads; the test has none).
        sMadeUnderSemaphore = contents && contents->Semaphore();
    }
    // Holds the answer of the latest construction only and is not reset between tests; read it
    // straight after the SetScaling that made the scaling. A null contents, as a stored axis has,
    // gives false.
    static inline bool sMadeUnderSemaphore = false;
    ~TTestScaling() override { --sLive; }
    // Shared by the whole test program, so a test that leaves a test scaling alive spoils the
    // exact counts expected by the tests after it.
    static inline int sLive = 0;

protected:
    // Gives a new scaling of this same class, owned by the axis passed in and tied to that axis's
    // contents. None of this scaling's own settings are carried over here.
    CGScaling* MakeFor(CGScaler* axis) const override {
        return new TTestScaling(axis, axis->Contents(), axis);
    }
};

// The maker receives its arguments as plain integers, in the order owner, contents, axis.
// reinterpret_cast adjusts nothing, so each integer has to hold a pointer of exactly the type it
// is cast to.
CObject* MakeTestScaling(uintptr_t owner, uintptr_t contents, uintptr_t axis) {
    return new TTestScaling(reinterpret_cast<CObject*>(owner),
                            reinterpret_cast<CGContents*>(contents),
                            reinterpret_cast<CGScaler*>(axis));
}

// Names the linear scaling as the parent class and RegisterClass as the function that does the
// registering.
TClass TTestScaling::sClass(kTestScalingTag, kCGScalingLinearClassTag, 0,
                            &TTestScaling::RegisterClass);

// Run through sClass, and once more by hand in the unknown-class test, which deletes the class
// record and has to put it back.
void TTestScaling::RegisterClass() {
    gClassList->RegisterClass(&sClass, 0, sizeof(TTestScaling), nullptr);
    // The index returned here is what the three AddParameter calls attach to, so the maker has to
    // be registered before its parameters.
    const int32_t maker = RegisterMaker(kTestScalingTag, &MakeTestScaling);
    // The parameters are added in the order of MakeTestScaling's arguments; swapping two of them
    // would hand a pointer to the wrong cast.
    gConstructorList->AddParameter(maker, kParamScalingOwner, kTypeObjectPtr, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamScalingContents, kTypeCGContentsRef, 0, 4, 0);
    gConstructorList->AddParameter(maker, kParamScalingAxis, kTypeCGScalerRef, 0, 4, 0);
}

class ScalerTest : public ChartTest {
protected:
    // Makes an axis on the fixture's contents with a scaling of the given class. Tests do not
    // release what it returns; an axis that a test releases itself is made with new and kept out
    // of axes.
    CGScaler* NewAxis(uint32_t scalingClass = kCGScalingLinearClassTag, bool second = false) {
        auto* axis = new CGScaler(contents, contents, kListTagSeriesY, kMainY);
        // Recorded before ScalerInit, so that the axis is already in the list if the init throws.
        axes.push_back(axis);
        axis->ScalerInit(scalingClass, second);
        return axis;
    }
};

TEST_F(ScalerTest, ANewAxisTakesItsSettingsAndAScalingThatNamesItBack) {
    struct Case {
        bool second;
        uint32_t flags;
    };
    // Both kinds of axis run through the same checks; they differ in the initial flags, in
    // IsSecondAxis and in the zero-base crossing, which only the first kind starts with.
    for (const Case c : {Case{false, kScalerInitFlags}, Case{true, kScalerInitSecondFlags}}) {
        SCOPED_TRACE(c.second);
        CGScaler* axis = NewAxis(kCGScalingLinearClassTag, c.second);
        // The new scaling adds the automatic step, minor ticks and number format.
        EXPECT_EQ(axis->Flags(), c.flags | kScalerNewScalingFlags);
        EXPECT_EQ(axis->IsSecondAxis(), c.second);
        EXPECT_EQ((axis->Flags() & kScalerZeroBaseCrossing) != 0, !c.second);
        EXPECT_EQ(axis->State().majorLimit, 25);
        EXPECT_EQ(axis->State().minorLimit, 250);
        EXPECT_EQ(axis->State().minorPerMajor, 1);
        EXPECT_DOUBLE_EQ(axis->State().upper, 1.0);
        EXPECT_EQ(axis->ClusterGap(), 0x8000);
        EXPECT_EQ(axis->LabelInterval(), 1);
        ASSERT_NE(axis->Scaling(), nullptr);
        // The link runs both ways: the axis holds the scaling, and the scaling finds its flags and
        // bounds through the axis, so a wrong back pointer would make it work on another axis.
        EXPECT_EQ(axis->Scaling()->Scaler(), axis);
    }
}

TEST_F(ScalerTest, SettingTheAcceptanceKeepsItsLowByte) {
    CGScaler* axis = NewAxis();
    axis->SetAcceptance(0x0001);
    // 0x0001 followed by 0x1200 gives 0x1201: the high byte comes from this call and the low byte
    // 0x01 is left from the one before.
    axis->SetNumAccept(0x1200);
    EXPECT_EQ(axis->Acceptance(), 0x1201);
}

TEST_F(ScalerTest, AScalingOfTheSameClassStaysAndAnotherReplacesIt) {
    // The contents start without a semaphore, so the one found after NewAxis must come from
    // setting the axis up.
    ASSERT_EQ(contents->Semaphore(), nullptr);
    CGScaler* axis = NewAxis();
    ASSERT_NE(contents->Semaphore(), nullptr) << "the change of scaling made the chart's";
    CGScaling* first = axis->Scaling();
    // Cleared so that the next call can be seen to add nothing: had it made a new scaling,
    // kScalerNewScalingFlags would be set again.
    axis->SetFlags(0);
    axis->SetScaling(kCGScalingLinearClassTag);
    EXPECT_EQ(axis->Scaling(), first);
    EXPECT_EQ(axis->Flags(), 0u) << "nothing changes";
    // This takes the other path: the linear scaling is replaced, so first is not used after this
    // point, and the flags go from 0 to exactly the new-scaling ones.
    axis->SetScaling(kTestScalingTag);
    ASSERT_NE(axis->Scaling(), nullptr);
    EXPECT_EQ(axis->Scaling()->Class()->tag, kTestScalingTag);
    EXPECT_EQ(axis->Scaling()->Scaler(), axis);
    EXPECT_EQ(axis->Flags(), kScalerNewScalingFlags);
    EXPECT_EQ(TTestScaling::sLive, 1);
    EXPECT_TRUE(TTestScaling::sMadeUnderSemaphore);
    // A hold left behind would block the next thread that asks for the chart, so the count has to
    // be back at zero when SetScaling returns.
    EXPECT_EQ(contents->Semaphore()->HoldCount(), 0) << "given back once the scaling is in";
}

// The logarithmic, time and date scalings are taken; the abstract base and an unknown class
// are refused and the axis keeps its own.
TEST_F(ScalerTest, TheScalingKindsAreTakenAndOthersRefused) {
    CGScaler* axis = NewAxis();
    // No tag equals the class in place at its turn, starting from linear, so each call replaces
    // the scaling and none stops at the same-class case.
    for (uint32_t tag : {kCGScalingLogClassTag, kCGScalingTimeClassTag, kCGScalingDateClassTag}) {
        SCOPED_TRACE(tag);
        axis->SetScaling(tag);
        ASSERT_NE(axis->Scaling(), nullptr);
        EXPECT_EQ(axis->Scaling()->Class()->tag, tag);
        EXPECT_EQ(axis->Scaling()->Scaler(), axis);
    }
    // This is the date scaling, the last one taken by the loop.
    CGScaling* first = axis->Scaling();
    // The u suffix gives both elements one type, which a braced list in a range loop needs.
    for (uint32_t tag : {kCGScalingClassTag, 0x12345u}) {
        SCOPED_TRACE(tag);
        EXPECT_ERROR_STATUS(axis->SetScaling(tag), kRefused);
        // The same pointer, not just the same class: a refusal has to come before the old scaling
        // is given up, or the axis would be left without one.
        EXPECT_EQ(axis->Scaling(), first);
    }
}

TEST_F(ScalerTest, DestroyingAnAxisFreesItsScalingAndItsViewStates) {
    {
        // Not put in axes, because this test gives up the axis itself and checks what goes with
        // it.
        auto* axis = new CGScaler(contents, contents, kListTagSeriesY, kMainY);
        axis->ScalerInit(kTestScalingTag, false);
        axis->ValidateForCache(1);
        axis->ValidateForCache(2);
        axis->SetStack(1, true);
        // Two views have been validated and still there is one scaling: the state is kept per
        // view, the scaling per axis.
        EXPECT_EQ(TTestScaling::sLive, 1);
        axis->Release();
    }
    EXPECT_EQ(TTestScaling::sLive, 0);
}

TEST_F(ScalerTest, FixedPartsAreSharedByTheViewsAndAutomaticOnesAreNot) {
    CGScaler* axis = NewAxis();
    // Only the minimum is automatic, so lower belongs to each view while upper, being fixed, is
    // common to them.
    axis->SetFlags(kScalerMinAuto);
    // ValidateForCache makes the view's state the current one, and State() then reads and writes
    // that one until another view is validated.
    axis->ValidateForCache(1);
    axis->State().upper = 50;
    axis->State().lower = 10;
    // View 2 becomes current and already sees the fixed upper value 50 that was written while view
    // 1 was.
    axis->ValidateForCache(2);
    EXPECT_DOUBLE_EQ(axis->GetUpper(2), 50);
    axis->State().lower = 20;
    axis->State().upper = 60;
    // Writing 20 under view 2 left view 1's automatic minimum at 10, while the 60 written in the
    // same place reaches both views.
    EXPECT_DOUBLE_EQ(axis->GetLower(1), 10);
    EXPECT_DOUBLE_EQ(axis->GetUpper(1), 60) << "the fixed upper value of every view";
    EXPECT_DOUBLE_EQ(axis->GetLower(2), 20);
    // The arguments 1 and 1 give 2, so the result is not simply the number passed in.
    EXPECT_EQ(axis->SetMaxNumOfTicks(1, 1), 2);
}

// A view's cache gives the key the state is kept under and the length of the axis: its box
// along the axis key; a range that stays collapsed clears the cache's drawn flag.
TEST_F(ScalerTest, TheViewCacheGivesTheKeyAndTheLength) {
    auto* type = new CGType(contents, kCGTypeClassTag);
    contents->SetType(type);
    // The test gives up its own use of the type once the contents have been given it.
    type->Release();
    CGScaler* axis = NewAxis();
    TGViewCache cache(7);
    EXPECT_DOUBLE_EQ(axis->GetScalerLen(&cache, 7), 200);
    // Without a cache there is no box to measure, and the length is 0 instead of a failure.
    EXPECT_DOUBLE_EQ(axis->GetScalerLen(nullptr, 7), 0);
    axis->SetFlags(kScalerMinAuto | kScalerMaxAuto | kScalerStepAuto);
    axis->SetIdealLowerUpper(0, 50, &cache, 0);
    // The last argument was 0, yet the state is kept under 7: a cache that is passed in decides
    // the key.
    EXPECT_EQ(axis->CurrentViewKey(), 7u);
    axis->CalcTicks(&cache, 0);
    EXPECT_DOUBLE_EQ(axis->GetUpper(7), 50);
    // The scale is length over range, here 200 / 50 = 4 units along the axis for each unit of
    // value.
    EXPECT_DOUBLE_EQ(axis->GetScale(7), 200.0 / 50);
    EXPECT_TRUE(cache.StateFlags() & kCacheDrew);
    // Both ends fixed at one value: nothing widens the range.
    axis->SetFlags(kScalerStepAuto);
    // View 7 is still current, so both ends of its state become 4; this is the 4 that the last
    // check of the test finds again.
    axis->State().lower = axis->State().upper = 4;
    // Called on the scaling itself with the ends just set; the range is 0 wide and, with both ends
    // fixed, stays so.
    axis->Scaling()->CalcTicks(&cache, 0);
    EXPECT_FALSE(cache.StateFlags() & kCacheDrew);
    // Another view starts from the state the axis had, the first keeps its own.
    axis->SetFlags(kScalerMinAuto | kScalerMaxAuto | kScalerStepAuto);
    TGViewCache other(8);
    axis->SetIdealLowerUpper(0, 5, &other, 0);
    axis->CalcTicks(&other, 0);
    EXPECT_DOUBLE_EQ(axis->GetUpper(8), 5);
    EXPECT_DOUBLE_EQ(axis->GetUpper(7), 4);
}

TEST_F(ScalerTest, PositionsAreAtMostFiveAndNewOnesStartAsAnAxisDoes) {
    CGScaler* axis = NewAxis();
    // Nine are asked for and the count stops at kScalerMaxPositions, so index 4 is the last one
    // and shows the values a new position starts with.
    axis->PrepareScalerForPositions(9, 0x4);
    EXPECT_EQ(axis->PositionCount(), kScalerMaxPositions);
    EXPECT_EQ(axis->CollisionBit(), 0x4u);
    EXPECT_EQ(axis->Position(4).flags, 0x80000u);
    EXPECT_EQ(axis->Position(4).labelFormat, 0x801);
    axis->PreparePositions(1, 2, 3, 4, 7); // beyond the positions: nothing
    // The last argument is the index of the position and the fourth becomes direction[1]. The 7 in
    // the call before names no position and is ignored.
    axis->PreparePositions(1, 2, 3, 4, 0);
    EXPECT_EQ(axis->Position(0).direction[1], 4);
}

// Copies go as a plain copy or as a piece of a chart; any other purpose is refused by the axis
// and by its scaling, in the making and in the transfer pass.
TEST_F(ScalerTest, ACloneForAnotherPurposeIsRefused) {
    CGScaler* axis = NewAxis();
    for (const int16_t phase : {kClonePassMake, kClonePassTransfer}) {
        SCOPED_TRACE(phase);
        TClonePB pb;
        pb.phase = phase;
        pb.destination = contents;
        // A purpose that is neither 0 nor kClonePurposePiece, the two that the next test copies
        // with.
        pb.value1 = 0x1234;
        EXPECT_ERROR_STATUS(axis->Clone(&pb), kRefused);
        EXPECT_EQ(pb.result, nullptr);
        // The scaling is asked directly, with an axis as its destination, so that its own check is
        // reached and not only the one of the axis.
        TClonePB spb = pb;
        spb.destination = axis;
        EXPECT_ERROR_STATUS(axis->Scaling()->Clone(&spb), kRefused);
        EXPECT_EQ(spb.result, nullptr);
    }
}

TEST_F(ScalerTest, ACopyHasTheSettingsAndAScalingOfItsOwn) {
    CGScaler* axis = NewAxis(kTestScalingTag);
    // Every setting changed from here on differs from what a new axis has, so a copy that was
    // merely set up afresh would not pass.
    axis->SetFlags(kScalerMinAuto | kScalerReversed);
    axis->State().upper = 7;
    axis->PrepareScalerForPositions(2, 0x8);
    axis->SetFormula(0x7D01A, 12);
    axis->Scaling()->SetScalingFlags(0x0100);
    for (const uint32_t purpose : {0u, kClonePurposePiece}) {
        SCOPED_TRACE(purpose);
        TClonePB pb;
        pb.destination = contents;
        pb.value1 = purpose;
        // The cast gives null for a null result as well as for an object of another class, so one
        // check covers both.
        auto* copy = dynamic_cast<CGScaler*>(axis->Clone(&pb));
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy, axis);
        EXPECT_EQ(copy->Flags(), axis->Flags());
        EXPECT_EQ(copy->AxisKey(), kMainY);
        EXPECT_DOUBLE_EQ(copy->State().upper, 7);
        EXPECT_EQ(copy->PositionCount(), 2);
        EXPECT_EQ(copy->GetFormula(0x7D01A), 12);
        ASSERT_NE(copy->Scaling(), nullptr);
        EXPECT_NE(copy->Scaling(), axis->Scaling());
        EXPECT_EQ(copy->Scaling()->Class()->tag, kTestScalingTag);
        // A copied scaling that still named the original axis would compute with the wrong bounds
        // and flags, and would be left pointing at nothing once the original went.
        EXPECT_EQ(copy->Scaling()->Scaler(), copy);
        EXPECT_EQ(copy->Scaling()->ScalingFlags(), 0x0100);
        copy->Release();
    }
    // Only the original's scaling is left. Had the two copies not freed theirs, the count would be
    // 3.
    EXPECT_EQ(TTestScaling::sLive, 1);
}

// The axis holds one use of each draw style it names: a setter takes the new one before it
// gives back the old, a copy takes its own, and an axis leaving the document gives them back.
TEST_F(ScalerTest, DrawStyleUsesStayBalanced) {
    CDrawStyleList::RegisterClass();
    auto* document = new CMivoDocument;
    auto* styles = new CDrawStyleList(nullptr, document);
    contents->SetDrawStyles(styles);
    int16_t fills[2];
    for (int k = 0; k < 2; ++k) {
        TTaggedMallocAccess a(0);
        // The two colours differ in one component, 0x3000 and 0x6000, so the fills are distinct
        // styles and their uses can be told apart.
        const TDirectColor colour{kColorRGB, static_cast<uint16_t>(0x3000 * (k + 1)), 0, 0};
        a.SetTypedData(kFillPropColor, kTypeDirectColor, &colour, kColorRecordBytes);
        fills[k] = static_cast<int16_t>(
            styles->AddStyleElement(kCFillStyleClassTag, -2, nullptr, a.Buffer(), a.BufferSize()));
    }
    // Adding a style may leave uses of its own, so all later counts are measured from here.
    const int32_t before[2] = {styles->UseCountAt(fills[0]), styles->UseCountAt(fills[1])};
    auto* axis = new CGScaler(contents, contents, kListTagSeriesY, kMainY);
    axis->SetAxisColor(fills[0]);
    axis->SetMajorGridColor(fills[0]);
    axis->SetTextBackColor(fills[1]);
    EXPECT_EQ(styles->UseCountAt(fills[0]), before[0] + 2);
    EXPECT_EQ(styles->UseCountAt(fills[1]), before[1] + 1);
    // Moves the grid from the first fill to the second: the first drops from two uses to one, the
    // second rises from one to two.
    axis->SetMajorGridColor(fills[1]);
    EXPECT_EQ(styles->UseCountAt(fills[0]), before[0] + 1);
    EXPECT_EQ(styles->UseCountAt(fills[1]), before[1] + 2);
    TClonePB pb;
    pb.destination = contents;
    // The copy names the first fill once, for the axis, and the second twice, for the grid and the
    // label back. That takes the extra uses from 1 to 2 and from 2 to 4.
    auto* copy = dynamic_cast<CGScaler*>(axis->Clone(&pb));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->AxisStyle(), fills[0]);
    EXPECT_EQ(copy->LabelBackStyle(), fills[1]);
    EXPECT_EQ(styles->UseCountAt(fills[0]), before[0] + 2);
    EXPECT_EQ(styles->UseCountAt(fills[1]), before[1] + 4);
    for (CGScaler* a : {copy, axis}) {
        // The flatten pass runs while the axis is still alive and comes before the release. After
        // both axes the extra 2 and 4 uses are gone.
        a->FlattenExtra(kFlattenTakenOut, nullptr);
        a->Release();
    }
    EXPECT_EQ(styles->UseCountAt(fills[0]), before[0]);
    EXPECT_EQ(styles->UseCountAt(fills[1]), before[1]);
    // The contents let go of the list before the test gives up its own use, so they do not name a
    // list that is gone. The document the list was made with goes last.
    contents->SetDrawStyles(nullptr);
    styles->Release();
    document->Release();
}

// ---- stored ----

using Bytes = std::vector<uint8_t>;

// Writes the value, low byte first, into every stored element of the field; false when the
// stored form has no such field.
bool PatchField(Bytes& b, CDocuClassList* dict, uint32_t fieldTag, uint32_t value) {
    bool found = false;
    // The walk starts behind the first eight bytes of the stored form.
    size_t at = 8;
    while (at < b.size()) {
        const int32_t entry = static_cast<int32_t>(cluster_byte_order::Packed(b, &at));
        const size_t end = cluster_byte_order::Packed(b, &at) + at;
        // Read only to move at past it; the number itself is not needed here.
        cluster_byte_order::Packed(b, &at);
        // The callback is given a field's description and the offset of one stored element in b. A
        // field stored several times, as in a list of objects, is therefore patched in each place.
        cluster_byte_order::WalkRaw(&at, dict, entry, [&](const TStoredField& f, size_t e) {
            if (f.tag != fieldTag) return;
            // The field's own size sets how many bytes are written: 6 in a two-byte field becomes
            // 06 00, and 0xFFFF becomes FF FF, which reads as -1 when signed. This suits only a
            // form stored low byte first.
            for (int16_t k = 0; k < f.size; ++k)
                b[e + static_cast<size_t>(k)] = static_cast<uint8_t>(value >> (8 * k));
            found = true;
        });
        at = end;
    }
    return found;
}

class ScalerStoreTest : public StoredClusterTest {
protected:
    // Makes an axis as the head object of a new cluster, with the placeholder as its owner. It has
    // no chart, so its contents are null, and it is set up with Init instead of ScalerInit.
    CGScaler* NewStoredAxis() {
        return NewHead<CGScaler>(kAxisCluster, [](CObject* placeholder) {
            auto* axis = new CGScaler(placeholder, nullptr, kListTagSeriesY, kMainY);
            axis->Init();
            return axis;
        });
    }
    // Reopens the cluster over the given bytes; reading the head happens on the dereference. The
    // result is null when the head is not an axis.
    CGScaler* Read(const Bytes& stored, bool highFirst) {
        Reopen(stored, highFirst);
        return dynamic_cast<CGScaler*>(*cluster);
    }
};

TEST_F(ScalerStoreTest, AnAxisComesBackWithItsScalingInEitherByteOrder) {
    CGScaler* axis = NewStoredAxis();
    // The settings that follow differ from the initial ones, so a field that is not stored or not
    // read shows up as its default.
    axis->SetFlags(0x2141051F | kScalerReversed);
    axis->SetAcceptance(0x1201);
    axis->PrepareScalerForPositions(3, 0x10);
    axis->PreparePositions(1, 2, 3, 4, 2);
    axis->Position(1).flags = 0x8307;
    TGScaler& s = axis->State();
    s.lower = -2.5;
    s.upper = 1e308;
    s.majorStep = 0.25;
    s.firstMajor = -10;
    // Four different bytes, so that a swap left out or done in the wrong width changes the number.
    s.lastMajor = 0x12345678;
    s.majorLimit = 9;
    s.SetLabelOrientation(4, 0x4000);
    // Given 0x18000, the state holds 0x8000, the low sixteen bits.
    s.SetTitleOrientation(0, 0x18000);
    axis->Scaling()->SetScalingFlags(0x0A00);
    const Bytes lo = Rewritten(axis);
    bool unexpected = false;
    const Bytes hi = cluster_byte_order::ToHiLo(
        lo, container->DocuClassList(), [](uint32_t, uint8_t*, size_t) {}, &unexpected);
    // Must stay false, otherwise the high-first bytes are no reliable picture of the same axis.
    EXPECT_FALSE(unexpected);
    // Guards the loop below: if the conversion changed nothing, both rounds would read the same
    // byte order.
    EXPECT_NE(hi, lo);
    for (const bool highFirst : {false, true}) {
        SCOPED_TRACE(highFirst);
        CGScaler* back = Read(highFirst ? hi : lo, highFirst);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->Flags(), 0x2141051Fu | kScalerReversed);
        EXPECT_EQ(back->Acceptance(), 0x1201);
        EXPECT_EQ(back->AxisKind(), kListTagSeriesY);
        EXPECT_EQ(back->AxisKey(), kMainY);
        EXPECT_EQ(back->PositionCount(), 3);
        EXPECT_EQ(back->CollisionBit(), 0x10u);
        EXPECT_EQ(back->Position(2).geometry[1], 2);
        EXPECT_EQ(back->Position(2).direction[1], 4);
        EXPECT_EQ(back->Position(1).flags, 0x8307u);
        // Only the flags of position 1 were set, so its label format is the one a new position
        // starts with. The minor limit of 250 further down is likewise an untouched initial value.
        EXPECT_EQ(back->Position(1).labelFormat, 0x801);
        const TGScaler& b = back->State();
        EXPECT_DOUBLE_EQ(b.lower, -2.5);
        EXPECT_DOUBLE_EQ(b.upper, 1e308);
        EXPECT_DOUBLE_EQ(b.majorStep, 0.25);
        EXPECT_EQ(b.firstMajor, -10);
        EXPECT_EQ(b.lastMajor, 0x12345678);
        EXPECT_EQ(b.majorLimit, 9);
        EXPECT_EQ(b.minorLimit, 250);
        EXPECT_EQ(b.labelOrientation[4], 0x4000);
        EXPECT_EQ(b.titleOrientation[0], 0x8000);
        ASSERT_NE(back->Scaling(), nullptr);
        EXPECT_EQ(back->Scaling()->Class()->tag, kCGScalingLinearClassTag);
        EXPECT_EQ(back->Scaling()->Scaler(), back);
        EXPECT_EQ(back->Scaling()->ScalingFlags(), 0x0A00);
        // Compared with lo in both rounds: writing gives the low-first form whichever order the
        // axis was read from.
        EXPECT_EQ(Rewritten(back), lo) << "written again, the same bytes";
    }
}

// A stored axis is outside data: each damage gives the reading's error, never an axis.
TEST_F(ScalerStoreTest, AStoredAxisThatCannotBeOneIsRefused) {
    struct Case {
        const char* what;
        uint32_t field;
        uint32_t value;
    };
    // Six is one more than the positions allowed, and 0xFFFF is a negative count. In the scaling
    // field, 0 names no object, 1 is the axis, being the head, and 9 lies past the objects stored.
    const Case cases[] = {
        {"six positions", 0x16AAA15, 6},
        {"a negative position count", 0x16AAA15, 0xFFFF},
        {"a scaling that names no axis", 0x16A9025, 0},
        {"the scaling is the axis itself", 0x16AA9A5, 1},
        {"no scaling", 0x16AA9A5, 0},
        {"a scaling beyond the objects", 0x16AA9A5, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh axis, so one damage does not add to another.
        CGScaler* axis = NewStoredAxis();
        Bytes stored = Rewritten(axis);
        // If the field were not found, the bytes would be intact and the case would test nothing.
        ASSERT_TRUE(PatchField(stored, container->DocuClassList(), c.field, c.value));
        Reopen(stored, false);
        bool refused = false;
        try {
            // The reading runs here, which is why only this step stands in the try block. A null
            // head and a thrown CException both count as a refusal.
            CObject* head = *cluster;
            refused = head == nullptr;
        } catch (CException* e) {
            refused = true;
            // Exceptions are thrown as counted objects, and whoever catches one has to release it.
            e->Release();
        }
        EXPECT_TRUE(refused);
    }
}

// An axis stored with a scaling of a class this program does not have is refused by the
// reading, as a cluster that names an unknown class is.
TEST_F(ScalerStoreTest, AScalingOfAnUnknownClassIsRefused) {
    CGScaler* axis = NewStoredAxis();
    axis->SetScaling(kTestScalingTag);
    // Stored while the class is still registered; only the reading is to meet it as unknown.
    const Bytes stored = Rewritten(axis);
    const int32_t index = gClassList->IndexOf(kTestScalingTag);
    ASSERT_GT(index, 0);
    gClassList->DeleteClassRecord(index);
    Reopen(stored, false);
    // Stays 0 unless a CErrorException is caught, so a plain null head alone does not satisfy the
    // check on the two statuses.
    int32_t status = 0;
    try {
        EXPECT_EQ(*cluster, nullptr);
    } catch (CException* e) {
        // The class is checked before the static cast, and the code is read before the release,
        // after which the exception may be gone.
        if (e->IsA(kCErrorExceptionClassTag))
            status = static_cast<CErrorException*>(e)->ErrorCode();
        e->Release();
    }
    EXPECT_TRUE(status == kStatusClassUnknown || status == kStatusNoConstructor) << status;
    // Lets go of the cluster that met the missing class before the class is registered again.
    cluster = RClusterItem();
    // The class list is shared by the whole program, and other tests make scalings of this class,
    // so the record has to be put back.
    TTestScaling::RegisterClass();
    gClassList->Consolidate(gClassList->IndexOf(kTestScalingTag));
    EXPECT_GT(gClassList->IndexOf(kTestScalingTag), 0);
}

} // namespace

namespace {

// The same tag that the copy test gives as a plain number to SetFormula.
constexpr uint32_t kTitleFormula = 0x7D01A;
constexpr uint32_t kCategoryNames = 0x16B601A;

} // namespace

// Setting formula 0 gives back the link's reference entry (the formula's use), and a category
// list loses its values; category formulas are the lists' own, only on a category axis.
TEST_F(ScalerTest, TitleAndCategoryFormulasGiveTheirLinksBack) {
    CGScaler* axis = NewAxis();
    // Needed for the second case: without this flag the axis takes no category formula.
    axis->SetFlags(axis->Flags() | kScalerCategoryAxis);
    CGValueList* names = NewList(nullptr, kCategoryNames, 0);
    Fill(names, {1.0, 2.0, 3.0});
    CGReferenceList* references = contents->ReferenceList();
    struct Case {
        uint32_t tag;
        int32_t formula;
    };
    for (const Case c : {Case{kTitleFormula, 5}, Case{kCategoryNames, 6}}) {
        SCOPED_TRACE(c.tag);
        CGLinkAddress(contents, axis, c.tag, nullptr); // the use the formula holds
        axis->SetFormula(c.tag, c.formula);
        EXPECT_EQ(axis->GetFormula(c.tag), c.formula);
        // One entry at a time: each round gives its link back before the next round makes another.
        EXPECT_EQ(references->CountUsed(), 1);
        axis->SetFormula(c.tag, 0);
        EXPECT_EQ(axis->GetFormula(c.tag), 0);
        EXPECT_EQ(references->CountUsed(), 0) << "the link's entry is given back";
    }
    EXPECT_EQ(names->Count(), 0) << "the category names went with their formula";
    // No link is made this time. The formula is kept in the list itself, so names->Formula() shows
    // what was set through the axis.
    axis->SetFormula(kCategoryNames, 4);
    EXPECT_EQ(names->Formula(), 4);
    axis->SetFlags(axis->Flags() & ~kScalerCategoryAxis);
    EXPECT_EQ(axis->GetFormula(kCategoryNames), 0) << "a value axis has no category formula";
    // Ignored on a value axis: the list keeps the 4 from before and does not become 9.
    axis->SetFormula(kCategoryNames, 9);
    EXPECT_EQ(names->Formula(), 4);
}

// A category formula's result becomes the names and marks the series dirty once it changes
// them; the title formula is removed from the links when the axis leaves its document.
TEST_F(ScalerTest, FormulaResultsFillTheCategoryNamesAndTheTitleFormulaIsDeleted) {
    CGScaler* axis = NewAxis();
    axis->SetFlags(axis->Flags() | kScalerCategoryAxis);
    CGValueList* names = NewList(nullptr, kCategoryNames, 0);
    TValueList values;
    Doubles(&values, {1.0, 2.0, 4.0});
    // Taken before the first result so that the rise by exactly one can be seen.
    const int32_t dirty = contents->SeriesAllDirtyCount();
    EXPECT_EQ(axis->SetFormulaValue(kCategoryNames, &values, nullptr), kCgChanged);
    EXPECT_EQ(names->Count(), 3);
    EXPECT_EQ(contents->SeriesAllDirtyCount(), dirty + 1);
    // The same values again give 0, so a recalculation that changes nothing does not report a
    // change to the chart.
    EXPECT_EQ(axis->SetFormulaValue(kCategoryNames, &values, nullptr), 0) << "nothing changed";
    // The axis fills a list that exists but does not make one; the same tag given to the chart's
    // own object further down does.
    EXPECT_EQ(axis->SetFormulaValue(0x16B603A, &values, nullptr), 0) << "no second list";
    // The names linked to the chart itself make the list they go to.
    EXPECT_EQ(contents->SelObject()->SetFormulaValue(0x16B603A, &values, nullptr), kCgChanged);
    const CGValueList* made = contents->GetValueList(0x16B603A, 0);
    ASSERT_NE(made, nullptr) << "the second list is made";
    EXPECT_EQ(made->Count(), 3);

    auto* service = new CFakeFormulaService;
    CMivoService::RegisterService(service, kServiceCalculator);
    // The test gives up its use after registering; the service is still read below, so it has to
    // stay registered until those checks are done.
    service->Release();
    CGLinkAddress(contents, axis, kTitleFormula, nullptr);
    axis->SetFormula(kTitleFormula, kFormulaMade);
    // Looked up while the axis still has its formula, to be compared with the address in the
    // message sent when it leaves.
    const int32_t entry = contents->ReferenceList()->FindReference(axis, kTitleFormula);
    axis->FlattenExtra(kFlattenTakenOut, nullptr);
    ASSERT_EQ(service->heard.size(), 1u);
    EXPECT_EQ(service->heard[0].message, CFakeFormulaService::kMsgCgDelete);
    EXPECT_EQ(service->heard[0].addressPart, static_cast<uint32_t>(entry));
    // The formula number is cleared with the link, which is why the DeleteFormula that follows
    // sends no second message.
    EXPECT_EQ(axis->TitleFormula(), 0);
    axis->DeleteFormula();
    EXPECT_EQ(service->heard.size(), 1u) << "no formula, nothing to delete";
    // Takes the fake out of the program-wide registration so that later tests do not reach it;
    // service is not used after this.
    CMivoService::RegisterService(nullptr, kServiceCalculator);
}

namespace {

class AxisTitleTest : public ChartDocumentFileTest {
protected:
    AxisTitleTest() : ChartDocumentFileTest("axistitle.vld") {}
};

// The expected text comes from the same conversion that errors go through, so the test does not
// depend on its wording.
std::u16string ErrorText(int32_t code) {
    CStr text;
    TArithmetic::ErrorToText(code, &text);
    return text.ToUTF16();
}

} // namespace

// The title formula's result is the title's text: the part is made on the first result; an
// error shows as the text of its code and a list as the text of a list error.
TEST_F(AxisTitleTest, TheTitleFormulasResultIsTheTitleText) {
    CGContents* chart = NewChart();
    ASSERT_NE(chart, nullptr);
    auto* axis = new CGScaler(chart, chart, kListTagSeriesY, kMainY);
    axis->Init();
    CSmallText* texts = chart->ModuleDocument()->SmallText();
    ASSERT_NE(texts, nullptr);
    // 0 means that no title part exists yet; the first result has to make one.
    ASSERT_EQ(axis->TitlePart(), 0);
    CStr sales(u"Sales");
    TValue word;
    word.Set(&sales, kTypeCStr);
    // The first title returns kCgChangedLayout, unlike the kCgChanged of the category names, since
    // a new title takes room in the chart.
    EXPECT_EQ(axis->SetFormulaValue(kTitleFormula, &word, nullptr), kCgChangedLayout);
    const int32_t part = axis->TitlePart();
    ASSERT_NE(part, 0);
    EXPECT_EQ(texts->Text(static_cast<uint32_t>(part)), u"Sales");

    const TValue error(kKindError, static_cast<uint32_t>(kArithDivideByZero));
    axis->SetFormulaValue(kTitleFormula, &error, nullptr);
    EXPECT_EQ(axis->TitlePart(), part) << "the same part takes every result";
    EXPECT_EQ(texts->Text(static_cast<uint32_t>(part)), ErrorText(kArithDivideByZero));
    TValueList list;
    list.ConvertToList(1);
    list.AddElement(&word, true);
    axis->SetFormulaValue(kTitleFormula, &list, nullptr);
    EXPECT_EQ(texts->Text(static_cast<uint32_t>(part)),
              ErrorText(static_cast<int32_t>(0x800B88C8)));
    EXPECT_EQ(axis->SetFormulaValue(0x16AA000, &word, nullptr), 0) << "not a formula of an axis";

    // A result styled in another document brings its style into this one for the title.
    TempRef<CMivoDocument> other(new CMivoDocument);
    TempRef<CTextStyles> foreign(new CTextStyles(nullptr, nullptr, 0, 0));
    // Ties the styles to the other document, so that a style number from this list has meaning
    // only together with that document.
    foreign->SetStyleDocument(other.Get());
    other->SetTextStyles(foreign.Get());
    CStr styleName(u"Foreign");
    const auto style = static_cast<int16_t>(
        foreign->AddStyleElement(kCCharStyleClassTag, 0, &styleName, nullptr, 0));
    // Asks the title part again at each call, so the lists taken before and after a result can be
    // compared.
    const auto stylesOf = [&] {
        TStyleIndexList styles;
        texts->GetStyleIndexes(static_cast<uint32_t>(part), &styles, nullptr);
        return styles.indexes;
    };
    const std::vector<int16_t> before = stylesOf();
    // Carries the style number together with the document it belongs to; the number alone would be
    // looked up in the wrong list.
    TCalcValueInfo info{1, kTypeCalcValueInfo, style, 0, 0, other.Get()};
    axis->SetFormulaValue(kTitleFormula, &word, &info);
    const std::vector<int16_t> after = stylesOf();
    EXPECT_NE(after, before) << "the title took the style brought over";
    ASSERT_EQ(after.size(), 1u);
    EXPECT_GT(after[0], 0);
    // The same style number, now said to belong to the chart's own document, so there is nothing
    // to bring over.
    info.document = document;
    axis->SetFormulaValue(kTitleFormula, &word, &info);
    EXPECT_EQ(stylesOf(), after) << "a style of this document is not brought over";
    // The two TempRefs end in reverse order, the styles before the document, so the document must
    // stop naming the styles first.
    other->SetTextStyles(nullptr);
    axis->FlattenExtra(kFlattenTakenOut, nullptr);
    axis->Release();
}
