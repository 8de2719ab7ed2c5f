// Typing into a drawn shape that is selected on a page: the shape gets a text of its own that
// starts with the typed characters and is laid out inside its outline, the typing goes on in
// it and Edit > Undo takes it back; a line or an arc takes no text; the text is saved.
#include "components/component_list/component_list.h"
#include "components/kernel/containers.h"
#include "components/kernel/mivo_component.h"
#include "core/kernel/exception.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "draw/tools/arc_tool.h"
#include "draw/tools/line_tool.h"
#include "draw/tools/rect_tool.h"
#include "layout/chains/pipe_command.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "product/mivo_app.h"
#include "product/tests/mivo_app_fixture.h"
#include "runtime/application/actors/context_target.h"
#include "runtime/application/dispatch/event_dispatcher.h"
#include "runtime/application/threads/loom.h"
#include "runtime/application/threads/ui_thread.h"
#include "runtime/application/undo/undo_behavior.h"
#include "storage/documents/mivo_document.h"
#include "storage/tests/document_file_fixture.h"
#include "tests/program/document_layout.h"
#include "tests/program/drawn_shapes.h"
#include "text/editing/text_sel_list.h"
#include "text/engine/text_block_list.h"
#include "text/reflow/reflow_thread.h"
#include "text/reflow/text_reflow.h"
#include "ui/views/view_iterator.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shape_text_test {

using mivo_app_testing::MivoAppTest;
using program_testing::LayoutOf;
using program_testing::LayoutWindow;
using program_testing::LinesOf;
using program_testing::Points;
using program_testing::TLaidLine;

constexpr uint32_t kElemStartComponent = 0x145101A;
constexpr const char* kDocumentFileType = "C#+D";
constexpr uint32_t kDocumentClusterType = 0x6D042;

// The characters of one key event, delivered one after another.
class TTypedChars final : public TCharEvents {
public:
    explicit TTypedChars(const std::u16string& chars) : pending(chars) { PlusPlus(); }
    bool PlusPlus() override {
        if (next >= pending.size()) return false;
        current = pending[next++];
        return true;
    }
    int32_t MoreChars() const override { return static_cast<int32_t>(pending.size() - next); }

private:
    std::u16string pending;
    size_t next = 0;
};

CDrawContents* FirstPageDrawing(CMivoDocument* document) {
    CPages* pages = document ? LayoutOf(document) : nullptr;
    CPage* page = pages ? pages->PageAt(1) : nullptr;
    return page ? dynamic_cast<CDrawContents*>(page->Contents()) : nullptr;
}

std::u16string TextOf(CWordContents* text) {
    std::u16string out = text->TextBlocks()->Text();
    // Without the end marks of the text.
    while (!out.empty() && (out.back() == u'\r' || out.back() == 0 || out.back() >= 0xE000))
        out.pop_back();
    return out;
}

class ShapeText : public MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        StartModules();
        // Undo steps are taken on the program's user-interface thread.
        auto* main = new CMainThread;
        loom = new CLoom(main);
        main->Release();
        TMessage nothing(kMsgNothingNamed, app);
        ASSERT_EQ(app->Message(&nothing), 0);
        document = static_cast<CMivoDocument*>(app->DocumentList().back());
        drawing = FirstPageDrawing(document);
        ASSERT_NE(drawing, nullptr);
        auto* window = dynamic_cast<CView*>(LayoutWindow(LayoutOf(document)));
        ASSERT_NE(window, nullptr);
        TViewHierIter all(window, kHierIterAllLevels, kHierIterWithRoot);
        for (CView* view = nullptr; !page && all.PlusPlus(&view);)
            page = dynamic_cast<CDrawView*>(view);
        ASSERT_NE(page, nullptr);
        selection = drawing->GetOrCreateSelection(page);
        ASSERT_NE(selection, nullptr);
        target = selection->ContextTarget();
        ASSERT_NE(target, nullptr);
    }
    void TearDown() override {
        if (document) {
            document->AddRef();
            app->RemoveDocument(document);
            document->CloseDocument();
            document->Release();
        }
        if (loom) {
            loom->KillThreads();
            loom->Release();
        }
        MivoAppTest::TearDown();
    }
    int32_t Draw(uint32_t toolClass, const TRect& bounds) {
        const int32_t index = program_testing::DrawShape(drawing, toolClass, bounds);
        EXPECT_GT(index, 0);
        selection->DeSelect(0);
        selection->AddToSelection(index);
        return index;
    }
    // The characters typed where the user types now: the top selection of the page's target.
    bool Type(const std::u16string& chars) {
        CSelection* top = target->TopSelection();
        TTypedChars events(chars);
        return top->HandleChar(&events);
    }
    CWordContents* TextIn(int32_t index) {
        return dynamic_cast<CWordContents*>(drawing->TenantObjectAt(index));
    }

    CLoom* loom = nullptr;
    CMivoDocument* document = nullptr;
    CDrawContents* drawing = nullptr;
    CDrawView* page = nullptr;
    CDrawSelection* selection = nullptr; // replaced by the text's selection once typing starts
    CContextTarget* target = nullptr;
};

struct TShapeCase {
    const char* name;
    uint32_t toolClass;
    bool narrowsAtTop; // the outline is narrower at its top than across its middle
    bool diamond;      // a closed polygon through the middles of the bounds' edges
};

class ShapeTextInto : public ShapeText, public testing::WithParamInterface<TShapeCase> {};

TEST_P(ShapeTextInto, TypingIntoTheSelectedShapeStartsItsTextInsideItsOutline) {
    // A diamond, half of its box, gets a larger box so that the lines still wrap inside it.
    const int32_t side = GetParam().diamond ? 300 : 200;
    const TRect bounds(Points(100), Points(300), Points(100 + side), Points(300 + side));
    const int32_t index = Draw(GetParam().toolClass, bounds);
    if (GetParam().diamond) {
        ASSERT_TRUE(program_testing::MakeDiamond(drawing, index, bounds));
    }
    ASSERT_EQ(TextIn(index), nullptr);
    ASSERT_TRUE(Type(u"H")) << "the shape takes the character";
    CWordContents* text = TextIn(index);
    ASSERT_NE(text, nullptr) << "the shape holds a text now";
    auto* typing = dynamic_cast<CTextSelList*>(target->TopSelection());
    ASSERT_NE(typing, nullptr) << "the caret is in the shape's text";
    EXPECT_EQ(typing->Component(), text);
    std::u16string words = u"ello";
    for (int i = 0; i < 40; ++i)
        words += u" round words";
    ASSERT_TRUE(Type(words)) << "typing goes on in the shape";
    typing->FlushTyping();
    EXPECT_EQ(TextOf(text), u"H" + words);
    // The lines are laid out again as the program's idle time does.
    app->SendNotis(text);
    if (CReflowThread* thread = CReflowThread::Get(false)) thread->RunAll();

    CTextReflow* own = text->SlotReflow(1);
    ASSERT_NE(own, nullptr);
    const std::vector<TLaidLine> lines = LinesOf(own);
    ASSERT_GE(lines.size(), 4u) << "a long text wraps inside the shape";
    const Fixed height = bounds.bottom - bounds.top;
    for (const TLaidLine& line : lines)
        EXPECT_LE(line.bottom, height) << "no line below the shape";
    if (GetParam().narrowsAtTop) {
        const auto start = [](const TLaidLine& l) { return l.runs.empty() ? 0 : l.runs[0]; };
        EXPECT_GT(start(lines.front()), start(lines[lines.size() / 2]) + Points(20))
            << "the lines follow the outline";
    }
}

// At the narrow top of an outline a word that does not fit moves down whole: no line ends
// inside a word, and no line under the first is left empty.
TEST_P(ShapeTextInto, TheLinesAtTheNarrowTopTakeWholeWords) {
    const int32_t side = GetParam().diamond ? 300 : 200;
    const TRect bounds(Points(100), Points(300), Points(100 + side), Points(300 + side));
    const int32_t index = Draw(GetParam().toolClass, bounds);
    if (GetParam().diamond) {
        ASSERT_TRUE(program_testing::MakeDiamond(drawing, index, bounds));
    }
    const std::u16string words =
        u"Typing into an oval starts a text in it, and the lines follow the outline of the shape "
        u"from its narrow top down to its widest middle and on to its narrow bottom again.";
    ASSERT_TRUE(Type(words));
    auto* typing = dynamic_cast<CTextSelList*>(target->TopSelection());
    ASSERT_NE(typing, nullptr);
    typing->FlushTyping();
    CWordContents* text = TextIn(index);
    ASSERT_NE(text, nullptr);
    app->SendNotis(text);
    if (CReflowThread* thread = CReflowThread::Get(false)) thread->RunAll();
    CTextReflow* own = text->SlotReflow(1);
    ASSERT_NE(own, nullptr);
    const std::u16string all = text->TextBlocks()->Text();
    const std::vector<TLaidLine> lines = LinesOf(own);
    ASSERT_GE(lines.size(), 4u);
    size_t at = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t end = at + static_cast<size_t>(lines[i].characters);
        if (end >= words.size()) break;
        EXPECT_GT(lines[i].characters, 0) << "line " << i << " is left empty";
        if (i > 0) {
            EXPECT_EQ(lines[i].top, lines[i - 1].bottom)
                << "a band above line " << i << " is empty";
        }
        ASSERT_GT(end, 0u);
        EXPECT_TRUE(all[end - 1] == u' ' || all[end - 1] == u'-' || all[end] == u' ')
            << "line " << i << " ends inside a word at " << end;
        at = end;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeTextInto,
    testing::Values(TShapeCase{"Oval", kCOvalDToolClassTag, true, false},
                    TShapeCase{"Rectangle", kCRectDToolClassTag, false, false},
                    TShapeCase{"RoundedRectangle", kCRRectDToolClassTag, false, false},
                    TShapeCase{"Polygon", kCPolyDToolClassTag, true, true}),
    [](const testing::TestParamInfo<TShapeCase>& info) { return std::string(info.param.name); });

TEST_F(ShapeText, ALineOrAnArcTakesNoTextAndNeitherDoSeveralShapesOrControlCharacters) {
    const TRect bounds(Points(100), Points(300), Points(300), Points(500));
    for (const uint32_t tool : {kCLineDToolClassTag, kCArcDToolClassTag}) {
        const int32_t index = Draw(tool, bounds);
        EXPECT_FALSE(Type(u"x")) << std::hex << tool;
        EXPECT_EQ(drawing->TenantObjectAt(index), nullptr);
        EXPECT_EQ(target->TopSelection(), selection);
    }
    const int32_t oval = Draw(kCOvalDToolClassTag, bounds);
    for (const char16_t c : {u'\t', u'\r', u'\x1B', u'\x1C', u'\x7F', u'\b'})
        EXPECT_FALSE(Type(std::u16string(1, c))) << int(c);
    selection->AddToSelection(oval - 1);
    EXPECT_FALSE(Type(u"x")) << "two shapes selected";
    EXPECT_EQ(TextIn(oval), nullptr);
}

// A frame drawn with Draw > Drawing Frame (the rectangle tool with a kind of component): the new
// rectangle shows a new component of that kind; the plain tools' kind makes plain objects,
// lines too; a kind the program cannot make leaves no object behind.
TEST_F(ShapeText, AShapeDrawnWithAKindOfComponentShowsANewOneOfIt) {
    const TRect bounds(Points(100), Points(300), Points(300), Points(500));
    struct TCase {
        uint32_t tool;
        uint32_t kind;
        uint32_t shows; // the class of what the new object shows; 0 nothing
    } const cases[] = {
        {kCRectDToolClassTag, kCWordContentsTag, kCWordContentsTag},
        {kCRectDToolClassTag, kCDrawContentsClassTag, kCDrawContentsClassTag},
        {kCRectDToolClassTag, kNoContentKind, 0},
        {kCLineDToolClassTag, kNoContentKind, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.tool << " " << c.kind);
        const int32_t index = program_testing::DrawShape(drawing, c.tool, bounds, c.kind);
        ASSERT_GT(index, 0);
        CObject* shown = drawing->TenantObjectAt(index);
        if (!c.shows) {
            EXPECT_EQ(shown, nullptr);
            continue;
        }
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->IsA(c.shows));
        EXPECT_NE(shown, static_cast<CObject*>(drawing)) << "a component of its own";
    }
    const int32_t before = drawing->Count();
    bool refused = false;
    try {
        program_testing::DrawShape(drawing, kCRectDToolClassTag, bounds, 0x7E5D9042);
    } catch (CException* e) {
        refused = true;
        e->Release();
    }
    EXPECT_TRUE(refused) << "no such component";
    EXPECT_EQ(drawing->Count(), before) << "and no object left behind";
}

// An oval linked into the page frame's text chain shows the chain's text: typing into it goes
// on at the end of that text, and the oval keeps its place in the chain.
TEST_F(ShapeText, TypingIntoAShapeOfATextChainGoesOnAtTheEndOfTheChainsText) {
    const int32_t index =
        Draw(kCOvalDToolClassTag, TRect(Points(100), Points(300), Points(300), Points(500)));
    TempRef<TValue> framePart(drawing->MakePartCode(1, false));
    TempRef<TValue> ovalPart(drawing->MakePartCode(index, false));
    const TToken frame(drawing, framePart.Get()), oval(drawing, ovalPart.Get());
    CPipeCommand::LinkContainers(document, frame, &oval, false, false);
    auto* chain = dynamic_cast<CPipeline*>(drawing->TenantObjectAt(index));
    ASSERT_NE(chain, nullptr);
    auto* text = dynamic_cast<CWordContents*>(chain->Contents());
    ASSERT_NE(text, nullptr);
    const std::u16string before = TextOf(text);
    // The frames' views of the text, as the page's view makes them when it draws.
    for (const int32_t shape : {1, index}) {
        TDrawObjHeader head{};
        ASSERT_TRUE(drawing->ObjectHead(shape, &head));
        ASSERT_NE(page->GetContentsView(head.tenant, true), nullptr);
    }
    selection->DeSelect(0);
    selection->AddToSelection(index);
    ASSERT_TRUE(Type(u"Z"));
    auto* typing = dynamic_cast<CTextSelList*>(target->TopSelection());
    ASSERT_NE(typing, nullptr);
    typing->FlushTyping();
    EXPECT_EQ(TextOf(text), before + u"Z");
    EXPECT_EQ(drawing->TenantObjectAt(index), chain) << "the oval stays in the chain";
}

// The texts of the document that are not hidden.
std::vector<CWordContents*> ShownTexts(CMivoDocument* document) {
    std::vector<CWordContents*> found;
    document->ForEachComponent(
        kCWordContentsClassTag,
        [](CObject* component, void* data) {
            auto* text = dynamic_cast<CWordContents*>(component);
            if (text && !(text->ComponentFlags() & kCompHidden))
                static_cast<std::vector<CWordContents*>*>(data)->push_back(text);
        },
        &found);
    return found;
}

// Typing into an empty shape makes its text; one undo takes the typing and the text back
// whole, redo brings both again, and once the step is gone the text leaves the document.
TEST_F(ShapeText, UndoTakesTheTypingAndTheNewTextOfAShapeBackWhole) {
    const int32_t index =
        Draw(kCOvalDToolClassTag, TRect(Points(100), Points(300), Points(300), Points(500)));
    CUndoBehavior* undo = drawing->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    undo->KillUndo();
    const size_t textsBefore = ShownTexts(document).size();
    TDrawObjHeader head{};
    ASSERT_TRUE(drawing->ObjectHead(index, &head));
    const auto own = static_cast<int32_t>(head.ownReference);
    const int32_t usesBefore = own ? drawing->ReferenceUses(own) : 0;
    ASSERT_TRUE(Type(u"Typed"));
    auto* typing = dynamic_cast<CTextSelList*>(target->TopSelection());
    ASSERT_NE(typing, nullptr);
    typing->FlushTyping();
    // Further keys are further events; their typing joins the same step.
    ASSERT_TRUE(Type(u" in"));
    typing = dynamic_cast<CTextSelList*>(target->TopSelection());
    ASSERT_NE(typing, nullptr);
    typing->FlushTyping();
    CWordContents* text = TextIn(index);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(TextOf(text), u"Typed in");
    ASSERT_TRUE(undo->CanUndo());

    undo->Undo();
    EXPECT_EQ(TextIn(index), nullptr) << "the oval shows nothing again";
    ASSERT_TRUE(drawing->ObjectHead(index, &head));
    EXPECT_EQ(head.tenant, 0);
    EXPECT_EQ(ShownTexts(document).size(), textsBefore) << "the text is hidden, kept for redo";
    // Idle time lays the texts out meanwhile.
    app->SendNotis(text);
    if (CReflowThread* thread = CReflowThread::Get(false)) thread->RunAll();

    ASSERT_TRUE(undo->CanRedo());
    undo->Redo();
    ASSERT_EQ(TextIn(index), text) << "redo brings the same text back";
    EXPECT_EQ(TextOf(text), u"Typed in");
    EXPECT_EQ(ShownTexts(document).size(), textsBefore + 1);
    // The oval shows the text again, laid out in it whole.
    ASSERT_TRUE(drawing->ObjectHead(index, &head));
    EXPECT_NE(page->GetContentsView(head.tenant, true), nullptr);
    app->SendNotis(text);
    if (CReflowThread* thread = CReflowThread::Get(false)) thread->RunAll();
    CTextReflow* laid = text->SlotReflow(1);
    ASSERT_NE(laid, nullptr);
    int32_t shown = 0;
    for (const TLaidLine& line : LinesOf(laid))
        shown += line.characters;
    EXPECT_GE(shown, 8) << "every typed character has its place in the oval";

    undo->Undo();
    EXPECT_EQ(TextIn(index), nullptr) << "and undo takes it again";
    // A new step lets the old one go: the hidden text leaves its place in the oval for good,
    // and its use of the oval goes back.
    text->AddRef();
    undo->KillUndo();
    EXPECT_TRUE(!text->Containers() || text->Containers()->IsEmpty());
    text->Release();
    ASSERT_TRUE(drawing->ObjectHead(index, &head));
    EXPECT_EQ(head.tenant, 0);
    if (own) {
        EXPECT_EQ(drawing->ReferenceUses(own), usesBefore) << "no use of the oval is left over";
    }
    // The empty oval takes typing again.
    selection = drawing->GetOrCreateSelection(page);
    ASSERT_NE(selection, nullptr);
    selection->DeSelect(0);
    selection->AddToSelection(index);
    target->SetSelection(selection, 0);
    ASSERT_TRUE(Type(u"Again"));
    ASSERT_NE(TextIn(index), nullptr);
}

// A shape that shows a text already keeps it: undo takes only the typing back.
TEST_F(ShapeText, UndoAfterTypingIntoAShapesTextKeepsTheText) {
    const int32_t index =
        Draw(kCOvalDToolClassTag, TRect(Points(100), Points(300), Points(300), Points(500)));
    CUndoBehavior* undo = drawing->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(Type(u"First"));
    auto* typing = dynamic_cast<CTextSelList*>(target->TopSelection());
    ASSERT_NE(typing, nullptr);
    typing->FlushTyping();
    CWordContents* text = TextIn(index);
    ASSERT_NE(text, nullptr);
    undo->KillUndo(); // the text is the shape's from now on
    ASSERT_EQ(TextIn(index), text);

    selection = drawing->GetOrCreateSelection(page);
    ASSERT_NE(selection, nullptr);
    selection->DeSelect(0);
    selection->AddToSelection(index);
    target->SetSelection(selection, 0);
    ASSERT_TRUE(Type(u" more"));
    typing = dynamic_cast<CTextSelList*>(target->TopSelection());
    ASSERT_NE(typing, nullptr);
    typing->FlushTyping();
    ASSERT_EQ(TextOf(text), u"First more");
    undo->Undo();
    EXPECT_EQ(TextIn(index), text) << "the shape keeps its text";
    EXPECT_EQ(TextOf(text), u"First");
}

// What a shape shows is set through its part: a component given by its token is installed,
// an empty value takes it away; each change is one undo step that swaps it back. A component
// given as the shape's replacement (0x145186A) makes no undo step.
TEST_F(ShapeText, AShapeShowsTheComponentItIsGivenAndUndoSwapsItBack) {
    constexpr uint32_t kPropShownComponent = 0x0007D0CA;
    const int32_t index =
        Draw(kCOvalDToolClassTag, TRect(Points(100), Points(300), Points(300), Points(500)));
    CUndoBehavior* undo = drawing->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    ASSERT_NE(list, nullptr);
    const TValue wordKind(kTypeTag, kCWordContentsClassTag);
    RClusterItem first = list->CreateComponent(document, wordKind, 0, nullptr, nullptr, nullptr);
    RClusterItem second = list->CreateComponent(document, wordKind, 0, nullptr, nullptr, nullptr);
    auto* a = dynamic_cast<CWordContents*>(*first);
    auto* b = dynamic_cast<CWordContents*>(*second);
    ASSERT_TRUE(a && b);
    TempRef<TValue> code(drawing->MakePartCode(index, 0, 0));
    TToken tokenA(a, nullptr), tokenB(b, nullptr);
    const TValue nothing;

    undo->KillUndo();
    ASSERT_EQ(drawing->SetProperty(kPropShownComponent, &tokenA, code.Get()), kStatusDrawChanged);
    EXPECT_EQ(TextIn(index), a);
    EXPECT_EQ(drawing->SetProperty(kPropShownComponent, &tokenA, code.Get()), 0)
        << "the component shown already stays";
    undo->KillUndo(); // each change below is a step of its own, as each command is
    ASSERT_EQ(drawing->SetProperty(kPropShownComponent, &tokenB, code.Get()), kStatusDrawChanged);
    EXPECT_EQ(TextIn(index), b);
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(TextIn(index), a) << "undo shows the one before again";
    undo->Redo();
    EXPECT_EQ(TextIn(index), b);

    undo->KillUndo();
    ASSERT_EQ(drawing->SetProperty(kPropShownComponent, &nothing, code.Get()), kStatusDrawChanged);
    EXPECT_EQ(TextIn(index), nullptr) << "an empty value takes the component away";
    EXPECT_EQ(drawing->SetProperty(kPropShownComponent, &nothing, code.Get()), 0)
        << "an empty shape stays as it is";
    undo->Undo();
    EXPECT_EQ(TextIn(index), b);

    undo->KillUndo();
    ASSERT_EQ(drawing->SetProperty(kPropGiveComponent, &tokenA, code.Get()), kStatusDrawChanged);
    EXPECT_EQ(TextIn(index), a);
    EXPECT_FALSE(undo->CanUndo()) << "a replacement makes no undo step";
    TDrawObjHeader head{};
    ASSERT_TRUE(drawing->ObjectHead(index, &head));
    TAddress shown;
    TempRef<TValue> place(drawing->MakePartCode(index, false));
    const TToken placeToken(drawing, place.Get());
    EXPECT_EQ(drawing->GetTenant(&placeToken, &shown), 0);
    EXPECT_EQ(shown.Object(), a) << "the shape answers which component it shows";
}

// The text a shape gets as typing begins is saved with the document and read back in it.
class ShapeTextSaved : public TDocumentFileTest<MivoAppTest> {
protected:
    ShapeTextSaved() : TDocumentFileTest("shape.vld", kDocumentFileType, kDocumentClusterType) {}
    // The id of the object in the file of the component the drawing's object shows.
    static uint32_t ShownObjectId(CDrawContents* drawing, int32_t index) {
        CObject* shown = drawing->TenantObjectAt(index);
        return shown ? ObjectIdOf(shown->ClusterItem()) : 0;
    }
    // The entries of the document's component list that hold a component, hidden ones too.
    static int32_t Components(CMivoDocument* document) {
        auto* list = static_cast<CComponentList*>(document->ComponentList());
        int32_t n = 0;
        for (int32_t i = 1; i <= list->Count(); ++i)
            if (list->ComponentValid(i)) ++n;
        return n;
    }
};

TEST_F(ShapeTextSaved, AShapesTextIsSavedAndReadBack) {
    StartModules();
    CMivoDocument* document = NewDocument(true);
    TempRef<TRecord> record(new TRecord);
    TValue kind;
    app->StartWithPref(&kind);
    record->SetElement(kElemStartComponent, &kind, true);
    document->Initialize(nullptr, record.Get());
    CDrawContents* drawing = FirstPageDrawing(document);
    ASSERT_NE(drawing, nullptr);
    const int32_t index = program_testing::DrawShape(
        drawing, kCOvalDToolClassTag, TRect(Points(100), Points(300), Points(300), Points(500)));
    ASSERT_GT(index, 0);
    const TValue wordKind(kTypeTag, kCWordContentsClassTag);
    TempRef<TValue> code(drawing->MakePartCode(index, 0, 0));
    ASSERT_EQ(drawing->SetProperty(kPropContentKind, &wordKind, code.Get()), kStatusDrawChanged);
    auto* text = dynamic_cast<CWordContents*>(drawing->TenantObjectAt(index));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(drawing->SetProperty(kPropContentKind, &wordKind, code.Get()), 0)
        << "a shape that shows a text already keeps it";
    EXPECT_EQ(drawing->TenantObjectAt(index), text);
    const std::u16string words = u"kept in the oval";
    const TTextRange body = text->BodyRange();
    text->ReplaceText(&body, nullptr, words.data(), static_cast<int32_t>(words.size()), 0);

    Save(document);
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    CDrawContents* again = FirstPageDrawing(back);
    ASSERT_NE(again, nullptr);
    auto* kept = dynamic_cast<CWordContents*>(again->TenantObjectAt(index));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(TextOf(kept), words);
}

// A shape deleted takes its text with it: the next save leaves the text's object out of the
// file, and the document reads back without it.
TEST_F(ShapeTextSaved, AShapesTextDeletedWithTheShapeLeavesTheFileAtTheNextSave) {
    StartModules();
    CMivoDocument* document = NewDocument(true);
    TempRef<TRecord> record(new TRecord);
    TValue kind;
    app->StartWithPref(&kind);
    record->SetElement(kElemStartComponent, &kind, true);
    document->Initialize(nullptr, record.Get());
    CDrawContents* drawing = FirstPageDrawing(document);
    ASSERT_NE(drawing, nullptr);
    const size_t textsBefore = ShownTexts(document).size();
    const int32_t componentsBefore = Components(document);
    const int32_t index = program_testing::DrawShape(
        drawing, kCOvalDToolClassTag, TRect(Points(100), Points(300), Points(300), Points(500)));
    ASSERT_GT(index, 0);
    const TValue wordKind(kTypeTag, kCWordContentsClassTag);
    TempRef<TValue> code(drawing->MakePartCode(index, 0, 0));
    ASSERT_EQ(drawing->SetProperty(kPropContentKind, &wordKind, code.Get()), kStatusDrawChanged);
    auto* text = dynamic_cast<CWordContents*>(drawing->TenantObjectAt(index));
    ASSERT_NE(text, nullptr);
    const std::u16string words = u"gone with the oval";
    const TTextRange body = text->BodyRange();
    text->ReplaceText(&body, nullptr, words.data(), static_cast<int32_t>(words.size()), 0);
    Save(document);
    const uint32_t id = ShownObjectId(drawing, index);
    ASSERT_TRUE(InFile(id));
    EXPECT_EQ(Components(document), componentsBefore + 1);

    drawing->DeleteOne(index, 0, nullptr);
    EXPECT_EQ(Components(document), componentsBefore) << "the text left with its oval";
    Save(document);
    EXPECT_FALSE(InFile(id)) << "its object with it";
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    EXPECT_FALSE(InFile(id));
    EXPECT_EQ(Components(back), componentsBefore);
    EXPECT_EQ(ShownTexts(back).size(), textsBefore) << "no text of the oval is shown";
}

// A shape's new text taken back by undo is not in the document saved afterwards, whether the
// undo step is still there (the text kept hidden for redo) or gone.
class ShapeTextUndoneSaved : public ShapeTextSaved, public testing::WithParamInterface<bool> {};

TEST_P(ShapeTextUndoneSaved, AShapesTextTakenBackByUndoIsNotSaved) {
    StartModules();
    // Undo steps are taken on the program's user-interface thread.
    auto* main = new CMainThread;
    auto* loom = new CLoom(main);
    main->Release();
    CMivoDocument* document = NewDocument(true);
    TempRef<TRecord> record(new TRecord);
    TValue kind;
    app->StartWithPref(&kind);
    record->SetElement(kElemStartComponent, &kind, true);
    document->Initialize(nullptr, record.Get());
    CDrawContents* drawing = FirstPageDrawing(document);
    ASSERT_NE(drawing, nullptr);
    const int32_t index = program_testing::DrawShape(
        drawing, kCOvalDToolClassTag, TRect(Points(100), Points(300), Points(300), Points(500)));
    ASSERT_GT(index, 0);
    CUndoBehavior* undo = drawing->UndoBehavior();
    ASSERT_NE(undo, nullptr);
    undo->KillUndo();
    const size_t textsBefore = ShownTexts(document).size();
    const int32_t componentsBefore = Components(document);
    const TValue wordKind(kTypeTag, kCWordContentsClassTag);
    TempRef<TValue> code(drawing->MakePartCode(index, 0, 0));
    ASSERT_EQ(drawing->SetProperty(kPropContentKind, &wordKind, code.Get()), kStatusDrawChanged);
    ASSERT_NE(drawing->TenantObjectAt(index), nullptr);
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    ASSERT_EQ(drawing->TenantObjectAt(index), nullptr);
    if (GetParam()) undo->KillUndo(); // the step goes before the save

    Save(document);
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    CDrawContents* again = FirstPageDrawing(back);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->TenantObjectAt(index), nullptr) << "the oval is empty";
    TDrawObjHeader head{};
    ASSERT_TRUE(again->ObjectHead(index, &head));
    EXPECT_EQ(head.tenant, 0);
    EXPECT_EQ(ShownTexts(back).size(), textsBefore) << "no text of the oval is shown";
    // The save dropped the step: nothing can bring the text back, and the file holds none of it.
    EXPECT_EQ(Components(back), componentsBefore);
    Close();
    loom->KillThreads();
    loom->Release();
}

INSTANTIATE_TEST_SUITE_P(Undo, ShapeTextUndoneSaved, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "StepGone" : "StepKept");
                         });

} // namespace shape_text_test
