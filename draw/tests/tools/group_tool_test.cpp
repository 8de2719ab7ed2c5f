// Groups of drawing objects: making one from the selection and dissolving it, with undo and
// redo of each; members that move and resize with their group and go with it; a member taken
// out of a group of two dissolving it; members off the page; mirroring a group; and the
// arithmetic of aligning and distributing the selection.
#include "draw/tests/tools/undoable_fixture.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/strings/str.h"
#include "storage/documents/mivo_document.h"
#include "draw/tools/text_tool.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "components/commands/command.h"
#include "components/commands/prop_command.h"
#include "draw/drawings/area_tool.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_object_life.h"
#include "draw/drawings/draw_object_tags.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_undoer.h"
#include "draw/drawings/draw_view.h"
#include "draw/tools/group_tool.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/dispatch_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Builds groups over a fixture of three objects and reads the results back from their records, by
// bounds, parent reference, flags and tool class. Groups come about in two ways: the group command
// on a selection, used where undoing the grouping matters, and the helper that calls the group
// tool's create directly. An object's index can change as records come and go, so the tests find
// objects again through data references kept from the start. The alignment arithmetic is tested
// apart, on bare rectangles without a document. Later tests go through the property path and the
// selection, as palettes and menus do.
constexpr uint32_t kMsgGroup = 0x014E6830;
constexpr uint32_t kMsgUngroup = 0x014E6850;
constexpr uint32_t kMsgAlign = 0x014F1810;
constexpr uint32_t kMsgFlip = 0x014E6880;

// Packs four characters into one number with the first in the highest byte: "FlpX" gives
// 0x466C7058. The array of five is four characters and the closing zero, so a literal of another
// length does not compile. The casts through uint8_t keep a character above 0x7F from spreading
// its sign into the bytes before it.
uint32_t Code(const char (&c)[5]) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
           (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}

// The members a, b and c are indexes as they stood at set-up, good for the first selection or
// grouping. After records have been inserted or removed a test asks Now(0), Now(1) or Now(2) for
// the same three objects instead.
class Groups : public UndoableRectTools {
protected:
    void SetUp() override {
        UndoableRectTools::SetUp();
        // The lookup comes before the index is asked for, so that the group tool has its entry in
        // the document's tool table; Group and the tests write that index into new headers.
        module->LookupTool(kCGroupDToolClassTag, true);
        groupTool = contents->ToolOfToolInfo(moduleDoc->GetDrawToolInfoIndex(kCGroupDToolClassTag));
        // The order of these three calls fixes the numbers Now takes: 0 for a, 1 for b, 2 for c.
        // The sizes differ (20 x 10, 20 x 40 and 40 x 20), so a mix-up of members shows in their
        // bounds.
        a = Keep(rectTool, TRect(F(10), F(10), F(30), F(20)));
        b = Keep(rectTool, TRect(F(50), F(40), F(70), F(80)));
        c = Keep(ovalTool, TRect(F(100), F(10), F(140), F(30)));
    }
    // A new object whose reference the test keeps, to find it wherever it moves.
    int32_t Keep(CRectOrOvalDTool* tool, const TRect& r) {
        const int32_t index = Make(tool, &r);
        references.push_back(contents->CreateObjectDataRef(index, 0));
        return index;
    }
    // Takes the position in the list of references, not an object index. It answers 0 once the
    // object has been deleted, which the tests use to tell that a member is gone.
    int32_t Now(int32_t k) { return contents->GetRefObject(references[static_cast<size_t>(k)]); }
    // The only selected object, when it is a group.
    int32_t SelectedGroup() {
        // Object indexes start at 1, so 0 is free to mean that nothing, several objects or a plain
        // object is selected.
        const std::vector<int32_t> chosen = selection->Selected();
        if (chosen.size() != 1 || !contents->IsGroupObject(chosen[0])) return 0;
        return chosen[0];
    }
    int32_t CountGroups() {
        int32_t n = 0;
        // Indexes run from 1 to Count() inclusive. A hidden group is left out, so a group record
        // that is still in the contents but hidden counts as no group.
        for (int32_t i = 1; i <= contents->Count(); ++i)
            if (contents->IsGroupObject(i) && !(Header(i).flags & kDrawObjHidden)) ++n;
        return n;
    }
    // A group of the objects made as the drawing makes one from a create message's tokens.
    int32_t Group(std::vector<int32_t> members, int32_t* status = nullptr) {
        // The record must be in the contents before Create is called, since Create fills in a
        // group that already exists. After a refusal the index returned therefore names a group
        // without members, and the caller has to look at the status.
        TDrawObjHeader h{};
        h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCGroupDToolClassTag);
        std::vector<uint8_t> r(sizeof h);
        std::memcpy(r.data(), &h, sizeof h);
        const int32_t index = Append(r);
        TValueList tokens;
        for (const int32_t m : members) {
            // Each member is named by a token made from its part code. The test gives up its own
            // reference to the code once the token has been built from it.
            TValue* code = contents->MakePartCode(m, false);
            TToken token(contents, code);
            code->Release();
            tokens.AddElement(&token, true);
        }
        // The answer goes out through the optional pointer, so tests that expect success can leave
        // it out and check the group itself.
        const int32_t answer = groupTool->Create(contents, index, &tokens, nullptr);
        if (status) *status = answer;
        return index;
    }

    CDrawTool* groupTool = nullptr;
    int32_t a = 0, b = 0, c = 0;
    std::vector<int32_t> references;
};

TEST_F(Groups, GroupingTheSelectionMakesOneGroupSelectedAndUndoAndRedoKeepTheMembers) {
    // With a single object selected the command must do nothing, so the count stays at 0 and the
    // next selection starts from three ungrouped objects.
    Select({a});
    Command(kMsgGroup);
    EXPECT_EQ(CountGroups(), 0) << "one object is no group";
    Select({a, b, c});
    Command(kMsgGroup);
    const int32_t g = SelectedGroup();
    ASSERT_NE(g, 0);
    EXPECT_EQ(contents->GroupMembers(g).size(), 3u);
    // The group's bounds are the union of its members': left 10 from a, top 10 from a and c, right
    // 140 from c, bottom 80 from b.
    EXPECT_EQ(Header(g).bounds, TRect(F(10), F(10), F(140), F(80)));
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_NE(Header(Now(k)).parentRef, 0u);
    // The second round shows that a redo leaves a step that can be undone again, and that a
    // further pass loses no member.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(undo->CanUndo());
        undo->Undo();
        EXPECT_EQ(CountGroups(), 0) << "undone, round " << round;
        for (int32_t k = 0; k < 3; ++k) {
            ASSERT_NE(Now(k), 0) << "the members stay";
            EXPECT_EQ(Header(Now(k)).parentRef, 0u);
        }
        undo->Redo();
        ASSERT_EQ(CountGroups(), 1) << "redone, round " << round;
        // The group is looked up afresh after the redo, because its earlier index need not hold
        // any longer. Finding it through the selection also checks that redo selects it.
        const int32_t again = SelectedGroup();
        ASSERT_NE(again, 0);
        EXPECT_EQ(contents->GroupMembers(again).size(), 3u);
    }
}

TEST_F(Groups, UngroupingGivesTheMembersBackSelectedAndUndoGroupsThemAgain) {
    Select({a, b});
    Command(kMsgGroup);
    ASSERT_NE(SelectedGroup(), 0);
    Command(kMsgUngroup);
    EXPECT_EQ(CountGroups(), 0);
    std::vector<int32_t> chosen = selection->Selected();
    // The order in which the selection lists its objects is not part of the test, so the list is
    // sorted before it is compared with the two indexes in ascending order.
    std::sort(chosen.begin(), chosen.end());
    EXPECT_EQ(chosen, (std::vector<int32_t>{Now(0), Now(1)}));
    for (int round = 0; round < 3; ++round) {
        undo->Undo();
        // Undoing the ungrouping has to restore the selection as well as the group: SelectedGroup
        // answers 0 unless the group is the one object selected.
        const int32_t g = SelectedGroup();
        ASSERT_NE(g, 0) << "grouped again, round " << round;
        EXPECT_EQ(contents->GroupMembers(g), (std::vector<int32_t>{Now(0), Now(1)}));
        undo->Redo();
        EXPECT_EQ(CountGroups(), 0) << "ungrouped again, round " << round;
        EXPECT_EQ(Header(Now(0)).parentRef, 0u);
    }
}

TEST_F(Groups, MembersMoveAndResizeWithTheirGroup) {
    const int32_t g = Group({a, b});
    ASSERT_EQ(Header(g).bounds, TRect(F(10), F(10), F(70), F(80)));
    // Moving the group by its position moves each member by as much.
    const TPoint to(F(50), F(55));
    // The position is the centre of the bounds. (10, 10) to (70, 80) has its centre at (40, 45),
    // so setting (50, 55) moves everything by 10 both ways, and a goes from (10, 10, 30, 20) to
    // (20, 20, 40, 30).
    EXPECT_EQ(Set(g, kPropObjectPosition, TValue(kTypePoint, &to, sizeof to, false)),
              kStatusDrawChanged);
    EXPECT_EQ(Header(Now(0)).bounds, TRect(F(20), F(20), F(40), F(30)));
    EXPECT_EQ(Header(Now(1)).bounds, TRect(F(60), F(50), F(80), F(90)));
    EXPECT_EQ(Header(g).bounds, TRect(F(20), F(20), F(80), F(90)));
    // Doubling its width doubles each member's width and distance from the centre.
    const TRect wide(F(20), F(20), F(140), F(90));
    // The width goes from 60 to 120 and the centre from 50 to 80. The centre of a was 20 left of
    // the old centre and is now 40 left of the new one, at 40; with its width doubled to 40 it
    // spans 20 to 60. The height is the same, so the tops and bottoms stay.
    EXPECT_EQ(Set(g, kPropObjectRect, TValue(kTypeRect, &wide, sizeof wide, false)),
              kStatusDrawChanged);
    EXPECT_EQ(DefRect(Now(0)), TRect(F(20), F(20), F(60), F(30)));
    EXPECT_EQ(DefRect(Now(1)), TRect(F(100), F(50), F(140), F(90)));
    EXPECT_EQ(Header(g).bounds, wide);
    // Setting the rectangle the group already has must answer refused rather than changed, so a
    // caller can tell that nothing happened.
    EXPECT_EQ(Set(g, kPropObjectRect, TValue(kTypeRect, &wide, sizeof wide, false)), kStatusRefused)
        << "an unchanged rectangle";
}

TEST_F(Groups, AMemberLeavingAGroupOfTwoDissolvesItAndDeletingTheGroupTakesItsMembers) {
    const int32_t inner = Group({a, b});
    const int32_t outer = Group({inner, c});
    // With false the list holds just the objects at the ends of the tree, with the inner group
    // replaced by its members; with true the nested group is listed too.
    EXPECT_EQ(contents->GroupMembers(outer, false), (std::vector<int32_t>{Now(0), Now(1), Now(2)}));
    EXPECT_EQ(contents->GroupMembers(outer, true),
              (std::vector<int32_t>{inner, Now(0), Now(1), Now(2)}))
        << "the inner group before its members";
    // The deletion below removes two records, that of a and that of the inner group, so the outer
    // group is followed by reference and not by index.
    const int32_t outerRef = contents->CreateObjectDataRef(outer, 0);
    // Deleting a leaves b alone in the inner group: b takes its place in the outer group.
    contents->GetPrimitiveToolClass(Now(0))->Delete(contents, Now(0), 0);
    EXPECT_EQ(Now(0), 0);
    const int32_t o = contents->GetRefObject(outerRef);
    ASSERT_NE(o, 0);
    EXPECT_EQ(contents->GroupMembers(o, true), (std::vector<int32_t>{Now(1), Now(2)}));
    // A parent is stored as a data reference, not as an index, and so is compared with the
    // reference taken before the deletion.
    EXPECT_EQ(Header(Now(1)).parentRef, static_cast<uint32_t>(outerRef));
    EXPECT_EQ(CountGroups(), 1) << "the inner group's record is gone";
    // Deleting the group deletes its members with it.
    groupTool->Delete(contents, o, 0);
    // Zero records shows that both remaining members went with the group: b, which had moved up
    // from the inner group, and c.
    EXPECT_EQ(contents->Count(), 0);
}

TEST_F(Groups, GroupingRefusesSubscribersObjectsInGroupsAndTheGroupItself) {
    const int32_t g = Group({a, b});
    int32_t status = 0;
    // The acceptable object c stands before a, which is already in a group. The refusal thus comes
    // after c has been looked at, and Create must leave c without a parent all the same.
    const int32_t again = Group({c, a}, &status);
    EXPECT_EQ(status, kStatusAlreadyGrouped);
    EXPECT_EQ(Header(Now(2)).parentRef, 0u) << "c is given back";
    EXPECT_TRUE(contents->GroupMembers(again).empty());
    EXPECT_EQ(contents->GroupMembers(g).size(), 2u) << "the first group keeps its members";
    TValueList none;
    // The group left empty by the refusal serves again here. An empty list of members has a status
    // of its own, different from that for an object already grouped.
    EXPECT_EQ(groupTool->Create(contents, again, &none, nullptr), kStatusDrawNoElements);
}

TEST_F(Groups, MembersWhollyOffThePageAreCounted) {
    const TRect off(F(-40), F(10), F(-10), F(20));
    const TRect touching(F(-20), F(10), F(0), F(20));
    const int32_t left = Make(rectTool, &off);
    const int32_t edge = Make(rectTool, &touching);
    const int32_t g = Group({a, left, edge});
    // The page starts at 0. The first rectangle ends at -10 and is wholly outside; the second ends
    // exactly at 0 and is not counted, nor is a, which lies inside. That leaves 1.
    EXPECT_EQ(groupTool->MembersNotOnPage(contents, g), 1) << "touching the edge is on the page";
}

TEST_F(Groups, FlippingAGroupMirrorsItsMembersAboutItsCentre) {
    const int32_t g = Group({a, b});
    Select({g});
    Command(kMsgFlip, Code("FlpX"));
    // The group spans 10 to 70: its centre is 40.
    EXPECT_EQ(Header(Now(0)).bounds, TRect(F(50), F(10), F(70), F(20)));
    EXPECT_EQ(Header(Now(1)).bounds, TRect(F(10), F(40), F(30), F(80)));
    EXPECT_EQ(Header(g).bounds, TRect(F(10), F(10), F(70), F(80)));
}

// A view of the drawing redraws where the members were as well as where they went: a flipped
// group drew its members twice, at their old places too, until something else redrew there.
TEST_F(Groups, FlippingAGroupRedrawsWhereItsMembersWere) {
    const int32_t g = Group({a, b});
    Select({g});
    // The view has to exist before the flip, so that it is there to gather the rectangles the
    // command invalidates. The old bounds are copied before the command for the same reason:
    // afterwards the records hold the new ones.
    CDrawView view(contents);
    const TRect before[] = {Header(Now(0)).bounds, Header(Now(1)).bounds};
    Command(kMsgFlip, Code("FlpX"));
    const std::vector<TRect>& invalid = view.InvalidRects();
    for (const TRect& place : before) {
        // One invalid rectangle must contain the whole old place. Several that cover it just
        // between them would not pass.
        const bool covered = std::any_of(invalid.begin(), invalid.end(), [&](const TRect& r) {
            return r.left <= place.left && r.top <= place.top && r.right >= place.right &&
                   r.bottom >= place.bottom;
        });
        EXPECT_TRUE(covered) << "the old place at " << place.left << "," << place.top;
    }
}

TEST(Alignment, TheMovesOfEachCode) {
    // Takes left, top, width and height, where TRect takes four edges: r(10, 0, 20, 5) spans 10 to
    // 30 across.
    auto r = [](double l, double t, double w, double h) {
        return TRect(F(l), F(t), F(l + w), F(t + h));
    };
    // Aligned edges go to the outermost one: right edges at 5 and 30 both end at 30, moves of 25
    // and 0. Centres go to the middle of the whole span, not to the mean of the centres: 0 to 40
    // has its middle at 20, so centres at 5 and 30 move by 15 and -10. A spread keeps the two end
    // objects and spaces the rest evenly: bottoms at 10, 25 and 55 put the middle one at 32.5, a
    // move of 7.5. Lining up with spacing 2 puts the second left edge at 15 + 2 = 17, a move of
    // -23 from 40.
    struct TCase {
        const char* what;
        std::vector<TRect> rects;
        uint32_t horizontal, vertical;
        Fixed spacing;
        // The moves are in the order of the rectangles given, not in the sorted order: in the last
        // case the middle object is the third and so is its move.
        std::vector<Fixed> moves; // along the axis given
    } const cases[] = {
        {"left edges",
         {r(0, 0, 5, 5), r(10, 0, 5, 5), r(30, 0, 5, 5)},
         Code("ArAl"),
         0,
         0,
         {0, F(-10), F(-30)}},
        {"left edges spread",
         {r(0, 0, 5, 5), r(10, 0, 5, 5), r(30, 0, 5, 5)},
         Code("ArDl"),
         0,
         0,
         {0, F(5), 0}},
        {"right edges", {r(0, 0, 5, 5), r(10, 0, 20, 5)}, Code("ArAr"), 0, 0, {F(25), 0}},
        {"centres", {r(0, 0, 10, 5), r(20, 0, 20, 5)}, Code("ArAc"), 0, 0, {F(15), F(-10)}},
        {"lined up with spacing",
         {r(5, 0, 10, 5), r(40, 0, 20, 5)},
         Code("ArLu"),
         0,
         F(2),
         {0, F(-23)}},
        {"top edges", {r(0, 3, 5, 5), r(0, 9, 5, 5)}, 0, Code("ArAt"), 0, {0, F(-6)}},
        {"bottom edges spread",
         {r(0, 0, 5, 10), r(0, 50, 5, 5), r(0, 20, 5, 5)},
         0,
         Code("ArDb"),
         0,
         {0, 0, F(7.5)}},
    };
    for (const TCase& c : cases) {
        const std::vector<TPoint> moves =
            CDrawSelection::AlignmentMoves(c.rects, c.horizontal, c.vertical, c.spacing, c.spacing);
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(moves.size(), c.moves.size()) << c.what;
        for (size_t i = 0; i < moves.size(); ++i) {
            // A case sets one of the two codes and leaves the other 0, and the code that is set
            // picks the axis compared. The other axis must not move at all.
            EXPECT_EQ(c.horizontal ? moves[i].x : moves[i].y, c.moves[i]) << c.what << " " << i;
            EXPECT_EQ(c.horizontal ? moves[i].y : moves[i].x, 0) << c.what << " " << i;
        }
    }
}

TEST(Alignment, EqualLeftEdgesSortByTheirTopEdges) {
    // The later of two objects at the same left edge but higher up comes first in the spread.
    const std::vector<TRect> rects = {TRect(F(0), F(20), F(5), F(25)),
                                      TRect(F(0), F(0), F(5), F(5)),
                                      TRect(F(20), F(0), F(25), F(5))};
    const std::vector<TPoint> moves = CDrawSelection::AlignmentMoves(rects, Code("ArDl"), 0, 0, 0);
    EXPECT_EQ(moves[1].x, 0) << "first";
    // The places are 0, 10 and 20. The second rectangle, with top 0, takes the first place and the
    // first rectangle takes the middle one. Were the tie left in the order given, these two moves
    // would be swapped.
    EXPECT_EQ(moves[0].x, F(10)) << "second: half way";
}

TEST_F(Groups, AligningTheSelectionIsOneUndoStep) {
    Select({a, b, c});
    Command(kMsgAlign, Code("ArAl"));
    // The left edge of a, at 10, is the leftmost and is where the others go. A single undo must
    // then send both b and c back, to 50 and 100.
    EXPECT_EQ(Header(Now(1)).bounds.left, F(10));
    EXPECT_EQ(Header(Now(2)).bounds.left, F(10));
    undo->Undo();
    EXPECT_EQ(Header(Now(1)).bounds.left, F(50));
    EXPECT_EQ(Header(Now(2)).bounds.left, F(100));
}

TEST_F(Groups, UndoTakesBackAFlipOfAGroupAndRedoFlipsItAgain) {
    Select({a, b});
    Command(kMsgGroup);
    ASSERT_NE(SelectedGroup(), 0);
    Command(kMsgFlip, Code("FlpX"));
    const TRect flipped(F(50), F(10), F(70), F(20));
    EXPECT_EQ(Header(Now(0)).bounds, flipped);
    // Grouping and flipping are separate steps. This undo takes back just the flip, so the members
    // return to their places while the group is still there.
    undo->Undo();
    EXPECT_EQ(Header(Now(0)).bounds, TRect(F(10), F(10), F(30), F(20))) << "the flip undone";
    EXPECT_EQ(Header(Now(1)).bounds, TRect(F(50), F(40), F(70), F(80)));
    EXPECT_EQ(CountGroups(), 1);
    undo->Redo();
    EXPECT_EQ(Header(Now(0)).bounds, flipped) << "redone";
}

constexpr uint32_t kMsgForgetTransform = 0x014E6890;

TEST_F(Groups, RemovingATransformationLeavesACurveOfTheMappedOutline) {
    // A quarter turn about the centre (20, 15) of a 20 x 10 rectangle: its corners go to the
    // corners of a 10 x 20 one.
    TMatrix turn;
    turn.Rotate(0x4000);
    Transform(a, turn);
    rectTool->Recalc(contents, a, true);
    Transform(c, turn);
    ovalTool->Recalc(contents, c, true);
    Select({a, c});
    Command(kMsgForgetTransform);
    // The tool is asked for anew because the command changes the object's kind; the rectangle tool
    // from set-up no longer stands for this object.
    CDrawTool* polygon = contents->GetPrimitiveToolClass(Now(0));
    ASSERT_NE(polygon, nullptr);
    EXPECT_TRUE(polygon->IsA(kCPolyDToolClassTag)) << "a rectangle becomes a polygon";
    EXPECT_FALSE(Header(Now(0)).flags & kDrawObjTransformed);
    EXPECT_EQ(Header(Now(0)).transformation, 0);
    // The outline keeps its place although the matrix is gone: 10 wide and 20 high about (20, 15)
    // gives 15 to 25 across and 5 to 25 down.
    EXPECT_EQ(polygon->Extend(contents, Now(0)), TRect(F(15), F(5), F(25), F(25)));
    CDrawTool* bezier = contents->GetPrimitiveToolClass(Now(2));
    ASSERT_NE(bezier, nullptr);
    EXPECT_TRUE(bezier->IsA(kCBezierDToolClassTag)) << "an oval becomes a Bezier path";
    EXPECT_FALSE(Header(Now(2)).flags & kDrawObjTransformed);
    // Undo gives both back their kind and their matrix.
    undo->Undo();
    // The tool class is checked together with the flag, since undo has to bring back both: the
    // matrix on a polygon that is already turned would turn it a second time.
    EXPECT_TRUE(contents->GetPrimitiveToolClass(Now(0))->IsA(kCRectDToolClassTag));
    EXPECT_TRUE(Header(Now(0)).flags & kDrawObjTransformed);
    EXPECT_TRUE(contents->GetPrimitiveToolClass(Now(2))->IsA(kCOvalDToolClassTag));
}

TEST_F(Groups, RemovingNoTransformationChangesNothing) {
    // The object b has no transformation, so the command must leave it a rectangle and not turn it
    // into a polygon of the same outline.
    Select({b});
    Command(kMsgForgetTransform);
    EXPECT_TRUE(contents->GetPrimitiveToolClass(Now(1))->IsA(kCRectDToolClassTag));
    EXPECT_EQ(DefRect(Now(1)), TRect(F(50), F(40), F(70), F(80)));
}

TEST_F(Groups, TheDrawingUngroupsAndFlipsTheObjectsAMessageNames) {
    const int32_t g = Group({a, b});
    // Names an object by its part code, as Group does for members. The messages below carry their
    // own targets, and no test selection is made, so the drawing must act on the object named.
    auto tokenOf = [this](int32_t index) {
        TValue* code = contents->MakePartCode(index, false);
        TToken token(contents, code);
        code->Release();
        return token;
    };
    {
        TempRef<TMessage> flip(new TMessage(0x14E6884, nullptr));
        TToken target = tokenOf(Now(2));
        flip->AddElement(kElemDirectObject, &target, true);
        TValue code(0x0008D000, uintptr_t{Code("FlpY")});
        flip->AddElement(0x14E68D7, &code, true);
        EXPECT_EQ(contents->Message(flip.Get()), kStatusDrawChanged);
        THandle handle;
        contents->GetObjectData(Now(2), &handle, nullptr, false);
        // The mapping is asked for about the centre of c, (120, 20), and the object's data is
        // released before the result is checked. Mirroring about y = 20 sends the top left corner
        // (100, 10) to (100, 30), with x unchanged.
        const TSMatrix m = CDrawTool::GetMapping(contents, &handle, TPoint(F(120), F(20)));
        contents->ReleaseObjectData(Now(2), &handle, false);
        EXPECT_EQ(TPoint(F(100), F(10)) * m, TPoint(F(100), F(30))) << "mirrored top to bottom";
    }
    {
        TempRef<TMessage> ungroup(new TMessage(0x14E6854, nullptr));
        TToken target = tokenOf(Now(2));
        ungroup->AddElement(kElemDirectObject, &target, true);
        // The object c is in the drawing but is no group, so the message answers an error status
        // and c is left as it is.
        EXPECT_EQ(contents->Message(ungroup.Get()), static_cast<int32_t>(0x8007D038)) << "no group";
    }
    TempRef<TMessage> ungroup(new TMessage(0x14E6854, nullptr));
    TToken target = tokenOf(g);
    ungroup->AddElement(kElemDirectObject, &target, true);
    EXPECT_EQ(contents->Message(ungroup.Get()), kStatusDrawChanged);
    // Here the message names the group itself. Both the group and the members' parent references
    // must be gone, or the members would point to a parent that no longer exists.
    EXPECT_EQ(CountGroups(), 0);
    EXPECT_EQ(Header(Now(0)).parentRef, 0u);
    EXPECT_EQ(Header(Now(1)).parentRef, 0u);
}

TEST_F(Groups, ACopyOfAGroupHoldsCopiesOfItsMembers) {
    const int32_t inner = Group({a, b});
    const int32_t g = Group({inner, c});
    // The clone adds records to the same drawing, so the source is found again by reference once
    // the copy has been made.
    const int32_t source = contents->CreateObjectDataRef(g, 0);
    const int32_t before = contents->Count();
    TDrawCloneBlock block;
    block.destination = contents;
    const int32_t copy = groupTool->DoClone(contents, g, &block, -1);
    EXPECT_EQ(contents->Count(), before + 5) << "the two groups and three members";
    ASSERT_TRUE(contents->IsGroupObject(copy));
    const std::vector<int32_t> leaves = contents->GroupMembers(copy, false);
    ASSERT_EQ(leaves.size(), 3u);
    // The copies must be objects of their own. If the new group listed any original, deleting it
    // further down would take that member away from the source.
    for (const int32_t leaf : leaves) {
        EXPECT_NE(leaf, Now(0));
        EXPECT_NE(leaf, Now(1));
        EXPECT_NE(leaf, Now(2));
    }
    EXPECT_EQ(Header(copy).bounds, Header(contents->GetRefObject(source)).bounds);
    EXPECT_EQ(contents->GroupMembers(contents->GetRefObject(source), false),
              (std::vector<int32_t>{Now(0), Now(1), Now(2)}))
        << "the source keeps its own";
    // The copy goes with its members and leaves the source alone.
    groupTool->Delete(contents, copy, 0);
    // Back to the earlier count: the five records of the copy are gone and those of the source are
    // all there.
    EXPECT_EQ(contents->Count(), before);
}

TEST_F(Groups, TurningAGroupTurnsEachMemberAboutTheGroupsCentreAndOneTakesItBack) {
    const int32_t g = Group({a, b});
    // The group spans (10, 10) to (70, 80): its centre is (40, 45).
    auto centre = [this](int32_t k) {
        const TValue v = Get(Now(k), kPropObjectPosition);
        TPoint p;
        std::memcpy(&p, reinterpret_cast<const void*>(v.payload), sizeof p);
        return p;
    };
    // The turn is set on the group but is carried out on the members: each one is turned itself
    // and its centre moves around the group's centre.
    EXPECT_EQ(Set(g, kPropObjRotation, TValue(kTypeFixed, 0x4000u)), kStatusDrawChanged);
    // a's centre (20, 15) lies 20 left and 30 up of the centre: a quarter turn clockwise on
    // the page puts it 30 right and 20 up.
    EXPECT_EQ(centre(0), TPoint(F(70), F(25)));
    EXPECT_TRUE(Header(Now(0)).flags & kDrawObjTransformed);
    // The value 0x10000 is one, the matrix that changes nothing. Setting it undoes the turn: a
    // goes back to (20, 15) and loses its transformed flag.
    EXPECT_EQ(Set(g, kPropObjectMatrix, TValue(kTypeFixed, 0x10000u)), kStatusDrawChanged);
    EXPECT_EQ(centre(0), TPoint(F(20), F(15))) << "back where it was";
    EXPECT_FALSE(Header(Now(0)).flags & kDrawObjTransformed);
    // Scaling by one has no effect and answers 0 instead of the changed status.
    EXPECT_EQ(Set(g, kPropObjScaleX, TValue(kTypeFixed, 0x10000u)), 0) << "no change";
}

TEST_F(Groups, UngroupingMembersOffThePageBringsThemBackOntoIt) {
    const TRect off(F(-40), F(10), F(-10), F(20));
    const int32_t outside = Make(rectTool, &off);
    // This object was not made with Keep, so Now cannot find it and the test holds a reference of
    // its own.
    const int32_t outsideRef = contents->CreateObjectDataRef(outside, 0);
    const int32_t g = Group({a, outside});
    Select({g});
    Command(kMsgUngroup);
    EXPECT_EQ(CountGroups(), 0);
    // The right edge was at -10 and ends at 3, a move of 13 to the right. The left edge moves by
    // as much, from -40 to -27, so the width of 30 is kept, and the vertical place is untouched.
    const TRect now = Header(contents->GetRefObject(outsideRef)).bounds;
    EXPECT_EQ(now, TRect(F(-27), F(10), F(3), F(20))) << "back across the edge by 3.0";
}

TEST_F(Groups, ATextFrameKeepsItsTransformation) {
    CDrawTool* tool = module->LookupTool(kCTextDToolClassTag, true);
    ASSERT_NE(tool, nullptr);
    TDrawObjHeader h{};
    h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCTextDToolClassTag);
    // Inserting before Count() + 1 puts the new record at the end, so the indexes of the objects
    // from set-up do not shift.
    const int32_t frame = contents->InsertBefore(contents->Count() + 1, &h, sizeof h);
    CStr typed(u"Turned");
    TValue text;
    text.Set(&typed, kTypeCStr);
    ASSERT_GE(tool->Create(contents, frame, &text, nullptr), 0);
    TMatrix turn;
    // Half the angle used for the quarter turn above, so the frame stands at 45 degrees.
    turn.Rotate(0x2000);
    Transform(frame, turn);
    Select({frame});
    Command(kMsgForgetTransform);
    // The refusal must leave both the kind and the flag alone: the frame is still text and still
    // turned.
    EXPECT_TRUE(contents->GetPrimitiveToolClass(frame)->IsA(kCTextDToolClassTag));
    EXPECT_TRUE(Header(frame).flags & kDrawObjTransformed) << "refused";
}

TEST_F(Groups, AMasterObjectIsNotGroupedUnderTheMasterLock) {
    {
        THandle handle;
        contents->GetObjectData(b, &handle, nullptr, true);
        // The flag is added to those already there, through a handle that is asked for and
        // released for writing.
        drawrec::PutFlags(&handle, drawrec::Flags(&handle) | kDrawObjMasterObject);
        contents->ReleaseObjectData(b, &handle, true);
    }
    document->SetMasterLock(1);
    int32_t status = 0;
    // Just b is a master object, yet a must stay ungrouped too: the refusal holds for the whole
    // list.
    const int32_t g = Group({a, b}, &status);
    EXPECT_EQ(status, kStatusLockedMaster);
    EXPECT_TRUE(contents->GroupMembers(g).empty());
    EXPECT_EQ(Header(Now(0)).parentRef, 0u) << "every offered object left ungrouped";
    EXPECT_EQ(Header(Now(1)).parentRef, 0u);
    document->SetMasterLock(0);
    // The same two objects group once the lock is off, which shows that the master flag alone does
    // not stop them.
    Group({a, b}, &status);
    EXPECT_EQ(status, 0);
}

} // namespace

namespace {

// A group's members turned by a value set through the property path, as a palette or a script
// sets it: undo puts each member back, and redo turns it again.
TEST_F(Groups, UndoOfATurnSetOnTheGroupsPropertyPutsTheMembersBack) {
    const int32_t g = Group({a, b});
    TValue* code = contents->MakePartCode(g, false);
    TToken rotation(contents, code);
    code->Release();
    // The token first names the group and is then narrowed to the group's rotation, so the message
    // sets one property and not the whole object.
    rotation.ConvertToPropertyToken(kPropObjRotation);
    TempRef<TMessage> message(new TMessage(kMsgSetData, nullptr));
    message->AddElement(kElemTarget, &rotation, true);
    TValue quarter(kTypeFixed, 0x4000u);
    message->AddElement(kElemData, &quarter, true);
    // The message is queued with the record option, which is what gives undo a step to take back.
    // Nothing may be read from the members until Settle has let the queue run.
    app->MsgDispatcher()->PostMessage(message.Get(), contents, nullptr, kPostRecord);
    ASSERT_TRUE(Settle());
    // Kept for the check after the redo. A redo that turned the members through the group and then
    // again one by one would end at other bounds.
    const TRect turned = Header(Now(0)).bounds;
    EXPECT_NE(turned, TRect(F(10), F(10), F(30), F(20))) << "the member turned";
    EXPECT_TRUE(Header(Now(0)).flags & kDrawObjTransformed);
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(Header(Now(0)).bounds, TRect(F(10), F(10), F(30), F(20))) << "back in its place";
    EXPECT_EQ(Header(Now(1)).bounds, TRect(F(50), F(40), F(70), F(80)));
    EXPECT_FALSE(Header(Now(0)).flags & kDrawObjTransformed);
    undo->Redo();
    EXPECT_EQ(Header(Now(0)).bounds, turned) << "turned once again, not twice";
}

} // namespace

namespace {

// A selected group answers the palettes for its members: their common line width and fill
// colour (nothing common when they differ), and a width or colour set on the selection reaches
// every member as one step that Edit > Undo takes back.
class GroupProperties : public Groups {
protected:
    // Writes the style numbers straight into the object's record, past the selection and its undo.
    // The test of the single undo step relies on this, as a step left by the preparation would
    // still be there to undo.
    void PutStyles(int32_t index, int16_t border, int16_t fill) {
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, true);
        drawrec::PutFieldAt<int16_t>(&handle, kAreaBorderStyleOffset, border);
        drawrec::PutFieldAt<int16_t>(&handle, offsetof(TDrawObjHeader, drawStyle), fill);
        contents->ReleaseObjectData(index, &handle, true);
    }
    // The selection's answer as a palette reads it: the one value, or none when mixed.
    bool Answer(uint32_t tag, TValue* out) {
        const int32_t status = selection->GetProperty(tag, out, nullptr, false);
        return status >= 0 && out->IsSingleValue() && out->Type() != kTypeMixedValues;
    }
    // Answers -1 when there is no common width; the widths set in these tests are all positive, so
    // the two cannot be confused.
    Fixed SelectedWidth() {
        TValue v;
        if (!Answer(kLinePropWidth, &v)) return -1;
        return CDrawTool::FixedOf(&v);
    }
    // Reads the width from the line style of the member itself. This checks what was really
    // stored, apart from what the selection reports for the group.
    Fixed MemberWidth(int32_t k) {
        TValue v;
        styles->GetLineStyleProp(Border(Now(k)), kLinePropWidth, &v, false);
        return CDrawTool::FixedOf(&v);
    }
};

TEST_F(GroupProperties, ASelectedGroupShowsWhatItsMembersHaveInCommon) {
    const int16_t thin = LineStyle(F(2), 0), thick = LineStyle(F(4), 0);
    const TDirectColor red(kColorRGB, 0xFFFF, 0, 0);
    const int16_t fill = FillStyle(red);
    PutStyles(a, thin, fill);
    PutStyles(b, thin, fill);
    const int32_t g = Group({a, b});
    Select({g});
    EXPECT_EQ(SelectedWidth(), F(2)) << "both members' lines are 2 points wide";
    TValue colour;
    ASSERT_TRUE(Answer(kFillPropColor, &colour)) << "both are filled red";
    TDirectColor got;
    // Checked before the copy, which reads kColorRecordBytes from the payload's address.
    ASSERT_TRUE(colour.payload && colour.size >= kColorRecordBytes);
    std::memcpy(&got, reinterpret_cast<const void*>(colour.payload), kColorRecordBytes);
    EXPECT_EQ(got.components[0], 0xFFFF);
    EXPECT_EQ(got.components[1], 0);

    // A member with another width leaves the group with no common width.
    PutStyles(Now(1), thick, fill);
    // The new style went directly into the record, so the selection is told that a property
    // changed before it is asked again.
    selection->SelectionPropertyChanged(0);
    EXPECT_EQ(SelectedWidth(), -1) << "2 and 4 points";
    // A nested group's members count as well: the group of the group and the oval.
    PutStyles(c, thin, fill);
    // First b gets its thin line back. Then all three members, two of them a level down, have 2
    // points, and the outer group has a common width again.
    PutStyles(Now(1), thin, fill);
    Select({Group({g, c})});
    EXPECT_EQ(SelectedWidth(), F(2));
}

TEST_F(GroupProperties, AWidthSetOnTheGroupReachesEveryMemberAsOneUndoStep) {
    const int16_t thin = LineStyle(F(2), 0), thick = LineStyle(F(4), 0);
    PutStyles(a, thin, 0);
    PutStyles(b, thick, 0);
    const int32_t g = Group({a, b});
    Select({g});
    const TValue width(kTypeFixed, static_cast<uint32_t>(F(6)));
    // The widths start out different, 2 and 4, so setting 6 has to reach both members, and the
    // undo must give each its own former width and not a shared one.
    ASSERT_GE(selection->SetProperty(kLinePropWidth, &width, nullptr), 0);
    EXPECT_EQ(MemberWidth(0), F(6));
    EXPECT_EQ(MemberWidth(1), F(6));
    EXPECT_EQ(SelectedWidth(), F(6)) << "the palette shows the new width";
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(MemberWidth(0), F(2)) << "one undo takes back both";
    EXPECT_EQ(MemberWidth(1), F(4));
    // With nothing more to undo after one step, the change cannot have been recorded once for each
    // member.
    EXPECT_FALSE(undo->CanUndo()) << "the change was one step";
    // The change is made on the members, but undo must not leave them selected in place of the
    // group.
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{g}) << "the group alone stays selected";
    undo->Redo();
    EXPECT_EQ(MemberWidth(0), F(6));
    EXPECT_EQ(MemberWidth(1), F(6));

    // A change by an amount changes each member by as much.
    const TValue more(kTypeFixed, static_cast<uint32_t>(F(1)));
    // Here the value is an amount to add and not the new width: 6 + 1 = 7 for each member.
    ASSERT_GE(selection->HandleChangeProp(kLinePropWidth, &more, nullptr), 0);
    EXPECT_EQ(MemberWidth(0), F(7));
    EXPECT_EQ(MemberWidth(1), F(7));
}

} // namespace

namespace {

// Select All selects the objects a user can select by themselves (a group, not its members);
// asking whether it is available, as the Edit menu does while it opens, selects nothing.
TEST_F(Groups, SelectAllSelectsTheGroupNotItsMembersAndItsQuerySelectsNothing) {
    const int32_t g = Group({a, b});
    Select({c});
    // Both messages must behave alike, so each is first asked as a query and then carried out.
    for (const uint32_t tag : {kMsgSelectAll, kMsgSelectAllCommand}) {
        TMessage ask(tag, nullptr);
        ask.MakeQuery();
        EXPECT_GE(static_cast<int32_t>(selection->Message(&ask)), 0) << "always available";
        EXPECT_EQ(selection->Selected(), std::vector<int32_t>{c}) << "asked, not done";
        TMessage act(tag, nullptr);
        selection->Message(&act);
        std::vector<int32_t> chosen = selection->Selected();
        std::sort(chosen.begin(), chosen.end());
        // The members a and b are missing from the expected list on purpose: they are reached
        // through their group g. Both lists are sorted, since the order of selection does not
        // matter.
        std::vector<int32_t> expected{c, g};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(chosen, expected) << std::hex << tag;
        // Puts the selection back to c alone, or the query check for the second message would
        // start with everything selected.
        Select({c});
    }
}

} // namespace
