#include "core/services/single_object_iterator.h"

#include <gtest/gtest.h>

#include "core/kernel/object.h"
#include "core/tests/exception_expect.h"
#include "core/tests/kernel_fixture.h"

namespace {

class SingleObjectIterator : public KernelTest {};

TEST_F(SingleObjectIterator, YieldsTheObjectOnce) {
    auto* object = new CObject;
    ISorvexIterateUnknown* it = CreateSingleObjectIterator(object->UnknownInterface());
    EXPECT_EQ(object->RefCount(), 2);
    EXPECT_EQ(it->AcquireCurrent(IID_IVLUnknown), nullptr); // before Next
    EXPECT_TRUE(it->Next());
    IVLUnknown* current = it->AcquireCurrent(IID_IVLUnknown);
    EXPECT_EQ(current, object->UnknownInterface());
    current->Release();
    EXPECT_FALSE(it->Next());
    EXPECT_EQ(it->AcquireCurrent(IID_IVLUnknown), nullptr);
    EXPECT_FALSE(it->Next());
    it->Reset();
    EXPECT_TRUE(it->Next());
    EXPECT_FALSE(it->Next());

    IVLUnknown* same = it->AcquireInterface(IID_ISorvexIterateUnknown);
    EXPECT_EQ(same, it);
    EXPECT_EQ(it->AcquireInterface(IID_IVLProperty), nullptr);
    EXPECT_EQ(same->Release(), 1);
    EXPECT_EQ(it->Release(), 0); // frees itself and lets the object go
    EXPECT_EQ(object->RefCount(), 1);
    object->Release();
}

TEST_F(SingleObjectIterator, NullObjectThrowsMissing) {
    EXPECT_ERROR_STATUS(CreateSingleObjectIterator(nullptr), 0x80041018u);
}

} // namespace
