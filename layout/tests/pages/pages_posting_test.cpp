// Requests of pages and chains posted through the running message dispatcher.
#include "core/kernel/message.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "layout/pages/pages.h"
#include "runtime/tests/dispatch_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kMsgProbe = 0x7E0F1234;
constexpr uint32_t kElemProbe = 0x7E0F1217;

std::vector<int32_t> sArrived;

void NoteProbe(TMessage* message, uint32_t) {
    TempRef<TValue> value(message->LookupElement(kElemProbe));
    sArrived.push_back(value ? static_cast<int32_t>(value->payload) : -1);
}

using PostToDispatcherTest = DispatchTest;

// Callers post their own local messages; the queue runs them after the callers have returned.
TEST_F(PostToDispatcherTest, ALocalMessageArrivesWholeAfterItsScopeIsGone) {
    sArrived.clear();
    TMsgReg probe(kMsgProbe, &NoteProbe);
    dispatcher->Start();
    for (int32_t n : {17, 23}) {
        TMessage local(kMsgProbe, nullptr, 0, 0);
        TValue value(kTypeInt32, static_cast<uint32_t>(n));
        local.AddElement(kElemProbe, &value, true);
        PostToDispatcher(&local, nullptr, nullptr, 0);
    }
    ASSERT_TRUE(Settle());
    EXPECT_EQ(sArrived, (std::vector<int32_t>{17, 23}));
    sArrived.clear();
}

} // namespace
