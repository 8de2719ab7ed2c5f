/*
 * Checks that regions reported for a window while an update group is open are collected in one
 * record for that window and reach the host window when the last group on it ends. The tests add
 * regions through AddRegion or InvalidateWindowRegion and compare the update region read back from
 * a real host window. Where a group sits in an inner scope, the checks before its closing brace
 * see the collecting and those after it the result. Other tests cover scrolling, a window that is
 * destroyed or closed meanwhile, and a second thread held back by the lock flag.
 */
#include "ui/views/windows/update_group.h"

#include "core/lists/object_list.h"
#include "host/graphics/graphics_region.h"
#include "host/window/window_calls.h"
#include "runtime/application/threads/semaphore.h"
#include "runtime/tests/loom_fixture.h"
#include "ui/views/container.h"
#include "ui/views/view.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using HostGraphics::TRegion;

// Takes edges and converts them to a position and size: Box(80, 10, 95, 20) starts at 80,10 and is
// 15 wide and 10 high.
TRegion Box(int32_t l, int32_t t, int32_t r, int32_t b) {
    return TRegion(HostGraphics::TRect{l, t, r - l, b - t});
}

// Text for failure messages: Box(20, 20, 30, 30) reads "20,20 10x10; ".
std::string Describe(const TRegion& r) {
    std::string s;
    for (const HostGraphics::TRect& b : r.Rects())
        s += std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" +
             std::to_string(b.height) + "; ";
    return s;
}

// A window with a sub-view, shown in a host window whose update region starts empty.
class UpdateGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        c.lpfnWndProc = &DefWindowProcW;
        c.lpszClassName = u"VorlanoUpdateGroupTest";
        RegisterClassExW(&c);
        hwnd = CreateWindowExW(0, c.lpszClassName, u"", kWSPopup | kWSVisible, 0, 0, 200, 100,
                               nullptr, nullptr, nullptr, nullptr);
        // A new visible window is waiting to be painted. Without this its own area would be mixed
        // into every region compared later.
        ValidateRect(hwnd, nullptr);
        window = new CWindow;
        window->SetWinWindow(hwnd);
        view = new CView;
        window->AddSubView(view, nullptr, 0);
    }
    void TearDown() override {
        // A test that gives up its reference early sets the pointer to null, so that it isn't
        // released twice.
        if (view) view->Release();
        if (window) window->Release();
        DestroyWindow(hwnd);
        UnregisterClassW(c.lpszClassName, nullptr);
    }
    // Reads without erasing or validating, so a test can look more than once.
    TRegion HostUpdate() const {
        TRegion r;
        GetUpdateRgn(hwnd, &r, false);
        return r;
    }

    WNDCLASSEXW c{};
    HWND hwnd = nullptr;
    CWindow* window = nullptr;
    CView* view = nullptr;
};

TEST_F(UpdateGroupTest, GroupsOnOneWindowShareARecordAndInvalidateWhenTheLastEnds) {
    EXPECT_FALSE(TUpdateGroup::HasRecord(window));
    // On the heap, so that it can end before the second group, which is the order under test.
    auto* first = new TUpdateGroup(view);
    // Counted with the first group open, so it includes the hold of the shared record.
    const uint16_t holds = window->ZombieCount();
    {
        TUpdateGroup second(window);
        EXPECT_EQ(window->ZombieCount(), holds); // one record, one hold
        TRegion a = Box(0, 0, 10, 10);
        TRegion b = Box(20, 20, 30, 30);
        EXPECT_TRUE(TUpdateGroup::AddRegion(window, &a));
        EXPECT_TRUE(TUpdateGroup::AddRegion(view->Window(), &b));
        delete first;
        EXPECT_TRUE(TUpdateGroup::HasRecord(window));
        EXPECT_TRUE(HostUpdate().IsEmpty()); // not before the second ends
    }
    EXPECT_FALSE(TUpdateGroup::HasRecord(window));
    // The result is the exact union of both boxes, not the rectangle around them: the space
    // between stays valid.
    TRegion expected = Box(0, 0, 10, 10);
    TRegion b = Box(20, 20, 30, 30);
    expected.Combine(b, HostGraphics::TCombineMode::kUnion);
    EXPECT_EQ(HostUpdate(), expected) << Describe(HostUpdate());
}

TEST_F(UpdateGroupTest, EntriesComeFromAListAndViewsWithoutWindowGiveEmptyOnes) {
    auto* loose = new CView;
    auto* list = new CObjectList;
    list->InsertBefore(1, view, true);
    list->InsertBefore(2, loose, true);
    list->InsertBefore(3, window, true);
    {
        // Three entries but one record: view and window belong to the same window, and loose has
        // none.
        TUpdateGroup group(list);
        EXPECT_EQ(group.Count(), 3);
        // Null adds no entry, while a view without a window does, so the count goes from 3 to 4.
        group.AddView(nullptr);
        group.AddView(loose);
        EXPECT_EQ(group.Count(), 4);
        EXPECT_TRUE(TUpdateGroup::HasRecord(window));
        EXPECT_FALSE(TUpdateGroup::AddRegion(loose, nullptr));
    }
    EXPECT_FALSE(TUpdateGroup::HasRecord(window));
    TUpdateGroup empty(nullptr);
    EXPECT_EQ(empty.Count(), 0);
    list->Release();
    loose->Release();
}

TEST_F(UpdateGroupTest, AWindowDestroyedMeanwhileIsNotInvalidatedAndItsRegionIsFreed) {
    {
        TUpdateGroup group(view);
        TRegion a = Box(0, 0, 50, 50);
        TUpdateGroup::AddRegion(window, &a);
        // The view leaves first, so that the fixture can still release it by itself afterwards.
        window->RemoveSubView(view, 0);
        window->Release();
        window = nullptr; // a zombie now, held by the record
    }
    // The host window still exists, so an empty region shows that the collected box was dropped
    // and not sent.
    EXPECT_TRUE(HostUpdate().IsEmpty());
}

TEST_F(UpdateGroupTest, ScrollingMovesThePendingPartAndDropsWhatLeavesTheArea) {
    TUpdateGroup group(view);
    TRegion scrolled = Box(0, 0, 100, 100);
    // Nothing pending: nothing changes.
    TUpdateGroup::AdjustForScroll(10, 0, hwnd, &scrolled);
    EXPECT_EQ(TUpdateGroup::PendingRegion(window), nullptr);

    TRegion pending = Box(80, 10, 95, 20);  // inside; moves right by 10, half leaves
    TRegion outside = Box(150, 0, 160, 10); // outside the area: stays
    TUpdateGroup::AddRegion(window, &pending);
    TUpdateGroup::AddRegion(window, &outside);
    TUpdateGroup::AdjustForScroll(10, 5, hwnd, &scrolled);
    // The box 80..95 by 10..20 moves by 10 and 5 to 90..105 by 15..25, and is cut off at the
    // area's right edge, 100.
    TRegion expected = Box(90, 15, 100, 25);
    expected.Combine(outside, HostGraphics::TCombineMode::kUnion);
    EXPECT_EQ(*TUpdateGroup::PendingRegion(window), expected);
    // Another host window's scroll leaves it alone.
    TUpdateGroup::AdjustForScroll(-50, 0, nullptr, &scrolled);
    EXPECT_EQ(*TUpdateGroup::PendingRegion(window), expected);
}

class UpdateGroupLockTest : public LoomTest {};

TEST_F(UpdateGroupLockTest, TheLockFlagMakesASecondThreadWaitOnTheWindowsSemaphore) {
    auto* window = new CWindow;
    std::atomic<bool> got{false};
    CTestThread* t = nullptr;
    {
        TUpdateGroup group(window, kUpdateGroupLock);
        ASSERT_NE(window->Semaphore(), nullptr);
        EXPECT_EQ(window->Semaphore()->Holder(), main);
        // Runs on its own thread and has to wait in the group's constructor, before got is set.
        t = new CTestThread(loom, 0, [&](CTestThread*) {
            TUpdateGroup other(window, kUpdateGroupLock);
            got = true;
        });
        ASSERT_TRUE(YieldUntil([&] { return t->WaitingFor(nullptr) != nullptr; }));
        EXPECT_FALSE(got.load());
    }
    // Joined after the group has ended: inside the scope the thread would still be waiting for the
    // semaphore held here.
    Join(t);
    EXPECT_TRUE(got.load());
    EXPECT_EQ(window->Semaphore()->Holder(), nullptr);
    EXPECT_FALSE(TUpdateGroup::HasRecord(window));
    t->Release();
    window->Release();
}

TEST_F(UpdateGroupTest, TheHostInvalidationPathCollectsWhileAGroupIsOpen) {
    TRegion a = Box(0, 0, 10, 10);
    {
        TUpdateGroup group(view);
        // True means that an open group took the region; without a group, below, the answer is
        // false.
        EXPECT_TRUE(TUpdateGroup::InvalidateWindowRegion(window, &a));
        EXPECT_TRUE(HostUpdate().IsEmpty()) << "collected, not yet invalidated";
    }
    EXPECT_EQ(HostUpdate(), a) << Describe(HostUpdate());
    // Clears the first box, so that the last check sees b alone.
    ValidateRect(hwnd, nullptr);
    TRegion b = Box(20, 20, 30, 30);
    EXPECT_FALSE(TUpdateGroup::InvalidateWindowRegion(window, &b));
    EXPECT_EQ(HostUpdate(), b) << "without a group it goes to the host window at once";
}

// A desktop-like container that notes, as a window leaves it, whether the window's close runs
// inside an update group, and adds a region to it then.
class CClosingHost : public CContainer {
public:
    void RemoveSubView(CView* sub, uint16_t flags) override {
        // Asked before the base class takes the window out, while the close is still running.
        inGroup = TUpdateGroup::HasRecord(sub);
        TRegion damage = Box(5, 5, 15, 15);
        TUpdateGroup::AddRegion(sub, &damage);
        CContainer::RemoveSubView(sub, flags);
    }
    bool inGroup = false;
};

TEST_F(UpdateGroupTest, AWindowClosesInsideAnUpdateGroupThatRepaintsOnceAfterwards) {
    auto* host = new CClosingHost;
    host->AddSubView(window, nullptr, 0);
    // The fixture still holds the window, so it can be examined after the close.
    window->CloseWindow(0);
    EXPECT_TRUE(host->inGroup);
    EXPECT_FALSE(TUpdateGroup::HasRecord(window)) << "the group ended with the close";
    EXPECT_EQ(HostUpdate(), Box(5, 5, 15, 15)) << Describe(HostUpdate());
    host->Release();
}

} // namespace
