// The tagged-access face of a record: the element walk, typed reads with their limits, and
// edits through the adapter.
#include "core/kernel/temp_ref.h"
#include "core/kernel/value.h"
#include "core/kernel/value_list.h"
#include "core/strings/str.h"
#include "core/tests/kernel_fixture.h"
#include "text/search/search_and_replace.h"
#include "text/search/tagged_record_access.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Arbitrary distinct tags; the tests use 0x999 as the tag that no element has.
constexpr uint32_t kTagA = 0x1000A;
constexpr uint32_t kTagB = 0x1000B;
constexpr uint32_t kTagText = 0x1000C;
// A rectangle, which no text converts to.
constexpr uint32_t kTypeRectangle = 0x74840;

class TaggedRecordAccessTest : public KernelTest {};

TEST_F(TaggedRecordAccessTest, TheWalkVisitsEveryElementAndEndsWithNull) {
    TRecord empty(kTypeRecord);
    XTaggedRecordAccess* none = new XTaggedRecordAccess(&empty);
    uint32_t tag = 0;
    int32_t size = 0;
    // An empty record ends the walk at its first step. The type is an optional answer, so null may
    // be passed for it.
    EXPECT_EQ(none->First(&tag, &size, nullptr), nullptr);
    none->Release();

    TRecord record(kTypeRecord);
    TValue a(kTypeBoolean, uintptr_t{1});
    TValue b(kTypeInt32, uintptr_t{7});
    record.SetElement(kTagA, &a, true);
    record.SetElement(kTagB, &b, true);
    XTaggedRecordAccess* access = new XTaggedRecordAccess(&record);
    uint32_t type = 0;
    // The walk is expected to give the elements in the order they were set, kTagA before kTagB.
    ASSERT_NE(access->First(&tag, &size, &type), nullptr);
    EXPECT_EQ(tag, kTagA);
    EXPECT_EQ(type, kTypeBoolean);
    const void* second = access->Next(&tag, &size, &type);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(tag, kTagB);
    int32_t seven = 0;
    // The element comes back as untyped bytes, so it is copied into an integer and not read
    // through a cast pointer.
    std::memcpy(&seven, second, sizeof seven);
    EXPECT_EQ(seven, 7);
    // After the second and last element the walk answers null, which is what a loop over the
    // elements stops on.
    EXPECT_EQ(access->Next(&tag, &size, &type), nullptr);
    // Typed lookups ask for the type; untyped ones answer it.
    EXPECT_EQ(access->FindTyped(kTagA, kTypeInt32, &size, false), nullptr);
    // The same tag that failed as an integer is found under its own type, so the null before came
    // from the type and not from the tag.
    EXPECT_NE(access->FindTyped(kTagA, kTypeBoolean, &size, false), nullptr);
    EXPECT_EQ(access->Find(0x999, &size, &type, false), nullptr);
    access->Release();
}

TEST_F(TaggedRecordAccessTest, TypedDataIsCutToTheMaximumAndMissingOrUnconvertibleElementsSaySo) {
    TRecord record(kTypeRecord);
    TSafeObjPtr text(CStr::Create("abcdef"));
    TValue string(text.Get(), kCStrClassTag);
    record.SetElement(kTagText, &string, true);
    TValue number(kTypeInt32, uintptr_t{0x01020304});
    record.SetElement(kTagA, &number, true);
    XTaggedRecordAccess* access = new XTaggedRecordAccess(&record);
    uint8_t buffer[16] = {};
    // The answer is the number of bytes after the cut: two of the integer's four. A maximum of 0
    // means no limit, so the next call answers 4, and the buffer must then have room for the whole
    // element.
    EXPECT_EQ(access->GetTypedData(kTagA, kTypeInt32, buffer, 2), 2);
    EXPECT_EQ(access->GetTypedData(kTagA, kTypeInt32, buffer, 0), 4);
    // The two failures are told apart: -1 says that no element has the tag, -2 that the element is
    // there but does not convert to the type asked for.
    EXPECT_EQ(access->GetTypedData(0x999, kTypeInt32, buffer, 0), -1);
    EXPECT_EQ(access->GetData(0x999, buffer, 16), -1);
    // A text that is no number cannot become one.
    EXPECT_EQ(access->GetTypedData(kTagText, kTypeRectangle, buffer, 0), -2);
    // GetString hands over a reference, which the TempRef gives back at the end of the test.
    TempRef<CStr> read(access->GetString(kTagText, nullptr, 0, 0));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ToUTF16(), u"abcdef");
    // An integer element is not turned into text here; GetString answers null for it.
    EXPECT_EQ(access->GetString(kTagA, nullptr, 0, 0), nullptr);
    access->Release();
}

TEST_F(TaggedRecordAccessTest, EditsGoIntoTheRecord) {
    TRecord record(kTypeRecord);
    XTaggedRecordAccess* access = new XTaggedRecordAccess(&record);
    const int32_t value = 42;
    // A successful edit answers kStatusChanged, so callers must not compare the result with 0.
    EXPECT_EQ(access->SetTypedData(kTagA, kTypeInt32, &value, sizeof value), kStatusChanged);
    CStr name("Helvetica");
    EXPECT_EQ(access->SetString(kTagText, &name, 0), kStatusChanged);
    EXPECT_EQ(TValueList::CountOf(&record), 2);
    // Insert answers null and adds nothing: the record holds two elements before it and one after
    // the single removal below.
    EXPECT_EQ(access->Insert(kTagB, 4, false), nullptr);
    EXPECT_TRUE(access->Remove(kTagA));
    // Removing a tag that is already gone answers false and leaves the count at one.
    EXPECT_FALSE(access->Remove(kTagA));
    EXPECT_EQ(TValueList::CountOf(&record), 1);
    // The adapter is counted and goes with its last reference.
    EXPECT_EQ(access->AddRef(), 2);
    EXPECT_EQ(access->Release(), 1);
    EXPECT_EQ(access->Release(), 0);
}

TEST(SearchEscapesTest, EachSequenceBecomesItsCharacterOnceReadFromTheLeft) {
    // The order of the entries matters, since "^" is also the start of the other two. Placed
    // first, it gives way to them wherever they match.
    const CSaR::TEscapes escapes = {{u"^", u'!'}, {u"^t", u'\t'}, {u"^^", u'^'}};
    struct TCase {
        const char16_t* given;
        const char16_t* expanded;
    } cases[] = {
        {u"", u""},
        {u"plain", u"plain"},
        {u"a^tb", u"a\tb"},
        // Where two sequences start at one place the later entry stands: "^t" before "^".
        {u"^p", u"!p"},
        {u"x^", u"x!"},
        // The caret that "^^" put in is not read again as the start of "^t".
        {u"^^t", u"^t"},
        {u"^^^t", u"^\t"},
    };
    // Traced for "^^^t": the first two carets make one "^", reading goes on behind them, and the
    // remaining "^t" becomes a tab.
    for (const TCase& c : cases)
        EXPECT_EQ(CSaR::ExpandSearchEscapes(CStr(c.given), escapes).ToUTF16(),
                  std::u16string(c.expanded))
            << std::string(CStr(c.given).ToUTF8());
}

} // namespace
