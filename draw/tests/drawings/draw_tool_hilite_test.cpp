// Hilites and what the tools do to an object as a whole: the handle marks at a rectangle's
// handles and their invalidation, arrow heads, clipping to the object and its background ink,
// box selection and mirroring.
#include "draw/tests/draw_fixture.h"

#include "components/styles/draw_style_list.h"
#include "core/kernel/value.h"
#include "core/services/service_registry.h"
#include "core/tests/exception_expect.h"
#include "draw/drawings/draw_selection.h"
#include "draw/drawings/draw_view.h"
#include "draw/drawings/draw_tool.h"
#include "draw/tools/arc_tool.h"
#include "draw/tools/line_tool.h"
#include "draw/tools/poly_tool.h"
#include "draw/tools/rect_tool.h"
#include "draw/tools/text_tool.h"
#include "core/kernel/value_list.h"
#include "draw/drawings/draw_module_document.h"
#include "core/strings/str.h"
#include "graphics/shapes/shape.h"
#include "graphics/tests/focus/draw_recorder.h"
#include "graphics/values/ink.h"
#include "graphics/values/matrix.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// The drawing fixture with the test icon service registered and the handle marks loaded.
class DrawHilites : public DrawTest {
protected:
    // The order matters: the base fixture provides the module, and the icon service must be
    // registered before LoadHandles, since the marks come from it. With the steps exchanged, the
    // tests would have no marks whose calls they could count.
    void SetUp() override {
        DrawTest::SetUp();
        registry = static_cast<ISorvexServiceRegistry*>(
            AcquireSorvexServiceRegistry(IID_ISorvexServiceRegistry));
        service = new XTestIconService;
        registry->RegisterService(Sorvex::kIconServiceId, service);
        module->LoadHandles();
    }
    // The service is taken out of the registry first, but the test's own reference to it is kept
    // until the base fixture is down, because the marks released there came from this service.
    void TearDown() override {
        registry->UnregisterService(Sorvex::kIconServiceId, service);
        DrawTest::TearDown(); // the module releases its marks
        service->Release();
        registry->Release();
    }
    // Picks the calls for one icon in the order they were made, so that entry k can be compared
    // with handle k. The result is a copy and stays valid when the service's log is cleared
    // afterwards.
    std::vector<TIconCall> Calls(int16_t id) const {
        std::vector<TIconCall> out;
        for (const TIconCall& c : service->calls)
            if (c.id == id) out.push_back(c);
        return out;
    }

    // Acquired in SetUp and released as the last step of TearDown.
    ISorvexServiceRegistry* registry = nullptr;
    // Logs each call to its icons in `calls`. The tests clear that log before the step they want
    // to measure.
    XTestIconService* service = nullptr;
};

// Icon 4400 is the mark at the eight outer handles and 4408 the one at the centre. The level
// decides two things: below 6 the marks are drawn in state 1 and without the centre, at 6 in state
// 0 and with it.
TEST_F(DrawHilites, MarksAtTheHandlesSkipTheGrownOneAndAddTheCentreFromLevel6) {
    auto* focus = new TDrawRecorder;
    const TRect r(F(10), F(20), F(30), F(60));
    TPoint points[9];
    CDrawTool::CalcStdRectHandles(r, points, TSMatrix());
    TDrawHilitePB2 pb;
    pb.focus = focus;
    pb.level = 1;
    CDrawTool::DrawRectHilite(pb, r, TSMatrix());
    std::vector<TIconCall> corners = Calls(4400);
    ASSERT_EQ(corners.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(corners[k].where, points[k]) << k;
        EXPECT_EQ(corners[k].state, 1) << "below level 6 with the state flag";
    }
    EXPECT_TRUE(Calls(4408).empty()) << "no centre below level 6";

    // The log keeps growing, so without clearing it the second drawing would be counted on top of
    // the first: 8 + 7 marks instead of 7.
    service->calls.clear();
    // The hit names handle 3 as the one being dragged. The block keeps only a pointer to it, so it
    // has to live until the drawing is done.
    const THitData grown = THitData::OfHandle(0, 3);
    pb.growState = &grown;
    pb.level = 6;
    CDrawTool::DrawRectHilite(pb, r, TSMatrix());
    corners = Calls(4400);
    ASSERT_EQ(corners.size(), 7u) << "the grown handle is not drawn";
    for (const TIconCall& c : corners) {
        EXPECT_NE(c.where, points[3]);
        EXPECT_EQ(c.state, 0);
    }
    // The dragged handle takes away only its own mark, and the centre is still drawn once.
    const std::vector<TIconCall> centre = Calls(4408);
    ASSERT_EQ(centre.size(), 1u);
    EXPECT_EQ(centre[0].where, points[8]);
    EXPECT_EQ(centre[0].state, 0);
    focus->Release();
}

TEST_F(DrawHilites, AChangeInvalidatesOneHandleOrAllWithTheCentreFromLevel6) {
    auto* focus = new TDrawRecorder;
    const TRect r(F(0), F(0), F(40), F(40));
    TPoint points[9];
    CDrawTool::CalcStdRectHandles(r, points, TSMatrix());
    TChangeHilitePB pb;
    pb.focus = focus;
    // A handle number of 0 or more limits the change to that one mark. The invalidation shows up
    // in the log as a call with state -1 at the handle's point.
    pb.handleNumber = 5;
    CDrawTool::ChangeRectHilite(pb, r, TSMatrix());
    ASSERT_EQ(service->calls.size(), 1u);
    EXPECT_EQ(service->calls[0].where, points[5]);
    EXPECT_EQ(service->calls[0].state, -1);

    // The centre takes part when either level reaches 6: going from 6 to 1 its old mark has to
    // disappear, going from 1 to 7 a new one has to appear. From 1 to 2 neither level shows it, so
    // it is left alone.
    struct TCase {
        uint8_t oldLevel, newLevel;
        size_t centres;
    } cases[] = {{1, 2, 0}, {6, 1, 1}, {1, 7, 1}};
    for (const TCase& c : cases) {
        service->calls.clear();
        // -1 stands for no particular handle, and all eight outer marks are invalidated whichever
        // levels are involved.
        pb.handleNumber = -1;
        pb.oldLevel = c.oldLevel;
        pb.newLevel = c.newLevel;
        CDrawTool::ChangeRectHilite(pb, r, TSMatrix());
        EXPECT_EQ(Calls(4400).size(), 8u);
        EXPECT_EQ(Calls(4408).size(), c.centres) << int(c.oldLevel) << " " << int(c.newLevel);
    }
    focus->Release();
}

// The area drawn again when an object changes (its invalidation rectangle, also after an undo
// or a move) holds each handle mark of the object's selection hilite whole, with a device
// pixel of the mark's pen around it: no sliver of a mark is left on the screen.
TEST_F(DrawHilites, TheAreaDrawnAgainForAnObjectHoldsEveryMarkOfItsHilite) {
    const int16_t line = LineStyle(F(1), 0);
    const TRect box(F(20), F(30), F(80), F(70));
    const uint32_t tags[] = {kCRectDToolClassTag, kCOvalDToolClassTag,  kCRRectDToolClassTag,
                             kCArcDToolClassTag,  kCWedgeDToolClassTag, kCLineDToolClassTag,
                             kCPolyDToolClassTag};
    // The size is asked of the mark itself, so the check below follows the icon rather than a
    // number written here.
    TPoint mark;
    module->HandleMark(0)->GetSize(&mark);
    for (const uint32_t tag : tags) {
        SCOPED_TRACE(tag);
        CDrawTool* tool = module->LookupTool(tag, true);
        ASSERT_NE(tool, nullptr);
        // Only a header is appended, with the tool's index filled in. The tool's own Create then
        // makes an object of it.
        TDrawObjHeader h{};
        h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(tag);
        std::vector<uint8_t> r(sizeof h);
        std::memcpy(r.data(), &h, sizeof h);
        const int32_t index = Append(r);
        TValueList points;
        // The polygon is made from points instead of a rectangle. They span x from 20 to 80 and y
        // from 30 to 70, the same box as the other tools get.
        PointListValue({TPoint(F(20), F(30)), TPoint(F(80), F(40)), TPoint(F(50), F(70))}, &points);
        TValue rect(kTypeRect, &box, sizeof box, false);
        ASSERT_GE(
            tool->Create(contents, index, tag == kCPolyDToolClassTag ? &points : &rect, nullptr),
            0);
        {
            // A border one point wide: the area tools' border, the line's own style.
            THandle handle;
            // The border is written straight into the record, past the tool's own methods. Area
            // tools keep their border style at a separate offset, while the line has it in the
            // header's drawStyle. The handle is released before the next step so that the tool
            // reads the changed record.
            contents->GetObjectData(index, &handle, nullptr, true);
            if (tool->IsA(kCAreaDToolClassTag))
                std::memcpy(handle.Lock() + kAreaBorderStyleOffset, &line, sizeof line);
            else
                std::memcpy(handle.Lock() + offsetof(TDrawObjHeader, drawStyle), &line,
                            sizeof line);
            contents->ReleaseObjectData(index, &handle, true);
        }
        // The bounds left by Create do not know the border just written, so they must be worked
        // out again before the areas are compared.
        tool->Recalc(contents, index, true);

        // Creating and recalculating may have used the icons too, so the log is emptied and holds
        // only the marks of the DrawHilite call below.
        service->calls.clear();
        auto* focus = new TDrawRecorder;
        THandle handle;
        contents->GetObjectData(index, &handle, nullptr, false);
        TDrawHilitePB2 pb;
        pb.focus = focus;
        pb.contents = contents;
        pb.index = index;
        pb.handle = &handle;
        pb.level = kHiliteLevelExtraHandles;
        tool->DrawHilite(pb);
        contents->ReleaseObjectData(index, &handle, false);
        focus->Release();

        const TRect area = tool->InvalidationRect(contents, index, nullptr, 0);
        // Without a single mark the loop would check nothing and the test would pass for a tool
        // that draws no hilite.
        ASSERT_FALSE(service->calls.empty());
        for (const TIconCall& c : service->calls) {
            // The mark centred at its point, and the pen's pixel around it.
            const TRect drawn(c.where.x - mark.x / 2 - F(1), c.where.y - mark.y / 2 - F(1),
                              c.where.x + mark.x / 2 + F(1), c.where.y + mark.y / 2 + F(1));
            EXPECT_TRUE(area.Contains(drawn))
                << "mark " << c.id << " at " << c.where.x / 65536.0 << ", " << c.where.y / 65536.0;
        }
    }
}

using DrawObjects = DrawTest;

// A text frame shows no hilite while its text is edited (the caret of its edit view shows where
// the typing goes); edited no more, it shows its handle marks again.
TEST_F(DrawHilites, ATextFrameShowsNoHiliteWhileItsTextIsEdited) {
    CDrawModuleDocument* part = contents->ModuleDocument();
    ASSERT_NE(part, nullptr);
    CDrawTool* tool = module->LookupTool(kCTextDToolClassTag, true);
    ASSERT_NE(tool, nullptr);
    TDrawObjHeader h{};
    h.toolInfoIndex = part->GetDrawToolInfoIndex(kCTextDToolClassTag);
    // One past the count puts the new record at the end of the drawing.
    const int32_t frame = contents->InsertBefore(contents->Count() + 1, &h, sizeof h);
    CStr typed(u"Typed");
    TValue text;
    text.Set(&typed, kTypeCStr);
    ASSERT_GE(tool->Create(contents, frame, &text, nullptr), 0);
    {
        // Dragged out: a fixed frame.
        const TRect span(F(10), F(20), F(110), F(40));
        // A rectangle 100 wide and 20 high, set as a property after the text has been given.
        const TValue rect(kTypeRect, &span, sizeof span, false);
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(frame, &handle, &size, true);
        tool->SetObjProperty(contents, frame, &handle, size, kPropObjectRect, &rect, 0, 0);
        contents->ReleaseObjectData(frame, &handle, true);
    }
    // The edit session names its frame by a data reference, not by its index. The reference is
    // taken once for both checks and given back at the end.
    const int32_t reference = contents->CreateObjectDataRef(frame, 0);
    // Draws the hilite once, with or without an edit session on the frame, and answers how many
    // outer handle marks came out. The session is set before the drawing and ended before
    // returning, so the two calls do not influence each other.
    auto marks = [&](bool edited) {
        contents->SetTextEditSession(edited ? 1 : 0, edited ? reference : 0);
        service->calls.clear();
        auto* focus = new TDrawRecorder;
        THandle handle;
        uint32_t size = 0;
        contents->GetObjectData(frame, &handle, &size, false);
        TDrawHilitePB2 pb;
        pb.focus = focus;
        pb.contents = contents;
        pb.index = frame;
        pb.handle = &handle;
        // At level 1 there is no centre mark, so a fully shown hilite is exactly the eight outer
        // marks.
        pb.level = 1;
        tool->DrawHilite(pb);
        contents->ReleaseObjectData(frame, &handle, false);
        focus->Release();
        contents->SetTextEditSession(0, 0);
        return Calls(4400).size();
    };
    // Both calls draw the same frame at the same level, so the session alone accounts for the
    // difference between 0 and 8.
    EXPECT_EQ(marks(true), 0u) << "edited";
    EXPECT_EQ(marks(false), 8u) << "edited no more";
    contents->RemoveObjectDataRef(frame, 0);
}

TEST_F(DrawObjects, AnArrowHeadIsAsLongAsItIsWideAndAnswersItsBase) {
    auto* focus = new TDrawRecorder;
    const int16_t style = LineStyle(kFixedOne, 0);
    // Width 1.0: a head of 7.0, its base 7.0 back from the tip towards the start.
    const TPoint base =
        CDrawTool::DrawArrow(focus, TPoint(0, 0), TPoint(F(20), 0), contents, style, TSMatrix());
    // The answer is where the shaft should end: the tip at x = 20 less the head's 7.0 leaves 13.
    EXPECT_EQ(base, TPoint(F(13), 0));
    // Width 2.0: a head of 2 x 2.0 + 5.0 = 9.0.
    const int16_t wide = LineStyle(F(2), 0);
    // The line runs upwards from y = 40 to 10, so the base lies below the tip, at 10 + 9 = 19.
    EXPECT_EQ(CDrawTool::DrawArrow(focus, TPoint(F(4), F(40)), TPoint(F(4), F(10)), contents, wide,
                                   TSMatrix()),
              TPoint(F(4), F(19)));
    // Two equal points give no direction for a head. The count is taken before the call to show
    // that nothing is added to the drawing, and the point itself is answered as the base.
    const size_t drawn = focus->drawn.size();
    const TPoint same = CDrawTool::DrawArrow(focus, TPoint(F(5), F(5)), TPoint(F(5), F(5)),
                                             contents, style, TSMatrix());
    EXPECT_EQ(same, TPoint(F(5), F(5))) << "coinciding points draw nothing";
    EXPECT_EQ(focus->drawn.size(), drawn);
    focus->Release();
}

TEST_F(DrawObjects, BoxSelectionTogglesObjectsTheBoxHoldsOrMeets) {
    CDrawSelection* selection = new CDrawSelection(contents, nullptr);
    CDrawTool* tool = module->LookupTool(kToolA, true);
    moduleDoc->GetDrawToolInfoIndex(kToolA);
    // One object lies whole in the box of 0 to 100, and the second sticks out at the right, up to
    // 120.
    const int32_t inside = Append(Record(1, TRect(F(10), F(10), F(20), F(20))));
    const int32_t across = Append(Record(1, TRect(F(90), F(10), F(120), F(20))));
    std::vector<uint8_t> member = Record(1, TRect(F(30), F(30), F(40), F(40)));
    // The third object also lies whole in the box, so only its parent reference can keep it out of
    // the selection.
    const uint32_t parent = 7;
    std::memcpy(member.data() + offsetof(TDrawObjHeader, parentRef), &parent, 4);
    const int32_t grouped = Append(member);
    const TRect box(0, 0, F(100), F(100));
    // Offers a single object to the box. With `intersect` it is enough that the box meets the
    // object; without it the object must lie wholly inside.
    auto select = [&](int32_t index, bool intersect) {
        THandle h;
        uint32_t size = 0;
        contents->GetObjectData(index, &h, &size, false);
        tool->BoxSelect(contents, selection, index, nullptr, &h, size, box, false, intersect);
        contents->ReleaseObjectData(index, &h, false);
    };
    for (int32_t index : {inside, across, grouped})
        select(index, false);
    EXPECT_EQ(selection->Selected(), std::vector<int32_t>{inside}) << "held whole, not in a group";
    select(across, true);
    EXPECT_TRUE(selection->IsInSelection(across)) << "met by the box";
    // BoxSelect toggles and does not just add, so offering the same object twice leaves it as it
    // was before.
    select(inside, false);
    EXPECT_FALSE(selection->IsInSelection(inside)) << "a second time takes it out";
    selection->Release();
}

// A tool whose objects keep their matrix in the tool, to see them mirrored.
class CMatrixTool : public CTestTool {
public:
    CMatrixTool() : CTestTool(kToolA, kToolNameList, 3) {}
    // Answers the matrix for whichever object is asked about and leaves other properties to the
    // base tool. FlipObject reads the current matrix here and hands the mirrored one to
    // SetObjProperty.
    int32_t GetObjProperty(CDrawContents* c, int32_t i, THandle* h, uint32_t s, uint32_t tag,
                           TValue* out, int16_t e, bool f) override {
        if (tag != kPropObjectMatrix) return CTestTool::GetObjProperty(c, i, h, s, tag, out, e, f);
        out->Set(kTMatrixClassTag, &matrix, sizeof matrix, false);
        return 0;
    }
    // Takes nothing but the matrix: unlike the getter it refuses other tags instead of passing
    // them on. The value's payload is the address of a matrix, which is copied into the tool.
    int32_t SetObjProperty(CDrawContents*, int32_t, THandle*, uint32_t, uint32_t tag,
                           const TValue* value, int16_t, uint16_t) override {
        if (tag != kPropObjectMatrix || !refuse.empty()) return kStatusRefused;
        std::memcpy(&matrix, reinterpret_cast<const void*>(value->payload), sizeof matrix);
        return kStatusDrawChanged;
    }
    // One matrix for all objects of the tool, so its changes add up from one flip to the next.
    TSMatrix matrix;
    // A text that is not empty makes the setter refuse. What it says does not matter.
    std::string refuse;
};

TEST_F(DrawObjects, MirroringScalesTheMatrixAndInvalidatesBeforeAndAfter) {
    auto* tool = new CMatrixTool;
    tool->extent = TRect(F(10), F(10), F(30), F(20));
    CDrawTool* table[1] = {tool};
    // Putting the tool directly into the contents' table makes FlipObject reach this one for the
    // object's matrix.
    contents->SetDrawToolPtrList(table, 1);
    const int32_t index = Append(Record(1, TRect(F(10), F(10), F(30), F(20))));
    CDrawView view(contents);
    // True mirrors left to right and negates `a`; false mirrors top to bottom and negates `d`.
    // Each flip works on the result of the one before.
    EXPECT_EQ(CDrawTool::FlipObject(contents, index, true), kStatusDrawChanged);
    EXPECT_EQ(tool->matrix.a, -kFixedOne);
    EXPECT_EQ(tool->matrix.d, kFixedOne);
    EXPECT_EQ(CDrawTool::FlipObject(contents, index, false), kStatusDrawChanged);
    EXPECT_EQ(tool->matrix.d, -kFixedOne);
    // Each flip adds the object's area before the change and the area after it, so two flips make
    // four rectangles.
    EXPECT_EQ(view.InvalidRects().size(), 4u) << "before and after, twice";
    tool->refuse = "yes";
    // A refused flip passes the setter's status on and leaves the count at 4, so not even the area
    // before the change is added.
    EXPECT_EQ(CDrawTool::FlipObject(contents, index, true), kStatusRefused);
    EXPECT_EQ(view.InvalidRects().size(), 4u) << "nothing more when refused";
    // The table is taken away before the tool is released, so that the contents do not keep a
    // pointer to a tool that is gone.
    contents->SetDrawToolPtrList(nullptr, 0);
    tool->Release();
}

TEST_F(DrawObjects, TheBackgroundInkIsTheStylesUnlessItIsTransparent) {
    module->LookupTool(kToolA, true);
    moduleDoc->GetDrawToolInfoIndex(kToolA);
    const int32_t plain = Append(Record(1, TRect(0, 0, F(10), F(10)), 0));
    EXPECT_EQ(CDrawTool::GetBackgroundInk(contents, plain).Record(), nullptr)
        << "no style: transparent";
    // The default fill may be missing or transparent, and then there is no ink to expect. The
    // second check therefore runs only for a style that really fills.
    const int16_t fill = styles->DefaultFillStyle();
    if (fill != 0 && !styles->IsTransparent(fill)) {
        const int32_t filled = Append(Record(1, TRect(0, 0, F(10), F(10)), fill));
        EXPECT_NE(CDrawTool::GetBackgroundInk(contents, filled).Record(), nullptr);
    }
}

// A focus that logs how it is clipped.
class TClipRecorder : public TDrawRecorder {
public:
    // Notes the call without passing it to the base recorder and answers 1, which the tool's
    // ClipShape hands on as success.
    uint8_t ClipShape(int16_t mode, RShape shape, int16_t part) override {
        clips.push_back({mode, part, shape.Type()});
        return 1;
    }
    // Only the type of the shape is kept, which is enough to see whether the object's own shape
    // arrived.
    struct TClip {
        int16_t mode, part, kind;
    };
    std::vector<TClip> clips;
};

TEST_F(DrawObjects, ClippingToAnObjectUsesItsShapeAndAnEmptyShapeClipsNothing) {
    auto* tool = static_cast<CTestTool*>(module->LookupTool(kToolA, true));
    moduleDoc->GetDrawToolInfoIndex(kToolA);
    const int32_t index = Append(Record(1, TRect(0, 0, F(10), F(10))));
    auto* focus = new TClipRecorder;
    tool->extent = TRect(0, 0, F(10), F(10));
    // True clips by the object's shape and arrives as mode 1 with part 2. False arrives as mode 0,
    // with part 0 because this tool has no border.
    EXPECT_TRUE(CDrawTool::ClipShape(focus, contents, index, true, 0));
    EXPECT_TRUE(CDrawTool::ClipShape(focus, contents, index, false, 0));
    ASSERT_EQ(focus->clips.size(), 2u);
    EXPECT_EQ(focus->clips[0].mode, 1) << "by the shape";
    EXPECT_EQ(focus->clips[0].part, 2);
    EXPECT_EQ(focus->clips[0].kind, kShapeRect);
    EXPECT_EQ(focus->clips[1].mode, 0);
    EXPECT_EQ(focus->clips[1].part, 0) << "a tool without a border";
    focus->Release();
    // A null focus is answered with an exception carrying kStatusMissing, not with a false result.
    EXPECT_ERROR_STATUS(CDrawTool::ClipShape(nullptr, contents, index, true, 0), kStatusMissing);
}

} // namespace
