// The properties every drawing object has, set and read through its tool as the drawing does:
// name, opacity, the parts of its matrix, master-page options, position and class.
#include "draw/tests/tools/rect_fixture.h"

#include "core/strings/str.h"

#include <gtest/gtest.h>

namespace {

using ObjectProps = RectTools;

// Sets properties through an object's tool and checks that the answer, the record's flags and the
// values stored outside the record agree. A set that alters the object answers changed, and one
// that finds its value already in place usually answers 0; an empty name is the exception. Going
// back to a default must also remove the flag, the stored value and the use of the reference that
// went with it. Each test makes its own object, and its steps build on the state the earlier ones
// left.
constexpr uint32_t kName = 0x0007D01A;
constexpr uint32_t kClass = 0x0007D08A;
constexpr uint32_t kScaleX = 0x0007D20A;
constexpr uint32_t kScaleY = 0x0007D21A;
constexpr uint32_t kRotation = 0x0007D25A;
constexpr uint32_t kOpacity = 0x0007D42A;
constexpr uint32_t kMasterMode = 0x0145184A;
constexpr uint32_t kLeft = 0x0007D30A;
constexpr uint32_t kTypePercent = 0x000B6000;

// The value outlives the local string reference, so it must hold one of its own when it is
// returned.
TValue Text(const char16_t* s) {
    TValue v;
    CStr* str = new CStr(s);
    v.Set(str, kTypeCStr);
    str->Release();
    return v;
}

// Takes a fraction, not hundredths: 0.5 stands for half and 1.0 for the whole.
TValue Percent(double v) {
    return TValue(kTypePercent, static_cast<uint32_t>(F(v)));
}

TEST_F(ObjectProps, AnEmptyNameAnswersAChangeEveryTimeAndLeavesNoName) {
    const int32_t index = Make(rectTool);
    EXPECT_EQ(Set(index, kName, Text(u"")), kStatusDrawChanged);
    EXPECT_EQ(Set(index, kName, Text(u"")), kStatusDrawChanged);
    EXPECT_FALSE(Header(index).flags & kDrawObjNamed);
    EXPECT_EQ(Set(index, kName, Text(u"Box")), kStatusDrawChanged);
    EXPECT_TRUE(Header(index).flags & kDrawObjNamed);
    const uint32_t own = Header(index).ownReference;
    ASSERT_NE(own, 0u);
    TValue name = Get(index, kName);
    // AcquireStr hands over a reference, which is released once the text has been compared.
    CStr* read = name.AcquireStr();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ToUTF16(), u"Box");
    read->Release();
    EXPECT_EQ(Set(index, kName, Text(u"Lid")), kStatusDrawChanged);
    EXPECT_EQ(Header(index).ownReference, own) << "renamed under the same reference";
    // Renaming replaces the text under the existing key. A count of 2 would mean the second name
    // had added a use that nothing gives back.
    EXPECT_EQ(contents->ReferenceUses(static_cast<int32_t>(own)), 1);
    EXPECT_EQ(Set(index, kName, Text(u"")), kStatusDrawChanged);
    EXPECT_FALSE(Header(index).flags & kDrawObjNamed);
    // The name was the only use of the reference, so the record drops it together with the name.
    EXPECT_EQ(Header(index).ownReference, 0u) << "the name's use given back";
    EXPECT_TRUE(Get(index, kName).IsEmpty());
}

TEST_F(ObjectProps, OpacityOneRemovesTheStoredValueAndItsFlag) {
    const int32_t index = Make(ovalTool);
    // An object without a stored opacity already reads as 1, so this must not create a reference
    // just to store the default.
    EXPECT_EQ(Set(index, kOpacity, Percent(1.0)), 0) << "nothing to remove";
    EXPECT_EQ(Header(index).ownReference, 0u);
    EXPECT_EQ(Set(index, kOpacity, Percent(0.5)), kStatusDrawChanged);
    EXPECT_TRUE(Header(index).flags & kDrawObjOpacity);
    const int32_t own = static_cast<int32_t>(Header(index).ownReference);
    // The same opacity is read in two forms: GetAlpha gives a float, the property a fixed value.
    EXPECT_FLOAT_EQ(contents->GetAlpha(own), 0.5f);
    EXPECT_EQ(FixedProp(index, kOpacity), F(0.5));
    EXPECT_EQ(Set(index, kOpacity, Percent(0.5)), 0) << "unchanged";
    EXPECT_EQ(Set(index, kOpacity, Percent(1.0)), kStatusDrawChanged);
    EXPECT_FALSE(Header(index).flags & kDrawObjOpacity);
    EXPECT_EQ(Header(index).ownReference, 0u);
    EXPECT_EQ(contents->Transparency(), nullptr) << "the last stored opacity went";
    EXPECT_EQ(FixedProp(index, kOpacity), F(1.0));
}

TEST_F(ObjectProps, ScalesAreSetAbsolutelyOrMultiplied) {
    // The default rectangle runs from 10 to 110 on both axes. At three times the width, the half
    // width of 50 becomes 150 around the centre 60, giving -90 to 210, while the height stays as
    // it was.
    const int32_t index = Make(rectTool);
    EXPECT_EQ(Set(index, kScaleX, Percent(1.5)), kStatusDrawChanged);
    EXPECT_TRUE(Header(index).flags & kDrawObjTransformed);
    EXPECT_EQ(FixedProp(index, kScaleX), F(1.5));
    // A relative set multiplies the current scale: 1.5 times 2.0 gives 3.0.
    EXPECT_EQ(Set(index, kScaleX, Percent(2.0), kSetRelative), kStatusDrawChanged);
    EXPECT_EQ(FixedProp(index, kScaleX), F(3.0));
    EXPECT_EQ(FixedProp(index, kScaleY), F(1.0));
    // Zero would flatten the object beyond recovery. As a factor it is ignored with 0, as an
    // absolute scale it is refused, and the 3.0 stays in both cases.
    EXPECT_EQ(Set(index, kScaleX, Percent(0), kSetRelative), 0);
    EXPECT_EQ(Set(index, kScaleX, Percent(0)), kStatusDrawNotHandled);
    EXPECT_EQ(FixedProp(index, kScaleX), F(3.0)) << "unchanged";
    // Scaled three times about the centre (60, 60): the bounds follow.
    EXPECT_EQ(Header(index).bounds, TRect(F(-90), F(10), F(210), F(110)));
    EXPECT_EQ(Set(index, kScaleX, Percent(1.0)), kStatusDrawChanged);
    EXPECT_FALSE(Header(index).flags & kDrawObjTransformed) << "the identity needs no matrix";
    EXPECT_EQ(Header(index).transformation, 0);
}

TEST_F(ObjectProps, AMatrixSetFromANumberIsAPureScale) {
    const int32_t index = Make(rectTool);
    EXPECT_EQ(Set(index, kPropObjectMatrix, FixedValue(2.0)), kStatusDrawChanged);
    TValue m = Get(index, kPropObjectMatrix);
    // The payload is used as an address below, so the size is checked first; it may be larger than
    // the matrix but not smaller.
    ASSERT_GE(m.size, int16_t{sizeof(TSMatrix)});
    TSMatrix read;
    std::memcpy(&read, reinterpret_cast<const void*>(m.payload), sizeof read);
    EXPECT_EQ(read.a, F(2));
    EXPECT_EQ(read.d, F(2));
    EXPECT_EQ(read.b, 0);
    EXPECT_EQ(read.c, 0);
    EXPECT_EQ(read.tx, 0);
    EXPECT_EQ(read.ty, 0);
    EXPECT_EQ(Set(index, kPropObjectMatrix, FixedValue(2.0)), 0) << "the same matrix";
    // Feeding back the value just read must compare equal, so reading and writing a matrix does
    // not count as a change.
    EXPECT_EQ(Set(index, kPropObjectMatrix, m), 0) << "the same as a matrix value";
}

TEST_F(ObjectProps, RotationSetsAndAClearedMatrixDropsTheTransformation) {
    const int32_t index = Make(ovalTool);
    EXPECT_EQ(Set(index, kRotation, TValue(0x01495800, 0x2000)), kStatusDrawChanged);
    EXPECT_TRUE(Header(index).flags & kDrawObjTransformed);
    // The angle is read back from the matrix, so a rounding difference of up to 2 units is
    // allowed.
    EXPECT_NEAR(FixedProp(index, kRotation), 0x2000, 2);
    EXPECT_FALSE(Header(index).flags & kDrawObjAxisParallel) << "a rotated oval";
    // A zero angle leaves the identity, and with it the object loses its transformation.
    EXPECT_EQ(Set(index, kRotation, TValue(0x01495800, 0)), kStatusDrawChanged);
    EXPECT_FALSE(Header(index).flags & kDrawObjTransformed);
}

TEST_F(ObjectProps, MasterContainerModesSetTheirBits) {
    const int32_t index = Make(rectTool);
    struct TCase {
        int16_t mode;
        uint32_t bits;
        int32_t answer;
    } cases[] = {
        {1, 0, 0},                          // nothing set yet
        {2, 0x1000000, kStatusDrawChanged}, // shared
        {2, 0x1000000, 0},                  // again
        {3, 0x2000000, kStatusDrawChanged}, // own copy
        {7, 0x2000000, 0},                  // no such mode
        {1, 0, kStatusDrawChanged},         // either bit cleared
    };
    // The cases share one object and depend on their order. Mode 3 has to clear the bit mode 2
    // set, and mode 7 must leave the bit of mode 3 alone.
    for (const TCase& c : cases) {
        EXPECT_EQ(Set(index, kMasterMode, TValue(kTypeUInt16, static_cast<uint16_t>(c.mode))),
                  c.answer)
            << c.mode;
        EXPECT_EQ(Header(index).flags & 0x3000000, c.bits) << c.mode;
    }
    // Mode 1 has no bit of its own: it is what an object reads when neither bit is set.
    EXPECT_EQ(Get(index, kMasterMode).GetInt16(), 1);
}

TEST_F(ObjectProps, MovingByAnEdgeAbsolutelyOrRelatively) {
    const int32_t index = Make(rectTool);
    // Setting the left edge moves the object instead of resizing it: from 10 to 50 is a shift of
    // 40, so the right edge goes from 110 to 150.
    EXPECT_EQ(Set(index, kLeft, TValue(0x014A4000, static_cast<uint32_t>(F(50)))),
              kStatusDrawChanged);
    EXPECT_EQ(DefRect(index), TRect(F(50), F(10), F(150), F(110)));
    EXPECT_EQ(Header(index).bounds, DefRect(index));
    EXPECT_EQ(Set(index, kLeft, TValue(0x014A4000, static_cast<uint32_t>(F(50)))), 0);
    // A relative value is added to the position: -5 takes the top from 10 to 5 and the bottom from
    // 110 to 105.
    EXPECT_EQ(
        Set(index, 0x0007D32A, TValue(0x014A4800, static_cast<uint32_t>(F(-5))), kSetRelative),
        kStatusDrawChanged);
    EXPECT_EQ(DefRect(index), TRect(F(50), F(5), F(150), F(105)));
}

TEST_F(ObjectProps, TheClassPropertyConvertsIntoAnotherKind) {
    const int32_t index = Make(rectTool);
    EXPECT_EQ(Set(index, kClass, TValue(kTypeTag, kCRectDToolClassTag)), 0) << "its own class";
    // An unknown class answers 0 and must leave the object a rectangle, or the conversion below
    // would not start from one.
    EXPECT_EQ(Set(index, kClass, TValue(kTypeTag, 0x7E57F042)), 0) << "a class without a tool";
    // The conversion happens in place, so the object is found under the same index afterwards.
    EXPECT_EQ(Set(index, kClass, TValue(kTypeTag, kCOvalDToolClassTag)), kStatusDrawChanged);
    EXPECT_EQ(contents->GetPrimitiveToolClass(index), ovalTool);
    EXPECT_EQ(Get(index, kClass).GetTag(), kCOvalDToolClassTag);
}

} // namespace
