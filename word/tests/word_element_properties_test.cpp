// The floating objects and hyperlinks of a range answer and take its properties through the
// operations their lists install: a frame that is not there is refused, each element of the
// range is asked in text order, a record form pairs each object's address with its value and
// is put back object by object.
#include "core/kernel/temp_ref.h"
#include "core/kernel/value_list.h"
#include "core/tests/kernel_fixture.h"
#include "storage/item_addresses/address.h"
#include "text/calculated/calculated_text.h"
#include "text/calculated/text_element_kinds.h"
#include "text/reflow/reflow_thread.h"
#include "word/testing/styled_text_place.h"
#include "word/text_selection_value.h"
#include "word/word_element_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using word_testing::TStyledTextPlace;

struct TAsked {
    uint16_t partBits;
    uint32_t code;
    uint32_t tag;
    bool recordForm;
    uint32_t value;
    bool operator==(const TAsked&) const = default;
};
std::vector<TAsked> gAsked;

// Each element answers its own code as a 32-bit integer; a set reports a change.
int32_t GetFloating(CFloatingObjects*, uint16_t bits, uint32_t code, uint32_t tag, TValue* out,
                    bool recordForm) {
    gAsked.push_back({bits, code, tag, recordForm, 0});
    if (out) out->Set(kTypeInt32, code);
    return static_cast<int32_t>(code & 0xFF);
}
int32_t SetFloating(CFloatingObjects*, uint16_t bits, uint32_t code, uint32_t tag,
                    const TValue* value) {
    gAsked.push_back({bits, code, tag, false, value ? static_cast<uint32_t>(value->payload) : 0});
    return 1;
}
int32_t GetLink(CHyperLinks*, uint32_t code, uint32_t tag, TValue* out) {
    gAsked.push_back({0, code, tag, false, 0});
    if (out) out->Set(kTypeInt32, code);
    return 0;
}

constexpr uint32_t kFloatingTag = 0x7D0BA;
constexpr uint32_t kLinkTag = 0x160F81A;
constexpr uint32_t kOtherTag = 0x15E0B5A;

class WordElementPropertiesTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        place = new TStyledTextPlace;
        CWordContents* text = place->Text();
        const TTextRange body = text->BodyRange();
        const std::u16string chars = u"one two three four five six seven\r";
        text->ReplaceText(&body, nullptr, chars.data(), static_cast<int32_t>(chars.size()), 0);
        gAsked.clear();
        previous = SetElementPropertyCalls({GetFloating, SetFloating, GetLink, nullptr});
    }
    void TearDown() override {
        SetElementPropertyCalls(previous);
        delete place;
        if (CReflowThread* thread = CReflowThread::Get(false)) thread->Release();
        KernelTest::TearDown();
    }
    // One-character elements of the list at the positions, made in the order given.
    std::vector<uint32_t> Elements(int32_t kind, const std::vector<int32_t>& at) {
        auto* list = static_cast<CCalculatedText*>(place->Text()->ElementList(kind, true));
        std::vector<uint32_t> codes;
        for (const int32_t p : at) {
            TTextElemRecord r;
            r.head.range.start = place->Blocks()->NewTPAt(p, 0);
            r.head.range.end = place->Blocks()->NewTPAt(p + 1, 0);
            codes.push_back(list->CreateTextElem(&r));
        }
        return codes;
    }
    TempRef<TValue> Range(int32_t from, int32_t to, uint16_t flags = 0) {
        CTextBlockList* blocks = place->Blocks();
        const TTextRange range{blocks->NewTPAt(from, 0), blocks->NewTPAt(to, 0), 0};
        // The value takes the two pointers.
        TempRef<TValue> value(place->Text()->SelectionValue(&range, nullptr, 0));
        if (TTextSelectionRecord* record = TextSelectionRecord(value.Get())) record->flags |= flags;
        return value;
    }
    TStyledTextPlace* place = nullptr;
    TElementPropertyCalls previous;
};

TEST_F(WordElementPropertiesTest, AFrameOfATextWithoutFloatingObjectsIsRefusedAtOnce) {
    for (const uint16_t part : {kSelectionFrameLine, kSelectionFrameFill}) {
        TempRef<TValue> frame = Range(0, 5, part);
        TValue out;
        EXPECT_EQ(place->Text()->GetProperty(kFloatingTag, &out, frame.Get(), false),
                  kStatusRefused);
    }
    EXPECT_TRUE(gAsked.empty());
}

TEST_F(WordElementPropertiesTest, TheFloatingObjectsOfARangeAnswerInTextOrder) {
    // Made out of text order; the one at 20 lies outside the range.
    const std::vector<uint32_t> codes = Elements(kListFloatingObjects, {8, 2, 20});
    TempRef<TValue> range = Range(0, 12);
    TValue out;
    const int32_t status = place->Text()->GetProperty(kFloatingTag, &out, range.Get(), false);
    const std::vector<TAsked> expected = {{0, codes[1], kFloatingTag, false, 0},
                                          {0, codes[0], kFloatingTag, false, 0}};
    EXPECT_EQ(gAsked, expected);
    EXPECT_EQ(status, static_cast<int32_t>(codes[0] & 0xFF)) << "the last answer";
    EXPECT_EQ(out.payload, codes[0]);
}

TEST_F(WordElementPropertiesTest, ARecordOfTheFloatingObjectsIsPutBackObjectByObject) {
    const std::vector<uint32_t> codes = Elements(kListFloatingObjects, {3, 9});
    TempRef<TValue> range = Range(0, 12);
    TValue record;
    ASSERT_GE(place->Text()->GetProperty(kFloatingTag, &record, range.Get(), true), 0);
    ASSERT_EQ(record.RecordType(), kRecordTypeRestore);
    const auto* pairs = static_cast<const TRecord*>(&record);
    for (uint32_t k = 0; k < 2; ++k) {
        TempRef<TValue> address(pairs->LookupElement(2 * k + 1));
        TempRef<TValue> value(pairs->LookupElement(2 * k + 2));
        ASSERT_TRUE(address && value) << k;
        EXPECT_EQ(address->typeId, kTypeAddressPart);
        EXPECT_EQ(address->payload, codes[k]);
        EXPECT_EQ(value->payload, codes[k]);
    }
    TempRef<TValue> parts(pairs->LookupElement(kKeyRestoreFrameParts));
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->payload, 0u);
    // Replayed, each object takes its own value back.
    gAsked.clear();
    EXPECT_EQ(place->Text()->SetProperty(kFloatingTag, &record, nullptr), 1) << "the last answer";
    const std::vector<TAsked> expected = {{0, codes[0], kFloatingTag, false, codes[0]},
                                          {0, codes[1], kFloatingTag, false, codes[1]}};
    EXPECT_EQ(gAsked, expected);
}

TEST_F(WordElementPropertiesTest, ATagOfNoElementKindOrARangeWithoutElementsGoesOn) {
    Elements(kListFloatingObjects, {3});
    const std::vector<uint32_t> links = Elements(kListHyperLinks, {14, 18});
    TValue out;
    TempRef<TValue> all = Range(0, 30);
    place->Text()->GetProperty(kOtherTag, &out, all.Get(), false);
    EXPECT_TRUE(gAsked.empty()) << "not a tag of floating objects or links";
    // The links of the range answer their tag; a range without links leaves it to the rest.
    place->Text()->GetProperty(kLinkTag, &out, all.Get(), false);
    const std::vector<TAsked> expected = {{0, links[0], kLinkTag, false, 0},
                                          {0, links[1], kLinkTag, false, 0}};
    EXPECT_EQ(gAsked, expected);
    gAsked.clear();
    TempRef<TValue> before = Range(0, 10);
    place->Text()->GetProperty(kLinkTag, &out, before.Get(), false);
    EXPECT_TRUE(gAsked.empty());
    // Without the lists' operations the stages pass every request on.
    SetElementPropertyCalls({});
    place->Text()->GetProperty(kFloatingTag, &out, all.Get(), false);
    place->Text()->GetProperty(kLinkTag, &out, all.Get(), false);
    EXPECT_TRUE(gAsked.empty());
}

} // namespace
