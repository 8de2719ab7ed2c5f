// Targets: how a command's target routes property reads and writes, what counts as no target,
// and the receiver of a message target.
#include "components/commands/command_target.h"

#include "components/tests/commands/command_fixture.h"
#include "core/kernel/token.h"

namespace {

using namespace command_fixture;

using TargetTest = CommandTest;

TEST_F(TargetTest, ATargetTagReachesTheObjectAsAPartCodeAndTagZeroAsNoParameter) {
    struct TCase {
        uint32_t targetTag;
        uint32_t parameterType;
    };
    const TCase cases[] = {{0, 0}, {0x1234, kTypePartCode}};
    for (const TCase& c : cases) {
        TTarget t;
        t.object = target;
        t.targetTag = c.targetTag;
        t.Setup();
        TValue out;
        EXPECT_EQ(t.GetProperty(kPropLevel, &out), 0);
        EXPECT_EQ(target->readParameterType, c.parameterType) << c.targetTag;
        EXPECT_EQ(target->readParameter, c.targetTag);
    }
}

TEST_F(TargetTest, AnEmptyTokenIsNoTarget) {
    TTarget t;
    t.token = new TToken; // names nothing
    TValue out;
    EXPECT_EQ(t.GetProperty(kPropLevel, &out), kStatusRefused);
    const TValue seven(kTypeInt32, 7);
    EXPECT_EQ(t.SetProperty(kPropLevel, &seven), kStatusNoTargetToSet);
    TToken whole;
    EXPECT_EQ(t.GetTarget(&whole), nullptr);
    // Nothing to send either: no message is posted.
    t.SendValue(kPropLevel, &seven, true, false, nullptr, 0);
    EXPECT_EQ(dispatcher->MainQueue()->Peek(), nullptr);
    EXPECT_TRUE(Settle());
    EXPECT_TRUE(target->setData.empty());
}

TEST_F(TargetTest, AnEmptyTokenBesideAnObjectLeavesTheObjectTheTarget) {
    TTarget t;
    t.object = target;
    t.Setup();            // the object finds no token of its own
    t.token = new TToken; // names nothing
    const TValue seven(kTypeInt32, 7);
    EXPECT_GE(t.SetProperty(kPropLevel, &seven), 0);
    EXPECT_EQ(target->level, 7);
}

TEST_F(TargetTest, SendValueDeliversAPropertyTokenAndTheValue) {
    TTarget t;
    t.object = target;
    t.Setup();
    target->level = 1;
    const TValue five(kTypeInt32, 5);
    t.SendValue(kPropLevel, &five, true, false, nullptr, kPostRecord);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(target->level, 5);
    ASSERT_EQ(target->setData.size(), 1u);
    EXPECT_EQ(target->setData[0].keys, (std::vector<uint32_t>{kElemPropTarget, kElemPropValue}));
    EXPECT_EQ(five.GetInt32(), 5); // a copy was sent
}

TEST_F(TargetTest, ATargetTagTravelsWithAPostedValueAsThePartCode) {
    TTarget t;
    t.object = target;
    t.targetTag = 0x57840;
    t.Setup();
    // The token keeps its part after the call that made it.
    TToken token;
    ASSERT_NE(t.GetTarget(&token), nullptr);
    TValue out;
    EXPECT_EQ(t.GetProperty(kPropLevel, &out), 0);
    ASSERT_NE(token.PartCode(), nullptr);
    EXPECT_EQ(token.PartCode()->Type(), kTypePartCode);
    EXPECT_EQ(token.PartCode()->payload, 0x57840u);
    // The message, served later, hands the part to the object with the value.
    const TValue five(kTypeInt32, 5);
    t.SendValue(kPropLevel, &five, true, false, nullptr, kPostRecord);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(target->level, 5);
    EXPECT_EQ(target->setParameterType, kTypePartCode);
    EXPECT_EQ(target->setParameter, 0x57840u);
}

TEST_F(TargetTest, AMessageTargetWithTagZeroMakesNoReceiver) {
    TMsgTarget t;
    t.target.object = target;
    t.Setup(0, nullptr);
    EXPECT_EQ(t.receiver, nullptr);
    // With a message tag it wraps a template; reads then go to the receiver.
    TMsgTarget wrapped;
    wrapped.target.object = target;
    wrapped.Setup(kMsgPropSetData, nullptr);
    EXPECT_NE(wrapped.receiver, nullptr);
}

TEST_F(TargetTest, TargetsAreEqualByObjectAndTagOrByToken) {
    TTarget a;
    a.object = target;
    a.Setup();
    TTarget b(a);
    EXPECT_TRUE(a == b);
    b.targetTag = 3;
    EXPECT_FALSE(a == b);
    TTarget c;
    TTarget d;
    EXPECT_TRUE(c == d);
    d.token = new TToken(target, kPropLevel, nullptr);
    EXPECT_FALSE(c == d);
}

} // namespace
