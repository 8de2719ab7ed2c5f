// Pages dragged over a window's layout view with the platform's dragger: the window's drop
// target meets the drag, the layout view takes the page selection in the gaps between its pages,
// and the drop moves the pages there, or copies them with Control held.
#include "desktop/drag_drop/drop_target.h"
#include "desktop/drag_drop/win_dragger.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token_iterator.h"
#include "core/tests/exception_expect.h"
#include "host/messages/message_numbers.h"
#include "components/component_list/component_list.h"
#include "layout/pages/master_page.h"
#include "layout/pages/master_pages.h"
#include "layout/pages/pages_selection.h"
#include "layout/tests/layout_fixture.h"
#include "layout/views/layout_view.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/dispatch/msg_dispatcher.h"
#include "runtime/tests/dispatch_fixture.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr Fixed kPagePt = 0x10000;

class TPageDragData final : public IHostClipboardSource {
public:
    std::vector<uint32_t> Formats() override { return {}; }
    bool Render(uint32_t, std::vector<uint8_t>*) override { return false; }
};

// A layout of three pages of 600 x 800 points in a window's layout view, with a program whose
// dispatcher runs the drop's message.
class PageDragTest : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        app = MakeDispatchProgram(&main, &loom);
        Grow(layout, 3);
        layout->SetDefaultPageSize(TPoint(600 * kPagePt, 800 * kPagePt));
        for (int32_t i = 1; i <= layout->PageCount(); ++i)
            layout->PageAt(i)->SetDefaultSize();
        window = new CWindow(nullptr, 0);
        window->Resize(0, 0, 2000 * kPagePt, 4000 * kPagePt, 0);
        view = new CLayoutView(document->RuntimeOnlyHome(), layout, nullptr, false, false, false);
        view->SetSizeDirect(TPoint(1400 * kPagePt, 4000 * kPagePt));
        window->AddSubView(view, nullptr, 0);
        target = new CContextTarget(nullptr);
        window->SetContextTarget(target);
        // The window's selection of the layout.
        dragged = new CPagesSelection(layout, layout, target, view);
        target->SetSelection(dragged, 0);
    }
    void TearDown() override {
        target->MakeEmpty();
        dragged->Release();
        window->SetContextTarget(nullptr);
        target->Release();
        window->RemoveSubView(view, 0);
        view->Release();
        window->Release();
        loom->KillThreads();
        app->Release();
        loom->Release();
        LayoutTest::TearDown();
    }
    // The middle of the gap above row r, on the screen (the window stands at its origin).
    POINT GapAbove(int16_t r) const {
        const double y = view->RowTopExact(r) - view->RowGap() / 65536.0 / 2;
        return POINT{300, static_cast<int32_t>(y)};
    }
    // The message posted last to the application's queue, or null.
    TMsgQueueElement* LastPosted() const {
        TMsgQueueElement* last = app->MsgDispatcher()->MainQueue()->First();
        for (TMsgQueueElement* e = last; e; e = reinterpret_cast<TMsgQueueElement*>(e->link.next))
            last = e;
        return last;
    }
    std::vector<CPage*> Order() const {
        std::vector<CPage*> pages;
        for (int32_t i = 1; i <= layout->PageCount(); ++i)
            pages.push_back(layout->PageAt(i));
        return pages;
    }

    CMainThread* main = nullptr;
    CLoom* loom = nullptr;
    CApplication* app = nullptr;
    CWindow* window = nullptr;
    CLayoutView* view = nullptr;
    CContextTarget* target = nullptr;
    CPagesSelection* dragged = nullptr;
    TPageDragData data;
};

TEST_F(PageDragTest, APageDroppedBetweenPagesMovesThereAndWithControlIsCopied) {
    const uint32_t both = kDropEffectMove | kDropEffectCopy;
    CPage* first = layout->PageAt(1);
    CPage* second = layout->PageAt(2);
    CPage* third = layout->PageAt(3);
    TSorvexDropTarget dropTarget(window);
    TMsgQueueElement* ran = nullptr;
    auto drag = [&](uint32_t keys, int16_t row) {
        TempRef<CWinDragger> dragger(new CWinDragger(nullptr));
        dragger->SetDragSelection(dragged, nullptr, nullptr);
        dragger->PrepareDrag(false);
        const POINT at = GapAbove(row);
        dropTarget.DragEnter(data, keys, at, both);
        const uint32_t effect = dropTarget.Drop(data, keys, at, both);
        // The drop posted its message to the application: it runs here, as the program's user
        // thread would run it, through the data exchange of the program.
        TMsgQueueElement* last = LastPosted();
        if (last && last != ran) {
            ran = last;
            EXPECT_EQ(last->receiver, nullptr);
            app->DispatchMessage(last->message, last->receiver, nullptr);
        }
        return effect;
    };
    // The first page before the third.
    dragged->AddPage(first);
    EXPECT_EQ(drag(0, 2), kDropEffectMove);
    EXPECT_EQ(Order(), (std::vector<CPage*>{second, first, third}));
    // With Control, a copy of it before the first page: the view shows the pages as they now
    // stand, so the first row is the second page's.
    EXPECT_EQ(drag(kMKControl, 0), kDropEffectCopy);
    ASSERT_EQ(layout->PageCount(), 4);
    const std::vector<CPage*> now = Order();
    EXPECT_NE(now[0], first) << "a new page";
    EXPECT_EQ((std::vector<CPage*>{now[1], now[2], now[3]}),
              (std::vector<CPage*>{second, first, third}));
    // The copy, not the page it was made from, is now the window's selection.
    EXPECT_EQ(target->GetSelection(layout), dragged);
    ASSERT_EQ(dragged->Count(), 1);
    EXPECT_EQ(dragged->PageAt(1), now[0]);
}

// A master page of the layout's master pages dragged onto its second page with the program's
// dragger: the page takes it, and the drop, made once the drag is over, gives the page that
// master page to follow. The page is named by a reference that a token of it keeps alive, so the
// posted change still finds it after the dragger went.
TEST_F(PageDragTest, AMasterPageDroppedOntoAPageIsFollowedByIt) {
    auto* components = static_cast<CComponentList*>(document->ComponentList());
    RClusterItem made =
        components->CreateComponent(document, kCMasterPagesClassTag, 0, nullptr, nullptr, nullptr);
    auto* masters = static_cast<CMasterPages*>(*made);
    ASSERT_NE(masters, nullptr);
    CMasterPage* second = masters->NewMasterPage(kNoPageIndex, nullptr);
    TToken list(masters, nullptr);
    layout->SetMasterPages(&list);
    CPage* page = layout->PageAt(2);
    auto followed = [](CPage* p) {
        CMPagePart* part = p->MasterPage(false);
        return part ? part->Master() : nullptr;
    };
    ASSERT_NE(followed(page), second);
    TempRef<CPagesSelection> masterDrag;
    masterDrag.Attach(new CPagesSelection(masters, masters, nullptr, nullptr));
    masterDrag->AddPage(second->Right());

    const uint32_t both = kDropEffectMove | kDropEffectCopy;
    TSorvexDropTarget dropTarget(window);
    const POINT onPage{300, static_cast<int32_t>(view->RowTopExact(1)) + 100};
    uint32_t effect = 0;
    {
        TempRef<CWinDragger> dragger(new CWinDragger(nullptr));
        dragger->SetDragSelection(masterDrag.Get(), nullptr, nullptr);
        dragger->PrepareDrag(false);
        EXPECT_EQ(dragger->DropProperty(), kPropFollowedMasterPage)
            << "a master page drops as what a page follows";
        dropTarget.DragEnter(data, 0, onPage, both);
        EXPECT_EQ(dragger->Accepted(), kAcceptedProperty);
        effect = dropTarget.Drop(data, 0, onPage, both);
    }
    EXPECT_NE(effect, kDropEffectNone);
    EXPECT_NE(followed(page), second) << "the change waits in the queue";
    TMsgQueueElement* last = LastPosted();
    ASSERT_NE(last, nullptr);
    app->DispatchMessage(last->message, last->receiver, nullptr);
    EXPECT_EQ(followed(page), second);
    EXPECT_TRUE(page->PageFlags() & kPageMasterExplicit);
    EXPECT_NE(followed(layout->PageAt(1)), second) << "the other pages keep theirs";
    layout->SetMasterPages(nullptr);
}

// A whole layout dropped in the view: its pages are copied in place of the pages the window had
// selected, and the copies become the window's selection.
TEST_F(PageDragTest, TheCopiesOfALayoutDroppedInAViewBecomeTheWindowsSelection) {
    CPages* other = NewLayout(document);
    Grow(other, 2);
    dragged->AddPage(layout->PageAt(3));
    TToken source(other, nullptr);
    int16_t cloning = 22;
    TValue mode(kTypeInt16Pointer, reinterpret_cast<uintptr_t>(&cloning));
    TValue shown(view, kCViewClassTag);
    TValue pasting(dragged, kClassSelPasting);
    TToken at(layout, nullptr);
    TMessage drop(kMsgSetDataFromToken, nullptr, 0, 5, kElemDirectObject, kEncodeCopy, &at,
                  kElemSourceToken, kEncodeCopy, &source, kElemModePointer, kEncodeCopy, &mode,
                  kElemSelDropView, kEncodeCopy, &shown, kElemSelPastingSelection, kEncodeCopy,
                  &pasting);
    CPage* replaced = layout->PageAt(3);
    EXPECT_EQ(layout->Message(&drop), 0);
    // Without undo the replaced page goes at once.
    ASSERT_EQ(layout->PageCount(), 4);
    EXPECT_NE(layout->PageAt(3), replaced);
    EXPECT_EQ(target->GetSelection(layout), dragged);
    ASSERT_EQ(dragged->Count(), 2);
    EXPECT_EQ(dragged->PageAt(1), layout->PageAt(3));
    EXPECT_EQ(dragged->PageAt(2), layout->PageAt(4));
}

// Pages selected by message in the window of the layout view.
using PageSelectTest = PageDragTest;
// A part naming something inside a page's contents (high 16 bits: the page's reference).
constexpr uint32_t kContentsPart = 0x01499000;

TEST_F(PageSelectTest, ASelectMessageSelectsAPageOrAnInsertionPointInTheWindowsSelection) {
    auto select = [&](CObject* object, TValue* part) {
        TToken named;
        named.SetToken(kPageTokenType, object, part);
        if (part) part->Release();
        TMessage message(kMsgSelect, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &named);
        return static_cast<int32_t>(layout->Message(&message));
    };
    auto reference = [&](uint16_t flags, uint16_t index) {
        const int16_t ref = layout->MakePageRef(TPageRefData{flags, index});
        return new TValue(kPageRefValueType, static_cast<uint32_t>(ref));
    };
    dragged->AddPage(layout->PageAt(3));
    EXPECT_EQ(select(layout, reference(0, 2)), 0);
    EXPECT_EQ(target->GetSelection(layout), dragged);
    ASSERT_EQ(dragged->Count(), 1) << "the first selection replaces what was selected";
    EXPECT_EQ(dragged->PageAt(1), layout->PageAt(2));
    EXPECT_EQ(select(layout, reference(kPageRefAfter, 1)), 0);
    uint16_t flags = 0;
    EXPECT_EQ(dragged->InsertMarkPage(&flags), layout->PageAt(1));
    EXPECT_EQ(flags, kPageRefAfter);
    EXPECT_EQ(dragged->Count(), 0) << "a mark and selected pages never stand together";
    // Something on the second page goes to the page's contents, which answer as they answer
    // to it themselves; the page selection stays.
    CMivoComponent* contents = layout->PageAt(2)->Contents();
    ASSERT_NE(contents, nullptr);
    TToken inside;
    auto* within = new TValue(kContentsPart, 1);
    inside.SetToken(contents, within);
    within->Release();
    TMessage direct(kMsgSelect, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &inside);
    const auto own = static_cast<int32_t>(contents->Message(&direct));
    const int16_t second = layout->MakePageRef(TPageRefData{0, 2});
    EXPECT_EQ(select(layout,
                     new TValue(kContentsPart,
                                (static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16) | 1)),
              own);
    EXPECT_EQ(dragged->InsertMarkPage(&flags), layout->PageAt(1));
    // What names no page of this layout is refused.
    struct Case {
        const char* what;
        bool otherObject;
        uint32_t partType;
        uint32_t code;
        int32_t status;
    };
    const Case cases[] = {
        {"another object", true, 0, 0, static_cast<int32_t>(0x8007D048)},
        {"no part", false, 0, 0, static_cast<int32_t>(0x8003C058)},
        {"an insertion point beyond the pages", false, kPageRefValueType, 0, 0},
        {"something in the contents of no page", false, kContentsPart, 1,
         static_cast<int32_t>(0x8007D048)},
    };
    for (const Case& c : cases) {
        TValue* part = nullptr;
        if (c.partType == kPageRefValueType)
            part = reference(kPageRefBefore, 9);
        else if (c.partType)
            part = new TValue(c.partType, c.code);
        const int32_t want = c.status ? c.status : static_cast<int32_t>(0x8003C058);
        SCOPED_TRACE(c.what);
        EXPECT_ERROR_STATUS(select(c.otherObject ? static_cast<CObject*>(view) : layout, part),
                            want);
    }
}

} // namespace
