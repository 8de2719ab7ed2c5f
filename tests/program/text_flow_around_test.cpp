// The text of a new document's page frame flows around an oval drawn over it: the lines beside
// the oval leave its width free, follow it when it moves and take the whole width again once it
// is deleted.
#include "components/component_list/component_list.h"
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "draw/drawings/area_tool.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_tool.h"
#include "draw/drawings/draw_view.h"
#include "draw/tools/rect_tool.h"
#include "layout/chains/draw_pipeline_behavior.h"
#include "layout/chains/pipe_command.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "product/tests/mivo_app_fixture.h"
#include "tests/program/document_layout.h"
#include "tests/program/drawn_shapes.h"
#include "text/reflow/composed_line.h"
#include "text/reflow/reflow_lines.h"
#include "text/reflow/text_reflow.h"
#include "ui/component_views/show_pipelines.h"
#include "ui/views/view_behavior.h"
#include "ui/views/view_iterator.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace flow_around_test {

using mivo_app_testing::MivoAppTest;
using program_testing::LayoutOf;
using program_testing::LayoutWindow;
using program_testing::LinesOf;
using program_testing::Points;
using program_testing::TLaidLine;

// Whether the lines beside the band [top, bottom) leave [left, right) free: each of them starts
// a run right of it, and none starts inside it.
bool LinesLeaveFree(const std::vector<TLaidLine>& lines, Fixed top, Fixed bottom, Fixed left,
                    Fixed right, int32_t* beside) {
    *beside = 0;
    for (const TLaidLine& line : lines) {
        if (line.bottom <= top || line.top >= bottom) continue;
        ++*beside;
        bool after = false;
        for (const Fixed x : line.runs) {
            if (x > left && x < right) return false;
            if (x >= right) after = true;
        }
        if (!after) return false;
    }
    return *beside > 0;
}

class TextFlowAround : public MivoAppTest {
protected:
    void SetUp() override {
        MivoAppTest::SetUp();
        StartModules();
        TMessage nothing(kMsgNothingNamed, app);
        ASSERT_EQ(app->Message(&nothing), 0);
        document = static_cast<CMivoDocument*>(app->DocumentList().back());
        CPages* pages = LayoutOf(document);
        ASSERT_NE(pages, nullptr);
        drawing = dynamic_cast<CDrawContents*>(pages->PageAt(1)->Contents());
        ASSERT_NE(drawing, nullptr);
        TDrawObjHeader frame{};
        ASSERT_TRUE(drawing->ObjectHead(1, &frame));
        frameBounds = frame.bounds;
        auto* chain =
            dynamic_cast<CPipeline*>(TenantObjectOf(drawing->Tenants()->AddressAt(frame.tenant)));
        ASSERT_NE(chain, nullptr);
        text = dynamic_cast<CWordContents*>(chain->Contents());
        ASSERT_NE(text, nullptr);
        std::u16string words;
        for (int i = 0; i < 250; ++i)
            words += u"flowing words ";
        const TTextRange body = text->BodyRange();
        text->ReplaceText(&body, nullptr, words.data(), static_cast<int32_t>(words.size()), 0);
        for (int32_t i = 1; i <= text->ReflowCount() && !reflow; ++i)
            if (CTextReflow* r = text->ReflowAt(i); r && !r->Previous() && r->PipeIndex())
                reflow = r;
        ASSERT_NE(reflow, nullptr);
    }
    void TearDown() override {
        if (document) {
            document->AddRef();
            app->RemoveDocument(document);
            document->CloseDocument();
            document->Release();
        }
        MivoAppTest::TearDown();
    }
    // An oval drawn in front of the frame: its index.
    int32_t DrawOval(const TRect& bounds) {
        const int32_t index = program_testing::DrawShape(drawing, kCOvalDToolClassTag, bounds);
        EXPECT_GT(index, 0);
        return index;
    }
    // The oval's band and width in the frame's coordinates, the frame's left and top taken
    // from the reflow's first line.
    bool Leaves(const TRect& oval, int32_t* beside) {
        const Fixed dx = frameBounds.left;
        const Fixed dy = frameBounds.top;
        // The oval is widest over its middle half: there it covers nearly its whole width.
        const Fixed quarter = (oval.bottom - oval.top) / 4;
        const Fixed inset = (oval.right - oval.left) / 8;
        return LinesLeaveFree(LinesOf(reflow), oval.top - dy + quarter, oval.bottom - dy - quarter,
                              oval.left - dx + inset, oval.right - dx - inset, beside);
    }

    CMivoDocument* document = nullptr;
    CDrawContents* drawing = nullptr;
    CWordContents* text = nullptr;
    CTextReflow* reflow = nullptr;
    TRect frameBounds;
};

TEST_F(TextFlowAround, TheLinesOfAFrameGoAroundAnOvalDrawnOverItAndFollowIt) {
    const std::vector<TLaidLine> before = LinesOf(reflow);
    ASSERT_GT(before.size(), 10u);
    for (const TLaidLine& line : before)
        ASSERT_EQ(line.runs.size(), 1u) << "one span across the frame";

    const TRect oval(Points(200), Points(100), Points(320), Points(220));
    const int32_t index = DrawOval(oval);
    TDrawObjHeader head{};
    ASSERT_TRUE(drawing->ObjectHead(index, &head));
    EXPECT_NE(head.flags & kDrawObjTextFlowsAround, 0u) << "new objects let text flow around";
    int32_t beside = 0;
    EXPECT_TRUE(Leaves(oval, &beside)) << "the lines beside the oval leave it free";
    EXPECT_GE(beside, 4);
    const std::vector<TLaidLine> around = LinesOf(reflow);
    EXPECT_GT(around.back().bottom, before.back().bottom) << "the text takes more lines";

    // Moved right and down, the oval takes the lines with it.
    CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
    ASSERT_NE(tool, nullptr);
    tool->Move(drawing, index, TPoint(Points(100), Points(200)));
    tool->Recalc(drawing, index, false);
    const TRect moved(Points(300), Points(300), Points(420), Points(420));
    EXPECT_TRUE(Leaves(moved, &beside)) << "the lines go around it where it is now";
    EXPECT_FALSE(Leaves(oval, &beside)) << "and fill the place it left";

    // Deleted as the selection deletes it, it leaves the lines the whole width again.
    drawing->CollectReflowInformation(index, false);
    drawing->DeleteOne(index, 0, nullptr);
    drawing->InitiateReflow(0, false);
    const std::vector<TLaidLine> after = LinesOf(reflow);
    for (const TLaidLine& line : after)
        EXPECT_EQ(line.runs.size(), 1u);
    EXPECT_EQ(after.size(), before.size());
}

// A text that does not flow around objects keeps its lines under an oval: the text flow
// property cleared on the oval.
TEST_F(TextFlowAround, AnOvalThatTextDoesNotFlowAroundLeavesTheLinesWhole) {
    const size_t lines = LinesOf(reflow).size();
    const int32_t index = DrawOval(TRect(Points(200), Points(100), Points(320), Points(220)));
    CDrawTool* tool = drawing->GetPrimitiveToolClass(index);
    ASSERT_NE(tool, nullptr);
    {
        THandle handle;
        uint32_t size = 0;
        drawing->GetObjectData(index, &handle, &size, true);
        const TValue off(kTypeBoolean, 0);
        tool->SetObjProperty(drawing, index, &handle, size, kPropTextFlowsAround, &off, 0, 0);
        drawing->ReleaseObjectData(index, &handle, true);
    }
    const std::vector<TLaidLine> after = LinesOf(reflow);
    EXPECT_EQ(after.size(), lines);
    for (const TLaidLine& line : after)
        EXPECT_EQ(line.runs.size(), 1u);
}

// A text placed in an oval lays its lines out inside the oval's outline: they start further in
// near its top and bottom than across its middle.
TEST_F(TextFlowAround, ATextInAnOvalLaysItsLinesOutInsideTheOval) {
    const int32_t index = DrawOval(TRect(Points(100), Points(300), Points(300), Points(500)));
    auto* list = static_cast<CComponentList*>(document->ComponentList());
    RClusterItem held =
        list->CreateComponent(document, kCWordContentsClassTag, 0, nullptr, nullptr, nullptr);
    auto* inside = static_cast<CWordContents*>(*held);
    ASSERT_NE(inside, nullptr);
    std::u16string words;
    for (int i = 0; i < 60; ++i)
        words += u"round ";
    const TTextRange body = inside->BodyRange();
    inside->ReplaceText(&body, nullptr, words.data(), static_cast<int32_t>(words.size()), 0);
    TempRef<TValue> part(drawing->MakePartCode(index, 0, 0));
    const TToken oval(drawing, part.Get());
    ASSERT_EQ(inside->InstallInContainer(&oval), 0);
    CTextReflow* own = inside->SlotReflow(1);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->Flags() & kReflowAreaSet, 0) << "an oval is no plain rectangle";
    const std::vector<TLaidLine> lines = LinesOf(own);
    ASSERT_GE(lines.size(), 8u);
    const auto start = [](const TLaidLine& line) { return line.runs.empty() ? 0 : line.runs[0]; };
    const TLaidLine& middle = lines[lines.size() / 2];
    EXPECT_LT(start(middle), Points(20)) << "across the middle the line starts near the edge";
    EXPECT_GT(start(lines.front()), start(middle) + Points(20)) << "the top is narrow";
    for (const TLaidLine& line : lines)
        EXPECT_LE(line.bottom, Points(200)) << "no line below the oval";
}

// While a chain tool is chosen the links are drawn over the layout's view: the link from the
// page frame to the oval it continues in runs between the two, though both show the text.
TEST_F(TextFlowAround, TheLinkFromTheFrameToTheOvalItGoesOnInIsDrawn) {
    const TRect bounds(Points(100), Points(300), Points(300), Points(500));
    const int32_t index = DrawOval(bounds);
    TempRef<TValue> framePart(drawing->MakePartCode(1, false));
    TempRef<TValue> ovalPart(drawing->MakePartCode(index, false));
    const TToken frame(drawing, framePart.Get()), oval(drawing, ovalPart.Get());
    CPipeCommand::LinkContainers(document, frame, &oval, false, false);
    app->SendNotis(text);
    auto* chain = dynamic_cast<CPipeline*>(TenantObjectOf(drawing->Tenants()->AddressAt(1)));
    ASSERT_NE(chain, nullptr);

    auto* window = dynamic_cast<CView*>(LayoutWindow(LayoutOf(document)));
    ASSERT_NE(window, nullptr);
    // The frames' views of the text, as the page's view makes them when it draws.
    {
        TViewHierIter all(window, kHierIterAllLevels, kHierIterWithRoot);
        CDrawView* page = nullptr;
        for (CView* view = nullptr; !page && all.PlusPlus(&view);)
            page = dynamic_cast<CDrawView*>(view);
        ASSERT_NE(page, nullptr);
        for (const int32_t shape : {1, index}) {
            TDrawObjHeader head{};
            ASSERT_TRUE(drawing->ObjectHead(shape, &head));
            ASSERT_NE(page->GetContentsView(head.tenant, true), nullptr);
        }
    }
    ShowPipelinesIn(window, true);
    CDrawPipelineBehavior* shown = nullptr;
    TViewHierIter views(window, kHierIterAllLevels, kHierIterWithRoot);
    for (CView* view = nullptr; !shown && views.PlusPlus(&view);)
        shown = dynamic_cast<CDrawPipelineBehavior*>(
            view->FindBehavior(kCDrawPipelineBehaviorClassTag));
    ASSERT_NE(shown, nullptr);
    shown->Collect();
    const int16_t head = chain->Head();
    TPipeElement first;
    ASSERT_TRUE(chain->GetAt(head, nullptr, &first, false));
    bool drawn = false;
    for (const auto& record : shown->HitRecords())
        drawn = drawn || (record.kind == 2 && record.chain == chain && record.a == head &&
                          record.b == first.next);
    EXPECT_TRUE(drawn) << "a link from the frame into the oval";
    ShowPipelinesIn(window, false);
}

} // namespace flow_around_test
