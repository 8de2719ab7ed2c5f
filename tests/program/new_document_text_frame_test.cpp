// A new document as the user makes it, with the program's modules: its first page holds a text
// frame inset by 40 points, whose chain holds a new text and asks its layout for more pages; the
// frames have their tool from the start.
#include "calc/calculator/calc_interface.h"
#include "calc/formula/formula_service.h"
#include "components/component_list/component_list.h"
#include "components/kernel/tenants.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/token_iterator.h"
#include "core/strings/str.h"
#include "core/numeric/fixed_point.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_module.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/draw_view.h"
#include "draw/tools/mouse_create.h"
#include "draw/tools/text_tool.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/selections/selection.h"
#include "components/styles/color_list.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "layout/views/layout_view.h"
#include "product/tests/mivo_app_fixture.h"
#include "tests/program/document_layout.h"
#include "tests/program/front_window_calls.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/mivo_document.h"
#include "layout/views/page_view.h"
#include "components/kernel/container_views.h"
#include "ui/views/view.h"
#include "text/editing/text_sel_list.h"
#include "text/reflow/text_reflow.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "word/small_text.h"
#include "word/views/word_view.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/shapes/shape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using mivo_app_testing::MivoAppTest;
using program_testing::LayoutOf;
using program_testing::LayoutWindow;

// The target of the select message a new frame's page posts.
constexpr uint32_t kElemSelectTarget = 0x0003B017;
// A new object's place in a drawing: in front of the others.
constexpr uint16_t kPlaceFirst = 1;

Fixed Points(int32_t n) {
    return static_cast<Fixed>(n * 65536);
}

// A frame of the given bounds (corners that coincide: one that grows with its text) made as
// the drawing's second object, with its typing begun; answers the view of its edit session.
CWordView* StartNewFrameEdit(CDrawContents* drawing, CDrawSelection* selection,
                             const TRect& bounds) {
    TMessage create(kMsgCreateElement, nullptr);
    {
        TempRef<TValue> whole(drawing->MakePartCode(0, 0, kPlaceFirst));
        TToken place(drawing, whole.Get());
        create.AddElement(kParamCreatePlace, &place, true);
    }
    TValue frameClass(kTypeTag, kCTextDToolClassTag);
    create.AddElement(kParamCreateClass, &frameClass, true);
    TRecord properties;
    TValue rect(kTypeRect, &bounds, sizeof bounds, false);
    properties.AddElement(kPropObjectRect, &rect, true);
    create.AddElement(kParamCreateProperties, &properties, true);
    TValue empty;
    create.AddElement(kElemResult, &empty, true);
    if (drawing->Message(&create) != 0) return nullptr;
    selection->DeSelect(0);
    selection->AddToSelection(2);
    if (!CTextDTool::StartTextEdit(drawing, selection, 2)) return nullptr;
    return dynamic_cast<CWordView*>(
        drawing->GetSmallText(false)->EditView(drawing->TextEditSession()));
}

// A focus that keeps the rectangle its clip was last narrowed to.
class TClipRecorder final : public TDrawRecorder {
public:
    uint8_t ClipShape(int16_t, RShape shape, int16_t) override {
        shape.LocalBounds(&clip);
        return 0;
    }
    TRect clip;
};

// A document read back draws and fills its pages' frames with the tool the drawing module made
// at its start, before any new frame asked for it.
// The program's calculation module starts the formula service, so that the formulas of sheets and
// imports compile in the running program, and ends it with the modules.
TEST_F(MivoAppTest, TheCalculationModuleRunsTheFormulaServiceWhileTheModulesRun) {
    ASSERT_EQ(CMivoService::LookupService(kServiceCalculator), nullptr);
    StartModules();
    EXPECT_NE(dynamic_cast<CFormulaService*>(CMivoService::LookupService(kServiceCalculator)),
              nullptr);
    app->TerminateModules();
    EXPECT_EQ(CMivoService::LookupService(kServiceCalculator), nullptr);
}

TEST_F(MivoAppTest, TheDrawingModuleStartsWithTheToolOfThePagesFrames) {
    StartModules();
    ASSERT_NE(CDrawModule::sDrawModule, nullptr);
    CDrawTool* frames = CDrawModule::sDrawModule->LookupTool(kFrameClassTag, false);
    ASSERT_NE(frames, nullptr);
    EXPECT_TRUE(frames->IsA(kCRectDToolClassTag));
}

TEST_F(MivoAppTest, ANewDocumentsPageHoldsATextFrameWhoseChainNamesItsLayout) {
    StartModules();
    TMessage nothing(kMsgNothingNamed, app);
    ASSERT_EQ(app->Message(&nothing), 0);
    ASSERT_EQ(app->DocumentList().size(), 1u);
    auto* document = static_cast<CMivoDocument*>(app->DocumentList().back());
    CPages* pages = LayoutOf(document);
    ASSERT_NE(pages, nullptr);
    CPage* page = pages->PageAt(1);
    ASSERT_NE(page, nullptr);
    // The printer's paper: A4 here, 595.28 x 841.89 points.
    const TPoint size = page->PageSize();
    EXPECT_EQ(size.x / 65536, 595);
    EXPECT_EQ(size.y / 65536, 841);

    auto* drawing = dynamic_cast<CDrawContents*>(page->Contents());
    ASSERT_NE(drawing, nullptr) << "the page's contents are a drawing";
    ASSERT_EQ(drawing->Count(), 1);
    TDrawObjHeader frame{};
    ASSERT_TRUE(drawing->ObjectHead(1, &frame));
    EXPECT_EQ(frame.bounds,
              TRect(Points(40), Points(40), size.x - Points(40), size.y - Points(40)));
    ASSERT_NE(frame.tenant, 0) << "the frame holds a tenant";

    CTenants* tenants = drawing->Tenants();
    ASSERT_NE(tenants, nullptr);
    auto* chain = dynamic_cast<CPipeline*>(TenantObjectOf(tenants->AddressAt(frame.tenant)));
    ASSERT_NE(chain, nullptr) << "the tenant is a text chain";
    CMivoComponent* text = chain->Contents();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->IsA(kCWordContentsTag)) << "holding a new text";
    EXPECT_TRUE(chain->NamesLayout());
    EXPECT_EQ(chain->OwnerRef().Record(), pages->ClusterItem()) << "asking its layout for pages";
    EXPECT_EQ(chain->MasterRef().Record(), nullptr) << "and following no master chain";

    document->AddRef();
    app->RemoveDocument(document);
    document->CloseDocument();
    document->Release();
}

// The new text hands what it does not handle itself on to its document: its typing undo records
// go to the document's undo behaviour, which Edit > Undo and Ctrl+Z reach (without it every key
// typed into a new document's frame was beyond undo).
TEST_F(MivoAppTest, ANewDocumentsTextKeepsItsUndoInItsDocument) {
    StartModules();
    TMessage nothing(kMsgNothingNamed, app);
    ASSERT_EQ(app->Message(&nothing), 0);
    auto* document = static_cast<CMivoDocument*>(app->DocumentList().back());
    CPages* pages = LayoutOf(document);
    ASSERT_NE(pages, nullptr);
    auto* drawing = dynamic_cast<CDrawContents*>(pages->PageAt(1)->Contents());
    ASSERT_NE(drawing, nullptr);
    TDrawObjHeader frame{};
    ASSERT_TRUE(drawing->ObjectHead(1, &frame));
    auto* chain =
        dynamic_cast<CPipeline*>(TenantObjectOf(drawing->Tenants()->AddressAt(frame.tenant)));
    ASSERT_NE(chain, nullptr);
    CMivoComponent* text = chain->Contents();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->NextActor(), document);
    EXPECT_EQ(text->UndoContext(), document) << "the text's undo is its document's";
    EXPECT_NE(text->FindBehaviorInChain(kCUndoBehaviorClassTag), nullptr);

    document->AddRef();
    app->RemoveDocument(document);
    document->CloseDocument();
    document->Release();
}

using program_testing::TFrontWindowCalls;

// The page holds its drawing whole, so the select message it posts for its new frame finds the
// drawing where the page is shown, in the layout's view in the document's window: the frame is
// selected there.
TEST_F(MivoAppTest, TheSelectANewFramesPagePostsSelectsTheFrameInTheLayoutsWindow) {
    StartModules();
    TMessage nothing(kMsgNothingNamed, app);
    ASSERT_EQ(app->Message(&nothing), 0);
    auto* document = static_cast<CMivoDocument*>(app->DocumentList().back());
    CPages* pages = LayoutOf(document);
    ASSERT_NE(pages, nullptr);
    CPage* page = pages->PageAt(1);
    ASSERT_NE(page, nullptr);
    auto* drawing = dynamic_cast<CDrawContents*>(page->Contents());
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(drawing->AggregatingContainer(), page) << "the page holds its drawing";
    ASSERT_EQ(drawing->Count(), 1);
    ASSERT_EQ(drawing->GetSelection(1, false, nullptr), nullptr) << "nothing selected yet";

    CObject* window = LayoutWindow(pages);
    ASSERT_NE(window, nullptr) << "the new document shows its layout in a window";
    TFrontWindowCalls calls(window);

    // As the page posts it, delivered as the application delivers posted messages.
    TempRef<TValue> part(drawing->MakePartCode(1, 0, 0));
    TToken frame(drawing, part.Get());
    TMessage select(kMsgSelect, nullptr, 0, 0);
    select.AddElement(kElemSelectTarget, &frame, true);
    app->DispatchMessage(&select, nullptr, nullptr);

    CDrawSelection* selection = drawing->GetSelection(1, false, nullptr);
    ASSERT_NE(selection, nullptr) << "found through the page in its layout's view";
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{1}) << "the frame";
    auto* shown = dynamic_cast<CView*>(selection->FocusView());
    ASSERT_NE(shown, nullptr);
    auto* row = dynamic_cast<CPageView*>(shown->SuperView());
    ASSERT_NE(row, nullptr) << "the page's own view";
    EXPECT_EQ(row->PageForView(page), shown);
    auto* layoutView = dynamic_cast<CLayoutView*>(row->SuperView());
    ASSERT_NE(layoutView, nullptr);
    EXPECT_EQ(layoutView->Pages(), pages);
    EXPECT_EQ(shown->GetWindow(), window) << "in the document's window";

    document->AddRef();
    app->RemoveDocument(document);
    document->CloseDocument();
    document->Release();
}

// A frame made with Draw > Text on the page takes the typing; Escape ends it: the text's
// selection above the drawing's hands the key down, the drawing's selection is the window's
// again and the frame the selected object.
TEST_F(MivoAppTest, EscapeEndsTheTypingInAFrameDrawnOnThePage) {
    StartModules();
    TMessage nothing(kMsgNothingNamed, app);
    ASSERT_EQ(app->Message(&nothing), 0);
    auto* document = static_cast<CMivoDocument*>(app->DocumentList().back());
    CPages* pages = LayoutOf(document);
    ASSERT_NE(pages, nullptr);
    auto* drawing = dynamic_cast<CDrawContents*>(pages->PageAt(1)->Contents());
    ASSERT_NE(drawing, nullptr);
    CObject* window = LayoutWindow(pages);
    ASSERT_NE(window, nullptr);
    TFrontWindowCalls calls(window);
    // The page's frame selected, as a new page posts it: the drawing's selection in the window.
    {
        TempRef<TValue> part(drawing->MakePartCode(1, 0, 0));
        TToken frame(drawing, part.Get());
        TMessage select(kMsgSelect, nullptr, 0, 0);
        select.AddElement(kElemSelectTarget, &frame, true);
        app->DispatchMessage(&select, nullptr, nullptr);
    }
    CDrawSelection* selection = drawing->GetSelection(1, false, nullptr);
    ASSERT_NE(selection, nullptr);
    CContextTarget* target = selection->ContextTarget();
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->TopSelection(), selection);

    // A frame dragged out above the page's frame, made as the text tool makes it.
    TMessage create(kMsgCreateElement, nullptr);
    {
        TempRef<TValue> whole(drawing->MakePartCode(0, 0, kPlaceFirst));
        TToken place(drawing, whole.Get());
        create.AddElement(kParamCreatePlace, &place, true);
    }
    TValue frameClass(kTypeTag, kCTextDToolClassTag);
    create.AddElement(kParamCreateClass, &frameClass, true);
    CStr typed(u"Typed");
    TValue text;
    text.Set(&typed, kTypeCStr);
    create.AddElement(kParamCreateData, &text, true);
    TRecord properties;
    const TRect bounds(Points(60), Points(10), Points(260), Points(30));
    TValue rect(kTypeRect, &bounds, sizeof bounds, false);
    properties.AddElement(kPropObjectRect, &rect, true);
    create.AddElement(kParamCreateProperties, &properties, true);
    TValue empty;
    create.AddElement(kElemResult, &empty, true);
    ASSERT_EQ(drawing->Message(&create), 0);
    ASSERT_EQ(drawing->Count(), 2);
    selection->DeSelect(0);
    selection->AddToSelection(2);
    ASSERT_TRUE(CTextDTool::StartTextEdit(drawing, selection, 2));
    ASSERT_NE(drawing->TextEditSession(), 0);
    CSelection* typing = target->TopSelection();
    ASSERT_NE(typing, nullptr);
    ASSERT_NE(typing, selection) << "the text's selection takes the typing";
    EXPECT_EQ(typing->Pushed(), selection) << "above the drawing's";

    EXPECT_EQ(typing->HandleKeyEvent(false, 27, 0, nullptr, nullptr), kKeyHandled);
    EXPECT_EQ(drawing->TextEditSession(), 0) << "the typing ended";
    EXPECT_FALSE(selection->TextEditing());
    EXPECT_EQ(target->TopSelection(), selection);
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{2}) << "the frame is selected";
    EXPECT_EQ(selection->HandleKeyEvent(false, 27, 0, nullptr, nullptr), kKeyNotHandled)
        << "nothing is typed any more";

    // A click beside the frame ends the typing as the drawing's view takes the click: the
    // text's edit view goes with its session, and the text's selection, left above, goes as
    // the drawing's selection is made the window's again.
    ASSERT_TRUE(CTextDTool::StartTextEdit(drawing, selection, 2));
    auto* view = dynamic_cast<CDrawView*>(selection->GetView());
    ASSERT_NE(view, nullptr);
    view->EndTextEdit();
    EXPECT_EQ(drawing->TextEditSession(), 0);
    target->SetSelection(selection, 0);
    EXPECT_EQ(target->TopSelection(), selection);

    // A frame whose typing ends without text goes.
    create.DeleteElement(kParamCreateData);
    TValue none;
    create.SetElement(kElemResult, &none, true);
    ASSERT_EQ(drawing->Message(&create), 0);
    ASSERT_EQ(drawing->Count(), 3);
    selection->DeSelect(0);
    selection->AddToSelection(3);
    ASSERT_TRUE(CTextDTool::StartTextEdit(drawing, selection, 3));
    EXPECT_EQ(target->TopSelection()->HandleKeyEvent(false, 27, 0, nullptr, nullptr), kKeyHandled);
    EXPECT_EQ(drawing->Count(), 2) << "the empty frame is gone";
    EXPECT_TRUE(selection->Selected().empty());
    EXPECT_EQ(target->TopSelection(), selection);

    document->AddRef();
    app->RemoveDocument(document);
    document->CloseDocument();
    document->Release();
}

// The characters of a frame's text, read as the drawing reads its frames.
std::u16string FrameChars(CDrawContents* drawing, int32_t index) {
    CSmallText* text = drawing->GetSmallText(false);
    if (!text || drawing->ObjectDataSize(index) < kTextFrameRecordBytes) return u"<no frame>";
    uint32_t part = 0;
    {
        THeldDrawRecord record(drawing, index, false, kTextFrameRecordBytes);
        part = CTextDTool::PartOf(&record.handle);
    }
    return text->Text(part);
}

// What was typed in a frame drawn with Draw > Text is one step of Edit > Undo once Escape ended
// the typing: undo takes the typing back, redo brings it again; a frame whose typing changed
// nothing leaves no step.
TEST_F(MivoAppTest, TheTypingInAFrameIsUndoneAsOneStepAfterEscapeEndsIt) {
    StartModules();
    // Undo steps are taken on the program's user-interface thread.
    auto* main = new CMainThread;
    CLoom* loom = new CLoom(main);
    main->Release();
    struct TLoomEnd {
        CLoom* loom;
        ~TLoomEnd() {
            loom->KillThreads();
            loom->Release();
        }
    } loomEnd{loom};
    TMessage nothing(kMsgNothingNamed, app);
    ASSERT_EQ(app->Message(&nothing), 0);
    auto* document = static_cast<CMivoDocument*>(app->DocumentList().back());
    CPages* pages = LayoutOf(document);
    ASSERT_NE(pages, nullptr);
    auto* drawing = dynamic_cast<CDrawContents*>(pages->PageAt(1)->Contents());
    ASSERT_NE(drawing, nullptr);
    CObject* window = LayoutWindow(pages);
    ASSERT_NE(window, nullptr);
    TFrontWindowCalls calls(window);
    {
        TempRef<TValue> part(drawing->MakePartCode(1, 0, 0));
        TToken frame(drawing, part.Get());
        TMessage select(kMsgSelect, nullptr, 0, 0);
        select.AddElement(kElemSelectTarget, &frame, true);
        app->DispatchMessage(&select, nullptr, nullptr);
    }
    CDrawSelection* selection = drawing->GetSelection(1, false, nullptr);
    ASSERT_NE(selection, nullptr);
    CContextTarget* target = selection->ContextTarget();
    ASSERT_NE(target, nullptr);
    CUndoBehavior* undo = drawing->UndoBehavior();
    ASSERT_NE(undo, nullptr);

    CStr first(u"Old"); // before the message that names it
    TMessage create(kMsgCreateElement, nullptr);
    {
        TempRef<TValue> whole(drawing->MakePartCode(0, 0, kPlaceFirst));
        TToken place(drawing, whole.Get());
        create.AddElement(kParamCreatePlace, &place, true);
    }
    TValue frameClass(kTypeTag, kCTextDToolClassTag);
    create.AddElement(kParamCreateClass, &frameClass, true);
    TValue data;
    data.Set(&first, kTypeCStr);
    create.AddElement(kParamCreateData, &data, true);
    TRecord properties;
    const TRect bounds(Points(60), Points(10), Points(260), Points(30));
    TValue rect(kTypeRect, &bounds, sizeof bounds, false);
    properties.AddElement(kPropObjectRect, &rect, true);
    create.AddElement(kParamCreateProperties, &properties, true);
    TValue empty;
    create.AddElement(kElemResult, &empty, true);
    ASSERT_EQ(drawing->Message(&create), 0);
    ASSERT_EQ(drawing->Count(), 2);
    ASSERT_EQ(FrameChars(drawing, 2), u"Old");

    // Typing, then Escape.
    selection->DeSelect(0);
    selection->AddToSelection(2);
    ASSERT_TRUE(CTextDTool::StartTextEdit(drawing, selection, 2));
    auto* typing = dynamic_cast<CTextSelList*>(target->TopSelection());
    ASSERT_NE(typing, nullptr);
    const std::u16string more = u" and new";
    typing->TypeCharacters(more.data(), static_cast<int32_t>(more.size()));
    ASSERT_EQ(typing->HandleKeyEvent(false, 27, 0, nullptr, nullptr), kKeyHandled);
    ASSERT_EQ(drawing->TextEditSession(), 0);
    const std::u16string typed = FrameChars(drawing, 2);
    ASSERT_NE(typed, u"Old");

    ASSERT_TRUE(undo->CanUndo()) << "the typing is a step";
    undo->Undo();
    EXPECT_EQ(FrameChars(drawing, 2), u"Old") << "undo takes the typing back";
    ASSERT_TRUE(undo->CanRedo());
    undo->Redo();
    EXPECT_EQ(FrameChars(drawing, 2), typed) << "redo brings it again";

    // A session that changed nothing leaves no step of its own.
    undo->KillUndo();
    ASSERT_TRUE(CTextDTool::StartTextEdit(drawing, selection, 2));
    ASSERT_EQ(target->TopSelection()->HandleKeyEvent(false, 27, 0, nullptr, nullptr), kKeyHandled);
    EXPECT_FALSE(undo->CanUndo());
    EXPECT_EQ(FrameChars(drawing, 2), typed);

    document->AddRef();
    app->RemoveDocument(document);
    document->CloseDocument();
    document->Release();
}

// A frame dragged out with Draw > Text shows its caret as soon as its typing begins: the text's
// new selection knows the frame's flow from the start, so its first change is drawn in the
// frame's view.
TEST_F(MivoAppTest, ANewFrameShowsItsCaretAsItsTypingBegins) {
    StartModules();
    TMessage nothing(kMsgNothingNamed, app);
    ASSERT_EQ(app->Message(&nothing), 0);
    auto* document = static_cast<CMivoDocument*>(app->DocumentList().back());
    CPages* pages = LayoutOf(document);
    ASSERT_NE(pages, nullptr);
    auto* drawing = dynamic_cast<CDrawContents*>(pages->PageAt(1)->Contents());
    ASSERT_NE(drawing, nullptr);
    CObject* window = LayoutWindow(pages);
    ASSERT_NE(window, nullptr);
    TFrontWindowCalls calls(window);
    {
        TempRef<TValue> part(drawing->MakePartCode(1, 0, 0));
        TToken frame(drawing, part.Get());
        TMessage select(kMsgSelect, nullptr, 0, 0);
        select.AddElement(kElemSelectTarget, &frame, true);
        app->DispatchMessage(&select, nullptr, nullptr);
    }
    CDrawSelection* selection = drawing->GetSelection(1, false, nullptr);
    ASSERT_NE(selection, nullptr);
    CWordView* view = StartNewFrameEdit(drawing, selection,
                                        TRect(Points(60), Points(10), Points(260), Points(30)));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->CaretState(), kCaretCurrent) << "the caret is shown before any typing";

    selection->ContextTarget()->TopSelection()->HandleKeyEvent(false, 27, 0, nullptr, nullptr);
    document->AddRef();
    app->RemoveDocument(document);
    document->CloseDocument();
    document->Release();
}

// A frame made by a click grows with its text: its view is exactly as wide as the text, and the
// caret after the last character (or in the empty frame) stands on the view's right edge. The
// clip the caret is drawn through leaves it in sight.
TEST_F(MivoAppTest, TheCaretOfAFrameThatGrowsWithItsTextIsNotClippedAway) {
    StartModules();
    TMessage nothing(kMsgNothingNamed, app);
    ASSERT_EQ(app->Message(&nothing), 0);
    auto* document = static_cast<CMivoDocument*>(app->DocumentList().back());
    CPages* pages = LayoutOf(document);
    ASSERT_NE(pages, nullptr);
    auto* drawing = dynamic_cast<CDrawContents*>(pages->PageAt(1)->Contents());
    ASSERT_NE(drawing, nullptr);
    CObject* window = LayoutWindow(pages);
    ASSERT_NE(window, nullptr);
    TFrontWindowCalls calls(window);
    {
        TempRef<TValue> part(drawing->MakePartCode(1, 0, 0));
        TToken frame(drawing, part.Get());
        TMessage select(kMsgSelect, nullptr, 0, 0);
        select.AddElement(kElemSelectTarget, &frame, true);
        app->DispatchMessage(&select, nullptr, nullptr);
    }
    CDrawSelection* selection = drawing->GetSelection(1, false, nullptr);
    ASSERT_NE(selection, nullptr);
    CWordView* view = StartNewFrameEdit(drawing, selection,
                                        TRect(Points(60), Points(40), Points(60), Points(40)));
    ASSERT_NE(view, nullptr);
    CSelection* top = selection->ContextTarget()->TopSelection();
    auto* text = dynamic_cast<CTextSelList*>(top);
    ASSERT_NE(text, nullptr);
    for (const std::u16string typed : {u"", u"Hello"}) {
        SCOPED_TRACE(typed.size());
        if (!typed.empty()) {
            text->TypeCharacters(typed.data(), static_cast<int32_t>(typed.size()));
            text->FlushTyping();
            // Laid out anew, as the idle time would, and the frame fitted to the text; the wait
            // lets a background pass the typing started end first, so that it cannot lay the
            // lines out again under the caret's test.
            CTextReflow* reflow = view->Reflow();
            reflow->ClearLines();
            ASSERT_TRUE(reflow->WaitForReflow()) << "no reflow work left for the frame's text";
            drawing->GetSmallText(false)->PartReflowed(reflow, false);
        }
        text = dynamic_cast<CTextSelList*>(selection->ContextTarget()->TopSelection());
        ASSERT_NE(text, nullptr);
        RShape caret;
        view->SelectionShape(&caret, nullptr, text, nullptr, false, true);
        TRect b;
        caret.LocalBounds(&b);
        ASSERT_LT(b.top, b.bottom);
        // The caret is a line through the middle of its shape, one whole pixel wide, which
        // reaches past the frame's right edge.
        const Fixed middle = static_cast<Fixed>((static_cast<int64_t>(b.left) + b.right) / 2);
        const Fixed pixel = (middle + kFixedOne / 2) & ~(kFixedOne - 1);
        EXPECT_GT(pixel + kFixedOne, view->Size().x);
        TClipRecorder focus;
        view->ClipInside(&focus);
        EXPECT_LE(pixel + kFixedOne, focus.clip.right);
        EXPECT_LE(focus.clip.left, b.left);
    }
    EXPECT_GT(view->Size().x, 0) << "the frame grew with its text";

    top->HandleKeyEvent(false, 27, 0, nullptr, nullptr);
    document->AddRef();
    app->RemoveDocument(document);
    document->CloseDocument();
    document->Release();
}

} // namespace
