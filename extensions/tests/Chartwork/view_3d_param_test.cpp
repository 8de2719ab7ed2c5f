// The 3D view parameters: their defaults, the viewing distance, rotations composed in front of
// the current one and about any axis, cloning, a stored set in either byte order, and stored
// outside data that would divide by zero or carry NaN into the projection made sound.
#include "components/tests/styles/style_cluster_fixture.h"
#include "core/tests/cluster_byte_order.h"
#include "core/tests/exception_expect.h"
#include "extensions/Chartwork/drawing/view_3d_param.h"
#include "extensions/Chartwork/model/prop_readers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kViewParamClusterType = 0x63677670; // 'cgvp'

// The comparison is exact, with no tolerance, so it holds only where the tested matrix comes from
// the same calculation on the same three angles as SetRot does here.
void ExpectMatrixOf(const TGMatrix& m, double x, double y, double z) {
    TGMatrix want;
    want.SetRot(x, y, z);
    EXPECT_TRUE(m == want);
}

// Storage tests go through the helpers in a fixed order: NewParams makes the head object, the test
// changes it, Rewritten gives its bytes, HiLo or WithDouble alters a copy of them, and ReadBack
// opens the result as a new object. Tests that need no storage build the parameters directly with
// a null placeholder.
class View3DParamTest : public StoredClusterTest {
protected:
    CGView3DParam* NewParams() {
        return NewHead<CGView3DParam>(kViewParamClusterType, [](CObject* placeholder) {
            return new CGView3DParam(placeholder);
        });
    }
    // The stored form high byte first: every raw number of the dictionary turned.
    Bytes HiLo(const Bytes& lo) {
        return cluster_byte_order::ToHiLo(lo, container->DocuClassList(), [](uint8_t*, size_t) {});
    }
    // highFirst must match the order the bytes are really in. A head object of another class makes
    // the cast give null, so callers assert on the result before using it.
    CGView3DParam* ReadBack(const Bytes& bytes, bool highFirst) {
        Reopen(bytes, highFirst);
        return dynamic_cast<CGView3DParam*>(*cluster);
    }
    // The stored form with a raw double field of the parameters replaced.
    Bytes WithDouble(const Bytes& lo, uint32_t fieldTag, double v) {
        // The edit works on a copy, so one stored form can serve every row of a table.
        Bytes b = lo;
        cluster_byte_order::EditObjectsOfClass(b, container->DocuClassList(),
                                               kCGView3DParamClassTag,
                                               [&](const TStoredField& f, uint8_t* p) {
                                                   // The eight bytes go in as the machine holds them,
                                                   // so the tag must name a raw double and the input
                                                   // must not have been through HiLo. A tag that occurs
                                                   // more than once is replaced at each place.
                                                   if (f.tag == fieldTag)
                                                       std::memcpy(p, &v, sizeof v);
                                               },
                                               {});
        return b;
    }
};

TEST_F(View3DParamTest, ANewSetHasTheDefaults) {
    CGView3DParam p(nullptr);
    EXPECT_EQ(p.Flags(), 0x0F);
    EXPECT_TRUE(p.Light().Equal(TGVector{200, 150, 200}));
    EXPECT_TRUE(p.Viewpoint().Equal(TGVector{0, 0, 500}));
    EXPECT_EQ(p.MinViewpointDistance(), 500.0);
    EXPECT_EQ(p.XScale(), 1.0);
    EXPECT_EQ(p.YScale(), 1.0);
    EXPECT_EQ(p.XOffset(), 0);
    EXPECT_EQ(p.YOffset(), 0);
    EXPECT_TRUE(p.Rotation() == TGMatrix());
}

TEST_F(View3DParamTest, TheViewingDistanceNeverFallsBelowTheLeast) {
    CGView3DParam p(nullptr);
    // The temporary least distance can raise the eye but not lower it under the set's own 500: 300
    // leaves z at 500, 800 moves it to 800, and ResetPerspective drops the temporary value again.
    p.SetTempMinVPDistance(300);
    EXPECT_EQ(p.Viewpoint().z, 500.0);
    p.SetTempMinVPDistance(800);
    EXPECT_EQ(p.Viewpoint().z, 800.0);
    p.ResetPerspective();
    EXPECT_EQ(p.Viewpoint().z, 500.0);
}

TEST_F(View3DParamTest, RotationsCompose) {
    CGView3DParam p(nullptr);
    p.SetRotate(10, 20, 30);
    // Composing a zero turn must give back exactly 10, 20 and 30. Any drift in recovering the
    // angles would build up over repeated calls.
    p.AddRotate(0, 0, 0);
    EXPECT_EQ(p.RotX(), 10);
    EXPECT_EQ(p.RotY(), 20);
    EXPECT_EQ(p.RotZ(), 30);
    ExpectMatrixOf(p.Rotation(), 10, 20, 30);
    TGMatrix inverse;
    p.GetInversMatrix(&inverse);
    // MMul changes its left operand in place, hence the copy. A matrix times its inverse is the
    // identity, so the first row begins 1, 0, with a small tolerance for rounding.
    TGMatrix product = p.Rotation();
    product.MMul(inverse);
    EXPECT_NEAR(product.m00, 1, 1e-12);
    EXPECT_NEAR(product.m01, 0, 1e-12);
}

TEST_F(View3DParamTest, RotationAboutAnAxis) {
    CGView3DParam p(nullptr);
    TGVector z{0, 0, 1};
    p.AddRotateAnyScaler(&z, 10.3);
    EXPECT_DOUBLE_EQ(p.RotZ(), 10.3);
    EXPECT_EQ(p.RotX(), 0);
    EXPECT_EQ(p.RotY(), 0);
    // The angle keeps 10.3 while the matrix equals the one for 10, so the matrix cannot be checked
    // against the raw angle.
    ExpectMatrixOf(p.Rotation(), 0, 0, 10); // the matrix takes the snapped angles
    // Along x the x alignment is skipped: a turn about x stays a turn about x.
    CGView3DParam q(nullptr);
    // The axis has length 5, yet the turn below is still 20: the length of the axis must not scale
    // the angle.
    TGVector x{5, 0, 0};
    q.AddRotateAnyScaler(&x, 20);
    EXPECT_DOUBLE_EQ(q.RotX(), 20);
    EXPECT_NEAR(q.RotY(), 0, 1e-9);
    EXPECT_NEAR(q.RotZ(), 0, 1e-9);
    // No axis: nothing turns.
    TGVector none;
    // A zero vector has no direction, and dividing by its length would give NaN. The call must
    // leave the earlier 20 about x as it was.
    q.AddRotateAnyScaler(&none, 45);
    EXPECT_DOUBLE_EQ(q.RotX(), 20);
}

// The fields are properties under their tags; a set value is made sound as a read one is.
TEST_F(View3DParamTest, PropertiesReadAndSetTheFields) {
    CGView3DParam p(nullptr);
    // The returned code tells whether the field changed. The parameter d outlives both calls, so
    // the pointer given to Set stays valid throughout.
    auto setDouble = [&](uint32_t tag, double d) {
        TValue v;
        v.Set(kTypeDouble, &d, sizeof d, false);
        return p.SetProperty(tag, &v, nullptr);
    };
    // Setting an angle has to rebuild the matrix as well, since the two are kept separately.
    // Giving the same 90 again reports no change.
    EXPECT_EQ(setDouble(kCgFieldRotZ, 90.0), kReadChanged);
    ExpectMatrixOf(p.Rotation(), 0, 0, 90);
    EXPECT_EQ(setDouble(kCgFieldRotZ, 90.0), kReadUnchanged);
    setDouble(kCgFieldYScale, 0.0);
    EXPECT_EQ(p.YScale(), 1.0) << "a zero scale would divide the chart away";
    // NaN is replaced by 0 for this angle alone; the z angle of 90 set earlier survives, as the
    // matrix check shows.
    setDouble(kCgFieldRotX, NAN);
    EXPECT_EQ(p.RotX(), 0.0);
    ExpectMatrixOf(p.Rotation(), 0, 0, 90);
    TValue out;
    EXPECT_EQ(p.GetProperty(kCgFieldRotZ, &out, nullptr, true), 0);
    ASSERT_EQ(out.Type(), kTypeDouble);
    EXPECT_EQ(out.GetDouble(), 90.0);
}

TEST_F(View3DParamTest, CloningAsksForItsOwnClass) {
    CGView3DParam p(nullptr);
    p.SetRotate(5, 6, 7);
    p.SetOffsets(3, 4);
    TClonePB pb;
    // The purpose in value1 decides whether Clone makes a copy. The piece purpose does, while
    // 0x12340 below ends in an error status instead of a null result.
    pb.value1 = kClonePurposePiece;
    CObject* made = p.Clone(&pb);
    auto* copy = dynamic_cast<CGView3DParam*>(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->RotY(), 6);
    EXPECT_EQ(copy->YOffset(), 4);
    // The clone is a separate object whose reference the test holds, so it is released here; p
    // lives on the stack and is not.
    copy->Release();
    TClonePB other;
    other.value1 = 0x12340;
    EXPECT_ERROR_STATUS(p.Clone(&other), 0x80050818);
}

TEST_F(View3DParamTest, AStoredSetComesBackInEitherByteOrder) {
    CGView3DParam* p = NewParams();
    p->SetRotate(12.5, -30, 45);
    TGVector axis{1, 2, 3};
    p->AddRotateAnyScaler(&axis, 7.3);
    p->SetScales(1.25, 0.5);
    // The bytes of 0x123456 all differ, so a missed turn shows: as a 32-bit number it would read
    // 0x56341200. The negative offset checks that the sign survives too.
    p->SetOffsets(0x123456, -0x20000);
    p->SetFlags(0x05);
    p->SetTempMinVPDistance(900);
    // The axis turn leaves angles that are not round numbers, so the expected values are taken
    // from the object itself, before it is rewritten; p is not used after that.
    const double rx = p->RotX(), ry = p->RotY(), rz = p->RotZ();
    const TGMatrix rotation = p->Rotation();
    const Bytes lo = Rewritten(p);
    for (const bool highFirst : {false, true}) {
        SCOPED_TRACE(highFirst);
        CGView3DParam* back = ReadBack(highFirst ? HiLo(lo) : lo, highFirst);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->RotX(), rx);
        EXPECT_EQ(back->RotY(), ry);
        EXPECT_EQ(back->RotZ(), rz);
        EXPECT_TRUE(back->Rotation() == rotation);
        EXPECT_EQ(back->XScale(), 1.25);
        EXPECT_EQ(back->YScale(), 0.5);
        EXPECT_EQ(back->XOffset(), 0x123456);
        EXPECT_EQ(back->YOffset(), -0x20000);
        EXPECT_EQ(back->Flags(), 0x05);
        EXPECT_TRUE(back->Viewpoint().Equal(TGVector{0, 0, 900}));
        EXPECT_TRUE(back->Light().Equal(TGVector{200, 150, 200}));
    }
}

// Stored values that would divide by zero or carry NaN into the projection give the defaults.
TEST_F(View3DParamTest, StoredOutsideDataIsMadeSound) {
    CGView3DParam* p = NewParams();
    // Angles other than zero give a stored matrix that differs from the identity, so a matrix
    // simply reset to the identity would fail the check below.
    p->SetRotate(10, 20, 30);
    const Bytes lo = Rewritten(p);
    const double inf = std::numeric_limits<double>::infinity();
    // Each row spoils one field and leaves the rest as stored. The element 7.0 is finite, so
    // testing for NaN would not catch it; it is put right only if the matrix is rebuilt from the
    // angles.
    const struct {
        const char* name;
        uint32_t field;
        double value;
    } rows[] = {
        {"NaN angle", kCgFieldRotY, NAN},
        {"infinite angle", kCgFieldRotX, -inf},
        {"zero x scale", kCgFieldXScale, 0.0},
        {"NaN y scale", kCgFieldYScale, NAN},
        {"zero distance", kCgFieldMinViewpointDistance, 0.0},
        {"negative distance", kCgFieldMinViewpointDistance, -50.0},
        {"matrix element", kCgFieldM11, 7.0},
        {"NaN matrix element", kCgFieldM20, NAN},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CGView3DParam* back = ReadBack(WithDouble(lo, r.field, r.value), false);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(std::isfinite(back->RotX()) && std::isfinite(back->RotY()));
        EXPECT_NE(back->XScale(), 0.0);
        EXPECT_TRUE(std::isfinite(back->YScale()));
        EXPECT_GT(back->MinViewpointDistance(), 0.0);
        EXPECT_GT(back->Viewpoint().z, 0.0);
        // This ties the matrix to whatever angles survived, including an angle replaced because it
        // was NaN or infinite.
        ExpectMatrixOf(back->Rotation(), back->RotX(), back->RotY(), back->RotZ());
        TGVector v{50, 60, 70};
        v.RotateConvert(back);
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
}

TEST_F(View3DParamTest, AStoredEyeAtOrBehindThePlaneIsReset) {
    CGView3DParam* p = NewParams();
    const Bytes lo = Rewritten(p);
    // NAN is a float constant, and the list needs one element type, hence the conversion to
    // double.
    for (double z : {0.0, -500.0, double(NAN)}) {
        SCOPED_TRACE(z);
        Bytes b = lo;
        int seen = 0; // the light's z comes first, then the viewpoint's
        cluster_byte_order::EditObjectsOfClass(b, container->DocuClassList(),
                                               kCGView3DParamClassTag,
                                               [&](const TStoredField& f, uint8_t* at) {
                                                   // The light and the viewpoint share this tag, so
                                                   // position tells them apart. The count rises only on
                                                   // a tag match, because && stops early, and the
                                                   // assertion below fails if the set ever stores
                                                   // another number of vectors.
                                                   if (f.tag == kCgFieldVectorZ && ++seen == 2)
                                                       std::memcpy(at, &z, sizeof z);
                                               },
                                               {});
        ASSERT_EQ(seen, 2);
        CGView3DParam* back = ReadBack(b, false);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->Viewpoint().Equal(TGVector{0, 0, 500}));
        TGVector v{0, 0, 0};
        TPoint out;
        // The origin lies straight ahead of an eye at (0, 0, 500), so it must project to (0, 0).
        // An eye left at distance zero would have no usable perspective.
        v.Convert2TPoint(&out, back->Viewpoint());
        EXPECT_EQ(out, TPoint(0, 0));
    }
}

} // namespace
