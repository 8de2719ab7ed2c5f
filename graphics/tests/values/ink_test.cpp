/*
 * Checks that an ink is a handle on a shared, counted record, which stays absent while nothing but
 * defaults has been set. The tests go from an empty handle through the setters to private copies,
 * shared handles and the reference an ink holds on a colour set. The last two read an ink's record
 * through a reference-counted wrapper and check the global inks and pattern styles after
 * InitStandardInks. Use counts are compared between steps of ownership, so the order of calls
 * within a test matters.
 */
#include "graphics/values/ink.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "graphics/values/colour_set.h"
#include "graphics/values/ink_wrapper.h"
#include "graphics/values/style.h"
#include "graphics/tests/values/standard_inks_scope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

// Compares all four components whatever the kind, so those left out of a TDirectColor constructor
// call have to match as well.
bool Same(const TColor& a, const TDirectColor& b) {
    return a.kind == b.kind && std::equal(a.components, a.components + 4, b.components);
}

TEST(InkTest, DefaultsLeaveAnEmptyInkEmpty) {
    RInk ink;
    ink.SetColor(TDirectColor(kColorRGB, 0, 0, 0)); // black of another kind
    ink.SetColor(TDirectColor(kColorCMYK, 0, 0, 0, 0xFFFF));
    ink.SetTint(kNoTint);
    // The braced type picks the overload: the signed one takes 0x10000 as opaque, the 16-bit one
    // takes 0xFFFF. Both are the default and create no record.
    ink.SetAlpha(int32_t{0x10000});
    ink.SetAlpha(uint16_t{0xFFFF});
    ink.SetTransferMode(0);
    ink.SetColorName(nullptr);
    ink.SetRegistration(false);
    ink.SetOverprint(false);
    ink.SetDeviceSetupHook(nullptr, 5);
    // An intent without a profile does not create a record. On an ink that already has one, the
    // same call does store the intent, as the end of the next test shows.
    ink.SetProfile(nullptr, 1);
    EXPECT_EQ(ink.Record(), nullptr);
    TDirectColor c;
    EXPECT_EQ(ink.GetColor(&c), &c);
    EXPECT_TRUE(Same(c, TDirectColor(kColorDocument, 1)));
    EXPECT_EQ(ink.ColorName(), nullptr);
    EXPECT_EQ(ink.Tint(), -1);
    EXPECT_EQ(ink.Alpha(), 0xFFFF);
    EXPECT_EQ(ink.UseCount(), 0);
}

TEST(InkTest, SettersStoreClampAndStamp) {
    // Tints are capped at 0x10000, and a negative one becomes -1, which is also what an ink
    // without a tint reports. Zero is a real tint and must stay distinct from that.
    struct {
        int32_t tint, stored;
    } tints[] = {{0x20000, 0x10000}, {-5, -1}, {0x8000, 0x8000}, {0, 0}};
    for (const auto& t : tints) {
        RInk ink;
        ink.SetTint(t.tint);
        EXPECT_EQ(ink.Tint(), t.stored) << t.tint;
    }
    // Signed alphas run to 0x10000 and stored ones to 0xFFFF. The expected values fit scaling by
    // 0xFFFF/0x10000 with rounding: 0xFFFF gives just over 65534, so 0xFFFE, and 0x8000 gives
    // 32767.5, so 0x8000. Values out of range are clamped.
    struct {
        int32_t alpha;
        uint16_t stored;
    } alphas[] = {{0x8000, 0x8000}, {0x20000, 0xFFFF}, {-7, 0}, {0, 0}, {0xFFFF, 0xFFFE}};
    for (const auto& a : alphas) {
        RInk ink;
        ink.SetAlpha(a.alpha);
        EXPECT_EQ(ink.Alpha(), a.stored) << a.alpha;
    }

    RInk ink;
    ink.SetColor(TDirectColor(kColorRGB, 1, 2, 3));
    // The stamp goes down by one for each stored change: -1 here, -2 after the transfer mode, -3
    // after the repeated colour.
    EXPECT_EQ(ink.ChangeStamp(), -1);
    // Set by hand, because the flag must be true beforehand to show which of the next setters
    // clears it.
    ink.Record()->matchedValid = true;
    ink.SetTransferMode(kTransferXOr); // leaves the matched colour alone
    EXPECT_TRUE(ink.Record()->matchedValid);
    ink.SetColor(TDirectColor(kColorRGB, 1, 2, 3)); // the same colour: written all the same
    EXPECT_FALSE(ink.Record()->matchedValid);
    EXPECT_EQ(ink.ChangeStamp(), -3);
    ink.SetColor(TDirectColor(kColorRGB, 0, 0, 0)); // black on a record: stored
    TDirectColor c;
    EXPECT_TRUE(Same(*ink.GetColor(&c), TDirectColor(kColorRGB, 0, 0, 0)));
    // The 16-bit overload stores its value as given, with no rescaling.
    ink.SetAlpha(uint16_t{0x1234});
    EXPECT_EQ(ink.Alpha(), 0x1234);
    ink.SetProfile(nullptr, 1);
    EXPECT_EQ(ink.RenderingIntent(), 1);
}

TEST(InkTest, PrivateCopiesHoldTheirOwnNameAndProfile) {
    // Runs both orders of deletion, since either ink must be able to outlive the other.
    for (bool originalFirst : {true, false}) {
        auto* original = new RInk;
        TempRef<CStr> name(new CStr("Spot"));
        TempRef<TValue> profile(new TValue(kTypeInt32, 5));
        original->SetColorName(name.Get());
        original->SetProfile(profile.Get(), 2);
        auto* copy = new RInk(*original, true);
        EXPECT_NE(copy->Record(), original->Record());
        EXPECT_EQ(copy->UseCount(), 1);
        EXPECT_EQ(copy->ChangeStamp(), original->ChangeStamp());
        // Drops the test's own references, so from here on the name and profile live only through
        // what the inks hold.
        name.Clear();
        profile.Clear();
        delete (originalFirst ? original : copy);
        RInk* survivor = originalFirst ? copy : original;
        ASSERT_NE(survivor->ColorName(), nullptr);
        EXPECT_EQ(survivor->ColorName()->ToUTF8(), "Spot");
        EXPECT_EQ(survivor->Profile()->GetInt32(), 5);
        EXPECT_EQ(survivor->RenderingIntent(), 2);
        delete survivor;
    }
    RInk empty;
    RInk emptyCopy(empty, true);
    EXPECT_EQ(emptyCopy.Record(), nullptr);
}

TEST(InkTest, SharingSelfAssignmentAndFree) {
    // The count runs 1 for a, 2 with b, still 2 after the self-assignment, 3 with c, then 2 after
    // c.Free().
    RInk a(TDirectColor(kColorGrey, 0x4000));
    RInk b(a);
    EXPECT_EQ(a.UseCount(), 2);
    b.SetTint(0); // seen through both
    EXPECT_EQ(a.Tint(), 0);
    RInk& same = a;
    a = same; // self-assignment keeps the record
    EXPECT_EQ(a.UseCount(), 2);
    RInk c;
    c = a.Record();
    EXPECT_EQ(a.UseCount(), 3);
    c.Free(); // not the last: the handle keeps pointing without a reference
    EXPECT_EQ(c.Record(), a.Record());
    // Forgets the pointer without lowering the count, because c no longer owns a reference. The
    // count stays 2, b.Dispose() takes it to 1, and a.Free() is then the last.
    c.Detach();
    b.Dispose();
    EXPECT_EQ(b.Record(), nullptr);
    a.Free(); // the last: freed and cleared
    EXPECT_EQ(a.Record(), nullptr);
}

TEST(InkTest, AColourSetGoesWithTheInkThatOwnsIt) {
    RColorSet set(kColorSpaceRGB, 2, static_cast<const TSetColor*>(nullptr));
    set.Use(); // the reference the ink will own
    TColor colour;
    SetColorSetOf(&colour, set.Record());
    {
        // Building the ink from the colour takes over the reference added by Use() and adds none:
        // one for the set handle, one for the ink.
        RInk ink(colour);
        EXPECT_EQ(set.UseCount(), 2);
        RInk copy(ink, true);
        EXPECT_EQ(set.UseCount(), 3); // the private copy counts it once more
    }
    EXPECT_EQ(set.UseCount(), 1);
    // A colour that replaces a set's colour gives the set's reference back; a second colour of
    // the same set brings its own.
    {
        set.Use();
        RInk ink(colour);
        EXPECT_EQ(set.UseCount(), 2);
        // Takes the count to 3 for the incoming colour; SetColor then releases the old colour's
        // reference, which brings it back to 2.
        set.Use();
        ink.SetColor(colour);
        EXPECT_EQ(set.UseCount(), 2);
        ink.SetColor(TDirectColor(kColorRGB, 1, 2, 3));
        EXPECT_EQ(set.UseCount(), 1);
    }
    // The ink gave up its reference when the RGB colour replaced the set's colour, so its
    // destructor must not release it again.
    EXPECT_EQ(set.UseCount(), 1);
}

TEST(InkTest, TheWrapperAnswersTheFillStyle) {
    RInk ink;
    ink.SetAlpha(int32_t{0x8000});
    ink.SetOverprint(true);
    auto* wrapper = new XInkWrapper(ink.Record());
    EXPECT_EQ(ink.UseCount(), 2);
    EXPECT_EQ(wrapper->WrappedStamp(), ink.ChangeStamp());
    // The wrapper converts back to the 0x10000 scale: 0x8000 * 0x10000 / 0xFFFF is just over
    // 32768.5, which rounds to 0x8001.
    EXPECT_EQ(wrapper->GetAlpha(), 0x8001);
    EXPECT_TRUE(wrapper->IsOverprint());
    EXPECT_FALSE(wrapper->IsRegistration());
    EXPECT_FALSE(wrapper->IsNonPrinting());
    EXPECT_EQ(wrapper->GetTint(), -1);
    EXPECT_EQ(wrapper->GetRenderingIntent(), 3);
    // With no name stored, a null argument gives null, while a string passed in is emptied and
    // returned, so old text cannot pass for a name.
    EXPECT_EQ(wrapper->GetColorName(nullptr), nullptr);
    CStr into("old");
    EXPECT_EQ(wrapper->GetColorName(&into), &into);
    EXPECT_TRUE(into.IsEmpty());
    TempRef<CStr> name(new CStr("Gold"));
    // Set after the wrapper was built and still seen through it, because both use the same record.
    // Given null, the wrapper returns a new string, which the caller must release.
    ink.SetColorName(name.Get());
    TempRef<CStr> copy(wrapper->GetColorName(nullptr));
    EXPECT_EQ(copy->ToUTF8(), "Gold");
    EXPECT_NE(copy.Get(), name.Get());

    IVLUnknown* same = wrapper->AcquireInterface(Sorvex::IID_IFillStyle);
    EXPECT_EQ(same, static_cast<IVLUnknown*>(wrapper));
    EXPECT_EQ(wrapper->AcquireInterface(IID_IVLProperty), nullptr);
    // The wrapper starts with one reference and AcquireInterface added a second, so this release
    // leaves one; the refused interface added nothing.
    EXPECT_EQ(same->Release(), 1);
    EXPECT_EQ(wrapper->Release(), 0); // destroyed, dropping its ink reference
    EXPECT_EQ(ink.UseCount(), 1);

    RInk empty;
    // A wrapper around a null record answers with defaults: stamp 0 and opaque alpha on the
    // 0x10000 scale.
    auto* emptyWrapper = new XInkWrapper(empty.Record());
    EXPECT_EQ(emptyWrapper->WrappedStamp(), 0);
    EXPECT_EQ(emptyWrapper->GetAlpha(), 0x10000);
    emptyWrapper->Release();
}


TEST(InkTest, StandardInksHaveTheirValues) {
    StandardInksScope scope;
    // Emptied first, so the null record checked below is the state InitStandardInks leaves for
    // black.
    kBlackInk.Dispose();
    InitStandardInks();
    TDirectColor c;
    EXPECT_EQ(kBlackInk.Record(), nullptr); // black is the default
    EXPECT_TRUE(Same(*kBlackInk.GetColor(&c), TDirectColor(kColorDocument, 1)));
    EXPECT_TRUE(Same(*kWhiteInk.GetColor(&c), TDirectColor(kColorDocument, 0)));
    // The steps fall by 0x1111 down to 0x4444 and then skip to 0x2222, so the last entry does not
    // follow from its index.
    const uint16_t greys[12] = {0xEEEE, 0xDDDD, 0xCCCC, 0xBBBB, 0xAAAA, 0x9999,
                                0x8888, 0x7777, 0x6666, 0x5555, 0x4444, 0x2222};
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(Same(*kGrayInks[i].GetColor(&c), TDirectColor(kColorGrey, greys[i]))) << i;
    EXPECT_EQ(kXOrInk.TransferMode(), kTransferXOr);
    EXPECT_EQ(kHiliteInk.TransferMode(), kTransferHilite);
    EXPECT_TRUE(Same(*kXOrInk.GetColor(&c), TDirectColor(kColorDocument, 1)));
    EXPECT_TRUE(
        Same(*kSubscriberInk.GetColor(&c), TDirectColor(kColorRGB, 0xFFFF, 0xCCCC, 0x6666)));
    EXPECT_TRUE(
        Same(*kSubscriberInkAlternative.GetColor(&c), TDirectColor(kColorRGB, 0xFFFF, 0xAAAA, 0)));
    EXPECT_TRUE(Same(*kHyperlinkInk.GetColor(&c), TDirectColor(kColorRGB, 0, 0, 0xFFFF)));
    // Each pattern alternates two row bytes, even rows first. They set 2, 4 and 6 of the 8 bits in
    // a row, so coverage is 25, 50 and 75 percent.
    const struct {
        const RStyle* style;
        uint8_t even, odd;
    } patterns[] = {{&kLightGrayPatStyle, 0x88, 0x22},
                    {&kGrayPatStyle, 0xAA, 0x55},
                    {&kDarkGrayPatStyle, 0x77, 0xDD}};
    for (const auto& p : patterns) {
        ASSERT_NE(p.style->Pattern(), nullptr);
        for (int row = 0; row < 8; ++row)
            EXPECT_EQ(p.style->Pattern()->rows[row], row % 2 ? p.odd : p.even);
    }
}

} // namespace
