#include "ui/views/hierarchy_info.h"

#include "core/kernel/temp_ref.h"
#include "ui/views/container.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TNotice {
    CView* view;
    int32_t kind;
    std::vector<uint32_t> tags;
    CView* pair[2];
};

std::vector<TNotice>* gNotices = nullptr;

// A container that records each change it hears and adds a record of its own when collecting.
class TRecordingView : public CContainer {
public:
    void HierachyChange(THierachyInfo* info, int32_t kind) override {
        TNotice n{this, kind, {}, {nullptr, nullptr}};
        uint16_t cursor = 0;
        uint32_t tag;
        CView* payload[2] = {nullptr, nullptr};
        while (info->Next(&cursor, &tag, payload, sizeof payload)) {
            n.tags.push_back(tag);
            if (tag == kHierachyRecordSuperView) std::copy(payload, payload + 2, n.pair);
        }
        if (gNotices) gNotices->push_back(n);
        CContainer::HierachyChange(info, kind);
    }
    THierachyInfo* CollectHierachyInfo(uint16_t flag, THierachyInfo* info) override {
        if (!addsRecord) return info;
        const uint16_t f = flag;
        return THierachyInfo::Append(info, 0x12345, &f, sizeof f);
    }
    bool addsRecord = false;
};

class HierarchyChangeTest : public ::testing::Test {
protected:
    void SetUp() override { gNotices = &notices; }
    void TearDown() override { gNotices = nullptr; }
    std::vector<TNotice> notices;
};

TEST_F(HierarchyChangeTest, AttachAndDetachAnnounceTheSuperViewRecord) {
    TempRef<TRecordingView> root(new TRecordingView), view(new TRecordingView);
    root->addsRecord = true;
    root->AddSubView(view.Get(), nullptr, 0);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].view, view.Get());
    EXPECT_EQ(notices[0].kind, kHierachyAdded);
    EXPECT_EQ(notices[0].tags, (std::vector<uint32_t>{kHierachyRecordSuperView, 0x12345}));
    EXPECT_EQ(notices[0].pair[0], view.Get());
    EXPECT_EQ(notices[0].pair[1], root.Get());

    notices.clear();
    root->RemoveSubView(view.Get(), 0);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, kHierachyRemoved);
    EXPECT_EQ(view->SuperView(), nullptr);
}

TEST_F(HierarchyChangeTest, DisposalReachesSubViewsAsRemovalWhenHeldElsewhere) {
    TempRef<TRecordingView> root(new TRecordingView), view(new TRecordingView);
    auto* onlyHeldByView = new TRecordingView;
    TempRef<TRecordingView> heldByTest(new TRecordingView);
    root->AddSubView(view.Get(), nullptr, 0);
    view->AddSubView(onlyHeldByView, nullptr, 0);
    onlyHeldByView->Release(); // the view's list holds the only reference now
    view->AddSubView(heldByTest.Get(), nullptr, 0);
    const int16_t seed = heldByTest->FocusSeed();
    notices.clear();
    root->RemoveSubView(view.Get(), kRemoveForDisposal);
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].view, view.Get());
    EXPECT_EQ(notices[0].kind, kHierachyDisposed);
    EXPECT_EQ(notices[1].view, onlyHeldByView);
    EXPECT_EQ(notices[1].kind, kHierachyDisposed);
    EXPECT_EQ(notices[2].view, heldByTest.Get());
    EXPECT_EQ(notices[2].kind, kHierachyRemoved);
    EXPECT_NE(heldByTest->FocusSeed(), seed); // a change takes a new focus serial
}

TEST(HierarchyInfoTest, RecordsWalkWithinTheBlock) {
    THierachyInfo* info = THierachyInfo::Make();
    const uint32_t word = 7;
    info = THierachyInfo::Append(info, 1, &word, sizeof word);
    info = THierachyInfo::Append(info, 2, nullptr, 0);
    EXPECT_EQ(info->count, 2);
    EXPECT_EQ(info->totalSize, 4 + 10 + 6);
    uint16_t cursor = 0;
    uint32_t tag = 0, payload = 0;
    ASSERT_TRUE(info->Next(&cursor, &tag, &payload, sizeof payload));
    EXPECT_EQ(tag, 1u);
    EXPECT_EQ(payload, 7u);
    ASSERT_TRUE(info->Next(&cursor, &tag, &payload, sizeof payload));
    EXPECT_EQ(tag, 2u);
    EXPECT_FALSE(info->Next(&cursor, &tag, &payload, sizeof payload));
    // A record whose size runs past the block ends the walk.
    info->totalSize = 12;
    cursor = 0;
    EXPECT_FALSE(info->Next(&cursor, &tag, &payload, sizeof payload));
    FreeHierachyInfo(info);
}

} // namespace
