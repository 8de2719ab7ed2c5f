// The drawing's views: the list and its flags, iterators by kind, view creation and recycling,
// invalidation (deferred inside a full drawing change), the band around a line, handle sizes,
// opening, and the selection lists.
#include "draw/tests/draw_fixture.h"

#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "components/kernel/container_views.h"
#include "core/kernel/token.h"
#include "core/lists/fixed_list.h"
#include "core/lists/list32.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "runtime/application/actors/context_target.h"
#include "ui/testing/closing_window.h"
#include "ui/views/container.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

// Checks what a drawing does for the views that show it and for the selections made through them.
// A view joins the drawing when it is constructed and leaves it when it goes, and the drawing's
// flags, iterators, invalidation and handle sizes follow from the views it has at that moment. A
// selection is kept at a context target, which a view leads to, so the selection tests use views
// whose target is given directly. Messages to select go through the front window's open view, set
// up by replacing the view calls for the length of a scope. The target is emptied while its view
// still exists and released after it.
class DrawViews : public DrawTest {
protected:
    std::vector<CObject*> Walk(uint32_t kind) {
        // The iterator belongs to the caller, so it is held here and deleted at the end. A drawing
        // without views answers null instead of an empty iterator, which the loop condition allows
        // for.
        std::unique_ptr<TIterator> it(contents->GetViewsIterator(nullptr, kind));
        std::vector<CObject*> seen;
        CObject* view = nullptr;
        while (it && it->UPlusPlus(&view))
            seen.push_back(view);
        return seen;
    }
};

// Bit 0x80 says the drawing has a view and bit 0x01 that it keeps a list of several. One view
// gives 0x80, two give 0x81, and going back to one drops the list bit again.
TEST_F(DrawViews, TheFirstViewRecalculatesTheUsedSizeAndASecondMakesAList) {
    Append(Record(1, TRect(0, 0, F(120), F(80))));
    ASSERT_EQ(contents->UsedSize(), TPoint());
    auto* first = new CDrawView(nullptr, contents, 0, nullptr, nullptr);
    EXPECT_EQ(contents->DrawingFlags() & 0x81u, 0x80u);
    // Appending the record left the used size at zero; the first view made the drawing work it
    // out, 120 by 80 from the object's bounds.
    EXPECT_EQ(contents->UsedSize(), TPoint(F(120), F(80)));

    // A size stored while views exist is not recalculated by a further view.
    contents->SetUsedSize(TPoint(F(5), F(5)));
    auto* second = new CDrawView(nullptr, contents, 0, nullptr, nullptr);
    EXPECT_EQ(contents->DrawingFlags() & 0x81u, 0x81u);
    EXPECT_EQ(contents->UsedSize(), TPoint(F(5), F(5)));
    // The constructor has already added this view. Adding it again must not list it twice, or it
    // would be walked, and invalidated, two times.
    contents->AddView(second);
    EXPECT_EQ(Walk(0).size(), 2u) << "a view is listed once";

    second->Release();
    EXPECT_EQ(contents->DrawingFlags() & 0x81u, 0x80u) << "one view left: no list";
    first->Release();
    EXPECT_EQ(contents->DrawingFlags() & 0x81u, 0u);
    EXPECT_EQ(contents->GetViewsIterator(nullptr, 0), nullptr);
}

// The kind picks the views only when no selector value is given. Kind 0 yields both, a kind
// without a matching view yields none, and with a selector the kind is passed over.
TEST_F(DrawViews, IteratorsYieldTheViewsOfTheirKind) {
    auto* plain = new CDrawView(nullptr, contents, 2, nullptr, nullptr);
    auto* open = new COpenDrawView(nullptr, contents, nullptr, 0);
    EXPECT_TRUE(open->IsOpenView());
    EXPECT_FALSE(plain->IsOpenView());
    EXPECT_EQ(Walk(kDrawViewKindOpen), std::vector<CObject*>{open});
    EXPECT_EQ(Walk(kDrawViewKindContents), std::vector<CObject*>{plain});
    EXPECT_TRUE(Walk(kDrawViewKindFree).empty()) << "any other kind: none";
    EXPECT_EQ(Walk(0).size(), 2u);
    TValue which;
    std::unique_ptr<TIterator> all(contents->GetViewsIterator(&which, kDrawViewKindOpen));
    int n = 0;
    CObject* view = nullptr;
    while (all->UPlusPlus(&view))
        ++n;
    EXPECT_EQ(n, 2) << "a given selector walks every view";

    // Being open is not enough: the view must also be visible on screen before the drawing answers
    // it.
    EXPECT_EQ(contents->GetOpenView(), nullptr) << "not shown on screen";
    open->SetVisibleOnScreen(true);
    EXPECT_EQ(contents->GetOpenView(), open);
    open->Release();
    plain->Release();
}

// Between the start and the stop of a full change, an invalidation leaves no mark on the view. The
// rectangle handed to the stop is what reaches it, and it arrives once, although the same one was
// asked for inside.
TEST_F(DrawViews, InvalidationWaitsWhileAFullChangeIsOpen) {
    CDrawView view(contents);
    const TRect r(F(1), F(2), F(3), F(4));
    contents->StartChangeDrawing(0);
    contents->InvalidateViews(&r, 1);
    EXPECT_TRUE(view.InvalidRects().empty());
    EXPECT_FALSE(view.WhollyInvalid());
    contents->StopChangeDrawing(&r, 1);
    EXPECT_EQ(view.InvalidRects(), std::vector<TRect>{r});
    // A null rectangle with a count of 0 means the whole view, which is kept as a state of its own
    // and not as a rectangle.
    contents->InvalidateViews(nullptr, 0);
    EXPECT_TRUE(view.WhollyInvalid());
}

TEST_F(DrawViews, ALineInvalidatesABandOfTwoAcrossEachView) {
    const TRect frame(0, 0, F(400), F(300));
    CDrawView a(nullptr, contents, 0, nullptr, &frame);
    const TRect small(0, 0, F(50), F(60));
    CDrawView b(nullptr, contents, 0, nullptr, &small);
    // A line at 100 gives a band from 99 to 101 across the full height of each view. The second
    // view is just 50 wide and still gets the band, so the position is not cut to the view while
    // the length is.
    contents->InvalidateViewsForLine(F(100), true);
    EXPECT_EQ(a.InvalidRects(), std::vector<TRect>{TRect(F(99), 0, F(101), F(300))});
    EXPECT_EQ(b.InvalidRects(), std::vector<TRect>{TRect(F(99), 0, F(101), F(60))});
    // Clearing the first band leaves the horizontal one as the single entry to compare: 49 to 51,
    // over the view's width of 400.
    a.Validate();
    contents->InvalidateViewsForLine(F(50), false);
    EXPECT_EQ(a.InvalidRects(), std::vector<TRect>{TRect(0, F(49), F(400), F(51))});
}

TEST_F(DrawViews, NewObjectsGoToTheCentreOfTheFirstViewOnScreen) {
    TPoint where(F(9), F(9));
    // The start value differs from the expected one, so the zero below shows that the position was
    // written even with no view to measure.
    contents->DefaultObjPosition(TPoint(F(10), F(10)), &where);
    EXPECT_EQ(where, TPoint(0, 0)) << "no view";
    const TRect frame(0, 0, F(400), F(300));
    CDrawView hidden(nullptr, contents, 0, nullptr, &frame);
    const TRect small(0, 0, F(41), F(31));
    CDrawView shown(nullptr, contents, 0, nullptr, &small);
    shown.SetVisibleOnScreen(true);
    // The first view is not on screen and is passed over. The other is 41 by 31 with its centre at
    // 20.5 and 15.5; taking off half the object, 5 and 2, gives 15.5 and 13.5.
    contents->DefaultObjPosition(TPoint(F(10), F(4)), &where);
    EXPECT_EQ(where, TPoint(F(20.5) - F(5), F(15.5) - F(2))) << "the view on screen";
    // Here half the width is 50, and 20.5 - 50 lies below 0, so the horizontal place becomes 0.
    // The vertical one is worked out on its own: 15.5 - 10 = 5.5.
    contents->DefaultObjPosition(TPoint(F(100), F(20)), &where);
    EXPECT_EQ(where, TPoint(0, F(15.5) - F(10))) << "a coordinate below 0 is raised to 0";
}

// A drawing that lacks the openable flag answers a status, while a token that does not name the
// whole drawing raises an exception. A caller has to expect both.
TEST_F(DrawViews, OpeningNeedsADrawingThatCanBeOpenedOnItsOwn) {
    TMessage message(0x7D080, nullptr);
    contents->SetComponentFlags(contents->ComponentFlags() & ~kCompOpenable);
    EXPECT_EQ(contents->Open(&message, nullptr, 0), static_cast<int32_t>(0x81454818));
    contents->SetComponentFlags(contents->ComponentFlags() | kCompOpenable);
    message.MakeQuery();
    TToken whole(contents, nullptr);
    EXPECT_EQ(contents->Open(&message, &whole, 0), 0);

    // A token of a part of the drawing, or a value that is no token, is refused.
    TValue part;
    part.Set(kTypeTag, 0x1509800);
    TToken partToken(contents, &part);
    TValue number;
    number.Set(kTypeBoolean, 1);
    const TValue* refused[] = {&partToken, &number};
    for (const TValue* token : refused) {
        // Reset for each token, so a call that raises nothing leaves 0 and fails the comparison
        // below.
        int32_t code = 0;
        try {
            contents->Open(&message, token, 0);
        } catch (CException* e) {
            // The code can be read from an error exception and not from the base class, so the
            // type is checked before the cast.
            if (e->IsA(kCErrorExceptionClassTag))
                code = static_cast<CErrorException*>(e)->ErrorCode();
            // Exceptions are thrown as pointers to counted objects, so the one who catches has to
            // release them.
            e->Release();
        }
        EXPECT_EQ(code, static_cast<int32_t>(0x8007D048));
    }
}

// A view is taken again when kind and slot number match and no container holds it. The caller
// cannot tell a new view from a recycled one by the call, and a recycled one takes on the size now
// asked for.
TEST_F(DrawViews, AViewNoContainerHoldsIsTakenAgainAtItsNewSize) {
    const TPoint size(F(30), F(40));
    CView* made = contents->CreateView(kDrawViewKindContents, 3, nullptr, &size, nullptr);
    ASSERT_TRUE(CObject::IsA(made, kCDrawViewClassTag));
    EXPECT_EQ(static_cast<CDrawView*>(made)->ContainerNumber(), 3);
    EXPECT_EQ(made->Size(), size);
    // With no size given the view becomes 8000 by 8000, so the 30 by 40 of the first call is not
    // kept.
    CView* again = contents->CreateView(kDrawViewKindContents, 3, nullptr, nullptr, nullptr);
    EXPECT_EQ(again, made);
    EXPECT_EQ(again->Size(), TPoint(F(8000), F(8000)));
    CView* other = contents->CreateView(kDrawViewKindContents, 4, nullptr, nullptr, nullptr);
    EXPECT_NE(other, made) << "another slot";
    auto* holder = new CContainer;
    // Once a container holds the view, handing it out again would put one view in two places, so a
    // new one is made for the same slot.
    holder->AddSubView(made, nullptr, 0);
    CView* held = contents->CreateView(kDrawViewKindContents, 3, nullptr, nullptr, nullptr);
    EXPECT_NE(held, made) << "a container holds it";
    holder->RemoveSubView(made, 0);
    holder->Release();
    held->Release();
    CView* open = contents->CreateView(kDrawViewKindOpen, 7, nullptr, nullptr, nullptr);
    EXPECT_TRUE(CObject::IsA(open, kCOpenDrawViewClassTag));
    // made and again are the same view and both are released: each CreateView answer carries a use
    // of its own, also when the view is recycled.
    for (CView* v : {open, other, again, made})
        v->Release();
    EXPECT_EQ(contents->DrawingFlags() & 0x81u, 0u);
}

TEST_F(DrawViews, AFreeViewOfTheWholeDrawingCoversItsObjects) {
    CView* view = nullptr;
    EXPECT_EQ(contents->CreateViewMsg(nullptr, nullptr, kDrawViewKindFree, nullptr, nullptr, &view),
              0);
    ASSERT_TRUE(CObject::IsA(view, kCOpenDrawViewClassTag));
    EXPECT_EQ(view->Size(), TPoint(F(20), F(20))) << "an empty drawing";
    view->Release();
    Append(Record(1, TRect(0, 0, F(100), F(9000))));
    contents->CreateViewMsg(nullptr, nullptr, kDrawViewKindFree, nullptr, nullptr, &view);
    // The width is 100 + 20 = 120. The height would be 9000 + 20 and is held at 8000.
    EXPECT_EQ(view->Size(), TPoint(F(120), F(8000))) << "20.0 beyond, at most 8000.0";
    view->Release();
}

// Each axis takes its own largest value over the views: 2 from the first and 1.5 from the second,
// times 3, gives 6 by 4.5, a size neither view has by itself. With no views the factor is 1.
TEST_F(DrawViews, TheHandleSizeIsTheLargestOverTheViews) {
    TPoint out;
    contents->GetHandleSize(F(3), &out);
    EXPECT_EQ(out, TPoint(F(3), F(3)));
    CDrawView a(contents);
    a.SetDevicePointSize(TPoint(F(2), F(0.5)));
    CDrawView b(contents);
    b.SetDevicePointSize(TPoint(F(1), F(1.5)));
    contents->GetHandleSize(F(3), &out);
    EXPECT_EQ(out, TPoint(F(6), F(4.5)));
}

TEST_F(DrawViews, APrimitiveListLeavesHiddenObjectsOutAndSortsOnRequest) {
    Append(Record(1, TRect(0, 0, F(1), F(1))));
    const int32_t hiddenLater = Append(Record(1, TRect(0, 0, F(1), F(1))));
    Append(Record(1, TRect(0, 0, F(1), F(1))));
    const int32_t hidden = Append(Record(1, TRect(0, 0, F(1), F(1)), 0, kDrawObjHidden));
    auto* selection = new CDrawSelection(contents, nullptr);
    // The objects are selected in the order 3, 4, 2, 1, and 4 is turned away as hidden. Selecting
    // is what gives them references, so ascending references follow this order and not that of the
    // indexes.
    selection->AddToSelection(3);
    selection->AddToSelection(hidden);
    selection->AddToSelection(hiddenLater);
    selection->AddToSelection(1);
    EXPECT_FALSE(selection->IsInSelection(hidden)) << "a hidden object is not selectable";
    // Hidden once it is selected: the selection keeps it, the index lists leave it out.
    THandle h;
    contents->GetObjectData(hiddenLater, &h, nullptr, true);
    // The flag is added to those already in the record, so the rest of the flags stay as they
    // were.
    drawrec::PutFlags(&h, drawrec::Flags(&h) | kDrawObjHidden);
    contents->ReleaseObjectData(hiddenLater, &h, true);
    auto values = [](CList32* list) {
        // Takes over the list and releases it once its values are copied. A null list reads as an
        // empty one.
        std::vector<int32_t> v;
        if (!list) return v;
        for (int32_t i = 1; i <= list->Count(); ++i)
            v.push_back(list->At(i));
        list->Release();
        return v;
    };
    // The own form is the selection's entries: the references, ascending.
    const std::vector<int32_t> references = {contents->GetObjectDataRef(3, 0),
                                             contents->GetObjectDataRef(hiddenLater, 0),
                                             contents->GetObjectDataRef(1, 0)};
    EXPECT_EQ(values(contents->PrimitiveSelection(selection, 0)), references);
    // Object 2 is left out since it is now hidden. The sorted form answers 1, 3; the unsorted form
    // below keeps the selection's order and answers 3, 1.
    EXPECT_EQ(values(contents->PrimitiveSelection(selection, CDrawContents::kPrimitiveSelSorted)),
              (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(values(contents->PrimitiveSelection(selection, 0x4)), (std::vector<int32_t>{3, 1}));

    // The handles are added as 7 and then 2 and come back as 2, 7, so they are kept in ascending
    // order whatever the order of adding.
    selection->AddHandleToSelection(3, 7);
    selection->AddHandleToSelection(3, 2);
    EXPECT_EQ(values(selection->GetSelectedHandles(3)), (std::vector<int32_t>{2, 7}));
    selection->RemoveFromSelection(3);
    EXPECT_EQ(selection->GetSelectedHandles(3), nullptr) << "its handles went along";
    EXPECT_EQ(selection->CountHandleSelection(), 0);
    // Deselecting 0 empties the whole selection and not a single object, the same use of 0 as in
    // RemoveFromAllSelections.
    selection->DeSelect(0);
    EXPECT_TRUE(selection->Selected().empty());
    selection->Release();
}

// A drawing view placed under a context target, as a window's views are.
class CTargetedDrawView : public CDrawView {
public:
    // The 5 is the view's container number, which the selection made through this view takes over.
    CTargetedDrawView(CDrawContents* contents, CContextTarget* target)
        : CDrawView(nullptr, contents, 5, nullptr, nullptr), target(target) {}
    CContextTarget* TargetObject(uint16_t*) override { return target; }
    // Held as a plain pointer without a use of its own, so the target must outlive the view.
    CContextTarget* target;
};

// The selection is stored at the target, and so the target, the view and a repeated request all
// lead to the same object. Making one for each request would split what the user has selected.
TEST_F(DrawViews, AViewsSelectionIsMadeOnceAtItsTargetAndEmptiedFromTheDrawing) {
    auto* target = new CContextTarget;
    {
        // The view stands in an inner block, so it is destroyed before the target is released at
        // the end.
        CTargetedDrawView view(contents, target);
        CDrawSelection* selection = contents->GetOrCreateSelection(&view);
        ASSERT_NE(selection, nullptr);
        EXPECT_EQ(selection->ContainerNumber(), 5);
        EXPECT_EQ(selection->FocusView(), &view);
        EXPECT_EQ(view.GetAquiredSelection(), selection);
        EXPECT_EQ(contents->GetOrCreateSelection(&view), selection) << "found at the target";
        EXPECT_EQ(contents->GetSelection(target), selection);
        EXPECT_EQ(contents->GetSelection(&view), selection) << "through the view's target";
        EXPECT_EQ(contents->GetOrCreateSelection(nullptr), nullptr);

        for (int k = 1; k <= 4; ++k)
            Append(Record(1, TRect(0, 0, F(k), F(k))));
        selection->AddToSelection(2);
        selection->AddToSelection(4);
        // Taking 2 out leaves 4 selected. The 0 in the next call stands for every object and
        // empties the selection.
        contents->RemoveFromAllSelections(2);
        EXPECT_EQ(selection->Selected(), std::vector<int32_t>{4});
        contents->RemoveFromAllSelections(0);
        EXPECT_TRUE(selection->Selected().empty());
        // Emptying the target drops its selections, and the view no longer answers the one it had.
        target->MakeEmpty();
        EXPECT_EQ(view.GetAquiredSelection(), nullptr);
    }
    target->Release();
}

// A drawing placed in a window that closes while its view, on another thread, asks for the
// window's selection: the view waits for the target, which the closing lets go; it makes no
// selection in the closed window, and the target goes with the question's end.
TEST_F(DrawViews, AViewAskingWhileItsWindowClosesMakesNoSelectionThere) {
    ui_testing::TClosingWindow closing;
    auto* view = new CDrawView(nullptr, contents, 5, nullptr, nullptr);
    closing.Show(view);
    // Asking works while the window is open, so the null further down comes from the closing and
    // not from a view that could never have had a selection.
    ASSERT_NE(contents->GetOrCreateSelection(view), nullptr);
    CDrawSelection* late = nullptr;
    bool asked = false;
    // The lambda writes to locals of this test, so the question must be over when CloseWhileAsked
    // returns. The flag asked proves that it ran to its end; without it a question never put would
    // also leave late null.
    EXPECT_TRUE(closing.CloseWhileAsked([&] {
        late = contents->GetOrCreateSelection(view);
        asked = true;
    }));
    EXPECT_TRUE(asked);
    EXPECT_EQ(late, nullptr) << "a selection made in the closed window";
    EXPECT_EQ(view->GetAquiredSelection(), nullptr);
    view->Release();
}

// Two questions wait on the closing window at once: each asker holds the target too while the
// window lets go of it, and neither makes a selection in the closed window.
TEST_F(DrawViews, TwoViewsAskingWhileTheirWindowClosesMakeNoSelectionThere) {
    ui_testing::TClosingWindow closing;
    auto* view = new CDrawView(nullptr, contents, 5, nullptr, nullptr);
    closing.Show(view);
    // Each asker writes to its own element, so the two threads share no variable they write to.
    CDrawSelection* late[2] = {nullptr, nullptr};
    EXPECT_TRUE(closing.CloseWhileAsked({[&] { late[0] = contents->GetOrCreateSelection(view); },
                                         [&] { late[1] = contents->GetOrCreateSelection(view); }}));
    EXPECT_EQ(late[0], nullptr) << "the first asker made a selection in the closed window";
    EXPECT_EQ(late[1], nullptr) << "the second asker made a selection in the closed window";
    EXPECT_EQ(view->GetAquiredSelection(), nullptr);
    view->Release();
}

} // namespace

namespace {

// The drawing's open view in a window, under a context target.
class CTargetedOpenView : public COpenDrawView {
public:
    CTargetedOpenView(CDrawContents* contents, CContextTarget* target)
        : COpenDrawView(nullptr, contents, nullptr, 0), target(target) {}
    CContextTarget* TargetObject(uint16_t*) override { return target; }
    CContextTarget* target;
};

// The view calls are lambdas without captures and cannot carry the window along, so it is kept in
// a global for the length of one TOneWindowCalls scope.
CObject* gShownIn = nullptr; // the one window of the views below, frontmost

// Every view is in the one window, which is the front document window.
class TOneWindowCalls {
public:
    explicit TOneWindowCalls(CObject* window) {
        gShownIn = window;
        TViewCalls calls;
        calls.windowOf = [](CObject*) { return gShownIn; };
        calls.frontDocumentWindow = []() { return gShownIn; };
        // The calls in force are kept and put back by the destructor. Without that, later tests
        // would go on asking for a window that no longer exists.
        before = SetViewCalls(calls);
    }
    ~TOneWindowCalls() {
        SetViewCalls(before);
        gShownIn = nullptr;
    }

private:
    TViewCalls before;
};

class DrawSelect : public DrawTest {
protected:
    // Sends the select message as a command would and answers its status. With mode 0 the element
    // count is 1, so the mode element, though passed, is not part of the message.
    int32_t Select(TValue* code, uint32_t mode = 0) {
        TToken token(contents, code);
        TValue kind(kTypeTag, mode);
        TMessage select(0x7D134, nullptr, 0, mode ? 2 : 1, kElemDirectObject, kEncodeCopy, &token,
                        0x145181A, kEncodeCopy, &kind);
        return contents->Message(&select);
    }
    // Makes the objects members of the group object (their group reference names it).
    void JoinGroup(int32_t group, std::initializer_list<int32_t> members) {
        // Every member stores the same own reference of the group. It is a reference and not an
        // index, so the membership holds when records move.
        const auto reference = static_cast<uint32_t>(contents->CreateObjectDataRef(group, 0));
        for (int32_t member : members) {
            THandle h;
            contents->GetObjectData(member, &h, nullptr, true);
            std::memcpy(h.Lock() + offsetof(TDrawObjHeader, parentRef), &reference, 4);
            contents->ReleaseObjectData(member, &h, true);
        }
    }
};

TEST_F(DrawSelect, SelectingAnObjectTakesItsOutermostGroupInTheFrontViewsSelection) {
    auto* window = new CObject(nullptr);
    auto* target = new CContextTarget;
    {
        // Declared before the view, so it is destroyed after it: while the view goes, the window
        // can still be asked for.
        TOneWindowCalls calls(window);
        CTargetedOpenView view(contents, target);
        Append(Record(1, TRect(0, 0, F(10), F(10))));
        Append(Record(1, TRect(0, 0, F(20), F(20))));
        Append(Record(1, TRect(0, 0, F(30), F(30)))); // the group of the first two
        JoinGroup(3, {1, 2});

        // With true a missing selection is made at the target of the open view. The call with
        // false, further down, asks for a window that shows no view of the drawing and gets null.
        CDrawSelection* selection = contents->GetSelection(2, true, nullptr);
        ASSERT_NE(selection, nullptr);
        EXPECT_EQ(selection->FocusView(), &view);
        EXPECT_EQ(contents->GetSelection(2, true, nullptr), selection) << "made once";
        TempRef<CWindow> elsewhere(new CWindow(nullptr, 0));
        EXPECT_EQ(contents->GetSelection(1, false, elsewhere.Get()), nullptr)
            << "no view in that window";

        TempRef<TValue> first(contents->MakePartCode(1, 0, 0));
        EXPECT_EQ(Select(first.Get(), 0x7E57AAAA), 0);
        EXPECT_EQ(selection->Selected(), std::vector<int32_t>{3}) << "the outermost group";
        EXPECT_EQ(selection->SelectMode(), 0x7E57AAAAu);
        // Part 4 of object 2 selects a handle, but the entry goes to the group, object 3, where
        // the single handle is then found. The earlier selection is replaced, not added to.
        TempRef<TValue> handle(contents->MakePartCode(2, 4, 0));
        EXPECT_EQ(Select(handle.Get(), CDrawContents::kSelectModePlain), 0);
        EXPECT_EQ(selection->Selected(), std::vector<int32_t>{3}) << "one command each: replaced";
        EXPECT_TRUE(selection->EditsHandles()) << "a part selects a handle";
        TempRef<CList32> handles(selection->GetSelectedHandles(3));
        ASSERT_NE(handles.Get(), nullptr);
        EXPECT_EQ(handles->Count(), 1);
        EXPECT_EQ(selection->SelectMode(), 0x7E57AAAAu) << "the plain mode is not kept";
        // Index 0 names the drawing itself, which is no object that could be selected. The command
        // still answers 0, not an error.
        TValue whole(kTypeIndex, 0);
        EXPECT_EQ(Select(&whole), 0) << "the drawing itself: nothing to add";

        auto* publishers = new CFixedList(contents, sizeof(TRect), 0, 0, kListReuseSlots, 0);
        publishers->SetListKey(kPublishersListKey);
        const TRect area(0, 0, F(5), F(5));
        // One publisher is put into the list, so 1 is the last valid number and the 2 tried at the
        // end is refused.
        publishers->InsertBefore(1, &area, true);
        contents->AddPropertyList(publishers);
        TValue publisher(kTypePublisherPartCode, 1);
        EXPECT_EQ(Select(&publisher), static_cast<int32_t>(0x8007D038))
            << "the drawing does not say it has publishers";
        // The list alone was not enough: publishers count when this flag is set as well. The same
        // code was refused a moment ago and is accepted now.
        contents->SetDrawingFlag(kDrawingHasPublishers, true);
        EXPECT_EQ(Select(&publisher), 0);
        // A selected publisher is kept as a negative number, 1 as -1, in line with how
        // ResolvePartCode answers one.
        EXPECT_EQ(selection->SelectedPublisher(), -1) << "the publisher";
        EXPECT_TRUE(selection->Selected().empty()) << "alone";
        TValue missing(kTypePublisherPartCode, 2);
        EXPECT_EQ(Select(&missing), static_cast<int32_t>(0x8007D038));
        target->MakeEmpty();
    }
    target->Release();
    window->Release();
}

// The objects are 1 plain, 2 hidden, 3 a member and 4 its group. Selecting everything gives 1 and
// 4: the hidden one is left out, and the member is represented by its group, which appears once.
TEST_F(DrawSelect, SelectingTheWholeDrawingSelectsEveryObjectAUserCouldPick) {
    auto* window = new CObject(nullptr);
    auto* target = new CContextTarget;
    {
        TOneWindowCalls calls(window);
        CTargetedOpenView view(contents, target);
        const int32_t plain = Append(Record(1, TRect(0, 0, F(10), F(10))));
        Append(Record(1, TRect(0, 0, F(10), F(10)), 0, kDrawObjHidden));
        const int32_t member = Append(Record(1, TRect(0, 0, F(20), F(20))));
        const int32_t group = Append(Record(1, TRect(0, 0, F(20), F(20))));
        JoinGroup(group, {member});

        CDrawSelection* selection = contents->GetSelection(1, true, nullptr);
        ASSERT_NE(selection, nullptr);
        // A handle is selected beforehand to show that selecting everything starts afresh;
        // otherwise the old handle would stay selected along with its object.
        selection->AddHandleToSelection(plain, 3);
        ASSERT_EQ(selection->CountHandleSelection(), 1);
        TValue all(0x1501000, 0);
        EXPECT_EQ(Select(&all), 0);
        // The entries stand in the order of their references.
        std::vector<int32_t> selected = selection->Selected();
        // The entries are ordered by reference, and the group got its reference before the others,
        // so the indexes are sorted before they are compared.
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, (std::vector<int32_t>{plain, group}))
            << "not the hidden object, the group in place of its member";
        EXPECT_EQ(selection->GetSelectedHandles(plain), nullptr) << "what was selected before went";
        EXPECT_FALSE(selection->HandleSelected(plain));
        target->MakeEmpty();
    }
    target->Release();
    window->Release();
}

// A token of another object raises an exception, while a part code the drawing cannot use is
// answered as a status. The exception is caught by hand for the first, and Select returns the
// status for the rest.
TEST_F(DrawSelect, TokensOfOtherThingsAreAnsweredWithTheirStatus) {
    auto* other = new CObject(nullptr);
    TToken foreign(other, nullptr);
    TMessage select(0x7D134, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &foreign);
    int32_t code = 0;
    try {
        contents->Message(&select);
    } catch (CException* e) {
        if (e->IsA(kCErrorExceptionClassTag)) code = static_cast<CErrorException*>(e)->ErrorCode();
        e->Release();
    }
    EXPECT_EQ(code, static_cast<int32_t>(0x8007D048)) << "not this drawing";
    other->Release();

    struct TCase {
        uint32_t type;
        uint32_t payload;
        int32_t status;
    };
    // For publishers the number decides between two refusals: 2 is a possible number with no
    // publisher behind it, while 0x80000000, which does not fit a positive 32-bit signed number,
    // gets the status of an unusable code.
    for (const TCase& c :
         {TCase{0x1499000, 1, static_cast<int32_t>(0x8007D048)},
          TCase{0x1501000, 0, 0}, // no objects: nothing to select
          TCase{kTypeTag, 5, static_cast<int32_t>(0x8007D058)},
          TCase{kTypePublisherPartCode, 2, static_cast<int32_t>(0x8007D038)},
          TCase{kTypePublisherPartCode, 0x80000000u, static_cast<int32_t>(0x8007D058)}}) {
        TValue code(c.type, c.payload);
        EXPECT_EQ(Select(&code), c.status) << std::hex << c.type << " " << c.payload;
    }
    EXPECT_EQ(Select(nullptr), static_cast<int32_t>(0x8007D058)) << "no part code";
}

// Asked for the window's first selection, a drawing view makes the drawing's selection at its
// target (once); asked only whether it could, it makes none. Either way it answers that it
// takes the selection.
TEST_F(DrawViews, ADrawingViewMakesTheSelectionWhenAskedToAndAlwaysSaysItTakesOne) {
    auto* target = new CContextTarget;
    {
        CTargetedDrawView view(contents, target);
        EXPECT_EQ(view.AquireSel(0), kDrawViewSelectionAnswer);
        EXPECT_EQ(view.GetAquiredSelection(), nullptr);
        EXPECT_EQ(view.AquireSel(kAquireSelMake), kDrawViewSelectionAnswer);
        CDrawSelection* made = view.GetAquiredSelection();
        ASSERT_NE(made, nullptr);
        // The selection is filed at the target under the drawing, which is why the dispatched
        // request that follows finds it and makes no second one.
        EXPECT_EQ(target->GetSelection(contents), made);
        EXPECT_EQ(view.DispatchAquireSel(kAquireSelMake), kDrawViewSelectionAnswer);
        EXPECT_EQ(view.GetAquiredSelection(), made) << "the one made is kept";
        target->MakeEmpty();
    }
    target->Release();
}

} // namespace
