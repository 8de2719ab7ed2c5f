// A selection dragged through the dragger: its outline and tokens are gathered when the drag is
// prepared, and its drop names the view dropped on.
#include "desktop/drag_drop/dragger.h"

#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/application/dispatch/queue.h"
#include "runtime/application/selections/selection.h"
#include "runtime/tests/dispatch_fixture.h"
#include "ui/views/container.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Selects the objects given.
class CDragSelTestSelection : public CSelection {
public:
    // Adds one token per object, in the order of the list, so the tokens a drag carries can be
    // compared with that list item by item.
    void GetSelectionToken(TValue* out) override {
        for (CObject* object : selected) {
            TToken t(object, nullptr);
            out->AddToList(&t, true, true);
        }
    }
    // Plain pointers that hold no reference: the test that fills the list keeps the objects alive
    // for as long as the selection may be asked for its tokens.
    std::vector<CObject*> selected;
};

using DraggerSelectionTest = DispatchTest;

TEST_F(DraggerSelectionTest, PreparingADraggedSelectionGathersItsOutlineAndTokens) {
    TempRef<CObject> a{new CObject};
    TempRef<CObject> b{new CObject};
    TempRef<CDragSelTestSelection> selection{new CDragSelTestSelection};
    selection->selected = {a.Get(), b.Get()};
    TempRef<CDragger> dragger{new CDragger(nullptr)};
    dragger->SetDragSelection(selection.Get(), nullptr, nullptr);
    // Naming the selection gathers nothing yet; its tokens are asked for only by PrepareDrag.
    EXPECT_TRUE(dragger->DragTokens().IsEmpty());
    dragger->PrepareDrag(false);
    ASSERT_EQ(dragger->Outline().size(), 1u);
    const TRect square = dragger->Outline().front();
    // Coordinates are 16.16 fixed point, so 10 << 16 is 655360, or ten whole units. The test
    // selection supplies no outline of its own, and the one rectangle expected runs from -10 to 10
    // both ways, 20 units a side around zero.
    EXPECT_EQ(square.left, -10 << 16);
    EXPECT_EQ(square.top, -10 << 16);
    EXPECT_EQ(square.right, 10 << 16);
    EXPECT_EQ(square.bottom, 10 << 16);
    std::vector<CObject*> carried;
    TTokenIterator each(&dragger->DragTokens(), kTokenIteratePieces);
    for (TToken* t = nullptr; each.PlusPlus(&t) && t;)
        carried.push_back(t->Object());
    EXPECT_EQ(carried, (std::vector<CObject*>{a.Get(), b.Get()}));
    // Running the prepared drag gathers nothing twice.
    dragger->RunDrag(nullptr);
    EXPECT_EQ(dragger->Outline().size(), 1u);
    // Another source forgets what the selection gave.
    dragger->SetDragData(nullptr, nullptr, nullptr);
    EXPECT_TRUE(dragger->DragTokens().IsEmpty());
    EXPECT_TRUE(dragger->Outline().empty());
}

TEST_F(DraggerSelectionTest, ADropNamesTheViewDroppedOn) {
    TempRef<CObject> piece{new CObject};
    TempRef<CDragSelTestSelection> selection{new CDragSelTestSelection};
    selection->selected = {piece.Get()};
    TempRef<CDragger> dragger{new CDragger(nullptr)};
    TempRef<CContainer> view{new CContainer};
    // With neither a drag selection nor a drop view set, the dragger has nothing to drop and
    // answers false.
    EXPECT_FALSE(dragger->DoTargetDrop(kSelDropEffectCopy));
    dragger->SetDropView(view.Get());
    TToken position(piece.Get(), nullptr);
    // The dragger goes along because it holds the drop view; the selection itself was never told
    // of one. The view must therefore be set before this call.
    selection->DropAt(&position, kSelDropEffectCopy, dragger.Get());
    auto* posted = dispatcher->MainQueue()->First();
    ASSERT_NE(posted, nullptr);
    // The copy effect picks the copy message, which is still waiting in the main queue, so its
    // parameters can be read before anything runs it.
    EXPECT_EQ(posted->message->MessageTag(), kMsgSelCopyData);
    // The value found comes with a reference for the caller, given back by the Release below.
    TValue* dropView = posted->message->LookupParameter(kElemSelDropView);
    ASSERT_NE(dropView, nullptr);
    EXPECT_EQ(dropView->ObjectPayload(), view.Get());
    dropView->Release();
}

} // namespace
