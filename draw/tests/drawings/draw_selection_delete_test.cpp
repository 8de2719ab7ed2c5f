// The drawing selection's Delete: selected objects go and come back with undo, a group with
// its members, objects of a locked master page stay while the others go, the query tells the
// menu whether anything is selected (Copy's and Cut's whether objects are), and in curve-edit
// mode a selected point of a polygon goes.
#include "draw/tests/tools/undoable_fixture.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_undoer.h"
#include "draw/tools/group_tool.h"
#include "draw/tools/poly_tool.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/undo/undo_behavior.h"
#include "runtime/tests/dispatch_fixture.h"
#include "storage/documents/mivo_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kMsgDelete = 0x0007D060;
constexpr uint32_t kMsgCopy = 0x0007D150;
constexpr uint32_t kMsgCut = 0x0007D140;
constexpr uint32_t kMsgGroup = 0x014E6830;
// Both statuses have the top bit set and so are negative as int32_t. The result of Message is cast
// the same way before it is compared.
constexpr int32_t kNothingSelected = static_cast<int32_t>(0x80087818);
constexpr int32_t kMasterObjectRefused = static_cast<int32_t>(0x814E80C8);

// Three small rectangles stand in a row, and the tests read the outcome as a string of letters.
// With the undo behavior attached, deleting hides records; without it they are removed at once, so
// tests of the direct path call WithoutUndo first.
class DrawDelete : public UndoableRectTools {
protected:
    void SetUp() override {
        UndoableRectTools::SetUp();
        module->LookupTool(kCGroupDToolClassTag, true);
        // Left edges 0, 100, 200 name the objects A, B, C.
        for (const Fixed left : {F(0), F(100), F(200)}) {
            const TRect r(left, F(0), left + F(20), F(20));
            Make(rectTool, &r);
        }
    }
    // The behavior is detached while it is still referenced, and only then released. The pointer
    // is cleared, so a test must not touch undo after this call.
    void WithoutUndo() {
        contents->DetachBehavior(undo);
        undo->Release();
        undo = nullptr;
    }
    // The visible top-level objects from the back, each by its letter ('g' a group).
    std::string Shown() {
        std::string out;
        for (int32_t i = 1; i <= contents->Count(); ++i) {
            const TDrawObjHeader h = Header(i);
            if ((h.flags & kDrawObjHidden) || h.parentRef) continue;
            if (contents->IsGroupObject(i)) {
                out += 'g';
                continue;
            }
            const Fixed left = h.bounds.left;
            // The limits lie halfway between the left edges: 0 gives A, 100 gives B, 200 gives C.
            // Whatever starts at 250 or beyond is P, as the polygon at 300 does.
            out += left < F(50) ? 'A' : left < F(150) ? 'B' : left < F(250) ? 'C' : 'P';
        }
        return out;
    }
    // Flags are only added to those already set; nothing is cleared. The record is held writable
    // until the end of the scope.
    void SetFlags(int32_t index, uint32_t flags) {
        THeldDrawRecord held(contents, index, true);
        drawrec::PutFlags(&held.handle, drawrec::Flags(&held.handle) | flags);
    }
};

TEST_F(DrawDelete, DeletedObjectsComeBackWithUndoAndGoAgainWithRedo) {
    Select({1, 3});
    Command(kMsgDelete);
    EXPECT_EQ(Shown(), "B");
    EXPECT_TRUE(selection->Selected().empty());
    EXPECT_EQ(contents->Count(), 3) << "hidden while the deletion can be undone";
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(Shown(), "ABC");
    EXPECT_EQ(selection->Selected(), (std::vector<int32_t>{1, 3})) << "brought back selected";
    undo->Redo();
    EXPECT_EQ(Shown(), "B");
    // Once the record is dropped, the hidden objects go for good.
    undo->KillUndo();
    EXPECT_EQ(contents->Count(), 1);
    EXPECT_EQ(Shown(), "B");
}

TEST_F(DrawDelete, AGroupGoesWithItsMembers) {
    Select({1, 2});
    Command(kMsgGroup);
    // A and B are now members and no longer show by themselves. The group stands in front of C
    // because it was added at the top.
    ASSERT_EQ(Shown(), "Cg");
    Command(kMsgDelete);
    EXPECT_EQ(Shown(), "C");
    undo->Undo();
    EXPECT_EQ(Shown(), "Cg");
    // The first half deleted by hiding. From here on the same deletion has no undo to serve, so
    // the count can show that the members' records really go.
    WithoutUndo();
    // The group is expected to be the topmost record, hence the last index. The asserts that
    // follow make sure of it before anything is deleted.
    Select({contents->Count()});
    const std::vector<int32_t> chosen = selection->Selected();
    ASSERT_EQ(chosen.size(), 1u);
    ASSERT_TRUE(contents->IsGroupObject(chosen[0]));
    TMessage message(kMsgDelete, nullptr);
    EXPECT_EQ(static_cast<int32_t>(selection->Message(&message)), kStatusDrawChanged);
    EXPECT_EQ(Shown(), "C");
    EXPECT_EQ(contents->Count(), 1) << "the members went with the group";
}

TEST_F(DrawDelete, WithoutUndoTheObjectsGoAtOnce) {
    WithoutUndo();
    Select({2});
    TMessage message(kMsgDelete, nullptr);
    // The message goes straight to the selection, which returns the status at once; a posted
    // command would not hand it back here.
    EXPECT_EQ(static_cast<int32_t>(selection->Message(&message)), kStatusDrawChanged);
    EXPECT_EQ(contents->Count(), 2);
    EXPECT_EQ(Shown(), "AC");
}

TEST_F(DrawDelete, ALockedMasterObjectStaysWhileTheOtherGoes) {
    WithoutUndo();
    document->SetMasterLock(1);
    // Only object 1 carries the master flag. The lock alone does not protect B, which is why B can
    // go.
    SetFlags(1, kDrawObjMasterObject);
    Select({1, 2});
    TMessage message(kMsgDelete, nullptr);
    // A partly refused deletion still answers that the drawing changed. The refusal status appears
    // only when no object could be deleted, as with A alone below.
    EXPECT_EQ(static_cast<int32_t>(selection->Message(&message)), kStatusDrawChanged);
    EXPECT_EQ(Shown(), "AC");
    // Alone, the refusal is the answer.
    Select({1});
    TMessage again(kMsgDelete, nullptr);
    EXPECT_EQ(static_cast<int32_t>(selection->Message(&again)), kMasterObjectRefused);
    EXPECT_EQ(Shown(), "AC");
    // The lock is taken off again at the end; the checks before it are EXPECTs, so a failing one
    // does not skip this line.
    document->SetMasterLock(0);
}

TEST_F(DrawDelete, TheQueryTellsWhetherAnythingIsSelected) {
    // The query is the command tag with the query bit added. One message object serves both
    // questions, before and after the selection is made.
    TMessage query(kMsgDelete | kMsgQueryBit, nullptr);
    EXPECT_EQ(static_cast<int32_t>(selection->Message(&query)), kNothingSelected);
    Select({2});
    EXPECT_EQ(static_cast<int32_t>(selection->Message(&query)), 0);
    EXPECT_EQ(Shown(), "ABC") << "a query deletes nothing";
}

// Edit > Copy and Cut ask their queries: objects to copy, none, or the points of a curve being
// edited (which Copy does not take).
TEST_F(DrawDelete, TheCopyAndCutQueriesTellWhetherObjectsAreSelected) {
    const struct {
        const char* name;
        std::vector<int32_t> selected;
        bool curveEdit;
        int32_t answer;
    } cases[] = {
        {"nothing selected", {}, false, kNothingSelected},
        {"an object selected", {2}, false, 0},
        {"two objects selected", {1, 3}, false, 0},
        {"a curve being edited", {2}, true, kStatusNotAvailable},
    };
    for (const auto& c : cases) {
        Select(c.selected);
        // The mode is set after the selection and switched off at the end of each round, so the
        // next case starts outside curve editing. In the last case an object is selected, yet the
        // mode decides the answer.
        selection->SetCurveEditMode(c.curveEdit, kDeSelectSilent);
        for (const uint32_t tag : {kMsgCopy, kMsgCut}) {
            TMessage query(tag | kMsgQueryBit, nullptr);
            EXPECT_EQ(static_cast<int32_t>(selection->Message(&query)), c.answer)
                << c.name << std::hex << " " << tag;
        }
        selection->SetCurveEditMode(false, kDeSelectSilent);
    }
    EXPECT_EQ(Shown(), "ABC") << "a query copies and cuts nothing";
}

TEST_F(DrawDelete, ASelectedPointOfAPolygonGoesAndComesBack) {
    auto* polyTool = static_cast<CPolyDTool*>(module->LookupTool(kCPolyDToolClassTag, true));
    ASSERT_NE(polyTool, nullptr);
    TDrawObjHeader h{};
    h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCPolyDToolClassTag);
    // The record starts as a bare header that names the polygon tool. Create then fills in the
    // points from the list.
    std::vector<uint8_t> r(sizeof h);
    std::memcpy(r.data(), &h, sizeof h);
    const int32_t poly = Append(r);
    TValueList list;
    PointListValue(
        {TPoint(F(300), F(0)), TPoint(F(340), F(0)), TPoint(F(340), F(40)), TPoint(F(300), F(40))},
        &list);
    ASSERT_EQ(polyTool->Create(contents, poly, &list, nullptr), 0);
    // Reads the points afresh on each call, holding the record only for that time, so the results
    // can be compared across delete, undo and redo. Points are numbered from one.
    auto points = [&] {
        THeldDrawRecord held(contents, poly, false);
        std::vector<TPoint> out;
        for (int32_t i = 1; i <= CPolyDTool::PointCount(&held.handle); ++i)
            out.push_back(CPolyDTool::PointAt(&held.handle, i));
        return out;
    };
    const std::vector<TPoint> before = points();
    selection->DeSelect(0);
    // Handle 2 is the point (340, 0). Without it the polygon runs (300, 0), (340, 40), (300, 40),
    // so the zero-based entry 1 is now the former third point.
    selection->AddHandleToSelection(poly, 2);
    selection->SetCurveEditMode(true, kDeSelectSilent);
    Command(kMsgDelete);
    const std::vector<TPoint> after = points();
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1], TPoint(F(340), F(40))) << "the second point went";
    EXPECT_EQ(Shown(), "ABCP") << "the polygon itself stays";
    // Deleting a point edits the record in place, unlike deleting an object, which would hide it.
    EXPECT_FALSE(Header(poly).flags & kDrawObjHidden);
    undo->Undo();
    EXPECT_EQ(points(), before);
    undo->Redo();
    EXPECT_EQ(points(), after);
}

// The Delete and Backspace keys post the command; with nothing selected, or with a modifier,
// the keys are left to others.
TEST_F(DrawDelete, TheDeleteKeysDeleteTheSelection) {
    EXPECT_EQ(selection->HandleKeyEvent(false, 46, 0, nullptr, nullptr), kKeyNotHandled);
    Select({1});
    EXPECT_EQ(selection->HandleKeyEvent(false, 46, 0x10, nullptr, nullptr), kKeyNotHandled);
    // The key only posts the command and reports itself handled. Settle has to run before the
    // drawing shows the result.
    EXPECT_EQ(selection->HandleKeyEvent(false, 46, 0, nullptr, nullptr), kKeyHandled);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Shown(), "BC");
    // C is still number 3: A was deleted with undo attached, so its hidden record keeps index 1.
    Select({3});
    EXPECT_EQ(selection->HandleKeyEvent(false, 8, 0, nullptr, nullptr), kKeyHandled);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Shown(), "B");
    // Each key press is its own undo step, so one undo brings back C but not A.
    undo->Undo();
    EXPECT_EQ(Shown(), "BC");
}

} // namespace
