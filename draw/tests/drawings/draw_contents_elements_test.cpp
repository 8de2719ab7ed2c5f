// New objects made by the drawing's create-element message: the place the location names, the
// kind's creation from the data with the creation's properties, the result that names the new
// object, what a failing creation leaves behind (nothing), and the undo of a posted creation.
#include "draw/tests/tools/rect_fixture.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "core/kernel/value_list.h"
#include "core/lists/list.h"
#include "components/tests/host_messages.h"
#include "core/tests/exception_expect.h"
#include "draw/drawings/draw_record_access.h"
#include "draw/drawings/draw_selection.h"
#include "draw/tools/bezier_tool.h"
#include "draw/tools/mouse_create.h"
#include "draw/tools/poly_tool.h"
#include "runtime/application/application.h"
#include "draw/drawings/draw_undoer.h"
#include "runtime/tests/dispatch_fixture.h"
#include "runtime/application/undo/undo_behavior.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kOpacity = 0x0007D42A;
constexpr uint32_t kTypeOpacity = 0x000B6000;

class CreateElement : public RectTools {
protected:
    // Sends the create-element message; answers its status and, in `made`, the object the
    // result names.
    int32_t Create(uint32_t classTag, const TValue* data, const TValue* location,
                   const TValue* properties, int32_t* made = nullptr) {
        TValue cls(kTypeTag, classTag);
        TMessage message(kMsgCreateElement, nullptr, 0, 1, kParamCreateClass, kEncodeCopy, &cls);
        if (data) message.AddElement(kParamCreateData, const_cast<TValue*>(data), true);
        if (location) message.AddElement(kParamCreatePlace, const_cast<TValue*>(location), true);
        if (properties)
            message.AddElement(kParamCreateProperties, const_cast<TValue*>(properties), true);
        TValue empty;
        message.AddElement(kElemResult, &empty, true);
        const int32_t status = contents->Message(&message);
        if (made) {
            *made = 0;
            if (TValue* result = message.LookupParameter(kElemResult)) {
                int16_t part = 0;
                uint16_t sub = 0;
                if (result->Type() == kTypeToken)
                    contents->ResolvePartCode(static_cast<TToken*>(result)->PartCode(), made, &part,
                                              &sub);
                result->Release();
            }
        }
        return status;
    }
    // A token of the place (object, position kind) in the drawing.
    TToken Place(int32_t index, uint16_t position) {
        TValue* code = contents->MakePartCode(index, 0, position);
        TToken token(contents, code);
        code->Release();
        return token;
    }
    static TValue RectValue(const TRect& r) {
        TValue v;
        v.Set(kTypeRect, &r, sizeof r, false);
        return v;
    }
};

TEST_F(CreateElement, TheLocationPlacesTheNewObjectAndTheResultNamesIt) {
    struct TCase {
        std::optional<std::pair<int32_t, uint16_t>> place; // object, position kind
        int32_t want;
    } const cases[] = {
        {std::nullopt, 4}, // no location: on top
        {{{0, 1}}, 4},     // the drawing's beginning: on top
        {{{2, 2}}, 3},     // before object 2: directly above it
        {{{2, 4}}, 2},     // after object 2: directly below it
        {{{0, 8}}, 1},     // the end: at the bottom
    };
    for (int i = 0; i < 3; ++i)
        Make(rectTool);
    const TRect r(F(1), F(2), F(30), F(40));
    const TValue data = RectValue(r);
    for (const TCase& c : cases) {
        std::optional<TToken> location;
        if (c.place) location = Place(c.place->first, c.place->second);
        int32_t made = 0;
        ASSERT_EQ(
            Create(kCOvalDToolClassTag, &data, location ? &*location : nullptr, nullptr, &made), 0);
        EXPECT_EQ(made, c.want);
        ASSERT_EQ(contents->Count(), 4);
        EXPECT_EQ(contents->GetPrimitiveToolClass(c.want), ovalTool);
        EXPECT_EQ(DefRect(c.want), r);
        EXPECT_EQ(Header(c.want).flags, kNewOvalFlags | kDrawObjPrints);
        ovalTool->Delete(contents, c.want, 0);
    }
}

TEST_F(CreateElement, TheCreationsPropertiesAreGivenToTheNewObject) {
    TRecord properties;
    TValue half(kTypeOpacity, static_cast<uint32_t>(F(0.5)));
    properties.AddElement(kOpacity, &half, true);
    TValue unknown(kTypeInt32, 1); // refused by every tool: left out
    properties.AddElement(0x7E57000A, &unknown, true);
    int32_t made = 0;
    ASSERT_EQ(Create(kCRectDToolClassTag, nullptr, nullptr, &properties, &made), 0);
    ASSERT_EQ(made, 1);
    EXPECT_EQ(DefRect(made), TRect(F(10), F(10), F(110), F(110))) << "no data: the default";
    EXPECT_EQ(FixedProp(made, kOpacity), F(0.5));
}

TEST_F(CreateElement, AFailingCreationLeavesNoObject) {
    Make(rectTool);
    const TValue notARect(kTypeInt32, 5);
    EXPECT_NE(ErrorStatusOf([&] { Create(kCRectDToolClassTag, &notARect, nullptr, nullptr); }), 0)
        << "the kind could not read the data";
    EXPECT_EQ(contents->Count(), 1);
    const TValue notARecord(kTypeInt32, 5);
    EXPECT_ERROR_STATUS(Create(kCRectDToolClassTag, nullptr, nullptr, &notARecord),
                        static_cast<int32_t>(0x8007D0C8));
    // A class without a tool.
    EXPECT_ERROR_STATUS(Create(0x7E57F042, nullptr, nullptr, nullptr),
                        static_cast<int32_t>(0x8007D058));
    EXPECT_EQ(contents->Count(), 1);
}

// A drawing may be asked for an object of a tool that nobody has chosen yet (a page's frame):
// the module makes the tool then; a class that is no tool still names no object.
TEST_F(DrawTest, AToolIsMadeTheFirstTimeAnObjectOfItsClassIsAskedFor) {
    ASSERT_EQ(module->LookupTool(kCRectDToolClassTag, false), nullptr);
    auto create = [&](uint32_t classTag) {
        TValue cls(kTypeTag, classTag);
        TMessage message(kMsgCreateElement, nullptr, 0, 1, kParamCreateClass, kEncodeCopy, &cls);
        return contents->Message(&message);
    };
    EXPECT_EQ(create(kCRectDToolClassTag), 0);
    CDrawTool* made = module->LookupTool(kCRectDToolClassTag, false);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(contents->Count(), 1);
    EXPECT_EQ(contents->GetPrimitiveToolClass(1), made);
    EXPECT_ERROR_STATUS(create(kCDrawContentsClassTag), static_cast<int32_t>(0x8007D058));
    EXPECT_EQ(contents->Count(), 1);
}

// An observer that keeps the new-object element of the drawing's change notices.
class CNewObjectLog : public CObject {
public:
    static TClass sClass;
    static void RegisterClass() { host_messages::EnterHandler(&sClass, 0x3C334, &Heard); }
    TClass* Class() const override { return &sClass; }
    static uintptr_t Heard(CObject* self, TMessage* message) {
        TValue* which = message->LookupParameter(0x14E6887);
        static_cast<CNewObjectLog*>(self)->made.push_back(
            which ? static_cast<int32_t>(which->payload) : 0);
        if (which) which->Release();
        return 0;
    }
    std::vector<int32_t> made;
};
TClass CNewObjectLog::sClass(0x7E57D842, kCObjectClassTag, 0, &CNewObjectLog::RegisterClass);

TEST_F(CreateElement, TheObserversHearWhichObjectWasMade) {
    Make(rectTool);
    auto* observer = new CNewObjectLog;
    contents->AddObserver(observer);
    const TToken bottom = Place(0, 8);
    ASSERT_EQ(Create(kCRectDToolClassTag, nullptr, &bottom, nullptr), 0);
    ASSERT_EQ(Create(kCRectDToolClassTag, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(observer->made, (std::vector<int32_t>{1, 3}));
    contents->RemoveObserver(observer);
    observer->Release();
}

TEST_F(CreateElement, UndoIsSuspendedOnlyWhileTheToolBuildsTheObject) {
    auto* app = new CApplication;
    app->SetUndoLevel(1);
    auto* undo = new CUndoBehavior;
    contents->AttachBehavior(undo);
    contents->SuspendUndo(true);
    ASSERT_EQ(undo->Suspension(), 1) << "the drawing reaches its undo behaviour";
    contents->SuspendUndo(false);
    ASSERT_EQ(Create(kCRectDToolClassTag, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(undo->Suspension(), 0);
    const TValue notARect(kTypeInt32, 5);
    EXPECT_NE(ErrorStatusOf([&] { Create(kCRectDToolClassTag, &notARect, nullptr, nullptr); }), 0);
    EXPECT_EQ(undo->Suspension(), 0) << "also after a failed creation";
    contents->DetachBehavior(undo);
    undo->Release();
    app->Release();
}

// The program around the drawing as a user sees it: the test's thread is the main thread, the
// posted messages run on a user thread, and the drawing has an undo behaviour.
class PostedCreation : public CreateElement {
protected:
    void SetUp() override {
        CreateElement::SetUp();
        program.Start(contents);
        app = program.app;
        undo = program.undo;
    }
    void TearDown() override {
        program.Stop();
        CreateElement::TearDown();
    }
    // Posts the create-element message as the mouse does: recorded, keeping its answer.
    void PostCreate(uint32_t classTag, const TValue* data, const TValue* properties) {
        TempRef<TMessage> message(new TMessage(kMsgCreateElement, nullptr));
        TValue cls(kTypeTag, classTag);
        message->AddElement(kParamCreateClass, &cls, true);
        if (data) message->AddElement(kParamCreateData, const_cast<TValue*>(data), true);
        if (properties)
            message->AddElement(kParamCreateProperties, const_cast<TValue*>(properties), true);
        app->MsgDispatcher()->PostMessage(message.Get(), contents, nullptr,
                                          kPostRecord | kPostReturnsResult);
    }
    bool Settle() { return program.Settle(); }
    std::vector<uint8_t> Bytes(int32_t index) {
        std::vector<uint8_t> r(contents->ObjectDataSize(index));
        contents->GetObjectData(index, r.data(), static_cast<uint32_t>(r.size()), nullptr);
        return r;
    }
    // The drawing's property lists, as one comparable text: key and count of each.
    std::string Lists() {
        std::string out;
        for (CList* list = contents->PropertyLists(); list; list = list->NextList())
            out += std::to_string(list->ListKey()) + ":" + std::to_string(list->Count()) + " ";
        return out;
    }
    bool Hidden(int32_t index) { return (Header(index).flags & kDrawObjHidden) != 0; }

    TUndoProgram program;
    CApplication* app = nullptr;
    CUndoBehavior* undo = nullptr;
};

TEST_F(PostedCreation, UndoHidesThePostedRectangleAndRedoBringsItBack) {
    Make(ovalTool);
    const std::string listsBefore = Lists();
    const TRect r(F(5), F(6), F(45), F(36));
    const TValue data = RectValue(r);
    TRecord properties;
    TValue half(kTypeOpacity, static_cast<uint32_t>(F(0.5)));
    properties.AddElement(kOpacity, &half, true);
    {
        TUndoGroup group;
        PostCreate(kCRectDToolClassTag, &data, &properties);
    }
    ASSERT_TRUE(Settle());
    ASSERT_EQ(contents->Count(), 2);
    const int32_t made = 2;
    ASSERT_EQ(contents->GetPrimitiveToolClass(made), rectTool);
    ASSERT_FALSE(Hidden(made));
    const std::vector<uint8_t> record = Bytes(made);
    const std::string listsMade = Lists();
    ASSERT_EQ(undo->Undoers().size(), 1u) << "one step, one record: the tool's own went unheard";
    auto* undoer = static_cast<CDrawUndoer*>(undo->Undoers()[0]);
    EXPECT_EQ(undoer->UndoKind(), kDrawUndoCreate);
    EXPECT_EQ(undoer->Kind(), kMsgCreateElement) << "the record's task";

    undo->Undo();
    EXPECT_TRUE(Hidden(made));
    EXPECT_EQ(contents->Count(), 2) << "kept hidden while the undo can be redone";
    undo->Redo();
    EXPECT_FALSE(Hidden(made));
    EXPECT_EQ(Bytes(made), record);
    EXPECT_EQ(Lists(), listsMade);
    EXPECT_EQ(FixedProp(made, kOpacity), F(0.5));
    // Undone and then dropped with the history: the rectangle goes with what it held.
    undo->Undo();
    undo->KillUndo();
    EXPECT_EQ(contents->Count(), 1);
    EXPECT_EQ(Lists(), listsBefore);
}

// A Bezier path's points changed as its point editor changes them (a posted, recorded change
// of the point list) are put back by undo and changed again by redo.
TEST_F(PostedCreation, UndoPutsBackTheBezierPointsAPointEditPosted) {
    auto* bezier = static_cast<CBezierDTool*>(module->LookupTool(kCBezierDToolClassTag, true));
    ASSERT_NE(bezier, nullptr);
    TDrawObjHeader h{};
    h.toolInfoIndex = moduleDoc->GetDrawToolInfoIndex(kCBezierDToolClassTag);
    std::vector<uint8_t> r(sizeof h);
    std::memcpy(r.data(), &h, sizeof h);
    const int32_t index = Append(r);
    const std::vector<TPoint> before = {TPoint(0, 0), TPoint(F(10), F(-10)), TPoint(F(20), F(-10)),
                                        TPoint(F(30), 0)};
    TValueList list;
    PointListValue(before, &list);
    ASSERT_EQ(bezier->Create(contents, index, &list, nullptr), 0);
    auto points = [&] {
        THeldDrawRecord record(contents, index, false);
        return CBezierDTool::Points(&record.handle);
    };
    std::vector<TPoint> after = before;
    after[2] = TPoint(F(25), F(5));
    TValueList changed;
    PointListValue(after, &changed);
    CDrawTool::SendObjectData(contents, index, kPropPointList, changed, false);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(points(), after);
    ASSERT_TRUE(undo->CanUndo());
    undo->Undo();
    EXPECT_EQ(points(), before);
    undo->Redo();
    EXPECT_EQ(points(), after);
}

TEST_F(PostedCreation, AFailedCreationLeavesNoUndoRecord) {
    const TValue notARect(kTypeInt32, 5);
    {
        TUndoGroup group;
        PostCreate(kCRectDToolClassTag, &notARect, nullptr);
    }
    ASSERT_TRUE(Settle());
    EXPECT_EQ(contents->Count(), 0);
    EXPECT_TRUE(undo->Undoers().empty());
    EXPECT_FALSE(undo->CanUndo());
}

TEST_F(PostedCreation, WithoutAnUndoBehaviourNothingIsRecorded) {
    contents->DetachBehavior(undo);
    {
        TUndoGroup group;
        PostCreate(kCRectDToolClassTag, nullptr, nullptr);
    }
    ASSERT_TRUE(Settle());
    contents->AttachBehavior(undo);
    EXPECT_EQ(contents->Count(), 1);
    EXPECT_TRUE(undo->Undoers().empty());
    EXPECT_FALSE(undo->CanUndo());
}

} // namespace
