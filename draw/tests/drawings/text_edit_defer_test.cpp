// A property of the object being edited in place is not changed at once but posted to the
// drawing as a SetData message, which runs once the edit lets it. A test tool stands for the
// text frame being edited.
#include "draw/tests/tools/rect_fixture.h"

#include "core/kernel/data_exchange.h"
#include "core/kernel/message.h"
#include "core/kernel/token.h"
#include "runtime/application/application.h"
#include "runtime/application/dispatch/msg_dispatcher.h"

#include <gtest/gtest.h>

namespace {

// Adds an application with dispatchers to the rectangle fixture, so that a posted message has a
// queue to wait in where a test can read it.
class TextEditDefer : public RectTools {
protected:
    void SetUp() override {
        RectTools::SetUp();
        app = new CApplication;
        app->MakeDispatchers();
        // The stand-in for the text frame being edited.
        auto* standIn = static_cast<CTestTool*>(module->LookupTool(kToolA, true));
        // This extent differs on purpose from the 10 by 10 rectangle stored in the record below,
        // so a later check can tell which of the two a conversion took.
        standIn->extent = TRect(F(5), F(5), F(25), F(15));
        edited = Append(Record(moduleDoc->GetDrawToolInfoIndex(kToolA), TRect(0, 0, F(10), F(10))));
    }
    // The session ends and the queue is flushed first, while the application and the drawing that
    // a waiting message names as its receiver are still there. The base fixture goes last,
    // mirroring SetUp.
    void TearDown() override {
        contents->SetTextEditSession(0, 0);
        app->MsgDispatcher()->FlushQueue();
        app->Release();
        RectTools::TearDown();
    }
    TMsgQueueElement* FirstPosted() { return app->MsgDispatcher()->MainQueue()->First(); }

    CApplication* app = nullptr;
    int32_t edited = 0;
};

TEST_F(TextEditDefer, TheClassOfTheObjectInEditIsPostedAsSetDataAndLeftAsItIs) {
    // The session names its object by a data reference, not by its index. The reference is taken
    // here and given back at the end of the test.
    const int32_t reference = contents->CreateObjectDataRef(edited, 0);
    contents->SetTextEditSession(1, reference);
    const TValue rectangle(kTypeTag, kCRectDToolClassTag);
    // The answer is 0, not kStatusDrawChanged, because nothing in the drawing has changed yet.
    EXPECT_EQ(Set(edited, kPropObjectKind, rectangle), 0);
    EXPECT_EQ(contents->GetPrimitiveToolClass(edited)->Class()->tag, kToolA) << "not converted";

    TMsgQueueElement* posted = FirstPosted();
    ASSERT_NE(posted, nullptr);
    EXPECT_EQ(posted->link.next, nullptr) << "one message";
    EXPECT_EQ(posted->receiver, contents);
    TMessage* message = posted->message;
    EXPECT_EQ(message->MessageTag(), kMsgSetData);
    // Both parameters looked up here are released by the test once they have been read.
    TValue* target = message->LookupParameter(kElemTarget);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->Type(), kTypeToken);
    auto* token = static_cast<TToken*>(target);
    EXPECT_EQ(token->Object(), contents);
    EXPECT_EQ(token->Property(), kPropObjectKind);
    int32_t index = 0;
    // Starts at -1 so that the 0 expected below can only come from ResolvePartCode.
    int16_t part = -1;
    uint16_t sub = 0;
    EXPECT_TRUE(contents->ResolvePartCode(token->PartCode(), &index, &part, &sub));
    EXPECT_EQ(index, edited);
    EXPECT_EQ(part, 0);
    target->Release();
    TValue* data = message->LookupParameter(kElemData);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetTag(), kCRectDToolClassTag);
    data->Release();
    contents->RemoveObjectDataRef(edited, 0);
}

TEST_F(TextEditDefer, OutsideTheEditOrForAnotherObjectTheClassChangesAtOnce) {
    const int32_t other = Make(rectTool);
    // The session edits the rectangle, not the test object; then no session at all.
    const int32_t reference = contents->CreateObjectDataRef(other, 0);
    contents->SetTextEditSession(1, reference);
    const TValue oval(kTypeTag, kCOvalDToolClassTag);
    EXPECT_EQ(Set(edited, kPropObjectClass, oval), kStatusDrawChanged);
    EXPECT_EQ(contents->GetPrimitiveToolClass(edited), ovalTool);
    EXPECT_EQ(DefRect(edited), TRect(F(5), F(5), F(25), F(15))) << "the test tool's extent";
    // The reference still names the other object, but the first argument 0 means no session, so
    // its class changes at once.
    contents->SetTextEditSession(0, reference);
    EXPECT_EQ(Set(other, kPropObjectClass, oval), kStatusDrawChanged);
    EXPECT_EQ(contents->GetPrimitiveToolClass(other), ovalTool);
    // Checked after both changes, so neither of them may have left a message behind.
    EXPECT_EQ(FirstPosted(), nullptr);
    contents->RemoveObjectDataRef(other, 0);
}

} // namespace
