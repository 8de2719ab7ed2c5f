/*
 * Checks the binary layout and the default behaviour of the focus interfaces as CLegacyFocus
 * answers them. The interface tests compare identifiers as text and virtual table positions as
 * numbers, so a reordered or inserted method shows up. The remaining tests each make a fresh
 * TTestFocus, a concrete subclass that fills in the layer operations and records escapes, and call
 * it directly. Reference counts are read as exact numbers throughout, so each acquired reference
 * has to be given back before the next count is taken.
 */
#include "graphics/focus/legacy_focus.h"

#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "graphics/colour_management/profile_finder.h"
#include "graphics/tests/status_of.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The slot a virtual operation occupies in its interface's table (the Itanium C++ ABI gives a
// pointer to a virtual member as one plus its byte offset in the table).
template <typename F>
int SlotOf(F member) {
    // Mirrors the two words of a pointer to member. Slot 3 with 8-byte pointers is stored as 1 + 3
    // * 8 = 25, and (25 - 1) / 8 gives 3 back. The result means something only for a virtual
    // member, since for others the first word is a plain address.
    struct {
        uintptr_t pointer;
        ptrdiff_t adjust;
    } representation;
    // The copy below reads exactly this many bytes, so a platform with another layout size stops
    // at compile time.
    static_assert(sizeof(member) == sizeof(representation));
    std::memcpy(&representation, &member, sizeof representation);
    return static_cast<int>((representation.pointer - 1) / sizeof(void*));
}

// The legacy focus leaves the layer operations to its subclasses.
class TTestFocus : public CLegacyFocus {
public:
    TTestFocus() : CLegacyFocus(nullptr) {}
    void BeginLayer(float, RShape) override {}
    void EndLayer() override {}
    void SetAntialiasing(bool) override {}
    // Takes exactly one int32_t from the list, so every Escape on this focus must pass an argument
    // of that type; a missing or differently sized one is undefined behaviour.
    void DoEscape(uint32_t selector, va_list arguments) override {
        escaped = selector;
        escapedArgument = va_arg(arguments, int32_t);
    }
    uint32_t escaped = 0;
    int32_t escapedArgument = 0;
};

TEST(FocusInterfacesTest, IdentifiersAreTheStoredOnes) {
    struct TCase {
        // A reference, so the table compares the identifier constants themselves and not copies of
        // them.
        const TGUID& id;
        const char* text;
    };
    const TCase cases[] = {
        {kIID_IFocus, "{4cf13c45-8910-11d7-8a64-000a27e132d0}"},
        {Sorvex::kIID_IDisplayFocus, "{58fe0e4e-8910-11d7-9e33-000a27e132d0}"},
        {Sorvex::kIID_IFocusHitTest, "{058e4542-891a-11d7-bad2-000a27e132d0}"},
        {Sorvex::kIID_IFocusColorSep, "{0d676fbe-891a-11d7-a290-000a27e132d0}"},
        {Sorvex::kIID_IFocusColorManagement, "{15aceb06-891a-11d7-a847-000a27e132d0}"},
        {Sorvex::kIID_IFocusCTM, "{f783c8f3-8919-11d7-9002-000a27e132d0}"},
        {Sorvex::kIID_IFocusGradients, "{fe4e097c-8919-11d7-87b8-000a27e132d0}"},
        {Sorvex::kIID_IFocusClipUpdate, "{ef48f985-8919-11d7-8ce0-000a27e132d0}"},
        {Sorvex::Win::kIID_IFocusDCDrawing, "{a7390ed7-8eed-449a-8984-95abd8b0bd28}"},
    };
    for (const TCase& c : cases) {
        // One character more than the text, for the terminating null.
        char text[kGUIDTextLength + 1];
        EXPECT_STREQ(c.id.ToString(text), c.text);
    }
}

// The first method of each interface sits at slot 3, behind the three of IVLUnknown. Checking a
// late slot as well covers those before it: a method added in the middle of IFocus would move
// Escape from 28 to 29.
TEST(FocusInterfacesTest, SlotOrders) {
    EXPECT_EQ(SlotOf(&IVLUnknown::AcquireInterface), 0);
    EXPECT_EQ(SlotOf(&IFocus::Setup), 3);
    EXPECT_EQ(SlotOf(&IFocus::ClipShape), 10);
    EXPECT_EQ(SlotOf(&IFocus::DrawShape), 15);
    EXPECT_EQ(SlotOf(&IFocus::BeginLayer), 17);
    EXPECT_EQ(SlotOf(&IFocus::AcquireOwner), 20);
    EXPECT_EQ(SlotOf(&IFocus::Escape), 28);
    EXPECT_EQ(SlotOf(&Sorvex::IDisplayFocus::LocalToDevice), 3);
    EXPECT_EQ(SlotOf(&Sorvex::IDisplayFocus::SaveOrRestoreBits), 14);
    EXPECT_EQ(SlotOf(&Sorvex::IDisplayFocus::Refresh), 16);
    EXPECT_EQ(SlotOf(&Sorvex::IDisplayFocus::NotifyClipChanged), 23);
    EXPECT_EQ(SlotOf(&Sorvex::IFocusHitTest::BeginHitTest), 3);
    EXPECT_EQ(SlotOf(&Sorvex::IFocusHitTest::AcceptHit), 10);
    EXPECT_EQ(SlotOf(&Sorvex::IFocusColorSep::SetPlate), 3);
    EXPECT_EQ(SlotOf(&Sorvex::IFocusColorSep::IsPlateNamed), 9);
    EXPECT_EQ(SlotOf(&Sorvex::IFocusColorManagement::SetProfile), 3);
    EXPECT_EQ(SlotOf(&Sorvex::IFocusColorManagement::InkToRGB), 6);
}

TEST(LegacyFocusTest, AnswersItsFiveInterfacesAndPassesOthersOn) {
    TempRef<TTestFocus> focus(new TTestFocus);
    const TGUID* ids[] = {&kIID_IFocus, &Sorvex::kIID_IDisplayFocus, &Sorvex::kIID_IFocusHitTest,
                          &Sorvex::kIID_IFocusColorSep, &Sorvex::kIID_IFocusColorManagement};
    for (const TGUID* id : ids) {
        IVLUnknown* answer = focus->AcquireInterface(*id);
        ASSERT_NE(answer, nullptr);
        // One reference is held by the TempRef and one came with the answer; the Release below
        // brings the count back to 1 for the next identifier.
        EXPECT_EQ(focus->RefCount(), 2); // one object counted through every interface
        answer->Release();
    }
    // The cast by way of IFocus names which IVLUnknown base is expected. The call also adds a
    // reference that nothing stores, hence the separate Release after it.
    EXPECT_EQ(focus->AcquireInterface(kIID_IFocus),
              static_cast<IVLUnknown*>(static_cast<IFocus*>(focus.Get())));
    focus->Release();
    // A refused identifier must leave the count alone, which the next line confirms.
    EXPECT_EQ(focus->AcquireInterface(Sorvex::kIID_IFocusCTM), nullptr);
    EXPECT_EQ(focus->RefCount(), 1);
}

TEST(LegacyFocusTest, Defaults) {
    TempRef<TTestFocus> focus(new TTestFocus);
    // Resolutions are 16.16 fixed point, so 72 << 16 is 72 in each direction.
    EXPECT_EQ(focus->GetResolution(), (TPoint{72 << 16, 72 << 16}));
    EXPECT_TRUE(focus->HasVisibleClip());
    EXPECT_TRUE(focus->IsRectVisible(TRect{}));
    EXPECT_EQ(focus->DrawShape(RShape(kShapeRect)), 0);
    EXPECT_EQ(focus->ClipShape(0, RShape(), 0), 0);
    EXPECT_EQ(focus->GetClipShape().Record(), nullptr);
    RShape bits;
    EXPECT_EQ(focus->SaveOrRestoreBits(bits, nullptr, nullptr, 0),
              static_cast<int32_t>(0x8003B018));
    EXPECT_EQ(focus->GetDisplayFactor(), kFixedOne);
    EXPECT_EQ(focus->ConvertScreenPoint(TPoint{5, 5}, nullptr, true), TPoint{});
    EXPECT_EQ(focus->LocalToDevice(TPoint{5, 6}), (TPoint{5, 6}));
    // Starting from 9 makes the zero prove that the call wrote its outputs: untouched they would
    // add up to 18.
    int32_t x = 9, y = 9;
    focus->GetPatternOrigin(&x, &y);
    EXPECT_EQ(x + y, 0);
    focus->GetPatternOrigin(nullptr, nullptr);
    // The 7 is a marker: a refused query must not write to the caller's buffer.
    uint8_t depth[2] = {7, 7};
    EXPECT_FALSE(focus->GetColorDepth(0, depth));
    EXPECT_EQ(depth[0], 7);
    EXPECT_EQ(focus->GetView(), nullptr);
    EXPECT_EQ(focus->AcquireOwner(), nullptr);
    // The braces fix the argument's type to the int32_t that DoEscape reads back.
    focus->Escape(0x1234, int32_t{42});
    EXPECT_EQ(focus->escaped, 0x1234u);
    EXPECT_EQ(focus->escapedArgument, 42);
    EXPECT_EQ(StatusOf([&] { focus->AcquireOffscreenFocus(RShape(), false); }), -1);
    EXPECT_EQ(StatusOf([&] { focus->DrawOffscreenFocus(nullptr); }), -1);
    try {
        focus->AcquireOffscreenFocus(RShape(), true);
        FAIL();
    } catch (CException* e) {
        // Exceptions are thrown as pointers and caught by their base class, so the cast checks the
        // actual type, and the handler has to release the object itself.
        EXPECT_NE(dynamic_cast<CNotSupportedException*>(e), nullptr);
        e->Release();
    }
}

TEST(LegacyFocusTest, FlagsAnswerTheirOldValue) {
    TempRef<TTestFocus> focus(new TTestFocus);
    // SetFlags returns the flags from before the call: 0 when the two are switched on, both when
    // they are switched off.
    EXPECT_EQ(focus->SetFlags(kFocusPrinting | kFocusSeparating, true), 0u);
    EXPECT_TRUE(focus->IsPrinting());
    EXPECT_TRUE(focus->IsSeparating());
    EXPECT_EQ(focus->SetFlags(kFocusPrinting | kFocusSeparating, false),
              kFocusPrinting | kFocusSeparating);
    EXPECT_EQ(focus->GetFlags(), 0u);
    focus->Lock();
    EXPECT_TRUE(focus->IsLocked());
    focus->Unlock();
    EXPECT_FALSE(focus->IsLocked());
}

TEST(LegacyFocusTest, ColorSpace) {
    struct TCase {
        uint32_t flags;
        uint32_t space;
    };
    // Without a profile, CMYK needs both flags together; either one alone stays RGB.
    const TCase cases[] = {{0, kColorSpaceCodeRGB},
                           {kFocusPrinting, kColorSpaceCodeRGB},
                           {kFocusPreciseOutput, kColorSpaceCodeRGB},
                           {kFocusPrinting | kFocusPreciseOutput, kColorSpaceCodeCMYK}};
    for (const TCase& c : cases) {
        // SetFlags adds to what is set, so a shared focus would carry kFocusPrinting from the
        // second case into the third and answer CMYK there.
        TempRef<TTestFocus> focus(new TTestFocus);
        focus->SetFlags(c.flags, true);
        EXPECT_EQ(focus->GetColorSpace(), c.space) << c.flags;
    }
}

// The focus keeps its own copy of the profile: a caller may hand it a value on its stack.
TEST(LegacyFocusTest, KeepsItsOwnProfile) {
    TempRef<TTestFocus> focus(new TTestFocus);
    {
        // This value is gone at the end of the block, so the checks after it can pass only on a
        // copy.
        TValue cmyk(kTypeBuiltInProfile, uintptr_t{kProfileDefaultCMYK});
        focus->SetProfile(&cmyk);
    }
    ASSERT_NE(focus->OutputProfile(), nullptr);
    EXPECT_EQ(focus->OutputProfile()->Type(), kTypeBuiltInProfile);
    EXPECT_EQ(focus->GetColorSpace(), kColorSpaceCodeCMYK); // the profile's, not the screen's RGB
    TValue rgbSource(kTypeBuiltInProfile, uintptr_t{kProfileDefaultRGB});
    TempRef<CColorWorld> world;
    world.Attach(focus->AcquireColorWorld(&rgbSource, 0, false));
    EXPECT_NE(world.Get(), nullptr);
    // Null removes the profile: the colour space falls back to the one chosen by flags, and no
    // colour world can be acquired any more.
    focus->SetProfile(nullptr);
    EXPECT_EQ(focus->OutputProfile(), nullptr);
    EXPECT_EQ(focus->GetColorSpace(), kColorSpaceCodeRGB);
    EXPECT_EQ(focus->AcquireColorWorld(&rgbSource, 0, false), nullptr);
}

TEST(LegacyFocusTest, PlateNames) {
    TempRef<TTestFocus> focus(new TTestFocus);
    CStr cyan("Cyan"), gold("Gold");
    EXPECT_TRUE(focus->IsPlateNamed(cyan)); // composite output
    focus->SetPlate(3);
    EXPECT_FALSE(focus->IsPlateNamed(cyan));
    EXPECT_EQ(focus->GetPlate(), 3);

    // A different object from gold with the same text, so the match below is by content and not by
    // address.
    TempRef<CStr> name(new CStr("Gold"));
    focus->SetPlateName(name.Get());
    EXPECT_EQ(name->RefCount(), 2);
    // Setting a name replaces the plate number 3 chosen above.
    EXPECT_EQ(focus->GetPlate(), 0);
    EXPECT_TRUE(focus->HasPlateName());
    EXPECT_TRUE(focus->IsPlateNamed(gold));
    EXPECT_FALSE(focus->IsPlateNamed(cyan));
    focus->SetPlateName(name.Get()); // the same name again keeps it alive
    EXPECT_EQ(name->RefCount(), 2);

    TempRef<CStrList> list(new CStrList);
    list->InsertBefore(1, cyan);
    focus->SetPlateName(list.Get());
    // Replacing the name by a list gives up the focus's reference to the name, leaving only the
    // test's own. A list matches by the names in it.
    EXPECT_EQ(name->RefCount(), 1);
    EXPECT_TRUE(focus->IsPlateNamed(cyan));
    EXPECT_FALSE(focus->IsPlateNamed(gold));
    // Choosing a plate by number, even 0, drops the name and releases the list.
    focus->SetPlate(0);
    EXPECT_FALSE(focus->HasPlateName());
    EXPECT_EQ(list->RefCount(), 1);
}

TEST(LegacyFocusTest, HitTestBookkeeping) {
    TempRef<TTestFocus> focus(new TTestFocus);
    EXPECT_FALSE(focus->IsHitTesting());
    TPoint where{1, 1};
    // The 5 is kept by the focus and handed back through EndHitTest as the parameter.
    focus->BeginHitTest(&where, nullptr, 5, 0);
    EXPECT_TRUE(focus->IsHitTesting());
    EXPECT_FALSE(focus->HasHit());
    focus->ReportHit(RShape(kShapeRect), 2, 3, 4);
    EXPECT_TRUE(focus->HasHit());
    THitDescription hit;
    int32_t parameter = 0;
    // Ends the test and delivers the reported shape and part; the state checked before it depends
    // on this order of begin, report and end.
    focus->EndHitTest(&hit, nullptr, &parameter);
    EXPECT_FALSE(focus->IsHitTesting());
    EXPECT_EQ(hit.shape.Type(), kShapeRect);
    EXPECT_EQ(hit.part, 2);
    EXPECT_EQ(parameter, 5);
}

} // namespace
