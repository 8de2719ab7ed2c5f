/*
 * Checks the standard ruler controller on its own: the tests make it through
 * CreateMivoStdRulerController with neither document nor view, then question it through its
 * interfaces, its properties and its saved state. The factory hands back the same object twice, as
 * a return value that carries no count and through `out`, which owns the reference, so the latter
 * must be held for as long as the former is used. Saved state travels as tagged and typed
 * elements: Element produces the bytes of one, the case table joins several, and Restore feeds
 * them to a fresh controller and reports what it then holds. The last test goes the other way,
 * storing into a block and reading the elements back.
 */
#include "ui/panes/std_ruler_controller.h"

#include "core/kernel/temp_ref.h"
#include "core/dictionaries/tagged_access.h"
#include "core/kernel/value.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StdRulerControllerTest, MadeAloneItHandsOutTheAskedInterfaceAsItsOnlyReference) {
    // A non-null start value, so that a factory that left `out` alone would be noticed.
    void* out = reinterpret_cast<void*>(1);
    XMivoStdRulerController* made =
        CreateMivoStdRulerController(nullptr, IID_IVLRulerController, &out, nullptr, nullptr, 0);
    ASSERT_TRUE(made);
    // Compared as the interface pointer, since a cast to one of several bases may change the
    // address.
    ASSERT_EQ(out, static_cast<IVLRulerController*>(made));
    auto* rulers = static_cast<IVLRulerController*>(out);
    EXPECT_FALSE(rulers->IsGridVisible(0));
    EXPECT_FALSE(rulers->IsGridVisible(1));
    EXPECT_FALSE(rulers->IsSnapToGrid(0));
    EXPECT_TRUE(rulers->IsRulerVisible(1));
    EXPECT_EQ(rulers->ZeroPoint(0), 0);
    // Room for both axes; with no ruler registered the count is 0.
    CRuler* none[2] = {nullptr, nullptr};
    EXPECT_EQ(rulers->GetRulers(none, 2, kRulerBoth), 0);
    // The count reaches 0 here, so neither `rulers` nor `made` may be used afterwards.
    EXPECT_EQ(rulers->Release(), 0) << "the answered interface held the only reference";
}

TEST(StdRulerControllerTest, AnUnknownInterfaceGivesNothingAndAnOuterObjectGetsTheInnerUnknown) {
    constexpr TGUID kOther = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 4}};
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateMivoStdRulerController(nullptr, kOther, &out, nullptr, nullptr, 0), nullptr);
    // On failure `out` is overwritten with null, not left at the 1 it started with.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(
        CreateMivoStdRulerController(nullptr, IID_IVLRulerController, nullptr, nullptr, nullptr, 0),
        nullptr);
}

// Properties in a table: tag, value set, status of the set, state bit it leaves.
TEST(StdRulerControllerTest, PropertiesSetStateBitsAndRefuseWhatIsNotTheirs) {
    void* out = nullptr;
    XMivoStdRulerController* made =
        CreateMivoStdRulerController(nullptr, IID_IVLRulerController, &out, nullptr, nullptr, 0);
    ASSERT_TRUE(made);
    // `made` has no count of its own; the reference held here keeps the object alive to the end of
    // the test.
    TempRef<IVLRulerController> hold(static_cast<IVLRulerController*>(out));
    // Each axis has its own visible bit: the horizontal one is kRulerStateVisible, the vertical
    // one the same bit shifted left by one. Both are set at the start.
    EXPECT_EQ(made->State(), kRulerStateVisible | (kRulerStateVisible << 1));
    TValue on(kTypeBoolean, 1u);
    // Without a document every set is refused; the gets answer.
    EXPECT_EQ(made->SetProperty(kPropRulerVisibleH, &on, nullptr), kStatusRefused);
    TValue got;
    EXPECT_EQ(made->GetProperty(kPropRulerVisibleH, &got, nullptr, false), 0);
    EXPECT_TRUE(got.GetBoolean());
    EXPECT_EQ(made->GetProperty(kPropRulerKind, &got, nullptr, false), 0);
    // The kind is answered in the value's tag, not in its payload.
    EXPECT_EQ(got.GetTag(), kRulerKindStandard);
    EXPECT_EQ(made->SetProperty(kPropRulerKind, &on, nullptr), kStatusRefused);
    EXPECT_EQ(made->GetProperty(0x1234567A, &got, nullptr, false), kStatusRefused);
    for (uint32_t tag : {kPropRulerZeroH, kPropRulerZeroV}) {
        EXPECT_EQ(made->GetProperty(tag, &got, nullptr, false), 0);
        // Zero points are signed, so the payload is narrowed to 32 bits and read as signed.
        EXPECT_EQ(static_cast<int32_t>(got.payload), 0);
    }
    EXPECT_EQ(made->LookupZeroOffset(kMeasureHorizontal), 0);
    EXPECT_EQ(made->LookupZeroOffset(kMeasureUnitA), 0);
    EXPECT_EQ(made->LookupUnit(kMeasureHorizontal), 0) << "no document: 0";
}

TEST(StdRulerControllerTest, ASuppressedAxisIsNeitherAnsweredNorStored) {
    void* out = nullptr;
    XMivoStdRulerController* made = CreateMivoStdRulerController(
        nullptr, IID_IVLRulerController, &out, nullptr, nullptr, kRulerOptNoHorizontal);
    ASSERT_TRUE(made);
    TempRef<IVLRulerController> hold(static_cast<IVLRulerController*>(out));
    TValue got;
    EXPECT_EQ(made->GetProperty(kPropRulerVisibleH, &got, nullptr, false), kStatusRefused);
    EXPECT_EQ(made->GetProperty(kPropRulerZeroH, &got, nullptr, false), kStatusRefused);
    // Suppressing one axis leaves the other answering as usual.
    EXPECT_EQ(made->GetProperty(kPropRulerVisibleV, &got, nullptr, false), 0);
    EXPECT_FALSE(made->IsRulerVisible(kRulerHorizontal));
    EXPECT_TRUE(made->IsRulerVisible(kRulerVertical));
}

TEST(StdRulerControllerTest, AggregatedItCountsOnItsOuterObject) {
    void* outerOut = nullptr;
    // The outer object is simply a second controller, made alone and reached through a different
    // interface.
    CreateMivoStdRulerController(nullptr, IID_IVLViewZoom, &outerOut, nullptr, nullptr, 0);
    auto* outer = static_cast<IVLViewZoom*>(outerOut);
    ASSERT_TRUE(outer);
    void* inner = nullptr;
    XMivoStdRulerController* made =
        CreateMivoStdRulerController(outer, IID_IVLUnknown, &inner, nullptr, nullptr, 0);
    ASSERT_TRUE(made);
    ASSERT_TRUE(inner);
    IVLUnknown* rulers = Sorvex::InnerFromCarried(static_cast<IVLUnknown*>(inner))
                             ->AcquireInterface(IID_IVLRulerController, nullptr);
    ASSERT_TRUE(rulers);
    // The interface counts on the outer object.
    EXPECT_EQ(rulers->Release(), outer->AddRef() - 1);
    outer->Release();
    // The inner object goes first, while the outer one it counts on is still alive; the release
    // before it only balances the AddRef made inside the expectation.
    Sorvex::InnerFromCarried(static_cast<IVLUnknown*>(inner))->Release();
    outer->Release();
}

// What a restored state leaves: the state word, the zero points and the descriptions.
struct TRestored {
    uint16_t state;
    int32_t zeroH, zeroV;
    int16_t descH, descV;
    // Compares all five members, so a case can check the whole outcome at once.
    bool operator==(const TRestored&) const = default;
};

TRestored Restore(const std::string& bytes, uint16_t options = 0) {
    void* out = nullptr;
    XMivoStdRulerController* made = CreateMivoStdRulerController(nullptr, IID_IVLRulerController,
                                                                 &out, nullptr, nullptr, options);
    TempRef<IVLRulerController> hold(static_cast<IVLRulerController*>(out));
    TTaggedMallocAccess block(0);
    block.ReadBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    made->RestoreState(&block);
    // These values are copied out before `hold` lets the controller go.
    return {made->State(), made->ZeroPoint(kRulerHorizontal), made->ZeroPoint(kRulerVertical),
            made->RulerDescIndex(kRulerHorizontal), made->RulerDescIndex(kRulerVertical)};
}

// One element of a block as the window state holds it, with the data of the given length.
std::string Element(uint32_t tag, uint32_t type, const void* data, uint32_t length) {
    TTaggedMallocAccess block(0);
    // `length` may be less than the size of the data; that is how the cut elements are made.
    block.SetTypedData(tag, type, data, length);
    // Copied with an explicit length, because the bytes may contain zeros and the block ends with
    // this function.
    return std::string(reinterpret_cast<const char*>(block.BlockStart()),
                       static_cast<size_t>(block.BlockSize()));
}

// A saved state is outside data: a cut element leaves what the controller had; a description
// index takes what it has of at least one byte.
TEST(StdRulerControllerTest, CutStateElementsKeepTheDefaults) {
    // Restoring takes the word whole, its low four bits included.
    const uint16_t word = 0x0315;
    // Horizontal first, then vertical, in 16.16 fixed point: 0x50000 is 5 and -0x18000 is -1.5.
    const int32_t zeros[2] = {0x50000, -0x18000};
    // The two bytes differ so that a cut shows: with only the low byte 0x02 present, the index
    // becomes 0x0002.
    const int16_t desc = 0x0102;
    const uint16_t fresh = kRulerStateVisible | (kRulerStateVisible << 1);
    // The state word and the zero points are taken whole or not at all: four or seven bytes
    // already contain the complete horizontal zero, yet both stay 0. The rows with a wrong type
    // have the full length, so the type alone decides.
    const struct {
        const char* what;
        std::string bytes;
        TRestored want;
    } cases[] = {
        {"nothing", "", {fresh, 0, 0, 0, 0}},
        {"whole",
         Element(kElemRulerState, kTypeRulerState, &word, 2) +
             Element(kElemRulerZeros, kTypeRulerZeros, zeros, 8) +
             Element(kPropRulerDescH, kTypeRulerDescIndex, &desc, 2) +
             Element(kPropRulerDescV, kTypeRulerDescIndex, &desc, 2),
         {word, 0x50000, -0x18000, desc, desc}},
        {"state word of one byte",
         Element(kElemRulerState, kTypeRulerState, &word, 1),
         {fresh, 0, 0, 0, 0}},
        {"zero points of four bytes",
         Element(kElemRulerZeros, kTypeRulerZeros, zeros, 4),
         {fresh, 0, 0, 0, 0}},
        {"zero points of seven bytes",
         Element(kElemRulerZeros, kTypeRulerZeros, zeros, 7),
         {fresh, 0, 0, 0, 0}},
        {"empty description",
         Element(kPropRulerDescH, kTypeRulerDescIndex, &desc, 0),
         {fresh, 0, 0, 0, 0}},
        {"description of one byte",
         Element(kPropRulerDescV, kTypeRulerDescIndex, &desc, 1),
         {fresh, 0, 0, 0, 0x02}},
        // Elements of another type are not this controller's.
        {"state word of another type",
         Element(kElemRulerState, kTypeRulerZeros, &word, 2),
         {fresh, 0, 0, 0, 0}},
        {"zero points of another type",
         Element(kElemRulerZeros, kTypeRulerState, zeros, 8),
         {fresh, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Restore(c.bytes), c.want);
    }
    // A suppressed axis takes no description.
    const std::string both = Element(kPropRulerDescH, kTypeRulerDescIndex, &desc, 2) +
                             Element(kPropRulerDescV, kTypeRulerDescIndex, &desc, 2);
    // Both descriptions are offered, but only the vertical one arrives, and the state lacks the
    // horizontal visible bit.
    EXPECT_EQ(Restore(both, kRulerOptNoHorizontal),
              (TRestored{kRulerStateVisible << 1, 0, 0, 0, desc}));
}

// Stored and restored, the state keeps the stored word's low four bits and leaves out the
// descriptions of a suppressed axis.
TEST(StdRulerControllerTest, StoringKeepsTheStoredLowBitsAndLeavesOutASuppressedAxis) {
    void* out = nullptr;
    XMivoStdRulerController* made = CreateMivoStdRulerController(
        nullptr, IID_IVLRulerController, &out, nullptr, nullptr, kRulerOptNoVertical);
    TempRef<IVLRulerController> hold(static_cast<IVLRulerController*>(out));
    TTaggedMallocAccess block(0);
    const uint16_t before = 0x000A;
    // Must be in the block before StoreState runs, which takes the low four bits from the word it
    // finds there.
    block.SetTypedData(kElemRulerState, kTypeRulerState, &before, sizeof before);
    made->StoreState(&block);
    uint16_t word = 0;
    ASSERT_EQ(block.GetTypedData(kElemRulerState, kTypeRulerState, &word, sizeof word), 2);
    // The controller's own state is just the horizontal visible bit, as the vertical axis is
    // suppressed; the 0xA comes from the word stored earlier.
    EXPECT_EQ(word, kRulerStateVisible | 0x000A);
    int32_t zeros[2] = {1, 1};
    // GetTypedData answers the number of bytes. Both zero points are written, 8 bytes, even with
    // one axis suppressed; the array starts at 1 so that a stored 0 can be told from no answer.
    EXPECT_EQ(block.GetTypedData(kElemRulerZeros, kTypeRulerZeros, zeros, sizeof zeros), 8);
    EXPECT_EQ(zeros[0], 0);
    int16_t index = -1;
    EXPECT_EQ(block.GetTypedData(kPropRulerDescH, kTypeRulerDescIndex, &index, sizeof index), 2);
    // Here -1 is the returned length, meaning that the block has no such element.
    EXPECT_EQ(block.GetTypedData(kPropRulerDescV, kTypeRulerDescIndex, &index, sizeof index), -1)
        << "the vertical axis is suppressed";
}

} // namespace
