// The page frame of a new document linked to a drawn shape with Draw > Link Text Frames: the
// frame keeps its text, what does not fit goes on inside the shape's outline, typing goes on
// through both, and the chain is saved with the document.
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "draw/drawings/draw_contents.h"
#include "draw/drawings/draw_object.h"
#include "draw/drawings/draw_tool.h"
#include "draw/tools/arc_tool.h"
#include "draw/tools/curve_tool.h"
#include "draw/tools/poly_tool.h"
#include "draw/tools/rect_tool.h"
#include "layout/chains/pipe_command.h"
#include "layout/chains/pipeline.h"
#include "layout/pages/page.h"
#include "layout/pages/pages.h"
#include "product/mivo_app.h"
#include "product/tests/mivo_app_fixture.h"
#include "storage/documents/mivo_document.h"
#include "storage/tests/document_file_fixture.h"
#include "text/reflow/reflow_thread.h"
#include "tests/program/document_layout.h"
#include "tests/program/drawn_shapes.h"
#include "word/word_contents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace flow_link_test {

using mivo_app_testing::MivoAppTest;
using program_testing::LayoutOf;
using program_testing::LinesOf;
using program_testing::MakeDiamond;
using program_testing::Points;
using program_testing::TLaidLine;

constexpr uint32_t kElemStartComponent = 0x145101A;
constexpr const char* kDocumentFileType = "C#+D";
constexpr uint32_t kDocumentClusterType = 0x6D042;

CDrawContents* FirstPageDrawing(CMivoDocument* document) {
    CPages* pages = document ? LayoutOf(document) : nullptr;
    CPage* page = pages ? pages->PageAt(1) : nullptr;
    return page ? dynamic_cast<CDrawContents*>(page->Contents()) : nullptr;
}

// The component that the drawing's object shows, null for none.
CObject* TenantOf(CDrawContents* drawing, int32_t index) {
    TDrawObjHeader head{};
    if (!drawing->ObjectHead(index, &head) || head.tenant == 0) return nullptr;
    return TenantObjectOf(drawing->Tenants()->AddressAt(head.tenant));
}

TToken ObjectToken(CDrawContents* drawing, int32_t index) {
    TempRef<TValue> part(drawing->MakePartCode(index, false));
    return TToken(drawing, part.Get());
}

int32_t Characters(const std::vector<TLaidLine>& lines) {
    int32_t n = 0;
    for (const TLaidLine& line : lines)
        n += line.characters;
    return n;
}

struct TShapeCase {
    const char* name;
    uint32_t toolClass;
    bool narrowsAtTop; // the outline is narrower at its top than across its middle
    bool diamond;      // a closed polygon through the middles of the bounds' edges
};

class TextFlowLink : public TDocumentFileTest<MivoAppTest>,
                     public testing::WithParamInterface<TShapeCase> {
protected:
    TextFlowLink() : TDocumentFileTest("flow.vld", kDocumentFileType, kDocumentClusterType) {}

    void SetUp() override {
        TDocumentFileTest::SetUp();
        StartModules();
        document = NewDocument(true);
        TempRef<TRecord> record(new TRecord);
        TValue kind;
        app->StartWithPref(&kind);
        record->SetElement(kElemStartComponent, &kind, true);
        document->Initialize(nullptr, record.Get());
        drawing = FirstPageDrawing(document);
        ASSERT_NE(drawing, nullptr);
        TDrawObjHeader frame{};
        ASSERT_TRUE(drawing->ObjectHead(1, &frame));
        auto* chain = dynamic_cast<CPipeline*>(TenantOf(drawing, 1));
        ASSERT_NE(chain, nullptr);
        text = dynamic_cast<CWordContents*>(chain->Contents());
        ASSERT_NE(text, nullptr);
        // A frame ten lines high, as one dragged shorter by its handle.
        CDrawTool* tool = drawing->GetPrimitiveToolClass(1);
        ASSERT_NE(tool, nullptr);
        {
            THandle handle;
            uint32_t size = 0;
            drawing->GetObjectData(1, &handle, &size, true);
            TRect shorter = frame.bounds;
            shorter.bottom = shorter.top + Points(120);
            const TValue rect(kTypeRect, &shorter, sizeof shorter, false);
            tool->SetObjProperty(drawing, 1, &handle, size, kPropObjectRect, &rect, 0, 0);
            drawing->ReleaseObjectData(1, &handle, true);
        }
        tool->Recalc(drawing, 1, false);
        Type(80, u"flowing words ");
    }

    // Inserts the words `count` times at the text's start and lets the chain's notices arrive.
    void Type(int count, const char16_t* words) {
        std::u16string typed;
        for (int i = 0; i < count; ++i)
            typed += words;
        const TTextRange body = text->BodyRange();
        const TTextRange where{body.start, body.start, body.flags};
        text->ReplaceText(&where, nullptr, typed.data(), static_cast<int32_t>(typed.size()), 0);
        app->SendNotis(text);
        // The lines are laid out again as the program's idle time does.
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->RunAll();
    }
    static int32_t LengthOf(CWordContents* words) { return words->TextBlocks()->TextLength(); }
    int32_t Length() const { return LengthOf(text); }
    // The reflow of the text in the chain's element, null for none.
    CTextReflow* ReflowIn(int16_t element) const {
        for (int32_t i = 1; i <= text->ReflowCount(); ++i)
            if (CTextReflow* r = text->ReflowAt(i);
                r && !r->Previous() && r->PipeIndex() == element)
                return r;
        return nullptr;
    }

    CMivoDocument* document = nullptr;
    CDrawContents* drawing = nullptr;
    CWordContents* text = nullptr;
};

TEST_P(TextFlowLink, TheFramesTextGoesOnInsideTheLinkedShapeAndIsSavedSo) {
    const TShapeCase& shape = GetParam();
    // A diamond, half of its box, gets a larger box so that the text still ends inside it.
    const int32_t side = shape.diamond ? 300 : 200;
    const TRect bounds(Points(100), Points(300), Points(100 + side), Points(300 + side));
    const int32_t index = program_testing::DrawShape(drawing, shape.toolClass, bounds);
    ASSERT_GT(index, 1);
    if (shape.diamond) {
        ASSERT_TRUE(MakeDiamond(drawing, index, bounds));
    }
    const int32_t before = Length();
    const TToken frame = ObjectToken(drawing, 1);
    const TToken target = ObjectToken(drawing, index);
    CPipeCommand::LinkContainers(document, frame, &target, false, false);
    app->SendNotis(text);

    // One chain shows in both, and it still holds the frame's text.
    auto* chain = dynamic_cast<CPipeline*>(TenantOf(drawing, 1));
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(TenantOf(drawing, index), chain);
    EXPECT_EQ(chain->Contents(), text);
    EXPECT_EQ(Length(), before);
    const int16_t first = chain->Head();
    TPipeElement head;
    ASSERT_TRUE(chain->GetAt(first, nullptr, &head, false));
    ASSERT_GT(head.next, 0);
    CTextReflow* inFrame = ReflowIn(first);
    CTextReflow* inShape = ReflowIn(head.next);
    ASSERT_NE(inFrame, nullptr);
    ASSERT_NE(inShape, nullptr);
    const std::vector<TLaidLine> frameLines = LinesOf(inFrame);
    ASSERT_FALSE(frameLines.empty()) << "the first frame keeps its lines";
    EXPECT_EQ(frameLines.front().top, 0);

    // The rest lies inside the shape's outline.
    const std::vector<TLaidLine> lines = LinesOf(inShape);
    ASSERT_GE(lines.size(), 8u);
    const Fixed width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    for (const TLaidLine& line : lines) {
        EXPECT_GE(line.top, 0);
        EXPECT_LE(line.bottom, height) << "no line below the shape";
        for (const Fixed x : line.runs) {
            EXPECT_GE(x, 0);
            EXPECT_LT(x, width);
        }
    }
    const auto start = [](const TLaidLine& line) { return line.runs.empty() ? 0 : line.runs[0]; };
    if (shape.narrowsAtTop) {
        EXPECT_GT(start(lines.front()), start(lines[lines.size() / 2]) + Points(20));
    } else {
        EXPECT_LT(start(lines.front()), Points(20)) << "the top line starts near the left edge";
    }

    // Typing at the frame's start pushes more of the text into the shape.
    const int32_t shown = Characters(lines);
    Type(3, u"typed ");
    EXPECT_EQ(Length(), before + 18);
    const int32_t inFrameNow = Characters(LinesOf(inFrame));
    const int32_t inShapeNow = Characters(LinesOf(inShape));
    EXPECT_GT(inShapeNow, shown);
    EXPECT_EQ(inFrameNow + inShapeNow, Characters(frameLines) + shown + 18)
        << "the frame and the shape show the whole text";

    // Saved and opened again, the frame and the shape still show one chain with the text.
    const int32_t length = Length();
    Save(document);
    document = nullptr;
    CMivoDocument* back = Reopen();
    ASSERT_NE(back, nullptr);
    back->Opened(0);
    CDrawContents* again = FirstPageDrawing(back);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->Count(), index);
    auto* kept = dynamic_cast<CPipeline*>(TenantOf(again, 1));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(TenantOf(again, index), kept);
    auto* keptText = dynamic_cast<CWordContents*>(kept->Contents());
    ASSERT_NE(keptText, nullptr);
    EXPECT_EQ(LengthOf(keptText), length);
    TPipeElement keptHead;
    ASSERT_TRUE(kept->GetAt(kept->Head(), nullptr, &keptHead, false));
    EXPECT_GT(keptHead.next, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TextFlowLink,
    testing::Values(TShapeCase{"Oval", kCOvalDToolClassTag, true, false},
                    TShapeCase{"Rectangle", kCRectDToolClassTag, false, false},
                    TShapeCase{"RoundedRectangle", kCRRectDToolClassTag, false, false},
                    TShapeCase{"Polygon", kCPolyDToolClassTag, true, true}),
    [](const testing::TestParamInfo<TShapeCase>& info) { return std::string(info.param.name); });

} // namespace flow_link_test
