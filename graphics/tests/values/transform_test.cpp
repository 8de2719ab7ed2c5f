#include "graphics/values/transform.h"

#include <gtest/gtest.h>

namespace {

TEST(TransformTest, AnEmptyHandleReadsAsTheDefaults) {
    RTransform t;
    TMatrix m;
    m.tx = 5;
    EXPECT_EQ(t.GetMapping(&m), &m);
    EXPECT_EQ(m, TMatrix());
    int32_t mode = -1;
    Fixed tolerance = 0;
    EXPECT_EQ(t.GetHitTest(&mode, &tolerance), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(tolerance, kHitToleranceDefault);
    EXPECT_EQ(t.GetHitTest(nullptr, nullptr), 0);
    t.MoveTo(0, 0); // the default: stays empty
    EXPECT_EQ(t.Record(), nullptr);
    EXPECT_EQ(t.UseCount(), 0);
}

TEST(TransformTest, ChangesMakeTheRecordAndLowerTheStamp) {
    RTransform t;
    t.Move(kFixedOne, 0);
    ASSERT_NE(t.Record(), nullptr);
    EXPECT_EQ(t.Record()->hitTestMode, kHitTestModeDefault);
    EXPECT_EQ(t.ChangeStamp(), -1);
    t.Rotate(0x4000);
    t.Scale(2 * kFixedOne, 2 * kFixedOne);
    t.Skew(0, 0); // a change all the same
    t.SetHitTest(3, kFixedOne);
    EXPECT_EQ(t.ChangeStamp(), -5);
    EXPECT_EQ(t.GetHitTest(nullptr, nullptr), 3);
    TMatrix m;
    t.GetMapping(&m);
    // (0, 0) moves to (1, 0), turns to (0, 1) and doubles to (0, 2).
    EXPECT_EQ(TPoint{} * m, (TPoint{0, 2 * kFixedOne}));
    TSMatrix other;
    other.MoveTo(3, 4);
    t.Map(other);
    t.GetMapping(&m);
    EXPECT_EQ(m, other);
}

TEST(TransformTest, HandlesShareAndPrivateCopiesStandAlone) {
    RTransform a;
    a.SetHitTest(9, 1);
    RTransform shared(a);
    EXPECT_EQ(a.UseCount(), 2);
    shared.MoveTo(kFixedOne, kFixedOne); // seen through both handles
    TMatrix m;
    a.GetMapping(&m);
    EXPECT_EQ(m.tx, kFixedOne);

    RTransform own(a, true);
    EXPECT_EQ(own.UseCount(), 1);
    EXPECT_NE(own.Record(), a.Record());
    EXPECT_EQ(own.ChangeStamp(), a.ChangeStamp());
    EXPECT_EQ(own.GetHitTest(nullptr, nullptr), 9);
    own.MoveTo(0, 0);
    a.GetMapping(&m);
    EXPECT_EQ(m.tx, kFixedOne);

    RTransform emptyCopy(RTransform(), true);
    EXPECT_EQ(emptyCopy.Record(), nullptr);

    RTransform& same = a;
    a = same; // self-assignment keeps the record
    EXPECT_EQ(a.UseCount(), 2);
    shared = own.Record();
    EXPECT_EQ(a.UseCount(), 1);
    EXPECT_EQ(own.UseCount(), 2);
    shared.Reset();
    EXPECT_EQ(shared.Record(), nullptr);
    EXPECT_EQ(own.UseCount(), 1);
}

TEST(TransformTest, FreeNeverClearsTheHandle) {
    RTransform a;
    a.Init();
    RTransform b(a);
    b.Free(); // not the last: the record lives on
    EXPECT_EQ(a.UseCount(), 1);
    EXPECT_EQ(b.Record(), a.Record());
    b.Detach(); // b holds no reference and must not drop one
    a.Use();
    a.Free();
    EXPECT_EQ(a.UseCount(), 1);
    TTransformData* record = a.Record();
    a.Free(); // freed, and the handle still points: it is not touched again
    EXPECT_EQ(a.Record(), record);
    a.Detach();
}

} // namespace
