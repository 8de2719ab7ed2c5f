// The picture's properties: container values read from the first container and written to all,
// sizes in range and in proportion, scales read whole or mixed, screening limits, the clip-path
// switch and the screen range of EPS pictures.
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/tests/child_process.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"
#include "extensions/Picture/component/pict_contents.h"
#include "extensions/tests/Picture/pict_container_host.h"
#include "extensions/tests/Picture/pict_document_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace pict_props_test {

using pict_test::Bytes;
using pict_test::TDocumentFile;
using pict_test::THostCluster;

constexpr Fixed kPt = 0x10000;
constexpr uint32_t kLeft = 0x0007D30A;
constexpr uint32_t kWidth = 0x0007D1EA;
constexpr uint32_t kScale = 0x0007D2FA;
constexpr uint32_t kTypeX = 0x014A4000;
constexpr uint32_t kTypeWidth = 0x01493800;
constexpr uint32_t kTypeMixed = 0x000788C0;
constexpr uint32_t kTypeAddressPart = 0x0147B000;

// A container's part value.
TValue Part(int32_t index) {
    return TValue(kTypeAddressPart, uintptr_t(0x80000000u | uint32_t(index)));
}

class PictPropsTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        doc = std::make_unique<TDocumentFile>(folder.path + "/props.vdoc");
        for (int i = 0; i < 2; ++i)
            hosts.push_back(std::make_unique<THostCluster>(doc->container));
    }
    void TearDown() override {
        hosts.clear();
        doc.reset();
        KernelTest::TearDown();
    }
    // A present 40 x 20 pt picture in two containers, not connected, at (2, 3) and (6, 7).
    CPictContents* Picture() {
        CPictContents* p = doc->NewPicture();
        p->SetPictData(pict_test::StreamOf(Bytes(64, 0x5A)), kPictTypePNG);
        p->PictInfo().size = TPoint(40 * kPt, 20 * kPt);
        for (int i = 0; i < 2; ++i) {
            const int32_t index = p->InstallInContainer(&hosts[size_t(i)]->token);
            p->SetConnected(index, false);
            const Fixed at = (2 + 4 * i) * kPt;
            p->SetPictDefRect(index, TRect(at, at + kPt, at + 20 * kPt, at + 11 * kPt));
        }
        return p;
    }
    static TRect Rect(CPictContents* p, int32_t index) {
        TRect r;
        p->GetPictDefRect(index, &r);
        return r;
    }

    TestChild::TTempFolder folder;
    std::unique_ptr<TDocumentFile> doc;
    std::vector<std::unique_ptr<THostCluster>> hosts;
};

TEST_F(PictPropsTest, APositionReadsFromTheFirstContainerAndIsWrittenToAll) {
    CPictContents* picture = Picture();
    TValue out;
    EXPECT_EQ(picture->GetProperty(kLeft, &out, nullptr, false), 0);
    EXPECT_EQ(out.Type(), kTypeX);
    EXPECT_EQ(Fixed(uint32_t(out.payload)), 2 * kPt);
    const TValue second = Part(2);
    EXPECT_EQ(picture->GetProperty(kLeft, &out, &second, false), 0);
    EXPECT_EQ(Fixed(uint32_t(out.payload)), 6 * kPt);
    // Without part both move; with one only that container.
    const TValue x(kTypeX, uintptr_t(uint32_t(5 * kPt)));
    EXPECT_EQ(picture->SetProperty(kLeft, &x, nullptr), kStatusChangeDone);
    EXPECT_EQ(Rect(picture, 1).left, 5 * kPt);
    EXPECT_EQ(Rect(picture, 2).left, 5 * kPt);
    EXPECT_EQ(Rect(picture, 2).right - Rect(picture, 2).left, 20 * kPt) << "the width stays";
    EXPECT_EQ(picture->SetProperty(kLeft, &x, nullptr), 0) << "unchanged";
    const TValue x1(kTypeX, uintptr_t(uint32_t(1 * kPt)));
    const TValue first = Part(1);
    EXPECT_EQ(picture->SetProperty(kLeft, &x1, &first), kStatusChangeDone);
    EXPECT_EQ(Rect(picture, 1).left, 1 * kPt);
    EXPECT_EQ(Rect(picture, 2).left, 5 * kPt);
    // A container that is not there.
    const TValue none = Part(9);
    EXPECT_EQ(picture->SetProperty(kLeft, &x1, &none), int32_t(0x8003C048));
}

TEST_F(PictPropsTest, AWidthBelowFourPointsIsARangeErrorAndKeepingProportionsFollowsTheHeight) {
    CPictContents* picture = Picture();
    const TValue first = Part(1);
    const TValue thin(kTypeWidth, uintptr_t(uint32_t(3 * kPt)));
    bool thrown = false;
    try {
        picture->SetProperty(kWidth, &thin, &first);
    } catch (CException* e) {
        thrown = dynamic_cast<CRangeException*>(e) != nullptr;
        e->Release();
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(Rect(picture, 1).right - Rect(picture, 1).left, 20 * kPt);
    // Keep proportions (the document's default, so already on), then 50 points wide: 25 points
    // high, as the 40 x 20 picture.
    const TValue on(kTypeBoolean, uintptr_t(1));
    EXPECT_EQ(picture->SetProperty(0x0170C95A, &on, &first), 0);
    TValue keeps;
    EXPECT_EQ(picture->GetProperty(0x0170C95A, &keeps, &first, false), 0);
    EXPECT_EQ(keeps.payload, 1u);
    const TValue wide(kTypeWidth, uintptr_t(uint32_t(50 * kPt)));
    EXPECT_EQ(picture->SetProperty(kWidth, &wide, &first), kStatusChangeDone);
    const TRect r = Rect(picture, 1);
    EXPECT_LE(std::abs(r.right - r.left - 50 * kPt), 16); // placed within a unit's rounding
    EXPECT_EQ(r.bottom - r.top, 25 * kPt);
}

TEST_F(PictPropsTest, AMixedScaleReadsAsZeroOfTheMixedTypeOrAsAPointWhenAskedWithTheFlag) {
    CPictContents* picture = Picture();
    picture->SetPictDefRect(1, TRect(0, 0, 40 * kPt, 40 * kPt)); // 1.0 x 2.0
    const TValue first = Part(1);
    TValue out;
    EXPECT_EQ(picture->GetProperty(kScale, &out, &first, false), 0);
    EXPECT_EQ(out.Type(), kTypeMixed);
    EXPECT_EQ(out.payload, 0u);
    EXPECT_EQ(picture->GetProperty(kScale, &out, &first, true), 0);
    ASSERT_EQ(out.Type(), kTypePoint);
    EXPECT_EQ(*reinterpret_cast<const TPoint*>(out.payload), TPoint(0x10000, 0x20000));
    EXPECT_EQ(picture->GetProperty(0x0007D20A, &out, &first, false), 0);
    EXPECT_EQ(Fixed(uint32_t(out.payload)), 0x10000);
}

TEST_F(PictPropsTest, TheOwnSwitchesKeepTheirRules) {
    CPictContents* picture = Picture();
    // Screening limits: a lower limit above the upper one keeps the old value.
    picture->PictInfo().infoFlags |= 0x0008;
    picture->StoredPrintProps().followsDocument = -1;
    picture->StoredPrintProps().upper = 5000;
    const TValue high(kTypeFixed, uintptr_t(uint32_t(0xC000))); // 0.75
    EXPECT_EQ(picture->SetProperty(0x0170CAAA, &high, nullptr), int32_t(0x8170C848));
    EXPECT_EQ(picture->StoredPrintProps().lower, 0);
    const TValue low(kTypeFixed, uintptr_t(uint32_t(0x4000))); // 0.25
    EXPECT_EQ(picture->SetProperty(0x0170CAAA, &low, nullptr), kStatusChangeDone);
    EXPECT_EQ(picture->StoredPrintProps().lower, 2500);
    // The clip-path switch set to its value answers 0.
    const std::vector<uint32_t> path = {1, 4, 0, 0, 0x10000, 0, 0x10000, 0x10000, 0, 0};
    picture->AddClipPath(reinterpret_cast<const TCubics*>(path.data()), true);
    const TValue on(kTypeBoolean, uintptr_t(1));
    EXPECT_EQ(picture->SetProperty(0x0170CCDA, &on, nullptr), 0);
    const TValue off(kTypeBoolean, uintptr_t(0));
    EXPECT_EQ(picture->SetProperty(0x0170CCDA, &off, nullptr), kStatusChangeDone);
    EXPECT_FALSE(picture->UsesClipPath());
    // The screen range is for EPS pictures alone.
    TValue out;
    EXPECT_EQ(picture->GetProperty(0x0170CC9A, &out, nullptr, false), kStatusNotAvailable);
    picture->SetPictType(kPictTypeSubstEPS);
    EXPECT_EQ(picture->GetProperty(0x0170CC9A, &out, nullptr, false), 0);
    EXPECT_EQ(out.payload, 0x50537241u);
}

} // namespace pict_props_test
