// A new document's page frame whose text no longer fits: the layout appends a page whose frame
// continues the frame's chain, and the rest of the text flows on into it; the page goes again when
// the text no longer reaches it, also by undo and redo. And the layout module's placement of
// components on the pages of a new layout. The caret in such a text: kept in sight on the page it
// flows onto, and its style read by the Style items.
#include "components/component_list/component_list.h"
#include "components/kernel/component_placement.h"
#include "components/kernel/containers.h"
#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/memory.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_object_life.h"
#include "draw/drawings/draw_tool.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "layout/views/layout_view.h"
#include "layout/views/page_view.h"
#include "draw/drawings/draw_view.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "core/services/service_registry.h"
#include "product/mivo_app.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/mivo_document.h"
#include "storage/tests/document_file_fixture.h"
#include "tests/program/document_layout.h"
#include "tests/program/front_window_calls.h"
#include "text/editing/undo_word.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "text/style_records/para_records.h"
#include "word/word_contents.h"
#include "word/views/word_view.h"
#include "text/editing/text_sel_list.h"
#include "text/editing/text_selection.h"
#include "text/editing/text_sel_properties.h"
#include "components/commands/command.h"
#include "text/styles/char_style.h"
#include "text/styles/para_style.h"
#include "text/styles/std_style_commands.h"
#include "ui/views/view_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace overflow_page_test {

using mivo_app_testing::MivoAppTest;
using program_testing::LayoutOf;

constexpr uint32_t kElemStartComponent = 0x145101A;
constexpr const char* kDocumentFileType = "C#+D";
constexpr uint32_t kDocumentClusterType = 0x6D042;
// A component's command that has a new layout made whose pages show it.
constexpr uint32_t kMsgPlaceOnPages = 0x14548D0;
// The select message: the token's range is shown and selected, as the search shows what it
// finds.
constexpr uint32_t kMsgRevealAndSelect = 0x7D134;

CDrawContents* PageDrawing(CPages* pages, int32_t page) {
    CPage* at = pages ? pages->GetVisiblePage(page) : nullptr;
    return at ? dynamic_cast<CDrawContents*>(at->Contents()) : nullptr;
}

// The component that the drawing's object shows, null for none.
CObject* TenantOf(CDrawContents* drawing, int32_t index) {
    TDrawObjHeader head{};
    if (!drawing || !drawing->ObjectHead(index, &head) || head.tenant == 0) return nullptr;
    return TenantObjectOf(drawing->Tenants()->AddressAt(head.tenant));
}

class TextOverflowPage : public TDocumentFileTest<MivoAppTest> {
protected:
    TextOverflowPage()
        : TDocumentFileTest("overflow.vld", kDocumentFileType, kDocumentClusterType) {}

    void SetUp() override {
        TDocumentFileTest::SetUp();
        StartModules();
        // Undo steps are taken on the program's user-interface thread.
        auto* main = new CMainThread;
        loom = new CLoom(main);
        main->Release();
        document = NewDocument(true);
        TempRef<TRecord> record(new TRecord);
        TValue kind;
        app->StartWithPref(&kind);
        record->SetElement(kElemStartComponent, &kind, true);
        document->Initialize(nullptr, record.Get());
        pages = LayoutOf(document);
        ASSERT_NE(pages, nullptr);
        ASSERT_EQ(pages->VisiblePageCount(), 1);
        chain = dynamic_cast<CPipeline*>(TenantOf(PageDrawing(pages, 1), 1));
        ASSERT_NE(chain, nullptr);
        text = dynamic_cast<CWordContents*>(chain->Contents());
        ASSERT_NE(text, nullptr);
    }
    void TearDown() override {
        if (loom) {
            loom->KillThreads();
            loom->Release();
        }
        TDocumentFileTest::TearDown();
    }

    // Inserts the paragraphs at the text's end as a paste does, one change that undo takes
    // back, and lets the posted requests and notices arrive and the lines be laid out as idle
    // time does.
    void Insert(const std::u16string& typed) {
        AsUserEvent([&] {
            const TTextRange body = text->BodyRange();
            const TTextRange where{body.end, body.end, 0};
            ASSERT_NE(text->BeginTypingUndo(kUndoKindTyping, false, &where), nullptr);
            text->ReplaceText(&where, nullptr, typed.data(), static_cast<int32_t>(typed.size()), 0);
        });
        // The requests the change posted run later, in an undo group of their own, as the
        // program's dispatcher runs them.
        AsUserEvent([&] { Settle(); });
    }
    // Deletes the text's body but for its first `keep` characters, as a user's deletion does:
    // one change that undo takes back.
    void EraseFrom(int32_t keep) {
        AsUserEvent([&] {
            CTextBlockList* blocks = text->TextBlocks();
            const TTextRange body = text->BodyRange();
            const int32_t end = body.end ? blocks->PosOfTP(body.end) : Length();
            const TTextRange range{blocks->NewTPAt(keep, 0), blocks->NewTPAt(end, 0), 0};
            ASSERT_NE(text->BeginTypingUndo(kUndoKindTyping, false, &range), nullptr);
            text->ReplaceText(&range, nullptr, nullptr, 0, 0);
        });
        AsUserEvent([&] { Settle(); });
    }
    // Runs what a user's event does in an undo group of its own, as the program's event loop
    // runs it.
    template <typename TEvent>
    void AsUserEvent(TEvent&& event) {
        CUIThread* thread = CUIThread::Current();
        ASSERT_NE(thread, nullptr);
        thread->OpenGroup(true);
        event();
        thread->CloseGroup(true);
    }
    void Settle() {
        for (int round = 0; round < 8; ++round) {
            app->DeliverNotifications();
            if (CReflowThread* thread = CReflowThread::Get(false)) thread->RunAll();
        }
    }
    int32_t Length() const { return text->TextBlocks()->TextLength(); }
    // The raw successor link of the chain's element and whether it is the chain's exit.
    std::pair<int16_t, bool> NextLink(int16_t element) const {
        TPipeElement e;
        if (!chain->GetAt(element, nullptr, &e, true)) return {0, false};
        return {e.next, (e.flags & kPipeEleExit) != 0};
    }

    // The reflow of the text in the chain's element, null for none.
    CTextReflow* ReflowIn(int16_t element) const {
        for (int32_t i = 1; i <= text->ReflowCount(); ++i)
            if (CTextReflow* r = text->ReflowAt(i);
                r && !r->Previous() && r->PipeIndex() == element)
                return r;
        return nullptr;
    }
    // The characters the reflow of the chain's element lays out, 0 without one.
    int32_t CharactersIn(int16_t element) const {
        CTextReflow* r = ReflowIn(element);
        const int32_t first = r ? r->FirstTP() : 0;
        if (!first) return 0;
        CTextBlockList* blocks = text->TextBlocks();
        const int32_t last = r->LastTP();
        return (last ? blocks->PosOfTP(last) : blocks->TextLength()) - blocks->PosOfTP(first);
    }

    CLoom* loom = nullptr;
    CMivoDocument* document = nullptr;
    CPages* pages = nullptr;
    CPipeline* chain = nullptr;
    CWordContents* text = nullptr;
};

TEST_F(TextOverflowPage, TextBeyondTheLastFrameGetsAPageWhoseFrameContinuesTheChain) {
    std::u16string lines;
    for (int i = 1; i <= 90; ++i)
        lines += u"Line " + std::u16string(1, char16_t(u'0' + i % 10)) + u" of the long text\r";
    Insert(lines);

    ASSERT_EQ(pages->VisiblePageCount(), 2) << "the text that does not fit gets a second page";
    CDrawContents* second = PageDrawing(pages, 2);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->Count(), 1) << "the new page holds one frame";
    EXPECT_EQ(TenantOf(second, 1), chain) << "its frame shows the same chain";
    TDrawObjHeader first{}, next{};
    ASSERT_TRUE(PageDrawing(pages, 1)->ObjectHead(1, &first));
    ASSERT_TRUE(second->ObjectHead(1, &next));
    EXPECT_EQ(next.bounds, first.bounds) << "in the same place on its page";
    EXPECT_FALSE(next.flags & kDrawObjTransferPending) << "the copy is whole, so it is drawn";

    TPipeElement head;
    ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &head, false));
    ASSERT_GT(head.next, 0) << "the first frame goes on into the second";
    const int32_t onFirst = CharactersIn(chain->Head());
    const int32_t onSecond = CharactersIn(head.next);
    EXPECT_GT(onFirst, 0);
    EXPECT_GT(onSecond, 0) << "the rest of the text lies in the second frame";
    EXPECT_EQ(onFirst + onSecond, Length()) << "all of the text is shown";
    ASSERT_NE(ReflowIn(chain->Head()), nullptr);
    EXPECT_FALSE(ReflowIn(chain->Head())->OverflowMarkApplies(nullptr))
        << "the first frame shows no overflow mark once its text goes on";

    // Undo takes the text back and the page with it; redo brings both back, and so does the
    // text pasted again after an undo.
    CUndoBehavior* undo = document->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    Settle();
    EXPECT_LT(Length(), 10);
    EXPECT_EQ(pages->VisiblePageCount(), 1) << "the page goes with the text that needed it";
    undo->Redo();
    Settle();
    ASSERT_EQ(pages->VisiblePageCount(), 2);
    ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &head, false));
    EXPECT_EQ(CharactersIn(chain->Head()) + CharactersIn(head.next), Length());
    EXPECT_GT(CharactersIn(head.next), 0);
    undo->Undo();
    Settle();
    Insert(lines);
    ASSERT_EQ(pages->VisiblePageCount(), 2);
    ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &head, false));
    EXPECT_EQ(CharactersIn(chain->Head()) + CharactersIn(head.next), Length())
        << "all of the text is shown";
}

// The page made for the text that overflowed goes again once the text no longer reaches it:
// deleted by the user, or taken back by undo. Redo brings the text and a page for it back, and
// the first frame's exit is there again each time for the text to come.
TEST_F(TextOverflowPage, APageMadeForOverflowGoesWhenTheTextNoLongerReachesIt) {
    std::u16string lines;
    for (int i = 1; i <= 90; ++i)
        lines += u"Line " + std::u16string(1, char16_t(u'0' + i % 10)) + u" of the long text\r";
    Insert(lines);
    ASSERT_EQ(pages->VisiblePageCount(), 2);
    ASSERT_GT(NextLink(chain->Head()).first, 0);

    // Deleted back to a few characters: the second page and its frame go, the first frame ends
    // in the exit again, and all of the text is on the first page.
    EraseFrom(20);
    const int32_t kept = Length();
    EXPECT_LT(kept, 30);
    EXPECT_EQ(pages->VisiblePageCount(), 1) << "the empty page goes";
    EXPECT_EQ(pages->PageCount(), 1) << "for good: nothing hides it for undo";
    EXPECT_EQ(chain->UsedElements(), 1) << "its frame left the chain";
    EXPECT_EQ(NextLink(chain->Head()), std::make_pair(kAutoExtendExitId, true));
    EXPECT_EQ(CharactersIn(chain->Head()), Length());

    // Undo of the deletion brings the text back, and with it a page for the overflow; redo
    // deletes again, and the page goes again.
    CUndoBehavior* undo = document->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(undo->CanUndo()) << "removing the page kept the history";
    undo->Undo();
    Settle();
    ASSERT_EQ(pages->VisiblePageCount(), 2);
    int16_t second = NextLink(chain->Head()).first;
    ASSERT_GT(second, 0);
    EXPECT_EQ(CharactersIn(chain->Head()) + CharactersIn(second), Length());
    EXPECT_GT(CharactersIn(second), 0);
    ASSERT_TRUE(undo->CanRedo());
    undo->Redo();
    Settle();
    EXPECT_EQ(pages->VisiblePageCount(), 1);
    EXPECT_EQ(NextLink(chain->Head()), std::make_pair(kAutoExtendExitId, true));

    // Undo of a paste takes the page it made along; redo brings both back.
    Insert(lines);
    ASSERT_EQ(pages->VisiblePageCount(), 2);
    undo->Undo();
    Settle();
    EXPECT_EQ(Length(), kept);
    EXPECT_EQ(pages->VisiblePageCount(), 1) << "undoing the paste takes its page along";
    EXPECT_EQ(NextLink(chain->Head()), std::make_pair(kAutoExtendExitId, true));
    ASSERT_TRUE(undo->CanRedo());
    undo->Redo();
    Settle();
    ASSERT_EQ(pages->VisiblePageCount(), 2) << "redo makes the page again";
    second = NextLink(chain->Head()).first;
    ASSERT_GT(second, 0);
    EXPECT_EQ(CharactersIn(chain->Head()) + CharactersIn(second), Length());
    EXPECT_GT(CharactersIn(second), 0);
}

// A page made or deleted through the layout's messages is one step undo takes back and redo
// makes again; a page deleted that way keeps its frame out of the text's flow while it is
// hidden for undo.
TEST_F(TextOverflowPage, PageEditsThroughMessagesAreUndone) {
    CUndoBehavior* undo = document->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(pages->UndoBehavior(), nullptr) << "the layout reaches the document's undo";
    TValue page(kTypeTag, kCPageClassTag);
    AsUserEvent([&] {
        TMessage create(kMsgCreateElement, nullptr, 0, 1, kElemElementClass, kEncodeCopy, &page);
        ASSERT_EQ(pages->Message(&create), 0);
    });
    ASSERT_EQ(pages->VisiblePageCount(), 2);
    undo->Undo();
    EXPECT_EQ(pages->VisiblePageCount(), 1) << "undo takes the new page back";
    undo->Redo();
    EXPECT_EQ(pages->VisiblePageCount(), 2) << "redo makes it again";
}

// A page of overflowing text deleted through the layout's message is hidden for undo with its
// frame out of the flow: the text goes on into a new page. Undo shows the page and its frame
// again, the text flows back into it, and the page made meanwhile goes again.
TEST_F(TextOverflowPage, APageOfOverflowDeletedByMessageKeepsItsFrameOutOfTheFlowUntilUndone) {
    std::u16string lines;
    for (int i = 1; i <= 90; ++i)
        lines += u"Line " + std::u16string(1, char16_t(u'0' + i % 10)) + u" of the long text\r";
    Insert(lines);
    ASSERT_EQ(pages->VisiblePageCount(), 2);
    const int16_t second = NextLink(chain->Head()).first;
    ASSERT_GT(second, 0);
    CPage* page = pages->GetVisiblePage(2);
    TToken token;
    pages->MakeToken(&token, page);
    AsUserEvent([&] {
        TMessage remove(kMsgDelete, nullptr, 0, 1, kElemDirectObject, kEncodeCopy, &token);
        ASSERT_EQ(pages->Message(&remove), 0);
    });
    AsUserEvent([&] { Settle(); });
    EXPECT_TRUE(page->Hidden());
    TPipeElement e;
    ASSERT_TRUE(chain->GetAt(second, nullptr, &e, true));
    EXPECT_TRUE(e.flags & kPipeEleHidden) << "its frame is out of the flow";
    EXPECT_EQ(CharactersIn(second), 0);
    ASSERT_EQ(pages->VisiblePageCount(), 2) << "the text that overflows gets a page of its own";
    const int16_t third = NextLink(chain->Head()).first;
    ASSERT_GT(third, 0);
    EXPECT_NE(third, second);
    EXPECT_EQ(CharactersIn(chain->Head()) + CharactersIn(third), Length());

    CUndoBehavior* undo = document->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    undo->Undo();
    Settle();
    EXPECT_FALSE(page->Hidden());
    EXPECT_EQ(pages->GetVisiblePage(2), page);
    EXPECT_EQ(NextLink(chain->Head()).first, second) << "the frame is back in the flow";
    EXPECT_EQ(CharactersIn(chain->Head()) + CharactersIn(second), Length());
    EXPECT_EQ(pages->VisiblePageCount(), 2) << "the page made meanwhile went again";
}

// A page that holds more than the chain's empty frame stays: what the user put there is no
// overflow.
TEST_F(TextOverflowPage, APageWithAnObjectOfItsOwnStaysWhenTheTextShrinks) {
    std::u16string lines;
    for (int i = 1; i <= 90; ++i)
        lines += u"Line " + std::u16string(1, char16_t(u'0' + i % 10)) + u" of the long text\r";
    Insert(lines);
    ASSERT_EQ(pages->VisiblePageCount(), 2);
    CDrawContents* second = PageDrawing(pages, 2);
    ASSERT_NE(second, nullptr);
    // An empty frame of the user's own beside the chain's.
    TDrawObjHeader own{};
    ASSERT_TRUE(second->ObjectHead(1, &own));
    own.tenant = 0;
    ASSERT_GT(second->InsertBefore(second->Count() + 1, &own, sizeof own), 0);
    EraseFrom(20);
    EXPECT_EQ(pages->VisiblePageCount(), 2);
}

// A page made for overflow whose frame the user moved or resized is the user's page: it stays
// when the text no longer reaches it, and the text comes back into its frame when it grows.
class UserChangedOverflowFrame : public TextOverflowPage,
                                 public testing::WithParamInterface<TRect> {};

TEST_P(UserChangedOverflowFrame, StaysWhenTheTextShrinks) {
    std::u16string lines;
    for (int i = 1; i <= 90; ++i)
        lines += u"Line " + std::u16string(1, char16_t(u'0' + i % 10)) + u" of the long text\r";
    Insert(lines);
    ASSERT_EQ(pages->VisiblePageCount(), 2);
    CDrawContents* second = PageDrawing(pages, 2);
    ASSERT_NE(second, nullptr);
    TDrawObjHeader frame{};
    ASSERT_TRUE(second->ObjectHead(1, &frame));
    CDrawTool* tool = second->GetPrimitiveToolClass(1);
    ASSERT_NE(tool, nullptr);
    // The change as a drag or a handle makes it: the frame's rectangle moved by its tool.
    const TRect by = GetParam();
    TRect old = frame.bounds;
    TRect changed(old.left + by.left, old.top + by.top, old.right + by.right,
                  old.bottom + by.bottom);
    AsUserEvent([&] { tool->SetDefRectWithMove(second, 1, &old, &changed, true); });
    AsUserEvent([&] { Settle(); });
    ASSERT_TRUE(second->ObjectHead(1, &frame));
    ASSERT_NE(frame.bounds, old) << "the frame was changed";

    EraseFrom(20);
    EXPECT_EQ(pages->VisiblePageCount(), 2) << "the page the user changed stays";
    EXPECT_EQ(PageDrawing(pages, 2), second);
    EXPECT_EQ(CharactersIn(chain->Head()), Length());
    Insert(lines);
    EXPECT_EQ(pages->VisiblePageCount(), 2) << "the text goes on into that page's frame";
    const int16_t next = NextLink(chain->Head()).first;
    ASSERT_GT(next, 0);
    EXPECT_GT(CharactersIn(next), 0);
}

// The first page's frame changed after the page for overflow was made leaves that page as it
// was made: it goes when the text no longer reaches it.
TEST_F(TextOverflowPage, APageForOverflowGoesThoughTheFrameBeforeItWasResized) {
    std::u16string lines;
    for (int i = 1; i <= 90; ++i)
        lines += u"Line " + std::u16string(1, char16_t(u'0' + i % 10)) + u" of the long text\r";
    Insert(lines);
    ASSERT_EQ(pages->VisiblePageCount(), 2);
    CDrawContents* first = PageDrawing(pages, 1);
    TDrawObjHeader frame{};
    ASSERT_TRUE(first->ObjectHead(1, &frame));
    CDrawTool* tool = first->GetPrimitiveToolClass(1);
    ASSERT_NE(tool, nullptr);
    TRect old = frame.bounds;
    TRect narrower = old;
    narrower.right -= 0x320000;
    AsUserEvent([&] { tool->SetDefRectWithMove(first, 1, &old, &narrower, true); });
    AsUserEvent([&] { Settle(); });
    ASSERT_EQ(pages->VisiblePageCount(), 2);
    EraseFrom(20);
    EXPECT_EQ(pages->VisiblePageCount(), 1);
}

// A page's frame made shorter makes the text overflow onto new pages, whose frames are copies of
// the shorter one; undoing the change gives the text its room back, and the new pages go,
// though their frames no longer stand where the frame they continue stands now.
TEST_F(TextOverflowPage, APageMadeForAChangedFrameGoesWhenTheChangeIsUndone) {
    std::u16string lines;
    for (int i = 1; i <= 90; ++i)
        lines += u"Line " + std::u16string(1, char16_t(u'0' + i % 10)) + u" of the long text\r";
    Insert(lines);
    ASSERT_EQ(pages->VisiblePageCount(), 2);
    CDrawContents* second = PageDrawing(pages, 2);
    ASSERT_NE(second, nullptr);
    TDrawObjHeader frame{};
    ASSERT_TRUE(second->ObjectHead(1, &frame));
    CDrawTool* tool = second->GetPrimitiveToolClass(1);
    ASSERT_NE(tool, nullptr);
    TRect old = frame.bounds;
    TRect shorter = old;
    shorter.bottom = shorter.top + 0x320000;
    AsUserEvent([&] { tool->SetDefRectWithMove(second, 1, &old, &shorter, true); });
    AsUserEvent([&] { Settle(); });
    ASSERT_GT(pages->VisiblePageCount(), 2) << "the text overflows the shorter frame";
    TDrawObjHeader made{};
    ASSERT_TRUE(PageDrawing(pages, 3)->ObjectHead(1, &made));
    ASSERT_EQ(made.bounds, shorter) << "a new page's frame is a copy of the shorter one";

    CUndoBehavior* undo = document->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(undo->CanUndo());
    AsUserEvent([&] { undo->Undo(); });
    AsUserEvent([&] { Settle(); });
    ASSERT_TRUE(second->ObjectHead(1, &frame));
    ASSERT_EQ(frame.bounds, old) << "the frame is as it was";
    EXPECT_EQ(pages->VisiblePageCount(), 2) << "the pages the text no longer reaches go";
}

// The mark of a frame made for the overflow belongs to that frame, not to where it stands:
// another object of the new page's drawing standing at the same place, once the frame it would
// continue has been changed, is not taken for one made by the overflow.
TEST_F(TextOverflowPage, TheMarkOfAFrameMadeForOverflowIsItsOwnNotItsPlaces) {
    std::u16string lines;
    for (int i = 1; i <= 90; ++i)
        lines += u"Line " + std::u16string(1, char16_t(u'0' + i % 10)) + u" of the long text\r";
    Insert(lines);
    ASSERT_EQ(pages->VisiblePageCount(), 2);
    CDrawContents* second = PageDrawing(pages, 2);
    ASSERT_NE(second, nullptr);
    TDrawObjHeader frame{};
    ASSERT_TRUE(second->ObjectHead(1, &frame));
    CDrawTool* tool = second->GetPrimitiveToolClass(1);
    ASSERT_NE(tool, nullptr);
    TRect old = frame.bounds;
    TRect shorter = old;
    shorter.bottom = shorter.top + 0x320000;
    AsUserEvent([&] { tool->SetDefRectWithMove(second, 1, &old, &shorter, true); });
    AsUserEvent([&] { Settle(); });
    ASSERT_GT(pages->VisiblePageCount(), 2) << "the text overflows the shorter frame";
    CDrawContents* third = PageDrawing(pages, 3);
    ASSERT_NE(third, nullptr);
    TDrawObjHeader made{};
    ASSERT_TRUE(third->ObjectHead(1, &made));
    ASSERT_EQ(made.bounds, shorter);
    ASSERT_NE(made.tenant, 0);
    // The frame it continues changed once more: the made frame no longer stands where that
    // one stands, only where it came.
    TRect shortest = shorter;
    shortest.bottom = shortest.top + 0x280000;
    AsUserEvent([&] { tool->SetDefRectWithMove(second, 1, &shorter, &shortest, true); });
    AsUserEvent([&] { Settle(); });
    ASSERT_EQ(PageDrawing(pages, 3), third);
    ASSERT_TRUE(third->ObjectHead(1, &made));
    ASSERT_EQ(made.bounds, shorter);
    auto* chain =
        dynamic_cast<CPipeline*>(TenantObjectOf(third->Tenants()->AddressAt(made.tenant)));
    ASSERT_NE(chain, nullptr);
    const int16_t element = chain->ResolveAddrData(third->Tenants()->AddressAt(made.tenant).Part());
    EXPECT_TRUE(third->FrameAsMade(made, chain, element)) << "the frame made stands as it came";
    TDrawObjHeader other = made;
    other.ownReference = made.ownReference + 1;
    EXPECT_FALSE(third->FrameAsMade(other, chain, element))
        << "another object at the same place is not the frame that was made";
}

// Moved right, moved down, made narrower, made shorter (in points, 16.16).
INSTANTIATE_TEST_SUITE_P(MovedOrResized, UserChangedOverflowFrame,
                         testing::Values(TRect(0x1E0000, 0, 0x1E0000, 0),
                                         TRect(0, 0x140000, 0, 0x140000), TRect(0, 0, -0x320000, 0),
                                         TRect(0, 0, 0, -0x640000)));

// Typed a line at a time, as a user types, the text goes on into the new page's frame too,
// also in a document shown in its window.
TEST_F(TextOverflowPage, LinesTypedOneByOneGoOnIntoTheNewPage) {
    TMessage nothing(kMsgNothingNamed, app);
    ASSERT_EQ(app->Message(&nothing), 0);
    auto* shown = static_cast<CMivoDocument*>(app->DocumentList().back());
    ASSERT_NE(shown, document);
    struct TClose {
        CMivoApp* app;
        CMivoDocument* document;
        ~TClose() {
            document->AddRef();
            app->RemoveDocument(document);
            document->CloseDocument();
            document->Release();
        }
    } close{app, shown};
    pages = LayoutOf(shown);
    ASSERT_NE(program_testing::LayoutWindow(pages), nullptr);
    chain = dynamic_cast<CPipeline*>(TenantOf(PageDrawing(pages, 1), 1));
    ASSERT_NE(chain, nullptr);
    text = dynamic_cast<CWordContents*>(chain->Contents());
    ASSERT_NE(text, nullptr);
    for (int i = 1; i <= 75; ++i)
        Insert(u"Line " + std::u16string(1, char16_t(u'0' + i % 10)) + u"\r");
    ASSERT_EQ(pages->VisiblePageCount(), 2);
    TPipeElement head;
    ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &head, false));
    ASSERT_GT(head.next, 0);
    CTextReflow* second = ReflowIn(head.next);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->IsActive() && second->Lines()) << "laid out as idle time lays out";
    const int32_t onFirst = CharactersIn(chain->Head());
    const int32_t onSecond = CharactersIn(head.next);
    EXPECT_GT(onSecond, 0);
    EXPECT_EQ(onFirst + onSecond, Length());
    // Deleted again, the page goes from the window too.
    EraseFrom(20);
    EXPECT_EQ(pages->VisiblePageCount(), 1);
}

// A break typed into a new layout's frame, which no frame follows yet: the text behind it starts
// at the top of a page added for it, as text that overflows gets one; deleting the break takes
// the page away again, and undo and redo follow. A column or frame break does the same where
// the frame has no column or frame after it.
TEST_F(TextOverflowPage, ABreakInTheLastFrameStartsTheTextBehindItOnANewPage) {
    for (const uint32_t code : {kBreakNextPage, kBreakNextContainer}) {
        SCOPED_TRACE(code == kBreakNextPage ? "page break" : "column or frame break");
        Insert(u"First");
        CTextBlockList* blocks = text->TextBlocks();
        const int32_t end =
            text->BodyRange().end ? blocks->PosOfTP(text->BodyRange().end) : Length();
        TTextSelection at;
        at.range.start = blocks->NewTPAt(end, 0);
        at.range.end = blocks->NewTPAt(end, 0);
        TempRef<CTextSelList> selection(
            new CTextSelList(text, nullptr, nullptr, 0, nullptr, &at, 0));
        AsUserEvent([&] {
            TempRef<TMessage> command(new TMessage(kMsgInsertBreak, nullptr));
            TValue value(kTypeBreakCode, code);
            command->SetElement(kElemPerformParameter, &value, true);
            ASSERT_EQ(selection->Message(command.Get()), 0u);
        });
        AsUserEvent([&] { Settle(); });
        Insert(u"Second");

        ASSERT_EQ(pages->VisiblePageCount(), 2) << "the text behind the break gets a page";
        int16_t second = NextLink(chain->Head()).first;
        ASSERT_GT(second, 0) << "the first frame goes on into the new page's frame";
        const int32_t onFirst = CharactersIn(chain->Head());
        EXPECT_EQ(onFirst, end + 1) << "the first frame ends with the paragraph before the break";
        EXPECT_EQ(onFirst + CharactersIn(second), Length()) << "all of the text is shown";
        CTextReflow* next = ReflowIn(second);
        ASSERT_NE(next, nullptr);
        ASSERT_NE(next->FirstTP(), 0);
        EXPECT_EQ(blocks->PosOfTP(next->FirstTP()), end + 1)
            << "the new page's frame starts with the paragraph behind the break";

        // Undo of the typing behind the break keeps the page the break needs; redo brings the
        // typing back there.
        CUndoBehavior* undo = document->UndoBehavior();
        ASSERT_NE(undo, nullptr);
        ASSERT_TRUE(undo->CanUndo());
        undo->Undo();
        Settle();
        EXPECT_EQ(pages->VisiblePageCount(), 2) << "the break alone still needs its page";
        undo->Redo();
        Settle();
        ASSERT_EQ(pages->VisiblePageCount(), 2);
        second = NextLink(chain->Head()).first;
        ASSERT_GT(second, 0);
        EXPECT_EQ(CharactersIn(chain->Head()), end + 1);
        EXPECT_EQ(CharactersIn(chain->Head()) + CharactersIn(second), Length());

        // The break deleted, as Backspace at the start of "Second" deletes it: the text goes
        // back onto the first page and the page made for it goes.
        AsUserEvent([&] {
            const TTextRange range{blocks->NewTPAt(end, 0), blocks->NewTPAt(end + 1, 0), 0};
            ASSERT_NE(text->BeginTypingUndo(kUndoKindTyping, false, &range), nullptr);
            text->ReplaceText(&range, nullptr, nullptr, 0, 0);
        });
        AsUserEvent([&] { Settle(); });
        EXPECT_EQ(pages->VisiblePageCount(), 1) << "the page goes with the break";
        EXPECT_EQ(NextLink(chain->Head()), std::make_pair(kAutoExtendExitId, true));
        EXPECT_EQ(CharactersIn(chain->Head()), Length());
        ASSERT_TRUE(undo->CanUndo());
        undo->Undo();
        Settle();
        EXPECT_EQ(pages->VisiblePageCount(), 2) << "undo of the deletion brings the break back";
        undo->Redo();
        Settle();
        EXPECT_EQ(pages->VisiblePageCount(), 1);
        EraseFrom(0);
        ASSERT_EQ(pages->VisiblePageCount(), 1);
    }
}

} // namespace overflow_page_test

namespace overflow_page_test {

// The layout module provides the placement service once the modules run: a text in the page's
// frame stands on pages, a text of the document in no frame does not until its place-on-pages
// command has the service make a layout whose page shows it.
TEST_F(TextOverflowPage, ThePlacementServicePutsATextOnTheFirstPageOfANewLayout) {
    auto* registry = static_cast<ISorvexServiceRegistry*>(
        AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
    ASSERT_NE(registry, nullptr);
    auto* placement = static_cast<IVLComponentPlacement*>(
        registry->AcquireService(kComponentPlacementServiceId, IID_IVLComponentPlacement));
    registry->Release();
    ASSERT_NE(placement, nullptr) << "the layout module provides it";
    EXPECT_TRUE(placement->IsPlacedOnPages(text)) << "the frame's text stands on page 1";

    auto* list = static_cast<CComponentList*>(document->ComponentList());
    RClusterItem item =
        list->CreateComponent(document, kCWordContentsTag, 0, nullptr, nullptr, nullptr);
    auto* loose = dynamic_cast<CWordContents*>(*item);
    ASSERT_NE(loose, nullptr);
    EXPECT_FALSE(placement->IsPlacedOnPages(loose)) << "a text in no frame";

    // The text's place-on-pages command goes through the service.
    loose->SetComponentFlags(loose->ComponentFlags() | kCompPlaceable);
    TToken own(loose, nullptr);
    TMessage place(kMsgPlaceOnPages, nullptr, 0, 1, kElemContTarget, kEncodeCopy, &own);
    EXPECT_EQ(loose->Message(&place), 0);
    int32_t layouts = 0;
    for (int32_t i = 1; i <= list->Count(); ++i)
        if (list->ComponentValid(i) && list->ComponentClassAt(i) == kCPagesClassTag) ++layouts;
    EXPECT_EQ(layouts, 2) << "a new layout";
    EXPECT_TRUE(placement->IsPlacedOnPages(loose)) << "whose page shows the text";
    placement->Release();
}

} // namespace overflow_page_test

namespace overflow_page_test {

// The word view of the text in the window that lays out the chain's element, null for none.
CWordView* ElementView(CWordContents* text, CObject* window, CTextReflow* reflow) {
    std::unique_ptr<TViewsIterator> views(text->NewViewsIterator());
    CObject* view = nullptr;
    while (views && views->PlusPlus(&view)) {
        auto* word = dynamic_cast<CWordView*>(view);
        if (word && word->Reflow() == reflow && word->GetWindow() == window) return word;
    }
    return nullptr;
}

// A new layout of the program's own, in its window: the text of its first frame and the layout's
// view, with 75 lines typed into the frame, which reach the second page.
class OverflowInAWindow : public TextOverflowPage {
protected:
    void SetUp() override {
        TextOverflowPage::SetUp();
        TMessage nothing(kMsgNothingNamed, app);
        ASSERT_EQ(app->Message(&nothing), 0);
        shown = static_cast<CMivoDocument*>(app->DocumentList().back());
        ASSERT_NE(shown, document);
        pages = LayoutOf(shown);
        window = program_testing::LayoutWindow(pages);
        ASSERT_NE(window, nullptr);
        {
            std::unique_ptr<TIterator> views(pages->GetViewsIterator(nullptr, 0));
            CObject* view = nullptr;
            if (views && views->UPlusPlus(&view)) layoutView = dynamic_cast<CLayoutView*>(view);
        }
        ASSERT_NE(layoutView, nullptr);
        chain = dynamic_cast<CPipeline*>(TenantOf(PageDrawing(pages, 1), 1));
        ASSERT_NE(chain, nullptr);
        text = dynamic_cast<CWordContents*>(chain->Contents());
        ASSERT_NE(text, nullptr);
        for (int i = 1; i <= 75; ++i)
            Insert(u"Line " + std::u16string(1, char16_t(u'0' + i % 10)) + u"\r");
        // Every paragraph spaced so, as a user sets it over a selection of all of them.
        if (lineSpacing > 0)
            SpaceParagraphs(0, text->TextBlocks()->PosOfTP(text->BodyRange().end), lineSpacing);
        ASSERT_EQ(pages->VisiblePageCount(), 2);
    }
    // Sets the line spacing (a fraction of a line) of the paragraphs over the range, as a
    // user does over a selection of them, and lets the layout settle.
    void SpaceParagraphs(int32_t from, int32_t to, Fixed spacing) {
        CTextBlockList* blocks = text->TextBlocks();
        const TRLineInfo info{kSpacingFraction, spacing};
        void* block = SiMalloc(sizeof info);
        std::memcpy(block, &info, sizeof info);
        TValue value;
        value.Set(kTypeLineInfo, block, static_cast<int16_t>(sizeof info), true);
        const TTextRange range{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        AsUserEvent(
            [&] { EXPECT_GE(text->ApplyParagraphStyle(kParaPropLineSpacing, &value, &range), 0); });
        blocks->FreeTP(range.start);
        blocks->FreeTP(range.end);
        AsUserEvent([&] { Settle(); });
    }
    void TearDown() override {
        if (shown) {
            shown->AddRef();
            app->RemoveDocument(shown);
            shown->CloseDocument();
            shown->Release();
        }
        TextOverflowPage::TearDown();
    }

    // The word view of the frame on the page, as the page's drawing view shows it when drawn.
    CWordView* FrameView(int32_t page, int16_t element) {
        CView* contents = nullptr;
        if (!layoutView->FindPageView(pages->GetVisiblePage(page), &contents, nullptr))
            return nullptr;
        auto* drawing = dynamic_cast<CDrawView*>(contents);
        TDrawObjHeader frame{};
        if (!drawing || !PageDrawing(pages, page)->ObjectHead(1, &frame)) return nullptr;
        if (!drawing->GetContentsView(frame.tenant, true)) return nullptr;
        return ElementView(text, window, ReflowIn(element));
    }

    // Whether the lines of the range, as the layout (the frame's own, or the notes' at its
    // foot) lays them out in the chain's element on the page, lie inside what the layout's view
    // shows: the frame's view on the page measured in the layout's view.
    bool InSight(int32_t page, int16_t element, CTextReflow* layout, int32_t from, int32_t to) {
        CWordView* view = FrameView(page, element);
        RShape shape;
        if (!view || !layout ||
            !layout->HiliteRange(nullptr, from, to, kHiliteKindSelection, 0, kModeLineAfter,
                                 &shape))
            return false;
        TRect lines;
        shape.LocalBounds(&lines);
        TPoint corners[2] = {TPoint(lines.left, lines.top), TPoint(lines.right, lines.bottom)};
        view->LocalToGlobal(corners, layoutView, 2);
        const TPoint size = layoutView->Size();
        return corners[0].x >= 0 && corners[0].y >= 0 && corners[1].x <= size.x &&
               corners[1].y <= size.y && corners[0].y < corners[1].y;
    }

    // The text's selection in the view, focused there, as a click in the view makes it.
    CTextSelList* SelectionIn(CWordView* view) {
        CTextSelList* selection = view ? text->MakeSelection(view, nullptr) : nullptr;
        if (selection) selection->SetFocusView(view);
        return selection;
    }
    // The position behind the first frame's tenth line.
    int32_t TenthLineEnd() {
        const TComposedLine* line = ReflowIn(chain->Head())->LineAt(LinePosition(1, 10));
        if (!line || !line->runCount || !line->Run(0).start) return 0;
        return text->TextBlocks()->PosOfTP(line->Run(0).start) + line->Length() - 1;
    }
    // The selection's caret put at the position, as a click there puts it.
    void CaretAt(CTextSelList* selection, int32_t at) {
        CTextBlockList* blocks = text->TextBlocks();
        TTextSelection caret;
        caret.range.start = blocks->NewTPAt(at, 0);
        caret.range.end = blocks->NewTPAt(at, 0);
        selection->RemoveAllSelections();
        selection->AddSelection(caret, false);
    }

    CMivoDocument* shown = nullptr;
    CObject* window = nullptr;
    CLayoutView* layoutView = nullptr;
    // The paragraphs' line spacing once typed, a fraction of a line (0: as typed).
    Fixed lineSpacing = 0;
};

// Typing that flows on past the first frame of the chain keeps the caret in sight: the selection
// stays bound to the first frame's view, yet revealing a caret that the next page's frame lays
// out scrolls the layout's view to that page, also while no view shows the page yet.
TEST_F(OverflowInAWindow, ACaretInTheNextPagesFrameIsRevealedThere) {
    // The first page's frame shown, as its page's drawing view shows it when drawn.
    CPageView* row = layoutView->FindPageViewOf(pages->GetVisiblePage(1));
    ASSERT_NE(row, nullptr);
    auto* drawView = dynamic_cast<CDrawView*>(row->PageForView(pages->GetVisiblePage(1)));
    ASSERT_NE(drawView, nullptr);
    TDrawObjHeader frame{};
    ASSERT_TRUE(PageDrawing(pages, 1)->ObjectHead(1, &frame));
    ASSERT_NE(drawView->GetContentsView(frame.tenant, true), nullptr);
    CWordView* first = ElementView(text, window, ReflowIn(chain->Head()));
    ASSERT_NE(first, nullptr) << "the first page's frame is shown";
    TPipeElement head;
    ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &head, false));
    ASSERT_EQ(ElementView(text, window, ReflowIn(head.next)), nullptr)
        << "the second page is out of sight";
    ASSERT_EQ(layoutView->ScrollOffset(1), 0);

    // The caret at the text's end, in the second frame, with the first frame's view as the
    // selection's focus.
    CTextSelList* selection = SelectionIn(first);
    ASSERT_NE(selection, nullptr);
    CTextBlockList* blocks = text->TextBlocks();
    const int32_t end = text->BodyRange().end ? blocks->PosOfTP(text->BodyRange().end) : Length();
    TTextSelection caret;
    caret.range.start = blocks->NewTPAt(end, 0);
    caret.range.end = blocks->NewTPAt(end, 0);
    selection->RemoveAllSelections();
    selection->AddSelection(caret, false);
    selection->RevealSelection(0);

    // The view's top has gone past the first page: the caret's line on the second is in sight.
    const double pageHeight = pages->PageAt(1)->PageSize().y / 65536.0;
    const double scrolled = layoutView->ScrollOffset(1) / CLayoutView::PointToPixel(1);
    EXPECT_GT(scrolled, pageHeight);

    // Back at the top with the second page's frame shown too: the caret is measured in that
    // frame's view and comes to the same place.
    layoutView->ScrollToOffset(1, 0);
    ASSERT_EQ(layoutView->ScrollOffset(1), 0);
    CPage* second = pages->GetVisiblePage(2);
    CView* secondContents = nullptr;
    ASSERT_NE(layoutView->FindPageView(second, &secondContents, nullptr), nullptr);
    auto* secondDrawing = dynamic_cast<CDrawView*>(secondContents);
    ASSERT_NE(secondDrawing, nullptr);
    TDrawObjHeader next{};
    ASSERT_TRUE(PageDrawing(pages, 2)->ObjectHead(1, &next));
    ASSERT_NE(secondDrawing->GetContentsView(next.tenant, true), nullptr);
    ASSERT_NE(ElementView(text, window, ReflowIn(head.next)), nullptr);
    selection->RevealSelection(0);
    EXPECT_NEAR(layoutView->ScrollOffset(1) / CLayoutView::PointToPixel(1), scrolled, 1.0);
}

// The second page's frame, made out of sight (its row hidden, as the text makes it when the
// lines flow onto the page, or when undo and redo bring the page back), takes a click once the
// page comes into sight: its view is shown, so it finds its focus and typing goes on there.
TEST_F(OverflowInAWindow, TheNextPagesFrameMadeOutOfSightTakesAClickInSight) {
    // The window on the screen, as the program shows it (the test's windows stay off screen).
    for (CView* v = layoutView; v; v = v->SuperView())
        v->SetVisibleOnScreen(true);
    CPage* second = pages->GetVisiblePage(2);
    ASSERT_EQ(layoutView->FindPageViewOf(second), nullptr) << "the second page is out of sight";
    CView* contents = nullptr;
    bool made = false;
    ASSERT_NE(layoutView->FindPageView(second, &contents, &made), nullptr);
    ASSERT_TRUE(made);
    auto* drawing = dynamic_cast<CDrawView*>(contents);
    ASSERT_NE(drawing, nullptr);
    TDrawObjHeader frame{};
    ASSERT_TRUE(PageDrawing(pages, 2)->ObjectHead(1, &frame));
    ASSERT_NE(drawing->GetContentsView(frame.tenant, true), nullptr);
    TPipeElement head;
    ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &head, false));

    layoutView->RevealPage(second, 0);
    ASSERT_NE(layoutView->FindPageViewOf(second), nullptr);
    CWordView* view = ElementView(text, window, ReflowIn(head.next));
    ASSERT_NE(view, nullptr);
    // A view not shown has no focus, and a click into it was refused as a missing part.
    EXPECT_TRUE(view->VisibleOnScreen()) << "the frame's view is shown with its page";
    EXPECT_FALSE(view->IsHidden());
}

// Text > Style at a caret in a new document's text: each item reads the typing style, which
// the new text's default paragraph style gives, and shows plain text as plain (the items were
// greyed with no typing style to read, and Underline showed neither on nor off).
TEST_F(TextOverflowPage, TheStyleItemsReadTheTypingStyleAtACaretInANewText) {
    CTextBlockList* blocks = text->TextBlocks();
    TTextSelection at;
    at.range.start = blocks->NewTPAt(0, 0);
    at.range.end = blocks->NewTPAt(0, 0);
    TempRef<CTextSelList> selection(new CTextSelList(text, nullptr, nullptr, 0, nullptr, &at, 0));
    const int32_t before = Length();
    const std::u16string typed = u"Hi";
    selection->TypeCharacters(typed.data(), static_cast<int32_t>(typed.size()));
    selection->FlushTyping();
    ASSERT_EQ(Length(), before + 2);
    ASSERT_NE(selection->WordSelection()->TypingCharStyle(), nullptr) << "the caret's style";
    TValue bits;
    EXPECT_GE(selection->GetProperty(kCharPropStyleBits, &bits, nullptr, false), 0);

    const struct {
        int16_t bit;
        const char* item;
        uint8_t state;
    } items[] = {{kStyleBitNumberPlain, "Plain", kBoolOn},
                 {0, "Bold", kBoolOff},
                 {1, "Italic", kBoolOff},
                 {15, "Underline", kBoolOff},
                 {3, "Outline", kBoolOff},
                 {4, "Shadow", kBoolOff},
                 {9, "Strikethrough", kBoolOff},
                 {10, "Small Caps", kBoolOff}};
    for (const auto& item : items) {
        TempRef<CStdCharStylesCmd> command(
            new CStdCharStylesCmd(0, selection.Get(), 0, nullptr, item.bit, 0));
        command->DoSetup(nullptr, 0);
        EXPECT_NE(command->StateFlags() & kStateEnabled, 0) << item.item << " is available";
        EXPECT_EQ(command->State(), item.state) << item.item;
    }
}

// Text > Insert Footnote at a caret in a layout's frame: the reference and the note are laid
// out at once, at the foot of the frame that shows the caret, before anything is typed into
// the note (the characters went in without the frame laying out its lines again, so the caret
// sat in a note nobody could see). One note after another, behind and in front of the others,
// and at the text's end in the second page's frame; a note that makes the container lay out
// again keeps its lines and its separator (the layout it asked for was lost).
TEST_F(OverflowInAWindow, AFootnoteMadeInAFrameIsLaidOutAtOnce) {
    CUIThread* thread = CUIThread::Current();
    CTextBlockList* blocks = text->TextBlocks();
    TPipeElement head;
    ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &head, false));
    const struct {
        const char* where;
        int32_t page;
        int16_t element;
        int32_t at; // 0: the body's end
    } cases[] = {{"in the middle", 1, chain->Head(), 20},
                 {"once more in the middle", 1, chain->Head(), 40},
                 {"in front of the others", 1, chain->Head(), 5},
                 {"at the end", 2, head.next, 0}};
    int32_t made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        CTextReflow* flow = ReflowIn(c.element);
        ASSERT_NE(flow, nullptr);
        CWordView* view = FrameView(c.page, c.element);
        ASSERT_NE(view, nullptr);
        CTextSelList* selection = SelectionIn(view);
        ASSERT_NE(selection, nullptr);
        const int32_t at = c.at ? c.at : blocks->PosOfTP(text->BodyRange().end);
        CaretAt(selection, at);
        const int32_t layoutsBefore = flow->DoReflows();
        TempRef<TMessage> make(new TMessage(kMsgMakeFootnote, nullptr));
        thread->OpenGroup(true);
        EXPECT_GE(selection->Message(make.Get()), 0);
        thread->CloseGroup(true);
        ++made;
        ASSERT_EQ(text->FootnoteCount(), made);
        // Right after the command, before the reflow thread or any notice has run, and again
        // once they have.
        for (const char* when : {"at once", "settled"}) {
            SCOPED_TRACE(when);
            CFootnoteReflow* notes = flow->FootnoteReflow();
            ASSERT_NE(notes, nullptr);
            EXPECT_TRUE(notes->InUse()) << "the frame's foot keeps an area for the note";
            EXPECT_TRUE(notes->Lines() && notes->LineCount() > 0) << "the note is laid out";
            EXPECT_GE(notes->NumberCount(), 1);
            EXPECT_TRUE(flow->HasFootnoteArea()) << "the separator above the notes is drawn";
            EXPECT_TRUE(flow->IsActive() && flow->Lines()) << "the frame's lines are laid out";
            EXPECT_EQ(flow->FirstInvalidLine(0), 0) << "no line waits to be laid out";
            EXPECT_GT(notes->UsedBounds().top, flow->UsedBounds().bottom) << "below the text";
            TLine separator;
            ASSERT_TRUE(flow->SeparatorLine(&separator));
            EXPECT_GE(separator.y0, flow->UsedBounds().bottom) << "the separator below the text";
            AsUserEvent([&] { Settle(); });
        }
        // The container is laid out for the note and once more for the notes' room, not
        // round after round.
        EXPECT_LE(flow->DoReflows() - layoutsBefore, 3) << "the frame's layouts";
    }
    EXPECT_EQ(CharactersIn(chain->Head()) + CharactersIn(head.next),
              blocks->PosOfTP(text->BodyRange().end));

    // The feet after each change, at once and once settled: the first page's as many notes
    // laid out as its frame refers to, under their separator, with no line left to lay out; the
    // second page's note under the number its place in the text gives it.
    CTextReflow* first = ReflowIn(chain->Head());
    CTextReflow* second = ReflowIn(head.next);
    ASSERT_NE(second, nullptr);
    auto feetShow = [&](int32_t count, int32_t secondNumber, bool settled) {
        CFootnoteReflow* notes = first->FootnoteReflow();
        ASSERT_NE(notes, nullptr);
        EXPECT_EQ(notes->FirstNumber(), 1);
        EXPECT_EQ(notes->NumberCount(), count);
        CFootnoteReflow* later = second->FootnoteReflow();
        ASSERT_NE(later, nullptr);
        EXPECT_EQ(later->FirstNumber(), secondNumber) << "the second page's note";
        EXPECT_EQ(later->NumberCount(), 1);
        if (!settled) return;
        EXPECT_TRUE(notes->Lines() && notes->LineCount() >= count) << "the notes are laid out";
        EXPECT_TRUE(first->HasFootnoteArea()) << "under their separator";
        EXPECT_GT(notes->UsedBounds().top, first->UsedBounds().bottom) << "below the text";
        EXPECT_EQ(first->FirstInvalidLine(0), 0) << "no line waits to be laid out";
        EXPECT_TRUE(later->Lines() && later->LineCount() > 0) << "the second page's note";
    };
    // The first reference (the note put in front of the others) deleted by a Backspace behind
    // it, as a user deletes it; undo brings it back and redo takes it again, twice.
    CWordView* view = FrameView(1, chain->Head());
    ASSERT_NE(view, nullptr);
    CTextSelList* selection = SelectionIn(view);
    ASSERT_NE(selection, nullptr);
    TTextSelection caret;
    caret.range.start = blocks->NewTPAt(6, 0);
    caret.range.end = blocks->NewTPAt(6, 0);
    selection->RemoveAllSelections();
    selection->AddSelection(caret, false);
    CUndoBehavior* undo = shown->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    const struct {
        const char* step;
        std::function<void()> run;
        int32_t notes;
    } steps[] = {{"deleted",
                  [&] {
                      AsUserEvent([&] { EXPECT_GE(selection->DeleteChar(false), 0); });
                      AsUserEvent([&] { selection->FlushTyping(); });
                  },
                  3},
                 {"undone", [&] { undo->Undo(); }, 4},
                 {"redone", [&] { undo->Redo(); }, 3},
                 {"undone again", [&] { undo->Undo(); }, 4},
                 {"redone again", [&] { undo->Redo(); }, 3}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.run();
        ASSERT_EQ(text->FootnoteCount(), step.notes);
        // The windows of notes follow at once; the lines once the reflow thread has run.
        {
            SCOPED_TRACE("at once");
            feetShow(step.notes - 1, step.notes, false);
        }
        AsUserEvent([&] { Settle(); });
        feetShow(step.notes - 1, step.notes, true);
    }
}

// A note made at the end of a line of the first page's frame and typed into at once, as a user
// types it: the text above its separator ends above the separator.
TEST_F(OverflowInAWindow, ANoteTypedAtOnceKeepsTheTextAboveItsSeparator) {
    CTextBlockList* blocks = text->TextBlocks();
    CTextReflow* flow = ReflowIn(chain->Head());
    ASSERT_NE(flow, nullptr);
    CWordView* view = FrameView(1, chain->Head());
    ASSERT_NE(view, nullptr);
    CTextSelList* selection = SelectionIn(view);
    ASSERT_NE(selection, nullptr);
    TTextSelection caret;
    caret.range.start = blocks->NewTPAt(69, 0); // behind "Line 0", the tenth line
    caret.range.end = blocks->NewTPAt(69, 0);
    selection->RemoveAllSelections();
    selection->AddSelection(caret, false);
    TempRef<TMessage> make(new TMessage(kMsgMakeFootnote, nullptr));
    AsUserEvent([&] { EXPECT_GE(selection->Message(make.Get()), 0); });
    // The caret at the note's end, where the command puts it.
    int32_t from = 0, to = 0;
    ASSERT_TRUE(text->FootnoteTextRange(1, &from, &to));
    TTextSelection inNote;
    inNote.range.start = blocks->NewTPAt(to, 0);
    inNote.range.end = blocks->NewTPAt(to, 0);
    selection->RemoveAllSelections();
    selection->AddSelection(inNote, false);
    const std::u16string typed = u"First note";
    for (char16_t c : typed) {
        AsUserEvent([&] { selection->TypeCharacters(&c, 1); });
        AsUserEvent([&] { Settle(); });
    }
    AsUserEvent([&] { selection->FlushTyping(); });
    AsUserEvent([&] { Settle(); });
    ASSERT_EQ(text->FootnoteCount(), 1);
    CFootnoteReflow* notes = flow->FootnoteReflow();
    ASSERT_NE(notes, nullptr);
    ASSERT_TRUE(text->FootnoteTextRange(1, &from, &to));
    EXPECT_EQ(to - from, static_cast<int32_t>(typed.size()) + 1) << "the note holds the typing";
    EXPECT_TRUE(notes->Lines() && notes->LineCount() > 0) << "the note is laid out";
    TLine separator;
    ASSERT_TRUE(flow->SeparatorLine(&separator));
    EXPECT_GE(separator.y0, flow->UsedBounds().bottom) << "the separator below the text";
    EXPECT_GT(notes->UsedBounds().top, flow->UsedBounds().bottom) << "the note below the text";
    EXPECT_EQ(flow->FirstInvalidLine(0), 0) << "no line waits to be laid out";
}

// A note made behind the last line of the first page's frame, under a note made before it: the
// notes stand at the frame's foot below the text (the line and its note move on to the next
// page when they no longer fit), at once and once the reflow thread has run.
TEST_F(OverflowInAWindow, ANoteOnAFramesLastLineStaysBelowTheText) {
    CTextBlockList* blocks = text->TextBlocks();
    CTextReflow* first = ReflowIn(chain->Head());
    ASSERT_NE(first, nullptr);
    CWordView* view = FrameView(1, chain->Head());
    ASSERT_NE(view, nullptr);
    CTextSelList* selection = SelectionIn(view);
    ASSERT_NE(selection, nullptr);
    auto makeAt = [&](int32_t at) {
        CaretAt(selection, at);
        TempRef<TMessage> make(new TMessage(kMsgMakeFootnote, nullptr));
        AsUserEvent([&] { EXPECT_GE(selection->Message(make.Get()), 0); });
    };
    auto notesBelowText = [&] {
        CFootnoteReflow* notes = first->FootnoteReflow();
        ASSERT_NE(notes, nullptr);
        EXPECT_TRUE(notes->Lines() && notes->LineCount() > 0) << "the notes are laid out";
        EXPECT_GT(notes->UsedBounds().top, first->UsedBounds().bottom) << "below the text";
        EXPECT_LE(first->Area().bottom - notes->UsedBounds().bottom, 24 << 16)
            << "at the frame's foot";
        EXPECT_LE(first->CurrentArea().bottom, notes->UsedBounds().top)
            << "the text's area ends above the notes";
        EXPECT_LE(first->CurrentArea().bottom, first->FootnoteLimit())
            << "the text's area ends at the limit its notes give";
    };
    makeAt(69); // behind the tenth line
    AsUserEvent([&] { Settle(); });
    {
        SCOPED_TRACE("the first note");
        notesBelowText();
    }
    // Behind the last line the first page's frame shows, in front of its paragraph end.
    ASSERT_NE(first->LastTP(), 0);
    const int32_t last = blocks->PosOfTP(first->LastTP()) - 1;
    const int32_t layoutsBefore = first->DoReflows();
    makeAt(last);
    ASSERT_EQ(text->FootnoteCount(), 2);
    {
        SCOPED_TRACE("at once");
        notesBelowText();
    }
    AsUserEvent([&] { Settle(); });
    {
        SCOPED_TRACE("settled");
        notesBelowText();
    }
    EXPECT_LE(first->DoReflows() - layoutsBefore, 3) << "the frame's layouts";
    CReflowThread* thread = CReflowThread::Get(false);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->QueuedEntries(), 0) << "the layout comes to rest";
    EXPECT_EQ(text->FootnoteCount(), 2);
}

// The first note made behind the first page's last line, and typed into at once, as a user
// types it: the note finds no room below its line, so the line goes on to the second page and
// its note stands at that page's foot; the first page keeps no notes' area (it stood at the
// frame's top, with its separator, and the line stayed on the first page without its note).
TEST_F(OverflowInAWindow, AFirstNoteOnAFramesLastLineGoesOnWithItsLine) {
    CTextBlockList* blocks = text->TextBlocks();
    TPipeElement head;
    ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &head, false));
    CTextReflow* first = ReflowIn(chain->Head());
    CTextReflow* second = ReflowIn(head.next);
    ASSERT_TRUE(first && second);
    CWordView* view = FrameView(1, chain->Head());
    ASSERT_NE(view, nullptr);
    CTextSelList* selection = SelectionIn(view);
    ASSERT_NE(selection, nullptr);
    ASSERT_NE(first->LastTP(), 0);
    const int32_t last = blocks->PosOfTP(first->LastTP()) - 1;
    CaretAt(selection, last);
    TempRef<TMessage> make(new TMessage(kMsgMakeFootnote, nullptr));
    AsUserEvent([&] { EXPECT_GE(selection->Message(make.Get()), 0); });
    ASSERT_EQ(text->FootnoteCount(), 1);
    const std::u16string typed = u"Note";
    for (char16_t c : typed)
        AsUserEvent([&] { selection->TypeCharacters(&c, 1); });
    AsUserEvent([&] { selection->FlushTyping(); });
    for (const char* when : {"at once", "settled"}) {
        SCOPED_TRACE(when);
        EXPECT_LE(blocks->PosOfTP(first->LastTP()), last) << "the line went on";
        EXPECT_LE(blocks->PosOfTP(second->FirstTP()), last);
        EXPECT_FALSE(first->HasFootnoteArea()) << "no separator on the first page";
        AsUserEvent([&] { Settle(); });
    }
    CFootnoteReflow* notes = second->FootnoteReflow();
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(notes->InUse() && notes->Lines() && notes->LineCount() > 0)
        << "the note stands on the second page";
    EXPECT_GT(notes->UsedBounds().top, second->UsedBounds().bottom) << "below the text";
    EXPECT_LE(second->Area().bottom - notes->UsedBounds().bottom, 24 << 16) << "at the foot";
    TLine separator;
    EXPECT_TRUE(second->SeparatorLine(&separator) && separator.y0 >= second->UsedBounds().bottom);
    CFootnoteReflow* none = first->FootnoteReflow();
    EXPECT_TRUE(!none || !none->InUse() || none->LineCount() == 0);
    CReflowThread* thread = CReflowThread::Get(false);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->QueuedEntries(), 0) << "the layout comes to rest";
}

// A caret in a note at the foot of the second page's frame, with the selection bound to the
// first frame's view and the second page out of sight (as after Insert Footnote on the first
// page's last line moved the line and its note on): revealing it scrolls the layout's view to
// the note (the frame was looked for among the containers' own layouts, and the notes' layout
// at a frame's foot is none of them, so the view stayed where it was).
TEST_F(OverflowInAWindow, ACaretInANoteOnTheNextPageIsRevealedThere) {
    CTextBlockList* blocks = text->TextBlocks();
    CWordView* first = FrameView(1, chain->Head());
    ASSERT_NE(first, nullptr);
    TPipeElement head;
    ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &head, false));
    CTextSelList* selection = SelectionIn(first);
    ASSERT_NE(selection, nullptr);
    CaretAt(selection, blocks->PosOfTP(text->BodyRange().end) - 1);
    TempRef<TMessage> make(new TMessage(kMsgMakeFootnote, nullptr));
    AsUserEvent([&] { EXPECT_GE(selection->Message(make.Get()), 0); });
    AsUserEvent([&] { Settle(); });
    ASSERT_EQ(text->FootnoteCount(), 1);
    CFootnoteReflow* notes = ReflowIn(head.next)->FootnoteReflow();
    ASSERT_TRUE(notes && notes->InUse() && notes->Contains(1)) << "the note is on page 2";
    ASSERT_EQ(ElementView(text, window, ReflowIn(head.next)), nullptr)
        << "the second page is out of sight";

    layoutView->ScrollToOffset(1, 0);
    ASSERT_EQ(layoutView->ScrollOffset(1), 0);
    int32_t from = 0, to = 0;
    ASSERT_TRUE(text->FootnoteTextRange(1, &from, &to));
    ASSERT_FALSE(InSight(2, head.next, notes, to, to)) << "the note is out of sight";
    CaretAt(selection, to);
    selection->RevealSelection(0);
    EXPECT_TRUE(InSight(2, head.next, notes, to, to)) << "the view shows the note's line";
}

// Find on a word that stands only in a note at the foot of the second page's frame, with the
// view at the first page and the second page out of sight: the word is selected and scrolled
// into sight as a word of the body is (the reveal measured the range in the frame's own lines,
// found none there, and showed the frame's top).
TEST_F(OverflowInAWindow, AWordFoundInANoteOnTheNextPageIsSelectedInSight) {
    CTextBlockList* blocks = text->TextBlocks();
    CWordView* first = FrameView(1, chain->Head());
    ASSERT_NE(first, nullptr);
    TPipeElement head;
    ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &head, false));
    CTextSelList* selection = SelectionIn(first);
    ASSERT_NE(selection, nullptr);
    // A note behind the second page's last line, with a word typed into it.
    CaretAt(selection, blocks->PosOfTP(text->BodyRange().end) - 1);
    TempRef<TMessage> make(new TMessage(kMsgMakeFootnote, nullptr));
    AsUserEvent([&] { EXPECT_GE(selection->Message(make.Get()), 0); });
    AsUserEvent([&] { Settle(); });
    ASSERT_EQ(text->FootnoteCount(), 1);
    int32_t from = 0, to = 0;
    ASSERT_TRUE(text->FootnoteTextRange(1, &from, &to));
    CaretAt(selection, to);
    const std::u16string word = u"Zebra";
    AsUserEvent([&] { selection->TypeCharacters(word.data(), static_cast<int32_t>(word.size())); });
    AsUserEvent([&] { selection->FlushTyping(); });
    AsUserEvent([&] { Settle(); });
    CFootnoteReflow* notes = ReflowIn(head.next)->FootnoteReflow();
    ASSERT_TRUE(notes && notes->InUse() && notes->Contains(1)) << "the note is on page 2";
    ASSERT_EQ(ElementView(text, window, ReflowIn(head.next)), nullptr)
        << "the second page is out of sight";
    CaretAt(selection, 0);
    layoutView->ScrollToOffset(1, 0);
    ASSERT_EQ(layoutView->ScrollOffset(1), 0);
    const int32_t start = to;
    const int32_t end = to + static_cast<int32_t>(word.size());

    // The range found, shown and selected as the search shows it, the layout's window in
    // front.
    program_testing::TFrontWindowCalls front(window);
    TTextRange found{blocks->NewTPAt(start, 0), blocks->NewTPAt(end, 0), 0};
    TempRef<TValue> part(text->SelectionValue(&found, nullptr, 0));
    TToken token(text, part.Get());
    TempRef<TMessage> reveal(new TMessage(kMsgRevealAndSelect, nullptr));
    reveal->SetElement(kElemDirectObject, &token, true);
    AsUserEvent([&] { EXPECT_GE(text->Message(reveal.Get()), 0); });
    ASSERT_EQ(selection->Count(), 1);
    const TTextSelection record = selection->RecordAt(1);
    EXPECT_EQ(blocks->PosOfTP(record.range.start), start) << "the word is selected";
    EXPECT_EQ(blocks->PosOfTP(record.range.end), end);
    EXPECT_TRUE(InSight(2, head.next, notes, start, end)) << "the view shows the word";
}

// Return at the body's end in a text with a note: the body's last paragraph, now empty, gets a
// line of its own below the one Return ended, and the caret stands on it; the note stays where
// it is. (The layout stopped at the body's end, where the empty
// paragraph holds no character, so neither line nor caret showed until a key was typed.)
TEST_F(OverflowInAWindow, ReturnAtTheBodysEndShowsItsNewLineAndCaretAtOnce) {
    CTextBlockList* blocks = text->TextBlocks();
    TPipeElement head;
    ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &head, false));
    CTextReflow* first = ReflowIn(chain->Head());
    CWordView* firstView = FrameView(1, chain->Head());
    ASSERT_NE(firstView, nullptr);
    CTextSelList* selection = SelectionIn(firstView);
    ASSERT_NE(selection, nullptr);
    CaretAt(selection, TenthLineEnd());
    TempRef<TMessage> make(new TMessage(kMsgMakeFootnote, nullptr));
    AsUserEvent([&] { EXPECT_GE(selection->Message(make.Get()), 0); });
    AsUserEvent([&] { Settle(); });
    ASSERT_EQ(text->FootnoteCount(), 1);
    CFootnoteReflow* notes = first->FootnoteReflow();
    ASSERT_TRUE(notes && notes->InUse() && notes->LineCount() > 0);
    const TRect noteBounds = notes->UsedBounds();

    // The caret at the body's end, on the second page, as a click there puts it.
    CTextReflow* second = ReflowIn(head.next);
    ASSERT_NE(second, nullptr);
    CWordView* view = FrameView(2, head.next);
    ASSERT_NE(view, nullptr);
    selection->SetFocusView(view);
    const int32_t end = blocks->PosOfTP(text->BodyRange().end);
    CaretAt(selection, end);
    const int32_t linesBefore = second->LineCount();
    const TComposedLine* last = second->LineAt(LinePosition(1, linesBefore));
    ASSERT_NE(last, nullptr);
    const Fixed lastBottom = last->bounds.bottom;
    const TComposedLine* typedLine = second->LineAt(LinePosition(1, linesBefore - 1));
    ASSERT_TRUE(typedLine && typedLine->Length() > 0);
    const Fixed lineHeight = typedLine->bounds.bottom - typedLine->bounds.top;
    const char16_t enter = u'\r';
    AsUserEvent([&] { selection->TypeCharacters(&enter, 1); });
    AsUserEvent([&] { selection->FlushTyping(); });
    ASSERT_EQ(blocks->PosOfTP(text->BodyRange().end), end + 1);
    AsUserEvent([&] { Settle(); });
    for (const char* when : {"settled", "settled again"}) {
        SCOPED_TRACE(when);
        // The caret as the screen shows it after the key.
        TDrawRecorder focus;
        TSimpleTextSelection there{blocks->NewTPAt(end + 1, 0), blocks->NewTPAt(end + 1, 0)};
        RShape caret;
        view->SelectionShape(&caret, &focus, nullptr, &there, true);
        blocks->FreeTP(there.start);
        blocks->FreeTP(there.end);
        TRect bounds;
        caret.LocalBounds(&bounds);
        ASSERT_EQ(second->LineCount(), linesBefore + 1) << "a line for the empty paragraph";
        const TComposedLine* line = second->LineAt(LinePosition(1, linesBefore + 1));
        ASSERT_TRUE(line && line->runCount && line->Run(0).start);
        EXPECT_EQ(blocks->PosOfTP(line->Run(0).start), end + 1) << "it starts at the body's end";
        EXPECT_EQ(line->Length(), 0);
        EXPECT_GE(line->bounds.top, lastBottom) << "below the line Return ended";
        EXPECT_EQ(line->bounds.bottom - line->bounds.top, lineHeight)
            << "as high as the body's lines";
        EXPECT_EQ(second->FirstInvalidLine(0), 0) << "no line waits to be laid out";
        // The caret is drawn on that line.
        EXPECT_LT(bounds.top, bounds.bottom) << "the caret is drawn";
        EXPECT_GE(bounds.top, lastBottom - (1 << 16)) << "on the new line";
        // The note stays at the first page's foot.
        EXPECT_EQ(notes->UsedBounds().top, noteBounds.top);
        EXPECT_TRUE(notes->LineCount() > 0);
        AsUserEvent([&] { Settle(); });
    }
    // Typing goes on there: the character stands on the new line.
    const char16_t x = u'x';
    AsUserEvent([&] { selection->TypeCharacters(&x, 1); });
    AsUserEvent([&] { selection->FlushTyping(); });
    AsUserEvent([&] { Settle(); });
    ASSERT_EQ(second->LineCount(), linesBefore + 1);
    const TComposedLine* typed = second->LineAt(LinePosition(1, linesBefore + 1));
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->Length(), 1);
    EXPECT_EQ(blocks->PosOfTP(typed->Run(0).start), end + 1);
}

// Notes collected at the end, behind a body whose empty last paragraph is the first frame's
// last line: the second frame starts at that paragraph's position with the notes and does not
// lay the empty line out a second time.
TEST_F(OverflowInAWindow, NotesAtTheEndBehindAFramesEmptyLastLineStartTheNextFrame) {
    CTextBlockList* blocks = text->TextBlocks();
    TPipeElement head;
    ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &head, false));
    CTextReflow* first = ReflowIn(chain->Head());
    CTextReflow* second = ReflowIn(head.next);
    ASSERT_TRUE(first && second);
    AsUserEvent([&] {
        text->SetTextFlags(kTextFlagNotesAtEnd, kTextFlagNotesAtEnd);
        const TTextRange anchor{blocks->NewTPAt(2, 0), blocks->NewTPAt(2, 0), 0};
        TTextElemRecord element;
        EXPECT_NE(text->InsertFootnote(anchor, &element, false, 0), 0u);
        blocks->FreeTP(anchor.start);
        blocks->FreeTP(anchor.end);
    });
    AsUserEvent([&] { Settle(); });
    ASSERT_EQ(text->FootnoteCount(), 1);
    // The body cut behind the line before the first frame's last one: its empty last paragraph
    // takes that last line.
    const int32_t count = first->LineCount();
    ASSERT_GT(count, 2);
    const TComposedLine* kept = first->LineAt(LinePosition(1, count - 1));
    ASSERT_TRUE(kept && kept->runCount && kept->Run(0).start);
    EraseFrom(blocks->PosOfTP(kept->Run(0).start) + kept->Length());
    const int32_t end = blocks->PosOfTP(text->BodyRange().end);
    ASSERT_EQ(first->LineCount(), count);
    const TComposedLine* empty = first->LineAt(LinePosition(1, count));
    ASSERT_TRUE(empty && empty->runCount && empty->Run(0).start);
    ASSERT_EQ(blocks->PosOfTP(empty->Run(0).start), end) << "the empty line ends the first frame";
    ASSERT_EQ(empty->Length(), 0);
    ASSERT_TRUE(second->FirstTP());
    EXPECT_EQ(blocks->PosOfTP(second->FirstTP()), end) << "the notes go on in the second frame";
    ASSERT_GT(second->LineCount(), 0);
    const TComposedLine* next = second->LineAt(kFirstLinePosition);
    ASSERT_TRUE(next && next->runCount && next->Run(0).start);
    EXPECT_GT(next->Length(), 0) << "the note's line, not the empty line again";
    // The note's paragraph wants two lines at a frame's end; the empty line is the body's
    // paragraph's, which does not, and stays.
    int32_t noteStart = 0;
    int32_t noteEnd = 0;
    ASSERT_TRUE(text->FootnoteTextRange(1, &noteStart, &noteEnd));
    const TValue two(kTypeInt8, uint32_t{2});
    const TTextRange note{blocks->NewTPAt(noteEnd, 0), blocks->NewTPAt(noteEnd, 0), 0};
    AsUserEvent([&] { EXPECT_GE(text->ApplyParagraphStyle(kParaPropLinesAtEnd, &two, &note), 0); });
    blocks->FreeTP(note.start);
    blocks->FreeTP(note.end);
    AsUserEvent([&] { Settle(); });
    EXPECT_EQ(first->LineCount(), count);
    EXPECT_EQ(blocks->PosOfTP(second->FirstTP()), end);
}

// Notes collected at the end, with a note of two lines below the body's empty last line:
// typing in the note's second line lays its first line out again, behind the empty line, and
// the empty line stays the only one (the pass that started on the note's first line took its
// start, the body's end, for the empty paragraph and laid a second empty line out there).
TEST_F(OverflowInAWindow, TypingInANoteAtTheEndKeepsOneEmptyLineAtTheBodysEnd) {
    CTextBlockList* blocks = text->TextBlocks();
    TPipeElement head;
    ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &head, false));
    CTextReflow* second = ReflowIn(head.next);
    ASSERT_NE(second, nullptr);
    AsUserEvent([&] {
        const TTextRange anchor{blocks->NewTPAt(2, 0), blocks->NewTPAt(2, 0), 0};
        TTextElemRecord element;
        EXPECT_NE(text->InsertFootnote(anchor, &element, false, 0), 0u);
        blocks->FreeTP(anchor.start);
        blocks->FreeTP(anchor.end);
        // The notes collected at the end, laid out anew there.
        text->SetTextFlags(kTextFlagNotesAtEnd, kTextFlagNotesAtEnd);
        text->ResetAllReflows();
    });
    AsUserEvent([&] { Settle(); });
    ASSERT_EQ(text->FootnoteCount(), 1);
    CTextSelList* selection = SelectionIn(FrameView(2, head.next));
    ASSERT_NE(selection, nullptr);
    int32_t noteStart = 0;
    int32_t noteEnd = 0;
    ASSERT_TRUE(text->FootnoteTextRange(1, &noteStart, &noteEnd));
    CaretAt(selection, noteEnd);
    std::u16string words;
    for (int i = 0; i < 4; ++i)
        words += u"A note long enough to wrap onto a second line. ";
    AsUserEvent(
        [&] { selection->TypeCharacters(words.data(), static_cast<int32_t>(words.size())); });
    AsUserEvent([&] { selection->FlushTyping(); });
    AsUserEvent([&] { Settle(); });
    const int32_t end = blocks->PosOfTP(text->BodyRange().end);
    // The lines of the second frame that stand empty at the body's end, and the note's lines.
    auto emptyLines = [&] {
        int32_t n = 0;
        for (int32_t i = 1; i <= second->LineCount(); ++i)
            if (const TComposedLine* line = second->LineAt(LinePosition(1, i));
                line && line->runCount && line->Run(0).start && line->Length() == 0 &&
                blocks->PosOfTP(line->Run(0).start) == end)
                ++n;
        return n;
    };
    ASSERT_EQ(emptyLines(), 1);
    ASSERT_TRUE(text->FootnoteTextRange(1, &noteStart, &noteEnd));
    const TComposedLine* noteSecond = nullptr;
    for (int32_t i = 1; i <= second->LineCount() && !noteSecond; ++i)
        if (const TComposedLine* line = second->LineAt(LinePosition(1, i));
            line && line->runCount && line->Run(0).start &&
            blocks->PosOfTP(line->Run(0).start) > noteStart &&
            blocks->PosOfTP(line->Run(0).start) < noteEnd)
            noteSecond = line;
    ASSERT_NE(noteSecond, nullptr) << "the note has a second line";
    CaretAt(selection, blocks->PosOfTP(noteSecond->Run(0).start) + 1);
    const char16_t x = u'x';
    AsUserEvent([&] { selection->TypeCharacters(&x, 1); });
    AsUserEvent([&] { selection->FlushTyping(); });
    for (const char* when : {"at once", "settled"}) {
        SCOPED_TRACE(when);
        EXPECT_EQ(emptyLines(), 1) << "one empty line at the body's end";
        AsUserEvent([&] { Settle(); });
    }
}

// The body's last paragraph kept with the next one, on the first frame's last line, with the
// empty paragraph behind it (the body ends in a paragraph end, in front of a note) left for
// the second frame: the kept paragraph goes on with it, as it goes on with any paragraph after.
TEST_F(OverflowInAWindow, AParagraphKeptWithTheEmptyLastOneGoesOnWithIt) {
    CTextBlockList* blocks = text->TextBlocks();
    TPipeElement head;
    ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &head, false));
    CTextReflow* first = ReflowIn(chain->Head());
    CTextReflow* second = ReflowIn(head.next);
    ASSERT_TRUE(first && second);
    AsUserEvent([&] {
        const TTextRange anchor{blocks->NewTPAt(2, 0), blocks->NewTPAt(2, 0), 0};
        TTextElemRecord element;
        EXPECT_NE(text->InsertFootnote(anchor, &element, false, 0), 0u);
        blocks->FreeTP(anchor.start);
        blocks->FreeTP(anchor.end);
    });
    AsUserEvent([&] { Settle(); });
    ASSERT_EQ(text->FootnoteCount(), 1);
    // The body cut behind the first frame's last line: the empty paragraph goes on.
    const int32_t count = first->LineCount();
    ASSERT_GT(count, 2);
    const TComposedLine* kept = first->LineAt(LinePosition(1, count));
    ASSERT_TRUE(kept && kept->runCount && kept->Run(0).start);
    const int32_t lastStart = blocks->PosOfTP(kept->Run(0).start);
    EraseFrom(lastStart + kept->Length());
    ASSERT_EQ(first->LineCount(), count);
    const int32_t end = blocks->PosOfTP(text->BodyRange().end);
    ASSERT_TRUE(second->FirstTP());
    ASSERT_EQ(blocks->PosOfTP(second->FirstTP()), end) << "the empty line in the second frame";
    const TValue on(kTypeBoolean, uintptr_t{1});
    const TTextRange there{blocks->NewTPAt(lastStart, 0), blocks->NewTPAt(lastStart, 0), 0};
    AsUserEvent(
        [&] { EXPECT_GE(text->ApplyParagraphStyle(kParaPropKeepWithNext, &on, &there), 0); });
    blocks->FreeTP(there.start);
    blocks->FreeTP(there.end);
    AsUserEvent([&] { Settle(); });
    EXPECT_EQ(first->LineCount(), count - 1) << "the kept paragraph goes on";
    EXPECT_EQ(blocks->PosOfTP(second->FirstTP()), lastStart);
}

// Lines taller than the least room a line needs: the last line the first page's frame shows
// above its note's separator ends above it, and the line that would have reached down into it
// begins the second page.
class OverflowInAWindowWithTallLines : public OverflowInAWindow {
protected:
    OverflowInAWindowWithTallLines() { lineSpacing = 0x18800; } // about 1.53 lines
    // Makes a note at the position, as a user does at a caret there, and checks that the
    // text above the first frame's separator ends above it and goes on in the second frame.
    void MakeANoteAt(int32_t at) {
        CTextBlockList* blocks = text->TextBlocks();
        TPipeElement head;
        ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &head, false));
        CTextReflow* flow = ReflowIn(chain->Head());
        ASSERT_NE(flow, nullptr);
        CWordView* view = FrameView(1, chain->Head());
        ASSERT_NE(view, nullptr);
        CTextSelList* selection = SelectionIn(view);
        ASSERT_NE(selection, nullptr);
        CaretAt(selection, at);
        TempRef<TMessage> make(new TMessage(kMsgMakeFootnote, nullptr));
        AsUserEvent([&] { EXPECT_GE(selection->Message(make.Get()), 0); });
        AsUserEvent([&] { Settle(); });
        ASSERT_EQ(text->FootnoteCount(), 1);
        CFootnoteReflow* notes = flow->FootnoteReflow();
        ASSERT_NE(notes, nullptr);
        ASSERT_TRUE(notes->Lines() && notes->LineCount() > 0) << "the note is laid out";
        TLine separator;
        ASSERT_TRUE(flow->SeparatorLine(&separator));
        EXPECT_GE(separator.y0, flow->UsedBounds().bottom) << "the separator below the text";
        EXPECT_EQ(CharactersIn(chain->Head()) + CharactersIn(head.next),
                  blocks->PosOfTP(text->BodyRange().end))
            << "the second page goes on where the first ends";
    }
};

TEST_F(OverflowInAWindowWithTallLines, TheLastLineAboveTheNotesEndsAboveTheirSeparator) {
    MakeANoteAt(69); // behind the tenth line
}

// The last line above the notes spaced more widely: the layout starts again at that line (the
// first one that changed), and the line, which now reaches down into the separator, moves on
// to the second page's frame all the same.
TEST_F(OverflowInAWindowWithTallLines, TheLineALayoutStartsAtMovesBelowTheNotesToo) {
    MakeANoteAt(69);
    CTextBlockList* blocks = text->TextBlocks();
    CTextReflow* flow = ReflowIn(chain->Head());
    const int32_t shown = CharactersIn(chain->Head());
    SpaceParagraphs(shown - 1, shown - 1, 0x30000); // three lines
    TLine separator;
    ASSERT_TRUE(flow->SeparatorLine(&separator));
    EXPECT_GE(separator.y0, flow->UsedBounds().bottom) << "the separator below the text";
    EXPECT_LT(CharactersIn(chain->Head()), shown) << "the last line moved on";
    TPipeElement head;
    ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &head, false));
    EXPECT_EQ(CharactersIn(chain->Head()) + CharactersIn(head.next),
              blocks->PosOfTP(text->BodyRange().end));
}

// A note that grows by lines typed into it: the lines that now reach down into its separator
// move on to the second page's frame.
TEST_F(OverflowInAWindowWithTallLines, ANoteThatGrowsMovesTheLinesAboveItOn) {
    MakeANoteAt(69);
    CTextBlockList* blocks = text->TextBlocks();
    CTextReflow* flow = ReflowIn(chain->Head());
    CWordView* view = FrameView(1, chain->Head());
    CTextSelList* selection = text->MakeSelection(view, nullptr);
    ASSERT_NE(selection, nullptr);
    int32_t noteStart = 0;
    int32_t noteEnd = 0;
    ASSERT_TRUE(text->FootnoteTextRange(1, &noteStart, &noteEnd));
    TTextSelection caret;
    caret.range.start = blocks->NewTPAt(noteEnd, 0);
    caret.range.end = blocks->NewTPAt(noteEnd, 0);
    selection->RemoveAllSelections();
    selection->AddSelection(caret, false);
    const std::u16string typed = u"more\rmore\rmore";
    AsUserEvent(
        [&] { selection->TypeCharacters(typed.data(), static_cast<int32_t>(typed.size())); });
    AsUserEvent([&] { Settle(); });
    TLine separator;
    ASSERT_TRUE(flow->SeparatorLine(&separator));
    EXPECT_GE(separator.y0, flow->UsedBounds().bottom) << "the separator below the text";
    TPipeElement head;
    ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &head, false));
    EXPECT_EQ(CharactersIn(chain->Head()) + CharactersIn(head.next),
              blocks->PosOfTP(text->BodyRange().end));
}

} // namespace overflow_page_test

namespace overflow_page_test {

// A caret revealed from the first frame's view (the selection stays bound to it) scrolls the
// layout to the page whose frame shows the caret on the side the caret has. At the point where
// two frames meet, the line-after side is the next frame's first line, the line-before side the
// end of this frame's last line: the window stays on the caret's page.
class CaretWhereFramesMeet : public OverflowInAWindow {
protected:
    // The first frame's reflow and the next one's, with the position where the next starts.
    void FindFrames() {
        TPipeElement head;
        ASSERT_TRUE(chain->GetAt(chain->Head(), nullptr, &head, false));
        first = ReflowIn(chain->Head());
        second = ReflowIn(head.next);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        meet = text->TextBlocks()->PosOfTP(second->FirstTP());
    }
    // The selection of the first frame's view, with the page's frame drawn so that the view
    // exists, as it does once the page has been shown.
    void MakeSelection() {
        CPageView* row = layoutView->FindPageViewOf(pages->GetVisiblePage(1));
        ASSERT_NE(row, nullptr);
        auto* drawView = dynamic_cast<CDrawView*>(row->PageForView(pages->GetVisiblePage(1)));
        ASSERT_NE(drawView, nullptr);
        TDrawObjHeader frame{};
        ASSERT_TRUE(PageDrawing(pages, 1)->ObjectHead(1, &frame));
        ASSERT_NE(drawView->GetContentsView(frame.tenant, true), nullptr);
        CWordView* view = ElementView(text, window, first);
        ASSERT_NE(view, nullptr);
        selection = text->MakeSelection(view, nullptr);
        ASSERT_NE(selection, nullptr);
        selection->SetFocusView(view);
    }
    void CaretAt(int32_t position, int8_t side) {
        CTextBlockList* blocks = text->TextBlocks();
        TTextSelection caret;
        caret.range.start = blocks->NewTPAt(position, 0);
        caret.range.end = blocks->NewTPAt(position, 0);
        caret.startAffinity = caret.endAffinity = side;
        selection->RemoveAllSelections();
        selection->AddSelection(caret, false);
    }
    // How far down the layout's view is scrolled, in points.
    double Scrolled() const { return layoutView->ScrollOffset(1) / CLayoutView::PointToPixel(1); }
    double PageHeight() const { return pages->PageAt(1)->PageSize().y / 65536.0; }

    CTextReflow* first = nullptr;
    CTextReflow* second = nullptr;
    int32_t meet = 0;
    CTextSelList* selection = nullptr;
};

// Return at the foot of a full frame: the empty line it makes is the next page's first, and the
// caret there is shown and revealed on that page, not at the end of the frame above (where it
// stood while the window stayed on the first page). With the line-before side the caret is at
// the end of the first frame's last line, and the window stays there.
TEST_F(CaretWhereFramesMeet, ACaretOnTheEmptyLineAfterAFullFrameIsOnTheNextPage) {
    // The lines that fill the first frame, each ending with its paragraph's end.
    EraseFrom(CharactersIn(chain->Head()));
    ASSERT_EQ(pages->VisiblePageCount(), 2) << "the empty last line has a page of its own";
    FindFrames();
    const int32_t end = text->TextBlocks()->PosOfTP(text->BodyRange().end);
    ASSERT_EQ(meet, end) << "the second frame holds the empty line";

    RShape above, below;
    EXPECT_FALSE(
        first->HiliteRange(nullptr, end, end, kHiliteKindSelection, 0, kModeLineAfter, &above))
        << "the first frame draws no caret at its end";
    EXPECT_TRUE(
        second->HiliteRange(nullptr, end, end, kHiliteKindSelection, 0, kModeLineAfter, &below));
    // With the end of the last line chosen, the caret stays there.
    EXPECT_TRUE(
        first->HiliteRange(nullptr, end, end, kHiliteKindSelection, 0, kModeLineBefore, &above));

    MakeSelection();
    ASSERT_EQ(layoutView->ScrollOffset(1), 0);
    CaretAt(end, kModeLineBefore);
    selection->RevealSelection(0);
    EXPECT_EQ(Scrolled(), 0.0) << "the end of the first page's last line is in sight";
    CaretAt(end, kModeLineAfter);
    selection->RevealSelection(0);
    EXPECT_GT(Scrolled(), PageHeight()) << "the next page's first line is brought into sight";
}

// One paragraph that runs on from the first frame into the next: Up from the next frame's first
// line goes to the end of the first frame's last line, where the frames meet, on its line-before
// side. The first frame draws the caret there, and the window stays on the first page.
TEST_F(CaretWhereFramesMeet, UpFromTheNextFramesFirstLineKeepsTheWindowOnTheCaretsPage) {
    EraseFrom(0);
    std::u16string words;
    for (int i = 0; i < 100; ++i)
        words += u"Words that flow on ";
    for (int round = 0; round < 8 && CharactersIn(chain->Head()) == Length(); ++round)
        Insert(words);
    ASSERT_EQ(pages->VisiblePageCount(), 2);
    FindFrames();
    const std::u16string& chars = text->TextBlocks()->Text();
    ASSERT_GT(meet, 0);
    ASSERT_NE(chars[static_cast<size_t>(meet - 1)], u'\r') << "the paragraph runs on";
    ASSERT_EQ(chars.find(u'\r'), std::u16string::npos) << "one paragraph";

    MakeSelection();
    ASSERT_EQ(layoutView->ScrollOffset(1), 0);
    CaretAt(meet + 2, kModeLineAfter);
    ASSERT_EQ(selection->HandleKeyEvent(false, 38 /* Up */, 0, nullptr, nullptr), kKeyHandled);
    const TTextSelection moved = selection->RecordAt(1);
    ASSERT_EQ(text->TextBlocks()->PosOfTP(moved.range.end), meet);
    ASSERT_EQ(moved.endAffinity, kModeLineBefore);
    // The first frame's view draws the caret there, and the next frame does not.
    RShape drawn, next;
    ElementView(text, window, first)->SelectionShape(&drawn, nullptr, selection, nullptr, false);
    TRect bounds;
    drawn.LocalBounds(&bounds);
    EXPECT_LT(bounds.top, bounds.bottom) << "the caret at the end of the first frame";
    EXPECT_FALSE(
        second->HiliteRange(nullptr, meet, meet, kHiliteKindSelection, 0, kModeLineBefore, &next));
    selection->RevealSelection(0);
    EXPECT_EQ(Scrolled(), 0.0) << "the caret is at the end of the first page's last line";
}

// One paragraph through three frames: at the point where the second and third frames meet, with
// the selection bound to the first frame's view, the line-before side is the second frame's and
// the window goes to the end of the second page; the line-after side goes on to the third.
TEST_F(CaretWhereFramesMeet, ALineBeforeCaretWhereTheLaterFramesMeetIsRevealedInTheEarlierOne) {
    EraseFrom(0);
    std::u16string words;
    for (int i = 0; i < 100; ++i)
        words += u"Words that flow on ";
    for (int round = 0; round < 16 && pages->VisiblePageCount() < 3; ++round)
        Insert(words);
    ASSERT_EQ(pages->VisiblePageCount(), 3);
    FindFrames();
    CTextReflow* third = second->NextReflow();
    ASSERT_NE(third, nullptr);
    ASSERT_NE(third, second);
    const int32_t laterMeet = text->TextBlocks()->PosOfTP(third->FirstTP());
    ASSERT_GT(laterMeet, meet);
    ASSERT_EQ(text->TextBlocks()->PosOfTP(second->LastTP()), laterMeet);
    EXPECT_TRUE(second->ShowsCaretAt(laterMeet, kModeLineBefore));
    EXPECT_FALSE(third->ShowsCaretAt(laterMeet, kModeLineBefore));
    EXPECT_FALSE(second->ShowsCaretAt(laterMeet, kModeLineAfter));
    EXPECT_TRUE(third->ShowsCaretAt(laterMeet, kModeLineAfter));

    MakeSelection();
    ASSERT_EQ(layoutView->ScrollOffset(1), 0);
    // From the first page each time: the window scrolls only as far as the caret's line needs.
    const auto revealedAt = [&](int8_t side) {
        CaretAt(0, kModeLineAfter);
        selection->RevealSelection(0);
        EXPECT_LT(Scrolled(), PageHeight()) << "back on the first page";
        CaretAt(laterMeet, side);
        selection->RevealSelection(0);
        return Scrolled();
    };
    const double before = revealedAt(kModeLineBefore);
    const double after = revealedAt(kModeLineAfter);
    EXPECT_GT(before, PageHeight()) << "the window leaves the first page";
    EXPECT_LT(before, 2 * PageHeight()) << "the end of the second page's last line";
    EXPECT_GT(after, before) << "the third page's first line lies further down";
}

} // namespace overflow_page_test
