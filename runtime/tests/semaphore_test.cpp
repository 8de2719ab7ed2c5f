#include "runtime/semaphore.h"

#include "core/tests/kernel_fixture.h"

namespace {

class SemaphoreTest : public KernelTest {};

TEST_F(SemaphoreTest, OwnerSemaphoreLinkIsClearedByItsOwner) {
    auto* o = new CObject;
    COwnerSemaphore* s = o->CreateSemaphore();
    s->AddRef();
    EXPECT_EQ(s->Owner(), o);
    EXPECT_TRUE(s->IsA(kCOwnerSemaphoreClassTag));
    auto* copy = new CObject(*o); // a copy has a semaphore of its own
    ASSERT_NE(copy->Semaphore(), nullptr);
    EXPECT_NE(copy->Semaphore(), s);
    EXPECT_EQ(copy->Semaphore()->Owner(), copy);
    copy->Release();
    o->Release();
    EXPECT_EQ(s->Owner(), nullptr);
    s->Release();
}

} // namespace
