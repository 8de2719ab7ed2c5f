// The module's string lists for fields as the build compiled them: the formula templates by
// field type, and per document language the date-picture letters and the general format
// switch's keywords.
#include "extensions/wordio97/word97_reader.h"

#include "extensions/tests/wordio97/built_resources.h"

#include "core/kernel/resource_spec.h"
#include "core/kernel/value.h"
#include "core/strings/str.h"
#include "core/strings/string_list.h"
#include "core/tests/kernel_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using namespace Word97;

class Word97FieldListsTest : public KernelTest {};

std::u16string EntryText(TStringList& list, int32_t index) {
    CStr text;
    return list.GetString(index, &text)->ToUTF16();
}

int16_t EntryValue(TStringList& list, int32_t index) {
    TValue value;
    list.GetValue(index, &value);
    EXPECT_EQ(value.Type(), kTypeInt16) << index;
    return value.GetInt16();
}

TEST_F(Word97FieldListsTest, TemplatesStandForTheirFieldTypes) {
    RItem item = Word97Fixture::BuiltResourceItem(kResTypeStringList, kFieldTemplateList);
    ASSERT_FALSE(item.IsEmpty());
    TStringList list(item);
    std::map<int16_t, std::u16string> byType;
    for (int32_t i = 1; i <= list.Count(); ++i) {
        const int16_t type = EntryValue(list, i);
        EXPECT_TRUE(byType.emplace(type, EntryText(list, i)).second) << "type twice: " << type;
    }
    // The types the conversion fills with arguments have the parameters it replaces; the date
    // field computes what the date character does.
    const struct {
        int16_t type;
        const char16_t* formula;
    } cases[] = {
        {7, u"IF(^1^2^3,^4,^5)"}, {31, u"NOW()"},          {33, u"VLPAGE()"}, {34, u"^1"},
        {57, u"CHAR(^1,^2)"},     {80, u"IF(^1^2^3,1,0)"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(byType.count(c.type)) << c.type;
        EXPECT_EQ(byType[c.type], c.formula) << c.type;
    }
    EXPECT_FALSE(byType.count(0));
}

TEST_F(Word97FieldListsTest, EachLanguageHasItsDateLettersAndTheSwitchWords) {
    const struct {
        uint16_t lid;
        int16_t list;
        const char16_t* letters;
    } cases[] = {
        {0x0409, kFieldWordsOtherList, u"DMYHmS"},   {0x0407, kFieldWordsGermanList, u"TMJHmS"},
        {0x0C07, kFieldWordsGermanList, u"TMJHmS"},  {0x040C, kFieldWordsFrenchList, u"JMAHmS"},
        {0x0C0A, kFieldWordsSpanishList, u"DMAHmS"}, {0x0413, kFieldWordsOtherList, u"DMYHmS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lid);
        EXPECT_EQ(FieldWordsListFor(c.lid), c.list);
        RItem item = Word97Fixture::BuiltResourceItem(kResTypeStringList, c.list);
        ASSERT_FALSE(item.IsEmpty());
        TStringList list(item);
        ASSERT_EQ(list.Count(), 9);
        EXPECT_EQ(EntryText(list, 1), c.letters);
        // Only the month letter must match as written: it differs from the minute's by case.
        EXPECT_EQ(EntryValue(list, 1), 0x02);
        EXPECT_EQ(EntryText(list, 2), u"MERGEFORMAT");
        EXPECT_EQ(EntryText(list, 3), u"Upper");
        EXPECT_EQ(EntryValue(list, 3), 0);
        // The two letter numberings differ only by case, so they compare as written.
        EXPECT_EQ(EntryText(list, 8), u"alphabetic");
        EXPECT_GT(EntryValue(list, 8), 0);
        EXPECT_EQ(EntryText(list, 9), u"ALPHABETIC");
        EXPECT_GT(EntryValue(list, 9), 0);
    }
}

} // namespace
