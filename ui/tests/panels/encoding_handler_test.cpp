// The encoding dialog's model: it reads the dialog's record through its panel's target, answers
// the converters, the choice and a preview of the data, and writes the choice into the record.
#include "ui/panels/encoding_handler.h"

#include "core/kernel/constructor_list.h"
#include "core/kernel/ptr_stream.h"
#include "core/kernel/stream_status.h"
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/strings/str_list.h"
#include "core/strings/unicode_conversion.h"
#include "core/tests/kernel_fixture.h"
#include "text/encodings/script_manager.h"
#include "ui/views/windows/window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The dialog's record as an object: properties are its elements.
class TAskRecord : public CObject {
public:
    // LookupElement hands over a reference, so the element is copied into out and then released. A
    // tag the record lacks goes on to CObject, which keeps the ordinary object properties working.
    int32_t GetProperty(uint32_t tag, TValue* out, const TValue* parameter, bool flag) override {
        TValue* element = record.LookupElement(tag);
        if (!element) return CObject::GetProperty(tag, out, parameter, flag);
        *out = *element;
        element->Release();
        return 0;
    }
    int32_t SetProperty(uint32_t tag, const TValue* value, const TValue*) override {
        // SetElement wants a pointer to a value it may change, so the const argument is copied
        // first.
        TValue copy(*value);
        record.SetElement(tag, &copy, true);
        // Counts only writes that arrive as a property. Ask fills the record directly and leaves
        // the count at 0, so a test can tell what the handler itself wrote.
        ++writes;
        return 0;
    }
    // An element that is missing and one that holds no string both come back as an empty string.
    std::string Converter() {
        TValue* element = record.LookupElement(kElemAskConverter);
        if (!element) return "";
        TempRef<CStr> name(element->AcquireStr());
        element->Release();
        return name ? name->ToUTF8() : "";
    }

    TRecord record;
    int writes = 0;
};

class EncodingHandlerTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        asked = TempRef<TAskRecord>(new TAskRecord);
        panel = TempRef<CPanel>(new CPanel);
        // The record becomes the panel's target here, before a test builds a handler on the panel,
        // because the handler has no other way to reach it.
        const TValue object(asked.Get(), kCObjectClassTag);
        panel->panelTarget.SetTarget(&object);
    }
    void TearDown() override {
        // The panel goes before the record that is its target, and both go before the kernel they
        // were made in.
        panel.Clear();
        asked.Clear();
        KernelTest::TearDown();
    }

    // Fills the record as the dialog's caller would. The data element holds the bare address and
    // not the bytes, so the buffer passed in must stay alive until the preview has been read.
    void Ask(const char* converter, const void* data, int32_t length) {
        TempRef<CStr> name(CStr::Create(converter));
        TValue value;
        value.Set(name.Get(), kCStrClassTag);
        asked->record.SetElement(kElemAskConverter, &value, true);
        // Going through uint32_t keeps the upper half of a 64-bit payload zero; a direct cast
        // would extend the sign of a negative length into it.
        TValue size(kTypeInt32, static_cast<uintptr_t>(static_cast<uint32_t>(length)));
        asked->record.SetElement(kElemAskLength, &size, true);
        TValue pointer(0x32050, reinterpret_cast<uintptr_t>(data));
        asked->record.SetElement(kElemAskData, &pointer, true);
    }

    static std::string Preview(CEncodingHandler* handler) {
        TValue out;
        EXPECT_EQ(handler->GetProperty(kPropEncodingPreview, &out, nullptr, false), 0x3C0A8);
        TempRef<CStr> text(out.AcquireStr());
        return text ? text->ToUTF8() : "<none>";
    }

    TempRef<TAskRecord> asked;
    TempRef<CPanel> panel;
};

TEST_F(EncodingHandlerTest, ThePreviewSkipsLeadingWhiteSpaceAndLooksFurtherWhenLittleFollows) {
    // Four bytes of blanks and returns come before 13 bytes of text. The é takes two of those
    // bytes and must come back whole.
    const std::string text = " \r \rCaf\xC3\xA9 au lait";
    Ask("UTF-8", text.data(), static_cast<int32_t>(text.size()));
    TempRef<CEncodingHandler> handler(new CEncodingHandler(panel.Get()));
    EXPECT_EQ(Preview(handler.Get()), "Caf\xC3\xA9 au lait");

    // Four hundred blanks fill the first look: the second one, of 800 bytes, finds the text.
    const std::string padded = std::string(CEncodingHandler::kPreviewBytes, ' ') + "Tail";
    // The record gives 404 bytes, so the second look has to stop at the data's end although it
    // could take 800.
    Ask("UTF-8", padded.data(), static_cast<int32_t>(padded.size()));
    TempRef<CEncodingHandler> second(new CEncodingHandler(panel.Get()));
    EXPECT_EQ(Preview(second.Get()), "Tail");

    // Plenty of text: only the first 400 bytes are shown.
    const std::string longText(1000, 'x');
    Ask("UTF-8", longText.data(), static_cast<int32_t>(longText.size()));
    TempRef<CEncodingHandler> third(new CEncodingHandler(panel.Get()));
    // Each x is one byte in UTF-8, so the size of the preview is also the number of bytes that
    // were read.
    EXPECT_EQ(Preview(third.Get()).size(), 400u);
}

TEST_F(EncodingHandlerTest, AStreamIsPreviewedFromWhereItStandsAndSetBack) {
    const char bytes[] = "skip  Stream text";
    TempRef<TPtrStream> stream(new TPtrStream(bytes, static_cast<int32_t>(sizeof bytes - 1)));
    // The stream holds 17 bytes. From position 4 there are 13 left, two blanks and "Stream text",
    // which is the length given to Ask.
    stream->SetPos(4);
    Ask("UTF-8", nullptr, 13);
    TValue data;
    data.Set(stream.Get(), kTStreamClassTag);
    // Replaces the null pointer that Ask stored: the same element can hold either an address or a
    // stream object.
    asked->record.SetElement(kElemAskData, &data, true);
    TempRef<CEncodingHandler> handler(new CEncodingHandler(panel.Get()));
    EXPECT_EQ(Preview(handler.Get()), "Stream text");
    // Reading the preview moved the stream, and whoever reads the data after the dialog must still
    // find it at 4.
    EXPECT_EQ(stream->GetPos(), 4);
}

TEST_F(EncodingHandlerTest, ChoosingAConverterWritesItIntoTheRecordAndAnswersTheChange) {
    const char text[] = "Plain";
    Ask("UTF-8", text, 5);
    TempRef<CEncodingHandler> handler(new CEncodingHandler(panel.Get()));
    TValue chosen;
    ASSERT_EQ(handler->GetProperty(kPropEncodingChosen, &chosen, nullptr, false), 0);
    EXPECT_EQ(chosen.Type(), kTypeIndex);
    EXPECT_EQ(chosen.GetIndex(), 1);

    TempRef<Sorvex::IUnicodeConversion> service(
        AcquireUnicodeInterface<Sorvex::IUnicodeConversion>());
    ASSERT_TRUE(service);
    // The index property and EncodingListConverterName share one numbering: choosing 2 must store
    // the name that the service gives for 2.
    TempRef<CStr> second(service->EncodingListConverterName(2));
    ASSERT_TRUE(second) << "the list has a converter at 2";
    const TValue two(kTypeIndex, 2);
    EXPECT_EQ(handler->SetProperty(kPropEncodingChosen, &two, nullptr), 0x3C028);
    EXPECT_EQ(asked->Converter(), second->ToUTF8());
    // Choosing the index that already stands answers 0 and leaves the record alone, so the write
    // count stays at 1.
    EXPECT_EQ(handler->SetProperty(kPropEncodingChosen, &two, nullptr), 0) << "no change";
    EXPECT_EQ(asked->writes, 1);

    // The converters to choose from are the service's list.
    TValue names;
    ASSERT_EQ(handler->GetProperty(kPropEncodingConverters, &names, nullptr, false), 0x3C0A8);
    TempRef<CStrList> list(static_cast<CStrList*>(names.AcquireObject(kCStrListClassTag)));
    ASSERT_TRUE(list);
    EXPECT_GT(list->Count(), 2);

    // An index with no converter (a separator of the list) moves on in the same direction.
    int32_t gap = 0;
    // The handler stands at 2 by now, so starting at 3 makes the move an upward one. The search
    // wants an empty place with a converter right behind it: with a gap at 5, choosing 5 must end
    // at 6.
    for (int32_t i = 3; i < list->Count() && !gap; ++i) {
        TempRef<CStr> at(service->EncodingListConverterName(i));
        TempRef<CStr> after(service->EncodingListConverterName(i + 1));
        if (!at && after) gap = i;
    }
    // Which places are empty depends on the service's list, so this part runs only when a gap was
    // found.
    if (gap) {
        TempRef<CStr> after(service->EncodingListConverterName(gap + 1));
        const TValue index(kTypeIndex, static_cast<uintptr_t>(gap));
        EXPECT_EQ(handler->SetProperty(kPropEncodingChosen, &index, nullptr), 0x3C028);
        EXPECT_EQ(asked->Converter(), after->ToUTF8());
        TValue now;
        handler->GetProperty(kPropEncodingChosen, &now, nullptr, false);
        // The index answers where the choice landed and not what was asked for, in step with the
        // name in the record.
        EXPECT_EQ(now.GetIndex(), gap + 1);
    }
}

TEST_F(EncodingHandlerTest, TheDialogMakesTheHandlerThroughTheConstructorList) {
    TGenericFunction make = nullptr;
    const int32_t index = gConstructorList->FindConstructor(kCEncodingHandlerClassTag, &make);
    // FindConstructor answers 0 for a class that is not registered, and Parameters is asked with
    // the index found here.
    ASSERT_NE(index, 0);
    ASSERT_NE(make, nullptr);
    const auto* parameters = gConstructorList->Parameters(index);
    ASSERT_NE(parameters, nullptr);
    ASSERT_EQ(parameters->size(), 2u);
    EXPECT_EQ((*parameters)[0].paramTag, kParamEncodingPanel);
    EXPECT_EQ((*parameters)[1].paramTag, kParamEncodingUnused);

    // Without a panel there is no record: no preview, the first index.
    TempRef<CEncodingHandler> alone(new CEncodingHandler(nullptr));
    EXPECT_EQ(Preview(alone.Get()), "");
}

} // namespace
