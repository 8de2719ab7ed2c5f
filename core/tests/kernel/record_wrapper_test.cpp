#include "core/kernel/message.h"
#include "core/kernel/record_wrapper.h"
#include "core/kernel/value_list.h"
#include "core/tests/kernel_fixture.h"

namespace {

class RecordWrapperTest : public KernelTest {};

// Answers one property, reporting the parameter it was asked with.
class CDelegate : public CObject {
public:
    static TClass sClass;
    TClass* Class() const override { return &sClass; }
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        if (tag != 0x7201A) return CObject::GetProperty(tag, out, parameter, flag);
        out->AddToList(kTypeInt32, parameter ? parameter->GetInt32() : -1, true);
        return 0;
    }
};
TClass CDelegate::sClass(ClassId(0xF0300), kCObjectClassTag, 0, nullptr);

} // namespace

TEST_F(RecordWrapperTest, AnswersFromTheRecordThenTheDelegate) {
    auto* delegate = new CDelegate;
    TValue delegateParameter(kTypeInt32, 77);
    auto* read = new TRecord(0, 1, 0x7101A, kEncode32, kTypeInt32, 5u);
    auto* wrapper = new CRecordWrapper(nullptr, delegate, &delegateParameter, read, nullptr, 0);
    TValue out;
    EXPECT_EQ(wrapper->GetProperty(0x7101A, &out, nullptr, false), 0);
    EXPECT_EQ(out.GetInt32(), 5);
    TValue fromDelegate;
    EXPECT_EQ(wrapper->GetProperty(0x7201A, &fromDelegate, nullptr, false), 0);
    EXPECT_EQ(fromDelegate.GetInt32(), 77);
    TValue self;
    EXPECT_EQ(wrapper->GetProperty(kPropDelegateObject, &self, nullptr, false), 0);
    EXPECT_EQ(self.ObjectPayload(), delegate);
    TValue refused;
    EXPECT_EQ(wrapper->GetProperty(0x7101A, &refused, &delegateParameter, false), kStatusRefused);
    EXPECT_EQ(wrapper->GetProperty(kPropWrapperRefused, &refused, nullptr, false), kStatusRefused);

    // Writing goes to the record written (here the one read): set, replace, delete.
    TValue nine(kTypeInt32, 9);
    EXPECT_EQ(wrapper->SetProperty(0x7301A, &nine, nullptr), 0);
    EXPECT_EQ(wrapper->SetProperty(0x7101A, &nine, nullptr), 0);
    EXPECT_EQ(read->ElementCount(), 2);
    TValue empty;
    EXPECT_EQ(wrapper->SetProperty(0x7301A, &empty, nullptr), 0);
    EXPECT_EQ(read->ElementCount(), 1);
    EXPECT_EQ(wrapper->SetProperty(kPropWrapperReadOnly, &nine, nullptr), kStatusRefused);
    wrapper->Release();
    EXPECT_EQ(delegate->RefCount(), 1);
    EXPECT_EQ(static_cast<int32_t>(read->countOrOwner), 1);
    read->Release();
    delegate->Release();
}

TEST_F(RecordWrapperTest, AWrappedMessageShowsAndTakesItsTag) {
    auto* message = new TMessage(0x74014, nullptr);
    auto* wrapper = new CRecordWrapper(nullptr, nullptr, nullptr, message, nullptr, 0);
    TValue tag;
    EXPECT_EQ(wrapper->GetProperty(kPropMessageTag, &tag, nullptr, false), 0);
    EXPECT_EQ(tag.GetTag(), 0x74014u);
    TValue newTag(kTypeTag, 0x74024);
    EXPECT_EQ(wrapper->SetProperty(kPropMessageTag, &newTag, nullptr), kStatusFlagChanged);
    EXPECT_EQ(message->MessageTag(), 0x74024u);
    // Nothing to write into: refused.
    auto* readOnly = new CRecordWrapper(nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(readOnly->SetProperty(0x7101A, &newTag, nullptr), kStatusRefused);
    TValue nothing;
    EXPECT_EQ(readOnly->GetProperty(0x7101A, &nothing, nullptr, false), 0);
    EXPECT_TRUE(nothing.IsEmpty());
    readOnly->Release();
    wrapper->Release();
    message->Release();
}
