// Drawing changes, reflow and the used size: what is deferred inside a change and what is
// done at once, the quick path of the right and bottom edges, and the size answers for layout
// and zoom.
#include "draw/tests/draw_fixture.h"

#include "components/tests/host_messages.h"
#include "components/tests/tenant_host.h"
#include "components/kernel/tenants.h"
#include "core/kernel/temp_ref.h"
#include "ui/component_views/mivo_view.h"
#include "core/tests/application_fixture.h"
#include "core/kernel/class_list.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/lists/fixed_list.h"
#include "core/lists/list32.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "storage/sections/section_list.h"
#include "graphics/values/ink.h"
#include "graphics/values/matrix.h"
#include "ui/views/layout/layouter.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

// A view that logs which containers heard of a change of theirs.
class CLoggingDrawView : public CDrawView {
public:
    explicit CLoggingDrawView(CDrawContents* contents) : CDrawView(contents) {}
    // Notes the call and then lets the base do its work, so the tests can still check the
    // container state that the view keeps.
    void SetContainerOverlap(int16_t container, bool overlapped) override {
        told.push_back(container);
        CDrawView::SetContainerOverlap(container, overlapped);
    }
    // Tenant indexes as stored in the objects' headers, not object indexes, in the order the view
    // was told.
    std::vector<int16_t> told;
};

class DrawChanges : public DrawTest {
protected:
    // An object with the bounds; a container shows the tenant of that index.
    int32_t Object(const TRect& bounds, int16_t tenant = 0, uint32_t flags = 0) {
        // The record is raw bytes, so the tenant index is copied to its header offset. Tenant 0
        // leaves the object a plain shape, which the drawing does not treat as a container.
        std::vector<uint8_t> record = Record(1, bounds, 0, flags);
        std::memcpy(record.data() + offsetof(TDrawObjHeader, tenant), &tenant, 2);
        return Append(record);
    }
    // Gives the object new bounds and tells the drawing, as a tool does after a move.
    void MoveTo(int32_t index, const TRect& bounds) {
        // The new bounds go into the stored record before the drawing is told, because a
        // recalculation of the used size may scan the records; told first, it would still find the
        // old bounds.
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        std::memcpy(handle.Lock() + offsetof(TDrawObjHeader, bounds), &bounds, sizeof bounds);
        contents->ReleaseObjectData(index, &handle, true);
        contents->DrawObjChangedMapping(index, bounds, TMatrix());
    }
    // Makes object 1 of the drawing (bounds 100 × 50, the flags) the container of the tenant;
    // answers the tenant index, and the object's own reference in *reference.
    int16_t PlaceTenant(CDrawContents* drawing, CObject* tenant, uint32_t flags,
                        int32_t* reference) {
        // Object and tenant need each other's numbers, so this takes two passes: the object is
        // inserted first to have a reference for NewTenant, and the tenant index that comes back
        // is then written into the object's record.
        std::vector<uint8_t> record = Record(1, TRect(0, 0, F(100), F(50)), 0, flags);
        drawing->InsertBefore(1, record.data(), static_cast<uint32_t>(record.size()));
        *reference = drawing->CreateObjectDataRef(1, 0);
        const TAddress slot(tenant, 0x90000001);
        TAddress tenantAddress;
        const auto t = static_cast<int16_t>(
            drawing->InitTenants()->NewTenant(&slot, reference, &tenantAddress));
        SetContainer(drawing, flags, t);
        return t;
    }
    // Gives object 1 of the drawing the flags and the tenant index.
    static void SetContainer(CDrawContents* drawing, uint32_t flags, int16_t tenant) {
        // Replaces the whole flags word. A flag the caller does not pass is cleared, which tests
        // use to switch margins off.
        THandle handle;
        drawing->GetObjectData(1, &handle, nullptr, true);
        std::memcpy(handle.Lock() + offsetof(TDrawObjHeader, flags), &flags, 4);
        std::memcpy(handle.Lock() + offsetof(TDrawObjHeader, tenant), &tenant, 2);
        drawing->ReleaseObjectData(1, &handle, true);
    }
};

struct TChangeKind {
    uint32_t kind;
    bool full; // the used size and the views wait for the end of the change
};

class DrawChangeKinds : public DrawChanges, public testing::WithParamInterface<TChangeKind> {};

TEST_P(DrawChangeKinds, ChangeMessagesWaitForTheEndAndFullChangesAlsoTheSizeAndViews) {
    // The container is added first and so lies below the shape. The shape meets it before and
    // after the move, so the container must hear of the move whatever the kind of change.
    const int32_t container = Object(TRect(0, 0, F(100), F(100)), 1);
    const int32_t shape = Object(TRect(F(50), F(50), F(150), F(120)));
    CLoggingDrawView view(contents);
    ASSERT_EQ(contents->UsedSize(), TPoint(F(150), F(120)));

    contents->StartChangeDrawing(GetParam().kind);
    // The size would grow from 150 × 120 to 200 × 130. Whether it does so here or only at the end
    // is what separates the two sorts of change.
    MoveTo(shape, TRect(F(60), F(60), F(200), F(130)));
    const TRect area(F(60), F(60), F(200), F(130));
    contents->InvalidateViews(&area, 1);
    EXPECT_TRUE(view.told.empty()) << "the container hears of it at the end";
    EXPECT_EQ(contents->ReflowObjects(), std::vector<int32_t>{container});
    // The mark goes onto the stored object at once, although the view has not yet been told; it is
    // cleared when the overlap is worked out again at the end.
    EXPECT_TRUE(Header(container).flags & kDrawObjOverlapStale);
    if (GetParam().full) {
        EXPECT_EQ(contents->UsedSize(), TPoint(F(150), F(120))) << "the size waits";
        EXPECT_TRUE(view.InvalidRects().empty()) << "the views wait";
    } else {
        EXPECT_EQ(contents->UsedSize(), TPoint(F(200), F(130))) << "the size follows at once";
        EXPECT_EQ(view.InvalidRects(), std::vector<TRect>{area}) << "invalidated at once";
    }

    // Empties what the view has collected so far, so that the checks below see only what the end
    // of the change invalidates.
    view.Validate();
    contents->StopChangeDrawing(&area, 1);
    EXPECT_EQ(view.told, std::vector<int16_t>{1});
    EXPECT_TRUE(contents->ReflowObjects().empty());
    // Both change bits must be gone, or later moves would still be treated as part of this change.
    EXPECT_EQ(contents->DrawingFlags() & (kDrawingChangeMessages | kDrawingChangeOpen), 0u);
    EXPECT_EQ(contents->UsedSize(), TPoint(F(200), F(130)));
    if (GetParam().full) {
        EXPECT_EQ(view.InvalidRects(), std::vector<TRect>{area});
    } else {
        EXPECT_TRUE(view.InvalidRects().empty()) << "nothing more at the end";
    }
    EXPECT_FALSE(Header(container).flags & kDrawObjOverlapStale) << "recomputed when told";
}

// Kinds 0 and 11 hold back the size and the views; 5 and 10 hold back only what containers are
// told.
INSTANTIATE_TEST_SUITE_P(Kinds, DrawChangeKinds,
                         testing::Values(TChangeKind{5, false}, TChangeKind{0, true},
                                         TChangeKind{11, true}, TChangeKind{10, false}));

// The stored bit 0x20 says that objects came by a piece clone; only a drawing whose hilites
// follow the selection (run-time state, not in the stored word) has its views drawn again
// whole when its selection becomes active or stops being so.
TEST_F(DrawChanges, OnlyHilitesThatFollowTheSelectionRedrawTheViewsWhenItsActivityChanges) {
    constexpr int32_t kBecomesActive = 0, kStopsBeingActive = 2;
    CLoggingDrawView view(contents);
    TempRef<CDrawSelection> selection(new CDrawSelection(contents, &view));
    contents->SetDrawingFlag(kDrawingPieceTransferred, true);
    // Adding the view and setting the flag may have left areas invalid, so the view starts clean
    // for the two notifications.
    view.Validate();
    selection->Notify(kBecomesActive, 0, 1, nullptr);
    selection->Notify(kStopsBeingActive, 0, 1, nullptr);
    EXPECT_FALSE(view.WhollyInvalid()) << "objects that came by a clone draw nothing again";
    EXPECT_TRUE(view.InvalidRects().empty());

    // The stored bit is taken away before the run-time setting comes on, so the redraws below can
    // only come from the setting.
    contents->SetDrawingFlag(kDrawingPieceTransferred, false);
    contents->SetHilitesFollowSelection(true);
    EXPECT_EQ(contents->DrawingFlags() & kDrawingPieceTransferred, 0u)
        << "the stored word does not hold it";
    for (const int32_t code : {kBecomesActive, kStopsBeingActive}) {
        SCOPED_TRACE(code);
        view.Validate();
        selection->Notify(code, 0, 1, nullptr);
        EXPECT_TRUE(view.WhollyInvalid()) << "drawn again whole";
    }
    selection->SwitchNotifications(false);
}

TEST_F(DrawChanges, OutsideAChangeTheContainersBelowAreToldAtOnce) {
    // After the move to (50, 50)–(60, 60) the shape meets the bounds of three containers: this
    // one, the hidden one and the one above. Only tenant 1 is both visible and below, so only it
    // is told.
    const int32_t lower = Object(TRect(0, 0, F(100), F(100)), 1);
    Object(TRect(F(300), 0, F(400), F(100)), 2); // not met by the moved object
    const int32_t hidden = Object(TRect(0, 0, F(100), F(100)), 3, kDrawObjHidden);
    const int32_t shape = Object(TRect(F(500), F(500), F(510), F(510)));
    const int32_t above = Object(TRect(0, 0, F(100), F(100)), 4);
    CLoggingDrawView view(contents);
    MoveTo(shape, TRect(F(50), F(50), F(60), F(60)));
    EXPECT_EQ(view.told, std::vector<int16_t>{1}) << "only the visible container below it";
    EXPECT_TRUE(contents->ReflowObjects().empty());
    EXPECT_FALSE(Header(hidden).flags & kDrawObjOverlapStale);
    EXPECT_FALSE(Header(above).flags & kDrawObjOverlapStale) << "above the moved object";
    EXPECT_EQ(view.ContainerState(1)->overlapped, true);
    (void)lower;
}

TEST_F(DrawChanges, AReflowThatIncludesTheObjectTellsTheContainerItself) {
    Object(TRect(0, 0, F(100), F(100)), 1);
    const int32_t moved = Object(TRect(F(50), F(50), F(150), F(150)), 2);
    CLoggingDrawView view(contents);
    // With false, only containers below the object are told; with true, an object that is itself a
    // container is added after them.
    contents->InitiateReflow(moved, false);
    EXPECT_EQ(view.told, std::vector<int16_t>{1});
    view.told.clear();
    contents->InitiateReflow(moved, true);
    EXPECT_EQ(view.told, (std::vector<int16_t>{1, 2})) << "in list order, itself last";
    view.told.clear();
    contents->StartChangeDrawing(5);
    // The same reflow is asked for twice inside the change, to show that the pending list takes
    // each object once and the end tells each container once.
    contents->InitiateReflow(moved, true);
    contents->InitiateReflow(moved, true);
    EXPECT_EQ(contents->ReflowObjects(), (std::vector<int32_t>{1, 2})) << "each once";
    contents->StopChangeDrawing(nullptr, 0);
    EXPECT_EQ(view.told, (std::vector<int16_t>{1, 2}));
}

TEST_F(DrawChanges, CollectingTakesTheContainerItselfAndStrictlyLowerOnes) {
    const int32_t lower = Object(TRect(0, 0, F(100), F(100)), 1);
    const int32_t shape = Object(TRect(F(50), F(50), F(60), F(60)));
    const int32_t upper = Object(TRect(F(40), F(40), F(80), F(80)), 2);
    CLoggingDrawView view(contents);
    // Collecting fills the pending array even when no change is open, and leaves the telling to a
    // later flush. The shape has no tenant, so asking to include it adds nothing.
    contents->CollectReflowInformation(shape, true);
    EXPECT_EQ(contents->ReflowObjects(), std::vector<int32_t>{lower}) << "a shape is not taken";
    // The first container lies below this one too, but is already pending from the shape's
    // collection and is not entered again.
    contents->CollectReflowInformation(upper, true);
    EXPECT_EQ(contents->ReflowObjects(), (std::vector<int32_t>{lower, upper}))
        << "a container is, once";
    EXPECT_TRUE(view.told.empty()) << "collecting tells nobody";
    // Object 0 names nothing, so the call adds no container of its own; it only tells those
    // already pending and empties the array.
    contents->InitiateReflow(0, false);
    EXPECT_EQ(view.told, (std::vector<int16_t>{1, 2})) << "a pending array is flushed";
    EXPECT_TRUE(contents->ReflowObjects().empty());
}

// The group tool's class, for a tool that stands for it.
TClass sGroupToolClass(kCGroupDToolClassTag, kCDrawToolClassTag, 0, nullptr);

class CGroupTestTool : public CTestTool {
public:
    CGroupTestTool() : CTestTool(kToolPlain, 0, 0) {}
    // The class is the only difference from the plain tool, so the drawing must know a group by
    // its tool's class and not by a mark in the record.
    TClass* Class() const override { return &sGroupToolClass; }
};

// A drawing whose objects of tool index 2 are groups.
class DrawGroups : public DrawChanges {
protected:
    void SetUp() override {
        DrawChanges::SetUp();
        // Tool indexes in records count from 1: index 1 is the plain tool in table[0], index 2 the
        // group tool in table[1]. The table is a member because the drawing uses it in place.
        table[0] = plain = new CTestTool(kToolPlain, 0, 0);
        table[1] = group = new CGroupTestTool;
        contents->SetDrawToolPtrList(table, 2);
    }
    void TearDown() override {
        // The drawing must let go of the table before the tools are released, or its teardown
        // could reach released tools.
        contents->SetDrawToolPtrList(nullptr, 0);
        plain->Release();
        group->Release();
        DrawChanges::TearDown();
    }
    // A group of the members (object indexes; 0 stands for a reference that names nothing).
    int32_t Group(const TRect& bounds, const std::vector<int32_t>& members,
                  int32_t countOverRun = 0) {
        // The member count is written at offset 42 and the references follow from 46, four bytes
        // each, so a group of three is 58 bytes long.
        std::vector<uint8_t> record = Record(2, bounds);
        record.resize(46 + 4 * members.size());
        // A count raised beyond the stored references makes a damaged group, to check that reading
        // the members stops at the end of the record.
        const auto count = static_cast<uint32_t>(members.size() + countOverRun);
        std::memcpy(record.data() + 42, &count, 4);
        for (size_t k = 0; k < members.size(); ++k) {
            // Members are stored as object references, not indexes. A 0 in the list becomes a
            // number for which no reference was made.
            const int32_t reference =
                members[k] ? contents->CreateObjectDataRef(members[k], 0) : 0x7FFFFF;
            std::memcpy(record.data() + 46 + 4 * k, &reference, 4);
        }
        return Append(record);
    }
    // Makes the group at `index` hold `member` as its first member.
    void SetFirstMember(int32_t index, int32_t member) {
        // Overwrites the first reference in the stored record. Group can only name objects that
        // exist already, so two groups that hold each other have to be closed into a ring
        // afterwards.
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        const int32_t reference = contents->CreateObjectDataRef(member, 0);
        std::memcpy(handle.Lock() + 46, &reference, 4);
        contents->ReleaseObjectData(index, &handle, true);
    }
    CDrawTool* table[2] = {};
    CTestTool* plain = nullptr;
    CTestTool* group = nullptr;
};

TEST_F(DrawGroups, AGroupReflowsTheContainersBelowEachMemberFromTheLastMember) {
    Object(TRect(0, 0, F(100), F(50)), 1);
    Object(TRect(F(100), 0, F(200), F(50)), 2); // between the members: met by no member
    Object(TRect(F(200), 0, F(300), F(50)), 3);
    const int32_t first = Object(TRect(F(10), F(10), F(20), F(20)));
    const int32_t second = Object(TRect(F(210), F(10), F(220), F(20)));
    // The group spans 10 to 220 and so crosses all three containers, but its members at 10–20 and
    // 210–220 meet only the first and third. The middle one shows whether the group's own bounds
    // were used by mistake.
    const int32_t g = Group(TRect(F(10), F(10), F(220), F(20)), {first, second});
    CLoggingDrawView view(contents);
    ASSERT_EQ(contents->GroupMembers(g), (std::vector<int32_t>{first, second}));

    contents->InitiateReflow(g, false);
    EXPECT_EQ(view.told, (std::vector<int16_t>{3, 1})) << "the last member's containers first";
    EXPECT_FALSE(Header(2).flags & kDrawObjOverlapStale) << "only the group's bounds meet it";

    view.told.clear();
    contents->StartChangeDrawing(5);
    contents->InitiateReflow(g, false);
    // The pending list keeps the order from the last member to the first, so telling at the end
    // gives the same order as telling at once.
    EXPECT_EQ(contents->ReflowObjects(), (std::vector<int32_t>{3, 1}));
    contents->StopChangeDrawing(nullptr, 0);
    EXPECT_EQ(view.told, (std::vector<int16_t>{3, 1}));

    view.told.clear();
    contents->CollectReflowInformation(g, true);
    EXPECT_EQ(contents->ReflowObjects(), (std::vector<int32_t>{3, 1}))
        << "members that are no containers are not taken themselves";
    EXPECT_TRUE(view.told.empty());
}

TEST_F(DrawGroups, NestedGroupsGiveTheirMembersAndAGroupWithoutMembersChangesNothing) {
    const int32_t lower = Object(TRect(0, 0, F(100), F(50)), 1);
    const int32_t member = Object(TRect(F(10), F(10), F(20), F(20)));
    const int32_t inner = Group(TRect(F(10), F(10), F(20), F(20)), {member});
    const int32_t container = Object(TRect(F(30), F(10), F(40), F(20)), 2);
    // Holds a group, a lost reference and a container, and claims six members where three are
    // stored.
    const int32_t outer = Group(TRect(F(10), F(10), F(40), F(20)), {inner, 0, container}, 3);
    EXPECT_EQ(contents->GroupMembers(outer), (std::vector<int32_t>{member, container}))
        << "an inner group's member in its place; a lost reference and a count beyond the "
           "record left out";
    EXPECT_TRUE(contents->GroupMembers(member).empty()) << "no group";

    CLoggingDrawView view(contents);
    // Members are taken from the last: the container member brings the object below it and then
    // itself, and the inner group's member then finds that lower object already pending.
    contents->CollectReflowInformation(outer, true);
    EXPECT_EQ(contents->ReflowObjects(), (std::vector<int32_t>{lower, container}))
        << "the container member collects itself";
    contents->InitiateReflow(0, false);

    // Two groups that hold each other: each is entered once.
    SetFirstMember(inner, outer);
    EXPECT_EQ(contents->GroupMembers(outer), std::vector<int32_t>{container});

    const int32_t empty = Group(TRect(0, 0, F(100), F(50)), {});
    view.told.clear();
    contents->InitiateReflow(empty, true);
    EXPECT_TRUE(view.told.empty()) << "its bounds meet the container, but it has no members";
    EXPECT_FALSE(Header(lower).flags & kDrawObjOverlapStale);
    // Refills the pending array, to show that the empty group below still flushes what others have
    // collected, although it adds nothing itself.
    contents->CollectReflowInformation(container, true);
    ASSERT_EQ(contents->ReflowObjects(), (std::vector<int32_t>{lower, container}));
    contents->InitiateReflow(empty, true);
    EXPECT_EQ(view.told, (std::vector<int16_t>{1, 2})) << "the pending array is flushed";
    EXPECT_TRUE(contents->ReflowObjects().empty());
}

TEST_F(DrawGroups, ASelectionsPrimitivesCanBringEachGroupsMembers) {
    const int32_t member = Object(TRect(F(10), F(10), F(20), F(20)));
    const int32_t inner = Group(TRect(F(10), F(10), F(20), F(20)), {member});
    const int32_t single = Object(TRect(F(30), F(10), F(40), F(20)));
    const int32_t outer = Group(TRect(F(10), F(10), F(40), F(20)), {single, inner});
    const int32_t alone = Object(TRect(0, 0, F(5), F(5)));
    auto* selection = new CDrawSelection(contents, nullptr);
    selection->AddToSelection(alone);
    selection->AddToSelection(outer);
    // Takes over the list it is given and releases it after copying; a null list gives an empty
    // result.
    auto values = [](CList32* list) {
        std::vector<int32_t> v;
        for (int32_t i = 1; list && i <= list->Count(); ++i)
            v.push_back(list->At(i));
        if (list) list->Release();
        return v;
    };
    // The selected objects are 5 and 4. Group 4 is followed by its members 3 and 2 in their stored
    // order, and group 2 in turn by its member 1.
    EXPECT_EQ(values(contents->PrimitiveSelection(selection, CDrawContents::kPrimitiveSelMembers)),
              (std::vector<int32_t>{alone, outer, single, inner, member}))
        << "each group, then what it holds";
    // Sorting applies to the whole result with the members in it, giving object indexes 1 to 5.
    EXPECT_EQ(
        values(contents->PrimitiveSelection(selection, CDrawContents::kPrimitiveSelMembers |
                                                           CDrawContents::kPrimitiveSelSorted)),
        (std::vector<int32_t>{member, inner, single, outer, alone}));
    EXPECT_EQ(values(contents->PrimitiveSelection(selection, CDrawContents::kPrimitiveSelSorted)),
              (std::vector<int32_t>{outer, alone}))
        << "without the flag a group stands alone";
    selection->Release();
}

TEST_F(DrawChanges, TheRightEdgeObjectMovingRightNeedsNoScanAndMovingLeftHandsTheEdgeOn) {
    const int32_t edge = Object(TRect(0, 0, F(100), F(40)));
    const int32_t other = Object(TRect(0, 0, F(50), F(80)));
    // A drawing without views keeps its stored size, so the view is what makes the used size and
    // the two edge references follow the objects.
    CDrawView view(contents);
    ASSERT_EQ(contents->UsedSize(), TPoint(F(100), F(80)));
    ASSERT_EQ(contents->GetRefObject(contents->RightEdgeRef()), edge);
    ASSERT_EQ(contents->GetRefObject(contents->BottomEdgeRef()), other);

    // The width follows the bounds given for the edge object; a scan of the records (which
    // still say 100) would not.
    const TRect further(0, 0, F(150), F(40));
    // Only the bounds passed in are new; the record is untouched. The object already holds the
    // right edge and moves further right, so the new width can be taken from these bounds alone.
    contents->RecalcUsedSize(&further, edge, false);
    EXPECT_EQ(contents->UsedSize(), TPoint(F(150), F(80)));
    EXPECT_EQ(contents->GetRefObject(contents->RightEdgeRef()), edge);

    // Each edge holds one use of its object's reference. The count is noted before the edge moves
    // on, to check that this use is returned.
    const int32_t edgeRef = contents->RightEdgeRef();
    const int32_t usesBefore = contents->ReferenceUses(edgeRef);
    MoveTo(edge, TRect(0, 0, F(40), F(40)));
    EXPECT_EQ(contents->UsedSize(), TPoint(F(50), F(80))) << "a full scan";
    EXPECT_EQ(contents->GetRefObject(contents->RightEdgeRef()), other) << "the edge moved on";
    EXPECT_EQ(contents->ReferenceUses(edgeRef), usesBefore - 1) << "the old edge gave its use back";

    // Another object passing the edge takes it over through a scan.
    MoveTo(edge, TRect(0, 0, F(60), F(90)));
    EXPECT_EQ(contents->UsedSize(), TPoint(F(60), F(90)));
    EXPECT_EQ(contents->GetRefObject(contents->RightEdgeRef()), edge);
    EXPECT_EQ(contents->GetRefObject(contents->BottomEdgeRef()), edge);
}

TEST_F(DrawChanges, PublishersReachFourBeyondTheirAreaButNeverHoldAnEdge) {
    Object(TRect(0, 0, F(100), F(100)));
    auto* publishers = new CFixedList(contents, 24, 0, 0, 0, 0);
    // The key marks this property list as the drawing's publishers; it is set before the list is
    // handed over.
    publishers->SetListKey(0x014FE040);
    // Only the area at the start of the 24-byte element matters here; the rest stays zero.
    uint8_t element[24] = {};
    const TRect area(F(10), F(10), F(300), F(50));
    std::memcpy(element, &area, sizeof area);
    publishers->InsertBefore(1, element, true);
    contents->AddPropertyList(publishers); // the drawing holds it now

    // Set before the view is made, since the arrival of the first view is what works out the size
    // here.
    contents->SetDrawingFlag(kDrawingHasPublishers, true);
    CDrawView view(contents);
    // Across, the publisher reaches 300 + 4 = 304, beyond the object's 100. Down, 50 + 4 = 54
    // stays inside the object's 100, so the object keeps the bottom edge.
    EXPECT_EQ(contents->UsedSize(), TPoint(F(304), F(100)));
    EXPECT_EQ(contents->RightEdgeRef(), 0) << "a publisher is never the edge";
    EXPECT_EQ(contents->GetRefObject(contents->BottomEdgeRef()), 1);
}

TEST_F(DrawChanges, ADrawingWithoutViewsKeepsItsStoredUsedSize) {
    const int32_t shape = Object(TRect(0, 0, F(100), F(40)));
    contents->SetUsedSize(TPoint(F(300), F(200)));
    MoveTo(shape, TRect(0, 0, F(500), F(600)));
    // The explicit recalculation and the full change below are the other ways to a new size;
    // without a view they leave the stored 300 × 200 alone, just as the move does.
    contents->RecalcUsedSize(nullptr, 0, true);
    contents->StartChangeDrawing(0);
    contents->StopChangeDrawing(nullptr, 0);
    EXPECT_EQ(contents->UsedSize(), TPoint(F(300), F(200)));
    EXPECT_EQ(contents->RightEdgeRef(), 0);
}

TEST_F(DrawChanges, DeletingAnEdgeObjectGivesUpItsEdgeReference) {
    const int32_t edge = Object(TRect(0, 0, F(100), F(100)));
    CDrawView view(contents);
    const int32_t reference = contents->RightEdgeRef();
    // One object holds both edges, so its reference carries two uses from them, and giving up the
    // object must return both.
    ASSERT_EQ(reference, contents->BottomEdgeRef());
    const int32_t uses = contents->ReferenceUses(reference);
    contents->UsedSizeDeleteObject(reference);
    EXPECT_EQ(contents->RightEdgeRef(), 0);
    EXPECT_EQ(contents->BottomEdgeRef(), 0);
    EXPECT_EQ(contents->ReferenceUses(reference), uses - 2) << "one use for each edge";
    (void)edge;
}

// The desired size of a layout request, per axis mode.
struct TDesiredCase {
    uint8_t mode;
    TPoint min, max;
    Fixed expected; // for the width of a drawing 200.0 wide; -1: left alone
};

class DrawDesiredSize : public DrawChanges, public testing::WithParamInterface<TDesiredCase> {};

// The object's right side is at 200, not its width of 190, and 1.5 is added as margin, giving
// 201.5 before the limits.
TEST_P(DrawDesiredSize, TheObjectsCornerWithAMarginWithinTheLimits) {
    Object(TRect(F(10), F(10), F(200), F(100)));
    TMessage message(0x65050, nullptr);
    message.MakeQuery();
    TLayoutPB layout;
    layout.kindX = GetParam().mode;
    layout.min = GetParam().min;
    layout.max = GetParam().max;
    // A preset that no computed size gives, so an axis the drawing leaves alone still reads -1.
    layout.desired = TPoint(-1, -1);
    EXPECT_EQ(contents->DesiredSize(&message, &layout), 0);
    EXPECT_EQ(layout.desired.x, GetParam().expected);
}

// A limit of zero counts as none. Mode 1 cuts 201.5 down to the maximum of 150, and in mode 0 the
// minimum of 300 raises it; mode 2 does not apply the maximum, and 0xFF leaves the width
// unanswered.
INSTANTIATE_TEST_SUITE_P(Modes, DrawDesiredSize,
                         testing::Values(TDesiredCase{0, TPoint(), TPoint(), F(201.5)},
                                         TDesiredCase{1, TPoint(), TPoint(F(150), 0), F(150)},
                                         TDesiredCase{0, TPoint(F(300), 0), TPoint(), F(300)},
                                         TDesiredCase{2, TPoint(), TPoint(F(150), 0), F(201.5)},
                                         TDesiredCase{0xFF, TPoint(), TPoint(), -1}));

TEST_F(DrawChanges, AnEmptyDrawingWantsNoSizeAndHasNoZoomLimit) {
    TMessage message(0x65050, nullptr);
    message.MakeQuery();
    TLayoutPB layout;
    layout.kindX = layout.kindY = kLayoutPBFixed;
    layout.desired = TPoint(F(7), F(7));
    contents->DesiredSize(&message, &layout);
    // Both sides were preset to 7, so zero shows that the drawing did answer, and that the 1.5
    // margin is added only when there is something to show.
    EXPECT_EQ(layout.desired, TPoint(0, 0)) << "no margin on zero";
    // With no extent there is nothing to divide by, and -1 stands for no limit.
    EXPECT_EQ(contents->CalcMaxZoom(), -1);

    // Turns the same message from a query into a plain one; the drawing now has an object to
    // measure, but must leave the preset alone.
    message.MakeMessage();
    layout.desired = TPoint(F(7), F(7));
    Object(TRect(0, 0, F(10), F(10)));
    contents->DesiredSize(&message, &layout);
    EXPECT_EQ(layout.desired, TPoint(F(7), F(7))) << "only a query is answered";
}

TEST_F(DrawChanges, ThreeHundredByTwoHundredPointsZoomToOneHundred) {
    Object(TRect(0, 0, F(300), F(200)));
    // The longer side decides: 30000 / 300 = 100.0, or 0x640000. The shorter side of 200 would
    // give 150.0.
    EXPECT_EQ(contents->CalcMaxZoom(), 0x640000) << "from the objects, without views";
    CDrawView view(contents);
    // With a view present the stored used size is the basis, and its negative height of -300 again
    // counts as 300.
    contents->SetUsedSize(TPoint(F(200), F(-300)));
    EXPECT_EQ(contents->CalcMaxZoom(), 0x640000) << "from the used size, by its magnitude";
    contents->SetUsedSize(TPoint(F(7), F(0)));
    // 30000 / 7 is 4285.7143: the whole part is 0x10BD and the fraction, 0.7143 × 65536 = 46811.4,
    // rounds to 0xB6DB.
    EXPECT_EQ(contents->CalcMaxZoom(), 0x10BDB6DB) << "30000 / 7 to the nearest unit";
}

TEST_F(DrawChanges, ObjectsLeftAndAboveTheOriginStillLimitTheZoomByTheirExtent) {
    Object(TRect(F(-300), F(-200), F(-100), F(-50)));
    // The 100 is the magnitude of the right side at -100; the objects' width of 200 would have
    // given 150.0.
    EXPECT_EQ(contents->CalcMaxZoom(), 0x12C0000) << "300.0: 30000 / 100, never negative";
}

// An observer that logs the messages of changed contents it hears.
class CNoticeLog : public CObject {
public:
    static TClass sClass;
    // Enters the handler in the class, so a log hears this message as soon as it observes
    // something, without any set-up of the single object.
    static void RegisterClass() { host_messages::EnterHandler(&sClass, 0x3C334, &Heard); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Heard(CObject* self, TMessage* message) {
        // The sender is kept rather than a count, so tests can check that the drawing passes the
        // change on under its own name.
        static_cast<CNoticeLog*>(self)->senders.push_back(message->Sender());
        return 0;
    }
    std::vector<CObject*> senders;
};
TClass CNoticeLog::sClass(0x7E57D042, kCObjectClassTag, 0, &CNoticeLog::RegisterClass);

TEST_F(DrawChanges, AContentsChangeIsPassedToTheObserversAndAnythingElseToTheBase) {
    EXPECT_EQ(contents->ChangedNotification(nullptr, nullptr, 0x1454828), kStatusPassToBase)
        << "no observers";
    auto* observer = new CNoticeLog;
    contents->AddObserver(observer);
    // This call differs from the answered one only in the kind of change, so the base gets it
    // because of the kind, with an observer present.
    EXPECT_EQ(contents->ChangedNotification(nullptr, nullptr, 0x1454838), kStatusPassToBase);
    EXPECT_TRUE(observer->senders.empty());
    EXPECT_EQ(contents->ChangedNotification(nullptr, nullptr, 0x1454828), 0);
    EXPECT_EQ(observer->senders, std::vector<CObject*>{contents});
    contents->RemoveObserver(observer);
    observer->Release();
}

// A master's drawing hears of the texts its objects show; a text whose object left it, and
// every text once the drawing lets go, no longer has the drawing among its observers.
TEST_F(DrawChanges, TheDrawingObservesOnlyTheTextsItStillFollows) {
    TempRef<CObject> kept(new CObject);
    TempRef<CObject> gone(new CObject);
    // Counts how often the drawing is among the text's observers, so following a text twice would
    // show as 2.
    const auto heard = [this](CObject* text) {
        int32_t count = 0;
        TObserverIterator it(text);
        CObject* observer = nullptr;
        while (it.PlusPlus(&observer))
            if (observer == contents) ++count;
        return count;
    };
    contents->FollowText(kept.Get());
    contents->FollowText(gone.Get());
    contents->FollowText(gone.Get());
    EXPECT_EQ(heard(kept.Get()), 1);
    EXPECT_EQ(heard(gone.Get()), 1) << "followed once";
    // Works as the full set of texts to keep: one left out is let go, and one already followed is
    // not entered a second time.
    contents->FollowOnlyTexts({kept.Get()});
    EXPECT_EQ(heard(kept.Get()), 1);
    EXPECT_FALSE(gone->HasObservers());
    // An empty set lets go of every text, and does so while the texts still exist.
    contents->FollowOnlyTexts({});
    EXPECT_FALSE(kept->HasObservers());
}

// A tool that notes which objects it recalculated.
class CRecalcTool : public CTestTool {
public:
    CRecalcTool() : CTestTool(kToolC, 0, 1) {}
    void Recalc(CDrawContents*, int32_t index, bool quiet) override {
        recalculated.push_back(index);
        // Checked inside the tool, so a quiet recalculation fails whichever test caused it.
        EXPECT_FALSE(quiet);
    }
    void MakePointsMagnetic(uint16_t mode, CDrawView* view, CDrawContents*,
                            int32_t index) override {
        magnetic.push_back(index);
        EXPECT_EQ(mode, 3);
        EXPECT_NE(view, nullptr);
    }
    std::vector<int32_t> recalculated;
    std::vector<int32_t> magnetic;
};

// A tool whose objects have the extent 100 × 50, as the drawing's only tool in `table`, which
// the drawing uses as it is (the caller keeps it, then takes it out and releases the tool).
CRecalcTool* InstallExtentTool(CDrawContents* drawing, CDrawTool* (&table)[1]) {
    // The table comes in as a reference to the caller's array because the drawing goes on reading
    // it after this returns; it must live until the caller has taken it out of the drawing again.
    auto* tool = new CRecalcTool;
    // The extent answers for each object whatever bounds its record holds, so tests can work out
    // frames from 100 × 50 alone.
    tool->extent = TRect(0, 0, F(100), F(50));
    table[0] = tool;
    drawing->SetDrawToolPtrList(table, 1);
    return tool;
}

TEST_F(DrawChanges, StylesRecalculateEveryObjectAndOnlyShownObjectsBecomeMagnetic) {
    auto* tool = new CRecalcTool;
    CDrawTool* table[1] = {tool};
    contents->SetDrawToolPtrList(table, 1);
    Object(TRect(0, 0, F(1), F(1)));
    Object(TRect(0, 0, F(1), F(1)), 0, kDrawObjHidden);
    // Both style classes reach every object, the hidden one included; hiding matters only for the
    // magnetic points further down.
    for (uint32_t style : {0x145E042u, 0x1460042u}) {
        tool->recalculated.clear();
        EXPECT_EQ(contents->StyleChangeNotification(nullptr, style), 0);
        EXPECT_EQ(tool->recalculated, (std::vector<int32_t>{1, 2})) << std::hex << style;
    }
    tool->recalculated.clear();
    contents->StyleChangeNotification(nullptr, 0x1462042);
    EXPECT_TRUE(tool->recalculated.empty()) << "another style class";
    CDrawView view(contents);
    Object(TRect(0, 0, F(1), F(1)));
    contents->MakePointsMagnetic(3, &view);
    EXPECT_EQ(tool->magnetic, (std::vector<int32_t>{1, 3})) << "hidden objects offer none";
    // The table is a local array and the tool is about to be released, so the drawing has to
    // forget both first.
    contents->SetDrawToolPtrList(nullptr, 0);
    tool->Release();
}

TEST_F(DrawChanges, AnOpenViewOnScreenHearsOfEveryChangeOfTheSize) {
    const int32_t shape = Object(TRect(0, 0, F(100), F(100)));
    auto* open = new COpenDrawView(nullptr, contents, nullptr, 0);
    open->SetVisibleOnScreen(true);
    // Only the bottom moves, from 100 to 150, which is enough to count as one change of size.
    MoveTo(shape, TRect(0, 0, F(100), F(150)));
    EXPECT_EQ(open->SizeChanges(), 1);
    EXPECT_TRUE(open->WhollyInvalid());
    // The left and top sides move in by 10, but the size is taken from the right and bottom sides,
    // which stay at 100 and 150.
    MoveTo(shape, TRect(F(10), F(10), F(100), F(150)));
    EXPECT_EQ(open->SizeChanges(), 1) << "the same size";
    open->Release();
}

// A host that logs the layout messages its containers get.
class CLayoutHost : public tenant_host::CTestHost {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CLayoutHost), nullptr);
        host_messages::EnterHandler(&sClass, 0x65014, &Layout);
    }
    TClass* Class() const override { return &sClass; }
    CLayoutHost(const CObject* owner, std::string name) : CTestHost(owner, std::move(name)) {}
    // Counts messages, not hosts: a host in which the drawing is installed twice gets one for each
    // place.
    static uintptr_t Layout(CObject* self, TMessage*) {
        ++static_cast<CLayoutHost*>(self)->layouts;
        return 0;
    }
    int32_t layouts = 0;
};
TClass CLayoutHost::sClass(0x7E57D842, 0x7E6A842, 1, &CLayoutHost::RegisterClass);

class CStoredDrawing : public CDrawContents {
public:
    // The store makes a component from an owner and a name; a drawing's constructor has no use for
    // the name, so it is dropped here.
    CStoredDrawing(const CObject* owner, const char*) : CDrawContents(owner, 0) {}
};

TEST_F(DrawChanges, TheContainersOfTheDrawingAreToldWhenItsSizeChanged) {
    tenant_host::TComponentStore world;
    auto* host = world.Make<CLayoutHost>("page");
    CDrawContents* drawing = world.Make<CStoredDrawing>("drawing");
    // Installed twice in one host, which gives the drawing two containers and makes two the
    // expected number of messages.
    world.Install(drawing, host);
    world.Install(drawing, host);
    std::vector<uint8_t> record = Record(1, TRect(0, 0, F(100), F(100)));
    drawing->InsertBefore(1, record.data(), static_cast<uint32_t>(record.size()));
    {
        CDrawView view(drawing);
        EXPECT_EQ(host->layouts, 0) << "the first view does not tell them";
        const TRect grown(0, 0, F(200), F(100));
        // Raises the used width to 200 from the given bounds while the record still says 100. The
        // last argument is false, so the change stays silent.
        drawing->RecalcUsedSize(&grown, 1, false);
        EXPECT_EQ(host->layouts, 0) << "not to be told";
        // With no bounds given the records are scanned, and the width falls back from 200 to 100.
        // That is a real change, and with true each container hears of it.
        drawing->RecalcUsedSize(nullptr, 0, true);
        EXPECT_EQ(drawing->UsedSize(), TPoint(F(100), F(100)));
        EXPECT_EQ(host->layouts, 2) << "each container once";
        drawing->RecalcUsedSize(nullptr, 0, true);
        EXPECT_EQ(host->layouts, 2) << "an unchanged size tells nobody";
    }
}

} // namespace

TEST_F(DrawChanges, AContainersNewInkReachesEveryViewOfTheDrawing) {
    const int32_t plain = Object(TRect(0, 0, F(10), F(10)));
    const int32_t container = Object(TRect(0, 0, F(50), F(50)), 2);
    CDrawView first(contents);
    CDrawView second(contents);
    const RInk ink(TColor(TDirectColor(kColorRGB, 0xFFFF, 0, 0)));
    // The plain object has no tenant and object 99 does not exist; neither call may create a state
    // under tenant index 0.
    contents->DrawObjChangedInk(plain, ink);
    contents->DrawObjChangedInk(99, ink);
    for (CDrawView* view : {&first, &second})
        EXPECT_EQ(view->ContainerState(0), nullptr) << "no container, nobody told";
    // Two views are open, since each keeps its own container state and the new ink has to reach
    // both.
    contents->DrawObjChangedInk(container, ink);
    for (CDrawView* view : {&first, &second}) {
        ASSERT_NE(view->ContainerState(2), nullptr);
        EXPECT_EQ(view->ContainerState(2)->ink.Record(), ink.Record());
    }
}

// The size, style, change and view messages reach the drawing's own handlers with their
// elements drawn as the handlers' arguments.
TEST_F(DrawChanges, SizeStyleChangeAndViewMessagesAreAnsweredByTheDrawing) {
    auto* tool = new CRecalcTool;
    CDrawTool* table[1] = {tool};
    contents->SetDrawToolPtrList(table, 1);
    Object(TRect(F(10), F(10), F(200), F(100)));

    TLayoutPB layout;
    layout.kindX = layout.kindY = 0;
    // The value carries the address of the layout block, so the handler's answer appears in the
    // local variable without a reply element.
    TValue block(0xAE050, reinterpret_cast<uintptr_t>(&layout));
    TMessage desired(0x65050, nullptr, 0, 1, 0x65137, kEncodeCopy, &block);
    desired.MakeQuery();
    EXPECT_EQ(contents->Message(&desired), 0);
    EXPECT_EQ(layout.desired, TPoint(F(201.5), F(101.5)));

    TValue fill;
    fill.Set(kTypeTag, 0x145E042);
    TMessage style(0x1451054, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &fill);
    EXPECT_EQ(contents->Message(&style), 0);
    EXPECT_EQ(tool->recalculated, std::vector<int32_t>{1});

    auto* observer = new CNoticeLog;
    contents->AddObserver(observer);
    TValue what;
    what.Set(kTypeTag, 0x1454828);
    TMessage changed(0x3C334, contents, 0, 1, kElemDirectObject, kEncodeCopy, &what);
    EXPECT_EQ(contents->Message(&changed), 0);
    EXPECT_EQ(observer->senders, std::vector<CObject*>{contents});
    contents->RemoveObserver(observer);
    observer->Release();

    CView* made = nullptr;
    TValue kind;
    kind.Set(kTypeTag, kDrawViewKindFree);
    // Carries the address of the local pointer, which the drawing fills with the view it makes;
    // the test then owns that view and releases it.
    TValue out(0x65062, reinterpret_cast<uintptr_t>(&made));
    TMessage create(0x1451864, nullptr, 0, 2, 0x1451857, kEncodeCopy, &kind, 0x1451887, kEncodeCopy,
                    &out);
    EXPECT_EQ(contents->Message(&create), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(CObject::IsA(made, kCOpenDrawViewClassTag));
    // The object's right and bottom sides are at 200 and 100, and 20 is added to each.
    EXPECT_EQ(made->Bounds(), TRect(0, 0, F(220), F(120))) << "the objects and 20.0 beyond";
    EXPECT_TRUE(contents->DrawingFlags() & kDrawingHasViews);
    made->Release();

    contents->SetDrawToolPtrList(nullptr, 0);
    tool->Release();
}

TEST_F(DrawChanges, OpeningIsAnsweredByTheDrawing) {
    TValue part;
    part.Set(kTypeTag, 0x1509800);
    TToken partToken(contents, &part);
    TMessage open(0x7D080, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &partToken);
    int32_t code = 0;
    // Refusal comes as an exception thrown by pointer. The handler reads the code only from an
    // error exception and releases the object itself, since leaving the block does not free it;
    // any other exception leaves the code 0 and fails the check.
    try {
        contents->Message(&open);
    } catch (CException* e) {
        if (e->IsA(kCErrorExceptionClassTag)) code = static_cast<CErrorException*>(e)->ErrorCode();
        e->Release();
    }
    EXPECT_EQ(code, static_cast<int32_t>(0x8007D048)) << "a part of the drawing is refused";

    TMessage query(0x7D080, nullptr);
    query.MakeQuery();
    // Only this one flag is taken out or put back, so the two answers to the same query show that
    // it alone decides.
    contents->SetComponentFlags(contents->ComponentFlags() & ~kCompOpenable);
    EXPECT_EQ(contents->Message(&query), static_cast<int32_t>(0x81454818));
    contents->SetComponentFlags(contents->ComponentFlags() | kCompOpenable);
    EXPECT_EQ(contents->Message(&query), 0);
}

// A tenant that notes what its container tells it of a new frame.
class CFrameTenant : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CFrameTenant), nullptr);
        host_messages::EnterHandler(&sClass, 0x1451874, &Framed);
    }
    TClass* Class() const override { return &sClass; }
    CFrameTenant(const CObject* owner, const char*) : CMivoComponent(owner, nullptr, 0, 0) {}
    CStr* CreateDefaultName() override { return nullptr; }
    static uintptr_t Framed(CObject* self, TMessage* message) {
        // Elements that are missing are recorded as a zero size or false instead of stopping the
        // handler, so a faulty message shows up as a frame that differs from the expected one.
        TempRef<TValue> extent(message->LookupElement(0x1451867));
        TempRef<TValue> overlapped(message->LookupElement(0x1451897));
        // The size element holds a pointer to a point, so it is read and copied here, while the
        // message still has it.
        static_cast<CFrameTenant*>(self)->frames.push_back(
            {extent ? *reinterpret_cast<const TPoint*>(extent->payload) : TPoint(),
             overlapped && overlapped->payload != 0,
             host_messages::AddressIn(message, kElemContTarget) != nullptr});
        return 0;
    }
    struct TFrame {
        TPoint size;
        bool overlapped;
        bool addressed;
        bool operator==(const TFrame&) const = default;
    };
    std::vector<TFrame> frames;
};
TClass CFrameTenant::sClass(0x7E57E042, kCMivoComponentClassTag, 0, &CFrameTenant::RegisterClass);

// An observer of the document that notes the objects named by container-change notices.
class CContainerNoticeLog : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { host_messages::EnterHandler(&sClass, 0x1451994, &Heard); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Heard(CObject* self, TMessage* message) {
        auto* log = static_cast<CContainerNoticeLog*>(self);
        TempRef<TValue> target(message->LookupElement(kElemDirectObject));
        TempRef<TValue> kind(message->LookupElement(0x1451AC7));
        int32_t index = -1;
        int16_t part = 0;
        uint16_t subPart = 0;
        // The index stays -1 unless the message names a part of the watched drawing, so a notice
        // about something else cannot pass for an object.
        const TToken* token = target ? TToken::Verify(target.Get()) : nullptr;
        if (token && **token == log->drawing)
            log->drawing->ResolvePartCode(token->PartCode(), &index, &part, &subPart);
        log->heard.push_back({index, kind ? static_cast<int32_t>(kind->payload) : 0});
        return 0;
    }
    // To be set before the first notice, because the handler compares the token with it and asks
    // it to resolve the part code.
    CDrawContents* drawing = nullptr;
    std::vector<std::pair<int32_t, int32_t>> heard; // {object, change kind}
};
TClass CContainerNoticeLog::sClass(0x7E57F042, kCObjectClassTag, 0,
                                   &CContainerNoticeLog::RegisterClass);

TEST_F(DrawChanges, AContainerPlacedAnewTellsItsTenantAndTheDocumentsObservers) {
    tenant_host::TComponentStore world;
    // Container notices wait in the application's queue, so the test needs an application and
    // fetches them with DeliverNotifications.
    TTestApplication application; // the notices are posted
    CDrawContents* drawing = world.Make<CStoredDrawing>("drawing");
    auto* tenant = world.Make<CFrameTenant>("text");
    std::vector<uint8_t> record =
        Record(1, TRect(0, 0, F(100), F(50)), 0, kDrawObjCanHoldComponent);
    drawing->InsertBefore(1, record.data(), static_cast<uint32_t>(record.size()));
    int32_t reference = drawing->CreateObjectDataRef(1, 0);
    const TAddress slot(tenant, 0x90000001);
    TAddress tenantAddress;
    const auto t =
        static_cast<int16_t>(drawing->InitTenants()->NewTenant(&slot, &reference, &tenantAddress));
    // Changes one header field and keeps the others, unlike SetContainer, which writes flags and
    // tenant together.
    auto setHead = [&](size_t offset, const void* value, size_t size) {
        THandle handle;
        drawing->GetObjectData(1, &handle, nullptr, true);
        std::memcpy(handle.Lock() + offset, value, size);
        drawing->ReleaseObjectData(1, &handle, true);
    };
    setHead(offsetof(TDrawObjHeader, tenant), &t, 2);
    auto* observer = new CContainerNoticeLog;
    observer->drawing = drawing;
    ASSERT_EQ(drawing->MivoDocument(), world.document);
    world.document->AddObserver(observer);

    const TRect frame(F(10), F(10), F(90), F(40));
    // The tenant is told the frame's size only: 90 - 10 = 80 by 40 - 10 = 30, without its place.
    drawing->DrawObjChangedMapping(1, frame, TMatrix());
    EXPECT_EQ(tenant->frames,
              (std::vector<CFrameTenant::TFrame>{{TPoint(F(80), F(30)), true, true}}))
        << "the frame's size; no plain rectangle clear of others";
    EXPECT_EQ(application.DeliverNotifications(), 0) << "the document wants no container notices";

    world.document->WantContainerNotices(true);
    // With this bit the container counts as a plain rectangle that nothing crosses, so the next
    // message must say it is not overlapped.
    const uint32_t flags = kDrawObjCanHoldComponent | kDrawObjPlainRectNotCrossed;
    setHead(offsetof(TDrawObjHeader, flags), &flags, 4);
    drawing->DrawObjChangedMapping(1, frame, TMatrix());
    ASSERT_EQ(tenant->frames.size(), 2u);
    EXPECT_FALSE(tenant->frames[1].overlapped);
    // The tenant heard at once, while the document's observers hear only now, when the one posted
    // notice is delivered.
    EXPECT_EQ(application.DeliverNotifications(), 1);
    EXPECT_EQ(observer->heard, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}))
        << "the container object, mapped";
    // The part code in the notice takes a use of the object's reference while it is under way. One
    // use, the tenant's own, must remain, or the reference could not be freed with the object.
    EXPECT_EQ(drawing->ReferenceUses(reference), 1) << "the notice's part code gave its use back";
    world.document->WantContainerNotices(false);
    world.document->RemoveObserver(observer);
    observer->Release();
}

// A tenant that makes a component view of itself when its container asks, and notes what the
// request carried.
class CViewTenant : public CMivoComponent {
public:
    static TClass sClass;
    static void RegisterClass() {
        gClassList->RegisterClass(&sClass, 0, sizeof(CViewTenant), nullptr);
        host_messages::EnterHandler(&sClass, 0x1451864, &MakeView);
    }
    TClass* Class() const override { return &sClass; }
    CViewTenant(const CObject* owner, const char*) : CMivoComponent(owner, nullptr, 0, 0) {}
    CStr* CreateDefaultName() override { return nullptr; }
    static uintptr_t MakeView(CObject* self, TMessage* message) {
        auto* tenant = static_cast<CViewTenant*>(self);
        TempRef<TValue> kind(message->LookupElement(0x1451857));
        TempRef<TValue> size(message->LookupElement(0x1451867));
        TempRef<TValue> window(message->LookupElement(0x1451B57));
        TempRef<TValue> out(message->LookupElement(0x1451887));
        tenant->kind = kind ? static_cast<uint32_t>(kind->payload) : 0;
        tenant->size = size ? *reinterpret_cast<const TPoint*>(size->payload) : TPoint();
        // A missing window element is recorded as 1, because 0 is a real answer: a view asked for
        // outside a window.
        tenant->window = window ? window->payload : 1;
        tenant->addressed = host_messages::AddressIn(message, kElemContTarget) != nullptr;
        const TAddress* container = host_messages::AddressIn(message, 0x1451817);
        tenant->container = container ? container->Part() : 0;
        // The address in the message belongs to the caller, which takes over the new view. Without
        // writing to it the caller keeps its own null, which is how a tenant declines.
        if (tenant->makesViews && out)
            *reinterpret_cast<CView**>(out->payload) = new CMivoView(nullptr, 1);
        return 0;
    }
    bool makesViews = true;
    uint32_t kind = 0;
    TPoint size;
    uintptr_t window = 1;
    bool addressed = false;
    uint32_t container = 0;
};
TClass CViewTenant::sClass(0x7E57E842, kCMivoComponentClassTag, 0, &CViewTenant::RegisterClass);

// A stored drawing whose object 1 is the container of tenant `t`, a component that makes views.
class DrawContainerViews : public DrawChanges {
protected:
    // The store comes after the base fixture and, in TearDown, goes before it, so the drawing and
    // its tenant end while the fixture they were made under still stands. That is why the store is
    // an optional and not a plain member.
    void SetUp() override {
        DrawChanges::SetUp();
        world.emplace();
        drawing = world->Make<CStoredDrawing>("drawing");
        tenant = world->Make<CViewTenant>("text");
        t = PlaceTenant(drawing, tenant, kDrawObjCanHoldComponent, &reference);
    }
    void TearDown() override {
        world.reset();
        DrawChanges::TearDown();
    }
    std::optional<tenant_host::TComponentStore> world;
    CDrawContents* drawing = nullptr;
    CViewTenant* tenant = nullptr;
    int32_t reference = 0;
    int16_t t = 0;
};

TEST_F(DrawChanges, ATenantsContentsViewSitsOnItsObjectsFrameInsideTheMargins) {
    tenant_host::TComponentStore world;
    CDrawContents* drawing = world.Make<CStoredDrawing>("drawing");
    auto* tenant = world.Make<CViewTenant>("text");
    CDrawTool* table[1];
    CRecalcTool* tool = InstallExtentTool(drawing, table);
    // Both margins are switched on here, but their widths are separate properties added below
    // under the object's reference; the flag and the property are both needed.
    std::vector<uint8_t> record = Record(1, TRect(0, 0, F(100), F(50)), 0,
                                         kDrawObjCanHoldComponent | kDrawObjVerticalMargin |
                                             kDrawObjHorizontalMargin | kDrawObjOverlapped);
    drawing->InsertBefore(1, record.data(), static_cast<uint32_t>(record.size()));
    int32_t reference = drawing->CreateObjectDataRef(1, 0);
    const TAddress slot(tenant, 0x90000001);
    TAddress tenantAddress;
    const auto t =
        static_cast<int16_t>(drawing->InitTenants()->NewTenant(&slot, &reference, &tenantAddress));
    TMatrix twice;
    twice.Scale(F(2), F(2));
    const int16_t matrix = drawing->SetTransformation(0, &twice);
    auto setHead = [&](size_t offset, const void* value, size_t size) {
        THandle handle;
        drawing->GetObjectData(1, &handle, nullptr, true);
        std::memcpy(handle.Lock() + offset, value, size);
        drawing->ReleaseObjectData(1, &handle, true);
    };
    setHead(offsetof(TDrawObjHeader, tenant), &t, 2);
    setHead(offsetof(TDrawObjHeader, transformation), &matrix, 2);
    const TValue vertical(kTypeVerticalLength, static_cast<uintptr_t>(F(5)));
    const TValue horizontal(kTypeHorizontalLength, static_cast<uintptr_t>(F(10)));
    drawing->AddProperty(kPropVerticalMargin, static_cast<uint32_t>(reference), &vertical, 0);
    drawing->AddProperty(kPropHorizontalMargin, static_cast<uint32_t>(reference), &horizontal, 0);

    CView* view = drawing->CreateContentsView(t);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(tenant->kind, kDrawViewKindContents);
    // The extent of 100 × 50 loses 10 on the left and right and 5 at the top and bottom, leaving
    // 80 × 40 at (10, 5).
    EXPECT_EQ(tenant->size, TPoint(F(80), F(40))) << "the extent inside both margins";
    EXPECT_EQ(tenant->window, 0u);
    EXPECT_TRUE(tenant->addressed) << "the tenant's own slot is the target";
    EXPECT_EQ(tenant->container, kTenantPart | static_cast<uint32_t>(t));
    EXPECT_EQ(view->Location(), TPoint(F(10), F(5)));
    auto* shown = static_cast<CMivoView*>(view);
    TSMatrix expected;
    // Half of the 80 × 40 left inside the margins. The view's own origin is the corner of the
    // inner frame, so the margins do not appear in the centre.
    const TPoint centre(F(40), F(20)); // the frame's centre, in the view's own coordinates
    expected.Scale(F(2), F(2), &centre);
    EXPECT_EQ(shown->Mapping(), expected) << "scaled about the frame's centre";
    EXPECT_FALSE(shown->MivoViewFlags() & kMivoViewUncovered) << "a later object crosses it";
    view->Release();

    // The margin properties stay in place and only the flags go, so the full 100 × 50 shows that a
    // width without its flag is ignored.
    const uint32_t clear = kDrawObjCanHoldComponent;
    setHead(offsetof(TDrawObjHeader, flags), &clear, 4);
    view = drawing->CreateContentsView(t);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(tenant->size, TPoint(F(100), F(50))) << "margins count only with their flags";
    EXPECT_TRUE(static_cast<CMivoView*>(view)->MivoViewFlags() & kMivoViewUncovered);
    view->Release();

    tenant->makesViews = false;
    EXPECT_EQ(drawing->CreateContentsView(t), nullptr);
    // Tenant indexes start at 1, so 0, a negative one and the one after the last name no tenant
    // and give no view.
    for (int32_t bad : {0, -1, t + 1})
        EXPECT_EQ(drawing->CreateContentsView(bad), nullptr) << bad;
    drawing->SetDrawToolPtrList(nullptr, 0);
    tool->Release();
}

TEST_F(DrawChanges, AFlippedFramesContentsViewIsMirroredInPlaceWhenMadeAndWhenItsObjectChanges) {
    tenant_host::TComponentStore world;
    CDrawContents* drawing = world.Make<CStoredDrawing>("drawing");
    auto* tenant = world.Make<CViewTenant>("sheet");
    CDrawTool* table[1];
    CRecalcTool* tool = InstallExtentTool(drawing, table);
    int32_t reference = 0;
    const int16_t t =
        PlaceTenant(drawing, tenant, kDrawObjCanHoldComponent | kDrawObjTransformed, &reference);
    const auto setMatrix = [&](int16_t matrix) {
        THandle handle;
        drawing->GetObjectData(1, &handle, nullptr, true);
        std::memcpy(handle.Lock() + offsetof(TDrawObjHeader, transformation), &matrix, 2);
        drawing->ReleaseObjectData(1, &handle, true);
    };
    struct TCase {
        const char* what;
        Fixed sx, sy;
        TPoint topLeft, bottomRight; // where the frame's corners (0, 0) and (100, 50) go
    };
    // Mirroring about the frame's centre (50, 25) sends x to 100 - x or y to 50 - y, so the
    // corners change sides but stay within 100 × 50. About the origin, the contents would land
    // outside the frame.
    const TCase cases[] = {
        {"horizontal", -kFixedOne, kFixedOne, TPoint(F(100), 0), TPoint(0, F(50))},
        {"vertical", kFixedOne, -kFixedOne, TPoint(0, F(50)), TPoint(F(100), 0)},
    };
    for (const TCase& c : cases) {
        TMatrix flip;
        flip.Scale(c.sx, c.sy);
        setMatrix(drawing->SetTransformation(0, &flip));
        // A new view for each case: a kept contents view would still have the mapping of the case
        // before.
        CDrawView view(drawing);
        auto* shown = static_cast<CMivoView*>(view.GetContentsView(t, true));
        ASSERT_NE(shown, nullptr) << c.what;
        // The frame lies on itself, mirrored: what the view draws stays inside its frame.
        const auto corners = [&] {
            TPoint p[2] = {TPoint(0, 0), TPoint(F(100), F(50))};
            shown->Mapping().TransformPoints(2, p);
            return std::vector<TPoint>{p[0], p[1]};
        };
        EXPECT_EQ(corners(), (std::vector<TPoint>{c.topLeft, c.bottomRight})) << c.what;
        // Kept as the measure for the second route: the notice after a change of the object must
        // end in exactly the mapping that making the view gave, or contents would jump at the
        // first edit.
        const TSMatrix made = shown->Mapping();
        // The object's change maps the view as its making did.
        CDrawTool::DrawObjChangedMapping(drawing, 1, nullptr);
        EXPECT_EQ(shown->Location(), TPoint(0, 0)) << c.what;
        EXPECT_EQ(shown->Mapping(), made) << c.what;
        EXPECT_EQ(corners(), (std::vector<TPoint>{c.topLeft, c.bottomRight})) << c.what;
    }
    drawing->SetDrawToolPtrList(nullptr, 0);
    tool->Release();
}

TEST_F(DrawChanges, AChangedContainerTellsItsTenantTheFrameInsideItsMargins) {
    tenant_host::TComponentStore world;
    CDrawContents* drawing = world.Make<CStoredDrawing>("drawing");
    auto* tenant = world.Make<CFrameTenant>("text");
    CDrawTool* table[1];
    CRecalcTool* tool = InstallExtentTool(drawing, table);
    int32_t reference = 0;
    const int16_t t =
        PlaceTenant(drawing, tenant, kDrawObjCanHoldComponent | kDrawObjVerticalMargin, &reference);
    // Only the vertical margin is set, so the height falls from 50 to 50 - 2 × 5 = 40 and the
    // width stays 100.
    const TValue vertical(kTypeVerticalLength, static_cast<uintptr_t>(F(5)));
    drawing->AddProperty(kPropVerticalMargin, static_cast<uint32_t>(reference), &vertical, 0);
    CLoggingDrawView view(drawing);

    drawing->SendObjChangedMsgToObj(1);
    EXPECT_EQ(view.told, std::vector<int16_t>{t});
    EXPECT_EQ(tenant->frames,
              (std::vector<CFrameTenant::TFrame>{{TPoint(F(100), F(40)), true, true}}))
        << "the extent inside the vertical margin; no plain rectangle clear of others";

    // Drops the margin flag and sets the one for an uncrossed plain rectangle, so both the size
    // and the overlap answer change in the next message.
    SetContainer(drawing, kDrawObjCanHoldComponent | kDrawObjPlainRectNotCrossed, t);
    drawing->SendObjChangedMsgToObj(1);
    ASSERT_EQ(tenant->frames.size(), 2u);
    EXPECT_EQ(tenant->frames[1], (CFrameTenant::TFrame{TPoint(F(100), F(50)), false, true}))
        << "the margin counts only with its flag";

    // Without a tenant the object is no longer a container; object 2 does not exist. Both calls
    // must leave the list at two frames.
    SetContainer(drawing, kDrawObjCanHoldComponent, 0);
    drawing->SendObjChangedMsgToObj(1);
    drawing->SendObjChangedMsgToObj(2);
    EXPECT_EQ(tenant->frames.size(), 2u) << "no container, no object: nothing told";
    drawing->SetDrawToolPtrList(nullptr, 0);
    tool->Release();
}

TEST_F(DrawContainerViews, ADrawingViewMakesEachContainersContentsViewOnceAndDropsItOnRequest) {
    CDrawView view(drawing);

    EXPECT_EQ(view.GetContentsView(t, false), nullptr) << "not made unless asked to";
    CView* shown = view.GetContentsView(t, true);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(tenant->kind, kDrawViewKindContents);
    // Cleared so that a second request to the tenant would show; the two calls after it must find
    // the kept view.
    tenant->kind = 0;
    EXPECT_EQ(view.GetContentsView(t, true), shown);
    EXPECT_EQ(view.GetContentsView(t, false), shown);
    EXPECT_EQ(tenant->kind, 0u) << "the kept view is answered without asking the tenant again";
    EXPECT_EQ(view.GetContentsView(static_cast<int16_t>(t + 1), true), nullptr);
    // A sub-view of the drawing view, which finds its focus and window through it.
    EXPECT_EQ(shown->SuperView(), &view);

    // TempRef takes over a use without adding one, hence the AddRef. The extra use keeps the view
    // alive after the drawing view drops it, so that its super-view can still be asked for.
    TempRef<CView> dropped(shown);
    shown->AddRef();
    view.DeleteContentsView(t);
    EXPECT_EQ(view.GetContentsView(t, false), nullptr);
    EXPECT_EQ(dropped->SuperView(), nullptr) << "no longer a sub-view";
    tenant->makesViews = false;
    EXPECT_EQ(view.GetContentsView(t, true), nullptr) << "a tenant that makes no view";
    // The earlier refusal is not remembered: the next call asks the tenant again and gets a view.
    tenant->makesViews = true;
    EXPECT_NE(view.GetContentsView(t, true), nullptr) << "released with the drawing view";
}

TEST_F(DrawContainerViews, AContainersContentsViewIsMadeForTheWindowTheDrawingViewIsShownIn) {
    TempRef<CWindow> window(new CWindow(nullptr, 0));
    TempRef<CContainer> pane(new CContainer);
    TempRef<CDrawView> shown(new CDrawView(drawing));
    // The drawing view sits two levels below the window, so the window has to be found by going up
    // through the pane.
    window->AddSubView(pane.Get(), nullptr, 0);
    pane->AddSubView(shown.Get(), nullptr, 0);

    CView* contents = shown->GetContentsView(t, true);
    ASSERT_NE(contents, nullptr);
    EXPECT_EQ(tenant->window, reinterpret_cast<uintptr_t>(window.Get()))
        << "the window above the drawing view's pane";
    EXPECT_EQ(contents->Window(), window.Get()) << "the frame's contents are in that window too";
    // The tenant last recorded the real window, so 0 shows that the second view made a request of
    // its own.
    CDrawView loose(drawing);
    ASSERT_NE(loose.GetContentsView(t, true), nullptr);
    EXPECT_EQ(tenant->window, 0u) << "a view in no window asks for a view of no window";

    // The tree is taken apart from the inside out while all three still exist, before the TempRefs
    // give up their uses.
    pane->RemoveSubView(shown.Get(), 0);
    window->RemoveSubView(pane.Get(), 0);
}

TEST_F(DrawContainerViews, AKeptContentsViewFollowsItsContainersPlaceInkAndOverlap) {
    CDrawView view(drawing);
    // Shows that place and ink are kept for the container even if its contents were never asked
    // for.
    CDrawView bare(drawing); // keeps no contents view: only the state is kept
    auto* shown = static_cast<CMivoView*>(view.GetContentsView(t, true));
    ASSERT_NE(shown, nullptr);

    TMatrix twice;
    twice.Scale(F(2), F(2));
    const TRect area(F(20), F(10), F(120), F(60));
    drawing->DrawObjChangedMapping(1, area, twice);
    EXPECT_EQ(shown->Location(), TPoint(F(20), F(10)));
    EXPECT_EQ(shown->Size(), TPoint(F(100), F(50)));
    TSMatrix expected;
    // The area is 100 × 50, and its centre is counted from its own corner, not from the drawing's
    // origin: (50, 25), not (70, 35).
    const TPoint centre(F(50), F(25)); // the area's centre in the view's own coordinates
    expected.Scale(F(2), F(2), &centre);
    EXPECT_EQ(shown->Mapping(), expected);
    EXPECT_TRUE(shown->MivoViewFlags() & kMivoViewUncovered) << "no later object covers it";
    ASSERT_NE(bare.ContainerState(t), nullptr);
    EXPECT_EQ(bare.ContainerState(t)->rect, area);

    // Changes the overlap alone; the MapContainer calls after it give the overlap as their last
    // argument together with the place, and must set the same view flag in both directions.
    view.SetContainerOverlap(t, true);
    EXPECT_FALSE(shown->MivoViewFlags() & kMivoViewUncovered) << "overlapped: it clips";
    view.MapContainer(t, area, twice, false);
    EXPECT_TRUE(shown->MivoViewFlags() & kMivoViewUncovered);
    view.MapContainer(t, area, twice, true);
    EXPECT_FALSE(shown->MivoViewFlags() & kMivoViewUncovered) << "covered when mapped";

    const RInk ink(TColor(TDirectColor(kColorRGB, 0, 0xFFFF, 0)));
    drawing->DrawObjChangedInk(1, ink);
    EXPECT_EQ(shown->BackgroundInk().Record(), ink.Record());
    EXPECT_EQ(bare.ContainerState(t)->ink.Record(), ink.Record());

    // Leaving takes both sides away: each drawing view drops its contents view, and the tenant's
    // element is no longer valid.
    drawing->SendDeInstallMessage(t, nullptr);
    EXPECT_EQ(view.GetContentsView(t, false), nullptr) << "the tenant's views go when it leaves";
    EXPECT_EQ(drawing->Tenants()->ElementValid(t), false);
}

TEST_F(DrawChanges, RedrawingAPublishersAreaMarksItsSectionChanged) {
    tenant_host::TComponentStore world;
    CDrawContents* drawing = world.Make<CStoredDrawing>("drawing");
    CSectionList* sections = world.document->SectionList();
    TSectionRecord publisherRecord;
    publisherRecord.kind = kSectionPublisher;
    TSectionRecord subscriberRecord;
    subscriberRecord.kind = kSectionSubscriber;
    const TAddress place(drawing, 0);
    // The two publishers differ only in where their areas will lie, and the third section only in
    // its kind, so each check below has one reason.
    const int32_t near = sections->AddSection(place, publisherRecord);
    const int32_t far = sections->AddSection(place, publisherRecord);
    const int32_t subscribed = sections->AddSection(place, subscriberRecord);

    auto* publishers = new CFixedList(drawing, 24, 0, 0, 0, 0);
    publishers->SetListKey(kPublishersListKey);
    // Appends at the end of the list; the number given ties the area in the drawing to a section
    // of the document.
    auto publish = [&](const TRect& area, int32_t section) {
        TDrawPublisher element{area, 0, section};
        publishers->InsertBefore(publishers->Count() + 1, &element, true);
    };
    publish(TRect(0, 0, F(50), F(50)), near);
    publish(TRect(F(200), F(200), F(250), F(250)), far);
    publish(TRect(0, 0, F(50), F(50)), subscribed);
    publish(TRect(0, 0, F(50), F(50)), 99); // names no section
    drawing->AddPropertyList(publishers);
    // Reads the section anew each time. It counts as changed only with both the updated flag and a
    // modification date; a section that cannot be read counts as unchanged.
    auto changed = [&](int32_t section) {
        TSectionRecord record;
        return sections->ReadSection(section, &record) && (record.flags & kSectionUpdated) &&
               record.modDate != 0;
    };

    // Overlaps the areas at 0–50 in the square from 40 to 50 and does not touch the one at
    // 200–250.
    const TRect redrawn(F(40), F(40), F(60), F(60));
    drawing->InvalidateViews(&redrawn, 1);
    EXPECT_FALSE(changed(near)) << "a drawing without the publisher flag marks nothing";

    drawing->SetDrawingFlag(kDrawingHasPublishers, true);
    // Sets the open bit directly instead of starting a change, so nothing is held back to be
    // marked when the bit is cleared again.
    drawing->SetDrawingFlag(kDrawingChangeOpen, true);
    drawing->InvalidateViews(&redrawn, 1);
    EXPECT_FALSE(changed(near)) << "an open change invalidates at its end";
    drawing->SetDrawingFlag(kDrawingChangeOpen, false);

    drawing->InvalidateViews(&redrawn, 1);
    EXPECT_TRUE(changed(near));
    EXPECT_FALSE(changed(far)) << "its area was not redrawn";
    EXPECT_FALSE(changed(subscribed)) << "a subscriber is never marked";
    // No rectangles means the whole drawing, which now reaches the far publisher as well.
    drawing->InvalidateViews(nullptr, 0);
    EXPECT_TRUE(changed(far)) << "everything redrawn";
    drawing->SetDrawingFlag(kDrawingHasPublishers, false);
}
