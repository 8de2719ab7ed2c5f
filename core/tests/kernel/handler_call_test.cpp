// Handlers are called with their own parameter types: a word drawn from a message reaches a
// narrow parameter as the value of that type, whatever its upper bits hold, with either
// compiler's reading of narrow arguments.
#include "core/kernel/message.h"
#include "core/kernel/value.h"
#include "core/tests/kernel_fixture.h"

#include <vector>

namespace {

class HandlerCallTest : public KernelTest {};

constexpr uint32_t kMsgNarrow = 0x72104;
constexpr uint32_t kMsgMixed = 0x72114;
constexpr uint32_t kMsgTooFew = 0x72124;
constexpr uint32_t kMsgWholeMessage = 0x72134;
constexpr uint32_t kMsgEnum = 0x72144;
constexpr uint32_t kParamU8 = 0x72107;
constexpr uint32_t kParamI16 = 0x72117;
constexpr uint32_t kParamFlag = 0x72127;
constexpr uint32_t kParamI8 = 0x72137;
constexpr uint32_t kParamU16 = 0x72147;

enum class TShade : uint8_t { kLight = 1, kDark = 0xC0 };

// What a handler saw, widened: code that takes a narrow argument as already extended would
// widen a full word here.
struct TNarrowSeen {
    int32_t u8 = 0;
    int32_t i16 = 0;
    int32_t flag = 0;
    int32_t i8 = 0;
    int32_t u16 = 0;
};

class CNarrowTarget : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() {
        int32_t p = RegisterMethod(&sClass, kMsgNarrow, &Narrow);
        AddParameter(&sClass, p, kParamU8, kTypeInt32, 0, 4, 0);
        AddParameter(&sClass, p, kParamI16, kTypeInt32, 0, 4, 0);
        AddParameter(&sClass, p, kParamFlag, kTypeInt32, 0, 4, 0);
        AddParameter(&sClass, p, kParamI8, kTypeInt32, 0, 4, 0);
        AddParameter(&sClass, p, kParamU16, kTypeInt32, kParamOptional, 4, 0x1FFFF);
        // Declares two parameters, enters one: the other arrives as 0.
        p = RegisterMethod(&sClass, kMsgTooFew, &TooFew);
        AddParameter(&sClass, p, kParamU8, kTypeInt32, 0, 4, 0);
        RegisterMessageMethod(&sClass, kMsgWholeMessage, &WholeMessage);
        p = RegisterMethod(&sClass, kMsgEnum, &Shade);
        AddParameter(&sClass, p, kParamU8, kTypeInt32, 0, 4, 0);
    }
    TClass* Class() const override { return &sClass; }

    // Narrow parameters, and a narrow answer that must reach the caller sign-extended.
    static int16_t Narrow(CNarrowTarget* self, uint8_t u8, int16_t i16, bool flag, int8_t i8,
                          uint16_t u16) {
        self->seen.push_back({u8, i16, flag, i8, u16});
        return -2;
    }
    static uint32_t TooFew(CNarrowTarget* self, uint8_t u8, uint32_t missing) {
        self->seen.push_back({u8, 0, static_cast<int32_t>(missing), 0, 0});
        return 0;
    }
    static uintptr_t WholeMessage(CNarrowTarget* self, TMessage* message) {
        self->message = message;
        return 7;
    }
    static TShade Shade(CNarrowTarget* self, TShade shade) {
        self->shade = shade;
        return TShade::kDark;
    }

    std::vector<TNarrowSeen> seen;
    TMessage* message = nullptr;
    TShade shade = TShade::kLight;
};
TClass CNarrowTarget::sClass(ClassId(0xF0210), kCObjectClassTag, 0, &CNarrowTarget::RegisterClass);

// A class whose CObject part does not start the object: its handlers get the object itself.
class IOtherFace {
public:
    virtual ~IOtherFace() = default;
    virtual int32_t Face() const { return 1; }
    int64_t otherData = 0x5A5A;
};

class CMixedTarget : public IOtherFace, public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { RegisterMethod(&sClass, kMsgMixed, &Mixed); }
    TClass* Class() const override { return &sClass; }
    static int32_t Mixed(CMixedTarget* self) {
        self->reached = self;
        return self->otherData == 0x5A5A ? 3 : 4;
    }
    const CMixedTarget* reached = nullptr;
};
TClass CMixedTarget::sClass(ClassId(0xF0211), kCObjectClassTag, 0, &CMixedTarget::RegisterClass);

struct TNarrowCase {
    uint32_t u8, i16, flag, i8;
    TNarrowSeen wanted;
};

TEST_F(HandlerCallTest, NarrowParametersGetTheValuesOfTheirTypes) {
    const TNarrowCase cases[] = {
        {0x12u, 0x0345u, 1u, 0x7Fu, {0x12, 0x345, 1, 127, 0xFFFF}},
        // Upper bits set in every word: only the declared width counts; a bool is whether
        // the word is nonzero.
        {0x1FFu, 0x18000u, 0x100u, 0xFFFFFF80u, {0xFF, -32768, 1, -128, 0xFFFF}},
        {0xFFFFFF00u, 0xFFFFFFFFu, 0u, 0x180u, {0x00, -1, 0, -128, 0xFFFF}},
        {0x80u, 0x7FFFu, 0xFFFFFFFFu, 0x101u, {0x80, 32767, 1, 1, 0xFFFF}},
    };
    for (const TNarrowCase& c : cases) {
        auto* target = new CNarrowTarget;
        TMessage m(kMsgNarrow, nullptr, 0, 4, kParamU8, kEncode32, kTypeInt32, c.u8, kParamI16,
                   kEncode32, kTypeInt32, c.i16, kParamFlag, kEncode32, kTypeInt32, c.flag,
                   kParamI8, kEncode32, kTypeInt32, c.i8);
        EXPECT_EQ(target->Message(&m), -2);
        ASSERT_EQ(target->seen.size(), 1u);
        const TNarrowSeen& got = target->seen[0];
        EXPECT_EQ(got.u8, c.wanted.u8) << c.u8;
        EXPECT_EQ(got.i16, c.wanted.i16) << c.i16;
        EXPECT_EQ(got.flag, c.wanted.flag) << c.flag;
        EXPECT_EQ(got.i8, c.wanted.i8) << c.i8;
        EXPECT_EQ(got.u16, c.wanted.u16); // the default 0x1FFFF, read as 16 bits
        target->Release();
    }
}

TEST_F(HandlerCallTest, AGivenSixteenBitWordIsCutToItsWidth) {
    auto* target = new CNarrowTarget;
    TMessage m(kMsgNarrow, nullptr, 0, 5, kParamU8, kEncode32, kTypeInt32, 1u, kParamI16, kEncode32,
               kTypeInt32, 2u, kParamFlag, kEncode32, kTypeInt32, 0u, kParamI8, kEncode32,
               kTypeInt32, 3u, kParamU16, kEncode32, kTypeInt32, 0x1ABCDu);
    EXPECT_EQ(target->Message(&m), -2);
    ASSERT_EQ(target->seen.size(), 1u);
    EXPECT_EQ(target->seen[0].u16, 0xABCD);
    EXPECT_EQ(target->seen[0].flag, 0);
    target->Release();
}

TEST_F(HandlerCallTest, ParametersNotEnteredArriveAsZero) {
    auto* target = new CNarrowTarget;
    TMessage m(kMsgTooFew, nullptr, 0, 1, kParamU8, kEncode32, kTypeInt32, 0x305u);
    EXPECT_EQ(target->Message(&m), 0);
    ASSERT_EQ(target->seen.size(), 1u);
    EXPECT_EQ(target->seen[0].u8, 5);
    EXPECT_EQ(target->seen[0].flag, 0); // the word not drawn
    target->Release();
}

TEST_F(HandlerCallTest, AMessageHandlerGetsTheMessageItself) {
    auto* target = new CNarrowTarget;
    TMessage m(kMsgWholeMessage, nullptr);
    EXPECT_EQ(target->Message(&m), 7);
    EXPECT_EQ(target->message, &m);
    target->Release();
}

TEST_F(HandlerCallTest, EnumsTravelAsTheirUnderlyingType) {
    auto* target = new CNarrowTarget;
    TMessage m(kMsgEnum, nullptr, 0, 1, kParamU8, kEncode32, kTypeInt32, 0xFF01u);
    EXPECT_EQ(target->Message(&m), 0xC0);
    EXPECT_EQ(target->shade, TShade::kLight);
    target->Release();
}

TEST_F(HandlerCallTest, TheReceiverIsTheObjectOfTheHandlersClass) {
    auto* target = new CMixedTarget;
    CObject* asObject = target;
    ASSERT_NE(static_cast<void*>(asObject), static_cast<void*>(target));
    {
        // Gone before the object: a zombie hold keeps only an object whose CObject part
        // starts it.
        TMessage m(kMsgMixed, nullptr);
        EXPECT_EQ(asObject->Message(&m), 3);
    }
    EXPECT_EQ(target->reached, target);
    target->Release();
}

} // namespace
